// Field ids unique in the package, and new fields of the accepted types.
#include "core/field_ids.hh"

#include <gtest/gtest.h>

#include <functional>

#include "core/build.hh"
#include "core/open.hh"
#include "core/slide_add.hh"
#include "deck_fixture.hh"
#include "opc/package_writer.hh"

namespace quarn::core {
namespace {

TEST(FieldIds, CollectedFromXmlPartsOnly) {
  opc::OpcPackage package = testing::deck_package(1);
  // Taken before any part is added, so the test does not depend on how many fields the fixture
  // brings.
  auto template_ids = collect_package_field_ids(package);  // the layouts' own fields
  ASSERT_TRUE(template_ids);
  // Stops inside the open id attribute; each use appends the id, the closing quote and the rest of
  // the element.
  const std::string fld = "<a:fld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"";
  // {B} is on a `fld` of another namespace and must be ignored. The character reference &#123; is
  // an opening brace, so the third id has to come out as {C}, which shows that attribute values
  // are decoded before they are collected.
  opc::set_part_bytes(package, "/ppt/extra.xml",
                      "<r>" + fld + "{A}\"/><q:fld xmlns:q=\"urn:other\" id=\"{B}\"/>" + fld +
                          "&#123;C}\" type=\"slidenum\"/></r>");
  // This part and the next hold a well-formed field, so {D} or {E} would turn up if parts that are
  // not XML were read.
  opc::set_part_bytes(package, "/ppt/extra.bin", fld + "{D}\"/>");
  opc::set_part_bytes(package, "/ppt/slides/_rels/x.xml.rels.txt", fld + "{E}\"/>");
  auto ids = collect_package_field_ids(package);
  ASSERT_TRUE(ids) << ids.error().message();
  FieldIds expected = *template_ids;
  expected.insert({"{A}", "{C}"});
  EXPECT_EQ(*ids, expected);

  // The end tag does not match the open <a:t>. One unreadable XML part fails the whole collection,
  // since a partial set could let an id be handed out twice.
  opc::set_part_bytes(package, "/ppt/broken.xml", fld + "{F}\"><a:t></a:fld>");
  auto broken = collect_package_field_ids(package);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code(), PresentationErrorCode::kMalformedPart);
}

// A committed record answers from its last commit's counts and the parts
// its edits changed: the ids must be those of the whole package it would
// save, before each commit and after it (the counts carried over).
TEST(FieldIds, CountsCarriedAcrossCommitsMatchTheWholePackage) {
  auto bytes = opc::write_package_zip(testing::structure_deck_package(4));
  ASSERT_TRUE(bytes);
  auto opened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(opened) << opened.error().message();
  Presentation p = *opened;
  // Commits an unchanged copy first, so the steps below start from a record that has a last
  // commit.
  ASSERT_TRUE(commit_staged_edit(p, Presentation(p)));
  // The reference answer: builds the full package from a record and scans it from scratch, without
  // the carried counts.
  auto whole = [](const Presentation& record) {
    auto built = build_package(record, true);
    EXPECT_TRUE(built);
    auto ids = collect_package_field_ids(*built);
    EXPECT_TRUE(ids);
    return *ids;
  };
  const FieldIds at_start = whole(p);
  ASSERT_FALSE(at_start.empty());  // each slide's number field
  const std::string kept = *at_start.all().begin();
  auto first = collect_field_ids(p);  // makes the counts the commits carry
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, at_start);

