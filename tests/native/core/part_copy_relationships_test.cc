// XML carried from one part into another of the same package: the
// relationships it references follow it, renumbered where taken, with
// internal targets re-expressed from the receiving part.

#include "core/part_copy_relationships.hh"

#include <gtest/gtest.h>

#include "opc/relationships.hh"

namespace quarn::core {
namespace {

// Each table row fills a fresh package with relationship sets for an owner and a receiver part,
// imports one XML payload between them, then compares the returned XML and the receiver's set with
// what the row lists. A row that should fail, or that references nothing, must leave the
// receiver's set exactly as it was, including not existing at all. The helpers build the sets and
// the one-picture payloads from short literals so that rows differ only in what they test.
constexpr std::string_view kPartCopyRelationshipsImage = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kLink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
const std::string kPartCopyRelationshipsA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";
const std::string kPartCopyRelationshipsR = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

constexpr std::string_view kOwner = "/ppt/presentation.xml";
constexpr std::string_view kReceiver = "/ppt/notesSlides/notesSlide4.xml";

opc::RelationshipSet part_copy_relationships_set_of(std::vector<opc::Relationship> list) {
  opc::RelationshipSet set;
  set.relationships = std::move(list);
  // Has to follow the move, because the next id is worked out from the list the set now holds; the
  // parameter has already been moved from.
  set.next_id = opc::next_id_after(set.relationships);
  return set;
}

// The payload and its expected output come from the same template, so bullet("rId3") and
// bullet("rId4") differ in the id alone.
std::string bullet(std::string_view rid) {
  return "<a:lstStyle " + kPartCopyRelationshipsA + " " + kPartCopyRelationshipsR + "><a:lvl1pPr><a:buBlip><a:blip r:embed=\"" + std::string(rid) +
         "\"/></a:buBlip></a:lvl1pPr></a:lstStyle>";
}

struct PartCopyRelationshipsCase {
  const char* name;
  std::vector<opc::Relationship> owner;
  std::optional<std::vector<opc::Relationship>> receiver;  // none: no set
  std::string payload;
  std::string expected;                            // payload, or the error's text
  // Left empty, this means the receiver must be unchanged, not that its set must be empty.
  std::vector<opc::Relationship> receiver_after;   // when it succeeds and stores
  bool fails = false;
};

TEST(ImportPartWithRelationships, CarriesExactlyTheReferencedRelationships) {
  const std::string plain = "<a:lstStyle " + kPartCopyRelationshipsA + "><a:lvl1pPr marL=\"5\"/></a:lstStyle>";
  const std::string twice = "<a:lstStyle " + kPartCopyRelationshipsA + " " + kPartCopyRelationshipsR +
                            "><a:lvl1pPr><a:buBlip><a:blip r:embed=\"rId3\"/></a:buBlip></a:lvl1pPr>"
                            "<a:lvl2pPr><a:buBlip><a:blip r:embed=\"rId3\"/></a:buBlip></a:lvl2pPr></a:lstStyle>";
  // Both uses map to the same new id; a second copy of the relationship would show up here as
  // rId5.
  const std::string twice_out = "<a:lstStyle " + kPartCopyRelationshipsA + " " + kPartCopyRelationshipsR +
                                "><a:lvl1pPr><a:buBlip><a:blip r:embed=\"rId4\"/></a:buBlip></a:lvl1pPr>"
                                "<a:lvl2pPr><a:buBlip><a:blip r:embed=\"rId4\"/></a:buBlip></a:lvl2pPr></a:lstStyle>";
  const opc::Relationship picture{"rId3", std::string(kPartCopyRelationshipsImage), "media/image1.png", std::nullopt};
  // Differs from the owner's entry in its target only; the id stays rId3 when the receiver has not
  // taken it.
  const opc::Relationship carried{"rId3", std::string(kPartCopyRelationshipsImage), "../media/image1.png", std::nullopt};
  PartCopyRelationshipsCase cases[] = {
      {"no reference: unchanged, nothing stored", {}, std::nullopt, plain, plain, {}},
      {"bullet picture into a part whose rId3 is taken: a fresh id",
       {picture},
       std::vector<opc::Relationship>{{"rId3", std::string(kLink), "http://x/", "External"}},
       bullet("rId3"),
       bullet("rId4"),
       {{"rId3", std::string(kLink), "http://x/", "External"}, {"rId4", std::string(kPartCopyRelationshipsImage), "../media/image1.png", std::nullopt}}},
      {"receiver without relationships holds only the copies", {picture}, std::nullopt, bullet("rId3"),
       bullet("rId3"), {carried}},
      {"one id used twice is copied once, both uses rewritten",
       {picture},
       std::vector<opc::Relationship>{{"rId3", std::string(kPartCopyRelationshipsImage), "../media/x.png", std::nullopt}},
       twice,
       twice_out,
       {{"rId3", std::string(kPartCopyRelationshipsImage), "../media/x.png", std::nullopt}, {"rId4", std::string(kPartCopyRelationshipsImage), "../media/image1.png", std::nullopt}}},
      {"an absolute target is re-expressed the same way",
       {{"rId3", std::string(kPartCopyRelationshipsImage), "/ppt/media/image1.png", std::nullopt}},
       std::nullopt,
       bullet("rId3"),
       bullet("rId3"),
       {carried}},
      {"an external target and mode stay as written",
       {{"rId3", std::string(kLink), "https://example.com/a b", "External"}},
       std::nullopt,
       bullet("rId3"),
       bullet("rId3"),
       {{"rId3", std::string(kLink), "https://example.com/a b", "External"}}},
      {"an id the owner lacks", {}, std::nullopt, bullet("rId9"),
       "/ppt/presentation.xml: relationship rId9 is missing", {}, true},
      {"a payload that is not XML", {picture}, std::nullopt, "<a:lstStyle",
       "", {}, true},
  };
  for (const PartCopyRelationshipsCase& c : cases) {
    opc::OpcPackage package;
    // A row with no owner entries stores no set, so the rId9 row looks up an id in an owner that
    // has no relationships at all.
    if (!c.owner.empty()) opc::set_part_relationships(package, kOwner, part_copy_relationships_set_of(c.owner));
    if (c.receiver) opc::set_part_relationships(package, kReceiver, part_copy_relationships_set_of(*c.receiver));
    const opc::RelationshipSet* before = opc::part_relationships(package, kReceiver);
    // Copies the entries before the import, since the pointer leads to the package's own set,
    // which the import may change. No set gives nullopt, which stays distinct from an empty list.
    const std::optional<std::vector<opc::Relationship>> before_list =
        before ? std::optional(before->relationships.values()) : std::nullopt;
    auto out = import_part_with_relationships(package, kOwner, kReceiver, c.payload);
    const opc::RelationshipSet* after = opc::part_relationships(package, kReceiver);
    if (c.fails) {
      // A failed ASSERT leaves the whole test, so later rows do not run, while a failed EXPECT
      // lets them continue; the row name identifies the culprit.
      ASSERT_FALSE(out) << c.name;
      // The malformed XML row leaves the text empty, so it requires a failure without fixing its
      // wording.
      if (!c.expected.empty()) {
        EXPECT_EQ(out.error().message(), c.expected) << c.name;
      }
      EXPECT_EQ(after ? std::optional(after->relationships) : std::nullopt, before_list) << c.name;
      continue;
    }
    ASSERT_TRUE(out) << c.name << ": " << out.error().message();
    // The comparison is on the exact string, so changed quoting or attribute order would fail even
    // if the XML meant the same.
    EXPECT_EQ(*out, c.expected) << c.name;
    if (c.receiver_after.empty()) {
      EXPECT_EQ(after ? std::optional(after->relationships) : std::nullopt, before_list) << c.name;
    } else {
      ASSERT_NE(after, nullptr) << c.name;
      // The expected list includes what the receiver held beforehand, so an import that overwrote
      // its old rId3 would fail as surely as one that added nothing.
      EXPECT_EQ(after->relationships, c.receiver_after) << c.name;
    }
  }
}

}  // namespace
}  // namespace quarn::core
