// Table styles (a:tblStyleLst, a:tblStyle) and the built-in catalogue.
//
// The parts a table's look is drawn from are typed: background fill or fill
// reference, per region the text flags, font reference and text colour, the
// six cell border edges and the cell fill or fill reference. Everything else
// is kept as opaque tokens by schema slot; content kept verbatim although it
// bears on the look is also named in its owner's ignored_features.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/color.hh"
#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/style_reference.hh"
#include "dml/table_box.hh"
#include "xml/error.hh"

namespace quarn::dml {

struct TableBackground {
  std::optional<StyleMatrixReference> fill_ref;
  std::optional<Fill> fill;
  std::vector<std::string> ignored_features;  // "fill form", "effect"
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // positions 0 to 2
  friend bool operator==(const TableBackground&, const TableBackground&) = default;
};

struct TableTextStyle {
  std::optional<StyleMatrixReference> font_ref;
  // Attributes other than b and i; a b or i of "def" (the inherited value)
  // reads as absent and is kept here.
  AttributePairs preserved_attributes;
  // Positions 0 to 2. A text colour the colour model does not represent
  // (scrgbClr, hslClr) is kept here where it stood.
  OpaqueTokens preserved_children;
  std::optional<Color> color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  friend bool operator==(const TableTextStyle&, const TableTextStyle&) = default;
};

struct TableCellBorders {
  std::optional<LineProperties> left, right, top, bottom, inside_h, inside_v;
  // An edge that names a theme line (a:lnRef), in the edge order above. The
  // edge is also kept whole among the preserved children, which write it;
  // the reference is read for drawing only.
  std::array<std::optional<StyleMatrixReference>, 6> line_refs;
  std::vector<std::string> ignored_features;  // "diagonal border", "border form"
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // positions 0 to 8
  friend bool operator==(const TableCellBorders&, const TableCellBorders&) = default;
};

struct TableCellStyle {
  std::optional<StyleMatrixReference> fill_ref;
  std::optional<Fill> fill;
  std::optional<TableCellBorders> borders;
  std::vector<std::string> ignored_features;  // "fill form", "3-D properties"
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // positions 0 to 4
  friend bool operator==(const TableCellStyle&, const TableCellStyle&) = default;
};

struct TablePartStyle {
  std::optional<TableCellStyle> cell_style;
  std::optional<TableTextStyle> text_style;
  AttributePairs preserved_attributes;
  OpaqueTokens preserved_children;  // positions 0 to 2
  friend bool operator==(const TablePartStyle&, const TablePartStyle&) = default;
};

// The regions in schema order; kTableRegionNames gives their element names.
enum class TableRegion : std::uint8_t {
  kWholeTbl, kBand1H, kBand2H, kBand1V, kBand2V, kLastCol, kFirstCol, kLastRow,
  kSeCell, kSwCell, kFirstRow, kNeCell, kNwCell,
};
inline constexpr std::size_t kTableRegionCount = 13;
inline constexpr std::array<std::string_view, kTableRegionCount> kTableRegionNames = {
    "wholeTbl", "band1H", "band2H", "band1V", "band2V", "lastCol", "firstCol",
    "lastRow",  "seCell", "swCell", "firstRow", "neCell", "nwCell"};

struct TableStyle {
  OptionalBox<TableBackground> background;
  std::array<OptionalBox<TablePartStyle>, kTableRegionCount> regions;
  std::string style_id;
  std::string style_name;
  AttributePairs preserved_attributes;
  // Position p goes before the child of schema order p (0 a:tblBg, 1 to 13
  // the regions), 14 after the last.
  OpaqueTokens preserved_children;

  [[nodiscard]] OptionalBox<TablePartStyle>& region(TableRegion r) {
    return regions[static_cast<std::size_t>(r)];
  }
  [[nodiscard]] const OptionalBox<TablePartStyle>& region(TableRegion r) const {
    return regions[static_cast<std::size_t>(r)];
  }
  friend bool operator==(const TableStyle&, const TableStyle&) = default;
};

struct TableStyleList {
  std::vector<TableStyle> styles;
  AttributePairs preserved_attributes;  // all but def and xmlns:a
  OpaqueTokens preserved_children;      // position = styles read before it
  std::optional<std::string> default_style_id;
  friend bool operator==(const TableStyleList&, const TableStyleList&) = default;
};

// A whole table-styles part.
[[nodiscard]] xml::Result<TableStyleList> read_table_style_list(std::string_view xml);
// The first element, which must be a tblStyle; what follows it is not read.
[[nodiscard]] xml::Result<TableStyle> read_table_style(std::string_view xml);
[[nodiscard]] xml::Result<std::string> write_table_style_list(const TableStyleList& list);

// One of the 74 built-in style ids, exactly as written (braces, upper case),
// gives its style; any other text gives nothing. The error is an internal
// failure ("built-in table style {} is malformed: {}") that a correct build
// never returns.
[[nodiscard]] xml::Result<std::optional<TableStyle>> builtin_table_style(
    std::string_view style_id);

}  // namespace quarn::dml
