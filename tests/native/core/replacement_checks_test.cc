// The checks replacement XML passes before any model reader sees it: its
// structure, its relationship references, the text-markup signature, and
// the relationships a replacement may make obsolete.
#include <gtest/gtest.h>

#include "core/owned_references.hh"
#include "core/replace_owner_xml.hh"
#include "core/replace_xml_scan.hh"
#include "core/replacement_structure.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kReplacementChecksA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kReplacementChecksP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kReplacementChecksR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The three views are constexpr and so are ready before this string is built at start-up. The
// fragment goes inside a start tag, and elements below that tag inherit the prefixes.
const std::string kReplacementChecksNs = "xmlns:a=\"" + std::string(kReplacementChecksA) + "\" xmlns:p=\"" + std::string(kReplacementChecksP) +
                        "\" xmlns:r=\"" + std::string(kReplacementChecksR) + "\"";

std::string replacement_checks_sp(std::string_view inner) { return "<p:sp " + kReplacementChecksNs + ">" + std::string(inner) + "</p:sp>"; }
// The count includes the outermost group, which alone declares the namespaces because the document
// root must carry them. Zero levels give an empty string. The cases below use 32 levels as the
// deepest accepted nesting and 33 as the first one refused.
std::string nested_groups(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += i == 0 ? "<p:grpSp " + kReplacementChecksNs + ">" : "<p:grpSp>";
    close += "</p:grpSp>";
  }
  return open + close;
}

