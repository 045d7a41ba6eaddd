/*
 * Turns guide formulas into finite doubles, starting from built-in guides computed from a shape's
 * width and height. For a custom geometry the built-ins seed a map, then the adjust guides and
 * after them the formula guides add to it, so a formula can refer only to names already in the
 * map. For a preset the adjust list is run the same way, and only its own values are returned. The
 * first error ends an evaluation; a map passed in by reference keeps what was stored before it.
 */
#include "dml/guide_evaluation.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <set>
#include <string_view>

namespace quarn::dml {

namespace {

constexpr double kPi = 3.141592653589793;

// Angles of formulas are in 60000ths of a degree.
double angle_radians(double angle) { return ((angle / 60000.0) * kPi) / 180.0; }

}  // namespace

namespace {

// The table as written: name and value for a size.
struct BuiltinGuide {
  const char* name;
  // A plain function pointer, to which the captureless lambdas in the table convert; this lets the
  // table be constexpr.
  double (*value)(double w, double h);
};

double smaller(double w, double h) { return std::min(w, h); }

// Rows may stand in any order, since lookups go through the sorted index built below. Lengths
// depend on the size: for 400 by 300, ss is 300 and ssd8 is 37.5. The cd entries are constant
// angles: cd4 is 5400000, which is 5400000 / 60000 = 90 degrees.
constexpr BuiltinGuide kBuiltins[] = {
    {"w", [](double w, double) { return w; }},
    {"h", [](double, double h) { return h; }},
    {"l", [](double, double) { return 0.0; }},
    {"t", [](double, double) { return 0.0; }},
    {"r", [](double w, double) { return w; }},
    {"b", [](double, double h) { return h; }},
    {"hc", [](double w, double) { return w * 0.5; }},
    {"vc", [](double, double h) { return h * 0.5; }},
    {"ss", [](double w, double h) { return smaller(w, h); }},
    {"ls", [](double w, double h) { return std::max(w, h); }},
    {"wd2", [](double w, double) { return w / 2; }},
    {"wd3", [](double w, double) { return w / 3; }},
    {"wd4", [](double w, double) { return w / 4; }},
    {"wd5", [](double w, double) { return w / 5; }},
    {"wd6", [](double w, double) { return w / 6; }},
    {"wd8", [](double w, double) { return w / 8; }},
    {"wd10", [](double w, double) { return w / 10; }},
    {"wd12", [](double w, double) { return w / 12; }},
    {"wd32", [](double w, double) { return w / 32; }},
    {"hd2", [](double, double h) { return h / 2; }},
    {"hd3", [](double, double h) { return h / 3; }},
    {"hd4", [](double, double h) { return h / 4; }},
    {"hd5", [](double, double h) { return h / 5; }},
    {"hd6", [](double, double h) { return h / 6; }},
    {"hd8", [](double, double h) { return h / 8; }},
    {"hd10", [](double, double h) { return h / 10; }},
    {"ssd2", [](double w, double h) { return smaller(w, h) / 2; }},
    {"ssd4", [](double w, double h) { return smaller(w, h) / 4; }},
    {"ssd6", [](double w, double h) { return smaller(w, h) / 6; }},
    {"ssd8", [](double w, double h) { return smaller(w, h) / 8; }},
    {"ssd16", [](double w, double h) { return smaller(w, h) / 16; }},
    {"ssd32", [](double w, double h) { return smaller(w, h) / 32; }},
    {"cd2", [](double, double) { return 10800000.0; }},
    {"cd4", [](double, double) { return 5400000.0; }},
    {"cd8", [](double, double) { return 2700000.0; }},
    {"3cd4", [](double, double) { return 16200000.0; }},
    {"3cd8", [](double, double) { return 8100000.0; }},
    {"5cd8", [](double, double) { return 13500000.0; }},
    {"7cd8", [](double, double) { return 18900000.0; }},
};
// The order, name and value arrays are all sized by this constant, so a row added to the table
// fails here until the constant follows.
static_assert(std::size(kBuiltins) == kBuiltinGuideCount);

// Positions in kBuiltins by name order.
const std::array<std::size_t, kBuiltinGuideCount>& builtin_order() {
  // Built once, on first use; initialisation of a local static is thread-safe.
  static const std::array<std::size_t, kBuiltinGuideCount> order = [] {
    std::array<std::size_t, kBuiltinGuideCount> o{};
    for (std::size_t i = 0; i < kBuiltinGuideCount; ++i) o[i] = i;
    std::sort(o.begin(), o.end(), [](std::size_t a, std::size_t b) {
      // Names are compared as string_view because comparing the const char* members would order
      // addresses. Digits sort before letters, so "3cd4" comes first and order[0] is 35, its row
      // in the table.
      return std::string_view(kBuiltins[a].name) < std::string_view(kBuiltins[b].name);
    });
    return o;
  }();
  return order;
}

}  // namespace

// Sorted by bytes, as the binary search in builtin_guide_index requires. The views point at string
// literals and stay valid for the whole run.
const std::array<std::string_view, kBuiltinGuideCount>& builtin_guide_names() {
  static const std::array<std::string_view, kBuiltinGuideCount> names = [] {
    std::array<std::string_view, kBuiltinGuideCount> n{};
    for (std::size_t i = 0; i < kBuiltinGuideCount; ++i) n[i] = kBuiltins[builtin_order()[i]].name;
    return n;
  }();
  return names;
}

// Entry i of the result belongs to entry i of builtin_guide_names, not to row i of the table. Zero
// and negative sizes are accepted; only infinities and NaN are refused.
GeometryResult<BuiltinGuideValues> builtin_guide_values(double w, double h) {
  if (!std::isfinite(w)) return std::unexpected(GeometryError::non_finite_value("shape width"));
  if (!std::isfinite(h)) return std::unexpected(GeometryError::non_finite_value("shape height"));
  const auto& order = builtin_order();
  BuiltinGuideValues values{};
  for (std::size_t i = 0; i < kBuiltinGuideCount; ++i) values[i] = kBuiltins[order[i]].value(w, h);
  return values;
}

std::optional<std::size_t> builtin_guide_index(std::string_view name) {
  const auto& names = builtin_guide_names();
  auto it = std::lower_bound(names.begin(), names.end(), name);
  // lower_bound gives the first name not less than the one sought, so equality has to be tested:
  // "wd7" lands on "wd8" and yields none.
  if (it == names.end() || *it != name) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

GeometryResult<GuideValueMap> seed_builtin_guides(double w, double h) {
  auto values = builtin_guide_values(w, h);
  if (!values) return std::unexpected(values.error());
  // Every value is finite once w and h are, and the names are distinct and
  // in order, so the entries go in with an end hint: no search per entry.
  const auto& names = builtin_guide_names();
  GuideValueMap map;
  for (std::size_t i = 0; i < kBuiltinGuideCount; ++i) map.emplace_hint(map.end(), names[i], (*values)[i]);
  return map;
}

// A guide used before its definition ends up here as an unknown guide, not as zero.
GeometryResult<double> lookup_guide_value(const GuideValueMap& map, std::string_view name) {
  auto it = map.find(name);
  if (it == map.end()) return std::unexpected(GeometryError::unknown_guide(std::string(name)));
  return it->second;
}

// Adds a new name and never overwrites one. Built-ins sit in the same map once seeded, so a guide
// called "w" is then refused as a duplicate. Finiteness is tested first, so a NaN for an existing
// name is reported as non-finite.
GeometryResult<void> insert_guide_value(GuideValueMap& map, std::string_view name, double value) {
  if (!std::isfinite(value)) {
    return std::unexpected(GeometryError::non_finite_value(std::string(name)));
  }
  // One search serves both the duplicate test and the insertion, as its result is also the exact
  // hint.
  auto it = map.lower_bound(name);
  if (it != map.end() && it->first == name) {
    return std::unexpected(GeometryError::duplicate_guide(std::string(name)));
  }
  map.emplace_hint(it, std::string(name), value);
  return {};
}

// Reads from the map when there is one, otherwise from the built-in values alone. In that case
// builtins_ must be set and be in the order of builtin_guide_names, as builtin_guide_values fills
// it.
GeometryResult<double> GuideValues::lookup(std::string_view name) const {
  if (map_ != nullptr) return lookup_guide_value(*map_, name);
  const auto index = builtin_guide_index(name);
  if (!index) return std::unexpected(GeometryError::unknown_guide(std::string(name)));
  return (*builtins_)[*index];
}

GeometryResult<double> resolve_guide_operand(const GuideValues& guides,
                                             const GuideOperand& operand) {
  if (operand.is_literal()) {
    double v = operand.number();
    if (!std::isfinite(v)) return std::unexpected(GeometryError::non_finite_value("literal"));
    return v;
  }
  return guides.lookup(operand.name());
}

// Computes one formula without changing the map; storing the result is left to the caller.
// Operands are resolved from left to right, so the first one that cannot be resolved gives the
// error, even where the operation would not have used its value.
GeometryResult<double> evaluate_guide_operation(const GuideValueMap& map, GuideOperation op,
                                                std::span<const GuideOperand> operands,
                                                GuideEvaluationOptions options) {
  const auto arity = static_cast<size_t>(guide_operation_arity(op));
  // Tested before any operand is read, because the loop below indexes operands up to the arity.
  // The array v also limits the arity to three; operands an operation does not have stay 0.
  if (operands.size() != arity) {
    return std::unexpected(GeometryError::operation_arity(
        std::string(guide_operation_name(op)), arity, operands.size()));
  }
  double v[3] = {0, 0, 0};
  for (size_t i = 0; i < arity; ++i) {
    auto r = resolve_guide_operand(map, operands[i]);
    if (!r) return std::unexpected(r.error());
    v[i] = *r;
  }
  const double x = v[0], y = v[1], z = v[2];
  double result = 0;
  switch (op) {
    case GuideOperation::MulDiv:
    case GuideOperation::AddDiv:
      // Negative zero counts as zero too. Unless the policy is kFail, the result is 0 and
      // evaluation goes on.
      if (z == 0) {
        if (options.division_by_zero == DivisionByZeroPolicy::kFail) {
          return std::unexpected(GeometryError::division_by_zero());
        }
        result = 0;
      } else {
        // The product or sum is formed before the division: 100, 3 and 4 give 300 / 4 = 75 for
        // MulDiv and 103 / 4 = 25.75 for AddDiv. A product that overflows is caught by the finite
        // test at the end.
        result = op == GuideOperation::MulDiv ? (x * y) / z : (x + y) / z;
      }
      break;
    case GuideOperation::AddSub: result = (x + y) - z; break;
    // Zero counts as not positive and selects z.
    case GuideOperation::IfElse: result = x > 0 ? y : z; break;
    case GuideOperation::Abs: result = std::fabs(x); break;
    // The first operand is the horizontal part and the second the vertical one: 1 and 1 give 45
    // degrees, about 2700000.
    case GuideOperation::At2: result = ((std::atan2(y, x) * 180.0) / kPi) * 60000.0; break;
    // Scales x by the cosine of the angle of the vector (y, z): 10, 3 and 4 give about 6, and Sat2
    // gives about 8 for the same operands.
    case GuideOperation::Cat2: result = x * std::cos(std::atan2(z, y)); break;
    case GuideOperation::Cos: result = x * std::cos(angle_radians(y)); break;
    case GuideOperation::Max: result = std::max(x, y); break;
    case GuideOperation::Min: result = std::min(x, y); break;
    // The length of a three-part vector, not a remainder: 2, 3 and 6 give 7. hypot avoids overflow
    // in the intermediate squares.
    case GuideOperation::Mod: result = std::hypot(std::hypot(x, y), z); break;
    // Holds y between x and z: 0, 150 and 100 give 100. The lower bound is tested first, so it
    // wins if the bounds cross: 10, 5 and 3 give 10.
    case GuideOperation::Pin: result = x > y ? x : (y > z ? z : y); break;
    case GuideOperation::Sat2: result = x * std::sin(std::atan2(z, y)); break;
    case GuideOperation::Sin: result = x * std::sin(angle_radians(y)); break;
    // The sign is dropped before the root, so -16 gives 4 and not NaN.
    case GuideOperation::Sqrt: result = std::sqrt(std::fabs(x)); break;
    case GuideOperation::Tan: result = x * std::tan(angle_radians(y)); break;
    case GuideOperation::Val: result = x; break;
  }
  // Covers all operations at once and keeps infinities and NaN out of later formulas.
  if (!std::isfinite(result)) return std::unexpected(GeometryError::non_finite_value("guide result"));
  return result;
}

// Evaluates guides in list order, each seeing the values stored before it. A repeated name is an
// error here, unlike in evaluate_formula_guides.
GeometryResult<void> evaluate_guides(GuideValueMap& map, std::span<const GeometryGuide> guides,
                                     const GuideValueMap& overrides,
                                     GuideEvaluationOptions options) {
  // Overrides are checked against the list before the first guide is stored, so an unknown key
  // leaves the map untouched.
  if (!overrides.empty()) {
    std::set<std::string_view> names;
    for (const auto& g : guides) names.insert(g.name);
    // The override map is ordered, so the first unknown key in byte order
    // is the one reported.
    for (const auto& [key, value] : overrides) {
      if (!names.contains(key)) {
        return std::unexpected(GeometryError::unknown_adjust_override(key));
      }
    }
  }
  for (const auto& g : guides) {
    double value = 0;
    // An override replaces the formula, which is then not evaluated at all, so an error in it goes
    // unreported. A guide whose formula yields 50000, overridden with 25000, is stored as 25000.
    if (auto it = overrides.find(g.name); it != overrides.end()) {
      if (!std::isfinite(it->second)) {
        return std::unexpected(GeometryError::non_finite_value(g.name));
      }
      value = it->second;
    } else {
      auto r = evaluate_guide_operation(map, g.operation, g.operands, options);
      if (!r) return std::unexpected(r.error());
      value = *r;
    }
    // Stored at once, so that the next guide in the list can refer to it.
    if (auto r = insert_guide_value(map, g.name, value); !r) return r;
  }
  return {};
}

GeometryResult<void> evaluate_formula_guides(GuideValueMap& map,
                                             std::span<const GeometryGuide> guides,
                                             GuideEvaluationOptions options) {
  // Names this list has defined; only these may be redefined.
  std::set<std::string_view> own;
  for (const auto& g : guides) {
    // Evaluated before the name is replaced, so a redefinition can use its own old value: if x1 is
    // 10, a second x1 that adds 5 to x1 becomes 15.
    auto r = evaluate_guide_operation(map, g.operation, g.operands, options);
    if (!r) return std::unexpected(r.error());
    // A name enters `own` only after its insertion succeeded, so the find below cannot miss.
    if (own.contains(g.name)) {
      // Results are finite already; the redefinition replaces the value.
      map.find(g.name)->second = *r;
      continue;
    }
    // A name taken by a built-in or an adjust guide is not in `own` and fails here as a duplicate.
    if (auto ins = insert_guide_value(map, g.name, *r); !ins) return ins;
    own.insert(g.name);
  }
  return {};
}

GeometryResult<std::array<double, 4>> evaluate_text_rectangle(const TextRectangle& rect,
                                                              const GuideValues& guides) {
  std::array<double, 4> out{};
  // Fixes the order of the result: left, top, right, bottom.
  const GuideOperand* edges[] = {&rect.l, &rect.t, &rect.r, &rect.b};
  for (size_t i = 0; i < 4; ++i) {
    auto r = resolve_guide_operand(guides, *edges[i]);
    if (!r) return std::unexpected(r.error());
    out[i] = *r;
  }
  return out;
}

// Has three outcomes: an error, an empty optional at the end of the list, or the next guide's name
// and value.
GeometryResult<std::optional<std::pair<std::string, double>>>
AdjustValueIterator::next_adjust_value() {
  if (index_ >= guides_.size()) return std::optional<std::pair<std::string, double>>{};
  const auto& g = guides_[index_++];
  auto r = lookup_guide_value(*map_, g.name);
  if (!r) {
    // Moves to the end, so a further call after a failure reports the end of the list and does not
    // carry on with the next guide.
    index_ = guides_.size();
    return std::unexpected(r.error());
  }
  return std::optional<std::pair<std::string, double>>{std::pair{g.name, *r}};
}

// Gives a preset's adjust values as a map of the kind evaluate_guides takes as overrides. The size
// is checked first, so a non-finite width fails even for a shape without an adjust list, which
// otherwise yields an empty map.
GeometryResult<GuideValueMap> adjust_overrides(const PresetGeometry& shape, double w, double h,
                                               GuideEvaluationOptions options) {
  auto seeded = seed_builtin_guides(w, h);
  if (!seeded) return std::unexpected(seeded.error());
  GuideValueMap overrides;
  if (!shape.adjust_list) return overrides;
  const auto& guides = shape.adjust_list->guides;
  // The formulas run without overrides and add their values to the seeded map, from which the
  // iterator then picks the adjust names, leaving the built-ins out.
  if (auto r = evaluate_guides(*seeded, guides, {}, options); !r) return std::unexpected(r.error());
  AdjustValueIterator it(guides, *seeded);
  for (;;) {
    auto next = it.next_adjust_value();
    if (!next) return std::unexpected(next.error());
    // The outer result holds the error and the inner optional marks the end, so both have to be
    // tested in this order.
    if (!*next) break;
    // The map sorts the pairs by name bytes; the guides' names are distinct,
    // since evaluate_guides refused duplicates.
    overrides.emplace(std::move((*next)->first), (*next)->second);
  }
  return overrides;
}

GeometryResult<GuideValueMap> evaluate_geometry_guides(const CustomGeometry& geometry,
                                                       const GuideValueMap& overrides, double w,
                                                       double h, GuideEvaluationOptions options) {
  auto map = seed_builtin_guides(w, h);
  if (!map) return map;
  static const std::vector<GeometryGuide> kNone;
  const auto& adjust = geometry.adjust_guides ? geometry.adjust_guides->guides : kNone;
  // Called even without adjust guides, because any override is then an unknown name and must be
  // refused.
  if (auto r = evaluate_guides(*map, adjust, overrides, options); !r) {
    return std::unexpected(r.error());
  }
  // Runs after the adjust guides, whose values these formulas may use.
  if (geometry.formula_guides) {
    if (auto r = evaluate_formula_guides(*map, geometry.formula_guides->guides, options); !r) {
      return std::unexpected(r.error());
    }
  }
  // The result holds built-ins, adjust guides and formula guides together.
  return map;
}

}  // namespace quarn::dml
