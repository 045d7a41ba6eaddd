// Keeping a media index in step with a package that changed a few parts,
// instead of building it again from every part.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/media_index.hh"
#include "opc/package.hh"

namespace quarn::core {

// What build_media_index gives for `package`, from `before`, the index it
// gave for a package whose parts differ from these only under the names
// `changed` (added, removed or given other bytes): only those are looked
// at and hashed; every record's content type is looked up again.
[[nodiscard]] MediaIndex update_media_index(const MediaIndex& before,
                                            const opc::OpcPackage& package,
                                            const std::vector<std::string>& changed);

// Remembers that `index` is update_media_index's result from `base` for
// `package` and `changed`, so a commit's reopen can take it over.
void remember_media_update(const std::shared_ptr<const MediaIndex>& index,
                           const std::shared_ptr<const MediaIndex>& base,
                           const opc::OpcPackage& package, const std::vector<std::string>& changed);

// Whether `index` is what update_media_index gives from `base` for
// `package` and `changed`: it was remembered as updated from `base` for the
// same media names with the bytes `package` holds under them now (or the
// same absence), and each record's content type is the one `package` gives.
[[nodiscard]] bool media_update_holds(const std::shared_ptr<const MediaIndex>& index,
                                      const std::shared_ptr<const MediaIndex>& base,
                                      const opc::OpcPackage& package,
                                      const std::vector<std::string>& changed);

// The names of the parts `package` added, removed or holds other bytes
// under since `baseline`, looking only at what the two do not share.
[[nodiscard]] std::vector<std::string> changed_part_names(const opc::OpcPackage& package,
                                                          const opc::OpcPackage& baseline);

}  // namespace quarn::core
