/*
 * Copies one face from a source entry into a destination entry that describes the same font. The
 * descriptions are compared first with all faces left out; then the source entry is transferred to
 * the destination's scope, given the destination's relationship id, and its face piece is cut out
 * and given the namespace declarations it needs. That piece is either inserted in kind order or,
 * if the destination already has the face, compared with the one there. The destination is
 * assigned once, after the merged text has been read back.
 */
#include "pml/embedded_font_import.hh"

#include "dml/text_scope.hh"
#include "pml/embedded_font_faces.hh"
#include "pml/embedded_font_transfer.hh"
#include "xml/raw_tag.hh"

namespace quarn::pml {
namespace {

// Shared by three cases: the source lacks the face, the typefaces differ, or the descriptions
// differ. The caller sees the same error for each.
Error conflict_error() {
  return xml::invalid_value_error("embedded font description conflicts with destination");
}

// Same names resolving to the same namespaces, the same bindings at every
// element, the same text apart from the root's declarations.
Result<bool> same_fragment(std::string_view a, const NamespaceScope& a_scope, std::string_view b,
                           const NamespaceScope& b_scope) {
  // Text alone cannot decide this: two fragments may both write a:x while a is bound to different
  // namespaces. Usage and bindings catch that, while leaving the root's declarations out of the
  // text lets fragments match that merely declare the same bindings in different places.
  auto usage_a = collect_namespace_usage(a, a_scope);
  if (!usage_a) return std::unexpected(usage_a.error());
  auto usage_b = collect_namespace_usage(b, b_scope);
  if (!usage_b) return std::unexpected(usage_b.error());
  auto bindings_a = collect_element_bindings(a, a_scope);
  if (!bindings_a) return std::unexpected(bindings_a.error());
  auto bindings_b = collect_element_bindings(b, b_scope);
  if (!bindings_b) return std::unexpected(bindings_b.error());
  auto stripped_a = strip_root_namespace_declarations(a);
  if (!stripped_a) return std::unexpected(stripped_a.error());
  auto stripped_b = strip_root_namespace_declarations(b);
  if (!stripped_b) return std::unexpected(stripped_b.error());
  return *usage_a == *usage_b && *bindings_a == *bindings_b && *stripped_a == *stripped_b;
}

Result<bool> descriptions_match(const EmbeddedFontEntry& destination,
                                const EmbeddedFontEntry& source) {
  const NamespaceScope dest_scope = entry_scope(destination);
  const NamespaceScope source_scope = entry_scope(source);
  // Faces are taken out first, so entries that hold different faces of one font can still match.
  auto dest_text = strip_font_faces(destination);
  if (!dest_text) return std::unexpected(dest_text.error());
  auto source_text = strip_font_faces(source);
  if (!source_text) return std::unexpected(source_text.error());
  auto dest_description = read_embedded_font_entry(*dest_text, dest_scope);
  if (!dest_description) return std::unexpected(dest_description.error());
  auto source_description = read_embedded_font_entry(*source_text, source_scope);
  if (!source_description) return std::unexpected(source_description.error());
  auto dest_opaque = entry_has_opaque_content(*dest_description);
  if (!dest_opaque) return std::unexpected(dest_opaque.error());
  // One opaque side is enough to rule out comparing by fields, so the source is examined only when
  // the destination turned out plain.
  bool plain = !*dest_opaque;
  if (plain) {
    auto source_opaque = entry_has_opaque_content(*source_description);
    if (!source_opaque) return std::unexpected(source_opaque.error());
    plain = !*source_opaque;
  }
  // When the fields describe everything, comparing them ignores differences in prefixes, attribute
  // order and white space. Otherwise the stricter comparison of the text below applies, so that no
  // unmodelled content is passed over.
  if (plain) {
    return dest_description->typeface == source_description->typeface &&
           dest_description->panose == source_description->panose &&
           dest_description->pitch_family == source_description->pitch_family &&
           dest_description->charset == source_description->charset;
  }
  return same_fragment(*dest_text, dest_scope, *source_text, source_scope);
}

}  // namespace

Result<void> import_embedded_font_face(EmbeddedFontEntry& destination,
                                       const EmbeddedFontEntry& source, FontFaceKind kind,
                                       std::string_view relationship_id) {
  const auto index = static_cast<std::size_t>(kind);
  if (!source.faces[index] || source.typeface != destination.typeface) {
    return std::unexpected(conflict_error());
  }
  auto match = descriptions_match(destination, source);
  if (!match) return std::unexpected(match.error());
  if (!*match) return std::unexpected(conflict_error());
  // If the destination holds the face as rId5, a call with rId7 stops here, while a call with rId5
  // goes on to the comparison at the end.
  if (destination.faces[index] && *destination.faces[index] != relationship_id) {
    return std::unexpected(
        xml::invalid_value_error("embedded font face import would overwrite destination"));
  }
  const NamespaceScope dest_scope = entry_scope(destination);
  auto moved = transfer_embedded_font_entry(source, dest_scope);
  if (!moved) return std::unexpected(moved.error());
  // The id is replaced before the face is cut out, so the piece already names the destination's
  // relationship and not the source's.
  if (auto set = set_font_face_relationship(*moved, kind, relationship_id); !set) {
    return std::unexpected(set.error());
  }
  auto moved_split = split_raw_font_element(moved->xml);
  if (!moved_split) return std::unexpected(moved_split.error());
  const NamespaceScope moved_scope = entry_scope(*moved);
  auto at = find_font_face_piece(moved_split->pieces, moved_scope, kind);
  if (!at) return std::unexpected(at.error());
  if (!*at) return std::unexpected(xml::invalid_value_error("source embedded font face is absent"));
  std::string face = moved_split->pieces[**at];

  // Declare on the face element every binding it relied on that the
  // destination does not already hold.
  auto usage = collect_namespace_usage(face, moved_scope);
  // Taken before any declaration is added; this is the reference the prepared face must still
  // match under the destination's scope.
  if (!usage) return std::unexpected(usage.error());
  EventReader reader(face);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  auto attributes = collect_attributes(first->tag);
  if (!attributes) return std::unexpected(attributes.error());
  const NamespaceBindings dest_pairs = snapshot_namespace_scope(dest_scope);
  NamespaceBindings own_pairs = moved->namespaces;
  bool has_default = false;
  for (const auto& [prefix, uri] : own_pairs) has_default = has_default || prefix.empty();
  // Without a default namespace of its own, the face could pick up the destination's once
  // inserted. The empty pair makes the loop write an empty xmlns, which cancels it, unless the
  // destination's bindings list the same empty pair.
  if (!has_default) own_pairs.emplace_back("", "");
  for (const auto& pair : own_pairs) {
    const std::string name = pair.first.empty() ? "xmlns" : "xmlns:" + pair.first;
    // A declaration already on the face overrides whatever surrounds it, so it is left as it is.
    if (find_attribute(*attributes, name)) continue;
    bool held = false;
    // Prefix and namespace must both agree. If the moved entry binds a to X and the destination
    // binds a to Y, the pair is not held and the face gets its own declaration of a as X.
    for (const auto& dest : dest_pairs) held = held || dest == pair;
    if (held) continue;
    if (auto set = xml::set_raw_tag_attribute(face, name, pair.second); !set) {
      return std::unexpected(set.error());
    }
  }
  auto prepared_usage = collect_namespace_usage(face, dest_scope);
  if (!prepared_usage) return std::unexpected(prepared_usage.error());
  // Confirms that the added declarations were enough: every name must resolve under the
  // destination as it did before, or the import stops with the destination unchanged.
  if (*prepared_usage != *usage) {
    return std::unexpected(
        xml::invalid_value_error("imported embedded face would change namespace ownership"));
  }

  auto dest_split = split_raw_font_element(destination.xml);
  if (!dest_split) return std::unexpected(dest_split.error());
  if (!destination.faces[index]) {
    // Stays at the end unless a face of a higher kind is found, in which case the new face goes
    // directly before it. Foreign pieces do not affect the order.
    std::size_t insert_at = dest_split->pieces.size();
    for (std::size_t i = 0; i < dest_split->pieces.size(); ++i) {
      auto root = classify_fragment_root(dest_split->pieces[i], dest_scope);
      if (!root) return std::unexpected(root.error());
      if (!root->presentation_ml) continue;
      auto face_kind = parse_font_face_kind(root->local);
      if (face_kind && static_cast<std::size_t>(*face_kind) > index) {
        insert_at = i;
        break;
      }
    }
    dest_split->pieces.insert(dest_split->pieces.begin() + static_cast<std::ptrdiff_t>(insert_at),
                              std::move(face));
    // Read into a separate result first, so merged text that does not read back never reaches the
    // destination.
    auto read = read_embedded_font_entry(concat_with_parts(*dest_split), dest_scope);
    if (!read) return std::unexpected(read.error());
    destination = std::move(*read);
    return {};
  }
  // The destination holds the face under this id already.
  EmbeddedFontEntry dest_copy = destination;
  // Copies are used because remove_font_face edits its argument. The removals serve as a test: it
  // succeeds for a face with nothing beyond its id and declarations, so when both succeed there is
  // no further content to compare.
  EmbeddedFontEntry source_copy = *moved;
  if (remove_font_face(dest_copy, kind) && remove_font_face(source_copy, kind)) return {};
  auto dest_at = find_font_face_piece(dest_split->pieces, dest_scope, kind);
  if (!dest_at) return std::unexpected(dest_at.error());
  if (!*dest_at) return std::unexpected(xml::invalid_value_error("destination embedded face is absent"));
  // Both sides use the destination's scope, since the source face was prepared for it above.
  auto same = same_fragment(dest_split->pieces[**dest_at], dest_scope, face, dest_scope);
  if (!same) return std::unexpected(same.error());
  if (!*same) {
    return std::unexpected(
        xml::invalid_value_error("embedded font face opaque payload conflicts with destination"));
  }
  return {};
}

}  // namespace quarn::pml
