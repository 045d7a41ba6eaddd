// Signing and verifying packages in memory: the signature part writer and
// its names, the manifest, references and their transform chains,
// coverage, and the verifier's discovery, order and refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "opc/base64.hh"
#include "opc/exclusive_c14n.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_manifest.hh"
#include "opc/signature_verify.hh"
#include "opc/signature_writer.hh"
#include "signing_fixture.hh"

namespace quarn::opc {
namespace {

using namespace testing;

const std::string kDsNs = "http://www.w3.org/2000/09/xmldsig#";
const std::string kSignatureDsDecl = "xmlns:ds=\"" + kDsNs + "\"";
// Needed wherever a hand-made signature uses RelationshipReference or RelationshipsGroupReference,
// since the fragments that write those elements use the mdssi prefix without declaring it.
const std::string kMdssiDecl =
    "xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/digital-signature\"";

// Runs the verifier where a report is expected. A refusal is recorded as a test failure and gives
// an empty list, so callers check the size with ASSERT_EQ before they index into it.
std::vector<SignatureReport> verified(const OpcPackage& package) {
  auto reports = verify_package_signatures(package);
  EXPECT_TRUE(reports) << reports.error().message();
  return reports ? *reports : std::vector<SignatureReport>{};
}

// The reverse of `verified`: returns the refusal's text. An unexpected success gives an empty
// string, which also fails the caller's comparison with the message it wants.
std::string verify_failure(const OpcPackage& package) {
  auto reports = verify_package_signatures(package);
  EXPECT_FALSE(reports);
  return reports ? std::string() : reports.error().message();
}

// Reduces issues to their kind names in the order reported. With `with_coverage` false the
// "uncovered_" kinds are dropped, so a hand-made signature over one or two parts can be checked
// without listing everything else it leaves out. Kinds such as "missing_part" stay in either case.
std::vector<std::string> kinds(const std::vector<SignatureIssue>& issues, bool with_coverage = true) {
  std::vector<std::string> out;
  for (const SignatureIssue& issue : issues) {
    std::string kind(signature_issue_kind(issue));
    if (!with_coverage && kind.starts_with("uncovered_")) continue;
    out.push_back(kind);
  }
  return out;
}

// Works on its own copy of the package, so the caller's is untouched and several tests can each
// start from a freshly signed one. A failed signing is recorded but does not stop the test; the
// package is returned as it then stands.
OpcPackage signed_package(OpcPackage package = small_package()) {
  DigestCache digests;
  auto name = write_package_signature(package, identity(), digests);
  EXPECT_TRUE(name) << name.error().message();
  return package;
}

TEST(SignatureWriter, SigningAddsExactlyTheSignatureMachinery) {
  // Signing changes `package` in place, so this untouched copy supplies the part count and the
  // relationship ids from before.
  const OpcPackage before = small_package();
  OpcPackage package = before;
  DigestCache digests;
  auto name = write_package_signature(package, identity(), digests);
  ASSERT_TRUE(name) << name.error().message();
  EXPECT_EQ(*name, "/_xmlsignatures/sig1.xml");
  // The two new parts are the origin and the signature itself. The content type overrides and the
  // relationships that go with them are held outside `parts` and do not count here.
  EXPECT_EQ(package.parts.size(), before.parts.size() + 2);
  EXPECT_EQ(*part_bytes(package, "/_xmlsignatures/origin.sigs"), "");
  EXPECT_EQ(content_type_of(*package.content_types, "/_xmlsignatures/origin.sigs"), kSignatureOriginContentType);
  EXPECT_EQ(content_type_of(*package.content_types, "/_xmlsignatures/sig1.xml"), kSignatureContentType);
  // The main document's relationship must stay first with its id unchanged; the origin's is
  // appended behind it. The origin's own relationship is then relative to its folder, hence
  // "sig1.xml" without a path.
  const auto& root = package.package_relationships.relationships;
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[1].rel_type, kSignatureOriginRelType);
  EXPECT_EQ(root[1].target, "_xmlsignatures/origin.sigs");
  const RelationshipSet* origin = part_relationships(package, "/_xmlsignatures/origin.sigs");
  ASSERT_NE(origin, nullptr);
  ASSERT_EQ(origin->relationships.size(), 1u);
  EXPECT_EQ(origin->relationships[0].target, "sig1.xml");

