/*
 * Walks a slide's shapes in order and appends their content to the exporter's output as HTML or
 * Markdown. The walk at the end picks a writer by shape kind and calls itself for groups and
 * compatibility content; text goes paragraph by paragraph through the list export, and tables are
 * written cell by cell with their style's emphasis laid over the text styles. Content with no
 * projection becomes a diagnostic and the walk goes on, while an error stops it and passes up. The
 * open lists, numbering counters, output and table style caches all live in the shared exporter,
 * so code that borrows them must put them back.
 */
#include "core/export/shape_export.hh"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/export/list_export.hh"
#include "core/export/picture_export.hh"
#include "core/export/text_export.hh"
#include "core/export/text_styles.hh"
#include "core/shape_readouts.hh"
#include "dml/table_style.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"
#include "pml/compatibility_choice.hh"
#include "xml/error.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kShapeExportTableStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";

// The connector keeps its p:cNvPr as an attribute list.
std::optional<std::string> connector_attribute(const pml::ShapeElement& shape, std::string_view name) {
  const pml::ConnectorShape* cxn = shape.cxn();
  if (!cxn) return std::nullopt;
  for (const auto& [key, value] : cxn->non_visual.c_nv_pr.attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Reports the texts as diagnostics instead of writing them to the output. An empty text counts as
// absent.
void diagnose_metadata(SemanticExporter& exporter, const pml::ShapeElement& shape, std::string_view path) {
  std::optional<std::string> descr = read_shape_alt_text(shape);
  std::optional<std::string> title = read_shape_alt_title(shape);
  // For a connector both values are replaced, even by nothing, so whatever the shared readers
  // returned for it does not count.
  if (shape.cxn()) {
    descr = connector_attribute(shape, "descr");
    title = connector_attribute(shape, "title");
  }
  if (descr && !descr->empty()) exporter.diagnose(path, "non-picture alternative text: " + *descr);
  if (title && !title->empty()) exporter.diagnose(path, "non-picture title metadata: " + *title);
}

// The caller must have checked that the shape has a text body, which is dereferenced here
// unchecked. Lists are closed on both sides and the counters cleared, so neither nesting nor
// numbering runs from one shape into the next.
Result<void> export_text_shape(SemanticExporter& exporter, uint64_t slide, const pml::SpShape& sp,
                               std::string_view path) {
  close_open_lists(exporter);
  exporter.counters.clear();
  const dml::TextBody& body = **sp.text_body;
  auto styles = resolve_export_level_styles(
      *exporter.presentation, slide,
      ExportShapeStyleSource{sp.non_visual.placeholder ? &*sp.non_visual.placeholder : nullptr, &body});
  if (!styles) return std::unexpected(std::move(styles.error()));
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    if (auto done = export_list_paragraph(exporter, slide, paragraph, *styles, path); !done) return done;
  }
  close_open_lists(exporter);
  return {};
}

// The table style list of the presentation part, if it names one that is
// there.
Result<std::optional<dml::TableStyleList>> presentation_table_styles(SemanticExporter& exporter) {
  const Presentation& p = *exporter.presentation;
  const opc::RelationshipSet* set = opc::part_relationships(p.package, p.main_part_name);
  if (!set) return std::optional<dml::TableStyleList>();
  for (const opc::Relationship& rel : set->relationships) {
    // An external target is not a part of the package, so it is passed over. The first internal
    // relationship of this type settles the result; later ones are not tried.
    if (rel.rel_type != kShapeExportTableStylesType || opc::relationship_is_external(rel)) continue;
    const std::string part = opc::resolve_relationship_target(p.main_part_name, rel.target);
    const std::optional<std::string_view> bytes = opc::part_bytes(p.package, part);
    if (!bytes) {
      exporter.diagnose("table style", "table style list omitted: " + PresentationError::missing_part(part).message());
      return std::optional<dml::TableStyleList>();
    }
    auto list = dml::read_table_style_list(*bytes);
    // A list that is there but cannot be read fails the export, unlike a missing one, which leaves
    // a diagnostic and no list.
    if (!list) return std::unexpected(html_error("table style", xml::to_string(list.error())));
    return std::optional<dml::TableStyleList>(std::move(*list));
  }
  return std::optional<dml::TableStyleList>();
}

// The style a table shows, looked up once per id and export.
Result<const dml::TableStyle*> table_style_of(SemanticExporter& exporter, const dml::TableModel& table) {
  // The outer optional records that the lookup was done, the inner one whether it found a list. A
  // presentation without a list is therefore not searched again, and a missing part is diagnosed
  // once instead of for each table.
  if (!exporter.table_style_list) {
    auto list = presentation_table_styles(exporter);
    if (!list) return std::unexpected(std::move(list.error()));
    exporter.table_style_list = std::move(*list);
  }
  const std::optional<dml::TableStyleList>& list = *exporter.table_style_list;
  std::optional<std::string> id;
  // The table's own style id goes before the list's default. With neither, the table has no style,
  // which is a null result and not an error.
  if (table.properties && table.properties->style_id) {
    id = table.properties->style_id;
  } else if (list && list->default_style_id) {
    id = list->default_style_id;
  }
  if (!id) return nullptr;
  // The deck's own definition of an id hides a built-in style with the same id. The pointer
  // returned refers into the exporter's list or cache, so it must not be kept beyond them.
  if (list) {
    for (const dml::TableStyle& style : list->styles) {
      if (style.style_id == *id) return &style;
    }
  }
  // An id that is no built-in style is cached too, as an empty entry, so it is looked up once and
  // gives null each time.
  auto cached = exporter.table_styles.find(*id);
  if (cached == exporter.table_styles.end()) {
    auto builtin = dml::builtin_table_style(*id);
    if (!builtin) return std::unexpected(html_error("table style", xml::to_string(builtin.error())));
    cached = exporter.table_styles.emplace(*id, std::move(*builtin)).first;
  }
  return cached->second ? &*cached->second : nullptr;
}

// An unset value means the style is silent and the text keeps its own setting; false is a real
// value that turns the emphasis off.
struct CellEmphasis {
  std::optional<bool> bold;
  std::optional<bool> italic;
};

// The style regions over the cell at row r, position k, weakest first.
CellEmphasis cell_emphasis(const dml::TableModel& table, const dml::TableStyle* style, size_t r, size_t k) {
  CellEmphasis out;
  if (!style) return out;
  // Each call overrides just what its region sets. If the whole table is bold and the first row
  // says not bold, row 0 ends up not bold, but an italic set by the whole table stays when the
  // first row does not mention it.
  const auto lay = [&](dml::TableRegion region) {
    const auto& part = style->region(region);
    if (!part || !part->text_style) return;
    if (part->text_style->bold) out.bold = part->text_style->bold;
    if (part->text_style->italic) out.italic = part->text_style->italic;
  };
  using R = dml::TableRegion;
  lay(R::kWholeTbl);
  if (!table.properties) return out;
  const dml::TableProperties& f = *table.properties;
  // The empty case is kept apart because the size is unsigned and 0 - 1 would wrap to a huge row
  // number.
  const size_t last_row = table.rows.empty() ? 0 : table.rows.size() - 1;
  const size_t columns = table.grid.column_widths.size();
  if (f.band_row) {
    // Bands are counted from below the header row: with a first row, r = 1 gives band 0 and the
    // first banding, r = 2 gives band 1 and the second. Row 0 is kept at band 0, as subtracting
    // the offset would wrap.
    const size_t offset = f.first_row ? 1 : 0;
    const size_t band = r >= offset ? r - offset : 0;
    lay(band % 2 == 0 ? R::kBand1H : R::kBand2H);
  }
  if (f.band_col) {
    const size_t offset = f.first_col ? 1 : 0;
    const size_t band = k >= offset ? k - offset : 0;
    lay(band % 2 == 0 ? R::kBand1V : R::kBand2V);
  }
  // The order of these calls is the precedence: columns, then rows, then corners, each over the
  // bands. In a table of one row with both row flags set, the last row's settings win over the
  // first row's.
  if (f.first_col && k == 0) lay(R::kFirstCol);
  if (f.last_col && k + 1 == columns) lay(R::kLastCol);
  if (f.first_row && r == 0) lay(R::kFirstRow);
  if (f.last_row && r == last_row) lay(R::kLastRow);
  // A corner counts when both its row flag and its column flag are on, so a header row alone does
  // not bring in the corner regions.
  if (f.first_row && f.first_col && r == 0 && k == 0) lay(R::kNwCell);
  if (f.first_row && f.last_col && r == 0 && k + 1 == columns) lay(R::kNeCell);
  if (f.last_row && f.first_col && r == last_row && k == 0) lay(R::kSwCell);
  if (f.last_row && f.last_col && r == last_row && k + 1 == columns) lay(R::kSeCell);
  return out;
}

// A cell reads right to left when all its paragraphs do; in a cell of both
// directions each paragraph says its own.
bool cell_reads_right_to_left(const dml::TableCell& cell, const ExportLevelStyles& styles) {
  // Without this check an empty cell would pass the loop below and be taken for right to left.
  if (!cell.text_body || cell.text_body->body().paragraphs.empty()) return false;
  for (const dml::TextParagraph& paragraph : cell.text_body->body().paragraphs) {
    if (!paragraph_style(paragraph, styles).rtl) return false;
  }
  return true;
}

// No bullet at all and an explicit "none" are the same here: the paragraph is not a list item.
bool is_plain_bullet(const ExportRunStyle& style) {
  return !style.bullet || std::holds_alternative<dml::TextBulletNone>(*style.bullet);
}

// A cell of several paragraphs, or one list paragraph, is written as HTML
// whatever the export's format, on a state of its own.
Result<std::string> cell_as_html(SemanticExporter& exporter, uint64_t slide, const dml::TextBody& body,
                                 const ExportLevelStyles& styles, std::string_view path) {
  // Output, lists, counters and format are set aside together, so the cell starts with no open
  // list and fresh numbering, and a table row already begun in the output is not touched.
  std::string saved_output = std::exchange(exporter.output, std::string());
  std::vector<ListStackEntry> saved_lists = std::exchange(exporter.lists, {});
  std::map<uint8_t, NumberingState> saved_counters = std::exchange(exporter.counters, {});
  const ExportFormat saved_format = std::exchange(exporter.format, ExportFormat::kHtml);
  Result<void> done;
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    done = export_list_paragraph(exporter, slide, paragraph, styles, path);
    if (!done) break;
  }
  // After a failure the lists are left open, since the partial content is thrown away; the saved
  // state is still put back before the error is returned.
  if (done) close_open_lists(exporter);
  std::string content = std::exchange(exporter.output, std::move(saved_output));
  exporter.lists = std::move(saved_lists);
  exporter.counters = std::move(saved_counters);
  exporter.format = saved_format;
  if (!done) return std::unexpected(std::move(done.error()));
  return content;
}

