// New shapes, names and accessibility attributes, and the picture
// placeholder fill.

#include <gtest/gtest.h>

#include <string>

#include "pml/picture_placeholder.hh"
#include "pml/shape_name.hh"
#include "pml/shape_new.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Fills in just the offset and the extent, so any other part of the transform stays at its
// default. The four numbers go in as given, which lets a row use a zero extent.
dml::Transform2D shape_edit_box(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
  dml::Transform2D t;
  t.off = dml::Point2D{x, y};
  t.ext = dml::Size2D{cx, cy};
  return t;
}

// Builds one record of each kind, checks the fields that only the record shows, then moves them
// all into a tree that is written, read and written again. Equal text from both writes shows that
// the reader lost nothing the writer puts out.
TEST(NewShapes, RecordsReadBackAsWritten) {
  auto text_box = new_shape_from_template(12, "TextBox 12", "rect", shape_edit_box(1, 2, 3, 4), true);
  ASSERT_TRUE(text_box) << printed(text_box);
  // Whether a shape is a text box is read from the kept markup of its kind properties, not from a
  // field of the record. The last argument of the factory decides it, as the ellipse below shows
  // with false.
  EXPECT_TRUE(fragment_is_text_box(text_box->non_visual.kind_properties.view()));
  EXPECT_EQ(text_box->non_visual.cnvpr, R"(<p:cNvPr id="12" name="TextBox 12"/>)");
  auto auto_shape = new_shape_from_template(13, "Shape 13", "ellipse", shape_edit_box(0, 0, 1, 1), false);
  ASSERT_TRUE(auto_shape);
  EXPECT_FALSE(fragment_is_text_box(auto_shape->non_visual.kind_properties.view()));
  EXPECT_FALSE(auto_shape->shape_properties.fill);
  // The preset name is checked while the record is built, so a bad name is refused here and never
  // gets as far as the writer.
  EXPECT_EQ(printed(new_shape_from_template(14, "x", "notAPreset", shape_edit_box(0, 0, 1, 1), false)),
            "invalid value: unknown DrawingML preset geometry: notAPreset");
  // An empty reference has neither type nor index and is still accepted. The caller passes no
  // name: it is made from the id, 7 giving "Placeholder 7".
  auto placeholder = new_placeholder_shape(7, PlaceholderRef{});
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->non_visual.name, "Placeholder 7");
  // The angle brackets in the name must be escaped in the markup and come back as plain
  // characters, which the list of names at the end of the test checks.
  auto picture = new_picture_from_template(8, "Picture <8>", "rId3", shape_edit_box(5, 6, 7, 8));
  ASSERT_TRUE(picture) << printed(picture);
  EXPECT_EQ(picture->blip_fill->blip->embed, "rId3");
  auto connector = new_connector_shape(9, "Connector 9", "line", shape_edit_box(0, 0, 5, 0));
  ASSERT_TRUE(connector);

  // From here on the records are moved from, so every check on a single record has to stand above
  // this point.
  GroupShape tree = new_empty_shape_tree();
  GroupShape group = new_group_shape(10, "Group 10");
  group.children.push_back(ShapeElement{std::move(*auto_shape)});
  tree.children.push_back(ShapeElement{std::move(*text_box)});
  tree.children.push_back(ShapeElement{std::move(*placeholder)});
  tree.children.push_back(ShapeElement{std::move(*picture)});
  tree.children.push_back(ShapeElement{std::move(*connector)});
  // A group goes into an element boxed, and it is moved, so its own child must be added before
  // this line.
  tree.children.push_back(ShapeElement{Boxed<GroupShape>(std::move(group))});
  auto text = shape_tree_to_xml(tree);
  ASSERT_TRUE(text) << printed(text);
  // The tree itself takes id 1 with an empty name, so a shape put into it needs some other id.
  EXPECT_NE(text->find(R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/>)"), std::string::npos);
  // No inherited bindings are passed, so the written tree has to declare by itself the namespaces
  // it uses.
  auto again = read_slide_shape_tree(*text, {});
  ASSERT_TRUE(again) << printed(again) << "\n" << *text;
  // Six shapes went in, but the ellipse sits inside the group, so the top level holds five.
  ASSERT_EQ(again->children.size(), 5u);
  auto second = shape_tree_to_xml(*again);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *text);
  std::vector<std::string> names;
  // A shape without a name becomes "-", so a lost name shows up as a mismatch in the list instead
  // of a bad access.
  for (const auto& c : again->children) names.push_back(shape_element_name(c).value_or("-"));
  EXPECT_EQ(names, (std::vector<std::string>{"TextBox 12", "Placeholder 7", "Picture <8>", "Connector 9", "Group 10"}));
}

