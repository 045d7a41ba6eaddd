/*
 * Finds a package's digital signatures, checks that their relationships form one sound structure,
 * and decides whether the signatures still hold. Callers first gather the relationship sets that
 * carry signature types, either by a full walk or by updating an earlier result, and the inventory
 * then checks only those sets and the package-level list. The marker writer and the
 * broken-signature decision both build on that inventory. The decision relies on cryptographic
 * verification first and reads the signature XML itself only when verification returns an error.
 * Apart from writing the marker, nothing here changes the package.
 */
#include "core/signature_inventory.hh"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "core/package_relations.hh"
#include "opc/ascii_case.hh"
#include "opc/part_name.hh"
#include "opc/signature_verify.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"

namespace quarn::core {
namespace {

using SignatureInventoryC = PresentationErrorCode;

PresentationError inventory_error(std::string message) {
  return PresentationError::mutation(SignatureInventoryC::kInvalidEmbeddedMutation, "inventory embedded content",
                                     std::move(message));
}
PresentationError resolve_error(std::string message) {
  return PresentationError::mutation(SignatureInventoryC::kInvalidEmbeddedMutation, "resolve embedded content",
                                     std::move(message));
}

bool has_type(const opc::RelationshipList& list, std::string_view type) {
  return opc::find_relationship_by_type(list, type) != nullptr;
}

constexpr std::string_view kXmlDsigNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kPackageSignatureNamespace =
    "http://schemas.openxmlformats.org/package/2006/digital-signature";

// One signed part as a signature names it: `part` is the decoded URI path with its leading slash
// and without the query. `source_ids` stays empty unless the reference lists single relationships,
// in which case only those ids matter.
struct SignatureReference {
  std::string part;
  std::vector<std::string> source_ids;
};

// Turns %XX escapes into bytes: "%41" gives 4 * 16 + 1 = 65, the letter A. An escape cut short, as
// in "%4", or one with a non-hex digit gives nothing rather than being kept literally.
std::optional<std::string> percent_decode(std::string_view uri) {
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      out += uri[i];
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    int h = opc::hex_digit_value(uri[i + 1]);
    int l = opc::hex_digit_value(uri[i + 2]);
    if (h < 0 || l < 0) return std::nullopt;
    out += char(h * 16 + l);
    i += 2;
  }
  // The check waits for the whole string because one character may span several escapes: "%C3%A9"
  // is a single letter, while "%C3" alone is not valid UTF-8.
  if (!xml::check_utf8(out)) return std::nullopt;
  return out;
}

// The package-part references of one signature part, or nothing when its
// inspection ends early (the part then counts as intact).
std::optional<std::vector<SignatureReference>> signature_references(std::string_view bytes) {
  xml::Reader reader(bytes);
  xml::NamespaceStack scopes;
  std::vector<SignatureReference> references;
  std::optional<SignatureReference> open;
  size_t open_depth = 0;
  for (;;) {
    auto event = reader.next();
    // A fault found late also drops the references collected so far, so a part is never judged by
    // half of its list.
    if (!event) return std::nullopt;
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      if (scopes.open_elements() == 0) return std::nullopt;
      // Compared before the pop, while the count still includes the element being closed. If
      // Reference was the third open element, open_depth is 3; a child's end tag is seen at 4 and
      // passes by, and the end tag at 3 completes the reference.
      if (open && scopes.open_elements() == open_depth) {
        references.push_back(std::move(*open));
        open.reset();
      }
      scopes.pop();
      continue;
    }
    if (event->kind != xml::EventKind::kStart && event->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag tag = event->tag();
    xml::NamespaceScope scope;
    if (event->kind == xml::EventKind::kStart) {
      auto pushed = scopes.push(tag, reader.version());
      if (!pushed) return std::nullopt;
      scope = **pushed;
    } else {
      // An empty element is not pushed, since nothing would pop it again. Its scope is only
      // derived, so its own namespace declarations count for its name and the depth stays that of
      // its parent.
      auto derived = scopes.derive(tag, reader.version());
      if (!derived) return std::nullopt;
      scope = std::move(*derived);
    }
    auto ns = xml::resolve_element_namespace(scope, tag.name());
    std::string_view local = xml::local_name(tag.name());
    if (ns == kXmlDsigNamespace && local == "Reference") {
      auto uri = scan_embedded_xml_attribute(tag, "URI", reader.version());
      if (!uri) return std::nullopt;
      // References without a URI, or to something inside the signature document such as "#id",
      // name no package part and are skipped without ending the inspection.
      if (!*uri || !(*uri)->starts_with('/')) continue;
      std::string_view cut = **uri;
      // "/a/b.xml?ContentType=x" becomes "/a/b.xml"; without a '?' the find yields npos and the
      // whole string stays. Cutting comes before decoding, so an escaped "%3F" remains part of the
      // name.
      cut = cut.substr(0, cut.find('?'));
      auto decoded = percent_decode(cut);
      if (!decoded) return std::nullopt;
      SignatureReference reference{std::move(*decoded), {}};
      // An empty Reference has no end tag to complete it, so it is stored at once, without source
      // ids.
      if (event->kind == xml::EventKind::kEmpty) {
        references.push_back(std::move(reference));
      } else {
        open = std::move(reference);
        // Taken after the push, so the count includes the Reference element itself, as the
        // comparison at its end tag expects.
        open_depth = scopes.open_elements();
      }
    } else if (event->kind == xml::EventKind::kEmpty && ns == kPackageSignatureNamespace &&
               local == "RelationshipReference" && open) {
      auto source = scan_embedded_xml_attribute(tag, "SourceId", reader.version());
      if (!source) return std::nullopt;
      if (*source) open->source_ids.push_back(std::move(**source));
    }
  }
  if (scopes.open_elements() != 0) return std::nullopt;
  return references;
}

// A structural test only: it asks whether the signed thing still exists, not whether its bytes are
// unchanged. The package-level relationships and the content types list are never reported as
// broken here.
bool reference_broken(const opc::OpcPackage& package, const SignatureReference& reference) {
  const std::string& name = reference.part;
  if (opc::ascii_iequal(name, "/_rels/.rels") || opc::ascii_iequal(name, "/[Content_Types].xml")) return false;
  std::string folded = opc::ascii_lowercase(name);
  size_t rels = folded.rfind("/_rels/");
  if (rels != std::string::npos && folded.ends_with(".rels")) {
    // Finds the part that owns a relationships part: "/ppt/slides/_rels/slide1.xml.rels" has rels
    // = 11, so the file is "slide1.xml.rels", less the 5 characters of ".rels", and the source is
    // "/ppt/slides/slide1.xml". Offsets found in the folded copy fit the original because ASCII
    // lowercasing keeps the length.
    std::string_view file = std::string_view(name).substr(rels + 7);
    file.remove_suffix(5);
    std::string source = std::string(name.substr(0, rels)) + "/" + std::string(file);
    const opc::RelationshipSet* set = opc::part_relationships(package, source);
    if (set == nullptr) return true;
    // Each signed id must occur exactly once; a missing id and a duplicated one both break the
    // reference. With no ids listed, the existence of the set is enough.
    for (const std::string& id : reference.source_ids) {
      size_t matches = 0;
      for (const auto& r : set->relationships) matches += r.id == id ? 1 : 0;
      if (matches != 1) return true;
    }
    return false;
  }
  return !opc::part_bytes(package, name);
}

}  // namespace

