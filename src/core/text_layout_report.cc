/*
 * Builds and renders the deck once, keeping text frames as it goes, then turns the kept frames
 * into lines and boxes in page coordinates. At width factor 1 the lines kept from the render can
 * be taken over; otherwise a frame is laid out anew with the font database the render returned.
 * That database also holds the trace from which a new layout's notes are read, so frames are
 * handled one after another and the trace is cleared before each new layout. The first frame that
 * fails ends the whole report with its error.
 */
#include "core/text_layout_report.hh"

#include <charconv>
#include <cmath>
#include <utility>
#include <variant>

#include "core/build.hh"
#include "render/text_fit.hh"
#include "text/trace.hh"
#include "text/unicode.hh"

namespace quarn::core {

namespace {

PresentationError text_layout_report_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

// Empty text counts as white space. The loop has no increment because next_char moves i past the
// character it reads.
bool white_space_only(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (!text::is_white_space(text::next_char(text, i))) return false;
  }
  return true;
}

// A stored scale is reported as normal, just like shrinking on overflow. The return after the
// switch covers a tag outside the named values.
uint8_t resolved_mode(const scene::AutofitPolicy& autofit) {
  using Tag = scene::AutofitPolicy::Tag;
  switch (autofit.tag) {
    case Tag::ShrinkOnOverflow:
    case Tag::StoredScale: return 1;
    case Tag::Shape: return 2;
    case Tag::None: return 0;
  }
  return 0;
}

// Lays one kept node out and places it on the page; nothing when the frame
// holds no visible line.
Result<std::optional<TextFrameLayout>> layout_kept_node(const KeptTextNode& kept,
                                                        text::FontDatabase& fonts,
                                                        uint64_t slide_index, double width_factor,
                                                        bool reuse_render) {
  const scene::SceneNode& node = kept.node;
  const auto& body = std::get<scene::TextFrameInput>(node.content);
  const double w = node.extent[0];
  const double h = node.extent[1];
  // At factor 1 the render has laid this frame out already, the same way.
  const render::RenderedTextFrame* laid = reuse_render && width_factor == 1 && kept.rendered ? &*kept.rendered : nullptr;
  // Owns a new layout when one is made. laid points either here or into the kept node, so this
  // must stay in scope for every read through laid below.
  std::optional<render::RenderedTextFrame> fresh;
  if (laid == nullptr) {
    text::reset_font_trace(fonts);
    // The rectangle is relative to the shape's corner, not the page; a shape with no text
    // rectangle of its own offers its full extent.
    render::FrameRect rect{0, 0, w, h};
    if (node.geometry.text_rectangle) {
      const auto& r = *node.geometry.text_rectangle;
      rect = {r[0], r[1], r[2], r[3]};
    }
    const std::vector<uint8_t>* directions =
        kept.paragraph_flags.empty() ? nullptr : &kept.paragraph_flags[0];
    // slide_index counts from 0 while the layout call and the error text count from 1, so index 0
    // is passed and reported as slide 1.
    auto placed = render::layout_shape_text(rect, body, fonts, slide_index + 1, directions, width_factor);
    if (!placed) {
      return std::unexpected(text_layout_report_render_failure(
          "slide " + std::to_string(slide_index + 1) + ", shape id " +
          (kept.shape_id ? std::to_string(*kept.shape_id) : std::string("unknown")) + ": " +
          placed.error().display()));
    }
    // The frame's own notes: its shaping diagnostics, then what the trace,
    // reset above, recorded while it was laid out.
    std::vector<std::string> notes = std::move(placed->layout.diagnostics);
    for (const std::string& note : fonts.trace.approximation_notes) notes.push_back(note);
    fresh = render::RenderedTextFrame{placed->frame, std::move(placed->layout), std::move(notes)};
    laid = &*fresh;
  }
  const render::LaidOutText& layout = laid->layout;
  bool visible = false;
  for (const render::TextLine& line : layout.lines) {
    if (!white_space_only(line.text)) {
      visible = true;
      break;
    }
  }
  if (!visible) return std::nullopt;

  // The frame map moves the shape's own box so that its centre lands where
  // the page draws it; the box itself stays unrotated.
  const double cx = node.offset[0] + w / 2;
  const double cy = node.offset[1] + h / 2;
  const double* f = node.frame;
  // With offset (10, 20), size 100 by 50 and a frame map that only shifts x by 5, the centre (60,
  // 45) lands on (65, 45), so dx = 65 - 60 + 10 = 15 and dy = 20. A turn about the centre leaves
  // the centre in place, and dx and dy then equal the offset.
  const double dx = f[0] * cx + f[2] * cy + f[4] - cx + node.offset[0];
  const double dy = f[1] * cx + f[3] * cy + f[5] - cy + node.offset[1];

  TextFrameLayout out;
  out.lines.reserve(layout.lines.size());
  for (const render::TextLine& line : layout.lines) {
    // Line positions are relative to the shape's corner, so they are only shifted; widths, heights
    // and font sizes do not take part in the frame map.
    out.lines.push_back(TextLineLayout{line.text, line.paragraph,
                                       LayoutBox{line.x + dx, line.top + dy, line.width, line.height},
                                       line.baseline + dy, line.max_font_size});
  }
  out.frame = {dx, dy, w, h};
  const render::FrameRect& usable = laid->frame;
  out.usable = {usable.x + dx, usable.y + dy, usable.width, usable.height};
  out.font_scale = layout.font_scale;
  out.height = layout.text_height;
  // Text may exceed the usable height by up to kFitTolerance before it counts as overflow. A
  // failed width fit counts whatever the height.
  out.overflow = usable.height + render::kFitTolerance < layout.text_height || !layout.width_fits;
  // Copied rather than moved, since laid may point into the kept node, which is const here.
  out.diagnostics = laid->diagnostics;
  out.name = kept.name;
  out.shape_id = kept.shape_id;
  out.slide_index = slide_index;
  out.autofit = resolved_mode(body.autofit);
  return out;
}

}  // namespace

