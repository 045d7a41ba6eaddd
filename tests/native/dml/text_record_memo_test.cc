// Run and paragraph property records read once and shared while a memo is in
// use: a box's shared value and its copies, and bodies read with a memo
// against the same bodies read without one (the same records, bytes written
// back and first fault), on fixtures whose repeats differ in what a read
// depends on, and on every corpus text body, whole and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dml/text_reader.hh"
#include "dml/text_record_memo.hh"
#include "dml/text_writer.hh"
#include "opc/package_reader.hh"
#include "xml/tokenizer.hh"
#include "corpus_elements.hh"
#include "text_twin_reads.hh"

namespace quarn::dml {
namespace {

const std::string kTextRecordMemoA(kDrawingMlMainUri);
const BindingList kTextRecordMemoSlide{{"a", kTextRecordMemoA},
                         {"p", std::string(kPresentationMlMainUri)},
                         {"r", std::string(kOfficeRelationshipsUri)}};

TEST(OptionalBoxSharing, CopiesShareAndWritesTakeTheirOwn) {
  auto a = OptionalBox<std::string>::shared(std::string("kept"));
  OptionalBox<std::string> b = a;
  OptionalBox<std::string> c;
  c = b;
  EXPECT_TRUE(a.shares() && b.shares() && c.shares());
  EXPECT_EQ(&*std::as_const(a), &*std::as_const(b));
  EXPECT_EQ(&*std::as_const(a), &*std::as_const(c));

  // A write through one box leaves the value the others read alone.
  *b += " and changed";
  EXPECT_FALSE(b.shares());
  EXPECT_EQ(*std::as_const(a), "kept");
  EXPECT_EQ(*std::as_const(c), "kept");
  EXPECT_EQ(*std::as_const(b), "kept and changed");
  // A box with a value of its own copies it deeply, as a plain box does.
  OptionalBox<std::string> d = b;
  EXPECT_NE(&*std::as_const(d), &*std::as_const(b));
  d->append("!");
  EXPECT_EQ(*std::as_const(b), "kept and changed");

  // The last holder of a shared value takes it over without a copy, so a
  // reference read before stays the box's.
  c.reset();
  const std::string* before = &*std::as_const(a);
  a.value() += "?";
  EXPECT_EQ(&*std::as_const(a), before);
  EXPECT_EQ(*std::as_const(a), "kept?");
  EXPECT_FALSE(a.shares());
}

TEST(OptionalBoxSharing, EqualityMovesAndResets) {
  auto a = OptionalBox<std::string>::shared(std::string("x"));
  OptionalBox<std::string> b(std::string("x"));
  OptionalBox<std::string> none;
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == std::string("x"));
  EXPECT_TRUE(a == std::optional<std::string>("x"));
  EXPECT_FALSE(a == none);
  EXPECT_TRUE(none == std::nullopt);
  OptionalBox<std::string> moved = std::move(a);
  EXPECT_TRUE(moved.shares());
  EXPECT_FALSE(a.has_value());  // NOLINT(bugprone-use-after-move): a moved box is empty
  moved = std::nullopt;
  EXPECT_FALSE(moved.has_value());
  std::swap(b, none);
  EXPECT_FALSE(b.has_value());
  EXPECT_EQ(none.value_or("y"), "x");
}

// The road before memos: none in use on this thread while alive.
class NoMemo : public UseTextRecordMemo {
 public:
  NoMemo() : UseTextRecordMemo(nullptr) {}
};

// Reads `xml` with a memo in use (`memo` when given, so repeats may come
// from earlier reads) and without one: the same fault, or equal records
// written back to the same bytes. True when it read.
bool read_alike(std::string_view xml, TextRecordMemo* memo = nullptr,
                const BindingList& bindings = kTextRecordMemoSlide) {
  TextRecordMemo own;
  const UseTextRecordMemo use(memo != nullptr ? *memo : own);
  return body_reads_alike<NoMemo>(xml, bindings);
}

// The body read with `memo` in use.
TextBody read_with(TextRecordMemo& memo, std::string_view xml) {
  const UseTextRecordMemo use(memo);
  auto body = read_text_body(xml, "txBody", kTextRecordMemoSlide);
  EXPECT_TRUE(body) << printed(body);
  return body ? std::move(*body) : TextBody();
}

std::string text_record_memo_body_of(std::string_view paragraphs) {
  return "<p:txBody><a:bodyPr/><a:lstStyle/>" + std::string(paragraphs) + "</p:txBody>";
}

const TextRun& run_at(const TextBody& body, std::size_t paragraph, std::size_t run) {
  return std::get<TextRun>(body.paragraphs.at(paragraph).run_elements.at(run));
}

constexpr std::string_view kRich =
    "<a:rPr lang=\"en-US\" sz=\"1800\" b=\"1\" dirty=\"0\"><a:solidFill><a:srgbClr "
    "val=\"FF0000\"/></a:solidFill><a:latin typeface=\"Arial\"/></a:rPr>";
constexpr std::string_view kTextRecordMemoPPr =
    "<a:pPr marL=\"342900\" indent=\"-342900\"><a:buFont typeface=\"Arial\"/>"
    "<a:buChar char=\"&#8226;\"/></a:pPr>";

std::string paragraph_with(std::string_view rpr, std::string_view text) {
  return "<a:p>" + std::string(kTextRecordMemoPPr) + "<a:r>" + std::string(rpr) + "<a:t>" + std::string(text) +
         "</a:t></a:r><a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
}

TEST(TextRecordMemo, RepeatedRecordsAreReadOnceAndShared) {
  TextRecordMemo memo;
  const std::string xml = text_record_memo_body_of(paragraph_with(kRich, "one") + paragraph_with(kRich, "two") +
                                  paragraph_with("<a:rPr lang=\"en-US\" dirty=\"0\"/>", "three") +
                                  paragraph_with("<a:rPr lang=\"en-US\" dirty=\"0\"/>", "four"));
  EXPECT_TRUE(read_alike(xml));
  const TextBody b = read_with(memo, xml);
  // Two run properties, one paragraph properties and one end properties
  // read again three times each, the empty run properties once.
  EXPECT_EQ(memo.repeats(), 2u + 3u + 3u);
  EXPECT_EQ(&*run_at(b, 0, 0).properties, &*run_at(b, 1, 0).properties);
  EXPECT_EQ(&*run_at(b, 2, 0).properties, &*run_at(b, 3, 0).properties);
  EXPECT_NE(&*run_at(b, 0, 0).properties, &*run_at(b, 2, 0).properties);
  EXPECT_EQ(&*b.paragraphs[0].properties, &*b.paragraphs[3].properties);
  EXPECT_EQ(&*b.paragraphs[1].end_paragraph_properties, &*b.paragraphs[2].end_paragraph_properties);

  // A later body on the same memo takes its records too.
  const std::size_t before = memo.repeats();
  const TextBody later = read_with(memo, text_record_memo_body_of(paragraph_with(kRich, "again")));
  EXPECT_EQ(memo.repeats(), before + 3);
  EXPECT_EQ(&*run_at(later, 0, 0).properties, &*run_at(b, 0, 0).properties);
}

TEST(TextRecordMemo, AnEditedRecordLeavesItsTwinsAlone) {
  TextRecordMemo memo;
  const TextBody body =
      read_with(memo, text_record_memo_body_of(paragraph_with(kRich, "one") + paragraph_with(kRich, "two")));
  TextBody edited = body;
  std::get<TextRun>(edited.paragraphs[0].run_elements[0]).properties->sz = 2400;
  EXPECT_EQ(run_at(edited, 1, 0).properties->sz, 1800);
  EXPECT_EQ(run_at(body, 0, 0).properties->sz, 1800);
  auto written = write_text_body(edited, "p:txBody", kTextRecordMemoSlide);
  ASSERT_TRUE(written) << printed(written);
  const auto first = written->find("sz=\"2400\"");
  EXPECT_NE(first, std::string::npos);
  EXPECT_GT(written->find("sz=\"1800\""), first);
}

// Repeats of the same bytes that a read must tell apart, and bytes that
// only look like a repeat: each body reads as it reads without a memo.
TEST(TextRecordMemo, RepeatsThatDifferInWhatTheReadDependsOn) {
  struct Case {
    const char* name;
    std::string xml;
    bool reads;
  };
  const std::string rebound =
      paragraph_with("<a:rPr lang=\"en-US\"/>", "a") +
      "<a:p xmlns:a=\"urn:other\"><a:r><a:rPr lang=\"en-US\"/><a:t>b</a:t></a:r></a:p>";
  const std::vector<Case> cases = {
      {"same bytes, prefix bound elsewhere in the second paragraph",
       text_record_memo_body_of("<a:p><a:r><a:rPr xmlns:x=\"urn:x\" x:k=\"1\" lang=\"en-US\"/><a:t>a</a:t></a:r>"
               "</a:p><a:p xmlns:x=\"urn:y\"><a:r><a:rPr xmlns:x=\"urn:x\" x:k=\"1\" "
               "lang=\"en-US\"/><a:t>b</a:t></a:r></a:p>"),
       true},
      {"same bytes, undeclared prefix declared only around the second",
       "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"><a:extLst><a:ext uri=\"u\">"
       "<y:k/></a:ext></a:extLst></a:rPr><a:t>a</a:t></a:r></a:p><a:p xmlns:y=\"urn:y\"><a:r>"
       "<a:rPr lang=\"en-US\"><a:extLst><a:ext uri=\"u\"><y:k/></a:ext></a:extLst></a:rPr>"
       "<a:t>b</a:t></a:r></a:p></p:txBody>",
       true},
      {"same bytes, declared around both",
       "<p:txBody xmlns:y=\"urn:y\"><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"><a:extLst>"
       "<a:ext uri=\"u\"><y:k/></a:ext></a:extLst></a:rPr><a:t>a</a:t></a:r></a:p><a:p "
       "xmlns:y=\"urn:z\"><a:r><a:rPr lang=\"en-US\"><a:extLst><a:ext uri=\"u\"><y:k/>"
       "</a:ext></a:extLst></a:rPr><a:t>b</a:t></a:r></a:p></p:txBody>",
       true},
      {"a nested element of the same name cuts the look-ahead short",
       text_record_memo_body_of("<a:p><a:r><a:rPr lang=\"en-US\"><a:extLst><a:ext uri=\"u\"><a:rPr b=\"1\">"
               "</a:rPr></a:ext></a:extLst></a:rPr><a:t>a</a:t></a:r><a:r><a:rPr "
               "lang=\"en-US\"><a:extLst><a:ext uri=\"u\"><a:rPr b=\"1\"></a:rPr></a:ext>"
               "</a:extLst></a:rPr><a:t>b</a:t></a:r></a:p>"),
       true},
      {"white space inside the end tag",
       text_record_memo_body_of("<a:p><a:r><a:rPr b=\"1\"><a:latin typeface=\"A\"/></a:rPr \n><a:t>a</a:t>"
               "</a:r><a:r><a:rPr b=\"1\"><a:latin typeface=\"A\"/></a:rPr \n><a:t>b</a:t>"
               "</a:r></a:p>"),
       true},
      {"a good record, then a faulty one that differs in one byte",
       text_record_memo_body_of(paragraph_with("<a:rPr b=\"1\"/>", "a") + paragraph_with("<a:rPr b=\"x\"/>", "b")),
       false},
      {"a good record, then its twin repeated in one run",
       text_record_memo_body_of("<a:p><a:r><a:rPr b=\"1\"/><a:t>a</a:t></a:r><a:r><a:rPr b=\"1\"/><a:rPr "
               "b=\"1\"/><a:t>b</a:t></a:r></a:p>"),
       false},
      {"a good record, then its twin left open",
       text_record_memo_body_of("<a:p><a:r><a:rPr b=\"1\"><a:latin typeface=\"A\"/></a:rPr><a:t>a</a:t></a:r>"
               "<a:r><a:rPr b=\"1\"><a:latin typeface=\"A\"/></a:r></a:p>"),
       false},
      {"paragraph properties repeated in a field and a line break",
       text_record_memo_body_of("<a:p>" + std::string(kTextRecordMemoPPr) + "<a:fld id=\"{00000000-0000-0000-0000-000000000001}\" "
               "type=\"slidenum\">" + std::string(kRich) + std::string(kTextRecordMemoPPr) +
               "<a:t>1</a:t></a:fld><a:br>" + std::string(kRich) + "</a:br></a:p>"),
       true},
      {"a repeated record holding a comment",
       text_record_memo_body_of(paragraph_with("<a:rPr b=\"1\"><!-- c --></a:rPr>", "a") +
               paragraph_with("<a:rPr b=\"1\"><!-- c --></a:rPr>", "b")),
       true},
      {"a repeated record holding a processing instruction",
       text_record_memo_body_of(paragraph_with("<a:rPr b=\"1\"><?pi x?></a:rPr>", "a") +
               paragraph_with("<a:rPr b=\"1\"><?pi x?></a:rPr>", "b")),
       true},
      {"a foreign a: in a paragraph", text_record_memo_body_of(rebound), true},
      {"default run properties repeated among list levels and paragraphs",
       "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr marL=\"0\"><a:defRPr sz=\"1800\"  />"
       "</a:lvl1pPr><a:lvl2pPr marL=\"1\"><a:defRPr sz=\"1800\"  /></a:lvl2pPr><a:lvl3pPr>"
       "<a:defRPr sz=\"1800\"><a:latin typeface=\"A\"/></a:defRPr></a:lvl3pPr></a:lstStyle>"
       "<a:p><a:pPr><a:defRPr sz=\"1800\"><a:latin typeface=\"A\"/></a:defRPr></a:pPr><a:r>"
       "<a:rPr sz=\"1800\"  /><a:t>a</a:t></a:r></a:p><a:p><a:pPr><a:defRPr sz=\"1800\">"
       "<a:latin typeface=\"A\"/></a:defRPr></a:pPr><a:endParaRPr sz=\"1800\"  /></a:p>"
       "</p:txBody>",
       true},
      {"a list level whose twin is repeated",
       "<p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr marL=\"0\"/><a:lvl1pPr marL=\"0\"/>"
       "</a:lstStyle><a:p/></p:txBody>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_alike(c.xml), c.reads);
  }
}

// The bytes element_bytes_ahead finds for the first element of `xml`, on
// the road in use.
std::optional<std::string> bytes_ahead(std::string_view xml) {
  xml::Reader reader(xml);
  auto start = reader.next();
  if (!start) return std::nullopt;
  auto ahead = text_reading::element_bytes_ahead(reader, *start);
  return ahead ? std::optional<std::string>(*ahead) : std::nullopt;
}

std::optional<std::string> bytes_ahead_by_search(std::string_view xml) {
  const text_reading::SearchEndTagsWhileAlive search;
  return bytes_ahead(xml);
}

// Whether `bytes`, from a start tag named `name` on, hold another start tag
// of that name after it.
bool nests_its_name(std::string_view bytes, std::string_view name) {
  const std::string open = "<" + std::string(name);
  for (std::size_t at = bytes.find('>'); (at = bytes.find(open, at)) != std::string_view::npos;
       at += open.size()) {
    const char next = at + open.size() < bytes.size() ? bytes[at + open.size()] : '>';
    if (std::string_view(" \t\r\n/>").find(next) != std::string_view::npos) return true;
  }
  return false;
}

// The element's end found by looking at each '<' against every "</" tried
// in turn: the same bytes, but where a start tag of the same name comes
// first (which cuts the old search short at bytes no kept record has).
TEST(TextRecordMemo, BytesAheadEndAtTheElementsOwnEndTag) {
  struct Case {
    const char* name;
    std::string xml;
    std::optional<std::string> ahead;      // found on the road in use
    std::optional<std::string> by_search;  // found by trying every "</"
  };
  const std::string rpr = "<a:rPr b=\"1\"><a:latin typeface=\"A\"/></a:rPr>";
  const std::string nested = "<a:rPr><a:ext><a:rPr b=\"1\"></a:rPr></a:ext></a:rPr>";
  const std::string big(70 << 10, 'x');
  const std::vector<Case> cases = {
      {"an empty element is its tag", "<a:rPr b=\"1\"/><a:t/>", "<a:rPr b=\"1\"/>",
       "<a:rPr b=\"1\"/>"},
      {"the end tag", rpr + "<a:t>x</a:t>", rpr, rpr},
      {"blanks inside the end tag", "<a:r><a:t>x</a:t></a:r \r\n\t><a:r/>",
       "<a:r><a:t>x</a:t></a:r \r\n\t>", "<a:r><a:t>x</a:t></a:r \r\n\t>"},
      {"end tags of longer names and of other prefixes pass",
       "<a:r><a:rPr/></a:rPr></b:r></a:r2></a:r></a:r>",
       "<a:r><a:rPr/></a:rPr></b:r></a:r2></a:r>", "<a:r><a:rPr/></a:rPr></b:r></a:r2></a:r>"},
      {"start tags of longer names pass", "<a:r><a:rPr/><a:rx><a:r-></a:r>",
       "<a:r><a:rPr/><a:rx><a:r-></a:r>", "<a:r><a:rPr/><a:rx><a:r-></a:r>"},
      {"a nested element of the same name", nested, std::nullopt,
       "<a:rPr><a:ext><a:rPr b=\"1\"></a:rPr>"},
      {"an empty nested element of the same name", "<a:p><a:p/></a:p>", std::nullopt,
       "<a:p><a:p/></a:p>"},
      {"the name in CDATA", "<a:t><![CDATA[<a:t>]]></a:t>", std::nullopt,
       "<a:t><![CDATA[<a:t>]]></a:t>"},
      {"an end tag left unclosed", "<a:r><a:t/></a:r", std::nullopt, std::nullopt},
      {"an end tag with text before its '>'", "<a:r></a:r x>", std::nullopt, std::nullopt},
      {"no end tag", "<a:r><a:t>x</a:t>", std::nullopt, std::nullopt},
      {"a '<' last", "<a:r><", std::nullopt, std::nullopt},
      {"\"</\" last", "<a:r></", std::nullopt, std::nullopt},
      {"an end tag beyond the longest record", "<a:t>" + big + "</a:t>", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes_ahead(c.xml), c.ahead);
    EXPECT_EQ(bytes_ahead_by_search(c.xml), c.by_search);
  }
}

// Every element of every corpus part: the two roads find the same bytes,
// but where the new one gives up at a nested start tag of the same name.
TEST(TextRecordMemo, BytesAheadOfEveryCorpusElementMatchTheSearch) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  std::size_t found = 0;
  std::size_t given_up = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR)) {
    if (entry.path().extension() != ".pptx") continue;
    auto package = opc::read_package_from_path(entry.path());
    if (!package) continue;
    for (const auto& [name, buffer] : package->parts) {
      if (!name.ends_with(".xml")) continue;
      SCOPED_TRACE(entry.path().filename().string() + name);
      const std::string_view part = *buffer;
      xml::Reader reader(part);
      for (;;) {
        auto ev = reader.next();
        if (!ev || ev->kind == xml::EventKind::kEof) break;
        if (!ev->is_element()) continue;
        const auto ahead = text_reading::element_bytes_ahead(reader, *ev);
        std::optional<std::string_view> by_search;
        {
          const text_reading::SearchEndTagsWhileAlive search;
          by_search = text_reading::element_bytes_ahead(reader, *ev);
        }
        if (ahead == by_search) {
          found += ahead.has_value();
          continue;
        }
        ASSERT_FALSE(ahead) << *ahead;
        ASSERT_TRUE(by_search);
        EXPECT_TRUE(nests_its_name(*by_search, ev->name())) << *by_search;
        ++given_up;
      }
    }
  }
  EXPECT_GT(found, 100000u);
  EXPECT_GT(given_up, 0u);
}

