// The reference texts are written by hand, not through the XML writer: they
// are digested and signed as they stand, so every byte is fixed here.
#include "opc/signature_manifest.hh"

#include <algorithm>
#include <vector>

#include "opc/base64.hh"
#include "opc/relationship_transform.hh"
#include "opc/signature_references.hh"
#include "xml/error.hh"

namespace quarn::opc {
namespace {

OpcError creation_failed(std::string message) {
  return OpcError(OpcError::SignatureCreationFailed{std::move(message)});
}

// The URI is escaped here, but `transforms` is appended as it stands, so the caller passes
// finished markup, or an empty view for a reference without transforms. Empty elements get a start
// and an end tag because that is how canonical XML spells them.
void write_digest_reference(std::string& out, std::string_view uri, const Sha256Digest& digest,
                            std::string_view transforms) {
  out += "<ds:Reference URI=\"";
  c14n_escape_into(uri, out);
  out += "\">";
  out += transforms;
  out += "<ds:DigestMethod Algorithm=\"";
  out += kSha256DigestUri;
  out += "\"></ds:DigestMethod><ds:DigestValue>";
  out += encode_base64(digest_bytes(digest));
  out += "</ds:DigestValue></ds:Reference>";
}

// The relationships part that holds a source's relationships.
std::string relationships_part_name(std::string_view source) {
  if (source == "/") return "/_rels/.rels";
  const size_t slash = source.rfind('/');
  // For "/word/document.xml" the last slash is at 5, which gives "/word/" + "_rels/" +
  // "document.xml" + ".rels".
  return std::string(source.substr(0, slash + 1)) + "_rels/" +
         std::string(source.substr(slash + 1)) + ".rels";
}

// Appends one reference for the relationships of `source`, or nothing when no ids remain after the
// filter. Signature and signature-origin relationships are left out, so adding them does not
// change what is signed.
std::expected<void, OpcError> relationship_reference(std::string& out, const OpcPackage& package,
                                                     std::string_view source,
                                                     const RelationshipList& relationships) {
  std::vector<std::string> ids;
  for (const Relationship& r : relationships) {
    if (r.rel_type != kSignatureOriginRelType && r.rel_type != kSignatureRelType) ids.push_back(r.id);
  }
  if (ids.empty()) return {};
  // The sorted ids drive both the transform and the RelationshipReference list below, so the
  // spelling does not depend on the order in which the package holds the relationships.
  std::ranges::sort(ids);
  CoveredRelationships covered;
  std::vector<SignatureIssue> issues;
  auto text = write_relationship_transform(package, source, relationships, ids, covered, issues);
  // No text means the transform could not be applied. The reasons gathered in `issues` become the
  // error message, while `covered` is needed just for the call and is dropped.
  if (!text) {
    return std::unexpected(creation_failed("cannot authenticate relationships for " +
                                           std::string(source) + ": " +
                                           signature_issues_text(issues)));
  }
  std::string transforms = "<ds:Transforms><ds:Transform Algorithm=\"";
  transforms += kRelationshipTransformUri;
  transforms += "\">";
  for (const std::string& id : ids) {
    transforms += "<mdssi:RelationshipReference SourceId=\"";
    c14n_escape_into(id, transforms);
    transforms += "\"></mdssi:RelationshipReference>";
  }
  // Canonicalisation comes second: check_reference_transforms accepts a relationship transform
  // alone or followed by one canonicalisation, and no other order.
  transforms += "</ds:Transform><ds:Transform Algorithm=\"";
  transforms += kExclusiveC14nUri;
  transforms += "\"></ds:Transform></ds:Transforms>";
  // The digest is taken over the text the transform produced, not over the stored bytes of a
  // relationships part.
  write_digest_reference(out,
                         percent_encode_part_uri(relationships_part_name(source), kRelationshipsContentType),
                         sha256(*text), transforms);
  return {};
}

}  // namespace

// Works byte by byte on the UTF-8 name: a space becomes "%20", "é" becomes "%C3%A9" and a literal
// "%" becomes "%25", so that percent_decode gets the name back. XML escaping is left to
// write_digest_reference.
std::string percent_encode_part_uri(std::string_view part_name, std::string_view content_type) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(part_name.size() + 13 + content_type.size());
  for (char c : part_name) {
    // The unsigned value keeps b >> 4 within 0 to 15; a negative char would index outside kHex.
    const uint8_t b = uint8_t(c);
    const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '/' || b == '_' || b == '~';
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  out += "?ContentType=";
  out += content_type;
  return out;
}

bool is_existing_normalized_part(const OpcPackage& package, std::string_view name) {
  return name.size() > 1 && is_normal_form(name) && resolve_part_data_key(package, name) != nullptr;
}

std::expected<std::string, OpcError> build_signature_manifest(const OpcPackage& package,
                                                              DigestCache& digests) {
  const std::set<std::string> exempt = signature_part_names(package);
  std::string out;
  auto types = package_content_types_xml(package);
  if (!types) return std::unexpected(std::move(types.error()));
  const Sha256Digest types_digest = sha256(*types);
  digests.remember_content_types(package, types_digest);
  // The brackets are percent-encoded by hand and there is no ContentType query. The checking side
  // cuts a URI at "?", so it reads this form and the part form alike.
  write_digest_reference(out, "/%5BContent_Types%5D.xml", types_digest, {});

  std::vector<std::pair<std::string_view, const SharedBytes*>> parts;
  for (const auto& [name, bytes] : package.parts) {
    // Names are folded before the lookup, so a signature part is left out whatever its letter
    // case. A signature cannot hold a digest of itself.
    if (!exempt.contains(folded_part_name(name))) parts.emplace_back(name, &bytes);
  }
  // Sorting by name fixes the output order, which must not hang on how the package's container
  // iterates. The views and pointers refer into `package`, which stays unchanged here.
  std::ranges::sort(parts, {}, [](const auto& p) { return p.first; });
  for (const auto& [name, bytes] : parts) {
    auto type = content_type_of(*package.content_types, name);
    if (!type) return std::unexpected(creation_failed("signed part has no content type: " + std::string(name)));
    write_digest_reference(out, percent_encode_part_uri(name, *type), digests.part(*bytes), {});
  }

  if (auto done = relationship_reference(out, package, "/", package.package_relationships.relationships);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  std::vector<std::pair<std::string_view, const RelationshipSet*>> sources;
  for (const auto& [source, set] : package.part_relationship_sets) sources.emplace_back(source, &*set);
  std::ranges::sort(sources, {}, [](const auto& s) { return s.first; });
  for (const auto& [source, set] : sources) {
    // This is checked before the filter in relationship_reference, so a bad source name fails the
    // manifest even if its relationships would all be left out.
    if (!is_existing_normalized_part(package, source)) {
      return std::unexpected(creation_failed(
          "relationship source is not an existing normalized package part: " + xml::debug_quoted(source)));
    }
    if (auto done = relationship_reference(out, package, source, set->relationships); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return out;
}

}  // namespace quarn::opc
