/*
 * Checks the editing of relationship XML in place, from the bottom layer up. First come
 * replacements of byte ranges in a string, then the map of where the root, its children and their
 * attributes lie, and last the call that turns a new relationship list into a new set. That call
 * keeps the source bytes wherever the list did not change. Most of its tests read a set from XML,
 * alter a list, pass it with a remap from old to new ids, and compare the resulting bytes; others
 * expect a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/relationships_edit.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kRelationshipsEditNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The root is left open, so callers append children and the end tag themselves. Alone it serves as
// an unclosed document in the error cases.
std::string root_open() { return "<Relationships xmlns=\"" + std::string(kRelationshipsEditNs) + "\">"; }

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// read the test carries on with an empty set instead of touching a missing value.
RelationshipSet relationships_edit_read(const std::string& xml) {
  auto set = parse_relationships_part(xml);
  EXPECT_TRUE(set.has_value()) << set.error().message();
  return set.value_or(RelationshipSet{});
}

// The marker text lets a comparison fail with a readable message when a set has no bytes, where a
// plain dereference would crash.
std::string bytes_of(const RelationshipSet& set) {
  return set.source && set.source->xml ? *set.source->xml : std::string("(no source)");
}

// --- splices -------------------------------------------------------------

TEST(ApplyRelationshipsEdits, SplicesAgainstInputOffsets) {
  // The edits are out of order on purpose, and all offsets refer to the input, not to the text as
  // changed so far. Worked through: "a" becomes "x", "bc" is copied, "de" is dropped, "f" becomes
  // "Z", then B and C go in at 6, and "gh" follows.
  std::vector<RelationshipsEdit> edits = {
      {6, 6, "B"}, {0, 1, "x"}, {6, 6, "C"}, {3, 5, ""}, {5, 6, "Z"}};
  auto out = apply_relationships_edits("abcdefgh", std::move(edits));
  ASSERT_TRUE(out.has_value());
  // Equal starts keep their order; adjacent edits are fine.
  EXPECT_EQ(*out, "xbcZBCgh");
  EXPECT_EQ(apply_relationships_edits("ab", {}).value(), "ab");
  // A start equal to the length is allowed and appends.
  EXPECT_EQ(apply_relationships_edits("ab", {{2, 2, "!"}}).value(), "ab!");
}

TEST(ApplyRelationshipsEdits, RefusesOverlapAndRange) {
  // The input below has 8 bytes, so an offset of 8 would still be in range and 9 is the first that
  // is not.
  const std::vector<std::vector<RelationshipsEdit>> bad = {
      {{1, 4, ""}, {3, 5, "x"}},  // overlap
      {{2, 1, ""}},               // end before start
      {{1, 9, ""}},               // past the end
      {{9, 9, "x"}},              // insertion past the end
      {{2, 4, "a"}, {3, 3, "b"}}, // insertion inside a replaced range
  };
  for (const auto& edits : bad) {
    auto out = apply_relationships_edits("abcdefgh", edits);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message(), "invalid relationship XML");
  }
}

// --- span map --------------------------------------------------------------

TEST(RelationshipsSpanMap, RecordsRootElementsChildrenAndAttributeSpans) {
  // The text begins with the three bytes of a UTF-8 byte order mark. Spans count from the very
  // first byte, so a reader that left the mark out would shift every span checked here by three.
  const std::string xml =
      "\xEF\xBB\xBF<r:Relationships xmlns:r=\"" + std::string(kRelationshipsEditNs) +
      "\" xmlns:x=\"urn:x\">\n"
      "<r:Relationship\tId=\"rId1\" x:a='v&amp;' Type=\"t\" Target=\"a\"/>"
      "<x:ext/>"
      "<r:Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"><x:c/></r:Relationship>"
      "</r:Relationships>";
  auto map = read_relationships_span_map(xml);
  ASSERT_TRUE(map.has_value()) << map.error().message();
  // A span includes its start and excludes its end, so the difference is the length.
  auto text = [&](ByteSpan s) { return xml.substr(s.start, s.end - s.start); };
  EXPECT_EQ(map->root_name, "r:Relationships");
  EXPECT_FALSE(map->root_self_closing);
  ASSERT_EQ(map->root_attributes.size(), 2u);
  EXPECT_EQ(map->root_attributes[0].namespace_uri, "http://www.w3.org/2000/xmlns/");
  // Namespace declarations are listed among the attributes, and their local name keeps the whole
  // "xmlns:r".
  EXPECT_EQ(map->root_attributes[0].local_name, "xmlns:r");
  EXPECT_EQ(text(map->root_attributes[1].whole_span), " xmlns:x=\"urn:x\"");
  // The offset is the one just past ">", so one step back shows the bracket and the line feed
  // after it.
  EXPECT_EQ(xml.substr(map->root_start_tag_end - 1, 2), ">\n");
  EXPECT_EQ(xml.substr(map->root_end_tag_start), "</r:Relationships>");

  // Children holds the foreign x:ext as well as the two relationships, while elements holds the
  // relationships alone. The line feed after the root tag is text and not a child.
  ASSERT_EQ(map->children.size(), 3u);
  EXPECT_EQ(text(map->children[1]), "<x:ext/>");
  ASSERT_EQ(map->elements.size(), 2u);
  const SpannedElement& first = map->elements[0];
  EXPECT_TRUE(first.self_closing);
  EXPECT_EQ(first.span, map->children[0]);
  EXPECT_EQ(first.start_tag_end, first.span.end);
  ASSERT_EQ(first.attributes.size(), 4u);
  const SpannedAttribute& id = first.attributes[0];
  EXPECT_EQ(id.raw_name, "Id");
  // An attribute without a prefix is in no namespace, even below a default namespace. That is how
  // a plain Id can be told from one such as r:Id.
  EXPECT_FALSE(id.namespace_uri.has_value());
  // The whole span takes in the white space before the name, here a tab, so cutting it out leaves
  // no stray separator behind.
  EXPECT_EQ(text(id.whole_span), "\tId=\"rId1\"");
  EXPECT_EQ(text(id.value_span), "rId1");
  const SpannedAttribute& extra = first.attributes[1];
  EXPECT_EQ(extra.namespace_uri, "urn:x");
  EXPECT_EQ(extra.local_name, "a");
  // The value is decoded while its span covers the raw text: two characters here against the six
  // bytes of "v&amp;".
  EXPECT_EQ(extra.value, "v&");
  EXPECT_EQ(text(extra.value_span), "v&amp;");
  EXPECT_EQ(text(extra.whole_span), " x:a='v&amp;'");
  const SpannedElement& second = map->elements[1];
  EXPECT_FALSE(second.self_closing);
  EXPECT_EQ(text(second.span),
            "<r:Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"><x:c/></r:Relationship>");
  // For an element with content this offset is where the content begins; for a self-closing one,
  // as above, it equals the end of the element.
  EXPECT_EQ(xml.substr(second.start_tag_end, 6), "<x:c/>");
}

TEST(RelationshipsSpanMap, SelfClosingRootAndXmlPrefix) {
  const std::string xml = "<Relationships xmlns=\"" + std::string(kRelationshipsEditNs) + "\" xml:lang=\"en\"/>";
  auto map = read_relationships_span_map(xml);
  ASSERT_TRUE(map.has_value()) << map.error().message();
  EXPECT_TRUE(map->root_self_closing);
  EXPECT_EQ(map->root_start_tag_end, xml.size());
  // There is no end tag to point at, so both offsets fall just behind the root tag, which here is
  // the end of the text.
  EXPECT_EQ(map->root_end_tag_start, xml.size());
  // The xml prefix is bound by the standard and needs no declaration.
  EXPECT_EQ(map->root_attributes[1].namespace_uri, "http://www.w3.org/XML/1998/namespace");
}

TEST(RelationshipsSpanMap, Errors) {
  const std::string ok_root = root_open();
  // The first column is the start of the expected message, because text from the XML parser may
  // follow after the colon. The prefix q is undeclared, directly below the root in one row and
  // three levels down in another. In the row with urn:1 two prefixes name the same namespace,
  // which makes a:k and b:k one attribute given twice.
  const std::pair<const char*, std::string> cases[] = {
      {"invalid relationship XML", "<Relationships/>"},
      {"invalid relationship XML", "<Types xmlns=\"" + std::string(kRelationshipsEditNs) + "\"/>"},
      {"invalid relationship XML", ok_root + "</Relationships>" + ok_root + "</Relationships>"},
      {"invalid relationship XML", ok_root + "<x q:a=\"1\"/></Relationships>"},
      {"invalid relationship XML", ok_root + "<e><f><g q:a=\"1\"/></f></e></Relationships>"},
      {"invalid relationship XML",
       ok_root + "<x xmlns:a=\"urn:1\" xmlns:b=\"urn:1\" a:k=\"1\" b:k=\"2\"/></Relationships>"},
      {"invalid relationship XML", ok_root},
      {"invalid relationship XML", ""},
      {"invalid relationship XML", ok_root + "</Relationships></x>"},
      {"XML attribute error: ", ok_root + "<x a=\"1\" a=\"2\"/></Relationships>"},
      {"XML error: ", ok_root + "<x a=\"&bad;\"/></Relationships>"},
      {"XML error: ", ok_root + "<x></y></Relationships>"},
  };
  for (const auto& [message, xml] : cases) {
    auto map = read_relationships_span_map(xml);
    ASSERT_FALSE(map.has_value()) << xml;
    EXPECT_TRUE(map.error().message().starts_with(message))
        << xml << " -> " << map.error().message();
  }
}

// --- replace_relationship_list ------------------------------------------------

const std::string kThree = std::string(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + root_open() +
    "\n  <!-- c -->\n"
    "  <Relationship Id=\"rId1\" Type=\"t\" Target=\"a.xml\" xmlns:x=\"urn:x\" x:keep=\"1\"/>\n"
    "  <Relationship Id=\"rId2\" Type=\"t\" Target=\"b.xml\"><x:child xmlns:x=\"urn:x\"/></Relationship>\n"
    "  <Relationship Id=\"rId3\" Type=\"t\" Target=\"c.xml\" TargetMode=\"Internal\" />\n"
    "</Relationships>";

// The sample has a comment, a foreign attribute, a foreign child and a space before "/>". Equal
// bytes therefore show that unchanged elements are not written afresh, which would lose such
// details.
TEST(ReplaceRelationshipList, OwnListKeepsBytes) {
  RelationshipSet set = relationships_edit_read(kThree);
  auto out = replace_relationship_list(set, set.relationships, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out), kThree);
  EXPECT_EQ(out->relationships, set.relationships);
  // The new source records the list its bytes stand for, and that has to agree with the list of
  // the set it belongs to.
  EXPECT_EQ(out->source->relationships_as_read, out->relationships);
}

TEST(ReplaceRelationshipList, SelfClosingRootGainsEndTag) {
  const std::string xml = "<Relationships xmlns=\"" + std::string(kRelationshipsEditNs) + "\" />";
  RelationshipSet set = relationships_edit_read(xml);
  // Even an empty list opens the root: the slash goes, the space before it stays, and an end tag
  // is added.
  auto out = replace_relationship_list(set, {}, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out), "<Relationships xmlns=\"" + std::string(kRelationshipsEditNs) +
                                "\" ></Relationships>");
  std::vector<Relationship> one = {{"rId1", "t", "a&b", {}}};
  out = replace_relationship_list(set, one, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out), "<Relationships xmlns=\"" + std::string(kRelationshipsEditNs) +
                                "\" ><Relationship Id=\"rId1\" Type=\"t\" "
                                "Target=\"a&amp;b\"/></Relationships>");
}

TEST(ReplaceRelationshipList, SetWithoutSourceGetsFreshForm) {
  RelationshipSet set;
  set.relationships = {{"rId0", "t", "a", {}}};
  auto out = replace_relationship_list(set, set.relationships, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out), write_relationships(set).value());
  // The highest number in the list is 0, from rId0, so the next free one is 1.
  EXPECT_EQ(out->next_id, 1u);
}

TEST(ReplaceRelationshipList, RemovingMiddleLeavesItsIndentation) {
  RelationshipSet set;
  set.relationships = {{"rId1", "t", "a", {}}, {"rId2", "t", "b", {}}, {"rId3", "t", "c", {}}};
  std::vector<Relationship> list = {set.relationships[0], set.relationships[2]};
  auto out = replace_relationship_list(set, list, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  // The set has no source, so the edit works on the fresh form, with each element on its own line
  // behind two spaces. Only the element of rId2 is cut out; its line feed and indentation stay,
  // which leaves a line of two spaces.
  EXPECT_NE(bytes_of(*out).find("Target=\"a\"/>\n  \n  <Relationship Id=\"rId3\""),
            std::string::npos)
      << bytes_of(*out);
}

TEST(ReplaceRelationshipList, EditsTouchOnlyWhatChanged) {
  RelationshipSet set = relationships_edit_read(kThree);
  // The plain vector is a copy, so the changes below leave the set itself as it was read.
  std::vector<Relationship> list = set.relationships.values();
  list[0].target = "new&.xml";         // value rewritten in place
  list[0].target_mode = "External";    // inserted before "/>"
  list[1].rel_type = "t2";
  list[2].target_mode.reset();         // removed with its leading space
  auto out = replace_relationship_list(set, list, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  std::string want = kThree;
  // Builds the expected text by replacing the first match. The ASSERT catches a search text that
  // does not occur, which would otherwise leave the expectation unchanged without notice.
  auto replace = [&](std::string_view from, std::string_view to) {
    std::size_t at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  // The new mode goes in behind the last attribute, here the foreign x:keep, and right before
  // "/>". The target changes where it stands, with its ampersand escaped.
  replace("Target=\"a.xml\" xmlns:x=\"urn:x\" x:keep=\"1\"/>",
          "Target=\"new&amp;.xml\" xmlns:x=\"urn:x\" x:keep=\"1\" TargetMode=\"External\"/>");
  replace("Id=\"rId2\" Type=\"t\"", "Id=\"rId2\" Type=\"t2\"");
  // One space goes with the attribute and the one before "/>" stays.
  replace(" TargetMode=\"Internal\" />", " />");
  EXPECT_EQ(bytes_of(*out), want);
  EXPECT_EQ(out->relationships, list);
}

TEST(ReplaceRelationshipList, NewElementsTakeRootPrefixAndEscapeLineBreaks) {
  const std::string xml = "<p:Relationships xmlns:p=\"" + std::string(kRelationshipsEditNs) +
                          "\"><p:Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                          "</p:Relationships>";
  RelationshipSet set = relationships_edit_read(xml);
  std::vector<Relationship> list = set.relationships.values();
  list.push_back({"rId2", "t", "http://e.com/?a=1&b=2", "External"});
  // The line feed must be written as a character reference. An XML reader turns a raw line feed in
  // an attribute value into a space, so the id would not survive being read back.
  list.push_back({"new\nid", "t", "b", {}});
  auto out = replace_relationship_list(set, list, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out),
            "<p:Relationships xmlns:p=\"" + std::string(kRelationshipsEditNs) +
                "\"><p:Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                "<p:Relationship Id=\"rId2\" Type=\"t\" Target=\"http://e.com/?a=1&amp;b=2\" "
                "TargetMode=\"External\"/>"
                "<p:Relationship Id=\"new&#10;id\" Type=\"t\" Target=\"b\"/>"
                "</p:Relationships>");
}

TEST(ReplaceRelationshipList, RemapRenamesInPlace) {
  RelationshipSet set = relationships_edit_read(kThree);
  std::vector<Relationship> list = set.relationships.values();
  // The list must already carry the new id. The remap then says that the element of rId1 is the
  // one now called rId7, so it is renamed where it stands and keeps its foreign attribute.
  list[0].id = "rId7";
  auto out = replace_relationship_list(set, list, {{"rId1", "rId7"}});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  std::string want = kThree;
  // The length of 6 is that of the id with both quotes.
  want.replace(want.find("\"rId1\""), 6, "\"rId7\"");
  EXPECT_EQ(bytes_of(*out), want);
  EXPECT_EQ(out->next_id, 8u);
}

TEST(ReplaceRelationshipList, CounterFollowsNewList) {
  RelationshipSet set = relationships_edit_read(kThree);
  // The old counter of 50 is not carried over: the new one follows the highest id in the list,
  // rId2, and becomes 3. The number of the dropped rId3 can thus be given out again.
  set.next_id = 50;
  std::vector<Relationship> list = {set.relationships[0], set.relationships[1]};
  auto out = replace_relationship_list(set, list, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->next_id, 3u);
}

TEST(ReplaceRelationshipList, Refusals) {
  const RelationshipSet three = relationships_edit_read(kThree);
  // Adds one relationship to three good ones, so that the extra one is the sole reason for a
  // refusal.
  auto with = [&](Relationship extra) {
    std::vector<Relationship> list = three.relationships.values();
    list.push_back(std::move(extra));
    return list;
  };
  struct Row {
    const char* name;
    RelationshipSet set;
    RelationshipList list;
    // Keys are old ids and values new ones. A key the current list does not have is refused, and
    // so is rId2 mapped to rId1 while rId1 keeps its own id, since two relationships would then
    // claim one id.
    IdRemap remap;
  };
  // The duplicate is added to the set's current list alone; its source bytes still hold three
  // elements.
  RelationshipSet doubled = three;
  doubled.relationships.push_back(three.relationships[0]);
  std::vector<Relationship> swapped = three.relationships.values();
  // Elements are edited where they stand and not moved, so a list that puts kept relationships in
  // another order is refused.
  std::swap(swapped[0], swapped[1]);
  // C1 controls are U+0080 to U+009F, in UTF-8 the byte C2 followed by 80 to 9F. In the row across
  // words "../medi" takes seven bytes, so C2 is the eighth byte and 9F the ninth, one on either
  // side of a word boundary. The row with the zero byte gives its length, 17 characters plus the
  // zero, because a string built from the bare literal would end before it.
  const Row rows[] = {
      {"id_twice_in_new_list", three, with(three.relationships[0]), {}},
      {"id_twice_in_current_list", doubled, three.relationships, {}},
      {"empty_type", three, with({"rId9", "", "x", {}}), {}},
      {"empty_target", three, with({"rId9", "t", "", {}}), {}},
      {"tab_in_target", three, with({"rId9", "t", "a\tb", {}}), {}},
      {"del_in_type", three, with({"rId9", "t\x7F", "x", {}}), {}},
      {"c1_control_in_target", three, with({"rId9", "t", "a\xC2\x85", {}}), {}},
      // Past the first eight bytes, which are read a word at a time.
      {"tab_late_in_target", three, with({"rId9", "t", "slides/slide1\t.xml", {}}), {}},
      {"del_late_in_type", three, with({"rId9", "http://example.com/relationships/x\x7F", "x", {}}), {}},
      {"c1_control_across_words", three, with({"rId9", "t", "../medi\xC2\x9F" "a/image1.png", {}}), {}},
      {"nul_at_the_end", three, with({"rId9", "t", std::string("media/image12.png\0", 18), {}}), {}},
      {"lower_case_mode", three, with({"rId9", "t", "x", "external"}), {}},
      {"remap_key_unknown", three, three.relationships, {{"rId8", "rId1"}}},
      {"swapped_order", three, swapped, {}},
      {"remap_onto_two", three, three.relationships, {{"rId2", "rId1"}}},
  };
  for (const Row& row : rows) {
    auto out = replace_relationship_list(row.set, row.list, row.remap);
    ASSERT_FALSE(out.has_value()) << row.name;
    // The refusals share one message, so only the row name tells which case failed.
    EXPECT_EQ(out.error().message(), "invalid relationship XML") << row.name;
  }
}

// Bytes above 0x7F other than a C1 control pass, however long the text.
TEST(ReplaceRelationshipList, LongTextsWithOtherBytesPass) {
  const RelationshipSet three = relationships_edit_read(kThree);
  std::vector<Relationship> list = three.relationships.values();
  // C2 A0, a no-break space, starts with the same byte as a C1 control, but its second byte lies
  // above 9F. E2 82 AC contains 82, a value within the control range, but not after C2. A check
  // must therefore look at both bytes together.
  list.push_back({"rId9", "http://example.com/relationships/\xC2\xA0x", "../media/caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC.png", {}});
  auto out = replace_relationship_list(three, list, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->relationships, RelationshipList(list));
}

// Other programs write a link whose destination they lost as an empty
// target; a list may carry such a relationship on, never make one.
TEST(ReplaceRelationshipList, EmptyTargetsAreCarriedButNotMade) {
  const std::string xml = root_open() +
                          "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                          "<Relationship Id=\"rId2\" Type=\"s\" Target=\"\"/></Relationships>";
  const RelationshipSet set = relationships_edit_read(xml);
  ASSERT_EQ(set.relationships.size(), 2u);
  EXPECT_TRUE(relationship_list_editable(set.relationships));

  auto own = replace_relationship_list(set, set.relationships, {});
  ASSERT_TRUE(own.has_value()) << own.error().message();
  EXPECT_EQ(bytes_of(*own), xml);

  // Renamed through a remap and with a new relationship added, as a copy
  // of the part does.
  std::vector<Relationship> renamed = {{"rId1", "t", "a", {}}, {"rId7", "s", "", {}}, {"rId8", "t", "b", {}}};
  // The empty target of rId7 is accepted because rId2, from which it is renamed, already had one
  // with the same type "s" and no mode. rId8 is new and has a target.
  auto carried = replace_relationship_list(set, renamed, {{"rId2", "rId7"}});
  ASSERT_TRUE(carried.has_value()) << carried.error().message();
  EXPECT_NE(bytes_of(*carried).find("Id=\"rId7\" Type=\"s\" Target=\"\"/>"), std::string::npos);

  struct Row {
    const char* name;
    Relationship extra;
  };
  // Each row differs from the existing empty relationship in one point, the type in the first and
  // the mode in the second. Either difference is enough to make it a new empty target and not one
  // carried on.
  const Row made[] = {
      {"other_type", {"rId9", "t", "", {}}},
      {"other_mode", {"rId9", "s", "", "External"}},
  };
  for (const Row& row : made) {
    std::vector<Relationship> list = set.relationships.values();
    list.push_back(row.extra);
    EXPECT_FALSE(replace_relationship_list(set, list, {}).has_value()) << row.name;
  }
  // A target emptied by the edit is made, not carried.
  std::vector<Relationship> emptied = {{"rId1", "s", "", {}}};
  const RelationshipSet plain = relationships_edit_read(kThree);
  EXPECT_FALSE(replace_relationship_list(plain, emptied, {}).has_value());
}

TEST(ReplaceRelationshipList, RefusesUnfitBases) {
  const std::string unprefixed = "<Relationships><Relationship Id=\"rId1\" Type=\"t\" "
                                 "Target=\"a\"/></Relationships>";
  // The reader takes both this text and the one without a namespace, yet neither can be edited.
  // Here the undeclared prefix sits two levels down, so the check has to go deeper than the root's
  // own children.
  const std::string undeclared = root_open() +
                                 "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                                 "<ext><deep q:a=\"1\"/></ext></Relationships>";
  // The prefix puts r:Id into the namespace urn:r, so the second element has no Id in the sense of
  // a relationship, even though the name looks right.
  const std::string no_id = root_open() +
                            "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                            "<Relationship xmlns:r=\"urn:r\" r:Id=\"rId2\" Type=\"t\" "
                            "Target=\"a\"/></Relationships>";
  for (const std::string& xml : {unprefixed, undeclared}) {
    RelationshipSet set = relationships_edit_read(xml);
    auto out = replace_relationship_list(set, set.relationships, {});
    ASSERT_FALSE(out.has_value()) << xml;
    EXPECT_EQ(out.error().message(), "invalid relationship XML");
  }
  // A part the reader refuses cannot be a set's source; hand-build one whose
  // bytes hold an element without Id.
  RelationshipSet set;
  set.relationships = {{"rId1", "t", "a", {}}};
  // The source pairs the raw bytes with the list read from them. Building it by hand gets past the
  // reader, so the refusal below has to come from the edit itself.
  set.source = std::make_shared<const RelationshipsSource>(RelationshipsSource{
      std::make_shared<const std::string>(no_id), set.relationships});
  auto out = replace_relationship_list(set, set.relationships, {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "invalid relationship XML");
}

TEST(ReplaceRelationshipList, StrayElementsMayNotMixWithNewRelationships) {
  // The source bytes hold an element the set's list does not know.
  const std::string xml = root_open() +
                          "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                          "<Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"/></Relationships>";
  RelationshipSet set;
  set.relationships = {{"rId1", "t", "a", {}}};
  // Both the set and the source's record of what was read know rId1 alone, while the bytes also
  // hold rId2. That makes rId2 a stray that neither list accounts for.
  set.source = std::make_shared<const RelationshipsSource>(RelationshipsSource{
      std::make_shared<const std::string>(xml), set.relationships});
  std::vector<Relationship> add = {{"rId1", "t", "a", {}}, {"rId3", "t", "c", {}}};
  // With rId3 as a new relationship next to the stray rId2 the edit is refused; the same set is
  // accepted below when nothing new is added.
  EXPECT_FALSE(replace_relationship_list(set, add, {}).has_value());
  // Without new relationships the stray element is simply dropped.
  auto out = replace_relationship_list(set, set.relationships, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(bytes_of(*out), root_open() +
                                "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                                "</Relationships>");
}

// A set read from its bytes, from which an edit then dropped rId2 (a removed
// picture's image), while the bytes still hold its element. A copy of the
// part renumbers rId3 to rId2 and may bring relationships of its own.
TEST(ReplaceRelationshipList, ElementsAnEditDroppedGiveWayToRenamedOnes) {
  const std::string xml = root_open() +
                          "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
                          "<Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"/>"
                          "<Relationship Id=\"rId3\" Type=\"t\" Target=\"c\"/></Relationships>";
  RelationshipSet set = relationships_edit_read(xml);
  // Only the set's current list is replaced. The source still records all three relationships as
  // read, so rId2 counts as dropped by an edit and not as a stray, and new relationships may be
  // added beside it.
  set.relationships = {{"rId1", "t", "a", {}}, {"rId3", "t", "c", {}}};
  const std::string one = "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>";
  struct Row {
    const char* name;
    std::vector<Relationship> list;
    IdRemap remap;
    std::string children;
  };
  // In the first row rId3 takes over the id rId2 while the bytes still hold the old rId2 with
  // target "b". That old element has to go, or two elements would carry one id; what remains has
  // target "c". A remap entry from an id to itself, as for rId1, is allowed.
  const Row rows[] = {
      {"renamed_onto_the_dropped_id", {{"rId1", "t", "a", {}}, {"rId2", "t", "c", {}}},
       {{"rId1", "rId1"}, {"rId3", "rId2"}}, one + "<Relationship Id=\"rId2\" Type=\"t\" Target=\"c\"/>"},
      {"renamed_with_a_new_one",
       {{"rId1", "t", "a", {}}, {"rId2", "t", "c", {}}, {"rId4", "h", "https://e.com", "External"}},
       {{"rId1", "rId1"}, {"rId3", "rId2"}},
       one + "<Relationship Id=\"rId2\" Type=\"t\" Target=\"c\"/>"
             "<Relationship Id=\"rId4\" Type=\"h\" Target=\"https://e.com\" TargetMode=\"External\"/>"},
      {"kept_with_a_new_one", {{"rId1", "t", "a", {}}, {"rId3", "t", "c", {}}, {"rId4", "t", "d", {}}}, {},
       one + "<Relationship Id=\"rId3\" Type=\"t\" Target=\"c\"/><Relationship Id=\"rId4\" Type=\"t\" Target=\"d\"/>"},
  };
  for (const Row& row : rows) {
    auto out = replace_relationship_list(set, row.list, row.remap);
    ASSERT_TRUE(out.has_value()) << row.name << ": " << out.error().message();
    EXPECT_EQ(out->relationships, RelationshipList(row.list)) << row.name;
    // Comparing the whole text also shows that the dropped element is gone and that new elements
    // follow the kept ones.
    EXPECT_EQ(bytes_of(*out), root_open() + row.children + "</Relationships>") << row.name;
  }
}

}  // namespace
}  // namespace quarn::opc
