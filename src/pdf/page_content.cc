// The content stream of one page: the flip frame, the background, then the
// display list with its groups, structure tags, paths, pictures and text.
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include "pdf/content.hh"
#include "pdf/plan.hh"
#include "pdf/syntax.hh"
#include "pdf/writer.hh"
#include "text/shaped_text.hh"

namespace quarn::pdf {

namespace {

using scene::DisplayItem;
using scene::ItemTransform;

// The state of one page's walk, shared by reference through groups, lists and forms. The plan and
// fonts are only read; the counters move on as items are met, so items must be visited in display
// order.
struct PageContext {
  const DocumentPlan& plan;
  const PreparedFonts& fonts;
  uint64_t page = 0;
  double width = 0, height = 0;
  // Number of the next item that takes one. Together with the page it is the key by which the plan
  // finds an item's paint or picture, so it has to advance even for items that are not drawn.
  uint64_t ordinal = 0;
  // Next marked-content id. It is not reset inside a group's form, so ids stay distinct over the
  // page and its forms.
  int32_t mcid = 0;
  bool hide_notdef = false;
  std::vector<FormContent>* forms = nullptr;
  int marked = 0;  // depth of the marked content being written
};

// What a run inside an ActualText group carries: the group's text on its
// first run, the empty text on the others.
using ActualState = std::optional<std::string>;

void apply_opacity(ContentBuilder& b, double alpha, const DocumentPlan& plan) {
  // Without a state for this alpha nothing is written, and the one already in force stays.
  if (const GraphicsState* s = plan.state_for(alpha)) b.name(s->name).op("gs");
}

void colour(ContentBuilder& b, const dml::Rgba& c, std::string_view op) {
  b.real(c.red).real(c.green).real(c.blue).op(op);
}

// Holds a solid colour or a pattern from the plan, not both. It is also empty when the plan has no
// pattern for the paint, and the callers then leave that paint out.
struct PaintSource {
  std::optional<dml::Rgba> solid;
  const PaintResource* pattern = nullptr;
  [[nodiscard]] bool none() const { return !solid && !pattern; }
};

PaintSource resolve_paint_source(const dml::Paint& paint, const PageContext& ctx, uint64_t ordinal,
                                 uint8_t role) {
  if (const auto* s = std::get_if<dml::SolidPaint>(&paint)) return {s->color, nullptr};
  // The role tells apart paints that share an ordinal: 0 is the page background, 1 a fill or a
  // tiled picture, 2 a stroke. The background, looked up under ordinal 0, thus does not collide
  // with the first item.
  return {std::nullopt, ctx.plan.paint_for(ctx.page, ordinal, role)};
}

void write_stroke_style(ContentBuilder& b, const scene::SceneStroke& stroke) {
  // A NaN, infinite or negative width becomes 0, which PDF draws as the thinnest line the device
  // can render.
  const double w = std::isfinite(stroke.width) && stroke.width >= 0 ? stroke.width : 0;
  b.real(w).op("w");
  b.integer(stroke.cap).op("J");
  b.integer(stroke.join).op("j");
  if (const double limit = stroke.usable_miter_limit(); limit != scene::SceneStroke::kDefaultMiterLimit) {
    b.real(limit).op("M");
  } else {
    b.integer(10).op("M");
  }
  if (stroke.dashes) b.reals(*stroke.dashes).integer(0).op("d");
}

// A tiling pattern drawn from opaque cells takes the alpha its cells share
// here, once; a translucent gradient selects its soft mask.
void apply_pattern_opacity(ContentBuilder& b, const PaintResource& pattern, double opacity,
                           const DocumentPlan& plan) {
  if (!pattern.mask_name.empty()) b.name(pattern.mask_name).op("gs");
  if (pattern.kind != PaintKind::Grid) return;
  // Nothing is needed for fully opaque cells, since the enclosing group has already selected its
  // own opacity. Otherwise the new state replaces that one, so both factors go in.
  if (const double shared = shared_cell_alpha(pattern.grid); shared < 1) apply_opacity(b, shared * opacity, plan);
}

void apply_fill_paint(ContentBuilder& b, const PaintSource& source, double opacity, const DocumentPlan& plan) {
  if (source.solid) {
    colour(b, *source.solid, "rg");
    // Selecting a graphics state replaces the alpha in force and does not multiply it. The item's
    // alpha is therefore multiplied by that of its groups first: 0.5 inside a group at 0.4 asks
    // for the state of 0.2.
    apply_opacity(b, source.solid->alpha * opacity, plan);
  } else if (source.pattern) {
    b.name("Pattern").op("cs");
    b.name(source.pattern->name).op("scn");
    apply_pattern_opacity(b, *source.pattern, opacity, plan);
  }
}

void apply_stroke_paint(ContentBuilder& b, const scene::SceneStroke& stroke, const PaintSource& source,
                        double opacity, const DocumentPlan& plan) {
  write_stroke_style(b, stroke);
  if (source.solid) {
    colour(b, *source.solid, "RG");
    apply_opacity(b, source.solid->alpha * opacity, plan);
  } else if (source.pattern) {
    b.name("Pattern").op("CS");
    b.name(source.pattern->name).op("SCN");
    apply_pattern_opacity(b, *source.pattern, opacity, plan);
  }
}

// Writes points as they stand in the item's own space; the matrix in force turns them onto the
// page. No painting operator is added, so the caller must follow with one that fills, strokes or
// ends the path.
void write_path_segments(ContentBuilder& b, const dml::ScenePath& path) {
  for (const auto& s : path.segments) {
    switch (s.kind) {
      case dml::ScenePathSegmentKind::MoveTo: b.real(s.points[0].x).real(s.points[0].y).op("m"); break;
      case dml::ScenePathSegmentKind::LineTo: b.real(s.points[0].x).real(s.points[0].y).op("l"); break;
      case dml::ScenePathSegmentKind::CubicTo:
        b.real(s.points[0].x).real(s.points[0].y).real(s.points[1].x).real(s.points[1].y);
        b.real(s.points[2].x).real(s.points[2].y).op("c");
        break;
      case dml::ScenePathSegmentKind::Close: b.op("h"); break;
    }
  }
}

void apply_synthetic_style(ContentBuilder& b, bool bold, bool italic, double size, const dml::Rgba& c,
                           double baseline) {
  constexpr float kTan12 = 0.21255656f;
  // Slants about the baseline: x moves by (baseline - y) times the tangent. With the baseline at
  // 100, a point at y 90 moves right by about 2.13 and one at 100 stays put. The matrix must be
  // written before BT, as cm is not allowed inside a text object.
  if (italic) b.real(1).real(0).real(-double(kTan12)).real(1).real(baseline * double(kTan12)).real(0).op("cm");
  if (bold) {
    colour(b, c, "RG");
    double w = size / 24;
    if (!std::isfinite(w) || w < 0) w = 0;
    b.real(w).op("w");
    b.integer(1).op("J");
    b.integer(1).op("j");
    b.integer(2).op("Tr");
  }
}

// A text outline is stroked over the glyphs' fill, or alone for text that
// has none; it takes the place of a synthetic bold stroke.
void apply_text_outline(ContentBuilder& b, const std::optional<text::TextOutline>& outline) {
  // Call this after the synthetic style: its colour, width and render mode then overwrite those of
  // the bold stroke, while without an outline the bold stroke stands.
  if (!outline) return;
  colour(b, outline->color, "RG");
  double w = outline->width;
  if (!std::isfinite(w) || w < 0) w = 0;
  b.real(w).op("w");
  b.integer(1).op("j");
  b.integer(outline->hollow ? 1 : 2).op("Tr");
}

// The high byte goes first, as two-byte character codes are read: 0x0123 becomes 01 23.
std::array<uint8_t, 2> code(uint16_t cid) { return {uint8_t(cid >> 8), uint8_t(cid)}; }

double width_of(const PreparedPdfFont& font, uint16_t cid) {
  // The binary search needs the widths sorted by cid. A cid without an entry counts as 0 wide.
  // Widths are in thousandths of the font size.
  auto it = std::lower_bound(font.glyph_widths.begin(), font.glyph_widths.end(), cid,
                             [](const auto& w, uint16_t c) { return w.first < c; });
  return it != font.glyph_widths.end() && it->first == cid ? it->second : 0;
}

const PreparedPdfFont* font_for(const PageContext& ctx, uint32_t font_id) {
  auto it = ctx.fonts.find(font_id);
  // The font must be both prepared and referenced by the plan; otherwise the run is left out
  // altogether, before any operator has been written for it.
  if (it == ctx.fonts.end() || !ctx.plan.font_refs.contains(font_id)) return nullptr;
  return &it->second;
}

std::string font_resource(uint32_t font_id) { return "F" + std::to_string(font_id); }

// Draws a run whose glyphs sit on one baseline with a single TJ. The span, when there is one,
// opens and closes inside the save and restore pair, so marked content and graphics state nest
// properly.
void write_simple_run(ContentBuilder& b, const scene::GlyphRunItem& run, const PageContext& ctx,
                      double opacity) {
  const PreparedPdfFont* font = font_for(ctx, run.font);
  if (!font) return;
  b.save();
  // A chart label's glyphs are drawn with their spaces, at any turn, so
  // readers take its text from the span rather than piece it together; a
  // run drawn in another order than it is read gives its reading there.
  const bool span = run.mode == scene::kChartLabelMode || run.read_as;
  if (span) {
    std::string actual;
    append_text_string(actual, run.read_as ? *run.read_as : run.text);
    b.name("Span").property("ActualText", actual).op("BDC");
  }
  colour(b, run.color, "rg");
  apply_opacity(b, run.color.alpha * opacity, ctx.plan);
  apply_synthetic_style(b, font->descriptor.synthetic_bold, font->descriptor.synthetic_italic, run.size,
                        run.color, run.baseline);
  apply_text_outline(b, run.outline);
  b.op("BT");
  b.name(font_resource(run.font)).real(run.size).op("Tf");
  // The -1 cancels the page's downward y axis; without it the glyphs would stand upside down.
  b.real(1).real(0).real(0).real(-1).real(run.x).real(run.baseline).op("Tm");
  if (!run.glyphs.empty()) {
    // Between glyphs: the program's width against the run's own advance. A
    // hidden .notdef shows nothing and hands its advance to the next gap.
    std::string array = "[";
    // The correction owed before the next shown glyph, in thousandths of the size. TJ subtracts
    // its numbers from the position: at size 10, a glyph 600 wide with an advance of 7 gives 600 -
    // 700 = -100, which moves the next glyph 1 unit further right.
    double pending = 0;
    bool shown_any = false;
    const size_t n = run.glyphs.size();
    for (size_t i = 0; i < n; ++i) {
      // A glyph the remapper does not know becomes cid 0, the .notdef glyph.
      const uint16_t cid = font->remapper.cid(run.glyphs[i]).value_or(0);
      const double advance = i < run.advances.size() ? run.advances[i] : 0;
      const bool hidden = ctx.hide_notdef && cid == 0;
      if (!hidden) {
        // Before the first shown glyph a number is written only if hidden glyphs have moved the
        // start; after that one stands between each two codes, even when it is 0.
        if (shown_any || pending != 0) {
          if (array.size() > 1) array.push_back(' ');
          append_real(array, pending);
        }
        if (array.size() > 1) array.push_back(' ');
        append_byte_string(array, code(cid));
        shown_any = true;
        pending = 0;
      }
      // A hidden glyph adds no width, since the viewer's pen never passed over it, but its full
      // advance still counts. The last glyph has no gap after it.
      if (i + 1 < n) pending += (hidden ? 0 : width_of(*font, cid)) - advance * 1000 / run.size;
    }
    array.push_back(']');
    if (shown_any) b.raw(array).op("TJ");
  }
  b.op("ET");
  if (span) b.op("EMC");
  b.restore();
}

// Both the writing of a run and the grouping of runs ask this same question, so that a grouped run
// is one that opens a span to carry the group's text.
bool reads_by_span(const text::ShapedRun& run, const ItemTransform& t) { return !reads_through_glyphs(run, t); }

void write_shaped_run(ContentBuilder& b, const scene::ShapedRunItem& item, const ActualState& state,
                      const PageContext& ctx, const ItemTransform& t, double opacity) {
  const text::ShapedRun& run = item.run;
  const text::ShapedText& piece = run.piece;
  const PreparedPdfFont* font = font_for(ctx, piece.font);
  if (!font) return;
  // Glyphs drawn as a copy of themselves, to read or measure otherwise.
  const std::vector<uint16_t>* copies = nullptr;
  if (!font->run_cids.empty()) {
    // The copies are looked up by the item's address, so the display list must stay in place
    // between font preparation and this call. They are used only if there is exactly one per
    // glyph.
    if (auto it = font->run_cids.find(&item); it != font->run_cids.end() && it->second.size() == piece.glyphs.size()) {
      copies = &it->second;
    }
  }
  auto cid_at = [&](size_t i) {
    return copies ? (*copies)[i] : font->remapper.cid(piece.glyphs[i]).value_or(0);
  };
  const bool span = reads_by_span(run, t);
  b.save();
  // The span's marked content is bracketed in default page space so that
  // readers find it where the page's structure expects it.
  const double a = t.sx, bb = t.ky, c = t.kx, d = t.sy, e = t.tx, f = t.ty, h = ctx.height;
  const double det = a * d - bb * c;
  const double px = c * h + e, py = d * h + f;
  bool bracket = false;
  double n[6] = {0, 0, 0, 0, 0, 0};
  if (std::isfinite(det) && det != 0) {
    // This is the inverse of the matrix written after BDC, so the two cancel and the glyphs are
    // drawn under the transform that was in force. For an identity transform on a page 800 high,
    // both come out as 1 0 0 -1 0 800. If the determinant is 0 or an element is not finite, the
    // span is written without the pair.
    const double v[6] = {d / det, bb / det, -c / det, -a / det, (c * py - d * px) / det, (a * py - bb * px) / det};
    bracket = std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); });
    std::copy(std::begin(v), std::end(v), n);
  }
  if (span) {
    if (bracket) {
      for (double x : n) b.real(x);
      b.op("cm");
    }
    std::string actual;
    // A state that is present but empty still wins over the run's own text: it marks a later
    // member of a group, whose words the first member has already given.
    append_text_string(actual, state ? *state : piece.text);
    b.name("Span").property("ActualText", actual).op("BDC");
    if (bracket) b.real(a).real(bb).real(-c).real(-d).real(px).real(py).op("cm");
  }
  colour(b, piece.color, "rg");
  apply_opacity(b, piece.color.alpha * opacity, ctx.plan);
  apply_synthetic_style(b, font->descriptor.synthetic_bold, font->descriptor.synthetic_italic, piece.size,
                        piece.color, item.baseline);
  apply_text_outline(b, piece.attributes.outline);
  // Archival output shows no missing glyph: a run of them that has its
  // text read through stand-ins draws them invisibly.
  if (ctx.hide_notdef && copies && std::ranges::all_of(piece.glyphs, [](uint16_t g) { return g == 0; })) {
    b.integer(3).op("Tr");
  }
  b.op("BT");
  b.name(font_resource(piece.font)).real(piece.size).op("Tf");
  const text::GlyphRunView view{piece.glyphs,  run.x_advances, run.y_advances, run.x_offsets,
                                run.y_offsets, run.clusters,   piece.text,     run.level};
  // The loops index the advances and offsets by glyph without further checks, so they run only on
  // a validated view. An invalid run still closes its text object and span.
  if (text::validate_glyph_run(view)) {
    b.real(1).real(0).real(0).real(-1).real(item.x).real(item.baseline).op("Tm");
    const size_t count = piece.glyphs.size();
    // With no vertical movement the whole run fits in one TJ, which can shift glyphs only along
    // the line; otherwise each glyph is placed by its own Td.
    const bool flat = std::all_of(run.y_advances.begin(), run.y_advances.end(), [](double v) { return v == 0; }) &&
                      std::all_of(run.y_offsets.begin(), run.y_offsets.end(), [](double v) { return v == 0; });
    const double size = piece.size;
    if (flat) {
      std::string array = "[";
      // The pen sums the run's advances, while end is where the viewer's pen stands after the last
      // shown glyph. Their difference is what TJ has to correct.
      double pen = 0, end = 0;
      bool shown = false;
      for (size_t i = 0; i < count; ++i) {
        const uint16_t cid = cid_at(i);
        const double target = run.x_offsets[i] + pen;
        pen += run.x_advances[i];
        if (ctx.hide_notdef && cid == 0) continue;
        // At size 10, with the viewer at 6 and the glyph due at 7, this gives -100, a move of 1 to
        // the right. Hidden glyphs advance the pen but not end, so the next shown glyph makes up
        // their gap.
        const double adjustment = (end - target) / size * 1000;
        if (adjustment != 0) {
          if (array.size() > 1) array.push_back(' ');
          append_real(array, adjustment);
        }
        if (array.size() > 1) array.push_back(' ');
        append_byte_string(array, code(cid));
        shown = true;
        end = target + width_of(*font, cid) / 1000 * size;
      }
      array.push_back(']');
      if (shown) b.raw(array).op("TJ");
    } else {
      double previous_x = 0, previous_y = 0, pen_x = 0, pen_y = 0;
      for (size_t i = 0; i < count; ++i) {
        const uint16_t cid = cid_at(i);
        const double tx = run.x_offsets[i] + pen_x, ty = run.y_offsets[i] + pen_y;
        // Td counts from the start of the previous Td and not from the end of the glyph just
        // shown, so the step is between two glyph origins. The text matrix negates y, so a
        // positive offset raises a glyph. A first glyph at the origin needs no move.
        if (!(i == 0 && tx == 0 && ty == 0)) b.real(tx - previous_x).real(ty - previous_y).op("Td");
        if (!(ctx.hide_notdef && cid == 0)) {
          std::string array = "[";
          append_byte_string(array, code(cid));
          array.push_back(']');
          b.raw(array).op("TJ");
        }
        pen_x += run.x_advances[i];
        pen_y += run.y_advances[i];
        // Updated for hidden glyphs too, because their Td has been written.
        previous_x = tx;
        previous_y = ty;
      }
    }
  }
  b.op("ET");
  if (span) b.op("EMC");
  b.restore();
}

