/*
 * Writes a Color as one DrawingML element whose name follows its kind, with transforms as children
 * in stored order and preserved tokens put back between them.
 */
#include "dml/color.hh"
#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

// Two uppercase digits per channel, high half first: (255, 128, 0) gives FF8000.
std::string hex_rgb(Rgb c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(6, '0');
  const std::uint8_t channels[3] = {c.r, c.g, c.b};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = kDigits[channels[i] >> 4];
    out[2 * i + 1] = kDigits[channels[i] & 15];
  }
  return out;
}

std::string_view element_name(ColorKind kind) {
  switch (kind) {
    case ColorKind::kSrgb: return "a:srgbClr";
    case ColorKind::kScheme: return "a:schemeClr";
    case ColorKind::kSystem: return "a:sysClr";
    case ColorKind::kPreset: return "a:prstClr";
  }
  // Reached only by a value outside the enumerators.
  return "a:srgbClr";
}

}  // namespace

void write_color(xml::Writer& w, const Color& c) {
  const std::string_view name = element_name(c.kind);
  w.start(name);
  if (c.kind == ColorKind::kSrgb) {
    w.attr("val", hex_rgb(c.rgb));
  } else {
    w.attr("val", c.val);
  }
  if (c.kind == ColorKind::kSystem && c.last_color) w.attr("lastClr", hex_rgb(*c.last_color));

  TokenSlots slots(c.opaque);
  for (std::size_t i = 0; i < c.transforms.size(); ++i) {
    // Tokens for position i go out ahead of transform i; those left over follow the last
    // transform.
    slots.write_at(w, static_cast<std::uint32_t>(i));
    const ColorTransform& t = c.transforms[i];
    std::string child = "a:";
    child += color_transform_name(t.kind);
    w.start(child);
    // Kinds without a value get no val, whatever number the transform holds.
    if (color_transform_has_value(t.kind)) w.attr("val", std::to_string(t.value));
    w.end(child);
  }
  slots.write_rest(w);
  w.end(name);  // an empty element when nothing was written inside
}

}  // namespace quarn::dml
