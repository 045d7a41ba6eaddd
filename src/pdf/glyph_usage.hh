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
  // A further number for a glyph that is drawn the same but read as another
  // text, or measured with another advance (in font units); `cid` keeps
  // answering with the glyph's first number. Nothing once every number
  // but the reserved ones is taken.
  std::optional<uint16_t> number_copy(uint16_t glyph, std::optional<uint16_t> advance);
  // Keeps `count` numbers from copies, for the glyphs the font program
  // adds after the last CID (the components of composites).
  void reserve(size_t count) { reserved_ = count; }
  [[nodiscard]] std::optional<uint16_t> cid(uint16_t glyph) const;
  // Face glyph ids in CID order.
  [[nodiscard]] const std::vector<uint16_t>& glyphs() const { return glyphs_; }
  // The advance a copy was numbered with, by CID.
  [[nodiscard]] std::optional<uint16_t> advance(uint16_t cid) const;

 private:
  std::unordered_map<uint16_t, uint16_t> forward_;
  std::vector<uint16_t> glyphs_;
  std::map<uint16_t, uint16_t> advances_;
  size_t reserved_ = 0;
};

// How a glyph's text was found, strongest last. The weakest is the empty
// text of a glyph that only ever stands in a cluster another of its glyphs
// carries whole, so that readers take it for nothing.
enum TextPriority : uint8_t {
  kClusterPart = 0,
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

// What one drawn glyph must read as, or how wide readers must take it,
// where its shared CID would say otherwise: the glyphs of a cluster that
// read its text once and in order only when one of them carries it whole,
// and a mark whose box would end short of the next glyph, which readers
// take for a space.
struct GlyphVariant {
  uint16_t glyph = 0;
  std::optional<std::string> text;  // none: the glyph's shared text; empty: it reads as nothing
  std::optional<uint16_t> advance;  // font units, in place of the face's
  auto operator<=>(const GlyphVariant&) const = default;
};

struct PdfFontUsage {
  uint32_t font_id = 0;
  SubsetGlyphMap remapper;
  std::map<uint16_t, GlyphText> glyph_text;
  std::set<uint16_t> used_glyphs;
  // The variants in order of first use, each with the CID that meets it
  // once every run is collected: the glyph's shared CID where its shared
  // text and width already do, otherwise a copy numbered after all others.
  std::vector<GlyphVariant> variants;
  std::vector<uint16_t> variant_cids;
  // The CID of every glyph of the shaped runs that draw a variant, for the
  // content writer, which walks the same display items.
  std::unordered_map<const scene::ShapedRunItem*, std::vector<uint16_t>> run_cids;
  // By page index, how many glyphs are drawn under their shared CID where
  // they must read otherwise, because the numbering had no room left for
  // their copies.
  std::map<uint64_t, size_t> uncopied;
};

// Ligature glyph to the component sequences that a GSUB ligature
// substitution makes it from (first component first).
using LigatureTable = std::unordered_map<uint16_t, std::vector<std::vector<uint16_t>>>;
// Every ligature substitution of every lookup, whatever refers to it; the
// scan ends at the first lookup or subtable that cannot be read.
[[nodiscard]] LigatureTable read_ligature_table(std::span<const uint8_t> gsub);

// Whether readers take the run's text from its glyphs rather than from an
// ActualText span, drawn under `t` onto the page: a run of right-to-left
// letters, upright or turned by quarters (a quarter turn within rounding
// of one: its sine and cosine are not exact). Readers lay a span's text out
// left to right over its glyphs and then turn right-to-left letters
// round, which reverses it; glyphs drawn left to right, each read as its
// own text, are put in order by the same turn. A right-to-left run of
// spaces and punctuation alone is never turned, nor are the letters of
// scripts readers do not know to read right to left (N'Ko, Adlam), and
// glyphs on a slant are read one by one, each its own line, so such runs
// keep their span; so does a run that draws a missing glyph, which one
// text would stand for wherever it is drawn.
[[nodiscard]] bool reads_through_glyphs(const text::ShapedRun& run, const scene::ItemTransform& t);

// Collects the glyph usage of the items of a document, in the order they
// are drawn. The shaped runs of one line (one baseline under one transform)
// are collected together, so that a line read through its glyphs can be
// measured whole: readers take a gap between two glyphs for a word break,
// so where character spacing or a distributed line set its letters apart
// (or closer), each glyph is taken as wide as its place (a copy with that
// advance), and one before a word space as wide as its place and the room
// the spacing gave the space, which readers drop and do not measure. In
// archival output, which shows no missing glyph, a run of missing glyphs
// is read through invisible stand-ins in their places: copies of a blank
// glyph of its face that carry its text.
class GlyphUsageCollector {
 public:
  explicit GlyphUsageCollector(std::span<const text::FaceDescriptor> faces, bool archival = false);
  ~GlyphUsageCollector();

  // The items that follow are drawn on page `index` (0 until called).
  void start_page(uint64_t index) { page_ = index; }
  // The item as drawn under `t` onto the page.
  void collect(const scene::DisplayItem& item, const scene::ItemTransform& t = {});
  // Every item of the page is collected: its last line is measured.
  void end_page() { collect_line(); }
  // The usage records by FontId, ascending.
  [[nodiscard]] std::map<uint32_t, PdfFontUsage> take();

  struct UsageFace;

 private:
  const UsageFace& usage_face(uint32_t font_id);
  PdfFontUsage& usage(uint32_t font_id);
  void collect_line();
  // `through_glyphs`: the run reads through its glyphs (as drawn onto its
  // page); `reaches`: where each of its glyphs whose box ends away from
  // its place must reach, from the run's origin; `stand_ins`: its missing
  // glyphs are read through stand-ins.
  void collect_shaped(const scene::ShapedRunItem& item, bool through_glyphs,
                      std::span<const std::optional<double>> reaches, bool stand_ins);
  [[nodiscard]] std::vector<std::vector<std::optional<double>>> line_reaches(const std::vector<bool>& through);
  void collect_simple(const scene::GlyphRunItem& item);

  std::span<const text::FaceDescriptor> faces_;
  bool archival_ = false;
  // The shaped runs of the line being collected, with their transforms.
  std::vector<std::pair<const scene::ShapedRunItem*, scene::ItemTransform>> line_;
  std::map<uint32_t, PdfFontUsage> usage_;
  // Per face, variant to its index, and per run its page and the variant
  // index of each glyph (kSharedGlyph for none), until take() settles them
  // into CIDs.
  struct RunVariants {
    const scene::ShapedRunItem* item = nullptr;
    uint64_t page = 0;
    std::vector<uint32_t> variants;
  };
  std::unordered_map<uint32_t, std::map<GlyphVariant, uint32_t>> variant_index_;
  std::unordered_map<uint32_t, std::vector<RunVariants>> run_variants_;
  uint64_t page_ = 0;
  std::unordered_map<uint32_t, std::unique_ptr<UsageFace>> cache_;
};

}  // namespace quarn::pdf
