/*
 * Edits and reads the text of bodies and paragraphs in the model while preserved tokens keep their
 * place among the typed children. A token's position counts the child slots before it, so code
 * that adds or removes a run element or paragraph must renumber the tokens too.
 * replace_text_body_text cuts its input into lines and hands each to fill_paragraph_from_text,
 * which cuts further at vertical tabs and reuses the first run's formatting. Moving text between
 * bodies renumbers tokens in the same way. Run text set here directly goes through
 * escape_xml_illegal_chars.
 */
#include "dml/text_ops.hh"

#include <algorithm>
#include <cstdio>

#include "dml/body_properties.hh"

namespace quarn::dml {

namespace {

// Renumbers tokens through `map`, visiting them in position order (tokens of
// one position keep their order), so the list stays sorted.
template <class Map>
void remap_tokens(OpaqueTokens& tokens, Map map) {
  // Sorting comes first because map may send several positions to one, after which only the order
  // in the list tells those tokens apart. The list stays sorted only if map never decreases.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const OpaqueToken& a, const OpaqueToken& b) { return a.position < b.position; });
  for (auto& t : tokens) t.position = map(t.position);
}

// Makes room for one child about to be inserted: tokens at `from` or later end up behind it,
// earlier ones stay in front.
void bump_from(OpaqueTokens& tokens, uint64_t from) {
  for (auto& t : tokens) {
    if (t.position >= from) ++t.position;
  }
}

void drop_hyperlinks(TextCharacterProperties& props) {
  props.hlink_click.reset();
  props.hlink_mouse_over.reset();
}

// Decodes one UTF-8 sequence at `i`; invalid bytes pass as themselves.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  // 0xC0, 0xC1 and bytes above 0xF4 never start a UTF-8 sequence, and a sequence cut off by the
  // end of the text is not decoded. The index still moves on by one byte, so the callers' loops
  // end.
  if (c >= 0x80 && (c < 0xC2 || c > 0xF4 || i + len > s.size())) {
    ++i;
    return 0x10000;  // carried through unchanged: not ours to judge
  }
  char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += len;
  return cp;
}

bool xml_can_carry(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

TextRun plain_run(std::string_view text) {
  return std::get<TextRun>(new_text_run(text));
}

// Gives at least one piece, so callers may take front(): "" gives one empty piece, "a\v\vb" gives
// "a", "" and "b".
std::vector<std::string_view> split_at_vertical_tab(std::string_view line) {
  std::vector<std::string_view> pieces;
  for (;;) {
    size_t vt = line.find('\v');
    pieces.push_back(line.substr(0, vt));
    if (vt == std::string_view::npos) return pieces;
    line.remove_prefix(vt + 1);
  }
}

// No paragraph contributes text. (The joined plain text of several empty
// paragraphs is not empty: it holds the line feeds between them.)
bool holds_no_text(const std::vector<TextParagraph>& paragraphs);

}  // namespace

std::string paragraph_plain_text(const TextParagraph& paragraph) {
  std::string out;
  for (const auto& e : paragraph.run_elements) {
    if (const auto* run = std::get_if<TextRun>(&e)) {
      out += run->text.text;
    } else if (std::holds_alternative<TextLineBreak>(e)) {
      // A break reads as the same character that paragraphs_plain_text puts between paragraphs, so
      // the joined text does not tell the two apart.
      out += '\n';
    } else if (const auto& f = std::get<BoxedField>(e); f->text) {
      out += f->text->text;
    }
  }
  return out;
}

std::string paragraphs_plain_text(const std::vector<TextParagraph>& paragraphs) {
  std::string out;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) out += '\n';
    out += paragraph_plain_text(paragraphs[i]);
  }
  return out;
}

