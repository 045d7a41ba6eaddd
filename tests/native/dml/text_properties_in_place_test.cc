// Paragraph properties, list style levels and their default run properties
// read on from the reader that walks their container, against the same
// containers read with each of them copied out and read again: the same
// records, the same bytes written back and the same first fault, on
// fixtures with every child kind and fault, and on every corpus container.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dml/text_list_style.hh"
#include "dml/text_reader.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_writer.hh"
#include "corpus_elements.hh"
#include "text_twin_reads.hh"

namespace quarn::dml {
namespace {

using TextPropertiesInPlaceOldRoad = text_reading::CopyTextPropertiesWhileAlive;

// The URIs are held as strings because the cases below join them into fixture text.
const std::string kTextPropertiesInPlaceA(kDrawingMlMainUri);
const std::string kTextPropertiesInPlaceP(kPresentationMlMainUri);
// These bindings take the place of declarations made outside the container. The fixtures use a, p
// and r without declaring them, so both roads get those three from this list; x is not in it,
// which is why the fixture roots declare x themselves.
const BindingList kTextPropertiesInPlaceSlide{{"a", kTextPropertiesInPlaceA}, {"p", kTextPropertiesInPlaceP}, {"r", std::string(kOfficeRelationshipsUri)}};

// Paragraph properties with every kind of child, kept nodes between them and
// default run properties with children of their own.
constexpr std::string_view kPPr =
    "<a:pPr marL=\"342900\" lvl=\"1\" indent=\"-342900\" algn=\"ctr\" rtl=\"0\" x:k=\"1\">"
    "<!-- c --><a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc><a:spcBef><a:spcPts val=\"600\"/>"
    "</a:spcBef> <a:buClr><a:srgbClr val=\"FF0000\"/></a:buClr><a:buSzPct val=\"80000\"/>"
    "<a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/><a:tabLst/>"
    "<a:defRPr sz=\"1800\" b=\"1\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/>"
    "</a:solidFill><a:latin typeface=\"+mn-lt\"/><a:ea typeface=\"+mn-ea\"/>"
    "<a:hlinkClick r:id=\"rId2\"/></a:defRPr><a:extLst/></a:pPr>";

// The properties go into the first of two paragraphs, with a run after them and a second paragraph
// holding empty properties. A road that left the reader at the wrong place after the properties
// would read this remainder differently.
std::string body_with(std::string_view ppr) {
  return "<p:txBody xmlns:x=\"urn:x\"><a:bodyPr/><a:lstStyle/><a:p>" + std::string(ppr) +
         "<a:r><a:rPr lang=\"en-US\" x:k=\"2\"/><a:t>Hi</a:t></a:r></a:p><a:p><a:pPr/>"
         "<a:endParaRPr x:k=\"3\"/></a:p></p:txBody>";
}

// The level lands between defPPr and lvl2pPr. The wrapper already uses defPPr, lvl2pPr and
// lvl9pPr, so a level passed in needs another name or it would count as a duplicate; as_level
// makes it lvl1pPr.
std::string list_style_with(std::string_view level) {
  return "<a:lstStyle xmlns:x=\"urn:x\"><a:defPPr><a:defRPr lang=\"en-US\"/></a:defPPr>" +
         std::string(level) +
         "<a:lvl2pPr marL=\"457200\"><a:defRPr/></a:lvl2pPr><!-- between --><a:lvl9pPr/>"
         "<a:extLst/></a:lstStyle>";
}

// Renames the first opening and the first closing a:pPr tag to a:lvl1pPr, so one fixture serves
// both kinds of container. A self-closed element has no closing tag, and the npos check then skips
// that half.
std::string as_level(std::string_view ppr) {
  std::string level(ppr);
  for (auto [from, to] : {std::pair{"<a:pPr", "<a:lvl1pPr"}, std::pair{"</a:pPr>", "</a:lvl1pPr>"}}) {
    auto at = level.find(from);
    // The pair holds plain char pointers, so the length has to be counted through string_view;
    // sizeof would give the size of a pointer.
    if (at != std::string::npos) level.replace(at, std::string_view(from).size(), to);
  }
  return level;
}

// Edits the first match only. When nothing matches it returns a marker starting with "(no ", which
// the callers assert against, so a case whose text no longer occurs in the fixture stops the test
// instead of checking an unedited one.
std::string text_properties_in_place_replaced(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at == std::string::npos) return "(no " + std::string(from) + ")";
  return text.replace(at, from.size(), to);
}

// Each case makes one edit to kPPr and reads the result twice over, as paragraph properties in a
// body and as the first level of a list style. The same reads value is expected of both
// containers, so a new case must behave alike in each.
TEST(TextPropertiesInPlace, EveryChildAndFaultReadsAlike) {
  struct Case {
    const char* name;
    std::string from, to;
    bool reads;
  };
  // An edit touches one place, which decides some outcomes: renaming the opening defRPr to the
  // prefix b leaves the closing tag with a, so that case does not read. Cases that bind a to
  // another namespace do read, because such an element is no longer DrawingML and is kept as it
  // stands.
  const Case cases[] = {
      {"sound", "", "", true},
      {"empty properties", std::string(kPPr), "<a:pPr algn=\"r\" />", true},
      {"empty default run properties", "<a:hlinkClick r:id=\"rId2\"/></a:defRPr>",
       "</a:defRPr><a:defRPr sz=\"1800\"/>", false},
      {"empty default run properties alone", std::string(kPPr), "<a:pPr><a:defRPr sz=\"1800\" b=\"1\" />\n</a:pPr>", true},
      {"default run properties alone", std::string(kPPr), "<a:pPr><a:defRPr/></a:pPr>", true},
      {"declarations used inside", "<a:defRPr sz", "<a:defRPr xmlns:y=\"urn:y\" y:q=\"2\" sz", true},
      {"properties declare the default namespace", "<a:pPr marL", "<a:pPr xmlns=\"urn:d\" marL", true},
      {"foreign child", "<a:tabLst/>", "<q:z xmlns:q=\"urn:q\"><q:w/></q:z>", true},
      {"default run properties under another prefix", "<a:defRPr sz=\"1800\" b=\"1\" kern=\"1200\">",
       "<b:defRPr xmlns:b=\"" + kTextPropertiesInPlaceA + "\" sz=\"1800\">", false},
      {"duplicate default run properties", "<a:extLst/>", "<a:defRPr/>", false},
      {"bad size", "sz=\"1800\"", "sz=\"18\"", false},
      {"bad boolean", "b=\"1\"", "b=\"yes\"", false},
      {"bad reference in a size", "sz=\"1800\"", "sz=\"1&#1;8\"", false},
      {"bad reference in a kept attribute", "kern=\"1200\"", "kern=\"&bogus;\"", false},
      {"bad reference in a margin", "marL=\"342900\"", "marL=\"3&#0;\"", false},
      {"bad alignment", "algn=\"ctr\"", "algn=\"middle\"", false},
      {"duplicate attribute", "b=\"1\"", "b=\"1\" b=\"0\"", false},
      {"duplicate attribute on the properties", "rtl=\"0\"", "rtl=\"0\" rtl=\"1\"", false},
      {"default run properties rebind a", "<a:defRPr sz", "<a:defRPr xmlns:a=\"urn:wrong\" sz", true},
      {"properties rebind a", "<a:pPr marL", "<a:pPr xmlns:a=\"urn:wrong\" marL", true},
      {"bad declaration", "<a:defRPr sz", "<a:defRPr xmlns:y=\"&bogus;\" sz", false},
      {"duplicate spacing", "<a:tabLst/>", "<a:spcBef/>", false},
      {"bad spacing", "val=\"90000\"", "val=\"x\"", false},
      {"bad fill", "<a:schemeClr val=\"tx1\"/>", "<a:srgbClr val=\"GG0000\"/>", false},
      {"duplicate fill", "<a:latin typeface", "<a:noFill/><a:latin typeface", false},
      {"bad hyperlink", "r:id=\"rId2\"", "r:id=\"rId2\" r:id=\"rId3\"", false},
      {"bad level", "lvl=\"1\"", "lvl=\"12\"", false},
      {"text inside", "<a:tabLst/>", "text<a:tabLst/>&amp;", true},
      {"cdata and pi", "<a:extLst/>", "<![CDATA[x]]><?pi x?><a:extLst/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty from means no edit. It is handled here because find matches an empty string at 0,
    // which would make the replacement an insertion at the front.
    std::string ppr = c.from.empty() ? std::string(kPPr) : text_properties_in_place_replaced(std::string(kPPr), c.from, c.to);
    ASSERT_EQ(ppr.find("(no "), std::string::npos) << ppr;
    EXPECT_EQ(body_reads_alike<TextPropertiesInPlaceOldRoad>(body_with(ppr), kTextPropertiesInPlaceSlide), c.reads);
    EXPECT_EQ(list_style_reads_alike<TextPropertiesInPlaceOldRoad>(list_style_with(as_level(ppr)), kTextPropertiesInPlaceSlide), c.reads);
  }
}

// Here the edit is made on the whole list style, after the level has been put in, so it can reach
// the levels around it and the closing tag of the list itself.
TEST(TextPropertiesInPlace, ListStyleFaultsReadAlike) {
  struct Case {
    const char* name;
    std::string from, to;
    bool reads;
  };
  const Case cases[] = {
      {"duplicate level", "<a:lvl9pPr/>", "<a:lvl2pPr/>", false},
      {"duplicate default level", "<a:lvl9pPr/>", "<a:defPPr></a:defPPr>", false},
      {"bad level name", "<a:lvl9pPr/>", "<a:lvl0pPr/>", false},
      {"level rebinds a", "<a:lvl9pPr/>", "<a:lvl9pPr xmlns:a=\"urn:wrong\"/>", true},
      {"level under another prefix", "<a:lvl9pPr/>", "<b:lvl9pPr xmlns:b=\"" + kTextPropertiesInPlaceA + "\" algn=\"r\"/>", true},
      {"empty levels", "<a:lvl2pPr marL=\"457200\"><a:defRPr/></a:lvl2pPr>", "<a:lvl2pPr/>", true},
      {"bad margin in an empty level", "<a:lvl9pPr/>", "<a:lvl9pPr marL=\"-1\"/>", false},
      {"bad reference in an empty level", "<a:lvl9pPr/>", "<a:lvl9pPr marL=\"&#1;\"/>", false},
      {"bad reference in empty default run properties", "<a:defRPr/>", "<a:defRPr sz=\"&#1;\"/>", false},
      {"cut short", "</a:lstStyle>", "", false},
      {"level cut short", "</a:lvl2pPr>", "</a:lvl2pPrX>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first match counts across the whole style. The bare a:defRPr, for example, is the one
    // inside lvl2pPr, since those in defPPr and in the first level carry attributes.
    std::string style = text_properties_in_place_replaced(list_style_with(as_level(kPPr)), c.from, c.to);
    ASSERT_EQ(style.find("(no "), std::string::npos) << style;
    EXPECT_EQ(list_style_reads_alike<TextPropertiesInPlaceOldRoad>(style, kTextPropertiesInPlaceSlide), c.reads);
  }
}

// Every prefix of a body and a list style, and each with any one byte
// dropped: the first fault (or the records) agree wherever the damage falls.
TEST(TextPropertiesInPlace, EveryCutAndDroppedByteFailsAlike) {
  const std::string body = body_with(kPPr);
  const std::string style = list_style_with(as_level(kPPr));
  // Counts the reads that fail, over both texts and both kinds of damage.
  int faults = 0;
  for (const std::string* text : {&body, &style}) {
    // Index i serves twice, as the length of a prefix and as the byte to drop. It starts at 0, so
    // the empty text is read too, and stops before the full size, so the undamaged text is not
    // among the prefixes.
    for (std::size_t i = 0; i < text->size(); ++i) {
      SCOPED_TRACE(i);
      std::string dropped = *text;
      dropped.erase(i, 1);
      // Comparing addresses tells which fixture this is and so which pair of readers applies.
      if (text == &body) {
        if (!body_reads_alike<TextPropertiesInPlaceOldRoad>(std::string_view(*text).substr(0, i), kTextPropertiesInPlaceSlide)) ++faults;
        if (!body_reads_alike<TextPropertiesInPlaceOldRoad>(dropped, kTextPropertiesInPlaceSlide)) ++faults;
      } else {
        if (!list_style_reads_alike<TextPropertiesInPlaceOldRoad>(std::string_view(*text).substr(0, i), kTextPropertiesInPlaceSlide)) ++faults;
        if (!list_style_reads_alike<TextPropertiesInPlaceOldRoad>(dropped, kTextPropertiesInPlaceSlide)) ++faults;
      }
    }
  }
  // Keeps the comparison from passing on reads that all succeed. There are two reads for each
  // byte, and a prefix always lacks at least the final bracket of the root. If each prefix failed
  // and no dropped byte did, faults would equal the sum of the sizes, so at least one dropped byte
  // must fail as well.
  EXPECT_GT(faults, static_cast<int>(body.size() + style.size()));
}

// Elements with these names go through the list style readers. The test is on the local name
// alone, whatever the namespace.
bool text_properties_in_place_is_list_style(std::string_view local) {
  return local == "lstStyle" || local == "titleStyle" || local == "bodyStyle" ||
         local == "otherStyle" || local == "defaultTextStyle" || local == "notesStyle";
}

// Every text body and list style of the corpus reads alike both ways, and so
// does each cut short or with a byte dropped at a spread of places.
TEST(TextPropertiesInPlace, CorpusContainersReadAlike) {
  if (!std::filesystem::exists(QUARN_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
  int bodies = 0, styles = 0;
  for_each_corpus_element(
      [](std::string_view local) { return local == "txBody" || text_properties_in_place_is_list_style(local); },
      [&](std::string_view local, std::string_view xml, const auto& bindings) {
        // The element is read apart from its surroundings, so the bindings that come with it are
        // handed to both roads as the outer ones.
        BindingList outside;
        for (auto& [prefix, uri] : bindings) outside.push_back({prefix, uri});
        const auto alike = [&](std::string_view text) {
          return local == "txBody" ? body_reads_alike<TextPropertiesInPlaceOldRoad>(text, outside)
                                   : list_style_reads_alike<TextPropertiesInPlaceOldRoad>(text, outside);
        };
        // Only containers that read are counted. The filter lets through txBody and list style
        // names only, so whatever is not a txBody belongs to styles.
        if (alike(xml)) ++(local == "txBody" ? bodies : styles);
        // Damage falls at one third and two thirds of the text: for 900 bytes at 300 and 600.
        for (std::size_t k = 1; k < 3; ++k) check_damaged_at(xml, xml.size() * k / 3, alike);
      });
  // Lower bounds, so that a corpus walk that finds few containers, or reads few of them, fails
  // instead of passing with little compared.
  EXPECT_GT(bodies, 1000);
  EXPECT_GT(styles, 1000);
}

}  // namespace
}  // namespace quarn::dml
