/*
 * Checks that removing a top-level shape also clears what depended on it: image relationships and
 * media parts that nothing else uses, connector glue and timing references. Most tests build a
 * one-slide deck with deck_with_image, the last opens real decks; each calls remove_shape_core
 * with a position and then inspects the tree, the package or the error. A refusal must leave the
 * slide model as it was.
 */
#include "core/shape_remove.hh"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/open.hh"
#include "opc/package.hh"
#include "opc/relationships.hh"
#include "pml/shape_id.hh"
#include "pml/timing_prune.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixture builders

constexpr std::string_view kSlidePart = "/ppt/slides/slide1.xml";

// Slide 1 holds `tree`; its rId9 is an image relationship to image1.png,
// and `timing` (if any) follows the tree.
Presentation deck_with_image(const std::string& tree, const std::string& timing = "") {
  opc::OpcPackage package = deck_package(1);
  std::string xml = slide_with_tree(tree);
  // The timing goes in front of the closing slide tag. If slide_with_tree did not write that tag,
  // find would return npos and insert would throw.
  if (!timing.empty()) xml.insert(xml.find("</p:sld>"), timing);
  opc::set_part_bytes(package, kSlidePart, xml);
  // These 19 bytes are the 8-byte PNG signature and 11 bytes of filler. The tests ask only whether
  // the part exists, so it need not decode.
  opc::set_part_bytes(package, "/ppt/media/image1.png", std::string("\x89PNG\r\n\x1a\n-not-really", 19));
  opc::RelationshipSet& rels = opc::part_relationships_entry(package, kSlidePart);
  rels.relationships.push_back({"rId9", std::string(kRel) + "image", "../media/image1.png", std::nullopt});
  // The package has to be complete before this call, which builds the presentation from it; the
  // slide XML, the image and rId9 are therefore all set first.
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return p ? std::move(*p) : Presentation{};
}

bool has_relationship(const Presentation& p, std::string_view id) {
  const opc::RelationshipSet* rels = opc::part_relationships(p.package, kSlidePart);
  return rels != nullptr && opc::find_relationship_by_id(rels->relationships, id) != nullptr;
}

std::string animated(int spid) {
  return "<p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:childTnLst><p:set><p:cBhvr><p:cTn id=\"2\" dur=\"1\"/>"
         "<p:tgtEl><p:spTgt spid=\"" + std::to_string(spid) + "\"/></p:tgtEl><p:attrNameLst><p:attrName>"
         "style.visibility</p:attrName></p:attrNameLst></p:cBhvr><p:to><p:strVal val=\"visible\"/></p:to>"
         "</p:set></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
}

// Position 0 is removed twice because the second picture moves up after the first removal. The
// relationship and the image part go only with the last picture that embeds rId9, so both are
// checked after each step.
TEST(ShapeRemove, ImagesGoWithTheirLastPicture) {
  Presentation p = deck_with_image(tree_pic(2) + tree_pic(3));
  ASSERT_TRUE(remove_shape_core(p, kSlide0, 0));
  // The other picture still embeds rId9.
  EXPECT_TRUE(has_relationship(p, "rId9"));
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/media/image1.png"));
  ASSERT_TRUE(remove_shape_core(p, kSlide0, 0));
  EXPECT_FALSE(has_relationship(p, "rId9"));
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image1.png"));
  EXPECT_TRUE(slide_tree(p)->children.empty());
  // The layout relationship was never named by the XML and stays.
  EXPECT_NE(opc::find_relationship_by_type(opc::part_relationships(p.package, kSlidePart)->relationships,
                                           std::string(kRel) + "slideLayout"),
            nullptr);
}

// Ids are checked throughout the removed shape, not just at its top: group 4 is refused because
// two of its members share id 5, and again because a member is the target of an animation.
// Position 1 fails with one shape since positions start at 0. A shape without an id cannot be
// checked this way and is refused as unsupported.
TEST(ShapeRemove, RefusalsLeaveTheDeckAsItWas) {
  struct Case {
    std::string tree, timing;
    uint64_t position;
    std::string message;
  };
  const Case cases[] = {
      {tree_sp(2), "", 1, "remove shape failed: shape index 1 is out of range for 1 shapes"},
      {tree_sp(2) + tree_sp(2), "", 0, "remove shape failed: shape id 2 is not unique in the owning part"},
      {tree_group(4, tree_sp(5) + tree_sp(5)), "", 0,
       "remove shape failed: shape id 5 is not unique in the owning part"},
      // A member of the group is animated: the smallest targeted id is named.
      {tree_group(4, tree_sp(7) + tree_sp(6)), animated(6), 0,
       "remove shape failed: slide animations still target shape id 6"},
      {"<p:sp><p:nvSpPr><p:cNvPr name=\"no id\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>", "", 0,
       "remove shape is not supported for Shape"},
  };
  for (const Case& c : cases) {
    Presentation p = deck_with_image(c.tree, c.timing);
    const auto before = p.slides[0].slide.model;
    auto done = remove_shape_core(p, kSlide0, c.position);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(p.slides[0].slide.model, before);
  }
}

// PowerPoint writes an equation as alternate content whose choice and
// fallback picture carry one id.
std::string equation(int id) {
  const std::string ids = std::to_string(id);
  return "<mc:AlternateContent><mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" "
         "Requires=\"a14\">" + tree_sp(id) + "</mc:Choice><mc:Fallback>" + tree_pic(id) +
         "</mc:Fallback></mc:AlternateContent>";
}

