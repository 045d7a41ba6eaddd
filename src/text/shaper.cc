/*
 * Wraps HarfBuzz: opens font bytes as a prepared font, shapes text with it, and turns the glyphs
 * into a cluster table. open_shaper_face yields an immutable ShaperFace that the other calls only
 * read, so many callers can share it. shape_glyphs returns byte offsets into the request's text,
 * and glyph_clusters converts these to character ranges for the same text. Buffers and tables are
 * kept per thread, so shaping needs no lock here. The two right-to-left tests predict or guess
 * direction without shaping.
 */
#include "text/shaper.hh"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>

#include "text/shaping_cache.hh"
#include "text/unicode.hh"
#include "xml/thread_cache.hh"

namespace quarn::text {

struct ShaperFace {
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  // Both pointers may still be null or HarfBuzz's empty face when open_shaper_face gives up early;
  // destroying the empty face has no effect.
  ~ShaperFace() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
  }
};

namespace {

void release_bytes(void* user_data) { delete static_cast<FontBytes*>(user_data); }

}  // namespace

std::expected<OpenedShaperFace, std::string> open_shaper_face(
    const FontBytes& data, uint32_t face_index, const std::vector<VariationSetting>& variations) {
  // The blob views the shared bytes and keeps them alive by a reference of
  // its own; HarfBuzz never writes through a read-only blob.
  hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(data.data()),
                                           unsigned(data.size()), HB_MEMORY_MODE_READONLY,
                                           new FontBytes(data), release_bytes);
  if (blob == nullptr) return std::unexpected(std::string("font data cannot be read"));
  unsigned count = hb_face_count(blob);
  if (face_index >= count) {
    hb_blob_destroy(blob);
    return std::unexpected(std::string("face index is out of bounds"));
  }
  auto shaper = std::make_shared<ShaperFace>();
  shaper->face = hb_face_create(blob, face_index);
  // The face holds its own reference to the blob, so dropping this one leaves the bytes alive for
  // as long as the face.
  hb_blob_destroy(blob);
  // hb_face_create reports no error for unreadable data, so a face without glyphs is what marks a
  // malformed font.
  if (shaper->face == hb_face_get_empty() || hb_face_get_glyph_count(shaper->face) == 0) {
    return std::unexpected(std::string("malformed font"));
  }
  hb_face_make_immutable(shaper->face);
  shaper->font = hb_font_create(shaper->face);
  OpenedShaperFace opened;
  if (!variations.empty()) {
    std::vector<hb_variation_t> settings;
    for (const VariationSetting& v : variations) settings.push_back({v.tag, v.value});
    // Variations must be set before the font is made immutable below, because HarfBuzz ignores
    // changes to an immutable font.
    hb_font_set_variations(shaper->font, settings.data(), unsigned(settings.size()));
    unsigned length = 0;
    const int* coords = hb_font_get_var_coords_normalized(shaper->font, &length);
    // The coordinates belong to the font, so they are copied out for the caller.
    opened.normalized_coordinates = std::vector<int>(coords, coords + length);
  }
  // A new HarfBuzz font has its scale set to the face's units per em, and nothing here changes it,
  // so shaped positions come out in font units.
  hb_font_make_immutable(shaper->font);
  opened.face = std::move(shaper);
  return opened;
}

float metrics_variation(const ShaperFace& face, uint32_t tag) {
  return hb_ot_metrics_get_variation(face.font, hb_ot_metrics_tag_t(tag));
}

// Any letter settles the answer at once, while a digit only counts if no letter follows. Under
// Hebrew, "123" gives false, "(" gives true, and digits followed by a letter give true; empty text
// gives true as well.
bool laid_right_to_left(std::string_view text, uint32_t script) {
  if (hb_script_get_horizontal_direction(hb_script_from_iso15924_tag(script)) != HB_DIRECTION_RTL) return false;
  // HarfBuzz's own test, with its own character properties.
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  bool digit = false;
  // The loop has no step of its own: next_char moves the index on by one character.
  for (size_t i = 0; i < text.size();) {
    switch (hb_unicode_general_category(unicode, next_char(text, i))) {
      case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER: digit = true; break;
      case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
      case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
      case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
      case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
      case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER: return true;
      default: break;
    }
  }
  return !digit;
}

bool shaped_right_to_left(std::string_view text) {
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
  // The guess takes the first character that has a script of its own and uses that script's
  // direction, so leading digits or punctuation do not decide; text with no such character counts
  // as left to right.
  hb_buffer_guess_segment_properties(buffer);
  const bool right_to_left = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
  hb_buffer_destroy(buffer);
  return right_to_left;
}

