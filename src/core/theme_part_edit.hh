// Editing a theme part by splicing its XML: finding one element by a path
// of DrawingML local names, replacing one attribute value, and the theme
// setters built on them (name, typefaces, colour slots). The bytes outside
// the replaced span stay as they were, so prefixes, formatting and
// whatever no model covers survive every edit.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_types.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/theme.hh"

namespace quarn::core {

inline constexpr std::string_view kDrawingMlNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";

// The twelve colour slots in the order of a:clrScheme.
inline constexpr std::array<std::string_view, 12> kThemeColorSlots = {
    "dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4",
    "accent5", "accent6", "hlink", "folHlink"};

struct OwnerAttribute {
  std::string name;   // qualified name as written
  std::string value;  // references resolved
  uint64_t value_start = 0;  // raw value between its quotes
  uint64_t value_end = 0;
};

struct ThemeOwner {
  std::vector<OwnerAttribute> attributes;
  uint64_t start = 0;  // the "<" of its start tag
  uint64_t end = 0;    // just past its end tag or "/>"
  bool empty = false;  // written as one empty-element tag
};

// The one element whose DrawingML local-name path from the root equals
// `path` (the first step is always "theme"); nothing when none does.
// Refusals are InvalidShapeMutation "edit theme": a root that is not a
// DrawingML theme, a second match, or the reader's own error text.
[[nodiscard]] Result<std::optional<ThemeOwner>> locate_theme_owner(
    std::string_view xml, std::span<const std::string_view> path);
[[nodiscard]] Result<std::optional<ThemeOwner>> locate_theme_owner(
    std::string_view xml, std::initializer_list<std::string_view> path);

// The XML with the value of the first attribute named `name` replaced by
// `value`, escaped by the XML writer; an unchanged copy when the value is
// already equal. InvalidShapeMutation "edit theme" / "selected schema
// attribute is absent" without such an attribute.
[[nodiscard]] Result<std::string> replace_owner_attribute_value(
    std::string_view xml, std::span<const OwnerAttribute> attributes, std::string_view name,
    std::string_view value);

// Whether a colour element of kind `kind` (scrgbClr, hslClr, sysClr,
// schemeClr, prstClr) carries an attribute its kind does not model.
[[nodiscard]] bool has_opaque_color_attribute(std::span<const OwnerAttribute> attributes,
                                              std::string_view kind);

[[nodiscard]] PresentationError theme_font_owner_absent_error();
[[nodiscard]] PresentationError theme_color_owner_absent_error();
[[nodiscard]] PresentationError malformed_part_error_from_theme(std::string_view part_name,
                                                                dml::ThemeError&& error);

// latin, east Asian and complex-script typefaces of a collection.
[[nodiscard]] std::array<std::string, 3> copy_font_collection_typefaces(
    const dml::FontCollection& collection);

// Cuts the colour transforms out of the a:srgbClr of one slot of the
// colour scheme, so the slot holds exactly its value. Refuses what it
// cannot account for: InvalidShapeMutation "edit theme color".
[[nodiscard]] Result<std::string> strip_theme_color_transforms(std::string_view xml,
                                                               std::string_view slot);

// The XML edits behind the theme setters; each returns the new theme XML
// (equal to the input when nothing changes).
[[nodiscard]] Result<std::string> theme_name_xml(std::string_view xml, std::string_view name);
enum class ThemeFontScript : uint8_t { kLatin, kEastAsian, kComplexScript };
[[nodiscard]] Result<std::string> theme_typeface_xml(std::string_view xml, bool major,
                                                     ThemeFontScript script,
                                                     std::string_view typeface);
[[nodiscard]] Result<std::string> theme_color_xml(std::string_view xml, std::string_view slot,
                                                  uint32_t rgb);

// The setters on the record: the theme of master `master` (a position in
// the master id list) edited, checked by parsing and committed. `p` is
// changed only on success, and not at all when the bytes come out equal.
[[nodiscard]] Result<void> set_theme_name(Presentation& p, uint64_t master,
                                          std::string_view name);
[[nodiscard]] Result<void> set_theme_typeface(Presentation& p, uint64_t master, bool major,
                                              ThemeFontScript script, std::string_view typeface);
[[nodiscard]] Result<void> set_theme_color(Presentation& p, uint64_t master,
                                           std::string_view slot, uint32_t rgb);

// Parses the new XML of `theme_part` as a theme, stores it in a copy of `p`
// and commits the copy. MalformedPart with the theme error's text when it
// does not parse.
[[nodiscard]] Result<void> commit_theme_bytes(Presentation& p, const std::string& theme_part,
                                              std::string bytes);

}  // namespace quarn::core