// Each case goes through the same parse with an expected root name. Elements from an unknown
// namespace may stand anywhere among modelled children and may hold text, and even a p:sp below
// one is not held to the order rules.
TEST(ReplacementStructure, EdgeCases) {
  // These are the messages without their common start, which the comparison at the end of the loop
  // puts in front.
  const std::string order = "modeled XML child order or multiplicity is invalid";
  // A CDATA section and a character reference count as character data as well, while spaces, tabs
  // and line ends between elements do not.
  const std::string chars = "modeled container cannot contain character data";
  // Both the namespace and the local name of the root are compared, the prefix is not: q:sp bound
  // to the presentation namespace passes, a bare sp fails. A second top-level element gets this
  // message too, but stray text after the root has one of its own.
  const std::string root = "expected one complete qualified owner root";
  // The paragraph has to be a direct child of the text body. One wrapped in an unknown element
  // does not count, and a table cell's text body follows the same rule as a shape's.
  const std::string body = "text body requires bodyPr and a physical paragraph";
  // Used by two cases: runs and breaks may alternate freely inside a paragraph, and a:t is a place
  // where text is allowed.
  const std::string run_text = "<a:p " + kReplacementChecksNs + "><a:r><a:t>x</a:t></a:r><a:br/><a:r><a:t>y</a:t></a:r></a:p>";
  struct Case {
    const char* what;
    std::string xml;
    std::string_view local;
    std::string error;  // empty: accepted
  } cases[] = {
      {"schema order", replacement_checks_sp("<p:nvSpPr/><p:spPr/><p:txBody><a:bodyPr/><a:p/></p:txBody>"), "sp", ""},
      {"properties before non-visual", replacement_checks_sp("<p:spPr/><p:nvSpPr/>"), "sp", order},
      {"one fill slot", replacement_checks_sp("<p:spPr><a:noFill/><a:solidFill/></p:spPr>"), "sp", order},
      {"runs and breaks repeat", run_text, "p", ""},
      {"bodyPr after a paragraph", replacement_checks_sp("<p:txBody><a:p/><a:bodyPr/></p:txBody>"), "sp", order},
      {"two list styles", replacement_checks_sp("<p:txBody><a:bodyPr/><a:lstStyle/><a:lstStyle/><a:p/></p:txBody>"), "sp", order},
      {"unknown child anywhere, with text", replacement_checks_sp("<x:foo xmlns:x=\"urn:x\">t<p:sp/></x:foo><p:nvSpPr/><x:bar xmlns:x=\"urn:x\"/>"), "sp", ""},
      {"text in a modelled container", replacement_checks_sp("x"), "sp", chars},
      {"text in a:t", run_text, "p", ""},
      {"CDATA in a modelled container", replacement_checks_sp("<![CDATA[x]]>"), "sp", chars},
      {"reference in a modelled container", replacement_checks_sp("&amp;"), "sp", chars},
      {"whitespace between elements", replacement_checks_sp("\n  <p:nvSpPr/>\t\r\n"), "sp", ""},
      {"any prefix for the root", "<q:sp xmlns:q=\"" + std::string(kReplacementChecksP) + "\"/>", "sp", ""},
      {"root in no namespace", "<sp/>", "sp", root},
      {"root of another kind", replacement_checks_sp(""), "pic", root},
      {"declaration and comments around the root", "<?xml version=\"1.0\"?><!--a-->" + replacement_checks_sp("") + "<!--b-->", "sp", ""},
      {"second top-level element", replacement_checks_sp("") + "<!--b-->" + replacement_checks_sp(""), "sp", root},
      {"text after the root", replacement_checks_sp("") + "x", "sp", "text outside owner root"},
      {"unclosed root", "<p:sp " + kReplacementChecksNs + "><p:nvSpPr/>", "sp", "owner root is incomplete"},
      {"empty text body", replacement_checks_sp("<p:txBody/>"), "sp", body},
      {"text body without paragraph", replacement_checks_sp("<p:txBody><a:bodyPr/></p:txBody>"), "sp", body},
      {"paragraph below an unknown child", replacement_checks_sp("<p:txBody><a:bodyPr/><x:w xmlns:x=\"urn:x\"><a:p/></x:w></p:txBody>"), "sp", body},
      {"cell text body without bodyPr", "<a:tc " + kReplacementChecksNs + "><a:txBody><a:p/></a:txBody></a:tc>", "tc", body},
      {"32 nested groups", nested_groups(32), "grpSp", ""},
      {"33 nested groups", nested_groups(33), "grpSp", "group and alternate content nesting exceeds limit 32"},
      {"cap ALL", "<a:r " + kReplacementChecksNs + "><a:rPr cap=\"ALL\"/></a:r>", "r", "known text cap attribute must be all, small or none"},
      {"cap small", "<a:r " + kReplacementChecksNs + "><a:rPr cap=\"small\"/></a:r>", "r", ""},
      {"cap on defRPr is not checked", "<a:p " + kReplacementChecksNs + "><a:pPr><a:defRPr cap=\"ALL\"/></a:pPr></a:p>", "p", ""},
      {"doctype", "<!DOCTYPE p:sp>" + replacement_checks_sp(""), "sp", "DTD is forbidden"},
      {"not well formed", "<p:sp " + kReplacementChecksNs + "><a:p></p:sp>", "sp", ""},
  };
  for (const Case& c : cases) {
    // Paragraph, run and cell roots belong to the drawing namespace, the other roots here to the
    // presentation one. A new case with another drawing root has to be added to this condition, or
    // it is refused for its namespace.
    auto ns = c.local == "p" || c.local == "r" || c.local == "tc" ? kReplacementChecksA : kReplacementChecksP;
    auto done = parse_replacement_xml(c.xml, ns, c.local);
    // This case carries an empty error but has to fail, so it is picked out by name before the
    // branch that reads an empty error as accepted. Renaming the case in the table without
    // changing this string would send it down the wrong branch.
    if (std::string_view(c.what) == "not well formed") {
      ASSERT_FALSE(done);  // the reader's own words
      EXPECT_TRUE(done.error().message().starts_with("replace XML failed: ")) << done.error().message();
    } else if (c.error.empty()) {
      // GoogleTest evaluates the streamed part only when the expectation fails, which is the one
      // time error() may be read here.
      EXPECT_TRUE(done) << c.what << ": " << done.error().message();
    } else {
      ASSERT_FALSE(done) << c.what;
      EXPECT_EQ(done.error().message(), "replace XML failed: " + c.error) << c.what;
    }
  }
}

TEST(ReplacementStructure, AlternateContentNestingCountsTowardsTheLimit) {
  // 31 groups plus one alternate content inside them: 32 levels pass, a
  // group inside that alternate content's choice is the 33rd.
  const std::string mc = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
  auto build = [&](bool extra) {
    // This outer group is level 1, and it declares mc for the alternate content far below it.
    std::string open = "<p:grpSp " + kReplacementChecksNs + " " + mc + ">", close = "</p:grpSp>";
    // Starting at 1 adds 30 groups to the outer one, 31 in all.
    for (int i = 1; i < 31; ++i) {
      open += "<p:grpSp>";
      close += "</p:grpSp>";
    }
    // The alternate content is level 32. The choice inside it adds no level, otherwise the
    // document without the extra group would already be over the limit.
    return open + "<mc:AlternateContent><mc:Choice>" + (extra ? "<p:grpSp/>" : "") +
           "</mc:Choice></mc:AlternateContent>" + close;
  };
  EXPECT_TRUE(parse_replacement_xml(build(false), kReplacementChecksP, "grpSp"));
  auto deep = parse_replacement_xml(build(true), kReplacementChecksP, "grpSp");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(),
            "replace XML failed: group and alternate content nesting exceeds limit 32");
}

