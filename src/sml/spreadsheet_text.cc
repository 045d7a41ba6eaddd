/*
 * Turns values into SpreadsheetML text. Cell text and format codes go through a scan by code point
 * that escapes what XML cannot hold, while numbers get plain decimal digits. The styles part is
 * assembled by string appends from the small tag helpers, with no state kept between calls. XML
 * entity escaping is a separate, later step that encode_spreadsheet_text leaves to its callers.
 */
#include "sml/spreadsheet_text.hh"

#include <array>
#include <charconv>

#include "sml/cell_address.hh"
#include "xml/writer.hh"

namespace quarn::sml {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Four digits come from shifts 12, 8, 4 and 0, so only the low 16 bits of `c` are written: 0x1F
// gives _x001F_.
void append_escape_code(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
  out += '_';
}

}  // namespace

std::string encode_spreadsheet_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = next_code_point(text, i);
    // The length test comes first because the checks after it read up to text[at + 6]. Only the
    // underscore is replaced, and the rest is copied by later rounds: _x0041_ becomes
    // _x005F_x0041_, which reads back as the literal text.
    if (c == '_' && at + 7 <= text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        is_hex(text[at + 2]) && is_hex(text[at + 3]) && is_hex(text[at + 4]) &&
        is_hex(text[at + 5]) && text[at + 6] == '_') {
      append_escape_code(out, '_');
    } else if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) {
      append_escape_code(out, c);
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return out;
}

std::string format_cell_number(double v) {
  // The result code is not looked at, so the buffer must hold the longest fixed form; a finite
  // double needs fewer than 350 characters.
  std::array<char, 512> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

std::string count_container_start(std::string_view name, std::string_view count) {
  return "<" + std::string(name) + " count=\"" + std::string(count) + "\"";
}

void write_cell_format(std::string& out, std::string_view num_fmt_id, bool apply_number_format) {
  out += "<xf numFmtId=\"";
  out += num_fmt_id;
  out += R"(" fontId="0" fillId="0" borderId="0" xfId="0")";
  if (apply_number_format) out += R"( applyNumberFormat="1")";
  out += "/>";
}

std::string write_styles_part(const std::vector<std::string>& formats) {
  std::string out(kXmlDeclaration);
  out += "<styleSheet xmlns=\"";
  out += kSpreadsheetNs;
  out += "\">";
  out += count_container_start("numFmts", std::to_string(formats.size())) + ">";
  for (size_t i = 0; i < formats.size(); ++i) {
    out += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"";
    xml::append_escaped_entities(out, encode_spreadsheet_text(formats[i]));
    out += "\"/>";
  }
  out += "</numFmts>";
  out += R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/>)"
         R"(<family val="2"/><scheme val="minor"/></font></fonts>)"
         R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
         R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
         R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)";
  out += count_container_start("cellStyleXfs", "1") + ">";
  write_cell_format(out, "0", false);
  out += "</cellStyleXfs>";
  // One more than the formats, since index 0 is the plain default format written first.
  out += count_container_start("cellXfs", std::to_string(formats.size() + 1)) + ">";
  write_cell_format(out, "0", false);
  for (size_t i = 0; i < formats.size(); ++i) write_cell_format(out, std::to_string(164 + i), true);
  out += "</cellXfs>";
  out += R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
         R"(<dxfs count="0"/>)"
         R"(<tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/>)"
         "</styleSheet>";
  return out;
}

}  // namespace quarn::sml
