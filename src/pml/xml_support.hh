#pragma once
// The thin reading layer the transition, timing and comment readers stand
// on: an event reader over one element's bytes that reports every event with
// its byte span, namespace scopes, attribute collection and subtree capture.
// Captured subtrees are raw slices of the input (never re-serialised), so
// any span a later edit splices is exact.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/error.hh"
#include "xml/namespace_scope.hh"

namespace quarn::pml {

using Error = xml::OxmlError;
template <class T>
using Result = std::expected<T, Error>;

// Attributes of one tag in document order: (name as written, value). Not
// xml::AttributePairs: the readers here compare and copy plain pairs, and
// their values are read by their own rules (collect_attributes below).
using AttributePairs = std::vector<std::pair<std::string, std::string>>;

// The value of the first attribute named exactly `name`, or nullptr.
[[nodiscard]] const std::string* find_attribute(const AttributePairs& attrs,
                                                std::string_view name);

// Text after the last colon of a qualified name (the whole name without).
// Not xml::local_name, which cuts at the first colon: the two differ only for
// names with more than one colon, and these readers have always matched such
// a name by its last part.
[[nodiscard]] std::string_view local_name(std::string_view qname);

// A start or empty-element tag as it stands in the input.
struct Tag {
  std::string_view qname;
  std::string_view raw;  // "<" through ">" (or "/>")
  bool empty = false;
  std::size_t begin = 0;  // offset of "<" in the reader's input
  std::size_t end = 0;    // one past ">"
};

// Attributes with references resolved and every TAB, LF and CR (also from
// character references) read as a space; repeated or malformed attributes
// fail with XmlAttr. Unlike xml::collect_attributes, which keeps characters
// written as references: timing and transition values compare the way their
// text looks.
[[nodiscard]] Result<AttributePairs> collect_attributes(const Tag& tag);

// As collect_attributes, but character references to TAB, LF and CR keep
// their character: for modelled values that are written back, so a rewrite
// keeps them.
[[nodiscard]] Result<AttributePairs> collect_attributes_exact(const Tag& tag);

// Scopes are the XML layer's (frames shared by reference count, so copying
// one per child is cheap).
using xml::NamespaceScope;
using xml::new_namespace_scope;
using xml::resolve_attribute_namespace;
using xml::resolve_element_namespace;

using NamespaceBindings = std::vector<std::pair<std::string, std::string>>;

// The scope an element and its children see: `parent` with the tag's own
// xmlns declarations applied in attribute order.
[[nodiscard]] Result<NamespaceScope> child_namespace_scope(
    const NamespaceScope& parent, const Tag& tag);
// Prefixed bindings sorted by prefix, then the default namespace as the
// pair with the empty prefix.
[[nodiscard]] NamespaceBindings snapshot_namespace_scope(
    const NamespaceScope& scope);
// True when `qname` resolves in `scope` to exactly `ns`.
[[nodiscard]] bool element_in_namespace(const NamespaceScope& scope,
                                        std::string_view qname,
                                        std::string_view ns);

enum class EventKind : std::uint8_t {
  Start,
  Empty,
  End,
  Text,
  CData,
  Comment,
  ProcessingInstruction,
  Declaration,
  Doctype,
  Reference,
  Eof,
};

struct Event {
  EventKind kind = EventKind::Eof;
  Tag tag;                // Start and Empty
  std::string_view name;  // End: the qualified name
  std::string_view raw;   // the event's bytes as written
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Pull reader over one fragment. Unlike a document parser it reports the
// end of input as an Eof event even with elements open, so readers can name
// what was left unclosed; malformed markup is an Xml error.
class EventReader {
 public:
  explicit EventReader(std::string_view input);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  [[nodiscard]] Result<Event> next();
  // After a Start event: consumes the element's content and end tag, and
  // returns the whole element as a raw slice of the input. The end of input
  // ends the capture with what stands up to it. After any other event: that
  // event's bytes (for an Empty event, the element whole).
  [[nodiscard]] Result<std::string_view> capture(const Event& start);
  // After the Start event `start`, the last one read: moves past the next
  // `content` bytes, which the caller has matched against empty-element
  // tags the reader reads without fault, and reads the end tag after them,
  // which must be written "</qname>" with the start tag's name. Gives the
  // whole element as a slice of the input, as capture() would; nullopt, the
  // reader as it was, when any of that does not hold.
  [[nodiscard]] std::optional<std::string_view> step_over_empty_children(const Event& start,
                                                                        std::size_t content);
  // Byte offset just past the last event read.
  [[nodiscard]] std::size_t position() const;
  [[nodiscard]] std::string_view input() const { return input_; }

 private:
  struct Impl;
  std::string_view input_;
  std::unique_ptr<Impl> impl_;
};

// The first start or empty-element tag of a reader's input (Eof when none).
[[nodiscard]] Result<Event> first_element(EventReader& reader);

// A child element met while walking its parent: its own scope and its whole
// bytes (a raw slice of the input).
struct CapturedChild {
  NamespaceScope scope;
  std::string_view bytes;
};
// After a Start or Empty `event` read from `reader`: the element's scope
// within `parent`, then its bytes, consuming its content and end tag.
[[nodiscard]] Result<CapturedChild> capture_child(EventReader& reader,
                                                  const Event& event,
                                                  const NamespaceScope& parent);

// Length of the Unicode white-space character at `i` (0 when none).
[[nodiscard]] std::size_t unicode_white_space_length(std::string_view text,
                                                     std::size_t i);
// `text` without Unicode white space at either end.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view text);

// Decoded character data of a Text, CData or Reference event; references
// the reader cannot resolve are kept as written. Bad UTF-8 fails. Not
// xml::append_event_text: that one fails on an unknown reference and folds
// line ends inside CDATA, where these readers keep the text as written.
[[nodiscard]] Result<std::string> decode_text(const Event& event);

}  // namespace quarn::pml