TEST(ReplacementStructure, DoctypeIsRefusedBeforeAnythingReadsIt) {
  // An entity-expansion subset: refused as a DTD, never expanded.
  const std::string bomb =
      "<!DOCTYPE p:sp [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
      replacement_checks_sp("<p:nvSpPr><p:cNvPr id=\"2\" name=\"&c;\"/></p:nvSpPr>");
  // Expanded, c would be 10 x 10 x 10 = 1000 characters. The exact message shows that the
  // declaration itself is refused, ahead of any complaint about the entity in the name attribute.
  auto done = parse_replacement_xml(bomb, kReplacementChecksP, "sp");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "replace XML failed: DTD is forbidden");
}

TEST(ReplaceXmlScan, RelationshipReferences) {
  // Two prefixes, r and rr, are bound to the relationships namespace, and x:id and a plain id
  // stand beside a real r:id. Only a lookup by namespace finds rr:link and leaves the other two
  // out.
  const std::string xml = "<p:pic " + kReplacementChecksNs +
                          " xmlns:x=\"urn:x\" xmlns:rr=\"" + std::string(kReplacementChecksR) +
                          "\"><a:hlinkClick r:id=\"\" action=\"ppaction://media\"/>"
                          "<a:blip r:embed=\"rId&#50;\"/><x:e r:id=\"rId3\" x:id=\"no\" id=\"no\"/>"
                          "<a:videoFile rr:link=\"rId4\"/></p:pic>";
  auto refs = collect_relationship_references(xml);
  ASSERT_TRUE(refs) << refs.error().message();
  // In document order, each entry gives the element's namespace and local name, the attribute's
  // local name, its value and the action, if there is one. An empty r:id is still reported, the
  // character reference &#50; arrives as 2, and an element from a foreign namespace counts as long
  // as its attribute is a relationship reference.
  const std::vector<RelationshipReference> expected = {
      {std::string(kReplacementChecksA), "hlinkClick", "id", "", "ppaction://media"},
      {std::string(kReplacementChecksA), "blip", "embed", "rId2", std::nullopt},
      {"urn:x", "e", "id", "rId3", std::nullopt},
      {std::string(kReplacementChecksA), "videoFile", "link", "rId4", std::nullopt},
  };
  EXPECT_EQ(*refs, expected);
  // A prefix r bound elsewhere makes no reference.
  auto other = collect_relationship_references("<a:p xmlns:a=\"urn:a\" xmlns:r=\"urn:not\"><a:x r:id=\"1\"/></a:p>");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->empty());
  // The repeated r:id, like the undeclared prefixes, makes this XML malformed. Such input has to
  // come back as an error and not as an empty list of references.
  auto broken = collect_relationship_references("<a:p><a:x r:id=\"1\" r:id=\"2\"/></a:p>");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("replace XML failed: ")) << broken.error().message();
}