Result<void> check_duplicate_relationship_ids(std::string_view source_part,
                                              const opc::RelationshipList& relationships) {
  // Holds views of the ids instead of copies, so the list must stay unchanged during the loop. Ids
  // are compared exactly, case included.
  std::unordered_set<std::string_view> seen;
  for (const auto& r : relationships) {
    if (!seen.insert(r.id).second) {
      return std::unexpected(resolve_error(std::string(source_part) +
                                           ": duplicate relationship id " + r.id));
    }
  }
  return {};
}

// Checks the target as written before resolving it: no empty target, no control characters, and no
// ".." that climbs above the package root. External relationships are refused first.
Result<std::string> resolve_embedded_target(std::string_view source_part,
                                            const opc::Relationship& relationship) {
  if (auto internal = require_internal_relationship(source_part, relationship); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  auto unsafe = [&] {
    return resolve_error(std::string(source_part) + ": relationship " + relationship.id +
                         " has an unsafe internal target " + relationship.target);
  };
  const std::string& target = relationship.target;
  if (target.empty()) return std::unexpected(unsafe());
  // Read as unsigned so that UTF-8 bytes of 128 and above do not turn negative and fall under the
  // limit of 32.
  for (unsigned char c : target) {
    if (c < 32 || c == 127) return std::unexpected(unsafe());
  }
  size_t depth = 0;
  if (!target.starts_with('/')) {
    std::string_view source = source_part;
    while (source.starts_with('/')) source.remove_prefix(1);
    // Counts the folders above the source part: "ppt/slides/slide1.xml" has 3 segments and so
    // starts at depth 2, while "/" is stripped to nothing and starts at 0. An absolute target also
    // starts at 0.
    size_t segments = source.empty() ? 0 : 1;
    for (char c : source) segments += c == '/' ? 1 : 0;
    depth = segments > 0 ? segments - 1 : 0;
  }
  std::string_view rest = target;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment == "..") {
      // Tested at each step, not on the final sum: from the root, "../a" would end at depth 0 but
      // has already left the package. From depth 2, "../media/a.png" goes 1, 2, 3 and passes.
      if (depth == 0) return std::unexpected(unsafe());
      --depth;
    } else if (segment != "." && !segment.empty()) {
      ++depth;
    }
  }
  return opc::resolve_relationship_target(source_part, target);
}