  auto reports = verified(package);
  ASSERT_EQ(reports.size(), 1u);
  const SignatureReport& report = reports[0];
  EXPECT_TRUE(report.cryptographically_valid);
  EXPECT_TRUE(report.coverage_complete);
  EXPECT_TRUE(report.issues.empty()) << signature_issues_text(report.issues);
  // Byte order puts '[' (0x5B) before 'd' (0x64) and 'p', so the content types stream leads. The
  // origin and signature parts are absent from the list and yet coverage is complete: a signature
  // does not have to cover its own machinery.
  EXPECT_EQ(report.covered_parts, (std::vector<std::string>{"/[Content_Types].xml", "/docProps/core.xml",
                                                            "/ppt/presentation.xml", "/ppt/slides/slide1.xml"}));
  const std::string main_id = before.package_relationships.relationships[0].id;
  const std::string slide_id = part_relationships(before, "/ppt/presentation.xml")->relationships[0].id;
  // Pairs of source and relationship id, with "/" standing for the package itself. The origin
  // relationship that signing added under "/" is not among them.
  EXPECT_EQ(report.covered_relationships,
            (std::vector<std::pair<std::string, std::string>>{{"/", main_id},
                                                              {"/ppt/presentation.xml", slide_id}}));
  ASSERT_TRUE(report.signer);
  EXPECT_EQ(report.signer->subject, "CN=Test,O=Example,C=US");
  // The serial is printed byte by byte in hex. The leading 00 is kept: DER puts it before 8F,
  // whose top bit would otherwise make the number negative.
  EXPECT_EQ(report.signer->serial_number, "00:8F:1A");
  // The staged verification may reuse the manifest's digests: same result.
  auto cached = verify_package_signatures(package, &digests);
  ASSERT_TRUE(cached);
  EXPECT_EQ(*cached, reports);
}

// The writer emits text that is already in exclusive canonical form, so the bytes it digests and
// signs are the very bytes in the part. If it wrote a shortcut such as an empty-element tag inside
// the signed elements, the raw slice and the canonical form compared here would differ.
TEST(SignatureWriter, TheSignaturePartIsItsOwnCanonicalTemplate) {
  const OpcPackage package = signed_package();
  const std::string part(*part_bytes(package, "/_xmlsignatures/sig1.xml"));
  EXPECT_TRUE(part.starts_with("<?xml version=\"1.0\"?><ds:Signature "));
  EXPECT_EQ(part.find('\n'), std::string::npos);
  auto root = parse_signature_xml(part);
  ASSERT_TRUE(root);
  const SignatureElement* signed_info = *required_dsig_child(root->children, "SignedInfo");
  // Cuts SignedInfo out of the raw part, end tag included: "</ds:SignedInfo>" is 16 characters
  // long. The slice can equal the canonical form only if SignedInfo declares the ds prefix itself,
  // because canonicalizing it as the top element writes that declaration on it.
  const std::string written = part.substr(part.find("<ds:SignedInfo"),
                                          part.find("</ds:SignedInfo>") + 16 - part.find("<ds:SignedInfo"));
  EXPECT_EQ(canonicalize_element(*signed_info), written);
  const SignatureElement* object = *required_dsig_child(root->children, "Object");
  const std::string object_text = part.substr(part.find("<ds:Object"));
  // What the signed info digests is the object's canonical form.
  EXPECT_NE(written.find(encode_base64(digest_bytes(sha256(canonicalize_element(*object))))),
            std::string::npos);
  const SignatureElement* value = *required_dsig_child(root->children, "SignatureValue");
  std::string value_text;
  text_content(*value, value_text);
  // A 2048-bit RSA signature has 256 bytes, which base64 turns into 86 groups of 4, or 344
  // characters. The exact count also shows that the writer puts no line breaks or spaces into the
  // value.
  EXPECT_EQ(value_text.size(), 344u);
  EXPECT_NE(object_text.find("<mdssi:Format>YYYY-MM-DDThh:mm:ssTZD</mdssi:Format><mdssi:Value>"),
            std::string::npos);
}

// Pins how free names are chosen for the signature and its origin when some are already taken,
// whether by a stored part or only by a content type override.
TEST(SignatureWriter, NameAllocation) {
  struct Case {
    std::vector<std::string> parts;
    std::vector<std::string> overrides;
    std::string signature;
    std::string origin;
  };
  // The next number is one above the highest in use: sig7 gives sig8, whatever its case. "sig.xml"
  // and "sigx.xml" carry no number and are passed over, sig0 leads to sig1, and "sig+4" counts as
  // 4 and leads to sig5. The largest 64-bit number has no successor, and there the name is sig1
  // again. The origin keeps its plain name while that is free; when only that is taken it becomes
  // origin1, and with origin3 taken as well it becomes origin4.
  const Case cases[] = {
      {{}, {}, "/_xmlsignatures/sig1.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/sig7.xml"}, {}, "/_xmlsignatures/sig8.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/SIG7.XML"}, {}, "/_xmlsignatures/sig8.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/sig.xml", "/_xmlsignatures/sig0.xml", "/_xmlsignatures/sigx.xml"}, {},
       "/_xmlsignatures/sig1.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/sig+4.xml"}, {}, "/_xmlsignatures/sig5.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/sig18446744073709551615.xml"}, {}, "/_xmlsignatures/sig1.xml",
       "/_xmlsignatures/origin.sigs"},
      {{}, {"/_xmlsignatures/sig1.xml"}, "/_xmlsignatures/sig2.xml", "/_xmlsignatures/origin.sigs"},
      {{"/_xmlsignatures/origin.sigs"}, {}, "/_xmlsignatures/sig1.xml", "/_xmlsignatures/origin1.sigs"},
      {{}, {"/_XMLSIGNATURES/ORIGIN.SIGS", "/_xmlsignatures/origin3.sigs"}, "/_xmlsignatures/sig1.xml",
       "/_xmlsignatures/origin4.sigs"},
  };
  for (const Case& c : cases) {
    OpcPackage package = small_package();
    for (const std::string& part : c.parts) set_part_bytes(package, part, std::string("<x/>"));
    // Reserves the name in the content types without storing a part. An allocator that looked at
    // parts alone would hand this name out again, and the new part would collide with the existing
    // override.
    for (const std::string& name : c.overrides) set_override_content_type(package.content_types, name, "a/b");
    EXPECT_EQ(*allocate_signature_part_name(package, "sig", "xml"), c.signature);
    EXPECT_EQ(*origin_part_for_signing(package), c.origin);
  }
}

