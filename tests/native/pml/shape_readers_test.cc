// Readers of the shape kinds: what each keeps, and every refusal with its
// exact text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dml/shape_record_memo.hh"
#include "pml/shape_tree.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Binds the prefixes the fragments below use without declaring them. Its length is part of the
// byte positions that the frame faults report, so a change here shifts those numbers.
constexpr std::string_view kShapeReadersDecl = testing::kRootDeclarations;

// `<root` + declarations + rest.
std::string with_decl(std::string_view root, std::string_view rest) {
  // The rest has to finish the opening tag itself, so it starts with ">" or with further
  // attributes after a space.
  return "<" + std::string(root) + std::string(kShapeReadersDecl) + std::string(rest);
}

// The smallest block the shape reader takes: all three children are required, and in this order.
constexpr std::string_view kNvSp =
    R"(<p:nvSpPr><p:cNvPr id="2" name="A"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>)";
constexpr std::string_view kShapeReadersSpPr = "<p:spPr/>";
// The four references must stand in this order. The fill index of 2 is what the sharing test below
// expects to find untouched after an edit.
constexpr std::string_view kStyle =
    R"(<p:style><a:lnRef idx="1"/><a:fillRef idx="2"/><a:effectRef idx="0"/><a:fontRef idx="minor"/></p:style>)";

// One input and the printed form of its result, which is the fault text, or "ok" where the read
// succeeds.
struct Case {
  std::string xml;
  std::string expected;
};

std::string shape_readers_sp(std::string_view inner) { return with_decl("p:sp", ">" + std::string(inner) + "</p:sp>"); }

// A row expects the first fault the reader meets, so rows with several faults also pin the order
// of the checks.
TEST(ShapeReader, Refusals) {
  // Copied into strings because a string_view cannot be joined with +.
  const std::string nv(kNvSp), pr(kShapeReadersSpPr), st(kStyle);
  // The empty-element form is answered before the namespace is looked at, so even the unbound x:y
  // gets the message about required children. With separate tags, an unbound or foreign p is an
  // unexpected element. The ph index is an unsigned 32-bit number, so 4294967296 is one too large,
  // and a blank before the digit is refused, not trimmed.
  const Case cases[] = {
      {"", "missing required element: p:sp"},
      {"<p:sp/>", "missing required element: p:sp requires p:nvSpPr and p:spPr"},
      {"<x:y/>", "missing required element: x:y requires p:nvSpPr and p:spPr"},
      {with_decl("a:sp", "></a:sp>"), "unexpected element: a:sp"},
      {"<p:sp></p:sp>", "unexpected element: p:sp"},
      {shape_readers_sp(pr + nv), "invalid value: p:spPr must immediately follow p:nvSpPr"},
      {shape_readers_sp(nv + nv), "invalid value: p:nvSpPr must be the first modelled p:sp child"},
      {shape_readers_sp(nv + "<p:txBody/>"), "invalid value: p:txBody must follow p:spPr and optional p:style"},
      {shape_readers_sp(nv + pr + "<p:txBody><a:bodyPr/><a:p/></p:txBody>" + st),
       "invalid value: p:style must follow p:spPr and precede p:txBody"},
      {shape_readers_sp(nv + pr + "<p:txBody/>"), "invalid value: DrawingML txBody requires bodyPr"},
      {shape_readers_sp(nv + pr + "<p:extLst/><p:txBody/>"), "invalid value: p:txBody must follow p:spPr and optional p:style"},
      {shape_readers_sp(nv + pr + "<p:extLst/><p:extLst/>"), "invalid value: p:extLst must be the final p:sp child"},
      {shape_readers_sp(nv), "missing required element: p:spPr"},
      {shape_readers_sp(""), "missing required element: p:nvSpPr"},
      {with_decl("p:sp", ">") + nv, "missing required element: closing p:sp"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2" name="A"/></p:nvSpPr>)" + pr), "missing required element: p:nvPr"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvSpPr/><p:cNvPr id="2"/><p:nvPr/></p:nvSpPr>)" + pr),
       "invalid value: p:nvSpPr children must be p:cNvPr, p:cNvSpPr, and p:nvPr in order"},
      {shape_readers_sp("<p:nvSpPr/>" + pr), "missing required element: p:nvSpPr requires p:cNvPr, p:cNvSpPr, and p:nvPr"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph/><p:ph/></p:nvPr></p:nvSpPr>)" + pr),
       "invalid value: duplicate p:ph"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph idx="4294967296"/></p:nvPr></p:nvSpPr>)" + pr),
       "invalid value: invalid p:ph@idx 4294967296: number too large to fit in target type"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph idx="-1"/></p:nvPr></p:nvSpPr>)" + pr),
       "invalid value: invalid p:ph@idx -1: invalid digit found in string"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph idx=""/></p:nvPr></p:nvSpPr>)" + pr),
       "invalid value: invalid p:ph@idx : cannot parse integer from empty string"},
      {shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph idx=" 1"/></p:nvPr></p:nvSpPr>)" + pr),
       "invalid value: invalid p:ph@idx  1: invalid digit found in string"},
      {shape_readers_sp(nv + R"(<p:spPr xmlns:a="urn:other"/>)"),
       "invalid value: xmlns:a conflicts with the fixed writer namespace"},
      {R"(<p:sp xmlns:p="urn:x"><p:nvSpPr/></p:sp>)", "unexpected element: p:sp"},
      {shape_readers_sp(nv + pr + "<p:style/>"),
       "missing required element: p:style requires a:lnRef, a:fillRef, a:effectRef, and a:fontRef"},
      {shape_readers_sp(nv + pr + "<p:style></p:style>"), "missing required element: a:lnRef"},
      {shape_readers_sp(nv + pr + R"(<p:style><a:lnRef idx="1"/><a:fillRef idx="1"/><a:fontRef idx="minor"/></p:style>)"),
       "invalid value: p:style children must be a:lnRef, a:fillRef, a:effectRef, and a:fontRef in order"},
      {shape_readers_sp(nv + pr + R"(<p:style><a:lnRef idx="1"/><a:fillRef idx="1"/><a:effectRef idx="1"/></p:style>)"),
       "missing required element: a:fontRef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_sp_element(c.xml, {})), c.expected);
  }
}

