// Table style lists read as bytes and merged at the root: positions,
// refusals, and a merge that changes only what it must.

#include "dml/table_style_list_outline.hh"

#include <gtest/gtest.h>

namespace quarn::dml {
namespace {

const std::string kTableStyleListOutlineA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kTableStyleListOutlineDecl = "xmlns:a=\"" + kTableStyleListOutlineA + "\"";

// attributes is pasted straight after the namespace declaration, so it has to begin with a space.
// The result has a separate end tag even without children; self-closing roots are written out by
// hand in the tests.
std::string table_style_list_outline_list(std::string attributes, std::string children) {
  return "<a:tblStyleLst " + kTableStyleListOutlineDecl + attributes + ">" + children + "</a:tblStyleLst>";
}

TEST(TableStyleListOutline, ReadsStylesChildrenAndPositions) {
  const std::string style1 = "<a:tblStyle styleId=\"{AB}\" styleName=\"x\"><a:wholeTbl/></a:tblStyle>";
  const std::string style2 = "<a:tblStyle styleId=\"{ab }\"/>";
  const std::string other = "<q:x xmlns:q=\"urn:q\"><q:y/></q:x>";
  const std::string ext = "<a:extLst><a:ext uri=\"u\"/></a:extLst>";
  const std::string bom = "\xEF\xBB\xBF<?xml version=\"1.0\"?>";
  const std::string xml = bom + table_style_list_outline_list(" def=\"{AB}\" x:k=\"v&amp;\" xmlns:x=\"urn:x\" plain='1' y:z=\"2\"",
                                     style1 + other + ext + style2 + ext);
  auto outline = read_table_style_list_outline(xml);
  ASSERT_TRUE(outline) << xml::to_string(outline.error());
  EXPECT_EQ(outline->root_name, "a:tblStyleLst");
  EXPECT_EQ(outline->def, "{AB}");
  // Entries keep the exact source bytes of each style. The space in {ab } makes it another id than
  // {AB}, so the two do not clash.
  EXPECT_EQ(outline->styles, (std::vector<TableStyleEntry>{{"{AB}", style1}, {"{ab }", style2}}));
  EXPECT_EQ(outline->other_children, (std::vector<std::string>{other, ext, ext}));
  EXPECT_EQ(outline->namespace_declarations,
            (std::vector<xml::NamespaceDeclaration>{{"a", kTableStyleListOutlineA}, {"x", "urn:x"}}));
  // Each entry holds local name, namespace, decoded value and raw text. x:k finds urn:x although
  // the declaration comes later in the tag, the unbound y:z gets an empty namespace, and k decodes
  // to v& while its raw text keeps the entity.
  EXPECT_EQ(outline->root_attributes,
            (std::vector<ListRootAttribute>{{"k", "urn:x", "v&", "x:k=\"v&amp;\""},
                                            {"plain", "", "1", "plain='1'"},
                                            {"z", "", "2", "y:z=\"2\""}}));
  // Positions are byte offsets into the whole input, with the byte order mark and the XML
  // declaration counted.
  EXPECT_EQ(outline->after_root_start, xml.find(style1));
  // The insertion point is the first extLst, although style2 comes after it and another unmodelled
  // element before it.
  EXPECT_EQ(outline->insertion_position, xml.find(ext));
  EXPECT_EQ(outline->end_position, xml.rfind("</a:tblStyleLst>"));
  EXPECT_FALSE(outline->root_was_empty);

  // The root is recognised by namespace and local name, so the prefix t works too. With a
  // self-closing root the three positions all fall at the byte after the tag, here the end of the
  // text.
  const std::string bare = "<t:tblStyleLst xmlns:t=\"" + kTableStyleListOutlineA + "\"/>";
  auto empty = read_table_style_list_outline(bare);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->root_was_empty);
  EXPECT_EQ(empty->end_position, bare.size());
  EXPECT_EQ(empty->insertion_position, bare.size());
  EXPECT_EQ(empty->after_root_start, bare.size());
}

TEST(TableStyleListOutline, Refusals) {
  struct Case {
    std::string name, xml, message;
  };
  // Messages name a:tblStyleLst and a:tblStyle whatever root the input has. Ids are compared
  // without regard to case, so {5c2a} and {5C2A} clash, and a prefixed a:styleId does not count as
  // styleId. In the last case the name is k followed by the byte FF: k is valid at index 0, so the
  // error is reported at index 1.
  const std::vector<Case> cases = {
      {"other namespace", "<a:tblStyleLst xmlns:a=\"urn:o\"/>", "missing required element: a:tblStyleLst"},
      {"other root", "<a:x " + kTableStyleListOutlineDecl + "/>", "missing required element: a:tblStyleLst"},
      {"second root", "<a:tblStyleLst " + kTableStyleListOutlineDecl + "/><a:tblStyleLst " + kTableStyleListOutlineDecl + "/>",
       "missing required element: a:tblStyleLst"},
      {"nothing", "<?xml version=\"1.0\"?><!-- c -->", "missing required element: a:tblStyleLst"},
      {"no styleId", table_style_list_outline_list("", "<a:tblStyle name=\"x\"/>"), "missing required element: a:tblStyle/@styleId"},
      {"prefixed styleId is not one", table_style_list_outline_list("", "<a:tblStyle a:styleId=\"x\"/>"),
       "missing required element: a:tblStyle/@styleId"},
      {"case-folded duplicate", table_style_list_outline_list("", "<a:tblStyle styleId=\"{5c2a}\"/><a:tblStyle styleId=\"{5C2A}\"/>"),
       "invalid value: duplicate table style id"},
      {"bad attribute name", "<a:tblStyleLst " + kTableStyleListOutlineDecl + " k\xFF=\"1\"/>",
       "UTF-8 error: invalid utf-8 sequence of 1 bytes from index 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outline = read_table_style_list_outline(c.xml);
    ASSERT_FALSE(outline);
    EXPECT_EQ(xml::to_string(outline.error()), c.message);
  }
  // Only letter case is folded: a space before the closing brace or missing braces keep an id
  // distinct.
  auto distinct = read_table_style_list_outline(
      table_style_list_outline_list("", "<a:tblStyle styleId=\"{5C2A}\"/><a:tblStyle styleId=\"{5C2A }\"/><a:tblStyle styleId=\"5C2A\"/>"));
  ASSERT_TRUE(distinct);
  EXPECT_EQ(distinct->styles.size(), 3u);
  for (const std::string& bad : {table_style_list_outline_list(" k=1", ""), table_style_list_outline_list("", "<a:tblStyle styleId=\"&bogus;\"/>")}) {
    auto outline = read_table_style_list_outline(bad);
    ASSERT_FALSE(outline);
  }
}

TEST(TableStyleListRootMerge, CarriesWhatTheDestinationLacks) {
  const std::string ext = "<a:extLst><a:ext uri=\"d\"/></a:extLst>";
  const std::string src_child = "<a:extLst><a:ext uri=\"s\"/></a:extLst>";
  // The form a source child takes once moved: it carries the bindings in scope at its old root,
  // with an empty default namespace stated, so its names keep their meaning under another root.
  const std::string qualified_src = "<a:extLst " + kTableStyleListOutlineDecl + " xmlns=\"\"><a:ext uri=\"s\"/></a:extLst>";
  struct Case {
    std::string name, destination, source, expected;
  };
  // An unbound u:k counts as k without a namespace and so matches. Different bindings of x pass
  // when nothing is carried over. Carried attributes go into the start tag as raw text, single
  // quotes included. A self-closing root loses its slash and gains an end tag, while the space
  // before the slash stays. Children are compared in qualified form with those the destination had
  // at the start, so a known child is skipped while two equal source children both go in.
  const std::vector<Case> cases = {
      {"same unprefixed attribute: nothing", table_style_list_outline_list(" k=\"1\"", ""), table_style_list_outline_list(" k=\"1\"", ""), table_style_list_outline_list(" k=\"1\"", "")},
      {"unbound prefix matches unprefixed", table_style_list_outline_list(" k=\"1\"", ""), table_style_list_outline_list(" u:k=\"1\"", ""), table_style_list_outline_list(" k=\"1\"", "")},
      {"only declarations and def: nothing compared", table_style_list_outline_list(" xmlns:x=\"urn:1\" def=\"a\"", ""),
       table_style_list_outline_list(" xmlns:x=\"urn:2\" def=\"b\"", ""), table_style_list_outline_list(" xmlns:x=\"urn:1\" def=\"a\"", "")},
      {"carried attribute brings its declaration",
       "<?xml version=\"1.0\"?>\n" + table_style_list_outline_list("", "<a:tblStyle styleId=\"1\"/>"),
       table_style_list_outline_list(" xmlns:x=\"urn:x\" x:k='v'", ""),
       "<?xml version=\"1.0\"?>\n" + table_style_list_outline_list(" xmlns:x=\"urn:x\" x:k='v'", "<a:tblStyle styleId=\"1\"/>")},
      {"empty root receives a child", "<a:tblStyleLst " + kTableStyleListOutlineDecl + " k=\"1\" />", table_style_list_outline_list("", src_child),
       "<a:tblStyleLst " + kTableStyleListOutlineDecl + " k=\"1\" >" + qualified_src + "</a:tblStyleLst>"},
      {"child goes after the destination's extLst", table_style_list_outline_list("", "<a:tblStyle styleId=\"1\"/>" + ext),
       table_style_list_outline_list("", src_child), table_style_list_outline_list("", "<a:tblStyle styleId=\"1\"/>" + ext + qualified_src)},
      {"equal child not added again", table_style_list_outline_list("", qualified_src), table_style_list_outline_list("", src_child), table_style_list_outline_list("", qualified_src)},
      {"two equal source children both added", table_style_list_outline_list("", ""), table_style_list_outline_list("", src_child + src_child),
       table_style_list_outline_list("", qualified_src + qualified_src)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = read_table_style_list_outline(c.source);
    ASSERT_TRUE(source) << xml::to_string(source.error());
    auto merged = merge_table_style_list_root(c.destination, *source);
    ASSERT_TRUE(merged) << xml::to_string(merged.error());
    EXPECT_EQ(*merged, c.expected);
  }
  // The byte order mark shifts the offsets by three bytes. An attribute and a child are inserted
  // in one merge, so both edits must allow for it and for each other.
  const std::string bom_list = "\xEF\xBB\xBF" + table_style_list_outline_list("", "");
  auto source = read_table_style_list_outline(table_style_list_outline_list(" k=\"2\"", src_child));
  ASSERT_TRUE(source);
  auto merged = merge_table_style_list_root(bom_list, *source);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, "\xEF\xBB\xBF" + table_style_list_outline_list(" k=\"2\"", qualified_src));
}

TEST(TableStyleListRootMerge, Conflicts) {
  struct Case {
    std::string destination, source, message;
  };
  // The second case carries n, and that brings the bindings into the comparison: x differs, so the
  // merge is refused even though n has no prefix. The third is refused because of the destination,
  // whose root is in another namespace.
  const std::vector<Case> cases = {
      {table_style_list_outline_list(" k=\"1\"", ""), table_style_list_outline_list(" k=\"2\"", ""), "invalid value: conflicting table style root metadata"},
      {table_style_list_outline_list(" xmlns:x=\"urn:1\"", ""), table_style_list_outline_list(" xmlns:x=\"urn:2\" n=\"1\"", ""),
       "invalid value: conflicting table style root namespace context"},
      {"<a:tblStyleLst xmlns:a=\"urn:o\"/>", table_style_list_outline_list("", ""), "missing required element: a:tblStyleLst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto source = read_table_style_list_outline(c.source);
    ASSERT_TRUE(source);
    auto merged = merge_table_style_list_root(c.destination, *source);
    ASSERT_FALSE(merged);
    EXPECT_EQ(xml::to_string(merged.error()), c.message);
  }
}

}  // namespace
}  // namespace quarn::dml