// ---- ActualText grouping ----------------------------------------------------

struct ActualTextGroup {
  std::string text;
  // Inclusive positions in the item list, in drawing order. Lines and rectangles may lie between
  // the members.
  size_t first = 0, last = 0;
};

// The shaped run an item stands for, alone or as a tag's one child, with
// the tag's id as its wrapper id.
const scene::ShapedRunItem* shaped_of(const DisplayItem& item, uint32_t& wrapper) {
  // A list whose value is 0 gives the same wrapper id as a bare run, so the two can join in one
  // group.
  wrapper = 0;
  if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) return r;
  if (const auto* l = std::get_if<scene::ItemList>(&item); l && l->children.size() == 1) {
    wrapper = l->value;
    return std::get_if<scene::ShapedRunItem>(&l->children[0]);
  }
  return nullptr;
}

// The same check that the run writer makes before it shows glyphs, so a group's text is not
// attached to a run that would draw none.
bool valid_run(const scene::ShapedRunItem& item) {
  const auto& r = item.run;
  const text::GlyphRunView view{r.piece.glyphs, r.x_advances, r.y_advances, r.x_offsets,
                                r.y_offsets,    r.clusters,   r.piece.text, r.level};
  return text::validate_glyph_run(view);
}

// The shaped run an item drawn under `t` stands for in grouping, with its
// wrapper id.
const scene::ShapedRunItem* candidate(const DisplayItem& item, const ItemTransform& t, uint32_t& wrapper) {
  const scene::ShapedRunItem* run = shaped_of(item, wrapper);
  return run && reads_by_span(run->run, t) && valid_run(*run) ? run : nullptr;
}

