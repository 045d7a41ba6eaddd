// What plays on a slide: its top-level movie and sound pictures, where each
// one's media lives, and how the slide's timing plays it, with what is
// missing or not supported recorded beside each record instead of failing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "pml/media_timing.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

enum class MediaDiagnosticKind : uint8_t {
  kUnsupportedContentType = 0,  // text: the content type
  kMissingPlaybackTiming = 1,
  kUnsupportedPlaybackCommand = 2,  // text: the command
  kMissingPoster = 3,
};

// "unsupported_content_type", "missing_playback_timing", ...
[[nodiscard]] std::string_view media_diagnostic_name(MediaDiagnosticKind kind);

struct MediaDiagnostic {
  MediaDiagnosticKind kind{};
  std::optional<std::string> text;
  bool operator==(const MediaDiagnostic&) const = default;
};

// One movie or sound of a slide. Named apart from the media index's record,
// which describes a stored part rather than a picture that plays one.
struct SlideMediaRecord {
  std::optional<uint64_t> trim_start_ms;
  std::optional<uint64_t> trim_end_ms;
  uint32_t volume = 100000;
  bool looped = false;
  bool show_when_stopped = false;
  pml::PlaybackTrigger trigger = pml::PlaybackTrigger::OnClick;
  std::vector<MediaDiagnostic> diagnostics;
  // Internal media: the part and its content type; external: the target.
  std::optional<std::string> part_name;
  std::optional<std::string> content_type;
  std::optional<std::string> target;
  std::optional<std::string> poster_relationship_id;
  uint64_t slide_index = 0;
  uint32_t shape_id = 0;
  bool is_video = false;
};

inline constexpr std::string_view kMediaRelType =
    "http://schemas.microsoft.com/office/2007/relationships/media";
inline constexpr std::string_view kVideoRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/video";
inline constexpr std::string_view kAudioRelType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/audio";

// The records of the slide's top-level media pictures in document order
// (pictures inside groups are not listed). The first picture whose media
// cannot be found ends the inspection with its error.
[[nodiscard]] Result<std::vector<SlideMediaRecord>> inspect_slide_media(
    const std::vector<pml::ShapeElement>& shapes, std::string_view slide_part_name,
    const opc::OpcPackage& package, const pml::Timing* timing, uint64_t slide_index);

// The same for slide `slide_index` of the presentation.
[[nodiscard]] Result<std::vector<SlideMediaRecord>> inspect_slide_media(
    const Presentation& presentation, uint64_t slide_index);

}  // namespace quarn::core