struct CellContent {
  std::string text;
  bool html = false;  // rendered as HTML whatever the export's format
};

Result<CellContent> cell_content(SemanticExporter& exporter, uint64_t slide, const dml::TableCell& cell,
                                 const ExportLevelStyles& styles, std::string_view path) {
  if (!cell.text_body || cell.text_body->body().paragraphs.empty()) return CellContent{};
  const dml::TextBody& body = cell.text_body->body();
  if (body.paragraphs.size() == 1) {
    const dml::TextParagraph& paragraph = body.paragraphs.front();
    // A paragraph that states no level is at level 0, so the nine levels run from 0 to 8.
    const uint8_t level =
        paragraph.properties && paragraph.properties->lvl ? *paragraph.properties->lvl : uint8_t{0};
    // The bullet decides before the level is checked: a level past the
    // nine only fails once the paragraph is written inline.
    const ExportRunStyle style = paragraph_style(paragraph, styles);
    if (is_plain_bullet(style)) {
      if (level > 8) {
        return std::unexpected(html_error(std::string(path), "paragraph list level exceeds nine levels"));
      }
      auto text = export_run_text(exporter, slide, paragraph.run_elements, style, path);
      if (!text) return std::unexpected(std::move(text.error()));
      return CellContent{std::move(*text), false};
    }
  }
  // Several paragraphs, or a single one with a bullet, arrive here. The flag returned with the
  // text tells the table writer that it holds markup which must be fitted into a pipe row.
  auto text = cell_as_html(exporter, slide, body, styles, path);
  if (!text) return std::unexpected(std::move(text.error()));
  return CellContent{std::move(*text), true};
}

}  // namespace

