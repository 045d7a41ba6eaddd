/*
 * Turns the slides, in source order, into one HTML or Markdown document appended to the exporter's
 * output. For each slide it reads the shape tree, finds the title shape, writes a heading from its
 * text, passes the tree on to the shape exporter together with that heading, closes open lists and
 * then adds the notes if asked for. The two format-specific entry points differ only in the format
 * they build the exporter with. The first error ends the export and no partial document is
 * returned.
 */
#include "core/export/document_export.hh"

#include <memory>
#include <string>
#include <utility>

#include "core/export/list_export.hh"
#include "core/export/shape_export.hh"
#include "core/export/text_export.hh"
#include "core/export/text_styles.hh"
#include "core/properties_owner.hh"
#include "core/shape_path.hh"
#include "dml/text_ops.hh"
#include "pml/notes_text.hh"
#include "pml/shape_search.hh"

namespace quarn::core {
namespace {

// `pre-wrap` keeps the runs of spaces and tabs that HTML would otherwise collapse. The `html` and
// `body` elements stay open here and are closed at the end of export_document.
constexpr std::string_view kHtmlPrologue =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" /><title>Presentation</title>"
    "<style>p,h1,aside{white-space:pre-wrap}</style></head><body>\n";

// True implies that `placeholder` is set; heading_text dereferences it on that ground.
bool is_title_placeholder(const pml::NonVisualProperties& non_visual) {
  if (!non_visual.placeholder) return false;
  const pml::PlaceholderKind kind = pml::placeholder_type_of(*non_visual.placeholder).kind;
  return kind == pml::PlaceholderKind::Title || kind == pml::PlaceholderKind::CenteredTitle;
}

// Paragraphs of exported text with their directions, joined for one
// element: an element whose paragraphs all read right to left says so
// itself; where directions mix, each right-to-left paragraph says so in a
// span of its own.
struct DirectedText {
  std::string text;
  bool rtl = false;  // the element's own direction
};

// Paragraphs are collected first and joined later because the element's direction is known only
// once the last of them is in. The exporter and the separator's characters are borrowed and must
// outlive this object.
class DirectedParagraphs {
 public:
  DirectedParagraphs(const SemanticExporter& exporter, std::string_view separator)
      : exporter_(exporter), separator_(separator) {}

  // join inserts the text as it stands, so it must already be escaped markup.
  void add(std::string text, bool rtl) { paragraphs_.push_back({std::move(text), rtl}); }

  // `keep_empty`: an empty paragraph is still parted from the next (notes
  // lines); otherwise the separator follows only text (heading lines).
  [[nodiscard]] DirectedText join(bool keep_empty = false) const {
    // A paragraph of white space alone shows no direction.
    auto blank = [](std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; };
    // One left-to-right and one right-to-left paragraph set both flags: the second gets a span and
    // the element no direction. Two right-to-left ones set only `any_rtl`: the element carries it
    // and no span is written. In a Markdown document marks_direction is false throughout, so
    // neither form appears.
    bool any_rtl = false, any_ltr = false;
    for (const DirectedText& p : paragraphs_) {
      if (blank(p.text)) continue;
      (exporter_.marks_direction(p.rtl) ? any_rtl : any_ltr) = true;
    }
    // If all paragraphs are blank, both flags stay false and the element gets no direction.
    DirectedText out{{}, any_rtl && !any_ltr};
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
      const DirectedText& p = paragraphs_[i];
      // With `keep_empty`, "a", "", "b" become a, two separators, b. Without it, leading empty
      // paragraphs add nothing, so a title of two empty paragraphs joins to an empty string, which
      // export_document relies on for its fallback.
      if (keep_empty ? i > 0 : !out.text.empty()) out.text.append(separator_);
      if (any_rtl && any_ltr && !blank(p.text) && exporter_.marks_direction(p.rtl)) {
        out.text.append("<span dir=\"rtl\">").append(p.text).append("</span>");
      } else {
        out.text.append(p.text);
      }
    }
    return out;
  }

