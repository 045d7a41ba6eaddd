#include "xml/opaque.hh"

#include <algorithm>

namespace quarn::xml {

Result<Subtree> capture_subtree(Reader& reader, const Event& start) {
  const uint64_t base = reader.base_offset();
  if (start.kind == EventKind::kEmpty) return Subtree{start.raw, start.span()};
  // SubReader::skip, without its event copies: this loop runs for every
  // event of every kept element.
  uint64_t end = start.span().end;
  if (start.kind == EventKind::kStart) {
    const size_t depth = reader.depth();
    for (;;) {
      auto ev = reader.next();
      if (!ev) return std::unexpected(ev.error());
      if (ev->kind == EventKind::kEnd && reader.depth() < depth) {
        end = ev->span().end;
        break;
      }
      if (ev->kind == EventKind::kEof) {
        end = ev->offset;
        break;
      }
    }
  }
  std::string_view in = reader.input();
  // A start event from another reader cannot be sliced out of this one.
  if (start.offset < base || end < start.offset || end - base > in.size())
    return std::unexpected(invalid_value_error("captured element lies outside the reader's input"));
  std::string_view xml = in.substr(start.offset - base, end - start.offset);
  return Subtree{xml, {start.offset, end}};
}

std::string serialize_empty_tag(const StartTag& tag) {
  std::string s;
  s.reserve(tag.content().size() + 3);
  s += '<';
  s += tag.content();
  s += "/>";
  return s;
}

std::string serialize_event_bytes(const Event& event) { return std::string(event.raw); }

void push_opaque_token(OpaqueTokens& tokens, uint64_t position, std::string xml) {
  // Kept nodes come in pairs more often than alone (the white space before
  // and after a child): room for two spares the first regrowth.
  if (tokens.capacity() == 0) tokens.reserve(2);
  tokens.push_back({std::move(xml), position});
}

void write_opaque_tokens_at(std::string& out, const OpaqueTokens& tokens, uint64_t index) {
  for (const auto& t : tokens)
    if (t.position == index) out += t.xml;
}

void write_opaque_tokens_at(Writer& out, const OpaqueTokens& tokens, uint64_t index) {
  for (const auto& t : tokens)
    if (t.position == index) out.raw_span(t.xml);
}

void write_opaque_tokens_from(std::string& out, const OpaqueTokens& tokens, uint64_t first) {
  for (const auto& t : tokens)
    if (t.position >= first) out += t.xml;
}

void write_opaque_tokens_from(Writer& out, const OpaqueTokens& tokens, uint64_t first) {
  for (const auto& t : tokens)
    if (t.position >= first) out.raw_span(t.xml);
}

OpaqueTokens order_tokens_by_position(const OpaqueTokens& tokens, uint64_t highest) {
  return order_tokens_by_position(OpaqueTokens(tokens), highest);
}

OpaqueTokens order_tokens_by_position(OpaqueTokens&& tokens, uint64_t highest) {
  bool in_order = true;
  uint64_t top = 0;
  size_t kept = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const uint64_t p = tokens[i].position;
    if (p > highest) continue;
    if (kept > 0 && p < top) in_order = false;
    top = std::max(top, p);
    ++kept;
  }
  // Already in order with nothing above `highest`: the list is its own
  // answer, and nearly every reader's list is.
  if (in_order && kept == tokens.size()) return std::move(tokens);
  OpaqueTokens out;
  out.reserve(kept);
  if (in_order) {
    for (auto& t : tokens)
      if (t.position <= highest) out.push_back(std::move(t));
    return out;
  }
  // Buckets for the positions in use: `top` is at most `highest`, and the
  // positions of a reader's tokens are bounded by its typed children, so
  // the count array stays linear in the element.
  std::vector<size_t> start(static_cast<size_t>(top) + 2, 0);
  for (const auto& t : tokens)
    if (t.position <= highest) ++start[t.position + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  out.resize(kept);
  for (auto& t : tokens)
    if (t.position <= highest) out[start[t.position]++] = std::move(t);
  return out;
}

}  // namespace quarn::xml