// The rename edits the kept markup in place. Child markup stays as it was, but attributes are
// written anew: the descr in single quotes comes back in double quotes, with its inner quotes
// turned into &quot;, while its &amp; is not escaped twice.
TEST(ShapeNames, RenameKeepsEveryOtherByte) {
  std::string cnvpr = R"(<p:cNvPr id="2" descr='say "hi" &amp; go' name="old"><a:hlinkClick r:id=""/></p:cNvPr>)";
  // The line break has to be written as &#10;. A literal one inside an attribute would be read
  // back as a space.
  ASSERT_TRUE(rewrite_cnvpr_name(cnvpr, "new & <improved>\n"));
  EXPECT_EQ(cnvpr,
            R"(<p:cNvPr id="2" descr="say &quot;hi&quot; &amp; go" name="new &amp; &lt;improved&gt;&#10;"><a:hlinkClick r:id=""/></p:cNvPr>)");
  std::string unnamed = R"(<p:cNvPr id="3"/>)";
  // With no name to replace, the attribute is added after the ones already there, and the
  // empty-element form is kept.
  ASSERT_TRUE(rewrite_cnvpr_name(unnamed, "n"));
  EXPECT_EQ(unnamed, R"(<p:cNvPr id="3" name="n"/>)");
  std::string kept = unnamed;
  // The length is given so that the string is a, b and U+0001. The fault counts characters from
  // one, so the third one is reported as character 3.
  EXPECT_EQ(printed(rewrite_cnvpr_name(kept, std::string("ab\x01", 3))),
            "invalid value: shape name holds U+0001 at character 3, a character XML 1.0 cannot carry");
  // A refused name must leave the markup untouched, since the caller still holds it.
  EXPECT_EQ(kept, unnamed);
  // A fresh group has no p:cNvPr markup to edit, and renaming it is refused instead of creating
  // one.
  GroupShape no_cnvpr;
  EXPECT_EQ(printed(set_group_name(no_cnvpr, "x")), "missing required element: p:cNvPr");

  ShapeAttributes attrs = {{"id", "4"}, {"name", "c"}};
  // No value means remove. Removing an attribute that is absent succeeds and leaves the two
  // entries alone.
  ASSERT_TRUE(set_cnvpr_text_attribute(attrs, "descr", std::nullopt));
  EXPECT_EQ(attrs.size(), 2u);
  ASSERT_TRUE(set_cnvpr_text_attribute(attrs, "descr", "line\nbreak"));
  ASSERT_TRUE(set_cnvpr_text_attribute(attrs, "title", "t"));
  // The list is id, name, descr, title before this call. Taking descr out of the middle must leave
  // title as the last entry.
  ASSERT_TRUE(set_cnvpr_text_attribute(attrs, "descr", std::nullopt));
  EXPECT_EQ(attrs.back().name, "title");
}

// The flag lives in an extension inside p:cNvPr. Switching it on adds the extension, switching it
// off sets the stored value to 0, and switching it off where there is none adds nothing.
TEST(ShapeNames, DecorativeFlag) {
  // The scope resolves prefixes that a bare fragment does not declare, such as the a: of the two
  // extension lists at the end.
  const NamespaceScope scope = cnvpr_scope({}, {});
  std::string cnvpr = R"(<p:cNvPr id="2" name="x"/>)";
  std::string unchanged = cnvpr;
  ASSERT_TRUE(set_decorative_flag(unchanged, false, scope));
  EXPECT_EQ(unchanged, cnvpr);
  // The empty-element tag has to be opened to take a child. Each added element declares its own
  // prefix, so the result does not lean on what the surrounding part binds.
  ASSERT_TRUE(set_decorative_flag(cnvpr, true, scope));
  EXPECT_EQ(cnvpr,
            R"(<p:cNvPr id="2" name="x"><a:extLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
            R"(<a:ext xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" uri="{C183D7F6-B498-43B3-948B-1728B52AA6E4}">)"
            R"(<adec:decorative xmlns:adec="http://schemas.microsoft.com/office/drawing/2017/decorative" val="1"/></a:ext></a:extLst></p:cNvPr>)");
  EXPECT_TRUE(read_decorative_flag(cnvpr, scope));
  ASSERT_TRUE(set_decorative_flag(cnvpr, false, scope));
  EXPECT_FALSE(read_decorative_flag(cnvpr, scope));
  EXPECT_NE(cnvpr.find(R"(val="0")"), std::string::npos);

  struct Row {
    std::string val;
    bool decorative;
  };
  // Only the exact lower-case "true" counts here, besides the "1" written above. Other words read
  // as not decorative and are no fault.
  for (const Row& row : {Row{"true", true}, Row{"TRUE", false}, Row{"yes", false}, Row{"0", false}}) {
    // The prefixes q and d differ from the ones the writer uses, so the lookup has to go by
    // namespace and extension uri.
    std::string c = R"(<p:cNvPr id="2"><q:extLst xmlns:q="http://schemas.openxmlformats.org/drawingml/2006/main"><q:ext uri="{C183D7F6-B498-43B3-948B-1728B52AA6E4}"><d:decorative xmlns:d="http://schemas.microsoft.com/office/drawing/2017/decorative" val=")" +
                    row.val + R"("/></q:ext></q:extLst></p:cNvPr>)";
    EXPECT_EQ(read_decorative_flag(c, scope), row.decorative) << row.val;
  }
  // With two lists it is unclear which one owns the flag, so the edit is refused.
  std::string two = R"(<p:cNvPr id="2"><a:extLst/><a:extLst/></p:cNvPr>)";
  EXPECT_EQ(printed(set_decorative_flag(two, true, scope)),
            "invalid value: duplicate DrawingML accessibility extension list");
}

