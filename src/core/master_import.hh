// Copying a slide master with its theme, layouts and images from one
// presentation into another. Parts are copied as bytes: only the master's
// layout ids and the relationship Targets change, and the new master is
// registered by splicing one relationship and one p:sldMasterId entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Relationship Id of a p:sldLayoutId -> its new layout id.
using LayoutIdMap = std::map<std::string, uint32_t, std::less<>>;

// The master XML with the id of every p:sldLayoutId of its layout list
// replaced through `ids` (keyed by r:id), and given to an entry written
// without one; every other byte stays. Refusals
// are InvalidShapeMutation "import master".
[[nodiscard]] Result<std::string> import_master_part(std::string_view master_xml,
                                                     const LayoutIdMap& ids);

// The presentation XML with one more p:sldMasterId, last in the master list
// (made before the first PresentationML child when there is none).
[[nodiscard]] Result<std::string> add_master_id_entry(std::string_view presentation_xml,
                                                      uint32_t master_id,
                                                      std::string_view relationship_id);

// Copies master `source_master` of `source` with everything it needs into
// `destination` (a clone under edit, left partly changed on failure).
// Returns the new layouts' positions in the destination's layout list, in
// the order of the source master's layout list.
[[nodiscard]] Result<std::vector<uint64_t>> import_master_graph(Presentation& destination,
                                                                const Presentation& source,
                                                                uint64_t source_master);

}  // namespace quarn::core
