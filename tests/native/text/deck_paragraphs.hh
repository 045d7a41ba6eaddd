// The slide paragraphs of a real deck as the text engine sees them: each
// text body's paragraphs with their runs (text, size, Latin typeface, bold,
// italic, language) and the width of the shape that holds them, and the
// path one paragraph takes through the engine: face choice, multilingual
// shaping, line breaking and visual order. Shared by the corpus test and
// the layout benchmark.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/text_reader.hh"
#include "opc/package_reader.hh"
#include "text/bidi.hh"
#include "text/font_database.hh"
#include "text/line_layout.hh"
#include "text/multilingual.hh"
#include "text/unicode.hh"
#include "xml/namespace_scope.hh"

namespace quarn::text::deck {

// Turns the slides of a .pptx package into paragraphs and takes one paragraph at a time through
// the text engine. read_slides walks each slide part's XML, tracks the extent of the shape it is
// in, and stores a Paragraph for each paragraph of a text body, with add_runs copying the run
// properties. lay_out_paragraph then joins the run texts, analyses them as one string, shapes run
// by run and breaks the result into lines. Byte offsets into that joined string tie the steps
// together, so runs must be handled in order. Faces opened on the way stay in the caller's
// FontDatabase.
struct Run {
  std::string text;
  std::optional<double> size;  // points
  // Unset both when the run names no typeface and when the name starts with '+', which add_runs
  // drops.
  std::optional<std::string> latin;
  std::optional<std::string> language;
  bool bold = false;
  bool italic = false;
  // Such a run has empty text and takes no bytes in the paragraph's joined string.
  bool line_break = false;
};

struct Paragraph {
  std::vector<Run> runs;
  double width = 0;  // of the shape, in points
};

struct Slide {
  std::string part;
  std::vector<Paragraph> paragraphs;
};

// A directory that cannot be opened sets ec and gives an empty list, so callers have to check for
// one.
inline std::vector<std::filesystem::path> corpus_decks(const char* dir) {
  std::vector<std::filesystem::path> decks;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".pptx") decks.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes every run visit the decks alike.
  std::sort(decks.begin(), decks.end());
  return decks;
}

// Scans for the first attribute with exactly this name. A malformed attribute and a missing one
// both give nullopt.
inline std::optional<std::string> attribute(const xml::StartTag& tag, std::string_view name) {
  xml::Attributes attributes(tag, false);
  while (true) {
    auto a = attributes.next();
    if (!a || !*a) return std::nullopt;
    if ((*a)->name == name) return std::string((*a)->raw_value);
  }
}

inline void add_runs(const dml::TextParagraph& source, Paragraph& paragraph) {
  for (const dml::TextRunElement& element : source.run_elements) {
    Run run;
    // Stays null for a line break, which makes the property block below a no-op for it.
    const dml::OptionalBox<dml::TextCharacterProperties>* properties = nullptr;
    if (auto* r = std::get_if<dml::TextRun>(&element)) {
      run.text = r->text.text;
      properties = &r->properties;
    } else if (auto* f = std::get_if<dml::BoxedField>(&element)) {
      // A field without text becomes an empty run, which layout skips.
      if ((*f)->text) run.text = (*f)->text->text;
      properties = &(*f)->properties;
    } else {
      run.line_break = true;
    }
    if (properties && *properties) {
      const dml::TextCharacterProperties& p = **properties;
      // The size is in hundredths of a point: 1800 gives 18.0.
      if (p.sz) run.size = *p.sz / 100.0;
      // A leading '+' marks a reference to a theme font, not a family that could be looked up.
      if (p.latin && !p.latin->typeface.empty() && p.latin->typeface[0] != '+') {
        run.latin = p.latin->typeface;
      }
      run.bold = p.b.value_or(false);
      run.italic = p.i.value_or(false);
      for (const auto& a : p.attributes) {
        if (a.name == "lang") run.language = a.value;
      }
    }
    paragraph.runs.push_back(std::move(run));
  }
}

