#include "core/part_xml_commit.hh"

#include "core/build.hh"

namespace quarn::core {

Result<void> commit_part_xml_edit(Presentation& presentation, std::optional<PartOwnerKind> owner) {
  if (owner) {
    Result<void> found;
    switch (owner->type) {
      case PartOwnerType::kSlide:
        if (auto e = slide_entry(presentation, owner->index); !e) found = std::unexpected(e.error());
        break;
      case PartOwnerType::kLayout:
        if (auto e = layout_entry(presentation, owner->index); !e) found = std::unexpected(e.error());
        break;
      case PartOwnerType::kMaster:
        // An unreadable master is still an owner here: only the index counts.
        if (owner->index >= presentation.masters.size()) {
          found = std::unexpected(PresentationError::shape_mutation(
              "part owner", "missing " + part_owner_debug(*owner)));
        }
        break;
    }
    if (!found) return found;
  }
  // The staged commit consumes its record; the copy shares every model.
  Presentation staged = presentation;
  return commit_staged_edit(presentation, std::move(staged));
}

}  // namespace quarn::core
