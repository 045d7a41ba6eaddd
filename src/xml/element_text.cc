/*
 * Turns tokenizer events into decoded character content. read_element_text pulls one element's
 * events through a SubReader and passes what is not a child element or the end to
 * append_event_text, which adds to a single string. Text split by references, comments or CDATA
 * therefore comes out joined.
 */
#include "xml/element_text.hh"

#include "xml/decode.hh"

namespace quarn::xml {

Result<void> append_event_text(const Event& event, std::string& out, XmlVersion version) {
  switch (event.kind) {
    case EventKind::kText: {
      std::string scratch;
      auto t = decode_text(event.raw, scratch, version, event.offset);
      if (!t) return std::unexpected(t.error());
      // The view may point into scratch, so it is copied out before scratch goes away.
      out += *t;
      return {};
    }
    case EventKind::kReference:
      if (auto r = append_reference(event.name(), out, version, event.offset); !r)
        return std::unexpected(r.error());
      return {};
    // Content begins 9 bytes into the event, past "<![CDATA[", so a bad byte at content index 4 is
    // reported at event.offset + 13.
    case EventKind::kCData: {
      // CDATA keeps its characters, but line ends are still normalised.
      if (auto u = check_utf8(event.content); !u)
        return std::unexpected(
            ReaderError{ReaderErrorKind::kInvalidUtf8, event.offset + 9 + u.error().valid_up_to, {}});
      for (size_t i = 0; i < event.content.size(); ++i) {
        char c = event.content[i];
        if (c == '\r') {
          out += '\n';
          if (i + 1 < event.content.size() && event.content[i + 1] == '\n') ++i;
        } else {
          out += c;
        }
      }
      return {};
    }
    default:
      return {};
  }
}

Result<std::string> read_element_text(Reader& reader, const Event& start) {
  std::string out;
  SubReader sub(reader, start);
  for (;;) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(ev.error());
    switch (ev->kind) {
      case EventKind::kEof:
        // Input can run out before the end tag; for a:t this prints "missing required element:
        // closing a:t".
        if (!sub.closed()) return std::unexpected(missing_element_error("closing " + lossy_utf8(start.name())));
        return out;
      case EventKind::kStart:
      case EventKind::kEmpty:
        return std::unexpected(unexpected_element_error(ev->name()));
      default:
        if (auto r = append_event_text(*ev, out, reader.version()); !r)
          return std::unexpected(r.error());
    }
  }
}

}  // namespace quarn::xml
