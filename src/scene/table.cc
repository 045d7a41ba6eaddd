/*
 * Resolves a table model into scene units, building each cell's look in a CellStyle from the
 * weakest source to the strongest before turning it into paints, strokes and text. One style is
 * chosen for the whole table, and its border references are replaced by theme lines first, so the
 * region merge has only plain lines to look at. The regions that fit a cell's place are laid over
 * one another, then the cell's own properties over those. A fill, stroke or paragraph that fails
 * to resolve ends the table with an error, while unsupported features are left out and noted in
 * the diagnostics.
 */
#include "scene/table.hh"

#include <algorithm>

#include "dml/body_properties.hh"
#include "dml/table_style.hh"
#include "scene/colour.hh"
#include "scene/fill_paint.hh"
#include "scene/shape_style.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// Ranks a cell's own border above the style's layers. apply_regions counts up from 1 and reaches
// at most 8 in one cell (whole table, two bands, first and last column, first and last row, one
// corner), so 255 cannot collide with its numbers.
constexpr std::uint8_t kOwnLayer = 255;
// The catalogue's default style, used only when a table names no style.
constexpr std::string_view kDefaultBuiltinStyleId = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";

struct LayeredLine {
  dml::LineProperties line;
  std::uint8_t layer = 0;
};

// The merge state of one cell before anything is resolved. At most one of fill and fill_ref is
// set: code that writes one must reset the other, because resolve_graphic_table lets a remaining
// fill_ref win over fill.
struct CellStyle {
  std::optional<dml::StyleMatrixReference> fill_ref;
  std::optional<dml::Fill> fill;
  std::optional<LayeredLine> left, right, top, bottom;
  std::vector<std::string> unsupported;
  std::optional<bool> bold, italic;
  std::optional<dml::FontReferenceIndex> font_ref;
  std::optional<dml::Color> text_colour;
};

// Row i of n and column j of m, counted from 0. The last one is tested as i + 1 == n, because n -
// 1 would wrap round for an unsigned zero.
struct Position {
  std::size_t i, j, n, m;
};

void add_once(std::vector<std::string>& diagnostics, std::string text) {
  if (std::find(diagnostics.begin(), diagnostics.end(), text) == diagnostics.end())
    diagnostics.push_back(std::move(text));
}

// `line`: an optional or boxed line.
template <class Line>
void set_edge(std::optional<LayeredLine>& edge, const Line& line, std::uint8_t layer) {
  // An unset line leaves the edge as the weaker layers made it. A line whose fill is NoFill counts
  // as set, which is how a stronger layer removes a border.
  if (line) edge = LayeredLine{*line, layer};
}

// Lays one region over what the cell has so far: what the region sets replaces, the rest stays,
// and ignored features pile up for the caller to report. Call it from the weakest region to the
// strongest, because nothing here compares layers.
void merge_table_style_part(CellStyle& cell, const dml::TablePartStyle& region, bool whole,
                            const Position& at, std::uint8_t layer) {
  if (region.cell_style) {
    const auto& cs = *region.cell_style;
    if (cs.fill) {
      cell.fill = cs.fill;
      cell.fill_ref.reset();
    } else if (cs.fill_ref) {
      cell.fill_ref = cs.fill_ref;
      cell.fill.reset();
    }
    if (cs.borders) {
      const auto& b = *cs.borders;
      // The whole-table region tells outer edges from inner ones by position. With 3 columns, the
      // cell at j = 1 takes inside_v on both sides, while j = 0 takes left and inside_v. Other
      // regions ignore the position: they take the edge's own line, or the inside line where that
      // is unset.
      if (whole) {
        set_edge(cell.left, at.j == 0 ? b.left : b.inside_v, layer);
        set_edge(cell.right, at.j + 1 == at.m ? b.right : b.inside_v, layer);
        set_edge(cell.top, at.i == 0 ? b.top : b.inside_h, layer);
        set_edge(cell.bottom, at.i + 1 == at.n ? b.bottom : b.inside_h, layer);
      } else {
        set_edge(cell.left, b.left ? b.left : b.inside_v, layer);
        set_edge(cell.right, b.right ? b.right : b.inside_v, layer);
        set_edge(cell.top, b.top ? b.top : b.inside_h, layer);
        set_edge(cell.bottom, b.bottom ? b.bottom : b.inside_h, layer);
      }
      cell.unsupported.insert(cell.unsupported.end(), b.ignored_features.begin(),
                              b.ignored_features.end());
    }
    cell.unsupported.insert(cell.unsupported.end(), cs.ignored_features.begin(),
                            cs.ignored_features.end());
  }
  if (region.text_style) {
    const auto& ts = *region.text_style;
    if (ts.bold) cell.bold = ts.bold;
    if (ts.italic) cell.italic = ts.italic;
    if (ts.font_ref) {
      cell.font_ref = ts.font_ref->font_idx;
      // The reference's colour goes in first, so the text style's own colour below wins when both
      // are given.
      if (ts.font_ref->color) cell.text_colour = ts.font_ref->color;
    }
    if (ts.color) cell.text_colour = ts.color;
  }
}

