/*
 * Turns a picture fill into display items for one shape, and gives placeholder bullet images their
 * bytes. A fill is looked up by media key, its crop is checked, and the picture is laid out either
 * stretched over a target rectangle or as one repeating cell. Turning, clipping and fading are
 * then added as enclosing groups, so their order decides which coordinates each one works in.
 * Lengths are in points in the shape's own unrotated frame, with the origin at its top left
 * corner. Bad media or numbers come back as errors, which the optional variant turns into
 * diagnostics.
 */
#include "render/picture_fill.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "media/media_type.hh"

namespace quarn::render {

// FNV-1a over the bytes in 64 bits, with unsigned wraparound as part of the algorithm. Empty input
// gives the starting constant. The cast to uint8_t matters: where char is signed, a byte above
// 0x7f would otherwise be sign-extended and change the upper bits of the key.
uint64_t media_key(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= uint8_t(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

namespace {

using scene::DisplayItem;
using scene::GroupItem;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Shares of the width or height taken from each side, negative where the caller allows reaching
// outwards. While `active` is false, `uncropped` hands the target back untouched.
struct Crop {
  double l = 0, t = 0, r = 0, b = 0;
  bool active = false;
};

// Edges as fractions of the area, each at most 1 and at least `lowest`;
// opposite edges must leave some of the area between them.
RenderResult<Crop> checked_edges(const std::array<double, 4>& edges, uint64_t key, const char* reason,
                                 double lowest = 0) {
  // Has to come before the clamp, which would turn a positive infinity into a plausible 1 and,
  // with a lowest of -HUGE_VAL, let a negative infinity through.
  for (double v : edges) {
    if (!std::isfinite(v)) return std::unexpected(RenderError::invalid_picture_media(key, reason));
  }
  Crop c{std::clamp(edges[0], lowest, 1.0), std::clamp(edges[1], lowest, 1.0),
         std::clamp(edges[2], lowest, 1.0), std::clamp(edges[3], lowest, 1.0)};
  // Left 0.5 with right 0.5 is refused because nothing remains. This keeps the divisors in
  // `uncropped` above zero.
  if (!(c.l + c.r < 1) || !(c.t + c.b < 1)) {
    return std::unexpected(RenderError::invalid_picture_media(key, reason));
  }
  c.active = c.l != 0 || c.t != 0 || c.r != 0 || c.b != 0;
  return c;
}

// The whole image placed so that its uncropped part fills the target.
Rect uncropped(const Rect& target, const Crop& crop) {
  // With a target at x 0 of width 100 and a quarter cropped left and right, the whole image
  // becomes 200 wide at x -50, so its middle half covers 0 to 100. With -0.5 on both sides it
  // becomes 50 wide at x 25, leaving an empty margin.
  if (!crop.active) return target;
  const double w = target.w / (1 - crop.l - crop.r);
  const double h = target.h / (1 - crop.t - crop.b);
  return {target.x - crop.l * w, target.y - crop.t * h, w, h};
}

scene::ImageItem image(const MediaEntry& entry, const Rect& r, uint64_t key,
                       const std::optional<dml::DuotonePaint>& duotone) {
  return scene::ImageItem{entry.bytes, entry.format, r.x, r.y, r.w, r.h, key, duotone, std::nullopt};
}

GroupItem group_of(std::vector<DisplayItem> children) {
  GroupItem g;
  g.children = std::move(children);
  return g;
}

// The group has no transform of its own, so `r` is read in the same coordinates as the item.
DisplayItem clipped(DisplayItem item, const Rect& r) {
  GroupItem g = group_of({std::move(item)});
  g.clip = dml::rectangle_path(r.x, r.y, r.w, r.h);
  return g;
}

// Turned by −θ about the shape centre so the picture stands upright.
DisplayItem counter_rotated(std::vector<DisplayItem> items, const FillShape& shape) {
  const double theta = -shape.rotation * std::numbers::pi / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double cx = shape.width / 2;
  const double cy = shape.height / 2;
  GroupItem g = group_of(std::move(items));
  // The last two numbers keep the shape's centre fixed. For a 100 by 50 shape turned by 90
  // degrees, c is 0 and s is -1, giving offsets 25 and 75, and the centre (50, 25) maps to itself.
  g.transform = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  return g;
}

// For an upright picture this is the bounding box of the turned shape, so that the picture still
// covers it after `counter_rotated`. A 100 by 50 shape at 90 degrees gives x 25, y -25, width 50,
// height 100. Otherwise it is the shape's own box.
Rect fill_area(const FillShape& shape, bool upright) {
  if (!upright) return {0, 0, shape.width, shape.height};
  const double theta = shape.rotation * std::numbers::pi / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double cx = shape.width / 2;
  const double cy = shape.height / 2;
  // Starting from infinities lets the first corner set all four bounds.
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{shape.width, 0.0},
                               std::pair{shape.width, shape.height}, std::pair{0.0, shape.height}}) {
    const double x = px - cx;
    const double y = py - cy;
    const double rx = cx + x * c - y * s;
    const double ry = cy + x * s + y * c;
    x0 = std::min(x0, rx);
    y0 = std::min(y0, ry);
    x1 = std::max(x1, rx);
    y1 = std::max(y1, ry);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

DisplayItem clipped_to_shape(std::vector<DisplayItem> items, const FillShape& shape) {
  GroupItem g = group_of(std::move(items));
  if (shape.plain_rectangle) {
    g.clip = dml::rectangle_path(0, 0, shape.width, shape.height);
  } else {
    // All paths are joined into one clip, so a single fill rule, that of the first path, governs
    // them together. Clipping by each path in turn would leave only their intersection.
    dml::ScenePath clip;
    if (!shape.paths.empty()) clip.fill_rule = shape.paths.front().fill_rule;
    for (const auto& path : shape.paths) {
      clip.segments.insert(clip.segments.end(), path.segments.begin(), path.segments.end());
    }
    g.clip = std::move(clip);
  }
  return g;
}

}  // namespace

// Fails without a result when the media is missing or a crop, size or tile position is unusable.
// The optional crop and fill rectangle are validated only when present.
RenderResult<DisplayItem> render_picture_fill(const MediaMap& media, const FillShape& shape,
                                              const PictureFill& fill) {
  const uint64_t key = fill.media_key;
  const auto found = media.find(key);
  if (found == media.end()) return std::unexpected(RenderError::missing_picture_media(key));
  const MediaEntry& entry = found->second;

  Crop crop;
  if (fill.source_crop) {
    // A negative edge reaches past the picture: the picture takes less than
    // the whole target, and the part of the source beyond it stays empty.
    auto checked = checked_edges(*fill.source_crop, key, "source crop", -HUGE_VAL);
    if (!checked) return std::unexpected(std::move(checked.error()));
    crop = *checked;
  }
  // A rotation of exactly 0 needs no counter-turn, which spares the extra group and the bounding
  // box.
  const bool upright = !fill.rotate_with_shape && shape.rotation != 0;
  const Rect area = fill_area(shape, upright);

  // Bytes in no picture format give no size to tile by, and no back-end
  // draws them: such a tiled fill is laid as a stretched one, so that the
  // page's picture diagnostics name its part as they do there.
  const bool lay_tiles =
      fill.mode == PictureFillMode::Tile && media::sniff_image_type(entry.bytes.view()).has_value();
  DisplayItem result;
  if (!lay_tiles) {
    Rect target = area;
    bool outset = false;
    if (fill.fill_rect) {
      // Negative edges are outsets: the picture stretches past the shape,
      // which crops it.
      auto edges = checked_edges(*fill.fill_rect, key, "stretch fill rectangle", -HUGE_VAL);
      if (!edges) return std::unexpected(std::move(edges.error()));
      if (edges->active) {
        // Edges are shares of the area, not of the picture. On an area 200 wide at x 0, -0.1 on
        // both sides gives x -20 and width 240.
        target = {area.x + edges->l * area.w, area.y + edges->t * area.h,
                  (1 - edges->l - edges->r) * area.w, (1 - edges->t - edges->b) * area.h};
        // Finite edges can still overflow here, since they have no lower limit.
        for (double v : {target.x, target.y, target.w, target.h}) {
          if (!std::isfinite(v)) {
            return std::unexpected(RenderError::invalid_picture_media(key, "stretch fill rectangle"));
          }
        }
      }
      outset = edges->l < 0 || edges->t < 0 || edges->r < 0 || edges->b < 0;
    }
    // The item carries the whole picture, enlarged when cropped, so the cropped parts must be
    // hidden by a clip to the target.
    result = image(entry, uncropped(target, crop), key, fill.duotone);
    if (upright) result = counter_rotated({std::move(result)}, shape);
    if (crop.active) result = clipped(std::move(result), target);
    // An unturned plain rectangle without outsets already contains the target, so it can do
    // without this clip.
    if (!shape.plain_rectangle || upright || outset) {
      std::vector<DisplayItem> one;
      one.push_back(std::move(result));
      result = clipped_to_shape(std::move(one), shape);
    }
  } else {
    const auto info = media::image_pixel_size(entry.bytes.view());
    if (!info) {
      return std::unexpected(
          RenderError::invalid_picture_media(key, "tile image metadata is unavailable"));
    }
    double dpi_x = 96;
    double dpi_y = 96;
    auto usable_dpi = [](std::optional<double> d) { return d && std::isfinite(*d) && *d > 0; };
    // A declared DPI holds for both axes and is an error when unusable. A bad DPI read from the
    // image is merely ignored, each axis falling back to 96 on its own.
    if (fill.declared_dpi) {
      if (!usable_dpi(fill.declared_dpi)) {
        return std::unexpected(RenderError::invalid_picture_media(
            key, "declared picture DPI is not finite and positive"));
      }
      dpi_x = dpi_y = *fill.declared_dpi;
    } else {
      if (usable_dpi(info->dpi_x)) dpi_x = *info->dpi_x;
      if (usable_dpi(info->dpi_y)) dpi_y = *info->dpi_y;
    }
    // Size in EMU, 914400 to the inch; 192 pixels at 96 DPI make 1828800.
    const double native_w = double(info->width) * 914400 / dpi_x;
    const double native_h = double(info->height) * 914400 / dpi_y;
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!std::isfinite(native_w) || !std::isfinite(native_h) || native_w >= kTwo63 ||
        native_h >= kTwo63) {
      return std::unexpected(
          RenderError::invalid_picture_media(key, "picture DPI cannot produce a native size"));
    }
    // The size is cut to whole EMU before scaling, then divided by 12700 to give points: 1828800
    // at scale 1 is a 144 point tile.
    const double g = fill.tile_sx * std::trunc(native_w) / 12700;
    const double h = fill.tile_sy * std::trunc(native_h) / 12700;
    // Zero pixels or a zero or negative scale end here, before the divisions by `g` and `h` below.
    if (!std::isfinite(g) || !(g > 0) || !std::isfinite(h) || !(h > 0) ||
        !std::isfinite(fill.tile_tx) || !std::isfinite(fill.tile_ty)) {
      return std::unexpected(RenderError::invalid_picture_media(
          key, "tile size or translation is not finite and positive"));
    }
    const double w = shape.width;
    const double sh = shape.height;
    // Alignment is taken from the shape's own box, while the first tile is sought from the edge of
    // `area`, which is larger or shifted for an upright picture.
    const auto [ax, ay] = scene::tile_alignment_origin(fill.tile_alignment, w, sh, g, h);
    const double anchor_x = fill.tile_tx + ax;
    const double anchor_y = fill.tile_ty + ay;
    const double lx = scene::first_tile_edge(area.x, anchor_x, g);
    const double ly = scene::first_tile_edge(area.y, anchor_y, h);
    if (!std::isfinite(lx) || !std::isfinite(ly)) {
      return std::unexpected(RenderError::invalid_picture_media(key, "tile origin is not finite"));
    }
    // The distance from the anchor in whole tiles decides which tiles are mirrored, so mirroring
    // follows the anchor rather than the area's edge. With an anchor at 0 and tiles 40 wide, a
    // first edge at -80 is tile -2.
    const auto column0 = scene::tile_phase((lx - anchor_x) / g);
    const auto row0 = scene::tile_phase((ly - anchor_y) / h);
    if (!column0 || !row0) {
      return std::unexpected(RenderError::invalid_picture_media(
          key, "tile translation cannot preserve flip phase"));
    }
    // One picture repeated over the area, whatever the number of tiles it
    // makes: both back-ends draw it as a repeating pattern of one cell.
    const bool flip_x = fill.tile_flip == 1 || fill.tile_flip == 3;
    // A value of 3 mirrors on both axes; values other than 1, 2 and 3 mirror on neither.
    const bool flip_y = fill.tile_flip == 2 || fill.tile_flip == 3;
    const Rect cell{scene::unmirrored_tile_edge(lx, *column0, g, flip_x),
                    scene::unmirrored_tile_edge(ly, *row0, h, flip_y), g, h};
    scene::ImageItem tiled = image(entry, uncropped(cell, crop), key, fill.duotone);
    // The image rectangle may exceed the cell when cropped, so the cell is recorded separately,
    // along with the area to be covered.
    tiled.tiling = scene::ImageTiling{cell.x, cell.y, g, h, flip_x, flip_y, area.x, area.y, area.w, area.h};
    std::vector<DisplayItem> items;
    items.push_back(std::move(tiled));
    // The turn goes inside the shape clip, which must stay in the shape's own frame.
    if (upright) {
      std::vector<DisplayItem> turned;
      turned.push_back(counter_rotated(std::move(items), shape));
      items = std::move(turned);
    }
    result = clipped_to_shape(std::move(items), shape);
  }
  // Fading wraps the finished group, so it acts on the picture after clipping. Alpha of 1 or more
  // adds no group.
  if (fill.alpha < 1) {
    GroupItem faded = group_of({std::move(result)});
    faded.opacity = fill.alpha;
    result = std::move(faded);
  }
  return result;
}

RenderResult<std::optional<DisplayItem>> render_picture_if_present(const MediaMap& media,
                                                                const FillShape& shape,
                                                                const PictureFill& fill,
                                                                std::vector<std::string>& diagnostics) {
  auto drawn = render_picture_fill(media, shape, fill);
  if (drawn) return std::optional<DisplayItem>(std::move(*drawn));
  // A picture that cannot be drawn (no media, a crop that leaves nothing,
  // an image whose size does not read) is left out with its diagnostic:
  // the rest of the page still draws.
  const RenderErrorCode code = drawn.error().code;
  // Errors other than these two still stop the caller.
  if (code != RenderErrorCode::MissingPictureMedia && code != RenderErrorCode::InvalidPictureMedia) {
    return std::unexpected(std::move(drawn.error()));
  }
  diagnostics.push_back(drawn.error().display());
  return std::optional<DisplayItem>();
}

// Walks groups and item lists recursively and fills in images that have no bytes yet; images that
// already have them are left alone. A placeholder without media is erased, but a group stays even
// if it ends up empty.
void attach_bullet_pictures(std::vector<DisplayItem>& items, const MediaMap& media,
                            std::vector<std::string>& diagnostics) {
  std::erase_if(items, [&](DisplayItem& item) {
    if (auto* group = std::get_if<GroupItem>(&item)) {
      attach_bullet_pictures(group->children, media, diagnostics);
      return false;
    }
    if (auto* list = std::get_if<scene::ItemList>(&item)) {
      attach_bullet_pictures(list->children, media, diagnostics);
      return false;
    }
    auto* image = std::get_if<scene::ImageItem>(&item);
    if (image == nullptr || !image->bytes.empty()) return false;
    // An empty part is attached like any other: the back-ends leave it out
    // and the page's picture diagnostics name it, as they name one byte.
    auto found = media.find(image->media_key);
    if (found == media.end()) {
      // The text holds the key, so several bullets sharing one missing picture give a single note.
      std::string note = "missing picture bullet media " + std::to_string(image->media_key);
      if (std::ranges::find(diagnostics, note) == diagnostics.end()) diagnostics.push_back(std::move(note));
      return true;
    }
    image->bytes = found->second.bytes;
    image->format = found->second.format;
    // Without a readable, nonzero size the picture keeps the placeholder's box, and the division
    // below is avoided.
    if (auto info = media::image_pixel_size(image->bytes.view()); info && info->width > 0 && info->height > 0) {
      const double aspect = double(info->width) / double(info->height);
      // The placeholder's height serves as the side of a square box, and the longer side of the
      // picture fills it. In a box of 10, a 200 by 100 picture becomes 5 high and moves down 2.5;
      // a 50 by 100 one becomes 5 wide and moves right 2.5.
      const double box = image->height;
      if (aspect > 1) {
        image->height = box / aspect;
        image->y += (box - image->height) / 2;
      } else {
        image->width = box * aspect;
        image->x += (box - image->width) / 2;
      }
    }
    return false;
  });
}

}  // namespace quarn::render
