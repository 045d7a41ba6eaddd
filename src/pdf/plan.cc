/*
 * Walks a rendered document ahead of writing and fixes the object numbers, resource names and
 * lookup tables that its output needs. plan_document runs the passes in turn over one
 * RefAllocator, so the order of the passes decides the numbering. Several tables are keyed by page
 * and item ordinal, and a later pass can look up what an earlier one stored: tiled pictures need
 * the image table filled first. Groups that fade as one are found before alphas are collected,
 * because they change which alphas their children draw at. Shadows come last, planned over the
 * whole document and then cast page by page.
 */
#include "pdf/plan.hh"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

#include "media/media_type.hh"
#include "pdf/limits.hh"
#include "pdf/object_writer.hh"
#include "pdf/raster_painter.hh"
#include "pdf/writer.hh"

namespace quarn::pdf {

namespace {

bool finite(double v) { return std::isfinite(v); }
bool finite(const dml::Rgba& c) {
  return finite(c.red) && finite(c.green) && finite(c.blue) && finite(c.alpha);
}
// Taken as a span so that plain arrays, dash lists and glyph advances share one test; an empty
// span passes.
bool finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}
bool finite(const scene::ItemTransform& t) {
  return finite(t.sx) && finite(t.ky) && finite(t.kx) && finite(t.sy) && finite(t.tx) && finite(t.ty);
}
// A path without segments passes, since there is no point to fail; path_box is what turns such a
// path away when a box is needed.
bool finite(const dml::ScenePath& path) {
  for (const auto& s : path.segments) {
    for (const auto& p : s.points) {
      if (!finite(p.x) || !finite(p.y)) return false;
    }
  }
  return true;
}

// Text or glyphs alone are enough: a run is empty when it lacks both. Other kinds of item answer
// false here, so callers test the kind first and must not read false as "draws nothing".
bool has_text_or_glyphs(const scene::DisplayItem& item) {
  if (const auto* r = std::get_if<scene::GlyphRunItem>(&item)) return !r->text.empty() || !r->glyphs.empty();
  if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) {
    return !r->run.piece.text.empty() || !r->run.piece.glyphs.empty();
  }
  return false;
}

}  // namespace

// Tells which items use up an ordinal. Groups and lists do not, being only containers, nor do runs
// without text and glyphs. Link areas do, although has_paintable_content says they paint nothing:
// link_refs finds them by page and ordinal. Changing an answer here shifts the ordinals of the
// items that follow, and with them the keys of the plan's tables.
bool takes_ordinal(const scene::DisplayItem& item) {
  if (std::holds_alternative<scene::GroupItem>(item) || std::holds_alternative<scene::ItemList>(item)) {
    return false;
  }
  if (std::holds_alternative<scene::GlyphRunItem>(item) || std::holds_alternative<scene::ShapedRunItem>(item)) {
    return has_text_or_glyphs(item);
  }
  return true;
}

// Containers are searched to any depth, so a group holding only link areas or empty runs counts as
// empty. The answer goes by kind, not by looks: a rectangle with alpha 0 still counts as content.
bool has_paintable_content(const scene::DisplayItem& item) {
  if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
    return std::any_of(g->children.begin(), g->children.end(), has_paintable_content);
  }
  if (const auto* l = std::get_if<scene::ItemList>(&item)) {
    return std::any_of(l->children.begin(), l->children.end(), has_paintable_content);
  }
  if (std::holds_alternative<scene::LinkAreaItem>(item)) return false;
  if (std::holds_alternative<scene::GlyphRunItem>(item) || std::holds_alternative<scene::ShapedRunItem>(item)) {
    return has_text_or_glyphs(item);
  }
  return true;
}

std::optional<uint32_t> alpha_key(double alpha) {
  if (!std::isfinite(alpha)) return std::nullopt;
  float a = float(std::clamp(alpha, 0.0, 1.0));
  // Clamping lets -0.0 through because it compares equal to 0, but its sign bit would make a
  // second key, 0x80000000, for the same alpha.
  if (a == 0.0f) a = 0.0f;  // negative zero
  if (!(a < 1.0f)) return std::nullopt;
  return std::bit_cast<uint32_t>(a);
}

// Finds the one alpha that the visible cells have in common, so that a single graphics state can
// fade the whole pattern. Cells at 0 or below, or NaN, are passed over. The answer 1 means there
// is none to share: cells of 0, 0.5 and 0.5 give 0.5, while 0.5 and 0.25 give 1, as does one
// opaque cell or a grid with nothing visible.
double shared_cell_alpha(const dml::GridPatternPaint& grid) {
  double shared = 1;
  for (const auto& c : grid.cells) {
    if (!(c.alpha > 0)) continue;
    if (!(c.alpha < 1)) return 1;
    if (shared < 1 && c.alpha != shared) return 1;
    shared = c.alpha;
  }
  return shared;
}

namespace {

// Things the items draw, counted up to `enough`.
size_t count_drawings(std::span<const scene::DisplayItem> items, size_t enough) {
  // The limit spares a walk through a large group when the caller only asks whether there are two
  // drawings. The result may pass `enough`: with 1 counted of 2, a path with fill and stroke
  // brings it to 3, so compare with >= and not ==. `enough - count` cannot wrap, as the loop
  // breaks once count reaches it.
  size_t count = 0;
  for (const scene::DisplayItem& item : items) {
    if (count >= enough) break;
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      count += count_drawings(g->children, enough - count);
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      count += count_drawings(l->children, enough - count);
    } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
      // Fill and stroke overlap along the outline, so they are two drawings even within one path.
      // A stroke without a paint draws nothing and is not counted.
      count += (path->fill ? 1 : 0) + (path->stroke && path->stroke->paint ? 1 : 0);
    } else if (has_paintable_content(item)) {
      ++count;
    }
  }
  return count;
}

}  // namespace

bool fades_as_one(const scene::GroupItem& group) {
  // A shadow is one more drawing, under the children.
  const size_t shadows = group.shadows.empty() ? 0 : 1;
  // A lone drawing can take the group's opacity itself and look the same; only with two can one
  // show through another and call for a form. At opacity 0.5, one filled path gives 0 + 1 and no
  // form, the same path with a shadow gives 1 + 1 and a form. At opacity 1 alpha_key has no key
  // and nothing is counted.
  return alpha_key(group.opacity) && shadows + count_drawings(group.children, 2) >= 2;
}

