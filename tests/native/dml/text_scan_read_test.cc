// The declarations an element read whole by a reader needs, found by one
// pass over its bytes, against the full scan of the same bytes: the same
// attribute texts and the same faults on fixtures for each thing the pass
// must see, skip or leave to the scan, and on every element of every corpus
// text body, whole and damaged; and the same bodies and faults, read on from
// a reader or from their bytes, with the full scan switched on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/text_reader.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_scope.hh"
#include "dml/text_writer.hh"
#include "corpus_elements.hh"
#include "text_twin_reads.hh"

namespace quarn::dml {
namespace {

using FullScan = text_reading::ScanReadElementsFullyWhileAlive;

const std::string kTextScanReadA(kDrawingMlMainUri);
const std::string kTextScanReadP(kPresentationMlMainUri);
const std::string kTextScanReadR(kOfficeRelationshipsUri);

std::string texts_or_fault(const TextResult<std::vector<std::string>>& r) {
  if (!r) return "fault: " + to_string(r.error());
  std::string out;
  for (const auto& t : r.value()) out += t + "|";
  return out;
}

// Calls `visit(tag, bytes)` for each element a reader reads from `xml`
// through its end tag (an empty element's bytes are its tag), innermost
// first, until the reader's first fault; returns how many.
template <class Visit>
int for_each_read_element(std::string_view xml, Visit visit) {
  xml::Reader r(xml);
  std::vector<xml::Event> open;
  int n = 0;
  for (;;) {
    auto ev = r.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return n;
    if (ev->kind == xml::EventKind::kStart) {
      open.push_back(*ev);
    } else if (ev->kind == xml::EventKind::kEmpty) {
      visit(ev->tag(), ev->raw);
      ++n;
    } else if (ev->kind == xml::EventKind::kEnd && !open.empty()) {
      visit(open.back().tag(), xml::consumed_element(r, open.back()));
      open.pop_back();
      ++n;
    }
  }
}

// Each element of `xml` read whole: its texts by the pass, by the road the
// switch forces and by element_tag_texts, which scans any fragment, agree.
// Their texts (or faults) in the order read.
std::vector<std::string> element_texts_alike(std::string_view xml, const BindingList& bindings) {
  const TextElementScope scope = scope_from_bindings(bindings);
  std::vector<std::string> out;
  for_each_read_element(xml, [&](const xml::StartTag& tag, std::string_view bytes) {
    SCOPED_TRACE(std::string(bytes.substr(0, 80)));
    const auto pass = texts_or_fault(text_reading::element_tag_texts_of_read(tag, scope, bytes));
    const auto forced = [&] {
      FullScan full;
      return texts_or_fault(text_reading::element_tag_texts_of_read(tag, scope, bytes));
    }();
    const auto scanned = texts_or_fault(text_reading::element_tag_texts(tag, scope, bytes));
    EXPECT_EQ(pass, scanned);
    EXPECT_EQ(forced, scanned);
    out.push_back(bytes.data() == xml.data() ? "outermost " + pass : pass);
  });
  return out;
}

// As element_texts_alike; and inside bytes marked scanned, where a fragment
// that names none of the prefixes asked about is answered without a scan,
// every element whose scan succeeds outside is answered as outside. True
// when the outermost element's texts were made without a fault.
bool elements_alike(std::string_view xml, const BindingList& bindings) {
  const auto outside = element_texts_alike(xml, bindings);
  const auto inside = [&] {
    text_reading::ScannedBytes mark(xml);
    return element_texts_alike(xml, bindings);
  }();
  EXPECT_EQ(inside.size(), outside.size());
  for (std::size_t i = 0; i < inside.size() && i < outside.size(); ++i) {
    if (outside[i].find("fault: ") == std::string::npos) {
      EXPECT_EQ(inside[i], outside[i]);
    }
  }
  return std::ranges::any_of(outside, [](const std::string& texts) {
    return texts.starts_with("outermost ") && !texts.starts_with("outermost fault");
  });
}

// The body read on from a reader, with the pass and with the full scan: both
// give the same body or none, and a body given is the one read_text_body
// gives with the full scan, which scans the body before it reads it; and
// read_text_body, which reads a sound body first, gives that body or fault
// either way. True when it read on.
bool body_on_alike(std::string_view xml, const BindingList& bindings) {
  body_reads_alike<FullScan>(xml, bindings);
  std::string_view read_bytes;  // the body's, where it was read on
  const auto read_on = [&]() -> std::optional<TextBody> {
    xml::Reader r(xml);
    auto root = r.next();
    if (!root) return std::nullopt;
    auto text_scan_read_body = read_text_body_on(r, *root, "txBody", bindings);
    if (text_scan_read_body) read_bytes = xml::consumed_element(r, *root);
    return text_scan_read_body;
  };
  auto pass = read_on();
  auto full = [&] {
    FullScan scan;
    return read_on();
  }();
  EXPECT_EQ(pass.has_value(), full.has_value());
  if (!pass || !full) return false;
  EXPECT_TRUE(*pass == *full);
  auto whole = [&] {
    FullScan scan;
    return read_text_body(read_bytes, "txBody", bindings);
  }();
  EXPECT_TRUE(whole && *whole == *pass);
  auto a = write_text_body(*pass, "p:txBody", bindings);
  auto b = write_text_body(*full, "p:txBody", bindings);
  EXPECT_TRUE(a && b && *a == *b);
  return true;
}

std::string text_scan_read_body(std::string_view content, std::string_view body_attributes = "") {
  return "<p:txBody" + std::string(body_attributes) + "><a:bodyPr/>" + std::string(content) +
         "</p:txBody>";
}

std::string many_attributes(int n, std::string_view last) {
  std::string tag = "<x:k";
  for (int i = 0; i < n; ++i) tag += " v" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return tag + std::string(last) + "/>";
}

std::string many_prefixes(int n) {
  std::string out = "<a:p>";
  for (int i = 0; i < n; ++i) {
    const std::string p = "n" + std::to_string(i);
    out += "<" + p + ":k xmlns:" + p + "=\"urn:" + p + "\" " + p + ":v=\"1\"/>";
  }
  return out + "</a:p>";
}

TEST(TextScanRead, FixturesAgreeWithTheFullScan) {
  struct Case {
    const char* what;
    std::string xml;
    bool reads;  // the body's texts are made without a fault
  };
  const std::vector<Case> cases = {
      {"plain", text_scan_read_body("<a:p><a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r></a:p>"), true},
      {"a prefix used only in an attribute name",
       text_scan_read_body("<a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId1\"/></a:rPr><a:t>x</a:t></a:r></a:p>"), true},
      {"a prefix bound on the body", text_scan_read_body("<a:p><q:k q:v=\"1\"/></a:p>", " xmlns:q=\"urn:q\""), true},
      {"a prefix bound only inside", text_scan_read_body("<a:p><q:k xmlns:q=\"urn:q2\" q:v=\"1\"/></a:p>"), true},
      {"a bound prefix redeclared inside", text_scan_read_body("<a:p><r:k xmlns:r=\"urn:r2\"/></a:p>"), true},
      {"a default namespace declared inside", text_scan_read_body("<a:p><k xmlns=\"urn:k\"><in/></k></a:p>"), true},
      {"an unprefixed element", text_scan_read_body("<a:p><k/></a:p>"), true},
      {"an attribute with an empty prefix", text_scan_read_body("<a:p><x:k :v=\"1\"/></a:p>"), true},
      {"an attribute with an empty name", text_scan_read_body("<a:p><x:k =\"1\"/></a:p>"), true},
      {"prefixes in comments, CDATA, instructions and text",
       text_scan_read_body("<a:p><!-- <q:k r:id=\"1\"/> --><![CDATA[<q:k/> r:x ]]><?q:pi r:id=\"2\" ?>"
            "<a:r><a:t>q:x r:y &lt;q:z&gt;</a:t></a:r></a:p>"),
       true},
      {"an instruction ending at once", text_scan_read_body("<a:p><?" "?><?x?><a:br/></a:p>"), true},
      {"markup bytes in values", text_scan_read_body("<a:p><a:r><a:rPr lang=\"a>b\" altLang='x\"<q:y/>'/></a:r></a:p>"), true},
      {"white space around names and values",
       text_scan_read_body("<a:p ><a:br /><a:r\n  lang = \"x\"\t><a:t>y</a:t></a:r ></a:p  >"), true},
      {"names in UTF-8", text_scan_read_body("<a:p><x:k\xc3\xa4 v\xc3\xa4=\"1\"/></a:p>"), true},
      {"not UTF-8 in text and values", text_scan_read_body("<a:p><x:k v=\"\xff\">\xfe</x:k></a:p>"), true},
      {"not UTF-8 in an element name", text_scan_read_body("<a:p><x:\xff/></a:p>"), false},
      {"not UTF-8 in an attribute name", text_scan_read_body("<a:p><x:k v\xff=\"1\"/></a:p>"), false},
      {"not UTF-8 in an attribute prefix", text_scan_read_body("<a:p><x:k \xffq:v=\"1\"/></a:p>"), false},
      {"attributes not apart on a kept element", text_scan_read_body("<a:p><x:k a=\"1\"b=\"2\"/></a:p>"), false},
      {"an unquoted value deep in a kept element", text_scan_read_body("<a:p><x:k><x:in v=1/></x:k></a:p>"), false},
      {"no equals sign", text_scan_read_body("<a:p><x:k v \"1\"/></a:p>"), false},
      {"no value", text_scan_read_body("<a:p><x:k v=/></a:p>"), false},
      {"a slash inside a start tag", text_scan_read_body("<a:p><x:k/ ></x:k></a:p>"), false},
      {"a form feed after a name", text_scan_read_body("<a:p><x:k\f/></a:p>"), false},
      {"a duplicate attribute on a kept element", text_scan_read_body("<a:p><x:k v=\"1\" v=\"2\"/></a:p>"), false},
      {"a duplicate attribute on a run", text_scan_read_body("<a:p><a:r><a:rPr lang=\"en\" lang=\"de\"/></a:r></a:p>"), false},
      {"one local name under two prefixes", text_scan_read_body("<a:p><x:k x:v=\"1\" q:v=\"2\"/></a:p>"), true},
      {"many attributes", text_scan_read_body("<a:p>" + many_attributes(40, "") + "</a:p>"), true},
      {"many attributes, the last a repeat", text_scan_read_body("<a:p>" + many_attributes(40, " v3=\"x\"") + "</a:p>"), false},
      {"a repeat among the first attributes", text_scan_read_body("<a:p>" + many_attributes(3, " v1=\"x\"") + "</a:p>"), false},
      {"many prefixes", text_scan_read_body(many_prefixes(20)), true},
      {"a prefix bound far down the list", text_scan_read_body("<a:p><a:r><n5:k/></a:r></a:p>"), true},
      {"longer prefixes", text_scan_read_body("<a:p><a:r><n1:k n12:v=\"1\"/></a:r></a:p>"), true},
      {"a DOCTYPE inside", text_scan_read_body("<a:p><!DOCTYPE x [<!-- q:k -->]><a:br/></a:p>"), true},
      {"a root declaring a itself", text_scan_read_body("<a:p xmlns:a=\"" + kTextScanReadA + "\"><a:br/></a:p>"), true},
      {"a foreign root", "<q:txBody><a:p/></q:txBody>", true},
      {"a fault on the root", "<p:txBody v=\"1\"v=\"2\"><a:p/></p:txBody>", false},
      {"comments and white space after the body", text_scan_read_body("<a:p/>") + " <!--c--><?pi?>\n", true},
      {"an element after the body", text_scan_read_body("<a:p/>") + "<q:k/>", true},
      {"a fault after the body", text_scan_read_body("<a:p/>") + "<q:k v=\"1\"v=\"2\"/>", true},
      {"text after the body", text_scan_read_body("<a:p/>") + "tail", true},
  };
  // No declaration of a part may bind "xmlns", but a reader takes one that
  // does: the name of a declaration is no use of it.
  const BindingList slide{{"a", kTextScanReadA},         {"p", kTextScanReadP},         {"r", kTextScanReadR},
                          {"q", "urn:q"},    {"x", "urn:x"},    {"xmlns", "urn:xmlns"}};
  const BindingList with_default{{"a", kTextScanReadA}, {"p", kTextScanReadP}, {"", "urn:d"}, {"q", "urn:q"}};
  // More prefixes than one pass over the colons asks about.
  BindingList many = slide;
  for (int i = 0; i < 6; ++i) many.push_back({"n" + std::to_string(i), "urn:n" + std::to_string(i)});
  const BindingList longer{{"a", kTextScanReadA}, {"p", kTextScanReadP}, {"n1", "urn:n1"}, {"n12", "urn:n12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(elements_alike(c.xml, longer), c.reads);
    EXPECT_EQ(elements_alike(c.xml, slide), c.reads);
    EXPECT_EQ(elements_alike(c.xml, with_default), c.reads);
    EXPECT_EQ(elements_alike(c.xml, many), c.reads);
    body_on_alike(c.xml, slide);
    body_on_alike(c.xml, with_default);
  }
}

// Every cut and dropped byte of a small body: what the reader still reads
// whole, the pass answers as the scan does.
TEST(TextScanRead, EveryCutAndDroppedByteAgrees) {
  const std::string xml = text_scan_read_body(
      "<a:p><a:pPr algn=\"l\"/><a:r><a:rPr b=\"1\" lang='en'><a:hlinkClick r:id=\"rId1\"/></a:rPr>"
      "<a:t>x&lt;r:y</a:t></a:r><!--q:c--><x:k xmlns:x=\"urn:x\" x:v=\"1\"/><a:endParaRPr/></a:p>",
      " xmlns:q=\"urn:q\"");
  const BindingList slide{{"a", kTextScanReadA}, {"p", kTextScanReadP}, {"r", kTextScanReadR}, {"", "urn:d"}};
  int faults = 0;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    check_damaged_at(xml, i, [&](std::string_view damaged) {
      if (!elements_alike(damaged, slide)) ++faults;
      body_on_alike(damaged, slide);
    });
  }
  EXPECT_GT(faults, static_cast<int>(xml.size()));
}

// Every element of every corpus text body, and each body read on from a
// reader, whole and damaged at a spread of places.
TEST(TextScanRead, CorpusBodiesAgree) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int bodies = 0, elements = 0, read_on = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "txBody"; },
      [&](std::string_view, std::string_view xml, const auto& outside) {
        BindingList bindings;
        for (const auto& [prefix, uri] : outside) bindings.push_back({prefix, uri});
        ++bodies;
        elements += for_each_read_element(xml, [](const xml::StartTag&, std::string_view) {});
        elements_alike(xml, bindings);
        if (body_on_alike(xml, bindings)) ++read_on;
        for (std::size_t k = 1; k < 4; ++k) {
          check_damaged_at(xml, xml.size() * k / 4, [&](std::string_view damaged) {
            elements_alike(damaged, bindings);
            body_on_alike(damaged, bindings);
          });
        }
      });
  EXPECT_GT(bodies, 2000);
  EXPECT_GT(elements, 10 * bodies);
  EXPECT_GT(read_on, bodies / 2);
}

}  // namespace
}  // namespace quarn::dml
