/*
 * Checks lookups that start from a master's index and answer with its part name, its theme part or
 * the positions of its layouts, along with two helpers for copying parts. The lookups follow
 * relationships held in the package and compare them with the presentation record, so the refusal
 * table takes an intact template, damages it in one way and then asks the three questions of the
 * same record. Expected error texts are spelled out in full, which pins both the wording and the
 * part that is named. The last two tests cover choosing an unused part name and accepting a part
 * that owns no relationships.
 */
#include "core/master_lookup.hh"

#include <gtest/gtest.h>

#include <functional>

#include "core/open.hh"
#include "core/package_relations.hh"

namespace quarn::core {
namespace {

constexpr const char* kMasterLookupMain = "/ppt/presentation.xml";
constexpr const char* kMasterLookupMaster = "/ppt/slideMasters/slideMaster1.xml";

// Uses EXPECT because ASSERT cannot appear in a function that returns a value; after a failure the
// test goes on with an empty record.
Presentation template_record() {
  auto p = open_builtin_template();
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// Returns a reference into the package's own list, so assigning to a field changes what the
// lookups will see. The source part must have relationships. An unknown id is reported as a test
// failure, and the shared static then gives the caller an object to refer to.
opc::Relationship& relationship(Presentation& p, std::string_view source, std::string_view id) {
  opc::RelationshipList& list = opc::part_relationships_mut(p.package, source)->relationships;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return list.edit(i);
  }
  ADD_FAILURE() << "no relationship " << id;
  static opc::Relationship none;
  return none;
}

std::string master_rid(const Presentation& p) {
  return p.presentation_part.get().slide_masters.at(0).relationship_id;
}

TEST(MasterLookup, TemplateAnswers) {
  Presentation p = template_record();
  auto name = master_part_name(p, 0);
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, std::optional<std::string>(kMasterLookupMaster));
  // An index past the end is a successful call with an empty optional here, unlike the theme and
  // layout lookups, which return an error for it.
  auto past = master_part_name(p, 1);
  ASSERT_TRUE(past);
  EXPECT_FALSE(*past);

  auto theme = master_theme_part(p, 0);
  ASSERT_TRUE(theme) << theme.error().message();
  EXPECT_EQ(*theme, "/ppt/theme/theme1.xml");