// Finds neighbouring runs on one baseline whose serials follow on from each other, and joins their
// text so that it is read as one. The groups come back in list order and do not overlap, which
// lets the list writer follow them with a single cursor.
std::vector<ActualTextGroup> actual_text_groups(std::span<const DisplayItem> items, const ItemTransform& t) {
  std::vector<ActualTextGroup> groups;
  // A line that holds right-to-left letters is read run by run: one text
  // for its other pieces would stand where the first of them is drawn,
  // out of the place readers give it when they turn the line round.
  std::vector<uint64_t> turned;
  for (const DisplayItem& item : items) {
    uint32_t wrapper = 0;
    const scene::ShapedRunItem* run = shaped_of(item, wrapper);
    if (run && !reads_by_span(run->run, t) && valid_run(*run)) {
      // Baselines are compared by their bits, so two runs share a line only if the values are
      // identical; the integers also sort cleanly for the binary search below.
      turned.push_back(std::bit_cast<uint64_t>(run->baseline));
    }
  }
  std::sort(turned.begin(), turned.end());
  size_t i = 0;
  while (i < items.size()) {
    uint32_t wrapper = 0;
    const scene::ShapedRunItem* first = candidate(items[i], t, wrapper);
    if (!first || std::binary_search(turned.begin(), turned.end(), std::bit_cast<uint64_t>(first->baseline))) {
      ++i;
      continue;
    }
    std::vector<std::pair<const scene::ShapedRunItem*, size_t>> members{{first, i}};
    // The members' serials, asked of every further run: a scan of the
    // members instead made a line of many runs cost their square.
    std::unordered_set<uint64_t> serials{first->run.serial};
    // Looks past lines and rectangles, but stops at the first other item that does not fit: a
    // different wrapper, another baseline, a serial already seen, or anything that is not a
    // candidate.
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (std::holds_alternative<scene::LineSegmentItem>(items[j]) ||
          std::holds_alternative<scene::RectItem>(items[j])) {
        continue;
      }
      uint32_t w = 0;
      const scene::ShapedRunItem* next = candidate(items[j], t, w);
      if (!next || w != wrapper ||
          std::bit_cast<uint64_t>(next->baseline) != std::bit_cast<uint64_t>(first->baseline) ||
          !serials.insert(next->run.serial).second) {
        break;
      }
      members.emplace_back(next, j);
    }
    // A run on its own needs no group, as its span carries its own text.
    if (members.size() < 2) {
      ++i;
      continue;
    }
    // Drawing order may differ from reading order: runs drawn with serials 7, 6, 8 have their text
    // joined as 6, 7, 8, though the run with serial 7, drawn first, will carry it.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& x, const auto& y) { return x.first->run.serial < y.first->run.serial; });
    bool chained = true;
    for (size_t k = 1; k < members.size(); ++k) {
      const uint64_t before = members[k - 1].first->run.serial;
      // The serials must rise by exactly one. The test for the largest value keeps the addition
      // from wrapping round to 0.
      if (before == UINT64_MAX || members[k].first->run.serial != before + 1) chained = false;
    }
    if (!chained) {
      // Only the first run is given up, and the search starts again at the next item: from serials
      // 3, 9, 10 the first attempt fails, then 9 and 10 form a group.
      ++i;
      continue;
    }
    ActualTextGroup g;
    g.first = i;
    for (const auto& m : members) {
      g.text += m.first->run.piece.text;
      // After sorting by serial the last member need not be the last one drawn, so the end is the
      // highest list position.
      g.last = std::max(g.last, m.second);
    }
    i = g.last + 1;
    groups.push_back(std::move(g));
  }
  return groups;
}

