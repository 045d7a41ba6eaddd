/*
 * Looks up relationships and parts of a package and turns each failed expectation into a
 * PresentationError. The lookups that return a part name share one path: find the relationship,
 * check it, resolve its target against the source part, then make sure the target part is there. A
 * name they hand back has therefore been found in the package. relative_part_reference works the
 * other way, from two part names to the text of a Target. Nothing here changes the package or
 * keeps state between calls.
 */
#include "core/package_relations.hh"

#include <vector>

#include "opc/content_types.hh"
#include "opc/part_name.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

// Cuts a part name at its slashes into views of `name`, so the text behind it must outlive the
// result. Leading slashes are dropped: "/ppt/slides/slide1.xml" gives "ppt", "slides" and
// "slide1.xml". The result has at least one segment, since "/" gives a single empty one, and
// relative_part_reference relies on that when it drops the last.
std::vector<std::string_view> split(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  std::vector<std::string_view> segments;
  for (;;) {
    size_t slash = name.find('/');
    segments.push_back(name.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    name.remove_prefix(slash + 1);
  }
}

// The package's single property part of this type, its bytes found by
// `bytes_of` (a part name -> SharedBytes, null when missing).
template <class BytesOf>
Result<std::optional<std::string>> property_part_checked(const opc::OpcPackage& package,
                                                         std::string_view relationship_type,
                                                         std::string_view content_type,
                                                         const BytesOf& bytes_of) {
  auto found = opc::relationships_of_type(package.package_relationships.relationships,
                                          relationship_type);
  // Counted before the target mode is looked at, so two relationships of this type fail even when
  // one of them is external.
  if (found.size() >= 2) {
    return std::unexpected(PresentationError::shape_mutation(
        "properties", "ambiguous package property relationships"));
  }
  // Having no such property part is a success with an empty optional; callers must tell it apart
  // from an error.
  if (found.empty()) return std::optional<std::string>();
  if (auto internal = require_internal_relationship(kPackageSource, *found[0]); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  std::string name = opc::resolve_relationship_target(kPackageSource, found[0]->target);
  // Presence is tested before the content type, so a dangling target is reported as a missing part
  // and not as a type mismatch.
  if (!bytes_of(name)) return std::unexpected(PresentationError::missing_part(name));
  auto type = opc::content_type_of(package.content_types, name);
  if (!type || *type != content_type) {
    // The part and both types are named: the fix is one content type.
    return std::unexpected(PresentationError::shape_mutation(
        "properties", "property content type does not match its relationship: " + name + " has " +
                          (type ? std::string(*type) : std::string("no content type")) + ", expected " +
                          std::string(content_type)));
  }
  return std::optional<std::string>(std::move(name));
}

}  // namespace

Result<void> require_relationship_type(std::string_view source_part,
                                       const opc::Relationship& relationship,
                                       std::string_view expected) {
  if (relationship.rel_type == expected) return {};
  return std::unexpected(PresentationError(f::WrongRelationshipType{
      std::string(source_part), relationship.id, std::string(expected), relationship.rel_type}));
}

Result<void> require_internal_relationship(std::string_view source_part,
                                           const opc::Relationship& relationship) {
  if (!opc::relationship_is_external(relationship)) return {};
  return std::unexpected(
      PresentationError(f::ExternalRelationship{std::string(source_part), relationship.id}));
}

Result<std::string_view> part_bytes_or_missing(const opc::OpcPackage& package,
                                               std::string_view part_name) {
  // The result is a view and not a copy, so it is good only while the part's bytes stay alive.
  auto bytes = opc::part_bytes(package, part_name);
  if (!bytes) return std::unexpected(PresentationError::missing_part(std::string(part_name)));
  return *bytes;
}

Result<std::optional<std::string>> property_part_of_type(const opc::OpcPackage& package,
                                                         std::string_view relationship_type,
                                                         std::string_view content_type) {
  // One name to look up: the package's own lookup, not an index of every part.
  return property_part_checked(package, relationship_type, content_type,
                               [&](const std::string& name) { return opc::part_buffer(package, name); });
}

Result<std::optional<std::string>> property_part_of_type(const PartIndex& parts,
                                                         std::string_view relationship_type,
                                                         std::string_view content_type) {
  // Only the presence check goes through the index; relationships and content types are still read
  // from the package the index refers to.
  return property_part_checked(parts.package(), relationship_type, content_type,
                               [&](const std::string& name) { return parts.bytes(name); });
}

Result<std::string> related_part_name(const opc::OpcPackage& package, std::string_view source_part,
                                      std::string_view relationship_id,
                                      std::string_view expected_type) {
  const opc::Relationship* relationship = opc::find_part_relationship(package, source_part, relationship_id);
  if (relationship == nullptr) {
    return std::unexpected(PresentationError(
        f::MissingRelationship{std::string(source_part), std::string(relationship_id)}));
  }
  // The type is checked before the target mode, so an external relationship of the wrong type is
  // reported as a wrong type.
  if (auto typed = require_relationship_type(source_part, *relationship, expected_type); !typed) {
    return std::unexpected(std::move(typed.error()));
  }
  if (auto internal = require_internal_relationship(source_part, *relationship); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  std::string target = opc::resolve_relationship_target(source_part, relationship->target);
  // The bytes are asked for only to prove that the target exists; the caller gets the resolved
  // name.
  if (!opc::part_bytes(package, target)) return std::unexpected(PresentationError::missing_part(target));
  return target;
}

// Drops the folders both names share, climbs out of the source's remaining folders, then descends
// to the target. From "/ppt/slides/slide1.xml" to "/ppt/media/image1.png" only "ppt" is shared, so
// one ".." for "slides" is followed by "media/image1.png".
std::string relative_part_reference(std::string_view source_part, std::string_view target_part) {
  std::vector<std::string_view> source = split(source_part);
  std::vector<std::string_view> target = split(target_part);
  // A relative target starts from the source's folder, so the file segment goes. For the package
  // source "/" this leaves no folder at all, and "/ppt/presentation.xml" becomes
  // "ppt/presentation.xml".
  source.pop_back();
  size_t common = 0;
  // Segments are compared with case: from "/PPT/a.xml" to "/ppt/b.xml" nothing is shared and the
  // result is "../ppt/b.xml".
  while (common < source.size() && common < target.size() && source[common] == target[common]) {
    ++common;
  }
  std::string out;
  for (size_t i = common; i < source.size(); ++i) {
    if (!out.empty()) out += '/';
    out += "..";
  }
  for (size_t i = common; i < target.size(); ++i) {
    if (!out.empty()) out += '/';
    out += target[i];
  }
  return out;
}

PresentationError malformed_part_error_from_xml(std::string_view part_name,
                                                const xml::OxmlError& error) {
  return PresentationError::malformed_part(std::string(part_name), xml::to_string(error));
}

PresentationError malformed_part_error_from_str(std::string_view part_name,
                                                std::string_view message) {
  return PresentationError::malformed_part(std::string(part_name), std::string(message));
}

const opc::Relationship* find_core_properties_relationship(const opc::OpcPackage& package) {
  const opc::RelationshipList& package_relationships = package.package_relationships.relationships;
  // The standard type wins when several spellings are present; the other two are tried only after
  // it is not found.
  if (const auto* standard = opc::find_relationship_by_type(package_relationships, rel_type::kCoreProperties)) {
    return standard;
  }
  constexpr std::string_view kAlike[] = {
      "http://schemas.openxmlformats.org/officedocument/2006/relationships/metadata/core-properties",
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties",
  };
  for (std::string_view type : kAlike) {
    if (const auto* found = opc::find_relationship_by_type(package_relationships, type)) return found;
  }
  return nullptr;
}

}  // namespace quarn::core
