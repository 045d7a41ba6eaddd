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

GeometryResult<GuideValueMap> seed_builtin_guides(double w, double h) {
  if (!std::isfinite(w)) return std::unexpected(GeometryError::non_finite_value("shape width"));
  if (!std::isfinite(h)) return std::unexpected(GeometryError::non_finite_value("shape height"));
  const double ss = std::min(w, h);
  const double ls = std::max(w, h);
  const std::pair<const char*, double> builtins[] = {
      {"w", w},           {"h", h},           {"l", 0},           {"t", 0},
      {"r", w},           {"b", h},           {"hc", w * 0.5},    {"vc", h * 0.5},
      {"ss", ss},         {"ls", ls},         {"wd2", w / 2},     {"wd3", w / 3},
      {"wd4", w / 4},     {"wd5", w / 5},     {"wd6", w / 6},     {"wd8", w / 8},
      {"wd10", w / 10},   {"wd12", w / 12},   {"wd32", w / 32},   {"hd2", h / 2},
      {"hd3", h / 3},     {"hd4", h / 4},     {"hd5", h / 5},     {"hd6", h / 6},
      {"hd8", h / 8},     {"hd10", h / 10},   {"ssd2", ss / 2},   {"ssd4", ss / 4},
      {"ssd6", ss / 6},   {"ssd8", ss / 8},   {"ssd16", ss / 16}, {"ssd32", ss / 32},
      {"cd2", 10800000},  {"cd4", 5400000},   {"cd8", 2700000},   {"3cd4", 16200000},
      {"3cd8", 8100000},  {"5cd8", 13500000}, {"7cd8", 18900000},
  };
  // Every value is finite once w and h are, and the names are distinct, so
  // the entries go in by name order with an end hint: no search per entry.
  constexpr std::size_t kCount = std::size(builtins);
  static const std::array<std::size_t, kCount> kByName = [&builtins] {
    std::array<std::size_t, kCount> order{};
    for (std::size_t i = 0; i < kCount; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&builtins](std::size_t a, std::size_t b) {
      return std::string_view(builtins[a].first) < std::string_view(builtins[b].first);
    });
    return order;
  }();
  GuideValueMap map;
  for (std::size_t i : kByName) map.emplace_hint(map.end(), builtins[i].first, builtins[i].second);
  return map;
}

GeometryResult<double> lookup_guide_value(const GuideValueMap& map, std::string_view name) {
  auto it = map.find(name);
  if (it == map.end()) return std::unexpected(GeometryError::unknown_guide(std::string(name)));
  return it->second;
}

GeometryResult<void> insert_guide_value(GuideValueMap& map, std::string_view name, double value) {
  if (!std::isfinite(value)) {
    return std::unexpected(GeometryError::non_finite_value(std::string(name)));
  }
  auto it = map.lower_bound(name);
  if (it != map.end() && it->first == name) {
    return std::unexpected(GeometryError::duplicate_guide(std::string(name)));
  }
  map.emplace_hint(it, std::string(name), value);
  return {};
}

GeometryResult<double> resolve_guide_operand(const GuideValueMap& map,
                                             const GuideOperand& operand) {
  if (operand.is_literal()) {
    double v = operand.number();
    if (!std::isfinite(v)) return std::unexpected(GeometryError::non_finite_value("literal"));
    return v;
  }
  return lookup_guide_value(map, operand.name());
}