void skip_ordinals(std::span<const DisplayItem> items, PageContext& ctx) {
  uint64_t& ordinal = ctx.ordinal;
  // Walks the items with a visitor that does nothing, only to move the counter on as drawing them
  // would. Without it, later pictures and patterns on the page would be looked up under the wrong
  // numbers.
  walk_page_items(items, {}, 1.0, ordinal, [](const DisplayItem&, const ItemTransform&, double, uint64_t) {});
}

void write_list(ContentBuilder& b, std::span<const DisplayItem> items, PageContext& ctx,
                const ItemTransform& t, double opacity, const std::optional<ActualState>& inherited);

void concat(ContentBuilder& b, const ItemTransform& m) {
  b.real(m.sx).real(m.ky).real(m.kx).real(m.sy).real(m.tx).real(m.ty).op("cm");
}

// The map that undoes `t`; nothing when `t` is flat.
std::optional<ItemTransform> inverse_of(const ItemTransform& t) {
  const double det = t.sx * t.sy - t.ky * t.kx;
  // Nearly flat counts as flat: a scale of 1e-7 both ways has a determinant of 1e-14, and its
  // inverse would be huge numbers of little worth.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  return ItemTransform{t.sy / det,  -t.ky / det, -t.kx / det, t.sx / det, (t.kx * t.ty - t.sy * t.tx) / det,
                       (t.ky * t.tx - t.sx * t.ty) / det};
}

