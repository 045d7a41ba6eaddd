#pragma once
// Writers of the six slide-type parts. Typed children come out in schema
// order with every kept child at its order position; kept bytes (opaque
// children, background, shape tree, transition, timing) are appended as
// stored. No XML declaration, no indentation; p, a and r are declared on
// every root.

#include <string>

#include "pml/slide_part.hh"

namespace quarn::pml {

[[nodiscard]] Result<std::string> write_parsed_slide(const SlidePart& slide);
[[nodiscard]] Result<std::string> write_layout_part(const SlidePart& layout);
[[nodiscard]] Result<std::string> write_master_part(const MasterPart& master);
[[nodiscard]] Result<std::string> write_notes_slide(const NotesSlidePart& notes);
[[nodiscard]] Result<std::string> write_notes_master(const NotesMasterPart& master);
[[nodiscard]] Result<std::string> write_handout_master(const HandoutMasterPart& master);

}  // namespace quarn::pml