// Every paragraph of every slide, in slide order; an error names the part.
inline std::expected<std::vector<Slide>, std::string> read_slides(const std::filesystem::path& path) {
  auto package = opc::read_package_from_path(path.string());
  if (!package) return std::unexpected(path.string() + ": package does not open");
  std::vector<std::pair<int, std::string>> names;
  for (const auto& [name, bytes] : package->parts) {
    std::string_view n = name;
    if (n.starts_with("/ppt/slides/slide") && n.ends_with(".xml")) {
      // The prefix is 17 characters long, so "/ppt/slides/slide12.xml" leaves "12.xml", which atoi
      // reads as 12. Sorting on the number puts slide2 before slide10, which sorting on the name
      // would not.
      names.push_back({std::atoi(std::string(n.substr(17)).c_str()), std::string(n)});
    }
  }
  std::sort(names.begin(), names.end());
  // Used when the presentation part or its slide size is missing. Sizes are stored at 12700 units
  // a point, so a cx of 9144000 also comes to 720.
  double slide_width = 720;
  if (auto presentation = opc::part_bytes(*package, "/ppt/presentation.xml")) {
    size_t at = presentation->find("sldSz");
    if (at != std::string_view::npos) {
      if (auto tag = xml::parse_start_tag(presentation->substr(presentation->rfind('<', at)))) {
        if (auto cx = attribute(*tag, "cx")) slide_width = std::atof(cx->c_str()) / 12700.0;
      }
    }
  }
  std::vector<Slide> slides;
  for (const auto& [number, name] : names) {
    auto bytes = opc::part_bytes(*package, name);
    if (!bytes) continue;
    std::string_view xml = *bytes;
    Slide slide{name, {}};
    xml::Reader reader(xml);
    xml::NamespaceStack ns;
    double width = slide_width;
    while (true) {
      auto ev = reader.next();
      if (!ev) return std::unexpected(name + ": XML does not read");
      if (ev->kind == xml::EventKind::kEof) break;
      // Pops what the matching start tag pushed at the bottom of the loop. Empty elements have no
      // end event and so are never pushed.
      if (ev->kind == xml::EventKind::kEnd) {
        ns.pop();
        continue;
      }
      if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
      xml::StartTag tag = ev->tag();
      std::string_view local = dml::qname_local(tag.name());
      // Without this reset a shape that states no extent would take the width of the shape before
      // it.
      if (local == "sp" || local == "graphicFrame" || local == "cxnSp") width = slide_width;
      if (local == "ext") {
        // Extension list entries are also named ext but carry no cx, so they leave the width
        // alone.
        if (auto cx = attribute(tag, "cx")) width = std::atof(cx->c_str()) / 12700.0;
      }
      if (local == "txBody" && ev->kind == xml::EventKind::kStart) {
        dml::BindingList outside;
        // This tag is not pushed yet, so these are the bindings of its ancestors; its own
        // declarations travel with the captured element.
        for (auto& [prefix, uri] : ns.top().bindings()) outside.push_back({prefix, uri});
        // A second reader starts again at this tag and captures the body. The outer reader does
        // not skip ahead: it still walks the same elements, which keeps its pushes and pops
        // paired.
        xml::Reader sub(xml.substr(ev->offset));
        auto start = sub.next();
        auto captured = dml::capture_element(sub, *start);
        if (!captured) return std::unexpected(name + ": text body does not capture");
        auto body = dml::read_text_body(*captured, "txBody", outside);
        if (!body) return std::unexpected(name + ": text body does not read");
        for (const dml::TextParagraph& p : body->paragraphs) {
          Paragraph paragraph;
          paragraph.width = width;
          add_runs(p, paragraph);
          slide.paragraphs.push_back(std::move(paragraph));
        }
      }
      if (ev->kind == xml::EventKind::kStart) {
        if (!ns.push(tag)) return std::unexpected(name + ": namespaces do not resolve");
      }
    }
    slides.push_back(std::move(slide));
  }
  return slides;
}

struct LaidOut {
  std::vector<LaidOutLine> lines;
  // Counted as the runs are shaped, before lines are broken.
  size_t glyphs = 0;
};

// The paragraph set, shaped, broken at the shape's width less the default
// insets (7.2 points each side) and put in visual order.
inline TextResult<LaidOut> lay_out_paragraph(FontDatabase& db, const Paragraph& paragraph) {
  // Levels and break positions are found on the whole paragraph, since both can depend on text
  // across a run boundary.
  std::string text;
  for (const Run& run : paragraph.runs) {
    if (!run.line_break) text += run.text;
  }
  auto levels = paragraph_bidi_levels(text, BaseDirection::Auto);
  if (!levels) return std::unexpected(std::move(levels.error()));
  std::vector<size_t> breaks = line_break_positions(text);
  std::vector<ParagraphItem> items;
  LaidOut out;
  size_t start = 0;
  uint64_t serial = 0;
  for (const Run& run : paragraph.runs) {
    if (run.line_break) {
      items.emplace_back(BreakItem{0});
      continue;
    }
    if (run.text.empty()) continue;
    // Only the run's own size is read here; without one it is set at 18 points.
    double size = run.size.value_or(18);
    // As the renderer sets a run: its own face wherever that draws some of
    // it, the shaper choosing faces for the rest cluster by cluster.
    auto font = face_for_run_text(db, run.latin, run.bold, run.italic, run.text);
    if (!font) return std::unexpected(std::move(font.error()));
    ShapedText piece;
    piece.text = run.text;
    piece.size = size;
    piece.font = font->font;
    piece.bold = run.bold;
    piece.italic = run.italic;
    size_t end = start + run.text.size();
    std::vector<size_t> inside;
    for (size_t b : breaks) {
      // A break on a boundary belongs to the run it ends. With runs "Hello " and "world", position
      // 6 becomes 6 in the first run and is left out of the second, which starts there.
      if (b > start && b <= end) inside.push_back(b - start);
    }
    // Levels are indexed by byte of the joined text, so the run's slice begins at start.
    std::span<const uint8_t> run_levels(levels->levels.data() + start, run.text.size());
    auto runs = shape_multilingual_run(db, piece, run.language, inside, run_levels, serial, {});
    if (!runs) return std::unexpected(std::move(runs.error()));
    // The next run's serials begin after those used here: three shaped runs move the start up by
    // three.
    serial += runs->size();
    for (ShapedRun& shaped : *runs) {
      out.glyphs += shaped.piece.glyphs.size();
      items.push_back(std::move(shaped));
    }
    start = end;
  }
  LineLayoutOptions options;
  // A shape narrower than its insets gets width 0, not a negative one: 10 points would otherwise
  // give -4.4.
  options.wrap_width = std::max(0.0, paragraph.width - 14.4);
  auto lines = layout_lines(items, options, db);
  if (!lines) return std::unexpected(std::move(lines.error()));
  // Reorders the lines in place, so it has to follow line breaking, which works on the items in
  // logical order.
  if (auto ordered = order_lines_visually(*lines, BaseDirection::Auto); !ordered) {
    return std::unexpected(std::move(ordered.error()));
  }
  out.lines = std::move(*lines);
  return out;
}

}  // namespace quarn::text::deck
