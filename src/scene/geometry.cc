/*
 * Evaluates preset and custom shape geometry into paths, per-path paints and a text rectangle at
 * the shape's size. Both kinds build their paths from a geometry definition and then scale them
 * from each path's own coordinate space to the shape's. Presets go through two process-wide
 * stores, parsed definitions and finished results, each behind its own mutex. path_fill_paint is a
 * separate step that applies a path's fill kind to the shape's paint.
 */
#include "scene/geometry.hh"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "dml/geometry_reader.hh"
#include "dml/guide_evaluation.hh"
#include "dml/path_builder.hh"
#include "dml/preset_catalogue.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// Degenerate sizes and adjustments still draw: a zero divisor gives 0.
constexpr dml::GuideEvaluationOptions kDrawing{dml::DivisionByZeroPolicy::kZero};

StyleResolutionError geometry_failure(const dml::GeometryError& error, std::string_view what) {
  return StyleResolutionError::unresolvable(dml::fmt_geometry_error(error), what);
}

// Each preset definition is read once per process and shared; a definition
// that does not read keeps its error so every use reports it.
using ParsedDefinition = dml::GeometryResult<dml::CustomGeometry>;

// Null means the catalogue has no such preset, whereas a non-null result may still hold a read
// error, so callers check both. The lock is held while the definition is read, so threads asking
// for it at the same time read it once.
std::shared_ptr<const ParsedDefinition> preset_definition(std::string_view name) {
  static std::mutex mutex;
  static std::unordered_map<std::string_view, std::shared_ptr<const ParsedDefinition>> parsed;
  auto text = dml::preset_geometry_definition(name);
  if (!text) return nullptr;
  std::lock_guard lock(mutex);
  auto& slot = parsed[*text];  // keyed by the catalogue's own constant text
  if (!slot) slot = std::make_shared<const ParsedDefinition>(dml::read_custom_geometry(*text));
  return slot;
}

// Evaluated presets by name, size and adjustments: the shapes of a master
// and layout come back on every slide, and decks repeat shapes. The cache is
// bounded and starts over when full.
constexpr std::size_t kPresetCacheLimit = 4096;

template <class T>
void append_bytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The length goes first so that neighbouring texts cannot run together: "ab" then "c" differs from
// "a" then "bc".
void append_text(std::string& key, std::string_view text) {
  append_bytes(key, text.size());
  key.append(text);
}

// Holds what build_preset_geometry is given: name, size and adjustments. Anything new that changes
// its result must be added here, or shapes that differ would share an entry.
std::string preset_cache_key(const dml::PresetGeometry& geometry, double width, double height) {
  std::string key;
  append_text(key, geometry.preset);
  append_bytes(key, width);
  append_bytes(key, height);
  if (!geometry.adjust_list) return key;
  for (const dml::GeometryGuide& guide : geometry.adjust_list->guides) {
    append_text(key, guide.name);
    key.push_back(char(guide.operation));
    append_bytes(key, guide.operands.size());
    for (const dml::GuideOperand& operand : guide.operands) {
      if (operand.is_literal()) {
        // The tag keeps a literal's bytes from being taken for a guide name.
        key.push_back('n');
        append_bytes(key, operand.number());
      } else {
        key.push_back('g');
        append_text(key, operand.name());
      }
    }
  }
  return key;
}

std::mutex preset_cache_mutex;
std::unordered_map<std::string, std::shared_ptr<const SceneGeometry>> preset_cache;

// Returns shared ownership, so a result in use outlives a clear of the cache by another thread.
std::shared_ptr<const SceneGeometry> cached_preset(const std::string& key) {
  std::lock_guard lock(preset_cache_mutex);
  auto it = preset_cache.find(key);
  return it == preset_cache.end() ? nullptr : it->second;
}

// Building happens outside the lock, so two threads may finish the same key; emplace keeps the
// first entry and drops the second.
void remember_preset(std::string key, const SceneGeometry& geometry) {
  std::lock_guard lock(preset_cache_mutex);
  if (preset_cache.size() >= kPresetCacheLimit) preset_cache.clear();
  preset_cache.emplace(std::move(key), std::make_shared<const SceneGeometry>(geometry));
}

// From a path's coordinate space to the shape's: 1 when the path uses the
// shape's own size, which may be zero for a flat shape (0 / 0 would make
// every point NaN).
double space_factor(double shape, double space) { return shape == space ? 1.0 : shape / space; }