// Puts a p:sp together from pieces and reads it. The attributes in sp_attrs must start with a
// space, because they are pasted right behind a closing quote. A failed read is reported and gives
// back an empty shape, since a function that returns a value cannot use ASSERT.
SpShape picture_placeholder(std::string_view sp_attrs, std::string_view kind, std::string_view body,
                            std::string_view ph = R"(<p:ph type="pic" idx="1"/>)",
                            std::string_view after = "") {
  // The root binds p and a but not r, which leaves a case free to bind r to something else.
  const std::string xml =
      "<p:sp xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"" + std::string(sp_attrs) +
      R"(><p:nvSpPr><p:cNvPr id="5" name="Picture Placeholder 4" descr="d"/>)" + std::string(kind) +
      "<p:nvPr>" + std::string(ph) + "</p:nvPr></p:nvSpPr><p:spPr/>" + std::string(body) +
      std::string(after) + "</p:sp>";
  auto sp = read_sp_element(xml, {});
  EXPECT_TRUE(sp) << printed(sp) << "\n" << xml;
  return sp ? *sp : SpShape{};
}

TEST(PicturePlaceholder, Fills) {
  // The text body holds one empty paragraph and no settings, so it can be dropped without losing
  // anything. The locks, the extension list and the extra namespace have to move over to the
  // picture.
  auto sp = picture_placeholder(R"( xmlns:p14="urn:p14")", R"(<p:cNvSpPr><a:spLocks noGrp="1"/><a:extLst/></p:cNvSpPr>)",
                                "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>", R"(<p:ph type="pic" idx="1"/>)",
                                R"(<p:extLst><p:ext uri="u"/></p:extLst>)");
  auto filled = fill_picture_placeholder(sp, "rId4", shape_edit_box(1, 2, 3, 4));
  ASSERT_TRUE(filled) << printed(filled);
  const PictureShape* pic = filled->pic();
  ASSERT_NE(pic, nullptr);
  // The p:cNvPr bytes are taken over unchanged, so the picture keeps the id, name and description
  // of the placeholder.
  EXPECT_EQ(pic->non_visual.cnvpr, R"(<p:cNvPr id="5" name="Picture Placeholder 4" descr="d"/>)");
  // The element names change to their picture forms, cNvSpPr to cNvPicPr and spLocks to picLocks,
  // while the lock and the empty extension list inside are kept.
  EXPECT_EQ(pic->non_visual.kind_properties, R"(<p:cNvPicPr><a:picLocks noGrp="1"/><a:extLst/></p:cNvPicPr>)");
  ASSERT_TRUE(pic->non_visual.placeholder);
  EXPECT_EQ(pic->non_visual.placeholder->idx, 1u);
  EXPECT_EQ(pic->blip_fill->blip->embed, "rId4");
  ASSERT_TRUE(pic->shape_properties.xfrm);
  EXPECT_EQ(pic->shape_properties.xfrm->off->x, 1);
  ASSERT_TRUE(pic->shape_properties.geometry);
  // The source p:spPr is empty, so the outline comes from the fill itself: a plain rectangle.
  EXPECT_EQ(std::get<dml::PresetGeometry>(*pic->shape_properties.geometry).preset, "rect");
  ASSERT_EQ(pic->preserved.size(), 1u);  // p:extLst
  // Positions count the slots of the picture, filled or not: p:nvPicPr, blip fill, p:spPr and
  // p:style. Slot 4 therefore puts p:extLst at the end although there is no style.
  EXPECT_EQ(pic->preserved[0].position, 4u);
  // The declaration has to survive because kept markup may use the prefix. Its place among the
  // attributes is left open, hence the search.
  bool declared = false;
  for (const auto& a : pic->attributes) declared = declared || (a.name == "xmlns:p14");
  EXPECT_TRUE(declared);
}

