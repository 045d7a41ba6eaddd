#include "core/uncovered_text.hh"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/sfnt.hh"
#include "text/unicode.hh"

namespace quarn::core {
namespace {

// The character maps of the document's faces, parsed when a glyph run of
// the face first shows a missing glyph.
class FaceMaps {
 public:
  explicit FaceMaps(const std::vector<text::FaceDescriptor>& faces) : faces_(faces) {}

  const text::CharacterMap* map(text::FontId font) {
    auto known = maps_.find(font);
    if (known == maps_.end()) {
      std::shared_ptr<const text::CharacterMap> made;
      for (const text::FaceDescriptor& face : faces_) {
        if (face.font_id == font) {
          made = text::face_character_map(face.data, face.face_index);
          break;
        }
      }
      known = maps_.emplace(font, std::move(made)).first;
    }
    return known->second.get();
  }

 private:
  const std::vector<text::FaceDescriptor>& faces_;
  std::unordered_map<text::FontId, std::shared_ptr<const text::CharacterMap>> maps_;
};

struct PageCharacters {
  std::vector<char32_t> order;
  std::unordered_set<char32_t> seen;

  void add(char32_t c) {
    if (seen.insert(c).second) order.push_back(c);
  }
};

// The characters of a glyph run that shows a missing glyph and that its
// face does not map, or the capitals it is drawn as that the face does not
// map; those that show no glyph of their own aside.
void add_uncovered(FaceMaps& maps, text::FontId font, std::span<const uint16_t> glyphs,
                   std::string_view text, PageCharacters& out) {
  if (std::find(glyphs.begin(), glyphs.end(), uint16_t(0)) == glyphs.end()) return;
  const text::CharacterMap* map = maps.map(font);
  if (map == nullptr) return;
  bool named = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text::next_char(text, i);
    if (!text::shows_no_glyph(c) && !map->covers(c)) {
      out.add(c);
      named = true;
    }
  }
  if (named) return;
  // Every character as typed is mapped, so the run is drawn in capitals:
  // the face lacks some of the upper-case forms.
  const std::string capitals = text::to_upper_full(text);
  for (size_t i = 0; i < capitals.size();) {
    const char32_t c = text::next_char(capitals, i);
    if (!text::shows_no_glyph(c) && !map->covers(c)) out.add(c);
  }
}

std::string uncovered_line(std::string line, const std::vector<char32_t>& characters) {
  const size_t named = std::min(characters.size(), kUncoveredCharactersNamed);
  for (size_t i = 0; i < named; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(characters[i]));
    if (i > 0) line += ", ";
    line += code;
  }
  if (characters.size() > named) line += " and " + std::to_string(characters.size() - named) + " more";
  return line;
}

}  // namespace

void append_uncovered_text_diagnostics(scene::RenderDocument& document, const text::CharacterSet& unsearched,
                                       const std::function<std::string(size_t)>& page_label) {
  FaceMaps maps(document.faces);
  for (size_t i = 0; i < document.pages.size(); ++i) {
    if (!document.pages[i]) continue;
    PageCharacters characters;
    scene::walk_display_items(document.pages[i]->items, {},
                              [&](const scene::DisplayItem& item, const scene::ItemTransform&) {
                                if (const auto* glyphs = std::get_if<scene::GlyphRunItem>(&item)) {
                                  add_uncovered(maps, glyphs->font, glyphs->glyphs, glyphs->text, characters);
                                } else if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
                                  const text::ShapedText& piece = shaped->run.piece;
                                  add_uncovered(maps, piece.font, piece.glyphs, piece.text, characters);
                                }
                              });
    std::vector<char32_t> uncovered;
    std::vector<char32_t> stopped;
    for (char32_t c : characters.order) (unsearched.contains(c) ? stopped : uncovered).push_back(c);
    if (!uncovered.empty()) {
      document.diagnostics.push_back(page_label(i) + ": " + uncovered_line("no font covers ", uncovered));
    }
    if (!stopped.empty()) {
      document.diagnostics.push_back(page_label(i) + ": " +
                                     uncovered_line("font search stopped at its limit before ", stopped));
    }
  }
}

}  // namespace quarn::core