Result<std::optional<std::string>> scan_embedded_xml_attribute(const xml::StartTag& tag,
                                                               std::string_view name,
                                                               xml::XmlVersion version) {
  xml::Attributes attributes(tag);
  std::string scratch;
  for (;;) {
    auto attribute = attributes.next();
    if (!attribute) {
      return std::unexpected(PresentationError::mutation(
          SignatureInventoryC::kInvalidEmbeddedMutation, "scan embedded XML", xml::to_string(attribute.error())));
    }
    // The end of the attribute list: the attribute is absent, which is a normal result and
    // distinct from the errors for a malformed tag or value.
    if (!*attribute) return std::optional<std::string>();
    if ((*attribute)->name != name) continue;
    auto value = xml::decode_attribute((*attribute)->raw_value, scratch, version);
    if (!value) {
      return std::unexpected(PresentationError::mutation(
          SignatureInventoryC::kInvalidEmbeddedMutation, "scan embedded XML", xml::to_string(value.error())));
    }
    // Copied into a string because the decoded view may point into `scratch`, which ends with this
    // call.
    return std::optional<std::string>(std::string(*value));
  }
}

namespace {

// Whether entries [from, to) of `list` hold a signature or signature
// origin relationship.
bool holds_signature_relationship(const opc::RelationshipList& list, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    const std::string& type = list[i].rel_type;
    if (type == rel_type::kSignature || type == rel_type::kSignatureOrigin) return true;
  }
  return false;
}

bool holds_signature_relationship(const opc::RelationshipList& list) {
  return holds_signature_relationship(list, 0, list.size());
}

}  // namespace

// Walks the part sets only; the package-level relationships are a separate list that the inventory
// checks itself.
SignatureSources signature_sources(const opc::OpcPackage& package) {
  SignatureSources sources;
  for (const auto& [source, set] : package.part_relationship_sets) {
    if (holds_signature_relationship(set->relationships)) sources.insert(source);
  }
  return sources;
}

SignatureSources signature_sources_after(const SignatureSources& known,
                                         const opc::OpcPackage& package,
                                         const std::vector<std::string>& changed,
                                         const opc::OpcPackage* before) {
  SignatureSources sources = known;
  for (const std::string& key : changed) {
    // Erasing first lets a changed set that is gone, or has lost its signature relationships, drop
    // out with no further step. `held` remembers whether it was a source before.
    const bool held = sources.erase(key) != 0;
    auto it = package.part_relationship_sets.find(key);
    if (it == package.part_relationship_sets.end()) continue;
    const opc::RelationshipList& now = it->second->relationships;
    std::size_t from = 0;
    std::size_t to = now.size();
    // The shortcut needs a set that held none before. If it was a source, the signature
    // relationship may sit in an unchanged end, so the full list is scanned.
    if (before != nullptr && !held) {
      // The entries it shares at either end with a list that held none
      // hold none.
      if (auto was = before->part_relationship_sets.find(key); was != before->part_relationship_sets.end()) {
        // With 12 entries now, 6 shared at the front and 4 at the back, only entries 6 and 7 are
        // scanned.
        const auto [front, back] = opc::RelationshipList::shared_ends(was->second->relationships, now);
        from = front;
        to = now.size() - back;
      }
    }
    if (holds_signature_relationship(now, from, to)) sources.insert(key);
  }
  return sources;
}

