// Edits of the presentation's embedded fonts: embedding one face as an
// Embedded OpenType part, removing a face or a whole typeface together with
// the relationships and parts only it used, and the two font switches of
// the presentation element.
//
// Each edit takes `edited`, a clone of the document the caller publishes,
// works on a staged copy of it and commits that copy into it; on failure
// `edited` is left as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/embedded_font_inventory.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/embedded_font_entry.hh"

namespace quarn::core {

inline constexpr std::string_view kEmbedTrueTypeFonts = "embedTrueTypeFonts";
inline constexpr std::string_view kSaveSubsetFonts = "saveSubsetFonts";

// The font part a face relationship of the presentation part reaches: the
// relationship must be internal and of the font type, and its target an
// existing part of the font-data content type.
[[nodiscard]] Result<std::string> check_font_relationship(const Presentation& p,
                                                          std::string_view relationship_id);

// Gives the part the content type: a Default for `extension` when nothing
// resolves a type for it, an Override when another type resolves.
void set_content_type_override(opc::OpcPackage& package, std::string_view part_name,
                               std::string_view extension, std::string_view content_type);

// The previous id of a face unless the face now holds that same id.
[[nodiscard]] std::optional<std::string> keep_unless_equal(std::optional<std::string> previous,
                                                           std::string_view current);

// Drops the presentation part's relationship `relationship_id` once the
// written part no longer refers to it, and then its font part when nothing
// else reaches it.
[[nodiscard]] Result<void> release_font_relationship(Presentation& p,
                                                     std::string_view relationship_id);

struct FontEmbedding {
  std::string_view typeface;  // written to p:font@typeface
  pml::FontFaceKind kind = pml::FontFaceKind::Regular;
  std::string_view font;              // one sfnt face, not yet checked
  std::string_view license_identity;  // the caller's statement, not stored
};

// Stores the face and points the typeface's entry at it, switching
// embedTrueTypeFonts on. False, with nothing done, when the face already
// holds exactly these bytes and the switch is on.
[[nodiscard]] Result<bool> embed_font_face(Presentation& edited, const FontEmbedding& request);

// The face as it was, or none (nothing done) when the typeface has no face
// of this kind. The entry stays even when its last face goes.
[[nodiscard]] Result<std::optional<EmbeddedFaceRecord>> remove_embedded_font_face(
    Presentation& edited, std::string_view typeface, pml::FontFaceKind kind);

// The typeface as it was, or none (nothing done) when no entry names it.
[[nodiscard]] Result<std::optional<EmbeddedTypefaceRecord>> remove_embedded_typeface(
    Presentation& edited, std::string_view typeface);

// One of the two switches: true, false or absent.
[[nodiscard]] Result<std::optional<bool>> read_font_switch(const Presentation& p,
                                                           std::string_view attribute);
// False, with nothing done, when the switch already reads as `value`; a
// stored text that does not read is overwritten.
[[nodiscard]] Result<bool> set_font_switch(Presentation& edited, std::string_view attribute,
                                           std::optional<bool> value);

}  // namespace quarn::core
