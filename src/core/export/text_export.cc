/*
 * Builds the inline HTML or Markdown for a paragraph's runs, breaks and fields. export_run_text
 * starts each run from the paragraph's base style and lays the run's own properties over it. It
 * then escapes, replaces line breaks, wraps in emphasis tags and links, in that order, so that
 * markup added by one step is not escaped by the next. resolve_link turns a relationship id into a
 * destination, or records a diagnostic in the exporter and gives nothing, and the text is then
 * written unlinked. The escapers work byte by byte, which leaves multi-byte UTF-8 intact because
 * the characters they test for are ASCII.
 */
#include "core/export/text_export.hh"

#include <optional>

#include "core/package_relations.hh"
#include "opc/link_scheme.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "opc/relationships.hh"

namespace quarn::core {
namespace {

// Control characters (C0 and C1, DEL) could hide a scheme or break out of
// the attribute; only the four schemes that cannot run script are kept.
bool safe_destination(std::string_view target) {
  for (size_t i = 0; i < target.size(); ++i) {
    const auto c = static_cast<unsigned char>(target[i]);
    // Bytes from 0x80 up pass this test, since they belong to UTF-8 sequences; the C1 range needs
    // the two-byte test below.
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < target.size()) {
      const auto next = static_cast<unsigned char>(target[i + 1]);
      // C2 85 is refused here, while C2 A0, the no-break space, passes.
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return opc::has_plain_link_prefix(target);
}

// The result goes between angle brackets, where a raw bracket would end the destination and an
// ampersand could start a character reference. A percent sign is left alone so that existing
// encoding survives: a%20b c becomes a%20b%20c.
std::string markdown_destination(std::string_view destination) {
  std::string out;
  for (char c : destination) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\\': out += "%5C"; break;
      case ' ': out += "%20"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      default: out += c;
    }
  }
  return out;
}

// Two kinds of relationship give a destination: an external hyperlink gives its target as stored,
// an internal slide relationship gives a fragment. The string comes back unescaped, so the caller
// must escape it for its format.
std::optional<std::string> resolve_link(SemanticExporter& exporter, uint64_t slide,
                                        const std::string& relationship_id, std::string_view path) {
  const Presentation& p = *exporter.presentation;
  const SlideEntry& entry = (*p.slides)[slide];
  const opc::Relationship* rel = opc::find_part_relationship(p.package, entry.part_name, relationship_id);
  if (!rel) {
    exporter.diagnose(path, "missing hyperlink relationship");
    return std::nullopt;
  }
  const bool external = opc::relationship_is_external(*rel);
  if (rel->rel_type == rel_type::kHyperlink && external) {
    if (safe_destination(rel->target)) return rel->target;
    // The text is kept and the destination never reaches the output.
    exporter.diagnose(path, "unsafe hyperlink destination");
    return std::nullopt;
  }
  if (rel->rel_type == rel_type::kSlide && !external) {
    // The stored target is relative to the slide's own part: slide3.xml seen from
    // /ppt/slides/slide1.xml is /ppt/slides/slide3.xml. It has to be resolved before it can be
    // compared with part names.
    const std::string target = opc::resolve_relationship_target(entry.part_name, rel->target);
    for (size_t m = 0; m < p.slides->size(); ++m) {
      const SlideEntry& candidate = (*p.slides)[m];
      if (!opc::same_part_name(opc::normalize_part_name(candidate.part_name), target)) continue;
      if (exporter.options.skip_hidden && candidate.slide.get().show == false) {
        drop_hidden_slide_link(exporter, path);
        return std::nullopt;
      }
      // The number is the one-based place among all the deck's slides, hidden ones counted, so
      // index 4 gives #slide-5 whatever the filter leaves out.
      return "#slide-" + std::to_string(m + 1);
    }
    exporter.diagnose(path, "internal hyperlink has no source slide target");
    return std::nullopt;
  }
  // An external slide relationship and an internal hyperlink end here too, since each fails one
  // half of the tests above.
  exporter.diagnose(path, "foreign hyperlink relationship omitted");
  return std::nullopt;
}

std::string wrap_styled(std::string text, const ExportRunStyle& style) {
  const auto wrap = [&](bool on, std::string_view tag) {
    if (!on) return;
    std::string out;
    // The 5 is the punctuation of both tags: two characters for the opening one, three for the
    // closing one.
    out.reserve(text.size() + 2 * tag.size() + 5);
    out.append("<").append(tag).append(">").append(text).append("</").append(tag).append(">");
    text = std::move(out);
  };
  // Innermost first: the table's last row wraps first.
  wrap(style.baseline == -1, "sub");
  wrap(style.baseline == 1, "sup");
  wrap(style.strike, "s");
  wrap(style.underline, "u");
  wrap(style.italic, "em");
  wrap(style.bold, "strong");
  return text;
}

}  // namespace

