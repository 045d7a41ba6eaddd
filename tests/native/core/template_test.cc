/*
 * Opens the built-in template from its bytes and checks it part by part: which parts it holds,
 * whether each reader accepts its part, and which names and property values are fixed in it. Each
 * test opens a package of its own, so no state passes between them. Parts are looked up by
 * absolute name and copied out as strings before they go to a reader. The last test turns from
 * content to the zip round trip, writing and rereading the whole package.
 */
#include "core/template.hh"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/app_properties.hh"
#include "core/core_properties.hh"
#include "media/media_type.hh"
#include "dml/theme.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/part_name.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A helper that returns a value cannot use ASSERT, which needs a void function. A failed read is
// therefore recorded by EXPECT and an empty package is returned, so the calling test runs on and
// fails again at its own checks.
opc::OpcPackage open_template() {
  auto package = opc::read_package_from_bytes(builtin_template_bytes());
  EXPECT_TRUE(package) << package.error().message();
  return package ? std::move(*package) : opc::OpcPackage{};
}

// Returns a copy, so the result does not depend on the package's storage. A missing part is
// recorded as a failure under its name and reads as an empty string.
std::string part(const opc::OpcPackage& package, std::string_view name) {
  auto bytes = opc::part_bytes(package, name);
  EXPECT_TRUE(bytes) << name;
  return bytes ? std::string(*bytes) : std::string();
}

TEST(Template, EntriesAndContentTypes) {
  opc::OpcPackage package = open_template();
  std::set<std::string> names;
  for (const auto& [name, bytes] : package.parts) names.insert(name);
  // The names fixed by hand; the loop below adds slideLayout1.xml to slideLayout11.xml, which
  // makes 23 in all.
  std::set<std::string> expected = {
      "/docProps/app.xml", "/docProps/core.xml", "/docProps/thumbnail.jpeg",
      "/ppt/presentation.xml", "/ppt/presProps.xml", "/ppt/viewProps.xml",
      "/ppt/tableStyles.xml", "/ppt/printerSettings/printerSettings1.bin",
      "/ppt/slideMasters/slideMaster1.xml", "/ppt/notesMasters/notesMaster1.xml",
      "/ppt/theme/theme1.xml", "/ppt/theme/theme2.xml"};
  for (int i = 1; i <= 11; ++i) {
    expected.insert("/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml");
  }
  // Comparing whole sets catches an extra part as well as a missing one, so adding a part to the
  // template means adding its name here.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(opc::content_type_of(package.content_types, "/ppt/presentation.xml"),
            "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
  // The format is judged from the part's bytes, so a picture of another kind under the .jpeg name
  // would fail.
  EXPECT_EQ(media::sniff_image_type(part(package, "/docProps/thumbnail.jpeg")), media::ImageFormat::kJpeg);
  auto thumbnail = media::image_pixel_size(part(package, "/docProps/thumbnail.jpeg"));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 32u);
}

TEST(Template, PartsReadWithTheirReaders) {
  opc::OpcPackage package = open_template();
  auto master = pml::parse_master_part(pml::SharedBytes(part(package, "/ppt/slideMasters/slideMaster1.xml")));
  ASSERT_TRUE(master) << xml::to_string(master.error());
  for (int i = 1; i <= 11; ++i) {
    std::string name = "/ppt/slideLayouts/slideLayout" + std::to_string(i) + ".xml";
    auto layout = pml::parse_layout_part(pml::SharedBytes(part(package, name)));
    ASSERT_TRUE(layout) << name << ": " << xml::to_string(layout.error());
    auto rels = opc::part_relationships(package, name);
    ASSERT_NE(rels, nullptr);
    // The count is asserted before the index is used. It also fixes that a layout relates to its
    // slide master and to nothing else.
    ASSERT_EQ(rels->relationships.size(), 1u);
    EXPECT_EQ(rels->relationships[0].rel_type, std::string(kRelBase) + "slideMaster");
  }
  auto notes = pml::parse_notes_master(pml::SharedBytes(part(package, "/ppt/notesMasters/notesMaster1.xml")));
  ASSERT_TRUE(notes) << xml::to_string(notes.error());
  // Slide import relies on the notes master relating to its theme alone.
  auto notes_rels = opc::part_relationships(package, "/ppt/notesMasters/notesMaster1.xml");
  ASSERT_NE(notes_rels, nullptr);
  ASSERT_EQ(notes_rels->relationships.size(), 1u);
  EXPECT_EQ(notes_rels->relationships[0].rel_type, std::string(kRelBase) + "theme");
  // One theme part per master: the template holds a slide master and a notes master, and both
  // themes must parse.
  for (const char* theme : {"/ppt/theme/theme1.xml", "/ppt/theme/theme2.xml"}) {
    auto data = dml::parse_theme(part(package, theme));
    ASSERT_TRUE(data) << theme << ": " << dml::fmt_theme_error(data.error());
  }
}

