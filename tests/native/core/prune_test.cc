#include "core/prune.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/package_relations.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kChart =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
constexpr std::string_view kPackage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package";

opc::OpcPackage package_with_media() {
  opc::OpcPackage package;
  for (const char* name : {"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml", "/ppt/media/image1.png",
                           "/ppt/charts/chart1.xml", "/ppt/embeddings/book1.xlsx"}) {
    opc::set_part_bytes(package, name, std::string("x"));
  }
  opc::RelationshipSet one;
  opc::add_relationship(one, rel_type::kImage, "../media/image1.png");
  opc::set_part_relationships(package, "/ppt/slides/slide1.xml", one);
  opc::RelationshipSet two;
  opc::add_relationship(two, rel_type::kImage, "../media/IMAGE1.png");
  opc::add_external_relationship(two, "urn:x/hyperlink", "/ppt/charts/chart1.xml");
  opc::set_part_relationships(package, "/ppt/slides/slide2.xml", two);
  opc::RelationshipSet chart;
  opc::add_relationship(chart, kPackage, "../embeddings/book1.xlsx");
  opc::set_part_relationships(package, "/ppt/charts/chart1.xml", chart);
  opc::set_override_content_type(package.content_types, "/ppt/charts/chart1.xml", "application/x-chart");
  return package;
}

TEST(Prune, RemovesWhatNothingReaches) {
  opc::OpcPackage package = package_with_media();
  std::set<std::string> media;
  collect_media_targets(package, "/ppt/slides/slide1.xml", media);
  EXPECT_EQ(media, (std::set<std::string>{"/ppt/media/image1.png"}));

  opc::remove_part_relationships(package, "/ppt/slides/slide1.xml");
  prune_unreferenced_parts(package, {"/ppt/media/image1.png", "/ppt/charts/chart1.xml", "/ppt/none"});
  // Still reached by the second slide (letter case aside).
  EXPECT_TRUE(opc::part_bytes(package, "/ppt/media/image1.png"));
  // An external relationship keeps nothing alive; the workbook goes with its chart.
  EXPECT_FALSE(opc::part_bytes(package, "/ppt/charts/chart1.xml"));
  EXPECT_FALSE(opc::part_relationships(package, "/ppt/charts/chart1.xml"));
  EXPECT_FALSE(package.content_types->overrides.contains("/ppt/charts/chart1.xml"));
  EXPECT_FALSE(opc::part_bytes(package, "/ppt/embeddings/book1.xlsx"));
}

// Targets whose last segment is not the part's own ("..", ".", a trailing
// "/") still reach it once resolved; look-alike names do not.
TEST(Prune, ReferencesCountResolvedTargets) {
  struct Case {
    std::string_view target;
    uint64_t references;
  };
  const Case cases[] = {
      {"../media/image1.png", 1},
      {"../MEDIA/Image1.PNG", 1},
      {"../media/image1.png/.", 1},
      {"../media/image1.png/", 1},
      {"../media/image1.png/x/..", 1},
      {"/ppt/media/image1.png", 1},
      {"../media/image1.png.bak", 0},
      {"../media/ximage1.png", 0},
      {"../media/image1.png/x", 0},
      {"../media/..", 0},
  };
  for (const Case& c : cases) {
    opc::OpcPackage package;
    opc::set_part_bytes(package, "/ppt/slides/slide1.xml", std::string("x"));
    opc::set_part_bytes(package, "/ppt/media/image1.png", std::string("x"));
    opc::RelationshipSet set;
    opc::add_relationship(set, rel_type::kImage, c.target);
    opc::set_part_relationships(package, "/ppt/slides/slide1.xml", set);
    EXPECT_EQ(count_references_to_part(package, "/ppt/media/image1.png"), c.references) << c.target;
    prune_unreferenced_parts(package, {"/ppt/media/image1.png"});
    EXPECT_EQ(bool(opc::part_bytes(package, "/ppt/media/image1.png")), c.references == 1) << c.target;
  }
}

TEST(Prune, RetainSlideRelationship) {
  std::set<std::string> candidates;
  std::unordered_set<std::string> to_removed{"rId1"};
  std::unordered_set<std::string> before{"rId2", "rId3"};
  std::unordered_set<std::string> after{"rId3"};
  RetainSlideRelationship keep{to_removed, before, after, "/ppt/slides/slide2.xml",
                               "/ppt/slides/slide1.xml", candidates};
  EXPECT_FALSE(keep(opc::Relationship{"rId1", "t", "slide1.xml", std::nullopt}));
  EXPECT_FALSE(keep(opc::Relationship{"rId2", "t", "../media/image2.png", std::nullopt}));
  EXPECT_TRUE(keep(opc::Relationship{"rId3", "t", "../media/image3.png", std::nullopt}));
  EXPECT_TRUE(keep(opc::Relationship{"rId4", "t", "../media/image4.png", std::nullopt}));
  EXPECT_EQ(candidates, (std::set<std::string>{"/ppt/media/image2.png"}));
}

