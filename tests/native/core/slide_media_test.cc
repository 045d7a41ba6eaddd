// Slide media inspection over the corpus movie and sound decks and over
// hand-made variations of their relationships, timing and parts, and the
// checks a new media source passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/build.hh"
#include "core/template.hh"
#include "opc/content_types.hh"
#include "core/media_source.hh"
#include "core/open.hh"
#include "core/slide_media.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

// Loads real decks with a movie or a sound, alters copies of them in memory and compares what the
// inspection reports with one expected string per variation. The later tests give made-up media
// straight to the source checks and to the code that stores and relates it. Packages are passed by
// value, so one variation does not leak into the next. A deck that is absent or cannot be read
// yields nothing here, and the tests that use it skip.
std::optional<opc::OpcPackage> corpus_package(const char* file) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / file;
  if (!std::filesystem::exists(path)) return std::nullopt;
  auto package = opc::read_package_from_path(path);
  if (!package) return std::nullopt;
  return std::move(*package);
}

// Folds the result into one string, so a single comparison covers the printed fields, the order of
// the records and a failure, which comes out as its message. An absent optional shows as a dash. A
// diagnostic follows its record in brackets, with any text after a colon, as in
// [unsupported_playback_command:resume].
std::string slide_media_shown(const Result<std::vector<SlideMediaRecord>>& records) {
  if (!records) return records.error().message();
  std::string out;
  for (const SlideMediaRecord& r : *records) {
    out += std::to_string(r.shape_id) + (r.is_video ? " video " : " audio ") +
           r.part_name.value_or("-") + " " + r.content_type.value_or("-") + " " +
           r.target.value_or("-") + " vol " + std::to_string(r.volume) +
           (r.looped ? " looped" : "") + (r.show_when_stopped ? " shown" : "") + " " +
           std::string(pml::playback_trigger_name(r.trigger)) + " poster " +
           r.poster_relationship_id.value_or("-");
    for (const MediaDiagnostic& d : r.diagnostics) {
      out += " [" + std::string(media_diagnostic_name(d.kind)) + (d.text ? ":" + *d.text : "") + "]";
    }
    out += ";";
  }
  return out;
}

// Inspects the slide at index 0, which is why the edits below aim at slide1.xml. A failure to open
// is returned in the same form as an inspection error.
Result<std::vector<SlideMediaRecord>> inspect(opc::OpcPackage package) {
  auto opened = inventory_opened_package(std::move(package));
  if (!opened) return std::unexpected(opened.error());
  return inspect_slide_media(*opened, 0);
}

