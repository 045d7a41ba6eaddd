// Character content of simple elements (a:t, c:v, dc:title and the like).
//
//   case EventKind::kStart:
//     if (ev->name() == "a:t") {
//       auto text = read_element_text(reader, *ev);   // decoded, reader after </a:t>
//       if (!text) return std::unexpected(text.error());
//     }
//
// Text, references and CDATA are joined and decoded (line ends normalised,
// references resolved); comments and processing instructions are skipped.
#pragma once

#include <string>

#include "xml/error.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

// Appends the decoded characters of one kText, kReference or kCData event;
// other events append nothing.
[[nodiscard]] Result<void> append_event_text(const Event& event, std::string& out,
                                             XmlVersion version = XmlVersion::k10);

// With the reader just after `start`: the element's decoded character
// content; a child element fails with UnexpectedElement naming it. The reader
// is left after the end tag. An empty-element tag reads as "".
[[nodiscard]] Result<std::string> read_element_text(Reader& reader, const Event& start);

}  // namespace quarn::xml