GeometryResult<double> evaluate_guide_operation(const GuideValueMap& map, GuideOperation op,
                                                std::span<const GuideOperand> operands,
                                                GuideEvaluationOptions options) {
  const auto arity = static_cast<size_t>(guide_operation_arity(op));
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
      if (z == 0) {
        if (options.division_by_zero == DivisionByZeroPolicy::kFail) {
          return std::unexpected(GeometryError::division_by_zero());
        }
        result = 0;
      } else {
        result = op == GuideOperation::MulDiv ? (x * y) / z : (x + y) / z;
      }
      break;
    case GuideOperation::AddSub: result = (x + y) - z; break;
    case GuideOperation::IfElse: result = x > 0 ? y : z; break;
    case GuideOperation::Abs: result = std::fabs(x); break;
    case GuideOperation::At2: result = ((std::atan2(y, x) * 180.0) / kPi) * 60000.0; break;
    case GuideOperation::Cat2: result = x * std::cos(std::atan2(z, y)); break;
    case GuideOperation::Cos: result = x * std::cos(angle_radians(y)); break;
    case GuideOperation::Max: result = std::max(x, y); break;
    case GuideOperation::Min: result = std::min(x, y); break;
    case GuideOperation::Mod: result = std::hypot(std::hypot(x, y), z); break;
    case GuideOperation::Pin: result = x > y ? x : (y > z ? z : y); break;
    case GuideOperation::Sat2: result = x * std::sin(std::atan2(z, y)); break;
    case GuideOperation::Sin: result = x * std::sin(angle_radians(y)); break;
    case GuideOperation::Sqrt: result = std::sqrt(std::fabs(x)); break;
    case GuideOperation::Tan: result = x * std::tan(angle_radians(y)); break;
    case GuideOperation::Val: result = x; break;
  }
  if (!std::isfinite(result)) return std::unexpected(GeometryError::non_finite_value("guide result"));
  return result;
}

GeometryResult<void> evaluate_guides(GuideValueMap& map, std::span<const GeometryGuide> guides,
                                     const GuideValueMap& overrides,
                                     GuideEvaluationOptions options) {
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
    auto r = evaluate_guide_operation(map, g.operation, g.operands, options);
    if (!r) return std::unexpected(r.error());
    if (own.contains(g.name)) {
      // Results are finite already; the redefinition replaces the value.
      map.find(g.name)->second = *r;
      continue;
    }
    if (auto ins = insert_guide_value(map, g.name, *r); !ins) return ins;
    own.insert(g.name);
  }
  return {};
}

GeometryResult<std::array<double, 4>> evaluate_text_rectangle(const TextRectangle& rect,
                                                              const GuideValueMap& map) {
  std::array<double, 4> out{};
  const GuideOperand* edges[] = {&rect.l, &rect.t, &rect.r, &rect.b};
  for (size_t i = 0; i < 4; ++i) {
    auto r = resolve_guide_operand(map, *edges[i]);
    if (!r) return std::unexpected(r.error());
    out[i] = *r;
  }
  return out;
}

GeometryResult<std::optional<std::pair<std::string, double>>>
AdjustValueIterator::next_adjust_value() {
  if (index_ >= guides_.size()) return std::optional<std::pair<std::string, double>>{};
  const auto& g = guides_[index_++];
  auto r = lookup_guide_value(*map_, g.name);
  if (!r) {
    index_ = guides_.size();
    return std::unexpected(r.error());
  }
  return std::optional<std::pair<std::string, double>>{std::pair{g.name, *r}};
}

GeometryResult<GuideValueMap> adjust_overrides(const PresetGeometry& shape, double w, double h,
                                               GuideEvaluationOptions options) {
  auto seeded = seed_builtin_guides(w, h);
  if (!seeded) return std::unexpected(seeded.error());
  GuideValueMap overrides;
  if (!shape.adjust_list) return overrides;
  const auto& guides = shape.adjust_list->guides;
  if (auto r = evaluate_guides(*seeded, guides, {}, options); !r) return std::unexpected(r.error());
  AdjustValueIterator it(guides, *seeded);
  for (;;) {
    auto next = it.next_adjust_value();
    if (!next) return std::unexpected(next.error());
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
  if (auto r = evaluate_guides(*map, adjust, overrides, options); !r) {
    return std::unexpected(r.error());
  }
  if (geometry.formula_guides) {
    if (auto r = evaluate_formula_guides(*map, geometry.formula_guides->guides, options); !r) {
      return std::unexpected(r.error());
    }
  }
  return map;
}

}  // namespace quarn::dml
