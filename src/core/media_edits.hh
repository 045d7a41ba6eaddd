// Editing the movies and sounds of a slide: removing a media picture with
// the media only it used, pointing one at new media, and adding a new one
// that plays on click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/media_source.hh"
#include "core/owned_references.hh"
#include "core/presentation.hh"
#include "opc/relationships.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// The relationship ids the picture's media attachment names, in the order
// p14:media ids, the a:videoFile/a:audioFile id, the attachment's own
// reference; each once. The poster's blip id is not among them.
[[nodiscard]] std::vector<std::string> media_relationship_ids(const pml::PictureShape& picture);

// Every relationship id the slide's XML names, as its model writes it now.
[[nodiscard]] Result<RelationshipIdSet> inspect_media_references(const Presentation& p, uint64_t slide);

// A copy of the relationship of each id, in the order given;
// MissingRelationship for the first id `set` lacks.
[[nodiscard]] Result<std::vector<opc::Relationship>> resolve_media_relationships(
    const std::vector<std::string>& ids, const opc::RelationshipSet& set, std::string_view slide_part);

// Removes the top-level media picture `shape_id` of the slide, its playback
// from the slide's timing, and the media relationships and parts nothing
// uses any more. Other animations naming the picture stay. `p` changes only
// when everything succeeds.
[[nodiscard]] Result<void> remove_media_core(Presentation& p, uint64_t slide, uint32_t shape_id);

// Points the top-level media picture `shape_id` at new media: its kind,
// poster, name, frame and timing stay. The old media goes when nothing else
// uses it. Always commits on success, also when the media is the same.
[[nodiscard]] Result<void> replace_media_core(Presentation& p, uint64_t slide, uint32_t shape_id,
                                              const MediaSource& source);

struct MediaPoster {
  std::string bytes;
  std::string file_name;
};

struct MediaPlaybackOptions {
  std::optional<uint64_t> trim_start_ms;
  std::optional<uint64_t> trim_end_ms;
  uint32_t volume = 100000;  // 0 to 100000
  bool looped = false;
  bool show_when_stopped = false;
  bool play_on_click = true;
};

// Adds a "Video {id}" or "Audio {id}" picture showing `poster` at the end of
// the slide's tree, with its media relationships (image, then video or
// audio, then 2007 media) and a click-to-play sequence in the slide's
// timing. The new picture as committed.
[[nodiscard]] Result<pml::ShapeElement> add_movie_core(Presentation& p, uint64_t slide, bool video,
                                                      const MediaSource& source, const MediaPoster& poster,
                                                      int64_t left, int64_t top, int64_t width, int64_t height,
                                                      const MediaPlaybackOptions& options);

}  // namespace quarn::core
