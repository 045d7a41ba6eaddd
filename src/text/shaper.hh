// The OpenType shaper behind the text engine (HarfBuzz), kept out of the
// public headers: one prepared font per loaded face, shared by every
// shaping call of the database.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_bytes.hh"
#include "text/font_database.hh"
#include "text/shaped_text.hh"

namespace quarn::text {

struct ShaperFace;

struct OpenedShaperFace {
  std::shared_ptr<const ShaperFace> face;
  // Present when variations were applied: normalized through avar.
  std::optional<std::vector<int>> normalized_coordinates;
};

// Opens the bytes at the face index with the variations applied; the
// error text is the reader's message.
std::expected<OpenedShaperFace, std::string> open_shaper_face(
    const FontBytes& data, uint32_t face_index, const std::vector<VariationSetting>& variations);

// The metrics-variation delta of the tag at the face's coordinates, in
// font units (0 without a variation table).
float metrics_variation(const ShaperFace& face, uint32_t tag);

struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;  // byte offset of the cluster's first character
  int32_t x_advance = 0;
  int32_t y_advance = 0;
  int32_t x_offset = 0;
  int32_t y_offset = 0;
};

struct ShapeRequest {
  std::string_view text{};
  // ISO 15924 tag ("Latn"); 0 guesses script and direction from the text.
  uint32_t script = 0;
  bool right_to_left = false;
  std::string_view language{};  // empty: none
  bool small_caps = false;
  // Characters of the same word before and after the text, in logical
  // order, which are not shaped but decide how its first and last letters
  // join (a word of cursive script split between two runs).
  std::string_view before{};
  std::string_view after{};
};

// The cluster table of a text's glyphs in output order: each run of glyphs
// of one cluster offset draws the characters from that offset up to the
// next larger offset of any glyph (the text's end for the last), counted
// as characters; right-to-left output walks the text backwards.
std::vector<GlyphCluster> glyph_clusters(std::string_view text, std::span<const ShapedGlyph> glyphs);

// Glyphs in output order with values in font units.
std::vector<ShapedGlyph> shape_glyphs(const ShaperFace& face, const ShapeRequest& request);

// Whether shape_glyphs lays the grapheme clusters of the text right to left
// under the script (ISO 15924 tag) when asked to lay them left to right:
// text of a right-to-left script goes in that script's own direction, the
// order of the glyphs of each cluster too, unless it holds digits and no
// letter.
bool laid_right_to_left(std::string_view text, uint32_t script);

// shape_glyphs in the face's prepared font, remembered per database for
// short segments (words).
std::vector<ShapedGlyph> shape_glyphs_remembered(const FontDatabase& database,
                                                 const LoadedFace& face,
                                                 const ShapeRequest& request);
// The same glyphs, shared with the memory instead of copied (never null).
std::shared_ptr<const std::vector<ShapedGlyph>> shape_glyphs_remembered_shared(
    const FontDatabase& database, const LoadedFace& face, const ShapeRequest& request);

}  // namespace quarn::text
