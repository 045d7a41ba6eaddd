/*
 * Parses the embedded XML of the neutral notes and handout masters and returns the part or a
 * render error.
 */
#include "core/export_masters.hh"

#include <string>
#include <utility>

#include "pml/slide_reader.hh"

namespace quarn::core {

namespace {

// Moves the part out on success; a reader's error is kept as text.
template <typename T>
Result<T> parsed(pml::Result<T> part) {
  if (!part) return std::unexpected(PresentationError(error_fields::Render{xml::to_string(part.error())}));
  return std::move(*part);
}

}  // namespace

Result<pml::NotesMasterPart> neutral_notes_master() {
  return parsed(pml::parse_notes_master(pml::SharedBytes(std::string(neutral_notes_master_xml()))));
}

Result<pml::HandoutMasterPart> neutral_handout_master() {
  return parsed(
      pml::parse_handout_master(pml::SharedBytes(std::string(neutral_handout_master_xml()))));
}

}  // namespace quarn::core
