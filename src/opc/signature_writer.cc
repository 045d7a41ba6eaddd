// The three documents are written by hand from fixed templates: their
// bytes are digested and signed as they stand.
#include "opc/signature_writer.hh"

#include <chrono>
#include <cstdio>
#include <limits>

#include "opc/ascii_case.hh"
#include "opc/base64.hh"
#include "opc/exclusive_c14n.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_manifest.hh"
#include "opc/signature_xml.hh"
#include "xml/error.hh"

namespace quarn::opc {
namespace {

// The trailing slash matters: signature_target cuts exactly this prefix off, so what remains has
// no leading slash.
constexpr std::string_view kSignatureFolderSlash = "/_xmlsignatures/";
// The Id here is what the Reference URI in kSignedInfoOpen points to, so the two must change
// together. Both prefixes are declared on this element itself because the object is first
// canonicalised alone, before the outer ds:Signature exists. Exclusive canonicalisation renders
// only the prefixes in use, so the nested copy gives the same bytes.
constexpr std::string_view kObjectOpen =
    "<ds:Object xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
    "xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/digital-signature\" "
    "Id=\"idPackageObject\"><ds:Manifest>";
// Target names the Id in kSignatureOpen, and the Format text describes the shape that
// signature_time_text produces.
constexpr std::string_view kObjectMiddle =
    "</ds:Manifest><ds:SignatureProperties><ds:SignatureProperty Id=\"idSignatureTime\" "
    "Target=\"#idPackageSignature\"><mdssi:SignatureTime><mdssi:Format>YYYY-MM-DDThh:mm:ssTZD"
    "</mdssi:Format><mdssi:Value>";
constexpr std::string_view kObjectClose =
    "</mdssi:Value></mdssi:SignatureTime></ds:SignatureProperty></ds:SignatureProperties>"
    "</ds:Object>";
// The algorithms named here must match what write_package_signature does: exclusive
// canonicalisation through canonical_form for both inputs, sha256 for the object digest and
// sign_sha256 for the value. A change on one side alone gives signatures that do not verify.
constexpr std::string_view kSignedInfoOpen =
    "<ds:SignedInfo xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:CanonicalizationMethod "
    "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></ds:CanonicalizationMethod>"
    "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\">"
    "</ds:SignatureMethod><ds:Reference URI=\"#idPackageObject\"><ds:Transforms><ds:Transform "
    "Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"></ds:Transform></ds:Transforms>"
    "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>"
    "<ds:DigestValue>";
constexpr std::string_view kSignedInfoClose = "</ds:DigestValue></ds:Reference></ds:SignedInfo>";
constexpr std::string_view kSignatureOpen =
    "<?xml version=\"1.0\"?><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" "
    "xmlns:mdssi=\"http://schemas.openxmlformats.org/package/2006/digital-signature\" "
    "Id=\"idPackageSignature\">";

OpcError signature_writer_creation_failed(std::string message) {
  return OpcError(OpcError::SignatureCreationFailed{std::move(message)});
}

// Whether a part, a relationship source or an override already uses the name.
bool name_taken(const OpcPackage& package, std::string_view name) {
  if (resolve_part_data_key(package, name) != nullptr) return true;
  if (resolve_part_rels_key(package, name) != nullptr) return true;
  auto [first, last] = package.content_types->overrides.matches(name);
  return first != last;
}

// The number between prefix and suffix of a lower-cased name: decimal
// digits after an optional "+", not zero, within 64 bits.
std::optional<uint64_t> name_number(std::string_view folded, std::string_view prefix,
                                    std::string_view suffix) {
  // The length test comes first so that prefix and suffix cannot overlap in a short name, which
  // would make the unsigned length in the substr below wrap round.
  if (folded.size() < prefix.size() + suffix.size() || !folded.starts_with(prefix) ||
      !folded.ends_with(suffix)) {
    return std::nullopt;
  }
  // With prefix "/_xmlsignatures/sig" and suffix ".xml", the name "/_xmlsignatures/sig12.xml"
  // leaves "12".
  std::string_view digits = folded.substr(prefix.size(), folded.size() - prefix.size() - suffix.size());
  auto value = xml::parse_integer<uint64_t>(digits);
  if (!value || *value == 0) return std::nullopt;
  return *value;
}

// The signature part's name as a relationship of the origin names it.
std::expected<std::string, OpcError> signature_target(std::string_view signature_name) {
  // A relative target resolves against the folder of the origin part, so
  // "/_xmlsignatures/sig1.xml" becomes "sig1.xml". A name outside that folder cannot be shortened
  // this way and fails.
  if (!signature_name.starts_with(kSignatureFolderSlash)) {
    return std::unexpected(signature_writer_creation_failed("signature part is outside its origin"));
  }
  return std::string(signature_name.substr(kSignatureFolderSlash.size()));
}

// Parses one of our own documents and gives its canonical form.
std::expected<std::string, OpcError> canonical_form(std::string_view text) {
  // Digest and signature input go through the same reader and canonical writer as any parsed
  // signature part, so text that is not well formed comes back as an error here instead of being
  // signed.
  auto parsed = parse_signature_xml(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return canonicalize_element(*parsed);
}

}  // namespace

std::expected<std::string, OpcError> allocate_signature_part_name(const OpcPackage& package,
                                                                  std::string_view stem,
                                                                  std::string_view extension) {
  // Only the comparison is lower-cased; the candidates below keep the stem and extension as the
  // caller spelled them.
  const std::string prefix = std::string(kSignatureFolderSlash) + ascii_lowercase(stem);
  const std::string suffix = "." + ascii_lowercase(extension);
  uint64_t largest = 0;
  auto scan = [&](std::string_view name) {
    if (auto n = name_number(ascii_lowercase(name), prefix, suffix); n && *n > largest) largest = *n;
  };
  // These are the same three places name_taken looks in: a name may exist only as an override or
  // as the source of a relationship set, without any part behind it.
  for (const auto& [name, bytes] : package.parts) scan(name);
  for (const auto& [name, set] : package.part_relationship_sets) scan(name);
  for (const auto& [name, type] : package.content_types->overrides) scan(name);

  constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();
  // With no numbered name yet, largest is 0 and the first try is 1; with sig1 and sig7 present it
  // is 8, so gaps are not filled. At the 64-bit maximum, adding one would give 0, so the search
  // starts again from 1.
  const uint64_t first = largest == kLast ? 1 : largest + 1;
  const std::string stem_prefix = std::string(kSignatureFolderSlash) + std::string(stem);
  const std::string stem_suffix = "." + std::string(extension);
  uint64_t n = first;
  do {
    std::string candidate = stem_prefix + std::to_string(n) + stem_suffix;
    // One above the largest is normally free, but after a restart from 1 the low numbers may be in
    // use, so each candidate is still checked.
    if (!name_taken(package, candidate)) return candidate;
    // Zero is skipped on wrapping, and coming back to the first number means that every number has
    // been tried.
    n = n == kLast ? 1 : n + 1;
  } while (n != first);
  return std::unexpected(signature_writer_creation_failed("no free " + std::string(stem) + " part name"));
}

std::expected<std::string, OpcError> origin_part_for_signing(const OpcPackage& package) {
  if (!name_taken(package, kSignatureOriginPartName)) return std::string(kSignatureOriginPartName);
  return allocate_signature_part_name(package, "origin", "sigs");
}

std::expected<std::string, OpcError> signature_time_text(int64_t unix_seconds) {
  if (unix_seconds < 0) return std::unexpected(signature_writer_creation_failed("second time provided was later than self"));
  const std::chrono::sys_seconds instant{std::chrono::seconds(unix_seconds)};
  // Splits the instant into a calendar day and the rest of that day: 90061 seconds is day 1 with
  // 3661 seconds left, giving 1970-01-02T01:01:01Z.
  const auto days = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss time{instant - days};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                unsigned(date.day()));
  std::string out = text;
  std::snprintf(text, sizeof text, "T%02d:%02d:%02dZ", int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()));
  out += text;
  return out;
}

