// Tree edits: locating, appending, removing, placeholder matching, and
// grouping and ungrouping with every kept token in document order.

#include <gtest/gtest.h>

#include <string>

#include "pml/group_edit.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_edit.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// The name is made from the id, so id 3 gives S3 and tests can recognise a shape by either. The ph
// text goes into p:nvPr, where a placeholder is declared.
std::string group_edit_sp(int id, std::string_view ph = "") {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name="S)" + std::to_string(id) +
         R"("/><p:cNvSpPr/><p:nvPr>)" + std::string(ph) + "</p:nvPr></p:nvSpPr><p:spPr/></p:sp>";
}

// Only p and a are declared on the root and the reader gets no outside bindings, so other prefixes
// must be declared in inner or root_attrs. A failed read is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and an empty group is returned.
GroupShape read_tree(std::string_view inner, std::string_view root_attrs = "") {
  const std::string xml =
      R"(<p:spTree xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")" +
      std::string(root_attrs) +
      R"(><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)" +
      std::string(inner) + "</p:spTree>";
  auto tree = read_slide_shape_tree(xml, {});
  EXPECT_TRUE(tree) << printed(tree) << "\n" << xml;
  return tree ? *tree : GroupShape{};
}

// A tree that cannot be written records a failure and gives an empty string, so the caller's
// comparisons go on without dereferencing an error.
std::string group_edit_written(const GroupShape& tree) {
  auto text = shape_tree_to_xml(tree);
  EXPECT_TRUE(text) << printed(text);
  return text ? *text : std::string();
}

// The kept markers of a written tree, in the order they stand.
std::vector<std::string> markers(const std::string& text) {
  std::vector<std::string> out;
  // The name starts 3 characters after the match and runs to the next space, so a marker must be
  // written with a space after its name. From <k:a xmlns:k="urn:k"/> this takes "a".
  for (std::size_t at = text.find("<k:"); at != std::string::npos; at = text.find("<k:", at + 1))
    out.push_back(text.substr(at + 3, text.find(' ', at) - at - 3));
  return out;
}

// Each marker declares k on itself, so it stays readable wherever an edit puts it.
std::string marker(std::string_view name) {
  return "<k:" + std::string(name) + R"( xmlns:k="urn:k"/>)";
}

TEST(ShapeTreeEdits, LocateAppendRemove) {
  // Two shapes share id 3 on purpose, to show which one a removal by id takes.
  GroupShape tree = read_tree(group_edit_sp(2) + marker("between") + group_edit_sp(3) + group_edit_sp(3) + "<p:extLst/>");
  const std::string text = group_edit_written(tree);
  auto spans = locate_shape_tree_children(text);
  ASSERT_TRUE(spans) << printed(spans);
  // Only the shapes are located; the marker and p:extLst get no span.
  ASSERT_EQ(spans->size(), 3u);
  // A span runs from the first byte of the start tag to one past the end tag, so the 7 bytes
  // before its end are the closing tag.
  EXPECT_EQ(text.substr((*spans)[0].start, 6), "<p:sp>");
  EXPECT_EQ(text.substr((*spans)[0].end - 7, 7), "</p:sp>");

  // The new shape is copied out of a temporary tree, which lives until this statement ends. It
  // must be written ahead of p:extLst, not after everything kept.
  insert_shape_element(tree, ShapeElement{*read_tree(group_edit_sp(9)).children[0].sp()});
  const std::string appended = group_edit_written(tree);
  EXPECT_LT(appended.find(R"(id="9")"), appended.find("<p:extLst/>"));

  // The children now have ids 2, 3, 3 and 9. The first match is taken, which leaves 2, 3 and 9.
  auto removed = remove_shape_by_id(tree, 3);
  ASSERT_TRUE(removed) << printed(removed);
  ASSERT_TRUE(*removed);
  EXPECT_EQ(shape_element_name(**removed), "S3");
  ASSERT_EQ(tree.children.size(), 3u);  // the second shape with id 3 stays
  EXPECT_EQ(shape_element_name(tree.children[1]), "S3");
  EXPECT_EQ(markers(group_edit_written(tree)), std::vector<std::string>{"between"});
  // An id that is not found is no error: the call succeeds and holds nothing.
  auto nothing = remove_shape_by_id(tree, 77);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
}