bool paint_numbers_finite(const dml::Paint& paint) {
  return std::visit(
      [](const auto& p) -> bool {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, dml::SolidPaint>) {
          return finite(p.color);
        } else if constexpr (std::is_same_v<T, dml::GridPatternPaint>) {
          if (!finite(p.tile_x) || !finite(p.tile_y) || !finite(p.tile_width) || !finite(p.tile_height)) {
            return false;
          }
          return std::all_of(p.cells.begin(), p.cells.end(), [](const dml::Rgba& c) { return finite(c); });
        } else {
          // Gradients of both kinds end up here. The radius of a radial one is not tested, because
          // register_paint puts 0 in place of a radius that is not finite.
          if (!finite(p.start_x) || !finite(p.start_y) || !finite(p.end_x) || !finite(p.end_y)) return false;
          for (const auto& s : p.stops) {
            if (!finite(s.color) || !finite(s.offset)) return false;
          }
          return true;
        }
      },
      paint);
}

// Judges an item by its own numbers only. A group passes even when a child does not, so walks that
// descend have to ask again for the children. The blur of a group's shadows is not looked at
// either; ShadowCaster::mask_dpi copes with a blur that is not finite.
bool item_numbers_finite(const scene::DisplayItem& item) {
  return std::visit(
      [](const auto& i) -> bool {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, scene::GlyphRunItem>) {
          return finite(i.x) && finite(i.baseline) && finite(i.size) && finite(i.color) &&
                 finite(std::span<const double>(i.advances));
        } else if constexpr (std::is_same_v<T, scene::ShapedRunItem>) {
          const auto& r = i.run;
          return finite(i.x) && finite(i.baseline) && finite(r.piece.size) && finite(r.piece.color);
        } else if constexpr (std::is_same_v<T, scene::LineSegmentItem>) {
          // Dash lengths matter only on a dashed line, so a solid one is not rejected for what
          // they hold.
          return finite(i.x0) && finite(i.y0) && finite(i.x1) && finite(i.y1) && finite(i.thickness) &&
                 finite(i.color) && (!i.dashed || (finite(i.dash_on) && finite(i.dash_off)));
        } else if constexpr (std::is_same_v<T, scene::RectItem>) {
          return finite(i.x) && finite(i.y) && finite(i.width) && finite(i.height) && finite(i.color);
        } else if constexpr (std::is_same_v<T, scene::ImageItem>) {
          if (const auto& t = i.tiling) {
            const double cell[] = {t->cell_x, t->cell_y, t->cell_width, t->cell_height,
                                   t->area_x, t->area_y, t->area_width, t->area_height};
            if (!finite(cell)) return false;
          }
          return finite(i.x) && finite(i.y) && finite(i.width) && finite(i.height);
        } else if constexpr (std::is_same_v<T, scene::LinkAreaItem>) {
          return finite(i.x) && finite(i.y) && finite(i.width) && finite(i.height);
        } else if constexpr (std::is_same_v<T, scene::PathItem>) {
          if (!finite(i.path)) return false;
          if (i.fill && !paint_numbers_finite(*i.fill)) return false;
          if (i.stroke) {
            if (i.stroke->paint && !paint_numbers_finite(*i.stroke->paint)) return false;
            if (!finite(i.stroke->width)) return false;
            if (i.stroke->dashes && !finite(std::span<const double>(*i.stroke->dashes))) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, scene::GroupItem>) {
          return finite(i.transform) && finite(i.opacity) && (!i.clip || finite(*i.clip));
        } else {
          return true;
        }
      },
      item);
}

// Numbers are handed out in sequence and none is given back, so taking one more in any pass shifts
// those of every later pass. Once the range is used up the counter stays where it is and each
// further call fails as well.
PdfResult<int32_t> RefAllocator::next() {
  if (next_ < 1 || next_ > kMaxObjectNumber) {
    return std::unexpected(PdfError::internal("indirect reference out of valid range"));
  }
  return int32_t(next_++);
}

// A null result has two meanings: the alpha is opaque and needs no state, or no such alpha was
// collected. The match is on exact float bits, so a caller has to multiply colour alpha and
// opacity as collect_item_alphas did. The pointer goes into `states` and holds until that vector
// grows.
const GraphicsState* DocumentPlan::state_for(double alpha) const {
  auto key = alpha_key(alpha);
  if (!key) return nullptr;
  auto it = state_index.find(*key);
  return it == state_index.end() ? nullptr : &states[it->second];
}

// Role 0 is the page background, 1 a path's fill or a tiled picture, 2 a stroke. Null is an
// ordinary answer: solid paints are not registered, nor are paints with numbers that are not
// finite or gradients without stops.
const PaintResource* DocumentPlan::paint_for(uint64_t page, uint64_t ordinal, uint8_t role) const {
  auto it = paint_index.find(PaintKey{page, ordinal, role});
  return it == paint_index.end() ? nullptr : &paints[it->second];
}

