// The tokenizer's vector scanners held to plain byte loops: each scanner to
// its scalar twin at every start and end around the sixteen-byte blocks, and
// the whole Reader and Attributes walk to a reference tokenizer written here
// byte by byte, over fixtures cut at every byte and with each byte dropped,
// over padded copies that move every tag across block edges and the input's
// end, and over seeded random inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xml/chars.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {
namespace {

using detail::kClass;
using namespace std::string_view_literals;

// Bytes that steer the scanners, and ordinary ones around them.
constexpr char kAlphabet[] = {'<', '>', '"', '\'', '&', '/', '=', ' ', '\t', '\n', '\r', '\f',
                              '\v', '\0', ':', 'a', 'b', '1', '-', '?', '!', ';', '#',
                              '\x80', '\xff', '\xef'};

std::string random_bytes(std::mt19937& rng, size_t n) {
  // Both bounds are inclusive, hence the minus one. The array is built from single characters and
  // has no terminator, so the zero byte among them is a deliberate member.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
  std::string s(n, ' ');
  for (char& c : s) c = kAlphabet[pick(rng)];
  return s;
}

TEST(ScannerTwins, NameStopsAreTheTableAtEveryLane) {
  // Every byte value in every lane of a block, among bytes that stop nothing.
  for (int b = 0; b < 256; ++b) {
    for (size_t lane = 0; lane < 16; ++lane) {
      std::string s(16, 'x');
      s[lane] = static_cast<char>(b);
      const char* p = s.data();
      const char* e = p + s.size();
      ASSERT_EQ(detail::scan_name(p, e), detail::scan_name_scalar(p, e)) << b << " " << lane;
      ASSERT_EQ(detail::scan_text(p, e), detail::scan_text_scalar(p, e)) << b << " " << lane;
      ASSERT_EQ(detail::find_byte(p, e, static_cast<char>(b)),
                detail::find_byte_scalar(p, e, static_cast<char>(b)));
      // Agreement between the twins would not show an error they share, so the result is also held
      // to the class table: the scan stops short of the end exactly for bytes with the tag-name
      // stop bit.
      ASSERT_EQ(detail::scan_name(p, e) != e, (kClass[b] & detail::kStopTagName) != 0) << b;
    }
  }
}

TEST(ScannerTwins, ScannersAgreeAtEveryStartAndEnd) {
  // A fixed seed repeats the same inputs on each run with a given standard library, so a failing
  // round can be reproduced.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 400; ++round) {
    // Sparse stops give long runs that cross blocks; dense ones short runs.
    std::string s = random_bytes(rng, 70);
    // Odd rounds turn about five in six bytes into a plain letter, which leaves runs long enough
    // to cross blocks.
    if (round % 2) {
      for (char& c : s)
        if (rng() % 6) c = 'n';
    }
    const char* b = s.data();
    // With 70 bytes this makes 2556 ranges a round. The bytes behind each end are still part of
    // the string, so a scanner that reports a stop beyond its end disagrees with its twin.
    for (size_t from = 0; from <= s.size(); ++from) {
      for (size_t to = from; to <= s.size(); ++to) {
        const char* p = b + from;
        const char* e = b + to;
        ASSERT_EQ(detail::scan_name(p, e), detail::scan_name_scalar(p, e));
        ASSERT_EQ(detail::scan_text(p, e), detail::scan_text_scalar(p, e));
        ASSERT_EQ(detail::find_byte(p, e, '"'), detail::find_byte_scalar(p, e, '"'));
        ASSERT_EQ(detail::tag_close(p, e), detail::tag_close_scalar(p, e))
            << round << " " << from << " " << to;
        for (char quote : {'"', '\''})
          ASSERT_EQ(detail::tag_close(p, e, quote), detail::tag_close_scalar(p, e, quote));

      }
    }
  }
}

// ---- Reference tokenizer: the reader's rules as plain byte loops. ----

bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
// The length is explicit and counts all eleven stops. The form feed ends a name but is missing
// from kSpace, so it is not skipped as white space: behind the element name a it gives an
// expected-space fault at position 2.
constexpr std::string_view kNameStop(" \t\n\r/><=\"'\f", 11);
constexpr std::string_view kSpace(" \t\n\r");

// Holds copies of one event's bytes, so that streams from two tokenizers can be compared field by
// field. The offset includes the base offset.
struct Seen {
  EventKind kind;
  uint64_t offset;
  std::string raw, content;
  uint32_t name_len;
  bool operator==(const Seen&) const = default;
};

// Events read before a failure stay in the stream, so the two sides must agree on what came first
// as well as on the error.
struct Stream {
  std::vector<Seen> events;
  bool failed = false;
  ReaderErrorKind kind{};
  uint64_t at = 0;
  std::string detail;
  bool operator==(const Stream&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stream& s) {
  for (const Seen& e : s.events)
    os << static_cast<int>(e.kind) << "@" << e.offset << "[" << e.raw << "|" << e.name_len
       << "] ";
  if (s.failed) os << "error " << static_cast<int>(s.kind) << "@" << s.at << " " << s.detail;
  return os;
}

// Reads the input with one index and a stack of open names. Each pass of the loop either emits one
// event and moves past it or records a failure and returns, so the events lie end to end.
// Positions inside are relative to the input, and the base is added when they are recorded.
Stream reference(std::string_view in_, ReaderOptions opt) {
  Stream out;
  const uint64_t base = opt.base_offset;
  size_t p = 0;
  const size_t n = in_.size();
  // A byte-order mark is skipped at the true start of a document, so the first event then has
  // offset 3. In a slice with another base the same bytes are text.
  if (base == 0 && in_.starts_with("\xEF\xBB\xBF")) p = 3;
  std::vector<std::string> open;
  auto fail = [&](ReaderErrorKind k, size_t at, std::string d = {}) {
    out.failed = true;
    out.kind = k;
    out.at = base + at;
    out.detail = std::move(d);
  };
  // A whole input in UTF-16: a byte-order mark, or zero second and fourth
  // (first and third) bytes.
  if (base == 0) {
    const bool le_mark = in_.starts_with("\xFF\xFE"), be_mark = in_.starts_with("\xFE\xFF");
    // "<" and "r" in little-endian UTF-16 are four bytes with zeros at 1 and 3. A mark outranks
    // the zeros, and four zero bytes count as little-endian because that test comes first.
    const bool le_zeros = n >= 4 && in_[1] == '\0' && in_[3] == '\0';
    const bool be_zeros = n >= 4 && in_[0] == '\0' && in_[2] == '\0';
    if (le_mark || be_mark || le_zeros || be_zeros) {
      fail(ReaderErrorKind::kUnsupportedEncoding, 0,
           le_mark || (!be_mark && le_zeros) ? "UTF-16 (little-endian)" : "UTF-16 (big-endian)");
      return out;
    }
  }
  auto emit = [&](EventKind k, size_t s, size_t e, size_t cb, size_t ce, size_t nl) {
    out.events.push_back({k, base + s, std::string(in_.substr(s, e - s)),
                          std::string(in_.substr(cb, ce - cb)), static_cast<uint32_t>(nl)});
    // Moves on to the end of the event, which is what makes the loop advance.
    p = e;
  };
  while (p < n) {
    const size_t s = p;
    if (in_[s] != '<' && in_[s] != '&') {
      size_t t = s + 1;
      while (t < n && in_[t] != '<' && in_[t] != '&') ++t;
      emit(EventKind::kText, s, t, s, t, 0);
      continue;
    }
    if (in_[s] == '&' || (s + 1 < n && (in_[s + 1] == '!' || in_[s + 1] == '?'))) {
      // References, comments, CDATA, DOCTYPE and PIs depend on their own
      // bytes only and keep their old code: the reader reads them from here.
      ReaderOptions sub = opt;
      // The absolute place keeps offsets right and stops the inner reader from treating a piece
      // from the middle as the start of a document.
      sub.base_offset = base + s;
      Reader r(in_.substr(s), sub);
      auto ev = r.next();
      if (!ev) {
        // The reported offset is absolute. It is brought back to a place in the input because fail
        // adds the base again.
        fail(ev.error().kind, s + (ev.error().offset - base - s), ev.error().detail);
        return out;
      }
      const size_t e = s + ev->raw.size();
      // The content is a view into the same buffer, so a pointer difference gives its place. This
      // would not hold if the inner reader were given a copy.
      const size_t cb = static_cast<size_t>(ev->content.data() - in_.data());
      emit(ev->kind, s, e, cb, cb + ev->content.size(), ev->name_len);
      continue;
    }
    if (s + 1 >= n) return fail(ReaderErrorKind::kUnclosedTag, s), out;
    if (in_[s + 1] == '/') {
      size_t q = s + 2;
      while (q < n && !in(in_[q], kNameStop)) ++q;
      // Input that ends behind "</" is an unclosed end tag, while one where a stop byte follows
      // has no name.
      if (q == s + 2) {
        fail(q == n ? ReaderErrorKind::kUnclosedEndTag : ReaderErrorKind::kTagWithoutName, s);
        return out;
      }
      const std::string name(in_.substr(s + 2, q - s - 2));
      size_t g = q;
      while (g < n && in(in_[g], kSpace)) ++g;
      // White space alone may stand between the name and ">". This comes before the name is
      // compared, so a malformed end tag is reported as such even if it would not match either.
      if (g == n || in_[g] != '>') return fail(ReaderErrorKind::kUnclosedEndTag, s), out;
      // Quoted names are texts: what is not UTF-8 in them shows as U+FFFD.
      if (open.empty()) return fail(ReaderErrorKind::kUnmatchedEndTag, s, "</" + lossy_utf8(name) + ">"), out;
      if (open.back() != name) {
        fail(ReaderErrorKind::kEndTagMismatch, s,
             "expected </" + lossy_utf8(open.back()) + ">, found </" + lossy_utf8(name) + ">");
        return out;
      }
      open.pop_back();
      emit(EventKind::kEnd, s, g + 1, s + 2, q, name.size());
      continue;
    }
    size_t q = s + 1;
    while (q < n && !in(in_[q], kNameStop)) ++q;
    // The same split as for end tags: nothing behind the "<" means unclosed, a stop byte there
    // means no name.
    if (q == s + 1) {
      fail(q == n ? ReaderErrorKind::kUnclosedTag : ReaderErrorKind::kTagWithoutName, s);
      return out;
    }
    // The closing ">", quoted runs stepped over whole.
    size_t g = q;
    char quote = 0;
    for (; g < n; ++g) {
      // Inside quotes just the same quote character matters, so the ">" in name='a>b' does not
      // close the tag. Outside them a "<" means the tag was never closed.
      if (quote) {
        if (in_[g] == quote) quote = 0;
      } else if (in_[g] == '"' || in_[g] == '\'') {
        quote = in_[g];
      } else if (in_[g] == '>' || in_[g] == '<') {
        break;
      }
    }
    if (g == n || in_[g] == '<') return fail(ReaderErrorKind::kUnclosedTag, s), out;
    const size_t name_len = q - s - 1;
    // A slash right before the ">" makes the element empty, and the content leaves it out. In a
    // tag ending in x='/' the byte before the ">" is the quote, so that is a start tag.
    if (in_[g - 1] == '/' && g - 1 >= q) {
      emit(EventKind::kEmpty, s, g + 1, s + 1, g - 1, name_len);
      continue;
    }
    // Empty elements have already been handled and do not count as a level. With a limit of 2, an
    // empty element inside two open ones passes and a start tag there fails.
    if (open.size() >= opt.max_depth) {
      fail(ReaderErrorKind::kDepthLimit, s, "more than " + std::to_string(opt.max_depth) + " levels");
      return out;
    }
    open.emplace_back(in_.substr(s + 1, name_len));
    emit(EventKind::kStart, s, g + 1, s + 1, g, name_len);
  }
  // Elements still open at the end of the input are no failure at this level.
  return out;
}

Stream actual(std::string_view input, ReaderOptions opt) {
  Stream out;
  Reader r(input, opt);
  for (;;) {
    auto ev = r.next();
    if (!ev) {
      out.failed = true;
      out.kind = ev.error().kind;
      out.at = ev.error().offset;
      out.detail = ev.error().detail;
      // An error must stay: asking again gives the same kind and offset.
      auto again = r.next();
      EXPECT_TRUE(!again && again.error().offset == out.at && again.error().kind == out.kind);
      return out;
    }
    if (ev->kind == EventKind::kEof) return out;
    out.events.push_back({ev->kind, ev->offset, std::string(ev->raw), std::string(ev->content),
                          ev->name_len});
  }
}

// Attribute walks as text, one line per attribute or fault.
std::string reference_attributes(std::string_view t, size_t name_len, bool empty, uint64_t at) {
  std::string out;
  // Leaves out the closing ">" or "/>", so the walk cannot take that slash for part of an
  // attribute.
  const size_t lim = t.size() - (empty ? 2 : 1);
  std::vector<std::pair<std::string, size_t>> seen;
  size_t i = 1 + name_len;
  for (;;) {
    const size_t ws = i;
    while (i < lim && in(t[i], kSpace)) ++i;
    if (i >= lim) return out;
    // The fault is appended to the attributes found so far, so those are compared too. Faults that
    // do not concern a quote are written with a double quote, and the walker has to report the
    // same one.
    auto fault = [&](AttrErrorKind k, size_t pos, char q = '"') {
      return out + "fault " + std::to_string(static_cast<int>(k)) + "@" + std::to_string(pos) +
             " " + q + "\n";
    };
    // In the fixture with g="1"h="2" the first value ends at 7 and no space follows, which gives
    // the fault at 8, where h begins.
    if (i == ws) return fault(AttrErrorKind::kExpectedSpace, i);
    const size_t ns = i;
    while (i < lim && !in(t[i], kNameStop)) ++i;
    const std::string name(t.substr(ns, i - ns));
    const size_t after = i;
    while (i < lim && in(t[i], kSpace)) ++i;
    // The fault is placed right behind the name, not behind the white space skipped since: for the
    // fixture with a bare j it is 4, not 5.
    if (i >= lim || t[i] != '=') return fault(AttrErrorKind::kExpectedEq, after);
    ++i;
    while (i < lim && in(t[i], kSpace)) ++i;
    if (i >= lim) return fault(AttrErrorKind::kExpectedValue, i);
    const char q = t[i];
    if (q != '"' && q != '\'') return fault(AttrErrorKind::kUnquotedValue, i);
    size_t v = i + 1;
    while (v < lim && t[v] != q) ++v;
    if (v == lim) return fault(AttrErrorKind::kExpectedQuote, i, q);
    // A repeat is looked for after the value has been read, so a repeated name with a broken value
    // is reported for its value.
    for (const auto& [prev, pos] : seen) {
      if (prev == name)
        return out + "dup " + std::to_string(ns) + " of " + std::to_string(pos) + "\n";
    }
    seen.emplace_back(name, ns);
    // Three positions are written: name and value within the tag, and the value's offset in the
    // whole document.
    out += name + "=" + q + std::string(t.substr(i + 1, v - i - 1)) + "@" + std::to_string(ns) +
           "," + std::to_string(i + 1) + "," + std::to_string(at + i + 1) + "\n";
    i = v + 1;
  }
}

// Must build the same text as reference_attributes, byte for byte, as the two are compared as
// strings.
std::string actual_attributes(const StartTag& tag) {
  std::string out;
  for (Attributes it(tag);;) {
    auto a = it.next();
    if (!a) {
      const AttrError& e = a.error();
      if (e.kind == AttrErrorKind::kDuplicated)
        return out + "dup " + std::to_string(e.position) + " of " + std::to_string(e.previous) +
               "\n";
      return out + "fault " + std::to_string(static_cast<int>(e.kind)) + "@" +
             std::to_string(e.position) + " " + e.quote + "\n";
    }
    // A result without an attribute in it marks the end of the walk, which is not a fault.
    if (!*a) return out;
    const Attribute& at = **a;
    out += std::string(at.name) + "=" + at.quote + std::string(at.raw_value) + "@" +
           std::to_string(at.name_pos) + "," + std::to_string(at.value_pos) + "," +
           std::to_string(at.value_offset) + "\n";
  }
}

// Compares the two event streams, then the attribute walk of each start and empty tag in them,
// including the tags read before a failure. An assertion that fails leaves this function but not
// the calling loop, so later inputs are still tried.
void expect_same(std::string_view input, ReaderOptions opt = {}) {
  const Stream want = reference(input, opt);
  const Stream got = actual(input, opt);
  ASSERT_EQ(got, want) << "input: " << testing::PrintToString(std::string(input));
  for (const Seen& e : got.events) {
    if (e.kind != EventKind::kStart && e.kind != EventKind::kEmpty) continue;
    const StartTag tag{e.raw, e.offset, e.name_len, e.kind == EventKind::kEmpty};
    ASSERT_EQ(actual_attributes(tag), reference_attributes(e.raw, e.name_len, tag.empty, e.offset))
        << e.raw;
    // Parsing the tag's text on its own has to give the same parts as reading it in its document.
    const auto parsed = parse_start_tag(e.raw, e.offset);
    ASSERT_TRUE(parsed && parsed->text == e.raw && parsed->name_len == e.name_len &&
                parsed->empty == tag.empty)
        << e.raw;
  }
}

// The sv suffix keeps the zero bytes inside some fixtures, where a plain C string would end. The
// a:bcd names are 16 and 17 bytes long, one block and one byte more. In the tag with 18 attributes
// the last repeats the first, so a repeat must be found across many others.
const std::string_view kFixtures[] = {
    "<?xml version=\"1.0\"?><p:sld xmlns:p=\"u\"><p:cSld name='a>b'><a:t>Text &amp; more</a:t>"
    "</p:cSld ></p:sld>"sv,
    "<r a=\"x<y\" b='\"' c=\"'\"/><r2 d = \"1\"\te='2'\n/><q>t</q><q></q >"sv,
    "<aVeryLongElementNameOfSixteen><aVeryLongElementNameOfSixteen/></aVeryLongElementNameOfSixteen>"sv,
    "<a:bcdefghijklmno>x</a:bcdefghijklmno><a:bcdefghijklmnop>y</a:bcdefghijklmnop>"sv,
    "<r><!-- c > ' \" --><![CDATA[<a>]]><?pi x?>&#10;&#x1F;&lt;</r>"sv,
    "<a b=\"1\" b=\"2\"/><c d=\"\" e='' d='3'/><f g=\"1\"h=\"2\"/><i j k=\"1\"/>"sv,
    "<a>\xef\xbb\xbf\x80\xff\0t<b\0c/></a><x y=\"\0>\"/>"sv,
    "</a><a></b></a>"sv,
    "<a><b></a>"sv,
    "<a x=\"1\" y='2' z=\"3\" w=\"4\" v=\"5\" u=\"6\" t=\"7\" s=\"8\" r=\"9\" q=\"10\" p=\"11\" "
    "o=\"12\" n=\"13\" m=\"14\" l=\"15\" k=\"16\" j=\"17\" x=\"18\"></a>"sv,
    "\xEF\xBB\xBF<!DOCTYPE r [<!ENTITY e \"]>\">]><r>&e;</r>"sv,
};

TEST(ScannerTwins, ReaderMatchesReferenceOnCutAndDroppedFixtures) {
  ReaderOptions shallow;
  shallow.max_depth = 2;
  ReaderOptions sliced;
  // A base other than 0 turns off the byte-order mark and UTF-16 rules and shifts each offset by
  // 7.
  sliced.base_offset = 7;
  for (std::string_view f : kFixtures) {
    const std::string whole(f);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      const std::string head = whole.substr(0, cut);
      expect_same(head);
      expect_same(head, shallow);
      std::string dropped = whole;
      if (cut < whole.size()) {
        dropped.erase(cut, 1);
        expect_same(dropped);
        expect_same(dropped, sliced);
      }
    }
  }
}

