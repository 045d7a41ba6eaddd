// Run properties whose attributes are walked once, against the same
// elements read with a walk of the tag for each question: the same records,
// the same bytes written back and the same first fault, on fixtures with
// every modelled attribute and attribute fault, and on every corpus run
// property element and text body; fonts the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dml/text_attributes.hh"
#include "dml/text_font.hh"
#include "dml/text_reader.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_writer.hh"
#include "xml/writer.hh"
#include "corpus_elements.hh"
#include "text_twin_reads.hh"

namespace quarn::dml {
namespace {

using TextAttributeWalkOldRoad = AskEachAttributeWhileAlive;

// Held as a std::string because the fixtures join it into XML text as well as binding it, as the
// last case of the run text tags does.
const std::string kA(kDrawingMlMainUri);
// The x prefix used by the fixtures' kept attributes is not bound here, so a fixture has to
// declare it on itself or on an element around it.
const BindingList kSlide{{"a", kA},
                         {"p", std::string(kPresentationMlMainUri)},
                         {"r", std::string(kOfficeRelationshipsUri)}};

// Properties read both ways: the same fault or the same record written
// alike. True when they read.
bool text_attribute_walk_properties_read_alike(std::string_view xml, const BindingList& bindings) {
  // Both reads share this scope, so a difference between them can come only from how the
  // attributes are asked for.
  const TextElementScope scope = scope_from_bindings(bindings);
  auto once = read_default_run_properties(xml, scope);
  // The guard's life ends with the lambda. The first read runs before it exists and both writes
  // run after it is gone, so the switch covers one read and nothing else.
  auto each = [&] {
    AskEachAttributeWhileAlive ask_each;
    return read_default_run_properties(xml, scope);
  }();
  EXPECT_EQ(printed(once), printed(each));
  // One failed result is enough to stop here, since the lines below dereference both. The
  // comparison above has by then reported any difference in how the two print.
  if (!once || !each) return false;
  EXPECT_TRUE(*once == *each);
  std::string a, b;
  xml::Writer writer_a(a), writer_b(b);
  // Both writes get the same element name and bindings, so the bytes can differ only through the
  // records. A write that fails alike on both sides still returns true, because the result speaks
  // of reading alone.
  auto wa = write_character_properties(*once, writer_a, "a:rPr", bindings);
  auto wb = write_character_properties(*each, writer_b, "a:rPr", bindings);
  EXPECT_EQ(printed(wa), printed(wb));
  EXPECT_EQ(a, b);
  return true;
}

// Every modelled attribute, kept ones before, between and after them, and a
// child, so that each question finds its answer at a different place.
constexpr std::string_view kRPr =
    "<a:rPr lang=\"en-US\" sz=\"1800\" x:k=\"1\" b=\"1\" i=\"0\" u=\"sng\" strike=\"noStrike\" "
    "kern=\"1200\" cap=\"small\" spc=\"-50\" baseline=\"30000\" dirty=\"0\">"
    "<a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin typeface=\"Arial\"/></a:rPr>";

// Replaces the first match only, so a pattern must be long enough to meet the attribute it means
// first.
std::string text_attribute_walk_replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  // A missing pattern gives marker text instead of the unchanged input. Unchanged input would
  // still read, and a case that expects success would then pass without having tested its change.
  if (at == std::string::npos) return "(no " + std::string(from) + ")";
  return text.replace(at, from.size(), to);
}

// The x prefix is declared on the body, so the run properties can be passed in without a
// declaration. The endParaRPr adds a second, sound property element with a modelled and a kept
// attribute to the same read.
std::string in_body(std::string_view rpr) {
  return "<p:txBody xmlns:x=\"urn:x\"><a:bodyPr/><a:lstStyle/><a:p><a:r>" + std::string(rpr) +
         "<a:t>Hi</a:t></a:r><a:endParaRPr sz=\"1200\" x:k=\"3\"/></a:p></p:txBody>";
}

// The element alone, declaring the prefix its kept attributes use.
std::string with_namespace(std::string_view rpr) {
  // Inserts right after the element name, at the first space, slash or closing bracket: <a:rPr
  // lang=... becomes <a:rPr xmlns:x="urn:x" lang=..., and <a:rPr> becomes <a:rPr xmlns:x="urn:x">.
  // The input must contain one of those characters, or the insert throws.
  std::string out(rpr);
  return out.insert(out.find_first_of(" />"), " xmlns:x=\"urn:x\"");
}

TEST(TextAttributeWalk, EveryAttributeAndFaultReadsAlike) {
  struct Case {
    const char* name;
    std::string from, to;
    // The expected outcome is stated apart from the comparison, since two reads that both wrongly
    // fail, or both wrongly succeed, would still agree with each other.
    bool reads;
  };
  // Each case edits one place in kRPr, which has 12 attributes. Some hold two faults, such as a
  // bad italic followed by a repeated b, to pin which one is reported first. Others concern
  // distance: "many attributes" brings the tag to 20, and "answer past many attributes" puts a
  // refused sz in 14th place, behind lang and k1 to k12. The prefixed x:sz must not be taken for
  // sz, nor count as a repeat of it.
  const Case cases[] = {
      {"sound", "", "", true},
      {"no attributes", "<a:rPr lang=\"en-US\" sz=\"1800\" x:k=\"1\" b=\"1\" i=\"0\" u=\"sng\" "
                        "strike=\"noStrike\" kern=\"1200\" cap=\"small\" spc=\"-50\" "
                        "baseline=\"30000\" dirty=\"0\">", "<a:rPr>", true},
      {"true and false", "b=\"1\" i=\"0\"", "b=\"true\" i=\"false\"", true},
      {"caps all", "cap=\"small\"", "cap=\"all\"", true},
      {"caps unknown", "cap=\"small\"", "cap=\"big\"", true},
      {"measured spacing", "spc=\"-50\"", "spc=\"2pt\"", true},
      {"references in values", "kern=\"1200\"", "kern=\"1&#50;00\" alt=\"&lt;&amp;\"", true},
      {"bad size", "sz=\"1800\"", "sz=\"18\"", false},
      {"bad spacing", "spc=\"-50\"", "spc=\"wide\"", false},
      {"spacing out of range", "spc=\"-50\"", "spc=\"400001\"", false},
      {"bad baseline", "baseline=\"30000\"", "baseline=\"high\"", false},
      {"bad boolean", "b=\"1\"", "b=\"yes\"", false},
      {"bad italic", "i=\"0\"", "i=\"no\"", false},
      {"bad underline", "u=\"sng\"", "u=\"thick\"", false},
      {"bad strike", "strike=\"noStrike\"", "strike=\"triple\"", false},
      {"bad reference in a size", "sz=\"1800\"", "sz=\"1&#1;8\"", false},
      {"bad reference in a kept attribute", "kern=\"1200\"", "kern=\"&bogus;\"", false},
      {"bad reference in a boolean", "b=\"1\"", "b=\"&#0;\"", false},
      {"duplicate size", "sz=\"1800\"", "sz=\"1800\" sz=\"1900\"", false},
      {"duplicate kept attribute at the end", "dirty=\"0\"", "dirty=\"0\" kern=\"1\"", false},
      {"duplicate boolean", "i=\"0\"", "i=\"0\" b=\"0\"", false},
      {"missing quote", "dirty=\"0\"", "dirty=0", false},
      {"missing equals", "dirty=\"0\"", "dirty", false},
      {"fault after a good size", "baseline=\"30000\"", "baseline=\"30000\" k==\"1\"", false},
      {"bad italic before a repeat", "i=\"0\"", "i=\"no\" b=\"0\"", false},
      {"no space between attributes", "baseline=\"30000\"", "baseline=\"30000\"k=\"1\"", false},
      {"non UTF-8 kept name", "dirty=\"0\"", "dir\xff=\"0\"", false},
      {"non UTF-8 value", "kern=\"1200\"", "kern=\"\xff\"", false},
      {"prefixed size is kept", "sz=\"1800\"", "x:sz=\"1\" sz=\"1800\"", true},
      {"many attributes", "dirty=\"0\"",
       "dirty=\"0\" k1=\"1\" k2=\"2\" k3=\"3\" k4=\"4\" k5=\"5\" k6=\"6\" k7=\"7\" k8=\"8\"", true},
      {"fault past many attributes", "dirty=\"0\"",
       "dirty=\"0\" k1=\"1\" k2=\"2\" k3=\"3\" k4=\"4\" k5=\"5\" k6=\"6\" k7=\"7\" k1=\"8\"", false},
      {"answer past many attributes", "lang=\"en-US\" sz=\"1800\"",
       "lang=\"en-US\" k1=\"1\" k2=\"2\" k3=\"3\" k4=\"4\" k5=\"5\" k6=\"6\" k7=\"7\" k8=\"8\" "
       "k9=\"9\" k10=\"10\" k11=\"11\" k12=\"12\" sz=\"1\"", false},
      {"element in another namespace", "<a:rPr ", "<x:rPr ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rpr = c.from.empty() ? std::string(kRPr) : text_attribute_walk_replaced(std::string(kRPr), c.from, c.to);
    // Stops the whole test when a pattern no longer occurs in kRPr, before the marker text can be
    // read as if it were XML and fail for the wrong reason.
    ASSERT_EQ(rpr.find("(no "), std::string::npos) << rpr;
    EXPECT_EQ(text_attribute_walk_properties_read_alike(with_namespace(rpr), kSlide), c.reads);
    EXPECT_EQ(body_reads_alike<TextAttributeWalkOldRoad>(in_body(rpr), kSlide), c.reads);
    // Cuts at the first closing bracket and closes the element there, which drops the children and
    // the end tag. This works because no fixture has a bare > in an attribute value. The expected
    // outcome stays the same, so it has to rest on the start tag alone.
    std::string empty = rpr.substr(0, rpr.find('>')) + "/>";
    EXPECT_EQ(text_attribute_walk_properties_read_alike(with_namespace(empty), kSlide), c.reads);
  }
}

// Compares records and faults but writes nothing back, unlike the check for run properties.
bool run_reads_alike(std::string_view xml, const BindingList& bindings) {
  const TextElementScope scope = scope_from_bindings(bindings);
  auto once = read_run_element(xml, "r", scope);
  auto each = [&] {
    AskEachAttributeWhileAlive ask_each;
    return read_run_element(xml, "r", scope);
  }();
  EXPECT_EQ(printed(once), printed(each));
  if (!once || !each) return false;
  EXPECT_TRUE(*once == *each);
  return true;
}

// Run text tags, which mostly carry nothing, read in a body and in a run
// read alone, each whole and empty.
TEST(TextAttributeWalk, RunTextTagsReadAlike) {
  struct Case {
    const char* name;
    std::string tag;
    bool reads;
  };
  // The namespace cases turn on a declaration applying to the very tag that carries it: rebinding
  // a takes a:t out of DrawingML, while a b prefix bound there reads as well as a. A default
  // namespace leaves the prefixed name alone.
  const Case cases[] = {
      {"bare", "<a:t>", true},
      {"bare but for white space", "<a:t >", true},
      {"bare but for a line end", "<a:t\r\n>", true},
      {"bare in another namespace", "<x:t>", false},
      {"space kept", "<a:t xml:space=\"preserve\">", true},
      {"space default", "<a:t xml:space=\"default\" x:k=\"1\">", true},
      {"bad space", "<a:t xml:space=\"keep\">", false},
      {"declares a prefix", "<a:t xmlns:q=\"urn:q\" q:k=\"1\">", true},
      {"declares the default namespace", "<a:t xmlns=\"urn:d\">", true},
      {"rebinds a", "<a:t xmlns:a=\"urn:wrong\">", false},
      {"bad declaration", "<a:t xmlns:q=\"&bogus;\">", false},
      {"duplicate attribute", "<a:t x:k=\"1\" x:k=\"2\">", false},
      {"missing quote", "<a:t x:k=1>", false},
      {"non UTF-8 prefix", "<\xff:t>", false},
      {"non UTF-8 prefix and value", "<\xff:t k=\"\xfe\xfe\">", false},
      {"non UTF-8 attribute", "<a:t \xff=\"1\">", false},
      {"another prefix bound to DrawingML", "<b:t xmlns:b=\"" + kA + "\">", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the name up to the first space or closing bracket, so <a:t xml:space="preserve"> gives
    // </a:t>. A line end is not looked for, so <a:t\r\n> gives </a:t\r\n>, which XML allows
    // because white space may follow the name in an end tag.
    const std::string close = "</" + c.tag.substr(1, c.tag.find_first_of(" >") - 1) + ">";
    std::string empty = c.tag.substr(0, c.tag.size() - 1) + "/>";
    auto tag = xml::parse_start_tag(c.tag);
    // Parsing the tag has to succeed even for the faulty fixtures, so that their attribute faults
    // are left for the reads below to report.
    ASSERT_TRUE(tag);
    // No scope is passed here, so a case that fails by its namespace may still read at this point.
    // That is why the two results are compared with each other and not with c.reads.
    auto once = read_run_text_start_tag(*tag);
    auto each = [&] {
      AskEachAttributeWhileAlive ask_each;
      return read_run_text_start_tag(*tag);
    }();
    EXPECT_EQ(printed(once), printed(each));
    if (once && each) {
      EXPECT_TRUE(*once == *each);
    }
    // The whole form has text that ends in a space, and the empty form has none. Both must give
    // the same outcome, as the case describes the tag and not its content.
    for (const std::string& t : {c.tag + "Hi " + close, empty}) {
      SCOPED_TRACE(t);
      const std::string run = "<a:r xmlns:x=\"urn:x\"><a:rPr lang=\"en-US\"/>" + t + "</a:r>";
      EXPECT_EQ(run_reads_alike(run, kSlide), c.reads);
      EXPECT_EQ(body_reads_alike<TextAttributeWalkOldRoad>("<p:txBody xmlns:x=\"urn:x\"><a:bodyPr/><a:p>" + run +
                                     "</a:p></p:txBody>",
                                 kSlide),
                c.reads);
    }
  }
}

// The walk's answers against each question's own walk, on tags whose faults
// (repeats, bad syntax, bad values, names that are not UTF-8) stand before,
// between and after the names asked about, and past the inline attributes.
TEST(TextAttributeWalk, AnswersAsEachQuestionsOwnWalk) {
  // Twelve attributes, so that k12, one of the names asked for, is the last of them, and whatever
  // follows stands behind a dozen others.
  const std::string many = " k1=\"1\" k2=\"2\" k3=\"3\" k4=\"4\" k5=\"5\" k6=\"6\" k7=\"7\" "
                           "k8=\"8\" k9=\"9\" k10=\"10\" k11=\"11\" k12=\"12\"";
  const std::string tags[] = {
      "<a:rPr>",
      "<a:rPr/>",
      "<a:rPr sz=\"1800\" b=\"1\" i=\"yes\" x:k=\"&lt;\"/>",
      "<a:rPr b=\"true\" i=\"false\" u=\"&#1;\">",
      "<a:rPr sz=\"1\" b=\"0\" sz=\"2\" i=\"1\">",
      "<a:rPr b=\"1\" i=\"0\" b=\"0\">",
      "<a:rPr i=\"1\" b=0 sz=\"2\">",
      "<a:rPr i=\"1\" k==\"1\" sz=\"2\">",
      "<a:rPr i=\"1\"k=\"1\" sz=\"2\">",
      "<a:rPr \xff=\"1\" b=\"1\">",
      "<a:rPr b=\"\xff\" kern=\"&bogus;\">",
      "<a:rPr" + many + " sz=\"1\" b=\"1\">",
      "<a:rPr b=\"1\"" + many + " k3=\"3\" sz=\"1\">",
      "<a:rPr" + many + " b=\"maybe\" kern=\"&#0;\"/>",
  };
  // The names cover modelled and kept attributes, one written with its prefix, and one that no
  // fixture has, so that a missing answer is compared too.
  const std::string_view names[] = {"sz", "b", "i", "u", "kern", "k12", "x:k", "absent"};
  for (const std::string& text : tags) {
    SCOPED_TRACE(text);
    auto tag = xml::parse_start_tag(text, 40);
    ASSERT_TRUE(tag);
    // One walk answers every name and both lists below, so an earlier question must not change a
    // later answer. The constructor reports no fault here; a faulty tag shows up through the
    // answers.
    const AttributeWalk walk(*tag);
    for (std::string_view name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(printed(walk.value(name)), printed(text_attribute_value(*tag, name)));
      auto value = walk.value(name);
      auto own = text_attribute_value(*tag, name);
      if (value && own) {
        EXPECT_EQ(*value, *own);
      }
      // Asked for every name, not just those that hold booleans, so a value such as sz="1800" is
      // also put through the boolean reading on both sides.
      auto boolean = walk.boolean("rPr", name);
      auto own_boolean = parse_boolean_attribute(*tag, "rPr", name);
      EXPECT_EQ(printed(boolean), printed(own_boolean));
      if (boolean && own_boolean) {
        EXPECT_EQ(*boolean, *own_boolean);
      }
    }
    // The empty list leaves no attribute out. The second list names k3, which one fixture repeats,
    // so both sides must also agree about a repeat among names that are not kept.
    for (auto modelled : {std::initializer_list<std::string_view>{},
                          std::initializer_list<std::string_view>{"sz", "b", "k3"}}) {
      auto pairs = walk.unmodelled(modelled);
      auto own = read_element_attributes(*tag, modelled);
      EXPECT_EQ(printed(pairs), printed(own));
      if (pairs && own) {
        EXPECT_EQ(*pairs, *own);
      }
    }
  }
}

// Each prefix of the start tag, and the tag with any one byte dropped.
TEST(TextAttributeWalk, EveryCutAndDroppedByteFailsAlike) {
  const std::string rpr = with_namespace(kRPr);
  // One past the closing bracket of the start tag, as kRPr has no > inside a value. The loop thus
  // damages the start tag and not the children.
  const std::size_t tag_end = rpr.find('>') + 1;
  int faults = 0;
  for (std::size_t i = 0; i < tag_end; ++i) {
    check_damaged_at(rpr, i, [&](std::string_view text) {
      if (!text_attribute_walk_properties_read_alike(text, kSlide)) ++faults;
    });
  }
  // The cuts alone give about one fault for each position, so exceeding tag_end needs dropped
  // bytes to fail too. Not every drop is a fault: a kept kern="1200" that loses a digit still
  // reads.
  EXPECT_GT(faults, static_cast<int>(tag_end));
}

bool font_reads_alike(std::string_view xml, std::string_view local) {
  auto once = read_text_font(xml, local);
  auto each = [&] {
    AskEachAttributeWhileAlive ask_each;
    return read_text_font(xml, local);
  }();
  EXPECT_EQ(printed(once), printed(each));
  if (!once || !each) return false;
  EXPECT_TRUE(*once == *each);
  return true;
}

TEST(TextAttributeWalk, FontsReadAlike) {
  struct Case {
    const char* name;
    std::string xml;
    bool reads;
  };
  // An empty typeface reads while an absent one does not, so the attribute must be present but may
  // be blank. Faults in kept attributes after the typeface must still be reported, though the
  // answer is already known by then.
  const Case cases[] = {
      {"typeface alone", "<a:latin typeface=\"Arial\"/>", true},
      {"kept attributes around it",
       "<a:latin panose=\"020B\" typeface=\"A&amp;B\" pitchFamily=\"34\" charset=\"0\"></a:latin>",
       true},
      {"empty typeface", "<a:ea typeface=\"\"/>", true},
      {"no typeface", "<a:cs panose=\"1\"/>", false},
      {"bad reference in the typeface", "<a:latin typeface=\"&#1;\"/>", false},
      {"bad reference in a kept attribute", "<a:latin typeface=\"A\" panose=\"&bogus;\"/>", false},
      {"repeated typeface", "<a:latin typeface=\"A\" typeface=\"B\"/>", false},
      {"repeat after the typeface", "<a:latin typeface=\"A\" k=\"1\" k=\"2\"/>", false},
      {"non UTF-8 kept name", "<a:latin typeface=\"A\" \xff=\"1\"/>", false},
      {"child inside", "<a:latin typeface=\"A\"><a:x/></a:latin>", false},
      {"another element", "<a:sym typeface=\"A\"/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the expected name from the element itself: <a:latin typeface=... gives a:latin, then
    // latin.
    const std::string local(qname_local(c.xml.substr(1, c.xml.find_first_of(" />") - 1)));
    // The sym element is read as if latin were expected, because asking for its own name would not
    // test a mismatch.
    EXPECT_EQ(font_reads_alike(c.xml, local == "sym" ? "latin" : local), c.reads);
  }
}

bool is_run_properties(std::string_view local) {
  return local == "rPr" || local == "defRPr" || local == "endParaRPr";
}

// Every run property element (and so every font in one) and text body of
// the corpus reads alike both ways, and so does each cut or with a byte
// dropped inside its start tag.
TEST(TextAttributeWalk, CorpusElementsReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int properties = 0, bodies = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "txBody" || is_run_properties(local); },
      [&](std::string_view local, std::string_view xml, const auto& bindings) {
        // The bindings are copied into the list type that the readers take. They are the ones in
        // force outside the element, whose own declarations stand in its bytes.
        BindingList outside;
        for (auto& [prefix, uri] : bindings) outside.push_back({prefix, uri});
        if (local == "txBody") {
          if (body_reads_alike<TextAttributeWalkOldRoad>(xml, outside)) ++bodies;
          return;
        }
        // The same check serves the whole element and its damaged forms, but only the whole one is
        // counted.
        const auto alike = [&](std::string_view text) { return text_attribute_walk_properties_read_alike(text, outside); };
        if (alike(xml)) ++properties;
        const std::size_t tag_end = xml.find('>');
        // Damages two places, a third and two thirds of the way to the closing bracket: for
        // <a:rPr/> the bracket is at 7, which gives 2 and 4. Trying each byte is left to the
        // fixture test, as the corpus has many elements.
        for (std::size_t k = 1; k < 3; ++k) check_damaged_at(xml, tag_end * k / 3, alike);
      });
  // An element that fails alike on both sides is no failure, it just goes uncounted, so these
  // floors keep the test from passing with little or nothing read.
  EXPECT_GT(bodies, 1000);
  EXPECT_GT(properties, 1000);
}

}  // namespace
}  // namespace quarn::dml