namespace {

// Gradients add nothing here: register_paint turns the alpha of their stops into a mask or mixes
// it into the colours.
void add_paint_alphas(const dml::Paint& paint, double opacity, std::set<uint32_t>& keys) {
  if (const auto* s = std::get_if<dml::SolidPaint>(&paint)) {
    if (auto k = alpha_key(s->color.alpha * opacity)) keys.insert(*k);
  } else if (const auto* g = std::get_if<dml::GridPatternPaint>(&paint)) {
    // With one shared alpha the opacity can be multiplied in: cells at 0.5 under an opacity of 0.5
    // need just the key of 0.25.
    if (const double shared = shared_cell_alpha(*g); shared < 1) {
      if (auto k = alpha_key(shared * opacity)) keys.insert(*k);
      return;
    }
    // Otherwise cells carry their own alpha inside the pattern.
    for (const auto& c : g->cells) {
      // The opacity is left out on purpose, since these alphas apply inside the pattern. The group
      // that brought the opacity has added its own key already.
      if (auto k = alpha_key(c.alpha)) keys.insert(*k);
    }
  }
}

// `opacity` is the product of the opacities of the groups above, started afresh at each form. The
// cases must match how alphas are looked up later, as state_for finds only what was collected.
// `keys` is a set, so a repeated alpha costs nothing.
void collect_item_alphas(std::span<const scene::DisplayItem> items, double opacity, uint64_t page,
                         const GroupForms& forms, std::set<uint32_t>& keys) {
  auto add = [&](double alpha) {
    if (auto k = alpha_key(alpha)) keys.insert(*k);
  };
  for (const scene::DisplayItem& item : items) {
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      // Pictures and gradients bring no key of their own, so this product is the one that covers
      // them within the group, as it covers the form of a group that fades as one.
      add(opacity * g->opacity);
      // A group's form draws its children at their own alpha.
      const bool form = forms.contains({page, g});
      // For a child of alpha 0.5 in a group of opacity 0.5, a form gives the child the key of 0.5,
      // because the form as a whole is faded afterwards. Without a form the child is drawn at
      // 0.25. Passing the product on inside a form would fade the child twice.
      collect_item_alphas(g->children, form ? 1.0 : opacity * g->opacity, page, forms, keys);
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      collect_item_alphas(l->children, opacity, page, forms, keys);
    } else if (const auto* r = std::get_if<scene::GlyphRunItem>(&item)) {
      if (has_text_or_glyphs(item)) add(r->color.alpha * opacity);
    } else if (const auto* s = std::get_if<scene::ShapedRunItem>(&item)) {
      if (has_text_or_glyphs(item)) add(s->run.piece.color.alpha * opacity);
    } else if (const auto* line = std::get_if<scene::LineSegmentItem>(&item)) {
      add(line->color.alpha * opacity);
    } else if (const auto* rect = std::get_if<scene::RectItem>(&item)) {
      add(rect->color.alpha * opacity);
    } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
      if (path->fill) add_paint_alphas(*path->fill, opacity, keys);
      if (path->stroke && path->stroke->paint) add_paint_alphas(*path->stroke->paint, opacity, keys);
    }
  }
}

// Stops with their alpha limited to 0..1 (1 when not finite), sorted,
// merged at equal offsets and padded to cover 0..1.
std::vector<dml::PaintStop> normalise_stops(const std::vector<dml::PaintStop>& input) {
  // From input that is not empty come at least two stops, strictly ascending from 0 to 1. Callers
  // rely on this when they count one segment between each pair of neighbours: stops at 0.25 and
  // 0.75 become 0, 0.25, 0.75 and 1, hence three segments.
  std::vector<dml::PaintStop> stops;
  for (dml::PaintStop s : input) {
    s.color.alpha = std::isfinite(s.color.alpha) ? std::clamp(s.color.alpha, 0.0, 1.0) : 1.0;
    s.offset = std::isnan(s.offset) ? 0 : std::clamp(s.offset, 0.0, 1.0);
    stops.push_back(s);
  }
  // The sort has to be stable: among stops at one offset the merge below keeps the last in input
  // order, and an unstable sort could change which colour that is. strong_order also gives -0 and
  // 0 a fixed order, though the merge treats them as equal.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& x, const auto& y) {
    return std::strong_order(x.offset, y.offset) < 0;
  });
  std::vector<dml::PaintStop> merged;
  for (const auto& s : stops) {
    if (!merged.empty() && merged.back().offset == s.offset) {
      merged.back() = s;
    } else {
      merged.push_back(s);
    }
  }
  // A single stop becomes an even colour over the whole range, whatever its offset was.
  if (merged.size() == 1) {
    dml::PaintStop a = merged[0], b = merged[0];
    a.offset = 0;
    b.offset = 1;
    return {a, b};
  }
  if (!merged.empty() && merged.front().offset > 0) {
    dml::PaintStop first = merged.front();
    first.offset = 0;
    merged.insert(merged.begin(), first);
  }
  if (!merged.empty() && merged.back().offset < 1) {
    dml::PaintStop last = merged.back();
    last.offset = 1;
    merged.push_back(last);
  }
  return merged;
}

// A tiled picture becomes a tiling pattern whose cell holds the picture
// once (twice or four times, mirrored, when it flips), however many tiles
// the area takes. Nothing when its image was not prepared or a step would
// not survive as a PDF number.
PdfResult<void> register_picture_tiling(DocumentPlan& plan, RefAllocator& refs, const scene::ImageItem& image,
                                        PaintKey key, const double (&matrix)[6]) {
  // The picture must have been prepared already, so this runs after the pass that fills
  // image_index and uses the same ordinals. The early returns report success without an entry; an
  // error means only that object numbers ran out.
  const auto found = plan.image_index.find({key.page, key.ordinal});
  if (found == plan.image_index.end() || !item_numbers_finite(image)) return {};
  for (double m : matrix) {
    if (!std::isfinite(m)) return {};
  }
  const scene::ImageTiling& t = *image.tiling;
  // Tested as floats because a width like 1e-50 is above zero as a double but becomes 0 as a
  // float. A step of 0 would also never grow in the gathering loop below, which would go on taking
  // numbers until none were left.
  if (!(float(t.cell_width) > 0) || !(float(t.cell_height) > 0)) return {};
  PaintResource r;
  r.kind = PaintKind::Picture;
  r.page_index = key.page;
  const double a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
  // Moves the origin of the matrix to the cell's corner, and `box` below gives the picture
  // relative to that corner. With the matrix {1, 0, 0, -1, 0, 100} and a cell at (10, 20), the
  // last two entries become 10 and 80.
  const double at_cell[6] = {a, b, c, d, a * t.cell_x + c * t.cell_y + matrix[4],
                             b * t.cell_x + d * t.cell_y + matrix[5]};
  std::copy(std::begin(at_cell), std::end(at_cell), r.matrix);
  r.tiling = t;
  const double box[4] = {image.x - t.cell_x, image.y - t.cell_y, image.width, image.height};
  std::copy(std::begin(box), std::end(box), r.picture_box);
  r.picture_ref = plan.images[found->second].image_ref;
  r.name = "P" + std::to_string(plan.paints.size());
  auto n = refs.next();
  if (!n) return std::unexpected(n.error());
  r.pattern_ref = *n;
  // A flipped axis repeats only after the picture and its mirror image, hence twice the cell size
  // along that axis.
  double step_x = t.cell_width * (t.flip_x ? 2 : 1), step_y = t.cell_height * (t.flip_y ? 2 : 1);
  // How many cells to lay side by side so that the step reaches the least allowed, capped at
  // kMostGatheredCells. An axis that is long enough already keeps a count of 1.
  auto gather = [](double step) {
    if (!(step < kLeastPatternStep)) return 1u;
    return uint32_t(std::min(double(kMostGatheredCells), std::ceil(kLeastPatternStep / step)));
  };
  // Each round packs cells into a larger cell, with its own object number, until both steps are
  // long enough. The cap can make one round too few. Supposing a least step of 1 and a cap of 100,
  // a step of 0.001 grows to 0.1 in the first round and to 1 in the second. `gathered` and
  // `cell_refs` stay parallel, innermost round first.
  while (step_x < kLeastPatternStep || step_y < kLeastPatternStep) {
    const std::array<uint32_t, 2> counts{gather(step_x), gather(step_y)};
    step_x *= counts[0];
    step_y *= counts[1];
    auto cell = refs.next();
    if (!cell) return std::unexpected(cell.error());
    r.gathered.push_back(counts);
    r.cell_refs.push_back(*cell);
  }
  plan.paint_index[key] = plan.paints.size();
  plan.paints.push_back(std::move(r));
  return {};
}

