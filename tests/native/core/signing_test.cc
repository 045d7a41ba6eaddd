// Signing a presentation and what its signatures do afterwards: the checks
// before signing and their order, the signed package as the baseline of
// later edits and saves, and the signature state decided when a package
// opens.
#include <gtest/gtest.h>

#include <functional>

#include "../opc/signing_fixture.hh"
#include "core/build.hh"
#include "core/open.hh"
#include "core/signing.hh"
#include "deck_fixture.hh"
#include "opc/package_reader.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_verify.hh"
#include "signed_deck_fixture.hh"

namespace quarn::core {
namespace {

using opc::testing::rsa_signer;
using testing::signature_markers;

// Takes the package by value, so a test can pass a named package and go on using its own copy for
// the next variant. The signature state in the result is the one decided on opening.
Presentation signing_opened(opc::OpcPackage package) {
  auto p = inventory_opened_package(std::move(package));
  EXPECT_TRUE(p) << p.error().message();
  return std::move(*p);
}

// Signing works on the presentation itself, so the returned object already holds the origin, the
// signature part and their relationships. Its two slides leave one to edit and one to keep.
Presentation signed_deck_presentation() {
  Presentation p = signing_opened(testing::deck_package(2));
  auto report = sign_presentation(p, rsa_signer().key_der, rsa_signer().certificate_der);
  EXPECT_TRUE(report) << report.error().message();
  return p;
}

// Returns the message of a signing that must fail. The default material is valid, so a test that
// passes none reaches the checks after it, while empty strings stop at the material check. An
// unexpected success fails the test and gives an empty text, which the callers' comparisons reject
// as well.
std::string sign_failure(Presentation& p, std::string_view key = rsa_signer().key_der,
                         std::string_view certificate = rsa_signer().certificate_der) {
  auto report = sign_presentation(p, key, certificate);
  EXPECT_FALSE(report);
  return report ? std::string() : report.error().message();
}

TEST(Signing, SignedDeckRoundTripsAndRefusesASecondSignature) {
  Presentation p = signing_opened(testing::deck_package(2));
  auto report = sign_presentation(p, rsa_signer().key_der, rsa_signer().certificate_der);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->signature_part, "/_xmlsignatures/sig1.xml");
  EXPECT_TRUE(report->cryptographically_valid && report->coverage_complete);
  EXPECT_TRUE(report->issues.empty());
  // Signing adds parts and relationships to the package, and these additions must not count as a
  // change to the signed content.
  EXPECT_FALSE(p.signatures_broken);

  auto bytes = presentation_to_bytes(p);
  ASSERT_TRUE(bytes);
  auto reopened = open_presentation_bytes(*bytes);
  ASSERT_TRUE(reopened);
  EXPECT_FALSE(reopened->signatures_broken);
  // Saving an intact signature adds no marker; a marker here would mean that the save itself had
  // been taken for an edit.
  EXPECT_EQ(signature_markers(reopened->package), 0u);
  auto reports = verify_presentation_signatures(*reopened);
  ASSERT_TRUE(reports);
  ASSERT_EQ(reports->size(), 1u);
  // The report made at signing equals the one worked out from the reopened bytes, so signing and
  // later verification judge the package alike.
  EXPECT_EQ(reports->at(0), *report);