Result<std::optional<SignatureInventory>> inventory_embedded_content(
    const opc::OpcPackage& package) {
  return inventory_embedded_content(package, signature_sources(package));
}

Result<std::optional<SignatureInventory>> inventory_embedded_content(
    const opc::OpcPackage& package, const SignatureSources& sources) {
  const auto& root = package.package_relationships.relationships;
  if (auto unique = check_duplicate_relationship_ids("/", root); !unique) {
    return std::unexpected(std::move(unique.error()));
  }
  auto origins = opc::relationships_of_type(root, rel_type::kSignatureOrigin);
  // Signature relationships belong to the origin part; the package level may point only to that
  // origin and to the marker.
  if (has_type(root, rel_type::kSignature)) {
    return std::unexpected(inventory_error("/: digital-signature relationship is outside an origin part"));
  }
  if (origins.size() >= 2) {
    return std::unexpected(inventory_error("/: found " + std::to_string(origins.size()) +
                                           " digital-signature origins, expected at most one"));
  }
  auto markers = opc::relationships_of_type(root, rel_type::kInvalidatedSignature);
  if (markers.size() >= 2) {
    return std::unexpected(inventory_error("/: found " + std::to_string(markers.size()) +
                                           " package-signature invalidation markers, expected at most one"));
  }
  if (markers.size() == 1 && origins.empty()) {
    return std::unexpected(inventory_error("/: package-signature invalidation marker has no origin"));
  }
  // Sources known from an earlier package are looked up, never assumed.
  auto relationships_of = [&](const std::string& source) -> const opc::RelationshipList& {
    // The lambda returns a reference, so a source without a set needs an empty list that outlives
    // the call. Such a source then passes the checks below as holding nothing.
    static const opc::RelationshipList none;
    auto it = package.part_relationship_sets.find(source);
    return it == package.part_relationship_sets.end() ? none : it->second->relationships;
  };
  // An unsigned package still fails if one of its parts carries a signature relationship, since no
  // origin exists to own it.
  if (origins.empty()) {
    for (const std::string& source : sources) {
      const auto& list = relationships_of(source);
      if (holds_signature_relationship(list)) {
        return std::unexpected(inventory_error(source + ": misplaced digital-signature relationship"));
      }
    }
    return std::optional<SignatureInventory>();
  }
  auto origin = resolve_embedded_target("/", *origins[0]);
  if (!origin) return std::unexpected(std::move(origin.error()));
  if (markers.size() == 1) {
    auto marker = resolve_embedded_target("/", *markers[0]);
    if (!marker) return std::unexpected(std::move(marker.error()));
    // Both targets are compared after resolving, not as they are written in the relationships.
    if (*marker != *origin) {
      return std::unexpected(inventory_error("/: package-signature invalidation marker does not target " + *origin));
    }
  }
  for (const std::string& source : sources) {
    const auto& list = relationships_of(source);
    bool signature = has_type(list, rel_type::kSignature);
    bool has_origin = has_type(list, rel_type::kSignatureOrigin);
    if (signature || has_origin) {
      // Duplicate ids are reported before misplacement, and only for sets that hold signature
      // relationships; other parts' ids are not checked here.
      if (auto unique = check_duplicate_relationship_ids(source, list); !unique) {
        return std::unexpected(std::move(unique.error()));
      }
    }
    if (has_origin) {
      return std::unexpected(inventory_error(source + ": misplaced digital-signature origin relationship"));
    }
    if (signature && !opc::ascii_iequal(source, *origin)) {
      return std::unexpected(inventory_error(source + ": misplaced digital-signature relationship"));
    }
  }
  if (!opc::part_bytes(package, *origin)) return std::unexpected(PresentationError::missing_part(*origin));
  const opc::RelationshipSet* origin_set = opc::part_relationships(package, *origin);
  if (origin_set == nullptr) {
    return std::unexpected(inventory_error(*origin + ": digital-signature origin has no relationship set"));
  }
  if (auto unique = check_duplicate_relationship_ids(*origin, origin_set->relationships); !unique) {
    return std::unexpected(std::move(unique.error()));
  }
  for (const auto& r : origin_set->relationships) {
    if (r.rel_type != rel_type::kSignature) {
      return std::unexpected(inventory_error(*origin + ": digital-signature origin has unrelated relationship " + r.id));
    }
  }
  // The loop above passes an empty list, so an origin without signatures needs its own check.
  if (origin_set->relationships.empty()) {
    return std::unexpected(inventory_error(*origin + ": digital-signature origin has no signature relationship"));
  }
  SignatureInventory inventory{*origin, {}};
  std::set<std::string> seen;
  for (const auto& r : origin_set->relationships) {
    auto target = resolve_embedded_target(*origin, r);
    if (!target) return std::unexpected(std::move(target.error()));
    // Two relationships with different ids may still lead to one part; each signature part may be
    // listed only once.
    if (!seen.insert(*target).second) {
      return std::unexpected(inventory_error("duplicate digital-signature target " + *target));
    }
    if (!opc::part_bytes(package, *target)) return std::unexpected(PresentationError::missing_part(*target));
    inventory.signature_parts.push_back(std::move(*target));
  }
  return std::optional<SignatureInventory>(std::move(inventory));
}

