#pragma once
// Face edits of one embedded-font entry: each splits the entry's text,
// changes or adds exactly one piece, joins it and reads it back under the
// entry's own scope; on failure the entry is left as it was.

#include <optional>
#include <string>
#include <vector>

#include "pml/embedded_font_entry.hh"

namespace quarn::pml {

// The first piece that is the PresentationML face element of `kind`.
[[nodiscard]] Result<std::optional<std::size_t>> find_font_face_piece(
    const std::vector<std::string>& pieces, const NamespaceScope& scope, FontFaceKind kind);

// Sets the relationship id of a face (adding a self-declaring face element
// in schema order when it is absent); returns the previous id.
[[nodiscard]] Result<std::optional<std::string>> set_font_face_relationship(
    EmbeddedFontEntry& entry, FontFaceKind kind, std::string_view relationship_id);

// Removes a plain face element; returns its relationship id.
[[nodiscard]] Result<std::optional<std::string>> remove_font_face(EmbeddedFontEntry& entry,
                                                                  FontFaceKind kind);

[[nodiscard]] bool face_has_opaque_attributes(const AttributePairs& attributes,
                                              const NamespaceScope& scope);
// Whether the entry holds anything its fields do not describe.
[[nodiscard]] Result<bool> entry_has_opaque_content(const EmbeddedFontEntry& entry);
// The entry's text without its face elements.
[[nodiscard]] Result<std::string> strip_font_faces(const EmbeddedFontEntry& entry);

}  // namespace quarn::pml
