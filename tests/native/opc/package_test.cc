/*
 * Exercises the in-memory package: finding, replacing and removing parts, relationship sets and
 * content types, and copying the whole. Names are matched after folding case and normalising the
 * path, while the stored spelling is kept as the key. Copies share their data until one side
 * changes it, so several tests edit a copy and then look at the original. The last two tests check
 * which entries the writer will produce and how the content types are brought into line after
 * edits.
 */
#include "opc/package.hh"

#include <algorithm>

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

TEST(PackageTest, LookupsFoldAndNormaliseNames) {
  OpcPackage p;
  set_part_bytes(p, "/ppt/slides/slide1.xml", std::string("one"));
  // Case, a missing leading slash, empty segments and dot segments make no difference. In the last
  // name the double slash collapses, "notes/.." cancels out and "." is dropped, which leaves
  // /ppt/slides/slide1.xml.
  for (const char* q : {"/PPT/SLIDES/SLIDE1.XML", "ppt/slides/slide1.xml",
                        "/ppt//notes/../slides/./slide1.xml"}) {
    ASSERT_TRUE(part_bytes(p, q)) << q;
    EXPECT_EQ(*part_bytes(p, q), "one");
  }
  EXPECT_FALSE(part_bytes(p, "/ppt/slides/slide2.xml"));
}

TEST(PackageTest, SmallestStoredKeyWinsAmongFoldedEquals) {
  OpcPackage p;
  // Put straight into the map, since set_part_bytes would resolve the second name to the first key
  // and replace its bytes.
  p.parts.emplace("/ppt/a.xml", make_shared_bytes("lower"));
  p.parts.emplace("/ppt/A.xml", make_shared_bytes("upper"));
  for (const char* q : {"/ppt/a.xml", "/ppt/A.xml", "PPT/A.XML", "/x/../ppt/a.xml"}) {
    // "A" (0x41) sorts before "a" (0x61), so /ppt/A.xml is the smaller key and wins even when the
    // other key is asked for exactly.
    EXPECT_EQ(part_bytes(p, q).value_or(""), "upper") << q;
  }
}

// Keys that fold alike come and go; each lookup must still reach the
// smallest of those present, in the package and in a copy of it.
TEST(PackageTest, FoldedEqualsTrackedThroughEditsAndCopies) {
  OpcPackage p;
  p.parts.emplace("/ppt/a.xml", make_shared_bytes("lower"));
  // A key written without normalising. "." (0x2E) sorts before both letters, so this one becomes
  // the smallest of its fold.
  p.parts.insert_or_assign("/ppt/./A.xml", make_shared_bytes("odd"));
  EXPECT_EQ(part_bytes(p, "/ppt/a.xml").value_or(""), "odd");
  OpcPackage copy = p;
  // Removes the one key only; /ppt/a.xml stays in the copy and takes over its lookups, while the
  // original must go on finding "odd".
  EXPECT_NE(remove_part_bytes(copy, "/ppt/./A.xml"), nullptr);
  for (const char* q : {"/ppt/a.xml", "/PPT/A.XML", "ppt/a.xml"}) {
    EXPECT_EQ(part_bytes(copy, q).value_or(""), "lower") << q;
    EXPECT_EQ(part_bytes(p, q).value_or(""), "odd") << q;
  }
  // Erases once by key and once by iterator, both on the map itself. A lookup that still
  // remembered either key would find a part that is gone.
  p.parts.erase("/ppt/a.xml");
  p.parts.erase(p.parts.find("/ppt/./A.xml"));
  EXPECT_FALSE(part_bytes(p, "/ppt/a.xml"));
  p.parts.try_emplace("/ppt/A.xml", make_shared_bytes("upper"));
  EXPECT_EQ(part_bytes(p, "/ppt/a.xml").value_or(""), "upper");
  p.parts.clear();
  // After clear() no older key may be resolved to, so the part is stored under the name given
  // here.
  set_part_bytes(p, "/ppt/a.xml", std::string("again"));
  EXPECT_EQ(part_bytes(p, "/PPT/A.xml").value_or(""), "again");
  EXPECT_EQ(p.parts.size(), 1u);
}

