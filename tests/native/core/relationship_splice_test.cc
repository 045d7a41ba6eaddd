// Relationship parts edited by splicing: only the requested bytes change,
// and anything that would change more is refused.
#include "core/relationship_splice.hh"

#include <gtest/gtest.h>

#include <string>

namespace quarn::core {
namespace {

// Runs retarget_relationships and splice_layout_relationship on relationship XML held as text.
// Both return either a relationship set that keeps its source XML or an error. The success tests
// look at both sides of the result: the kept source must equal the fixture with one exact
// substitution, and the parsed relationships must show the same change. The refusal tests pin the
// error message, the error code or both.
constexpr std::string_view kRelationshipSpliceLayoutType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view kRelationshipSpliceMasterType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
constexpr std::string_view kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Single quotes, an attribute before Id and a comment: none of it may move.
const std::string kRels =
    "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
    "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>\r\n"
    "  <Relationship Type='" + std::string(kRelationshipSpliceLayoutType) +
    "' Id='rId1' Target='../slideLayouts/slideLayout1.xml'/>\r\n"
    "  <!-- kept -->\r\n"
    "  <Relationship Id='rId2' Type='" + std::string(kImageType) +
    "' Target='../media/image1.png'></Relationship>\r\n"
    "</Relationships>";

// Builds the expected text from a copy, so the shared fixture stays as it is. Just the first
// occurrence is replaced, so from has to be specific enough to hit the intended place. It must
// also occur: the EXPECT does not stop the function, and replace throws std::out_of_range when
// given npos.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// A set that carries no source gives an empty string, which then fails the comparison with the
// expected XML instead of dereferencing nothing.
std::string source_of(const opc::RelationshipSet& set) { return set.source ? *set.source->xml : ""; }

TEST(RetargetRelationships, ChangesOnlyTheSelectedTargets) {
  // With no targets selected the source must come back byte for byte, including the CRLF line ends
  // and the single quotes.
  auto unchanged = retarget_relationships(kRels, {});
  ASSERT_TRUE(unchanged) << unchanged.error().message();
  EXPECT_EQ(source_of(*unchanged), kRels);

  // The new target is one byte longer than the old one, so all that follows shifts by one but must
  // otherwise stay the same. The second relationship is read back to show that it kept its target.
  auto moved = retarget_relationships(kRels, {{"rId1", "../slideLayouts/slideLayout12.xml"}});
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(source_of(*moved), replaced(kRels, "slideLayout1.xml", "slideLayout12.xml"));
  EXPECT_EQ(moved->relationships[0].target, "../slideLayouts/slideLayout12.xml");
  EXPECT_EQ(moved->relationships[1].target, "../media/image1.png");

  // The source delimits attributes with single quotes, so a raw apostrophe would end the value
  // early. The kept XML must hold the escaped form while the parsed target holds the plain
  // characters.
  auto escaped = retarget_relationships(kRels, {{"rId2", "../media/a&b'<c>.png"}});
  ASSERT_TRUE(escaped) << escaped.error().message();
  EXPECT_EQ(source_of(*escaped),
            replaced(kRels, "../media/image1.png", "../media/a&amp;b&apos;&lt;c&gt;.png"));
  EXPECT_EQ(escaped->relationships[1].target, "../media/a&b'<c>.png");
}

struct RefusalCase {
  const char* name;
  std::string xml;
  RetargetMap targets;
  std::string message;
};

TEST(RetargetRelationships, Refusals) {
  // Renaming rId2 gives two relationships that both have the Id rId1.
  const std::string twice =
      replaced(kRels, "Id='rId2'", "Id='rId1'");
  const RefusalCase cases[] = {
      {"absent id", kRels, {{"rId9", "x.xml"}},
       "import relationships failed: selected qualified relationship is absent"},
  };
  for (const RefusalCase& c : cases) {
    auto result = retarget_relationships(c.xml, c.targets);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
    EXPECT_EQ(result.error().code(), PresentationErrorCode::kInvalidShapeMutation) << c.name;
  }
  // A part that lists one Id twice, or does not read, is the reader's
  // refusal before anything is selected.
  for (const std::string& unreadable : {twice, std::string("<Relationships")}) {
    auto broken = retarget_relationships(unreadable, {{"rId1", "x.xml"}});
    ASSERT_FALSE(broken);
    // The code differs from the kInvalidShapeMutation expected above, which separates a part that
    // cannot be read from a selection that cannot be met.
    EXPECT_EQ(broken.error().code(), PresentationErrorCode::kPackage);
  }
}

// The last field is the target mode. Left at nullopt, it makes the relationship internal.
opc::Relationship layout_relationship(std::string id, std::string target = "../slideLayouts/slideLayout3.xml") {
  return {std::move(id), std::string(kRelationshipSpliceLayoutType), std::move(target), std::nullopt};
}

TEST(SpliceLayoutRelationship, AddsBeforeTheEndTagAndRemovesOneElement) {
  // The new element declares its namespace itself and uses double quotes, whatever style the rest
  // of the part has. It lands directly before the end tag, with no indent or line break added, and
  // its ampersand is escaped.
  auto added = splice_layout_relationship(kRels, layout_relationship("rId3", "../a&b.xml"),
                                          SpliceMode::kAdd);
  ASSERT_TRUE(added) << added.error().message();
  EXPECT_EQ(source_of(*added),
            replaced(kRels, "</Relationships>",
                     "<Relationship xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                     "relationships\" Id=\"rId3\" Type=\"" + std::string(kRelationshipSpliceLayoutType) +
                         "\" Target=\"../a&amp;b.xml\"/></Relationships>"));
  ASSERT_EQ(added->relationships.size(), 3u);
  EXPECT_EQ(added->relationships[2], layout_relationship("rId3", "../a&b.xml"));

  const std::string first =
      "<Relationship Type='" + std::string(kRelationshipSpliceLayoutType) + "' Id='rId1' Target='../slideLayouts/slideLayout1.xml'/>";
  // The relationship passed here has the default target slideLayout3.xml while rId1 in the source
  // points to slideLayout1.xml, and it is still removed: the target does not have to match. The
  // indent before the element and the CRLF after it stay behind.
  auto removed = splice_layout_relationship(kRels, layout_relationship("rId1"), SpliceMode::kRemove);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(source_of(*removed), replaced(kRels, first, ""));
  ASSERT_EQ(removed->relationships.size(), 1u);
  EXPECT_EQ(removed->relationships[0].id, "rId2");
}

TEST(SpliceLayoutRelationship, Refusals) {
  // A self-closed root has no end tag for a new element to go before.
  const std::string empty_root =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
  // rId7 is not used in the fixture, so for the additions built on it a refusal comes from the
  // mode or the type and not from a clash of Ids. The master relationship, with that same Id, is
  // accepted.
  opc::Relationship external = layout_relationship("rId7");
  external.target_mode = "External";
  opc::Relationship image = layout_relationship("rId7");
  image.rel_type = std::string(kImageType);
  opc::Relationship master = layout_relationship("rId7", "../slideMasters/slideMaster2.xml");
  master.rel_type = std::string(kRelationshipSpliceMasterType);
  struct Case {
    const char* name;
    std::string xml;
    opc::Relationship relationship;
    SpliceMode mode;
    std::string reason;  // empty: accepted
  };
  const Case cases[] = {
      {"add to an empty root", empty_root, layout_relationship("rId1"), SpliceMode::kAdd,
       "unsupported relationship root"},
      {"add an id in use", kRels, layout_relationship("rId2"), SpliceMode::kAdd,
       "selected ownership does not match source"},
      {"remove an absent id", kRels, layout_relationship("rId7"), SpliceMode::kRemove,
       "selected ownership does not match source"},
      {"an external relationship", kRels, external, SpliceMode::kAdd,
       "selected ownership does not match source"},
      {"another type", kRels, image, SpliceMode::kAdd, "selected ownership does not match source"},
      {"a master relationship", kRels, master, SpliceMode::kAdd, ""},
  };
  for (const Case& c : cases) {
    auto result = splice_layout_relationship(c.xml, c.relationship, c.mode);
    if (c.reason.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message();
      continue;
    }
    // The error may be read only once the result is known to have failed, so this check has to end
    // the test.
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message(), "layout relationship failed: " + c.reason) << c.name;
  }
}

}  // namespace
}  // namespace quarn::core
