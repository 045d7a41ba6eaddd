#pragma once
// The p:bg of a slide-type part: its bytes, written back unchanged, and a
// typed reading beside them. Edits never rebuild the element: they replace
// one byte range (the fill inside p:bgPr, or the whole p:bgRef) and leave
// every other byte as it was. What cannot be represented reads as
// Unsupported and is kept, but not edited.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "dml/color.hh"
#include "dml/fill.hh"
#include "pml/shape_reading.hh"  // fill_error_to_invalid_value
#include "pml/xml_support.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

struct BackgroundProperties {
  std::optional<dml::Fill> fill;  // absent for a p:bgPr without a fill
  bool operator==(const BackgroundProperties&) const = default;
};
struct BackgroundReference {
  std::uint32_t idx = 0;  // index into the theme's style matrix
  std::optional<dml::Color> color;
  bool operator==(const BackgroundReference&) const = default;
};
struct BackgroundUnsupported {
  std::string reason;  // "group fill" or "reference colour"
  bool operator==(const BackgroundUnsupported&) const = default;
};
using BackgroundChoice =
    std::variant<BackgroundProperties, BackgroundReference, BackgroundUnsupported>;

struct SlideBackground {
  std::string xml;  // the element as read, written or edited
  BackgroundChoice choice;
  std::optional<xml::ByteSpan> fill_range;       // into xml
  std::optional<xml::ByteSpan> reference_range;  // into xml
  bool reference_plain = false;
  bool operator==(const SlideBackground&) const = default;
};

// Reads one p:bg element; `scope` is the scope its start tag resolves in.
[[nodiscard]] Result<SlideBackground> read_background(std::string_view element,
                                                      const NamespaceScope& scope);
// The same for an element that declares its own prefixes.
[[nodiscard]] Result<SlideBackground> read_background_unscoped(std::string_view element);

// A new p:bg holding a p:bgPr with `fill` (no namespace declarations: the
// part's root declares p and a).
[[nodiscard]] Result<SlideBackground> write_background_fill(dml::Fill fill);

// Gives the background a new fill by replacing one byte range; on failure
// the background is unchanged.
[[nodiscard]] Result<void> edit_background(SlideBackground& background, dml::Fill fill);

[[nodiscard]] bool fill_choice_kind(std::string_view local);
[[nodiscard]] bool is_modelled_color_name(std::string_view local);
[[nodiscard]] Error color_error_to_invalid_value(const dml::ColorError& error);

}  // namespace quarn::pml
