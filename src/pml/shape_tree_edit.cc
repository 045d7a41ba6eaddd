/*
 * Edits the children of a shape tree and locates them in its XML. Insert, move and remove keep the
 * preserved tokens in step with the children, since a token is tied to its place only by a numeric
 * position. Locating gives byte ranges for the children that read as shapes. Placeholder matching
 * is a forward scan whose cursor belongs to the caller and carries over from one call to the next.
 */
#include "pml/shape_tree_edit.hh"

#include <algorithm>
#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

// The spans come in document order, one for each child that reads as a shape element. A child
// whose reader fails makes the whole call fail.
Result<std::vector<xml::ByteSpan>> locate_shape_tree_children(std::string_view xml) {
  std::vector<xml::ByteSpan> spans;
  xml::Reader reader(xml);
  std::optional<NamespaceScope> root_scope;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return spans;
    if (ev->kind == xml::EventKind::kEnd) return spans;  // the root's own end tag
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    // The first start tag is the root. It is resolved against an empty scope, so `xml` must
    // declare the prefixes it uses.
    if (!root_scope) {
      auto s = xml::child_namespace_scope(NamespaceScope{}, ev->tag());
      if (!s) return std::unexpected(s.error());
      root_scope = std::move(*s);
      if (ev->kind == xml::EventKind::kEmpty) return spans;
      continue;
    }
    auto scope = xml::child_namespace_scope(*root_scope, ev->tag());
    if (!scope) return std::unexpected(scope.error());
    auto ns = xml::resolve_element_namespace(*scope, ev->name());
    std::string_view local = local_name(ev->name());
    const std::uint64_t start = ev->offset;
    std::string captured;
    if (ev->kind == xml::EventKind::kEmpty) {
      captured = xml::serialize_empty_tag(ev->tag());
    } else {
      // Capturing consumes the child through its end tag. That is why an end event seen by the
      // loop is the root's, and why the end offset is read only afterwards.
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::unexpected(sub.error());
      captured = std::string(sub->xml);
    }
    const std::uint64_t end = reader.offset();
    auto child = read_shape_tree_child(local, ns, captured, *scope);
    if (!child) return std::unexpected(child.error());
    // Children that are not shape elements leave no span, so a span's index counts shapes only.
    if (*child) spans.push_back({start, end});
  }
}

ShapeElement& insert_shape_element(GroupShape& group, ShapeElement element) {
  const std::size_t n = group.children.size();
  // Tokens after the last child must stay after the new one: with 3 children, a token at 3 moves
  // to 4 and the new child takes index 3. The returned reference lasts until the vector next
  // changes.
  for (auto& t : group.preserved)
    if (t.position >= n) ++t.position;
  group.children.push_back(std::move(element));
  return group.children.back();
}

// Both indexes must be below the number of children; neither is checked. `to` is the index the
// child has after the move.
void move_shape_element(GroupShape& root, std::size_t from, std::size_t to) {
  if (from == to) return;
  // A token at slot k stands before child k. The children between the two
  // places shift by one towards the gap, and the tokens before them with
  // them; the moved child comes in after the tokens at its new slot.
  root.preserved = xml::order_tokens_by_position(std::move(root.preserved), UINT64_MAX);
  auto& children = root.children;
  if (from < to) {
    // Moving A from 0 to 2 in A B C D gives B C A D. The tokens before B and C go from 1 and 2 to
    // 0 and 1, while one before D stays at 3.
    for (auto& t : root.preserved)
      if (t.position > from && t.position <= to) --t.position;
    std::rotate(children.begin() + std::ptrdiff_t(from), children.begin() + std::ptrdiff_t(from) + 1,
                children.begin() + std::ptrdiff_t(to) + 1);
  } else {
    // Moving C from 2 to 0 gives C A B D. A token before B goes from 1 to 2, and one that stood
    // before C goes from 2 to 3, staying between B and D.
    for (auto& t : root.preserved)
      if (t.position > to && t.position <= from) ++t.position;
    std::rotate(children.begin() + std::ptrdiff_t(to), children.begin() + std::ptrdiff_t(from),
                children.begin() + std::ptrdiff_t(from) + 1);
  }
}

// Looks only at the root's direct children and takes the first with the id. An unknown id is no
// error: the result is empty and the tree unchanged.
Result<std::optional<ShapeElement>> remove_shape_by_id(GroupShape& root, std::uint32_t id) {
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < root.children.size() && !index; ++i)
    if (parse_shape_id_attribute(root.children[i]) == id) index = i;
  if (!index) return std::optional<ShapeElement>();
  // The tokens kept before the child and those kept after it both come
  // before the child that follows it now, in the order they were written.
  root.preserved = xml::order_tokens_by_position(std::move(root.preserved), UINT64_MAX);
  // Removing child 1 leaves a token at 1 in place and moves one at 2 down to 1. They now share a
  // position, so only the sort above keeps their order.
  for (auto& t : root.preserved)
    if (t.position > *index) --t.position;
  ShapeElement removed = std::move(root.children[*index]);
  root.children.erase(root.children.begin() + std::ptrdiff_t(*index));
  return std::optional<ShapeElement>(std::move(removed));
}

// Records are values whose only shared part, an alternate content's
// source text, is immutable: a copy is a deep copy.
ShapeElement clone_shape_element(const ShapeElement& element) { return element; }
GroupShape clone_group_shape(const GroupShape& group) { return group; }

namespace {

const PlaceholderRef* shape_tree_edit_placeholder_of(const ShapeElement& e) {
  if (const auto* sp = e.sp()) return sp->non_visual.placeholder ? &*sp->non_visual.placeholder : nullptr;
  if (const auto* pic = e.pic()) return pic->non_visual.placeholder ? &*pic->non_visual.placeholder : nullptr;
  return nullptr;
}

// Kinds outside the two families are classed by their enumerator value, so no enumerator may reach
// 1000 or 1001.
int type_class(const PlaceholderType& t) {
  switch (t.kind) {
    case PlaceholderKind::Body:
    case PlaceholderKind::Subtitle:
    case PlaceholderKind::Object: return 1000;
    case PlaceholderKind::Title:
    case PlaceholderKind::CenteredTitle: return 1001;
    default: return static_cast<int>(t.kind);
  }
}

bool types_match(const PlaceholderType& a, const PlaceholderType& b) {
  if (type_class(a) != type_class(b)) return false;
  // Two Other kinds share a class, so their stored text has to agree as well.
  return a.kind != PlaceholderKind::Other || a.other == b.other;
}

}  // namespace

// The cursor moves past each child examined, matched or not, so one child is never returned twice.
// From cursor 0, a match at index 1 leaves it at 2, and child 0 is out of reach for later calls.
// Without a target the cursor runs to the end and nothing is returned.
std::optional<std::size_t> next_matching_placeholder(const std::vector<ShapeElement>& children,
                                                     std::size_t& cursor,
                                                     const std::optional<PlaceholderTarget>& target) {
  while (cursor < children.size()) {
    const std::size_t i = cursor++;
    if (!target) continue;
    const PlaceholderRef* ph = shape_tree_edit_placeholder_of(children[i]);
    if (!ph) continue;
    // When both sides have an idx it decides alone, even between unlike types; footer kinds get no
    // precedence here, unlike in placeholder_matches.
    if (ph->idx && target->idx) {
      if (*ph->idx == *target->idx) return i;
      continue;
    }
    if (types_match(placeholder_type_of(*ph), target->type)) return i;
  }
  return std::nullopt;
}

}  // namespace quarn::pml
