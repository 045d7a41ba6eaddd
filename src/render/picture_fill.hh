// A resolved picture fill drawn into one shape: the media looked up by
// key, placed by stretching (with crop and fill rectangle) or by tiling
// (with scale, alignment, offset and flips, one item repeated as a
// pattern however many tiles it makes), turned back upright when the
// picture does not rotate with the shape, clipped to the shape, and faded
// by its alpha. Every item refers to the media's one shared buffer. A
// tiled picture whose bytes are in no picture format is placed as a
// stretched one: nothing draws it, and the page's picture diagnostics name
// it by its part.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dml/path_scene.hh"
#include "pml/shared_bytes.hh"
#include "render/error.hh"
#include "scene/display_list.hh"

namespace quarn::render {

struct MediaEntry {
  pml::SharedBytes bytes;
  std::string format;  // the media's file extension
};
// Keyed by the FNV-1a hash of the bytes.
using MediaMap = std::unordered_map<uint64_t, MediaEntry>;

// 64-bit FNV-1a of the bytes: the key of a picture in the media map.
uint64_t media_key(std::string_view bytes);

enum class PictureFillMode : uint8_t { Stretch, Tile };

// Edges are l, t, r, b fractions.
struct PictureFill {
  std::optional<std::array<double, 4>> source_crop;
  PictureFillMode mode = PictureFillMode::Stretch;
  std::optional<std::array<double, 4>> fill_rect;
  double tile_tx = 0, tile_ty = 0;  // points
  double tile_sx = 1, tile_sy = 1;  // fractions
  uint8_t tile_alignment = 0;       // tl, t, tr, l, ctr, r, bl, b, br
  uint8_t tile_flip = 0;            // 0 none, 1 x, 2 y, 3 xy
  std::optional<double> declared_dpi;
  uint64_t media_key = 0;
  double alpha = 1;
  bool rotate_with_shape = true;
  std::optional<dml::DuotonePaint> duotone;
};

// The shape being filled, in its own coordinates.
struct FillShape {
  double width = 0;
  double height = 0;
  double rotation = 0;  // degrees, clockwise
  bool plain_rectangle = true;
  std::span<const dml::ScenePath> paths;
};

[[nodiscard]] RenderResult<scene::DisplayItem> render_picture_fill(const MediaMap& media,
                                                                   const FillShape& shape,
                                                                   const PictureFill& fill);

// As render_picture_fill, except that a picture whose media is missing,
// or whose crop, fill rectangle or image size leaves nothing to draw,
// draws nothing and adds the refusal's text to `diagnostics`: one fill
// does not cost the whole page.
[[nodiscard]] RenderResult<std::optional<scene::DisplayItem>> render_picture_if_present(
    const MediaMap& media, const FillShape& shape, const PictureFill& fill,
    std::vector<std::string>& diagnostics);

// Gives the picture-bullet images of laid-out text (`picture_bullet_item`)
// their media's bytes, each fitted into the centre of its box without
// distortion. One whose media is missing
// is left out, with a diagnostic.
void attach_bullet_pictures(std::vector<scene::DisplayItem>& items, const MediaMap& media,
                            std::vector<std::string>& diagnostics);

}  // namespace quarn::render