// The map from the unit square of a picture lying at (x, y) with size
// (w, h) on the page, top row first, into the space that `t` maps onto
// the page; nothing when `t` is flat.
std::optional<ItemTransform> page_picture_matrix(const ItemTransform& t, double x, double y, double w, double h) {
  const auto undo = inverse_of(t);
  if (!undo) return std::nullopt;
  // The picture's placement is applied first and the undoing second, so that drawing under `t`
  // leaves the picture where the page wants it. For a 20 by 10 picture at (5, 30), the top left
  // corner (0, 1) of the unit square goes to (5, 30) and the bottom left (0, 0) to (5, 40).
  const ItemTransform m = undo->then_inner({w, 0, 0, -h, x, y + h});
  for (double v : {m.sx, m.ky, m.kx, m.sy, m.tx, m.ty}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return m;
}

// The group's shadows under its children, in the space its parent draws
// in (`t` onto the page).
void write_shadows(ContentBuilder& b, const scene::GroupItem& group, PageContext& ctx, const ItemTransform& t) {
  // Shadows are found by page and by the group's address, so the group must be the same object
  // that was planned. A group without an entry draws none.
  auto placed = ctx.plan.group_shadows.find({ctx.page, &group});
  if (placed == ctx.plan.group_shadows.end()) return;
  for (const ShadowPlacement& shadow : placed->second) {
    const auto m = page_picture_matrix(t, shadow.x, shadow.y, shadow.width, shadow.height);
    if (!m) continue;
    // Outside any tag, a tagged page marks the shadow as decoration.
    const bool artifact = ctx.plan.tagged() && ctx.marked == 0;
    if (artifact) b.name("Artifact").op("BMC");
    b.save();
    concat(b, *m);
    b.name(shadow_resource(shadow.image_ref)).op("Do");
    b.restore();
    if (artifact) b.op("EMC");
  }
}

// Writes one item, going back through the list writer for groups and lists. Each branch leaves the
// graphics state and marked content as it found them, and uses up the same ordinals whether or not
// it draws.
void write_item(ContentBuilder& b, const DisplayItem& item, PageContext& ctx, const ItemTransform& t,
                double opacity, const ActualState& state) {
  if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
    if (!item_numbers_finite(item)) {
      skip_ordinals(g->children, ctx);
      return;
    }
    // The clip is in the group's own space, so it follows the transform. W only marks the path for
    // clipping; the n after it ends the path unpainted and puts the clip into effect.
    auto begin_group = [&](ContentBuilder& out) {
      concat(out, g->transform);
      if (g->clip) {
        write_path_segments(out, *g->clip);
        out.op(g->clip->fill_rule == dml::FillRule::EvenOdd ? "W*" : "W");
        out.op("n");
      }
    };
    const double inner = opacity * g->opacity;
    if (auto form = ctx.plan.group_forms.find({ctx.page, g}); form != ctx.plan.group_forms.end()) {
      // The form's space is the page's default space, as that of the
      // patterns its children paint with: the page paints it with the
      // current transform undone, and the form sets that transform again.
      const ItemTransform d{t.sx, -t.ky, t.kx, -t.sy, t.tx, ctx.height - t.ty};
      const auto undo = inverse_of(d);
      if (!undo) {
        skip_ordinals(g->children, ctx);  // a flat transform shows nothing
        return;
      }
      ContentBuilder content;
      concat(content, d);
      write_shadows(content, *g, ctx, t);
      begin_group(content);
      // The children are written at full opacity, because the group's opacity is applied once to
      // the finished form. Applied to each child, it would let overlapping children show through
      // one another.
      write_list(content, g->children, ctx, t.then_inner(g->transform), 1.0, std::nullopt);
      // Added once the children are done, so forms nested in this group stand before it in the
      // list.
      ctx.forms->push_back({form->second, content.take()});
      b.save();
      apply_opacity(b, inner, ctx.plan);
      concat(b, *undo);
      b.name("Fm" + std::to_string(form->second)).op("Do");
      b.restore();
      return;
    }
    b.save();
    if (!g->shadows.empty()) {
      // The shadows come before the group's transform and clip: they are placed in the parent's
      // space, and the clip would cut them off.
      apply_opacity(b, inner, ctx.plan);
      write_shadows(b, *g, ctx, t);
    }
    begin_group(b);
    apply_opacity(b, inner, ctx.plan);
    write_list(b, g->children, ctx, t.then_inner(g->transform), inner, std::nullopt);
    b.restore();
    return;
  }
  if (const auto* l = std::get_if<scene::ItemList>(&item)) {
    // A group's text, even the empty one, passes down to the single run inside the list. Without a
    // state the children are grouped afresh among themselves.
    const std::optional<ActualState> pass = state ? std::optional<ActualState>(state) : std::nullopt;
    const bool paintable = std::any_of(l->children.begin(), l->children.end(), has_paintable_content);
    // Such a list gets no marks and uses no marked-content id, but its children are still walked
    // so that their ordinals are counted.
    if ((!ctx.plan.tagged() && l->value != 0) || !paintable) {
      write_list(b, l->children, ctx, t, opacity, pass);
      return;
    }
    if (l->value == 0) {
      b.name("Artifact").op("BMC");
    } else {
      std::string mcid = std::to_string(ctx.mcid++);
      b.name(structure_role(ctx.plan.structure, l->value)).property("MCID", mcid).op("BDC");
    }
    ++ctx.marked;
    write_list(b, l->children, ctx, t, opacity, pass);
    --ctx.marked;
    b.op("EMC");
    return;
  }
  const uint64_t ordinal = ctx.ordinal;
  // Moved on before the checks that may skip the item, so that a skipped item still uses up its
  // number and those after it keep theirs.
  if (takes_ordinal(item)) ++ctx.ordinal;
  if (!item_numbers_finite(item)) return;
  if (const auto* r = std::get_if<scene::GlyphRunItem>(&item)) {
    write_simple_run(b, *r, ctx, opacity);
  } else if (const auto* s = std::get_if<scene::ShapedRunItem>(&item)) {
    write_shaped_run(b, *s, state, ctx, t, opacity);
  } else if (const auto* line = std::get_if<scene::LineSegmentItem>(&item)) {
    b.save();
    colour(b, line->color, "RG");
    apply_opacity(b, line->color.alpha * opacity, ctx.plan);
    b.real(line->thickness >= 0 ? line->thickness : 0).op("w");
    if (line->dashed) {
      const double dash[2] = {line->dash_on, line->dash_off};
      b.reals(dash).integer(0).op("d");
    }
    b.real(line->x0).real(line->y0).op("m");
    b.real(line->x1).real(line->y1).op("l");
    b.op("S");
    b.restore();
  } else if (const auto* rect = std::get_if<scene::RectItem>(&item)) {
    b.save();
    colour(b, rect->color, "rg");
    apply_opacity(b, rect->color.alpha * opacity, ctx.plan);
    b.real(rect->x).real(rect->y).real(rect->width).real(rect->height).op("re");
    b.op("f");
    b.restore();
  } else if (const auto* image = std::get_if<scene::ImageItem>(&item)) {
    // A picture the plan has not taken up under this page and ordinal has no resource to name, so
    // it is left out.
    if (image->bytes.empty() || !ctx.plan.image_index.contains({ctx.page, ordinal})) return;
    if (const auto& tiling = image->tiling) {
      // The area filled with the picture's tiling pattern; the opacity of
      // the enclosing groups is the current state's, as for a picture.
      const PaintResource* pattern = ctx.plan.paint_for(ctx.page, ordinal, 1);
      if (!pattern) return;
      b.save();
      b.name("Pattern").op("cs");
      b.name(pattern->name).op("scn");
      b.real(tiling->area_x).real(tiling->area_y).real(tiling->area_width).real(tiling->area_height).op("re");
      b.op("f");
      b.restore();
      return;
    }
    b.save();
    // The negative height puts the picture's top row, at 1 in the unit square, at the smaller y of
    // the downward axis.
    b.real(image->width).real(0).real(0).real(-image->height).real(image->x).real(image->y + image->height).op("cm");
    b.name("Im" + std::to_string(ctx.page) + "_" + std::to_string(ordinal)).op("Do");
    b.restore();
  } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
    PaintSource fill, stroke;
    if (path->fill) fill = resolve_paint_source(*path->fill, ctx, ordinal, 1);
    if (path->stroke && path->stroke->paint) stroke = resolve_paint_source(*path->stroke->paint, ctx, ordinal, 2);
    if (fill.none() && stroke.none()) return;
    const bool even_odd = path->path.fill_rule == dml::FillRule::EvenOdd;
    b.save();
    if (stroke.none()) {
      apply_fill_paint(b, fill, opacity, ctx.plan);
      write_path_segments(b, path->path);
      b.op(even_odd ? "f*" : "f");
    } else if (fill.none()) {
      apply_stroke_paint(b, *path->stroke, stroke, opacity, ctx.plan);
      write_path_segments(b, path->path);
      b.op("S");
    } else {
      // One operator can fill and stroke together only under one graphics state, so both paints
      // must be solid and their alphas must share a key. A fill at 1 with a stroke at 0.5, or any
      // pattern, takes the two passes below.
      auto same_alpha = [&] {
        if (!fill.solid || !stroke.solid) return false;
        auto fa = alpha_key(fill.solid->alpha * opacity), sa = alpha_key(stroke.solid->alpha * opacity);
        return fa == sa;
      };
      if (same_alpha()) {
        colour(b, *fill.solid, "rg");
        apply_opacity(b, fill.solid->alpha * opacity, ctx.plan);
        write_stroke_style(b, *path->stroke);
        colour(b, *stroke.solid, "RG");
        write_path_segments(b, path->path);
        b.op(even_odd ? "B*" : "B");
      } else {
        // Each pass has its own save and restore, so a soft mask or alpha selected for the fill
        // does not carry over to the stroke.
        b.save();
        apply_fill_paint(b, fill, opacity, ctx.plan);
        write_path_segments(b, path->path);
        b.op(even_odd ? "f*" : "f");
        b.restore();
        b.save();
        apply_stroke_paint(b, *path->stroke, stroke, opacity, ctx.plan);
        write_path_segments(b, path->path);
        b.op("S");
        b.restore();
      }
    }
    b.restore();
  }
}

