/*
 * Works in two passes. prepare_pdf_fonts gathers glyph usage by font id and derives a subset
 * program, widths and a ToUnicode map for each face; write_font_objects later turns one prepared
 * face into objects whose numbers the caller has already chosen. CIDs tie the results together:
 * the remapper gives a glyph its own CID and `variant_cids` gives those of its copies, so widths,
 * map and program have to agree on them.
 */
#include "pdf/fonts.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pdf/font_face.hh"
#include "pdf/object_writer.hh"
#include "pdf/subset.hh"
#include "pdf/syntax.hh"
#include "text/sfnt.hh"

namespace quarn::pdf {

namespace {

using text::ByteReader;
using text::sfnt_tag;

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_hex16(std::string& out, uint32_t v) {
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(v >> shift) & 15]);
}

// Whether the variant at `index` was met by a copy of its glyph.
bool is_copy(const PdfFontUsage& usage, size_t index) {
  // `variants` and `variant_cids` run in parallel. A glyph with no CID of its own compares as an
  // empty optional, so its variant counts as a copy.
  return usage.variant_cids[index] != usage.remapper.cid(usage.variants[index].glyph);
}

std::vector<std::pair<uint16_t, double>> measure_widths(const FontFace& face, const PdfFontUsage& usage) {
  // At 2048 units per em an advance of 1024 becomes 500.
  const double scale = 1000.0 / face.units_per_em();
  std::vector<std::pair<uint16_t, double>> widths;
  for (uint16_t glyph : usage.used_glyphs) {
    auto cid = usage.remapper.cid(glyph);
    if (!cid) continue;
    widths.emplace_back(*cid, double(face.advance(glyph)) * scale);
  }
  for (size_t i = 0; i < usage.variants.size(); ++i) {
    if (!is_copy(usage, i)) continue;
    const uint16_t cid = usage.variant_cids[i];
    // A copy may carry its own advance in the remapper, in font units like the face's; without one
    // it takes the advance of the glyph it copies.
    const auto advance = usage.remapper.advance(cid);
    widths.emplace_back(cid, double(advance ? *advance : face.advance(usage.variants[i].glyph)) * scale);
  }
  // Copies were appended after the plain glyphs, so the list is put in CID order for
  // cid_widths_array, which joins only neighbours.
  std::stable_sort(widths.begin(), widths.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return widths;
}

struct FaceStyle {
  bool os2_bold = false;
  bool os2_italic = false;
  bool post_italic = false;
  double italic_angle = 0;
};

FaceStyle face_style(const FontFace& face) {
  FaceStyle style;
  const auto os2 = face.table(sfnt_tag('O', 'S', '/', '2'));
  if (os2.size() >= 64) {
    const uint16_t selection = ByteReader(os2).u16(62);
    style.os2_bold = selection & 0x20;
    style.os2_italic = selection & 0x01;
  }
  const auto post = face.table(sfnt_tag('p', 'o', 's', 't'));
  if (!post.empty()) {
    // The angle is signed 16.16 fixed point: -786432 gives -12 degrees.
    const int32_t angle = ByteReader(post).i32(4);
    style.post_italic = angle != 0;
    style.italic_angle = double(angle) / 65536.0;
  }
  return style;
}

// Bytes are taken from the top down, and anything but an ASCII letter or digit is dropped, so a
// space-padded tag comes out shorter.
std::string tag_text(uint32_t tag) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((tag >> shift) & 0xFF);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

// A 16-bit metric with the MVAR delta of `tag` applied, kept when it fits.
int16_t varied(const FontFace& face, int16_t value, uint32_t tag) {
  if (!face.is_variable()) return value;
  // Truncated towards zero, so 750 with a delta of 10.7 gives 760, and -250 with -3.6 gives -253.
  // A sum outside int16_t leaves the value without its delta.
  const double sum = std::trunc(double(float(value) + face.metrics_delta(tag)));
  if (sum < -32768 || sum > 32767) return value;
  return int16_t(sum);
}

struct FaceMetrics {
  int16_t ascender = 0, descender = 0;
  std::optional<int16_t> cap_height;
};

// Ascender and descender are picked separately but in the same order: the typographic value when
// OS/2 asks for it, otherwise hhea, then typographic, then the Windows value, each step taken when
// the one before is zero. A face without OS/2 uses hhea even when that is zero.
FaceMetrics face_metrics(const FontFace& face) {
  FaceMetrics m;
  const auto os2 = face.table(sfnt_tag('O', 'S', '/', '2'));
  const ByteReader o(os2);
  const ByteReader h(face.table(sfnt_tag('h', 'h', 'e', 'a')));
  const int16_t hhea_asc = h.i16(4), hhea_desc = h.i16(6);
  const bool has_os2 = !os2.empty();
  const uint16_t version = o.u16(0);
  // Earlier OS/2 versions do not define this flag, so the bit counts only from version 4 on.
  const bool typo = has_os2 && version >= 4 && os2.size() >= 64 && (o.u16(62) & 0x80);
  const int16_t typo_asc = o.i16(68), typo_desc = o.i16(70);
  const uint16_t win_asc = o.u16(74), win_desc = o.u16(76);
  if (typo) {
    m.ascender = varied(face, typo_asc, sfnt_tag('h', 'a', 's', 'c'));
    m.descender = varied(face, typo_desc, sfnt_tag('h', 'd', 's', 'c'));
  } else {
    if (hhea_asc != 0 || !has_os2) {
      m.ascender = hhea_asc;
    } else if (typo_asc != 0) {
      m.ascender = varied(face, typo_asc, sfnt_tag('h', 'a', 's', 'c'));
    } else {
      m.ascender = varied(face, int16_t(win_asc), sfnt_tag('h', 'c', 'l', 'a'));
    }
    if (hhea_desc != 0 || !has_os2) {
      m.descender = hhea_desc;
    } else if (typo_desc != 0) {
      m.descender = varied(face, typo_desc, sfnt_tag('h', 'd', 's', 'c'));
    } else {
      m.descender = varied(face, int16_t(-int32_t(win_desc)), sfnt_tag('h', 'c', 'l', 'd'));
    }
  }
  // Without this field the cap height stays empty, and write_font_objects uses the ascent instead.
  if (has_os2 && version >= 2 && os2.size() >= 90) {
    m.cap_height = varied(face, o.i16(88), sfnt_tag('c', 'p', 'h', 't'));
  }
  return m;
}

}  // namespace

