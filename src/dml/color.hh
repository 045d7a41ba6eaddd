// The DrawingML colour model: one colour element (srgbClr, schemeClr, sysClr,
// prstClr) with its ordered transforms and the children it does not model.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dml/color_transform.hh"
#include "dml/namespaces.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::dml {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class ColorKind : std::uint8_t { kSrgb, kScheme, kSystem, kPreset };

// `val` holds the decoded attribute text for the named kinds (scheme, system,
// preset); no name list is checked. `rgb` is used by kSrgb only and
// `last_color` by kSystem only.
struct Color {
  ColorKind kind = ColorKind::kSrgb;
  Rgb rgb;
  std::string val;
  std::optional<Rgb> last_color;
  std::vector<ColorTransform> transforms;  // document order, never re-sorted
  // Children that are not transforms; position = transforms read before it.
  std::vector<OpaqueToken> opaque;

  [[nodiscard]] static Color srgb(Rgb rgb) {
    Color c;
    c.kind = ColorKind::kSrgb;
    c.rgb = rgb;
    return c;
  }
  [[nodiscard]] static Color named(ColorKind kind, std::string val) {
    Color c;
    c.kind = kind;
    c.val = std::move(val);
    return c;
  }

  friend bool operator==(const Color& a, const Color& b);
};

struct ColorError {
  enum class Kind : std::uint8_t {
    kXml,
    kInvalidRgb,
    kUnresolvedColor,
    kMissingAttribute,
    kUnexpectedElement,
    kInvalidTransformValue,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;  // kXml
  std::string text;       // InvalidRgb, UnresolvedColor, UnexpectedElement
  std::string element;    // MissingAttribute, InvalidTransformValue
  std::string attribute;  // MissingAttribute
  std::string value;      // InvalidTransformValue

  [[nodiscard]] static ColorError from_xml(OxmlError e) {
    ColorError c;
    c.kind = Kind::kXml;
    c.xml = std::move(e);
    return c;
  }
  [[nodiscard]] static ColorError with_text(Kind kind, std::string text) {
    ColorError c;
    c.kind = kind;
    c.text = std::move(text);
    return c;
  }
  [[nodiscard]] static ColorError missing_attribute(std::string element,
                                                    std::string attribute) {
    ColorError c;
    c.kind = Kind::kMissingAttribute;
    c.element = std::move(element);
    c.attribute = std::move(attribute);
    return c;
  }
  [[nodiscard]] static ColorError invalid_transform_value(std::string element,
                                                          std::string value) {
    ColorError c;
    c.kind = Kind::kInvalidTransformValue;
    c.element = std::move(element);
    c.value = std::move(value);
    return c;
  }
};

// Display text, as every wrapping error prints it.
[[nodiscard]] std::string fmt_color_error(const ColorError& error);
// Variant name and payload, for diagnostics and test failures.
[[nodiscard]] std::string debug_color_error(const ColorError& error);

// Exactly six hexadecimal digits of either case; anything else is InvalidRgb
// carrying the whole text.
[[nodiscard]] std::expected<Rgb, ColorError> parse_rgb_hex(std::string_view text);

}  // namespace quarn::dml

namespace quarn::dml {

// Reading. `start` is the colour element's start tag, just returned by
// `reader`; on success the reader stands after its end tag.
[[nodiscard]] std::expected<Color, ColorError> read_color_element(
    xml::Reader& reader, const xml::Event& start);
// Builds the colour from its tag, taking over the transforms and tokens.
[[nodiscard]] std::expected<Color, ColorError> color_from_start_tag(
    const xml::StartTag& tag, std::vector<ColorTransform> transforms,
    std::vector<OpaqueToken> opaque);
// An empty colour element outside a reader loop: prefix check, then the tag.
[[nodiscard]] std::expected<Color, ColorError> read_color_for_import(
    const xml::StartTag& tag);
// Nothing when the child's name is not a transform.
[[nodiscard]] std::expected<std::optional<ColorTransform>, ColorError>
parse_color_transform_name(const xml::StartTag& tag);
[[nodiscard]] std::expected<std::int32_t, ColorError> read_transform_value(
    const xml::StartTag& tag);
// The raw text of val, or MissingAttribute.
[[nodiscard]] std::expected<std::string_view, ColorError> require_val_attribute(
    const xml::StartTag& tag);
// srgbClr, schemeClr, sysClr, prstClr.
[[nodiscard]] bool is_modelled_color_tag(std::string_view qname);

// The first element of a kept fragment (what precedes it skipped), or
// nothing when the fragment holds none or does not read.
[[nodiscard]] std::optional<xml::Event> first_fragment_element(xml::Reader& reader);
// An scrgbClr or hslClr element, which the model keeps as written, read as
// the sRGB colour it stands for, with the transforms it carries. Nothing
// for any other element or one whose channels do not read.
[[nodiscard]] std::optional<Color> read_kept_color(std::string_view fragment);
// The colour as modelled, else the first colour among the kept `tokens`
// that read_kept_color reads: where a drawing takes a colour.
[[nodiscard]] std::optional<Color> color_or_kept(const std::optional<Color>& modelled,
                                                 std::span<const OpaqueToken> tokens);

// Writing, always under the prefix a.
void write_color(xml::Writer& writer, const Color& color);

// Whether preserved XML still uses the placeholder colour phClr.
[[nodiscard]] bool fragment_uses_placeholder_color(std::string_view fragment);

}  // namespace quarn::dml
