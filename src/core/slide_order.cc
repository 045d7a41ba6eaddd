#include "core/slide_order.hh"

#include <algorithm>
#include <string>

#include "core/shape_path.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_edit.hh"

namespace quarn::core {
namespace {

constexpr const char* kMoveShape = "move shape";

PresentationError index_refused(PresentationErrorCode area, uint64_t index, uint64_t count) {
  return PresentationError::mutation(area, kMoveShape,
                                     "shape index " + std::to_string(index) +
                                         " is out of range for " + std::to_string(count) + " shapes");
}

PresentationError xml_refused(const xml::OxmlError& e) {
  return PresentationError::shape_mutation(kMoveShape, xml::to_string(e));
}

PresentationError invalid_value_refused(const std::string& message) {
  return xml_refused(xml::invalid_value_error(message));
}

}  // namespace

Result<void> move_shape_in_tree(Presentation& p, PartOwnerKind owner, uint64_t from, uint64_t to) {
  auto shared = read_owner_shape_tree(p, owner);
  if (!shared) return std::unexpected(std::move(shared.error()));
  const uint64_t n = (*shared)->children.size();
  for (uint64_t index : {from, to}) {
    if (index >= n) {
      return std::unexpected(index_refused(PresentationErrorCode::kInvalidSlideMutation, index, n));
    }
  }
  ShapeTreeSession session(p);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const uint64_t held = (*tree)->children.size();
  for (uint64_t index : {from, to}) {
    if (index >= held) {
      return std::unexpected(invalid_value_refused("shape-tree child index " + std::to_string(index) +
                                                   " is out of range for " + std::to_string(held) +
                                                   " children"));
    }
  }
  if (from == to) return {};
  auto xml = pml::shape_tree_to_xml(**tree);
  if (!xml) return std::unexpected(xml_refused(xml.error()));
  auto spans = pml::locate_shape_tree_children(*xml);
  if (!spans) return std::unexpected(xml_refused(spans.error()));
  if (spans->size() != held) {
    return std::unexpected(invalid_value_refused("shape-tree children changed during a move"));
  }
  const std::string_view text = *xml;
  const uint64_t s = (*spans)[from].start, e = (*spans)[from].end;
  const uint64_t ts = (*spans)[to].start, te = (*spans)[to].end;
  std::string moved;
  moved.reserve(text.size());
  if (from < to) {
    moved.append(text.substr(0, s)).append(text.substr(e, te - e)).append(text.substr(s, e - s))
        .append(text.substr(te));
  } else {
    moved.append(text.substr(0, ts)).append(text.substr(s, e - s)).append(text.substr(ts, s - ts))
        .append(text.substr(e));
  }
  auto reread = pml::read_slide_shape_tree(moved, {});
  if (!reread) return std::unexpected(xml_refused(reread.error()));
  **tree = std::move(*reread);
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
  auto& ids = p.presentation_part.edit().slides;
  // Only the entries between the two places shift.
  if (from < ids.size() && to < ids.size()) ids.move_entry(from, to);
  return {};
}

}  // namespace quarn::core
