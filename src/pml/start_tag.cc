/*
 * Edits one attribute of a start tag by walking the tag with a single cursor and splicing text
 * into a copy, and finds a tag's opening "<" by scanning backwards. The walk passes the element
 * name, then each attribute in turn, and stops at the attribute asked for, at the tag's end, or at
 * the first malformed attribute. Nothing is kept between calls, and the results are new strings or
 * offsets.
 */
#include "pml/start_tag.hh"

namespace quarn::pml {
namespace {

// Space, TAB, LF, FF and CR. FF is accepted although XML does not allow it,
// so a stray one never makes the scanner misread a tag.
bool is_tag_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

Error scan_error(std::string_view message) {
  return xml::invalid_value_error(message);
}

}  // namespace

std::string escape_attribute_value(std::string_view value, char quote) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"':
        if (quote == '"') out += "&quot;"; else out += c;
        break;
      case '\'':
        if (quote == '\'') out += "&apos;"; else out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

Result<std::string> set_start_tag_attribute(
    std::string_view source, std::size_t tag_end, std::string_view name,
    std::optional<std::string_view> value) {
  if (tag_end > source.size()) tag_end = source.size();
  // Offset 0 is taken to be the "<", so the element name begins at 1.
  std::size_t i = 1;
  auto at_end = [&] { return i >= tag_end; };
  auto skip_space = [&] {
    while (!at_end() && is_tag_space(source[i])) ++i;
  };
  // Replaces the bytes from cut_begin up to cut_end with `insert`: equal bounds insert only, and
  // an empty `insert` only deletes.
  auto result_with = [&](std::size_t cut_begin, std::size_t cut_end,
                         std::string_view insert) {
    std::string out;
    out.reserve(source.size() + insert.size());
    out.append(source.substr(0, cut_begin));
    out.append(insert);
    out.append(source.substr(cut_end));
    return out;
  };

  // Element name.
  while (!at_end() && !is_tag_space(source[i]) && source[i] != '/' &&
         source[i] != '>') {
    ++i;
  }
  while (!at_end()) {
    skip_space();
    if (at_end()) break;
    if (source[i] == '/' || source[i] == '>') {
      if (!value) return std::string(source);
      std::string insert = " ";
      insert.append(name).append("=\"");
      insert += escape_attribute_value(*value, '"');
      insert += '"';
      // A new attribute goes right before the "/" or ">", bringing its own leading space, so it
      // cannot run into the name or value before it.
      return result_with(i, i, insert);
    }
    const std::size_t name_begin = i;
    while (!at_end() && !is_tag_space(source[i]) && source[i] != '/' &&
           source[i] != '=' && source[i] != '>') {
      ++i;
    }
    if (at_end()) return std::unexpected(scan_error("malformed start-tag attribute"));
    const std::string_view attr_name =
        source.substr(name_begin, i - name_begin);
    skip_space();
    if (at_end() || source[i] != '=') {
      return std::unexpected(scan_error("malformed start-tag attribute"));
    }
    ++i;
    skip_space();
    if (at_end() || (source[i] != '"' && source[i] != '\'')) {
      return std::unexpected(scan_error("unquoted start-tag attribute"));
    }
    const char quote = source[i];
    const std::size_t value_begin = i + 1;
    const std::size_t close = source.find(quote, value_begin);
    // The search runs over all of `source`, so a quote found at or past tag_end belongs to later
    // content and means this value never closed.
    if (close == std::string_view::npos || close >= tag_end) {
      return std::unexpected(scan_error("unterminated start-tag attribute"));
    }
    // The whole qualified name is compared: "r:id" does not match "id".
    if (attr_name == name) {
      if (value) {
        // The quotes already there stay, so the new value is escaped for that kind.
        return result_with(value_begin, close,
                           escape_attribute_value(*value, quote));
      }
      return result_with(name_begin, close + 1, {});
    }
    i = close + 1;
  }
  if (!value) return std::string(source);
  return std::unexpected(scan_error("missing start-tag terminator"));
}

Result<std::pair<std::size_t, std::size_t>> locate_start_tag(
    std::string_view source, std::size_t end) {
  if (end > source.size()) end = source.size();
  // Holding i one above the tested index lets the unsigned counter stop at 0 without wrapping.
  for (std::size_t i = end; i > 0; --i) {
    if (source[i - 1] == '<') return std::pair{i - 1, end};
  }
  return std::unexpected(xml::invalid_value_error("missing start-tag boundary"));
}

}  // namespace quarn::pml
