/*
 * Gives notes-slide placeholders that have no transform the one of the matching notes master
 * placeholder. The master's tree is flattened into a list first, and the notes tree is then walked
 * against it, groups included on both sides. One matching rule serves both steps: it rejects a
 * master whose entries overlap and finds the partner of a notes shape. A shape's own transform is
 * never replaced.
 */
#include "core/fit_notes.hh"

#include <string>
#include <utility>

#include "core/notes_export.hh"

namespace quarn::core {

namespace {

PresentationError fit_notes_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

// 0 title-like, 1 body-like, 2 any other type.
int type_family(pml::PlaceholderKind kind) {
  using K = pml::PlaceholderKind;
  if (kind == K::Title || kind == K::CenteredTitle) return 0;
  if (kind == K::Body || kind == K::Subtitle || kind == K::Object) return 1;
  return 2;
}

// Changes shapes as it goes, so when a later placeholder is ambiguous the earlier ones already
// have their new transform.
Result<void> apply_to(std::vector<pml::ShapeElement>& shapes, const std::vector<NotesMasterPlaceholder>& entries) {
  for (pml::ShapeElement& element : shapes) {
    if (pml::GroupShape* group = element.group()) {
      if (auto inner = apply_to(group->children, entries); !inner) return inner;
      continue;
    }
    const pml::PlaceholderRef* ph = pml::sp_placeholder(element);
    if (ph == nullptr) continue;
    dml::ShapeProperties& properties = element.sp()->shape_properties;
    if (properties.xfrm) continue;
    const pml::PlaceholderKey key = pml::placeholder_key_of(*ph);
    const NotesMasterPlaceholder* partner = nullptr;
    for (const NotesMasterPlaceholder& entry : entries) {
      if (!notes_placeholder_keys_match(key, entry.key)) continue;
      // Entries that differ by idx can still both match a key without one: a body without idx fits
      // master bodies with idx 1 and idx 2. The walk fails then, as neither is a better choice.
      if (partner != nullptr) return std::unexpected(fit_notes_render_failure("ambiguous notes placeholder geometry"));
      partner = &entry;
    }
    // A placeholder without partner stays without a transform and is no error.
    if (partner != nullptr) properties.xfrm = partner->transform;
  }
  return {};
}

}  // namespace

// PowerPoint numbers a notes slide's placeholders on their own: its body
// often has idx 1, the idx of the master's date. An idx alone would put
// notes text into the date box while the drawn page shows it in the body,
// so an idx only decides between placeholders of kindred types.
bool notes_placeholder_keys_match(const pml::PlaceholderKey& a, const pml::PlaceholderKey& b) {
  const int family = type_family(a.ph_type.kind);
  if (family != type_family(b.ph_type.kind)) return false;
  // The third family gathers unrelated types, so here the types themselves must be equal: a date
  // never matches a footer.
  if (family == 2 && a.ph_type != b.ph_type) return false;
  // A missing idx on either side matches any idx. Body idx 1 matches object idx 1 and a body
  // without idx, but not body idx 3.
  return !(a.idx && b.idx) || *a.idx == *b.idx;
}

Result<void> collect_notes_master_placeholders(const std::vector<pml::ShapeElement>& master,
                                               std::vector<NotesMasterPlaceholder>& out) {
  for (const pml::ShapeElement& element : master) {
    if (const pml::GroupShape* group = element.group()) {
      if (auto inner = collect_notes_master_placeholders(group->children, out); !inner) return inner;
      continue;
    }
    const pml::PlaceholderRef* ph = pml::sp_placeholder(element);
    if (ph == nullptr) continue;
    pml::PlaceholderKey key = pml::placeholder_key_of(*ph);
    // `out` also holds what outer levels and earlier groups added, so a clash is found across
    // group borders.
    for (const NotesMasterPlaceholder& entry : out) {
      if (notes_placeholder_keys_match(key, entry.key)) {
        return std::unexpected(fit_notes_render_failure("notes slide has ambiguous placeholder " + placeholder_key_debug(key)));
      }
    }
    const dml::ShapeProperties& properties = element.sp()->shape_properties;
    out.push_back({std::move(key), properties, properties.xfrm});
  }
  return {};
}

Result<void> apply_notes_placeholder_geometry(std::vector<pml::ShapeElement>& notes,
                                              const std::vector<pml::ShapeElement>& master) {
  std::vector<NotesMasterPlaceholder> entries;
  // An ambiguous master fails here, before any notes shape has been changed.
  if (auto collected = collect_notes_master_placeholders(master, entries); !collected) return collected;
  return apply_to(notes, entries);
}

}  // namespace quarn::core