TEST(SlideMedia, CorpusDecksAndVariations) {
  auto video = corpus_package("EmbeddedVideo.pptx");
  auto audio = corpus_package("EmbeddedAudio.pptx");
  if (!video || !audio) GTEST_SKIP() << "no corpus";
  const std::string slide = "/ppt/slides/slide1.xml";
  // Replaces just the first match. A missing anchor is reported with EXPECT, because ASSERT
  // returns void and cannot be used in a lambda that returns a package.
  auto with_slide_xml = [&](opc::OpcPackage package, std::string_view from, std::string_view to) {
    std::string xml(*opc::part_bytes(package, slide));
    const auto at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    opc::set_part_bytes(package, slide, std::move(xml));
    return package;
  };
  // Gives the slide's video, media and audio relationships one type and leaves their targets
  // alone. A movie still passes when all of them are media, and is refused when all are audio.
  auto retyped = [&](opc::OpcPackage package, std::string_view type) {
    auto& rels = *opc::part_relationships_mut(package, slide);
    rels.relationships.edit_each([&](opc::Relationship& rel) {
      if (rel.rel_type == kVideoRelType || rel.rel_type == kMediaRelType ||
          rel.rel_type == kAudioRelType) {
        rel.rel_type = std::string(type);
      }
    });
    return package;
  };
  // Both relationships that lead to the movie are turned outward; otherwise one would still name
  // the stored part. The record then has a link target but no part name or content type, hence the
  // two dashes expected.
  auto external = [&](opc::OpcPackage package) {
    auto& rels = *opc::part_relationships_mut(package, slide);
    rels.relationships.edit_each([](opc::Relationship& rel) {
      if (rel.rel_type != kMediaRelType && rel.rel_type != kVideoRelType) return;
      rel.target = "https://example.com/clip.mp4";
      rel.target_mode = "External";
    });
    return package;
  };
  auto retyped_content = [&](opc::OpcPackage package, std::string_view type) {
    opc::set_override_content_type(package.content_types, "/ppt/media/media1.mp4", type);
    return package;
  };

  struct Case {
    const char* name;
    opc::OpcPackage package;
    std::string result;
  };
  // With the timing gone the volume reads 100000 and the trigger on_click, in place of the deck's
  // 80000 and in_click_sequence, and a diagnostic says why.
  auto without_timing = [&](opc::OpcPackage package) {
    std::string xml(*opc::part_bytes(package, slide));
    const auto begin = xml.find("<p:timing>");
    // The closing tag is 11 characters long, so the erased range includes it.
    const auto end = xml.find("</p:timing>") + 11;
    xml.erase(begin, end - begin);
    opc::set_part_bytes(package, slide, std::move(xml));
    return package;
  };
  const std::string video_media = "/ppt/media/media1.mp4 video/mp4 - vol 80000";
  const Case cases[] = {
      {"video", *video, "2 video " + video_media + " in_click_sequence poster rId4;"},
      {"audio", *audio, "4 audio /ppt/media/media1.mp3 audio/mpeg - vol 80000 in_click_sequence poster rId4;"},
      {"no timing", without_timing(*video),
       "2 video /ppt/media/media1.mp4 video/mp4 - vol 100000 on_click poster rId4 "
       "[missing_playback_timing];"},
      {"command text", with_slide_xml(*video, "playFrom(0.0)", "resume"),
       "2 video " + video_media + " in_click_sequence poster rId4 "
       "[unsupported_playback_command:resume];"},
      {"shown when stopped", with_slide_xml(*video, "<p:cMediaNode vol=\"80000\">",
                                          "<p:cMediaNode vol=\"80000\" showWhenStopped=\"1\">"),
       "2 video " + video_media + " shown in_click_sequence poster rId4;"},
      {"unsupported type", retyped_content(*video, "video/x-msvideo"),
       "2 video /ppt/media/media1.mp4 video/x-msvideo - vol 80000 in_click_sequence poster rId4 "
       "[unsupported_content_type:video/x-msvideo];"},
      {"all media types", retyped(*video, kMediaRelType),
       "2 video " + video_media + " in_click_sequence poster rId4;"},
      {"audio type on a video", retyped(*video, kAudioRelType), "wrong"},
      {"external", external(*video),
       "2 video - - https://example.com/clip.mp4 vol 80000 in_click_sequence poster rId4;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = slide_media_shown(inspect(c.package));
    // This word stands for a failure matched in part: the type found and the type expected. The
    // rest of the message is left open.
    if (c.result == "wrong") {
      EXPECT_TRUE(out.find("has type " + std::string(kAudioRelType) + ", expected " +
                           std::string(kMediaRelType)) != std::string::npos)
          << out;
    } else {
      EXPECT_EQ(out, c.result);
    }
  }
}

TEST(SlideMedia, MissingPartsAndTypes) {
  auto video = corpus_package("EmbeddedVideo.pptx");
  if (!video) GTEST_SKIP() << "no corpus";
  const std::string slide = "/ppt/slides/slide1.xml";
  // The media part under a name without a content type.
  opc::OpcPackage untyped = *video;
  // Fetched before the removal, after which the old name has nothing to give. No content type is
  // declared for the extension zz9, so the renamed part ends up without one.
  auto bytes = opc::part_buffer(untyped, "/ppt/media/media1.mp4");
  opc::remove_part_bytes(untyped, "/ppt/media/media1.mp4");
  opc::set_part_bytes(untyped, "/ppt/media/media1.zz9", bytes);
  opc::part_relationships_mut(untyped, slide)->relationships.edit_each([](opc::Relationship& rel) {
    if (rel.target == "../media/media1.mp4") rel.target = "../media/media1.zz9";
  });
  EXPECT_EQ(slide_media_shown(inspect(untyped)),
            "inspect media failed: package part /ppt/media/media1.zz9 has no content type");

  // The relationships still point at the removed part. That fails the whole inspection, unlike the
  // diagnostics above, which leave the record in place.
  opc::OpcPackage missing = *video;
  opc::remove_part_bytes(missing, "/ppt/media/media1.mp4");
  EXPECT_EQ(slide_media_shown(inspect(missing)), "package part is missing: /ppt/media/media1.mp4");

  // Ids compare exactly: a relationship id in another case is not found.
  opc::OpcPackage recased = *video;
  std::string first_media_id;
  opc::part_relationships_mut(recased, slide)->relationships.edit_each([&](opc::Relationship& rel) {
    if (rel.rel_type == kMediaRelType) {
      first_media_id = rel.id;
      // Drops the first three letters and puts RID in front, so an id such as rId7 becomes RID7
      // while the slide's XML goes on naming rId7.
      rel.id = "RID" + rel.id.substr(3);
    }
  });
  EXPECT_EQ(slide_media_shown(inspect(recased)),
            slide + ": relationship " + first_media_id + " is missing");
}

TEST(MediaSource, Checks) {
  // The length 4 is given because a plain C string would end at the first zero byte. These bytes
  // are the size field of an MP4 file's first box, and its type ftyp follows at offset 4. The
  // literal closes after x18 because the f is a hex digit and would be read into the escape.
  const std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypmp42";
  struct Case {
    MediaSource source;
    std::string result;
  };
  // RIFF bytes fail for video/mp4 and audio/mpeg yet pass for video/webm, so a mismatch is not
  // reported for every type. A name with no extension, one with a space in it or one of 17 letters
  // is refused, and so is a parameter after the MIME type. DEL (0x7f) counts as a control
  // character in a link.
  const Case cases[] = {
      {EmbeddedMedia{mp4, "movie.MP4", "video/mp4"}, "ok"},
      {EmbeddedMedia{"RIFF....", "movie.mp4", "video/mp4"},
       "configure media failed: movie.mp4 bytes do not match video/mp4"},
      {EmbeddedMedia{"RIFF....", "movie.mp4", "video/webm"}, "ok"},
      {EmbeddedMedia{"ID3....", "a.mp3", "audio/mpeg"}, "ok"},
      {EmbeddedMedia{"RIFF....", "a.mp3", "audio/mpeg"},
       "configure media failed: a.mp3 bytes do not match audio/mpeg"},
      {EmbeddedMedia{mp4, "movie", "video/mp4"},
       "configure media failed: movie requires a safe filename extension"},
      {EmbeddedMedia{mp4, "movie.m p4", "video/mp4"},
       "configure media failed: movie.m p4 requires a safe filename extension"},
      {EmbeddedMedia{mp4, "movie.abcdefghijklmnopq", "video/mp4"},
       "configure media failed: movie.abcdefghijklmnopq requires a safe filename extension"},
      {EmbeddedMedia{mp4, "movie.mp4", "video/mp4; codecs=x"},
       "configure media failed: content type must be an explicit MIME value"},
      {LinkedMedia{"https://example.com/a.mp4", "video/mp4"}, "ok"},
      {LinkedMedia{"", "video/mp4"},
       "configure media failed: linked target must be non-empty and contain no control characters"},
      {LinkedMedia{"a\x7f", "video/mp4"},
       "configure media failed: linked target must be non-empty and contain no control characters"},
  };
  for (const auto& c : cases) {
    auto ok = validate_media_source(c.source);
    EXPECT_EQ(ok ? std::string("ok") : ok.error().message(), c.result);
  }
  EXPECT_EQ(safe_media_extension("Clip.WebM").value(), "webm");
}

}  // namespace
}  // namespace quarn::core