std::vector<ShapedGlyph> shape_glyphs(const ShaperFace& face, const ShapeRequest& request) {
  // One buffer per thread, cleared between calls: allocation is the
  // largest cost of shaping short words.
  struct Buffer {
    hb_buffer_t* buffer = hb_buffer_create();
    ~Buffer() { hb_buffer_destroy(buffer); }
  };
  thread_local xml::ThreadCache<Buffer> reused_cache;
  Buffer& reused = reused_cache.get();
  hb_buffer_t* buffer = reused.buffer;
  // Clearing also resets script, direction and language, so nothing set for the previous request
  // leaks into this one.
  hb_buffer_clear_contents(buffer);
  // Clusters count from the start of the text handed over, context included.
  uint32_t context_bytes = 0;
  if (request.before.empty() && request.after.empty()) {
    hb_buffer_add_utf8(buffer, request.text.data(), int(request.text.size()), 0,
                       int(request.text.size()));
  } else {
    thread_local xml::ThreadCache<std::string> joined_cache;
    std::string& joined = joined_cache.get();
    joined.assign(request.before);
    joined += request.text;
    joined += request.after;
    context_bytes = uint32_t(request.before.size());
    // The whole joined string is handed over but only the middle part is shaped. With 2 bytes
    // before the text, its first character has cluster 2, and subtracting context_bytes at the end
    // brings it back to 0.
    hb_buffer_add_utf8(buffer, joined.data(), int(joined.size()), context_bytes,
                       int(request.text.size()));
  }
  if (request.script == 0) {
    hb_buffer_guess_segment_properties(buffer);
    // The guess also fills in the process's default language, which comes from the locale;
    // removing it keeps the glyphs the same on every machine setting.
    hb_buffer_set_language(buffer, HB_LANGUAGE_INVALID);
  } else {
    hb_buffer_set_script(buffer, hb_script_from_iso15924_tag(request.script));
    hb_buffer_set_direction(buffer, request.right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (!request.language.empty()) {
      // Runs of one paragraph share their language; HarfBuzz's own lookup
      // of the tag is a search of every language it has seen.
      struct LastLanguage {
        std::string tag;
        hb_language_t language = HB_LANGUAGE_INVALID;
      };
      thread_local xml::ThreadCache<LastLanguage> last_cache;
      LastLanguage& last = last_cache.get();
      // Language handles are interned by HarfBuzz and stay valid for the life of the process, so
      // the last one can be kept and compared by its tag.
      if (last.language == HB_LANGUAGE_INVALID || last.tag != request.language) {
        last.tag.assign(request.language);
        last.language = hb_language_from_string(request.language.data(), int(request.language.size()));
      }
      hb_buffer_set_language(buffer, last.language);
    }
  }
  hb_feature_t small_caps{HB_TAG('s', 'm', 'c', 'p'), 1, HB_FEATURE_GLOBAL_START,
                          HB_FEATURE_GLOBAL_END};
  hb_shape(face.font, buffer, request.small_caps ? &small_caps : nullptr,
           request.small_caps ? 1 : 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  // The info and position arrays belong to the reused buffer and change with the next call on this
  // thread, so the values are copied out.
  std::vector<ShapedGlyph> glyphs(count);
  for (unsigned i = 0; i < count; ++i) {
    glyphs[i] = {infos[i].codepoint, infos[i].cluster - context_bytes, positions[i].x_advance,
                 positions[i].y_advance, positions[i].x_offset, positions[i].y_offset};
  }
  return glyphs;
}

// Three two-byte Hebrew letters shaped right to left give offsets 4, 2, 0. The sorted offsets are
// 0, 2, 4, 6, so the clusters draw characters [2,3), [1,2) and [0,1), the backward walk that
// clusters_valid expects.
std::vector<GlyphCluster> glyph_clusters(std::string_view text, std::span<const ShapedGlyph> shaped) {
  const size_t count = shaped.size();
  std::vector<GlyphCluster> clusters;
  // Character index of every byte offset, for the cluster ranges. Both
  // tables are scratch space of this thread, reused from segment to segment.
  thread_local xml::ThreadCache<std::vector<uint32_t>> chars_before_cache;
  thread_local xml::ThreadCache<std::vector<uint32_t>> offsets_cache;
  std::vector<uint32_t>& chars_before = chars_before_cache.get();
  std::vector<uint32_t>& offsets = offsets_cache.get();
  chars_before.assign(text.size() + 1, 0);
  uint32_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    chars_before[i] = chars;
    // Only bytes that start a character are counted. For "a" and a two-byte letter the table is 0,
    // 1, 2, 2, and its last entry is the character total.
    if ((uint8_t(text[i]) & 0xC0) != 0x80) ++chars;
    chars_before[i + 1] = chars;
  }
  offsets.clear();
  offsets.reserve(count + 1);
  // Offsets past the end are cut to the text size to keep the table lookups in range. Such a glyph
  // ends up with an empty character range, which clusters_valid refuses.
  for (const ShapedGlyph& glyph : shaped) offsets.push_back(std::min<uint32_t>(glyph.cluster, uint32_t(text.size())));
  offsets.push_back(uint32_t(text.size()));
  // Sorting is needed because right-to-left glyphs arrive with falling offsets, and upper_bound
  // below finds the next larger one.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  clusters.reserve(count);
  for (size_t g = 0; g < count;) {
    uint32_t offset = std::min<uint32_t>(shaped[g].cluster, uint32_t(text.size()));
    size_t end = g + 1;
    while (end < count && std::min<uint32_t>(shaped[end].cluster, uint32_t(text.size())) == offset) {
      ++end;
    }
    auto next = std::upper_bound(offsets.begin(), offsets.end(), offset);
    uint32_t next_offset = next == offsets.end() ? uint32_t(text.size()) : *next;
    clusters.push_back({uint32_t(g), uint32_t(end), chars_before[offset], chars_before[next_offset]});
    g = end;
  }
  // A long segment does not keep its tables' memory.
  constexpr size_t kKeptScratch = size_t(1) << 16;
  // Clearing would keep the capacity, so the vector is swapped with an empty one once it holds
  // more than 65536 entries, or 256 KiB.
  if (chars_before.capacity() > kKeptScratch) std::vector<uint32_t>().swap(chars_before);
  if (offsets.capacity() > kKeptScratch) std::vector<uint32_t>().swap(offsets);
  return clusters;
}

}  // namespace quarn::text
