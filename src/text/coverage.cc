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

// Whether the text is default-ignorable characters alone (joiners, a word
// joiner, a soft hyphen); none is white space or a control.
bool only_ignorable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (!is_default_ignorable(next_char(text, i))) return false;
  }
  return !text.empty();
}

bool all_white_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (!is_white_space(c) || coverage_is_control(c)) return false;
  }
  return !text.empty();
}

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

// How many entries of the wanted list the system says its face maps.
size_t system_coverage(const SystemCoverage& face, std::span<const char32_t> wanted) {
  return size_t(std::count_if(wanted.begin(), wanted.end(), [&](char32_t c) { return face.covers(c); }));
}

// Why the database opens no face of the file in the style, when it tried
// and refused it.
std::optional<SystemFaceRefusal> refusal_of(const FontDatabase& database, const SystemFontFile& file, bool bold,
                                            bool italic) {
  for (const SystemFace& face : database.system_faces) {
    if (!(face.file == file)) continue;
    if (!face.record) return face.over_budget ? SystemFaceRefusal::kBudgetSpent : SystemFaceRefusal::kUnusable;
    if ((face.refused_styles & system_style_bit(bold, italic)) != 0) return SystemFaceRefusal::kUnusable;
    return std::nullopt;
  }
  return std::nullopt;
}

// A system face a request may take, judged by what the system says it
// maps, so that no file is read for a face that is not taken.
struct SystemCandidate {
  SystemFontAnswer answer;
  size_t covered = 0;  // entries of the wanted list it maps
};

// The system's fonts come last, and only for characters that show a glyph
// and that no other candidate maps. Each is asked of the system alone, in
// order, unless a face the system gave for an earlier one maps it: so the
// faces found depend on the wanted characters alone. A face mapping every
// visible character is the answer; else the candidate mapping most, the
// earlier among equals, and the best of the others (mapping `named_covered`
// entries) before them all, which leaves the answer to the caller.
// Only the face taken is read, and a file refused then is searched again
// without. A character the system has no usable face for is recorded as
// covered by nothing; one whose face a budget refused, as unsearched.
std::optional<FontId> system_fallback_face(FontDatabase& database, std::span<const char32_t> wanted,
                                           const std::vector<bool>& marks, bool bold, bool italic,
                                           size_t named_covered) {
  if (!database.system_fonts) return std::nullopt;
  std::vector<char32_t> visible;
  std::vector<char32_t> needed;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (shows_no_glyph(wanted[i])) continue;
    visible.push_back(wanted[i]);
    if (marks[i] || database.uncovered_characters.contains(wanted[i])) continue;
    if (std::find(needed.begin(), needed.end(), wanted[i]) == needed.end()) needed.push_back(wanted[i]);
  }
  // Each character is asked once a call, however many rounds refusals make.
  std::vector<std::optional<std::optional<SystemFontAnswer>>> answers(needed.size());
  for (;;) {
    std::vector<SystemCandidate> found;
    std::optional<size_t> chosen;
    for (size_t k = 0; k < needed.size(); ++k) {
      const char32_t c = needed[k];
      if (std::any_of(found.begin(), found.end(),
                      [&](const SystemCandidate& face) { return face.answer.coverage->covers(c); })) {
        continue;
      }
      if (!answers[k]) answers[k] = database.system_fonts->locate(c, bold, italic);
      std::optional<SystemFontAnswer> answer = *answers[k];
      if (!answer) {
        database.uncovered_characters.insert(c);
        continue;
      }
      if (auto refused = refusal_of(database, answer->file, bold, italic)) {
        (*refused == SystemFaceRefusal::kBudgetSpent ? database.unsearched_characters
                                                      : database.uncovered_characters)
            .insert(c);
        continue;
      }
      const size_t covered = system_coverage(*answer->coverage, wanted);
      const bool complete = system_coverage(*answer->coverage, visible) == visible.size();
      found.push_back({std::move(*answer), covered});
      if (complete) {
        chosen = found.size() - 1;
        break;
      }
    }
    if (!chosen) {
      size_t best = named_covered;
      for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].covered > best) {
          chosen = i;
          best = found[i].covered;
        }
      }
    }
    if (!chosen) return std::nullopt;
    const SystemFontFile& file = found[*chosen].answer.file;
    auto opened = open_system_face(database, file, bold, italic);
    if (opened) {
      const FontId id = database.loaded_faces[*opened].font_id;
      note_face_contribution(database, id);
      return id;
    }
    // The refusal is recorded: the next round passes the file over.
    if (!refusal_of(database, file, bold, italic)) return std::nullopt;
  }
}

