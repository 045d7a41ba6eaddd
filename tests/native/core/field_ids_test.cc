// Field ids unique in the package, and new fields of the accepted types.
#include "core/field_ids.hh"

#include <gtest/gtest.h>

#include "deck_fixture.hh"

namespace quarn::core {
namespace {

TEST(FieldIds, CollectedFromXmlPartsOnly) {
  opc::OpcPackage package = testing::deck_package(1);
  auto template_ids = collect_package_field_ids(package);  // the layouts' own fields
  ASSERT_TRUE(template_ids);
  const std::string fld = "<a:fld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" id=\"";
  opc::set_part_bytes(package, "/ppt/extra.xml",
                      "<r>" + fld + "{A}\"/><q:fld xmlns:q=\"urn:other\" id=\"{B}\"/>" + fld +
                          "&#123;C}\" type=\"slidenum\"/></r>");
  opc::set_part_bytes(package, "/ppt/extra.bin", fld + "{D}\"/>");
  opc::set_part_bytes(package, "/ppt/slides/_rels/x.xml.rels.txt", fld + "{E}\"/>");
  auto ids = collect_package_field_ids(package);
  ASSERT_TRUE(ids) << ids.error().message();
  FieldIds expected = *template_ids;
  expected.insert({"{A}", "{C}"});
  EXPECT_EQ(*ids, expected);

  opc::set_part_bytes(package, "/ppt/broken.xml", fld + "{F}\"><a:t></a:fld>");
  auto broken = collect_package_field_ids(package);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code(), PresentationErrorCode::kMalformedPart);
}

TEST(FieldIds, FreshIdsSkipThoseInUse) {
  FieldIds ids = {format_field_id(1), format_field_id(3)};
  EXPECT_EQ(format_field_id(1), "{8C1E7A2B-5F3D-4B6E-9A40-000000000001}");
  EXPECT_EQ(format_field_id(0xABCDEF), "{8C1E7A2B-5F3D-4B6E-9A40-000000ABCDEF}");
  EXPECT_EQ(fresh_field_id(ids), format_field_id(2));
  EXPECT_EQ(fresh_field_id(ids), format_field_id(4));
  EXPECT_TRUE(ids.contains(format_field_id(4)));
}

TEST(FieldIds, InsertField) {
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
    FieldIds ids = {format_field_id(1)};
    auto field = insert_field(c.type, c.text ? std::optional<std::string_view>(*c.text) : std::nullopt, ids);
    if (!c.error.empty()) {
      ASSERT_FALSE(field) << c.type;
      EXPECT_EQ(field.error().message(), c.error);
      EXPECT_EQ(ids.size(), 1u);  // no id taken
      continue;
    }
    ASSERT_TRUE(field) << c.type << ": " << field.error().message();
    EXPECT_EQ(field->id, format_field_id(2));
    EXPECT_EQ(field->field_type, c.type);
    EXPECT_EQ(field->text.has_value(), c.text.has_value()) << c.type;
    if (c.text) {
      EXPECT_EQ(field->text->text, *c.text);
    }
  }
  FieldIds ids;
  auto bad = insert_field("slidenum", std::string_view("\x01", 1), ids);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), PresentationErrorCode::kInvalidSlideMutation);
}

}  // namespace
}  // namespace quarn::core
