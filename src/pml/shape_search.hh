// Depth-first searches over a shape tree that need nothing but the tree.
#pragma once

#include <span>
#include <vector>

#include "pml/shape_element.hh"

namespace quarn::pml {

// Visits the shapes in document order, entering groups and the fallback of
// alternate content, and returns the first for which `stop` is true. An
// explicit stack: trees come from files, so no recursion on their depth.
template <class Stop>
const ShapeElement* find_in_shape_tree(std::span<const ShapeElement> shapes, Stop stop) {
  std::vector<const ShapeElement*> stack;
  auto push_reversed = [&](std::span<const ShapeElement> children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
  };
  push_reversed(shapes);
  while (!stack.empty()) {
    const ShapeElement* element = stack.back();
    stack.pop_back();
    if (stop(*element)) return element;
    if (const auto* group = element->group()) {
      push_reversed(group->children);
    } else if (const auto* alternate = element->alternate()) {
      if (alternate->fallback) push_reversed(*alternate->fallback);
    }
  }
  return nullptr;
}

// The first shape in document order, groups entered (alternate content
// not), for which `stop` is true. Recursive: the reader bounds the depth.
template <class Stop>
const ShapeElement* find_in_groups(const std::vector<ShapeElement>& shapes, const Stop& stop) {
  for (const ShapeElement& element : shapes) {
    if (stop(element)) return &element;
    if (const GroupShape* group = element.group()) {
      if (const ShapeElement* found = find_in_groups(group->children, stop)) return found;
    }
  }
  return nullptr;
}

// The same shape, for writing. The search reads the tree and opens for
// writing only the groups on the way to the match: opening a shared record
// copies it, and the part's next write would then write every record the
// search passed instead of copying its bytes.
template <class Stop>
ShapeElement* find_in_groups_for_edit(std::vector<ShapeElement>& shapes, const Stop& stop) {
  for (ShapeElement& element : shapes) {
    const ShapeElement& view = element;
    if (stop(view)) return &element;
    if (const GroupShape* group = view.group(); group && find_in_groups(group->children, stop)) {
      return find_in_groups_for_edit(element.group()->children, stop);
    }
  }
  return nullptr;
}

// Calls `visit` with every shape for which `match` is true, in document
// order, groups entered (alternate content not), until `visit` returns
// false; false when it did. As find_in_groups_for_edit, only the groups
// holding a match are opened for writing; `visit` opens the shape itself
// when it changes it.
template <class Match, class Visit>
bool for_each_in_groups_for_edit(std::vector<ShapeElement>& shapes, const Match& match, const Visit& visit) {
  for (ShapeElement& element : shapes) {
    const ShapeElement& view = element;
    if (match(view)) {
      if (!visit(element)) return false;
    } else if (const GroupShape* group = view.group(); group && find_in_groups(group->children, match)) {
      if (!for_each_in_groups_for_edit(element.group()->children, match, visit)) return false;
    }
  }
  return true;
}

// Whether a placeholder answers to a key: footer kinds by kind alone, then
// equal indexes, then the title and body families, else the same type.
[[nodiscard]] bool placeholder_matches(const PlaceholderRef& candidate, const PlaceholderKey& key);

// The first `p:sp` placeholder, depth first, that matches the key.
[[nodiscard]] const ShapeElement* find_matching_placeholder(const std::vector<ShapeElement>& shapes,
                                                            const PlaceholderKey& key);

// The master placeholder a layout placeholder's key inherits from. A master
// holds one placeholder of each type, so its type decides: matched by index
// first, a layout's second content placeholder (idx 2) would take the
// master's date (idx 2), with its anchor and list style. A key whose type
// the master lacks is matched as `find_matching_placeholder` does, except
// that the date, footer and slide number answer only to their own kinds.
[[nodiscard]] const ShapeElement* find_master_placeholder(const std::vector<ShapeElement>& master_shapes,
                                                          const PlaceholderKey& key);

// Whether two placeholder keys are of kindred types: equal, both body-like
// (body, subtitle, object) or both title-like (title, centred title).
[[nodiscard]] bool placeholder_types_kindred(const PlaceholderKey& m, const PlaceholderKey& n);

// Whether a notes-master placeholder `m` and a notes-slide placeholder `n`
// stand for the same box: kindred types, and equal idx when both carry one.
// PowerPoint writes notes slides whose date and body share idx 1; matching
// by idx alone would make every such slide ambiguous, so an idx never joins
// unrelated kinds.
[[nodiscard]] bool notes_placeholders_correspond(const PlaceholderKey& m, const PlaceholderKey& n);

struct InheritedPlaceholders {
  const ShapeElement* layout = nullptr;
  const ShapeElement* master = nullptr;
};
// The layout placeholder matching the shape's key and the master placeholder
// for that layout placeholder's own key (`find_master_placeholder`). No layout match means no master
// match; a shape that is not a placeholder inherits from neither.
[[nodiscard]] InheritedPlaceholders find_inherited_placeholders(
    const ShapeElement& shape, const std::vector<ShapeElement>& layout_shapes,
    const std::vector<ShapeElement>& master_shapes);

}  // namespace quarn::pml
