/*
 * Reads colour elements into Color. read_color_element sorts the children into transforms and
 * opaque tokens and then lets color_from_start_tag interpret the tag, while read_color_for_import
 * goes directly to that last step. For scrgbClr and hslClr, read_kept_color computes an sRGB
 * equivalent from a kept fragment and answers with nothing instead of an error. The nested readers
 * and captures advance the reader they are given, so each child has to be consumed fully before
 * the next is asked for.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "dml/color.hh"
#include "dml/color_resolve.hh"

namespace quarn::dml {
namespace {

ColorError xml_error(OxmlError e) { return ColorError::from_xml(std::move(e)); }
ColorError xml_error(const xml::ReaderError& e) { return ColorError::from_xml(OxmlError(e)); }

// A percentage channel in thousandths of a percent, as a fraction in [0, 1];
// the strict form's "50%" reads too.
std::optional<double> kept_fraction(const xml::StartTag& tag, std::string_view name) {
  // The scale follows the notation: "50000" is 50000 / 100000 = 0.5 and "50%" is 50 / 100 = 0.5.
  // Values outside the range are clamped, so "120000" reads as 1, but a missing or unparsable one
  // gives nothing.
  auto raw = raw_attribute_by_local_name(tag, name);
  if (!raw) return std::nullopt;
  std::string_view text = *raw;
  double scale = 100000.0;
  if (text.ends_with('%')) {
    text.remove_suffix(1);
    scale = 100.0;
  }
  auto v = xml::parse_integer<std::int32_t>(text);
  if (!v) return std::nullopt;
  return std::clamp(*v / scale, 0.0, 1.0);
}

std::uint8_t channel_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// scRGB channels are linear light; sRGB's are gamma-encoded.
double encode_linear(double v) {
  // The sRGB transfer curve, straight near black and a power curve above. A linear 0.5 encodes to
  // about 0.735, which channel_byte turns into 188, where skipping this step would give a much
  // darker 128.
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

std::optional<Rgb> kept_rgb(const xml::StartTag& tag) {
  const std::string_view local = local_name(tag.name());
  if (local == "scrgbClr") {
    auto r = kept_fraction(tag, "r"), g = kept_fraction(tag, "g"), b = kept_fraction(tag, "b");
    // One unreadable channel voids the colour; no channel falls back to zero.
    if (!r || !g || !b) return std::nullopt;
    return Rgb{channel_byte(encode_linear(*r)), channel_byte(encode_linear(*g)),
               channel_byte(encode_linear(*b))};
  }
  if (local == "hslClr") {
    auto hue = raw_attribute_by_local_name(tag, "hue");
    if (!hue) return std::nullopt;
    auto turn = xml::parse_integer<std::int32_t>(*hue);
    auto sat = kept_fraction(tag, "sat"), lum = kept_fraction(tag, "lum");
    if (!turn || !sat || !lum) return std::nullopt;
    // The hue becomes a fraction of a full turn, so 10800000 gives 0.5. It is clamped, not
    // wrapped: anything above 21600000 counts as 1. The result goes to bytes without
    // encode_linear, unlike the scRGB branch.
    const RgbFraction c = hsl_to_rgb(std::clamp(*turn / 21600000.0, 0.0, 1.0), *sat, *lum);
    return Rgb{channel_byte(c.r), channel_byte(c.g), channel_byte(c.b)};
  }
  return std::nullopt;
}

}  // namespace

// A read error and the end of the fragment both give nothing. On success the reader stands just
// after the returned tag, which read_kept_color needs to walk the children.
std::optional<xml::Event> first_fragment_element(xml::Reader& reader) {
  auto ev = reader.next();
  while (ev && ev->kind != xml::EventKind::kEof && !ev->is_element()) ev = reader.next();
  if (!ev || !ev->is_element()) return std::nullopt;
  return *ev;
}

// All or nothing: a transform with a bad value or a missing closing tag discards the colour, even
// though its channels were read. Children that are not transforms are passed over.
std::optional<Color> read_kept_color(std::string_view fragment) {
  xml::Reader reader(fragment);
  auto start = first_fragment_element(reader);
  if (!start) return std::nullopt;
  auto rgb = kept_rgb(start->tag());
  if (!rgb) return std::nullopt;
  Color out = Color::srgb(*rgb);
  auto read = walk_child_elements<OxmlError>(
      reader, *start,
      [&](const xml::Event& ev) -> xml::Result<void> {
        auto transform = parse_color_transform_name(ev.tag());
        if (!transform) return std::unexpected(xml::invalid_value_error("kept colour transform"));
        if (*transform) out.transforms.push_back(**transform);
        // A child in the start form still has its content and end tag ahead of the reader.
        // Skipping them keeps nested elements from being taken for further transforms of the
        // colour.
        if (ev.kind == xml::EventKind::kStart) {
          xml::SubReader inner(reader, ev);
          if (!inner.skip()) return std::unexpected(xml::invalid_value_error("kept colour transform"));
        }
        return {};
      },
      [] { return xml::missing_element_error("closing kept colour"); });
  if (!read) return std::nullopt;
  return out;
}

std::optional<Color> color_or_kept(const std::optional<Color>& modelled, std::span<const OpaqueToken> tokens) {
  // A modelled colour wins outright. Otherwise the tokens are tried in order, and one that gives
  // no colour does not stop the search.
  if (modelled) return modelled;
  for (const OpaqueToken& token : tokens)
    if (auto c = read_kept_color(token.xml)) return c;
  return std::nullopt;
}

// The prefix plays no part in this test. The four names are the ones color_from_start_tag accepts,
// so a new colour element has to be added in both places.
bool is_modelled_color_tag(std::string_view qname) {
  const std::string_view local = local_name(qname);
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr" ||
         local == "prstClr";
}

// The text is returned undecoded: color_from_start_tag decodes it, while read_transform_value
// parses it as it stands.
std::expected<std::string_view, ColorError> require_val_attribute(
    const xml::StartTag& tag) {
  const auto val = raw_attribute_by_local_name(tag, "val");
  if (!val) {
    return std::unexpected(ColorError::missing_attribute(element_local_name(tag), "val"));
  }
  return *val;
}

// Any number that fits 32 bits is accepted; no range is checked per transform.
std::expected<std::int32_t, ColorError> read_transform_value(const xml::StartTag& tag) {
  auto raw = require_val_attribute(tag);
  if (!raw) return std::unexpected(raw.error());
  auto v = xml::parse_integer<std::int32_t>(*raw);
  if (!v) {
    return std::unexpected(ColorError::invalid_transform_value(
        element_local_name(tag), xml::lossy_utf8(*raw)));
  }
  return *v;
}

// There are three outcomes: an error for a transform with a missing or bad val, an empty optional
// for a name that is no transform, and the transform itself. Kinds without a value keep 0, and a
// val on them is ignored. The namespace is not checked here; read_color_element does that before
// it stores a transform.
std::expected<std::optional<ColorTransform>, ColorError> parse_color_transform_name(
    const xml::StartTag& tag) {
  const auto kind = color_transform_kind_from_name(local_name(tag.name()));
  if (!kind) return std::optional<ColorTransform>();
  ColorTransform t{*kind, 0};
  if (color_transform_has_value(*kind)) {
    auto v = read_transform_value(tag);
    if (!v) return std::unexpected(v.error());
    t.value = *v;
  }
  return std::optional<ColorTransform>(t);
}

std::expected<Color, ColorError> color_from_start_tag(const xml::StartTag& tag,
                                                      std::vector<ColorTransform> transforms,
                                                      std::vector<OpaqueToken> opaque) {
  // val is required before the name is looked at, so an unknown element without val is reported as
  // a missing attribute, not as an unexpected element.
  auto raw = require_val_attribute(tag);
  if (!raw) return std::unexpected(raw.error());
  // Stored decoded, so the writer's escaping does not escape a second time.
  auto decoded = decode_value(*raw);
  if (!decoded) return std::unexpected(xml_error(decoded.error()));

  const std::string_view local = local_name(tag.name());
  Color c;
  if (local == "srgbClr") {
    auto rgb = parse_rgb_hex(*decoded);
    if (!rgb) return std::unexpected(rgb.error());
    c.kind = ColorKind::kSrgb;
    c.rgb = *rgb;
  } else if (local == "schemeClr") {
    c.kind = ColorKind::kScheme;
    c.val = std::move(*decoded);
  } else if (local == "sysClr") {
    c.kind = ColorKind::kSystem;
    c.val = std::move(*decoded);
    // lastClr may be absent, which leaves last_color empty, but one that is present and not six
    // hexadecimal digits fails the whole colour.
    if (const auto last = decoded_attribute_by_local_name(tag, "lastClr")) {
      auto rgb = parse_rgb_hex(*last);
      if (!rgb) return std::unexpected(rgb.error());
      c.last_color = *rgb;
    }
  } else if (local == "prstClr") {
    c.kind = ColorKind::kPreset;
    c.val = std::move(*decoded);
  } else {
    return std::unexpected(ColorError::with_text(ColorError::Kind::kUnexpectedElement,
                                                 xml::lossy_utf8(tag.name())));
  }
  c.transforms = std::move(transforms);
  c.opaque = std::move(opaque);
  return c;
}

std::expected<Color, ColorError> read_color_for_import(const xml::StartTag& tag) {
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(xml_error(ok.error()));
  }
  // There is no reader to take children from, so transforms and opaque tokens are empty.
  return color_from_start_tag(tag, {}, {});
}

std::expected<Color, ColorError> read_color_element(xml::Reader& reader,
                                                    const xml::Event& start) {
  const xml::StartTag tag = start.tag();
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(xml_error(ok.error()));
  }
  std::vector<ColorTransform> transforms;
  std::vector<OpaqueToken> opaque;
  // Evaluated at each push, so it counts the transforms read so far. For lumMod, an unknown child,
  // then lumOff, the unknown child gets position 1, which records its place between the two.
  auto position = [&] { return static_cast<std::uint32_t>(transforms.size()); };

  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) {
      continue;  // text, comments and the like inside a colour are dropped
    }
    const xml::StartTag child = ev->tag();
    // This runs before the child's content is known, so a bad val on a transform is an error even
    // where the child would have been kept as an opaque token.
    auto transform = parse_color_transform_name(child);
    if (!transform) return std::unexpected(transform.error());
    if (ev->kind == xml::EventKind::kEmpty) {
      if (*transform) {
        if (auto ok = check_drawingml_prefix_binding(child); !ok) {
          return std::unexpected(xml_error(ok.error()));
        }
        transforms.push_back(**transform);
      } else {
        opaque.push_back({serialize_empty_tag(child), position()});
      }
      continue;
    }
    // Capturing takes the child through its end tag, so the next event is its sibling. A
    // ColorTransform can hold just a kind and a number, so a transform element with content of its
    // own is kept whole as an opaque token, or that content would be lost.
    auto captured = capture_checking_blank(reader, *ev);
    if (!captured) return std::unexpected(xml_error(captured.error()));
    if (*transform && captured->blank && captured->closed) {
      if (auto ok = check_drawingml_prefix_binding(child); !ok) {
        return std::unexpected(xml_error(ok.error()));
      }
      transforms.push_back(**transform);
    } else {
      opaque.push_back({std::move(captured->xml), position()});
    }
  }
  // The loop also ends when the input runs out, so the closing tag has to be confirmed separately.
  if (!sub.closed()) {
    return std::unexpected(xml_error(xml::MissingElement{
        "closing " + xml::lossy_utf8(local_name(tag.name())) + " colour element"}));
  }
  // The colour's own val is read last, so an error in a child is reported ahead of one in the tag.
  return color_from_start_tag(tag, std::move(transforms), std::move(opaque));
}

bool fragment_uses_placeholder_color(std::string_view fragment) {
  FragmentReader reader(fragment);
  // A kept fragment has lost the declarations of its part. An undeclared
  // prefix is DrawingML when it is a, or the fragment's own: its root was
  // kept as DrawingML, and a part binding DrawingML to another prefix
  // declares it once, on the part's root.
  std::optional<std::string> root_prefix;
  while (true) {
    auto ev = reader.next_fragment_event();
    // A fragment that stops reading counts as not using the placeholder, unless a match came
    // earlier.
    if (!ev) return false;
    const xml::EventKind kind = ev->event.kind;
    if (kind == xml::EventKind::kEof) return false;
    if (kind != xml::EventKind::kStart && kind != xml::EventKind::kEmpty) continue;
    // Set once, from the first element of whatever name, so it is already there when the first
    // schemeClr is tested, even if that is the root itself.
    if (!root_prefix) root_prefix = std::string(ev->prefix);
    if (ev->local != "schemeClr") continue;
    // A declared prefix is judged by its namespace alone, so an "a" bound elsewhere does not
    // count. With no declarations, x:schemeClr under an x:solidFill root does count, as it shares
    // the root's prefix.
    const bool drawingml =
        (ev->resolution == NameResolution::kBound &&
         ev->namespace_name == kDrawingMlNamespace) ||
        (ev->resolution == NameResolution::kUndeclaredPrefix &&
         (ev->prefix == "a" || ev->prefix == *root_prefix));
    if (!drawingml) continue;
    // Another val does not end the scan, since a later schemeClr may still be the placeholder.
    if (raw_attribute_by_local_name(ev->event.tag(), "val") == "phClr") return true;
  }
}

}  // namespace quarn::dml