Result<void> write_signature_invalidation_marker(opc::OpcPackage& package, bool requested) {
  if (!requested) return {};
  auto inventory = inventory_embedded_content(package);
  // The inventory runs before the look for an existing marker, so an unsound structure is an error
  // even when the marker is already there.
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  if (has_type(package.package_relationships.relationships, rel_type::kInvalidatedSignature)) return {};
  if (!*inventory) return {};
  // The marker's target is stored without the leading slash: "/a/origin.sigs" becomes
  // "a/origin.sigs", relative to the package root. The view points into `inventory`, which must
  // live until the relationship is added.
  std::string_view target = (*inventory)->origin_part;
  while (target.starts_with('/')) target.remove_prefix(1);
  opc::add_relationship(package.package_relationships, rel_type::kInvalidatedSignature, target);
  return {};
}

bool decide_signatures_broken(const opc::OpcPackage& package) {
  // Passing true claims nothing about the folder; it only turns off the early exit, so
  // verification runs unless a marker decides first.
  return decide_signatures_broken(package, signature_sources(package), true);
}

bool holds_signature_folder_part(const opc::OpcPackage& package) {
  for (const auto& [name, bytes] : package.parts) {
    if (opc::in_signature_folder(name)) return true;
  }
  return false;
}

bool holds_signature_folder_part_after(const opc::OpcPackage& package,
                                       const std::vector<std::string>& changed) {
  return std::ranges::any_of(changed, [&](const std::string& key) {
    // A changed key may name a part that was removed, so it counts only if the package still
    // contains it.
    return opc::in_signature_folder(key) && package.parts.contains(key);
  });
}

bool decide_signatures_broken(const opc::OpcPackage& package, const SignatureSources& sources,
                              bool folder_parts) {
  auto inventory = inventory_embedded_content(package, sources);
  // A marker counts only when the inventory succeeded. A failed inventory is not an answer by
  // itself; the decision goes on to verification.
  if (inventory && has_type(package.package_relationships.relationships, rel_type::kInvalidatedSignature)) {
    return true;
  }
  // Without an origin and without a part in the signature folder there is
  // no signature to verify and no orphan to report.
  if (!folder_parts && !has_type(package.package_relationships.relationships, rel_type::kSignatureOrigin)) {
    return false;
  }
  // Verification decides whenever it runs; only a signature it cannot read
  // falls back to the structural inspection of the references. A part
  // reference with a transform chain cannot have been signed as a part.
  auto reports = opc::verify_package_signatures(package);
  if (reports) {
    // One invalid or incomplete signature is enough to break the package, while an empty list of
    // reports counts as intact.
    return std::ranges::any_of(*reports, [](const opc::SignatureReport& r) {
      return !r.cryptographically_valid || !r.coverage_complete;
    });
  }
  // `get` yields null for other errors, hence the test before `kind` is read. The text must match
  // the verifier's wording exactly, or this case falls through to the reference check.
  if (const auto* unsupported = reports.error().get<opc::OpcError::UnsupportedSignatureAlgorithm>();
      unsupported != nullptr && std::string_view(unsupported->kind) == "part transform chain") {
    return true;
  }
  if (!inventory || !*inventory) return false;
  for (const std::string& part : (*inventory)->signature_parts) {
    auto bytes = opc::part_bytes(package, part);
    if (!bytes) continue;
    auto references = signature_references(*bytes);
    // A signature part that cannot be inspected is passed over, and the remaining parts are still
    // checked.
    if (!references) continue;
    for (const SignatureReference& reference : *references) {
      if (reference_broken(package, reference)) return true;
    }
  }
  return false;
}

}  // namespace quarn::core
