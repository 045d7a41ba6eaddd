// Rebuilding the relationship set of a copied slide or notes part for its
// new place: pictures and media stored once per content, linked parts
// (charts, embedded objects, drawings) copied with their whole closure,
// SmartArt graphs copied part by part, and every other target kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hh"
#include "core/numbered_names.hh"
#include "core/presentation.hh"
#include "core/slide_import_context.hh"
#include "opc/relationships_edit.hh"

namespace quarn::core {

// Fresh part names for one edit. A folder and stem start one past the
// largest number the package uses for them (one pass over the names, no
// set of every number) and count up from there, so naming stays off the
// size of the deck; every number in use is collected only when the count
// wraps past the top. A name found taken anyway (stored by someone else
// since) is skipped.
class PartNamer {
 public:
  PartNamer() = default;
  // Takes the largest numbers from the committed name index of `p` and the
  // names a package added or removed since, instead of reading every name.
  // (Naming in a package that does not descend from `p`'s baseline still
  // answers right, at the cost of reading it whole.)
  explicit PartNamer(const Presentation& p);

  // As `fresh_part_name_like`: the source's folder, stem without trailing
  // digits and extension, numbered past the largest number in use.
  [[nodiscard]] std::string like(const opc::OpcPackage& package, std::string_view source_part);
  // directory + "/" + prefix + N + "." + extension.
  [[nodiscard]] std::string numbered(const opc::OpcPackage& package, std::string_view directory,
                                     std::string_view prefix, std::string_view extension);
  using Stem = std::pair<std::string_view, std::string_view>;  // directory, prefix
  // Reads the numbers of several folders in one pass over the package's
  // names, for an edit about to name parts in each of them that stores
  // nothing there before it does.
  void prime(const opc::OpcPackage& package, std::span<const Stem> stems);

 private:
  struct Folder {

    NumberedPartNames names;
    // Numbers up to this one are not all in `names.taken`: only the
    // largest in use is. Nothing once every number in use is.
    std::optional<uint64_t> partial_up_to;
  };
  // The largest number `names` finds in `package`, from the index.
  [[nodiscard]] std::optional<uint64_t> indexed_largest(const opc::OpcPackage& package,
                                                        const NumberedPartNames& names) const;
  std::map<std::string, Folder, std::less<>> names_;
  std::shared_ptr<const NumberedNameIndex> index_;
  std::shared_ptr<const opc::OpcPackage> indexed_;  // the package `index_` describes
};

// The five SmartArt part types.
[[nodiscard]] bool diagram_relationship_types(std::string_view type);
// Chart, extended chart, OLE object (both forms), package, VML drawing,
// classic comments, tags, customer data, 3-D models, theme overrides and
// ActiveX controls.
[[nodiscard]] bool is_linked_part_relationship(std::string_view type);
// An image or an HD Photo: a picture, stored once per content.
[[nodiscard]] bool is_picture_relationship(std::string_view type);
// An OLE object (either form) or an embedded package.
[[nodiscard]] bool is_embedded_object_relationship(std::string_view type);

// The destination media part holding the source picture `part` reached by
// `type` (`is_picture_relationship`). An image takes the format its bytes
// show; an HD Photo, which no sniffing knows, keeps its extension and its
// content type.
[[nodiscard]] Result<std::string> intern_picture(const opc::OpcPackage& source, Presentation& destination,
                                                 const std::string& part, std::string_view type);
// The destination media part holding the source picture `part` under its
// own extension and the content type the source gives it (`fallback` when
// it gives none), stored once per content.
[[nodiscard]] Result<std::string> intern_declared_picture(const opc::OpcPackage& source,
                                                          Presentation& destination, const std::string& part,
                                                          std::string_view fallback);

// How a linked-part copy stores the pictures it reaches: in the format their
// bytes show, or as declared, which the parts of a copied layout or master
// need so that they match the source's again when the next import compares.
enum class LinkedPictures : uint8_t { kSniffed, kDeclared };

// A fresh copy of `part` (with everything it relates to) in the
// destination, or the copy `memo` already names. Relationship Ids never
// change, so the copied XML stays byte for byte.
[[nodiscard]] Result<std::string> copy_linked_part(const opc::OpcPackage& source,
                                                   Presentation& destination,
                                                   const std::string& part, PartNameMap& memo,
                                                   PartNamer& namer,
                                                   LinkedPictures pictures = LinkedPictures::kSniffed);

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

// Points every recorded picture relationship whose target now names a part
// of `package` at a name no part has, so that a carried dangling picture
// never shows a destination part by accident; the others stay as written.
[[nodiscard]] Result<void> settle_dangling_pictures(opc::OpcPackage& package,
                                                    std::span<DanglingPicture> pictures);

}  // namespace quarn::core
