#include "dml/path_builder.hh"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dml/builtin_guides.hh"
#include "dml/geometry_limits.hh"
#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"

namespace quarn::dml {

namespace {

constexpr double kPathBuilderPi = 3.141592653589793;
constexpr double kQuarterTurn = 5400000;  // 90 degrees in 60000ths

constexpr GuideEvaluationOptions kDrawing{DivisionByZeroPolicy::kZero};

double degrees_to_radians(double angle) { return angle / 60000.0 * kPathBuilderPi / 180.0; }

// The parametric angle of the ellipse point that lies on the ray at angle
// `ray` from the centre. Both share a quadrant, so they differ by less than
// a quarter turn; unwrapping keeps the map continuous and increasing.
double parametric_angle(double ray, double w_r, double h_r) {
  double t = std::atan2(w_r * std::sin(ray), h_r * std::cos(ray));
  return t + 2 * kPathBuilderPi * std::round((ray - t) / (2 * kPathBuilderPi));
}

// Emits segments under the budget shared by all paths of one build.
class Emitter {
 public:
  explicit Emitter(size_t& used) : used_(used) {}

  [[nodiscard]] GeometryResult<void> reserve(size_t n) {
    if (n > kMaxGeometrySegments - used_) {
      return std::unexpected(GeometryError::too_many_arc_segments());
    }
    used_ += n;
    return {};
  }

  [[nodiscard]] GeometryResult<void> emit(ScenePath& path, const ScenePathSegment& segment) {
    if (auto r = reserve(1); !r) return r;
    path.segments.push_back(segment);
    return {};
  }

