#include "xml/opaque.hh"

#include <algorithm>

namespace quarn::xml {

Result<Subtree> capture_subtree(Reader& reader, const Event& start) {
  const uint64_t base = reader.base_offset();
  if (start.kind == EventKind::kEmpty) return Subtree{start.raw, start.span()};
  SubReader sub(reader, start);
  if (auto s = sub.skip(); !s) return std::unexpected(s.error());
  uint64_t end = sub.end_offset();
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
  OpaqueTokens out;
  for (const auto& t : tokens)
    if (t.position <= highest) out.push_back(t);
  std::stable_sort(out.begin(), out.end(),
                   [](const OpaqueToken& a, const OpaqueToken& b) { return a.position < b.position; });
  return out;
}

}  // namespace quarn::xml
