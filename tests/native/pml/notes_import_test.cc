// Instantiating a source notes master's tree in an imported notes tree.

#include <gtest/gtest.h>

#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_notes_import.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Merges a source notes master's shape tree into an imported notes tree and checks what each side
// contributes. A placeholder already in the notes tree borrows its box from the matching master
// placeholder, an ordinary master shape is copied in under a fresh id, and a master placeholder
// without a counterpart is left out. The helpers compose both trees as XML and read them with the
// normal reader, so the merge works on real parsed shapes. The target is edited in place and must
// be unchanged after a refusal.
std::string notes_import_sp(int id, std::string_view ph, std::string_view sppr = "<p:spPr/>") {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="S)" + std::to_string(id) +
         R"("/><p:cNvSpPr/><p:nvPr>)" + std::string(ph) + "</p:nvPr></p:nvSpPr>" + std::string(sppr) + "</p:sp>";
}

// A non-void function cannot use ASSERT, so a tree that does not read is recorded as a failure
// with its XML and an empty group is returned, letting the test carry on.
GroupShape notes_import_tree(std::string_view inner, std::string_view grpsppr = "<p:grpSpPr/>") {
  const std::string xml =
      R"(<p:spTree xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)" +
      std::string(grpsppr) + std::string(inner) + "</p:spTree>";
  auto t = read_slide_shape_tree(xml, {});
  EXPECT_TRUE(t) << printed(t) << "\n" << xml;
  return t ? *t : GroupShape{};
}

constexpr std::string_view kNotesImportXfrm =
    R"(<p:spPr><a:xfrm><a:off x="10" y="20"/><a:ext cx="30" cy="40"/></a:xfrm></p:spPr>)";

TEST(NotesMasterImport, PlaceholdersLendAndShapesAreCopied) {
  GroupShape notes = notes_import_tree(notes_import_sp(2, R"(<p:ph type="sldImg"/>)") + notes_import_sp(4, R"(<p:ph type="body" idx="1"/>)"));
  // Shape 2 carries a box for the picture placeholder to borrow, shape 3 is an ordinary shape to
  // copy, and the hdr placeholder has no partner in the notes tree.
  const GroupShape source =
      notes_import_tree(notes_import_sp(2, R"(<p:ph type="sldImg"/>)", kNotesImportXfrm) + notes_import_sp(3, "") + notes_import_sp(5, R"(<p:ph type="hdr" idx="9"/>)"));
  ASSERT_TRUE(import_notes_master_tree(notes, source));
  // Two original placeholders plus the copied S3; the hdr placeholder must not appear.
  ASSERT_EQ(notes.children.size(), 3u);
  const SpShape& image = *notes.children[0].sp();
  ASSERT_TRUE(image.shape_properties.xfrm);
  EXPECT_EQ(image.shape_properties.xfrm->off->x, 10);
  // Borrowing the box does not replace the shape's identity.
  EXPECT_EQ(parse_shape_id_attribute(notes.children[0]), 2u);
  // Fresh ids skip the notes tree's own (2, 4); the placeholder drew 3 first.
  EXPECT_EQ(parse_shape_id_attribute(notes.children[2]), 5u);
  EXPECT_EQ(shape_element_name(notes.children[2]), "S3");
}