 private:
  size_t& used_;
};

struct PathState {
  const GuideValues& guides;
  ScenePath& out;
  Emitter& emitter;
  ScenePoint current{};
  ScenePoint start{};
  bool has_current = false;
};

GeometryResult<ScenePoint> resolve_point(const GuideValues& guides, const PathPoint& p) {
  auto x = resolve_guide_operand(guides, p.x);
  if (!x) return std::unexpected(x.error());
  auto y = resolve_guide_operand(guides, p.y);
  if (!y) return std::unexpected(y.error());
  return ScenePoint{*x, *y};
}

GeometryResult<void> finite_or(double v, const char* what) {
  if (!std::isfinite(v)) return std::unexpected(GeometryError::non_finite_value(what));
  return {};
}

GeometryResult<void> draw_arc(PathState& st, const ArcParameters& arc) {
  double values[4];
  const GuideOperand* operands[] = {&arc.w_r, &arc.h_r, &arc.st_ang, &arc.sw_ang};
  for (int i = 0; i < 4; ++i) {
    auto v = resolve_guide_operand(st.guides, *operands[i]);
    if (!v) return std::unexpected(v.error());
    values[i] = *v;
  }
  const double w_r = values[0], h_r = values[1], st_ang = values[2], sw_ang = values[3];
  const std::pair<double, const char*> checks[] = {
      {st.current.x, "arc start x"},    {st.current.y, "arc start y"},
      {w_r, "arc width radius"},        {h_r, "arc height radius"},
      {st_ang, "arc start angle"},      {sw_ang, "arc sweep angle"},
  };
  for (const auto& [v, what] : checks) {
    if (auto r = finite_or(v, what); !r) return r;
  }
  // A zero radius is a degenerate ellipse (rounded corners of size 0); it
  // is drawn as a line to the arc's end. Negative radii are refused.
  if (w_r < 0 || h_r < 0) return std::unexpected(GeometryError::non_positive_arc_radii());
  if (sw_ang == 0) return {};
  const double ray_segments = std::ceil(std::fabs(sw_ang) / kQuarterTurn);
  if (ray_segments > static_cast<double>(kMaxArcSegments)) {
    return std::unexpected(GeometryError::too_many_arc_segments());
  }

  // The angles of the file are ray angles from the centre; the curve needs
  // the ellipse's parametric angles. On a circle they coincide, and the
  // ray angles are used as they are.
  const bool circle = w_r == h_r;
  const double ray_start = degrees_to_radians(st_ang);
  const double ray_end = degrees_to_radians(st_ang + sw_ang);
  const double p_start = circle ? ray_start : parametric_angle(ray_start, w_r, h_r);
  const double p_end = circle ? ray_end : parametric_angle(ray_end, w_r, h_r);
  const double cx = st.current.x - w_r * std::cos(p_start);
  const double cy = st.current.y - h_r * std::sin(p_start);

  if (w_r == 0 || h_r == 0) {
    ScenePoint end{cx + w_r * std::cos(p_end), cy + h_r * std::sin(p_end)};
    if (!std::isfinite(end.x) || !std::isfinite(end.y)) {
      return std::unexpected(GeometryError::non_finite_value("arc cubic coordinate"));
    }
    if (auto r = st.emitter.emit(st.out, ScenePathSegment::line_to(end)); !r) return r;
    st.current = end;
    return {};
  }

  // One cubic per started quarter turn of the parametric sweep (at least as
  // many as of the ray sweep); the slack absorbs rounding of exact quarters.
  const double p_sweep = p_end - p_start;
  size_t n = static_cast<size_t>(ray_segments);
  if (!circle) {
    const double p_segments = std::ceil(std::fabs(p_sweep) / (kPathBuilderPi / 2) - 1e-9);
    n = std::max(n, static_cast<size_t>(p_segments));
  }
  if (auto r = st.emitter.reserve(n); !r) return r;
  const double step = sw_ang / static_cast<double>(n);
  const double p_step = p_sweep / static_cast<double>(n);
  auto angle_at = [&](size_t i) {
    // Computed afresh from i rather than accumulated.
    return circle ? degrees_to_radians(static_cast<double>(i) * step + st_ang)
                  : p_start + static_cast<double>(i) * p_step;
  };
  ScenePoint end = st.current;
  for (size_t i = 0; i < n; ++i) {
    const double a0 = angle_at(i);
    const double a1 = angle_at(i + 1);
    const double k = std::tan((a1 - a0) * 0.25) * 1.3333333333333333;
    const ScenePoint p{cx + w_r * std::cos(a1), cy + h_r * std::sin(a1)};
    const ScenePoint c1{cx + w_r * std::cos(a0) - k * w_r * std::sin(a0),
                        cy + h_r * std::sin(a0) + k * h_r * std::cos(a0)};
    const ScenePoint c2{p.x + k * w_r * std::sin(a1), p.y - k * h_r * std::cos(a1)};
    for (double v : {c1.x, c1.y, c2.x, c2.y, p.x, p.y}) {
      if (!std::isfinite(v)) {
        return std::unexpected(GeometryError::non_finite_value("arc cubic coordinate"));
      }
    }
    st.out.segments.push_back(ScenePathSegment::cubic_to(c1, c2, p));
    end = p;
  }
  st.current = end;
  return {};
}

// A command built in code with the wrong number of points, or an arc
// without its parameters, is refused rather than read out of bounds.
GeometryResult<void> check_command_shape(const PathCommand& command) {
  size_t points = 0;
  const char* name = "";
  switch (command.kind) {
    case PathCommandKind::MoveTo: points = 1, name = "moveTo"; break;
    case PathCommandKind::LnTo: points = 1, name = "lnTo"; break;
    case PathCommandKind::CubicBezTo: points = 3, name = "cubicBezTo"; break;
    case PathCommandKind::ArcTo:
      if (!command.arc) return std::unexpected(GeometryError::missing_attribute("arcTo", "wR"));
      return {};
    case PathCommandKind::Close: return {};
  }
  if (command.points.size() != points) {
    return std::unexpected(GeometryError::xml("DrawingML " + std::string(name) + " requires " +
                                              std::to_string(points) + " point children"));
  }
  return {};
}

GeometryResult<void> draw_command(PathState& st, const PathCommand& command) {
  if (command.kind != PathCommandKind::MoveTo && !st.has_current) {
    return std::unexpected(GeometryError::no_current_point());
  }
  if (auto r = check_command_shape(command); !r) return r;
  switch (command.kind) {
    case PathCommandKind::MoveTo:
    case PathCommandKind::LnTo: {
      auto p = resolve_point(st.guides, command.points[0]);
      if (!p) return std::unexpected(p.error());
      const bool move = command.kind == PathCommandKind::MoveTo;
      auto r = st.emitter.emit(st.out, move ? ScenePathSegment::move_to(*p)
                                            : ScenePathSegment::line_to(*p));
      if (!r) return r;
      st.current = *p;
      if (move) st.start = *p;
      st.has_current = true;
      return {};
    }
    case PathCommandKind::CubicBezTo: {
      ScenePoint pts[3];
      for (int i = 0; i < 3; ++i) {
        auto p = resolve_point(st.guides, command.points[static_cast<size_t>(i)]);
        if (!p) return std::unexpected(p.error());
        pts[i] = *p;
      }
      auto r = st.emitter.emit(st.out, ScenePathSegment::cubic_to(pts[0], pts[1], pts[2]));
      if (!r) return r;
      st.current = pts[2];
      return {};
    }
    case PathCommandKind::ArcTo:
      return draw_arc(st, *command.arc);
    case PathCommandKind::Close: {
      auto r = st.emitter.emit(st.out, ScenePathSegment::close());
      if (!r) return r;
      st.current = st.start;
      return {};
    }
  }
  return {};
}

// A preserved `a:quadBezTo` (control point, end point), raised to the cubic
// with the same curve: control points 2/3 of the way to the quadratic one.
GeometryResult<void> draw_preserved(PathState& st, const xml::OpaqueToken& token) {
  auto quad = read_quad_bezier_token(token.xml);
  if (!quad) return std::unexpected(quad.error());
  if (!*quad) return {};  // some other preserved child: not drawn
  if (!st.has_current) return std::unexpected(GeometryError::no_current_point());
  auto q = resolve_point(st.guides, (**quad)[0]);
  if (!q) return std::unexpected(q.error());
  auto e = resolve_point(st.guides, (**quad)[1]);
  if (!e) return std::unexpected(e.error());
  const ScenePoint p0 = st.current;
  const ScenePoint c1{p0.x + 2.0 / 3.0 * (q->x - p0.x), p0.y + 2.0 / 3.0 * (q->y - p0.y)};
  const ScenePoint c2{e->x + 2.0 / 3.0 * (q->x - e->x), e->y + 2.0 / 3.0 * (q->y - e->y)};
  auto r = st.emitter.emit(st.out, ScenePathSegment::cubic_to(c1, c2, *e));
  if (!r) return r;
  st.current = *e;
  return {};
}

// Bit for bit, so that -0 and +0 never share guide values.
bool same_space(const std::pair<double, double>& space, double w, double h) {
  return std::bit_cast<std::uint64_t>(space.first) == std::bit_cast<std::uint64_t>(w) &&
         std::bit_cast<std::uint64_t>(space.second) == std::bit_cast<std::uint64_t>(h);
}

GeometryResult<void> draw_preserved_at(PathState& st, const GeometryPath& path, uint64_t position) {
  for (const auto& token : path.preserved) {
    if (token.position != position) continue;
    if (auto r = draw_preserved(st, token); !r) return r;
  }
  return {};
}

}  // namespace

std::pair<double, double> path_coordinate_space(const GeometryPath& path, double shape_w,
                                                double shape_h) {
  // A zero size would scale by infinity; it counts as absent.
  const double w = path.w && *path.w != 0 ? *path.w : shape_w;
  const double h = path.h && *path.h != 0 ? *path.h : shape_h;
  return {w, h};
}

std::pair<double, double> custom_text_rectangle_size(const CustomGeometry& geometry,
                                                     double shape_w, double shape_h) {
  if (geometry.path_list.paths.empty()) return {shape_w, shape_h};
  return path_coordinate_space(geometry.path_list.paths.front(), shape_w, shape_h);
}

namespace {

bool has_guides(const std::optional<GuideList>& list) { return list && !list->guides.empty(); }

// The guide values of one coordinate space.
struct SpaceGuides {
  GuideValueMap map;
  BuiltinGuideValues builtins{};
  bool builtins_only = false;

