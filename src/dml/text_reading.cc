#include "dml/text_reading.hh"

#include <algorithm>

#include "dml/text_scope.hh"

namespace quarn::dml {

TextResult<xml::Event> read_root_element(xml::Reader& reader, std::string_view missing) {
  auto ev = first_element_event(reader);
  if (!ev) return std::unexpected(ev.error());
  if (!*ev) return std::unexpected(missing_text_element_error(missing));
  return **ev;
}

bool is_blank_with_form_feed(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  });
}

TextResult<void> expect_element_end(xml::Reader& reader, std::string_view local) {
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return std::unexpected(missing_closing_error(local));
      case xml::EventKind::kComment: continue;
      case xml::EventKind::kText:
        if (is_blank_with_form_feed(ev->raw)) continue;
        return std::unexpected(unexpected_text_element_error(local));
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(ev->name())));
      case xml::EventKind::kEnd:
        if (qname_local(ev->name()) == local) return {};
        return std::unexpected(unexpected_text_element_error(local));
      default: return std::unexpected(unexpected_text_element_error(local));
    }
  }
}

}  // namespace quarn::dml
