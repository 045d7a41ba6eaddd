// Pixels of one rendered page: the display records painted with cairo onto
// an image at a chosen resolution. An item that cannot be drawn is left out
// and the walk goes on; a picture left out is noted for the caller to name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scene/display_list.hh"
#include "scene/page_notes.hh"
#include "text/font_database.hh"

namespace quarn::pdf {

// Premultiplied 8-bit RGBA, rows top to bottom.
struct Pixmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// ceil(points × dpi / 72), the product taken first so that a 960-point page
// at 150 dpi is 2000 pixels, not one more; 0 for what is not a size.
[[nodiscard]] uint64_t raster_extent(double points, double dpi);

// What one shadow of a group casts on a page drawn at some resolution:
// the shadow's alpha times the blurred coverage of the group's content,
// over whole pixels of that page, rows top to bottom. Nothing is cast
// (width 0) when the group draws nothing on the page.
struct ShadowMask {
  int64_t left = 0, top = 0;  // the mask's first pixel, in page pixels
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> alpha;
};

// Pixels as cairo keeps them: native-endian 32-bit words, premultiplied
// alpha in the top byte, then red, green, blue; rows `stride` bytes apart.
struct PixelView {
  const uint8_t* data = nullptr;
  size_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The decoded pictures of one render, shared by the painters that paint its
// pages, on one thread or side by side. Each picture (its bytes and
// duotone) is decoded once, at the largest size the pages planned so far
// draw it at, and taken down from that decode to each smaller size they
// draw it at, exactly as a decode at that size gives it; a JPEG is decoded
// once for each scale of its decoder those sizes need, four at most (see
// decode_picture), so that it too comes out as a decode for that size.
// Past `bytes` of decoded pixels the store starts again (a deck of many
// large photos must not hold them all at once).
class PictureStore {
 public:
  static constexpr size_t kBytes = size_t(256) << 20;
  explicit PictureStore(size_t bytes = kBytes);
  ~PictureStore();
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // Notes the sizes `page`, painted at `dpi`, draws its pictures at. A
  // painter notes each page it paints; a render of several pages notes
  // them all first.
  void plan(const scene::RenderedPage& page, double dpi);
  // The same for the silhouette of a group's shadows, as
  // PagePainter::shadow_masks paints it.
  void plan_shadows(const scene::GroupItem& group, const scene::ItemTransform& outer, double dpi);

  struct State;

 private:
  friend class PagePainter;
  std::unique_ptr<State> state_;
};

// Paints the pages of one export: the pixel buffer, the opened faces and
// their glyph outlines are kept from one page to the next, and the decoded
// pictures in `pictures`, its own store when none is given.
class PagePainter {
 public:
  explicit PagePainter(std::span<const text::FaceDescriptor> faces, std::shared_ptr<PictureStore> pictures = nullptr);

  ~PagePainter();
  PagePainter(const PagePainter&) = delete;
  PagePainter& operator=(const PagePainter&) = delete;

  // Nothing when the pixel size is 0 or too large; the pixels stay valid
  // until the next call. Each picture the page draws is drawn from about
  // the pixels the page shows of it (at most four to a page pixel along the
  // side it is shrunk least); one that cannot be drawn is left out and
  // noted in `notes`.
  [[nodiscard]] std::optional<PixelView> paint(const scene::RenderedPage& page, double dpi, bool transparent,
                                               scene::PageNoteSink notes = {});

  // The masks of the group's shadows, in order, on a page of
  // `page_width` x `page_height` points drawn at `dpi`, as `paint` casts
  // them. `outer` maps the coordinates the group is placed in onto the
  // page's.
  [[nodiscard]] std::vector<ShadowMask> shadow_masks(const scene::GroupItem& group,
                                                     const scene::ItemTransform& outer, double page_width,
                                                     double page_height, double dpi);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

[[nodiscard]] Pixmap pixmap_of(const PixelView& view);

// Nothing when the pixel size is 0 or too wide for one row's byte count.
[[nodiscard]] std::optional<Pixmap> render_page_pixmap(const scene::RenderedPage& page,
                                                       std::span<const text::FaceDescriptor> faces,
                                                       double dpi, bool transparent);

// The 8-bit value of one colour channel: clamped, scaled, truncated.
[[nodiscard]] uint8_t quantise_channel(double value);

}  // namespace quarn::pdf
