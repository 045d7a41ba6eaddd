#pragma once
// Whether a layout definition is one of the six the engine draws natively:
// five families by the digest of their instruction tree, cycle1 by the
// digest of its part bytes as stored. The expected digests are those of the
// reference definitions the engine supports.

#include <optional>
#include <string>
#include <string_view>

#include "pml/layout_definition.hh"

namespace quarn::smartart {

// SHA-256 digests as 64 lowercase hexadecimal digits.
struct ReferenceDigests {
  std::string_view list1, hierarchy1, circle_relationship, matrix1, pyramid1;  // instruction trees
  std::string_view cycle1;                                                    // part bytes
};

// The digests of the reference definitions in data/smartart, computed when
// the library is built.
[[nodiscard]] const ReferenceDigests& reference_digests();

// Nothing when the tree's digest is the family's reference digest, else the
// message that says why not.
[[nodiscard]] std::optional<std::string> identify_layout_profile(const pml::SmartArtLayoutFamily& family,
                                                                 const pml::DiagramRenderInstruction& root,
                                                                 const ReferenceDigests& references);
// cycle1 is drawn for exactly three data nodes and its reference bytes.
[[nodiscard]] std::optional<std::string> check_cycle1_profile(std::string_view layout_bytes,
                                                              size_t data_node_count,
                                                              const ReferenceDigests& references);

}  // namespace quarn::smartart
