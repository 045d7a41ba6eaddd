/*
 * Adapts the XML layer's tokenizer, decoder and namespace functions to the plain types the readers
 * here use. EventReader pulls events from one fragment and turns each into an Event with byte
 * offsets, and capture extends a start event to its whole element. Tags taken from those events
 * are turned back into the XML layer's form whenever attributes or namespace scopes are needed.
 * Tags, events and captures are views of the input, so the input must outlive them, while
 * collected attributes and decoded text are copies.
 */
#include "pml/xml_support.hh"

#include <algorithm>

#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {
namespace {

// The switch has no default, so a compiler can warn when a new kind is left out. A value outside
// the enumeration reads as Eof, which ends a reader's loop.
EventKind convert(xml::EventKind kind) {
  switch (kind) {
    case xml::EventKind::kDecl: return EventKind::Declaration;
    case xml::EventKind::kDocType: return EventKind::Doctype;
    case xml::EventKind::kPi: return EventKind::ProcessingInstruction;
    case xml::EventKind::kComment: return EventKind::Comment;
    case xml::EventKind::kStart: return EventKind::Start;
    case xml::EventKind::kEmpty: return EventKind::Empty;
    case xml::EventKind::kEnd: return EventKind::End;
    case xml::EventKind::kText: return EventKind::Text;
    case xml::EventKind::kCData: return EventKind::CData;
    case xml::EventKind::kReference: return EventKind::Reference;
    case xml::EventKind::kEof: return EventKind::Eof;
  }
  return EventKind::Eof;
}

xml::StartTag to_start_tag(const Tag& tag) {
  return xml::StartTag{tag.raw, tag.begin,
                       static_cast<std::uint32_t>(tag.qname.size()), tag.empty};
}

// Walks the tag's attributes until the walker gives an empty result. The first bad name, value or
// attribute fails the whole collection, so a caller never sees a partial list.
Result<AttributePairs> collect(const Tag& tag, bool exact) {
  AttributePairs out;
  xml::Attributes walk(to_start_tag(tag));
  std::string scratch;
  for (;;) {
    auto attr = walk.next();
    if (!attr) return std::unexpected(Error(attr.error()));
    if (!*attr) break;
    if (auto utf8 = xml::check_utf8((*attr)->name); !utf8) {
      return std::unexpected(Error(utf8.error()));
    }
    auto value = xml::decode_attribute((*attr)->raw_value, scratch);
    if (!value) return std::unexpected(Error(value.error()));
    // Copied at once, because the decoded value may be a view of `scratch`, which the next pass
    // reuses.
    std::string text(*value);
    if (!exact) {
      // Character references to TAB, LF and CR read as spaces too, so
      // every value compares the way its text looks.
      for (char& c : text) {
        // Changing single bytes is sound in UTF-8, where a byte below 0x80 is never part of a
        // longer character.
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      }
    }
    out.emplace_back(std::string((*attr)->name), std::move(text));
  }
  return out;
}

}  // namespace

// Gives a length in bytes, not characters. `i` must be less than the size of `s`, since the byte
// there is read without a check.
std::size_t unicode_white_space_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // substr shortens itself at the end of the text, so a sequence cut off there compares unequal
  // and is not read past.
  auto starts = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") ||
      starts("\xE2\x80\xA9") || starts("\xE2\x80\xAF") ||
      starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
    return 3;
  }
  // Covers the run of spaces that differ only in their third byte: E2 80 83 (U+2003) gives 3,
  // while E2 80 8B (U+200B) falls outside the range and gives 0.
  if (s.substr(i, 2) == "\xE2\x80" && i + 2 < s.size()) {
    const auto t = static_cast<unsigned char>(s[i + 2]);
    if (t >= 0x80 && t <= 0x8A) return 3;  // U+2000 to U+200A
  }
  return 0;
}