  const opc::OpcPackage before = p.package;
  // The first signature left an origin relationship on the package root, and that is what the
  // second attempt is refused for.
  EXPECT_EQ(sign_failure(p), "digital signature creation failed: unsigned package contains a "
                             "digital-signature relationship from /");
  // Equal bytes show two things: the refused attempt left the package as it was, and saving the
  // same presentation twice gives the same output.
  EXPECT_EQ(*presentation_to_bytes(p), *bytes);
}

TEST(Signing, AnEditAfterSigningMarksAndBreaksTheSignature) {
  Presentation p = signed_deck_presentation();
  // The edit is made on a copy and reaches p through the commit, which is where the signature
  // state and the marker are updated.
  Presentation staged = p;
  staged.slides.mut()[1].slide.edit().common.name = "changed";
  ASSERT_TRUE(commit_staged_edit(p, std::move(staged)));
  EXPECT_TRUE(p.signatures_broken);
  // The marker is already in the package after the commit, without waiting for a save.
  EXPECT_EQ(signature_markers(p.package), 1u);
  auto reports = verify_presentation_signatures(p);
  ASSERT_TRUE(reports);
  const auto& issues = reports->at(0).issues;
  // One edit gives two issues: the slide whose content no longer matches, and the marker
  // relationship, which was added after signing and so is not covered.
  ASSERT_EQ(issues.size(), 2u) << opc::signature_issues_text(issues);
  const auto* changed = std::get_if<opc::SignatureIssue::ChangedReference>(&issues[0].value);
  ASSERT_NE(changed, nullptr);
  // Index 1 in the slide list is slide2.xml. The URI goes on with the content type, so only its
  // beginning is compared.
  EXPECT_TRUE(changed->uri.starts_with("/ppt/slides/slide2.xml?ContentType="));
  const auto marker = opc::relationships_of_type(p.package.package_relationships.relationships,
                                                 rel_type::kInvalidatedSignature);
  // The marker's id is read from the package, since the commit assigned it. The source is the
  // package root, where the marker lives.
  EXPECT_EQ(issues[1], (opc::SignatureIssue{opc::SignatureIssue::UncoveredRelationship{"/", marker[0]->id}}));
}

TEST(Signing, FailuresComeInTheOrderOfTheChecks) {
  // Part names are checked before the material, the material before the
  // package's relationships.
  Presentation duplicate = signing_opened(testing::deck_package(1));
  // The two names differ only in case, and OPC part names are compared without regard to case, so
  // they count as one name given twice.
  opc::set_part_bytes(duplicate.package, "/ppt/extra.xml", std::string("<a/>"));
  duplicate.package.parts.insert_or_assign("/ppt/EXTRA.xml", opc::make_shared_bytes("<b/>"));
  // The empty key and certificate are a second fault in the same call. The name error must win,
  // which fixes the order of the two checks.
  EXPECT_TRUE(sign_failure(duplicate, "", "").starts_with("duplicate OPC part name: "));

  Presentation dangling = signing_opened(testing::deck_package(1));
  // Seen from the slide, the target resolves to /ppt/missing.xml, which is not in the deck.
  opc::add_relationship(opc::part_relationships_entry(dangling.package, "/ppt/slides/slide1.xml"),
                        "urn:custom", "../missing.xml");
  // The package has a dangling relationship too, but the empty material is reported first.
  EXPECT_EQ(sign_failure(dangling, "", ""),
            "invalid signing certificate: signing material must contain between 1 byte and 1 MiB");
  const std::string before = *presentation_to_bytes(dangling);
  // With valid material the same package gets as far as the relationship check. The bytes are
  // taken before and compared after, so this late failure must not leave half a signature behind.
  EXPECT_TRUE(sign_failure(dangling).starts_with(
      "digital signature creation failed: invalid relationship graph before signing: "
      "[MissingRelationshipTarget { source_part: \"/ppt/slides/slide1.xml\", "));
  EXPECT_EQ(*presentation_to_bytes(dangling), before);
}

TEST(Signing, Preconditions) {
  using opc::testing::kSlideType;
  struct Case {
    std::function<void(opc::OpcPackage&)> change;
    std::string expected;  // empty: passes
  };
  const std::string prefix = "digital signature creation failed: ";
  const Case cases[] = {
      {[](opc::OpcPackage&) {}, ""},
      // A hyperlink names no part, so there is nothing for it to miss.
      {[](opc::OpcPackage& p) {
         opc::add_external_relationship(opc::part_relationships_entry(p, "/ppt/slides/slide1.xml"),
                                        "urn:hyperlink", "https://example.com/");
       },
       ""},
      {[](opc::OpcPackage& p) {
         // The type of the relationship is enough for the refusal, and the message names the root
         // as its source.
         opc::add_relationship(p.package_relationships, opc::kSignatureOriginRelType, "x.sigs");
       },
       prefix + "unsigned package contains a digital-signature relationship from /"},
      {[](opc::OpcPackage& p) {
         // The target is an ordinary slide, so again the type decides, this time on the set of a
         // part, whose name appears in the message.
         opc::add_relationship(opc::part_relationships_entry(p, "/ppt/presentation.xml"), opc::kSignatureRelType,
                               "slides/slide1.xml");
       },
       prefix + "unsigned package contains a digital-signature relationship from /ppt/presentation.xml"},
      {[](opc::OpcPackage& p) {
         // Here the target is not the reason: the set belongs to /ppt/ghost.xml, which is not a
         // part of the package.
         opc::add_relationship(opc::part_relationships_entry(p, "/ppt/ghost.xml"), kSlideType, "slides/slide1.xml");
       },
       prefix + "relationship source is not an existing normalized package part: \"/ppt/ghost.xml\""},
      {[](opc::OpcPackage& p) {
         // The target resolves against the folder of the slide, so gone.xml is reported as
         // /ppt/slides/gone.xml.
         opc::add_relationship(opc::part_relationships_entry(p, "/ppt/slides/slide1.xml"), kSlideType, "gone.xml");
       },
       prefix + "invalid relationship graph before signing: [MissingRelationshipTarget { source_part: "
                "\"/ppt/slides/slide1.xml\", relationship_id: \"rId0\", target: \"/ppt/slides/gone.xml\" }]"},
      {[](opc::OpcPackage& p) {
         auto& set = *opc::part_relationships_mut(p, "/ppt/presentation.xml");
         // The copy shares its id, rId0, with the original, and the expected text lists the
         // problem twice for the pair.
         set.relationships.push_back(set.relationships[0]);
       },
       prefix + "invalid relationship graph before signing: [DuplicateRelationship { source_part: "
                "\"/ppt/presentation.xml\", relationship_id: \"rId0\" }, DuplicateRelationship { "
                "source_part: \"/ppt/presentation.xml\", relationship_id: \"rId0\" }]"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh package, so the damage of one does not carry over to the next.
    opc::OpcPackage package = opc::testing::small_package();
    c.change(package);
    auto checked = check_signing_preconditions(package);
    EXPECT_EQ(checked ? std::string() : checked.error().message(), c.expected);
  }
}

// A package whose only signature part holds `document`.
opc::OpcPackage deck_with_signature(std::string document) {
  opc::OpcPackage package = testing::signed_deck(2);
  // The origin of signed_deck already leads to sig1.xml, so replacing the bytes is enough to put
  // another document in its place.
  opc::set_part_bytes(package, "/_xmlsignatures/sig1.xml", std::move(document));
  return package;
}

TEST(Signing, OpeningDecidesTheSignatureState) {
  Presentation p = signed_deck_presentation();
  const opc::OpcPackage good = p.package;
  EXPECT_FALSE(signing_opened(good).signatures_broken);

  opc::OpcPackage changed = good;
  // One trailing space leaves the meaning of the XML alone but changes the bytes, and a part
  // without a transform chain is compared by its bytes.
  opc::set_part_bytes(changed, "/ppt/slides/slide1.xml", std::string(*opc::part_bytes(good, "/ppt/slides/slide1.xml")) + " ");
  const Presentation broken = signing_opened(changed);
  EXPECT_TRUE(broken.signatures_broken);
  // A save marks the package; verifying the content does not count that
  // marker against the signature.
  auto reports = verify_presentation_signatures(broken);
  ASSERT_TRUE(reports);
  ASSERT_EQ(reports->at(0).issues.size(), 1u) << opc::signature_issues_text(reports->at(0).issues);
  EXPECT_TRUE(std::holds_alternative<opc::SignatureIssue::ChangedReference>(reports->at(0).issues[0].value));
  // Coverage and validity are separate: the changed slide is still covered by a reference,
  // although its content no longer matches.
  EXPECT_TRUE(reports->at(0).coverage_complete);
  // The presentation is const here, so the marker is added to what is written out, and reopening
  // the saved bytes finds exactly one.
  auto saved = open_presentation_bytes(*presentation_to_bytes(broken));
  ASSERT_TRUE(saved);
  EXPECT_EQ(signature_markers(saved->package), 1u);

  // A part reference carrying a transform chain counts as broken.
  const std::string ds = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";
  std::string chained(*opc::part_bytes(good, "/_xmlsignatures/sig1.xml"));
  // The search stops before the content type query, and the assertion below keeps the insertion
  // from landing elsewhere if the reference is written differently.
  const size_t at = chained.find("<ds:Reference URI=\"/ppt/presentation.xml");
  ASSERT_NE(at, std::string::npos);
  // Inserting right after the end of the opening tag makes the chain the first child of the
  // reference, where XML signatures expect the transforms.
  chained.insert(chained.find('>', at) + 1,
                 "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"
                 "</ds:Transform></ds:Transforms>");
  opc::OpcPackage transformed = good;
  opc::set_part_bytes(transformed, "/_xmlsignatures/sig1.xml", chained);
  EXPECT_TRUE(signing_opened(transformed).signatures_broken);

  // Signatures the verifier cannot read fall back to the references: the
  // fixture's reference resolves, so they count as intact; a nesting far
  // past the limit neither crashes nor breaks them.
  EXPECT_FALSE(signing_opened(testing::signed_deck(2)).signatures_broken);
  std::string deep = "<ds:Signature " + ds + ">";
  // The elements are never closed, so the document is both malformed and a million levels deep. A
  // reader that recursed once per level could run out of stack here.
  for (int i = 0; i < 1000000; ++i) deep += "<a>";
  EXPECT_FALSE(signing_opened(deck_with_signature(deep)).signatures_broken);
  // The fallback can also find a signature broken: this document has no signature value to verify,
  // but its reference names a part that is not in the deck.
  EXPECT_TRUE(signing_opened(deck_with_signature(
                         "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                         "<Reference URI=\"/ppt/gone.xml\"/></SignedInfo></Signature>"))
                  .signatures_broken);
}

}  // namespace
}  // namespace quarn::core
