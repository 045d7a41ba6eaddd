/*
 * Reads the ds:Reference elements of a signature, recomputes the digest of what they point at and
 * records the outcome in a ReferenceState shared by the whole run. process_signature_references
 * starts with the references of SignedInfo and goes on to manifests found through same-document
 * references whose digest matched. A reference passes through parse_reference, then
 * check_reference_transforms, which picks the target and digests it, then check_reference_digest.
 * Malformed or unsupported input comes back as an error and stops the run; missing or changed data
 * becomes an issue and the run goes on.
 */
#include "opc/signature_references.hh"

#include <unordered_map>
#include <unordered_set>

#include "opc/ascii_case.hh"
#include "opc/base64.hh"
#include "opc/exclusive_c14n.hh"
#include "xml/error.hh"

namespace quarn::opc {
namespace {

using Unsupported = OpcError::UnsupportedSignatureAlgorithm;

OpcError unsupported(const char* kind, std::string algorithm) {
  return OpcError(Unsupported{kind, std::move(algorithm)});
}

// The elements of a signature document by their Id attribute, built once
// per signature so that any number of same-document references costs one
// walk of the document.
class IdIndex {
 public:
  explicit IdIndex(const SignatureElement& root) : root_(root) {}

  // The single element with the Id; none and several are errors.
  std::expected<const SignatureElement*, OpcError> find(const std::string& id) {
    // The walk waits for the first lookup, so a signature without same-document references does
    // not pay for it.
    if (!built_) {
      add(root_);
      built_ = true;
    }
    auto it = index_.find(id);
    if (it == index_.end()) {
      return std::unexpected(invalid_signature_xml("missing same-document reference #" + id));
    }
    // With two elements under one Id it would be unclear which one was signed, so the lookup fails
    // instead of picking one.
    if (it->second.count > 1) {
      return std::unexpected(invalid_signature_xml("duplicate same-document Id " + id));
    }
    return it->second.element;
  }

 private:
  struct Entry {
    const SignatureElement* element = nullptr;
    size_t count = 0;
  };
  // Recursion bounded by the reader's depth limit.
  void add(const SignatureElement& element) {
    if (const std::string* id = element.unqualified_attribute("Id")) {
      Entry& entry = index_[*id];
      // The first element is kept and later ones are just counted. A repeated Id therefore does no
      // harm until a reference names it.
      if (entry.count++ == 0) entry.element = &element;
    }
    for (const SignatureNode& child : element.children) {
      if (const SignatureElement* inner = child.element()) add(*inner);
    }
  }

