// Pull tokenizer over UTF-8 part XML.
//
// Usage:
//   xml::Reader r(bytes);                       // bytes outlive r and its events
//   while (true) {
//     auto ev = r.next();                       // std::expected<Event, ReaderError>
//     if (!ev) return std::unexpected(OxmlError(ev.error()));
//     if (ev->kind == EventKind::kEof) break;
//     if (ev->kind == EventKind::kStart) {
//       StartTag tag = ev->tag();
//       for (Attributes it(tag);;) {           // lazy, raw value + offset
//         auto a = it.next();                   // expected<optional<Attribute>, AttrError>
//         ...
//       }
//       SubReader sub(r, *ev);                 // the element's content only
//     }
//   }
//
// Events are views into the input: nothing is copied or allocated per token.
// Text comes raw and untrimmed; "&name;" and "&#N;" come as separate kReference
// events. Decode values on demand with decode_attribute()/decode_text() (see
// decode.hh). No DTD is processed: a DOCTYPE is an event, nothing more.
// The reader checks that end tags name the element they close and refuses an
// end tag with no open element; end of input with elements still open is a
// plain kEof (depth() tells), so callers apply their own document rules.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/error.hh"
#include "xml/limits.hh"

namespace quarn::xml {

// Half-open byte range [start, end) of a payload.
struct ByteSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t size() const { return end - start; }
  bool operator==(const ByteSpan&) const = default;
};

enum class EventKind : uint8_t {
  kDecl,       // <?xml ...?>
  kDocType,    // <!DOCTYPE ...>
  kPi,         // <?target ...?>
  kComment,    // <!-- ... -->
  kStart,      // <name ...>
  kEmpty,      // <name .../>
  kEnd,        // </name>
  kText,       // raw character data between markup and references
  kCData,      // <![CDATA[ ... ]]>
  kReference,  // &name; or &#N; or &#xH;
  kEof,
};

enum class XmlVersion : uint8_t { k10, k11 };

class Attributes;

// One start or empty-element tag, viewed in place.
struct StartTag {
  std::string_view text;   // from "<" through ">" inclusive
  uint64_t offset = 0;     // offset of "<" in the payload
  uint32_t name_len = 0;
  bool empty = false;      // written as <name/>

  std::string_view name() const { return text.empty() ? text : text.substr(1, name_len); }
  // The bytes after "<" up to the closing ">" or "/>": name, attributes and
  // the white space between them, exactly as written.
  std::string_view content() const {
    const size_t trim = empty ? 3 : 2;
    return text.size() < trim ? std::string_view() : text.substr(1, text.size() - trim);
  }
  ByteSpan span() const { return {offset, offset + text.size()}; }
};

// Reads the first tag of `text` when it starts with a start or empty-element
// tag ("<" + name); nullopt otherwise. The tag must be closed by ">".
std::optional<StartTag> parse_start_tag(std::string_view text, uint64_t offset = 0);

struct Event {
  EventKind kind = EventKind::kEof;
  uint64_t offset = 0;       // offset of the first byte in the payload
  std::string_view raw;      // every byte of the event, delimiters included
  std::string_view content;  // between the delimiters (tag content, text,
                             // comment body, PI/declaration body, CDATA body,
                             // DOCTYPE body after the keyword, reference name)
  uint32_t name_len = 0;     // start/empty/end: qualified name; PI: target

  ByteSpan span() const { return {offset, offset + raw.size()}; }
  // Qualified name of a tag, target of a PI or declaration, name of a
  // reference ("amp", "#10", "#x1F").
  std::string_view name() const {
    if (kind == EventKind::kReference) return content;
    return content.substr(0, name_len);
  }
  // A start or empty-element tag: an element whose children may follow.
  bool is_element() const { return kind == EventKind::kStart || kind == EventKind::kEmpty; }
  // Only for kStart and kEmpty.
  StartTag tag() const { return StartTag{raw, offset, name_len, kind == EventKind::kEmpty}; }
};

struct ReaderOptions {
  bool check_comments = false;  // refuse "--" inside comments
  uint32_t max_depth = kMaxElementDepth;
  uint64_t base_offset = 0;     // added to every reported offset (reading a slice)
};

class Reader {
 public:
  explicit Reader(std::string_view input, ReaderOptions options = {});

  // The next event, kEof at the end (again on every later call). After an
  // error every later call returns the same error.
  [[nodiscard]] std::expected<Event, ReaderError> next();