TEST(ReplaceXmlScan, TextMarkupSignature) {
  const std::string a = "xmlns:a=\"" + std::string(kReplacementChecksA) + "\"";
  // Every replacement below is compared with this paragraph and differs from it in one respect, or
  // only in spelling that carries no meaning.
  const std::string base = "<a:p " + a + "><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>Hi</a:t></a:r></a:p>";
  struct Case {
    const char* what;
    std::string replacement;
    // Prefixes, attribute order, unused declarations and character references inside attribute
    // values make no difference. In text a reference does: H&#105; spells Hi and still counts as
    // different, as do a comment and an XML declaration.
    bool equivalent;
  } cases[] = {
      {"identical", base, true},
      {"other prefix, attribute order, extra r declaration",
       "<d:p xmlns:d=\"" + std::string(kReplacementChecksA) + "\" xmlns:r=\"" + std::string(kReplacementChecksR) +
           "\"><d:r><d:rPr b=\"1\" lang=\"en-US\"/><d:t>Hi</d:t></d:r></d:p>",
       true},
      {"value written with a character reference",
       "<a:p " + a + "><a:r><a:rPr lang=\"en-U&#83;\" b=\"1\"/><a:t>Hi</a:t></a:r></a:p>", true},
      {"other text", "<a:p " + a + "><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>Ho</a:t></a:r></a:p>", false},
      {"other b", "<a:p " + a + "><a:r><a:rPr lang=\"en-US\" b=\"0\"/><a:t>Hi</a:t></a:r></a:p>", false},
      {"reference in text", "<a:p " + a + "><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>H&#105;</a:t></a:r></a:p>", false},
      {"comment", "<a:p " + a + "><!--c--><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>Hi</a:t></a:r></a:p>", false},
      {"declaration", "<?xml version=\"1.0\"?>" + base, false},
  };
  for (const Case& c : cases) {
    auto same = owner_xml_canonically_equal(base, c.replacement);
    // A difference is reported as the value false, not as an error, so even the cases that are not
    // equivalent must return a value here.
    ASSERT_TRUE(same) << c.what << ": " << same.error().message();
    EXPECT_EQ(*same, c.equivalent) << c.what;
  }
  // A text body whose bodyPr carries an attribute has no signature at all.
  auto body = text_markup_signature("<a:txBody " + a + "><a:bodyPr wrap=\"none\"/><a:p/></a:txBody>");
  // There are two levels to this result: the outer one says that the XML could be read, the inner
  // one is empty when no signature exists for it. The CDATA case below works the same way.
  ASSERT_TRUE(body);
  EXPECT_FALSE(*body);
  auto cdata = text_markup_signature("<a:t " + a + "><![CDATA[x]]></a:t>");
  ASSERT_TRUE(cdata);
  EXPECT_FALSE(*cdata);
  // One attribute and no content show the whole layout of a signature: start, attributes, their
  // end mark, end.
  auto plain = text_markup_signature("<a:tc " + a + " hMerge=\"1\"/>");
  ASSERT_TRUE(plain);
  ASSERT_TRUE(*plain);
  // The attribute entry holds zero bytes, so its length must be given or the string would end up
  // empty. An octal escape takes at most three digits, so \0001 is a zero byte followed by the
  // character 1: 1 + 6 + 1 + 1 = 9.
  const std::vector<std::string> expected = {"start:" + std::string(kReplacementChecksA) + ":tc",
                                             std::string("\0hMerge\0001", 9), "attributes-end",
                                             "end:" + std::string(kReplacementChecksA) + ":tc"};
  EXPECT_EQ(**plain, expected);
}

TEST(ReplacementPruning, OwnedTypesAndRetention) {
  const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  struct TypeCase {
    std::string type;
    // Only the last segment of the type decides: urn:x/video is owned despite its foreign base,
    // while images is not, because the segment must match as a whole.
    bool owned;
  } types[] = {
      {base + "image", true},         {base + "chart", true},
      {base + "hyperlink", true},     {base + "slideLayout", false},
      {base + "notesSlide", false},   {"http://schemas.microsoft.com/office/2007/relationships/media", false},
      {"urn:x/video", true},          {"urn:x/audio", true},
      {base + "oleObject", true},     {"urn:x/diagramData", true},
      {base + "images", false},
  };
  for (const auto& c : types) EXPECT_EQ(owned_relationship_type(c.type), c.owned) << c.type;

  // An entry goes only if its type is owned, it was referenced before and it is no longer
  // referenced afterwards. Here that leaves rId2 and rId4.
  const std::vector<opc::Relationship> relationships = {
      {"rId1", base + "slideLayout", "../slideLayouts/slideLayout1.xml", std::nullopt},
      {"rId2", base + "image", "../media/image1.png", std::nullopt},
      {"rId3", base + "image", "../media/image2.png", std::nullopt},
      {"rId4", base + "hyperlink", "https://example.com", "External"},
      {"rId5", base + "image", "../media/image3.png", std::nullopt},
  };
  // rId1 is not owned, rId3 is still used, rId5 was never referenced.
  auto kept = retain_referenced_relationships(relationships, {"rId1", "rId2", "rId3", "rId4"},
                                              {"rId3"}, "/ppt/slides/slide1.xml");
  EXPECT_TRUE(kept.dropped);
  std::vector<std::string> ids;
  for (const auto& r : kept.kept) ids.push_back(r.id);
  // The entries that stay keep their order.
  EXPECT_EQ(ids, (std::vector<std::string>{"rId1", "rId3", "rId5"}));
  // The target is resolved against the slide part, so ../media/image1.png becomes
  // /ppt/media/image1.png. rId4 is dropped as well but is external and names no part, so it is
  // missing from this set.
  EXPECT_EQ(kept.dropped_targets, (std::set<std::string>{"/ppt/media/image1.png"}));
  // With nothing referenced before, nothing can have become obsolete, even though no entry is in
  // use now.
  auto none = retain_referenced_relationships(relationships, {}, {}, "/ppt/slides/slide1.xml");
  EXPECT_FALSE(none.dropped);
  EXPECT_EQ(none.kept.size(), relationships.size());
}

}  // namespace
}  // namespace quarn::core
