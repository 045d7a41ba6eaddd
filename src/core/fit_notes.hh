// Notes pages for the fit services: the notes master's placeholders, the
// geometry a notes-slide placeholder without its own transform takes from
// them, and finding the owners of one part in an owner list.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/fit_owners.hh"
#include "dml/shape_properties.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// One placeholder shape of a notes master, in the master's walk order.
struct NotesMasterPlaceholder {
  pml::PlaceholderKey key;
  dml::ShapeProperties properties;
  std::optional<dml::Transform2D> transform;
};

// Whether two placeholder keys name the same box: kindred types (title
// with ctrTitle; body, subTitle and obj together; any other type only with
// itself) and, when both have one, equal idx.
[[nodiscard]] bool notes_placeholder_keys_match(const pml::PlaceholderKey& a, const pml::PlaceholderKey& b);

// Appends the notes master's `p:sp` placeholders (groups entered); two
// with matching keys fail with "notes slide has ambiguous placeholder {key}".
[[nodiscard]] Result<void> collect_notes_master_placeholders(const std::vector<pml::ShapeElement>& master,
                                                             std::vector<NotesMasterPlaceholder>& out);

// Every notes-slide placeholder without an a:xfrm takes a copy of the
// transform of the one master placeholder it matches; a placeholder that
// matches two fails with "ambiguous notes placeholder geometry".
[[nodiscard]] Result<void> apply_notes_placeholder_geometry(std::vector<pml::ShapeElement>& notes,
                                                            const std::vector<pml::ShapeElement>& master);

// The first owner at or after `from` whose part is `part` (bytes), or `end`.
template <typename It>
[[nodiscard]] It next_owner_of_part(It from, It end, std::string_view part) {
  for (; from != end; ++from) {
    if (from->update.owner_part == part) return from;
  }
  return end;
}

}  // namespace quarn::core