namespace quarn::core {
namespace {

TEST(MediaSource, StoredOnceAndRelated) {
  auto template_package = opc::read_package_from_bytes(builtin_template_bytes());
  ASSERT_TRUE(template_package);
  opc::OpcPackage package = std::move(*template_package);
  // Declared before the movie is stored, so the first case finds a Default for mp4 in place. The
  // m4v case has none, and storing it has to add one.
  opc::add_default_content_type(package.content_types, "mp4", "video/mp4");
  MediaIndex index = build_media_index(package);
  const std::string movie = std::string("\0\0\0\x18", 4) + "ftypmp42 movie";
  struct Case {
    std::string bytes, extension, content_type;
    std::string name, content_type_after;
  };
  // These run in order on one package and one index, so the numbers count up. A stored part is
  // shared when bytes, extension and content type all agree: the second case gets media1 back,
  // while m4v, video/x-other and the other bytes take 2, 3 and 4.
  const Case cases[] = {
      {movie, "mp4", "video/mp4", "/ppt/media/media1.mp4", "video/mp4"},
      {movie, "mp4", "video/mp4", "/ppt/media/media1.mp4", "video/mp4"},        // shared
      {movie, "m4v", "video/mp4", "/ppt/media/media2.m4v", "video/mp4"},        // Default added
      {movie, "mp4", "video/x-other", "/ppt/media/media3.mp4", "video/x-other"},  // Override
      {"other", "mp4", "video/mp4", "/ppt/media/media4.mp4", "video/mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memoized_copy_target(index, package, c.bytes, c.extension, c.content_type), c.name);
    EXPECT_EQ(*opc::part_bytes(package, c.name), c.bytes);
    EXPECT_EQ(opc::content_type_of(*package.content_types, c.name).value_or(""),
              c.content_type_after);
  }

  // A slide's set as read: its layout relationship holds rId1.
  opc::RelationshipSet rels;
  opc::replace_relationship_by_id(rels, "rId1", "urn:layout", "../slideLayouts/slideLayout1.xml");
  // The movie was stored as media1.mp4 above and clip.MP4 gives the same extension, so that part
  // is used again. Two relationships lead to it: the id of the video one is returned as media, the
  // id of the media one as extension.
  auto embedded = add_media_relationships(package, index, "/ppt/slides/slide1.xml", rels, true,
                                          EmbeddedMedia{movie, "clip.MP4", "video/mp4"}, true);
  ASSERT_TRUE(embedded) << embedded.error().message();
  auto audio = add_media_relationships(package, index, "/ppt/slides/slide1.xml", rels, false,
                                       LinkedMedia{"https://example.com/a.mp3", "audio/mpeg"},
                                       false);
  ASSERT_TRUE(audio);
  EXPECT_EQ(embedded->media, "rId2");
  EXPECT_EQ(embedded->extension.value_or(""), "rId3");
  EXPECT_FALSE(embedded->linked);
  EXPECT_EQ(audio->media, "rId4");
  EXPECT_FALSE(audio->extension);
  EXPECT_TRUE(audio->linked);
  std::string listed;
  for (const auto& rel : rels.relationships) {
    // Shows the last segment of the type. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so urn:layout is shown whole.
    listed += rel.id + " " + rel.rel_type.substr(rel.rel_type.rfind('/') + 1) + " " + rel.target +
              " " + rel.target_mode.value_or("-") + ";";
  }
  EXPECT_EQ(listed,
            "rId1 urn:layout ../slideLayouts/slideLayout1.xml -;"
            "rId2 video ../media/media1.mp4 -;rId3 media ../media/media1.mp4 -;"
            "rId4 audio https://example.com/a.mp3 External;");
  EXPECT_EQ(add_media_relationships(package, index, "/ppt/slides/slide1.xml", rels, true,
                                    EmbeddedMedia{movie, "clip", "video/mp4"}, true)
                .error()
                .message(),
            "configure media failed: clip requires a safe filename extension");
}

}  // namespace
}  // namespace quarn::core