// The bounds of a path's points (control points included), grown by
// `margin` on every side; nothing for a path without points.
std::optional<std::array<double, 4>> path_box(const dml::ScenePath& path, double margin) {
  const dml::PathPointBounds b = dml::path_point_bounds(path);
  // Written with the comparisons negated so that NaN bounds give no box either, along with the
  // inverted bounds of an empty path.
  if (!(b.x0 <= b.x1) || !(b.y0 <= b.y1)) return std::nullopt;
  return std::array<double, 4>{b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin};
}

// Adds one pattern to the plan, or quietly nothing when the paint cannot be expressed, as with a
// solid colour. Such a paint returns success, and paint_for later yields null for its key. The
// entry is stored only after its numbers are taken, so a failure leaves no half-filled resource in
// the tables.
PdfResult<void> register_paint(DocumentPlan& plan, RefAllocator& refs, const dml::Paint& paint,
                               PaintKey key, const double (&matrix)[6],
                               const std::optional<std::array<double, 4>>& box) {
  for (double m : matrix) {
    if (!std::isfinite(m)) return {};
  }
  if (!paint_numbers_finite(paint)) return {};
  PaintResource r;
  r.page_index = key.page;
  std::copy(std::begin(matrix), std::end(matrix), r.matrix);
  if (const auto* g = std::get_if<dml::GridPatternPaint>(&paint)) {
    // Only the verdict counts here: a grid the checker refuses is left out, and one it accepts is
    // copied from the paint as it stands.
    auto checked = dml::pattern_grid_paint(g->tile_x, g->tile_y, g->tile_width, g->tile_height,
                                           g->columns, g->rows, g->cells);
    if (!checked) return {};
    r.kind = PaintKind::Grid;
    r.grid = *g;
  } else if (const auto* lin = std::get_if<dml::LinearGradientPaint>(&paint)) {
    if (lin->stops.empty()) return {};
    r.kind = PaintKind::Linear;
    const float c[6] = {float(lin->start_x), float(lin->start_y), float(lin->end_x), float(lin->end_y), 0, 0};
    std::copy(std::begin(c), std::end(c), r.coords);
    r.stops = normalise_stops(lin->stops);
    r.extend_start = lin->extend_start;
    r.extend_end = lin->extend_end;
  } else if (const auto* rad = std::get_if<dml::RadialGradientPaint>(&paint)) {
    if (rad->stops.empty()) return {};
    r.kind = PaintKind::Radial;
    // A radius that is negative or not finite becomes 0. The start circle is always a point, which
    // is why the third coordinate below is 0.
    const float radius = std::isfinite(rad->radius) ? std::max(float(rad->radius), 0.0f) : 0.0f;
    const float c[6] = {float(rad->start_x), float(rad->start_y), 0, float(rad->end_x), float(rad->end_y), radius};
    std::copy(std::begin(c), std::end(c), r.coords);
    r.stops = normalise_stops(rad->stops);
    r.extend_start = rad->extend_start;
    r.extend_end = rad->extend_end;
  } else {
    return {};
  }
  if (r.kind != PaintKind::Grid) {
    // One function for each pair of neighbouring stops, so four stops take three numbers. A grid
    // has no stops and skips this.
    for (size_t i = 0; i + 1 < r.stops.size(); ++i) {
      auto n = refs.next();
      if (!n) return std::unexpected(n.error());
      r.segment_functions.push_back(*n);
    }
  }
  r.name = "P" + std::to_string(plan.paints.size());
  for (int32_t* slot : {&r.pattern_ref, &r.shading_ref, &r.function_ref}) {
    auto n = refs.next();
    if (!n) return std::unexpected(n.error());
    *slot = *n;
  }
  // A stop is translucent when alpha_key finds a key for it, meaning its alpha is below 1 as a
  // float. A grid has an empty stop list and so never counts as translucent here.
  const bool translucent = std::any_of(r.stops.begin(), r.stops.end(),
                                       [](const dml::PaintStop& s) { return alpha_key(s.color.alpha); });
  if (r.kind != PaintKind::Grid && translucent && box &&
      std::all_of(box->begin(), box->end(), [](double v) { return std::isfinite(v); })) {
    // The mask covers the box of what is painted, so it is made only when that box is known and
    // finite. Its functions match the colour segments one for one, letting alpha follow the same
    // offsets as the colours.
    std::copy(box->begin(), box->end(), r.mask_box);
    for (size_t i = 0; i + 1 < r.stops.size(); ++i) {
      auto n = refs.next();
      if (!n) return std::unexpected(n.error());
      r.mask_segment_functions.push_back(*n);
    }
    for (int32_t* slot : {&r.mask_state_ref, &r.mask_group_ref, &r.mask_shading_ref, &r.mask_function_ref}) {
      auto n = refs.next();
      if (!n) return std::unexpected(n.error());
      *slot = *n;
    }
    // Shares its number with the pattern's name: P3 goes with M3. Both are read before the entry
    // is added, when the size is still this entry's index.
    r.mask_name = "M" + std::to_string(plan.paints.size());
  } else if (translucent) {
    // Without a mask the stops are composited over white.
    for (auto& s : r.stops) {
      const double a = s.color.alpha;
      // A red of (1, 0, 0) at alpha 0.25 becomes the opaque colour (1, 0.75, 0.75).
      s.color = {(1 - a) + s.color.red * a, (1 - a) + s.color.green * a, (1 - a) + s.color.blue * a, 1};
    }
  }
  plan.paint_index[key] = plan.paints.size();
  plan.paints.push_back(std::move(r));
  return {};
}

}  // namespace