// Copies share relationship sets until one side changes a set; every way
// of changing one must leave the other package as it was.
TEST(PackageTest, RelationshipSetChangesStayInTheCopyMade) {
  OpcPackage p;
  add_relationship(part_relationships_entry(p, "/a.xml"), "t", "one.xml");
  add_relationship(part_relationships_entry(p, "/b.xml"), "t", "two.xml");
  OpcPackage copy = p;
  // "/A.xml" folds to the existing /a.xml, so this adds a second relationship to that set rather
  // than starting a new one.
  add_relationship(part_relationships_entry(copy, "/A.xml"), "t", "three.xml");
  // Reaches the set by the other route, a mutable lookup; this too must detach the copy before the
  // set is cleared.
  part_relationships_mut(copy, "/b.xml")->relationships.clear();
  ASSERT_EQ(part_relationships(p, "/a.xml")->relationships.size(), 1u);
  EXPECT_EQ(part_relationships(p, "/b.xml")->relationships.size(), 1u);
  EXPECT_EQ(part_relationships(copy, "/a.xml")->relationships.size(), 2u);
  EXPECT_TRUE(part_relationships(copy, "/b.xml")->relationships.empty());

  OpcPackage again = p;
  // The set is returned by value, so it can be read after its removal, and the original must still
  // hold its own.
  const std::optional<RelationshipSet> taken = remove_part_relationships(again, "/a.xml");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->relationships.values().at(0).target, "one.xml");
  EXPECT_EQ(part_relationships(p, "/a.xml")->relationships.values().at(0).target, "one.xml");
  set_part_relationships(again, "/b.xml", RelationshipSet{});
  EXPECT_EQ(part_relationships(p, "/b.xml")->relationships.size(), 1u);
}

TEST(PackageTest, ContentTypeChangesStayInTheCopyMade) {
  OpcPackage p;
  set_override_content_type(p.content_types, "/a.xml", "t/a");
  add_default_content_type(p.content_types, "xml", "t/xml");
  OpcPackage copy = p;
  // Edits that change nothing, then edits that do, each on the copy only.
  set_override_content_type(copy.content_types, "/A.xml", "t/a");
  // The extension is matched without case and the first Default stays: "t/other" does not replace
  // "t/xml".
  add_default_content_type(copy.content_types, "XML", "t/other");
  EXPECT_FALSE(remove_override_content_type(copy.content_types, "/b.xml"));
  // Comparing addresses shows that edits without effect did not make the copy split off its own
  // content types. Equal contents would not prove that.
  EXPECT_EQ(&*copy.content_types, &*p.content_types);
  set_override_content_type(copy.content_types, "/a.xml", "t/changed");
  add_default_content_type(copy.content_types, "png", "t/png");
  EXPECT_EQ(content_type_of(p.content_types, "/a.xml").value_or(""), "t/a");
  EXPECT_EQ(content_type_of(copy.content_types, "/a.xml").value_or(""), "t/changed");
  // The png Default was added to the copy alone, so the original knows no type for this name.
  EXPECT_FALSE(content_type_of(p.content_types, "/x.png"));
  OpcPackage again = p;
  EXPECT_EQ(remove_override_content_type(again.content_types, "/A.XML").value_or(""), "t/a");
  EXPECT_EQ(content_type_of(p.content_types, "/a.xml").value_or(""), "t/a");
  EXPECT_FALSE(again.content_types == p.content_types);
}

TEST(PackageTest, SetPartBytesReplacesUnderTheResolvedKey) {
  OpcPackage p;
  set_part_bytes(p, "/ppt/slides/slide1.xml", std::string("old"));
  // The name resolves to the key already stored, which keeps its first spelling; only the bytes
  // change.
  set_part_bytes(p, "/PPT/slides/slide1.xml", std::string("new"));
  ASSERT_EQ(p.parts.size(), 1u);
  EXPECT_EQ(*p.parts.at("/ppt/slides/slide1.xml"), "new");

  // With nothing to resolve to, the name becomes the key just as given, without a leading slash,
  // and lookups still find it with one.
  set_part_bytes(p, "ppt/x.xml", std::string("x"));
  EXPECT_TRUE(p.parts.contains("ppt/x.xml"));
  EXPECT_EQ(part_bytes(p, "/ppt/x.xml").value_or(""), "x");
}

