/*
 * Splits XML held in memory into events that are views of the input, and walks the attributes of a
 * tag. Reader::next() looks at the byte under the cursor and hands "<" and "&" to the read_
 * methods, which move the cursor only once a whole token is recognised. Start tags push their name
 * on a stack that end tags must match, and the stack's depth tells SubReader when its element has
 * ended. The first failure is stored and repeated by every later Reader::next(). Attribute syntax
 * is checked only when Attributes walks a StartTag.
 */
#include "xml/tokenizer.hh"

#include <cctype>
#include <cstring>

#include "xml/chars.hh"
#include "xml/encoding.hh"

namespace quarn::xml {

using detail::is;
using detail::kClass;
using detail::scan_until;
using detail::skip_space;

namespace {

const char* find2(const char* p, const char* end, char a, char b) {
  // First position of the two-byte sequence a b in [p, end), or end.
  while (p + 1 < end) {
    // The search stops one byte short of the end so that p[1] can be read; a lone first byte at
    // the very end is no match.
    const void* hit = std::memchr(p, a, static_cast<size_t>(end - p - 1));
    if (!hit) return end;
    p = static_cast<const char*>(hit);
    if (p[1] == b) return p;
    ++p;
  }
  return end;
}

// Like find2 for three bytes: `end` means not found, which no match can be confused with, since a
// match needs three bytes before it.
const char* find3(const char* p, const char* end, char a, char b, char c) {
  while (end - p >= 3) {
    const void* hit = std::memchr(p, a, static_cast<size_t>(end - p - 2));
    if (!hit) return end;
    p = static_cast<const char*>(hit);
    if (p[1] == b && p[2] == c) return p;
    // Moves on one byte, not three, since matches may overlap a failed try: in "--->" the try at 0
    // fails and the one at 1 succeeds.
    ++p;
  }
  return end;
}

bool starts(const char* p, const char* end, std::string_view s) {
  return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// a[0, len) == b[0, len), for b before a in an input that may be read up
// to `limit`.
inline bool same_bytes(const char* a, const char* b, size_t len, const char* limit) {
#if defined(__SSE2__)
  // The load reads 16 bytes whatever `len` is. As b lies before a, room for 16 bytes at a means
  // room at b too.
  if (len <= 16 && limit - a >= 16) {
    const uint32_t m = detail::sse::bits(
        _mm_cmpeq_epi8(detail::sse::load(a), detail::sse::load(b)));
    // Only the low `len` bits count: for len 5 the mask is 0x1f, so differences in the 11 bytes
    // after the name are ignored.
    return (~m & ((1u << len) - 1)) == 0;
  }
#endif
  return std::memcmp(a, b, len) == 0;
}

// An event over [start, end) with content [cbegin, cend); inlined into the
// hot paths so the event is built in the caller's return slot.
[[gnu::always_inline]] inline Event event_at(EventKind kind, uint64_t offset, const char* start,
                                             const char* end, const char* cbegin,
                                             const char* cend, size_t name_len) {
  // Leaves the cursor alone: callers that do not go through make() must set p_ themselves.
  Event e;
  e.kind = kind;
  e.offset = offset;
  e.raw = std::string_view(start, static_cast<size_t>(end - start));
  e.content = std::string_view(cbegin, static_cast<size_t>(cend - cbegin));
  e.name_len = static_cast<uint32_t>(name_len);
  return e;
}

}  // namespace

// Works without a Reader, so nothing is pushed on a stack and no end tag is looked for. Bytes
// after the closing ">" are ignored.
std::optional<StartTag> parse_start_tag(std::string_view text, uint64_t offset) {
  if (text.size() < 2 || text[0] != '<') return std::nullopt;
  const char* b = text.data();
  const char* end = b + text.size();
  const char* n = detail::scan_name(b + 1, end);
  if (n == b + 1 || b[1] == '/' || b[1] == '!' || b[1] == '?') return std::nullopt;
  const char* gt = detail::tag_close(n, end);
  if (!gt) return std::nullopt;
  StartTag t;
  t.text = std::string_view(b, static_cast<size_t>(gt - b + 1));
  t.offset = offset;
  t.name_len = static_cast<uint32_t>(n - b - 1);
  // The slash must lie at or after the name's end, so a byte of the name is never taken for the
  // empty mark. In "<a/>" n and gt - 1 are both 2, which passes.
  t.empty = gt[-1] == '/' && gt - 1 >= n;
  return t;
}

// Both checks need base_offset 0, because a slice from further on does not begin the payload.
// After a byte-order mark the first event has offset 3, while input() still includes the mark.
Reader::Reader(std::string_view input, ReaderOptions options)
    : begin_(input.data()),
      p_(input.data()),
      end_(input.data() + input.size()),
      base_(options.base_offset),
      options_(options) {
  // A leading byte-order mark is no event but still counts in offsets.
  if (options.base_offset == 0 && input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF")
    p_ += 3;
  // UTF-16 would read as markup of odd bytes; say what it is instead.
  if (options.base_offset == 0) {
    // Stored rather than thrown, so the caller gets it from the first next().
    if (auto refusal = utf16_refusal(input)) error_ = std::make_unique<ReaderError>(std::move(*refusal));
  }
}

// Keeps the error and returns a copy. The cursor and the open elements stay as they were before
// the failed token, so offset() still tells where it starts.
std::expected<Event, ReaderError> Reader::fail(ReaderErrorKind kind, const char* at,
                                               std::string detail) {
  error_ = std::make_unique<ReaderError>(
      ReaderError{kind, base_ + static_cast<uint64_t>(at - begin_), std::move(detail)});
  return std::unexpected(*error_);
}

// Commits the token: the cursor moves to `end`, so call it only when nothing more can fail.
Event Reader::make(EventKind kind, const char* start, const char* end, const char* cbegin,
                   const char* cend, size_t name_len) {
  p_ = end;
  return event_at(kind, base_ + static_cast<uint64_t>(start - begin_), start, end, cbegin, cend,
                  name_len);
}

// Kept out of next() so that its hot paths need no saved registers.
[[gnu::noinline, gnu::cold]] static std::expected<Event, ReaderError> again(const ReaderError& error) {
  return std::unexpected(error);
}

// The stored error is tested before the end of input, so a failed reader never reports kEof.
std::expected<Event, ReaderError> Reader::next() {
  if (error_) return again(*error_);
  if (p_ >= end_) {
    Event e;
    e.kind = EventKind::kEof;
    e.offset = offset();
    e.raw = e.content = std::string_view(end_, 0);
    return e;
  }
  char c = *p_;
  if (c == '<') return read_markup();
  if (c == '&') return read_reference();
  const char* s = p_;
  // The first byte is known to be neither "<" nor "&", so the scan starts after it and a text
  // event holds at least one byte.
  const char* t = detail::scan_text(s + 1, end_);
  p_ = t;
  return event_at(EventKind::kText, base_ + static_cast<uint64_t>(s - begin_), s, t, s, t, 0);
}

std::expected<Event, ReaderError> Reader::read_reference() {
  const char* s = p_;
  const char* q = s + 1;
  // Checks the form only and decodes nothing. "&#x1F;" gives the content "#x1F"; an upper-case "X"
  // is not taken as the hex mark, so "&#X1F;" has no digits and is malformed.
  if (q < end_ && *q == '#') {
    ++q;
    bool hex = q < end_ && *q == 'x';
    if (hex) ++q;
    const char* d = q;
    while (q < end_ && (hex ? std::isxdigit(static_cast<unsigned char>(*q))
                            : (*q >= '0' && *q <= '9')))
      ++q;
    // The end of input is tested first, both to keep *q readable and so that "&#12" cut short is
    // unclosed, while "&#;" and "&#1a;" are malformed.
    if (q == end_) return fail(ReaderErrorKind::kUnclosedReference, s);
    if (q == d || *q != ';') return fail(ReaderErrorKind::kMalformedCharReference, s);
    return make(EventKind::kReference, s, q + 1, s + 1, q);
  }
  // An empty name, as in "&;", counts as unclosed too.
  const char* t = scan_until(q, end_, detail::kRefName);
  if (t == end_ || *t != ';' || t == q) return fail(ReaderErrorKind::kUnclosedReference, s);
  return make(EventKind::kReference, s, t + 1, q, t);
}

std::expected<Event, ReaderError> Reader::read_markup() {
  const char* s = p_;
  if (end_ - s < 2) return fail(ReaderErrorKind::kUnclosedTag, s);
  char c = s[1];
  if (c == '/') {
    // The common end tag "</name>" closing the open element: its name holds
    // no byte that ends a name (it was read as one), so the name read here
    // would end at the ">" and match; anything else takes the full road.
    if (!open_.empty()) {
      const std::string_view open = open_.back();
      const char* n = s + 2 + open.size();
      // The length test comes first because it makes *n readable: with "row" open, n is s + 5 and
      // six bytes must remain.
      if (static_cast<size_t>(end_ - s) > 2 + open.size() && *n == '>' &&
          same_bytes(s + 2, open.data(), open.size(), end_)) {
        // `open` is a copy of the view and points into the input, so its size is still good after
        // the pop.
        open_.pop_back();
        p_ = n + 1;
        return event_at(EventKind::kEnd, base_ + static_cast<uint64_t>(s - begin_), s, n + 1,
                        s + 2, n, open.size());
      }
    }
    return read_end_tag();
  }
  if (c == '!') return read_bang();
  if (c == '?') return read_pi();
  const char* n = detail::scan_name(s + 1, end_);
  if (n == s + 1) {
    if (n == end_) return fail(ReaderErrorKind::kUnclosedTag, s);
    return fail(ReaderErrorKind::kTagWithoutName, s);
  }
  const char* gt = detail::tag_close(n, end_);
  if (!gt) return fail(ReaderErrorKind::kUnclosedTag, s);
  size_t name_len = static_cast<size_t>(n - s - 1);
  bool empty = gt[-1] == '/' && gt - 1 >= n;
  const uint64_t at = base_ + static_cast<uint64_t>(s - begin_);
  if (empty) {
    p_ = gt + 1;
    // An empty element is never pushed, so it gets no kEnd event and leaves depth() unchanged. Its
    // content stops before the slash.
    return event_at(EventKind::kEmpty, at, s, gt + 1, s + 1, gt - 1, name_len);
  }
  // Tested before the push, so exactly max_depth elements may be open. With a limit of 2 a third
  // nested start tag fails, but an empty element there passes.
  if (open_.size() >= options_.max_depth)
    return fail(ReaderErrorKind::kDepthLimit, s,
                "more than " + std::to_string(options_.max_depth) + " levels");
  // Most readers read a fragment a few levels deep: room for those at the
  // first start tag, rather than an allocation per doubling.
  if (open_.capacity() == 0) open_.reserve(16);
  // The name is a view into the input, which must therefore outlive the reader.
  open_.emplace_back(s + 1, name_len);
  p_ = gt + 1;
  return event_at(EventKind::kStart, at, s, gt + 1, s + 1, gt, name_len);
}

// Takes the end tags the short road in read_markup() leaves: those with white space before ">",
// such as "</a >", and the faulty ones. The stack is popped only after every check has passed.
std::expected<Event, ReaderError> Reader::read_end_tag() {
  const char* s = p_;
  const char* n = detail::scan_name(s + 2, end_);
  if (n == s + 2) {
    if (n == end_) return fail(ReaderErrorKind::kUnclosedEndTag, s);
    return fail(ReaderErrorKind::kTagWithoutName, s);
  }
  const char* q = skip_space(n, end_);
  if (q == end_ || *q != '>') return fail(ReaderErrorKind::kUnclosedEndTag, s);
  std::string_view name(s + 2, static_cast<size_t>(n - s - 2));
  // Names are not checked as UTF-8 here; the texts that quote them must be.
  if (open_.empty())
    return fail(ReaderErrorKind::kUnmatchedEndTag, s, "</" + lossy_utf8(name) + ">");
  if (open_.back() != name)
    return fail(ReaderErrorKind::kEndTagMismatch, s,
                "expected </" + lossy_utf8(open_.back()) + ">, found </" + lossy_utf8(name) + ">");
  open_.pop_back();
  return make(EventKind::kEnd, s, q + 1, s + 2, n, name.size());
}

std::expected<Event, ReaderError> Reader::read_bang() {
  const char* s = p_;
  if (starts(s, end_, "<!--")) {
    // The search starts after the opening "<!--", so its hyphens cannot serve in the closing
    // "-->": "<!-->" is unclosed.
    const char* e = find3(s + 4, end_, '-', '-', '>');
    if (e == end_) return fail(ReaderErrorKind::kUnclosedComment, s);
    if (options_.check_comments) {
      const char* dd = find2(s + 4, e, '-', '-');
      // The second test catches "<!--a--->", whose body "a-" holds no pair but ends in a hyphen.
      // The e > s + 4 guard keeps the opener's own hyphen out of it when the body is empty.
      if (dd != e || (e > s + 4 && e[-1] == '-'))
        return fail(ReaderErrorKind::kDoubleHyphenInComment, s);
    }
    return make(EventKind::kComment, s, e + 3, s + 4, e);
  }
  if (starts(s, end_, "<![CDATA[")) {
    // The first "]]>" ends the section, so "<![CDATA[]]]>" has the body "]".
    const char* e = find3(s + 9, end_, ']', ']', '>');
    if (e == end_) return fail(ReaderErrorKind::kUnclosedCdata, s);
    return make(EventKind::kCData, s, e + 3, s + 9, e);
  }
  if (starts(s, end_, "<!DOCTYPE")) {
    const char* q = s + 9;
    const char* name = skip_space(q, end_);
    if (name == end_) return fail(ReaderErrorKind::kUnclosedDoctype, s);
    // White space after the keyword is required: in "<!DOCTYPEhtml>" name equals q and the name
    // counts as missing.
    if (name == q || is(*name, detail::kStopTagName) || *name == '[')
      return fail(ReaderErrorKind::kDoctypeWithoutName, s);
    // Skip to the closing ">" outside quotes and outside the internal subset;
    // nothing inside is interpreted.
    int bracket = 0;
    for (q = name; q < end_; ++q) {
      char c = *q;
      if (bracket && c == '<' && starts(q, end_, "<!--")) {
        // A comment in the internal subset may hold brackets and quotes.
        const char* e = find3(q + 4, end_, '-', '-', '>');
        if (e == end_) break;
        // Stops on the ">" of the comment; the loop's ++q then steps past it.
        q = e + 2;
      } else if (c == '"' || c == '\'') {
        // Jumps to the matching quote, so a ">" or bracket inside a literal ends nothing. Without
        // a matching quote the DOCTYPE is unclosed.
        const void* e = std::memchr(q + 1, c, static_cast<size_t>(end_ - q - 1));
        if (!e) break;
        q = static_cast<const char*>(e);
      } else if (c == '[') {
        bracket = 1;
      } else if (c == ']') {
        bracket = 0;
      } else if (c == '>' && bracket == 0) {
        // The content starts right after the keyword and so keeps the white space: " html" for
        // "<!DOCTYPE html>".
        return make(EventKind::kDocType, s, q + 1, s + 9, q);
      }
    }
    return fail(ReaderErrorKind::kUnclosedDoctype, s);
  }
  return fail(ReaderErrorKind::kMalformedMarkup, s);
}

std::expected<Event, ReaderError> Reader::read_pi() {
  const char* s = p_;
  const char* t = s + 2;
  // The target ends at white space or "?>".
  const char* te = t;
  // A "?" not followed by ">" belongs to the target, so "<?a?b?>" has the target "a?b".
  while (te < end_ && !is(*te, detail::kSpace) && !(*te == '?' && te + 1 < end_ && te[1] == '>'))
    ++te;
  // The length is compared as well, so "xml-stylesheet" stays an ordinary processing instruction.
  bool decl = te - t == 3 && std::memcmp(t, "xml", 3) == 0;
  // Starts at the target's end, not after it, so that "<?x?>" finds its closer at once.
  const char* e = find2(te, end_, '?', '>');
  if (e == end_)
    return fail(decl ? ReaderErrorKind::kUnclosedDeclaration : ReaderErrorKind::kUnclosedPi, s);
  if (!decl) return make(EventKind::kPi, s, e + 2, s + 2, e, static_cast<size_t>(te - t));
  // The declaration's first pseudo-attribute must be version="1.0" or "1.1".
  const char* q = skip_space(te, e);
  if (q == te && q != e) return fail(ReaderErrorKind::kMalformedDeclaration, s);
  // From here every search is bounded by e, so nothing past "?>" is read. "<?xml?>" has q equal to
  // e and fails here.
  if (!starts(q, e, "version")) return fail(ReaderErrorKind::kDeclarationWithoutVersion, s);
  q = skip_space(q + 7, e);
  if (q == e || *q != '=') return fail(ReaderErrorKind::kMalformedDeclaration, s);
  q = skip_space(q + 1, e);
  if (q == e || (*q != '"' && *q != '\'')) return fail(ReaderErrorKind::kMalformedDeclaration, s);
  // The value must close with the quote that opened it, before "?>".
  const void* close = std::memchr(q + 1, *q, static_cast<size_t>(e - q - 1));
  if (!close) return fail(ReaderErrorKind::kMalformedDeclaration, s);
  std::string_view v(q + 1, static_cast<size_t>(static_cast<const char*>(close) - q - 1));
  // Only this value is interpreted; whatever follows it reaches the caller unparsed in the event's
  // content.
  if (v == "1.0") {
    version_ = XmlVersion::k10;
  } else if (v == "1.1") {
    version_ = XmlVersion::k11;
  } else {
    return fail(ReaderErrorKind::kUnknownVersion, s, lossy_utf8(v));
  }
  return make(EventKind::kDecl, s, e + 2, s + 2, e, 3);
}

// Call it right after the end tag was read, with a start event of the same reader. Offsets include
// the base, which must come off before indexing the input: with base 100, a start at 110 and the
// reader at 130, this is substr(10, 20).
std::string_view consumed_element(const Reader& reader, const Event& start) {
  std::string_view input = reader.input();
  const auto from = static_cast<size_t>(start.offset - reader.base_offset());
  const auto to = static_cast<size_t>(reader.offset() - reader.base_offset());
  return input.substr(from, to - from);
}

// Build it before reading on: the depth is taken with the element itself already on the stack. An
// empty element is done and closed from the outset, with its end offset known.
SubReader::SubReader(Reader& reader, const Event& start)
    : reader_(reader),
      depth_(reader.depth()),
      done_(start.kind != EventKind::kStart),
      closed_(start.kind == EventKind::kEmpty),
      end_offset_(start.kind == EventKind::kStart ? 0 : start.span().end) {}

std::expected<Event, ReaderError> SubReader::next() {
  if (done_) {
    Event e;
    e.kind = EventKind::kEof;
    e.offset = end_offset_;
    return e;
  }
  auto ev = reader_.next();
  // done_ stays false on an error, but the reader repeats its stored error, so later calls fail
  // alike.
  if (!ev) return ev;
  // Children's end tags bring the depth back to depth_ at the lowest; only the element's own goes
  // below. With depth_ 3, a child's end leaves 3 and its own leaves 2. That end tag is consumed
  // and reported as kEof.
  if (ev->kind == EventKind::kEnd && reader_.depth() < depth_) {
    done_ = closed_ = true;
    end_offset_ = ev->span().end;
    Event e;
    e.kind = EventKind::kEof;
    e.offset = end_offset_;
    return e;
  }
  // The input ended inside the element: closed_ stays false, which is how callers tell this from a
  // proper end.
  if (ev->kind == EventKind::kEof) {
    done_ = true;
    end_offset_ = ev->offset;
  }
  return ev;
}

// Also succeeds when the input ends first, so check closed() if the end tag matters.
std::expected<void, ReaderError> SubReader::skip() {
  while (!done_) {
    auto ev = next();
    if (!ev) return std::unexpected(ev.error());
  }
  return {};
}

// The walk runs from just after the name to before ">" or "/>". For `<a b="1"/>` that is positions
// 2 to 8.
Attributes::Attributes(const StartTag& tag, bool check_duplicates)
    : tag_(tag),
      i_(1 + tag.name_len),
      limit_(1 + tag.content().size()),
      check_(check_duplicates) {}

Attributes::~Attributes() = default;

std::expected<void, AttrError> Attributes::note(std::string_view name, uint64_t pos) {
  if (!check_) return {};
  // The first names are compared one by one in the fixed array, without allocating. A tag too long
  // for 32-bit positions goes straight to the map with count_ at 0.
  if (count_ < kLinearDuplicateCheck && tag_.text.size() <= UINT32_MAX) {
    for (uint32_t k = 0; k < count_; ++k)
      if (std::string_view(seen_[k].name, seen_[k].size) == name)
        return std::unexpected(AttrError{AttrErrorKind::kDuplicated, pos, seen_[k].pos});
    // The tag is under 4 GiB (checked above), so 32-bit sizes and positions hold.
    seen_[count_++] = {name.data(), static_cast<uint32_t>(name.size()), static_cast<uint32_t>(pos)};
    return {};
  }
  // Runs once, when the array is full: its names move into the map so that later ones are checked
  // against them too. count_ no longer grows after this.
  if (!many_) {
    many_ = std::make_unique<std::unordered_map<std::string_view, uint64_t>>();
    for (uint32_t k = 0; k < count_; ++k)
      many_->emplace(std::string_view(seen_[k].name, seen_[k].size), seen_[k].pos);
  }
  // emplace leaves an existing entry alone, so the error carries the position of the first use.
  auto [it, inserted] = many_->emplace(name, pos);
  if (!inserted) return std::unexpected(AttrError{AttrErrorKind::kDuplicated, pos, it->second});
  return {};
}

std::expected<std::optional<Attribute>, AttrError> Attributes::next() {
  if (done_) return std::nullopt;
  const char* t = tag_.text.data();
  size_t i = i_;
  size_t n = limit_;
  // Every failure ends the walk; later calls return nullopt, not the error again.
  auto err = [&](AttrErrorKind k, size_t pos, char q = '"') {
    done_ = true;
    return std::unexpected(AttrError{k, pos, 0, q});
  };
  size_t ws = i;
  while (i < n && is(t[i], detail::kSpace)) ++i;
  // Tested before the missing-space check, so "<a>" and trailing white space end the walk without
  // an error.
  if (i >= n) {
    done_ = true;
    return std::nullopt;
  }
  // No white space was skipped: `<a b="1"c="2">` fails at the "c".
  if (i == ws) return err(AttrErrorKind::kExpectedSpace, i);
  size_t name_start = i;
  // An attribute name ends at the bytes a tag name ends at.
  static_assert(detail::kStopAttrNameSameAsTagName);
  i = static_cast<size_t>(detail::scan_name(t + i, t + n) - t);
  std::string_view name(t + name_start, i - name_start);
  size_t after_name = i;
  while (i < n && is(t[i], detail::kSpace)) ++i;
  if (i >= n || t[i] != '=') return err(AttrErrorKind::kExpectedEq, after_name);
  ++i;
  while (i < n && is(t[i], detail::kSpace)) ++i;
  if (i >= n) return err(AttrErrorKind::kExpectedValue, i);
  char q = t[i];
  if (q != '"' && q != '\'') return err(AttrErrorKind::kUnquotedValue, i);
  // Only the same quote closes the value, so the other kind may stand inside it.
  const char* close = detail::find_byte(t + i + 1, t + n, q);
  if (close == t + n) return err(AttrErrorKind::kExpectedQuote, i, q);
  size_t vend = static_cast<size_t>(close - t);
  Attribute a;
  a.name = name;
  a.raw_value = std::string_view(t + i + 1, vend - i - 1);
  a.name_pos = name_start;
  a.value_pos = i + 1;
  a.value_offset = tag_.offset + i + 1;
  a.quote = q;
  // In `<a b="1">` name_pos is 3, value_pos is 6 and the next call starts at 8, the limit.
  i_ = vend + 1;
  // A repeated name is reported in place of its attribute, and only after its own syntax has
  // passed.
  if (auto d = note(name, name_start); !d) {
    done_ = true;
    return std::unexpected(d.error());
  }
  return a;
}

}  // namespace quarn::xml