void collect_page_alphas(const scene::RenderedPage& page, uint64_t page_index, const GroupForms& forms,
                         std::set<uint32_t>& keys) {
  // The background lies outside the groups, so no opacity but its own applies.
  if (page.background) add_paint_alphas(*page.background, 1.0, keys);
  collect_item_alphas(page.items, 1.0, page_index, forms, keys);
}

// The groups of a page that fade as one, in drawing order.
static void find_group_forms(std::span<const scene::DisplayItem> items,
                             std::vector<const scene::GroupItem*>& found) {
  // An outer group is listed before the groups inside it, and a form may contain further forms.
  // The object numbers of the forms are later taken in this order.
  for (const scene::DisplayItem& item : items) {
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      if (item_numbers_finite(item) && fades_as_one(*g)) found.push_back(g);
      find_group_forms(g->children, found);
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      find_group_forms(l->children, found);
    }
  }
}

// The shadows of a page's groups, cast as the content writer reaches the
// groups: a group whose numbers are not finite is left out with its
// children. Pictures are shared by their mask and colour.
struct ShadowCaster {
  const scene::RenderedPage& page;
  uint64_t index = 0;
  DocumentPlan& plan;
  // Shared by the casters of all pages and made at the first group with shadows, so a document
  // without any never sets up a painter.
  std::optional<PagePainter>& painter;
  std::span<const text::FaceDescriptor> faces;
  // Planned for every shadow first (plan_shadow_pictures).
  const std::shared_ptr<PictureStore>& pictures;
  // The pictures cast so far by their colour, size and mask, while their
  // masks take less than `kSharedBytes`.
  std::map<std::tuple<std::string, uint32_t, uint32_t, std::vector<uint8_t>>, int32_t>& shared;
  // Total size of the masks held as keys of `shared`, carried from page to page like the map
  // itself.
  size_t& shared_bytes;
  std::function<PdfResult<void>(int32_t&)> take;

  // 64 << 20 is 67,108,864 bytes. Beyond it shadows are still cast, but a new mask is no longer
  // remembered, so an equal one later gets a picture of its own.
  static constexpr size_t kSharedBytes = size_t(64) << 20;

  // `t` is the transform of everything above `items`. A group's shadows are given that outer
  // transform along with the group, whose own transform is added for the children only.
  // plan_shadow_pictures takes the same path; the two have to stay alike, or pictures are planned
  // at sizes that are not the ones cast.
  PdfResult<void> cast(std::span<const scene::DisplayItem> items, const scene::ItemTransform& t) {
    for (const scene::DisplayItem& item : items) {
      if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
        if (!item_numbers_finite(item)) continue;
        if (!g->shadows.empty()) {
          if (auto done = cast_group(*g, t); !done) return done;
        }
        if (auto done = cast(g->children, t.then_inner(g->transform)); !done) return done;
      } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
        if (auto done = cast(l->children, t); !done) return done;
      }
    }
    return {};
  }

  // The resolution of a group's mask: enough pixels in the widest blur.
  static double mask_dpi(const scene::GroupItem& g, const scene::ItemTransform& t) {
    const scene::ItemTransform m = t.then_inner(g.transform);
    // The mean length of the two transformed axes, so a rotation leaves the blur as it is and a
    // scale of 2 doubles it.
    const double k = (std::hypot(m.sx, m.ky) + std::hypot(m.kx, m.sy)) / 2;
    double blur = 0;
    // A NaN blur loses the comparison in std::max and is ignored, leaving the widest of the
    // others.
    for (const scene::SceneShadow& shadow : g.shadows) blur = std::max(blur, double(float(shadow.blur)) * k);
    if (!(blur > 0) || !std::isfinite(blur)) return kShadowDpi;
    // Chosen so that the widest blur spans about kShadowBlurPixels pixels: a blur of 36 points
    // gives 72 / 36, or 2, times that number as the resolution. Wider blurs need fewer pixels per
    // inch, down to kLeastShadowDpi.
    return std::clamp(72 * kShadowBlurPixels / blur, kLeastShadowDpi, kShadowDpi);
  }

  PdfResult<void> cast_group(const scene::GroupItem& g, const scene::ItemTransform& t) {
    if (!painter) painter.emplace(faces, pictures);
    const double dpi = mask_dpi(g, t);
    std::vector<ShadowMask> masks = painter->shadow_masks(g, t, page.width, page.height, dpi);
    std::vector<ShadowPlacement>& placed = plan.group_shadows[{index, &g}];
    // Pixels per point, used below to turn the mask's pixel box into points: at 144 dpi a mask 100
    // pixels wide is placed 50 points wide.
    const double s = double(float(dpi / 72.0));
    for (size_t i = 0; i < masks.size(); ++i) {
      ShadowMask& mask = masks[i];
      if (mask.width == 0 || mask.height == 0) continue;
      // Masks are matched to shadows by position, so an empty mask is skipped above rather than
      // removed from the list.
      const dml::Rgba& c = g.shadows[i].colour;
      std::string rgb{char(quantise_channel(c.red)), char(quantise_channel(c.green)), char(quantise_channel(c.blue))};
      // The mask's bytes move into the key here, so from now on they are read through the key and
      // no longer through `mask.alpha`.
      auto key = std::make_tuple(std::move(rgb), mask.width, mask.height, std::move(mask.alpha));
      auto found = shared.find(key);
      int32_t ref = 0;
      if (found != shared.end()) {
        ref = found->second;
      } else {
        ShadowPicture picture;
        picture.width = mask.width;
        picture.height = mask.height;
        const std::vector<uint8_t>& alpha = std::get<3>(key);
        picture.mask = deflate_bytes(std::string_view(reinterpret_cast<const char*>(alpha.data()), alpha.size()));
        picture.rgb = std::get<0>(key);
        if (auto done = take(picture.image_ref); !done) return done;
        if (auto done = take(picture.mask_ref); !done) return done;
        ref = picture.image_ref;
        // `alpha` refers into the key, and the move below takes the bytes away. Everything that
        // needs them, deflating and counting included, has to come before it.
        if (shared_bytes + alpha.size() <= kSharedBytes) {
          shared_bytes += alpha.size();
          shared.emplace(std::move(key), ref);
        }
        plan.shadow_pictures.push_back(std::move(picture));
      }
      placed.push_back({ref, double(mask.left) / s, double(mask.top) / s, double(mask.width) / s,
                        double(mask.height) / s});
    }
    return {};
  }
};