std::expected<std::string, OpcError> signature_time_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return signature_time_text(std::chrono::floor<std::chrono::seconds>(now).count());
}

std::expected<std::string, OpcError> write_package_signature(OpcPackage& package,
                                                             const SigningIdentity& identity,
                                                             DigestCache& digests) {
  // Both names are settled before the first change, so a failure to find one leaves the package as
  // it was.
  auto origin = origin_part_for_signing(package);
  if (!origin) return origin;
  auto signature_name = allocate_signature_part_name(package, "sig", "xml");
  if (!signature_name) return signature_name;

  // The origin is an empty part; it exists to carry the relationship that leads to the signature.
  set_part_bytes(package, *origin, std::string());
  set_override_content_type(package.content_types, *origin, kSignatureOriginContentType);
  // The signature part gets its type before its bytes exist. The manifest is built in between, and
  // the content types should by then be in their final state.
  set_override_content_type(package.content_types, *signature_name, kSignatureContentType);
  // Dropping the leading slash makes the target relative to the package root:
  // "_xmlsignatures/origin.sigs".
  add_relationship(package.package_relationships, kSignatureOriginRelType,
                   std::string_view(*origin).substr(1));
  auto target = signature_target(*signature_name);
  if (!target) return std::unexpected(std::move(target.error()));
  add_relationship(part_relationships_entry(package, *origin), kSignatureRelType, *target);
  // The origin's relationship part is signed with the content types: it
  // takes its type now, not when the commit would give it one afterwards.
  settle_content_types(package, {}, std::span<const std::string>(&*origin, 1));

  // This has to follow all the linking above, because the manifest records digests of the package
  // as it stands; changing signed content afterwards would make them wrong.
  auto manifest = build_signature_manifest(package, digests);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  auto time = signature_time_now();
  if (!time) return std::unexpected(std::move(time.error()));

  std::string object;
  object.reserve(kObjectOpen.size() + manifest->size() + 512);
  object += kObjectOpen;
  object += *manifest;
  object += kObjectMiddle;
  object += *time;
  object += kObjectClose;
  auto object_c14n = canonical_form(object);
  if (!object_c14n) return std::unexpected(std::move(object_c14n.error()));

  std::string signed_info = std::string(kSignedInfoOpen);
  // The digest is taken over the canonical object, while the part below carries the object as
  // written; a verifier canonicalises it again and arrives at the same bytes.
  signed_info += encode_base64(digest_bytes(sha256(*object_c14n)));
  signed_info += kSignedInfoClose;
  auto signed_c14n = canonical_form(signed_info);
  if (!signed_c14n) return std::unexpected(std::move(signed_c14n.error()));
  // The signature covers only ds:SignedInfo. The object is covered through its digest in there,
  // and the package parts through the manifest in the object.
  auto value = identity.key_pair.sign_sha256(*signed_c14n);
  if (!value) return std::unexpected(signature_writer_creation_failed("RSA-SHA256 signing failed"));

  std::string part = std::string(kSignatureOpen);
  part.reserve(part.size() + signed_info.size() + object.size() + 4096);
  // XML-DSig fixes this order of children: SignedInfo, SignatureValue, KeyInfo, then Object. The
  // strings that were canonicalised are inserted unchanged; editing either one here would break
  // the signature.
  part += signed_info;
  part += "<ds:SignatureValue>";
  part += encode_base64(*value);
  part += "</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>";
  part += encode_base64(identity.certificate_der);
  part += "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>";
  part += object;
  part += "</ds:Signature>";
  set_part_bytes(package, *signature_name, std::move(part));
  return std::move(*signature_name);
}

}  // namespace quarn::opc