// The script fallback's search: the named candidates in their fixed order,
// then the system's faces. Nothing a search before left behind (a face
// that served, a system face read) takes part, so the answer is the same
// whatever was asked before.
std::optional<FontId> search_fallback_face(FontDatabase& database, std::span<const char32_t> wanted, bool bold,
                                           bool italic) {
  const size_t n = wanted.size();
  std::optional<size_t> best;
  size_t best_coverage = 0;
  // Which wanted entries some candidate maps.
  std::vector<bool> marks(n, false);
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
    if (covered > best_coverage) {
      best = *position;
      best_coverage = covered;
    }
  }
  // System faces stay out of the fallback cache.
  if (auto system = system_fallback_face(database, wanted, marks, bold, italic, best_coverage)) return system;
  if (best) {
    remember_fallback_face(database, bold, italic, *best);
    FontId id = database.loaded_faces[*best].font_id;
    note_face_contribution(database, id);
    return id;
  }
  // Nothing maps any of them. Those the system was asked about are
  // recorded already; without system fonts the search was complete for
  // all, and the system is never asked for characters that show nothing.
  for (char32_t c : wanted) {
    if (database.system_fonts && !shows_no_glyph(c)) continue;
    database.uncovered_characters.insert(c);
  }
  return std::nullopt;
}

// How many characters of the text the face draws with glyphs of their
// own; white space counts where the face has the space glyph, which the
// shaper uses for every space it has no glyph for.
size_t drawn_characters(const FontDatabase& database, size_t position, std::string_view text) {
  const LoadedFace& face = database.loaded_faces[position];
  if (!face.characters) return text.size();
  const bool space = face_draws_space(database, position);
  size_t drawn = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (coverage_is_control(c)) continue;
    if (face.characters->covers(c) || (space && is_white_space(c))) ++drawn;
  }
  return drawn;
}

// The characters of the text the face does not map that show a glyph.
std::vector<char32_t> visible_missing(const FontDatabase& database, size_t position, std::string_view text) {
  std::vector<char32_t> missing = missing_chars_in_face(database, position, text);
  std::erase_if(missing, shows_no_glyph);
  return missing;
}

// Keeps of `missing`, the characters the face does not map in the text,
// those that show a glyph and that stand in a grapheme cluster the face
// lacks. The shaper composes a letter and the marks after it into the
// letter the face has, as the text would be written composed, so a
// cluster counts as covered when the face maps every character of it as
// typed or every character of its composed form (NFC).
void keep_lacking(const FontDatabase& database, size_t position, std::string_view text,
                  std::vector<char32_t>& missing) {
  if (missing.empty()) return;
  std::erase_if(missing, shows_no_glyph);
  if (std::ranges::none_of(missing, composes_with_previous)) return;
  std::vector<char32_t> lacking;
  const std::vector<size_t> bounds = grapheme_boundaries(text);
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::string_view cluster = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    std::vector<char32_t> typed = visible_missing(database, position, cluster);
    if (typed.empty()) continue;
    if (std::ranges::any_of(typed, composes_with_previous) &&
        visible_missing(database, position, to_nfc(cluster)).empty()) {
      continue;
    }
    for (char32_t c : typed) {
      if (std::ranges::find(lacking, c) == lacking.end()) lacking.push_back(c);
    }
  }
  missing = std::move(lacking);
}

// A face for text that no face has as typed, found for the characters of
// its composed form that the face lacks: Korean written in conjoining jamo
// is drawn as the syllables they compose into. Nothing when composing
// changes nothing the face lacks.
std::optional<FontId> composed_fallback(FontDatabase& database, size_t position, std::string_view text,
                                        std::span<const char32_t> missing, bool bold, bool italic) {
  if (std::ranges::none_of(missing, composes_with_previous)) return std::nullopt;
  const std::vector<char32_t> composed = visible_missing(database, position, to_nfc(text));
  if (composed.empty() || std::ranges::equal(composed, missing)) return std::nullopt;
  return fallback_face_for_chars(database, composed, bold, italic);
}