TEST(PicturePlaceholder, Refusals) {
  const std::string empty_kind = "<p:cNvSpPr/>";
  struct Case {
    SpShape sp;
    std::string expected;
  };
  // Each row differs in one point from a placeholder that can be filled. A ph without a type is no
  // picture placeholder, and a text body passes only with a bare a:bodyPr and a single empty
  // paragraph: text, a setting, a second paragraph or a comment would be lost.
  const Case cases[] = {
      {picture_placeholder("", empty_kind, "", R"(<p:ph type="body"/>)"),
       "invalid value: fill picture requires a picture placeholder"},
      {picture_placeholder("", empty_kind, "", R"(<p:ph idx="1"/>)"),
       "invalid value: fill picture requires a picture placeholder"},
      {picture_placeholder(R"( xmlns:r="urn:other")", empty_kind, ""),
       "invalid value: fill picture cannot preserve a foreign root relationship binding"},
      {picture_placeholder(R"( useBgFill="1")", empty_kind, ""),
       "invalid value: picture placeholder has a shape attribute a picture cannot carry: useBgFill"},
      {picture_placeholder("", empty_kind, "<p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody>"),
       "invalid value: picture placeholder text body contains source that a picture cannot retain"},
      {picture_placeholder("", empty_kind, "<p:txBody><a:bodyPr wrap=\"none\"/><a:p/></p:txBody>"),
       "invalid value: picture placeholder text body contains source that a picture cannot retain"},
      {picture_placeholder("", empty_kind, "<p:txBody><a:bodyPr/><a:p/><a:p/></p:txBody>"),
       "invalid value: picture placeholder text body contains source that a picture cannot retain"},
      {picture_placeholder("", empty_kind, "<p:txBody><a:bodyPr/><!-- c --><a:p/></p:txBody>"),
       "invalid value: picture placeholder text body contains source that a picture cannot retain"},
      {picture_placeholder("", R"(<p:cNvSpPr txBox="1"/>)", ""),
       "invalid value: picture placeholder has an unrepresentable owned attribute txBox"},
      {picture_placeholder("", R"(<p:cNvSpPr><a:spLocks noTextEdit="1"/></p:cNvSpPr>)", ""),
       "invalid value: picture placeholder has an unrepresentable owned attribute noTextEdit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(printed(fill_picture_placeholder(c.sp, "rId1", shape_edit_box(0, 0, 1, 1))), c.expected);
  }
  // This shape could be filled as read. The id is replaced afterwards, so the refusal comes from
  // "abc" not being a number and from nothing else.
  SpShape no_id = picture_placeholder("", empty_kind, "<p:txBody><a:bodyPr/><a:p/></p:txBody>");
  no_id.non_visual.cnvpr = dml::KeptBytes(R"(<p:cNvPr id="abc"/>)");
  EXPECT_EQ(printed(fill_picture_placeholder(no_id, "rId1", shape_edit_box(0, 0, 1, 1))),
            "invalid value: placeholder has no shape id");
}

}  // namespace
}  // namespace quarn::pml