// The regions that apply to one cell, in order, each with its layer.
void apply_regions(CellStyle& cell, const dml::TableStyle& style, const dml::TableProperties& flags,
                   const Position& at) {
  using R = dml::TableRegion;
  auto region = [&](R r) -> const dml::TablePartStyle* {
    const auto& slot = style.regions[static_cast<std::size_t>(r)];
    return slot ? &*slot : nullptr;
  };
  // A region that is tried takes a number even when the style has no part for it, so layers depend
  // on the flags and the position, not on what the style defines. With only first_row and band_row
  // set, a cell of row 0 gets 1 for the whole table, 2 for the band and 3 for the first row.
  std::uint8_t layer = 1;
  auto apply = [&](R r, bool whole = false) {
    if (const auto* part = region(r)) merge_table_style_part(cell, *part, whole, at, layer);
    ++layer;
  };
  apply(R::kWholeTbl, true);
  // True for band 2. A header row or column is not counted in the stripes: with first_row set, row
  // 1 is k = 0 and takes band 1, and row 2 takes band 2. Without it, row 0 takes band 1 and row 1
  // band 2.
  auto band = [](std::size_t k, bool first) {
    if (first) {
      if (k == 0) return false;  // rows before the first band use band1
      --k;
    }
    return k % 2 == 1;
  };
  if (flags.band_row) apply(band(at.i, flags.first_row) ? R::kBand2H : R::kBand1H);
  if (flags.band_col) apply(band(at.j, flags.first_col) ? R::kBand2V : R::kBand1V);
  // Later calls win, so the order is the precedence: columns over bands, rows over columns, and
  // the corner cells over both.
  if (flags.first_col && at.j == 0) apply(R::kFirstCol);
  if (flags.last_col && at.j + 1 == at.m) apply(R::kLastCol);
  if (flags.first_row && at.i == 0) apply(R::kFirstRow);
  if (flags.last_row && at.i + 1 == at.n) apply(R::kLastRow);
  const bool top = at.i == 0, bottom = at.i + 1 == at.n, left = at.j == 0, right = at.j + 1 == at.m;
  // A corner needs both of its flags, and at most one applies: a table of a single cell with all
  // four flags set takes kNwCell.
  if (top && left && flags.first_row && flags.first_col) {
    apply(R::kNwCell);
  } else if (top && right && flags.first_row && flags.last_col) {
    apply(R::kNeCell);
  } else if (bottom && left && flags.last_row && flags.first_col) {
    apply(R::kSwCell);
  } else if (bottom && right && flags.last_row && flags.last_col) {
    apply(R::kSeCell);
  }
}

std::expected<std::optional<dml::Fill>, StyleResolutionError> resolve_table_fill_reference(
    const LayoutContext& context, const dml::StyleMatrixReference& reference) {
  auto fill = theme_fill_by_index(*context.theme, reference.idx);
  if (!fill || !*fill) return fill;
  if (auto r = substitute_fill_placeholder_colour(**fill, reference.color, "table cell"); !r)
    return std::unexpected(r.error());
  return fill;
}

// A paint for a cell or background fill; unsupported kinds are reported.
std::expected<std::optional<BoxPaint>, StyleResolutionError> fill_paint(
    const LayoutContext& context, const dml::Fill& fill, std::string_view what,
    std::vector<std::string>& diagnostics) {
  auto paint = resolve_box_paint(context, fill);
  if (auto* error = std::get_if<StyleResolutionError>(&paint)) return std::unexpected(*error);
  // NoPaint is not a failure: the box stays unpainted, and a message is added only when a reason
  // comes with it.
  if (auto* none = std::get_if<NoPaint>(&paint)) {
    if (none->reason) add_once(diagnostics, "unsupported " + std::string(what) + " " +
                                                std::string(*none->reason) + " was ignored");
    return std::optional<BoxPaint>{};
  }
  return std::optional<BoxPaint>{std::get<BoxPaint>(std::move(paint))};
}

