// Layout removal and duplication keep the master, its relationships and the
// package consistent; the slide usage walk, the show-master-shapes flag and
// the layout name.
#include "core/layout_edits.hh"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/build.hh"
#include "core/open.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "deck_fixture.hh"
#include "opc/content_types.hh"
#include "pml/layout_id_list.hh"

namespace quarn::core {
namespace {

using testing::deck_package;
using testing::kRel;

constexpr std::string_view kLayoutEditsMaster = "/ppt/slideMasters/slideMaster1.xml";

// Part numbers start at one and indexes into the layout list at zero, so layout_name(3) is the
// part at index 2.
std::string layout_name(int n) { return "/ppt/slideLayouts/slideLayout" + std::to_string(n) + ".xml"; }

// Takes the package as built in memory, so a test can bend parts and relationships first and then
// see how the opened presentation copes with them.
Presentation layout_edits_opened(opc::OpcPackage package) {
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

// The type is the short ending, such as "image", and kRel is put in front of it. Returns the new
// relationship id, which a caller needs when the source part's XML has to refer to it.
std::string add_rel(opc::OpcPackage& package, std::string_view source, std::string_view type,
                    std::string_view target, bool external = false) {
  opc::RelationshipSet& set = opc::part_relationships_entry(package, source);
  const std::string full = std::string(kRel) + std::string(type);
  return external ? opc::add_external_relationship(set, full, target)
                  : opc::add_relationship(set, full, target);
}

// The content type is registered for the png extension, not for the single part, so adding a
// second image repeats the same default.
void layout_edits_add_media(opc::OpcPackage& package, std::string_view name) {
  opc::set_part_bytes(package, name, std::string("\x89PNG\r\n\x1a\n", 8));
  opc::add_default_content_type(package.content_types, "png", "image/png");
}

// Reads the master's own layout list in its written order. Tests compare these entries before and
// after an edit, which catches reordering as well as loss.
std::vector<pml::LayoutIdEntry> layout_edits_listed(const Presentation& p, uint64_t master = 0) {
  auto model = master_model(p.masters[master]);
  EXPECT_TRUE(model);
  auto entries = pml::master_layout_entries(**model);
  EXPECT_TRUE(entries);
  return entries ? *entries : std::vector<pml::LayoutIdEntry>{};
}

bool has_part(const Presentation& p, std::string_view name) {
  return opc::part_bytes(p.package, name).has_value();
}

// Covers all that has to go along with a layout: its part, relationships, content type, entry in
// the master's list, the master's relationship to it, and images nothing else uses.
TEST(RemoveLayout, UnusedLayoutLeavesWithItsOwnImageOnly) {
  opc::OpcPackage package = deck_package(1);  // the slide uses layout 2
  layout_edits_add_media(package, "/ppt/media/image1.png");
  layout_edits_add_media(package, "/ppt/media/image2.png");
  opc::set_part_bytes(package, "/ppt/tags/tag1.xml", std::string("<tags/>"));
  // Layout 3 alone holds image1 and the tags part, while image2 is shared with layout 4. That
  // separates the three outcomes: pruned, kept because still used, and kept because it is not
  // media.
  add_rel(package, layout_name(3), "image", "../media/image1.png");
  add_rel(package, layout_name(3), "image", "../media/image2.png");
  add_rel(package, layout_name(3), "tags", "../tags/tag1.xml");
  add_rel(package, layout_name(4), "image", "../media/image2.png");
  Presentation p = layout_edits_opened(std::move(package));
  // The layout after the removed one must move down from index 3 to index 2.
  const std::string later = p.layouts[3].part_name;
  const auto before = layout_edits_listed(p);

  auto done = remove_layout_core(p, 2);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(p.layouts.size(), 10u);
  EXPECT_EQ(p.layouts[2].part_name, later);
  EXPECT_FALSE(has_part(p, layout_name(3)));
  // Relationships are stored apart from the part's bytes, so they need a removal and a check of
  // their own.
  EXPECT_EQ(opc::part_relationships(p.package, layout_name(3)), nullptr);
  // The comparison is with a name that has no part: both must resolve to the plain xml default,
  // which shows that the layout's own override is gone.
  EXPECT_EQ(opc::content_type_of(*p.package.content_types, layout_name(3)),
            opc::content_type_of(*p.package.content_types, "/ppt/other.xml"));  // no override
  EXPECT_FALSE(has_part(p, "/ppt/media/image1.png"));  // only the layout used it
  EXPECT_TRUE(has_part(p, "/ppt/media/image2.png"));   // layout 4 still does
  EXPECT_TRUE(has_part(p, "/ppt/tags/tag1.xml"));      // not media: never pruned
  auto after = layout_edits_listed(p);
  // The expected list is the old one without its third entry, so the remaining ids and
  // relationship ids must be kept as they were, not renumbered.
  auto expected = before;
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(after, expected);
  const auto* master_rels = opc::part_relationships(p.package, kLayoutEditsMaster);
  ASSERT_NE(master_rels, nullptr);
  // The id comes from the list read before the removal, as the entry no longer exists afterwards.
  EXPECT_EQ(opc::find_relationship_by_id(master_rels->relationships, before[2].relationship_id),
            nullptr);
}

// The setup bends a fresh one-slide deck before it is opened; index is the zero-based layout to
// remove.
struct RemoveRefusal {
  const char* name;
  std::function<void(opc::OpcPackage&)> setup;
  uint64_t index;
  std::string message;
};

// Removal is refused unless the layout's single inbound link is one listed entry of its master.
// The unused layout 3 at index 2 is removable in the plain deck, so in most cases the setup is
// what causes the refusal.
TEST(RemoveLayout, Refusals) {
  const std::string used = "remove layout failed: layout is used or has an unsupported inbound relationship";
  const RemoveRefusal cases[] = {
      {"used by a slide", [](opc::OpcPackage&) {}, 1, used},
      {"listed twice by its master",
       [](opc::OpcPackage& package) {
         // A second relationship to layout 3 and a second list entry pointing through it, under an
         // id the list does not use yet.
         std::string id = add_rel(package, kLayoutEditsMaster, "slideLayout", "../slideLayouts/slideLayout3.xml");
         std::string master(*opc::part_bytes(package, kLayoutEditsMaster));
         // Replacing zero characters is an insertion, here just before the closing tag of the
         // list.
         master.replace(master.find("</p:sldLayoutIdLst>"), 0,
                        "<p:sldLayoutId id=\"2147483700\" r:id=\"" + id + "\"/>");
         opc::set_part_bytes(package, kLayoutEditsMaster, master);
       },
       2, used},
      {"reached from another part",
       [](opc::OpcPackage& package) {
         // The target is relative to the source part, and both layouts lie in the same folder, so
         // the bare file name is enough.
         add_rel(package, layout_name(4), "slideLayout", "slideLayout3.xml");
       },
       2, used},
      {"reached from the package root",
       [](opc::OpcPackage& package) {
         // Relationships of the package root resolve from the top, hence the "ppt/" in the target.
         // This case has its own message.
         opc::add_relationship(package.package_relationships, "urn:custom",
                               "ppt/slideLayouts/slideLayout3.xml");
       },
       2, "remove layout failed: layout has an unsupported package-root relationship"},
      {"master relationship not listed",
       [](opc::OpcPackage& package) {
         std::string master(*opc::part_bytes(package, kLayoutEditsMaster));
         // Takes out the list entry and leaves relationship rId3 in place, so the master still
         // reaches the layout without listing it.
         master.replace(master.find("<p:sldLayoutId id=\"2147483651\" r:id=\"rId3\"/>"),
                        std::string_view("<p:sldLayoutId id=\"2147483651\" r:id=\"rId3\"/>").size(), "");
         opc::set_part_bytes(package, kLayoutEditsMaster, master);
       },
       2, used},
      {"index past the list", [](opc::OpcPackage&) {}, 11,
       "remove layout failed: layout index is out of range"},
  };
  for (const RemoveRefusal& c : cases) {
    opc::OpcPackage package = deck_package(1);
    c.setup(package);
    Presentation p = layout_edits_opened(std::move(package));
    // Serialized before the attempt, so that the comparison at the end shows a refused removal
    // changed nothing that would be written.
    auto bytes = presentation_to_bytes(p);
    auto done = remove_layout_core(p, c.index);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().message(), c.message) << c.name;
    EXPECT_EQ(*presentation_to_bytes(p), *bytes) << c.name;
  }
}

// The copy goes to the end of the list with the next part number: duplicating index 2 of 11
// layouts gives index 11 and part 12, while the source stays where it is.
TEST(DuplicateLayout, CopiesIntoAFreshPartOfTheSameMaster) {
  opc::OpcPackage package = deck_package(0);
  layout_edits_add_media(package, "/ppt/media/image1.png");
  add_rel(package, layout_name(3), "image", "../media/image1.png");
  // An external hyperlink may be copied, unlike an external image. Its query string has an
  // ampersand, which must come through unchanged.
  add_rel(package, layout_name(3), "hyperlink", "https://example.com/a?b&c", true);
  Presentation p = layout_edits_opened(std::move(package));
  const auto before = layout_edits_listed(p);

  auto index = duplicate_layout_core(p, 2);
  ASSERT_TRUE(index) << index.error().message();
  EXPECT_EQ(*index, 11u);
  ASSERT_EQ(p.layouts.size(), 12u);
  EXPECT_EQ(p.layouts[11].part_name, layout_name(12));
  EXPECT_EQ(p.layouts[11].layout.get().common.name, std::optional<std::string>("Section Header"));
  // The copy is made byte for byte, which works because its relationships keep the ids that the
  // XML refers to.
  EXPECT_EQ(*opc::part_bytes(p.package, layout_name(12)), *opc::part_bytes(p.package, layout_name(3)));
  EXPECT_EQ(opc::content_type_of(*p.package.content_types, layout_name(12)),
            opc::content_type_of(*p.package.content_types, layout_name(3)));
  const auto* rels = opc::part_relationships(p.package, layout_name(12));
  ASSERT_NE(rels, nullptr);
  // Three relationships: the one the layout came with, then the two added above. The image target
  // is unchanged, so source and copy share one image part.
  ASSERT_EQ(rels->relationships.size(), 3u);
  EXPECT_EQ(rels->relationships[1].target, "../media/image1.png");
  EXPECT_EQ(rels->relationships[2].target, "https://example.com/a?b&c");
  EXPECT_EQ(rels->relationships[2].target_mode, std::optional<std::string>("External"));
  auto after = layout_edits_listed(p);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back().id, 2147483660u);  // one past layout 2147483659
  // The new layout must also be reachable from its master in the opened model, not just present in
  // the package.
  auto master = layout_and_master(p, 11);
  ASSERT_TRUE(master);
  EXPECT_EQ(*master, 0u);
  auto used = layouts_used_by_slides(p, 11);
  ASSERT_TRUE(used);
  EXPECT_TRUE(used->empty());
}

// The new id is one above the largest master or layout id, but at least 2147483648. Master ids
// live in presentation.xml and layout ids in the master, so both texts are handed to the setup.
TEST(DuplicateLayout, NewIdsPassEveryMasterAndLayoutId) {
  struct Case {
    const char* name;
    std::function<void(std::string& presentation, std::string& master)> setup;
    std::string expected;  // the new id, or the error text
  };
  const Case cases[] = {
      {"master id above every layout id",
       [](std::string& presentation, std::string&) {
         // The master id becomes 2147483700, above the layout ids that end at 2147483659, so the
         // next id is 2147483701. Both numbers have ten digits, so the surrounding text does not
         // shift.
         presentation.replace(presentation.find("2147483648"), 10, "2147483700");
       },
       "2147483701"},
      {"ids all below the floor",
       [](std::string& presentation, std::string& master) {
         presentation.replace(presentation.find("2147483648"), 10, "1");
         // The ids shrink to 49 through 59 and the master id to 1. One past the largest would be
         // 60, which is below the floor, so the floor itself is expected.
         for (int64_t id = 2147483649; id <= 2147483659; ++id) {
           master.replace(master.find(std::to_string(id)), 10, std::to_string(id - 2147483600));
         }
       },
       "2147483648"},
      {"largest id taken",
       [](std::string&, std::string& master) {
         // 4294967295 is the largest value 32 unsigned bits can hold, so there is no next id and
         // the call must fail instead of wrapping round to a small one.
         master.replace(master.find("2147483659"), 10, "4294967295");
       },
       "duplicate layout failed: master layout IDs are exhausted"},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = deck_package(0);
    std::string presentation(*opc::part_bytes(package, "/ppt/presentation.xml"));
    std::string master(*opc::part_bytes(package, kLayoutEditsMaster));
    c.setup(presentation, master);
    opc::set_part_bytes(package, "/ppt/presentation.xml", presentation);
    opc::set_part_bytes(package, kLayoutEditsMaster, master);
    Presentation p = layout_edits_opened(std::move(package));
    auto index = duplicate_layout_core(p, 0);
    // Yields the id of the last listed entry on success and the error text on failure, so one
    // string comparison serves all cases. An entry without an id would show as 0.
    std::string got = index ? std::to_string(layout_edits_listed(p).back().id.value_or(0)) : index.error().message();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A copy shares the source's dependencies, so it is refused when one of them is of a kind that is
// not supported, such as an internal tags part or an image loaded from outside.
TEST(DuplicateLayout, RefusesDependenciesItCannotShare) {
  struct Case {
    const char* name;
    std::function<void(opc::OpcPackage&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"internal tags part",
       [](opc::OpcPackage& package) {
         opc::set_part_bytes(package, "/ppt/tags/tag1.xml", std::string("<tags/>"));
         add_rel(package, layout_name(1), "tags", "../tags/tag1.xml");
       },
       "duplicate layout failed: unsupported selected layout dependency"},
      {"external image",
       [](opc::OpcPackage& package) {
         add_rel(package, layout_name(1), "image", "https://example.com/a.png", true);
       },
       "duplicate layout failed: unsupported external relationship in selected layout"},
      {"image with relationships of its own",
       [](opc::OpcPackage& package) {
         layout_edits_add_media(package, "/ppt/media/image1.png");
         add_rel(package, layout_name(1), "image", "../media/image1.png");
         // Here the image is the source of the relationship, not its target; that it owns any is
         // enough to refuse.
         add_rel(package, "/ppt/media/image1.png", "image", "image9.png");
       },
       "duplicate layout failed: image part /ppt/media/image1.png owns relationships outside the "
       "bounded cross-presentation transfer"},
      {"index past the list", [](opc::OpcPackage&) {}, ""},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package = deck_package(0);
    c.setup(package);
    Presentation p = layout_edits_opened(std::move(package));
    auto bytes = presentation_to_bytes(p);
    // An empty message marks the range case: it asks for index 11, one past the last of the 11
    // layouts, while the others duplicate the first layout.
    auto index = duplicate_layout_core(p, c.message.empty() ? 11 : 0);
    ASSERT_FALSE(index) << c.name;
    EXPECT_EQ(index.error().message(),
              c.message.empty() ? "duplicate layout failed: layout index is out of range" : c.message)
        << c.name;
    EXPECT_EQ(*presentation_to_bytes(p), *bytes) << c.name;
  }
}

// A failed lookup returns the impossible slide 99, so it cannot pass for a layout without users.
std::vector<uint64_t> users(const Presentation& p, uint64_t layout) {
  auto found = layouts_used_by_slides(p, layout);
  EXPECT_TRUE(found) << found.error().message();
  return found ? *found : std::vector<uint64_t>{99};
}

TEST(LayoutsUsedBySlides, FollowsEachSlidesFirstLayoutRelationship) {
  opc::OpcPackage package = deck_package(3);
  // Slide 2's layout relationship now leads elsewhere; a second one behind
  // it is never looked at.
  auto* second = opc::part_relationships_mut(package, "/ppt/slides/slide2.xml");
  second->relationships.edit(0).target = "../slideLayouts/slideLayout3.xml";
  add_rel(package, "/ppt/slides/slide2.xml", "slideLayout", "../slideLayouts/slideLayout2.xml");
  Presentation p = layout_edits_opened(std::move(package));
  // Arguments and results are zero-based: layout 2 is index 1 and is used by the first and third
  // slides, while the second slide now counts for index 2.
  EXPECT_EQ(users(p, 1), (std::vector<uint64_t>{0, 2}));
  EXPECT_EQ(users(p, 2), (std::vector<uint64_t>{1}));
  EXPECT_EQ(users(p, 5), (std::vector<uint64_t>{}));

  // Changed in the already opened presentation: the next query must notice, so usage is worked out
  // from the current relationships and not remembered from opening.
  auto* first = opc::part_relationships_mut(p.package, "/ppt/slides/slide1.xml");
  first->relationships.edit(0).target_mode = "External";
  // The first slide's external layout link fails the whole query. It is not skipped, though the
  // second slide would still give an answer for this layout.
  auto failed = layouts_used_by_slides(p, 2);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), PresentationErrorCode::kExternalRelationship);
}

TEST(ShowMasterShapes, EqualValueCommitsNothingAndTrueIsWritten) {
  Presentation p = layout_edits_opened(deck_package(1));
  // A copy of the package to compare with, taken before the first call.
  auto untouched = p.package;
  // The slide has no flag yet, so setting it to absent is the equal value that must leave the
  // part's buffer as it was.
  ASSERT_TRUE(apply_show_master_shapes(p, {PartOwnerType::kSlide, 0}, std::nullopt));
  EXPECT_EQ(opc::part_buffer(p.package, "/ppt/slides/slide1.xml"),
            opc::part_buffer(untouched, "/ppt/slides/slide1.xml"));

  // An explicit true is written out as "1" and is kept distinct from an absent flag, even though
  // absent means shown as well.
  ASSERT_TRUE(apply_show_master_shapes(p, {PartOwnerType::kSlide, 0}, true));
  EXPECT_NE(opc::part_bytes(p.package, "/ppt/slides/slide1.xml")->find("showMasterSp=\"1\""),
            std::string_view::npos);
  EXPECT_EQ(p.slides[0].slide.get().show_master_shapes, std::optional<bool>(true));

  // Layouts take the same call through their owner kind; index 1 is the part layout_name(2).
  ASSERT_TRUE(apply_show_master_shapes(p, {PartOwnerType::kLayout, 1}, false));
  EXPECT_EQ(p.layouts[1].layout.get().show_master_shapes, std::optional<bool>(false));
  EXPECT_NE(opc::part_bytes(p.package, layout_name(2))->find("showMasterSp=\"0\""),
            std::string_view::npos);

  // One past the last index for both kinds of owner: 11 layouts, then one slide. The two refusals
  // are worded differently.
  auto missing = apply_show_master_shapes(p, {PartOwnerType::kLayout, 11}, true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "part owner failed: missing Layout(11)");
  auto no_slide = apply_show_master_shapes(p, {PartOwnerType::kSlide, 1}, true);
  ASSERT_FALSE(no_slide);
  EXPECT_EQ(no_slide.error().message(), "slide index 1 is out of range for 1 slides");
}

TEST(LayoutName, WritesWhatXmlCarriesAndRefusesTheRest) {
  Presentation p = layout_edits_opened(deck_package(0));
  ASSERT_TRUE(set_layout_name(p, 0, "Line\none\ttab"));
  EXPECT_EQ(p.layouts[0].layout.get().common.name, std::optional<std::string>("Line\none\ttab"));
  // The line feed and the tab must be written as character references, because an XML parser turns
  // raw ones inside an attribute into spaces and the name would not survive reopening.
  EXPECT_NE(opc::part_bytes(p.package, layout_name(1))->find("name=\"Line&#10;one&#9;tab\""),
            std::string_view::npos)
      << *opc::part_bytes(p.package, layout_name(1));

  // The literal is split because "b" is a hex digit: written together, \x01b would be read as a
  // single character.
  auto refused = set_layout_name(p, 0, std::string_view("a\x01" "b"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "set layout name failed: invalid value: layout name holds U+0001 at character 2, a "
            "character XML 1.0 cannot carry");
  // The refused name must not replace the earlier one.
  EXPECT_EQ(p.layouts[0].layout.get().common.name, std::optional<std::string>("Line\none\ttab"));

  // No value removes the name altogether, which is not the same as an empty name.
  ASSERT_TRUE(set_layout_name(p, 0, std::nullopt));
  EXPECT_FALSE(p.layouts[0].layout.get().common.name);
  auto missing = set_layout_name(p, 11, "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "part owner failed: missing Layout(11)");
}

}  // namespace
}  // namespace quarn::core
