// Helpers of the text engine tests: pieces shaped in a loaded face, the
// built-in font files, and small sfnt files made in code.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/builtin_data.hh"
#include "text/font_database.hh"
#include "text/shaped_text.hh"
#include "text/sfnt.hh"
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

// Carlito with its substitutions replaced by one feature, smcp, that maps
// every lower-case letter to its capital: a face that applies small caps.
inline std::vector<uint8_t> small_caps_font(FontDatabase& db) {
  std::vector<uint8_t> font = builtin_copy(1);
  FontId carlito = resolve(db, "Carlito");
  std::vector<std::pair<uint16_t, uint16_t>> pairs;  // lower -> upper glyph
  for (char c = 'a'; c <= 'z'; ++c) {
    std::string lower(1, c), upper(1, char(c - 'a' + 'A'));
    pairs.push_back({shape_cached(db, carlito, lower, 10)->glyphs[0],
                     shape_cached(db, carlito, upper, 10)->glyphs[0]});
  }
  std::sort(pairs.begin(), pairs.end());
  auto u16 = [](std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  };
  auto tag = [](std::vector<uint8_t>& out, const char* t) { out.insert(out.end(), t, t + 4); };
  std::vector<uint8_t> gsub;
  u16(gsub, 1), u16(gsub, 0), u16(gsub, 10), u16(gsub, 30), u16(gsub, 44);
  // Script list at 10: latn, its default language system at 18 + 4.
  u16(gsub, 1), tag(gsub, "latn"), u16(gsub, 8);
  u16(gsub, 4), u16(gsub, 0);
  u16(gsub, 0), u16(gsub, 0xFFFF), u16(gsub, 1), u16(gsub, 0);
  // Feature list at 30: smcp -> lookup 0.
  u16(gsub, 1), tag(gsub, "smcp"), u16(gsub, 8);
  u16(gsub, 0), u16(gsub, 1), u16(gsub, 0);
  // Lookup list at 44: one single substitution (format 2) with its coverage.
  u16(gsub, 1), u16(gsub, 4);
  u16(gsub, 1), u16(gsub, 0), u16(gsub, 1), u16(gsub, 8);
  uint16_t n = uint16_t(pairs.size());
  u16(gsub, 2), u16(gsub, uint16_t(6 + 2 * n)), u16(gsub, n);
  for (const auto& pair : pairs) u16(gsub, pair.second);
  u16(gsub, 1), u16(gsub, n);
  for (const auto& pair : pairs) u16(gsub, pair.first);

  std::vector<Table> tables;
  uint16_t count = uint16_t(font[4] << 8 | font[5]);
  for (size_t i = 0; i < count; ++i) {
    size_t r = 12 + 16 * i;
    auto read32 = [&](size_t at) {
      return uint32_t(font[at]) << 24 | uint32_t(font[at + 1]) << 16 | uint32_t(font[at + 2]) << 8 |
             font[at + 3];
    };
    uint32_t t = read32(r);
    if (t == sfnt_tag('G', 'S', 'U', 'B')) continue;
    uint32_t offset = read32(r + 8), length = read32(r + 12);
    tables.push_back({t, std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length)});
  }
  tables.push_back({sfnt_tag('G', 'S', 'U', 'B'), gsub});
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return make_sfnt(tables);
}

}  // namespace quarn::text::testing