TEST(SignatureWriter, SigningTime) {
  // These are the ends of the accepted range: the epoch is the first second, and 253402300799 is
  // the last one whose year still has four digits. A time before the epoch is an error instead of
  // a wrapped date.
  EXPECT_EQ(*signature_time_text(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(*signature_time_text(1741064767), "2025-03-04T05:06:07Z");
  EXPECT_EQ(*signature_time_text(253402300799), "9999-12-31T23:59:59Z");
  EXPECT_EQ(signature_time_text(-1).error().message(),
            "digital signature creation failed: second time provided was later than self");
  // The current time cannot be compared with a fixed text, so only its length is:
  // "YYYY-MM-DDThh:mm:ssZ" has 20 characters, without fractions of a second.
  EXPECT_EQ(signature_time_now()->size(), 20u);
}

TEST(SignatureManifest, ReferencesInOrderAndSpelling) {
  OpcPackage package = small_package();
  // The name holds a space and a two-byte UTF-8 letter, which must appear as %20 and %C3%A9 in the
  // reference. The part is empty, so it also supplies the digest of no bytes looked for below.
  set_part_bytes(package, "/ppt/My Slide\xc3\xa9.xml", std::string());
  set_part_bytes(package, "/ppt/Z.xml", std::string("<z/>"));
  RelationshipSet& slide = part_relationships_entry(package, "/ppt/slides/slide1.xml");
  // Eleven relationships bring the ids up to two digits, where byte order and number order part
  // ways: "rId10" sorts before "rId2".
  for (int i = 0; i < 11; ++i) add_relationship(slide, kSlideType, "../presentation.xml");
  DigestCache digests;
  auto manifest = build_signature_manifest(package, digests);
  ASSERT_TRUE(manifest) << manifest.error().message();
  std::vector<std::string> uris;
  // Collects the references in document order. The loop steps past the 5 characters of `URI="` and
  // reads up to the closing quote; the next search starts inside that value, so the same match is
  // not found again.
  for (size_t at = 0; (at = manifest->find("URI=\"", at)) != std::string::npos;) {
    at += 5;
    uris.push_back(manifest->substr(at, manifest->find('"', at) - at));
  }
  const std::string rels = "?ContentType=application/vnd.openxmlformats-package.relationships+xml";
  // Parts come first in byte order, which puts "Z.xml" ahead of "presentation.xml", and the
  // relationship sets follow, each named by its .rels path. The content types stream is listed
  // without a ContentType query, and its brackets are percent-encoded.
  EXPECT_EQ(uris, (std::vector<std::string>{
                      "/%5BContent_Types%5D.xml",
                      "/docProps/core.xml?ContentType=application/xml",
                      "/ppt/My%20Slide%C3%A9.xml?ContentType=application/xml",
                      "/ppt/Z.xml?ContentType=application/xml",
                      "/ppt/presentation.xml?ContentType=application/main+xml",
                      "/ppt/slides/slide1.xml?ContentType=application/xml",
                      "/_rels/.rels" + rels,
                      "/ppt/_rels/presentation.xml.rels" + rels,
                      "/ppt/slides/_rels/slide1.xml.rels" + rels,
                  }));
  // Ids in byte order; equal bytes give equal digests, empty ones the
  // digest of nothing.
  EXPECT_LT(manifest->find("SourceId=\"rId10\""), manifest->find("SourceId=\"rId2\""));
  EXPECT_NE(manifest->find("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="), std::string::npos);

  // "bin" has neither a default nor an override. A part reference carries the part's content type,
  // so without one the build stops with an error and gives no partial manifest.
  OpcPackage typeless = small_package();
  set_part_bytes(typeless, "/ppt/data.bin", std::string("x"));
  EXPECT_EQ(build_signature_manifest(typeless, digests).error().message(),
            "digital signature creation failed: signed part has no content type: /ppt/data.bin");
  OpcPackage ghost = small_package();
  add_relationship(part_relationships_entry(ghost, "/ppt/ghost.xml"), kSlideType, "slides/slide1.xml");
  EXPECT_EQ(build_signature_manifest(ghost, digests).error().message(),
            "digital signature creation failed: relationship source is not an existing normalized "
            "package part: \"/ppt/ghost.xml\"");
  // The target "gone.xml" is resolved against the folder of its source, which gives
  // "/ppt/slides/gone.xml". No such part is stored, so signing is refused up front; otherwise the
  // new signature would fail its own verification.
  OpcPackage dangling = small_package();
  const std::string gone =
      add_relationship(part_relationships_entry(dangling, "/ppt/slides/slide1.xml"), kSlideType, "gone.xml");
  EXPECT_EQ(build_signature_manifest(dangling, digests).error().message(),
            "digital signature creation failed: cannot authenticate relationships for "
            "/ppt/slides/slide1.xml: [MissingRelationshipTarget { source_part: \"/ppt/slides/slide1.xml\", "
            "relationship_id: \"" + gone + "\", target: \"/ppt/slides/gone.xml\" }]");

  // A source whose only relationships are signature ones gets no reference.
  OpcPackage only_origin;
  // The origin part is deliberately not stored. Since the check below reads the finished manifest,
  // the build has to succeed: a signature relationship is left out before its target would matter.
  set_part_bytes(only_origin, "/a.xml", std::string());
  add_default_content_type(only_origin.content_types, "xml", "application/xml");
  add_relationship(only_origin.package_relationships, kSignatureOriginRelType, "_xmlsignatures/origin.sigs");
  EXPECT_EQ(build_signature_manifest(only_origin, digests)->find("_rels/.rels"), std::string::npos);
}

// ---- hand-made signatures ---------------------------------------------------

// Adds the origin part, the overrides and relationships of a signature part
// /_xmlsignatures/sig1.xml whose bytes the caller sets afterwards.
void prepare_signature_slot(OpcPackage& package, const std::string& name = "sig1.xml") {
  // The origin and its package relationship are added only once, so a second call, or a call on a
  // package already signed, adds just another signature under the same origin.
  if (!part_bytes(package, "/_xmlsignatures/origin.sigs")) {
    set_part_bytes(package, "/_xmlsignatures/origin.sigs", std::string());
    set_override_content_type(package.content_types, "/_xmlsignatures/origin.sigs", kSignatureOriginContentType);
    add_relationship(package.package_relationships, kSignatureOriginRelType, "_xmlsignatures/origin.sigs");
  }
  set_override_content_type(package.content_types, "/_xmlsignatures/" + name, kSignatureContentType);
  // `name` is both the end of the override's part name and a relationship target relative to the
  // origin's folder. Until the caller stores bytes under it, the relationship points at nothing.
  add_relationship(part_relationships_entry(package, "/_xmlsignatures/origin.sigs"), kSignatureRelType, name);
}

// Digests `bytes` exactly as given and applies no transform itself. With a transform chain the
// caller must pass the output the chain should give; passing anything else is how the tables
// produce a changed reference. `uri` and `transforms` go in unescaped, so malformed ones reach the
// verifier as written.
std::string reference(const std::string& uri, std::string_view bytes, const std::string& transforms = "") {
  return "<ds:Reference URI=\"" + uri + "\">" + transforms +
         "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>" +
         encode_base64(digest_bytes(sha256(bytes))) + "</ds:DigestValue></ds:Reference>";
}

const std::string kC14nTransform =
    "<ds:Transforms><ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/></ds:Transforms>";

// Selects relationships by id and, unless `c14n` is false, canonicalizes the result. Ids are
// written in the order given and repeats are kept, which is what the duplicate SourceId case
// relies on.
std::string relationship_transform(const std::vector<std::string>& ids, bool c14n = true) {
  std::string out = "<ds:Transforms><ds:Transform Algorithm=\"http://schemas.openxmlformats.org/package/2006/"
                    "RelationshipTransform\">";
  for (const std::string& id : ids) out += "<mdssi:RelationshipReference SourceId=\"" + id + "\"/>";
  out += "</ds:Transform>";
  if (c14n) out += "<ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>";
  return out + "</ds:Transforms>";
}

// A signature document over `references`, signed by `signer`, with
// `object` (elements in the ds namespace) after the key info.
std::string signature_document(const std::string& references, const std::string& object = "",
                               const TestSigner& signer = rsa_signer(),
                               const std::string& c14n = "http://www.w3.org/2001/10/xml-exc-c14n#") {
  // The prefixes are declared on SignedInfo itself as well as on the outer Signature, so that this
  // fragment can be parsed alone. `c14n` changes only the algorithm named here; the value below is
  // made over the exclusive canonical form whatever it says.
  const std::string signed_info = "<ds:SignedInfo " + kSignatureDsDecl + " " + kMdssiDecl +
                                  "><ds:CanonicalizationMethod Algorithm=\"" + c14n +
                                  "\"/><ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/"
                                  "xmldsig-more#rsa-sha256\"/>" +
                                  references + "</ds:SignedInfo>";
  auto parsed = parse_signature_xml(signed_info);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message());
  // The value is always made with the key of `identity()`, while `signer` only picks the
  // certificate embedded below. The default certificate matches that key; passing another signer
  // therefore gives a well-formed document whose value does not verify.
  const std::string value = *identity().key_pair.sign_sha256(canonicalize_element(*parsed));
  // The signature value is broken up with line ends and spaces at its start, after 100 characters
  // and at its end, so each accepted case also shows that whitespace in the base64 text is
  // ignored. `object` stands outside SignedInfo and is covered only if a reference digests it.
  return "<ds:Signature " + kSignatureDsDecl + " " + kMdssiDecl + ">" + signed_info + "<ds:SignatureValue>\r\n  " +
         encode_base64(value).insert(100, "\r\n  ") + "\r\n</ds:SignatureValue><ds:KeyInfo><ds:X509Data>"
         "<ds:X509Certificate>" + encode_base64(signer.certificate_der) +
         "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>" + object + "</ds:Signature>";
}

// Gives the content types as they stand at the call. A digest of them holds only if the
// signature's overrides were set beforehand, which is why the slot is prepared before this is
// used.
std::string content_types_of(const OpcPackage& package) { return *package_content_types_xml(package); }

TEST(SignatureReferences, Table) {
  OpcPackage base = small_package();
  const std::string slide_id = part_relationships(base, "/ppt/presentation.xml")->relationships[0].id;
  const std::string external = add_external_relationship(part_relationships_entry(base, "/ppt/presentation.xml"),
                            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                            "https://example.com/");
  prepare_signature_slot(base);
  const std::string presentation(*part_bytes(base, "/ppt/presentation.xml"));
  const std::string object_body = "<ds:Manifest>" + reference("/ppt/slides/slide1.xml", "<s/>") + "</ds:Manifest>";
  const std::string object = "<ds:Object Id=\"obj\">" + object_body + "</ds:Object>";
  // The form the verifier must digest for `object`: the ds declaration moves onto Object, ahead of
  // its Id, the empty DigestMethod becomes a start and end tag, and the unused mdssi prefix is not
  // written.
  const std::string object_c14n =
      "<ds:Object xmlns:ds=\"" + kDsNs + "\" Id=\"obj\"><ds:Manifest><ds:Reference URI=\"/ppt/slides/slide1.xml\">"
      "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod><ds:DigestValue>" +
      encode_base64(digest_bytes(sha256("<s/>"))) + "</ds:DigestValue></ds:Reference></ds:Manifest></ds:Object>";
  const std::string rel_transform = relationship_transform({slide_id});
  // The transform's expected output for one external relationship. Attributes stand in name order
  // (Id, Target, TargetMode, Type), and the element has an explicit end tag, as canonical form
  // demands.
  const std::string hyperlink_c14n =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"" +
      external + "\" Target=\"https://example.com/\" TargetMode=\"External\" Type=\"http://schemas."
      "openxmlformats.org/officeDocument/2006/relationships/hyperlink\"></Relationship></Relationships>";
  const std::string unsupported = "unsupported digital signature ";
  const std::string invalid = "invalid digital signature XML: ";
  struct Case {
    std::string references;
    std::string object;
    std::string expected;  // an error text, or "issues:" and the kinds
  };
  // A query after the path and a difference in case still lead to the same part. Repeats are
  // judged by the reference's spelling: "/ppt/present%61tion.xml" decodes to the same part as the
  // plain name but raises no duplicate, while "/ppt/gone.xml" written twice is reported once as
  // missing and once as a duplicate.
  const Case cases[] = {
      {reference("/%5BContent_Types%5D.xml", content_types_of(base)), "", "issues:"},
      {reference("/ppt/presentation.xml?ContentType=any/thing", presentation), "", "issues:"},
      {reference("/PPT/Presentation.XML", presentation), "", "issues:"},
      {reference("/ppt/presentation.xml", presentation, kC14nTransform), "",
       unsupported + "part transform chain: /ppt/presentation.xml"},
      {reference("#obj", object_c14n), object, unsupported + "same-document transform chain: #obj"},
      {reference("#obj", object_c14n, kC14nTransform), object, "issues:"},
      {reference("/_rels/.rels", "", kC14nTransform), "", unsupported + "relationship transform chain: /_rels/.rels"},
      // The relationships of a part without any (one removed since the
      // signing): missing, with or without the relationship transform.
      {reference("/ppt/_rels/notes.xml.rels", "", rel_transform), "", "issues:missing_part"},
      {reference("/ppt/_rels/notes.xml.rels", ""), "", "issues:missing_part"},
      {reference("/ppt/gone.xml", "") + reference("/ppt/gone.xml", ""), "",
       "issues:missing_part,duplicate_reference"},
      {reference("/ppt/presentation.xml", presentation) + reference("/ppt/present%61tion.xml", presentation),
       "", "issues:"},
      {reference("/ppt/presentation.xml", "other bytes"), "", "issues:changed_reference"},
      // A hyperlink is digested as written, with its mode.
      {reference("/ppt/_rels/presentation.xml.rels", hyperlink_c14n, relationship_transform({external})), "",
       "issues:"},
      {reference("/ppt/_rels/presentation.xml.rels", "", relationship_transform({external})), "",
       "issues:changed_reference"},
      {reference("/ppt/_rels/presentation.xml.rels", "", relationship_transform({"rId7"}, false)), "",
       "issues:missing_relationship"},
      {reference("#obj", object_c14n, kC14nTransform), "<ds:Object xml:id=\"obj\" ID=\"obj\"/>",
       invalid + "missing same-document reference #obj"},
      {reference("#obj", object_c14n, kC14nTransform), object + "<ds:Object Id=\"obj\"/>",
       invalid + "duplicate same-document Id obj"},
      // One manifest reached twice is read once; a changed object leaves its
      // manifest unread.
      {reference("#obj", object_c14n, kC14nTransform) + reference("#man", "", kC14nTransform), 
       "<ds:Object Id=\"obj\"><ds:Manifest Id=\"man\">" + reference("/ppt/slides/slide1.xml", "<s/>") +
           "</ds:Manifest></ds:Object>",
       "issues:changed_reference,changed_reference"},
      {reference("#obj", "stale", kC14nTransform), object, "issues:changed_reference"},
      {"<ds:Reference><ds:DigestMethod/></ds:Reference>", "", invalid + "Reference has no URI"},
      {"<ds:Reference URI=\"/x\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
       "<ds:DigestValue/></ds:Reference>",
       "", unsupported + "digest method: http://www.w3.org/2000/09/xmldsig#sha1"},
      {"<ds:Reference URI=\"/x\"><ds:DigestValue/></ds:Reference>", "",
       invalid + "missing {http://www.w3.org/2000/09/xmldsig#}DigestMethod"},
      {reference("/x", "", "<ds:Transforms><ds:Transform/></ds:Transforms>"), "", invalid + "Transform has no Algorithm"},
      {reference("/x", "", "<ds:Transforms><ds:Transform Algorithm=\"urn:t\"/></ds:Transforms>"), "",
       unsupported + "transform: urn:t"},
      {reference("/_rels/.rels", "", "<ds:Transforms><ds:Transform Algorithm=\"http://schemas.openxmlformats.org/"
                                     "package/2006/RelationshipTransform\"><mdssi:RelationshipsGroupReference "
                                     "SourceType=\"t\"/></ds:Transform></ds:Transforms>"),
       "", unsupported + "relationship transform child: mdssi:RelationshipsGroupReference"},
      {reference("/_rels/.rels", "", relationship_transform({"rIdX", "rIdX"})), "",
       invalid + "duplicate relationship SourceId rIdX"},
      {reference("http://example.com/x", ""), "", invalid + "non-package reference URI http://example.com/x"},
      {reference("/a%zz", ""), "", invalid + "invalid percent escape in /a%zz"},
      {reference("/a%ff", ""), "", invalid + "reference URI is not UTF-8"},
  };
  // Each row gets a fresh copy of `base`, signed over exactly its own references. The signature
  // value is therefore right in each row, and what differs between them comes from the references
  // and objects alone.
  for (const Case& c : cases) {
    OpcPackage package = base;
    set_part_bytes(package, "/_xmlsignatures/sig1.xml", signature_document(c.references, c.object));
    auto reports = verify_package_signatures(package);
    // Two outcomes are kept apart. A reference that is malformed or uses an unsupported method
    // makes the whole call fail with an error, while one that is readable but does not match gives
    // a report with issues.
    if (!c.expected.starts_with("issues:")) {
      ASSERT_FALSE(reports) << c.references;
      EXPECT_EQ(reports.error().message(), c.expected) << c.references;
      continue;
    }
    ASSERT_TRUE(reports) << c.references << ": " << reports.error().message();
    std::string got = "issues:";
    // "issues:" is 7 characters long, so a comma is added only from the second kind on, as in
    // "issues:missing_part,duplicate_reference".
    for (const std::string& kind : kinds(reports->at(0).issues, false)) got += (got.size() > 7 ? "," : "") + kind;
    EXPECT_EQ(got, c.expected) << c.references;
    // Any issue left after dropping the coverage ones must clear the flag. These signatures leave
    // much of the package uncovered, which alone does not make them invalid.
    EXPECT_EQ(reports->at(0).cryptographically_valid, c.expected == "issues:") << c.references;
  }
}

TEST(SignatureCoverage, GapsInOrder) {
  OpcPackage package = signed_package();
  // The new slides get their type from the existing "xml" default, so the content types stream
  // keeps its signed digest. A new override would change that stream and add a changed reference
  // to the gaps expected here.
  set_part_bytes(package, "/ppt/slides/slide2.xml", std::string("<s/>"));
  set_part_bytes(package, "/ppt/slides/slide10.xml", std::string("<s/>"));
  const std::string added = add_relationship(part_relationships_entry(package, "/ppt/presentation.xml"),
                                             kSlideType, "slides/slide2.xml");
  const std::string link = add_external_relationship(
      part_relationships_entry(package, "/ppt/slides/slide1.xml"), "urn:hyperlink", "https://example.com/");
  // An orphan under the signature folder is not exempt.
  set_part_bytes(package, "/_xmlsignatures/sig5.xml", std::string("<x/>"));
  auto reports = verified(package);
  ASSERT_EQ(reports.size(), 2u);
  const SignatureReport& report = reports[0];
  // Uncovered parts come first, in byte order: '_' sorts before 'p', and "slide10" before
  // "slide2". Relationships follow by source. The ones just added do not disturb the signed
  // digests, because a relationship transform digests only the ids it lists.
  EXPECT_EQ(report.issues, (std::vector<SignatureIssue>{
                               {SignatureIssue::UncoveredPart{"/_xmlsignatures/sig5.xml"}},
                               {SignatureIssue::UncoveredPart{"/ppt/slides/slide10.xml"}},
                               {SignatureIssue::UncoveredPart{"/ppt/slides/slide2.xml"}},
                               {SignatureIssue::UncoveredRelationship{"/ppt/presentation.xml", added}},
                               {SignatureIssue::UncoveredRelationship{"/ppt/slides/slide1.xml", link}},
                           }));
  EXPECT_TRUE(report.cryptographically_valid);
  EXPECT_FALSE(report.coverage_complete);
  // The orphan shows up twice: as an uncovered part in the real signature's report, and with a
  // report of its own, which names no signer and has both flags false.
  EXPECT_EQ(reports[1].signature_part, "/_xmlsignatures/sig5.xml");
  EXPECT_EQ(signature_issues_text(reports[1].issues),
            "[OrphanSignaturePart { part_name: \"/_xmlsignatures/sig5.xml\" }]");
  EXPECT_FALSE(reports[1].signer);
  EXPECT_FALSE(reports[1].cryptographically_valid || reports[1].coverage_complete);

  // Only the content-types stream left out: one issue, first.
  OpcPackage partial = small_package();
  prepare_signature_slot(partial);
  std::string references;
  for (const char* name : {"/docProps/core.xml", "/ppt/presentation.xml", "/ppt/slides/slide1.xml"}) {
    references += reference(name, *part_bytes(partial, name));
  }
  // `write_relationship_transform` fills these two as it goes. Only its returned text matters
  // here, since the verifier works out coverage afresh.
  CoveredRelationships covered;
  std::vector<SignatureIssue> none;
  // Both names refer into `partial` instead of copying, so they are taken after the slot has added
  // its relationships. Index 0 is still the main document's, with the origin's behind it.
  const auto& root = partial.package_relationships.relationships;
  const auto& main = part_relationships(partial, "/ppt/presentation.xml")->relationships;
  // The package relationships without the origin's, and the main part's.
  const std::vector<std::string> root_ids{root[0].id};
  const std::vector<std::string> main_ids{main[0].id};
  // The same ids go into the digested text and into the transform that names them. If the two
  // lists differed, the verifier would rebuild other bytes and report a changed reference.
  references += reference("/_rels/.rels",
                          *write_relationship_transform(partial, "/", root, root_ids, covered, none),
                          relationship_transform(root_ids));
  references += reference(
      "/ppt/_rels/presentation.xml.rels",
      *write_relationship_transform(partial, "/ppt/presentation.xml", main, main_ids, covered, none),
      relationship_transform(main_ids));
  set_part_bytes(partial, "/_xmlsignatures/sig1.xml", signature_document(references));
  auto only = verified(partial);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].issues, (std::vector<SignatureIssue>{{SignatureIssue::UncoveredPart{"/[Content_Types].xml"}}}));
  EXPECT_TRUE(only[0].cryptographically_valid);
}