namespace {

bool holds_no_text(const std::vector<TextParagraph>& paragraphs) {
  for (const auto& p : paragraphs) {
    for (const auto& e : p.run_elements) {
      if (const auto* run = std::get_if<TextRun>(&e)) {
        if (!run->text.text.empty()) return false;
      } else if (std::holds_alternative<TextLineBreak>(e)) {
        // A break counts as text even with no run beside it, so transfer_text_to_body moves such a
        // paragraph.
        return false;
      } else if (const auto& f = std::get<BoxedField>(e); f->text && !f->text->text.empty()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TextBody new_text_body() {
  TextBody body;
  body.paragraphs.emplace_back();
  return body;
}

TextBody empty_text_body_like(const TextBody& t) {
  TextBody body;
  body.body_properties = t.body_properties;
  body.list_style = t.list_style;
  TextParagraph p;
  if (!t.paragraphs.empty()) {
    const TextParagraph& first = t.paragraphs.front();
    p.properties = first.properties;
    const TextRun* first_run = nullptr;
    for (const auto& e : first.run_elements) {
      if ((first_run = std::get_if<TextRun>(&e))) break;
    }
    if (first_run && first_run->properties) {
      // With no run in the new paragraph, the formatting is parked in the end properties, where
      // fill_paragraph_from_text picks it up for the first text put in.
      p.end_paragraph_properties = first_run->properties;
    } else {
      p.end_paragraph_properties = first.end_paragraph_properties;
    }
    if (p.end_paragraph_properties) drop_hyperlinks(*p.end_paragraph_properties);
  }
  body.paragraphs.push_back(std::move(p));
  // A kept autofit element keeps the container's start tag and the source
  // of a:bodyPr with it, so the new body writes its autofit as the template.
  if (t.body_properties.autofit_source) {
    body.attribute_texts = t.attribute_texts;
    body.element_name = t.element_name;
    body.body_properties_source = t.body_properties_source;
  }
  return body;
}

// Positions 0 to 2 lie before the first paragraph and stay. All later tokens, including those
// between paragraphs, gather behind the last one: with three new paragraphs, a token at 3 goes to
// 5. The old count has no effect on the result.
void remap_body_preserved_positions(TextBody& body, std::size_t, std::size_t new_count) {
  remap_tokens(body.preserved_children, [&](uint64_t p) { return p <= 2 ? p : new_count + 2; });
}

// A source without text leaves both bodies untouched. Otherwise the source is left with one
// default paragraph, and a target without text has its paragraphs replaced, their formatting
// included, instead of added to.
void transfer_text_to_body(TextBody& source, TextBody& target) {
  if (holds_no_text(source.paragraphs)) return;
  std::vector<TextParagraph> taken = std::move(source.paragraphs);
  source.paragraphs.assign(1, TextParagraph{});
  remap_body_preserved_positions(source, taken.size(), 1);
  if (holds_no_text(target.paragraphs)) {
    const size_t old = target.paragraphs.size();
    target.paragraphs = std::move(taken);
    remap_body_preserved_positions(target, old, target.paragraphs.size());
    return;
  }
  for (auto& p : taken) {
    // Tokens behind the last paragraph must stay there: with two paragraphs they sit at 4, and
    // each paragraph appended moves them up by one.
    bump_from(target.preserved_children, target.paragraphs.size() + 2);
    target.paragraphs.push_back(std::move(p));
  }
}

// Never returns an empty list, so front() is valid: "a\r\nb\n" gives "a", "b" and "". A carriage
// return not followed by a line feed stays in its line.
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.emplace_back(text);
      return lines;
    }
    size_t end = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(lf + 1);
  }
}

void fill_paragraph_from_text(TextParagraph& p, std::string_view line) {
  std::optional<TextRun> template_run;
  for (const auto& e : p.run_elements) {
    if (const auto* run = std::get_if<TextRun>(&e)) {
      template_run = *run;
      break;
    }
  }
  const uint64_t n = p.run_elements.size();
  // Tokens between run elements gather before a:endParaRPr; those after it
  // stay after it.
  remap_tokens(p.preserved_children, [&](uint64_t pos) -> uint64_t {
    // Counted with the old n, before the elements are cleared. The paragraph is treated as having
    // one run: 2 is right behind it, 3 behind the end properties.
    if (pos <= 1) return pos;
    return pos <= n + 1 ? 2 : 3;
  });
  const std::vector<std::string_view> pieces = split_at_vertical_tab(line);
  TextRun first;
  if (template_run) {
    first = std::move(*template_run);
    first.text.text = escape_xml_illegal_chars(std::string(pieces.front()));
  } else {
    first = plain_run(pieces.front());
    if (p.end_paragraph_properties) {
      first.properties = p.end_paragraph_properties;
      drop_hyperlinks(*first.properties);
    }
  }
  const OptionalBox<TextCharacterProperties> props = first.properties;
  p.run_elements.clear();
  p.run_elements.emplace_back(std::move(first));
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Each element added pushes the trailing tokens along. "a\v\vb" makes run, break, break, run;
    // three bumps take a token from 2 to 5, still right behind the fourth element.
    bump_from(p.preserved_children, 2);
    TextLineBreak br;
    br.properties = props;
    p.run_elements.emplace_back(std::move(br));
    if (pieces[i].empty()) continue;
    bump_from(p.preserved_children, 2);
    TextRun run = plain_run(pieces[i]);
    run.properties = props;
    p.run_elements.emplace_back(std::move(run));
  }
}

// Only the first paragraph's formatting survives, and it is applied to every line. `text` must not
// view this body's own text, since the old paragraphs are destroyed before it is read.
void replace_text_body_text(TextBody& body, std::string_view text) {
  const size_t old_count = body.paragraphs.size();
  std::vector<TextParagraph> paragraphs = std::move(body.paragraphs);
  TextParagraph working = paragraphs.empty() ? TextParagraph{} : std::move(paragraphs.front());
  paragraphs.clear();  // keeps the storage for the new list
  const std::vector<std::string> lines = text_lines(text);
  fill_paragraph_from_text(working, lines.front());
  // Copies just these three members, so the first paragraph's preserved tokens are not repeated in
  // each line. It must be filled before `working` is moved away.
  TextParagraph line_template;
  line_template.properties = working.properties;
  line_template.run_elements = working.run_elements;
  line_template.end_paragraph_properties = working.end_paragraph_properties;
  paragraphs.push_back(std::move(working));
  for (size_t i = 1; i < lines.size(); ++i) {
    TextParagraph p = line_template;
    fill_paragraph_from_text(p, lines[i]);
    paragraphs.push_back(std::move(p));
  }
  body.paragraphs = std::move(paragraphs);
  remap_body_preserved_positions(body, old_count, body.paragraphs.size());
}

std::string escape_xml_illegal_chars(std::string text) {
  size_t i = 0;
  size_t first_bad = std::string::npos;
  while (i < text.size()) {
    size_t at = i;
    if (!xml_can_carry(next_code_point(text, i))) {
      first_bad = at;
      break;
    }
  }
  if (first_bad == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 6);
  out.append(text, 0, first_bad);
  i = first_bad;
  while (i < text.size()) {
    size_t at = i;
    char32_t c = next_code_point(text, i);
    if (xml_can_carry(c)) {
      out.append(text, at, i - at);
      continue;
    }
    // Values that cannot be carried are all below 0x10000, so four hex digits suffice: a vertical
    // tab becomes "_x000B_", seven characters and the terminator, filling the buffer exactly.
    char buf[8];
    std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Does not split: line feeds stay in the run, and a vertical tab is escaped instead of becoming a
// break.
void set_run_text(TextRun& run, std::string_view text) {
  run.text.text = escape_xml_illegal_chars(std::string(text));
}

TextParagraphProperties& paragraph_properties_mut(TextParagraph& p) {
  if (!p.properties) {
    // Tokens at 0 would stand ahead of the properties created here; moving them to 1 puts them
    // between the properties and the first run element.
    remap_tokens(p.preserved_children, [](uint64_t pos) { return pos == 0 ? 1 : pos; });
    p.properties = TextParagraphProperties{};
  }
  return *p.properties;
}

}  // namespace quarn::dml
