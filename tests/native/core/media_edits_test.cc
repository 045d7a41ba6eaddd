// Removing and replacing the media of the corpus movie and sound decks:
// what leaves the timing, the relationships and the package, what stays
// byte for byte, and the refusals that leave the deck as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/build.hh"
#include "core/media_edits.hh"
#include "core/open.hh"
#include "opc/package.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

// The helpers pair this part name with slides[0], so a deck used here must have slide1.xml as its
// first slide.
constexpr std::string_view kMediaEditsSlide = "/ppt/slides/slide1.xml";

std::optional<Presentation> media_edits_corpus_deck(const char* file) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / file;
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto opened = open_presentation_bytes(buffer.str());
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

// A slide without timing gives a marker instead of an empty string, so losing the element cannot
// pass for an empty one.
std::string timing_text(const Presentation& p) {
  const auto& timing = p.slides[0].slide.get().timing;
  return timing ? std::string(timing->source.view()) : std::string("<none>");
}

// "rId1 media;rId2 video;..." in the set's order.
std::string relationships_listed(const Presentation& p) {
  std::string out;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, kMediaEditsSlide);
  if (set == nullptr) return out;
  // Only the last segment of the type is kept: a type ending in "/video" is listed as "video".
  // Without a slash, rfind gives npos, adding 1 wraps to 0, and the whole type is kept.
  for (const opc::Relationship& rel : set->relationships) {
    out += rel.id + " " + rel.rel_type.substr(rel.rel_type.rfind('/') + 1) + ";";
  }
  return out;
}

// `text` without the element that starts at the first `start` and ends
// with the first `end` after it.
std::string cut(std::string text, std::string_view start, std::string_view end) {
  const auto from = text.find(start);
  // A missing start or end adds a marker to the text instead of stopping, so the caller's
  // comparison fails and prints which of the two was not found.
  if (from == std::string::npos) return text + "<start not found>";
  const auto to = text.find(end, from);
  if (to == std::string::npos) return text + "<end not found>";
  // The count runs from the start of the opening text to the end of the closing text. For
  // "a<b>c</b>d", from is 1 and to is 5, so 5 + 4 - 1 = 8 characters go and "ad" is left. An
  // element nested in another of the same name would end the cut early.
  text.erase(from, to + end.size() - from);
  return text;
}

// The two search texts for one call of cut.
struct Cut {
  std::string_view start, end;
};