  // Held by reference, and the index stores pointers into the same tree, so the tree must outlive
  // the index and stay unmodified.
  const SignatureElement& root_;
  bool built_ = false;
  std::unordered_map<std::string, Entry> index_;
};

// The element a "#" reference names; null for other URIs.
std::expected<const SignatureElement*, OpcError> resolve_same_document_reference(
    IdIndex& ids, const std::string& uri) {
  // An empty URI does not count as a same-document reference here; it goes on to the package path
  // check and is refused there. A bare "#" looks up the empty Id.
  if (!uri.starts_with('#')) return nullptr;
  return ids.find(uri.substr(1));
}

std::expected<std::string, OpcError> percent_decode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // Two characters must follow the "%": in "%41" i + 2 is 2, below the size 3, and the result is
    // 4 * 16 + 1 = 65, "A". A trailing "%4" has no room and is an error.
    const bool room = i + 2 < path.size();
    const int high = room ? hex_digit_value(path[i + 1]) : -1;
    const int low = room ? hex_digit_value(path[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return std::unexpected(invalid_signature_xml("invalid percent escape in " + std::string(path)));
    }
    out += char(high * 16 + low);
    i += 2;
  }
  // UTF-8 is checked once the whole path is decoded, because one character may be spread over
  // several escapes. Decoded output is not decoded again: "%2541" yields "%41".
  if (!xml::check_utf8(out)) return std::unexpected(invalid_signature_xml("reference URI is not UTF-8"));
  return out;
}

// The part whose relationships part `path` names ("/" for the package's),
// as written; nothing for a path of another form.
std::optional<std::string> relationship_source_name(std::string_view path) {
  if (ascii_iequal(path, "/_rels/.rels")) return std::string("/");
  // Lowercasing ASCII keeps the length, so an offset found in `folded` is valid in `path`, from
  // which the result is cut with its own spelling.
  const std::string folded = ascii_lowercase(path);
  const size_t at = folded.rfind("/_rels/");
  if (at == std::string::npos) return std::nullopt;
  // In "/word/_rels/document.xml.rels" the marker is at 5 and is 7 characters long, so the file
  // name starts at 12. Dropping ".rels" and putting "/word/" in front gives "/word/document.xml".
  std::string_view file = path.substr(at + 7);
  if (file.size() < 5 || !ascii_iends_with(file, ".rels")) return std::nullopt;
  file.remove_suffix(5);
  return std::string(path.substr(0, at + 1)) + std::string(file);
}

// The relationship source a decoded path names, as the package stores it:
// "/" for the package relationships, else the part whose relationships part
// the path is. Nothing when the path names no relationship set the package
// holds.
std::optional<std::string> relationship_source(const OpcPackage& package, std::string_view path) {
  auto source = relationship_source_name(path);
  // "/" needs no lookup because the package relationships are a direct member of the package.
  // Other names are replaced by the stored key, so that the later lookup and the coverage use the
  // package's own spelling.
  if (!source || *source == "/") return source;
  const std::string* stored = resolve_part_rels_key(package, *source);
  if (stored == nullptr) return std::nullopt;
  return *stored;
}

struct Checked {
  std::optional<Sha256Digest> digest;  // nothing: no data (the issue is noted)
  const SignatureElement* element = nullptr;  // a same-document target
};

// Decides what the URI points at, trying a same-document element, then a relationship set, then
// the content-types stream, then a part, and requires the transform chain that fits. An empty
// Checked means the reference fails with its issue already noted; an error means the signature
// cannot be processed.
std::expected<Checked, OpcError> check_reference_transforms(const OpcPackage& package,
                                                            IdIndex& ids,
                                                            const SignatureReference& reference,
                                                            ReferenceState& state,
                                                            DigestCache& digests) {
  const std::string& uri = reference.uri;
  auto target = resolve_same_document_reference(ids, uri);
  if (!target) return std::unexpected(std::move(target.error()));
  if (*target != nullptr) {
    // An element has to be turned into bytes before it can be digested, so exactly one
    // canonicalisation is required.
    if (reference.transforms.size() != 1 || reference.transforms[0].relationship) {
      return std::unexpected(unsupported("same-document transform chain", uri));
    }
    return Checked{sha256(canonicalize_element(**target)), *target};
  }
  // The query is cut off before decoding, so an encoded "%3F" stays part of the name. Without a
  // "?" find returns npos and the whole URI is kept.
  const std::string_view path = std::string_view(uri).substr(0, uri.find('?'));
  if (path.empty() || path[0] != '/') {
    return std::unexpected(invalid_signature_xml("non-package reference URI " + uri));
  }
  auto decoded = percent_decode(path);
  if (!decoded) return std::unexpected(std::move(decoded.error()));

  if (auto source = relationship_source(package, *decoded)) {
    const auto& chain = reference.transforms;
    // Accepted are a relationship transform alone, or one followed by canonicalisation. An empty
    // chain, a leading canonicalisation, two relationship transforms or three steps do not fit.
    const bool fits = !chain.empty() && chain.size() <= 2 && chain[0].relationship &&
                      (chain.size() == 1 || !chain[1].relationship);
    if (!fits) return std::unexpected(unsupported("relationship transform chain", uri));
    // The pointer is used without a null check, relying on relationship_source having returned
    // either "/" or a key the package holds a set under.
    const RelationshipSet* set = *source == "/" ? &package.package_relationships
                                                : part_relationships(package, *source);
    auto text = write_relationship_transform(package, *source, set->relationships,
                                             chain[0].source_ids, state.covered_relationships,
                                             state.issues);
    if (!text) return Checked{};
    return Checked{sha256(*text), nullptr};
  }

  // The relationships of a part gone since the signing: missing, as a part
  // gone is.
  if (!reference.transforms.empty() && reference.transforms[0].relationship &&
      relationship_source_name(*decoded)) {
    state.issues.push_back({SignatureIssue::MissingPart{uri}});
    return Checked{};
  }
  // Parts and the content-types stream are digested as plain bytes, so a transform on them is
  // refused. build_signature_manifest writes none for them.
  if (!reference.transforms.empty()) return std::unexpected(unsupported("part transform chain", uri));
  if (ascii_iequal(*decoded, kContentTypesPartName)) {
    auto digest = digests.content_types(package);
    if (!digest) return std::unexpected(std::move(digest.error()));
    // Recorded under the constant's spelling whatever the letter case of the URI, so the coverage
    // has one name for the stream.
    state.covered_parts.emplace(kContentTypesPartName);
    return Checked{*digest, nullptr};
  }
  const std::string* stored = resolve_part_data_key(package, *decoded);
  if (stored == nullptr) {
    state.issues.push_back({SignatureIssue::MissingPart{uri}});
    return Checked{};
  }
  // Coverage records what the signature names, before the digest is compared. A changed part thus
  // counts as covered, and the mismatch shows through the issue and `references_ok`.
  state.covered_parts.insert(*stored);
  return Checked{digests.part(part_buffer(package, *stored)), nullptr};
}

bool check_reference_digest(const SignatureReference& reference,
                            const std::optional<Sha256Digest>& actual,
                            std::vector<SignatureIssue>& issues) {
  // No issue is added here, since the step that found no data has already noted one.
  if (!actual) return false;
  // Raw digest bytes are compared; base64 is produced just for the report of a mismatch.
  if (reference.digest_value == digest_bytes(*actual)) return true;
  issues.push_back({SignatureIssue::ChangedReference{
      reference.uri, encode_base64(reference.digest_value), encode_base64(digest_bytes(*actual))}});
  return false;
}

}  // namespace