 private:
  const SemanticExporter& exporter_;
  std::string_view separator_;
  std::vector<DirectedText> paragraphs_;
};

Result<DirectedText> heading_text(SemanticExporter& exporter, uint64_t slide, const pml::ShapeElement* heading) {
  // The tag serves Markdown too, where a real newline would end the `#` heading line.
  DirectedParagraphs paragraphs(exporter, "<br />");
  const pml::SpShape* sp = heading ? heading->sp() : nullptr;
  // No title shape, a picture as title and a shape without a text body all give empty text, which
  // the caller replaces with "Slide N".
  if (!sp || !sp->text_body) return paragraphs.join();
  const dml::TextBody& body = **sp->text_body;
  // The placeholder is dereferenced unchecked: `heading` must come from find_slide_title_shape,
  // which returns only shapes that have one.
  auto styles = resolve_export_level_styles(*exporter.presentation, slide,
                                            ExportShapeStyleSource{&*sp->non_visual.placeholder, &body});
  if (!styles) return std::unexpected(std::move(styles.error()));
  const std::string path = slide_export_path(slide);
  for (const dml::TextParagraph& paragraph : body.paragraphs) {
    const ExportRunStyle style = paragraph_style(paragraph, *styles);
    auto runs = export_run_text(exporter, slide, paragraph.run_elements, style, path);
    if (!runs) return std::unexpected(std::move(runs.error()));
    paragraphs.add(std::move(*runs), style.rtl);
  }
  return paragraphs.join();
}

// The notes master's placeholder that a notes slide's body placeholder
// takes its look from: the one that corresponds to it, else one of a
// kindred type, since PowerPoint numbers a notes slide's placeholders on
// their own (its body is idx 1 where the master's is idx 3).
const pml::SpShape* notes_master_body(const std::vector<pml::ShapeElement>& master, const pml::SpShape& body) {
  // `body` must have a placeholder; it is not checked here.
  const pml::PlaceholderKey key = pml::placeholder_key_of(*body.non_visual.placeholder);
  const pml::SpShape* kindred = nullptr;
  // Only the master's top-level shapes are looked at; an element that is no plain shape, such as a
  // group, is skipped.
  for (const pml::ShapeElement& element : master) {
    const pml::SpShape* candidate = element.sp();
    // The text body is required because notes_html dereferences it on the result.
    if (!candidate || !candidate->non_visual.placeholder || !candidate->text_body) continue;
    const pml::PlaceholderKey own = pml::placeholder_key_of(*candidate->non_visual.placeholder);
    if (pml::notes_placeholders_correspond(own, key)) return candidate;
    // Only the first kindred shape is remembered, and the scan goes on, so a corresponding one
    // later in the list still wins.
    if (!kindred && pml::placeholder_types_kindred(own, key)) kindred = candidate;
  }
  return kindred;
}

// The notes body's paragraphs as HTML text, each with the direction it
// takes from the notes master's text style, the master's body placeholder,
// its shape's list style and its own properties.
DirectedText notes_html(const SemanticExporter& exporter, const std::vector<pml::ShapeElement>& children) {
  const Presentation& p = *exporter.presentation;
  const pml::NotesMasterPart* master = p.notes_master ? &p.notes_master->get() : nullptr;
  // Held for the whole function, since `own` below points into this tree.
  std::shared_ptr<const pml::GroupShape> master_tree;
  if (master) {
    // Without its shapes the master's text style alone gives directions.
    if (auto tree = master->common.shape_tree.tree()) master_tree = std::move(*tree);
  }
  DirectedParagraphs paragraphs(exporter, "<br />");
  for (const pml::SpShape* shape : pml::notes_body_shapes(children)) {
    // Fresh for each shape, so that one shape's list style does not reach the next. The layers are
    // then applied from the general to the particular: master text style, master placeholder, the
    // shape's own list style.
    ExportLevelStyles styles{};
    if (master && master->notes_style) resolve_export_run_style(styles, *master->notes_style);
    if (const pml::SpShape* own = master_tree ? notes_master_body(master_tree->children, *shape) : nullptr) {
      if (const auto& list = (*own->text_body)->list_style) resolve_export_run_style(styles, *list);
    }
    const dml::TextBody& body = **shape->text_body;
    if (body.list_style) resolve_export_run_style(styles, *body.list_style);
    for (const dml::TextParagraph& paragraph : body.paragraphs) {
      // Escaping comes before the line breaks are replaced; the other way round the inserted tags
      // would be escaped and shown as text.
      paragraphs.add(replace_line_breaks(escape_html_text(dml::paragraph_plain_text(paragraph)), "<br />"),
                     paragraph_style(paragraph, styles).rtl);
    }
  }
  // Empty paragraphs are kept apart here, so blank lines in the notes survive.
  return paragraphs.join(true);
}

void write_notes(SemanticExporter& exporter, const std::vector<pml::ShapeElement>& children) {
  std::string& out = exporter.output;
  if (exporter.html()) {
    const DirectedText notes = notes_html(exporter, children);
    out.append(notes.rtl ? "<aside class=\"notes\"><h2>Notes</h2><p dir=\"rtl\">" : "<aside class=\"notes\"><h2>Notes</h2><p>");
    out.append(notes.text);
    out.append("</p></aside>\n");
    return;
  }
  // Markdown states no direction, so the plain text is enough and the master's styles are not
  // resolved.
  const std::string notes = pml::notes_body_text(children);
  out.append("## Notes\n\n");
  // Each line gets its own quote mark: "a\n\nb" becomes "> a", "> " and "> b". The test for the
  // end comes after the append, so the piece behind the last newline is written too, and empty
  // notes still give one "> " line.
  size_t start = 0;
  while (true) {
    const size_t end = notes.find('\n', start);
    const std::string_view piece = std::string_view(notes).substr(start, end == std::string::npos ? std::string::npos : end - start);
    out.append("> ").append(escape_markdown_run_text(piece)).append("\n");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The empty line ends the quote; without it the next slide's anchor could be read as its
  // continuation.
  out.append("\n");
}

}  // namespace

// The result points into `shapes` and is valid only as long as that tree is.
const pml::ShapeElement* find_slide_title_shape(const std::vector<pml::ShapeElement>& shapes) {
  // An explicit stack: nesting depth comes from the file.
  std::vector<std::pair<const std::vector<pml::ShapeElement>*, size_t>> stack{{&shapes, 0}};
  while (!stack.empty()) {
    // These references die when the stack grows. The index is therefore advanced before anything
    // is pushed, and `shape` refers to the tree, not to the stack. After a nested list is popped,
    // its parent resumes at the next sibling.
    auto& [list, index] = stack.back();
    if (index >= list->size()) {
      stack.pop_back();
      continue;
    }
    const pml::ShapeElement& shape = (*list)[index++];
    if (const pml::SpShape* sp = shape.sp()) {
      if (is_title_placeholder(sp->non_visual)) return &shape;
    } else if (const pml::PictureShape* pic = shape.pic()) {
      if (is_title_placeholder(pic->non_visual)) return &shape;
    } else if (const pml::GroupShape* group = shape.group()) {
      stack.emplace_back(&group->children, 0);
    } else if (const pml::AlternateContentShape* alternate = shape.alternate()) {
      // Only the fallback branch is searched; alternate content without one is passed over.
      if (alternate->fallback) stack.emplace_back(&*alternate->fallback, 0);
    }
  }
  return nullptr;
}

// Moves the results out of the exporter at the end, so an exporter serves for one call only.
Result<SemanticExport> export_document(SemanticExporter& exporter) {
  const Presentation& p = *exporter.presentation;
  const bool html = exporter.html();
  if (html) exporter.output.append(kHtmlPrologue);
  for (uint64_t slide = 0; slide < p.slides->size(); ++slide) {
    const SlideEntry& entry = (*p.slides)[slide];
    if (exporter.options.skip_hidden && entry.slide.get().show == false) continue;
    // Numbers follow the source position and do not close up: with the second of three slides
    // skipped, the sections are slide-1 and slide-3.
    const std::string number = std::to_string(slide + 1);
    const std::string path = slide_export_path(slide);
    // Must stay alive for the whole iteration, because `heading` points into it.
    auto tree = read_owner_shape_tree(p, {PartOwnerType::kSlide, slide});
    if (!tree) return std::unexpected(std::move(tree.error()));
    const pml::ShapeElement* heading = find_slide_title_shape((*tree)->children);
    auto heading_or = heading_text(exporter, slide, heading);
    if (!heading_or) return std::unexpected(std::move(heading_or.error()));
    std::string title = std::move(heading_or->text);
    const bool title_rtl = heading_or->rtl;
    std::string kind = "title";
    // A fallback title is marked in HTML by `data-title-kind`; in Markdown only the diagnostic
    // tells it from a real one.
    if (title.empty()) {
      title = "Slide " + number;
      kind = "fallback";
      exporter.diagnose(path, "no nonempty title, used source slide number");
    }
    if (html) {
      exporter.output.append("<section id=\"slide-").append(number).append("\" data-slide-number=\"");
      exporter.output.append(number).append("\" data-slide-id=\"").append(std::to_string(entry.slide_id));
      exporter.output.append("\" data-title-kind=\"").append(kind).append("\">\n");
      exporter.output.append(title_rtl ? "<h1 dir=\"rtl\">" : "<h1>");
      // The title goes in unescaped because heading_text has already produced markup.
      exporter.output.append(title).append("</h1>\n");
    } else {
      exporter.output.append("<a id=\"slide-").append(number).append("\"></a>\n\n");
      exporter.output.append("# ").append(title).append("\n\n");
    }
    // List numbering starts afresh on each slide. The open lists need no reset here, as the
    // previous slide closed its own.
    exporter.counters.clear();
    if (auto done = export_shape_content(exporter, slide, (*tree)->children, heading, path); !done) {
      return std::unexpected(std::move(done.error()));
    }
    // Must come before the notes and the end of the section, or a list still open would enclose
    // them.
    close_open_lists(exporter);
    if (exporter.options.include_notes && entry.notes) {
      auto notes_tree = entry.notes->notes.get().common.shape_tree.tree();
      if (!notes_tree) {
        // Notes that cannot be parsed fail the whole export, but only when notes are asked for;
        // otherwise their tree is not requested.
        return std::unexpected(malformed_part_error_from_parse(entry.notes->part_name, std::move(notes_tree.error())));
      }
      write_notes(exporter, (*notes_tree)->children);
    }
    if (html) exporter.output.append("</section>\n");
  }
  if (html) exporter.output.append("</body></html>\n");
  return SemanticExport{std::move(exporter.output), std::move(exporter.assets), std::move(exporter.diagnostics)};
}

// The exporter keeps a pointer to `p`, which therefore has to live until the call returns.
Result<SemanticExport> export_html_document(const Presentation& p, ExportOptions options) {
  SemanticExporter exporter(p, options, ExportFormat::kHtml);
  return export_document(exporter);
}

Result<SemanticExport> export_markdown_document(const Presentation& p, ExportOptions options) {
  SemanticExporter exporter(p, options, ExportFormat::kMarkdown);
  return export_document(exporter);
}

}  // namespace quarn::core