TEST(SignatureVerify, DiscoveryAndOrder) {
  // An unsigned package is not an error; it simply has no reports.
  EXPECT_TRUE(verified(small_package()).empty());

  OpcPackage orphans = small_package();
  // Found by name whatever its case and reported in its stored spelling. The bytes are not XML and
  // still cause no error, so an orphan is reported without being parsed. The unreferenced origin
  // part stored next gets no report of its own.
  set_part_bytes(orphans, "/_XMLSignatures/Sig2.XML", std::string("not even XML"));
  set_part_bytes(orphans, "/_xmlsignatures/origin.sigs", std::string());
  auto found = verified(orphans);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].signature_part, "/_XMLSignatures/Sig2.XML");
  EXPECT_EQ(kinds(found[0].issues), std::vector<std::string>{"orphan_signature_part"});

  // Two signatures come out by name in byte order; a relationship whose
  // target differs in case reports the stored spelling.
  OpcPackage two = signed_package();
  const std::string copy(*part_bytes(two, "/_xmlsignatures/sig1.xml"));
  // The relationship and override say "SIG10.xml" while the bytes are stored as "sig10.xml", so
  // the lookup must ignore case. The reports then sort sig1 before sig10, because '.' (0x2E) is
  // below '0' (0x30).
  prepare_signature_slot(two, "SIG10.xml");
  set_part_bytes(two, "/_xmlsignatures/sig10.xml", copy);
  auto both = verified(two);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].signature_part, "/_xmlsignatures/sig1.xml");
  EXPECT_EQ(both[1].signature_part, "/_xmlsignatures/sig10.xml");

  OpcPackage twice = signed_package();
  // A second relationship to the same origin, this time with an absolute target. Following both
  // reaches sig1.xml twice, which is refused outright; the signature is not reported twice.
  add_relationship(twice.package_relationships, kSignatureOriginRelType, "/_xmlsignatures/origin.sigs");
  EXPECT_EQ(verify_failure(twice), "invalid digital signature XML: duplicate signature target /_xmlsignatures/sig1.xml");
}