  GuideValues values() const { return builtins_only ? GuideValues(builtins) : GuideValues(map); }
};

GeometryResult<SpaceGuides> evaluate_space(const CustomGeometry& geometry, const GuideValueMap& overrides,
                                           double w, double h) {
  SpaceGuides out;
  // Without guides of its own (and nothing to override) a geometry can only
  // name built-ins: the same values, errors and failures as a seeded map.
  if (!has_guides(geometry.adjust_guides) && !has_guides(geometry.formula_guides) && overrides.empty()) {
    auto builtins = builtin_guide_values(w, h);
    if (!builtins) return std::unexpected(builtins.error());
    out.builtins = *builtins;
    out.builtins_only = true;
    return out;
  }
  auto map = evaluate_geometry_guides(geometry, overrides, w, h, kDrawing);
  if (!map) return std::unexpected(map.error());
  out.map = std::move(*map);
  return out;
}

}  // namespace

GeometryResult<EvaluatedGeometry> build_geometry_path(const CustomGeometry& geometry,
                                                      const GuideValueMap& overrides,
                                                      double shape_w, double shape_h,
                                                      double text_w, double text_h) {
  EvaluatedGeometry result;
  result.paths.reserve(geometry.path_list.paths.size());
  size_t used = 0;
  Emitter emitter(used);
  // Guide values depend only on the size they are evaluated for: a path or
  // the text rectangle in the same space as the first path reuses its values.
  std::optional<std::pair<double, double>> first_space;
  SpaceGuides first_guides;
  for (const auto& path : geometry.path_list.paths) {
    const auto [w, h] = path_coordinate_space(path, shape_w, shape_h);
    const bool same = first_space && same_space(*first_space, w, h);
    const SpaceGuides* guides = &first_guides;
    SpaceGuides own;
    if (!same) {
      auto evaluated = evaluate_space(geometry, overrides, w, h);
      if (!evaluated) return std::unexpected(evaluated.error());
      if (!first_space) {
        first_space = std::pair<double, double>{w, h};
        first_guides = std::move(*evaluated);
      } else {
        own = std::move(*evaluated);
        guides = &own;
      }
    }
    ScenePath& out = result.paths.emplace_back();
    // At least one segment per command (arcs may add more).
    out.segments.reserve(std::min(path.commands.size(), kMaxGeometrySegments));
    const GuideValues values = guides->values();
    PathState st{values, out, emitter};
    for (size_t i = 0; i < path.commands.size(); ++i) {
      if (auto r = draw_preserved_at(st, path, i); !r) return std::unexpected(r.error());
      if (auto r = draw_command(st, path.commands[i]); !r) return std::unexpected(r.error());
    }
    if (auto r = draw_preserved_at(st, path, path.commands.size()); !r) {
      return std::unexpected(r.error());
    }
  }
  auto guides = first_space && same_space(*first_space, text_w, text_h)
                    ? GeometryResult<SpaceGuides>(std::move(first_guides))
                    : evaluate_space(geometry, overrides, text_w, text_h);
  if (!guides) return std::unexpected(guides.error());
  if (geometry.text_rectangle) {
    auto rect = evaluate_text_rectangle(*geometry.text_rectangle, guides->values());
    if (!rect) return std::unexpected(rect.error());
    result.text_rectangle = *rect;
  }
  return result;
}

GeometryResult<std::optional<EvaluatedGeometry>> build_preset_geometry_path(
    const PresetGeometry& shape, double w, double h) {
  auto text = preset_geometry_definition(shape.preset);
  if (!text) return std::optional<EvaluatedGeometry>{};
  auto overrides = adjust_overrides(shape, w, h, kDrawing);
  if (!overrides) return std::unexpected(overrides.error());
  auto definition = read_custom_geometry(*text);
  if (!definition) return std::unexpected(definition.error());
  auto built = build_geometry_path(*definition, *overrides, w, h, w, h);
  if (!built) return std::unexpected(built.error());
  return std::optional<EvaluatedGeometry>{std::move(*built)};
}

}  // namespace quarn::dml