// Both ends are found by scanning forward, as a character's length is known from its first byte.
// For " a b " `begin` becomes 1, `end` moves to 2 after the "a" and to 4 after the "b", and the
// last space leaves it there, giving "a b". Text that is all white space leaves both equal, and
// the result is empty.
std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = unicode_white_space_length(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    const std::size_t n = unicode_white_space_length(text, i);
    if (n == 0) {
      // Steps one byte even inside a longer character. That is harmless in valid UTF-8, as a
      // continuation byte cannot begin any of the white-space sequences.
      ++i;
      end = i;
    } else {
      i += n;
    }
  }
  return text.substr(begin, end - begin);
}

// The pointer refers into `attrs` and is good only until that vector is changed or destroyed.
const std::string* find_attribute(const AttributePairs& attrs,
                                  std::string_view name) {
  for (const auto& pair : attrs) {
    if (pair.first == name) return &pair.second;
  }
  return nullptr;
}

// "a:b:c" gives "c", and a name ending in a colon gives an empty view. The result points into
// `qname`.
std::string_view local_name(std::string_view qname) {
  // Asked of every element a reader meets: a plain walk back from the end,
  // with no bounds-checked substr to call.
  for (std::size_t i = qname.size(); i > 0; --i)
    if (qname[i - 1] == ':') return std::string_view(qname.data() + i, qname.size() - i);
  return qname;
}

Result<AttributePairs> collect_attributes(const Tag& tag) {
  return collect(tag, false);
}

Result<AttributePairs> collect_attributes_exact(const Tag& tag) {
  return collect(tag, true);
}

Result<NamespaceScope> child_namespace_scope(const NamespaceScope& parent,
                                             const Tag& tag) {
  return xml::child_namespace_scope(parent, to_start_tag(tag));
}

// A name that cannot be resolved, such as one with an undeclared prefix, counts as not being in
// the namespace; the error is not passed on.
bool element_in_namespace(const NamespaceScope& scope, std::string_view qname,
                          std::string_view ns) {
  auto resolved = resolve_element_namespace(scope, qname);
  return resolved && *resolved == ns;
}

NamespaceBindings snapshot_namespace_scope(const NamespaceScope& scope) {
  // The scope's bindings come sorted by prefix, so a default namespace comes
  // first: it is moved to the end in place rather than copied.
  NamespaceBindings out = scope.bindings();
  // With bindings for "", "a" and "p" the order becomes "a", "p", "". Rotating keeps the prefixed
  // ones sorted.
  if (!out.empty() && out.front().first.empty()) std::rotate(out.begin(), out.begin() + 1, out.end());
  return out;
}

// Keeps the tokenizer's type out of the header.
struct EventReader::Impl {
  explicit Impl(std::string_view input) : reader(input) {}
  xml::Reader reader;
};

EventReader::EventReader(std::string_view input)
    : input_(input), impl_(std::make_unique<Impl>(input)) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
EventReader::~EventReader() = default;

Result<Event> EventReader::next() {
  auto raw = impl_->reader.next();
  if (!raw) return std::unexpected(Error(raw.error()));
  // Starts with default fields: `tag` is filled only for Start and Empty, and `name` only for End,
  // so callers must check the kind before using either.
  Event event;
  event.kind = convert(raw->kind);
  event.raw = raw->raw;
  event.begin = static_cast<std::size_t>(raw->offset);
  event.end = static_cast<std::size_t>(raw->span().end);
  if (event.kind == EventKind::Start || event.kind == EventKind::Empty) {
    event.tag = Tag{raw->name(), raw->raw, event.kind == EventKind::Empty,
                    event.begin, event.end};
  } else if (event.kind == EventKind::End) {
    event.name = raw->name();
  }
  return event;
}

// `start` must be the event just read: the skip runs from the reader's current position, while the
// slice begins at the event's offset. Other kinds return their own bytes and leave the reader
// where it is.
Result<std::string_view> EventReader::capture(const Event& start) {
  if (start.kind != EventKind::Start) return start.raw;
  // Re-create the tokenizer's view of the start event for its sub-reader.
  xml::Event raw;
  raw.kind = xml::EventKind::kStart;
  raw.offset = start.begin;
  raw.raw = start.raw;
  raw.name_len = static_cast<std::uint32_t>(start.tag.qname.size());
  xml::SubReader sub(impl_->reader, raw);
  if (auto skipped = sub.skip(); !skipped) {
    return std::unexpected(Error(skipped.error()));
  }
  // After the skip the reader stands just past the end tag, so its offset closes the slice.
  const std::size_t end = static_cast<std::size_t>(impl_->reader.offset());
  return input_.substr(start.begin, end - start.begin);
}