// A path with a space 200 wide in a shape 100 wide has a factor of 0.5, so x = 50 moves to 25.
// Paths are matched to their definitions by position, and the smaller count bounds the loop.
void scale_paths(std::vector<dml::ScenePath>& paths, const dml::CustomGeometry& geometry,
                 double width, double height, double space_w, double space_h) {
  const std::size_t n = std::min(paths.size(), geometry.path_list.paths.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto [w, h] = dml::path_coordinate_space(geometry.path_list.paths[i], space_w, space_h);
    const double sx = space_factor(width, w), sy = space_factor(height, h);
    for (auto& segment : paths[i].segments) {
      // Only the points this segment uses are scaled; the count depends on its kind.
      for (std::size_t k = 0; k < dml::segment_point_count(segment); ++k) {
        segment.points[k].x *= sx;
        segment.points[k].y *= sy;
      }
    }
  }
}

// The paints of the geometry's paths, or none when all draw alike.
std::vector<PathPaint> path_paints(const dml::CustomGeometry& geometry) {
  std::vector<PathPaint> paints;
  paints.reserve(geometry.path_list.paths.size());
  for (const dml::GeometryPath& path : geometry.path_list.paths) paints.push_back(path_paint_of(path));
  // An empty list therefore means default paint for every path, not that there are no paths.
  // Otherwise there is one entry per path of the definition, in its order.
  if (std::ranges::all_of(paints, [](const PathPaint& p) { return p == PathPaint{}; })) paints.clear();
  return paints;
}

// Moves each component by a share of its distance to the target: 0.5 becomes 0.3 with Darken and
// 0.7 with Lighten. Alpha is left alone, and other kinds return the colour unchanged.
dml::Rgba shaded(dml::Rgba c, PathFill kind) {
  // Darker forms scale each component towards black, lighter ones move it
  // towards white, as Office draws a bevel's or a cube's faces.
  auto towards = [&](double factor, double target) {
    c.red += (target - c.red) * factor;
    c.green += (target - c.green) * factor;
    c.blue += (target - c.blue) * factor;
  };
  switch (kind) {
    case PathFill::Darken: towards(0.4, 0); break;
    case PathFill::DarkenLess: towards(0.2, 0); break;
    case PathFill::Lighten: towards(0.4, 1); break;
    case PathFill::LightenLess: towards(0.2, 1); break;
    default: break;
  }
  return c;
}

}  // namespace

// An absent stroke flag means the path is stroked. An unknown fill token leaves the default fill,
// as an absent one does.
PathPaint path_paint_of(const dml::GeometryPath& path) {
  PathPaint paint;
  paint.stroke = path.stroke.value_or(true);
  if (!path.fill) return paint;
  static constexpr std::pair<std::string_view, PathFill> kFills[] = {
      {"none", PathFill::None},         {"darken", PathFill::Darken},   {"darkenLess", PathFill::DarkenLess},
      {"lighten", PathFill::Lighten}, {"lightenLess", PathFill::LightenLess}};
  for (const auto& [token, kind] : kFills)
    if (*path.fill == token) paint.fill = kind;
  return paint;
}

// Nothing is returned when the path is not filled. Shading works on a copy, so the shape's paint
// can be used again for its other paths.
std::optional<dml::Paint> path_fill_paint(const dml::Paint& fill, PathFill kind) {
  if (kind == PathFill::None) return std::nullopt;
  if (kind == PathFill::Normal) return fill;
  dml::Paint out = fill;
  std::visit(
      [&](auto& paint) {
        using T = std::decay_t<decltype(paint)>;
        if constexpr (std::is_same_v<T, dml::SolidPaint>) {
          paint.color = shaded(paint.color, kind);
        } else if constexpr (std::is_same_v<T, dml::GridPatternPaint>) {
          for (dml::Rgba& cell : paint.cells) cell = shaded(cell, kind);
        } else {
          // Reached by every paint that is neither solid nor a grid, so such a type must have
          // `stops` to compile.
          for (dml::PaintStop& stop : paint.stops) stop.color = shaded(stop.color, kind);
        }
      },
      out);
  return out;
}