// Needs a URI, a SHA-256 DigestMethod and a DigestValue, and turns the transforms into a list in
// document order. Whether that list suits the target is decided later by
// check_reference_transforms.
std::expected<SignatureReference, OpcError> parse_reference(const SignatureElement& element) {
  SignatureReference reference;
  const std::string* uri = element.unqualified_attribute("URI");
  if (uri == nullptr) return std::unexpected(invalid_signature_xml("Reference has no URI"));
  reference.uri = *uri;
  auto method = required_dsig_child(element.children, "DigestMethod");
  if (!method) return std::unexpected(std::move(method.error()));
  if (auto ok = require_algorithm(**method, "digest method", kSha256DigestUri); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto value = required_dsig_child(element.children, "DigestValue");
  if (!value) return std::unexpected(std::move(value.error()));
  auto digest = decode_base64_text(**value, "DigestValue");
  if (!digest) return std::unexpected(std::move(digest.error()));
  reference.digest_value = std::move(*digest);
  auto transforms = unique_dsig_child(element.children, "Transforms");
  if (!transforms) return std::unexpected(std::move(transforms.error()));
  if (*transforms == nullptr) return reference;
  for (const SignatureNode& child : (*transforms)->children) {
    const SignatureElement* transform = child.element();
    if (transform == nullptr || !transform->is_dsig("Transform")) continue;
    const std::string* algorithm = algorithm_attribute(*transform);
    if (algorithm == nullptr) return std::unexpected(invalid_signature_xml("Transform has no Algorithm"));
    if (*algorithm == kExclusiveC14nUri) {
      // A default ReferenceTransform has `relationship` false, which stands for exclusive
      // canonicalisation.
      reference.transforms.push_back({});
      continue;
    }
    if (*algorithm != kRelationshipTransformUri) return std::unexpected(unsupported("transform", *algorithm));
    ReferenceTransform relationships{true, {}};
    // The views point at attribute strings in the parsed tree, not at `source_ids`, whose strings
    // may move when that vector grows.
    std::unordered_set<std::string_view> listed;
    for (const SignatureNode& node : transform->children) {
      const SignatureElement* selector = node.element();
      if (selector == nullptr) continue;
      // Selection by id is the one supported kind. Ignoring another selector would digest a
      // different set of relationships than the signer chose, so it is an error.
      if (!selector->is(kPackageSignatureNamespace, "RelationshipReference")) {
        return std::unexpected(unsupported("relationship transform child", selector->qualified_name));
      }
      const std::string* id = selector->unqualified_attribute("SourceId");
      if (id == nullptr) {
        return std::unexpected(invalid_signature_xml("RelationshipReference has no SourceId"));
      }
      if (!listed.insert(*id).second) {
        return std::unexpected(invalid_signature_xml("duplicate relationship SourceId " + *id));
      }
      relationships.source_ids.push_back(*id);
    }
    reference.transforms.push_back(std::move(relationships));
  }
  return reference;
}

// Results build up in `state`, which should start fresh for each signature, because `seen_uris`
// and `references_ok` carry over. On an error the state is left partly filled.
std::expected<void, OpcError> process_signature_references(const OpcPackage& package,
                                                           const SignatureElement& root,
                                                           const SignatureElement& signed_info,
                                                           ReferenceState& state,
                                                           DigestCache& digests) {
  IdIndex ids(root);
  std::vector<const SignatureElement*> manifests;
  // One reference; a matching same-document reference queues the
  // manifests its element holds.
  auto step = [&](const SignatureElement& element) -> std::expected<void, OpcError> {
    auto reference = parse_reference(element);
    if (!reference) return std::unexpected(std::move(reference.error()));
    // URIs are compared as written, across SignedInfo and the manifests together. A repeat fails
    // the references and is not resolved again.
    if (!state.seen_uris.insert(reference->uri).second) {
      state.issues.push_back({SignatureIssue::DuplicateReference{reference->uri}});
      state.references_ok = false;
      return {};
    }
    auto checked = check_reference_transforms(package, ids, *reference, state, digests);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (!check_reference_digest(*reference, checked->digest, state.issues)) {
      state.references_ok = false;
      return {};
    }
    // Manifests are followed after the digest of the enclosing element has matched; before that
    // nothing ties their contents to SignedInfo. The target itself may be a manifest, so it is
    // queued apart from those inside it.
    if (const SignatureElement* target = checked->element) {
      if (target->is_dsig("Manifest")) manifests.push_back(target);
      collect_manifests(*target, manifests);
    }
    return {};
  };
  auto references_of = [&](const SignatureElement& parent) -> std::expected<void, OpcError> {
    for (const SignatureNode& child : parent.children) {
      const SignatureElement* element = child.element();
      if (element == nullptr || !element->is_dsig("Reference")) continue;
      if (auto done = step(*element); !done) return done;
    }
    return {};
  };
  if (auto done = references_of(signed_info); !done) return done;
  std::unordered_set<const SignatureElement*> visited;
  // The list grows while it is walked.
  for (size_t i = 0; i < manifests.size(); ++i) {
    const SignatureElement* manifest = manifests[i];
    // A manifest can be queued twice, through its own Id and through an element around it. A
    // second pass would report its references as duplicates.
    if (!visited.insert(manifest).second) continue;
    if (auto done = references_of(*manifest); !done) return done;
  }
  return {};
}

}  // namespace quarn::opc
