// Which glyphs each face draws, the CID each gets (dense, in order of first
// use, glyph 0 always CID 0) and the Unicode text each stands for, chosen
// among competing candidates by how the text was found.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/display_list.hh"

namespace quarn::pdf {

class FontFace;

class SubsetGlyphMap {
 public:
  SubsetGlyphMap() : glyphs_{0} { forward_.emplace(0, 0); }
  // The glyph's number, given on first use.
  uint16_t number(uint16_t glyph);
  [[nodiscard]] std::optional<uint16_t> cid(uint16_t glyph) const;
  // Face glyph ids in CID order.
  [[nodiscard]] const std::vector<uint16_t>& glyphs() const { return glyphs_; }

 private:
  std::unordered_map<uint16_t, uint16_t> forward_;
  std::vector<uint16_t> glyphs_;
};

// How a glyph's text was found, strongest last.
enum TextPriority : uint8_t {
  kClusterText = 0,
  kFirstOfUneven = 1,
  kPaired = 2,
  kOnlyOpen = 3,
  kDirect = 4,
  kLigature = 5,
};

struct GlyphText {
  uint8_t priority = 0;
  std::optional<std::string> text;
  bool operator==(const GlyphText&) const = default;
};

struct PdfFontUsage {
  uint32_t font_id = 0;
  SubsetGlyphMap remapper;
  std::map<uint16_t, GlyphText> glyph_text;
  std::set<uint16_t> used_glyphs;
};

// Ligature glyph to the component sequences that a GSUB ligature
// substitution makes it from (first component first).
using LigatureTable = std::unordered_map<uint16_t, std::vector<std::vector<uint16_t>>>;
// Every ligature substitution of every lookup, whatever refers to it; the
// scan ends at the first lookup or subtable that cannot be read.
[[nodiscard]] LigatureTable read_ligature_table(std::span<const uint8_t> gsub);

class GlyphUsageCollector {
 public:
  explicit GlyphUsageCollector(std::span<const text::FaceDescriptor> faces);
  ~GlyphUsageCollector();

  void collect(const scene::DisplayItem& item);
  // The usage records by FontId, ascending.
  [[nodiscard]] std::map<uint32_t, PdfFontUsage> take();

  struct UsageFace;

 private:
  const UsageFace& usage_face(uint32_t font_id);
  PdfFontUsage& usage(uint32_t font_id);
  void collect_shaped(const scene::ShapedRunItem& item);
  void collect_simple(const scene::GlyphRunItem& item);

  std::span<const text::FaceDescriptor> faces_;
  std::map<uint32_t, PdfFontUsage> usage_;
  std::unordered_map<uint32_t, std::unique_ptr<UsageFace>> cache_;
};

}  // namespace quarn::pdf
