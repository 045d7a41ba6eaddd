// Guide evaluation: the values of a geometry's guides for one width and
// height. A map is built for one evaluation and dropped after it; nothing
// is cached, so evaluations on separate maps may run on any threads.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/builtin_guides.hh"
#include "dml/geometry.hh"
#include "dml/geometry_error.hh"

namespace quarn::dml {

// Guide name (compared byte by byte) to a finite value.
using GuideValueMap = std::map<std::string, double, std::less<>>;

// How a zero divisor of `*/` and `+/` is met. Connection sites report it;
// path building draws degenerate shapes (an adjustment of 0, a zero size)
// by letting the quotient be 0.
enum class DivisionByZeroPolicy : uint8_t { kFail, kZero };

struct GuideEvaluationOptions {
  DivisionByZeroPolicy division_by_zero = DivisionByZeroPolicy::kFail;
};

// The 39 built-in guides for width w and height h ("w", "hc", "ss",
// "wd2", "cd4", ...). Fails for a width or height that is not finite.
[[nodiscard]] GeometryResult<GuideValueMap> seed_builtin_guides(double w, double h);

// Adds the adjust guides of an `a:avLst`; a guide named in `overrides` takes
// the override's value without evaluating its formula. Every override must
// name a guide of the list (the first offending key in byte order fails).
[[nodiscard]] GeometryResult<void> evaluate_guides(GuideValueMap& map,
                                                   std::span<const GeometryGuide> guides,
                                                   const GuideValueMap& overrides,
                                                   GuideEvaluationOptions options = {});

// Adds the formula guides of an `a:gdLst` in order; a later guide of the
// same list may redefine an earlier one.
[[nodiscard]] GeometryResult<void> evaluate_formula_guides(
    GuideValueMap& map, std::span<const GeometryGuide> guides,
    GuideEvaluationOptions options = {});

// One formula.
[[nodiscard]] GeometryResult<double> evaluate_guide_operation(
    const GuideValueMap& map, GuideOperation op, std::span<const GuideOperand> operands,
    GuideEvaluationOptions options = {});

// Where guide names are looked up: an evaluated map, or, for a geometry
// without guides of its own, the built-ins alone, read from their table
// instead of a map built for each evaluation.
class GuideValues {
 public:
  // Implicit: an evaluated map is the usual source.
  GuideValues(const GuideValueMap& map) : map_(&map) {}
  explicit GuideValues(const BuiltinGuideValues& builtins) : builtins_(&builtins) {}

  // A guide's value; an unknown name fails alike from either source.
  [[nodiscard]] GeometryResult<double> lookup(std::string_view name) const;

 private:
  const GuideValueMap* map_ = nullptr;
  const BuiltinGuideValues* builtins_ = nullptr;
};

// The value of an operand: a finite literal, or a guide's value.
[[nodiscard]] GeometryResult<double> resolve_guide_operand(const GuideValues& guides,
                                                           const GuideOperand& operand);

[[nodiscard]] GeometryResult<double> lookup_guide_value(const GuideValueMap& map,
                                                        std::string_view name);

// Adds a new entry; a non-finite value or a name already present fails.
[[nodiscard]] GeometryResult<void> insert_guide_value(GuideValueMap& map, std::string_view name,
                                                      double value);

// The four edges l, t, r, b of a text rectangle.
[[nodiscard]] GeometryResult<std::array<double, 4>> evaluate_text_rectangle(
    const TextRectangle& rect, const GuideValues& guides);

// Steps through a shape's adjust guides, yielding each guide's name and its
// value in `map`; none after the last guide. A failed lookup is returned.
class AdjustValueIterator {
 public:
  AdjustValueIterator(std::span<const GeometryGuide> guides, const GuideValueMap& map)
      : guides_(guides), map_(&map) {}
  [[nodiscard]] GeometryResult<std::optional<std::pair<std::string, double>>> next_adjust_value();

 private:
  std::span<const GeometryGuide> guides_;
  const GuideValueMap* map_;
  size_t index_ = 0;
};

// The overrides a preset shape gives its definition: its own adjust guides
// (none without an `a:avLst`) evaluated against the built-ins of w and h.
[[nodiscard]] GeometryResult<GuideValueMap> adjust_overrides(const PresetGeometry& shape,
                                                             double w, double h,
                                                             GuideEvaluationOptions options = {});

// Seeds a map for w and h and evaluates a geometry's adjust guides with the
// overrides, then its formula guides.
[[nodiscard]] GeometryResult<GuideValueMap> evaluate_geometry_guides(
    const CustomGeometry& geometry, const GuideValueMap& overrides, double w, double h,
    GuideEvaluationOptions options = {});

}  // namespace quarn::dml
