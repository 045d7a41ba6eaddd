/*
 * Turns a line model into XML in one forward pass: start tag, attributes, then fill, dash, join,
 * head end and tail end. Between these children a TokenSlots cursor puts preserved tokens back, so
 * slot numbers must rise in the order the children are written. Width and fill kind are checked
 * before any output, but dash and join values are checked midway, so after an error the writer may
 * hold an unfinished element and its output must be discarded. fmt_line_error turns the same error
 * type into text.
 */
#include <array>

#include "dml/fill_attributes.hh"
#include "dml/line.hh"
#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

// These tables are indexed by the numeric value of their enums, so both sides must keep the same
// order; a reordering would compile and write wrong names.
constexpr std::array<std::string_view, 11> kDashNames = {
    "solid",   "dot",        "sysDot",    "dash",         "sysDash",      "lgDash",
    "dashDot", "sysDashDot", "lgDashDot", "lgDashDotDot", "sysDashDotDot"};
constexpr std::array<std::string_view, 6> kEndTypeNames = {"none",    "triangle", "stealth",
                                                           "diamond", "oval",     "arrow"};
constexpr std::array<std::string_view, 3> kEndSizeNames = {"sm", "med", "lg"};
constexpr std::array<std::string_view, 3> kCapNames = {"rnd", "sq", "flat"};
constexpr std::array<std::string_view, 3> kJoinNames = {"a:round", "a:bevel", "a:miter"};

std::expected<void, LineError> write_dash(xml::Writer& w, const LineDash& dash) {
  if (const auto* preset = std::get_if<PresetDash>(&dash)) {
    w.start("a:prstDash");
    w.attr("val", kDashNames[static_cast<std::size_t>(preset->value)]);
    write_all_tokens(w, preset->tokens);
    w.end("a:prstDash");
    return {};
  }
  const auto& custom = std::get<CustomDash>(dash);
  w.start("a:custDash");
  TokenSlots slots(custom.tokens);
  for (std::size_t k = 0; k < custom.stops.size(); ++k) {
    // A token at position k goes before stop k: with two stops, position 1 lands between them, and
    // position 2 is left for write_rest below.
    slots.write_at(w, static_cast<std::uint32_t>(k));
    const DashStop& stop = custom.stops[k];
    if (auto ok = require_positive_line_value("ds", "d", stop.d); !ok) return ok;
    if (auto ok = require_positive_line_value("ds", "sp", stop.sp); !ok) return ok;
    w.start("a:ds");
    w.attr("d", format_i32(stop.d));
    w.attr("sp", format_i32(stop.sp));
    write_all_tokens(w, stop.tokens);
    w.end("a:ds");
  }
  slots.write_rest(w);
  w.end("a:custDash");
  return {};
}

std::expected<void, LineError> write_join(xml::Writer& w, const LineJoin& join) {
  const std::string_view name = kJoinNames[static_cast<std::size_t>(join.kind)];
  w.start(name);
  // A limit held by a round or bevel join is neither checked nor written.
  if (join.kind == LineJoinKind::kMiter && join.lim) {
    if (auto ok = require_positive_line_value("miter", "lim", *join.lim); !ok) return ok;
    w.attr("lim", format_i32(*join.lim));
  }
  write_all_tokens(w, join.tokens);
  w.end(name);
  return {};
}

}  // namespace

void write_line_end(xml::Writer& w, std::string_view name, const LineEnd& end) {
  w.start(name);
  if (end.type) w.attr("type", kEndTypeNames[static_cast<std::size_t>(*end.type)]);
  if (end.w) w.attr("w", kEndSizeNames[static_cast<std::size_t>(*end.w)]);
  if (end.len) w.attr("len", kEndSizeNames[static_cast<std::size_t>(*end.len)]);
  write_all_tokens(w, end.tokens);
  w.end(name);
}

std::expected<void, LineError> write_line_properties(xml::Writer& w, const LineProperties& line,
                                                     std::string_view name) {
  if (line.w && *line.w > kMaxLineWidth) {
    LineError e;
    e.kind = LineError::Kind::kWidthOutOfRange;
    e.width = *line.w;
    return std::unexpected(std::move(e));
  }
  // The fill variant can hold a picture fill, but a:ln does not allow one. Refusing it before
  // w.start leaves the writer untouched.
  if (line.fill && std::holds_alternative<BlipFill>(*line.fill)) {
    LineError e;
    e.kind = LineError::Kind::kUnexpectedElement;
    e.element = "a:blipFill";
    return std::unexpected(std::move(e));
  }
  w.start(name);
  if (line.w) w.attr("w", std::to_string(*line.w));
  if (line.cap) w.attr("cap", kCapNames[static_cast<std::size_t>(*line.cap)]);
  // These follow the typed attributes and must not repeat w or cap, since XML forbids the same
  // attribute twice on one tag.
  for (const AttributePair& p : line.attributes) w.attr(p.name, p.value);
  TokenSlots slots(line.tokens);
  // The slot calls run even when the typed child is absent, so tokens keep their place: one at
  // position 2 follows the dash and precedes the join, or precedes the head end if there is no
  // join.
  slots.write_at(w, 0);
  if (line.fill) {
    if (auto ok = write_fill(w, *line.fill); !ok) return std::unexpected(LineError(ok.error()));
  }
  slots.write_at(w, 1);
  if (line.dash) {
    if (auto ok = write_dash(w, *line.dash); !ok) return ok;
  }
  slots.write_at(w, 2);
  if (line.join) {
    if (auto ok = write_join(w, *line.join); !ok) return ok;
  }
  slots.write_at(w, 3);
  if (line.head_end) write_line_end(w, "a:headEnd", *line.head_end);
  slots.write_at(w, 4);
  if (line.tail_end) write_line_end(w, "a:tailEnd", *line.tail_end);
  // Takes tokens at position 5 or higher, which belong after the tail end.
  slots.write_rest(w);
  w.end(name);
  return {};
}

std::string fmt_line_error(const LineError& e) {
  using K = LineError::Kind;
  // A kXml or kFill error that lacks its nested error gives an empty string.
  switch (e.kind) {
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kFill: return e.fill ? fmt_fill_error(*e.fill) : std::string();
    case K::kUnexpectedElement: return "unexpected DrawingML line element: " + e.element;
    case K::kMissingAttribute: return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kInvalidAttribute:
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
    case K::kWidthOutOfRange:
      return "DrawingML line width is outside 0 to " + std::to_string(kMaxLineWidth) + ": " +
             std::to_string(e.width);
  }
  return {};
}

}  // namespace quarn::dml
