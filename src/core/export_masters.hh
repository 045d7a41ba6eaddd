// The masters that notes-page and handout exports stand in when a deck has
// none: readable XML, embedded at build time, parsed by the part readers.
#pragma once

#include <string_view>

#include "core/error.hh"
#include "pml/slide_part.hh"

namespace quarn::core {

// In-memory part names; these parts never enter a package.
inline constexpr std::string_view kNeutralNotesMasterName = "/ppt/fenra-neutral-notes-export.xml";
inline constexpr std::string_view kNeutralHandoutMasterName =
    "/ppt/fenra-neutral-handout-export.xml";
inline constexpr std::string_view kNotesSurfaceName = "/ppt/fenra-notes-export.xml";

std::string_view neutral_notes_master_xml();
std::string_view neutral_handout_master_xml();

[[nodiscard]] Result<pml::NotesMasterPart> neutral_notes_master();
[[nodiscard]] Result<pml::HandoutMasterPart> neutral_handout_master();

}  // namespace quarn::core