  const std::string fld = "<a:fld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"";
  // The steps run in this order, each on the record the previous one committed, so a wrong count
  // carried out of one step shows up in a later one.
  struct Step {
    const char* what;
    std::function<void(Presentation&)> edit;
    bool holds_shared_id = true;  // `kept` still in use afterwards
  } steps[] = {
      {"nothing", [](Presentation&) {}},
      {"a part with a new id and one already in use",
       [&](Presentation& s) {
         // Puts `kept` in the package a second time. When this part is removed again, one holder
         // must remain, which a plain set of ids could not tell.
         opc::set_part_bytes(s.package, "/ppt/extra.xml", "<r>" + fld + "{NEW}\"/>" + fld + kept + "\"/></r>");
       }},
      {"that part gone, the id it shared still held by its slide",
       [](Presentation& s) { (void)opc::remove_part_bytes(s.package, "/ppt/extra.xml"); }},
      {"a slide added with a fresh number field",
       [](Presentation& s) { ASSERT_TRUE(add_slide(s, 1)); }},
      // More changed ids than the carried counts gather before folding them.
      {"a part with a hundred new ids",
       [&](Presentation& s) {
         std::string xml = "<r>";
         for (int i = 0; i < 100; ++i) xml += fld + "{MANY-" + std::to_string(i) + "}\"/>";
         opc::set_part_bytes(s.package, "/ppt/many.xml", xml + fld + kept + "\"/></r>");
       }},
      {"a second such part sharing half of them",
       [&](Presentation& s) {
         // MANY-50 to MANY-99 now sit in both parts. Removing the first part must drop 0 to 49 but
         // keep 50 to 99, so holders have to be counted.
         std::string xml = "<r>";
         for (int i = 50; i < 150; ++i) xml += fld + "{MANY-" + std::to_string(i) + "}\"/>";
         opc::set_part_bytes(s.package, "/ppt/more.xml", xml + "</r>");
       }},
      {"the first of them gone", [](Presentation& s) { (void)opc::remove_part_bytes(s.package, "/ppt/many.xml"); }},
      {"the second gone too", [](Presentation& s) { (void)opc::remove_part_bytes(s.package, "/ppt/more.xml"); }},
      {"a slide model holding no field any more",
       [](Presentation& s) {
         // Changes the slide's model, not the stored bytes of its part, so collecting has to take
         // edited models into account.
         s.slides.mut()[0].slide.edit().common.shape_tree.set_xml(
             "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
             "<p:grpSpPr/></p:spTree>");
       },
       false},
  };
  for (const Step& step : steps) {
    // The edit goes to a copy, and `p` stays at the last commit until commit_staged_edit below.
    Presentation staged = p;
    step.edit(staged);
    auto ids = collect_field_ids(staged);
    ASSERT_TRUE(ids) << step.what << ": " << ids.error().message();
    const FieldIds expected = whole(staged);
    EXPECT_EQ(*ids, expected) << step.what;
    // Asked one by one, as minting asks: every id in use and a few that are not.
    for (const std::string& id : expected.all()) EXPECT_TRUE(ids->contains(id)) << step.what << " " << id;
    for (const std::string id : {"{NEW}", "{MANY-0}", "{MANY-60}", "{MANY-149}", "{MANY-150}",
                                 format_field_id(1).c_str(), kept.c_str()}) {
      EXPECT_EQ(ids->contains(id), expected.contains(id)) << step.what << " " << id;
    }
    // Minting inserts into the set it is given, so it works on copies. Both sets must hand out the
    // same three ids, whether they came from carried counts or a full scan.
    FieldIds minted = *ids;
    FieldIds minted_whole = expected;
    for (int i = 0; i < 3; ++i) {
      auto a = fresh_field_id(minted);
      auto b = fresh_field_id(minted_whole);
      ASSERT_TRUE(a && b) << step.what;
      EXPECT_EQ(*a, *b) << step.what;
    }
    // insert() reports whether the id was new. The answers must agree, and a second insert of the
    // same id must report false.
    EXPECT_EQ(minted.insert(kept), minted_whole.insert(kept)) << step.what;
    EXPECT_FALSE(minted.insert(kept)) << step.what;  // held now, either way
    EXPECT_EQ(minted, minted_whole) << step.what;
    // `staged` is moved from here; the checks that follow read `p`.
    ASSERT_TRUE(commit_staged_edit(p, std::move(staged))) << step.what;
    auto after = collect_field_ids(p);
    ASSERT_TRUE(after) << step.what;
    EXPECT_EQ(*after, whole(p)) << step.what << " (committed)";
    if (step.holds_shared_id) {
      EXPECT_TRUE(after->contains(kept)) << step.what;
    }
  }
  EXPECT_FALSE(whole(p).contains("{NEW}"));
  EXPECT_FALSE(whole(p).contains("{MANY-60}"));
}

TEST(FieldIds, FreshIdsSkipThoseInUse) {
  FieldIds ids = {format_field_id(1), format_field_id(3)};
  EXPECT_EQ(format_field_id(1), "{8C1E7A2B-5F3D-4B6E-9A40-000000000001}");
  // The number is written in uppercase hexadecimal, padded to twelve digits.
  EXPECT_EQ(format_field_id(0xABCDEF), "{8C1E7A2B-5F3D-4B6E-9A40-000000ABCDEF}");
  // The lowest free number is taken and added to the set. With 1 and 3 in use the first call gives
  // 2, and the second skips 1 to 3 and gives 4.
  EXPECT_EQ(fresh_field_id(ids), format_field_id(2));
  EXPECT_EQ(fresh_field_id(ids), format_field_id(4));
  EXPECT_TRUE(ids.contains(format_field_id(4)));
}

TEST(FieldIds, InsertField) {
  // Types are matched exactly: another case, a leading zero or a number above 13 is refused. The
  // refused type is quoted and escaped in the message.
  struct Case {
    std::string type;
    std::optional<std::string> text;
    std::string error;  // empty: accepted
  } cases[] = {
      {"slidenum", "a&b<c>\"", ""},
      {"datetime", std::nullopt, ""},
      {"datetime1", std::string(), ""},
      {"datetime13", "x", ""},
      {"datetime14", "x", "add a field failed: field type \"datetime14\" is not supported, use slidenum or datetime1 to datetime13"},
      {"datetime01", "x", "add a field failed: field type \"datetime01\" is not supported, use slidenum or datetime1 to datetime13"},
      {"Slidenum", "x", "add a field failed: field type \"Slidenum\" is not supported, use slidenum or datetime1 to datetime13"},
      {"slide\"num", "x", "add a field failed: field type \"slide\\\"num\" is not supported, use slidenum or datetime1 to datetime13"},
  };
  for (const Case& c : cases) {
    // Starts each case with number 1 in use, so an accepted field must get number 2.
    FieldIds ids = {format_field_id(1)};
    auto field = insert_field(c.type, c.text ? std::optional<std::string_view>(*c.text) : std::nullopt, ids);
    if (!c.error.empty()) {
      ASSERT_FALSE(field) << c.type;
      EXPECT_EQ(field.error().message(), c.error);
      // The type has to be checked before an id is minted, or a refused call would use one up.
      EXPECT_EQ(ids.size(), 1u);  // no id taken
      continue;
    }
    ASSERT_TRUE(field) << c.type << ": " << field.error().message();
    EXPECT_EQ(field->id, format_field_id(2));
    EXPECT_EQ(field->field_type, c.type);
    // A missing text and a present one are told apart, so an empty string is kept as a text.
    EXPECT_EQ(field->text.has_value(), c.text.has_value()) << c.type;
    if (c.text) {
      EXPECT_EQ(field->text->text, *c.text);
    }
  }
  FieldIds ids;
  // U+0001 cannot appear in XML 1.0, so the text is refused although the type is fine.
  auto bad = insert_field("slidenum", std::string_view("\x01", 1), ids);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), PresentationErrorCode::kInvalidSlideMutation);
}

}  // namespace
}  // namespace quarn::core
