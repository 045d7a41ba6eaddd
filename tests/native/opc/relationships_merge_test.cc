/*
 * Checks how merge_relationships joins two relationship parts: which ids the copied relationships
 * get, what bytes come out, and when a merge is refused. Most cases build small XML strings, parse
 * them into sets, merge them, and compare the id list, the remap and the exact output text,
 * whitespace included. Later cases merge the same content by two routes, as read against edited
 * and with a known layout against without one, and require equal results. The last two cases cover
 * relationship_extras_equal, which compares what two relationships carry beyond their id, type and
 * target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"

namespace quarn::opc {
namespace {

// Spliced into inputs and expected outputs alike, since a copied child repeats this declaration
// from its source root.
const std::string kRelationshipsMergeNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Records a parse failure but still returns a set, because a gtest ASSERT cannot be used in a
// function that returns a value. The error message is streamed only when the check fails, so
// error() is not reached on success.
RelationshipSet relationships_merge_read(const std::string& xml) {
  auto set = parse_relationships_part(xml);
  EXPECT_TRUE(set.has_value()) << set.error().message();
  return set.value_or(RelationshipSet{});
}

// The extra text goes in verbatim straight after the Target attribute, so it must bring its own
// leading space, as in " x:e=\"1\"". Nothing is escaped, and the type is fixed at "t".
std::string rel(std::string_view id, std::string_view target, std::string_view extra = "") {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"t\" Target=\"" +
         std::string(target) + "\"" + std::string(extra) + "/>";
}

// Root attributes follow the default namespace declaration and need a leading space of their own.
// Children go in untouched, so whitespace and comments passed here are part of what the byte
// comparisons see.
std::string part(std::string_view children, std::string_view root_attrs = "") {
  return "<Relationships xmlns=\"" + kRelationshipsMergeNs + "\"" + std::string(root_attrs) + ">" +
         std::string(children) + "</Relationships>";
}

// Keeps list order, so comparing the result checks the order of the relationships as well as their
// ids.
std::vector<std::string> ids_of(const RelationshipSet& set) {
  std::vector<std::string> ids;
  for (const Relationship& r : set.relationships) ids.push_back(r.id);
  return ids;
}

// Needs a set whose source and xml are both present, such as one parsed from text; neither pointer
// is checked.
std::string relationships_merge_bytes_of(const RelationshipSet& set) { return *set.source->xml; }

// With rId1 in the destination and rId5 in the source nothing collides, so rId5 is kept. The
// source's comment and trailing newline are copied too, placed after the destination's own last
// newline and before its end tag.
TEST(MergeRelationships, FreeIdsStayAndSourceContentFollows) {
  const RelationshipSet dest = relationships_merge_read(part("\n  " + rel("rId1", "a") + "\n"));
  const RelationshipSet src = relationships_merge_read(part("<!-- s -->" + rel("rId5", "b") + "\n"));
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  EXPECT_EQ(ids_of(merged->set), (std::vector<std::string>{"rId1", "rId5"}));
  // An id that did not change still gets an entry, mapped to itself, so a caller can look up a
  // copied id without a special case.
  EXPECT_EQ(merged->remap, (IdRemap{{"rId5", "rId5"}}));
  // Each copied child repeats the source root's declarations it relies on.
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            part("\n  " + rel("rId1", "a") + "\n<!-- s -->" +
                 rel("rId5", "b", " xmlns=\"" + kRelationshipsMergeNs + "\"") + "\n"));
  // The highest number in use is 5, so the next free one is 6.
  EXPECT_EQ(merged->set.next_id, 6u);
}

// Renaming must reach both the relationship list and the Id attribute in the copied bytes, while
// the copied child's other attributes stay as written.
TEST(MergeRelationships, CollidingIdsAreRenamedInTheCopiedContent) {
  const RelationshipSet dest = relationships_merge_read(part(rel("rId1", "a") + rel("rId2", "b")));
  const RelationshipSet src =
      relationships_merge_read(part(rel("rId1", "c", " xmlns:x=\"urn:x\" x:e=\"1\"") + rel("rId3", "d")));
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  EXPECT_EQ(ids_of(merged->set), (std::vector<std::string>{"rId1", "rId2", "rId3", "rId4"}));
  // Ids are given in source order. The source's rId1 is taken and becomes rId3, the first number
  // past the destination's rId2. That uses up rId3, so the source's own rId3, free until then, has
  // to move on to rId4.
  EXPECT_EQ(merged->remap, (IdRemap{{"rId1", "rId3"}, {"rId3", "rId4"}}));
  // The targets show that the renamed entries still point where their source entries did: rId3 is
  // the old rId1 and rId4 the old rId3.
  EXPECT_EQ(merged->set.relationships[2].target, "c");
  EXPECT_EQ(merged->set.relationships[3].target, "d");
  // The added namespace declaration goes after the attributes the child already had, so the first
  // copy keeps its x declaration and x:e in front of it.
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            part(rel("rId1", "a") + rel("rId2", "b") +
                 rel("rId3", "c", " xmlns:x=\"urn:x\" x:e=\"1\" xmlns=\"" + kRelationshipsMergeNs + "\"") +
                 rel("rId4", "d", " xmlns=\"" + kRelationshipsMergeNs + "\"")));
  // Neither input changed.
  EXPECT_EQ(ids_of(dest), (std::vector<std::string>{"rId1", "rId2"}));
  EXPECT_EQ(ids_of(src), (std::vector<std::string>{"rId1", "rId3"}));
}

// Both roots bind x to urn:x, and only the source binds y. The expected root gains y alone, with
// the newline and two spaces that preceded it in the source. The expected copy ends with the
// source root's three declarations in their source order.
TEST(MergeRelationships, RootDeclarationsMoveOrMustAgree) {
  const RelationshipSet dest = relationships_merge_read(part(rel("rId1", "a"), " xmlns:x=\"urn:x\""));
  const RelationshipSet src =
      relationships_merge_read(part(rel("rId2", "b", " y:k=\"1\""), " xmlns:x=\"urn:x\"\n  xmlns:y=\"urn:y\""));
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // The missing declaration joins the destination root with its own
  // leading whitespace; the agreeing one is not repeated. Children carry no
  // copy since the root now declares both.
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            "<Relationships xmlns=\"" + kRelationshipsMergeNs + "\" xmlns:x=\"urn:x\"\n  xmlns:y=\"urn:y\">" +
                rel("rId1", "a") +
                "<Relationship Id=\"rId2\" Type=\"t\" Target=\"b\" y:k=\"1\" "
                "xmlns=\"" + kRelationshipsMergeNs + "\" xmlns:x=\"urn:x\"\n  xmlns:y=\"urn:y\"/></Relationships>");

  // One root cannot bind x to both urn:x and urn:other. The merge is refused even though the
  // clashing source's child never uses the prefix: disagreement between the roots is enough.
  const RelationshipSet clash = relationships_merge_read(part(rel("rId2", "b"), " xmlns:x=\"urn:other\""));
  auto refused = merge_relationships(dest, clash);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "invalid relationship XML");
}

TEST(MergeRelationships, PrefixedSourceKeepsItsPrefixes) {
  const RelationshipSet dest = relationships_merge_read(part(rel("rId1", "a")));
  // The source root binds only the prefix r and has no default namespace. Its first child relies
  // on that for the unprefixed ext element, while its second sets a default namespace of its own.
  const RelationshipSet src =
      relationships_merge_read("<r:Relationships xmlns:r=\"" + kRelationshipsMergeNs + "\">"
           "<r:Relationship Id=\"rId1\" Type=\"t\" Target=\"b\"><ext/></r:Relationship>"
           "<r:Relationship xmlns=\"urn:d\" Id=\"rId2\" Type=\"t\" Target=\"c\"/>"
           "</r:Relationships>");
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  // The destination holds rId1, so the source's rId1 becomes rId2, which in turn pushes the
  // source's rId2 to rId3.
  EXPECT_EQ(merged->remap, (IdRemap{{"rId1", "rId2"}, {"rId2", "rId3"}}));
  // The destination root learns the prefix; the copies keep it and carry
  // the declarations they relied on.
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            part(rel("rId1", "a") +
                 "<r:Relationship Id=\"rId2\" Type=\"t\" Target=\"b\" xmlns:r=\"" + kRelationshipsMergeNs +
                 "\" xmlns=\"\"><ext/></r:Relationship>"
                 "<r:Relationship xmlns=\"urn:d\" Id=\"rId3\" Type=\"t\" Target=\"c\" "
                 "xmlns:r=\"" + kRelationshipsMergeNs + "\"/>",
                 " xmlns:r=\"" + kRelationshipsMergeNs + "\""));
  // The <ext/> inside stays in no namespace, as it was.
}

// A self-closing root has no place for children, so it is opened and given an end tag, with the
// new x declaration added inside the start tag. The copied child repeats x although it does not
// use it.
TEST(MergeRelationships, SelfClosingDestinationGetsEndTag) {
  const RelationshipSet dest = relationships_merge_read("<Relationships xmlns=\"" + kRelationshipsMergeNs + "\"/>");
  const RelationshipSet src = relationships_merge_read(part(rel("rId1", "a"), " xmlns:x=\"urn:x\""));
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            "<Relationships xmlns=\"" + kRelationshipsMergeNs + "\" xmlns:x=\"urn:x\">" +
                rel("rId1", "a", " xmlns=\"" + kRelationshipsMergeNs + "\" xmlns:x=\"urn:x\"") +
                "</Relationships>");
}

// A source without relationships still has content to carry over. The comment and whitespace are
// copied as they stand, and the foreign element gets the source root's default declaration just as
// a relationship would. The list stays equal to the destination's and the remap is empty.
TEST(MergeRelationships, EmptySourceBringsItsContentOnly) {
  const RelationshipSet dest = relationships_merge_read(part(rel("rId1", "a")));
  const RelationshipSet src = relationships_merge_read(part("\n <!-- note --> <x:e xmlns:x=\"urn:x\"/>\n"));
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  EXPECT_EQ(merged->set.relationships, dest.relationships);
  EXPECT_TRUE(merged->remap.empty());
  EXPECT_EQ(relationships_merge_bytes_of(merged->set),
            part(rel("rId1", "a") + "\n <!-- note --> <x:e xmlns:x=\"urn:x\" xmlns=\"" +
                 kRelationshipsMergeNs + "\"/>\n"));
}

// Sets as read take the same road as sets edited since: a set as read
// merges into the same bytes as its edited twin, and a list the in-place
// edits refuse is refused either way.
TEST(MergeRelationships, SetsAsReadMergeAsTheirEditedTwins) {
  const RelationshipSet src = relationships_merge_read(part(rel("rId1", "b")));
  const std::string kept = part("\n  " + rel("rId1", "a", " x:keep=\"1\" xmlns:x=\"urn:x\"") + "\n");
  const RelationshipSet as_read = relationships_merge_read(kept);
  RelationshipSet edited = as_read;
  // Building the list anew from iterators gives equal entries in separate storage, which is how an
  // edited set is imitated without changing any value.
  edited.relationships = RelationshipList(as_read.relationships.begin(), as_read.relationships.end());
  // Guards the setup: if the two lists still shared storage, the edited set would count as read
  // and the comparison below would prove nothing.
  ASSERT_FALSE(edited.relationships.shares(as_read.relationships));
  auto from_read = merge_relationships(as_read, src);
  auto from_edited = merge_relationships(edited, src);
  ASSERT_TRUE(from_read.has_value()) << from_read.error().message();
  ASSERT_TRUE(from_edited.has_value()) << from_edited.error().message();
  EXPECT_EQ(relationships_merge_bytes_of(from_read->set), relationships_merge_bytes_of(from_edited->set));
  EXPECT_EQ(from_read->remap, from_edited->remap);
  // Equal bytes alone would also pass if both routes dropped the extra attribute, so its survival
  // is checked separately.
  EXPECT_NE(relationships_merge_bytes_of(from_read->set).find("x:keep=\"1\""), std::string::npos);

  // The lower-case mode is accepted when the part is read, yet the merge refuses it, so a
  // successful parse does not promise a successful merge.
  const RelationshipSet odd = relationships_merge_read(part(rel("rId1", "a", " TargetMode=\"external\"")));
  auto merged = merge_relationships(odd, src);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error().message(), OpcError::invalid_relationship().message());

  // An empty target the set already holds is carried on, as read or edited.
  const RelationshipSet lost = relationships_merge_read(part(rel("rId1", "")));
  RelationshipSet lost_edited = lost;
  lost_edited.relationships = RelationshipList(lost.relationships.begin(), lost.relationships.end());
  auto lost_read = merge_relationships(lost, src);
  auto lost_twin = merge_relationships(lost_edited, src);
  ASSERT_TRUE(lost_read.has_value()) << lost_read.error().message();
  ASSERT_TRUE(lost_twin.has_value()) << lost_twin.error().message();
  EXPECT_EQ(relationships_merge_bytes_of(lost_read->set), relationships_merge_bytes_of(lost_twin->set));
  // The entry with the empty target stays first, followed by the one copied from the source.
  EXPECT_EQ(lost_read->set.relationships.size(), 2u);
  EXPECT_EQ(lost_read->set.relationships[0].target, "");
}

// Numbering starts at rId0 in an empty set, so both sets hold rId0 and the source's entry moves to
// rId1.
TEST(MergeRelationships, SetsWithoutSourceMergeInFreshForm) {
  RelationshipSet dest;
  add_relationship(dest, "t", "a");
  RelationshipSet src;
  add_relationship(src, "t", "b");
  auto merged = merge_relationships(dest, src);
  ASSERT_TRUE(merged.has_value()) << merged.error().message();
  EXPECT_EQ(ids_of(merged->set), (std::vector<std::string>{"rId0", "rId1"}));
  EXPECT_EQ(merged->remap, (IdRemap{{"rId0", "rId1"}}));
}

// The set with its bytes' layout forgotten, as a set read from a part is.
RelationshipSet without_layout(const RelationshipSet& set) {
  RelationshipSet out = set;
  // Makes a new source object instead of altering the shared one, so the set passed in keeps its
  // layout. The initialisers go by position: the bytes, the list as read, then the layout, here
  // null.
  out.source = std::make_shared<const RelationshipsSource>(
      RelationshipsSource{set.source->xml, set.source->relationships_as_read, nullptr});
  return out;
}

// A merge knows the layout of the bytes it makes, so that the next merge
// into them reads only what it appends: that merge, and a list replaced by
// itself, give what they give on the same bytes read afresh.
TEST(MergeRelationships, MergedBytesMergeAgainAsReadAfresh) {
  const std::string prefixed =
      "<r:Relationships xmlns:r=\"" + kRelationshipsMergeNs + "\">"
      "<r:Relationship Id=\"rId1\" Type=\"t\" Target=\"p\"><ext/></r:Relationship>"
      "<r:Relationship xmlns=\"urn:d\" Id=\"rId2\" Type=\"t\" Target=\"q\"/></r:Relationships>";
  struct Row {
    std::string second;
    bool layout_after;  // the second merge's bytes keep a known layout
  };
  // What decides layout_after is whether the merged root changes. Prefixes declared on a child,
  // like x here, leave the root alone and the layout survives; a prefix new to the root, r or y,
  // changes it and the layout is dropped.
  const Row rows[] = {
      {part(rel("rId1", "c", " xmlns:x=\"urn:x\" x:e=\"1\"") + rel("rId9", "d")), true},
      // Its root declares a prefix the destination's does not: the merged
      // root is not the one mapped before, so no layout is told.
      {prefixed, false},
      {part("\n <!-- note --> <x:e xmlns:x=\"urn:x\"/>\n"), true},
      {part(rel("rId2", "e", " y:k=\"1\""), " xmlns:y=\"urn:y\""), false},
      {part(rel("rId7", "f") + "<Relationship Id=\"rId8\" Type=\"t\" Target=\"g\"><x:e xmlns:x=\"urn:x\"/></Relationship>"),
       true},
  };
  const RelationshipSet dest = relationships_merge_read(part("\n  " + rel("rId1", "a") + "\n"));
  const RelationshipSet first = relationships_merge_read(part("<!-- s -->" + rel("rId5", "b") + "\n"));
  auto once = merge_relationships(dest, first);
  ASSERT_TRUE(once.has_value()) << once.error().message();
  // The loop needs this: without a layout on the first merge's result, the known and afresh routes
  // would be the same and their agreement would say nothing.
  ASSERT_NE(once->set.source->layout, nullptr);
  for (const Row& row : rows) {
    // Prints the second part's XML with any failure, as the rows have no names.
    SCOPED_TRACE(row.second);
    const RelationshipSet second = relationships_merge_read(row.second);
    auto known = merge_relationships(once->set, second);
    // Same bytes and list as the merge above, but with the layout stripped first.
    auto afresh = merge_relationships(without_layout(once->set), second);
    ASSERT_TRUE(known.has_value()) << known.error().message();
    ASSERT_TRUE(afresh.has_value()) << afresh.error().message();
    EXPECT_EQ(relationships_merge_bytes_of(known->set), relationships_merge_bytes_of(afresh->set));
    EXPECT_EQ(known->set.relationships, afresh->set.relationships);
    EXPECT_EQ(known->set.source->relationships_as_read, afresh->set.source->relationships_as_read);
    EXPECT_EQ(known->set.next_id, afresh->set.next_id);
    EXPECT_EQ(known->remap, afresh->remap);
    EXPECT_EQ(known->set.source->layout != nullptr, row.layout_after);
    // The result's layout depends on the row, not on whether the input had one: starting without a
    // layout still ends with one when the root is unchanged.
    EXPECT_EQ(afresh->set.source->layout != nullptr, row.layout_after);
    // Rows that drop the layout stop here, since the checks below dereference it.
    if (!row.layout_after) continue;
    // The layout told is the one the bytes map to.
    auto map = read_relationships_span_map(relationships_merge_bytes_of(known->set));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(known->set.source->layout->root_start_tag_end, map->root_start_tag_end);
    EXPECT_EQ(known->set.source->layout->root_end_tag_start, map->root_end_tag_start);
    EXPECT_EQ(known->set.source->layout->root_name, map->root_name);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(known->set.source->layout->root_attributes.size(), map->root_attributes.size());
    for (std::size_t i = 0; i < map->root_attributes.size(); ++i) {
      EXPECT_EQ(known->set.source->layout->root_attributes[i].whole_span.start,
                map->root_attributes[i].whole_span.start);
      EXPECT_EQ(known->set.source->layout->root_attributes[i].value, map->root_attributes[i].value);
    }
    // Replacing the list by itself uses the layout of the second merge's result, so a wrong offset
    // there would show up as bytes that differ from the afresh route.
    auto same = replace_relationship_list(known->set, known->set.relationships, {});
    auto same_afresh = replace_relationship_list(without_layout(known->set), known->set.relationships, {});
    ASSERT_TRUE(same.has_value() && same_afresh.has_value());
    EXPECT_EQ(relationships_merge_bytes_of(*same), relationships_merge_bytes_of(*same_afresh));
    EXPECT_EQ(same->relationships, same_afresh->relationships);
    EXPECT_EQ(same->next_id, same_afresh->next_id);
  }
}

// Id, type and target do not count: same_child_content differs in all three and is still equal.
// Extension attributes, the whitespace before them, the namespace their prefix resolves to and the
// child content do count. A root declaration that the relationship does not use, like q in the
// first row, makes no difference.
TEST(RelationshipExtrasEqual, Table) {
  struct Row {
    const char* name;
    std::string first;
    std::string second;
    bool equal;
  };
  const Row rows[] = {
      {"plain_relationships_whatever_declarations", part(rel("rId1", "a")),
       part(rel("rId9", "zzz"), " xmlns:q=\"urn:q\""), true},
      {"same_extension_attribute",
       part(rel("rId1", "a", " x:e=\"1\""), " xmlns:x=\"urn:x\""),
       part(rel("rId9", "b", " x:e=\"1\""), " xmlns:x=\"urn:x\""), true},
      {"extension_attribute_values_differ",
       part(rel("rId1", "a", " x:e=\"1\""), " xmlns:x=\"urn:x\""),
       part(rel("rId9", "a", " x:e=\"2\""), " xmlns:x=\"urn:x\""), false},
      {"whitespace_before_extension_differs",
       part(rel("rId1", "a", " x:e=\"1\""), " xmlns:x=\"urn:x\""),
       part(rel("rId9", "a", "  x:e=\"1\""), " xmlns:x=\"urn:x\""), false},
      {"extension_only_on_one_side",
       part(rel("rId1", "a", " e=\"1\"")), part(rel("rId9", "a")), false},
      {"prefix_bound_differently",
       part(rel("rId1", "a", " x:e=\"1\""), " xmlns:x=\"urn:x\""),
       part(rel("rId9", "a", " x:e=\"1\""), " xmlns:x=\"urn:y\""), false},
      {"same_child_content",
       part("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"><c/></Relationship>"),
       part("<Relationship Id=\"rId9\" Type=\"u\" Target=\"b\"><c/></Relationship>"), true},
      {"child_content_differs",
       part("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"><c/></Relationship>"),
       part("<Relationship Id=\"rId9\" Type=\"t\" Target=\"a\"><d/></Relationship>"), false},
  };
  for (const Row& row : rows) {
    const RelationshipSet a = relationships_merge_read(row.first);
    const RelationshipSet b = relationships_merge_read(row.second);
    // The ids are fixed, so a new row must use rId1 in its first part and rId9 in its second.
    auto equal = relationship_extras_equal(a, "rId1", b, "rId9");
    // An error ends the whole table, since there is no value to compare, whereas a wrong answer
    // below is recorded and the remaining rows still run.
    ASSERT_TRUE(equal.has_value()) << row.name << ": " << equal.error().message();
    EXPECT_EQ(*equal, row.equal) << row.name;
  }
}

TEST(RelationshipExtrasEqual, UnknownIdFails) {
  const RelationshipSet a = relationships_merge_read(part(rel("rId1", "a")));
  // The set holds only rId1, so the first pair misses on the second side and the swapped pair on
  // the first. Both must give an error rather than a result of false.
  for (auto [first, second] : {std::pair{"rId1", "rId2"}, std::pair{"rId2", "rId1"}}) {
    auto equal = relationship_extras_equal(a, first, a, second);
    ASSERT_FALSE(equal.has_value());
    EXPECT_EQ(equal.error().message(), "invalid relationship XML");
  }
}

}  // namespace
}  // namespace quarn::opc