// Turns a read into one string whichever way it went, so that results with and without the memo
// can be compared directly. The two prefixes keep a failed read apart from a failed write.
std::string shape_readers_written(const Result<SpShape>& shape) {
  if (!shape) return "fault " + printed(shape);
  std::string out;
  xml::Writer w(out);
  auto ok = write_sp_shape(w, *shape, true);
  return ok ? out : "unwritable " + printed(ok);
}

// While a shape record memo is in use, a p:style repeated in the same
// bindings shares the record read first; in other bindings it is read
// apart, a faulty one fails as without the memo, and a write through one
// shape's style leaves the others as read.
TEST(ShapeReader, RepeatedStylesShareOneRecord) {
  const std::string nv(kNvSp), pr(kShapeReadersSpPr), st(kStyle);
  const std::string good = shape_readers_sp(nv + pr + st);
  // The first two references are swapped, which the style reader refuses.
  const std::string bad =
      shape_readers_sp(nv + pr + R"(<p:style><a:fillRef idx="1"/><a:lnRef idx="1"/></p:style>)");
  // Both lists bind the same prefix to different namespaces. The shape does not use it, yet the
  // style must not be shared between them.
  const NamespaceBindings here = {{"c", "urn:c"}};
  const NamespaceBindings there = {{"c", "urn:other"}};
  // The order matters: the faulty style comes between two equal good ones and then once more, so a
  // failure must neither disturb the stored record nor be answered with it.
  const struct {
    const std::string* xml;
    const NamespaceBindings* bindings;
  } reads[] = {{&good, &here}, {&bad, &here}, {&good, &here}, {&good, &there}, {&bad, &here}};
  std::vector<std::string> expected;
  // The reference results are taken first, before any memo is in use.
  for (const auto& r : reads) expected.push_back(shape_readers_written(read_sp_element(*r.xml, *r.bindings)));
  // Makes sure the faulty style really fails, since otherwise the comparison below would prove
  // nothing about faults.
  ASSERT_EQ(expected[1].rfind("fault ", 0), 0u);

  dml::ShapeRecordMemo memo;
  std::vector<Result<SpShape>> shapes;
  {
    // The block limits the memo to the reads. The comparisons and the edit below run after it has
    // ended, so the shapes have to stay valid without it.
    const dml::UseShapeRecordMemo use(&memo);
    for (const auto& r : reads) shapes.push_back(read_sp_element(*r.xml, *r.bindings));
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(shape_readers_written(shapes[i]), expected[i]) << i;
  ASSERT_TRUE(shapes[0] && shapes[2] && shapes[3]);
  const SpShape& first = *shapes[0];
  const SpShape& again = *shapes[2];
  const SpShape& rebound = *shapes[3];
  EXPECT_TRUE(first.style->shares());
  // Compares the addresses of the records behind the optional and its wrapper: the same one for
  // equal bindings, another one for the shape read with other bindings.
  EXPECT_EQ(&**first.style, &**again.style);
  EXPECT_NE(&**first.style, &**rebound.style);

  // The copy still shares its style with the others. Writing through it has to split off a record
  // of its own, so the fill index becomes 3 here and stays 2 in the first shape.
  SpShape edited = again;
  (*edited.style)->fill_ref.idx = 3;
  EXPECT_EQ(first.style.value()->fill_ref.idx, 2u);
  EXPECT_EQ(shape_readers_written(shapes[2]), expected[2]);
  // The edit must also reach the written text, or a write that was silently dropped would pass the
  // checks above.
  EXPECT_NE(shape_readers_written(Result<SpShape>(edited)), expected[2]);
}

// Elements the reader has no field for are kept with the number of the slot they follow, so the
// writer can put them back in place. The slots are p:nvSpPr, p:spPr, p:style, p:txBody and
// p:extLst.
TEST(ShapeReader, KeepsWhatItDoesNotModel) {
  const std::string xml = shape_readers_sp(
      std::string(kNvSp) + R"(<p:foreign/><p:spPr/><p:extLst><p:ext uri="x"/></p:extLst><x:late xmlns:x="urn:x"/>)");
  // One binding is foreign and one is fixed. Only the first has to be added to the shape, as the
  // writer declares the fixed ones itself.
  auto shape = read_sp_element(xml, {{"c", "urn:c"}, {"p", std::string(testing::kP)}});
  ASSERT_TRUE(shape) << printed(shape);
  ASSERT_EQ(shape->preserved.size(), 3u);
  // The foreign element stands right after p:nvSpPr, hence slot 1. Style and text body are absent
  // here but still count, which puts the extension list at 4 and the element behind it at 5.
  EXPECT_EQ(shape->preserved[0].position, 1u);
  EXPECT_EQ(shape->preserved[1].position, 4u);  // p:extLst after the text body's slot
  EXPECT_EQ(shape->preserved[2].position, 5u);
  EXPECT_EQ(shape->non_visual.name, "A");
  // The inherited binding travels with the shape; the fixed ones do not.
  EXPECT_EQ(shape->attributes.back().name, "xmlns:c");
  auto text = shape_to_xml(*shape);
  ASSERT_TRUE(text) << printed(text);
  // Read without any inherited bindings: the written shape carries xmlns:c itself, so the two
  // records can be equal.
  auto again = read_sp_element(*text, {});
  ASSERT_TRUE(again) << printed(again);
  EXPECT_TRUE(*again == *shape);
}

// Covers the difference between no type and an unknown type. A missing one leaves the field empty
// and counts as a body, while an unknown one is kept with its text so that it can be written back.
TEST(ShapeReader, Placeholders) {
  struct Row {
    std::string ph;
    std::optional<PlaceholderKind> kind;
    std::string other;
    std::optional<std::uint32_t> idx;
  };
  // Type names are compared with case, so "Title" is not the title kind. A plus sign before the
  // index is accepted, and so is the largest 32-bit value.
  const Row rows[] = {
      {R"(<p:ph idx="+7"/>)", std::nullopt, "", 7},
      {R"(<p:ph type="obj" idx="4294967295"/>)", PlaceholderKind::Object, "", 4294967295u},
      {R"(<p:ph type="vertTitle"/>)", PlaceholderKind::VerticalTitle, "", std::nullopt},
      {R"(<p:ph type="Title"/>)", PlaceholderKind::Other, "Title", std::nullopt},
      {R"(<p:ph type=""/>)", PlaceholderKind::Other, "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ph);
    auto shape = read_sp_element(
        shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr>)" + row.ph + "</p:nvPr></p:nvSpPr><p:spPr/>"), {});
    ASSERT_TRUE(shape) << printed(shape);
    ASSERT_TRUE(shape->non_visual.placeholder);
    const auto& ph = *shape->non_visual.placeholder;
    EXPECT_EQ(ph.idx, row.idx);
    if (row.kind) {
      ASSERT_TRUE(ph.ph_type);
      EXPECT_EQ(ph.ph_type->kind, *row.kind);
      EXPECT_EQ(ph.ph_type->other, row.other);
    } else {
      EXPECT_FALSE(ph.ph_type);
      // The default is worked out when asked for and not stored, so a missing type can still be
      // told from a written "body".
      EXPECT_EQ(placeholder_type_of(ph).kind, PlaceholderKind::Body);
    }
  }
  // type first, idx second, other attributes after them, whatever the source order.
  auto shape = read_sp_element(
      shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2"/><p:cNvSpPr/><p:nvPr><p:ph sz="half" idx="1" type="body" orient="vert"/></p:nvPr></p:nvSpPr><p:spPr/>)"),
      {});
  ASSERT_TRUE(shape);
  std::string out;
  xml::Writer w(out);
  write_placeholder_ref(w, *shape->non_visual.placeholder);
  EXPECT_EQ(out, R"(<p:ph type="body" idx="1" sz="half" orient="vert"/>)");
}

// XML turns a literal line break in an attribute into a space but keeps one written as &#10;, so
// the value becomes a, line break, b, space, c. The prefixed x:name is another attribute and must
// not replace the name.
TEST(ShapeReader, NameKeepsReferencedLineBreakAndFoldsLiteralOne) {
  auto shape = read_sp_element(
      shape_readers_sp(R"(<p:nvSpPr><p:cNvPr id="2" name="a&#10;b
c" x:name="no" xmlns:x="urn:x"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>)"), {});
  ASSERT_TRUE(shape) << printed(shape);
  EXPECT_EQ(shape->non_visual.name, "a\nb c");
}

// The smallest non-visual block the picture reader takes, with the same order rule as for shapes.
constexpr std::string_view kNvPic =
    R"(<p:nvPicPr><p:cNvPr id="3" name="P"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>)";
// The embed attribute has to carry the relationships prefix, which the root made by pic binds.
// Without a prefix it is refused, as a row below shows.
constexpr std::string_view kBlip = R"(<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>)";

std::string pic(std::string_view inner) { return with_decl("p:pic", ">" + std::string(inner) + "</p:pic>"); }

// A picture takes its blip fill either directly or as alternate content, in the same place.
// Several rows give both, in either order, to pin which of the two is reported as the extra one.
TEST(PictureReader, Refusals) {
  const std::string nv(kNvPic), bf(kBlip), pr(kShapeReadersSpPr);
  // A choice that holds a blip fill is enough to count as the fill, even though the fill is empty.
  const std::string ac_choice =
      R"(<mc:AlternateContent><mc:Choice Requires="a"><p:blipFill/></mc:Choice></mc:AlternateContent>)";
  // A direct fill after the alternate content breaks the order of the children, while alternate
  // content after a direct fill is a duplicated choice, so the message depends on which comes
  // second. The last row has a video and an audio link at once, and a picture can carry only one
  // of them.
  const Case cases[] = {
      {"", "missing required element: p:pic"},
      {"<p:pic/>", "missing required element: p:pic requires p:nvPicPr, a blip-fill choice, and p:spPr"},
      {with_decl("a:pic", "></a:pic>"), "invalid value: unexpected PresentationML picture element: a:pic"},
      {pic(nv + pr), "invalid value: p:spPr must follow the p:pic blip-fill choice"},
      {pic(pr + nv + bf), "invalid value: p:pic children are outside schema order or duplicated"},
      {pic(nv + bf + bf + pr), "invalid value: p:pic children are outside schema order or duplicated"},
      {pic(ac_choice + nv + pr), "invalid value: p:pic blip-fill choice is duplicated or outside schema order"},
      {pic(nv + bf + ac_choice + pr), "invalid value: p:pic blip-fill choice is duplicated or outside schema order"},
      {pic(nv + ac_choice + bf + pr), "invalid value: p:pic children are outside schema order or duplicated"},
      {pic(nv + "<mc:AlternateContent><mc:Choice><p:x/></mc:Choice></mc:AlternateContent>" + pr),
       "invalid value: p:pic alternate content does not contain a p:blipFill choice"},
      {pic(nv + bf + pr + "<p:extLst/><p:style/>"), "invalid value: p:pic children are outside schema order or duplicated"},
      {pic(nv + bf), "missing required element: p:spPr"},
      {pic(""), "missing required element: p:pic blip-fill choice"},
      {pic(nv), "missing required element: p:pic blip-fill choice"},
      {pic(R"(<p:nvPicPr><p:cNvPicPr/><p:cNvPr id="1"/><p:nvPr/></p:nvPicPr>)" + bf + pr),
       "invalid value: p:nvPicPr children must be p:cNvPr, p:cNvPicPr, and p:nvPr in order"},
      {pic(R"(<p:nvPicPr><p:cNvPr id="1"/><p:cNvPicPr/></p:nvPicPr>)" + bf + pr), "missing required element: p:nvPr"},
      {pic("<p:nvPicPr/>" + bf + pr),
       "missing required element: p:nvPicPr requires p:cNvPr, p:cNvPicPr, and p:nvPr"},
      {pic(nv + R"(<p:blipFill><a:blip embed="rId2"/></p:blipFill>)" + pr),
       "invalid value: a:blip embed must use the Office relationships namespace"},
      {pic(nv + R"(<p:blipFill><x:blip xmlns:x="urn:x"/></p:blipFill>)" + pr),
       "invalid value: p:blipFill blip must use the DrawingML namespace"},
      {pic(R"(<p:nvPicPr><p:cNvPr id="3"/><p:cNvPicPr/><p:nvPr><a:videoFile r:link="rId1"/><a:audioFile r:link="rId2"/></p:nvPr></p:nvPicPr>)" + bf + pr),
       "invalid value: picture has more than one audio or video attachment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_pic_element(c.xml, {})), c.expected);
  }
}

// The movie is named twice, by a linked file and by an embedded part in the extension. The
// embedded one becomes the reference, the link is kept beside it, and the kind still comes from
// the a:videoFile element.
TEST(PictureReader, AlternateChoiceMediaAndSlots) {
  const std::string xml = pic(
      R"(<p:nvPicPr><p:cNvPr id="3" name="Movie"/><p:cNvPicPr/><p:nvPr><a:videoFile r:link="rId1"/>)"
      R"(<p:extLst><p:ext uri="{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}"><p14:media xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" r:embed="rId3"><p14:trim st="10" end="20"/></p14:media></p:ext></p:extLst>)"
      R"(</p:nvPr></p:nvPicPr>)"
      R"(<p:blipFill><a:blip r:embed="rId9" r:link="rId8"/></p:blipFill><p:spPr/><p:extLst/><x:after xmlns:x="urn:x"/>)");
  auto picture = read_pic_element(xml, {});
  ASSERT_TRUE(picture) << printed(picture);
  ASSERT_TRUE(picture->media.reference);
  EXPECT_EQ(picture->media.reference->relationship, MediaLinkKind::Embed);
  EXPECT_EQ(picture->media.reference->relationship_id, "rId3");
  // The poster is the picture's own blip. That blip has an embedded and a linked id, and the
  // embedded one is taken: rId9, not rId8.
  EXPECT_EQ(picture->media.reference->poster_relationship_id, "rId9");
  EXPECT_EQ(picture->media.reference->kind, MediaKind::Video);
  EXPECT_EQ(picture->media.trim_start_ms, 10u);
  EXPECT_EQ(picture->media.trim_end_ms, 20u);
  EXPECT_EQ(picture->media.file_link, "rId1");
  ASSERT_EQ(picture->preserved.size(), 2u);
  // There is no style, but its slot counts, so the extension list follows slot 4 and the foreign
  // element slot 5.
  EXPECT_EQ(picture->preserved[0].position, 4u);
  EXPECT_EQ(picture->preserved[1].position, 5u);

  // Only a fallback is given. It fills the place of the blip fill, so the read succeeds, but no
  // fill is modelled.
  const std::string ac =
      R"(<mc:AlternateContent><mc:Fallback><p:blipFill><a:blip r:embed="rId1"/></p:blipFill></mc:Fallback></mc:AlternateContent>)";
  auto chosen = read_pic_element(pic(std::string(kNvPic) + ac + "<p:spPr/>"), {});
  ASSERT_TRUE(chosen) << printed(chosen);
  EXPECT_FALSE(chosen->blip_fill);
  ASSERT_EQ(chosen->preserved.size(), 1u);
  // The whole block is kept behind p:nvPicPr, slot 1, and must be written back byte for byte, or
  // the picture would lose its image.
  EXPECT_EQ(chosen->preserved[0].position, 1u);
  auto text = picture_to_xml(*chosen);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(ac), std::string::npos);
}