Result<void> export_table(SemanticExporter& exporter, uint64_t slide, const dml::TableModel& table,
                          std::string_view path) {
  // With no shape given, these are the slide's text styles for text outside any placeholder,
  // resolved once and used as the starting point of each cell.
  auto table_styles = resolve_export_level_styles(*exporter.presentation, slide, std::nullopt);
  if (!table_styles) return std::unexpected(std::move(table_styles.error()));
  auto style = table_style_of(exporter, table);
  if (!style) return std::unexpected(std::move(style.error()));
  const dml::TableStyle* table_style = *style;
  const bool html = exporter.html();
  const bool header = table.properties && table.properties->first_row;
  if (html) exporter.output.append("<table><tbody>\n");
  // A pipe table is one only when its header row has as many cells as its
  // separator line. Decks hold rows shorter or longer than their grid: rows
  // are padded with empty cells to the widest row (or the grid), so that no
  // cell's text falls outside the table.
  size_t columns = table.grid.columns.size();
  // With a grid of 3 columns and rows of 2 and 4 cells, this gives 4.
  for (const dml::TableRow& row : table.rows) columns = std::max(columns, row.cells.size());
  for (size_t r = 0; r < table.rows.size(); ++r) {
    exporter.output.append(html ? "<tr>" : "|");
    const dml::TableRow& row = table.rows[r];
    for (size_t k = 0; k < row.cells.size(); ++k) {
      const dml::TableCell& cell = row.cells[k];
      // A merged-away cell is covered in HTML by the span of the cell that starts the merge, so it
      // is left out. A pipe table has no spans, so an empty cell holds the place and later cells
      // stay in their columns.
      if (cell.h_merge || cell.v_merge) {
        if (!html) exporter.output.append(" | ");
        continue;
      }
      const CellEmphasis emphasis = cell_emphasis(table, table_style, r, k);
      // A fresh copy for each cell, so that one cell's emphasis does not carry over to the next.
      // The emphasis goes on all levels because the paragraph's level is not yet known here.
      ExportLevelStyles styles = *table_styles;
      for (ExportRunStyle& level : styles) {
        if (emphasis.bold) level.bold = *emphasis.bold;
        if (emphasis.italic) level.italic = *emphasis.italic;
      }
      auto content = cell_content(exporter, slide, cell, styles, path);
      if (!content) return std::unexpected(std::move(content.error()));
      if (html) {
        const char* tag = header && r == 0 ? "th" : "td";
        exporter.output.append("<").append(tag).append(" rowspan=\"").append(std::to_string(cell.row_span));
        exporter.output.append("\" colspan=\"").append(std::to_string(cell.grid_span)).append("\"");
        if (exporter.marks_direction(cell_reads_right_to_left(cell, styles))) exporter.output.append(" dir=\"rtl\"");
        exporter.output.append(">");
        exporter.output.append(content->text).append("</").append(tag).append(">");
        continue;
      }
      // The text is still written, in the first cell of the merge; what the diagnostic reports is
      // the loss of the span.
      if (cell.row_span > 1 || cell.grid_span > 1) {
        exporter.diagnose(path, "Markdown pipe table cannot represent merged-cell spans");
      }
      std::string text = std::move(content->text);
      // A line feed would end the pipe row and a bare pipe would end the cell. Content such as
      // "<p>a|b</p>" followed by a line feed therefore becomes "<p>a&#124;b</p>" on one line.
      if (content->html) {
        std::string cleaned;
        for (char c : text) {
          if (c == '\n') continue;
          if (c == '|') {
            cleaned.append("&#124;");
          } else {
            cleaned += c;
          }
        }
        text = std::move(cleaned);
      }
      exporter.output.append(" ").append(replace_line_breaks(text, "<br>")).append(" |");
    }
    if (html) {
      exporter.output.append("</tr>\n");
    } else {
      // A row of 2 cells in a table 4 columns wide gets 2 empty cells here.
      for (size_t c = row.cells.size(); c < columns; ++c) exporter.output.append("  |");
      exporter.output.append("\n");
      // Pipe tables need a separator under their first row, so it is written whether or not the
      // table marks a header; that flag matters just for the choice of "th" in HTML.
      if (r == 0) {
        exporter.output.append("|");
        for (size_t c = 0; c < columns; ++c) exporter.output.append(" --- |");
        exporter.output.append("\n");
      }
    }
  }
  exporter.output.append(html ? "</tbody></table>\n" : "\n");
  return {};
}