// Whether the text is an emoji sequence joined by U+200D: two pictographs
// (© and ® take two bytes each) and the joiner take seven bytes at least.
bool joined_emoji(std::string_view text) {
  if (text.size() < 7 || text.find("\u200D") == std::string_view::npos) return false;
  for (size_t i = 0; i < text.size();) {
    if (is_extended_pictographic(next_char(text, i))) return true;
  }
  return false;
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

std::vector<char32_t> lacking_chars_in_face(const FontDatabase& database, size_t position,
                                            std::string_view text) {
  std::vector<char32_t> lacking = missing_chars_in_face(database, position, text);
  keep_lacking(database, position, text, lacking);
  return lacking;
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
  if (wanted.empty()) return std::nullopt;
  if (!database.uncovered_characters.empty() &&
      std::all_of(wanted.begin(), wanted.end(),
                  [&](char32_t c) { return database.uncovered_characters.contains(c); })) {
    return std::nullopt;
  }
  FallbackKey key{{wanted.begin(), wanted.end()}, bold, italic};
  if (auto known = database.fallback_answers.find(key); known != database.fallback_answers.end()) {
    if (known->second) note_face_contribution(database, *known->second);
    return known->second;
  }
  const std::optional<FontId> answer = search_fallback_face(database, wanted, bold, italic);
  if (database.fallback_answers.size() < kFallbackAnswers &&
      wanted.size() <= kFallbackAnswerCharacters - database.fallback_answer_characters) {
    database.fallback_answer_characters += wanted.size();
    database.fallback_answers.emplace(std::move(key), answer);
  }
  return answer;
}

TextResult<FontId> face_for_text(FontDatabase& database, std::optional<std::string_view> family,
                                 bool bold, bool italic, std::string_view text) {
  auto resolved = resolve_face(database, family, bold, italic, true);
  if (!resolved) return resolved;
  auto position = database.loaded_position(*resolved);
  if (!position) return resolved;
  std::vector<char32_t> missing = lacking_chars_in_face(database, *position, text);
  if (missing.empty()) return resolved;
  auto fallback = fallback_face_for_chars(database, missing, bold, italic);
  // What no face has as typed may be drawn composed, and is measured so.
  std::string composed;
  if (!fallback) {
    fallback = composed_fallback(database, *position, text, missing, bold, italic);
    if (fallback) composed = to_nfc(text);
  }
  if (!fallback) return resolved;
  const std::string_view drawn = composed.empty() ? text : std::string_view(composed);
  // Text set in one face never moves to a face that draws less of it: a
  // symbol face without letters or a space glyph would turn a label's
  // words into boxes to draw its one symbol.
  auto other = database.loaded_position(*fallback);
  if (other && drawn_characters(database, *other, drawn) <= drawn_characters(database, *position, drawn)) {
    return resolved;
  }
  return *fallback;
}

bool face_draws_space(const FontDatabase& database, size_t position) {
  const LoadedFace& face = database.loaded_faces[position];
  return !face.characters || face.characters->covers(U' ');
}

TextResult<RunFace> face_for_run_text(FontDatabase& database, std::optional<std::string_view> family,
                                      bool bold, bool italic, std::string_view text) {
  auto resolved = resolve_face(database, family, bold, italic, true);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const RunFace whole{*resolved};
  auto position = database.loaded_position(*resolved);
  if (!position) return whole;
  const std::vector<char32_t> missing = lacking_chars_in_face(database, *position, text);
  // The shaper draws every white-space character that has no glyph of its
  // own with the space glyph; a face without that draws boxes.
  const bool has_space = face_draws_space(database, *position);
  if (missing.empty() && has_space) return whole;
  const CharacterMap* characters = database.loaded_faces[*position].characters.get();
  bool spaces = false;
  bool draws_shown = false;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = next_char(text, i);
    if (is_white_space(c) && !coverage_is_control(c)) spaces = true;
    if (!draws_shown && (characters == nullptr || characters->covers(c)) && !shows_no_glyph(c)) draws_shown = true;
  }
  const bool lacks_space = spaces && !has_space;
  if (missing.empty() && !lacks_space) return whole;
  std::optional<FontId> fallback;
  if (!missing.empty()) fallback = fallback_face_for_chars(database, missing, bold, italic);
  if (!fallback && !missing.empty()) fallback = composed_fallback(database, *position, text, missing, bold, italic);
  if (fallback && !draws_shown) {
    auto other = database.loaded_position(*fallback);
    if (other && (!spaces || face_draws_space(database, *other))) {
      // What that face lacks in turn goes to a face that has it, if any.
      const std::vector<char32_t> lacking = lacking_chars_in_face(database, *other, text);
      return RunFace{*fallback,
                     !lacking.empty() && fallback_face_for_chars(database, lacking, bold, italic).has_value()};
    }
  }
  if (fallback) return RunFace{*resolved, true};
  if (!lacks_space) return whole;
  const char32_t space[] = {U' '};
  return RunFace{*resolved, fallback_face_for_chars(database, space, bold, italic).has_value()};
}

