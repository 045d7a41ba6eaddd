#include "xml/opaque.hh"

#include <algorithm>
#include <cstring>

#include "xml/chars.hh"
#include "xml/subtree_capture_roads.hh"

namespace quarn::xml {

namespace {

thread_local bool capture_stepwise = false;
thread_local std::size_t subtrees_stepped = 0;

// Open elements the byte scan keeps track of; a deeper subtree is read
// from its events.
constexpr size_t kScanDepth = 16;

// With `p` just past the start tag of the reader's innermost open element,
// named `name`: where that element's end tag starts, and in `depth_within`
// how many levels below it its content opens, when the content holds only start,
// empty-element and end tags and text without references, read as the
// reader reads them: names ended where scan_name ends them, tags closed
// where tag_close closes them, and each end tag written "</name>" with the
// name it closes, the form the reader matches without fault. Then reading
// those bytes event by event would end at the same place with no fault but,
// perhaps, the depth limit, which step_over_checked tells. nullptr for any
// other content (comments, PIs, CDATA, references, end tags written
// otherwise, input ending first), which is left to the events. The scalar
// twins of those scanners serve: kept tags are short, shorter than the
// blocks the vector road sets up for.
const char* plain_subtree_end(const char* p, const char* end, std::string_view name,
                              size_t& depth_within) {
  // The names of the open elements, from the outermost; left uninitialised,
  // only [0, depth] is read.
  struct Open {
    const char* name;
    size_t size;
  };
  Open open[kScanDepth];
  open[0] = {name.data(), name.size()};
  size_t depth = 0;
  size_t deepest = 0;
  for (;;) {
    if (p != end && *p != '<') p = detail::scan_text(p, end);
    if (end - p < 2 || *p != '<') return nullptr;
    const char c = p[1];
    if (c == '/') {
      const Open closed = open[depth];
      if (static_cast<size_t>(end - p) <= 2 + closed.size || p[2 + closed.size] != '>' ||
          std::memcmp(p + 2, closed.name, closed.size) != 0) {
        return nullptr;
      }
      if (depth == 0) {
        depth_within = deepest;
        return p;
      }
      p += 3 + closed.size;
      --depth;
      continue;
    }
    if (c == '!' || c == '?') return nullptr;
    const char* const n = detail::scan_name_scalar(p + 1, end);
    if (n == p + 1) return nullptr;
    const char* const gt = detail::tag_close_scalar(n, end);
    if (!gt) return nullptr;
    if (!(gt[-1] == '/' && gt - 1 >= n)) {
      if (depth + 1 == kScanDepth) return nullptr;
      open[++depth] = {p + 1, static_cast<size_t>(n - p - 1)};
      deepest = std::max(deepest, depth);
    }
    p = gt + 1;
  }
}

// The end of the element `start` as the byte scan finds it (see
// plain_subtree_end), the reader stepped over its content and past its end
// tag; nullptr, the reader as it was, when the scan does not apply.
const char* step_over_plain_subtree(Reader& reader, const Event& start) {
  const std::string_view in = reader.input();
  const uint64_t base = reader.base_offset();
  const uint64_t at = reader.offset() - base;
  // Only the start tag the reader has just read, from this input, is its
  // innermost open element.
  if (start.offset < base || start.offset - base + start.raw.size() != at ||
      start.raw.data() != in.data() + (start.offset - base)) {
    return nullptr;
  }
  const char* const from = in.data() + at;
  size_t depth_within = 0;
  const char* const close =
      plain_subtree_end(from, in.data() + in.size(), start.name(), depth_within);
  if (!close || !reader.step_over_checked(static_cast<size_t>(close - from), depth_within)) {
    return nullptr;
  }
  // The end tag is read as an event, so the reader closes the element. The
  // scan found it in the one form the reader matches at once: this read
  // cannot fail.
  auto end = reader.next();
  if (!end || end->kind != EventKind::kEnd) return nullptr;
  ++subtrees_stepped;
  return end->raw.data() + end->raw.size();
}

}  // namespace

CaptureSubtreesStepwiseWhileAlive::CaptureSubtreesStepwiseWhileAlive()
    : ThreadSwitch(capture_stepwise) {}

std::size_t detail::subtrees_stepped_on_thread() { return subtrees_stepped; }

Result<Subtree> capture_subtree(Reader& reader, const Event& start) {
  const uint64_t base = reader.base_offset();
  if (start.kind == EventKind::kEmpty) return Subtree{start.raw, start.span()};
  if (start.kind == EventKind::kStart && !capture_stepwise) {
    if (const char* e = step_over_plain_subtree(reader, start)) {
      const size_t size = static_cast<size_t>(e - start.raw.data());
      return Subtree{std::string_view(start.raw.data(), size), {start.offset, start.offset + size}};
    }
  }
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