// Returns a copy, which the caller alters when it resolves border references. An id is looked up
// in the context's list first, then among the built-in styles. One found in neither falls to the
// list's default style and, failing that, to no style at all.
std::optional<dml::TableStyle> choose_style(const LayoutContext& context,
                                            const std::optional<dml::TableProperties>& props) {
  const std::optional<std::string> id = props ? props->style_id : std::nullopt;
  auto in_list = [&](std::string_view wanted) -> std::optional<dml::TableStyle> {
    if (context.table_styles == nullptr) return std::nullopt;
    for (const auto& s : context.table_styles->styles)
      if (s.style_id == wanted) return s;
    return std::nullopt;
  };
  auto builtin = [](std::string_view wanted) -> std::optional<dml::TableStyle> {
    auto style = dml::builtin_table_style(wanted);
    if (!style) return std::nullopt;
    return *style;
  };
  if (id) {
    if (auto s = in_list(*id)) return s;
    if (auto s = builtin(*id)) return s;
  }
  if (context.table_styles && context.table_styles->default_style_id)
    if (auto s = in_list(*context.table_styles->default_style_id)) return s;
  if (!id) return builtin(kDefaultBuiltinStyleId);
  return std::nullopt;
}

// Edges that name a theme line become that line, its phClr in the
// reference's colour; index 0 names no line. A reference the theme cannot
// answer leaves its edge out, reported as an unsupported border.
void resolve_table_border_references(const LayoutContext& context, dml::TableStyle& style) {
  const auto& lines = context.theme->elements.format_scheme.line_styles;
  for (auto& region : style.regions) {
    if (!region || !region->cell_style || !region->cell_style->borders) continue;
    dml::TableCellBorders& b = *region->cell_style->borders;
    // line_refs is read by the same index, so the order of this array matters: left, right, top,
    // bottom, then the inside lines, horizontal first.
    std::optional<dml::LineProperties>* edges[] = {&b.left,   &b.right,    &b.top,
                                                   &b.bottom, &b.inside_h, &b.inside_v};
    for (std::size_t k = 0; k < b.line_refs.size(); ++k) {
      if (!b.line_refs[k] || *edges[k]) continue;
      const dml::StyleMatrixReference& reference = *b.line_refs[k];
      dml::LineProperties line;
      if (reference.idx == 0) {
        // An explicit no-fill line rather than an unset edge, so that it still overrides a weaker
        // region's border in set_edge.
        line.fill = dml::Fill{dml::NoFill{}};
      } else if (reference.idx <= lines.size()) {
        // Indexes count from 1: idx 1 is lines[0]. The line is copied, so the theme keeps its
        // placeholder colour for the next reference.
        line = lines[reference.idx - 1];
        if (line.fill && !substitute_fill_placeholder_colour(*line.fill, reference.color, "line")) {
          b.ignored_features.emplace_back("border form");
          continue;
        }
      } else {
        b.ignored_features.emplace_back("border form");
        continue;
      }
      *edges[k] = std::move(line);
    }
  }
}

// The table text layer as run properties: text colour, theme fonts of the
// font reference, bold and italic.
dml::TextCharacterProperties table_text_layer(const CellStyle& style) {
  dml::TextCharacterProperties r;
  if (style.text_colour) r.fill = dml::Fill{dml::SolidFill{*style.text_colour, {}}};
  // These names are theme tokens, not typefaces; resolve_run_style turns them into the theme's
  // fonts later. kNone sets no font, so those of the weaker text styles remain.
  if (style.font_ref && *style.font_ref != dml::FontReferenceIndex::kNone) {
    const bool major = *style.font_ref == dml::FontReferenceIndex::kMajor;
    r.latin = dml::TextFont{major ? "+mj-lt" : "+mn-lt", {}};
    r.ea = dml::TextFont{major ? "+mj-ea" : "+mn-ea", {}};
    r.cs = dml::TextFont{major ? "+mj-cs" : "+mn-cs", {}};
  }
  r.b = style.bold;
  r.i = style.italic;
  return r;
}