// Notes the sizes the silhouettes of the shadows of `items` draw their
// pictures at, as ShadowCaster casts them: a picture in several shadows is
// decoded for them once, at the largest.
static void plan_shadow_pictures(PictureStore& pictures, std::span<const scene::DisplayItem> items,
                                 const scene::ItemTransform& t) {
  for (const scene::DisplayItem& item : items) {
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      // The same test as in ShadowCaster::cast: a group skipped there with its children must not
      // have sizes planned for it here.
      if (!item_numbers_finite(item)) continue;
      if (!g->shadows.empty()) pictures.plan_shadows(*g, t, ShadowCaster::mask_dpi(*g, t));
      plan_shadow_pictures(pictures, g->children, t.then_inner(g->transform));
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      plan_shadow_pictures(pictures, l->children, t);
    }
  }
}

// One distinct picture of the document (bytes and duotone): its entry in
// the image table, or why it was left out.
struct PictureEntry {
  std::optional<dml::DuotonePaint> duotone;
  // Set when the picture was embedded; otherwise `failure` says why not. Keeping the failed entry
  // stops a bad picture from being prepared again at each place it is drawn.
  std::optional<size_t> index;
  PictureFailure failure;
};

// The samples of a picture deflated as its stream is: what the image table
// keeps of a picture once it is prepared.
ImageResource image_resource(PreparedImage image) {
  ImageResource r;
  r.width = image.width;
  r.height = image.height;
  r.color_space = std::move(image.color_space);
  r.is_jpeg = image.is_jpeg;
  // JPEG data goes in as it is, since PDF can hold a JPEG stream directly; other samples are
  // deflated.
  r.stream = image.is_jpeg ? std::move(image.data) : deflate_bytes(image.data);
  // Clearing alone would keep the buffer, so it is shrunk as well, letting the samples go before
  // the soft mask is deflated.
  image.data.clear();
  image.data.shrink_to_fit();
  if (image.soft_mask) r.mask_stream = deflate_bytes(*image.soft_mask);
  // The deflater writes into room for the worst case; kept until the file
  // is written, that room would be the samples' size again.
  r.stream.shrink_to_fit();
  if (r.mask_stream) r.mask_stream->shrink_to_fit();
  return r;
}

// The largest extent in points each of a document's pictures (bytes and
// duotone) is placed at, along the picture's own axes: what its decoded
// samples need to show it.
struct PictureSizes {
  struct Placed {
    std::optional<dml::DuotonePaint> duotone;
    // In points. NaN marks an extent that could not be worked out, and halvings then leaves the
    // picture whole.
    double across = 0, down = 0;
  };
  // Keyed by content, so equal bytes held at different addresses count as one picture. The keys
  // are views into the document's bytes, which must outlive this table.
  std::unordered_map<std::string_view, std::vector<Placed>> placed;

  // How often the picture is halved before it is embedded: while it has
  // more than kPdfWholePicturePixels and keeps the pixels its largest
  // placement shows at kPdfPictureDpi.
  uint32_t halvings(std::string_view bytes, const std::optional<dml::DuotonePaint>& duotone) const {
    const auto info = media::image_pixel_size(bytes);
    const auto found = placed.find(bytes);
    // A picture whose size cannot be read, or that was not seen placed, is kept at its full size.
    if (!info || found == placed.end()) return 0;
    const auto at = std::find_if(found->second.begin(), found->second.end(),
                                 [&](const Placed& p) { return p.duotone == duotone; });
    if (at == found->second.end()) return 0;
    const double need_x = at->across * kPdfPictureDpi / 72, need_y = at->down * kPdfPictureDpi / 72;
    if (!std::isfinite(need_x) || !std::isfinite(need_y)) return 0;
    uint64_t width = info->width, height = info->height;
    uint32_t halvings = 0;
    // Both sides have to stay large enough after the next halving, rounded up. If 500 x 400 pixels
    // are needed, 4000 x 3000 goes to 2000 x 1500 and 1000 x 750 and stops after two halvings, as
    // 375 would be too few; it stops sooner once the pixel count is within kPdfWholePicturePixels.
    while (width * height > kPdfWholePicturePixels && double((width + 1) / 2) >= need_x &&
           double((height + 1) / 2) >= need_y && width > 1 && height > 1) {
      width = (width + 1) / 2, height = (height + 1) / 2;
      ++halvings;
    }
    return halvings;
  }
};

// Measures every placement before the first picture is prepared: a picture is embedded once for
// all its uses, so the largest must be known by then.
PictureSizes picture_sizes(const scene::RenderDocument& document) {
  PictureSizes sizes;
  for (const scene::SharedPage& page : document.pages) {
    uint64_t ordinal = 0;
    walk_page_items(page->items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform& t, double, uint64_t) {
                      const auto* image = std::get_if<scene::ImageItem>(&item);
                      if (!image || image->bytes.empty()) return;
                      auto& placed = sizes.placed[image->bytes.view()];
                      auto at = std::find_if(placed.begin(), placed.end(), [&](const PictureSizes::Placed& p) {
                        return p.duotone == image->duotone;
                      });
                      if (at == placed.end()) at = placed.insert(placed.end(), {image->duotone, 0, 0});
                      // Not finite stays so: no need is known, and nothing is taken away.
                      const double across = std::hypot(t.sx, t.ky) * std::abs(image->width);
                      // The lengths follow the picture's own axes, so a picture 200 wide turned by
                      // 90 degrees still measures 200 across.
                      const double down = std::hypot(t.kx, t.sy) * std::abs(image->height);
                      // std::max would keep or drop a NaN depending on which argument it is, so
                      // NaN is tested for and made to stick.
                      at->across = std::isnan(across) || std::isnan(at->across) ? NAN : std::max(at->across, across);
                      at->down = std::isnan(down) || std::isnan(at->down) ? NAN : std::max(at->down, down);
                    });
  }
  return sizes;
}