std::string build_to_unicode_cmap(const PdfFontUsage& usage) {
  std::string out =
      "%!PS-Adobe-3.0 Resource-CMap\n"
      "%%DocumentNeededResources: procset CIDInit\n"
      "%%IncludeResource: procset CIDInit\n"
      "%%BeginResource: CMap Adobe\n"
      "%%Title: (Adobe Adobe Identity 0)\n"
      "%%Version: 1\n"
      "%%EndComments\n"
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo 3 dict dup begin\n"
      "    /Registry (Adobe) def\n"
      "    /Ordering (Identity) def\n"
      "    /Supplement 0 def\n"
      "end def\n"
      "/CMapName /Adobe def\n"
      "/CMapVersion 1 def\n"
      "/CMapType 0 def\n"
      "/WMode 0 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  // A bfchar section starts with its entry count, so entries wait in `pending` until the count is
  // known.
  std::string pending;
  size_t lines = 0;
  auto flush = [&] {
    // Keeps an exact multiple of 100 entries from ending in an empty section.
    if (lines == 0) return;
    out += std::to_string(lines) + " beginbfchar\n" + pending + "endbfchar\n";
    pending.clear();
    lines = 0;
  };
  auto line = [&](uint16_t cid, std::string_view text) {
    pending.push_back('<');
    append_hex16(pending, cid);
    pending += "> <";
    for (char32_t c : decode_utf8(text)) {
      if (c >= 0x10000) {
        // Code points past the BMP become a UTF-16 surrogate pair: U+1F600 leaves 0xF600, which
        // splits into D83D and DE00.
        append_hex16(pending, 0xD800 + ((c - 0x10000) >> 10));
        append_hex16(pending, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        append_hex16(pending, c);
      }
    }
    pending += ">\n";
    // A bfchar section may hold at most 100 entries, so 250 of them make sections of 100, 100 and
    // 50.
    if (++lines == 100) flush();
  };
  for (const auto& [glyph, text] : usage.glyph_text) {
    auto cid = usage.remapper.cid(glyph);
    if (!cid || !text.text) continue;
    line(*cid, *text.text);
  }
  // Copies follow, in CID order: each its own text, or its glyph's.
  for (size_t i = 0; i < usage.variants.size(); ++i) {
    if (!is_copy(usage, i)) continue;
    const GlyphVariant& v = usage.variants[i];
    if (v.text) {
      line(usage.variant_cids[i], *v.text);
    } else if (auto shared = usage.glyph_text.find(v.glyph); shared != usage.glyph_text.end() && shared->second.text) {
      line(usage.variant_cids[i], *shared->second.text);
    }
  }
  flush();
  out +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n"
      "%%EndResource\n"
      "%%EOF";
  return out;
}

std::string cid_widths_array(const std::vector<std::pair<uint16_t, double>>& widths) {
  std::string out = "[";
  size_t i = 0;
  while (i < widths.size()) {
    // `first + 1` is computed as int, so CID 65535 never wraps round to join CID 0. A repeated CID
    // starts a new run.
    size_t j = i + 1;
    while (j < widths.size() && widths[j].first == widths[j - 1].first + 1) ++j;
    if (i) out.push_back(' ');
    append_integer(out, widths[i].first);
    out += " [";
    for (size_t k = i; k < j; ++k) {
      if (k > i) out.push_back(' ');
      append_real(out, widths[k].second);
    }
    out.push_back(']');
    i = j;
  }
  out.push_back(']');
  return out;
}

std::string pdf_font_name(const PreparedPdfFont& font, const FontFace& face) {
  std::string name;
  for (char c : font.descriptor.family) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      name.push_back(c);
    }
  }
  if (name.empty()) name = "Font";
  const FaceStyle style = face_style(face);
  const bool bold = style.os2_bold;
  const bool italic = style.os2_italic || style.post_italic;
  if (bold && italic) name += "-BoldItalic";
  else if (bold) name += "-Bold";
  else if (italic) name += "-Italic";
  for (const auto& v : font.descriptor.variations) {
    name += "-" + tag_text(v.tag);
    std::string value = format_real(v.value);
    for (char& c : value) {
      // The hyphen already separates the parts of the name, so a coordinate of -7.5 is written
      // m7p5.
      if (c == '-') c = 'm';
      if (c == '.') c = 'p';
    }
    name += value;
  }
  if (font.descriptor.synthetic_bold) name += "-SyntheticBold";
  if (font.descriptor.synthetic_italic) name += "-SyntheticItalic";
  return name;
}