// Layers table text from weak to strong: default text style, the master's other style, the table
// style's text layer, paragraph, run. A bold table style thus beats the master but yields to a run
// that says otherwise. resolve_paragraph_with passes no run here and lays run properties over the
// result itself.
ResolvedParagraphStyle cell_text_style(const LayoutContext& context,
                                       const dml::TextCharacterProperties& layer,
                                       const dml::TextParagraphProperties* paragraph,
                                       const dml::TextCharacterProperties* run, std::uint8_t owner) {
  const std::size_t level = paragraph && paragraph->lvl ? *paragraph->lvl : 0;
  ResolvedParagraphStyle block;
  if (level < kTextStyleLevels) {
    if (context.default_text_style)
      apply_list_style_level(block, *context.default_text_style, level, kOwnerNone);
    if (context.master->text_styles)
      apply_list_style_level(block, context.master->text_styles->other_style, level, kOwnerMaster);
  }
  apply_run_properties(block, layer);
  if (paragraph) apply_paragraph_properties(block, *paragraph, owner);
  if (run) apply_run_properties(block, *run);
  return block;
}

// The text direction a cell's a:tcPr names with vert, when it names a known one.
std::optional<dml::TextVertical> cell_text_vertical(const dml::TableCellProperties& own) {
  for (const auto& attribute : own.preserved_attributes) {
    if (attribute.name == "vert") return dml::vertical_from_token(attribute.value);
  }
  return std::nullopt;
}

}  // namespace

