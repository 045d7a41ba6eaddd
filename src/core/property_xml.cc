/*
 * Reads the text of single elements out of the event stream and turns values back into escaped
 * bytes for writing. The two reading helpers take the start event the caller has just received and
 * run a sub-reader over that one element, returning at once for an empty-element tag. Trimming
 * works on raw UTF-8 bytes and hands back a view into the caller's text, so that text must outlive
 * the result. On the writing side both element text and attributes go through the same escaping
 * before they reach the writer's raw calls.
 */
#include "core/property_xml.hh"

#include "xml/decode.hh"

namespace quarn::core {
namespace {

bool is_predefined_entity(std::string_view name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "apos" || name == "quot";
}

// Length of the Unicode white-space character starting at `p`, or 0.
size_t space_length_at(std::string_view s, size_t p) {
  // Plain char may be signed, and then a byte such as 0xc2 would be negative and match none of the
  // tests below.
  auto u = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = u(p);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c == 0xc2 && p + 1 < s.size() && (u(p + 1) == 0x85 || u(p + 1) == 0xa0)) return 2;
  // The remaining candidates take three bytes, so a sequence cut off at the end of the text counts
  // as no space instead of being read past the end.
  if (p + 2 >= s.size()) return 0;
  unsigned char c1 = u(p + 1);
  unsigned char c2 = u(p + 2);
  if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
  if (c == 0xe2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8a) || c2 == 0xa8 || c2 == 0xa9 ||
                                  c2 == 0xaf)) {
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
  if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// Length of the white-space character ending just before `end`, or 0.
size_t space_length_before(std::string_view s, size_t end) {
  // Only a match of exactly `len` bytes ends at `end`. For U+3000 (e3 80 80), lengths 1 and 2
  // start on a continuation byte and give 0; length 3 matches.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    if (space_length_at(s, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

xml::Result<std::string> collect_element_text(xml::Reader& reader, const xml::Event& start) {
  std::string text;
  if (start.kind == xml::EventKind::kEmpty) return text;
  xml::SubReader sub(reader, start);
  for (;;) {
    auto event = sub.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    switch (event->kind) {
      case xml::EventKind::kEof: return text;
      case xml::EventKind::kText:
      case xml::EventKind::kCData: text += event->content; break;
      case xml::EventKind::kReference: {
        std::string_view name = event->name();
        if (name.starts_with('#') || is_predefined_entity(name)) {
          auto appended = xml::append_reference(name, text, reader.version(), event->offset);
          if (!appended) return std::unexpected(xml::OxmlError(appended.error()));
        } else {
          // An entity name outside the predefined ones is no failure: `&foo;` adds those five
          // characters.
          text += event->raw;
        }
        break;
      }
      // Tags, comments and processing instructions add nothing, so `a<b>c</b><!--x-->d` collects
      // as "acd".
      default: break;
    }
  }
}

xml::Result<uint64_t> skip_element(xml::Reader& reader, const xml::Event& start) {
  if (start.kind == xml::EventKind::kEmpty) return start.offset + start.raw.size();
  xml::SubReader sub(reader, start);
  auto skipped = sub.skip();
  if (!skipped) return std::unexpected(xml::OxmlError(skipped.error()));
  return sub.end_offset();
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t len = space_length_at(text, begin);
    if (len == 0) break;
    begin += len;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t len = space_length_before(text, end);
    // The second test refuses a character that would begin before `begin`; taking it would make
    // the length below wrap around.
    if (len == 0 || end - len < begin) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::optional<int32_t> parse_i32(std::string_view text) {
  auto value = xml::parse_integer<int32_t>(text);
  if (!value) return std::nullopt;
  return *value;
}

std::string format_i32(int32_t value) { return std::to_string(value); }

std::optional<bool> parse_xsd_bool(std::string_view text) {
  // There is no trimming here, so " true " gives nothing unless the caller trims first.
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

std::string escape_property_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  xml::append_escaped_attr(out, text);
  return out;
}

void write_text_element(xml::Writer& writer, std::string_view qname, std::string_view text) {
  writer.start(qname);
  // Written raw because the text is already escaped; a second escaping would turn `&amp;` into
  // `&amp;amp;`.
  writer.raw_span(escape_property_value(text));
  writer.end(qname);
}

void write_escaped_property_attr(xml::Writer& writer, std::string_view qname, std::string_view value) {
  writer.attr_raw(qname, escape_property_value(value));
}

}  // namespace quarn::core
