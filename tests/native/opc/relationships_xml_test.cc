/*
 * Checks how relationship XML is parsed into a RelationshipSet and how such a set is written back
 * out. A parsed set carries its relationships, the next free Id number and a source holding the
 * text it came from. Writing therefore has two outcomes to test: an unchanged set gives back its
 * exact bytes, while a changed or hand-built one is written in a fixed fresh form. Tables of small
 * parts pin which elements count as relationships and which input is refused. The last test
 * compares the root layout kept by the parser with the one found by a separate span map.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/relationships.hh"
#include "opc/relationships_edit.hh"
#include "relationships_fixture.hh"

namespace quarn::opc {
namespace {

// A string_view cannot be joined to a string or a literal with +, so the expressions below wrap
// these constants in std::string first, while += takes them as they are.
constexpr std::string_view kRelationshipsXmlDecl =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
// The reader matches elements by this namespace: the table in ReadTable expects a root in
// "urn:other", or in none, to give no relationships rather than an error.
constexpr std::string_view kRelationshipsXmlNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// A realistic Type value. Many cases use just "t" instead, which works because the reader takes
// the Type as free text.
constexpr std::string_view kRelationshipsXmlImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Wraps the body in a declaration and a root whose default namespace is the relationships one, so
// an unprefixed child counts as a relationship. The body goes in unescaped and unchecked, which
// lets the error cases pass in broken markup.
std::string relationships_xml_rels(std::string_view body) {
  std::string s(kRelationshipsXmlDecl);
  s += "\n<Relationships xmlns=\"";
  s += kRelationshipsXmlNs;
  s += "\">";
  s += body;
  s += "</Relationships>";
  return s;
}

// Keeps the order of the set, so comparing the result with a list checks the document order as
// well as the Ids.
std::vector<std::string> relationships_xml_ids_of(const RelationshipSet& set) {
  std::vector<std::string> ids;
  for (const Relationship& r : set.relationships) ids.push_back(r.id);
  return ids;
}

// A part with everything the model does not read: BOM, comments, a prefix
// declaration, an unknown attribute, an extension child, odd spacing.
const std::string kRichPart =
    "\xEF\xBB\xBF" + std::string(kRelationshipsXmlDecl) +
    "\r\n<!-- kept -->\n<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) +
    "\" xmlns:x=\"urn:x\">\n"
    "\t<Relationship  Id='rId2' Type=\"" + std::string(kRelationshipsXmlImage) +
    "\" Target=\"../media/a&amp;b.png\" x:extra=\"1\"><x:ext/></Relationship>\n"
    "  <Relationship Id=\"rId5\" Type=\"t\" Target=\"http://e.com/\" "
    "TargetMode=\"External\" />\n"
    "  <?pi stays?>\n"
    "</Relationships>\n";

TEST(RelationshipsPart, ReadsModelAndCounter) {
  auto set = parse_relationships_part(kRichPart);
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // set that holds a value.
  ASSERT_TRUE(set.has_value()) << set.error().message();
  // Must stop the test on a mismatch, since the next checks index entries 0 and 1.
  ASSERT_EQ(set->relationships.size(), 2u);
  // The first element uses single quotes, a double space, an unknown attribute and a child, none
  // of which may disturb the model. Its target is decoded from a&amp;b.png to a&b.png, and the
  // absent TargetMode reads as nullopt, not as an empty string.
  EXPECT_EQ(set->relationships[0],
            (Relationship{"rId2", std::string(kRelationshipsXmlImage), "../media/a&b.png", std::nullopt}));
  EXPECT_EQ(set->relationships[1],
            (Relationship{"rId5", "t", "http://e.com/", "External"}));
  // One above the highest number in use: the Ids are rId2 and rId5, so the counter is 6 and the
  // gaps at 1, 3 and 4 are not filled.
  EXPECT_EQ(set->next_id, 6u);
  ASSERT_NE(set->source, nullptr);
  EXPECT_EQ(*set->source->xml, kRichPart);
  // The source keeps its own list of what was read, which at this point must equal the live list.
  EXPECT_EQ(set->source->relationships_as_read, set->relationships);
}

TEST(RelationshipsPart, UnchangedSetWritesItsBytes) {
  auto set = parse_relationships_part(kRichPart);
  ASSERT_TRUE(set.has_value());
  auto out = write_relationships(*set);
  ASSERT_TRUE(out.has_value());
  // Compares the whole string, so the BOM, the \r\n after the declaration, the comment, the
  // processing instruction and the final newline must all come back.
  EXPECT_EQ(*out, kRichPart);
  // A copy shares the source and writes the same.
  RelationshipSet copy = *set;
  EXPECT_EQ(write_relationships(copy).value(), kRichPart);
}

TEST(RelationshipsPart, ChangedSetWritesFreshForm) {
  auto set = parse_relationships_part(kRichPart);
  ASSERT_TRUE(set.has_value());
  // The new Id comes from the counter, which parsing left at 6.
  EXPECT_EQ(add_relationship(*set, "t2", "b.xml"), "rId6");
  auto out = write_relationships(*set);
  ASSERT_TRUE(out.has_value());
  // One added entry changes the form of the whole part. The BOM, comment, x:extra, x:ext and
  // processing instruction are gone, each relationship has its own line with a two-space indent,
  // and no newline follows the root's end tag. Values are escaped again, so a&b.png is written as
  // a&amp;b.png.
  EXPECT_EQ(*out,
            std::string(kRelationshipsXmlDecl) + "\n<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) +
                "\">\n"
                "  <Relationship Id=\"rId2\" Type=\"" + std::string(kRelationshipsXmlImage) +
                "\" Target=\"../media/a&amp;b.png\"/>\n"
                "  <Relationship Id=\"rId5\" Type=\"t\" Target=\"http://e.com/\" "
                "TargetMode=\"External\"/>\n"
                "  <Relationship Id=\"rId6\" Type=\"t2\" Target=\"b.xml\"/>\n"
                "</Relationships>");
}

TEST(RelationshipsPart, EmptySetWritesDeclarationAndRoot) {
  RelationshipSet set;
  // Even with no entries the root is written as a start and an end tag on separate lines, not as a
  // self-closing tag.
  EXPECT_EQ(write_relationships(set).value(),
            std::string(kRelationshipsXmlDecl) + "\n<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) +
                "\">\n</Relationships>");
}

TEST(RelationshipsPart, FreshFormEscapesMarkupAndLineBreaks) {
  RelationshipSet set;
  // Gives the mode explicitly as "Internal". It must be written out, since only an absent mode
  // leaves the attribute off.
  set.relationships.push_back(
      {"rId1", "a\"b'c", "x<y>&z\tq\nr\rs", std::string("Internal")});
  auto out = write_relationships(set);
  ASSERT_TRUE(out.has_value());
  // Tab, newline and carriage return must become &#9;, &#10; and &#13;. Written literally inside
  // an attribute, they would be read back as spaces and the value would change.
  EXPECT_NE(out->find("Id=\"rId1\" Type=\"a&quot;b&apos;c\" "
                      "Target=\"x&lt;y&gt;&amp;z&#9;q&#10;r&#13;s\" "
                      "TargetMode=\"Internal\"/>"),
            std::string::npos)
      << *out;
  // Line breaks written as references survive the round trip.
  auto back = parse_relationships_part(*out);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->relationships, set.relationships);
}

TEST(RelationshipsPart, WriteRefusesRepeatedId) {
  RelationshipSet set;
  set.relationships.push_back({"rId1", "t", "a", {}});
  // Only the target differs from the first entry, so the refusal rests on the Id and not on the
  // entries being equal.
  set.relationships.push_back({"rId1", "t", "b", {}});
  auto out = write_relationships(set);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "invalid relationship XML");
}

// The writer puts its document together by hand; it must give what the
// general XML writer gives for the same elements, whatever the values
// hold, and refuse exactly the lists with an Id twice.
TEST(RelationshipsPart, WrittenAsTheXmlWriterWritesIt) {
  std::vector<Relationship> many;
  // Numbers from 1, so the entry at index i has the Id rId(i+1).
  for (int i = 1; i <= 300; ++i) {
    many.push_back({"rId" + std::to_string(i), std::string(kRelationshipsXmlImage), "media/image" + std::to_string(i) + ".png", {}});
  }
  std::vector<Relationship> repeated_far = many;
  // Index 7 holds rId8, so the two equal Ids end up at positions 7 and 300, and a check of
  // neighbours alone would miss them.
  repeated_far.push_back(many[7]);
  std::vector<Relationship> case_differs = many;
  // RID8 differs from the existing rId8 only in case. Ids are compared by exact bytes, so this
  // list must be accepted.
  case_differs.push_back({"RID8", "t", "a", {}});
  struct Case {
    const char* what;
    std::vector<Relationship> list;
    bool refused;
  };
  // In the last field, {} means no TargetMode, while "" is a mode that is present but empty. The
  // rows use both because the two must stay distinct in the output.
  const std::vector<Case> cases = {
      {"no relationships", {}, false},
      {"one internal", {{"rId1", std::string(kRelationshipsXmlImage), "media/a.png", {}}}, false},
      {"external and an empty TargetMode", {{"rId1", "t", "http://x/?a=1&b=2", "External"}, {"rId2", "t", "b", ""}}, false},
      {"every byte the writer escapes", {{"r&<>\"'\t\n\r", "a\"b'c", "x<y>&z\tq\nr\rs", "M&<>\"'\t\n\r"}}, false},
      {"empty values", {{"", "", "", std::nullopt}}, false},
      {"bytes past ASCII and controls", {{"rId\xc3\xa9", "t\x01", "\xe2\x82\xac/a b", {}}}, false},
      {"hundreds of entries", many, false},
      {"an Id repeated far apart", repeated_far, true},
      {"an Id differing only in case", case_differs, false},
      {"an Id twice in a row", {{"rId1", "t", "a", {}}, {"rId1", "t", "a", {}}}, true},
      {"an empty Id twice", {{"", "t", "a", {}}, {"", "t", "b", {}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RelationshipSet set;
    set.relationships = c.list;
    auto out = write_relationships(set);
    // Checks both directions: a list marked refused must fail, and any other must succeed. A
    // mismatch ends the test at that row, and the trace above names it.
    ASSERT_EQ(out.has_value(), !c.refused);
    if (out) {
      EXPECT_EQ(*out, testing::written_by_xml_writer(c.list));
    }
  }
}

// One row of ReadTable. The rows are filled by position, so the order of these fields matters.
struct ReadCase {
  const char* name;
  std::string xml;
  std::vector<std::string> ids;  // expected Ids, in order
  // Stays at 1 when nothing read has a number the counter follows: both an empty root and the
  // single Id image1 expect 1.
  std::uint32_t next_id;
};

TEST(RelationshipsPart, ReadTable) {
  // Reused under several roots to show that the same text is a relationship or not depending on
  // the namespace in scope. Under a root that binds only the prefix r, this unprefixed element
  // does not count.
  const std::string rel = "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>";
  // Only direct children of the root count, for the Ids and for the counter: a nested rId9 inside
  // rId1 leaves next_id at 2. Elements in another namespace or with an unbound prefix are stepped
  // over without an error.
  const ReadCase cases[] = {
      {"ids_with_numbers",
       relationships_xml_rels("<Relationship Id=\"rId2\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId5\" Type=\"t\" Target=\"b\"/>"),
       {"rId2", "rId5"}, 6},
      {"ids_without_numbers",
       relationships_xml_rels("<Relationship Id=\"image1\" Type=\"t\" Target=\"a\"/>"), {"image1"}, 1},
      {"empty_root", relationships_xml_rels(""), {}, 1},
      {"self_closing_root",
       "<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) + "\"/>", {}, 1},
      {"root_without_namespace", "<Relationships>" + rel + "</Relationships>", {}, 1},
      {"root_in_other_namespace",
       "<Relationships xmlns=\"urn:other\">" + rel + "</Relationships>", {}, 1},
      {"prefixed_root_and_children",
       "<r:Relationships xmlns:r=\"" + std::string(kRelationshipsXmlNs) +
           "\"><r:Relationship Id=\"rId3\" Type=\"t\" Target=\"a\"/>"
           "</r:Relationships>",
       {"rId3"}, 4},
      {"unprefixed_child_of_prefixed_root_is_no_relationship",
       "<r:Relationships xmlns:r=\"" + std::string(kRelationshipsXmlNs) + "\">" + rel +
           "</r:Relationships>",
       {}, 1},
      {"child_in_other_namespace_ignored",
       relationships_xml_rels("<Relationship xmlns=\"urn:x\" Id=\"rId1\" Type=\"t\" Target=\"a\"/>"),
       {}, 1},
      {"grandchild_ignored",
       relationships_xml_rels("<x xmlns=\"urn:x\"><Relationship xmlns=\"" + std::string(kRelationshipsXmlNs) +
            "\" Id=\"rId1\" Type=\"t\" Target=\"a\"/></x>"),
       {}, 1},
      {"relationship_with_children",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\">"
            "<Relationship Id=\"rId9\" Type=\"t\" Target=\"b\"/>text</Relationship>"),
       {"rId1"}, 2},
      {"prefixed_extra_attributes_ignored",
       relationships_xml_rels("<Relationship xmlns:r=\"urn:r\" r:Id=\"x\" Id=\"rId1\" Type=\"t\" "
            "Target=\"a\"/>"),
       {"rId1"}, 2},
      {"unbound_prefix_element_ignored",
       relationships_xml_rels("<q:Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"), {}, 1},
      {"case_distinct_ids",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"RID1\" Type=\"t\" Target=\"b\"/>"),
       {"rId1", "RID1"}, 2},
  };
  for (const ReadCase& c : cases) {
    auto set = parse_relationships_part(c.xml);
    ASSERT_TRUE(set.has_value()) << c.name << ": " << set.error().message();
    EXPECT_EQ(relationships_xml_ids_of(*set), c.ids) << c.name;
    EXPECT_EQ(set->next_id, c.next_id) << c.name;
    // The source is expected even when no relationship was read, so a part with a foreign root
    // still keeps its text.
    ASSERT_NE(set->source, nullptr) << c.name;
    EXPECT_EQ(*set->source->xml, c.xml) << c.name;
  }
}

TEST(RelationshipsPart, AttributeValuesDecodeAsCdata) {
  // A literal newline or tab in an attribute value reads as a space, while &#10; and &#9; keep the
  // real character. A literal \r\n is first one line end and so gives one space, not two: "x\r\ny"
  // becomes "x y".
  auto set = parse_relationships_part(
      relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\nb\tc&#10;d&#9;e&lt;\" "
           "TargetMode=\"Internal\"/>"
           "<Relationship Id=\"rId2\" Type=\"t\" Target=\"x\r\ny\" TargetMode=\"odd\"/>"));
  ASSERT_TRUE(set.has_value()) << set.error().message();
  EXPECT_EQ(set->relationships[0].target, "a b c\nd\te<");
  EXPECT_EQ(set->relationships[0].target_mode, "Internal");
  EXPECT_EQ(set->relationships[1].target, "x y");
  EXPECT_EQ(set->relationships[1].target_mode, "odd");
  // Modes the model does not interpret go back out as they came in.
  add_relationship(*set, "t", "z");
  auto out = write_relationships(*set);
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(out->find("TargetMode=\"Internal\"/>"), std::string::npos);
  EXPECT_NE(out->find("TargetMode=\"odd\"/>"), std::string::npos);
  // The characters that came from references go out as references again, while the literal breaks,
  // already turned into spaces, stay spaces.
  EXPECT_NE(out->find("Target=\"a b c&#10;d&#9;e&lt;\""), std::string::npos) << *out;
}

TEST(RelationshipsPart, BomIsSkipped) {
  // The three BOM bytes stand before the declaration, which XML otherwise requires at the very
  // start of the text.
  std::string xml = "\xEF\xBB\xBF" + relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>");
  auto set = parse_relationships_part(xml);
  ASSERT_TRUE(set.has_value()) << set.error().message();
  EXPECT_EQ(relationships_xml_ids_of(*set), std::vector<std::string>{"rId1"});
}

// One row of ReadErrors, filled by position like ReadCase.
struct ErrorCase {
  const char* name;
  std::string xml;
  // Holds the full message for errors about relationships, but only the fixed start for XML syntax
  // errors, whose remaining text varies with the fault.
  std::string message_prefix;
};

TEST(RelationshipsPart, ReadErrors) {
  // The first rows are well-formed or nearly so but break a relationship rule, such as a missing
  // Type or a repeated Id; the later ones break XML itself. A prefixed r:Id does not stand in for
  // Id. In the invalid UTF-8 row, \xC3 opens a two-byte character but the "(" after it cannot
  // continue one.
  const ErrorCase cases[] = {
      {"missing_type", relationships_xml_rels("<Relationship Id=\"rId1\" Target=\"a\"/>"),
       "invalid relationship XML"},
      {"missing_target", relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\"/>"),
       "invalid relationship XML"},
      {"only_prefixed_id",
       relationships_xml_rels("<Relationship xmlns:r=\"urn:r\" r:Id=\"rId1\" Type=\"t\" Target=\"a\"/>"),
       "invalid relationship XML"},
      {"repeated_id",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
            "<Relationship Id=\"rId1\" Type=\"t\" Target=\"b\"/>"),
       "invalid relationship XML"},
      {"unclosed_root", "<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) + "\">",
       "invalid relationship XML"},
      {"repeated_attribute",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\" Target=\"b\"/>"),
       "XML attribute error: "},
      {"unquoted_attribute", relationships_xml_rels("<Relationship Id=rId1 Type=\"t\" Target=\"a\"/>"),
       "XML attribute error: "},
      {"end_tag_mismatch", relationships_xml_rels("<a></b>"), "XML error: "},
      {"end_tag_without_element", relationships_xml_rels("") + "</x>", "XML error: "},
      {"undefined_entity",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"&nope;\"/>"), "XML error: "},
      {"bad_char_reference",
       relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"&#0;\"/>"), "XML error: "},
      {"invalid_utf8", relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"\xC3(\"/>"),
       "XML error: "},
      {"malformed_markup", relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\""),
       "XML error: "},
  };
  for (const ErrorCase& c : cases) {
    auto set = parse_relationships_part(c.xml);
    ASSERT_FALSE(set.has_value()) << c.name;
    const std::string msg = set.error().message();
    EXPECT_TRUE(msg.starts_with(c.message_prefix)) << c.name << ": " << msg;
    // For this message the prefix test is not enough: nothing may follow it, so the text is
    // compared in full.
    if (c.message_prefix == "invalid relationship XML") {
      EXPECT_EQ(msg, c.message_prefix) << c.name;
    }
  }
}

TEST(RelationshipsPart, RepeatedAttributeTextNamesBothPositions) {
  auto set = parse_relationships_part(
      "<Relationships xmlns=\"" + std::string(kRelationshipsXmlNs) +
      "\"><Relationship Id=\"rId1\" Id=\"rId2\" Type=\"t\" Target=\"a\"/></Relationships>");
  ASSERT_FALSE(set.has_value());
  // Positions count from the "<" of the element's own tag, starting at 0, and not from the start
  // of the part. "<Relationship " takes 0 to 13, so the first Id is at 14; Id="rId1" and a space
  // take ten more, which puts the second at 24.
  EXPECT_EQ(set.error().message(),
            "XML attribute error: position 24: duplicated attribute, previous "
            "declaration at position 14");
}

}  // namespace
}  // namespace quarn::opc

namespace quarn::opc {
namespace {

// A part whose children are all plain Relationship elements (the four
// attributes alone, no content) is read with its root's layout, the one its
// span map gives, so that a merge into it need not map it; any other part
// is read without, and a merge maps it as before.
TEST(RelationshipsPart, PlainPartsAreReadWithTheLayoutTheirSpanMapGives) {
  const std::string ns(kRelationshipsXmlNs);
  const std::string plain = "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/>";
  // A row's known flag says whether the parser is expected to keep a layout for that part.
  struct Row {
    const char* name;
    std::string xml;
    bool known;
  };
  // One child outside the plain form is enough to lose the layout, even beside a plain one.
  // Comments, line breaks, a prefixed root and extra attributes on the root do not matter. A root
  // with no children still has a layout, but a self-closing root, which has no separate end tag,
  // does not.
  const Row rows[] = {
      {"plain", relationships_xml_rels(plain + "\n<Relationship Id=\"rId2\" Type=\"t\" Target=\"b\" "
                                               "TargetMode=\"External\"/>"),
       true},
      {"bom_comments_and_prefixed_root",
       "\xEF\xBB\xBF<!-- c -->\n<r:Relationships xmlns:r=\"" + ns + "\" xmlns:x=\"urn:x\" x:e=\"1\">" +
           "<r:Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"/><!-- d --></r:Relationships>",
       true},
      {"no_relationships", relationships_xml_rels("\n"), true},
      {"self_closing_root", "<Relationships xmlns=\"" + ns + "\"/>", false},
      {"unknown_attribute", relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\" e=\"1\"/>"),
       false},
      {"prefixed_attribute",
       "<Relationships xmlns=\"" + ns + "\" xmlns:x=\"urn:x\">" +
           "<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\" x:e=\"1\"/></Relationships>",
       false},
      {"declaration_on_a_child",
       relationships_xml_rels("<Relationship xmlns:x=\"urn:x\" Id=\"rId1\" Type=\"t\" Target=\"a\"/>"), false},
      {"content", relationships_xml_rels("<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\"><e/></Relationship>"),
       false},
      {"extension_child", relationships_xml_rels(plain + "<x:e xmlns:x=\"urn:x\"/>"), false},
      // The span map refuses an unbound prefix below an element the reader
      // steps over.
      {"unbound_prefix_below_a_foreign_child", relationships_xml_rels(plain + "<e><f x:g=\"1\"/></e>"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto set = parse_relationships_part(row.xml);
    ASSERT_TRUE(set.has_value()) << set.error().message();
    // A borrowed pointer, valid while the set in this iteration keeps its source.
    const RelationshipsLayout* layout = set->source->layout.get();
    ASSERT_EQ(layout != nullptr, row.known);
    auto map = read_relationships_span_map(row.xml);
    // Rows without a layout end here, since there is nothing to compare. The map itself may have
    // failed for them.
    if (!row.known) continue;
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(layout->root_name, map->root_name);
    // Both sides must count offsets in the same way, including the BOM and comment that precede
    // the root in one row.
    EXPECT_EQ(layout->root_start_tag_end, map->root_start_tag_end);
    EXPECT_EQ(layout->root_end_tag_start, map->root_end_tag_start);
    // Stops the test if the counts differ, because the loop runs to the map's count and indexes
    // both lists.
    ASSERT_EQ(layout->root_attributes.size(), map->root_attributes.size());
    for (std::size_t i = 0; i < map->root_attributes.size(); ++i) {
      EXPECT_EQ(layout->root_attributes[i].raw_name, map->root_attributes[i].raw_name);
      EXPECT_EQ(layout->root_attributes[i].value, map->root_attributes[i].value);
      EXPECT_EQ(layout->root_attributes[i].namespace_uri, map->root_attributes[i].namespace_uri);
      EXPECT_EQ(layout->root_attributes[i].whole_span.start, map->root_attributes[i].whole_span.start);
      EXPECT_EQ(layout->root_attributes[i].whole_span.end, map->root_attributes[i].whole_span.end);
    }
  }
}

}  // namespace
}  // namespace quarn::opc
