#pragma once
// What a source notes master holds beyond its shapes, text styles and
// background has no place once its content is carried into an imported
// notes slide under the destination's notes master: its own attributes,
// children nothing reads, comments in its outer structure, and the
// extension list of its common slide data (accepted only when the
// destination notes master, which stays, holds the very same one).

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

// The p:extLst children of the root's p:cSld, in document order, each
// made self-contained with the namespace bindings in scope there. One that
// references a relationship is refused; errors name `part`.
[[nodiscard]] Result<std::vector<std::string>> collect_notes_master_extensions(std::string_view xml,
                                                                               std::string_view part);

// Only reads. Every error names the source notes master.
[[nodiscard]] Result<void> check_notes_master_metadata(std::string_view source, std::string_view destination,
                                                       std::string_view source_part);

}  // namespace quarn::core
