/*
 * Small checks over captured XML text, each working on its own without shared state. Two pull
 * events from a caller's reader and so move it forward, to the root tag or past an end tag; the
 * others look only at the text they are given. Faults come back as error results from the reader
 * pair, while the yes/no checks answer false.
 */
#include "dml/text_reading.hh"

#include <algorithm>

#include "dml/text_scope.hh"
#include "xml/decode.hh"

namespace quarn::dml {

TextResult<xml::Event> read_root_element(xml::Reader& reader, std::string_view missing) {
  // Two layers: the outer one carries a reading fault, the inner one is empty when no element was
  // found.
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

// Any child element is refused at once, so the first end tag met belongs to this element; its
// prefix is not compared. CDATA and processing instructions are refused even when blank.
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

bool is_bound_drawingml_child(std::string_view child_xml, const BindingList& source_bindings) {
  auto tag = xml::parse_start_tag(child_xml);
  if (!tag) return false;
  // The child's own declaration of its prefix, else the one outside; a
  // malformed declaration anywhere on the tag makes it no bound child.
  std::string_view prefix = qname_prefix(tag->name());
  std::optional<bool> own;
  std::string scratch;
  // The loop runs on after a match, since a later malformed declaration must still give false.
  for (xml::Attributes it(*tag);;) {
    auto a = it.next();
    if (!a) return false;
    if (!*a) break;
    std::string_view name = (*a)->name;
    // Stays empty for a plain xmlns, which thus matches a child without a prefix.
    std::string_view declared;
    if (name.starts_with("xmlns:")) {
      declared = name.substr(6);
      if (!xml::check_utf8(declared)) return false;
    } else if (name != "xmlns") {
      continue;
    }
    auto uri = xml::decode_attribute((*a)->raw_value, scratch);
    if (!uri) return false;
    if (declared == prefix) own = *uri == kDrawingMlMainUri;
  }
  // An own declaration hides the outer one even when it names a foreign namespace.
  if (own) return *own;
  auto uri = binding_uri(source_bindings, prefix);
  return uri && *uri == kDrawingMlMainUri;
}

bool token_local_name_is(std::string_view token_xml, std::string_view local) {
  if (!token_xml.starts_with('<')) return false;
  std::string_view rest = token_xml.substr(1);
  // "<a:ln w=" gives "a:ln", then "ln"; with no delimiter the whole rest is the name.
  size_t end = rest.find_first_of(" \t\r\n/>");
  std::string_view name = rest.substr(0, end);
  return qname_local(name) == local;
}

}  // namespace quarn::dml
