// The reference layout definitions the engine draws natively: each reads
// and passes its family's profile walk, meeting every profile once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "smartart/engine.hh"
#include "smartart/families.hh"
#include "smartart/instruction_digest.hh"
#include "smartart/interpreter.hh"
#include "smartart/layout_identity.hh"
#include "smartart/topology_profiles.hh"

namespace quarn::smartart {
namespace {

// Opens in binary mode so the bytes reach the SHA-256 comparison in the cycle1 test exactly as
// stored. A file that cannot be opened yields an empty string rather than an error, which is why
// the first test asserts that the bytes are not empty.
std::string reference_layouts_read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReferenceLayouts, ReadAndPassTheirProfiles) {
  struct Case { const char* file; pml::SmartArtLayoutFamily::Kind family; };
  const Case cases[] = {{"list1.xml", pml::SmartArtLayoutFamily::Kind::List1},
                        {"pyramid1.xml", pml::SmartArtLayoutFamily::Kind::Pyramid1},
                        {"matrix1.xml", pml::SmartArtLayoutFamily::Kind::Matrix1},
                        {"hierarchy1.xml", pml::SmartArtLayoutFamily::Kind::Hierarchy1},
                        {"CircleRelationship.xml", pml::SmartArtLayoutFamily::Kind::CircleRelationship}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = reference_layouts_read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart" / c.file);
    // A failed ASSERT returns from the whole test, so the remaining files in the table are not
    // tried after it. The EXPECT checks below record a failure and let the loop go on.
    ASSERT_FALSE(bytes.empty());
    auto d = pml::read_layout_definition(bytes);
    ASSERT_TRUE(d) << xml::to_string(d.error());
    EXPECT_EQ(d->family.kind, c.family);
    ASSERT_TRUE(d->render.root);
    // For this check and the next, nullopt is the passing result. Both dereference the root, hence
    // the assertion just before.
    EXPECT_EQ(select_topology_family(d->family, *d->render.root), std::nullopt);
    EXPECT_EQ(identify_layout_profile(d->family, *d->render.root, reference_digests()), std::nullopt);
  }
}

// The definitions the engine draws from: every check it makes before
// drawing passes for three nodes.
TEST(ReferenceLayouts, PassTheEngineChecks) {
  struct Case { const char* file; bool interpreted; };
  const Case cases[] = {{"list1.xml", true}, {"pyramid1.xml", true}, {"matrix1.xml", true}, {"cycle1.xml", false}, {"hierarchy1.xml", true}, {"CircleRelationship.xml", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = reference_layouts_read_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart" / c.file);
    auto d = pml::read_layout_definition(bytes);
    // The short circuit keeps a failed read from being dereferenced while the root is tested.
    ASSERT_TRUE(d && d->render.root);
    // Every check the engine makes before drawing passes for three nodes.
    EXPECT_EQ(check_instruction_tree(*d->render.root, 0), std::nullopt);
    EXPECT_EQ(check_parameter_owners(*d->render.root, false), std::nullopt);
    // cycle1 is the one row that skips the interpreter. The tree, owner, counter and owned-node
    // checks still run for it.
    if (c.interpreted) {
      EXPECT_EQ(interpret_layout_definition(d->family, *d->render.root, 3, std::nullopt, "layoutNode[0]"),
                std::nullopt);
    }
    // Uses the same node count of three as the interpreter call, so both look at the same case.
    const auto counts = evaluate_program_counts(*d->render.root, 3);
    ASSERT_TRUE(counts) << counts.error();
    // Each of the six counters must be above zero, and the counter's name is printed when one is
    // not.
    for (size_t i = 0; i < 6; ++i) EXPECT_GT(counts->counters[i], 0u) << kCounterNames[i];
    for (const OwnedNodeRow& row : family_nodes(d->family).owned) {
      const auto found = find_owned_node(*d->render.root, row.name, row.style_label);
      EXPECT_TRUE(found) << (found ? "" : found.error());
    }
  }
}

// Re-indenting every line: the five keep their identity, cycle1 loses it.
std::string reindented(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    // Two spaces follow each newline, so "a\nb\n" becomes "a\n  b\n  ". The first line stays as it
    // was, and input without a newline comes back unchanged.
    if (c == '\n') out += "  ";
  }
  return out;
}

TEST(ReferenceLayouts, Cycle1ByBytesOthersBySemantics) {
  const auto dir = std::filesystem::path(QUARN_SOURCE_DIR) / "data/smartart";
  const std::string cycle1 = reference_layouts_read_file(dir / "cycle1.xml");
  auto d = pml::read_layout_definition(cycle1);
  ASSERT_TRUE(d) << xml::to_string(d.error());
  EXPECT_EQ(d->family.kind, pml::SmartArtLayoutFamily::Kind::Cycle1);
  EXPECT_EQ(check_cycle1_profile(cycle1, 3, reference_digests()), std::nullopt);
  const std::string moved = reindented(cycle1);
  // value_or turns a pass into the word "accepted", so an unexpected pass shows up as readable
  // text. The required digest can be computed from the file itself because the check above has
  // just accepted those very bytes.
  EXPECT_EQ(check_cycle1_profile(moved, 3, reference_digests()).value_or("accepted"),
            "PowerPoint 16.104 cycle1 compatibility profile requires layout SHA-256 " + sha256_hex(cycle1) +
                ", found " + sha256_hex(moved));
  const std::string list1 = reindented(reference_layouts_read_file(dir / "list1.xml"));
  auto l = pml::read_layout_definition(list1);
  ASSERT_TRUE(l);
  // This call and the next receive the parsed family and tree, not the bytes, so the added
  // indentation could matter only if the reader carried it into them.
  EXPECT_EQ(identify_layout_profile(l->family, *l->render.root, reference_digests()), std::nullopt);
  EXPECT_EQ(select_topology_family(l->family, *l->render.root), std::nullopt);
}

}  // namespace
}  // namespace quarn::smartart
