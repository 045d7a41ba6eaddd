/*
 * Turns a Fill into DrawingML text, choosing the element by the variant's alternative. Typed
 * children go out in a fixed order, and preserved tokens are put back between them through
 * numbered slots, so the calls on one TokenSlots run in ascending order and finish with
 * write_rest. Optional attributes and children that are absent are not written. Gradient stop
 * positions are checked while writing, so an error can come after part of the element is already
 * in the writer.
 */
#include "dml/fill.hh"
#include "dml/fill_attributes.hh"
#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

std::string_view fill_writer_bool_text(bool v) { return v ? "1" : "0"; }

// Elements that are always written with a start and an end tag, even with
// nothing inside: raw_span of nothing closes the pending start tag.
void force_open(xml::Writer& w) { w.raw_span({}); }

// The caller starts and ends the surrounding element; this fills only its inside. With no color,
// just the preserved tokens are written.
void write_color_wrapper_content(xml::Writer& w, const std::optional<Color>& color,
                                 const OpaqueTokens& tokens) {
  TokenSlots slots(tokens);
  slots.write_at(w, 0);
  if (color) write_color(w, *color);
  slots.write_rest(w);
}

// Slot 0 lies before the stop list, 1 between it and the shade, 2 between the shade and
// a:tileRect; the rest follows the last typed child. The slot calls run even when the typed child
// beside them is absent, so its neighbours' tokens keep their place.
FillResult<void> write_gradient(xml::Writer& w, const GradientFill& g) {
  w.start("a:gradFill");
  if (g.flip) w.attr("flip", *g.flip);
  if (g.rot_with_shape) w.attr("rotWithShape", fill_writer_bool_text(*g.rot_with_shape));
  TokenSlots slots(g.opaque);
  slots.write_at(w, 0);
  // Preserved children alone are enough to keep the list element.
  if (!g.stops.empty() || !g.stop_list_opaque.empty()) {
    w.start("a:gsLst");
    force_open(w);
    TokenSlots stop_slots(g.stop_list_opaque);
    for (std::size_t k = 0; k < g.stops.size(); ++k) {
      // Position k means before stop k. With two stops, the loop handles positions 0 and 1, and
      // write_rest takes a token at 2, after the last stop.
      stop_slots.write_at(w, static_cast<std::uint32_t>(k));
      const GradientStopSpec& stop = g.stops[k];
      // Both ends are allowed: 0 and 100000 pass, -1 and 100001 fail. The return leaves a:gradFill
      // and a:gsLst started but not ended, so the output is unusable after an error.
      if (stop.pos < 0 || stop.pos > 100000) {
        return std::unexpected(FillError::stop_out_of_range(stop.pos));
      }
      w.start("a:gs");
      w.attr("pos", format_i32(stop.pos));
      write_color_wrapper_content(w, stop.color, stop.opaque);
      w.end("a:gs");
    }
    stop_slots.write_rest(w);
    w.end("a:gsLst");
  }
  slots.write_at(w, 1);
  if (g.shade) {
    if (const auto* lin = std::get_if<LinearShade>(&*g.shade)) {
      w.start("a:lin");
      // The attribute is omitted only while the angle is both marked absent and still 0. An angle
      // later set to 60000 is written even if ang_absent stayed true.
      if (!(lin->ang_absent && lin->ang == 0)) w.attr("ang", format_i32(lin->ang));
      if (lin->scaled) w.attr("scaled", fill_writer_bool_text(*lin->scaled));
      write_all_tokens(w, lin->opaque);
      w.end("a:lin");
    } else {
      const auto& path = std::get<PathShade>(*g.shade);
      w.start("a:path");
      if (!(path.path_absent && path.path == GradientPathKind::kRect)) {
        // Indexed by the enum's numeric value, so the order must follow GradientPathKind and a new
        // kind needs an entry here.
        static constexpr std::string_view kNames[] = {"shape", "circle", "rect"};
        w.attr("path", kNames[static_cast<int>(path.path)]);
      }
      TokenSlots path_slots(path.opaque);
      path_slots.write_at(w, 0);
      if (path.fill_to_rect) write_relative_rect(w, "a:fillToRect", *path.fill_to_rect);
      path_slots.write_rest(w);
      w.end("a:path");
    }
  }
  slots.write_at(w, 2);
  if (g.tile_rect) write_relative_rect(w, "a:tileRect", *g.tile_rect);
  slots.write_rest(w);
  w.end("a:gradFill");
  return {};
}

void write_pattern(xml::Writer& w, const PatternFill& p) {
  w.start("a:pattFill");
  if (p.prst) w.attr("prst", *p.prst);
  TokenSlots slots(p.opaque);
  slots.write_at(w, 0);
  if (p.fg || !p.fg_opaque.empty()) {
    w.start("a:fgClr");
    force_open(w);
    write_color_wrapper_content(w, p.fg, p.fg_opaque);
    w.end("a:fgClr");
  }
  slots.write_at(w, 1);
  if (p.bg || !p.bg_opaque.empty()) {
    w.start("a:bgClr");
    force_open(w);
    write_color_wrapper_content(w, p.bg, p.bg_opaque);
    w.end("a:bgClr");
  }
  slots.write_rest(w);
  w.end("a:pattFill");
}

}  // namespace

std::expected<void, FillError> write_fill(xml::Writer& w, const Fill& fill) {
  if (const auto* none = std::get_if<NoFill>(&fill)) {
    w.start("a:noFill");
    write_all_tokens(w, none->opaque);
    w.end("a:noFill");
    return {};
  }
  if (const auto* solid = std::get_if<SolidFill>(&fill)) {
    w.start("a:solidFill");
    write_color_wrapper_content(w, solid->color, solid->opaque);
    w.end("a:solidFill");
    return {};
  }
  if (const auto* g = std::get_if<GradientFill>(&fill)) return write_gradient(w, *g);
  if (const auto* p = std::get_if<PatternFill>(&fill)) {
    write_pattern(w, *p);
    return {};
  }
  // Reached when the four tests above fail; std::get would throw for any alternative other than
  // BlipFill.
  return write_blip_fill(w, "a:blipFill", std::get<BlipFill>(fill));
}

// The writer appends to a local string, so on error the partial text is dropped and the caller
// sees only the error.
std::expected<std::string, FillError> fill_to_xml(const Fill& fill) {
  std::string out;
  xml::Writer w(out);
  if (auto ok = write_fill(w, fill); !ok) return std::unexpected(ok.error());
  return out;
}

}  // namespace quarn::dml