// Both quote characters are escaped, so the result also fits inside a quoted attribute, as the
// href in export_run_text needs. Text must pass through only once, or the ampersands of the
// references would be escaped again.
std::string escape_html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_markdown_text(std::string_view text) {
  static constexpr std::string_view kSpecial = "\\`*_{}[]<>()#!|+-=~&.";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The backslash pass must come first: the other way round, it would escape the ampersand and
// number sign of the references added here. For example, a *b becomes a&#32;\*b. Line feeds are
// left for replace_line_breaks.
std::string escape_markdown_run_text(std::string_view text) {
  const std::string escaped = escape_markdown_text(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    switch (c) {
      case ' ': out += "&#32;"; break;
      case '\t': out += "&#9;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string replace_line_breaks(std::string_view text, std::string_view markup) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n' || c == '\v') {
      out.append(markup);
    } else {
      out += c;
    }
  }
  return out;
}

void drop_hidden_slide_link(SemanticExporter& exporter, std::string_view path) {
  exporter.diagnose(path, "internal hyperlink target omitted by hidden-slide filtering");
}

Result<std::string> export_run_text(SemanticExporter& exporter, uint64_t slide,
                                    const std::vector<dml::TextRunElement>& items,
                                    const ExportRunStyle& base, std::string_view path) {
  std::string out;
  const bool html = exporter.html();
  for (const dml::TextRunElement& item : items) {
    if (std::holds_alternative<dml::TextLineBreak>(item)) {
      out.append(html ? kHtmlLineBreak : kMarkdownLineBreak);
      continue;
    }
    std::string_view text;
    const dml::TextCharacterProperties* properties = nullptr;
    if (const auto* run = std::get_if<dml::TextRun>(&item)) {
      text = run->text.text;
      if (run->properties) properties = &*run->properties;
    } else {
      // A new kind of item needs its own branch before this one, since std::get throws when the
      // variant holds something else.
      const dml::TextField& field = *std::get<dml::BoxedField>(item);
      exporter.diagnose(path, "field exported as stored text without recalculation");
      if (field.text) text = field.text->text;
      if (field.properties) properties = &*field.properties;
    }
    // A fresh copy for each item keeps one run's bold from carrying into the next.
    ExportRunStyle style = base;
    std::optional<std::string> destination;
    if (properties) {
      apply_run_style_flags(style, *properties);
      if (properties->hlink_click && properties->hlink_click->relationship_id) {
        destination = resolve_link(exporter, slide, *properties->hlink_click->relationship_id, path);
      }
    }
    // Line breaks are replaced after escaping; otherwise the HTML break tag would be escaped and
    // the two blanks of the Markdown break would turn into character references.
    std::string escaped = html ? replace_line_breaks(escape_html_text(text), kHtmlLineBreak)
                               : replace_line_breaks(escape_markdown_run_text(text), kMarkdownLineBreak);
    std::string wrapped = wrap_styled(std::move(escaped), style);
    if (destination) {
      if (html) {
        out.append("<a href=\"").append(escape_html_text(*destination)).append("\">");
        out.append(wrapped).append("</a>");
      } else {
        out.append("[").append(wrapped).append("](<").append(markdown_destination(*destination));
        out.append(">)");
      }
    } else {
      out.append(wrapped);
    }
  }
  return out;
}

}  // namespace quarn::core
