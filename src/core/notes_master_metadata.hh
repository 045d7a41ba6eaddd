#pragma once
// What a source notes master holds beyond its shapes, text styles and
// background has no place once its content is carried into an imported
// notes slide under the destination's notes master: its own attributes,
// children nothing reads, comments in its outer structure, and the
// extension list of its common slide data (which the destination notes
// master, which stays, may hold too). Such content is left behind; the
// import says so.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

// The p:extLst children of the root's p:cSld, in document order, each
// made self-contained with the namespace bindings in scope there. Errors
// (XML that does not read) name `part`.
[[nodiscard]] Result<std::vector<std::string>> collect_notes_master_extensions(std::string_view xml,
                                                                               std::string_view part);

// What of the source notes master cannot stand exactly as it is under the
// destination notes master.
struct NotesMasterLeftBehind {
  // An extension list of its common slide data that the destination notes
  // master lacks, or one that names a relationship.
  bool extensions = false;
  // Attributes, elements, comments or instructions of its outer structure
  // outside what notes slides carry.
  bool metadata = false;
  bool operator==(const NotesMasterLeftBehind&) const = default;
};

// Only reads; fails only for XML that does not read. Every error names the
// source notes master.
[[nodiscard]] Result<NotesMasterLeftBehind> check_notes_master_metadata(std::string_view source,
                                                                        std::string_view destination,
                                                                        std::string_view source_part);

}  // namespace quarn::core