TEST(Template, LayoutNamesAndTypes) {
  opc::OpcPackage package = open_template();
  // The order matters: entry i describes the part numbered i + 1, so the first pair belongs to
  // slideLayout1.xml and the last to slideLayout11.xml.
  const std::pair<const char*, const char*> layouts[] = {
      {"Title Slide", "title"},
      {"Title and Content", "obj"},
      {"Section Header", "secHead"},
      {"Two Content", "twoObj"},
      {"Comparison", "twoTxTwoObj"},
      {"Title Only", "titleOnly"},
      {"Blank", "blank"},
      {"Content with Caption", "objTx"},
      {"Picture with Caption", "picTx"},
      {"Title and Vertical Text", "vertTx"},
      {"Vertical Title and Text", "vertTitleAndTx"},
  };
  for (size_t i = 0; i < std::size(layouts); ++i) {
    std::string name = "/ppt/slideLayouts/slideLayout" + std::to_string(i + 1) + ".xml";
    auto layout = pml::parse_layout_part(pml::SharedBytes(part(package, name)));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->common.name, layouts[i].first);
    std::string type_attr = std::string("type=\"") + layouts[i].second + "\"";
    // The type is looked for in the raw text before the first p:cSld, that is, in the root tag.
    // Placeholders further down can carry a type attribute too, so a search of the whole part
    // could match type="title" on a shape and pass wrongly.
    std::string xml = part(package, name);
    EXPECT_NE(xml.substr(0, xml.find("<p:cSld")).find(type_attr), std::string::npos) << name;
  }
}

TEST(Template, PropertiesAsFixed) {
  opc::OpcPackage package = open_template();
  auto core = read_core_properties(part(package, "/docProps/core.xml"));
  ASSERT_TRUE(core);
  EXPECT_EQ(core->get(CoreProperty::kRevision), "1");
  EXPECT_EQ(core->get(CoreProperty::kCreated), "2000-01-01T00:00:00Z");
  // No title is expected at all, which differs from an empty one: the getter's result must test
  // false.
  EXPECT_FALSE(core->get(CoreProperty::kTitle));
  auto app = read_app_properties(part(package, "/docProps/app.xml"));
  ASSERT_TRUE(app) << xml::to_string(app.error());
  EXPECT_EQ(app->get(AppPropertyField::kAppVersion), AppValue(std::string("14.0000")));
  EXPECT_EQ(app->get(AppPropertyField::kTotalTime), AppValue(int32_t(1)));
  // Three elements are kept as raw XML instead of typed fields. The count is asserted first
  // because entries 0 and 2 are indexed next.
  ASSERT_EQ(app->preserved.size(), 3u);
  EXPECT_TRUE(app->preserved[0].starts_with("<HeadingPairs>"));
  EXPECT_TRUE(app->preserved[2].starts_with("<HyperlinkBase>"));
  // Writes the properties and reads them back, so the kept raw elements have to survive the writer
  // too. The children are compared separately from the equality helper.
  auto written = write_app_properties(*app);
  ASSERT_TRUE(written);
  auto again = read_app_properties(*written);
  ASSERT_TRUE(again);
  EXPECT_TRUE(app_properties_eq(*app, *again));
  EXPECT_EQ(again->children, app->children);
}

TEST(Template, PackageWritesBackUnchanged) {
  opc::OpcPackage package = open_template();
  // The second zip is compared with the first, not with the template's own bytes, so the test asks
  // for a stable writer and not for one that reproduces the template's archive.
  auto first = opc::write_package_zip(package);
  ASSERT_TRUE(first) << first.error().message();
  auto reread = opc::read_package_from_bytes(*first);
  ASSERT_TRUE(reread);
  auto second = opc::write_package_zip(*reread);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  // Equal zips alone would not show a part that was lost or altered by the first write, so each
  // original part is also compared with the reread one.
  for (const auto& [name, bytes] : package.parts) {
    EXPECT_EQ(opc::part_bytes(*reread, name), std::optional<std::string_view>(*bytes)) << name;
  }
}

}  // namespace
}  // namespace quarn::core
