// The instruction digest: kept by what the reader drops, changed by what
// the definition means.

#include <gtest/gtest.h>

#include "smartart/instruction_digest.hh"
#include "smartart/layout_identity.hh"

namespace quarn::smartart {
namespace {

// Wraps the body in one layout node of a definition, reads it with the real reader and digests the
// root, so a case differs from the reference just by its own XML. A failed read records a failure
// and gives an empty string; EXPECT is used because ASSERT cannot leave a function that returns a
// value. The encoding test builds its tree by hand instead, and the identity test compares digests
// of trees and of raw bytes with references.
std::string digest_of(std::string_view body, std::string_view root_attrs = "") {
  const std::string xml =
      R"(<dgm:layoutDef xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram"><dgm:layoutNode )" +
      std::string(root_attrs) + ">" + std::string(body) + "</dgm:layoutNode></dgm:layoutDef>";
  auto d = pml::read_layout_definition(xml);
  EXPECT_TRUE(d) << (d ? "" : xml::to_string(d.error()));
  return d && d->render.root ? instruction_tree_digest(*d->render.root) : "";
}

TEST(InstructionDigest, KeptAndChanged) {
  const std::string base_attrs = R"(name="linear" styleLbl="node0")";
  const std::string base =
      R"(<dgm:varLst><dgm:dir/><dgm:animLvl val="lvl"/></dgm:varLst><dgm:alg type="lin"><dgm:param type="linDir" val="fromL"/></dgm:alg>)"
      R"(<dgm:constrLst><dgm:constr type="w" for="ch" refType="w"/><dgm:constr type="h"/></dgm:constrLst>)";
  const std::string reference = digest_of(base, base_attrs);
  // 64 hex digits are the 32 bytes of SHA-256. Stopping here keeps a failed read from serving as
  // the reference.
  ASSERT_EQ(reference.size(), 64u);
  struct Case { std::string name, body, attrs; bool same; };
  // Some rows split base at its alg element, so that one half can be replaced while the other
  // stays byte for byte. An added empty constrLst must change the digest though it holds nothing,
  // while an extLst must not.
  const Case cases[] = {
      {"attribute order",
       R"(<dgm:varLst><dgm:dir/><dgm:animLvl val="lvl"/></dgm:varLst><dgm:alg type="lin"><dgm:param val="fromL" type="linDir"/></dgm:alg>)"
       R"(<dgm:constrLst><dgm:constr refType="w" for="ch" type="w"/><dgm:constr type="h"/></dgm:constrLst>)",
       R"(styleLbl="node0" name="linear")", true},
      {"whitespace and comments",
       "\n  " + base.substr(0, base.find("<dgm:alg")) + "<!-- c -->\n<?pi x?>" + base.substr(base.find("<dgm:alg")) + "\n", base_attrs, true},
      {"prefixes and prefixed attributes",
       R"(<q:varLst xmlns:q="http://schemas.openxmlformats.org/drawingml/2006/diagram" q:x="1"><q:dir/><q:animLvl val="lvl"/></q:varLst>)" +
           base.substr(base.find("<dgm:alg")),
       base_attrs + R"( xmlns:r="urn:r" r:id="rId1")", true},
      {"extLst and foreign elements",
       base + R"(<dgm:extLst><x/></dgm:extLst><f:e xmlns:f="urn:f"><dgm:alg type="x"/></f:e>)", base_attrs, true},
      {"child order",
       R"(<dgm:alg type="lin"><dgm:param type="linDir" val="fromL"/></dgm:alg><dgm:varLst><dgm:dir/><dgm:animLvl val="lvl"/></dgm:varLst>)"
       R"(<dgm:constrLst><dgm:constr type="w" for="ch" refType="w"/><dgm:constr type="h"/></dgm:constrLst>)",
       base_attrs, false},
      {"a variable's name",
       R"(<dgm:varLst><dgm:dir/><dgm:animOne val="lvl"/></dgm:varLst>)" + base.substr(base.find("<dgm:alg")),
       base_attrs, false},
      {"one value", base, R"(name="linear" styleLbl="node1")", false},
      {"a duplicate child", base + R"(<dgm:constrLst/>)", base_attrs, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = digest_of(c.body, c.attrs);
    // Without this a failed read, being empty, would pass as a changed digest.
    ASSERT_EQ(d.size(), 64u);
    EXPECT_EQ(d == reference, c.same);
  }
}

TEST(InstructionDigest, Encoding) {
  pml::DiagramRenderInstruction leaf;
  leaf.kind = pml::DiagramRenderInstructionKind::Variable;
  leaf.held_name = "dir";
  pml::DiagramRenderInstruction root;
  root.kind = pml::DiagramRenderInstructionKind::LayoutNode;
  // Out of order, so that the sort shows: by name and then by value, which puts a=2 before a=22
  // and b=1 last.
  root.attributes = {{"b", "1"}, {"a", "22"}, {"a", "2"}};
  root.children = {leaf};
  // Eight bytes, lowest first: 3 becomes 03 followed by seven zero bytes.
  auto u64 = [](uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  // The length before each text keeps neighbouring fields apart, so "a" then "22" cannot encode
  // like "a2" then "2".
  auto text = [&](std::string_view t) { return u64(t.size()) + std::string(t); };
  // A node is its kind, the attribute count and pairs, then the child count and the children in
  // the same form. The variable's name is joined to its kind, and the leaf ends with two zero
  // counts. The whole comes to 125 bytes.
  const std::string expected = text("layoutNode") + u64(3) + text("a") + text("2") + text("a") + text("22") +
                               text("b") + text("1") + u64(1) + text("variable:dir") + u64(0) + u64(0);
  EXPECT_EQ(instruction_tree_encoding(root), expected);
  // A well-known SHA-256 test value, which checks the hash apart from the encoding.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quarn::smartart

namespace quarn::smartart {
namespace {

// identify_layout_profile compares the digest of the parsed tree, while check_cycle1_profile
// compares the hash of the raw bytes and also the number of data nodes.
TEST(LayoutIdentity, DigestsAgainstReferences) {
  const std::string list1 =
      R"(<dgm:layoutDef xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram"><dgm:layoutNode name="linear"><dgm:alg type="lin"/></dgm:layoutNode></dgm:layoutDef>)";
  const std::string reindented =
      "<dgm:layoutDef xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">\n  <dgm:layoutNode name=\"linear\">\n"
      "    <dgm:alg type=\"lin\"/>\n  </dgm:layoutNode>\n</dgm:layoutDef>\n";
  auto a = pml::read_layout_definition(list1);
  auto b = pml::read_layout_definition(reindented);
  ASSERT_TRUE(a && b);
  const std::string tree_digest = instruction_tree_digest(*a->render.root);
  const std::string bytes_digest = sha256_hex(list1);
  // Filled by position: the first digest serves list1 and the last one the cycle1 bytes.
  const ReferenceDigests refs{tree_digest, "", "", "", "", bytes_digest};
  using F = pml::SmartArtLayoutFamily::Kind;
  // Re-indenting keeps the tree digest and breaks the bytes digest.
  EXPECT_EQ(identify_layout_profile({F::List1, {}}, *b->render.root, refs), std::nullopt);
  EXPECT_EQ(check_cycle1_profile(list1, 3, refs), std::nullopt);
  // value_or turns an acceptance into text, so a wrong pass shows as "accepted" in the failure
  // message.
  EXPECT_EQ(check_cycle1_profile(reindented, 3, refs).value_or("accepted"),
            "PowerPoint 16.104 cycle1 compatibility profile requires layout SHA-256 " + bytes_digest + ", found " +
                sha256_hex(reindented));
  EXPECT_EQ(check_cycle1_profile(list1, 4, refs).value_or("accepted"),
            "PowerPoint 16.104 cycle1 compatibility profile requires exactly three data nodes");
  EXPECT_EQ(identify_layout_profile({F::Matrix1, {}}, *a->render.root, refs).value_or("accepted"),
            "SmartArt `matrix1` instruction semantics do not match the exact supported profile: expected , found " +
                tree_digest);
  // cycle1 is not identified by its tree, so it is refused here although check_cycle1_profile
  // accepts the same layout above.
  EXPECT_EQ(identify_layout_profile({F::Cycle1, {}}, *a->render.root, refs).value_or("accepted"),
            "unsupported readable SmartArt semantic profile family");
}

}  // namespace
}  // namespace quarn::smartart