TEST(PackageTest, RemovingWhatDoesNotExistChangesNothing) {
  OpcPackage p;
  set_part_bytes(p, "/a.xml", std::string("a"));
  EXPECT_EQ(remove_part_bytes(p, "/b.xml"), nullptr);
  EXPECT_FALSE(remove_part_relationships(p, "/b.xml"));
  EXPECT_EQ(p.parts.size(), 1u);
  // The handle returned keeps the bytes alive after the part has left the package.
  const SharedBytes removed = remove_part_bytes(p, "/A.XML");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(*removed, "a");
  EXPECT_TRUE(p.parts.empty());
}

TEST(PackageTest, FreshRelationshipSetStartsAtRidZero) {
  OpcPackage p;
  RelationshipSet& set = part_relationships_entry(p, "/ppt/slides/slide1.xml");
  EXPECT_EQ(add_relationship(set, "t", "x.xml"), "rId0");
  // Another spelling reaches the same set, so numbering goes on from rId0 to rId1 instead of
  // starting over.
  EXPECT_EQ(add_relationship(part_relationships_entry(p, "/PPT/slides/slide1.xml"), "t", "y.xml"),
            "rId1");
  ASSERT_EQ(p.part_relationship_sets.size(), 1u);
  const RelationshipSet* found = part_relationships(p, "ppt/slides/./slide1.xml");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->relationships.size(), 2u);
}

