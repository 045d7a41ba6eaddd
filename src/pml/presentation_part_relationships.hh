#pragma once
// Relationship ids the presentation part carries: registering the notes
// master, counting references to one id, and the slide references of a
// custom show. The first two scan the written part, so they see what a
// save would store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pml/presentation_part.hh"

namespace quarn::pml {

// Makes the part name its notes master: adds a notes-master list with one
// entry, or accepts one that already names exactly this relationship.
[[nodiscard]] Result<void> register_notes_master_id(PresentationPart& part,
                                                    std::string_view relationship_id);
// Whether the part already names exactly this relationship as its notes
// master (true) or has no notes-master list (false); the refusals are
// register_notes_master_id's, and the part is left as it is.
[[nodiscard]] Result<bool> notes_master_id_listed(const PresentationPart& part,
                                                  std::string_view relationship_id);

// Attributes whose prefix is bound to the relationships namespace and
// whose value is `relationship_id`.
[[nodiscard]] Result<std::uint64_t> count_relationship_id_references(
    const PresentationPart& part, std::string_view relationship_id);

// The r:id of a PresentationML `sld` tag of a custom show; none for any
// other tag.
[[nodiscard]] Result<std::optional<std::string>> custom_show_slide_relationship_id(
    const Tag& tag, const NamespaceScope& scope);

}  // namespace quarn::pml
