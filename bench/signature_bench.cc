// Signing and verifying on a 500-slide deck built as the core bench builds
// it: sign, to_bytes, reopening the signed deck against the unsigned one,
// and verify_signatures; then two forged signatures: a manifest naming one
// 8 MiB part through 10,000 URI spellings, and a signature part nested a
// million levels deep, which must verify, and open, quickly.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/native/core/deck_fixture.hh"
#include "../tests/native/opc/signing_fixture.hh"
#include "core/build.hh"
#include "core/open.hh"
#include "core/signing.hh"
#include "opc/base64.hh"
#include "opc/exclusive_c14n.hh"
#include "opc/package_writer.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_verify.hh"
#include "opc/signature_writer.hh"

namespace {

using Clock = std::chrono::steady_clock;
using quarn::core::Presentation;
namespace opc = quarn::opc;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of five runs of `work`, in milliseconds; false from `work` stops.
template <class Work>
double median_ms(Work work) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    // A steady clock gives no negative durations, so -1 cannot be mistaken for a time and callers
    // need only test for less than zero.
    if (!work()) return -1;
    runs.push_back(ms_since(start));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Always returns false, so that a measured lambda can report its error and stop the series in a
// single return statement.
bool fail(const char* what, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", what, message.c_str());
  return false;
}

// Put on the object and on SignedInfo as well as on the enclosing signature, because both are
// first parsed and canonicalized on their own. Exclusive canonicalization then gives the same
// bytes for the fragment as for the element inside the whole signature, so the digests agree.
const std::string kDs = "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"";

// A package holding one 8 MiB part and a signature whose object's manifest
// names that part through `spellings` different URIs.
opc::OpcPackage forged_many_uris(int spellings) {
  opc::OpcPackage package;
  std::string big(8u << 20, '\0');
  // Each byte follows from its index alone, so the part is the same in every run: index 0 gives 0
  // and index 1 gives 158. The multiplication binds tighter than the shift.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 2654435761u >> 24);
  // The digest has to be taken here, since the next statement moves the bytes into the package and
  // leaves big unspecified.
  const std::string digest = opc::encode_base64(opc::digest_bytes(opc::sha256(big)));
  opc::set_part_bytes(package, "/big.bin", std::move(big));
  opc::add_default_content_type(package.content_types, "bin", "application/octet-stream");
  opc::set_part_bytes(package, "/_xmlsignatures/origin.sigs", std::string());
  opc::add_relationship(package.package_relationships, opc::kSignatureOriginRelType,
                        "_xmlsignatures/origin.sigs");
  // The signature hangs on a chain of two relationships, from the package to the origin part and
  // from there to sig1.xml, whose target is relative to the origin's folder.
  opc::add_relationship(opc::part_relationships_entry(package, "/_xmlsignatures/origin.sigs"),
                        opc::kSignatureRelType, "sig1.xml");
  std::string object = "<ds:Object " + kDs + " Id=\"o\"><ds:Manifest>";
  // The references differ only in the number at the end of the query, x0, x1 and so on. All carry
  // the part's true digest, so none of them gives the verifier a mismatch to stop at.
  for (int i = 0; i < spellings; ++i) {
    object += "<ds:Reference URI=\"/big.bin?ContentType=x" + std::to_string(i) +
              "\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
              "<ds:DigestValue>" + digest + "</ds:DigestValue></ds:Reference>";
  }
  object += "</ds:Manifest></ds:Object>";
  // The signature is built from the inside out: the object's digest goes into SignedInfo, and
  // SignedInfo is then signed. Changing the object after this point would make the digest stale.
  const std::string object_digest = opc::encode_base64(
      opc::digest_bytes(opc::sha256(opc::canonicalize_element(*opc::parse_signature_xml(object)))));
  const std::string signed_info =
      "<ds:SignedInfo " + kDs + "><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/"
      "xml-exc-c14n#\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#"
      "rsa-sha256\"/><ds:Reference URI=\"#o\"><ds:Transforms><ds:Transform Algorithm=\"http://"
      "www.w3.org/2001/10/xml-exc-c14n#\"/></ds:Transforms><ds:DigestMethod Algorithm=\"http://"
      "www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>" + object_digest +
      "</ds:DigestValue></ds:Reference></ds:SignedInfo>";
  // What is signed is the canonical form of SignedInfo, not its text. The key must also belong to
  // the certificate embedded below, or the validity that run_forgeries asks for would not be
  // reached.
  const std::string value = *opc::testing::identity().key_pair.sign_sha256(
      opc::canonicalize_element(*opc::parse_signature_xml(signed_info)));
  // The signed_info and object strings go in exactly as they were digested and signed.
  opc::set_part_bytes(package, "/_xmlsignatures/sig1.xml",
                      "<ds:Signature " + kDs + ">" + signed_info + "<ds:SignatureValue>" +
                          opc::encode_base64(value) + "</ds:SignatureValue><ds:KeyInfo><ds:X509Data>"
                          "<ds:X509Certificate>" +
                          opc::encode_base64(opc::testing::rsa_signer().certificate_der) +
                          "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>" + object + "</ds:Signature>");
  return package;
}

int run(int slides) {
  // Both fixtures are requested before any clock starts, so whatever a first call costs is not
  // charged to signing.
  const auto& signer = opc::testing::rsa_signer();
  (void)opc::testing::identity();
  auto unsigned_bytes = opc::write_package_zip(quarn::core::testing::deck_package(slides));
  if (!unsigned_bytes) return 1;
  auto deck = quarn::core::open_presentation_bytes(*unsigned_bytes);
  if (!deck) return 1;

  // Each stage leaves the result of its last run in a variable outside its lambda, and the next
  // stage starts from it: signed deck, then bytes, then reopened deck. The stages therefore cannot
  // be reordered.
  Presentation signed_deck;
  const double sign_ms = median_ms([&] {
    // Signing changes the presentation it is given, so each run signs a fresh copy of the unsigned
    // deck. That copy is part of the measured time.
    Presentation p = *deck;
    auto report = quarn::core::sign_presentation(p, signer.key_der, signer.certificate_der);
    if (!report) return fail("sign", report.error().message());
    signed_deck = std::move(p);
    return true;
  });
  std::string signed_bytes;
  const double to_bytes_ms = median_ms([&] {
    auto bytes = quarn::core::presentation_to_bytes(signed_deck);
    if (!bytes) return fail("to_bytes", bytes.error().message());
    signed_bytes = std::move(*bytes);
    return true;
  });
  // The baseline for the factor printed with the signed deck's opening time.
  const double open_unsigned_ms = median_ms([&] {
    return bool(quarn::core::open_presentation_bytes(*unsigned_bytes));
  });
  Presentation reopened;
  const double open_signed_ms = median_ms([&] {
    auto p = quarn::core::open_presentation_bytes(signed_bytes);
    // Opening can succeed and still flag the signatures as broken, so success alone is not enough
    // here.
    if (!p || p->signatures_broken) return fail("reopen", "signed deck did not reopen intact");
    reopened = std::move(*p);
    return true;
  });
  const double verify_ms = median_ms([&] {
    auto reports = quarn::core::verify_presentation_signatures(reopened);
    if (!reports) return fail("verify", reports.error().message());
    return reports->size() == 1 && reports->at(0).cryptographically_valid &&
           reports->at(0).coverage_complete;
  });
  if (sign_ms < 0 || to_bytes_ms < 0 || open_unsigned_ms < 0 || open_signed_ms < 0 || verify_ms < 0) {
    return 1;
  }
  std::printf("%d slides (%.1f MiB): sign %.1f ms, to_bytes %.1f ms, open unsigned %.1f ms, "
              "open signed %.1f ms (%.2fx), verify_signatures %.1f ms\n",
              slides, double(unsigned_bytes->size()) / (1 << 20), sign_ms, to_bytes_ms,
              open_unsigned_ms, open_signed_ms, open_signed_ms / open_unsigned_ms, verify_ms);
  return 0;
}

int run_forgeries() {
  const opc::OpcPackage many = forged_many_uris(10000);
  const double many_ms = median_ms([&] {
    auto reports = opc::verify_package_signatures(many);
    if (!reports) return fail("forged", reports.error().message());
    // Only cryptographic validity is required here, whereas run also asks for complete coverage.
    return reports->size() == 1 && reports->at(0).cryptographically_valid;
  });
  if (many_ms < 0) return 1;
  std::printf("forged manifest, one 8 MiB part through 10000 URIs: verify %.1f ms\n", many_ms);

  opc::OpcPackage deep = quarn::core::testing::deck_package(10);
  std::string nested = "<ds:Signature " + kDs + ">";
  // The elements are opened and never closed, which makes about 3 MB of text that is not
  // well-formed XML.
  for (int i = 0; i < 1000000; ++i) nested += "<a>";
  opc::set_part_bytes(deep, "/_xmlsignatures/origin.sigs", std::string());
  opc::add_default_content_type(deep.content_types, "sigs", "application/x");
  opc::add_relationship(deep.package_relationships, opc::kSignatureOriginRelType, "_xmlsignatures/origin.sigs");
  opc::add_relationship(opc::part_relationships_entry(deep, "/_xmlsignatures/origin.sigs"),
                        opc::kSignatureRelType, "sig1.xml");
  opc::set_part_bytes(deep, "/_xmlsignatures/sig1.xml", nested);
  auto deep_bytes = opc::write_package_zip(deep);
  if (!deep_bytes) return 1;
  // The deck must still open although its signature part cannot be parsed to the end; a refusal
  // would give -1 and end the bench with status 1.
  const double deep_ms = median_ms([&] { return bool(quarn::core::open_presentation_bytes(*deep_bytes)); });
  if (deep_ms < 0) return 1;
  std::printf("signature part nested 1000000 deep: open %.1f ms\n", deep_ms);
  return 0;
}

}  // namespace

// Optional argument: the deck size (500).
int main(int argc, char** argv) {
  const int slides = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  // The forged signatures are only measured once the ordinary round trip has succeeded.
  if (run(slides) != 0) return 1;
  return run_forgeries();
}
