/*
 * Edits the properties of an open presentation and checks the outcome in the part's bytes, in the
 * parsed record, or in both. Tests start from the built-in template, some after putting a
 * hand-written part in or taking one out. The core and application setters take a whole record of
 * wanted values, while the custom setter takes one named value at a time. Edits are spliced into
 * the existing text, and a change that would lose or confuse retained content is refused with an
 * error.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app_property_edit.hh"
#include "core/build.hh"
#include "core/custom_property_edit.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/property_edit.hh"
#include "deck_fixture.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kCoreName = "/docProps/core.xml";

// The tests that use this deck rely on its having application properties and no custom ones.
Presentation template_deck() {
  auto p = open_builtin_template();
  EXPECT_TRUE(p);
  return std::move(*p);
}

// The template with one part's bytes replaced and opened again.
Presentation with_part(std::string_view name, std::string bytes) {
  auto package = testing::deck_package(0);
  // The bytes go in before the inventory, which yields the property records. Replacing them
  // afterwards would leave a record that no longer matches its part.
  opc::set_part_bytes(package, name, std::move(bytes));
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << (p ? "" : p.error().message());
  return std::move(*p);
}

// The template without one package-level property part.
Presentation without_part(std::string_view name, std::string_view rel_type) {
  // The part and its relationship are removed together. A relationship left behind would point at
  // a part that is gone.
  auto package = testing::deck_package(0);
  (void)opc::remove_part_bytes(package, name);
  package.package_relationships.relationships.erase_if(
                [&](const opc::Relationship& r) { return r.rel_type == rel_type; });
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << (p ? "" : p.error().message());
  return std::move(*p);
}

std::string part_text(const Presentation& p, std::string_view name) {
  auto bytes = opc::part_bytes(p.package, name);
  // A part that does not exist gives the same empty text as one without bytes.
  return bytes ? std::string(*bytes) : std::string();
}

struct PropertyEditTextCase {
  const char* element;
  // Null clears the text but keeps the element.
  std::optional<std::string> text;
  const char* expected;  // or the error message when it starts with '!'
};

// GoogleTest finds this function by its name and uses it to print the parameter. Without it, a
// failure would show the struct as raw bytes.
void PrintTo(const PropertyEditTextCase& c, std::ostream* os) { *os << c.element; }

class ReplaceText : public ::testing::TestWithParam<PropertyEditTextCase> {};

TEST_P(ReplaceText, KeepsTheTagsAndCommentsAroundTheText) {
  const PropertyEditTextCase& c = GetParam();
  auto out = replace_property_text(c.element, c.text ? std::optional<std::string_view>(*c.text)
                                                     : std::nullopt);
  if (c.expected[0] == '!') {
    ASSERT_FALSE(out);
    // Adding one steps over the '!' that marks an expected error.
    EXPECT_EQ(out.error().message(), c.expected + 1);
  } else {
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, c.expected);
  }
}

// The old text may consist of several runs: text, an entity and CDATA are replaced by one new run,
// while a comment stays. A self-closing tag is opened and keeps its inner space. Tab, line feed
// and carriage return are written as character references. A nested element is refused, because
// replacing the text around it could lose it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceText,
    ::testing::Values(
        PropertyEditTextCase{"<dc:title xml:lang=\"en\">Old<!--c--></dc:title>", "New",
                 "<dc:title xml:lang=\"en\">New<!--c--></dc:title>"},
        PropertyEditTextCase{"<t>a&amp;b<![CDATA[x]]>c</t>", "q<\"'>&", "<t>q&lt;&quot;&apos;&gt;&amp;</t>"},
        PropertyEditTextCase{"<t />", "x", "<t >x</t>"},
        PropertyEditTextCase{"<t>old</t>", std::nullopt, "<t></t>"},
        PropertyEditTextCase{"<t></t>", "a\tb\nc\rd", "<t>a&#9;b&#10;c&#13;d</t>"},
        PropertyEditTextCase{"<t>a<b/>c</t>", "x",
                 "!properties failed: opaque nested property value cannot be changed safely"}));

// A self-closing root has to be opened first, since find_properties_owner refuses one without a
// closing tag. A root in another namespace comes back unchanged and without an error. Text before
// the root is an error, reported at 4, the length of "junk".
TEST(ExpandRoot, OpensOnlyTheNamedEmptyRoot) {
  constexpr std::string_view kNs = "urn:x";
  auto opened = expand_empty_properties_root("<?xml version=\"1.0\"?>\n<r:P xmlns:r=\"urn:x\" />",
                                             kNs, "P");
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, "<?xml version=\"1.0\"?>\n<r:P xmlns:r=\"urn:x\" ></r:P>");
  auto other = expand_empty_properties_root("<P xmlns=\"urn:y\"/>", kNs, "P");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "<P xmlns=\"urn:y\"/>");
  auto text = expand_empty_properties_root("junk<P/>", kNs, "P");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "properties failed: unsupported property root at 4");
}

// The title changes in place and keeps its xml:lang. A null subject empties its element but does
// not remove it. There is no created element yet, so one is added before the closing tag, and it
// declares dcterms and xsi itself because the root has neither. The comment and the foreign
// element stay where they are.
TEST(CorePropertyEdit, SplicesChangesAndKeepsForeignContent) {
  Presentation p = with_part(
      kCoreName,
      "<?xml version=\"1.0\"?>\n<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><!-- keep -->"
      "<dc:title xml:lang=\"en\">Old</dc:title><x:foreign xmlns:x=\"urn:f\">f</x:foreign>"
      "<dc:subject>S</dc:subject></cp:coreProperties>");
  CorePropertiesData values = *p.core_properties;
  values.get(CoreProperty::kTitle) = "New\tline\r\nend";
  values.get(CoreProperty::kSubject) = std::nullopt;
  values.get(CoreProperty::kCreated) = "2024";
  ASSERT_TRUE(set_core_property(p, values));
  EXPECT_EQ(part_text(p, kCoreName),
            "<?xml version=\"1.0\"?>\n<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><!-- keep -->"
            "<dc:title xml:lang=\"en\">New&#9;line&#13;&#10;end</dc:title>"
            "<x:foreign xmlns:x=\"urn:f\">f</x:foreign><dc:subject></dc:subject>"
            "<dcterms:created xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:type=\"dcterms:W3CDTF\">2024</dcterms:created></cp:coreProperties>");
  // The record follows the part. Subject compares equal as null because an empty core element
  // reads as no value.
  EXPECT_EQ(*p.core_properties, values);
  // Saved and opened again, the control characters are still there.
  auto reopened = open_presentation_bytes(*presentation_to_bytes(p));
  ASSERT_TRUE(reopened);
  // Depends on the character references in the part: an XML reader turns a raw CR LF pair into a
  // single LF.
  EXPECT_EQ(reopened->core_properties->get(CoreProperty::kTitle), "New\tline\r\nend");
}

TEST(CorePropertyEdit, CreatesTheMissingPartAndRefusesFaults) {
  Presentation p = without_part(kCoreName, rel_type::kCoreProperties);
  // Confirms that there is no record to begin with, so the next call has to create the part and
  // not edit one.
  ASSERT_FALSE(p.core_properties);
  CorePropertiesData values;
  values.get(CoreProperty::kTitle) = "T";
  ASSERT_TRUE(set_core_property(p, values));
  EXPECT_EQ(p.core_properties->get(CoreProperty::kTitle), "T");
  // Writing the part is not enough: a package finds its core properties through this relationship
  // when it is opened again.
  EXPECT_NE(opc::find_relationship_by_type(p.package.package_relationships.relationships,
                                           rel_type::kCoreProperties),
            nullptr);

  // XML 1.0 forbids U+0001 even as a character reference, so it cannot be escaped the way a tab
  // is. The position in the message counts from 1: the letter a is character 1 and the control
  // character is 2.
  values.get(CoreProperty::kTitle) = std::string("a\x01", 2);
  auto bad = set_core_property(p, values);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "core properties failed: invalid value: core property holds U+0001 at character 2, "
            "a character XML 1.0 cannot carry");

  // Here the foreign element shares the local name title with the property being changed, and the
  // edit is refused. The foreign element in the splicing test matched no property name and was
  // simply kept.
  Presentation foreign = with_part(
      kCoreName,
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>A</dc:title>"
      "<x:title xmlns:x=\"urn:f\">B</x:title></cp:coreProperties>");
  CorePropertiesData changed = *foreign.core_properties;
  changed.get(CoreProperty::kTitle) = "C";
  auto refused = set_core_property(foreign, changed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "core properties failed: retained foreign owner prevents exact typed update");
}

// Pids start at 2, so a gets 2 and b gets 3. Once a is deleted, 2 is free and
// next_custom_property_pid returns it again: it looks for a free number, not for one above the
// highest.
TEST(CustomPropertyEdit, CreatesSplicesAndDeletes) {
  Presentation p = template_deck();
  ASSERT_FALSE(p.custom_properties);
  ASSERT_EQ(next_custom_property_pid(p), 2);
  ASSERT_TRUE(set_custom_property(p, "a", custom_value::Lpwstr{"x\ny"}, 2));
  ASSERT_TRUE(set_custom_property(p, "b", custom_value::I4{5}, *next_custom_property_pid(p)));
  ASSERT_EQ(p.custom_properties->entries.size(), 2u);
  EXPECT_EQ(p.custom_properties->entries[1].pid, 3);
  EXPECT_EQ(p.custom_properties->entries[0].value, CustomValue(custom_value::Lpwstr{"x\ny"}));

  // A type change replaces the value element; the same type keeps its tag.
  ASSERT_TRUE(set_custom_property(p, "a", custom_value::R8{1.0}, 0));
  // The replacement element declares the vt prefix itself, so it does not depend on how the rest
  // of the part binds it.
  EXPECT_NE(part_text(p, "/docProps/custom.xml").find("<vt:r8 xmlns:vt="), std::string::npos);
  ASSERT_TRUE(set_custom_property(p, "a", custom_value::Empty{}, 0));
  EXPECT_EQ(p.custom_properties->entries[0].value, CustomValue(custom_value::Empty{}));

  ASSERT_TRUE(delete_custom_property(p, "a"));
  ASSERT_EQ(p.custom_properties->entries.size(), 1u);
  EXPECT_EQ(next_custom_property_pid(p), 2);
  // Deleting a name that is not there counts as success, so a caller cannot learn from the result
  // whether anything was removed.
  EXPECT_TRUE(delete_custom_property(p, "missing"));

  auto empty = set_custom_property(p, "", custom_value::I4{1}, 2);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "custom properties failed: property name must not be empty");
}

TEST(CustomPropertyEdit, RefusesWhatItCannotChangeSafely) {
  // Puts the value into a single property called n, the name the edit below asks for.
  auto part = [](std::string value) {
    return "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "custom-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/docPropsVTypes\"><property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" "
           "pid=\"2\" name=\"n\">" + value + "</property></Properties>";
  };
  struct Case { std::string value; CustomValue next; const char* message; };
  // The first case would be an ordinary type change but for xml:space, which would vanish with the
  // old element. The vector is held as raw source text, which can be kept but not edited.
  const Case cases[] = {
      {"<vt:lpwstr xml:space=\"preserve\">a</vt:lpwstr>", custom_value::I4{1},
       "custom properties failed: changing the value type would discard an opaque attribute"},
      {"<vt:lpwstr>a</vt:lpwstr><vt:lpwstr>b</vt:lpwstr>", custom_value::I4{1},
       "custom properties failed: ambiguous custom value"},
      {"<vt:vector size=\"0\" baseType=\"lpwstr\"/>", custom_value::I4{1},
       "custom properties failed: unsupported retained custom values are read-only"},
  };
  for (const Case& c : cases) {
    auto package = testing::deck_package(0);
    opc::set_part_bytes(package, "/docProps/custom.xml", part(c.value));
    // The template has no custom part, so the bytes need a content type and a relationship to go
    // with them. The relationship's target is written without a leading slash, unlike the part
    // name.
    opc::set_override_content_type(package.content_types, "/docProps/custom.xml",
                                   kCustomPropertiesContentType);
    opc::add_relationship(package.package_relationships, kCustomPropertiesRelationshipType,
                          "docProps/custom.xml");
    auto opened = inventory_opened_package(std::move(package));
    // Only the case with two values may fail to open; for another case the message check below
    // would report it.
    if (!opened) {
      // Two values do not read at all; the edit never gets a record.
      EXPECT_EQ(std::string(c.message), "custom properties failed: ambiguous custom value");
      continue;
    }
    auto refused = set_custom_property(*opened, "n", c.next, 3);
    ASSERT_FALSE(refused) << c.value;
    EXPECT_EQ(refused.error().message(), c.message);
  }
}

TEST(AppPropertyEdit, SplicesRemovesAppendsAndChecksTheVersion) {
  Presentation p = template_deck();
  std::string before = part_text(p, "/docProps/app.xml");
  AppPropertiesData values = *p.app_properties;
  values.get(AppPropertyField::kSlides) = int32_t{5};
  ASSERT_TRUE(set_app_property(p, values));
  std::string after = part_text(p, "/docProps/app.xml");
  size_t at = before.find("<Slides>0</Slides>");
  ASSERT_NE(at, std::string::npos);
  // 18 is the length of the old Slides element, so this also checks that every byte before and
  // after it is unchanged.
  EXPECT_EQ(after, before.substr(0, at) + "<Slides>5</Slides>" + before.substr(at + 18));

  values.get(AppPropertyField::kTemplate) = std::string("T\r");
  values.get(AppPropertyField::kApplication) = std::nullopt;
  ASSERT_TRUE(set_app_property(p, values));
  EXPECT_EQ(std::get<std::string>(*p.app_properties->get(AppPropertyField::kTemplate)), "T\r");
  EXPECT_FALSE(p.app_properties->get(AppPropertyField::kApplication));

  // Each text breaks the XX.YYYY form in one way: too few digits after the dot, too many, a
  // letter, and a comma for the dot. The check belongs to the edit; write_app_properties in the
  // property tests writes 16.0 without complaint.
  for (const char* bad : {"16.0", "16.00000", "1a.0000", "16,0000"}) {
    values.get(AppPropertyField::kAppVersion) = std::string(bad);
    auto refused = set_app_property(p, values);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(),
              "application properties failed: application_version must be XX.YYYY");
  }
}

// With no part to splice into, the setter has to build one, register its content type under the
// usual name and fill the record in the presentation.
TEST(AppPropertyEdit, CreatesTheMissingPart) {
  Presentation p = without_part("/docProps/app.xml", kExtendedPropertiesRelationshipType);
  ASSERT_FALSE(p.app_properties);
  AppPropertiesData values;
  values.get(AppPropertyField::kCompany) = std::string("Acme");
  ASSERT_TRUE(set_app_property(p, values));
  ASSERT_TRUE(p.app_properties);
  EXPECT_EQ(std::get<std::string>(*p.app_properties->get(AppPropertyField::kCompany)), "Acme");
  EXPECT_EQ(opc::content_type_of(p.package.content_types, "/docProps/app.xml"),
            kExtendedPropertiesContentType);
}

}  // namespace
}  // namespace quarn::core