ClusterFaces::ClusterFaces(FontDatabase& database, FontId run_font, bool bold, bool italic,
                           std::string_view run_text)
    : database_(database),
      run_font_(run_font),
      bold_(bold),
      italic_(italic),
      text_(run_text),
      run_position_(database.loaded_position(run_font)),
      run_draws_space_(!run_position_ || face_draws_space(database, *run_position_)) {}

std::optional<FontId> ClusterFaces::run_fallback() {
  if (!run_fallback_) {
    const std::vector<char32_t> missing = lacking_chars_in_face(database_, *run_position_, text_);
    run_fallback_.emplace(fallback_face_for_chars(database_, missing, bold_, italic_));
  }
  return *run_fallback_;
}

bool ClusterFaces::covers(FontId font, std::string_view text) const {
  const auto position = database_.loaded_position(font);
  return !position || lacking_chars_in_face(database_, *position, text).empty();
}

FontId ClusterFaces::face_of(std::string_view cluster, FontId unfound) {
  FontId font = run_font_;
  std::vector<char32_t> lacking =
      run_position_ ? missing_chars_in_face(database_, *run_position_, cluster) : std::vector<char32_t>{};
  if (!lacking.empty()) {
    keep_lacking(database_, *run_position_, cluster, lacking);
    if (lacking.empty()) {
      // What shows no glyph (a joiner, a variation selector) never chooses
      // a face: the run's face draws it in its cluster, and a cluster of
      // nothing else that the run's face lacks stays in the face before it.
      if (previous_ && only_ignorable(cluster)) font = *previous_;
    } else {
      std::vector<char32_t> wanted;
      for (size_t k = 0; k < cluster.size();) {
        const char32_t c = next_char(cluster, k);
        if (!shows_no_glyph(c)) wanted.push_back(c);
      }
      const std::optional<FontId> whole = run_fallback();
      if (whole && covers(*whole, cluster)) {
        font = *whole;
      } else {
        const std::optional<FontId> found = fallback_face_for_chars(database_, wanted, bold_, italic_);
        if (found && covers(*found, cluster)) {
          font = *found;
        } else if (auto composed =
                       composed_fallback(database_, *run_position_, cluster, lacking, bold_, italic_);
                   composed && covers(*composed, cluster)) {
          font = *composed;
        } else if (found) {
          font = *found;
        } else {
          font = unfound;
        }
      }
    }
  } else if (!run_draws_space_ && all_white_space(cluster)) {
    const auto before = previous_ ? database_.loaded_position(*previous_) : std::nullopt;
    const char32_t space[] = {U' '};
    if (before && face_draws_space(database_, *before)) {
      font = *previous_;
    } else if (auto spaced = fallback_face_for_chars(database_, space, bold_, italic_)) {
      font = *spaced;
    }
  }
  previous_ = font;
  return font;
}

std::span<const ClusterPart> ClusterFaces::next(std::string_view cluster) {
  parts_.clear();
  const FontId font = face_of(cluster, run_font_);
  if (!joined_emoji(cluster) || covers(font, cluster)) {
    parts_.push_back({cluster.size(), font});
    return parts_;
  }
  // No face has the whole sequence: it shows its parts, each joined to
  // the next by the U+200D after it, in a face that has that part. A part
  // that no face has shows the missing glyph of the face the sequence has
  // as a whole, as it does standing alone, not of whatever face the run's
  // other text took.
  for (size_t start = 0; start < cluster.size();) {
    size_t end = cluster.find("\u200D", start);
    end = end == std::string_view::npos ? cluster.size() : end + std::string_view("\u200D").size();
    const FontId part = face_of(cluster.substr(start, end - start), font);
    if (!parts_.empty() && parts_.back().font == part) {
      parts_.back().end = end;
    } else {
      parts_.push_back({end, part});
    }
    start = end;
  }
  return parts_;
}

}  // namespace quarn::text