// The hint a walk over every set gives: the sets holding an internal
// relationship that may reach a part with one of the tails.
ReachHint walked_hint(const opc::OpcPackage& package, std::vector<std::string> tails) {
  ReachHint hint{std::move(tails), {}};
  for (const auto& [source, set] : package.part_relationship_sets) {
    for (const opc::Relationship& r : set->relationships) {
      if (opc::relationship_is_external(r)) continue;
      if (std::ranges::any_of(hint.tails, [&](const std::string& t) { return may_reach_segment(r.target, t); })) {
        hint.sources.push_back(source);
        break;
      }
    }
  }
  return hint;
}

// Pruning through a hint decides as the walk over the whole package does:
// for every target form, with the hint a walk gives, with one that does not
// cover the candidate, beside a set whose key the reaching one's folds
// alike to, with a hinted set gone since; a hint that leaves the reaching set out prunes the part, so the
// hint is what is looked at.
TEST(Prune, HintedReferenceTestDecidesAsTheWholeWalk) {
  const std::string_view targets[] = {
      "../media/image1.png",       "../MEDIA/Image1.PNG", "../media/image1.png/.", "../media/image1.png/",
      "../media/image1.png/x/..",  "/ppt/media/image1.png", "../media/image1.png.bak", "../media/ximage1.png",
      "../media/..",
  };
  struct Hint {
    const char* what;
    std::function<ReachHint(const opc::OpcPackage&)> make;
    bool pruned_when_reached = false;
  };
  const Hint hints[] = {
      {"the walk's", [](const opc::OpcPackage& p) { return walked_hint(p, {"image1.png"}); }},
      {"not covering the candidate", [](const opc::OpcPackage& p) { return walked_hint(p, {"image2.png"}); }},
      {"with a set gone since",
       [](const opc::OpcPackage& p) {
         ReachHint hint = walked_hint(p, {"image1.png"});
         hint.sources.push_back("/ppt/slides/slide9.xml");
         return hint;
       }},
      {"leaving the reaching set out",
       [](const opc::OpcPackage& p) {
         ReachHint hint = walked_hint(p, {"image1.png"});
         std::erase(hint.sources, "/ppt/slides/slide2.xml");
         return hint;
       },
       true},
  };
  for (const bool folded_twin : {false, true}) {
    for (std::string_view target : targets) {
      for (const Hint& h : hints) {
        SCOPED_TRACE(std::string(target) + ", hint " + h.what + (folded_twin ? ", folded twin" : ""));
        opc::OpcPackage package;
        for (const char* name : {"/ppt/slides/slide2.xml", "/ppt/slides/slide3.xml", "/ppt/media/image1.png"}) {
          opc::set_part_bytes(package, name, std::string("x"));
        }
        opc::RelationshipSet reaching;
        opc::add_relationship(reaching, rel_type::kImage, target);
        opc::set_part_relationships(package, "/ppt/slides/slide2.xml", reaching);
        opc::RelationshipSet outside;
        opc::add_external_relationship(outside, rel_type::kImage, "../media/image1.png");
        opc::set_part_relationships(package, "/ppt/slides/slide3.xml", outside);
        if (folded_twin) {
          // Smaller as a byte string: a folding lookup of the name finds it.
          package.part_relationship_sets.emplace("/ppt/slides/SLIDE2.xml", opc::RelationshipSet{});
        }
        const bool reached = count_references_to_part(package, "/ppt/media/image1.png") == 1;
        opc::OpcPackage whole = package;
        prune_unreferenced_parts(whole, {"/ppt/media/image1.png"});
        ASSERT_EQ(bool(opc::part_bytes(whole, "/ppt/media/image1.png")), reached);

        const ReachHint hint = h.make(package);
        prune_unreferenced_parts(package, {"/ppt/media/image1.png"}, hint);
        EXPECT_EQ(bool(opc::part_bytes(package, "/ppt/media/image1.png")), reached && !h.pruned_when_reached);
      }
    }
  }
}

}  // namespace
}  // namespace quarn::core
