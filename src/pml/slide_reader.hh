#pragma once
// Validating readers of the six slide-type parts. Each takes one part's
// bytes and returns its model, or the first fault as an error; nothing
// partial is returned. Transition and timing models keep slices of the
// shared buffer they were read from; everything else is owned.

#include <string_view>

#include "pml/shared_bytes.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

[[nodiscard]] Result<SlidePart> parse_slide_part(const SharedBytes& part);
[[nodiscard]] Result<SlidePart> parse_layout_part(const SharedBytes& part);
[[nodiscard]] Result<MasterPart> parse_master_part(const SharedBytes& part);
[[nodiscard]] Result<NotesSlidePart> parse_notes_slide(const SharedBytes& part);
[[nodiscard]] Result<NotesMasterPart> parse_notes_master(const SharedBytes& part);
[[nodiscard]] Result<HandoutMasterPart> parse_handout_master(const SharedBytes& part);

// p:cSld copied out of its part; `scope` is the scope in force at it.
[[nodiscard]] Result<CommonSlideData> read_common_slide_data(std::string_view element,
                                                             const NamespaceScope& scope);
// The same for p:cSld as a slice of its part's buffer: the shape tree then
// keeps a view of that buffer instead of a copy.
[[nodiscard]] Result<CommonSlideData> read_common_slide_data(const SharedBytes& element,
                                                             const NamespaceScope& scope);
// p:txStyles copied out of its master.
[[nodiscard]] Result<MasterTextStyleSet> read_text_styles(std::string_view element,
                                                          const NamespaceScope& scope);

}  // namespace quarn::pml
