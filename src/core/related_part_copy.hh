// Rebuilding the relationship set of a copied slide or notes part for its
// new place: pictures and media stored once per content, linked parts
// (charts, embedded objects, drawings) copied with their whole closure,
// SmartArt graphs copied part by part, and every other target kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/numbered_names.hh"
#include "core/presentation.hh"
#include "core/slide_import_context.hh"
#include "opc/relationships_edit.hh"

namespace quarn::core {

// Fresh part names for one edit. The numbers a folder and stem use are
// collected from the package once and then kept up to date, so naming
// stays off the size of the deck; a name found taken anyway (stored by
// someone else since) is skipped.
class PartNamer {
 public:
  // As `fresh_part_name_like`: the source's folder, stem without trailing
  // digits and extension, numbered past the largest number in use.
  [[nodiscard]] std::string like(const opc::OpcPackage& package, std::string_view source_part);
  // directory + "/" + prefix + N + "." + extension.
  [[nodiscard]] std::string numbered(const opc::OpcPackage& package, std::string_view directory,
                                     std::string_view prefix, std::string_view extension);

 private:
  std::map<std::string, NumberedPartNames, std::less<>> names_;
};

// The five SmartArt part types.
[[nodiscard]] bool diagram_relationship_types(std::string_view type);
// Chart, extended chart, OLE object (both forms), package, VML drawing and
// classic comments.
[[nodiscard]] bool is_linked_part_relationship(std::string_view type);

// A fresh copy of `part` (with everything it relates to) in the
// destination, or the copy `memo` already names. Relationship Ids never
// change, so the copied XML stays byte for byte.
[[nodiscard]] Result<std::string> copy_linked_part(const opc::OpcPackage& source,
                                                   Presentation& destination,
                                                   const std::string& part, PartNameMap& memo,
                                                   PartNamer& namer);

struct RelatedPartCopy {
  opc::RelationshipSet relationships;
  opc::IdRemap ids;  // every input Id -> its Id in the new set
};

// The new relationship set of `source_part` copied as `new_part`.
[[nodiscard]] Result<RelatedPartCopy> copy_related_parts(const opc::OpcPackage& source,
                                                         Presentation& destination,
                                                         std::string_view source_part,
                                                         std::string_view new_part,
                                                         const opc::RelationshipSet& relationships,
                                                         const PartCopyContext& context,
                                                         PartNamer& namer);

}  // namespace quarn::core