// The same id in the choice and in the fallback counts as one shape, since the two branches stand
// for each other. That holds only across branches: a second id 4 elsewhere on the slide, or two
// members with id 5 within one branch, is still a duplicate and blocks the removal.
TEST(ShapeRemove, AlternateContentWhoseBranchesShareAnIdGoesWithItsImage) {
  struct Case {
    std::string tree;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {equation(4) + tree_sp(2), std::nullopt},
      {tree_alternate(tree_pic(4)) + tree_sp(2), std::nullopt},
      {tree_alternate(tree_group(4, tree_pic(5))) + tree_sp(2), std::nullopt},
      // An id another shape of the part holds is still a duplicate.
      {equation(4) + tree_sp(4), "remove shape failed: shape id 4 is not unique in the owning part"},
      {tree_alternate(tree_group(4, tree_pic(5) + tree_sp(5))) + tree_sp(2),
       "remove shape failed: shape id 5 is not unique in the owning part"},
  };
  for (const Case& c : cases) {
    Presentation p = deck_with_image(c.tree);
    auto done = remove_shape_core(p, kSlide0, 0);
    if (c.refusal) {
      ASSERT_FALSE(done) << c.tree;
      EXPECT_EQ(done.error().message(), *c.refusal);
      continue;
    }
    ASSERT_TRUE(done) << c.tree << ": " << done.error().message();
    auto tree = slide_tree(p);
    ASSERT_EQ(tree->children.size(), 1u) << c.tree;
    EXPECT_EQ(pml::parse_shape_id_attribute(tree->children[0]), 2u);
    // The picture sits inside the alternate content, so its use of rId9 has to be found there for
    // the relationship and the image part to go.
    EXPECT_FALSE(has_relationship(p, "rId9")) << c.tree;
    EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image1.png")) << c.tree;
  }
}

// Shape 2 is glued to the connector's start and shape 3 to its end. Removing shape 2 clears the
// start connection, keeps the end one, and leaves the connector at (1, 2): losing its glue must
// not move it.
TEST(ShapeRemove, ConnectorsLoseOnlyTheirGlueToTheRemovedShape) {
  Presentation p = deck_with_image(preset_sp(2, xfrm(0, 0, 10, 10)) + preset_sp(3, xfrm(50, 50, 10, 10)) +
                                   connector(9, xfrm(1, 2, 3, 4), glue("stCxn", 2, 0) + glue("endCxn", 3, 1)));
  ASSERT_TRUE(remove_shape_core(p, kSlide0, 0));
  auto tree = slide_tree(p);
  const auto& props = by_id(*tree, 9)->cxn()->non_visual.connector_properties;
  EXPECT_FALSE(props.start_connection);
  ASSERT_TRUE(props.end_connection);
  EXPECT_EQ(props.end_connection->id, 3u);
  EXPECT_EQ(*xfrm_of(*tree, 9)->off, (dml::Point2D{1, 2}));
}

std::optional<Presentation> open_corpus(std::string_view name) {
  // Binary mode matters because the deck is a zip archive, which newline translation on some
  // platforms would corrupt.
  std::ifstream in(std::filesystem::path(QUARN_CORPUS_DIR) / name, std::ios::binary);
  if (!in) return std::nullopt;
  auto p = open_presentation_bytes(std::string(std::istreambuf_iterator<char>(in), {}));
  if (!p) return std::nullopt;
  return std::move(*p);
}

TEST(ShapeRemove, RealDecksRemoveAudioAndRefuseAListenedToVideo) {
  auto audio = open_corpus("EmbeddedAudio.pptx");
  auto video = open_corpus("EmbeddedVideo.pptx");
  if (!audio || !video) GTEST_SKIP() << "corpus decks missing";
  // The audio picture is the slide's shape with id 4.
  auto path = find_shape_path_by_id(slide_tree(*audio)->children, 4);
  // remove_shape_core takes a position at the top level, so the path found must be a single index
  // before its first element can be passed on.
  ASSERT_TRUE(path && path->size() == 1);
  auto done = remove_shape_core(*audio, kSlide0, (*path)[0]);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_FALSE(opc::part_bytes(audio->package, "/ppt/media/media1.mp3"));
  EXPECT_FALSE(opc::part_bytes(audio->package, "/ppt/media/image1.png"));
  // The slide keeps its timing, but nothing in it may refer to id 4 any more, or it would target a
  // shape that is gone.
  const auto& timing = audio->slides[0].slide.get().timing;
  ASSERT_TRUE(timing);
  EXPECT_FALSE(pml::timing_targets_shape_id(timing->source.view(), 4));

  auto video_path = find_shape_path_by_id(slide_tree(*video)->children, 2);
  ASSERT_TRUE(video_path && video_path->size() == 1);
  const auto before = video->slides[0].slide.model;
  // With the video the timing still targets id 2, so the removal is refused and the model must be
  // the one held before the call.
  auto refused = remove_shape_core(*video, kSlide0, (*video_path)[0]);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "remove shape failed: slide animations still target shape id 2");
  EXPECT_EQ(video->slides[0].slide.model, before);
}

}  // namespace
}  // namespace quarn::core