TEST(MediaEdits, RemoveMediaFromCorpusDecks) {
  constexpr const char* kPoster = "/ppt/media/image1.png";
  struct Case {
    const char* file;
    uint32_t shape_id;
    std::vector<Cut> pruned;
    const char* media_part;
    const char* relationships_after;
  };
  // Each opening text includes the command's attributes, because the video timing has more than
  // one p:cmd element and the tag name alone would not tell them apart.
  const Case cases[] = {
      {"EmbeddedVideo.pptx",
       2,
       {{R"x(<p:cmd type="call" cmd="playFrom(0.0)">)x", "</p:cmd>"},
        {"<p:video>", "</p:video>"},
        {R"x(<p:cmd type="call" cmd="togglePause">)x", "</p:cmd>"}},
       "/ppt/media/media1.mp4",
       "rId3 slideLayout;"},
      {"EmbeddedAudio.pptx",
       4,
       {{R"x(<p:cmd type="call" cmd="playFrom(0.0)">)x", "</p:cmd>"}, {"<p:audio>", "</p:audio>"}},
       "/ppt/media/media1.mp3",
       "rId3 slideLayout;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto deck = media_edits_corpus_deck(c.file);
    if (!deck) GTEST_SKIP() << "no corpus";
    std::string expected = timing_text(*deck);
    // The cuts are applied one after another to the timing as it was before the edit, so
    // everything outside the cut elements has to survive unchanged.
    for (const Cut& node : c.pruned) expected = cut(expected, node.start, node.end);
    // The parts as saved before and after the edit.
    auto saved_parts = [](const Presentation& p) {
      std::map<std::string, std::string> out;
      auto bytes = presentation_to_bytes(p);
      if (!bytes) return out;
      auto package = opc::read_package_from_bytes(*bytes);
      if (!package) return out;
      for (const auto& entry : package->parts) {
        const std::string name(entry.first);
        out[name] = std::string(*opc::part_bytes(*package, name));
      }
      return out;
    };
    std::map<std::string, std::string> untouched = saved_parts(*deck);
    // erase returns the number of entries removed, so this line both proves that the three parts
    // were saved before the edit and takes them out of the set that must keep its bytes.
    ASSERT_TRUE(untouched.erase(std::string(kMediaEditsSlide)) && untouched.erase(c.media_part) &&
                untouched.erase(kPoster));
    // Every commit writes the main part from its model.
    untouched.erase("/ppt/presentation.xml");
    // Without this, the later check that the part is gone would also pass on a deck that had no
    // such part.
    ASSERT_TRUE(opc::part_bytes(deck->package, c.media_part));

    auto removed = remove_media_core(*deck, 0, c.shape_id);
    ASSERT_TRUE(removed) << removed.error().message();

    EXPECT_EQ(timing_text(*deck), expected);
    // The media, video or audio, and poster relationships all go. The layout relationship keeps
    // its id, with no renumbering to close the gap.
    EXPECT_EQ(relationships_listed(*deck), c.relationships_after);
    EXPECT_FALSE(opc::part_bytes(deck->package, c.media_part));
    // The poster only the picture showed goes with it; every other part
    // keeps its bytes.
    EXPECT_FALSE(opc::part_bytes(deck->package, kPoster));
    std::map<std::string, std::string> after = saved_parts(*deck);
    for (const auto& [name, bytes] : untouched) {
      ASSERT_TRUE(after.contains(name)) << name;
      EXPECT_EQ(after[name], bytes) << name;
    }
    // The media picture is the only shape on the slide, so removing it leaves the tree without
    // children.
    EXPECT_TRUE(deck->slides[0].slide.get().common.shape_tree.tree().value()->children.empty());
    auto written = presentation_to_bytes(*deck);
    ASSERT_TRUE(written);
    auto reopened = open_presentation_bytes(*written);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(timing_text(*reopened), expected);
  }
}

TEST(MediaEdits, RefusalsLeaveTheDeck) {
  auto deck = media_edits_corpus_deck("EmbeddedVideo.pptx");
  if (!deck) GTEST_SKIP() << "no corpus";
  // Takes the deck by value, so the relationship is erased from a copy and the other rows still
  // start from the full deck.
  auto without_rel = [](Presentation p, const char* id) {
    opc::RelationshipSet* set = opc::part_relationships_mut(p.package, kMediaEditsSlide);
    set->relationships.erase_if([&](const opc::Relationship& r) { return r.id == id; });
    return p;
  };
  // The length 4 is needed because the literal starts with zero bytes: built from the pointer
  // alone, the string would stop at once and be empty. The prefix puts "ftyp" at offset 4, where
  // an MP4 file carries it.
  const std::string movie = std::string("\0\0\0\x18", 4) + "ftypmp42 movie";
  struct Case {
    const char* name;
    Presentation deck;
    uint64_t slide;
    uint32_t shape_id;
    // Decides which call the row makes: empty runs the removal, a value runs the replacement.
    std::optional<MediaSource> replacement;  // none: remove
    const char* message;
  };
  // The missing-relationship rows drop a different id for each call, rId1 for removal and rId2 for
  // replacement, so both links of the picture are covered. The rows with bad bytes or a bad
  // filename use a valid shape and the row with an absent shape uses valid media, so each has one
  // reason to be refused.
  const Case cases[] = {
      {"slide out of range", *deck, 1, 2, std::nullopt, "slide index 1 is out of range for 1 slides"},
      {"group sheet id", *deck, 0, 1, std::nullopt, "inspect media failed: shape id 1 is not a media picture"},
      {"absent id", *deck, 0, 9, std::nullopt, "inspect media failed: shape id 9 is not a media picture"},
      {"media relationship gone", without_rel(*deck, "rId1"), 0, 2, std::nullopt,
       "/ppt/slides/slide1.xml: relationship rId1 is missing"},
      {"replace: relationship gone", without_rel(*deck, "rId2"), 0, 2,
       EmbeddedMedia{movie, "m.mp4", "video/mp4"}, "/ppt/slides/slide1.xml: relationship rId2 is missing"},
      {"replace: bytes contradict", *deck, 0, 2, EmbeddedMedia{"not a movie", "m.mp4", "video/mp4"},
       "configure media failed: m.mp4 bytes do not match video/mp4"},
      {"replace: no extension", *deck, 0, 2, EmbeddedMedia{movie, "movie", "video/mp4"},
       "configure media failed: movie requires a safe filename extension"},
      {"replace: absent id", *deck, 0, 7, EmbeddedMedia{movie, "m.mp4", "video/mp4"},
       "inspect media failed: shape id 7 is not a media picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit works in place and the row is const, so it runs on a copy. Timing and relationships
    // are recorded from that copy, after any relationship the row itself dropped.
    Presentation p = c.deck;
    const std::string timing = timing_text(p);
    const std::string rels = relationships_listed(p);
    auto done = c.replacement ? replace_media_core(p, c.slide, c.shape_id, *c.replacement)
                              : remove_media_core(p, c.slide, c.shape_id);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(timing_text(p), timing);
    EXPECT_EQ(relationships_listed(p), rels);
    // Holds for the rows with a dropped relationship too, since erasing the link does not take the
    // part out of the package.
    EXPECT_TRUE(opc::part_bytes(p.package, "/ppt/media/media1.mp4"));
  }
}

TEST(MediaEdits, ReplaceMedia) {
  auto deck = media_edits_corpus_deck("EmbeddedVideo.pptx");
  if (!deck) GTEST_SKIP() << "no corpus";
  // Copied into a string of its own, as the second row uses these bytes as the new media while the
  // decks are being edited.
  const std::string old_bytes(*opc::part_bytes(deck->package, "/ppt/media/media1.mp4"));
  const std::string sound = "ID3 sound bytes";
  struct Case {
    const char* name;
    EmbeddedMedia media;
    const char* part;  // where the picture's media lives afterwards
    bool old_part_stays;
  };
  // In the first row the new part is media2 although media1 is gone at the end, so the old number
  // is not reused. Its extension is lower case although the filename says MP3.
  const Case cases[] = {
      // Audio bytes on a video picture: it stays a video.
      {"new bytes", {sound, "tune.MP3", "audio/mpeg"}, "/ppt/media/media2.mp3", false},
      // Equal bytes, extension and type: the stored part is reused.
      {"same bytes", {old_bytes, "again.mp4", "video/mp4"}, "/ppt/media/media1.mp4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Presentation p = *deck;
    const std::string timing = timing_text(p);
    auto done = replace_media_core(p, 0, 2, c.media);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(timing_text(p), timing);
    // The old links rId1 and rId2 are dropped and two new ones are added at the end, the video
    // link first and then the media link. The layout and poster links keep their ids.
    EXPECT_EQ(relationships_listed(p), "rId3 slideLayout;rId4 image;rId5 video;rId6 media;");
    const opc::RelationshipSet& set = *opc::part_relationships(p.package, kMediaEditsSlide);
    for (const opc::Relationship& rel : set.relationships) {
      if (rel.id == "rId5" || rel.id == "rId6") {
        // Targets are stored relative to the slide, so they are resolved before the comparison.
        // Both new links must lead to the same part.
        EXPECT_EQ(opc::resolve_relationship_target(kMediaEditsSlide, rel.target), c.part);
      }
    }
    EXPECT_EQ(std::string(*opc::part_bytes(p.package, c.part)), c.media.bytes);
    EXPECT_EQ(opc::part_bytes(p.package, "/ppt/media/media1.mp4").has_value(), c.old_part_stays);
    auto tree = p.slides[0].slide.get().common.shape_tree.tree();
    ASSERT_TRUE(tree);
    const pml::PictureShape* pic = (*tree)->children.at(0).pic();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->media.reference->kind, pml::MediaKind::Video);
    EXPECT_EQ(pic->media.file_link.value_or(""), "rId5");
    // The media link comes first in this list and the video link second, the reverse of their id
    // order.
    EXPECT_EQ(media_relationship_ids(*pic), (std::vector<std::string>{"rId6", "rId5"}));
    EXPECT_EQ(pic->media.reference->poster_relationship_id.value_or(""), "rId4");
  }
}

}  // namespace
}  // namespace quarn::core
