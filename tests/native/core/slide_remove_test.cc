// Removing a slide: custom shows, sections, jumps from other slides, its
// notes and the media only it used; the removal of the only slide.
#include "core/slide_remove.hh"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/build.hh"
#include "core/media_index.hh"
#include "core/owned_references.hh"
#include "opc/content_types.hh"
#include "opc/package_reader.hh"
#include "pml/presentation_part.hh"
#include "slide_structure_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Builds small decks, adds references to one slide in several forms, removes that slide and checks
// what is left, both in the package and in the parts as they would be written. Later tests compare
// a shortcut with the long way round: the media index carried through a commit with one built
// afresh, and the presentation part read back with a full write, scan and read. The constant is
// the common prefix of the relationship types, completed by a last word such as slide or image.
constexpr std::string_view kSlideRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Matches the target as stored, relative to the presentation part: slides/slide2.xml for slide 2.
// No match gives an empty string.
std::string presentation_rid(const opc::OpcPackage& package, int slide) {
  const opc::RelationshipSet* set = opc::part_relationships(package, "/ppt/presentation.xml");
  for (const opc::Relationship& r : set->relationships) {
    if (r.target == "slides/slide" + std::to_string(slide) + ".xml") return r.id;
  }
  return "";
}

// Inserts ahead of the first match. With no match the ASSERT ends this helper and leaves the part
// as it was, but the calling test runs on.
void insert_before(opc::OpcPackage& package, std::string_view part, std::string_view anchor,
                   std::string_view text) {
  std::string xml(*opc::part_bytes(package, part));
  const size_t at = xml.find(anchor);
  ASSERT_NE(at, std::string::npos) << anchor;
  xml.insert(at, text);
  opc::set_part_bytes(package, part, std::move(xml));
}

// Stores the picture directly, without the media index, so two pictures with the same eight bytes
// remain two parts. The png Default gives the part its content type, and the relationship makes it
// reachable from the slide.
void slide_remove_add_media(opc::OpcPackage& package, std::string_view slide, std::string_view image) {
  opc::set_part_bytes(package, std::string("/ppt/media/") + std::string(image), std::string("\x89PNG\r\n\x1a\n", 8));
  opc::add_default_content_type(package.content_types, "png", "image/png");
  opc::add_relationship(opc::part_relationships_entry(package, slide), std::string(kSlideRel) + "image",
                        std::string("../media/") + std::string(image));
}

