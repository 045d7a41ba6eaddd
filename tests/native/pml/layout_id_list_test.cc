// A master's layout-id list: adding or removing an entry changes the
// stored bytes at that one entry and nowhere else.

#include <gtest/gtest.h>

#include "pml/layout_id_list.hh"
#include "pml/part_eq.hh"
#include "pml/slide_reader.hh"
#include "test_support.hh"

namespace quarn::pml {
namespace {

using testing::printed;

// Puts the list right after the colour map. The comment and newline at the end let whole-string
// comparisons notice any change after the list. The root binds p and r, which decides whether a
// new entry must declare them.
std::string master(std::string_view list) {
  return std::string(
             R"(<?xml version="1.0"?>)"
             "\n"
             R"(<p:sldMaster xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
             "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
             "</p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>"
             R"(<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>)") +
         std::string(list) + "<!-- tail --></p:sldMaster>\n";
}

// 2147483649 is 2^31 + 1. The edits accept new ids from 2^31 upwards.
constexpr std::string_view kEntry1 = R"(<p:sldLayoutId id="2147483649" r:id="rId1"/>)";
constexpr std::string_view kEntry2 = R"(<p:sldLayoutId id="2147483650" r:id="rId2"/>)";
// The master binds p and r alike, so the entry declares neither.
constexpr std::string_view kNewEntry = R"(<p:sldLayoutId id="2147483651" r:id="rId&amp;3"/>)";

// The stored bytes and the model read from them travel together, since both edits take the pair
// and refuse it when the two disagree.
struct Fixture {
  SharedBytes stored;
  MasterPart model;
};

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one. After a failed parse the caller gets an empty model, and the failure is already
// recorded.
Fixture load(const std::string& xml) {
  SharedBytes stored(xml);
  auto model = parse_master_part(stored);
  EXPECT_TRUE(model) << printed(model);
  return {stored, model ? std::move(*model) : MasterPart{}};
}

TEST(LayoutIdList, AddAndRemoveTouchOneElement) {
  const std::string list_head = "<p:sldLayoutIdLst>\n  ";
  const std::string xml =
      master(list_head + std::string(kEntry1) + "\n  " + std::string(kEntry2) + "\n</p:sldLayoutIdLst>");
  // The layout is indented on purpose, so that any white space moved or tidied by an edit shows up
  // in the comparison.
  Fixture f = load(xml);
  auto entries = master_layout_entries(f.model);
  ASSERT_TRUE(entries) << printed(entries);
  EXPECT_EQ(*entries, (std::vector<LayoutIdEntry>{{2147483649u, "rId1"}, {2147483650u, "rId2"}}));

  auto added = add_master_layout_entry(f.model, f.stored, 2147483651u, "rId&3");
  ASSERT_TRUE(added) << printed(added);
  // The new entry goes directly behind the last one, before the newline that precedes the end tag,
  // and gets no indentation of its own.
  const std::size_t at = xml.find(kEntry2) + kEntry2.size();
  EXPECT_EQ(*added, xml.substr(0, at) + std::string(kNewEntry) + xml.substr(at));
  entries = master_layout_entries(f.model);
  ASSERT_TRUE(entries);
  // The edit also updates the model in place. The model holds the plain relationship id, and the
  // ampersand is escaped only in the bytes.
  EXPECT_EQ(entries->back(), (LayoutIdEntry{2147483651u, "rId&3"}));

  // Loaded afresh because the add changed f.model while f.stored still has the earlier bytes, a
  // pair that no longer matches.
  Fixture g = load(xml);
  auto removed = remove_master_layout_entry(g.model, g.stored, "rId1");
  ASSERT_TRUE(removed) << printed(removed);
  const std::size_t from = xml.find(kEntry1);
  // Only the element goes. The white space on both sides of it stays, which leaves a blank line in
  // the list.
  EXPECT_EQ(*removed, xml.substr(0, from) + xml.substr(from + kEntry1.size()));
}

// An entry may be written without an id (the schema allows it): it is
// listed with none, stays as written, and clashes with no id.
TEST(LayoutIdList, AnEntryWithoutAnIdIsListedAndKept) {
  const std::string bare = R"(<p:sldLayoutId r:id="rId7"/>)";
  const std::string xml = master("<p:sldLayoutIdLst>" + std::string(kEntry1) + bare + "</p:sldLayoutIdLst>");
  Fixture f = load(xml);
  auto entries = master_layout_entries(f.model);
  ASSERT_TRUE(entries) << printed(entries);
  // The missing id is listed as nullopt, not as zero, so it cannot be mistaken for a number.
  EXPECT_EQ(*entries, (std::vector<LayoutIdEntry>{{2147483649u, "rId1"}, {std::nullopt, "rId7"}}));
  auto added = add_master_layout_entry(f.model, f.stored, 2147483651u, "rId&3");
  ASSERT_TRUE(added) << printed(added);
  // The new entry follows the last entry even though that one has no id. Position, not number,
  // decides the place.
  EXPECT_NE(added->find(bare + std::string(kNewEntry)), std::string::npos) << *added;
  Fixture g = load(xml);
  // Removal looks the entry up by relationship, so it works without an id.
  auto removed = remove_master_layout_entry(g.model, g.stored, "rId7");
  ASSERT_TRUE(removed) << printed(removed);
  EXPECT_EQ(*removed, master("<p:sldLayoutIdLst>" + std::string(kEntry1) + "</p:sldLayoutIdLst>"));
  // Two entries without an id do not clash; a repeated id or route still does.
  Fixture h = load(master("<p:sldLayoutIdLst>" + bare + R"(<p:sldLayoutId r:id="rId8"/>)" + "</p:sldLayoutIdLst>"));
  // Two absent ids are not compared as equal, and the relationships rId7 and rId8 differ.
  EXPECT_TRUE(master_layout_entries(h.model));
  // The same entry twice repeats rId7, which is enough for a clash with no id present.
  Fixture k = load(master("<p:sldLayoutIdLst>" + bare + bare + "</p:sldLayoutIdLst>"));
  EXPECT_EQ(printed(master_layout_entries(k.model)), "invalid value: duplicate master layout ID or relationship");
}

// Where the master binds r otherwise, or not at all, the entry declares it.
TEST(LayoutIdList, ANewEntryDeclaresWhatTheMasterDoesNotBindAlike) {
  // The leading space belongs to the text, so cutting it out leaves a well-formed start tag.
  const std::string r = R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  // r declared on the one entry there, not on the root.
  std::string xml = master("<p:sldLayoutIdLst><p:sldLayoutId" + r + R"( id="2147483649" r:id="rId1"/></p:sldLayoutIdLst>)");
  // find returns the first match, which is the root's declaration. The one on the entry stays, so
  // that entry still reads correctly.
  xml.replace(xml.find(r), r.size(), "");
  Fixture f = load(xml);
  // The existing entry's declaration reaches only that element and its content, not a sibling. The
  // new entry must therefore bind r itself, while p still comes from the root.
  auto added = add_master_layout_entry(f.model, f.stored, 2147483651u, "rId3");
  ASSERT_TRUE(added) << printed(added);
  EXPECT_NE(added->find(R"(<p:sldLayoutId xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" id="2147483651" r:id="rId3"/></p:sldLayoutIdLst>)"),
            std::string::npos)
      << *added;
}

TEST(LayoutIdList, EmptyListsOpenAndStayOpen) {
  Fixture f = load(master("<p:sldLayoutIdLst />"));
  // 2147483648 is 2^31, the lowest id accepted. One less is refused in the cases further down.
  auto added = add_master_layout_entry(f.model, f.stored, 2147483648u, "rId&3");
  ASSERT_TRUE(added) << printed(added);
  // The self-closing tag becomes a start and an end tag, and the space before its slash is kept.
  // The expected entry is the usual one with its ten-digit id swapped.
  EXPECT_NE(added->find("<p:sldLayoutIdLst >" + std::string(kNewEntry).replace(
                                                     std::string(kNewEntry).find("2147483651"), 10,
                                                     "2147483648") +
                        "</p:sldLayoutIdLst>"),
            std::string::npos)
      << *added;

  Fixture g = load(master("<p:sldLayoutIdLst> " + std::string(kEntry1) + " </p:sldLayoutIdLst>"));
  auto removed = remove_master_layout_entry(g.model, g.stored, "rId1");
  ASSERT_TRUE(removed) << printed(removed);
  // Taking out the sole entry leaves both tags in place with the two spaces between them. The list
  // is neither collapsed to an empty element nor removed.
  EXPECT_NE(removed->find("<p:sldLayoutIdLst>  </p:sldLayoutIdLst>"), std::string::npos);
}

TEST(LayoutIdList, Refusals) {
  const std::string one = master("<p:sldLayoutIdLst>" + std::string(kEntry1) + "</p:sldLayoutIdLst>");
  // The add flag picks the edit to run. The id plays no part in a removal, so those rows hold 0.
  struct Case {
    const char* label;
    std::string xml;
    bool add;
    std::uint32_t id;
    std::string relationship;
    std::string expected;
  };
  // The malformed id and the doubled list pass the parser, since load expects success, and are
  // refused when the edit looks at the list. The control character is reported by its position in
  // the relationship id, counted from 1: "r" is character 1 and U+0001 character 2.
  const Case cases[] = {
      {"id below the top bit", one, true, 2147483647u, "rId9", "invalid value: invalid newly allocated master layout ID"},
      {"empty relationship", one, true, 2147483652u, "", "invalid value: invalid newly allocated master layout ID"},
      {"control character", one, true, 2147483652u, "r\x01",
       "invalid value: layout relationship ID holds U+0001 at character 2, a character XML 1.0 cannot carry"},
      {"duplicate id", one, true, 2147483649u, "rId9", "invalid value: duplicate master layout ID or relationship"},
      {"duplicate relationship", one, true, 2147483652u, "rId1",
       "invalid value: duplicate master layout ID or relationship"},
      {"no list", master(""), true, 2147483652u, "rId9", "invalid value: qualified master layout list is absent"},
      {"remove unknown", one, false, 0, "rId9", "invalid value: master layout relationship is absent"},
      {"remove from empty list", master("<p:sldLayoutIdLst/>"), false, 0, "rId1",
       "invalid value: master layout relationship is absent"},
      {"bad id", master(R"(<p:sldLayoutIdLst><p:sldLayoutId id="-1" r:id="rId1"/></p:sldLayoutIdLst>)"), true,
       2147483652u, "rId9", "invalid value: invalid master layout ID"},
      {"two lists",
       master("<p:sldLayoutIdLst/><p:sldLayoutIdLst/>"), true, 2147483652u, "rId9",
       "invalid value: duplicate PresentationML sldLayoutIdLst"},
  };
  for (const auto& c : cases) {
    Fixture f = load(c.xml);
    // A copy taken before the edit, so the comparison below can show that a refused edit leaves
    // the model as it was.
    const MasterPart before = f.model;
    auto result = c.add ? add_master_layout_entry(f.model, f.stored, c.id, c.relationship)
                        : remove_master_layout_entry(f.model, f.stored, c.relationship);
    EXPECT_EQ(printed(result), c.expected) << c.label;
    EXPECT_TRUE(f.model == before) << c.label;
  }
  // A model edited but not written back refuses both edits.
  Fixture f = load(one);
  // One extra root attribute is enough to make the model differ from the stored bytes, although
  // the layout list itself is untouched. An edit built on those bytes would otherwise lose the
  // change.
  f.model.root_attributes.emplace_back("x", "1");
  EXPECT_EQ(printed(add_master_layout_entry(f.model, f.stored, 2147483652u, "rId9")),
            "invalid value: master source does not match current owned model");
  EXPECT_EQ(printed(remove_master_layout_entry(f.model, f.stored, "rId1")),
            "invalid value: master source does not match current owned model");
}


// The read-only reader: entries, the span the list takes, and the stripped
// form, as masters are compared and fresh ids allocated.
constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kLayoutIdListR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The root uses the prefix m while the content uses p. The declarations passed in have to bind
// both, and the reader must match them by namespace.
std::string layout_id_list_root(std::string_view declarations, std::string_view body) {
  return "<m:sldMaster " + std::string(declarations) + ">" + std::string(body) + "</m:sldMaster>";
}

TEST(MasterLayoutIdListReader, EntriesAndSpans) {
  const std::string ns = "xmlns:m=\"" + std::string(kP) + "\" xmlns:p=\"" + std::string(kP) +
                         "\" xmlns:r=\"" + std::string(kLayoutIdListR) + "\"";
  const std::string map = "<p:clrMap bg1=\"lt1\"/>";
  // An entry with content, to show that the reader gets past its children to the end tag and goes
  // on with the list.
  const std::string ext_entry =
      "<p:sldLayoutId id=\"7\" r:id=\"rId7\"><p:extLst><p:ext uri=\"u\"/></p:extLst></p:sldLayoutId>";
  // A row with an empty xml gets its document built from the list text. Rows that fill it in
  // supply the whole document.
  struct Case {
    std::string name, list, xml;
    std::vector<LayoutIdEntry> entries;
  };
  // An entry counts when it has both an r:id and an id that fits 32 bits: 4294967295 is the
  // largest taken and 4294967296 is passed over. Unlike master_layout_entries, this reader skips
  // entries with a missing or bad id without failing, and it accepts small ids such as 7. The x:id
  // of the last entry is in another namespace, so that entry has no relationship.
  const std::vector<Case> cases = {
      {"no list: empty span after the colour map", "", layout_id_list_root(ns, map + "<p:txStyles/>"), {}},
      {"empty element list", "<p:sldLayoutIdLst/>",
       layout_id_list_root(ns, map + "<p:sldLayoutIdLst/><p:txStyles/>"), {}},
      {"empty and start-tag entries",
       "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>" + ext_entry +
           "</p:sldLayoutIdLst>",
       "", {{2147483649u, "rId1"}, {7u, "rId7"}}},
      {"ids: plus sign read, others passed over",
       "<p:sldLayoutIdLst><p:sldLayoutId id=\"+2147483649\" r:id=\"a\"/>"
       "<p:sldLayoutId id=\"-1\" r:id=\"b\"/><p:sldLayoutId id=\"12x\" r:id=\"c\"/>"
       "<p:sldLayoutId id=\"\" r:id=\"d\"/><p:sldLayoutId id=\"4294967296\" r:id=\"e\"/>"
       "<p:sldLayoutId id=\"4294967295\" r:id=\"f\"/><p:sldLayoutId id=\"5\"/>"
       "<p:sldLayoutId r:id=\"g\"/><p:sldLayoutId id=\"6\" x:id=\"h\" xmlns:x=\"urn:x\"/>"
       "</p:sldLayoutIdLst>",
       "", {{2147483649u, "a"}, {4294967295u, "f"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = c.xml.empty() ? layout_id_list_root(ns, map + c.list + "<p:txStyles/>") : c.xml;
    auto read = read_master_layout_id_list(xml);
    ASSERT_TRUE(read) << printed(read);
    EXPECT_EQ(read->entries, c.entries);
    // With no list, the expected offset is the end of the colour map, and start and end coincide
    // there.
    const std::size_t at = c.list.empty() ? xml.find(map) + map.size() : xml.find(c.list);
    EXPECT_EQ(read->list_start, at);
    EXPECT_EQ(read->list_end, at + c.list.size());
    auto stripped = strip_master_layout_id_list(xml);
    ASSERT_TRUE(stripped);
    // Stripping cuts exactly the reported span, so a document without a list comes back unchanged.
    EXPECT_EQ(*stripped, xml.substr(0, at) + xml.substr(at + c.list.size()));
  }
}

TEST(MasterLayoutIdListReader, NamespacesDepthAndTheColourMap) {
  const std::string p = std::string(kP), r = std::string(kLayoutIdListR);
  const std::string entry = "<q:sldLayoutId id=\"9\" r:id=\"rId9\"/>";
  struct Case {
    std::string name, xml;
    std::vector<LayoutIdEntry> entries;
    bool list_found;
  };
  // The list is recognised by namespace and as a direct child of the root, whatever the prefix. A
  // colour map is not needed when a list is there, because it serves to place the empty span when
  // there is none.
  const std::vector<Case> cases = {
      {"other prefix", "<q:sldMaster xmlns:q=\"" + p + "\" xmlns:r=\"" + r + "\"><q:clrMap/>"
                           "<q:sldLayoutIdLst>" + entry + "</q:sldLayoutIdLst></q:sldMaster>",
       {{9u, "rId9"}}, true},
      {"default namespace", "<sldMaster xmlns=\"" + p + "\" xmlns:r=\"" + r + "\"><clrMap/>"
                            "<sldLayoutIdLst><sldLayoutId id=\"9\" r:id=\"rId9\"/></sldLayoutIdLst></sldMaster>",
       {{9u, "rId9"}}, true},
      {"list without colour map", "<q:sldMaster xmlns:q=\"" + p + "\" xmlns:r=\"" + r + "\">"
                                  "<q:sldLayoutIdLst>" + entry + "</q:sldLayoutIdLst></q:sldMaster>",
       {{9u, "rId9"}}, true},
      {"p bound elsewhere", "<x:sldMaster xmlns:x=\"" + p + "\" xmlns:p=\"urn:other\" xmlns:r=\"" + r +
                                "\"><x:clrMap></x:clrMap><p:sldLayoutIdLst><p:sldLayoutId id=\"9\" "
                                "r:id=\"rId9\"/></p:sldLayoutIdLst></x:sldMaster>",
       {}, false},
      {"nested list ignored", "<q:sldMaster xmlns:q=\"" + p + "\" xmlns:r=\"" + r + "\"><q:clrMap/>"
                              "<q:extra><q:sldLayoutIdLst>" + entry + "</q:sldLayoutIdLst></q:extra></q:sldMaster>",
       {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_master_layout_id_list(c.xml);
    ASSERT_TRUE(read) << printed(read);
    EXPECT_EQ(read->entries, c.entries);
    // An empty span is how the reader says that it found no list.
    EXPECT_EQ(read->list_start != read->list_end, c.list_found);
    if (!c.list_found) {
      // The colour map may be one empty element or a start and end tag. When "clrMap/>" does not
      // occur, find gives npos, the comparison holds and the end tag is used. The added 11 and 8
      // are the lengths of "</x:clrMap>" and "clrMap/>".
      const std::size_t map_end = c.xml.find("clrMap") < c.xml.find("clrMap/>")
                                      ? c.xml.find("</x:clrMap>") + 11
                                      : c.xml.find("clrMap/>") + 8;
      EXPECT_EQ(read->list_start, map_end);
      auto stripped = strip_master_layout_id_list(c.xml);
      ASSERT_TRUE(stripped);
      EXPECT_EQ(*stripped, c.xml);
    }
  }
  // Neither document has a list or a colour map in the right namespace, so there is no place to
  // report. The second has a p:clrMap, but its p is bound to another namespace.
  for (const std::string& xml : {std::string("<q:sldMaster xmlns:q=\"") + p + "\"><q:cSld/></q:sldMaster>",
                                std::string("<p:sldMaster xmlns:p=\"urn:o\"><p:clrMap/></p:sldMaster>")}) {
    auto read = read_master_layout_id_list(xml);
    ASSERT_FALSE(read);
    // The message names p:clrMap even where the document's own prefix is q.
    EXPECT_EQ(xml::to_string(read.error()), "missing required element: p:clrMap");
    // Stripping fails on the same input and does not hand the text back unchanged.
    auto stripped = strip_master_layout_id_list(xml);
    ASSERT_FALSE(stripped);
  }
  auto broken = read_master_layout_id_list("<p:sldMaster xmlns:p=\"" + p + "\"><p:clrMap a=b/></p:sldMaster>");
  ASSERT_FALSE(broken);
  // The unquoted value is reported as an attribute error, so the colour map's attributes are
  // checked even though none of their values is returned.
  EXPECT_EQ(broken.error().kind(), xml::OxmlError::Kind::XmlAttr);
}

}  // namespace
}  // namespace quarn::pml