// Only "1" and the lower-case "true" hide a picture. Other values and a missing attribute leave it
// visible.
TEST(PictureReader, Hidden) {
  struct Row {
    std::string cnvpr;
    bool hidden;
  };
  const Row rows[] = {
      {R"(<p:cNvPr id="3" hidden="1"/>)", true},
      {R"(<p:cNvPr id="3" hidden="true"/>)", true},
      {R"(<p:cNvPr id="3" hidden="0"/>)", false},
      {R"(<p:cNvPr id="3" hidden="TRUE"/>)", false},
      {R"(<p:cNvPr id="3"/>)", false},
      {R"(<q:cNvPr xmlns:q="urn:q" id="3" hidden="1"/>)", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cnvpr);
    auto picture = read_pic_element(
        pic("<p:nvPicPr>" + row.cnvpr + R"(<p:cNvPicPr/><p:nvPr/></p:nvPicPr>)" + std::string(kBlip) + "<p:spPr/>"), {});
    if (!row.cnvpr.starts_with("<p:")) {
      // A foreign p:cNvPr is no p:cNvPr at all: the block then lacks one.
      EXPECT_FALSE(picture);
      // The reader refuses such a block, so the record is filled by hand to show that the check
      // itself looks at the namespace of the element and not just at its local name.
      PictureShape bare;
      bare.non_visual.cnvpr = dml::KeptBytes(row.cnvpr);
      EXPECT_FALSE(shape_is_hidden(bare));
      continue;
    }
    ASSERT_TRUE(picture) << printed(picture);
    EXPECT_EQ(shape_is_hidden(*picture), row.hidden);
  }
}