// Four shapes (ids 2 to 5) among kept tokens before, between and after
// them, their records shared, with the tree's written text and where each
// child stands in it.
struct TokenedTree {
  GroupShape tree;
  std::string text;
  // Byte offsets into text as first written. They do not apply to the text of an edited tree.
  std::vector<xml::ByteSpan> spans;
};
TokenedTree tokened_tree() {
  TokenedTree out;
  // The tokens cover the different gaps: one before the first child, two together after it, none
  // between the second and third, one before the last, and two after all children.
  out.tree = read_tree(marker("first") + group_edit_sp(2) + marker("a") + marker("b") + group_edit_sp(3) +
                       group_edit_sp(4) + marker("c") + group_edit_sp(5) + "<p:extLst/>" + marker("last"));
  // Once shared, a record keeps its address when the tree is copied, so the tests can compare
  // pointers to see that an edit left a child's record alone.
  for (ShapeElement& child : out.tree.children) child.share_record();
  out.text = group_edit_written(out.tree);
  auto spans = locate_shape_tree_children(out.text);
  EXPECT_TRUE(spans) << printed(spans);
  // If locating failed, the spans stay empty and the callers stop at their check for four.
  if (spans) out.spans = *spans;
  return out;
}

// Removing any child writes what cutting its bytes out of the written tree
// gives, with the tokens kept before, between and after the children in
// place, and the other children keep their records.
TEST(ShapeTreeEdits, RemovalIsTheWrittenTreeWithTheChildCutOut) {
  const auto [original, text, spans] = tokened_tree();
  ASSERT_EQ(spans.size(), 4u);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    SCOPED_TRACE(i);
    // Each round starts from a fresh copy, because the spans describe only the unedited tree.
    GroupShape tree = original;
    auto removed = remove_shape_by_id(tree, std::uint32_t(2 + i));
    ASSERT_TRUE(removed && *removed) << printed(removed);
    const xml::ByteSpan cut = spans[i];
    EXPECT_EQ(group_edit_written(tree), text.substr(0, cut.start) + text.substr(cut.end));
    ASSERT_EQ(tree.children.size(), 3u);
    // Here k walks the original children and j the shortened list. With i = 1, originals 0, 2 and
    // 3 are compared with 0, 1 and 2.
    for (std::size_t k = 0, j = 0; k < original.children.size(); ++k) {
      if (k == i) continue;
      EXPECT_EQ(tree.children[j++].shared_record(), original.children[k].shared_record()) << k;
    }
  }
}

// Moving child `from` to `to` writes the written tree with the child's bytes
// taken out and put before the child at `to` (towards the front) or after
// it (towards the back), every kept token staying where it stood in the
// text; every child keeps its record.
TEST(ShapeTreeEdits, AMoveIsTheWrittenTreeWithTheChildMoved) {
  const auto [original, text, spans] = tokened_tree();
  const std::size_t n = spans.size();
  ASSERT_EQ(n, 4u);
  for (std::size_t from = 0; from < n; ++from) {
    for (std::size_t to = 0; to < n; ++to) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const xml::ByteSpan f = spans[from], at = spans[to];
      const std::string child = text.substr(f.start, f.end - f.start);
      std::string expected = text.substr(0, f.start) + text.substr(f.end);
      // Cutting the child out moves all later bytes forward by its length, so the target's end
      // must be corrected. A child at 10 to 20 moved behind one ending at 40 goes in at 30.
      if (from < to) expected.insert(at.end - child.size(), child);
      // The target stands before the cut, so its start has not shifted.
      if (from > to) expected.insert(at.start, child);
      if (from == to) expected = text;
      GroupShape tree = original;
      move_shape_element(tree, from, to);
      EXPECT_EQ(group_edit_written(tree), expected);
      std::vector<const void*> records;
      for (const ShapeElement& c : original.children) records.push_back(c.shared_record());
      const void* moved = records[from];
      // Erasing first makes `to` the final index. Moving 0 to 2 turns A B C D into B C D and then
      // B C A D.
      records.erase(records.begin() + std::ptrdiff_t(from));
      records.insert(records.begin() + std::ptrdiff_t(to), moved);
      for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(tree.children[k].shared_record(), records[k]) << k;
    }
  }
}