std::optional<std::string_view> EventReader::step_over_empty_children(const Event& start,
                                                                      std::size_t content) {
  // `start.end` is compared with the input size before the subtraction, which would otherwise wrap
  // around for unsigned values.
  if (start.kind != EventKind::Start || position() != start.end || start.end > input_.size() ||
      content > input_.size() - start.end) {
    return std::nullopt;
  }
  // The end tag in the one form the reader matches against its innermost
  // open element at once, so reading it cannot fail.
  const std::string_view qname = start.tag.qname;
  const std::string_view tail = input_.substr(start.end + content);
  // An end tag is the name plus three bytes: for "p:sp" the tail needs at least 7, with ">" at
  // index 6. Testing the size first keeps that index within the tail.
  if (tail.size() < qname.size() + 3 || !tail.starts_with("</") ||
      tail.substr(2, qname.size()) != qname || tail[2 + qname.size()] != '>') {
    return std::nullopt;
  }
  // Empty elements open no level.
  if (!impl_->reader.step_over_checked(content, 0)) return std::nullopt;
  auto end = impl_->reader.next();
  if (!end || end->kind != xml::EventKind::kEnd) return std::nullopt;
  // For `<p:sp>` at offsets 10 to 16 with 20 bytes of content, the length is 16 + 20 + 4 + 3 - 10
  // = 33, that is 6 for the start tag, 20 of content and 7 for the end tag.
  return input_.substr(start.begin, start.end + content + qname.size() + 3 - start.begin);
}

std::size_t EventReader::position() const {
  return static_cast<std::size_t>(impl_->reader.offset());
}

// Passes over declarations, comments, text and end tags. An error is returned as it comes, and
// callers must test for Eof before using the tag.
Result<Event> first_element(EventReader& reader) {
  for (;;) {
    auto event = reader.next();
    if (!event) return event;
    if (event->kind == EventKind::Start || event->kind == EventKind::Empty ||
        event->kind == EventKind::Eof) {
      return event;
    }
  }
}

// The scope is worked out before the capture, so when a bad declaration fails it the reader has
// not moved into the element.
Result<CapturedChild> capture_child(EventReader& reader, const Event& event,
                                    const NamespaceScope& parent) {
  auto scope = child_namespace_scope(parent, event.tag);
  if (!scope) return std::unexpected(scope.error());
  auto bytes = reader.capture(event);
  if (!bytes) return std::unexpected(bytes.error());
  return CapturedChild{std::move(*scope), *bytes};
}

Result<std::string> decode_text(const Event& event) {
  std::string scratch;
  switch (event.kind) {
    case EventKind::Text: {
      auto text = xml::decode_text(event.raw, scratch);
      if (!text) return std::unexpected(Error(text.error()));
      return std::string(*text);
    }
    case EventKind::CData: {
      // "<![CDATA[" ... "]]>"
      std::string_view body = event.raw;
      // The opening mark takes 9 bytes and the closing one 3. For "<![CDATA[ab]]>", 14 bytes long,
      // this keeps 2 bytes from offset 9. A shorter event skips the cut, since the length would
      // wrap around.
      if (body.size() >= 12) body = body.substr(9, body.size() - 12);
      if (auto utf8 = xml::check_utf8(body); !utf8) {
        return std::unexpected(Error(utf8.error()));
      }
      return std::string(body);
    }
    case EventKind::Reference: {
      std::string_view name = event.raw;
      // Drops the "&" and the ";", so "&amp;" becomes "amp".
      if (name.size() >= 2) name = name.substr(1, name.size() - 2);
      if (auto appended = xml::append_reference(name, scratch); !appended) {
        return std::string(event.raw);  // kept as written
      }
      return scratch;
    }
    default:
      // Comments, tags and other events carry no character data, so they give an empty string and
      // no error.
      return std::string{};
  }
}

}  // namespace quarn::pml