// The heading is matched by address, not by id, so it must point into the very shapes being
// walked; null skips nothing. It is handed down the recursion because it may sit inside a group.
Result<void> export_shape_content(SemanticExporter& exporter, uint64_t slide,
                                  const std::vector<pml::ShapeElement>& shapes, const pml::ShapeElement* heading,
                                  std::string_view owner_path) {
  for (size_t i = 0; i < shapes.size(); ++i) {
    const pml::ShapeElement& shape = shapes[i];
    const std::string path = child_export_path(owner_path, i);
    const auto kind = shape.kind();
    using K = pml::ShapeElement::Kind;
    // A picture writes its alternative text and title into its own image reference, and
    // compatibility content is reported through the shapes found inside it.
    if (kind != K::Pic && kind != K::AlternateContent) diagnose_metadata(exporter, shape, path);
    // The skip comes after the metadata, so a heading's alternative text is still reported
    // although its content is not written here.
    if (&shape == heading) continue;
    switch (kind) {
      case K::Sp: {
        const pml::SpShape& sp = *shape.sp();
        if (!sp.text_body) {
          exporter.diagnose(path, "non-text shape omitted");
          break;
        }
        if (auto done = export_text_shape(exporter, slide, sp, path); !done) return done;
        break;
      }
      case K::Pic:
        // Closed first so that the image does not land inside a list left open before it; the
        // table case below does the same.
        close_open_lists(exporter);
        if (auto done = export_picture(exporter, slide, shape, path); !done) return done;
        break;
      case K::GraphicFrame: {
        close_open_lists(exporter);
        const pml::GraphicFrameShape& frame = *shape.frame();
        const auto& payload = frame.graphic.data.payload;
        // Both the kind and the payload itself are checked, so a frame marked as a table without a
        // parsed table ends as a diagnostic instead of a null dereference.
        if (payload.kind == pml::GraphicPayload::Kind::Table && payload.table) {
          if (auto done = export_table(exporter, slide, **payload.table, path); !done) return done;
        } else {
          exporter.diagnose(path, "unsupported chart, SmartArt or embedded-object projection omitted");
        }
        break;
      }
      case K::Group:
        // The children take this shape's path as their owner path, so diagnostics from nested
        // groups show the whole way down.
        if (auto done = export_shape_content(exporter, slide, shape.group()->children, heading, path); !done) {
          return done;
        }
        break;
      case K::AlternateContent: {
        const pml::AlternateContentShape& alternate = *shape.alternate();
        // A fallback is used even when a choice is present too, and the choice is not written as
        // well, which would show the same content twice. The markup names left out are reported
        // after the fallback's content.
        if (alternate.fallback) {
          if (auto done = export_shape_content(exporter, slide, *alternate.fallback, heading, path); !done) {
            return done;
          }
          for (const std::string& name : alternate.omitted) {
            exporter.diagnose(path, pml::omitted_choice_markup_text(name));
          }
        } else if (alternate.choice) {
          // The choice is a single shape, wrapped in a list so that the same walk can handle it;
          // its path is that of child 0.
          const std::vector<pml::ShapeElement> kept{pml::ShapeElement{**alternate.choice}};
          if (auto done = export_shape_content(exporter, slide, kept, heading, path); !done) return done;
        } else {
          exporter.diagnose(path, "unsupported compatibility content omitted");
        }
        break;
      }
      case K::CxnSp: exporter.diagnose(path, "connector or decoration omitted"); break;
    }
  }
  return {};
}

}  // namespace quarn::core
