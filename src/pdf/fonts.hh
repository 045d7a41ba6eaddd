// The faces a document draws with, made ready for embedding before anything
// is written: usage collected over every page, each face subset, measured
// and given its ToUnicode text. Then, while the file is written, each face
// becomes a Type0 font over a CIDFontType2 with an identity CID map, a
// descriptor, the FontFile2 program and the ToUnicode stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/error.hh"
#include "pdf/glyph_usage.hh"
#include "scene/display_list.hh"
#include "scene/page_notes.hh"

namespace quarn::pdf {

class FontFace;
class ObjectWriter;

struct PreparedPdfFont {
  text::FaceDescriptor descriptor;  // shares the font bytes
  std::string font_program;
  SubsetGlyphMap remapper;
  std::string to_unicode_cmap;
  std::vector<std::pair<uint16_t, double>> glyph_widths;  // by CID, thousandths of an em
  // The CIDs of the shaped runs that draw a copy of a glyph, glyph by glyph.
  std::unordered_map<const scene::ShapedRunItem*, std::vector<uint16_t>> run_cids;
};

using PreparedFonts = std::map<uint32_t, PreparedPdfFont>;

// `archival`: for output that shows no missing glyph (GlyphUsageCollector).
// A page whose glyphs the font program had no room to copy, so that they
// read as their text elsewhere, is noted in `notes`, when given.
[[nodiscard]] PdfResult<PreparedFonts> prepare_pdf_fonts(const scene::RenderDocument& document,
                                                         bool archival = false, scene::PageNotes* notes = nullptr);

[[nodiscard]] std::string build_to_unicode_cmap(const PdfFontUsage& usage);

// "[3 [500 250.5] 9 [600]]": runs of consecutive CIDs.
[[nodiscard]] std::string cid_widths_array(const std::vector<std::pair<uint16_t, double>>& widths);

// The family's ASCII letters, digits and hyphens (or "Font"), the face's own
// style, each variation coordinate, and the synthetic styles.
[[nodiscard]] std::string pdf_font_name(const PreparedPdfFont& font, const FontFace& face);

// The five objects of one face, numbered type0, cid, descriptor, file, map.
struct FontRefs {
  int32_t type0 = 0, cid_font = 0, descriptor = 0, font_file = 0, to_unicode = 0;
};
[[nodiscard]] PdfResult<void> write_font_objects(ObjectWriter& writer, const FontRefs& refs,
                                                 const PreparedPdfFont& font);

}  // namespace quarn::pdf