// Works through the cells in row-major order. Diagnostics and directions are appended to, not
// cleared, so after an error they hold what was gathered up to that point.
std::expected<SceneTable, StyleResolutionError> resolve_graphic_table(
    const LayoutContext& context, const dml::TableModel& table, std::uint8_t owner,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics,
    std::vector<std::vector<std::uint8_t>>& directions) {
  SceneTable out;
  const dml::TableProperties flags = table.properties.value_or(dml::TableProperties{});
  out.right_to_left = flags.rtl;
  for (std::int64_t w : table.grid.column_widths) out.column_widths.push_back(w / kEmuPerPoint);
  std::optional<dml::TableStyle> style = choose_style(context, table.properties);
  if (style) resolve_table_border_references(context, *style);
  // m counts grid columns while j runs over the row's own cells, so the last-column tests count on
  // a row having one entry per grid column, merged ones included.
  const std::size_t n = table.rows.size(), m = table.grid.column_widths.size();
  for (std::size_t i = 0; i < n; ++i) {
    const dml::TableRow& row = table.rows[i];
    SceneTableRow scene_row;
    scene_row.height = row.height / kEmuPerPoint;
    for (std::size_t j = 0; j < row.cells.size(); ++j) {
      const dml::TableCell& cell = row.cells[j];
      CellStyle cs;
      if (style) apply_regions(cs, *style, flags, Position{i, j, n, m});
      SceneTableCell sc;
      sc.grid_span = cell.grid_span;
      sc.row_span = cell.row_span;
      sc.horizontal_merge = cell.h_merge;
      sc.vertical_merge = cell.v_merge;
      const dml::TableCellProperties* own = cell.properties ? &*cell.properties : nullptr;
      if (own) {
        if (own->margin_left) sc.margin_left = *own->margin_left / kEmuPerPoint;
        if (own->margin_right) sc.margin_right = *own->margin_right / kEmuPerPoint;
        if (own->margin_top) sc.margin_top = *own->margin_top / kEmuPerPoint;
        if (own->margin_bottom) sc.margin_bottom = *own->margin_bottom / kEmuPerPoint;
        if (own->fill) {
          cs.fill = own->fill;
          cs.fill_ref.reset();
        }
        set_edge(cs.left, own->border_left, kOwnLayer);
        set_edge(cs.right, own->border_right, kOwnLayer);
        set_edge(cs.top, own->border_top, kOwnLayer);
        set_edge(cs.bottom, own->border_bottom, kOwnLayer);
        for (const auto& name : own->ignored_features)
          add_once(diagnostics, "unsupported table cell " + name + " was ignored");
      }
      for (const auto& name : cs.unsupported)
        add_once(diagnostics, "unsupported table cell " + name + " was ignored");
      std::optional<dml::Fill> fill = cs.fill;
      // The reference replaces fill with whatever the theme gives, which may be nothing; the cell
      // is then unpainted.
      if (cs.fill_ref) {
        auto resolved = resolve_table_fill_reference(context, *cs.fill_ref);
        if (!resolved) return std::unexpected(resolved.error());
        fill = std::move(*resolved);
      }
      if (fill) {
        auto paint = fill_paint(context, *fill, "table cell", diagnostics);
        if (!paint) return std::unexpected(paint.error());
        sc.fill = std::move(*paint);
      }
      struct Edge {
        std::optional<LayeredLine>* from;
        std::optional<CellBorder>* to;
      };
      for (Edge e : {Edge{&cs.left, &sc.left}, Edge{&cs.right, &sc.right}, Edge{&cs.top, &sc.top},
                     Edge{&cs.bottom, &sc.bottom}}) {
        if (!*e.from) continue;
        auto stroke = resolve_stroke(context, (*e.from)->line, 1, 1);
        if (!stroke) return std::unexpected(stroke.error());
        if (*stroke) {
          *e.to = CellBorder{std::move(**stroke), (*e.from)->layer};
        } else if ((*e.from)->line.fill) {
          // There is no stroke although the line has a fill, so the fill is resolved once more
          // just to learn whether a reason has to be reported.
          auto paint = resolve_fill_paint(context, *(*e.from)->line.fill, 1, 1);
          if (auto* none = std::get_if<NoPaint>(&paint); none && none->reason)
            add_once(diagnostics, "unsupported table cell " + std::string(*none->reason) + " was ignored");
        }
      }
      std::vector<std::uint8_t> cell_directions;
      if (cell.text_body) {
        const dml::TextBody& body = cell.text_body->body();
        const dml::TextCharacterProperties layer = table_text_layer(cs);
        const ParagraphStyleSource style_of = [&](const dml::TextParagraphProperties* p,
                                                  const dml::TextCharacterProperties* r) {
          return cell_text_style(context, layer, p, r, owner);
        };
        std::vector<RichParagraph> paragraphs;
        for (const auto& paragraph : body.paragraphs) {
          auto rich = resolve_paragraph_with(context, paragraph, style_of, std::nullopt, owner,
                                             relationships, diagnostics);
          if (!rich) return std::unexpected(rich.error());
          cell_directions.push_back(rich->direction);
          rich->direction = 0;
          paragraphs.push_back(std::move(*rich));
        }
        MergedBodyProperties merged = default_body_properties();
        merge_body_properties(merged, body.body_properties);
        // A cell turns its text by the vert of its own properties, which the
        // cell model keeps as an unmodelled attribute; like the anchor there,
        // it wins over the body's.
        if (auto turn = own ? cell_text_vertical(*own) : std::nullopt) merged.vertical = *turn;
        auto frame = finish_text_body(merged, std::move(paragraphs));
        if (!frame) return std::unexpected(frame.error());
        if (own && own->anchor) frame->vertical_anchor = static_cast<std::uint8_t>(*own->anchor);
        // Growing a shape to its text does not carry over to a cell, so that policy goes back to
        // the default. A stored font scale is kept.
        if (frame->autofit.tag == AutofitPolicy::Tag::Shape) {
          frame->autofit = AutofitPolicy{};
          add_once(diagnostics, "table cell autofit is unsupported and was ignored");
        }
        sc.text = std::move(*frame);
      }
      // Pushed for a cell without text too, as an empty list, so that the index stays the cell's
      // row-major number.
      directions.push_back(std::move(cell_directions));
      scene_row.cells.push_back(std::move(sc));
    }
    out.rows.push_back(std::move(scene_row));
  }
  if (style && style->background) {
    const dml::TableBackground& bg = *style->background;
    std::optional<dml::Fill> fill;
    // The reference comes first here; the written-out fill is used when there is no reference or
    // the theme has no fill for it.
    if (bg.fill_ref) {
      auto resolved = resolve_table_fill_reference(context, *bg.fill_ref);
      if (!resolved) return std::unexpected(resolved.error());
      fill = std::move(*resolved);
    }
    if (!fill) fill = bg.fill;
    for (const auto& name : bg.ignored_features)
      add_once(diagnostics, "unsupported table background " + name + " was ignored");
    if (fill) {
      auto paint = fill_paint(context, *fill, "table background", diagnostics);
      if (!paint) return std::unexpected(paint.error());
      out.background = std::move(*paint);
    }
  }
  return out;
}

}  // namespace quarn::scene