// Fails as a whole: the first font id, in ascending order, that has no descriptor, does not open
// or cannot be subset ends the call, with `notes` untouched.
PdfResult<PreparedFonts> prepare_pdf_fonts(const scene::RenderDocument& document, bool archival,
                                           scene::PageNotes* notes) {
  GlyphUsageCollector collector(document.faces, archival);
  for (size_t i = 0; i < document.pages.size(); ++i) {
    collector.start_page(i);
    scene::walk_display_items(document.pages[i]->items, scene::ItemTransform{},
                              [&](const scene::DisplayItem& item, const scene::ItemTransform& t) {
                                collector.collect(item, t);
                              });
    collector.end_page();
  }
  // Taken only after the last page has ended, since one face's usage can build up over several
  // pages.
  std::map<uint32_t, PdfFontUsage> usage = collector.take();
  std::unordered_map<uint32_t, const text::FaceDescriptor*> lookup;
  // Should two descriptors share a font id, the first is kept.
  for (const auto& d : document.faces) lookup.try_emplace(d.font_id, &d);
  PreparedFonts prepared;
  scene::PageNotes uncopied;
  for (auto& [font_id, u] : usage) {
    auto found = lookup.find(font_id);
    if (found == lookup.end()) return std::unexpected(PdfError::missing_embedded_font(font_id));
    const text::FaceDescriptor& d = *found->second;
    for (const auto& [page, glyphs] : u.uncopied) {
      uncopied.push_back({scene::PageNoteKind::kGlyphIdsTaken, page, d.family, {}, glyphs});
    }
    auto face = FontFace::open(d.data, d.face_index, d.variations);
    if (!face) return std::unexpected(PdfError::missing_embedded_font(font_id));
    auto program = subset_font_program(*face, u.remapper);
    if (!program) return std::unexpected(PdfError::missing_embedded_font(font_id));
    PreparedPdfFont font;
    font.descriptor = d;
    font.font_program = std::move(*program);
    font.to_unicode_cmap = build_to_unicode_cmap(u);
    font.glyph_widths = measure_widths(*face, u);
    font.remapper = u.remapper;
    font.run_cids = std::move(u.run_cids);
    prepared.emplace(font_id, std::move(font));
  }
  if (notes != nullptr) {
    // Only this call's notes are sorted, by page. Notes of one page stay in font id order, and
    // entries already in `notes` keep their place.
    std::ranges::stable_sort(uncopied, {}, &scene::PageNote::page);
    notes->insert(notes->end(), uncopied.begin(), uncopied.end());
  }
  return prepared;
}