TEST(SignatureVerify, SignatureFaults) {
  OpcPackage base = small_package();
  prepare_signature_slot(base);
  const std::string presentation(*part_bytes(base, "/ppt/presentation.xml"));
  const std::string good_reference = reference("/ppt/presentation.xml", presentation);
  struct Case {
    std::string document;
    std::string expected;  // an error text, or "mismatch"
  };
  const std::string invalid = "invalid digital signature XML: ";
  std::string no_certificate = signature_document(good_reference);
  // Removes KeyInfo whole; its end tag has 13 characters. It lies outside SignedInfo, so the
  // signature value is unaffected and the missing certificate is the only fault.
  no_certificate.erase(no_certificate.find("<ds:KeyInfo>"),
                       no_certificate.find("</ds:KeyInfo>") + 13 - no_certificate.find("<ds:KeyInfo>"));
  // The insertion point is just past the 20 characters of the start tag, so extra base64 text
  // stands ahead of the real certificate and the content no longer reads as one.
  std::string broken_certificate = signature_document(good_reference);
  broken_certificate.insert(broken_certificate.find("<ds:X509Certificate>") + 20, "MAMCAQE=");
  // A certificate with a different RSA key is a finding within a report, because the check could
  // be run and failed. An elliptic curve key, an unsupported canonicalization or a missing element
  // means it cannot be run, and the call returns an error.
  const Case cases[] = {
      {signature_document(good_reference), "ok"},
      {signature_document(good_reference, "", other_rsa_signer()), "mismatch"},
      {signature_document(good_reference, "", weak_rsa_signer()), "mismatch"},
      {signature_document(good_reference, "", ec_signer()),
       "unsupported digital signature key algorithm: 1.2.840.10045.2.1"},
      {signature_document(good_reference, "", rsa_signer(), "http://www.w3.org/TR/2001/REC-xml-c14n-20010315"),
       "unsupported digital signature canonicalization: http://www.w3.org/TR/2001/REC-xml-c14n-20010315"},
      {"<Signature/>", invalid + "expected {http://www.w3.org/2000/09/xmldsig#}Signature, found Signature"},
      {"<ds:Signature " + kSignatureDsDecl + "/>", invalid + "missing {http://www.w3.org/2000/09/xmldsig#}SignedInfo"},
      {no_certificate, invalid + "missing X509Certificate"},
      {broken_certificate, invalid + "invalid X509Certificate: "},
      {"<ds:Signature", "XML error"},
  };
  for (const Case& c : cases) {
    OpcPackage package = base;
    set_part_bytes(package, "/_xmlsignatures/sig1.xml", c.document);
    auto reports = verify_package_signatures(package);
    if (c.expected == "ok" || c.expected == "mismatch") {
      ASSERT_TRUE(reports) << reports.error().message();
      const SignatureReport& report = reports->at(0);
      // The document refers to a single part, so gaps in coverage are certain and are filtered
      // out; what remains is the verdict on the signature itself.
      const auto relevant = kinds(report.issues, false);
      EXPECT_EQ(relevant, c.expected == "ok" ? std::vector<std::string>{}
                                             : std::vector<std::string>{"signature_value_mismatch"});
      EXPECT_EQ(report.cryptographically_valid, c.expected == "ok");
      continue;
    }
    ASSERT_FALSE(reports);
    // Only the start of the message is compared, since for a broken certificate or broken XML the
    // rest is detail that the expected text leaves open.
    EXPECT_TRUE(reports.error().message().starts_with(c.expected)) << reports.error().message();
  }
}

