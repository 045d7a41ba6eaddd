/*
 * Compares a SHA-256 digest with the reference for the family and returns a message on a mismatch.
 * One check hashes the canonical instruction tree, the other the layout bytes unchanged, so the
 * second also rejects a difference in whitespace alone.
 */
#include "smartart/layout_identity.hh"

#include "smartart/instruction_digest.hh"
#include "smartart/reference_digests.hh"

namespace quarn::smartart {

const ReferenceDigests& reference_digests() { return kReferenceDigests; }

std::optional<std::string> identify_layout_profile(const pml::SmartArtLayoutFamily& family,
                                                   const pml::DiagramRenderInstruction& root,
                                                   const ReferenceDigests& references) {
  using F = pml::SmartArtLayoutFamily::Kind;
  std::string_view expected;
  switch (family.kind) {
    case F::List1: expected = references.list1; break;
    case F::Hierarchy1: expected = references.hierarchy1; break;
    case F::CircleRelationship: expected = references.circle_relationship; break;
    case F::Matrix1: expected = references.matrix1; break;
    case F::Pyramid1: expected = references.pyramid1; break;
    // Cycle1 lands here too, since its reference covers part bytes and not a tree. Returning now
    // also avoids encoding and hashing the tree.
    default: return "unsupported readable SmartArt semantic profile family";
  }
  const std::string found = instruction_tree_digest(root);
  // Plain text comparison: a reference written with uppercase digits would never match.
  if (found == expected) return std::nullopt;
  return "SmartArt `" + pml::layout_family_name(family) +
         "` instruction semantics do not match the exact supported profile: expected " + std::string(expected) +
         ", found " + found;
}

std::optional<std::string> check_cycle1_profile(std::string_view layout_bytes, size_t data_node_count,
                                                const ReferenceDigests& references) {
  // The count is tested before hashing, so a wrong count is reported even when the bytes differ as
  // well.
  if (data_node_count != 3) return "PowerPoint 16.104 cycle1 compatibility profile requires exactly three data nodes";
  const std::string found = sha256_hex(layout_bytes);
  if (found == references.cycle1) return std::nullopt;
  return "PowerPoint 16.104 cycle1 compatibility profile requires layout SHA-256 " + std::string(references.cycle1) +
         ", found " + found;
}

}  // namespace quarn::smartart