TEST(NotesMasterImport, Refusals) {
  // The connector starts at shape 5, which the last case makes an hdr placeholder that is never
  // instantiated. Copying the connector would leave it pointing at a shape the notes tree lacks.
  const std::string cxn_to_5 =
      R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="6" name="c"/><p:cNvCxnSpPr><a:stCxn id="5" idx="0"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>)";
  struct Case {
    GroupShape notes;
    GroupShape source;
    std::string expected;
  };
  // A group transform with a non-zero offset is refused, while one made up of zeros is accepted.
  // In the ambiguous case both body and obj, neither with an idx, could take the master's one
  // body. In the duplicate case title and ctrTitle count as the same placeholder, so the master
  // offers two for one.
  const Case cases[] = {
      {notes_import_tree(""), notes_import_tree(notes_import_sp(2, "") + notes_import_sp(2, "")), "invalid value: duplicate source notes-master shape identity"},
      {notes_import_tree(""), notes_import_tree("", R"(<p:grpSpPr><a:xfrm><a:off x="1" y="0"/></a:xfrm></p:grpSpPr>)"),
       "invalid value: unrepresentable source notes-master tree group authority"},
      {notes_import_tree(""), notes_import_tree("", R"(<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></a:xfrm></p:grpSpPr>)"), "ok"},
      {notes_import_tree(notes_import_sp(2, R"(<p:ph type="body"/>)") + notes_import_sp(3, R"(<p:ph type="obj"/>)")), notes_import_tree(notes_import_sp(2, R"(<p:ph type="body"/>)")),
       "invalid value: ambiguous imported notes placeholder"},
      {notes_import_tree(notes_import_sp(2, R"(<p:ph type="title"/>)")),
       notes_import_tree(notes_import_sp(2, R"(<p:ph type="title"/>)") + notes_import_sp(3, R"(<p:ph type="ctrTitle"/>)")),
       "invalid value: duplicate source notes-master placeholder"},
      {notes_import_tree(""), notes_import_tree(notes_import_sp(5, R"(<p:ph type="hdr"/>)") + cxn_to_5),
       "invalid value: retained member references an uninstantiated source notes-master placeholder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // The merge runs on a copy so that the case's own tree remains for the comparison after a
    // refusal.
    GroupShape notes = c.notes;
    EXPECT_EQ(printed(import_notes_master_tree(notes, c.source)), c.expected);
    if (c.expected != "ok") {
      EXPECT_TRUE(notes == c.notes);
    }
  }
}

// PowerPoint numbers a notes slide's placeholders on their own: its body is
// idx 1, the idx of the master's date, while the master's body is idx 3. The
// body takes the master body's box, never the date's.
TEST(NotesMasterImport, ABodyTakesTheMastersBodyThoughItSharesTheDatesIdx) {
  constexpr std::string_view kDateXfrm =
      R"(<p:spPr><a:xfrm><a:off x="3976688" y="0"/><a:ext cx="3041650" cy="465138"/></a:xfrm></p:spPr>)";
  constexpr std::string_view kBodyXfrm =
      R"(<p:spPr><a:xfrm><a:off x="701675" y="4419600"/><a:ext cx="5616575" cy="4187825"/></a:xfrm></p:spPr>)";
  // The body's idx 1 equals the date's in the master, so matching by idx first would give it x
  // 3976688 and y 0. Matching by type leads to shape 6 with x 701675.
  GroupShape notes = notes_import_tree(notes_import_sp(2, R"(<p:ph type="sldImg"/>)") +
                                       notes_import_sp(4, R"(<p:ph type="body" idx="1"/>)"));
  const GroupShape source = notes_import_tree(notes_import_sp(3, R"(<p:ph type="dt" idx="1"/>)", kDateXfrm) +
                                              notes_import_sp(5, R"(<p:ph type="sldImg" idx="2"/>)", kNotesImportXfrm) +
                                              notes_import_sp(6, R"(<p:ph type="body" sz="quarter" idx="3"/>)", kBodyXfrm));
  ASSERT_TRUE(import_notes_master_tree(notes, source));
  ASSERT_EQ(notes.children.size(), 2u);
  const SpShape& image = *notes.children[0].sp();
  ASSERT_TRUE(image.shape_properties.xfrm && image.shape_properties.xfrm->off);
  EXPECT_EQ(image.shape_properties.xfrm->off->x, 10);
  const SpShape& body = *notes.children[1].sp();
  // The optional parts are asserted before they are dereferenced, so a missing box stops the test
  // instead of crashing it.
  ASSERT_TRUE(body.shape_properties.xfrm && body.shape_properties.xfrm->off && body.shape_properties.xfrm->ext);
  EXPECT_EQ(body.shape_properties.xfrm->off->x, 701675);
  EXPECT_EQ(body.shape_properties.xfrm->off->y, 4419600);
  EXPECT_EQ(body.shape_properties.xfrm->ext->cy, 4187825);
  // The body keeps its own id 4, not the master body's 6.
  EXPECT_EQ(parse_shape_id_attribute(notes.children[1]), 4u);
}

}  // namespace
}  // namespace quarn::pml
