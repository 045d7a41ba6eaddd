// Every prefix of real-looking elements: readers answer with a value or an
// error, never a crash or an exception, and what they accept writes back.
#include <gtest/gtest.h>

#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"

namespace quarn::dml {
namespace {

// r is bound because the hyperlink in the run sample uses r:id and r:embed.
const BindingList kPart{{"a", std::string(kDrawingMlMainUri)},
                        {"r", std::string(kOfficeRelationshipsUri)}};

constexpr std::string_view kRunProperties =
    "<a:rPr lang=\"en-US\" sz=\"1800\" b=\"1\" cap=\"small\" spc=\"1.5pt\" baseline=\"30%\">"
    "<a:ln w=\"1\"/><!-- c --><a:solidFill><a:schemeClr val=\"tx1\"><a:lumMod val=\"5\"/></a:schemeClr></a:solidFill>"
    "<a:highlight x=\"1\"> <a:srgbClr val=\"FFFF00\"><a:alpha val=\"1\"/></a:srgbClr> </a:highlight>"
    "<a:latin typeface=\"Calibri\" panose=\"020F0502020204030204\"/><a:ea typeface=\"\"/>"
    "<a:hlinkClick r:id=\"rId3\" action=\"ppaction://hlinksldjump\"><a:snd r:embed=\"rId4\" name=\"s\"/></a:hlinkClick>"
    "<a:extLst><a:ext uri=\"{X}\"/></a:extLst></a:rPr>";

constexpr std::string_view kParagraphProperties =
    "<a:lvl1pPr marL=\"342900\" indent=\"-342900\" algn=\"just\" rtl=\"0\">\n"
    "  <a:lnSpc><a:spcPct val=\"90%\"/></a:lnSpc><a:spcBef><a:spcPts val=\"1000\"/></a:spcBef>\n"
    "  <a:buClr><a:schemeClr val=\"accent1\"/></a:buClr><a:buSzPct val=\"100000\"/>\n"
    "  <a:buFont typeface=\"Arial\" charset=\"0\"/><a:buAutoNum type=\"arabicPeriod\" startAt=\"2\"/>\n"
    "  <a:tabLst><a:tab pos=\"1\"/></a:tabLst><a:defRPr sz=\"2400\"><a:latin typeface=\"+mn-lt\"/></a:defRPr>\n"
    "</a:lvl1pPr>";

TEST(TextTruncation, EveryPrefixReadsOrFails) {
  // Runs up to and including the full length, so both the empty string and the complete element
  // are tried.
  for (std::size_t n = 0; n <= kRunProperties.size(); ++n) {
    auto p = read_default_run_properties(kRunProperties.substr(0, n), scope_from_bindings(kPart));
    if (!p) continue;
    std::string out;
    xml::Writer w(out);
    (void)write_character_properties(*p, w, "a:rPr", kPart);
  }
  std::string list = "<a:lstStyle>" + std::string(kParagraphProperties) + "</a:lstStyle>";
  for (std::size_t n = 0; n <= list.size(); ++n) {
    // The offset 12 is the length of the opening a:lstStyle tag, so this reader sees a prefix of
    // the paragraph element alone: at n = 15 it gets three characters, and up to n = 12 an empty
    // string. The largest n also hand it parts of the closing list tag as trailing content. The
    // substring is a temporary that is gone before the write below, so the model must own its
    // text.
    auto pp = read_paragraph_properties(list.substr(12, n > 12 ? n - 12 : 0), scope_from_bindings(kPart));
    if (pp) {
      std::string out;
      xml::Writer w(out);
      (void)write_paragraph_properties(*pp, w, "a:lvl1pPr", kPart);
    }
    auto s = read_list_style_from_source(list.substr(0, n), kPart);
    if (s) {
      std::string out;
      (void)write_list_style(*s, out, "a:lstStyle", kPart);
    }
  }
  // The complete elements come back byte for byte.
  auto p = read_paragraph_properties(kParagraphProperties, scope_from_bindings(kPart));
  ASSERT_TRUE(p) << to_string(p.error());
  std::string out;
  xml::Writer w(out);
  ASSERT_TRUE(write_paragraph_properties(*p, w, "a:lvl1pPr", kPart));
  EXPECT_EQ(out, kParagraphProperties);
  auto r = read_default_run_properties(kRunProperties, scope_from_bindings(kPart));
  ASSERT_TRUE(r) << to_string(r.error());
  std::string rout;
  xml::Writer rw(rout);
  ASSERT_TRUE(write_character_properties(*r, rw, "a:rPr", kPart));
  // Run properties are always rebuilt: typed attributes first, the others as
  // written; every child comes back as it was.
  std::string want(kRunProperties);
  // Replaces everything before the first closing bracket, which ends the start tag because no
  // attribute value in the sample contains one. lang, first in the source, is expected last, while
  // 1.5pt and 30% keep their notation.
  want.replace(0, want.find('>'), "<a:rPr sz=\"1800\" b=\"1\" cap=\"small\" spc=\"1.5pt\" baseline=\"30%\" lang=\"en-US\"");
  EXPECT_EQ(rout, want);
}

// Single-byte changes at every position, to markup bytes that steer the
// readers: each variant reads or fails, and what reads writes.
TEST(TextTruncation, EveryMarkupByteChangedReadsOrFails) {
  // These bytes open, close or split tags, names, attributes and entities, so a single change can
  // shift where the readers think a token ends.
  constexpr char kBytes[] = {'<', '>', '/', '"', '=', ':', ' ', 'a', '&', '!'};
  std::size_t accepted = 0;
  for (std::string_view sample : {kRunProperties, kParagraphProperties}) {
    for (std::size_t i = 0; i < sample.size(); ++i) {
      for (char c : kBytes) {
        std::string x(sample);
        // Putting the same byte back would only repeat the unchanged sample.
        if (x[i] == c) continue;
        x[i] = c;
        std::string out;
        xml::Writer w(out);
        // Compares the contents of the views, which works because the two samples differ.
        if (sample == kRunProperties) {
          auto r = read_default_run_properties(x, scope_from_bindings(kPart));
          // Counts a variant only when it both reads and writes; a failure at either step is a
          // permitted outcome.
          if (r && write_character_properties(*r, w, "a:rPr", kPart)) ++accepted;
        } else {
          auto p = read_paragraph_properties(x, scope_from_bindings(kPart));
          if (p && write_paragraph_properties(*p, w, "a:lvl1pPr", kPart)) ++accepted;
        }
      }
    }
  }
  // Without this the test would also pass if the readers refused every variant and the writers
  // never ran.
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace quarn::dml
