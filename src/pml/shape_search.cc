/*
 * Finds the layout and master placeholders that a slide shape's placeholder answers to, and
 * decides whether two placeholder keys pair up. The searches walk the tree with find_in_shape_tree
 * and test `p:sp` placeholders against a key. Layout lookup lets an index outrank the type
 * families, whereas master lookup tries types first and indexes second.
 * find_inherited_placeholders chains the two; its pointers lead into the caller's vectors, so they
 * last only while those vectors stay unchanged.
 */
#include "pml/shape_search.hh"

namespace quarn::pml {
namespace {

bool footer_kind(PlaceholderKind k) {
  return k == PlaceholderKind::DateTime || k == PlaceholderKind::SlideNumber ||
         k == PlaceholderKind::Footer;
}

// Zero means no family, so callers must rule it out before comparing: two unrelated kinds both
// give 0.
int type_family(PlaceholderKind k) {
  if (k == PlaceholderKind::Title || k == PlaceholderKind::CenteredTitle) return 1;
  if (k == PlaceholderKind::Body || k == PlaceholderKind::Subtitle || k == PlaceholderKind::Object)
    return 2;
  return 0;
}

// The type rules alone: footer kinds by kind, then the title and body
// families, else the same type.
bool placeholder_type_matches_key(PlaceholderType type, const PlaceholderKey& key) {
  if (footer_kind(key.ph_type.kind) && footer_kind(type.kind)) return key.ph_type.kind == type.kind;
  int family = type_family(key.ph_type.kind);
  if (family != 0) return family == type_family(type.kind);
  return key.ph_type == type;
}

}  // namespace

bool placeholder_matches(const PlaceholderRef& candidate, const PlaceholderKey& key) {
  PlaceholderType type = placeholder_type_of(candidate);
  if (footer_kind(key.ph_type.kind) && footer_kind(type.kind)) return key.ph_type.kind == type.kind;
  // Also reached when just one side is a footer kind, so a body key with idx 1 matches a date
  // candidate with idx 1 here. With an idx missing on either side, the type rules decide.
  if (key.idx && candidate.idx) return *key.idx == *candidate.idx;
  return placeholder_type_matches_key(type, key);
}

const ShapeElement* find_matching_placeholder(const std::vector<ShapeElement>& shapes,
                                              const PlaceholderKey& key) {
  return find_in_shape_tree(shapes, [&](const ShapeElement& element) {
    const PlaceholderRef* ph = sp_placeholder(element);
    return ph && placeholder_matches(*ph, key);
  });
}

const ShapeElement* find_master_placeholder(const std::vector<ShapeElement>& master_shapes,
                                            const PlaceholderKey& key) {
  const ShapeElement* by_type = find_in_shape_tree(master_shapes, [&](const ShapeElement& element) {
    const PlaceholderRef* ph = sp_placeholder(element);
    return ph && placeholder_type_matches_key(placeholder_type_of(*ph), key);
  });
  if (by_type != nullptr) return by_type;
  // The type rules have failed for the whole tree by now, so the second pass can succeed only
  // through equal indexes.
  const bool footer_key = footer_kind(key.ph_type.kind);
  return find_in_shape_tree(master_shapes, [&](const ShapeElement& element) {
    const PlaceholderRef* ph = sp_placeholder(element);
    // Keeps a key of a non-footer kind with idx 2 from landing on the master's date at idx 2.
    if (ph == nullptr || (!footer_key && footer_kind(placeholder_type_of(*ph).kind))) return false;
    return placeholder_matches(*ph, key);
  });
}

bool placeholder_types_kindred(const PlaceholderKey& m, const PlaceholderKey& n) {
  const int family = type_family(m.ph_type.kind);
  return m.ph_type == n.ph_type || (family != 0 && family == type_family(n.ph_type.kind));
}

bool notes_placeholders_correspond(const PlaceholderKey& m, const PlaceholderKey& n) {
  if (!placeholder_types_kindred(m, n)) return false;
  // An idx missing on either side leaves the types to decide.
  return !(m.idx && n.idx) || *m.idx == *n.idx;
}

InheritedPlaceholders find_inherited_placeholders(const ShapeElement& shape,
                                                  const std::vector<ShapeElement>& layout_shapes,
                                                  const std::vector<ShapeElement>& master_shapes) {
  // A picture placeholder inherits its place as a shape placeholder does.
  const PlaceholderRef* ph = shape_placeholder(shape);
  if (ph == nullptr) return {};
  const ShapeElement* layout = find_matching_placeholder(layout_shapes, placeholder_key_of(*ph));
  // A match is an element whose sp_placeholder is non-null, so the dereference below holds.
  if (layout == nullptr) return {};
  // The master is found through the layout placeholder's key, not the shape's.
  const ShapeElement* master = find_master_placeholder(master_shapes, placeholder_key_of(*sp_placeholder(*layout)));
  return {layout, master};
}

}  // namespace quarn::pml