// Numbering of marked content: a tag whose direct children draw takes the
// page's next MCID, then its children are walked.
static void number_marked_content(std::span<const scene::DisplayItem> items, uint64_t page,
                                  int32_t& mcid, DocumentPlan& plan) {
  for (const scene::DisplayItem& item : items) {
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      number_marked_content(g->children, page, mcid, plan);
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      // A value of 0 is a list without a tag. has_paintable_content looks through nested
      // containers, so a tag whose drawings all sit in an inner tag takes an MCID too, and takes
      // it before the inner one. A tag met on several pages collects one entry for each list, in
      // page order.
      if (l->value != 0 && std::any_of(l->children.begin(), l->children.end(), has_paintable_content)) {
        plan.marked_content[l->value].push_back({page, mcid++});
      }
      number_marked_content(l->children, page, mcid, plan);
    }
  }
}

// Errors come only from running out of object numbers; a picture that cannot be prepared becomes
// an entry in `notes` instead. The plan keeps pointers to groups in `document` and to `structure`,
// so both must outlive it.
PdfResult<DocumentPlan> plan_document(const scene::RenderDocument& document,
                                      PdfConformance conformance, const PreparedFonts& fonts,
                                      const StructureTree* structure, scene::PageNotes& notes) {
  DocumentPlan plan;
  plan.conformance = conformance;
  RefAllocator refs;
  auto take = [&](int32_t& slot) -> PdfResult<void> {
    auto n = refs.next();
    if (!n) return std::unexpected(n.error());
    slot = *n;
    return {};
  };
  const size_t pages = document.pages.size();
  // All page numbers come before all content numbers: with three pages starting at number n, the
  // pages take n to n + 2 and their contents n + 3 to n + 5.
  plan.page_refs.resize(pages);
  plan.content_refs.resize(pages);
  for (auto& r : plan.page_refs) {
    if (auto t = take(r); !t) return std::unexpected(t.error());
  }
  for (auto& r : plan.content_refs) {
    if (auto t = take(r); !t) return std::unexpected(t.error());
  }
  for (const auto& face : document.faces) {
    // Faces without a prepared font take no numbers, and a font id listed twice is numbered once.
    if (!fonts.contains(face.font_id) || plan.font_refs.contains(face.font_id)) continue;
    FontRefs f;
    for (int32_t* slot : {&f.type0, &f.cid_font, &f.descriptor, &f.font_file, &f.to_unicode}) {
      if (auto t = take(*slot); !t) return std::unexpected(t.error());
    }
    plan.font_refs.emplace(face.font_id, f);
  }

  // Pictures: one entry per distinct content; the soft mask follows its
  // image. Each is written into its stream as it is prepared and its
  // samples let go, so the document never holds more than one decoded.
  PictureSizes sizes = picture_sizes(document);
  std::unordered_map<std::string_view, std::vector<PictureEntry>> by_bytes;
  // True while nothing has failed. The walk cannot be broken off from inside its callback, so
  // after an error the callback returns at once for the remaining items and the error is passed on
  // after the loop.
  PdfResult<void> failed{};
  for (size_t p = 0; p < pages && failed; ++p) {
    uint64_t ordinal = 0;
    walk_page_items(document.pages[p]->items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform&, double, uint64_t n) {
                      const auto* image = std::get_if<scene::ImageItem>(&item);
                      if (!image || image->bytes.empty() || !failed) return;
                      const std::string_view bytes = image->bytes.view();
                      // The samples depend on the duotone as well as the bytes.
                      std::vector<PictureEntry>& entries = by_bytes[bytes];
                      auto found = std::find_if(entries.begin(), entries.end(),
                                                [&](const PictureEntry& e) { return e.duotone == image->duotone; });
                      if (found == entries.end()) {
                        PictureEntry entry{image->duotone, std::nullopt, {}};
                        auto prepared = prepare_pdf_image(bytes, image->duotone,
                                                          sizes.halvings(bytes, image->duotone));
                        if (!prepared) {
                          entry.failure = std::move(prepared.error());
                        } else {
                          ImageResource resource = image_resource(std::move(*prepared));
                          // Numbers are taken only after the picture was prepared, so one that is
                          // left out uses none up.
                          if (auto t = take(resource.image_ref); !t) {
                            failed = t;
                            return;
                          }
                          if (resource.mask_stream) {
                            int32_t mask = 0;
                            if (auto t = take(mask); !t) {
                              failed = t;
                              return;
                            }
                            resource.soft_mask_ref = mask;
                          }
                          entry.index = plan.images.size();
                          plan.images.push_back(std::move(resource));
                        }
                        entries.push_back(std::move(entry));
                        // Adding the entry may have moved the vector's storage, so the iterator is
                        // set anew.
                        found = entries.end() - 1;
                      }
                      if (found->index) {
                        plan.image_index[{p, n}] = *found->index;
                      } else {
                        // Noted for each drawing on its own page, although the picture was tried
                        // only once.
                        scene::PageNoteSink(notes, p).picture_left_out(image->bytes.view(), found->failure);
                      }
                    });
  }
  if (!failed) return std::unexpected(failed.error());

  for (size_t p = 0; p < pages && failed; ++p) {
    uint64_t ordinal = 0;
    walk_page_items(document.pages[p]->items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform&, double, uint64_t n) {
                      const auto* link = std::get_if<scene::LinkAreaItem>(&item);
                      if (link == nullptr || !failed || !writes_link(*link, conformance)) return;
                      int32_t r = 0;
                      if (auto t = take(r); !t) {
                        failed = t;
                        return;
                      }
                      plan.link_refs[{p, n}] = r;
                    });
  }
  if (!failed) return std::unexpected(failed.error());

  // Marked content inside a form would need structure parents of its own,
  // so tagged output fades a group's children one by one.
  const bool tagged = structure && validate_structure_tree(*structure, document.pages);
  std::vector<std::pair<uint64_t, const scene::GroupItem*>> forms;
  for (size_t p = 0; p < pages && !tagged; ++p) {
    std::vector<const scene::GroupItem*> found;
    find_group_forms(document.pages[p]->items, found);
    for (const scene::GroupItem* g : found) forms.emplace_back(p, g);
  }
  // The groups go in with number 0 for now: collecting alphas only asks whether a group has a
  // form. The real numbers follow after those of the structure.
  for (const auto& key : forms) plan.group_forms.emplace(key, 0);

  std::set<uint32_t> keys;
  for (size_t p = 0; p < pages; ++p) collect_page_alphas(*document.pages[p], p, plan.group_forms, keys);
  // The set runs in ascending order of bits, which for floats from 0 up to 1 is the order of their
  // values, so GS0 is the most transparent state. Names and numbers thus depend on the alphas
  // used, not on where they first occur.
  for (uint32_t key : keys) {
    GraphicsState s;
    s.name = "GS" + std::to_string(plan.states.size());
    s.alpha = std::bit_cast<float>(key);
    if (auto t = take(s.ref); !t) return std::unexpected(t.error());
    plan.state_index[key] = plan.states.size();
    plan.states.push_back(std::move(s));
  }

  for (size_t p = 0; p < pages && failed; ++p) {
    const scene::RenderedPage& page = *document.pages[p];
    // Page items measure y downwards from the top, PDF upwards from the bottom, so y = 0 maps to
    // the page's height.
    const double flip[6] = {1, 0, 0, -1, 0, page.height};
    if (page.background) {
      const std::array<double, 4> whole{0, 0, page.width, page.height};
      if (auto r = register_paint(plan, refs, *page.background, {p, 0, 0}, flip, whole); !r) {
        return std::unexpected(r.error());
      }
    }
    uint64_t ordinal = 0;
    walk_page_items(page.items, {}, 1.0, ordinal,
                    [&](const scene::DisplayItem& item, const scene::ItemTransform& t, double, uint64_t n) {
                      if (!failed) return;
                      // The item's transform followed by that flip. On a page 800 high, with no
                      // scaling and ty = 10, a point at y = 20 lands at 790 - 20 = 770, which is
                      // 30 below the top.
                      const double m[6] = {t.sx, -t.ky, t.kx, -t.sy, t.tx, page.height - t.ty};
                      if (const auto* image = std::get_if<scene::ImageItem>(&item); image && image->tiling) {
                        failed = register_picture_tiling(plan, refs, *image, {p, n, 1}, m);
                        return;
                      }
                      const auto* path = std::get_if<scene::PathItem>(&item);
                      if (!path) return;
                      if (path->fill) {
                        failed = register_paint(plan, refs, *path->fill, {p, n, 1}, m, path_box(path->path, 1));
                      }
                      // `failed` being true here means that the fill was registered or left out
                      // without an error.
                      if (failed && path->stroke && path->stroke->paint) {
                        // Joins may reach past the points by the miter limit.
                        const double w = std::isfinite(path->stroke->width) ? std::abs(path->stroke->width) : 0;
                        failed = register_paint(plan, refs, *path->stroke->paint, {p, n, 2}, m,
                                                path_box(path->path, 1 + 5 * w));
                      }
                    });
  }
  if (!failed) return std::unexpected(failed.error());

  plan.outline_refs.resize(document.entries.size());
  for (auto& r : plan.outline_refs) {
    if (auto t = take(r); !t) return std::unexpected(t.error());
  }

  if (tagged) {
    plan.structure = structure;
    if (auto t = take(plan.structure_root); !t) return std::unexpected(t.error());
    for (const auto& e : structure->elements) {
      if (auto t = take(plan.element_refs[e.id]); !t) return std::unexpected(t.error());
    }
    for (const auto& e : structure->elements) {
      // A list item needs a second number for the element that holds its body.
      if (e.kind != StructureKind::ListItem) continue;
      if (auto t = take(plan.list_body_refs[e.id]); !t) return std::unexpected(t.error());
    }
    plan.parent_tree_refs.resize(pages);
    for (auto& r : plan.parent_tree_refs) {
      if (auto t = take(r); !t) return std::unexpected(t.error());
    }
    for (size_t p = 0; p < pages; ++p) {
      int32_t mcid = 0;
      number_marked_content(document.pages[p]->items, p, mcid, plan);
    }
  }

  for (const auto& key : forms) {
    // Goes by the list and not by the map, whose keys hold pointers: their order could differ from
    // run to run, and the numbering with it.
    if (auto t = take(plan.group_forms[key]); !t) return std::unexpected(t.error());
  }

  const bool archival = conformance != PdfConformance::Plain;
  if (plan.tagged()) {
    bool missing_glyph = false;  // or a link: either rules out the claim
    for (size_t p = 0; p < pages && !missing_glyph; ++p) {
      scene::walk_display_items(document.pages[p]->items, {},
                                [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                                  const std::vector<uint16_t>* glyphs = nullptr;
                                  if (const auto* r = std::get_if<scene::GlyphRunItem>(&item)) glyphs = &r->glyphs;
                                  if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) glyphs = &r->run.piece.glyphs;
                                  // Glyph 0 is the font's .notdef, shown where a character has no
                                  // glyph.
                                  if (glyphs && std::find(glyphs->begin(), glyphs->end(), 0) != glyphs->end()) {
                                    missing_glyph = true;
                                  }
                                  // Link annotations are not tagged, so a page with one
                                  // cannot claim accessible structure either.
                                  if (std::holds_alternative<scene::LinkAreaItem>(item)) missing_glyph = true;
                                });
    }
    plan.ua_claim = !missing_glyph;
  }
  if (plan.ua_claim || archival) {
    int32_t n = 0;
    if (auto t = take(n); !t) return std::unexpected(t.error());
    plan.metadata_ref = n;
    if (archival) {
      if (auto t = take(n); !t) return std::unexpected(t.error());
      plan.output_intent_ref = n;
    }
  }
  // Numbered last, so that a document without shadows keeps its numbers.
  std::optional<PagePainter> painter;
  auto pictures = std::make_shared<PictureStore>();
  // Every page is planned before the first shadow is cast, so a picture shadowed on several pages
  // can be decoded at the sizes they need together.
  for (size_t p = 0; p < pages; ++p) plan_shadow_pictures(*pictures, document.pages[p]->items, {});
  std::map<std::tuple<std::string, uint32_t, uint32_t, std::vector<uint8_t>>, int32_t> shared;
  size_t shared_bytes = 0;
  for (size_t p = 0; p < pages; ++p) {
    // The painter, the store and the shared masks live outside the loop, so equal shadows on
    // different pages can use one embedded picture.
    ShadowCaster caster{*document.pages[p], p, plan, painter, document.faces, pictures, shared, shared_bytes, take};
    if (auto done = caster.cast(document.pages[p]->items, {}); !done) return std::unexpected(done.error());
  }
  return plan;
}

}  // namespace quarn::pdf