PdfResult<void> write_font_objects(ObjectWriter& writer, const FontRefs& refs,
                                   const PreparedPdfFont& font) {
  const text::FaceDescriptor& d = font.descriptor;
  // The prepared font keeps the descriptor but not the open face, so the face is opened again. It
  // opened before with the same arguments, which is why a failure here is an internal error.
  auto face = FontFace::open(d.data, d.face_index, d.variations);
  if (!face) return std::unexpected(PdfError::internal("contributing font was prepared before PDF allocation"));
  const std::string name = pdf_font_name(font, *face);
  const double scale = 1000.0 / face->units_per_em();

  std::string descendants = "[" + reference(refs.cid_font) + "]";
  writer.object(refs.type0, Dict()
                                .name("Type", "Font")
                                .name("Subtype", "Type0")
                                .name("BaseFont", name)
                                .name("Encoding", "Identity-H")
                                .raw("DescendantFonts", descendants)
                                .ref("ToUnicode", refs.to_unicode)
                                .str());
  // Identity-H reads each two-byte code as a CID, and the identity CIDToGIDMap reads that CID as a
  // glyph index, so the CIDs shown on a page must be the glyph indices of the subset program.
  Dict cid;
  cid.name("Type", "Font")
      .name("Subtype", "CIDFontType2")
      .name("BaseFont", name)
      .raw("CIDSystemInfo", "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>")
      .ref("FontDescriptor", refs.descriptor)
      .integer("DW", 0)
      .name("CIDToGIDMap", "Identity");
  // With DW at 0, a CID left out of W has zero width.
  if (!font.glyph_widths.empty()) cid.raw("W", cid_widths_array(font.glyph_widths));
  writer.object(refs.cid_font, cid.str());

  const FaceStyle style = face_style(*face);
  bool italic = style.os2_italic || style.post_italic || d.synthetic_italic;
  // The face's tables describe its default instance, so a slant set by a coordinate has to be
  // noticed here.
  for (const auto& v : d.variations) {
    if ((v.tag == sfnt_tag('s', 'l', 'n', 't') || v.tag == sfnt_tag('i', 't', 'a', 'l')) && v.value != 0) {
      italic = true;
    }
  }
  // The box is xMin, yMin, xMax and yMax in font units; a yMax of 1024 at 2048 units per em is
  // written as 500.
  const ByteReader head(face->table(sfnt_tag('h', 'e', 'a', 'd')));
  const std::array<double, 4> box{head.i16(36) * scale, head.i16(38) * scale, head.i16(40) * scale,
                                  head.i16(42) * scale};
  const FaceMetrics metrics = face_metrics(*face);
  const double ascent = metrics.ascender * scale;
  writer.object(refs.descriptor,
                Dict()
                    .name("Type", "FontDescriptor")
                    .name("FontName", name)
                    .integer("Flags", italic ? 96 : 32)
                    .raw("FontBBox", real_array(box))
                    .real("ItalicAngle", style.italic_angle)
                    .real("Ascent", ascent)
                    .real("Descent", metrics.descender * scale)
                    .real("CapHeight", metrics.cap_height ? *metrics.cap_height * scale : ascent)
                    .real("StemV", d.bold ? 120 : 80)
                    .ref("FontFile2", refs.font_file)
                    .str());
  // Length1 is the program's size before compression, so it is taken from the raw bytes.
  writer.stream(refs.font_file,
                Dict().name("Filter", "FlateDecode").integer("Length1", int64_t(font.font_program.size())),
                deflate_bytes(font.font_program));
  writer.stream(refs.to_unicode, Dict().name("Filter", "FlateDecode"), deflate_bytes(font.to_unicode_cmap));
  return {};
}

}  // namespace quarn::pdf