const char* autofit_mode_name(uint8_t mode) {
  switch (mode) {
    case 1: return "normal";
    case 2: return "shape";
    default: return "none";
  }
}

std::string shortest_decimal(double value) {
  // Handled ahead of to_chars, which has its own spelling for values that are not finite.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Without a precision argument to_chars writes the shortest text that reads back exactly. That
  // is at most 24 characters for a double, as in -2.2250738585072014e-308, so the buffer cannot
  // run out and the error code needs no check.
  char buffer[64];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, done.ptr);
}

Result<std::vector<TextFrameLayout>> deck_text_layout(const Presentation& presentation,
                                                      double width_factor,
                                                      std::span<const BorrowedFont> fonts) {
  return deck_text_layout(presentation, width_factor, own_font_input_pairs(fonts));
}

Result<std::vector<TextFrameLayout>> deck_text_layout(const Presentation& presentation,
                                                      double width_factor,
                                                      std::vector<text::FontInput> fonts) {
  return deck_text_layout(presentation, width_factor, std::move(fonts), true);
}

Result<std::vector<TextFrameLayout>> deck_text_layout(const Presentation& presentation,
                                                      double width_factor,
                                                      std::vector<text::FontInput> fonts,
                                                      bool reuse_render) {
  // Refuses NaN, both infinities, zero and negative factors before the deck is built and rendered,
  // so a bad argument costs no work.
  if (!std::isfinite(width_factor) || !(width_factor > 0)) {
    return std::unexpected(text_layout_report_render_failure(
        "text layout width factor must be finite and positive, found " +
        shortest_decimal(width_factor)));
  }
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  // Filled by render_deck. The outer index is the slide index, which the loop below hands on to
  // each frame.
  KeptTextPages pages;
  auto rendered = render_deck(*package, fonts, &pages);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  std::vector<TextFrameLayout> out;
  for (size_t i = 0; i < pages.size(); ++i) {
    for (const KeptTextNode& kept : pages[i]) {
      auto frame = layout_kept_node(kept, rendered->fonts, i, width_factor, reuse_render);
      if (!frame) return std::unexpected(std::move(frame.error()));
      // Frames without visible text leave no gap in the result, so a position in it does not tell
      // the slide; slide_index in each entry does.
      if (*frame) out.push_back(std::move(**frame));
    }
  }
  return out;
}

}  // namespace quarn::core