TEST(ShapeTreeEdits, PlaceholderMatching) {
  GroupShape tree = read_tree(group_edit_sp(2, R"(<p:ph type="ctrTitle"/>)") + group_edit_sp(3, R"(<p:ph type="body" idx="2"/>)") +
                              group_edit_sp(4, R"(<p:ph type="ftr" idx="1"/>)") + group_edit_sp(5, R"(<p:ph idx="7"/>)") + group_edit_sp(6));
  struct Row {
    PlaceholderTarget target;
    std::vector<std::size_t> matches;
  };
  // The matches are child indexes, not ids. A title target also takes ctrTitle. A given idx
  // outweighs the type: body with idx 1 picks the footer that has idx 1, not the body with idx 2.
  // Object without an idx takes the body and the placeholder with no type.
  const Row rows[] = {
      {{{PlaceholderKind::Title, {}}, std::nullopt}, {0}},
      {{{PlaceholderKind::Body, {}}, 1}, {2}},
      {{{PlaceholderKind::Object, {}}, std::nullopt}, {1, 3}},
  };
  for (const auto& row : rows) {
    std::vector<std::size_t> got;
    // The call moves the cursor past each match, so repeating it yields the next one until none is
    // left. It has to start from 0 for each row.
    std::size_t cursor = 0;
    while (auto i = next_matching_placeholder(tree.children, cursor, row.target)) got.push_back(*i);
    EXPECT_EQ(got, row.matches);
  }
  // With no target nothing matches, yet the cursor still runs to the end of the children.
  std::size_t cursor = 0;
  EXPECT_FALSE(next_matching_placeholder(tree.children, cursor, std::nullopt));
  EXPECT_EQ(cursor, tree.children.size());
}

TEST(Grouping, KeepsEveryTokenInDocumentOrder) {
  // The root carries a declaration and an ordinary attribute using it, to show which of them a new
  // group takes over.
  GroupShape tree = read_tree(group_edit_sp(2) + marker("before1") + "<!-- c -->" + group_edit_sp(3) + marker("between12") + group_edit_sp(4) +
                                  marker("between23") + group_edit_sp(5) + marker("after3") + group_edit_sp(6) + "<p:extLst/>",
                              R"( xmlns:x="urn:x" x:keep="1")");
  const auto order_before = markers(group_edit_written(tree));
  ASSERT_TRUE(group_shapes_in_xml(tree, 1, 3, 20, "Group 20"));
  // Children 1 to 3, with ids 3 to 5, become one group, so five children turn into three.
  ASSERT_EQ(tree.children.size(), 3u);
  const GroupShape& g = *tree.children[1].group();
  ASSERT_EQ(g.children.size(), 3u);
  // The group repeats the parent's namespace declaration, but x:keep stays with the parent alone.
  EXPECT_EQ(g.attributes, (ShapeAttributes{{"xmlns:x", "urn:x"}}));
  // Only the tokens between members move into the group, and their positions are counted anew from
  // its first member: one after member 1, the other after member 2. Those before the first and
  // after the last member stay in the parent.
  ASSERT_EQ(g.preserved.size(), 2u);
  EXPECT_EQ(g.preserved[0].position, 1u);
  EXPECT_EQ(g.preserved[1].position, 2u);
  const std::string grouped = group_edit_written(tree);
  EXPECT_EQ(markers(grouped), order_before);
  // The space after the name matters: without it the search would stop at the root's own
  // p:grpSpPr. It matches because the group's start tag carries an attribute.
  EXPECT_LT(grouped.find("before1"), grouped.find("<p:grpSp "));
  EXPECT_LT(grouped.find("<!-- c -->"), grouped.find("<p:grpSp "));
  EXPECT_GT(grouped.find("after3"), grouped.find("</p:grpSp>"));
  EXPECT_GT(grouped.find("<p:extLst/>"), grouped.find("after3"));
  auto reread = read_slide_shape_tree(grouped, {});
  ASSERT_TRUE(reread) << printed(reread);

  // Ungroup puts the members and their tokens back where the group stood.
  std::vector<ShapeElement> members = g.children;
  // The members were copied first because g refers into the child that this call replaces, so g
  // must not be used from here on.
  ASSERT_TRUE(ungroup_shapes(tree, 1, std::move(members), true));
  ASSERT_EQ(tree.children.size(), 5u);
  EXPECT_EQ(markers(group_edit_written(tree)), order_before);
  EXPECT_NE(group_edit_written(tree).find("<!-- c -->"), std::string::npos);
}

