// Character coverage: what a loaded face lacks, and which face to use for
// text the requested face cannot draw (the script fallback).
#include <algorithm>

#include "text/builtin_faces.hh"
#include "text/font_database.hh"
#include "text/limits.hh"
#include "text/sfnt.hh"
#include "text/unicode.hh"

namespace quarn::text {

namespace {

bool coverage_is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// How many entries of the wanted list the face maps; those it maps are
// marked in `marks` when given (one flag per entry).
size_t coverage(const LoadedFace& face, std::span<const char32_t> wanted,
                std::vector<bool>* marks = nullptr) {
  if (!face.characters) return 0;
  size_t covered = 0;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!face.characters->covers(wanted[i])) continue;
    ++covered;
    if (marks != nullptr) (*marks)[i] = true;
  }
  return covered;
}

// The system's fonts come last, and only for characters that show a glyph
// and that no other candidate maps: faces of the database read before,
// then the system's best match. A face mapping every such character is
// the answer; any other is offered to `consider` like a candidate.
template <typename Consider>
std::optional<FontId> system_fallback_face(FontDatabase& database, std::span<const char32_t> wanted,
                                           const std::vector<bool>& marks, bool bold, bool italic,
                                           Consider&& consider) {
  std::vector<char32_t> visible;
  std::vector<char32_t> needed;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (shows_no_glyph(wanted[i])) continue;
    visible.push_back(wanted[i]);
    if (!marks[i] && needed.size() < kSystemFontLookupCharacters) needed.push_back(wanted[i]);
  }
  if (!database.system_fonts || needed.empty()) return std::nullopt;
  auto answers = [&](size_t position) {
    const LoadedFace& face = database.loaded_faces[position];
    consider(position, coverage(face, wanted));
    if (coverage(face, visible) != visible.size()) return false;
    note_face_contribution(database, face.font_id);
    return true;
  };
  for (size_t position = 0; position < database.loaded_faces.size(); ++position) {
    const LoadedFace& face = database.loaded_faces[position];
    if (face.face_id.generation != kSystemFaceGeneration || face.bold != bold || face.italic != italic) continue;
    if (answers(position)) return face.font_id;
  }
  if (database.system_lookups >= kSystemFontLookups) return std::nullopt;
  ++database.system_lookups;
  auto file = database.system_fonts->locate(needed, bold, italic);
  if (!file) return std::nullopt;
  auto position = open_system_face(database, *file, bold, italic);
  if (!position || !answers(*position)) return std::nullopt;
  return database.loaded_faces[*position].font_id;
}

}  // namespace

std::vector<char32_t> missing_chars_in_face(const FontDatabase& database, size_t position,
                                            std::string_view text) {
  std::vector<char32_t> missing;
  const LoadedFace& face = database.loaded_faces[position];
  if (!face.characters) return missing;
  for (size_t i = 0; i < text.size();) {
    char32_t c = next_char(text, i);
    if (is_white_space(c) || coverage_is_control(c) || face.characters->covers(c)) continue;
    if (std::find(missing.begin(), missing.end(), c) == missing.end()) missing.push_back(c);
  }
  return missing;
}

void remember_fallback_face(FontDatabase& database, bool bold, bool italic, size_t position) {
  std::vector<size_t>& list = database.fallback_cache[{bold, italic}];
  if (list.size() >= kFallbackFacesPerStyle) return;
  if (std::find(list.begin(), list.end(), position) != list.end()) return;
  list.push_back(position);
}

std::optional<FontId> fallback_face_for_chars(FontDatabase& database,
                                              std::span<const char32_t> wanted, bool bold,
                                              bool italic) {
  size_t n = wanted.size();
  if (n == 0) return std::nullopt;
  if (!database.uncovered_characters.empty() &&
      std::all_of(wanted.begin(), wanted.end(),
                  [&](char32_t c) { return database.uncovered_characters.contains(c); })) {
    return std::nullopt;
  }
  std::optional<size_t> best;
  size_t best_coverage = 0;
  auto consider = [&](size_t position, size_t covered) {
    if (covered > best_coverage) {
      best = position;
      best_coverage = covered;
    }
  };
  // Which wanted entries some candidate maps.
  std::vector<bool> marks(n, false);
  if (auto it = database.fallback_cache.find({bold, italic}); it != database.fallback_cache.end()) {
    std::vector<size_t> cached = it->second;
    for (size_t position : cached) {
      size_t covered = coverage(database.loaded_faces[position], wanted, &marks);
      if (covered == n) {
        FontId id = database.loaded_faces[position].font_id;
        note_face_contribution(database, id);
        return id;
      }
      consider(position, covered);
    }
  }
  std::vector<std::string> names(kFallbackFamilies.begin(), kFallbackFamilies.end());
  for (const auto& face : database.working_index.faces()) {
    if (!face->families.empty()) names.push_back(face->families.front().name);
  }
  for (const std::string& name : names) {
    auto resolved = resolve_face(database, name, bold, italic, true);
    if (!resolved) continue;
    auto position = database.loaded_position(*resolved);
    if (!position) continue;
    size_t covered = coverage(database.loaded_faces[*position], wanted, &marks);
    if (covered == n) {
      remember_fallback_face(database, bold, italic, *position);
      return *resolved;
    }
    consider(*position, covered);
  }
  // System faces stay out of the fallback cache, which is tried before the
  // named candidates.
  const std::optional<size_t> named_best = best;
  if (auto system = system_fallback_face(database, wanted, marks, bold, italic, consider)) return system;
  if (best) {
    if (best == named_best) remember_fallback_face(database, bold, italic, *best);
    FontId id = database.loaded_faces[*best].font_id;
    note_face_contribution(database, id);
    return id;
  }
  if (database.uncovered_characters.size() <= kUncoveredCharacters - 1) {
    for (char32_t c : wanted) {
      if (database.uncovered_characters.size() >= kUncoveredCharacters) break;
      database.uncovered_characters.insert(c);
    }
  }
  return std::nullopt;
}

TextResult<FontId> face_for_text(FontDatabase& database, std::optional<std::string_view> family,
                                 bool bold, bool italic, std::string_view text) {
  auto resolved = resolve_face(database, family, bold, italic, true);
  if (!resolved) return resolved;
  auto position = database.loaded_position(*resolved);
  if (!position) return resolved;
  std::vector<char32_t> missing = missing_chars_in_face(database, *position, text);
  if (missing.empty()) return resolved;
  if (auto fallback = fallback_face_for_chars(database, missing, bold, italic)) return *fallback;
  return resolved;
}

}  // namespace quarn::text