TEST(SignatureIssues, PrintedFormAndFlags) {
  // One issue for each shape of the printed form: a field whose quote must be escaped, an issue
  // without fields that prints as its bare name, and one with several fields in order.
  const std::vector<SignatureIssue> issues{
      {SignatureIssue::MissingPart{"/a\"b"}},
      {SignatureIssue::SignatureValueMismatch{}},
      {SignatureIssue::MissingRelationshipTarget{"/", "rId1", "/x.xml"}},
  };
  EXPECT_EQ(signature_issues_text(issues),
            "[MissingPart { uri: \"/a\\\"b\" }, SignatureValueMismatch, MissingRelationshipTarget { "
            "source_part: \"/\", relationship_id: \"rId1\", target: \"/x.xml\" }]");
  // Coverage asks what a signature reaches, not whether it matches. A wrong signature value or a
  // changed reference therefore leaves it complete and counts against cryptographic validity
  // instead, while a missing part breaks it.
  EXPECT_TRUE(coverage_is_complete({}));
  EXPECT_TRUE(coverage_is_complete({{SignatureIssue::SignatureValueMismatch{}},
                                    {SignatureIssue::ChangedReference{"u", "a", "b"}}}));
  EXPECT_FALSE(coverage_is_complete({{SignatureIssue::MissingPart{"u"}}}));
}

}  // namespace
}  // namespace quarn::opc
