// The line model (a:ln): width, cap, fill, dash, join and line ends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/fill.hh"
#include "dml/fill_error.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

// 22 inches in EMU: the widest line the format allows.
inline constexpr std::uint32_t kMaxLineWidth = 20116800;

enum class LineCap : std::uint8_t { kRnd, kSq, kFlat };

enum class PresetLineDash : std::uint8_t {
  kSolid, kDot, kSysDot, kDash, kSysDash, kLgDash, kDashDot, kSysDashDot,
  kLgDashDot, kLgDashDotDot, kSysDashDotDot,
};

// The attribute tokens of the enums above and below, indexed by value: the
// reader and the writer both read them from here.
inline constexpr std::array<std::string_view, 11> kPresetLineDashNames = {
    "solid",   "dot",        "sysDot",    "dash",         "sysDash",      "lgDash",
    "dashDot", "sysDashDot", "lgDashDot", "lgDashDotDot", "sysDashDotDot"};

struct DashStop {
  std::int32_t d = 0;   // dash length, > 0
  std::int32_t sp = 0;  // space length, > 0
  OpaqueTokens tokens;
  friend bool operator==(const DashStop&, const DashStop&) = default;
};

struct PresetDash {
  PresetLineDash value = PresetLineDash::kSolid;
  OpaqueTokens tokens;
  friend bool operator==(const PresetDash&, const PresetDash&) = default;
};
struct CustomDash {
  std::vector<DashStop> stops;
  OpaqueTokens tokens;  // position = stops read before the token
  friend bool operator==(const CustomDash&, const CustomDash&) = default;
};
using LineDash = std::variant<PresetDash, CustomDash>;

enum class LineJoinKind : std::uint8_t { kRound, kBevel, kMiter };
struct LineJoin {
  LineJoinKind kind = LineJoinKind::kRound;
  std::optional<std::int32_t> lim;  // miter only, > 0
  OpaqueTokens tokens;
  friend bool operator==(const LineJoin&, const LineJoin&) = default;
};

enum class LineEndType : std::uint8_t { kNone, kTriangle, kStealth, kDiamond, kOval, kArrow };
enum class LineEndSize : std::uint8_t { kSm, kMed, kLg };
inline constexpr std::array<std::string_view, 6> kLineEndTypeNames = {
    "none", "triangle", "stealth", "diamond", "oval", "arrow"};
inline constexpr std::array<std::string_view, 3> kLineEndSizeNames = {"sm", "med", "lg"};
struct LineEnd {
  std::optional<LineEndType> type;
  std::optional<LineEndSize> w;
  std::optional<LineEndSize> len;
  OpaqueTokens tokens;
  friend bool operator==(const LineEnd&, const LineEnd&) = default;
};

struct LineProperties {
  std::optional<std::uint32_t> w;
  std::optional<LineCap> cap;
  AttributePairs attributes;  // never holds an attribute named exactly w or cap
  std::optional<Fill> fill;
  std::optional<LineDash> dash;
  std::optional<LineJoin> join;
  std::optional<LineEnd> head_end;
  std::optional<LineEnd> tail_end;
  // Slots: 0 before the fill, 1 after it, 2 after the dash, 3 after the
  // join, 4 after headEnd, 5 after tailEnd.
  OpaqueTokens tokens;
  friend bool operator==(const LineProperties&, const LineProperties&) = default;
};

struct LineError {
  enum class Kind : std::uint8_t {
    kXml, kFill, kUnexpectedElement, kMissingAttribute, kInvalidAttribute,
    kWidthOutOfRange,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  OptionalBox<FillError> fill;
  std::string element, attribute, value;
  std::uint32_t width = 0;

  LineError() = default;
  LineError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
  LineError(FillError e) : kind(Kind::kFill), fill(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_line_error(const LineError& error);

[[nodiscard]] inline bool line_properties_equal(const LineProperties& a,
                                                const LineProperties& b) {
  return a == b;
}
[[nodiscard]] inline bool line_dash_equal(const LineDash& a, const LineDash& b) {
  return a == b;
}
[[nodiscard]] inline bool line_join_equal(const LineJoin& a, const LineJoin& b) {
  return a == b;
}
[[nodiscard]] inline bool line_end_equal(const LineEnd& a, const LineEnd& b) {
  return a == b;
}

}  // namespace quarn::dml

#include "xml/writer.hh"

namespace quarn::dml {

// `bindings` are those in scope at the element's parent (empty for a
// standalone fragment).
[[nodiscard]] std::expected<LineProperties, LineError> read_line_properties(
    std::string_view fragment, const NamespaceBindings& bindings);
// Written as the element `name`: a:ln, or another element of the same
// content under its own name (a table cell's a:lnL, a:lnR, a:lnT, a:lnB).
[[nodiscard]] std::expected<void, LineError> write_line_properties(
    xml::Writer& writer, const LineProperties& line, std::string_view name = "a:ln");
void write_line_end(xml::Writer& writer, std::string_view name, const LineEnd& end);
[[nodiscard]] std::expected<void, LineError> require_positive_line_value(
    std::string_view element, std::string_view attribute, std::int32_t value);
// noFill, solidFill, gradFill, pattFill (picture and group fills are not).
[[nodiscard]] bool is_line_fill_name(std::string_view qname);

}  // namespace quarn::dml
