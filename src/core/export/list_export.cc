/*
 * Writes a paragraph as a plain block or a list item, using two pieces of exporter state: the
 * stack of open lists and the next number of each level. A call settles the number first and the
 * stack second. In HTML an item is left open after its text so that a deeper list can nest inside
 * it; a later item or close_open_lists closes it, so the latter must run once the content ends.
 * Markdown writes whole lines and uses the stack for indentation.
 */
#include "core/export/list_export.hh"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "core/export/text_export.hh"
#include "opc/ascii_case.hh"

namespace quarn::core {
namespace {

using Scheme = dml::TextAutonumberScheme;

enum class LabelDigits : uint8_t { kAlpha, kArabic, kRoman };
enum class LabelFrame : uint8_t { kParenBoth, kParenR, kPeriod, kPlain };
// A scheme taken apart, so that list_label handles digits, case and frame separately. `lower` has
// no effect on Arabic digits.
struct LabelForm {
  LabelDigits digits;
  bool lower;
  LabelFrame frame;
};

std::optional<LabelForm> label_form(Scheme scheme) {
  using D = LabelDigits;
  using F = LabelFrame;
  switch (scheme) {
    case Scheme::kAlphaLcParenBoth: return LabelForm{D::kAlpha, true, F::kParenBoth};
    case Scheme::kAlphaUcParenBoth: return LabelForm{D::kAlpha, false, F::kParenBoth};
    case Scheme::kAlphaLcParenR: return LabelForm{D::kAlpha, true, F::kParenR};
    case Scheme::kAlphaUcParenR: return LabelForm{D::kAlpha, false, F::kParenR};
    case Scheme::kAlphaLcPeriod: return LabelForm{D::kAlpha, true, F::kPeriod};
    case Scheme::kAlphaUcPeriod: return LabelForm{D::kAlpha, false, F::kPeriod};
    case Scheme::kArabicParenBoth: return LabelForm{D::kArabic, false, F::kParenBoth};
    case Scheme::kArabicParenR: return LabelForm{D::kArabic, false, F::kParenR};
    case Scheme::kArabicPeriod: return LabelForm{D::kArabic, false, F::kPeriod};
    case Scheme::kArabicPlain: return LabelForm{D::kArabic, false, F::kPlain};
    case Scheme::kRomanLcParenBoth: return LabelForm{D::kRoman, true, F::kParenBoth};
    case Scheme::kRomanUcParenBoth: return LabelForm{D::kRoman, false, F::kParenBoth};
    case Scheme::kRomanLcParenR: return LabelForm{D::kRoman, true, F::kParenR};
    case Scheme::kRomanUcParenR: return LabelForm{D::kRoman, false, F::kParenR};
    case Scheme::kRomanLcPeriod: return LabelForm{D::kRoman, true, F::kPeriod};
    case Scheme::kRomanUcPeriod: return LabelForm{D::kRoman, false, F::kPeriod};
    // Makes list_label return nothing, and the caller then falls back to a decimal label.
    default: return std::nullopt;
  }
}

// The label of `number` in `scheme`; nothing past the labelled range or
// for a scheme without a label form.
std::optional<std::string> list_label(Scheme scheme, uint32_t number) {
  const std::optional<LabelForm> form = label_form(scheme);
  // Zero would leave alphabetic and roman labels without digits, and the upper bound limits the
  // length of roman ones, which gain an "M" per thousand.
  if (!form || number < 1 || number > 32767) return std::nullopt;
  std::string digits;
  switch (form->digits) {
    case LabelDigits::kAlpha: digits = alphabetic_list_label(number); break;
    case LabelDigits::kArabic: digits = std::to_string(number); break;
    case LabelDigits::kRoman: digits = roman_list_label(number); break;
  }
  // Both letter forms arrive in uppercase. Number 4 in kRomanLcParenBoth goes from "IV" to "iv"
  // and then to "(iv)".
  if (form->lower) digits = opc::ascii_lowercase(digits);
  switch (form->frame) {
    case LabelFrame::kParenBoth: return "(" + digits + ")";
    case LabelFrame::kParenR: return digits + ")";
    case LabelFrame::kPeriod: return digits + ".";
    case LabelFrame::kPlain: return digits;
  }
  return digits;
}

void remove_deeper_counters(SemanticExporter& exporter, uint8_t level) {
  // Keeps `level` itself: with counters at 0, 1 and 2, level 1 erases only that of 2.
  exporter.counters.erase(exporter.counters.upper_bound(level), exporter.counters.end());
}

}  // namespace

std::string alphabetic_list_label(uint32_t number) {
  std::string out;
  uint64_t n = number;
  while (n > 0) {
    // The decrement makes up for the missing zero digit. For 28: 27 % 26 is 1, giving "B", and 27
    // / 26 leaves 1; that becomes 0, giving "A", so the label is "AB".
    --n;
    out.insert(out.begin(), char('A' + n % 26));
    n /= 26;
  }
  return out;
}

std::string roman_list_label(uint32_t number) {
  // The order must stay descending with the subtractive pairs in place, since the loop takes the
  // largest value that fits: 1994 gives M, CM, XC, IV.
  static constexpr std::array<std::pair<uint32_t, std::string_view>, 13> kPairs{{
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"},
  }};
  std::string out;
  uint32_t n = number;
  for (const auto& [value, text] : kPairs) {
    while (n >= value) {
      out.append(text);
      n -= value;
    }
  }
  return out;
}

void close_open_lists(SemanticExporter& exporter) {
  if (exporter.html()) {
    // Innermost first: each step closes the list's open item and then the list. An empty stack
    // writes nothing.
    while (!exporter.lists.empty()) {
      exporter.output.append(exporter.lists.back().ordered ? "</li></ol>\n" : "</li></ul>\n");
      exporter.lists.pop_back();
    }
    return;
  }
  // Items end in a single newline, so one more makes the blank line that ends the list. It is
  // written only if a list was open.
  if (!exporter.lists.empty()) {
    exporter.lists.clear();
    exporter.output.push_back('\n');
  }
}

Result<void> export_list_paragraph(SemanticExporter& exporter, uint64_t slide,
                                   const dml::TextParagraph& paragraph, const ExportLevelStyles& styles,
                                   std::string_view path) {
  const uint8_t level =
      paragraph.properties && paragraph.properties->lvl ? *paragraph.properties->lvl : uint8_t{0};
  // Must precede the lookup in `styles`, which the level indexes.
  if (level > 8) return std::unexpected(html_error(std::string(path), "paragraph list level exceeds nine levels"));
  // A copy, so the paragraph's own properties do not alter the styles its siblings use.
  ExportRunStyle style = styles[level];
  if (paragraph.properties) apply_paragraph_style(style, *paragraph.properties);
  // Done before this function touches lists or counters, so a failure here leaves both as they
  // were.
  auto text = export_run_text(exporter, slide, paragraph.run_elements, style, path);
  if (!text) return std::unexpected(std::move(text.error()));

  const auto* autonumber = style.bullet ? std::get_if<dml::TextBulletAutoNumber>(&*style.bullet) : nullptr;
  const auto* character = style.bullet ? std::get_if<dml::TextBulletCharacter>(&*style.bullet) : nullptr;
  // Any other kind of bullet counts as plain, just like no bullet at all.
  const bool plain = !autonumber && !character;
  if (plain) close_open_lists(exporter);
  // A paragraph without a number ends its level's count, bulleted or plain:
  // the numbers after it start again, as pages draw them.
  if (!autonumber) exporter.counters.erase(level);
  // Sub-items after a new parent item count from their start again.
  remove_deeper_counters(exporter, level);

  uint32_t number = 0;
  std::string label;
  if (autonumber) {
    const uint32_t start = autonumber->start_at ? *autonumber->start_at : 1;
    // `start` applies only to a new count or after a change of scheme. Three items in a row that
    // each say "start at 5" are thus numbered 5, 6 and 7.
    auto [it, fresh] = exporter.counters.try_emplace(level, NumberingState{autonumber->scheme, start});
    if (!fresh && it->second.scheme != autonumber->scheme) {
      it->second.scheme = autonumber->scheme;
      number = start;
    } else {
      number = it->second.next;
    }
    // Storing the next number would wrap to 0.
    if (number == std::numeric_limits<uint32_t>::max()) {
      return std::unexpected(html_error(std::string(path), "numbering overflow"));
    }
    it->second.next = number + 1;
    if (auto formed = list_label(autonumber->scheme, number)) {
      label = std::move(*formed);
    } else {
      // Also reached by a known scheme once its number passes 32767.
      exporter.diagnose(path, "unsupported ordered-label scheme, retained source scheme and counter with decimal fallback");
      label = std::to_string(number) + ".";
    }
  }

  std::string& out = exporter.output;
  if (exporter.html()) {
    if (plain) {
      out.append(exporter.marks_direction(style.rtl) ? "<p dir=\"rtl\">" : "<p>").append(*text).append("</p>\n");
      return {};
    }
    const bool ordered = autonumber != nullptr;
    bool continued = false;
    // Closes deeper lists, and a list of the same level but the other kind. With bulleted lists
    // open at levels 0 and 1, a bullet at level 0 closes the inner list, then ends the outer item
    // and continues that list. A shallower list stops the loop and the new one nests in its open
    // item; a jump from level 0 to 2 opens one list, not two.
    while (!exporter.lists.empty()) {
      const ListStackEntry& top = exporter.lists.back();
      if (top.level < level) break;
      if (top.level == level && top.ordered == ordered) {
        out.append("</li>\n");
        continued = true;
        break;
      }
      out.append(top.ordered ? "</li></ol>\n" : "</li></ul>\n");
      exporter.lists.pop_back();
    }
    if (!continued) {
      // The browser's own marker is switched off because the source label is written as text in
      // each item.
      out.append(ordered ? "<ol style=\"list-style-type:none\">\n" : "<ul>\n");
      exporter.lists.push_back({ordered, level, 0});
    }
    out.append("<li data-source-level=\"").append(std::to_string(level)).append("\"");
    if (ordered) out.append(" value=\"").append(std::to_string(number)).append("\"");
    if (exporter.marks_direction(style.rtl)) out.append(" dir=\"rtl\"");
    out.append(">");
    if (ordered) out.append("<span class=\"source-marker\">").append(escape_html_text(label)).append(" </span>");
    if (character) {
      out.append("<span hidden=\"hidden\" data-source-bullet=\"")
          .append(escape_html_text(character->character))
          .append("\"></span>");
    }
    out.append(*text);
    return {};
  }

  if (plain) {
    out.append(*text).append("\n\n");
    return {};
  }
  while (!exporter.lists.empty() && exporter.lists.back().level >= level) exporter.lists.pop_back();
  // Read after the pop above, so the top is now the enclosing list, if any.
  const uint64_t parent_indent = exporter.lists.empty() ? 0 : exporter.lists.back().indent;
  const std::string marker = autonumber ? std::to_string(number) + ". " : std::string("- ");
  // The indent is the column where the item's text starts: "10. " at the outermost level gives 4,
  // so a bullet nested below it starts at column 4 and its own text at 6.
  exporter.lists.push_back({autonumber != nullptr, level, parent_indent + marker.size()});
  std::string body = std::move(*text);
  // Markdown's marker is always decimal, so another label moves into the text: item 4 labelled
  // "(iv)" is written as marker "4. " followed by that label. For kArabicPeriod the marker already
  // equals the label.
  if (autonumber && autonumber->scheme != Scheme::kArabicPeriod) {
    exporter.diagnose(path, "Markdown canonical decimal list marker, source ordered label retained as text");
    body = escape_markdown_text(label) + " " + body;
  }
  // A line break inside the item must be followed by spaces up to the text column, or the next
  // line could fall out of the item.
  const std::string continuation = "\n" + std::string(parent_indent + marker.size(), ' ');
  std::string indented;
  indented.reserve(body.size());
  for (char c : body) {
    if (c == '\n') {
      indented.append(continuation);
    } else {
      indented += c;
    }
  }
  out.append(std::string(parent_indent, ' ')).append(marker).append(indented).append("\n");
  return {};
}

}  // namespace quarn::core