// The geometry is evaluated in `own_space`, or in the shape's size in EMU without one, and the
// results are scaled back to `width` and `height`.
std::expected<SceneGeometry, StyleResolutionError> evaluate_custom_geometry(
    const dml::CustomGeometry& geometry, double width, double height,
    std::optional<std::array<double, 2>> own_space) {
  // A path without `w` and `h` is drawn in the shape's own coordinates,
  // which are EMU, as are the guides it is evaluated with.
  const auto [space_w, space_h] =
      own_space.value_or(std::array<double, 2>{width * kEmuPerPoint, height * kEmuPerPoint});
  const auto [text_w, text_h] = dml::custom_text_rectangle_size(geometry, space_w, space_h);
  auto built = dml::build_geometry_path(geometry, {}, space_w, space_h, text_w, text_h);
  if (!built) return std::unexpected(geometry_failure(built.error(), "custom geometry"));
  SceneGeometry out;
  out.paths = std::move(built->paths);
  scale_paths(out.paths, geometry, width, height, space_w, space_h);
  out.paints = path_paints(geometry);
  if (built->text_rectangle) {
    // The text rectangle has its own coordinate size, so its factors come from that and not from
    // the paths' space. Edges become origin and size: (10, 20, 110, 70) at factor 1 gives (10, 20,
    // 100, 50).
    const double sx = space_factor(width, text_w), sy = space_factor(height, text_h);
    const auto& r = *built->text_rectangle;
    out.text_rectangle = std::array<double, 4>{r[0] * sx, r[1] * sy, (r[2] - r[0]) * sx,
                                               (r[3] - r[1]) * sy};
  }
  return out;
}

namespace {

// Unlike custom geometry, a preset is evaluated directly at the shape's width and height, so its
// text rectangle needs no scaling. An unknown name is an ordinary NoDefinition outcome, while a
// definition that does not read or evaluate is an error.
std::expected<std::variant<SceneGeometry, NoDefinition>, StyleResolutionError> build_preset_geometry(
    const dml::PresetGeometry& geometry, double width, double height) {
  using Outcome = std::variant<SceneGeometry, NoDefinition>;
  auto definition = preset_definition(geometry.preset);
  if (!definition) return Outcome{NoDefinition{}};
  if (!*definition) return std::unexpected(geometry_failure(definition->error(), "preset geometry"));
  auto overrides = dml::adjust_overrides(geometry, width, height, kDrawing);
  if (!overrides) return std::unexpected(geometry_failure(overrides.error(), "preset geometry"));
  auto built = dml::build_geometry_path(**definition, *overrides, width, height, width, height);
  if (!built) return std::unexpected(geometry_failure(built.error(), "preset geometry"));
  SceneGeometry out;
  out.paths = std::move(built->paths);
  scale_paths(out.paths, **definition, width, height, width, height);
  out.paints = path_paints(**definition);
  if (built->text_rectangle) {
    const auto& r = *built->text_rectangle;
    out.text_rectangle = std::array<double, 4>{r[0], r[1], r[2] - r[0], r[3] - r[1]};
  }
  return Outcome{std::move(out)};
}

}  // namespace

// A hit returns a copy of the cached geometry, which the caller may change freely.
std::expected<std::variant<SceneGeometry, NoDefinition>, StyleResolutionError>
evaluate_preset_geometry(const dml::PresetGeometry& geometry, double width, double height) {
  using Outcome = std::variant<SceneGeometry, NoDefinition>;
  std::string key = preset_cache_key(geometry, width, height);
  if (auto hit = cached_preset(key)) return Outcome{*hit};
  auto built = build_preset_geometry(geometry, width, height);
  // Only finished geometry is remembered; errors and missing definitions are worked out again on
  // each call.
  if (built && std::holds_alternative<SceneGeometry>(*built)) {
    remember_preset(std::move(key), std::get<SceneGeometry>(*built));
  }
  return built;
}

// Gives nothing both when the geometry has no text rectangle and when it cannot be evaluated, so
// the cause of a failure is lost here. `own_space` applies to custom geometry only.
std::optional<std::array<double, 4>> geometry_text_rectangle(const dml::Geometry& geometry, double width,
                                                             double height,
                                                             const std::array<double, 2>& own_space) {
  if (const auto* custom = std::get_if<dml::CustomGeometry>(&geometry)) {
    auto g = evaluate_custom_geometry(*custom, width, height, own_space);
    return g ? g->text_rectangle : std::nullopt;
  }
  // Not through the cache: a caller asking at many sizes would crowd out
  // the sizes pages draw.
  auto g = build_preset_geometry(std::get<dml::PresetGeometry>(geometry), width, height);
  if (!g || !std::holds_alternative<SceneGeometry>(*g)) return std::nullopt;
  return std::get<SceneGeometry>(*g).text_rectangle;
}

}  // namespace quarn::scene