// Takes the text from a package built from the model, not from what p.package holds. The bytes are
// copied because the built package ends with this function. A missing part gives an empty string.
std::string built_part(const Presentation& p, std::string_view name) {
  auto built = build_package(p, true);
  EXPECT_TRUE(built);
  auto bytes = built ? opc::part_bytes(*built, name) : std::nullopt;
  return bytes ? std::string(*bytes) : std::string();
}

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RemoveSlide, RepairsEverythingThatPointedAtIt) {
  opc::OpcPackage package = deck_package(3);
  // Slide 2 is the one removed below: index 1, slide id 257. Custom shows refer to it by
  // relationship id and sections by slide id, so each needs its own repair.
  const std::string rid = presentation_rid(package, 2);
  // Show A lists the slide twice, once as an empty element and once with an end tag, around an
  // entry for slide 1. Show B lists nothing else, so it ends up empty.
  insert_before(package, "/ppt/presentation.xml", "<p:defaultTextStyle>",
                "<p:custShowLst><p:custShow name=\"A\" id=\"0\"><p:sldLst><p:sld r:id=\"" + rid +
                    "\"/><p:sld r:id=\"" + presentation_rid(package, 1) + "\"/><p:sld r:id=\"" + rid +
                    "\"></p:sld></p:sldLst></p:custShow><p:custShow name=\"B\" id=\"1\"><p:sldLst><p:sld r:id=\"" +
                    rid + "\"/></p:sldLst></p:custShow></p:custShowLst>");
  insert_before(package, "/ppt/presentation.xml", "</p:presentation>",
                "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"><p14:section name=\"A\" "
                "id=\"{11111111-1111-1111-1111-111111111111}\"><p14:sldIdLst><p14:sldId id=\"257\"/>"
                "</p14:sldIdLst></p14:section><p14:section name=\"B\" id=\"{22222222-2222-2222-2222-222222222222}\">"
                "<p14:sldIdLst><p14:sldId id=\"256\"/><p14:sldId id=\"258\"/></p14:sldIdLst></p14:section>"
                "</p14:sectionLst></p:ext></p:extLst>");
  // Slide 1 jumps to slide 2 and has an external link that only looks like one.
  auto& rels1 = opc::part_relationships_entry(package, "/ppt/slides/slide1.xml");
  // Both relationships name slide 2, but this one is internal and resolves from /ppt/slides to the
  // part. The next is External, where the same path is just an outside address.
  const std::string jump = opc::add_relationship(rels1, std::string(kSlideRel) + "slide", "slide2.xml");
  const std::string outside =
      opc::add_external_relationship(rels1, std::string(kSlideRel) + "hyperlink", "/ppt/slides/slide2.xml");
  {
    std::string xml(*opc::part_bytes(package, "/ppt/slides/slide1.xml"));
    const std::string first = "<a:rPr lang=\"en-US\"/>";
    xml.replace(xml.find(first), first.size(),
                "<a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"" + jump +
                    "\" action=\"ppaction://hlinksldjump\" tooltip=\"go\"/></a:rPr>");
    // Lands on the next run, because the first replacement turned the self-closed properties into
    // an open tag that the search text no longer matches.
    xml.replace(xml.find(first), first.size(),
                "<a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"" + outside + "\"/></a:rPr>");
    opc::set_part_bytes(package, "/ppt/slides/slide1.xml", std::move(xml));
  }
  // Slide 2 alone uses image1.png, while slide 3 uses image2.png too, so one must go and the other
  // stay.
  slide_remove_add_media(package, "/ppt/slides/slide2.xml", "image1.png");
  slide_remove_add_media(package, "/ppt/slides/slide2.xml", "image2.png");
  opc::add_relationship(opc::part_relationships_entry(package, "/ppt/slides/slide3.xml"),
                        std::string(kSlideRel) + "image", "../media/image2.png");
  // Slide 2 has notes.
  const std::string notes = "/ppt/notesSlides/notesSlide1.xml";
  // The notes need their bytes, an Override and relationships in both directions before the deck
  // is opened. The check that the slide has notes makes sure their removal is really put to the
  // test.
  opc::set_part_bytes(package, notes,
                      "<p:notes " + std::string(kNs) + "><p:cSld>" + tree_xml("") +
                          "</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>");
  opc::set_override_content_type(package.content_types, notes,
                                 "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
  auto& notes_rels = opc::part_relationships_entry(package, notes);
  opc::add_relationship(notes_rels, std::string(kSlideRel) + "notesMaster", "../notesMasters/notesMaster1.xml");
  opc::add_relationship(notes_rels, std::string(kSlideRel) + "slide", "../slides/slide2.xml");
  opc::add_relationship(opc::part_relationships_entry(package, "/ppt/slides/slide2.xml"),
                        std::string(kSlideRel) + "notesSlide", "../notesSlides/notesSlide1.xml");
  Presentation p = open_deck(std::move(package));
  ASSERT_TRUE(p.slides[1].notes);

  auto removed = remove_slide(p, 1);
  ASSERT_TRUE(removed) << removed.error().message();

  ASSERT_EQ(p.slides.size(), 2u);
  EXPECT_EQ(p.slides[0].part_name, "/ppt/slides/slide1.xml");
  EXPECT_EQ(p.slides[1].part_name, "/ppt/slides/slide3.xml");
  EXPECT_EQ(p.slides[1].slide_id, 258u);
  const std::string presentation = built_part(p, "/ppt/presentation.xml");
  // Searched over the whole part, so this covers the slide list as well as the custom shows.
  EXPECT_EQ(count(presentation, "r:id=\"" + rid + "\""), 0u) << presentation;
  EXPECT_EQ(count(presentation, "<p:custShow "), 2u);
  // A show that loses its last entry stays, with an empty list. The same holds for section A
  // below.
  EXPECT_NE(presentation.find("name=\"B\" id=\"1\"><p:sldLst></p:sldLst>"), std::string::npos);
  const auto& sections = p.presentation_part.get().sections;
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_TRUE(sections[0].slide_ids.empty());
  EXPECT_EQ(sections[1].slide_ids, (std::vector<uint32_t>{256, 258}));
  // The count must equal that of a deck made with two slides, so the test need not know how many
  // relationships the fixture adds.
  EXPECT_EQ(opc::part_relationships(p.package, "/ppt/presentation.xml")
                ->relationships.size(),
            opc::part_relationships(open_deck(deck_package(2)).package, "/ppt/presentation.xml")
                ->relationships.size());

  const std::string slide1 = built_part(p, "/ppt/slides/slide1.xml");
  // The jump element stays but does nothing any more: it has an empty relationship id, the
  // noaction action and no tooltip.
  EXPECT_NE(slide1.find("<a:hlinkClick r:id=\"\" action=\"ppaction://noaction\"/>"), std::string::npos) << slide1;
  EXPECT_EQ(slide1.find("tooltip"), std::string::npos);
  EXPECT_NE(slide1.find("<a:hlinkClick r:id=\"" + outside + "\"/>"), std::string::npos);
  const opc::RelationshipSet* kept = opc::part_relationships(p.package, "/ppt/slides/slide1.xml");
  ASSERT_NE(kept, nullptr);
  // The jump's relationship goes with the slide, or it would point at a part that no longer
  // exists. The external one is still used by its link.
  bool has_jump = false, has_outside = false;
  for (const opc::Relationship& r : kept->relationships) {
    has_jump = has_jump || r.id == jump;
    has_outside = has_outside || r.id == outside;
  }
  EXPECT_FALSE(has_jump);
  EXPECT_TRUE(has_outside);

  // The removal spreads to what the slide alone reached: its picture, its notes and the
  // relationships of the notes. The notes master stays, although the removed notes pointed to it.
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/media/image1.png"));
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/media/image2.png"));
  EXPECT_FALSE(opc::part_bytes(p.package, notes));
  EXPECT_FALSE(opc::part_bytes(p.package, "/ppt/slides/slide2.xml"));
  EXPECT_EQ(opc::part_relationships(p.package, notes), nullptr);
  // Compared with the notes type and not with nothing, since a Default for the xml extension may
  // still answer for the name once the Override is gone.
  EXPECT_NE(opc::content_type_of(*p.package.content_types, notes),
            "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
  EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/notesMasters/notesMaster1.xml"));
}

// A jump is repaired wherever the jumping slide's relationships are
// stored: under its own name, another case of it, or a name that is not in
// normal form; a slide that only looks like it jumps is left alone.
TEST(RemoveSlide, JumpsRepairedWhateverTheSetIsStoredUnder) {
  struct Case {
    const char* key;     // where slide 1's set is stored
    const char* target;  // its relationship to slide 2
    bool jumps;          // whether that target reaches slide 2
  };
  // Targets resolve from /ppt/slides: slide2.xml and ../slides/slide2.xml both give
  // /ppt/slides/slide2.xml, while other/slide2.xml gives /ppt/slides/other/slide2.xml, a different
  // part with the same file name.
  const Case cases[] = {
      {"/ppt/slides/slide1.xml", "slide2.xml", true},
      {"/PPT/Slides/Slide1.XML", "slide2.xml", true},
      {"/ppt/slides/./slide1.xml", "../slides/slide2.xml", true},
      {"/ppt//slides/slide1.xml", "/ppt/slides/slide2.xml", true},
      {"/ppt/slides/slide1.xml", "other/slide2.xml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.target);
    opc::OpcPackage package = deck_package(3);
    // The set is copied out, given the jump, dropped and put back under the key of the case.
    // Writing to the map directly keeps that spelling. The old set must be gone first, or slide 1
    // would have two.
    opc::RelationshipSet set = *opc::part_relationships(package, "/ppt/slides/slide1.xml");
    const std::string jump = opc::add_relationship(set, std::string(kSlideRel) + "slide", c.target);
    ASSERT_TRUE(opc::remove_part_relationships(package, "/ppt/slides/slide1.xml"));
    package.part_relationship_sets.emplace(c.key, std::move(set));
    std::string xml(*opc::part_bytes(package, "/ppt/slides/slide1.xml"));
    const std::string first = "<a:rPr lang=\"en-US\"/>";
    xml.replace(xml.find(first), first.size(),
                "<a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"" + jump + "\" action=\"ppaction://hlinksldjump\"/></a:rPr>");
    opc::set_part_bytes(package, "/ppt/slides/slide1.xml", std::move(xml));
    Presentation p = open_deck(std::move(package));

    auto removed = remove_slide(p, 1);
    ASSERT_TRUE(removed) << removed.error().message();
    const std::string slide1 = built_part(p, "/ppt/slides/slide1.xml");
    const opc::RelationshipSet* kept = opc::part_relationships(p.package, "/ppt/slides/slide1.xml");
    ASSERT_NE(kept, nullptr);
    const bool kept_jump = std::ranges::any_of(kept->relationships, [&](const opc::Relationship& r) { return r.id == jump; });
    // XML and relationships must change together or not at all. A relationship dropped while the
    // link still names it would leave an id that leads nowhere.
    if (c.jumps) {
      EXPECT_NE(slide1.find("<a:hlinkClick r:id=\"\" action=\"ppaction://noaction\"/>"), std::string::npos) << slide1;
      EXPECT_FALSE(kept_jump);
    } else {
      EXPECT_NE(slide1.find("<a:hlinkClick r:id=\"" + jump + "\" action=\"ppaction://hlinksldjump\"/>"),
                std::string::npos)
          << slide1;
      EXPECT_TRUE(kept_jump);
    }
  }
}

// Compares a carried index with one built from the package. The sizes are checked first, so
// looking up each fresh hash is enough to rule out leftovers in the carried one. Records under one
// hash are compared by position, so their order counts too.
void expect_index_built_afresh(const MediaIndex& index, const opc::OpcPackage& package) {
  const MediaIndex fresh = build_media_index(package);
  EXPECT_EQ(index.images.taken, fresh.images.taken);
  EXPECT_EQ(index.images.next, fresh.images.next);
  EXPECT_EQ(index.media.taken, fresh.media.taken);
  EXPECT_EQ(index.media.next, fresh.media.next);
  ASSERT_EQ(index.by_content.size(), fresh.by_content.size());
  const auto kept = index.by_content.flattened();
  for (const auto& [hash, records] : fresh.by_content.flattened()) {
    auto it = kept.find(hash);
    ASSERT_NE(it, kept.end());
    ASSERT_EQ(it->second.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(it->second[i].part_name, records[i].part_name);
      EXPECT_EQ(it->second[i].bytes, records[i].bytes) << records[i].part_name;
      EXPECT_EQ(it->second[i].content_type, records[i].content_type) << records[i].part_name;
      EXPECT_EQ(it->second[i].extension, records[i].extension);
      EXPECT_EQ(it->second[i].added, records[i].added);
    }
  }
}

// A commit takes over the index its edit updated while pruning only when
// that index still describes the package: the media parts it was updated
// for, with the same bytes, and the types the package now gives. Whatever
// the edit did after pruning, the committed index is the one built afresh.
TEST(RemoveSlide, CommitTakesTheEditsMediaIndexOnlyWhileItHolds) {
  const std::string other_png = std::string("\x89PNG\r\n\x1a\n", 8) + "other";
  struct Case {
    const char* what;
    std::function<void(Presentation&)> after_prune;
    // Whether the commit keeps the very index object the edit held, not merely an equal one.
    bool taken;
  };
  // Here image1.png is the kept picture and image2.png the pruned one. A changed slide or an
  // Override outside the media folder leaves the index valid. A new picture, other bytes or
  // another type for a kept picture makes it stale. In the last case the rebuilt index is right in
  // content, but it is not the one that pruning updated, so it is not taken over.
  const Case cases[] = {
      {"nothing after pruning", [](Presentation&) {}, true},
      {"a slide part changed", [](Presentation& p) { opc::set_part_bytes(p.package, "/ppt/slides/slide1.xml", std::string(*opc::part_bytes(p.package, "/ppt/slides/slide1.xml")) + " "); }, true},
      {"a picture stored without the index",
       [&](Presentation& p) { opc::set_part_bytes(p.package, "/ppt/media/image9.png", other_png); }, false},
      {"a kept picture given other bytes",
       [&](Presentation& p) { opc::set_part_bytes(p.package, "/ppt/media/image1.png", other_png); }, false},
      {"the pruned picture back",
       [](Presentation& p) {
         opc::set_part_bytes(p.package, "/ppt/media/image2.png", std::string("\x89PNG\r\n\x1a\n", 8));
       },
       false},
      {"the png Default changed",
       [](Presentation& p) { opc::set_default_content_type(p.package.content_types, "png", "image/x-png"); }, false},
      {"an Override on a kept picture",
       [](Presentation& p) { opc::set_override_content_type(p.package.content_types, "/ppt/media/image1.png", "image/special"); },
       false},
      {"an Override outside the media folder",
       [](Presentation& p) { opc::set_override_content_type(p.package.content_types, "/ppt/other/x.png", "image/elsewhere"); },
       true},
      {"the edit's index built again",
       [](Presentation& p) { p.media = build_media_index(p.package); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Four slides leave enough for one removal before the staged edit and one after it. The two
    // pictures get different bytes, so they are different content to the index.
    opc::OpcPackage package = deck_package(4);
    slide_remove_add_media(package, "/ppt/slides/slide1.xml", "image1.png");
    opc::set_part_bytes(package, "/ppt/media/image2.png", std::string("\x89PNG\r\n\x1a\n", 8) + "2");
    opc::add_relationship(opc::part_relationships_entry(package, "/ppt/slides/slide2.xml"),
                          std::string(kSlideRel) + "image", "../media/image2.png");
    Presentation p = open_deck(std::move(package));
    // A first commit, so the next one starts from a committed index.
    ASSERT_TRUE(remove_slide(p, 3));
    ASSERT_TRUE(p.committed);

    // The edit is made by hand on a copy, without remove_slide: the picture and the relationship
    // set that named it are taken out, then pruning brings the copy's index up to date.
    Presentation clone = p;
    ASSERT_TRUE(opc::remove_part_bytes(clone.package, "/ppt/media/image2.png"));
    ASSERT_TRUE(opc::remove_part_relationships(clone.package, "/ppt/slides/slide2.xml"));
    prune_and_reindex(clone, {});
    c.after_prune(clone);
    // Shared before the clone is moved away, so that the index the edit held can be recognised in
    // the committed presentation.
    const std::shared_ptr<const MediaIndex> edited = clone.media.share();
    ASSERT_TRUE(commit_staged_edit(p, std::move(clone)));
    EXPECT_EQ(p.media.shares(edited), c.taken);
    expect_index_built_afresh(*p.media, p.package);
    // The next edit starts from what was committed.
    ASSERT_TRUE(remove_slide(p, 0));
    expect_index_built_afresh(*p.media, p.package);
  }
}

// The removed slide's picture goes only when nothing else reaches it,
// whatever the form or place of the other reference; the committed index
// is the one built afresh either way.
TEST(RemoveSlide, MediaPrunedOnlyWhenNoOtherTargetReachesIt) {
  const std::string image = std::string(kSlideRel) + "image";
  // The inner lambda copies what it uses, because source and target end when this one returns
  // while the case calls it later.
  auto from = [&](std::string source, std::string target) {
    return [=](opc::OpcPackage& p) { opc::add_relationship(opc::part_relationships_entry(p, source), image, target); };
  };
  struct Case {
    const char* what;
    std::function<void(opc::OpcPackage&)> other;
    bool kept;
  };
  // The kept forms differ in spelling, not in where they lead: from /ppt/slides,
  // ../media/image1.png/x/.. loses the x again and ends at /ppt/media/image1.png. The main part
  // resolves from /ppt and the package from the root, hence their different targets. The external
  // one has the right text but names no part. In the last case the removal also edits that slide's
  // relationships, and the picture in the same set must still count.
  const Case cases[] = {
      {"nothing else", [](opc::OpcPackage&) {}, false},
      {"another slide", from("/ppt/slides/slide3.xml", "../media/image1.png"), true},
      {"another slide in another case", from("/ppt/slides/slide3.xml", "../MEDIA/IMAGE1.PNG"), true},
      {"another slide through \".\"", from("/ppt/slides/slide3.xml", "../media/image1.png/."), true},
      {"another slide through \"..\"", from("/ppt/slides/slide3.xml", "../media/image1.png/x/.."), true},
      {"another slide by absolute name", from("/ppt/slides/slide3.xml", "/ppt/media/image1.png"), true},
      {"a look-alike name", from("/ppt/slides/slide3.xml", "../media/image1.png.bak"), false},
      {"an external look-alike",
       [&](opc::OpcPackage& p) {
         opc::add_external_relationship(opc::part_relationships_entry(p, "/ppt/slides/slide3.xml"), image,
                                        "../media/image1.png");
       },
       false},
      {"a layout", from("/ppt/slideLayouts/slideLayout1.xml", "../media/image1.png"), true},
      {"the main part", from("/ppt/presentation.xml", "media/image1.png"), true},
      {"the package",
       [&](opc::OpcPackage& p) { opc::add_relationship(p.package_relationships, image, "ppt/media/image1.png"); },
       true},
      {"a slide that also jumps to the removed one",
       [&](opc::OpcPackage& p) {
         auto& rels = opc::part_relationships_entry(p, "/ppt/slides/slide1.xml");
         opc::add_relationship(rels, std::string(kSlideRel) + "slide", "slide2.xml");
         opc::add_relationship(rels, image, "../media/image1.png");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opc::OpcPackage package = deck_package(3);
    slide_remove_add_media(package, "/ppt/slides/slide2.xml", "image1.png");
    c.other(package);
    Presentation p = open_deck(std::move(package));
    // Once from the opened record, once from a committed one.
    for (int round = 0; round < 2; ++round) {
      // Each round removes from a copy, so p still has its three slides for the second one.
      Presentation edited = p;
      auto removed = remove_slide(edited, 1);
      ASSERT_TRUE(removed) << removed.error().message();
      EXPECT_EQ(bool(opc::part_bytes(edited.package, "/ppt/media/image1.png")), c.kept);
      expect_index_built_afresh(*edited.media, edited.package);
      // Commits an unchanged copy, just to give the second round a committed record to start from.
      ASSERT_TRUE(commit_staged_edit(p, Presentation(p)));
    }
  }
}

// The part as the removal reads it back equals what writing it, taking
// the slide's custom-show entries out and reading it again gives, or fails
// with that round trip's error: for parts whose slide list passes through
// (left out of the round trip) and parts whose list does not.
void expect_round_trip(const pml::PresentationPart& part, const std::string& rid) {
  // The steps run in order and the first to fail supplies the reference error, which the direct
  // way must give word for word.
  auto reference = [&]() -> pml::Result<pml::PresentationPart> {
    auto written = pml::write_presentation(part);
    if (!written) return std::unexpected(written.error());
    auto without = remove_custom_show_entries(*written, rid);
    if (!without) return std::unexpected(without.error());
    return pml::read_presentation(*without);
  }();
  auto read_back = presentation_without_custom_show_entries(part, rid);
  ASSERT_EQ(bool(read_back), bool(reference)) << (reference ? "" : xml::to_string(reference.error()));
  if (!reference) {
    EXPECT_EQ(xml::to_string(read_back.error()), xml::to_string(reference.error()));
    return;
  }
  EXPECT_TRUE(*read_back == *reference);
  EXPECT_EQ(read_back->slide_list_source_rids, reference->slide_list_source_rids);
  EXPECT_EQ(read_back->slides, reference->slides);
  EXPECT_EQ(pml::write_presentation(*read_back), pml::write_presentation(*reference));
}

// The part with the slide's id out of its sections, as the removal edits it.
pml::PresentationPart without_section_entry(pml::PresentationPart part, uint32_t slide_id) {
  for (pml::SectionEntry& section : part.sections) {
    const size_t before = section.slide_ids.size();
    std::erase(section.slide_ids, slide_id);
    // Raised only when an id was really taken out, so a part whose sections did not list the slide
    // keeps its flag. The part came in by value, so the caller's own is untouched.
    if (section.slide_ids.size() != before) part.sections_edited = true;
  }
  return part;
}

void with_relationship_id(pml::PresentationPart& part, size_t index, std::string rid) {
  pml::SlideIdEntry entry = part.slides[index];
  entry.relationship_id = std::move(rid);
  part.slides.set(index, std::move(entry));
}

TEST(RemoveSlide, ReadBackAsTheWholeRoundTrip) {
  // Copied within one expression, because the deck is a temporary that ends with it.
  const std::string base = std::string(*opc::part_bytes(deck_package(3), "/ppt/presentation.xml"));
  // With before set to false the text goes right behind the anchor. An anchor that is an
  // unfinished start tag thereby gets a new attribute.
  auto edited = [&](std::string_view anchor, std::string_view text, bool before = true) {
    std::string xml = base;
    const size_t at = xml.find(anchor);
    EXPECT_NE(at, std::string::npos) << anchor;
    xml.insert(before ? at : at + anchor.size(), text);
    return xml;
  };
  const pml::PresentationPart plain = *pml::read_presentation(base);
  ASSERT_EQ(plain.slides.size(), 3u);
  // The id of slide 2, which is taken out below. The other id belongs to slide 1 and must survive
  // in a show that lists both.
  const std::string rid = plain.slides[1].relationship_id;
  const std::string other = plain.slides[0].relationship_id;
  auto sld = [](const std::string& id) { return "<p:sld r:id=\"" + id + "\"/>"; };
  const std::string sections =
      "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
      "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"><p14:section name=\"A\" "
      "id=\"{11111111-1111-1111-1111-111111111111}\"><p14:sldIdLst><p14:sldId id=\"257\"/></p14:sldIdLst>"
      "</p14:section><p14:section name=\"B\" id=\"{22222222-2222-2222-2222-222222222222}\"><p14:sldIdLst>"
      "<p14:sldId id=\"256\"/><p14:sldId id=\"258\"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext>"
      "<p:ext uri=\"{urn:other}\"><q:x xmlns:q=\"urn:q\"/></p:ext></p:extLst>";
  struct Case {
    const char* what;
    std::string xml;
    std::function<void(pml::PresentationPart&)> model = nullptr;  // an edit after reading
  };
  // The cases vary the slide list and what surrounds it: extra attributes, a second prefix, a
  // comment, odd relationship ids, no slides at all. The odd ids are set at index 2, an entry that
  // is not the one removed. A notes width of 0 makes the writer fail, so there both ways must give
  // the same error.
  const Case cases[] = {
      {"plain", base},
      {"a custom show listing the slide once",
       edited("<p:defaultTextStyle>", "<p:custShowLst><p:custShow name=\"A\" id=\"0\"><p:sldLst>" + sld(other) +
                                          sld(rid) + "</p:sldLst></p:custShow></p:custShowLst>")},
      {"a custom show listing the slide twice, another only it",
       edited("<p:defaultTextStyle>", "<p:custShowLst><p:custShow name=\"A\" id=\"0\"><p:sldLst>" + sld(rid) +
                                          sld(other) + sld(rid) + "</p:sldLst></p:custShow><p:custShow name=\"B\" "
                                          "id=\"1\"><p:sldLst>" + sld(rid) + "</p:sldLst></p:custShow></p:custShowLst>")},
      {"sections and another extension", edited("</p:presentation>", sections)},
      {"sections edited", edited("</p:presentation>", sections),
       [](pml::PresentationPart& part) { part = without_section_entry(part, 257); }},
      {"a namespace declared on the root", edited(" xmlns:a=", " xmlns:x=\"urn:x\"")},
      {"an attribute on the list", edited("<p:sldIdLst", " x=\"1\"", false)},
      {"another prefix for the namespace on the list",
       edited("<p:sldIdLst", " xmlns:rr=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"",
              false)},
      {"an attribute on an entry", edited("<p:sldId ", "x=\"1\" ", false)},
      {"a comment in the list", edited("</p:sldIdLst>", "<!-- kept -->")},
      {"a relationship id of other characters",
       base, [](pml::PresentationPart& part) { with_relationship_id(part, 2, "r-3"); }},
      {"an empty relationship id", base, [](pml::PresentationPart& part) { with_relationship_id(part, 2, ""); }},
      {"an unknown kept child after the list", edited("<p:sldSz", "<p:unknown><x:y xmlns:x=\"urn:x\" a=\"&amp;\"/></p:unknown>")},
      {"a size the writer refuses", base, [](pml::PresentationPart& part) { part.notes_size.cx = 0; }},
      {"no slides", base, [](pml::PresentationPart& part) { part.slides.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto part = pml::read_presentation(c.xml);
    ASSERT_TRUE(part) << xml::to_string(part.error());
    if (c.model) c.model(*part);
    expect_round_trip(*part, rid);
    // A second run with an id that no case puts into a show, so the shows should come back whole.
    expect_round_trip(*part, "rId999");
  }
}

// Real decks: the first slides' removals read back as the round trip does.
TEST(RemoveSlide, CorpusReadBackAsTheWholeRoundTrip) {
  std::error_code ec;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    // On an error file_size returns the largest value of its type, so an entry whose size cannot
    // be read is passed over like a file that is too big.
    if (entry.file_size(ec) > 400'000 || ec) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto package = opc::read_package_from_bytes(bytes);
    // Files that are not packages, or whose presentation part is absent or does not read, are
    // passed over silently. The count at the end keeps that from hiding everything.
    if (!package) continue;
    auto xml = opc::part_bytes(*package, "/ppt/presentation.xml");
    if (!xml) continue;
    auto part = pml::read_presentation(*xml);
    if (!part) continue;
    SCOPED_TRACE(entry.path().filename().string());
    // At most three removals per deck, each from the part as first read, since the helper works on
    // a copy. They do not add up.
    for (size_t i = 0; i < std::min<size_t>(part->slides.size(), 3); ++i) {
      expect_round_trip(without_section_entry(*part, part->slides[i].id), part->slides[i].relationship_id);
    }
    ++checked;
  }
  // A missing folder sets ec and the loop does not run, so the count stays 0 and the test is
  // skipped. With 1 to 10 decks checked it fails instead.
  if (checked == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  EXPECT_GT(checked, 10);
}

TEST(RemoveSlide, OnlySlideAndBounds) {
  Presentation p = open_deck(deck_package(1));
  // One slide has just index 0, so 1 is the first refused. The deck must still be whole
  // afterwards, as the removal of its only slide follows and has to succeed.
  auto bad = remove_slide(p, 1);
  ASSERT_FALSE(bad);
  const auto* e = bad.error().get<error_fields::UnknownSlideIndex>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->index, 1u);
  EXPECT_EQ(e->slide_count, 1u);
  ASSERT_TRUE(remove_slide(p, 0));
  EXPECT_TRUE(p.slides.empty());
  EXPECT_TRUE(p.presentation_part.get().slides.empty());
  for (const opc::Relationship& r :
       opc::part_relationships(p.package, "/ppt/presentation.xml")->relationships) {
    EXPECT_NE(r.rel_type, std::string(kSlideRel) + "slide");
  }
}

TEST(RemoveSlide, CustomShowScan) {
  const std::string ns = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // An entry goes when it is an sld of the presentation namespace, stands inside a custom show
  // list and has the id. So the one under the slide list stays, and q:sld stays because its
  // namespace differs. The x:sld goes, together with its child and end tag, because its prefix is
  // bound to the right namespace. A sldId inside a show stays, being another element.
  struct Case {
    std::string in;
    // Malformed XML fails even where nothing would be removed. The entity error counts from the
    // start of the text: 16 characters up to the namespaces, 146 for them, 1 bracket and 12 for
    // the list tag make 175, and the ampersand stands 27 further on, at 202. The duplicate
    // attribute is counted from its own tag's opening bracket: the first id is at 9, the second at
    // 30.
    std::string out;  // or the error text
    // Slide-list entries with a space before the slash, an empty id or the attributes swapped must
    // come through byte for byte.
    bool ok;
  } cases[] = {
      {"<p:presentation " + ns + "><p:sldIdLst><p:sld r:id=\"rId2\"/></p:sldIdLst><p:custShowLst><p:custShow>"
       "<p:sldLst><p:sld r:id=\"rId2\"/><p:sld r:id=\"rId3\"/><q:sld xmlns:q=\"urn:x\" r:id=\"rId2\"/>"
       "</p:sldLst></p:custShow></p:custShowLst></p:presentation>",
       "<p:presentation " + ns + "><p:sldIdLst><p:sld r:id=\"rId2\"/></p:sldIdLst><p:custShowLst><p:custShow>"
       "<p:sldLst><p:sld r:id=\"rId3\"/><q:sld xmlns:q=\"urn:x\" r:id=\"rId2\"/>"
       "</p:sldLst></p:custShow></p:custShowLst></p:presentation>",
       true},
      {"<p:presentation " + ns + "><x:custShowLst xmlns:x=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
       "<x:sld r:id=\"rId2\"><x:extLst/></x:sld></x:custShowLst></p:presentation>",
       "<p:presentation " + ns + "><x:custShowLst xmlns:x=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
       "</x:custShowLst></p:presentation>",
       true},
      {"<p:presentation " + ns + "><p:custShowLst>", "invalid value: custom-show XML ended before its root closed",
       false},
      // Slide-list entries in the writer's form and near it: each is judged
      // as every other element is, wherever it stands.
      {"<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" "
       "r:id=\"rId3\"/></p:sldIdLst><p:custShowLst><p:custShow><p:sldLst><p:sldId id=\"1\" r:id=\"rId2\"/>"
       "<p:sld r:id=\"rId2\"/></p:sldLst></p:custShow></p:custShowLst></p:presentation>",
       "<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" "
       "r:id=\"rId3\"/></p:sldIdLst><p:custShowLst><p:custShow><p:sldLst><p:sldId id=\"1\" r:id=\"rId2\"/>"
       "</p:sldLst></p:custShow></p:custShowLst></p:presentation>",
       true},
      {"<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId&bogus;\"/></p:sldIdLst></p:presentation>",
       "XML error: unknown entity reference at position 202: &bogus;", false},
      {"<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\" \xff=\"1\"/></p:sldIdLst>"
       "</p:presentation>",
       "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 0", false},
      {"<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\" id=\"7\"/></p:sldIdLst>"
       "</p:presentation>",
       "XML attribute error: position 30: duplicated attribute, previous declaration at position 9", false},
      {"<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\" /><p:sldId id=\"\" r:id=\"rId2\"/>"
       "<p:sldId r:id=\"rId2\" id=\"1\"/></p:sldIdLst></p:presentation>",
       "<p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\" /><p:sldId id=\"\" r:id=\"rId2\"/>"
       "<p:sldId r:id=\"rId2\" id=\"1\"/></p:sldIdLst></p:presentation>",
       true},
  };
  for (const Case& c : cases) {
    auto out = remove_custom_show_entries(c.in, "rId2");
    if (c.ok) {
      ASSERT_TRUE(out) << xml::to_string(out.error());
      EXPECT_EQ(*out, c.out);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(xml::to_string(out.error()), c.out);
    }
  }
}

}  // namespace
}  // namespace quarn::core
