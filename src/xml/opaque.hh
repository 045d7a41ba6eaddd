// Keeping what a reader does not model, and putting it back.
//
//   case EventKind::kStart: {                      // a child we do not model
//     auto sub = capture_subtree(reader, *ev);     // exact source bytes
//     if (!sub) return std::unexpected(sub.error());
//     push_opaque_token(tokens, slot, std::string(sub->xml));
//   }
//   ...
//   write_opaque_tokens_at(out, tokens, k);        // before typed child k
//
// A token's position is the slot among the typed children at which it stood;
// tokens of one slot keep their reading order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::xml {

struct OpaqueToken {
  std::string xml;        // raw XML as captured, never re-parsed
  uint64_t position = 0;  // slot among the typed children
  bool operator==(const OpaqueToken&) const = default;
};
using OpaqueTokens = std::vector<OpaqueToken>;

struct Subtree {
  std::string_view xml;  // slice of the reader's input
  ByteSpan span;         // the same, in payload coordinates
};

// With the reader just past `start` (a kStart or kEmpty event it returned):
// the element's exact source bytes, from its start tag through its end tag.
// The reader is left just after the element. End of input inside the element
// ends the capture there.
[[nodiscard]] Result<Subtree> capture_subtree(Reader& reader, const Event& start);

// "<" + the tag's content as read + "/>".
std::string serialize_empty_tag(const StartTag& tag);

// One event written back as read.
std::string serialize_event_bytes(const Event& event);

void push_opaque_token(OpaqueTokens& tokens, uint64_t position, std::string xml);

// Appends, in list order, the bytes of every token whose position is `index`.
void write_opaque_tokens_at(std::string& out, const OpaqueTokens& tokens, uint64_t index);
void write_opaque_tokens_at(Writer& out, const OpaqueTokens& tokens, uint64_t index);
// Tokens at `first` and beyond, in reading order: for the last slot of an
// element, so that a token whose position lies past every typed child (a
// model edited to fewer children) is written at the end, never dropped.
void write_opaque_tokens_from(std::string& out, const OpaqueTokens& tokens, uint64_t first);
void write_opaque_tokens_from(Writer& out, const OpaqueTokens& tokens, uint64_t first);

// A new list ordered by position from 0 to `highest`, reading order kept
// within a position; tokens above `highest` are left out. Linear: one
// counting pass over the positions (readers append nearly in order, and an
// indented element holds as many white-space tokens as children).
OpaqueTokens order_tokens_by_position(const OpaqueTokens& tokens, uint64_t highest);
// The same, moving the tokens.
OpaqueTokens order_tokens_by_position(OpaqueTokens&& tokens, uint64_t highest);

}  // namespace quarn::xml
