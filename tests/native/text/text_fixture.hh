// Helpers of the text engine tests: pieces shaped in a loaded face, the
// built-in font files, and small sfnt files made in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/builtin_data.hh"
#include "text/font_database.hh"
#include "text/shaped_text.hh"
#include "text/shaping_cache.hh"

namespace quarn::text::testing {

inline FontId resolve(FontDatabase& db, std::string_view family, bool bold = false,
                      bool italic = false) {
  auto id = resolve_face(db, family, bold, italic, false);
  EXPECT_TRUE(id) << family << ": " << (id ? "" : id.error().display());
  return id ? *id : 0;
}

inline const LoadedFace& face_of(const FontDatabase& db, FontId id) {
  const LoadedFace* face = db.loaded(id);
  EXPECT_NE(face, nullptr) << "FontId " << id;
  static const LoadedFace kNone{};
  return face ? *face : kNone;
}

// A piece of text set in the face at the size, as the renderer builds one.
inline ShapedText shaped(const FontDatabase& db, FontId font, std::string_view text,
                         double size = 12) {
  ShapedText piece;
  piece.text = std::string(text);
  piece.size = size;
  piece.font = font;
  auto advances = shape_cached(db, font, text, size);
  EXPECT_TRUE(advances) << text;
  if (advances) {
    piece.glyphs = advances->glyphs;
    piece.advances = advances->advances;
    piece.width = advances->total;
  }
  const LoadedFace& face = face_of(db, font);
  double scale = size / double(face.units_per_em);
  piece.ascent = face.ascender * scale;
  piece.descent = -face.descender * scale;
  piece.line_gap = face.line_gap * scale;
  return piece;
}

// Row `row` (1-based) of the built-in face table.
inline FontBytes builtin_bytes(size_t row) {
  return FontBytes::view_static(builtin_face_files()[row - 1].bytes());
}

inline std::vector<uint8_t> builtin_copy(size_t row) {
  auto bytes = builtin_face_files()[row - 1].bytes();
  return {bytes.begin(), bytes.end()};
}

inline void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
inline void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  put16(out, at, uint16_t(v >> 16));
  put16(out, at + 2, uint16_t(v));
}

struct Table {
  uint32_t tag;
  std::vector<uint8_t> bytes;
};

// An sfnt file with the given tables (TrueType magic unless `magic`).
inline std::vector<uint8_t> make_sfnt(const std::vector<Table>& tables,
                                      uint32_t magic = 0x00010000) {
  size_t header = 12 + 16 * tables.size();
  std::vector<uint8_t> out(header, 0);
  put32(out, 0, magic);
  put16(out, 4, uint16_t(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    size_t offset = out.size();
    out.insert(out.end(), tables[i].bytes.begin(), tables[i].bytes.end());
    while (out.size() % 4) out.push_back(0);
    put32(out, 12 + 16 * i, tables[i].tag);
    put32(out, 12 + 16 * i + 8, uint32_t(offset));
    put32(out, 12 + 16 * i + 12, uint32_t(tables[i].bytes.size()));
  }
  return out;
}

// Offset of a table in a single-face sfnt (0 when absent).
inline size_t table_offset(const std::vector<uint8_t>& font, uint32_t tag) {
  uint16_t count = uint16_t(font[4] << 8 | font[5]);
  for (size_t i = 0; i < count; ++i) {
    size_t r = 12 + 16 * i;
    uint32_t t = uint32_t(font[r]) << 24 | uint32_t(font[r + 1]) << 16 |
                 uint32_t(font[r + 2]) << 8 | font[r + 3];
    if (t == tag) {
      return uint32_t(font[r + 8]) << 24 | uint32_t(font[r + 9]) << 16 |
             uint32_t(font[r + 10]) << 8 | font[r + 11];
    }
  }
  return 0;
}

}  // namespace quarn::text::testing