TEST(PackageTest, MainDocumentPart) {
  const std::string office(kOfficeDocumentRelType);
  std::string upper = office;
  // Differs from the real type in the case of its last letter only. Relationship types, unlike
  // part names, are compared exactly, so this one names no main part.
  upper[upper.size() - 1] = 'T';
  const struct {
    std::vector<Relationship> rels;
    // A relative target only gets a slash in front and is not normalised: "./ppt/presentation.xml"
    // becomes "/./ppt/presentation.xml", which a part lookup resolves later.
    std::optional<std::string> out;
  } cases[] = {
      {{{"rId1", office, "ppt/presentation.xml", std::nullopt}}, "/ppt/presentation.xml"},
      {{{"rId1", office, "./ppt/presentation.xml", std::nullopt}}, "/./ppt/presentation.xml"},
      {{{"rId1", office, "/ppt/p.xml", std::nullopt}}, "/ppt/p.xml"},
      {{{"rId1", upper, "ppt/presentation.xml", std::nullopt}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(main_document_part(c.rels), c.out);
}

TEST(PackageTest, CopiesShareBytesOfUnchangedParts) {
  OpcPackage p;
  set_part_bytes(p, "/a.xml", std::string(1000, 'a'));
  set_part_bytes(p, "/b.xml", std::string("b"));
  OpcPackage copy = p;
  // Equal pointers show that the copy took the handle and not the bytes. Replacing another part in
  // the copy must leave this sharing as it is.
  EXPECT_EQ(copy.parts.at("/a.xml").get(), p.parts.at("/a.xml").get());
  set_part_bytes(copy, "/b.xml", std::string("edited"));
  EXPECT_EQ(*p.parts.at("/b.xml"), "b");
  EXPECT_EQ(copy.parts.at("/a.xml").get(), p.parts.at("/a.xml").get());
}


// A package whose relationship parts are typed by Overrides alone, as some
// writers make them.
OpcPackage rels_by_override_package() {
  OpcPackage p;
  add_default_content_type(p.content_types, "xml", "t/xml");
  set_part_bytes(p, "/ppt/slides/slide1.xml", std::string("s"));
  // Stored with a real space while its Override says "%20"; the two must be matched as one name.
  set_part_bytes(p, "/ppt/media/a b.png", std::string("png"));
  set_override_content_type(p.content_types, "/ppt/media/a%20b.png", "image/png");
  add_relationship(part_relationships_entry(p, "/ppt/slides/slide1.xml"), "t", "x.xml");
  set_override_content_type(p.content_types, "/PPT/Slides/_rels/Slide1.xml.rels",
                            kRelationshipsContentType);
  set_override_content_type(p.content_types, "/_rels/.rels", kRelationshipsContentType);
  // Named by nothing as the deck came.
  set_override_content_type(p.content_types, "/ppt/gone.xml", "t/gone");
  return p;
}

// Each answer follows from what the package holds: a relationship entry is written when its source
// has a set, so slide1 has one and slide2 has none. The package's own /_rels/.rels counts even
// though its set is empty here, and an Override alone, as for /ppt/gone.xml, makes no entry.
TEST(PackageTest, WritesEntryKnowsEveryEntryTheWriterWrites) {
  const OpcPackage p = rels_by_override_package();
  const struct {
    const char* name;
    bool written;
  } cases[] = {
      {"/ppt/slides/slide1.xml", true},
      {"/PPT/SLIDES/SLIDE1.XML", true},
      {"/ppt/media/a%20b.png", true},
      {"/ppt/slides/_rels/slide1.xml.rels", true},
      {"/ppt/slides/_RELS/slide1.xml.RELS", true},
      {"/_rels/.rels", true},
      {"/[Content_Types].xml", true},
      {"/ppt/slides/_rels/slide2.xml.rels", false},
      {"/ppt/slides/slide1.xml.rels", false},  // not where the writer puts it
      {"/ppt/gone.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(writes_entry(p, c.name), c.written) << c.name;
}

TEST(PackageTest, SettlingCoversNewRelationshipPartsAndDropsOverridesOfRemovedOnes) {
  OpcPackage p = rels_by_override_package();
  // Nothing touched, or only entries already covered: nothing changes.
  OpcPackage same = p;
  // The first list names touched parts, the second the sources of touched relationship sets. Both
  // entries of slide1 are already typed, so the content types must remain the same shared object.
  settle_content_types(same, std::vector<std::string>{"/ppt/slides/slide1.xml"},
                       std::vector<std::string>{"/ppt/slides/slide1.xml"});
  EXPECT_TRUE(same.content_types.shares(p.content_types));

  // A new set: its relationship part takes the rels Default.
  add_relationship(part_relationships_entry(p, "/ppt/slides/slide2.xml"), "t", "y.xml");
  set_part_bytes(p, "/ppt/slides/slide2.xml", std::string("s"));
  // A removed slide and medium: their Overrides go, whatever their spelling.
  (void)remove_part_bytes(p, "/ppt/slides/slide1.xml");
  (void)remove_part_relationships(p, "/ppt/slides/slide1.xml");
  (void)remove_part_bytes(p, "/ppt/media/a b.png");
  // Names are given as the parts were stored, so "a b.png" must still find the Override spelled
  // "a%20b.png". The image had no relationships and is missing from the second list.
  settle_content_types(p, std::vector<std::string>{"/ppt/slides/slide1.xml", "/ppt/media/a b.png",
                                                   "/ppt/slides/slide2.xml"},
                       std::vector<std::string>{"/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml"});
  EXPECT_EQ(content_type_of(p.content_types, "/ppt/slides/_rels/slide2.xml.rels").value_or(""),
            kRelationshipsContentType);
  // The xml Default was there before and the rels Default is new. The slide2 part needs no
  // Override because the xml Default covers it.
  EXPECT_EQ(p.content_types->defaults.size(), 2u);
  std::vector<std::string> overrides;
  for (const auto& [name, type] : p.content_types->overrides) overrides.push_back(name);
  std::sort(overrides.begin(), overrides.end());
  // The deck's own dangling Override names no part the edit touched: it stays.
  EXPECT_EQ(overrides, (std::vector<std::string>{"/_rels/.rels", "/ppt/gone.xml"}));
}

}  // namespace
}  // namespace quarn::opc
