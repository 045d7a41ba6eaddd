// Slide media inspection over the corpus movie and sound decks and over
// hand-made variations of their relationships, timing and parts, and the
// checks a new media source passes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/build.hh"
#include "core/media_source.hh"
#include "core/open.hh"
#include "core/slide_media.hh"
#include "opc/package_reader.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

std::optional<opc::OpcPackage> corpus_package(const char* file) {
  const auto path = std::filesystem::path(QUARN_CORPUS_DIR) / file;
  if (!std::filesystem::exists(path)) return std::nullopt;
  auto package = opc::read_package_from_path(path);
  if (!package) return std::nullopt;
  return std::move(*package);
}

std::string shown(const Result<std::vector<SlideMediaRecord>>& records) {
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
  auto with_slide_xml = [&](opc::OpcPackage package, std::string_view from, std::string_view to) {
    std::string xml(*opc::part_bytes(package, slide));
    const auto at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    opc::set_part_bytes(package, slide, std::move(xml));
    return package;
  };
  auto retyped = [&](opc::OpcPackage package, std::string_view type) {
    auto& rels = *opc::part_relationships_mut(package, slide);
    for (auto& rel : rels.relationships) {
      if (rel.rel_type == kVideoRelType || rel.rel_type == kMediaRelType ||
          rel.rel_type == kAudioRelType) {
        rel.rel_type = std::string(type);
      }
    }
    return package;
  };
  auto external = [&](opc::OpcPackage package) {
    auto& rels = *opc::part_relationships_mut(package, slide);
    for (auto& rel : rels.relationships) {
      if (rel.rel_type != kMediaRelType && rel.rel_type != kVideoRelType) continue;
      rel.target = "https://example.com/clip.mp4";
      rel.target_mode = "External";
    }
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
  auto without_timing = [&](opc::OpcPackage package) {
    std::string xml(*opc::part_bytes(package, slide));
    const auto begin = xml.find("<p:timing>");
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
    const std::string out = shown(inspect(c.package));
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
  auto bytes = opc::part_buffer(untyped, "/ppt/media/media1.mp4");
  opc::remove_part_bytes(untyped, "/ppt/media/media1.mp4");
  opc::set_part_bytes(untyped, "/ppt/media/media1.zz9", bytes);
  for (auto& rel : opc::part_relationships_mut(untyped, slide)->relationships) {
    if (rel.target == "../media/media1.mp4") rel.target = "../media/media1.zz9";
  }
  EXPECT_EQ(shown(inspect(untyped)),
            "inspect media failed: package part /ppt/media/media1.zz9 has no content type");

  opc::OpcPackage missing = *video;
  opc::remove_part_bytes(missing, "/ppt/media/media1.mp4");
  EXPECT_EQ(shown(inspect(missing)), "package part is missing: /ppt/media/media1.mp4");

  // Ids compare exactly: a relationship id in another case is not found.
  opc::OpcPackage recased = *video;
  std::string first_media_id;
  for (auto& rel : opc::part_relationships_mut(recased, slide)->relationships) {
    if (rel.rel_type == kMediaRelType) {
      first_media_id = rel.id;
      rel.id = "RID" + rel.id.substr(3);
    }
  }
  EXPECT_EQ(shown(inspect(recased)),
            slide + ": relationship " + first_media_id + " is missing");
}

TEST(MediaSource, Checks) {
  const std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypmp42";
  struct Case {
    MediaSource source;
    std::string result;
  };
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