TEST(Grouping, Refusals) {
  GroupShape tree = read_tree(group_edit_sp(2) + group_edit_sp(3));
  // The parent has children 0 and 1 only, so this span reaches past the end.
  EXPECT_EQ(printed(group_shapes_in_xml(tree, 1, 2, 9, "G")), "invalid value: group span outside parent");
  EXPECT_EQ(printed(splice_shape_children(tree, 2, 1, {}, {})), "invalid value: replacement span outside parent");
  EXPECT_EQ(printed(ungroup_shapes(tree, 0, {}, true)), "invalid value: ungroup owner is not a group");

  const std::string metadata =
      "invalid value: ungroup cannot preserve unsupported group-owned metadata or effects in a different schema owner";
  // Builds a tree whose only child is a group holding one shape, followed by whatever the case
  // adds.
  auto group_tree = [&](std::string_view cnvpr, std::string_view grpsppr, std::string_view members) {
    return read_tree(R"(<p:grpSp><p:nvGrpSpPr>)" + std::string(cnvpr) + R"(<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)" +
                     std::string(grpsppr) + group_edit_sp(3) + std::string(members) + "</p:grpSp>");
  };
  struct Case {
    GroupShape tree;
    // How many members are handed back, which may differ from what the group holds.
    std::size_t members;
    bool identity;
    std::string expected;
  };
  // A name, descr and title may be lost with the group, but hidden, a link, an effect or a fill
  // may not. The last row passes identity as false: a marker has no geometry the code could
  // transform, while the plain shape in the first row passes under the same setting.
  const Case cases[] = {
      {group_tree(R"(<p:cNvPr id="2" name="G" descr="d" title="t"/>)", "<p:grpSpPr/>", ""), 1, false, "ok"},
      {group_tree(R"(<p:cNvPr id="2" name="G"/>)", "<p:grpSpPr/>", ""), 3, true, "invalid value: ungroup child count changed"},
      {group_tree(R"(<p:cNvPr id="2" hidden="1"/>)", "<p:grpSpPr/>", ""), 1, true, metadata},
      {group_tree(R"(<p:cNvPr id="2"><a:hlinkClick r:id="" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></p:cNvPr>)", "<p:grpSpPr/>", ""), 1, true, metadata},
      {group_tree(R"(<p:cNvPr id="2"/>)", "<p:grpSpPr><a:effectLst/></p:grpSpPr>", ""), 1, true, metadata},
      {group_tree(R"(<p:cNvPr id="2"/>)", "<p:grpSpPr><a:solidFill/></p:grpSpPr>", ""), 1, true, metadata},
      {group_tree(R"(<p:cNvPr id="2"/>)", "<p:grpSpPr/>", "<!-- c -->"), 1, true, "missing required element: raw group member"},
      {group_tree(R"(<p:cNvPr id="2"/>)", "<p:grpSpPr/>", "<p:extLst/>"), 1, true,
       "invalid value: ungroup cannot relocate group-owned p:extLst to a different schema owner"},
      {group_tree(R"(<p:cNvPr id="2"/>)", "<p:grpSpPr/>", marker("m")), 1, false,
       "invalid value: ungroup cannot transform an unmodeled member under a nonidentity group map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    GroupShape t = c.tree;
    const GroupShape before = t;
    std::vector<ShapeElement> members;
    // The same first child is repeated, since only the count matters: the second row hands back 3
    // for a group of 1.
    for (std::size_t i = 0; i < c.members; ++i) members.push_back(t.children[0].group()->children[0]);
    EXPECT_EQ(printed(ungroup_shapes(t, 0, std::move(members), c.identity)), c.expected);
    if (c.expected != "ok") {
      // A refused ungroup must leave the tree exactly as it was, with nothing half moved.
      EXPECT_TRUE(t == before);
    }
  }
}

TEST(Grouping, RelocatedMembersCarryTheirDeclarations) {
  // The first value ends in a quotation mark, which must be escaped when it is written into an
  // attribute.
  const ShapeAttributes group_attrs = {{"xmlns:x", "urn:x\""}, {"xmlns:y", "urn:y"}};
  const ShapeAttributes parent_attrs = {{"xmlns:y", "urn:y"}};
  // Only x is added to the moved root, as the new parent already binds y to the same value.
  auto moved = relocate_raw_root("<x:m/>", group_attrs, parent_attrs);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, R"(<x:m xmlns:x="urn:x&quot;"/>)");
  // A root that declares x itself keeps its own value; the old group's binding neither replaces
  // nor repeats it.
  auto own = relocate_raw_root(R"(<x:m xmlns:x="urn:z"><x:c/></x:m>)", group_attrs, parent_attrs);
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, R"(<x:m xmlns:x="urn:z"><x:c/></x:m>)");
  // A comment has no start tag that could carry the declarations, so it is refused.
  EXPECT_EQ(printed(relocate_raw_root("<!-- -->", group_attrs, parent_attrs)),
            "missing required element: relocated raw root");
}

}  // namespace
}  // namespace quarn::pml
