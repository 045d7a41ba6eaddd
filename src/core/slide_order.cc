/*
 * Moves one item within an ordered list, either a shape in an owner's tree or a slide in the deck.
 * Both functions check both indices before comparing them, so an index out of range is refused
 * even when the two are equal. Shape moves go through a ShapeTreeSession and are stored; slide
 * moves change the entry list and the id list directly.
 */
#include "core/slide_order.hh"

#include <string>

#include "core/shape_path.hh"
#include "pml/shape_tree_edit.hh"

namespace quarn::core {
namespace {

constexpr const char* kMoveShape = "move shape";

PresentationError index_refused(PresentationErrorCode area, uint64_t index, uint64_t count) {
  return PresentationError::mutation(area, kMoveShape,
                                     "shape index " + std::to_string(index) +
                                         " is out of range for " + std::to_string(count) + " shapes");
}

PresentationError invalid_value_refused(const std::string& message) {
  return PresentationError::shape_mutation(kMoveShape, xml::to_string(xml::invalid_value_error(message)));
}

}  // namespace

Result<void> move_shape_in_tree(Presentation& p, PartOwnerKind owner, uint64_t from, uint64_t to) {
  auto shared = read_owner_shape_tree(p, owner);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const uint64_t n = (*shared)->children.size();
  // With three shapes, moving 5 to 5 is refused here with "shape index 5 is out of range for 3
  // shapes" instead of passing as a move to the same place.
  for (uint64_t index : {from, to}) {
    if (index >= n) {
      return std::unexpected(index_refused(PresentationErrorCode::kInvalidSlideMutation, index, n));
    }
  }
  ShapeTreeSession session(p);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The move acts on the session's tree, so the indices are checked again against its own child
  // count.
  const uint64_t held = (*tree)->children.size();
  for (uint64_t index : {from, to}) {
    if (index >= held) {
      return std::unexpected(invalid_value_refused("shape-tree child index " + std::to_string(index) +
                                                   " is out of range for " + std::to_string(held) +
                                                   " children"));
    }
  }
  // Leaves before the owner is marked changed, so nothing is stored.
  if (from == to) return {};
  pml::move_shape_element(**tree, from, to);
  session.mark_changed(owner);
  return session.store();
}

Result<void> move_slide_entry(Presentation& p, uint64_t from, uint64_t to) {
  const uint64_t count = p.slides.size();
  for (uint64_t index : {from, to}) {
    if (index >= count) {
      return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{index, count}));
    }
  }
  if (from == to) return {};
  p.slides.mut().move_entry(from, to);
  // The indices were checked against the slide entries, not this list, hence the size test before
  // moving an id.
  auto& ids = p.presentation_part.edit().slides;
  // Only the entries between the two places shift.
  if (from < ids.size() && to < ids.size()) ids.move_entry(from, to);
  return {};
}

}  // namespace quarn::core