  auto layouts = master_layout_list(p, 0);
  ASSERT_TRUE(layouts) << layouts.error().message();
  ASSERT_EQ(layouts->size(), 11u);
  // The result holds indices into p.layouts, not names. Entry 0 must lead to slideLayout1.xml and
  // entry 10 to slideLayout11.xml, so the order is checked as well.
  for (uint64_t i = 0; i < layouts->size(); ++i) {
    EXPECT_EQ(p.layouts[(*layouts)[i]].part_name,
              "/ppt/slideLayouts/slideLayout" + std::to_string(i + 1) + ".xml");
  }
}

struct MasterLookupBrokenCase {
  const char* name;
  // Applied to a freshly opened record, so damage does not carry over between cases.
  std::function<void(Presentation&)> damage;
  // Expected texts of master_part_name, master_theme_part and
  // master_layout_list for master 0; empty when the call succeeds.
  std::string part_name_error;
  std::string theme_error;
  std::string layouts_error;
};

TEST(MasterLookup, Refusals) {
  const std::string main_rels_missing = std::string(kMasterLookupMain) + ": relationship rId99 is missing";
  // The three texts show how far a fault reaches. A bad link from the presentation to its master
  // stops the name and theme lookups but not the layout list, which does not depend on that link.
  // The mixed-case eXternal is still taken as external, so the mode is compared without regard to
  // case. A layout link needs the right type, an internal mode, a target known to the record, and
  // a master relationship that leads back to the same master.
  const MasterLookupBrokenCase cases[] = {
      {"master id names no relationship",
       [](Presentation& p) { p.presentation_part.edit().slide_masters[0].relationship_id = "rId99"; },
       main_rels_missing, main_rels_missing, ""},
      {"master relationship of another type",
       [](Presentation& p) {
         // The link still targets the master part; its type alone is wrong, and that is enough for
         // a refusal.
         relationship(p, kMasterLookupMain, master_rid(p)).rel_type = std::string(rel_type::kTheme);
       },
       "malformed PresentationML part /ppt/presentation.xml: master relationship has the wrong type",
       "malformed PresentationML part /ppt/presentation.xml: master relationship has the wrong type",
       ""},
      {"master relationship external",
       [](Presentation& p) { relationship(p, kMasterLookupMain, master_rid(p)).target_mode = "eXternal"; },
       "/ppt/presentation.xml: relationship " + std::string("rId1") + " has an external target",
       "/ppt/presentation.xml: relationship rId1 has an external target", ""},
      {"master without theme relationship",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId12").rel_type = "urn:other"; }, "",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master has no theme "
       "relationship",
       ""},
      {"theme relationship external",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId12").target_mode = "External"; }, "",
       "/ppt/slideMasters/slideMaster1.xml: relationship rId12 has an external target",
       ""},
      {"master without relationships",
       [](Presentation& p) { opc::remove_part_relationships(p.package, kMasterLookupMaster); }, "",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master has no theme "
       "relationship",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master relationships "
       "are absent"},
      {"layout id without relationship",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId3").id = "rId30"; }, "", "",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master layout "
       "relationship is absent"},
      {"layout relationship external",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId3").target_mode = "External"; }, "", "",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master layout "
       "relationship has unsafe type or mode"},
      {"layout relationship of another type",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId3").rel_type = std::string(rel_type::kSlide); },
       "", "",
       "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: master layout "
       "relationship has unsafe type or mode"},
      {"layout target outside the inventory",
       [](Presentation& p) { relationship(p, kMasterLookupMaster, "rId3").target = "../slideLayouts/other.xml"; },
       "", "",
       "malformed PresentationML part /ppt/slideLayouts/other.xml: master layout is absent from "
       "the presentation inventory"},
      {"layout belongs to another master",
       [](Presentation& p) {
         // Adding a second master to the record makes slideMaster2.xml a known master, so layout 4
         // points to a listed but different one.
         MasterEntry second = p.masters[0];
         second.part_name = "/ppt/slideMasters/slideMaster2.xml";
         p.masters.push_back(second);
         // Relative targets resolve from the layout's folder, so this one leads to
         // /ppt/slideMasters/slideMaster2.xml.
         relationship(p, "/ppt/slideLayouts/slideLayout4.xml", "rId1").target =
             "../slideMasters/slideMaster2.xml";
       },
       "", "",
       "malformed PresentationML part /ppt/slideLayouts/slideLayout4.xml: layout points to a "
       "different master"},
      {"layout without master relationship passes its own error",
       [](Presentation& p) { opc::remove_part_relationships(p.package, "/ppt/slideLayouts/slideLayout2.xml"); },
       "", "",
       "malformed PresentationML part /ppt/slideLayouts/slideLayout2.xml: layout has no slide "
       "master relationship"},
  };
  for (const MasterLookupBrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Presentation p = template_record();
    c.damage(p);
    // The three calls run even after one of them fails. Success is turned into an empty string,
    // matching the empty fields of the table.
    auto name = master_part_name(p, 0);
    EXPECT_EQ(name ? std::string() : name.error().message(), c.part_name_error);
    auto theme = master_theme_part(p, 0);
    EXPECT_EQ(theme ? std::string() : theme.error().message(), c.theme_error);
    auto layouts = master_layout_list(p, 0);
    EXPECT_EQ(layouts ? std::string() : layouts.error().message(), c.layouts_error);
  }
}

// Index 1 is the first one out of range for the template's single master. The two refusals open
// with different operation names, edit theme and master layouts.
TEST(MasterLookup, IndexOutOfRange) {
  Presentation p = template_record();
  auto theme = master_theme_part(p, 1);
  ASSERT_FALSE(theme);
  EXPECT_EQ(theme.error().message(), "edit theme failed: master index is out of range");
  auto layouts = master_layout_list(p, 1);
  ASSERT_FALSE(layouts);
  EXPECT_EQ(layouts.error().message(), "master layouts failed: master index is out of range");
  // A master that failed to read keeps its reader's text.
  p.masters[0].master = std::string("bad root");
  auto failed = master_layout_list(p, 0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: bad root");
}

TEST(FreshPartName, Table) {
  Presentation p = template_record();
  opc::set_part_bytes(p.package, "/PPT/Theme/THEME4.xml", std::string("x"));
  opc::set_part_bytes(p.package, "/top7.bin", std::string("x"));
  // The new number is one past the highest in use for the same folder, stem and extension,
  // whatever number the source has. Layouts 1 to 11 give 12, top7.bin leads to 8 although lower
  // numbers are free, and image2.png gives 1 as no such image is stored. A name made of digits
  // leaves no stem, so part is used; a missing extension becomes xml, and a missing leading slash
  // is added.
  const std::pair<const char*, const char*> cases[] = {
      {"/ppt/slideLayouts/slideLayout3.xml", "/ppt/slideLayouts/slideLayout12.xml"},
      {"/ppt/theme/theme.xml", "/ppt/theme/theme5.xml"},  // THEME4 counts
      {"/ppt/media/image2.png", "/ppt/media/image1.png"},
      {"/ppt/media/123.png", "/ppt/media/part1.png"},
      {"/ppt/media/blob", "/ppt/media/blob1.xml"},
      {"/ppt/slideMasters/slideMaster1.xml", "/ppt/slideMasters/slideMaster2.xml"},
      {"/top3.bin", "/top8.bin"},
      {"loose.xml", "/loose1.xml"},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(fresh_part_name_like(p.package, source), expected) << source;
  }
  // Nothing is recorded between calls.
  EXPECT_EQ(fresh_part_name_like(p.package, "/ppt/theme/theme1.xml"), "/ppt/theme/theme5.xml");
}

TEST(LeafPartForCopy, Checks) {
  Presentation p = template_record();
  // Three letters of text pass as an image, so acceptance does not depend on the contents being a
  // real picture.
  opc::set_part_bytes(p.package, "/ppt/media/image1.png", std::string("png"));
  EXPECT_TRUE(leaf_part_for_copy(p.package, "/ppt/media/image1.png", "import slide"));
  // An empty relationship set passes.
  opc::set_part_relationships(p.package, "/ppt/media/image1.png", opc::RelationshipSet{});
  EXPECT_TRUE(leaf_part_for_copy(p.package, "/ppt/media/image1.png", "import slide"));

  // A missing part is reported with its own code and text, without the operation name that was
  // passed in.
  auto missing = leaf_part_for_copy(p.package, "/ppt/media/image9.png", "import slide");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), PresentationErrorCode::kMissingPart);
  EXPECT_EQ(missing.error().message(), "package part is missing: /ppt/media/image9.png");

  // A master has relationships to its layouts and theme. Copying its bytes alone would leave those
  // links behind, so a part that owns relationships is refused, this time with the operation name
  // in front.
  auto owning = leaf_part_for_copy(p.package, kMasterLookupMaster, "import slide");
  ASSERT_FALSE(owning);
  EXPECT_EQ(owning.error().code(), PresentationErrorCode::kInvalidPresentationMutation);
  EXPECT_EQ(owning.error().message(),
            "import slide failed: image part /ppt/slideMasters/slideMaster1.xml owns "
            "relationships outside the bounded cross-presentation transfer");
}

}  // namespace
}  // namespace quarn::core
