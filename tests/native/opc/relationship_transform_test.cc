/*
 * Checks the canonical XML written for a chosen set of relationship ids, together with the covered
 * ids and the issues that the same call records. Most tests build a small package in memory, pass
 * in relationships and ids, and compare the result with text put together by helpers. A call that
 * meets a problem gives no text but still fills both records. The later tests report relationships
 * that nothing covers, and find signature parts by going from the package's relationships to an
 * origin part and on to that part's own relationships.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/relationship_transform.hh"

namespace quarn::opc {
namespace {

constexpr std::string_view kRelsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelationshipTransformImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr std::string_view kRelationshipTransformLayout =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "slideLayout";
constexpr std::string_view kSlide = "/ppt/slides/slide1.xml";

// Targets are looked up in this package, so a relative target of kSlide needs its part here:
// "../media/image1.png" seen from /ppt/slides/slide1.xml is /ppt/media/image1.png. The slide
// itself is not added, so a test with a target that leads back to the slide has to add it.
OpcPackage deck() {
  OpcPackage pkg;
  set_part_bytes(pkg, "/ppt/slideLayouts/slideLayout1.xml", make_shared_bytes("<l/>"));
  set_part_bytes(pkg, "/ppt/media/image1.png", make_shared_bytes("png"));
  return pkg;
}

// Canonical form puts the attributes in name order and writes an end tag even for an empty
// element. TargetMode is written as Internal also for relationships that have no mode. The
// arguments go in unescaped, so tests with special characters or external targets spell out their
// expected text.
std::string relationship_transform_canonical(std::string_view id, std::string_view target,
                      std::string_view type) {
  return "<Relationship Id=\"" + std::string(id) + "\" Target=\"" +
         std::string(target) + "\" TargetMode=\"Internal\" Type=\"" +
         std::string(type) + "\"></Relationship>";
}

// Children must be passed in the order the output should have, since nothing is sorted here.
std::string root(std::string_view children) {
  return "<Relationships xmlns=\"" + std::string(kRelsNs) + "\">" +
         std::string(children) + "</Relationships>";
}

TEST(RelationshipTransform, SortsByIdAndWritesCanonicalForm) {
  const std::vector<Relationship> rels = {
      {"rId2", std::string(kRelationshipTransformLayout), "../slideLayouts/slideLayout1.xml", {}},
      {"rId1", std::string(kRelationshipTransformImage), "../media/image1.png", "Internal"},
  };
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  // Both this list and the relationships start with rId2, so rId1 can come first in the output
  // only through sorting.
  const std::vector<std::string> ids = {"rId2", "rId1"};
  auto out = write_relationship_transform(deck(), kSlide, rels, ids, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(*out, root(relationship_transform_canonical("rId1", "../media/image1.png", kRelationshipTransformImage) +
                       relationship_transform_canonical("rId2", "../slideLayouts/slideLayout1.xml", kRelationshipTransformLayout)));
  // An entry pairs the source part with the id, because ids are unique only within one part and a
  // single record may hold the ids of several.
  EXPECT_EQ(covered, (CoveredRelationships{{std::string(kSlide), "rId1"},
                                           {std::string(kSlide), "rId2"}}));
}

TEST(RelationshipTransform, IdsSortAsBytesAndRepeatsStay) {
  OpcPackage pkg = deck();
  const std::vector<Relationship> rels = {
      {"rId9", "t", "../media/image1.png", {}},
      {"rId10", "t", "../media/IMAGE1.PNG", {}},  // case differs: still present
      {"rIdb", "t", "../x/../media/./image1.png", {}},
      {"rIdB", "t", "/ppt/media/image1.png", "odd mode counts as internal"},
  };
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  // Sorting by bytes puts rId10 before rId9, since '1' is less than '9', and rIdB before rIdb,
  // since capitals come before small letters in ASCII. A numeric or case-blind sort would give
  // another text and so another digest.
  const std::vector<std::string> ids = {"rIdb", "rId9", "rId10", "rIdB", "rId9"};
  auto out = write_relationship_transform(pkg, kSlide, rels, ids, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(issues.empty());
  // Targets come out as they were spelled, though "../x/../media/./image1.png" and
  // "../media/IMAGE1.PNG" both had to be resolved to /ppt/media/image1.png to be found. The
  // repeated rId9 is written twice.
  EXPECT_EQ(*out, root(relationship_transform_canonical("rId10", "../media/IMAGE1.PNG", "t") +
                       relationship_transform_canonical("rId9", "../media/image1.png", "t") +
                       relationship_transform_canonical("rId9", "../media/image1.png", "t") +
                       relationship_transform_canonical("rIdB", "/ppt/media/image1.png", "t") +
                       relationship_transform_canonical("rIdb", "../x/../media/./image1.png", "t")));
  // Five ids were asked for, but rId9 twice, and the record keeps it once.
  EXPECT_EQ(covered.size(), 4u);
}

TEST(RelationshipTransform, EmptySelectionGivesBareRoot) {
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  // Choosing nothing is a valid request, so the call gives a value and not the empty optional that
  // stands for a problem.
  auto out = write_relationship_transform(deck(), kSlide, {}, {}, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, root(""));
}

TEST(RelationshipTransform, EscapesCanonically) {
  OpcPackage pkg;
  const std::string target = "a&b<c>d'e\"f\tg\nh\ri\xC3\xA9.xml";
  // The part carries the same raw characters as the target, so the lookup succeeds and the
  // escaping alone decides the result.
  set_part_bytes(pkg, "/ppt/slides/" + target, make_shared_bytes("x"));
  const std::vector<Relationship> rels = {{"r&<\">'", "T\t", target, {}}};
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  const std::vector<std::string> ids = {"r&<\">'"};
  auto out = write_relationship_transform(pkg, kSlide, rels, ids, covered, issues);
  ASSERT_TRUE(out.has_value());
  // In a canonical attribute value the ampersand, "<", the double quote, tab, line feed and
  // carriage return are escaped, while ">" and the single quote stay as they are. The two UTF-8
  // bytes C3 A9 pass through unchanged.
  EXPECT_EQ(*out, root("<Relationship Id=\"r&amp;&lt;&quot;>'\" "
                       "Target=\"a&amp;b&lt;c>d'e&quot;f&#x9;g&#xA;h&#xD;i\xC3\xA9.xml\" "
                       "TargetMode=\"Internal\" Type=\"T&#x9;\"></Relationship>"));
}

TEST(RelationshipTransform, EveryProblemReportedAndNoBytes) {
  const std::vector<Relationship> rels = {
      {"rId1", "t", "a.xml", {}},
      {"rId1", "t", "b.xml", {}},
      {"rId3", "t", "https://example.com/", "EXTERNAL"},
      {"rId4", "t", "../media/missing.png", {}},
      {"rId5", "t", "../media/image1.png", {}},
  };
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  // One id for each outcome: rId1 occurs twice, rId2 does not exist, rId3 is external and needs no
  // part, rId4 names a part the package lacks, and rId5 is good.
  const std::vector<std::string> ids = {"rId1", "rId2", "rId3", "rId4", "rId5"};
  auto out = write_relationship_transform(deck(), kSlide, rels, ids, covered, issues);
  EXPECT_FALSE(out.has_value());
  const std::string s(kSlide);
  using I = SignatureIssue;
  // The work goes on after the first problem, so one call lists them all. The missing target is
  // reported as the resolved part name, not as "../media/missing.png".
  EXPECT_EQ(issues, (std::vector<SignatureIssue>{
                        {I::DuplicateRelationship{s, "rId1"}},
                        {I::MissingRelationship{s, "rId2"}},
                        {I::MissingRelationshipTarget{s, "rId4", "/ppt/media/missing.png"}},
                    }));
  // The good Ids were still checked and count as covered.
  EXPECT_EQ(covered, (CoveredRelationships{{s, "rId3"}, {s, "rId5"}}));
}

TEST(RelationshipTransform, ExternalTargetsAreDigestedAsWritten) {
  // A hyperlink names no part; its address and mode are what a signature
  // must hold, whatever case the mode was written in.
  const std::vector<Relationship> rels = {
      {"rId1", "h", "https://example.com/a?b&c", "EXTERNAL"},
      {"rId2", "t", "../media/image1.png", {}},
  };
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  const std::vector<std::string> ids = {"rId1", "rId2"};
  auto out = write_relationship_transform(deck(), kSlide, rels, ids, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(issues.empty());
  // The mode is brought to the spelling "External" although the relationship says "EXTERNAL". The
  // address is kept apart from the escaped ampersand.
  EXPECT_EQ(*out, root("<Relationship Id=\"rId1\" Target=\"https://example.com/a?b&amp;c\" "
                       "TargetMode=\"External\" Type=\"h\"></Relationship>" +
                       relationship_transform_canonical("rId2", "../media/image1.png", "t")));
  EXPECT_EQ(covered.size(), 2u);
}

TEST(RelationshipTransform, FragmentsNameThePartTheyAreIn) {
  // Bookmark links pasted from word processors target "#name": the slide
  // itself. The target is digested as written.
  const std::vector<Relationship> rels = {
      {"rId1", "h", "#_ftn1", {}},
      {"rId2", "h", "../media/image1.png#page=2", {}},
      {"rId3", "h", "../media/missing.png#x", {}},
  };
  OpcPackage pkg = deck();
  // "#_ftn1" has no path before the fragment and so leads to the slide, which must exist for rId1
  // to pass.
  set_part_bytes(pkg, kSlide, make_shared_bytes("<s/>"));
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  // rId3 is left out although it is in the list. Its missing part does no harm, because a
  // relationship that is not chosen is not checked.
  const std::vector<std::string> two = {"rId1", "rId2"};
  auto out = write_relationship_transform(pkg, kSlide, rels, two, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(*out, root(relationship_transform_canonical("rId1", "#_ftn1", "h") +
                       relationship_transform_canonical("rId2", "../media/image1.png#page=2", "h")));
  const std::vector<std::string> three = {"rId3"};
  // The same issues vector is used again. It was still empty after the first call, so the one
  // entry expected below comes from this call, with the "#x" cut off before the lookup.
  EXPECT_FALSE(write_relationship_transform(pkg, kSlide, rels, three, covered, issues));
  EXPECT_EQ(issues, (std::vector<SignatureIssue>{
                        {SignatureIssue::MissingRelationshipTarget{std::string(kSlide), "rId3",
                                                                   "/ppt/media/missing.png"}}}));
}

TEST(RelationshipTransform, PackageRelationshipsResolveAgainstRoot) {
  OpcPackage pkg;
  set_part_bytes(pkg, "/ppt/presentation.xml", make_shared_bytes("p"));
  const std::vector<Relationship> rels = {{"rId1", "t", "ppt/presentation.xml", {}}};
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  const std::vector<std::string> ids = {"rId1"};
  // The source "/" stands for the package itself, so "ppt/presentation.xml" becomes
  // /ppt/presentation.xml. Seen from a slide the same target would lie below /ppt/slides/.
  auto out = write_relationship_transform(pkg, "/", rels, ids, covered, issues);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(covered, (CoveredRelationships{{"/", "rId1"}}));
}

TEST(RelationshipTransform, UncoveredSkipsSignatureRelationships) {
  const std::vector<Relationship> rels = {
      {"rId3", "t", "c", {}},
      {"rId1", std::string(kSignatureOriginRelType), "o", {}},
      {"rId2", std::string(kSignatureRelType), "s", {}},
      {"rId10", "t", "a", {}},
      {"rId4", "t", "d", {}},
  };
  const std::string s(kSlide);
  // The record for /other.xml has the id rId3 too, but it must not cover the slide's rId3. Of the
  // five relationships, two are skipped by type and rId4 is covered, which leaves rId10 and rId3,
  // reported in byte order.
  CoveredRelationships covered{{s, "rId4"}, {"/other.xml", "rId3"}};
  std::vector<SignatureIssue> issues;
  report_uncovered_relationships(kSlide, rels, covered, issues);
  using I = SignatureIssue;
  EXPECT_EQ(issues, (std::vector<SignatureIssue>{{I::UncoveredRelationship{s, "rId10"}},
                                                 {I::UncoveredRelationship{s, "rId3"}}}));
}

TEST(SignatureParts, OriginAndItsSignatures) {
  OpcPackage pkg;
  set_part_bytes(pkg, "/_xmlsignatures/origin.sigs", make_shared_bytes(""));
  // Only rId1 leads on to signatures: rId2 is external and rId3 has another type, so sig9.xml may
  // not appear in the result.
  pkg.package_relationships.relationships = {
      {"rId1", std::string(kSignatureOriginRelType), "_xmlsignatures/origin.sigs", {}},
      {"rId2", std::string(kSignatureOriginRelType), "http://e.com/o", "External"},
      {"rId3", "other", "_xmlsignatures/sig9.xml", {}},
  };
  RelationshipSet& origin_rels = part_relationships_entry(pkg, "/_xmlsignatures/origin.sigs");
  origin_rels.relationships = {
      {"rId1", std::string(kSignatureRelType), "Sig1.XML", {}},
      {"rId2", std::string(kSignatureRelType), "../_xmlsignatures/./sig2.xml", {}},
      {"rId3", std::string(kSignatureRelType), "http://e.com/s", "external"},
      {"rId4", "other", "sig3.xml", {}},
  };
  // "Sig1.XML" is resolved against the folder of the origin part and comes out in lower case.
  // Neither signature part was added to the package, so these names come from the relationships
  // alone.
  EXPECT_EQ(signature_part_names(pkg),
            (std::set<std::string>{"/_xmlsignatures/origin.sigs",
                                   "/_xmlsignatures/sig1.xml",
                                   "/_xmlsignatures/sig2.xml"}));
}

TEST(SignatureParts, MissingOriginPartStillNamesItsSignatures) {
  OpcPackage pkg;
  pkg.package_relationships.relationships = {
      {"rId1", std::string(kSignatureOriginRelType), "/Sigs/Origin.sigs", {}}};
  // The set is stored under the lower-case name while the package relationship says
  // "/Sigs/Origin.sigs", so it is found only if case is ignored.
  part_relationships_entry(pkg, "/sigs/origin.sigs").relationships = {
      {"rId1", std::string(kSignatureRelType), "s.xml", {}}};
  // The origin part does not exist here and is left out of the result, unlike in the test above
  // where it was added.
  EXPECT_EQ(signature_part_names(pkg), (std::set<std::string>{"/sigs/s.xml"}));
  EXPECT_TRUE(signature_part_names(OpcPackage{}).empty());
}

}  // namespace
}  // namespace quarn::opc