  // Offset (payload coordinates) where the next event starts.
  uint64_t offset() const { return base_ + static_cast<uint64_t>(p_ - begin_); }
  // Number of open elements.
  size_t depth() const { return open_.size(); }
  std::string_view input() const { return {begin_, static_cast<size_t>(end_ - begin_)}; }
  uint64_t base_offset() const { return base_; }
  // Version named by the declaration, k10 when there is none.
  XmlVersion version() const { return version_; }

  // Moves past the next `bytes` bytes of input without making their events,
  // for a caller that has matched them byte for byte against a form this
  // reader reads without fault: whole elements, no comments, no references,
  // nesting `depth_within` levels below the current depth. False, and the
  // reader left as it was, when those levels would pass the depth limit, the
  // bytes run past the input, or the reader has already failed.
  [[nodiscard]] bool step_over_checked(size_t bytes, size_t depth_within) {
    if (error_ || bytes > static_cast<size_t>(end_ - p_) ||
        open_.size() + depth_within > options_.max_depth) {
      return false;
    }
    p_ += bytes;
    return true;
  }

 private:
  std::expected<Event, ReaderError> fail(ReaderErrorKind kind, const char* at,
                                         std::string detail = {});
  std::expected<Event, ReaderError> read_markup();
  std::expected<Event, ReaderError> read_reference();
  std::expected<Event, ReaderError> read_end_tag();
  std::expected<Event, ReaderError> read_bang();
  std::expected<Event, ReaderError> read_pi();
  Event make(EventKind kind, const char* start, const char* end, const char* cbegin,
             const char* cend, size_t name_len = 0);

  const char* begin_;
  const char* p_;
  const char* end_;
  uint64_t base_;
  ReaderOptions options_;
  XmlVersion version_ = XmlVersion::k10;
  std::vector<std::string_view> open_;
  std::unique_ptr<ReaderError> error_;
};

// The element whose start tag `start` was read from `reader`, through the
// end tag the reader has just read (a view of the reader's input).
[[nodiscard]] std::string_view consumed_element(const Reader& reader, const Event& start);

// Reads the content of the element whose start tag `start` the reader just
// returned, then stops after its end tag: next() yields the content's events
// and kEof once the end tag was consumed (or the input ended). For an empty
// element it yields kEof at once.
class SubReader {
 public:
  SubReader(Reader& reader, const Event& start);
  [[nodiscard]] std::expected<Event, ReaderError> next();
  // Consumes whatever is left of the element.
  [[nodiscard]] std::expected<void, ReaderError> skip();
  // The element's end tag was read (false when the input ended first).
  bool closed() const { return closed_; }
  // Offset just past the element (valid once next() returned kEof).
  uint64_t end_offset() const { return end_offset_; }

 private:
  Reader& reader_;
  size_t depth_;
  bool done_;
  bool closed_;
  uint64_t end_offset_;
};

// One attribute of a tag, viewed in place.
struct Attribute {
  std::string_view name;       // qualified name as written
  std::string_view raw_value;  // between the quotes, undecoded
  uint64_t name_pos = 0;       // position in the tag ("<" = 0)
  uint64_t value_pos = 0;      // position of the value's first byte in the tag
  uint64_t value_offset = 0;   // same, in payload coordinates
  char quote = '"';
  ByteSpan value_span() const { return {value_offset, value_offset + raw_value.size()}; }
};

// Walks a tag's attributes in document order. With `check_duplicates` a name
// written twice stops the walk with kDuplicated.
class Attributes {
 public:
  explicit Attributes(const StartTag& tag, bool check_duplicates = true);
  ~Attributes();
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  // The next attribute, nullopt after the last one, or the syntax error
  // (after which the walk is over).
  [[nodiscard]] std::expected<std::optional<Attribute>, AttrError> next();

 private:
  std::expected<void, AttrError> note(std::string_view name, uint64_t pos);

  StartTag tag_;
  size_t i_;      // index into tag_.text
  size_t limit_;  // end of the content in tag_.text
  bool check_;
  bool done_ = false;
  uint32_t count_ = 0;
  // Names seen so far; left uninitialised, only [0, count_) is read.
  struct Seen {
    const char* name;
    uint32_t size;
    uint32_t pos;
  };
  Seen seen_[kLinearDuplicateCheck];
  std::unique_ptr<std::unordered_map<std::string_view, uint64_t>> many_;
};

}  // namespace quarn::xml