TEST(ScannerTwins, ReaderMatchesReferenceAcrossBlockEdges) {
  // Leading text of every length moves each tag across the sixteen-byte
  // blocks; trailing cuts move the input's end through the last tags.
  for (std::string_view f : {kFixtures[0], kFixtures[1], kFixtures[3], kFixtures[5], kFixtures[6]}) {
    // Forty paddings reach each of the sixteen alignments at least twice.
    for (size_t pad = 0; pad < 40; ++pad) {
      const std::string padded = std::string(pad, 'z') + std::string(f);
      expect_same(padded);
      for (size_t tail = 1; tail < 20 && tail < padded.size(); ++tail)
        expect_same(padded.substr(0, padded.size() - tail));
    }
  }
}

TEST(ScannerTwins, EndTagsDifferingInOneByteFromTheOpenName) {
  // Names of every length around a block, the end tag's name changed at one
  // byte, with the input ending at and just after the end tag's ">".
  for (size_t len = 1; len <= 34; ++len) {
    std::string name(len, 'n');
    // Neighbouring letters differ, so a comparison that is off by one byte shows up.
    for (size_t k = 0; k < len; ++k) name[k] = static_cast<char>('a' + k % 26);
    for (size_t k = 0; k <= len; ++k) {
      for (char c : {'Z', ' ', '>', '/', '\0'}) {
        std::string other = name;
        // At k == len the byte is added instead of replaced. For the name a, an added space still
        // closes it, an added ">" closes it and leaves a ">" as text, and an added slash makes the
        // end tag malformed.
        if (k < len) other[k] = c;
        else other += c;
        const std::string doc = "<" + name + ">t</" + other + ">";
        expect_same(doc);
        // One byte more, or an enclosing element, moves the input's end away from the end tag
        // without changing the tag itself.
        expect_same(doc + "x");
        expect_same("<r>" + doc + "</r>");
      }
    }
  }
}

TEST(ScannerTwins, ReaderMatchesReferenceOnRandomInputs) {
  // Random markup-like pieces with random bytes between them.
  static const char* const kPieces[] = {"<a", "<b:c", "</a>", "</b:c>", "</a >", ">", "/>",
                                        " x=\"", "\"", "'", " ", "=", "&amp;", "&#9;", "<!--",
                                        "-->", "<?p ", "?>", "</", "<", "abcdefghijklmnopq"};
  std::mt19937 rng(7);
  ReaderOptions opt;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const size_t pieces = rng() % 24;
    for (size_t k = 0; k < pieces; ++k) {
      // About one piece in four is up to four raw bytes, which breaks the markup around it in ways
      // the fixed pieces do not.
      if (rng() % 4 == 0) {
        s += random_bytes(rng, rng() % 5);
      } else {
        s += kPieces[rng() % (sizeof kPieces / sizeof *kPieces)];
      }
    }
    // Every third round uses a limit of 3, so that depth failures occur in such short inputs.
    opt.max_depth = round % 3 == 0 ? 3 : kMaxElementDepth;
    expect_same(s, opt);
  }
}

}  // namespace
}  // namespace quarn::xml