std::string cxn(std::string_view inner) { return with_decl("p:cxnSp", ">" + std::string(inner) + "</p:cxnSp>"); }
// The smallest non-visual block of a connector. The empty p:cNvCxnSpPr means that neither end is
// attached.
constexpr std::string_view kNvCxn =
    R"(<p:nvCxnSpPr><p:cNvPr id="4" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>)";

TEST(ConnectorReader, Refusals) {
  const std::string nv(kNvCxn), pr(kShapeReadersSpPr);
  // Wraps the given markup as the content of p:cNvCxnSpPr inside an otherwise complete connector,
  // so a fault in these rows can only come from the connection ends.
  auto ends = [&](std::string_view refs) {
    return cxn(R"(<p:nvCxnSpPr><p:cNvPr id="4"/><p:cNvCxnSpPr>)" + std::string(refs) +
               "</p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>" + pr);
  };
  // Either end needs both an id and an idx without a prefix, and x:id does not stand in for id.
  // Ids are unsigned 32-bit numbers: 4294967296, a minus sign and an empty value are all called
  // malformed. In the block without children, the missing p:cNvCxnSpPr is what gets reported,
  // although p:cNvPr is missing too.
  const Case cases[] = {
      {"", "missing required element: p:cxnSp"},
      {"<p:cxnSp/>", "missing required element: p:cxnSp requires p:nvCxnSpPr and p:spPr"},
      {with_decl("p:sp", "></p:sp>"), "unexpected element: p:sp"},
      {cxn(pr + nv), "invalid value: p:cxnSp children must be p:nvCxnSpPr, p:spPr, optional p:style, and optional p:extLst in order"},
      {cxn(nv + pr + "<p:extLst/>" + std::string(kStyle)),
       "invalid value: p:cxnSp children must be p:nvCxnSpPr, p:spPr, optional p:style, and optional p:extLst in order"},
      {cxn(nv), "missing required element: p:spPr"},
      {cxn(""), "missing required element: p:nvCxnSpPr"},
      {cxn("<p:nvCxnSpPr></p:nvCxnSpPr>" + pr), "missing required element: p:cNvCxnSpPr"},
      {cxn(R"(<p:nvCxnSpPr><p:cNvPr id="4"/></p:nvCxnSpPr>)" + pr), "missing required element: p:cNvCxnSpPr"},
      {cxn(R"(<p:nvCxnSpPr><p:cNvPr id="4"/><p:cNvCxnSpPr/></p:nvCxnSpPr>)" + pr), "missing required element: p:nvPr"},
      {cxn("<p:nvCxnSpPr/>" + pr), "missing required element: p:nvCxnSpPr requires p:cNvPr, p:cNvCxnSpPr, and p:nvPr"},
      {ends(R"(<a:endCxn id="1" idx="0"/><a:stCxn id="1" idx="0"/>)"),
       "invalid value: p:cNvCxnSpPr children must be a:cxnSpLocks, a:stCxn, a:endCxn, and a:extLst in order"},
      {ends(R"(<a:stCxn id="1" idx="0"/><a:cxnSpLocks/>)"),
       "invalid value: p:cNvCxnSpPr children must be a:cxnSpLocks, a:stCxn, a:endCxn, and a:extLst in order"},
      {ends(R"(<a:stCxn idx="0"/>)"), "invalid value: a:stCxn requires unqualified @id"},
      {ends(R"(<a:stCxn x:id="2" idx="0" xmlns:x="urn:x"/>)"), "invalid value: a:stCxn requires unqualified @id"},
      {ends(R"(<a:endCxn id="2"/>)"), "invalid value: a:endCxn requires unqualified @idx"},
      {ends(R"(<a:stCxn id="4294967296" idx="0"/>)"), "invalid value: a:stCxn has malformed @id: 4294967296"},
      {ends(R"(<a:stCxn id="-1" idx="0"/>)"), "invalid value: a:stCxn has malformed @id: -1"},
      {ends(R"(<a:stCxn id="" idx="0"/>)"), "invalid value: a:stCxn has malformed @id: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_connector(c.xml, {})), c.expected);
  }
}

// A connector keeps its style twice, as a typed record and as source bytes. This lets it take a
// style that the shape reader would refuse, and still write it back unchanged.
TEST(ConnectorReader, EndsStyleAndWriting) {
  const std::string xml = cxn(
      R"(<p:nvCxnSpPr><p:cNvPr id="4" name="C" descr="a&#10;b"/><p:cNvCxnSpPr><a:stCxn idx="2" x:k="v" id="+5" xmlns:x="urn:x"/><a:endCxn id="6" idx="1"><a:extLst/></a:endCxn></p:cNvCxnSpPr><p:nvPr><!-- kept --></p:nvPr></p:nvCxnSpPr>)"
      R"(<p:spPr/><x:mid xmlns:x="urn:x"/><p:style><a:lnRef idx="1"/></p:style><p:extLst/><x:end xmlns:x="urn:x"/>)");
  auto c = read_connector(xml, {});
  ASSERT_TRUE(c) << printed(c);
  const auto& props = c->non_visual.connector_properties;
  ASSERT_TRUE(props.start_connection);
  // The plus sign is dropped in reading, so the id is written later as a plain 5.
  EXPECT_EQ(props.start_connection->id, 5u);
  EXPECT_EQ(props.start_connection->idx, 2u);
  // Children of a connection end are not modelled. They stay as raw markup.
  EXPECT_EQ(props.end_connection->inner, "<a:extLst/>");
  EXPECT_FALSE(c->style);  // the style reader refused it; the bytes stay
  ASSERT_TRUE(c->style_xml);
  ASSERT_EQ(c->preserved.size(), 2u);
  // The slots are p:nvCxnSpPr, p:spPr, p:style and p:extLst. Unlike in shapes and pictures, the
  // extension list is not among the preserved items, so just the two foreign elements are, after
  // slots 2 and 4.
  EXPECT_EQ(c->preserved[0].position, 2u);
  EXPECT_EQ(c->preserved[1].position, 4u);
  EXPECT_EQ(shape_element_name(ShapeElement{*c}), "C");
  auto text = connector_to_xml(*c);
  ASSERT_TRUE(text) << printed(text);
  // The source has idx first and the others in between. The writer puts id and idx in front and
  // the remaining attributes after them in source order.
  EXPECT_NE(text->find(R"(<a:stCxn id="5" idx="2" x:k="v" xmlns:x="urn:x"/>)"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"(descr="a&#10;b")"), std::string::npos) << *text;
  EXPECT_NE(text->find("<!-- kept -->"), std::string::npos);
  // The foreign elements have to return between the same neighbours, and the refused style between
  // them with its bytes as read.
  EXPECT_NE(text->find(R"(<p:spPr/><x:mid xmlns:x="urn:x"/><p:style><a:lnRef idx="1"/></p:style><p:extLst/><x:end xmlns:x="urn:x"/></p:cxnSp>)"),
            std::string::npos)
      << *text;
  auto again = read_connector(*text, {});
  ASSERT_TRUE(again) << printed(again);
  // The style that failed to read is part of the comparison through its bytes, so a second read
  // must fail on it in the same way.
  EXPECT_TRUE(*again == *c);
}

std::string frame(std::string_view inner) {
  return with_decl("p:graphicFrame", ">" + std::string(inner) + "</p:graphicFrame>");
}
constexpr std::string_view kNvFrame =
    R"(<p:nvGraphicFramePr><p:cNvPr id="5" name="F"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>)";
// The element belongs to p here, while its offset and extent stay in a.
constexpr std::string_view kShapeReadersXfrm = R"(<p:xfrm><a:off x="1" y="2"/><a:ext cx="3" cy="4"/></p:xfrm>)";

// The uri decides how the payload is read. An unknown one leaves the payload as kept markup.
std::string graphic(std::string_view uri, std::string_view payload) {
  return R"(<a:graphic><a:graphicData uri=")" + std::string(uri) + R"(">)" + std::string(payload) +
         "</a:graphicData></a:graphic>";
}

// A graphic frame needs its non-visual block, p:xfrm and a:graphic directly after one another as
// far as modelled children go, and the graphic needs exactly one a:graphicData with a uri and a
// payload.
TEST(GraphicFrameReader, Refusals) {
  const std::string nv(kNvFrame), xf(kShapeReadersXfrm);
  const std::string g = graphic("urn:other", "<x:y xmlns:x=\"urn:x\"/>");
  // Serves as the uri of the payload and as the namespace of its root element, which have to agree
  // for a diagram.
  const std::string dgm = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
  // A comment and white space do not count as a payload. The diagram row gives three of the four
  // relationship ids, so the fault names the missing r:qs. Under the diagram uri, a foreign root
  // element is refused, although the same kind of element is fine under an unknown uri.
  const Case cases[] = {
      {"", "missing required element: p:graphicFrame"},
      {"<p:graphicFrame/>", "missing required element: p:graphicFrame requires p:nvGraphicFramePr, p:xfrm, and a:graphic"},
      {with_decl("p:sp", "></p:sp>"), "unexpected element: p:sp"},
      {frame(nv + xf), "missing required element: a:graphic"},
      {frame(nv + g + xf), "invalid value: a:graphic must immediately follow p:xfrm"},
      {frame(xf + nv), "invalid value: p:xfrm must immediately follow p:nvGraphicFramePr"},
      {frame(nv + nv), "invalid value: p:nvGraphicFramePr must be the first modelled graphic-frame child"},
      {frame(nv + xf + g + "<p:extLst/><p:extLst/>"), "invalid value: p:extLst must follow a:graphic and occur at most once"},
      {frame(nv + xf + "<a:graphic><a:graphicData><x/></a:graphicData></a:graphic>"),
       "missing required element: a:graphicData@uri"},
      {frame(nv + xf + R"(<a:graphic><a:graphicData uri="u"/></a:graphic>)"),
       "missing required element: a:graphicData payload"},
      {frame(nv + xf + R"(<a:graphic><a:graphicData uri="u"><!-- c --> </a:graphicData></a:graphic>)"),
       "missing required element: a:graphicData payload"},
      {frame(nv + xf + "<a:graphic/>"), "missing required element: a:graphicData"},
      {frame(nv + xf + R"(<a:graphic><a:graphicData uri="u"><x/></a:graphicData><a:graphicData uri="u"><x/></a:graphicData></a:graphic>)"),
       "invalid value: duplicate a:graphicData"},
      {frame(nv + xf + graphic(dgm, R"(<dgm:relIds xmlns:dgm=")" + dgm + R"(" r:dm="rId1" r:lo="rId2" r:cs="rId4"/>)")),
       "missing required element: r:qs"},
      {frame(nv + xf + graphic(dgm, "<x:other xmlns:x=\"urn:x\"/>")), "unexpected element: x:other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_graphic_frame(c.xml, {})), c.expected);
  }
}

// The frame's needed-bindings scan checks every attribute of every tag as a
// full attribute collection does, so a fault anywhere in the frame (even in a
// payload that is only kept) is the one reported, before any order fault.
TEST(GraphicFrameReader, NeededBindingsScanFaultsAndDecodedValues) {
  const std::string nv(kNvFrame), xf(kShapeReadersXfrm);
  // Puts one tag into a payload the reader does not model, so the scan alone can find a fault in
  // it.
  const auto kept = [&](std::string_view tag) { return frame(nv + xf + graphic("urn:g", tag)); };
  // Reference faults count bytes from the start of the frame. The row with ok="&#65;" in front is
  // 11 bytes longer there, so 517 becomes 528. Attribute faults count from the "<" of their tag:
  // the first v is at 21 and the second at 27. A raw "<" in a value passes. The last row also has
  // its children in the wrong order, and the bad reference is still the one reported.
  const Case cases[] = {
      {kept(R"(<x:y xmlns:x="urn:x" v="&bogus;"/>)"), R"(XML error: unknown entity reference at position 517: &bogus;)"},
      {kept(R"(<x:y xmlns:x="urn:x" v="&amp"/>)"), R"(XML error: unclosed reference at position 517)"},
      {kept(R"(<x:y xmlns:x="urn:x" v="&#0;"/>)"), R"(XML error: character reference to a character XML cannot carry at position 517: &#0;)"},
      {kept(R"(<x:y xmlns:x="urn:x" v="a<b"/>)"), R"(ok)"},
      {kept(R"(<x:y xmlns:x="urn:x" v="1" v="2"/>)"), R"(XML attribute error: position 27: duplicated attribute, previous declaration at position 21)"},
      {kept(R"(<x:y xmlns:x="urn:x" v=1/>)"), R"(XML attribute error: position 23: attribute value must be enclosed in `"` or `'`)"},
      {kept("<x:y xmlns:x=\"urn:x\" \xff=\"1\"/>"), R"(UTF-8 error: invalid utf-8 sequence of 1 bytes from index 0)"},
      {kept(R"(<x:y xmlns:x="urn:x" ok="&#65;" v="&bogus;"/>)"), R"(XML error: unknown entity reference at position 528: &bogus;)"},
      {frame(xf + nv + graphic("urn:g", R"(<x:y xmlns:x="urn:x" v="&bogus;"/>)")), R"(XML error: unknown entity reference at position 517: &bogus;)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(printed(read_graphic_frame(c.xml, {})), c.expected);
  }

  // Prefixes named in values that needed decoding count, several in one tag.
  const std::string decoded =
      kept(R"(<c:thing mc:Ignorable="&#113;" k="&#117;:z w:v" j="&#x6E;&#58;t"/>)");
  // After decoding, the values read "q", "u:z w:v" and "n:t". Together with the tag's own c that
  // makes five needed prefixes, and o is bound but not used.
  auto f = read_graphic_frame(decoded, {{"c", "urn:c"},
                                        {"q", "urn:q"},
                                        {"u", "urn:u"},
                                        {"w", "urn:w"},
                                        {"n", "urn:n"},
                                        {"o", "urn:unused"}});
  ASSERT_TRUE(f) << printed(f);
  std::vector<std::string> names;
  for (const auto& a : f->root_attributes) names.push_back(a.name);
  // The kept bindings follow the order of the list passed in, not the order in which the frame
  // uses them. They come after the r and mc declarations of the frame itself.
  EXPECT_EQ(names, (std::vector<std::string>{"xmlns:r", "xmlns:mc", "xmlns:c", "xmlns:q", "xmlns:u",
                                             "xmlns:w", "xmlns:n"}));
}

// Covers how the uri picks the kind of payload, what a frame cut out of its slide has to declare,
// and which payloads are modelled or just kept.
TEST(GraphicFrameReader, PayloadKindsAndNeededBindings) {
  const std::string nv(kNvFrame), xf(kShapeReadersXfrm);
  const std::string chart = R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="rId7"/>)";
  // A comment and a foreign element stand between the first two required children. The order rule
  // looks only at modelled ones, so this is accepted.
  auto f = read_graphic_frame(frame(nv + "<!-- between --><x:mid xmlns:x=\"urn:x\"/>" + xf +
                                    graphic("http://schemas.openxmlformats.org/drawingml/2006/chart", chart)),
                              {});
  ASSERT_TRUE(f) << printed(f);
  EXPECT_EQ(f->graphic.data.payload.kind, GraphicPayload::Kind::Chart);
  EXPECT_EQ(f->graphic.data.chart_relationship_id, "rId7");
  EXPECT_EQ(f->non_visual.id, 5u);
  // Comments are preserved like elements, so there are two items, and the first follows slot 1.
  ASSERT_EQ(f->preserved.size(), 2u);
  EXPECT_EQ(f->preserved[0].position, 1u);
  auto text = graphic_frame_to_xml(*f);
  ASSERT_TRUE(text);
  // Both items have to come back in their source order, ahead of p:xfrm.
  EXPECT_NE(text->find(R"(</p:nvGraphicFramePr><!-- between --><x:mid xmlns:x="urn:x"/><p:xfrm>)"), std::string::npos) << *text;

  // A frame cut out of a slide that binds c and u at its root declares the
  // one its content uses (also inside mc:Ignorable), and not the other.
  const std::string used = frame(nv + xf + graphic("urn:g", R"(<c:thing mc:Ignorable="q"/>)"));
  // The value of mc:Ignorable is a list of bare prefixes, so q counts as used without a colon
  // behind it.
  auto cut = read_graphic_frame(used, {{"c", "urn:c"}, {"q", "urn:q"}, {"u", "urn:unused"}});
  ASSERT_TRUE(cut) << printed(cut);
  std::vector<std::string> names;
  for (const auto& a : cut->root_attributes) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"xmlns:r", "xmlns:mc", "xmlns:c", "xmlns:q"}));

  // A table is typed and rebuilt from its model when written.
  const std::string table =
      R"(<a:tbl><a:tblGrid><a:gridCol w="10"/></a:tblGrid><a:tr h="5"><a:tc><a:txBody><a:bodyPr/><a:p/></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl>)";
  auto t = read_graphic_frame(frame(nv + xf + graphic("http://schemas.openxmlformats.org/drawingml/2006/table", table)), {});
  ASSERT_TRUE(t) << printed(t);
  EXPECT_EQ(t->graphic.data.payload.kind, GraphicPayload::Kind::Table);
  ASSERT_TRUE(t->graphic.data.payload.table);
  auto t_text = graphic_frame_to_xml(*t);
  ASSERT_TRUE(t_text) << printed(t_text);
  auto t_again = read_graphic_frame(*t_text, {});
  ASSERT_TRUE(t_again) << printed(t_again);
  // The text may differ from the source because it is rebuilt, so the records are compared and not
  // the bytes.
  EXPECT_TRUE(*t_again == *t);

  // A malformed OLE picture is no failure.
  auto ole = read_graphic_frame(
      frame(nv + xf + graphic("http://schemas.openxmlformats.org/presentationml/2006/ole",
                              "<p:oleObj><p:pic><p:nvPicPr/></p:pic></p:oleObj>")),
      {});
  ASSERT_TRUE(ole) << printed(ole);
  EXPECT_EQ(ole->graphic.data.payload.kind, GraphicPayload::Kind::Ole);
  EXPECT_FALSE(ole->graphic.data.payload.fallback_picture);
}

}  // namespace
}  // namespace quarn::pml