// What a reader gives from where consume_element leaves it: its place, then
// every later event (or the fault that ends them).
std::string consumed_then(std::string_view xml, xml::ReaderOptions options, bool by_tokens) {
  std::optional<text_reading::ConsumeKeptByTokensWhileAlive> tokens;
  if (by_tokens) tokens.emplace();
  xml::Reader reader(xml, options);
  auto start = reader.next();
  if (!start) return "no start";
  auto ahead = text_reading::element_bytes_ahead(reader, *start);
  if (!ahead) return "no bytes ahead";
  auto consumed = text_reading::consume_element(reader, *start, *ahead);
  std::string out = consumed ? "consumed" : "failed: " + to_string(consumed.error());
  out += " at " + std::to_string(reader.offset()) + " depth " + std::to_string(reader.depth()) +
         " version " + std::to_string(static_cast<int>(reader.version()));
  for (;;) {
    auto ev = reader.next();
    if (!ev) return out + " | fault " + std::to_string(ev.error().offset);
    if (ev->kind == xml::EventKind::kEof) return out + " | eof";
    out += " | " + std::string(ev->raw);
  }
}

// A kept element consumed by stepping over its content leaves the reader as
// tokenising it does, and where its bytes alone do not settle the reader's
// state (a comment under comment checks, a declaration, a nesting past the
// depth limit) it is tokenised.
TEST(TextRecordMemo, ConsumingAKeptElementStepsWhereTokensWouldGo) {
  struct Case {
    const char* name;
    std::string xml;
    std::uint32_t max_depth;
    bool check_comments;
  };
  const std::uint32_t deep = xml::kMaxElementDepth;
  const std::vector<Case> cases = {
      {"an empty element", "<a:rPr b=\"1\"/><a:t>x</a:t>", deep, false},
      {"children, text and references",
       "<a:r><a:rPr b=\"1\"><a:latin typeface=\"A&amp;B\"/></a:rPr><a:t>x &lt; y</a:t></a:r>"
       "<a:r/>",
       deep, false},
      {"blanks inside the end tag", "<a:r><a:t>x</a:t></a:r \r\n\t><a:r/>", deep, false},
      {"CDATA", "<a:t><![CDATA[ a ]]></a:t><a:u/>", deep, false},
      {"a comment, comments unchecked", "<a:r><!-- a--b --></a:r><a:u/>", deep, false},
      {"a comment under comment checks", "<a:r><!-- a--b --></a:r><a:u/>", deep, true},
      {"a declaration", "<a:r><?xml version=\"1.1\"?></a:r><a:u/>", deep, false},
      {"a processing instruction", "<a:r><?pi x?></a:r><a:u/>", deep, false},
      {"nesting within the depth limit", "<a:r><b><c><d/></c></b></a:r><a:u/>", 3, false},
      {"nesting past the depth limit", "<a:r><b><c><d/></c></b></a:r><a:u/>", 2, false},
      {"a fault after the element", "<a:r><a:t/></a:r></a:u>", deep, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xml::ReaderOptions options;
    options.max_depth = c.max_depth;
    options.check_comments = c.check_comments;
    EXPECT_EQ(consumed_then(c.xml, options, false), consumed_then(c.xml, options, true));
  }
  // The step is the road taken: content tokens would refuse (which bytes a
  // read kept never hold) is passed over, the end tag still read.
  const std::string refused = "<a:r><a:b></a:c></a:r><a:u/>";
  EXPECT_EQ(consumed_then(refused, {}, false), "consumed at 22 depth 0 version 0 | <a:u/> | eof");
  EXPECT_NE(consumed_then(refused, {}, true), consumed_then(refused, {}, false));
}

TEST(TextRecordMemo, ThreadsShareOneMemo) {
  std::vector<std::string> bodies;
  for (int i = 0; i < 8; ++i) {
    bodies.push_back(text_record_memo_body_of(paragraph_with(kRich, "a" + std::to_string(i)) +
                             paragraph_with("<a:rPr lang=\"en-US\" dirty=\"0\"/>", "b")));
  }
  std::vector<TextBody> plain;
  for (const std::string& xml : bodies) {
    auto body = read_text_body(xml, "txBody", kTextRecordMemoSlide);
    ASSERT_TRUE(body) << printed(body);
    plain.push_back(std::move(*body));
  }
  TextRecordMemo memo;
  std::vector<std::vector<std::optional<TextBody>>> read(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < read.size(); ++t) {
    threads.emplace_back([&, t] {
      auto& mine = read[t];
      const UseTextRecordMemo use(memo);
      for (int round = 0; round < 20; ++round) {
        for (const std::string& xml : bodies) {
          auto body = read_text_body(xml, "txBody", kTextRecordMemoSlide);
          mine.push_back(body ? std::optional<TextBody>(std::move(*body)) : std::nullopt);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& mine : read) {
    ASSERT_EQ(mine.size(), 20 * bodies.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
      ASSERT_TRUE(mine[i]);
      EXPECT_TRUE(*mine[i] == plain[i % bodies.size()]);
    }
  }
  // The records were taken from the memo: the 640 runs with the same
  // properties hold one value. Threads that meet a record at once may both
  // read it, but each then holds the one kept first.
  EXPECT_GT(memo.repeats(), 0u);
  std::set<const TextCharacterProperties*> values;
  for (const auto& mine : read) {
    for (const auto& body : mine) values.insert(&*run_at(*body, 0, 0).properties);
  }
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(text_record_memo_in_use(), nullptr);
}

TEST(TextRecordMemo, EveryCorpusBodyReadsAlikeWholeAndDamaged) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  TextRecordMemo memo;  // one for the whole walk, as a reading thread keeps one
  std::size_t bodies = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "txBody"; },
      [&](std::string_view, std::string_view element, const auto& bindings) {
        BindingList outside;
        for (const auto& [prefix, uri] : bindings) outside.push_back({prefix, uri});
        ++bodies;
        read_alike(element, &memo, outside);
        for (std::size_t at : {element.size() / 3, element.size() / 2, element.size() - 9}) {
          check_damaged_at(element, at,
                           [&](std::string_view damaged) { read_alike(damaged, &memo, outside); });
        }
      });
  EXPECT_GT(bodies, 1000u);
  EXPECT_GT(memo.repeats(), bodies);
}

}  // namespace
}  // namespace quarn::dml