// Writes items in order and hands each its share of a group's text. An inherited state means an
// outer list has already grouped these items, so it goes to them unchanged and no new groups are
// sought.
void write_list(ContentBuilder& b, std::span<const DisplayItem> items, PageContext& ctx,
                const ItemTransform& t, double opacity, const std::optional<ActualState>& inherited) {
  std::vector<ActualTextGroup> groups;
  if (!inherited) groups = actual_text_groups(items, t);
  size_t next_group = 0;
  for (size_t j = 0; j < items.size(); ++j) {
    ActualState state;
    if (inherited) {
      state = *inherited;
    } else {
      while (next_group < groups.size() && groups[next_group].last < j) ++next_group;
      uint32_t wrapper = 0;
      // Lines and rectangles inside a group's range are no candidates and get no state; only the
      // runs do.
      if (next_group < groups.size() && groups[next_group].first <= j && candidate(items[j], t, wrapper)) {
        // The first member carries the whole text and the others an empty one, so that a reader
        // meets the words once.
        state = j == groups[next_group].first ? groups[next_group].text : std::string();
      }
    }
    write_item(b, items[j], ctx, t, opacity, state);
  }
}

}  // namespace

std::string write_page_content(const scene::RenderedPage& page, uint64_t page_index,
                               const DocumentPlan& plan, const PreparedFonts& fonts,
                               std::vector<FormContent>& forms) {
  ContentBuilder b;
  // The values are matched to the fields by position, so the two orders must agree. Ordinals and
  // marked-content ids start at 0 on each page, and .notdef is hidden for any conformance but
  // Plain.
  PageContext ctx{plan, fonts, page_index, page.width, page.height, 0, 0, plan.conformance != PdfConformance::Plain,
                  &forms};
  b.save();
  // Turns the y axis downward, as the scene has it: on a page 800 high, y 0 lands at 800, the top
  // edge.
  b.real(1).real(0).real(0).real(-1).real(0).real(page.height).op("cm");
  if (page.background) {
    PaintSource source = resolve_paint_source(*page.background, ctx, 0, 0);
    // A background with numbers that are not finite is left out, and the items are still drawn.
    if (!source.none() && paint_numbers_finite(*page.background)) {
      if (plan.tagged()) b.name("Artifact").op("BMC");
      b.save();
      apply_fill_paint(b, source, 1.0, plan);
      b.real(0).real(0).real(page.width).real(page.height).op("re");
      b.op("f");
      b.restore();
      if (plan.tagged()) b.op("EMC");
    }
  }
  // The identity passed here does not include the flip just written, so code that needs default
  // page space has to bring in the page height itself.
  write_list(b, page.items, ctx, {}, 1.0, std::nullopt);
  b.restore();
  return b.take();
}

}  // namespace quarn::pdf
