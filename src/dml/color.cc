/*
 * Holds the parts of the colour model that need no XML reader: looking up transform names,
 * comparing colours, parsing hexadecimal RGB and turning a ColorError into text. The functions
 * keep no state between calls. An error is a kind plus the fields that kind uses, and both
 * formatters switch on the kind to choose which fields to print, so a new kind needs a case in
 * each.
 */
#include "dml/color.hh"

#include <algorithm>

#include "opc/ascii_case.hh"

namespace quarn::dml {

// The index in the name table is cast straight to the enum, so the table and the enumerators must
// keep the same order. The match is exact, including case.
std::optional<ColorTransformKind> color_transform_kind_from_name(
    std::string_view local_name) {
  for (std::size_t i = 0; i < kColorTransformNames.size(); ++i) {
    if (kColorTransformNames[i] == local_name) {
      return static_cast<ColorTransformKind>(i);
    }
  }
  return std::nullopt;
}

// Fields the kind does not use are ignored: two sRGB colours with different val texts are still
// equal, and last_color counts for system colours alone. Transforms compare in order, so the same
// ones in another order make a different colour.
bool operator==(const Color& a, const Color& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ColorKind::kSrgb) {
    if (a.rgb != b.rgb) return false;
  } else if (a.val != b.val) {
    return false;
  }
  if (a.kind == ColorKind::kSystem && a.last_color != b.last_color) return false;
  return a.transforms == b.transforms && a.opaque == b.opaque;
}

namespace {

// Just quotes and backslashes are escaped; other characters, line breaks included, pass through
// unchanged.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

std::expected<Rgb, ColorError> parse_rgb_hex(std::string_view text) {
  auto fail = [&] {
    return std::unexpected(
        ColorError::with_text(ColorError::Kind::kInvalidRgb, std::string(text)));
  };
  // The length check comes first because the loop reads text[0] to text[5] without further checks.
  if (text.size() != 6) return fail();
  std::uint8_t channel[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = opc::hex_digit_value(text[2 * i]);
    const int lo = opc::hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return fail();
    // The first digit is the high half: "1F" gives 1 * 16 + 15 = 31.
    channel[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Rgb{channel[0], channel[1], channel[2]};
}

std::string fmt_color_error(const ColorError& e) {
  using K = ColorError::Kind;
  switch (e.kind) {
    case K::kXml:
      return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kInvalidRgb:
      return "DrawingML RGB colour must be exactly six hexadecimal digits: " + e.text;
    case K::kUnresolvedColor:
      return "no concrete colour is available for: " + e.text;
    case K::kMissingAttribute:
      return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kUnexpectedElement:
      return "unexpected DrawingML colour element: " + e.text;
    case K::kInvalidTransformValue:
      return "DrawingML " + e.element + " has invalid @val: " + e.value;
  }
  return {};
}

std::string debug_color_error(const ColorError& e) {
  using K = ColorError::Kind;
  std::string out;
  // Kinds with one payload print as a call, such as InvalidRgb("12"); those with two print named
  // fields in braces.
  auto tuple = [&](std::string_view name, std::string_view payload) {
    out.append(name);
    out += '(';
    append_quoted(out, payload);
    out += ')';
  };
  switch (e.kind) {
    case K::kXml:
      out = "Xml(";
      append_quoted(out, e.xml ? fmt_oxml_error(*e.xml) : std::string());
      out += ')';
      break;
    case K::kInvalidRgb: tuple("InvalidRgb", e.text); break;
    case K::kUnresolvedColor: tuple("UnresolvedColor", e.text); break;
    case K::kUnexpectedElement: tuple("UnexpectedElement", e.text); break;
    case K::kMissingAttribute:
      out = "MissingAttribute { element: ";
      append_quoted(out, e.element);
      out += ", attribute: ";
      append_quoted(out, e.attribute);
      out += " }";
      break;
    case K::kInvalidTransformValue:
      out = "InvalidTransformValue { element: ";
      append_quoted(out, e.element);
      out += ", value: ";
      append_quoted(out, e.value);
      out += " }";
      break;
  }
  return out;
}

}  // namespace quarn::dml
