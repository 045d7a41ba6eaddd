// Face resolution: a family name with bold and italic flags becomes a
// loaded face. Caller faces come first, then the package's embedded faces,
// then any face of the family, then a fixed table of substitutes and
// generic fallbacks; variable faces get the weight and slant asked for.
#include <algorithm>
#include <array>
#include <mutex>

#include "text/font_database.hh"
#include "text/limits.hh"
#include "text/shaper.hh"
#include "text/sfnt.hh"

namespace quarn::text {

namespace {

// The name every candidate copy carries while candidates are matched among
// themselves; no real face carries it.
constexpr std::string_view kCandidateMarker = "__fenra_caller_candidate__";

// A family name and the names to try for it, best first. Rows with fewer than four names leave the
// rest as empty views, which resolve_face skips.
struct SubstitutionRow {
  std::string_view family;
  std::array<std::string_view, 4> names;
};

// Each row lists its own family first. Rows are matched in lower case, so that first entry retries
// the family in its usual spelling: "times new roman" may miss the exact-case lookups and still be
// found here as "Times New Roman".
constexpr SubstitutionRow kSubstitutions[] = {
    {"Arial", {"Arial", "Liberation Sans", "Helvetica"}},
    {"Book Antiqua", {"Book Antiqua", "Palatino", "Liberation Serif"}},
    {"Calibri", {"Calibri", "Carlito"}},
    {"Calibri Light", {"Calibri Light", "Carlito"}},
    {"Cambria", {"Cambria", "Caladea"}},
    {"Cambria Math", {"Cambria Math", "Cambria", "Caladea"}},
    {"Comic Sans MS", {"Comic Sans MS", "Liberation Sans", "DejaVu Sans"}},
    {"Consolas", {"Consolas", "Liberation Mono", "DejaVu Sans Mono"}},
    // Courier is fixed-pitch: the generic (proportional) fallbacks would
    // widen or narrow every column of the code it is used for.
    {"Courier", {"Courier", "Courier New", "Liberation Mono"}},
    {"Courier New", {"Courier New", "Liberation Mono", "Courier"}},
    {"Garamond", {"Garamond", "Caladea", "Liberation Serif"}},
    {"Georgia", {"Georgia", "Gelasio", "Caladea", "Liberation Serif"}},
    {"Impact", {"Impact", "Liberation Sans", "Arial"}},
    {"Palatino Linotype", {"Palatino Linotype", "Palatino", "Liberation Serif"}},
    {"Segoe UI", {"Segoe UI", "Selawik", "Carlito", "Liberation Sans"}},
    {"Symbol", {"Symbol", "DejaVu Sans"}},
    {"Tahoma", {"Tahoma", "Liberation Sans", "Helvetica"}},
    {"Times New Roman", {"Times New Roman", "Liberation Serif", "Times"}},
    {"Trebuchet MS", {"Trebuchet MS", "Liberation Sans", "DejaVu Sans"}},
    {"Verdana", {"Verdana", "Liberation Sans", "DejaVu Sans"}},
    {"Wingdings", {"Wingdings", "Symbol"}},
};

// Tried in this order after a row's names, and alone for a family with no row. Calibri thus runs
// through Calibri, Carlito, Arial, Liberation Sans and so on, without trying Carlito twice.
constexpr std::string_view kGenericFallbacks[] = {"Carlito",     "Arial",       "Liberation Sans",
                                                  "Helvetica",   "DejaVu Sans", "Noto Sans"};
// sans-serif, serif and monospace, as the index names them.
constexpr std::string_view kGenericFamilies[] = {"Arial", "Times New Roman", "Courier New"};

const std::vector<FaceId>* lookup(const std::unordered_map<std::string, std::vector<FaceId>>& map,
                                  const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// What it takes to draw a face in the requested style. variations holds just the settings that
// differ from the axis default, so an empty list stands for the default instance; open_record
// relies on that when it decides whether metrics need deltas.
struct Synthesis {
  std::vector<VariationSetting> variations;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

// Prefers what the font itself offers and falls back on synthetic effects. For bold a weight axis
// is asked before the OS/2 flags; for italic the flags come first. Weight settings are added
// before slant settings, so equal requests give equal lists, which the order-sensitive comparisons
// of variations need.
Synthesis plan_variations(const SfntFace& face, bool bold, bool italic) {
  Synthesis plan;
  std::vector<VariationAxis> axes = face.variation_axes();
  auto axis = [&](uint32_t tag) -> const VariationAxis* {
    for (const VariationAxis& a : axes) {
      if (a.tag == tag) return &a;
    }
    return nullptr;
  };
  // Widens the range to take in the default, so that std::clamp gets ordered bounds even from a
  // malformed axis. A minimum of 500 with a default of 400 gives a low bound of 400.
  auto usable = [](const VariationAxis& a) {
    return std::pair{std::min(a.minimum, a.default_value), std::max(a.maximum, a.default_value)};
  };
  Os2Fields os2 = read_os2(face);
  if (bold) {
    bool counts_bold;
    if (const VariationAxis* wght = axis(sfnt_tag('w', 'g', 'h', 't'))) {
      auto [low, high] = usable(*wght);
      // An axis that stops short of 700 is still taken to its end: a range of 100 to 600 gives
      // 600, and since that is below 700, synthetic bold is added on top.
      float value = std::clamp(700.0f, low, high);
      if (value != wght->default_value) plan.variations.push_back({wght->tag, value});
      counts_bold = value >= 700.0f;
    } else {
      // The length tests make sure that the field lies inside the OS/2 table: the selection flags
      // end at byte 64, the weight class at byte 6. Either the bold bit or a weight of at least
      // 700 is enough.
      counts_bold = (os2.present && os2.length >= 64 && (os2.fs_selection & (1u << 5))) ||
                    (os2.present && os2.length >= 6 && os2.weight_class >= 700);
    }
    plan.synthetic_bold = !counts_bold;
  } else if (const VariationAxis* wght = axis(sfnt_tag('w', 'g', 'h', 't'))) {
    // A regular request draws at the regular weight: a face whose default
    // instance is its lightest (the CJK and Hebrew script faces) would
    // otherwise come out thin.
    auto [low, high] = usable(*wght);
    // With a range of 100 to 900 and default 100 this sets 400; with 500 to 900 and default 500
    // the clamp lands on the default and no setting is added.
    float value = std::clamp(400.0f, low, high);
    if (value != wght->default_value) plan.variations.push_back({wght->tag, value});
  }
  if (italic) {
    // Bit 0 marks italic and bit 9 oblique; bit 9 is defined from OS/2 version 4 on, so it is
    // ignored in older tables. A face that is already slanted gets neither an axis setting nor a
    // synthetic slant.
    bool styled = os2.present && os2.length >= 64 &&
                  ((os2.fs_selection & 1) || ((os2.fs_selection & (1u << 9)) && os2.version >= 4));
    if (!styled) {
      const VariationAxis* ital = axis(sfnt_tag('i', 't', 'a', 'l'));
      const VariationAxis* slnt = axis(sfnt_tag('s', 'l', 'n', 't'));
      if (ital && usable(*ital).first <= 1.0f && usable(*ital).second >= 1.0f) {
        if (ital->default_value != 1.0f) plan.variations.push_back({ital->tag, 1.0f});
      } else if (slnt && usable(*slnt).first < 0.0f) {
        auto [low, high] = usable(*slnt);
        // Negative slnt values lean to the right, which is why the axis has to reach below 0. A
        // range of -10 to 0 gives -10, with no synthetic slant to make up the difference.
        float value = std::clamp(-12.0f, low, high);
        if (value != slnt->default_value) plan.variations.push_back({slnt->tag, value});
      } else {
        plan.synthetic_italic = true;
      }
    }
  }
  return plan;
}

// Ascender, descender and line gap in font units, OS/2 values adjusted by
// the metrics-variation deltas at the face's coordinates.
struct FaceMetrics {
  int16_t ascender;
  // Negative below the baseline; read_metrics flips the sign of win_descent to match.
  int16_t descender;
  int16_t line_gap;
};

// Takes the typographic OS/2 values if the font asks for them, else the hhea values, and replaces
// an hhea ascender or descender of zero by an OS/2 one, each on its own.
FaceMetrics read_metrics(const SfntFace& face, const ShaperFace* shaper, bool varied) {
  Os2Fields os2 = read_os2(face);
  auto adjusted = [&](int32_t value, char a, char b, char c, char d) -> int32_t {
    if (!varied || shaper == nullptr) return value;
    float sum = float(value) + metrics_variation(*shaper, sfnt_tag(a, b, c, d));
    // The sum is truncated towards zero, so 750.8 becomes 750. A sum outside the int16_t range, or
    // NaN, fails this test and the value is used without its delta.
    if (sum >= -32768.0f && sum <= 32767.0f) return int32_t(sum);
    return value;
  };
  int32_t typo_ascender = adjusted(os2.typo_ascender, 'h', 'a', 's', 'c');
  int32_t typo_descender = adjusted(os2.typo_descender, 'h', 'd', 's', 'c');
  int32_t typo_line_gap = adjusted(os2.typo_line_gap, 'h', 'l', 'g', 'p');
  int32_t win_ascent = adjusted(os2.win_ascent, 'h', 'c', 'l', 'a');
  int32_t win_descent = adjusted(os2.win_descent, 'h', 'c', 'l', 'd');
  // Bit 7 is the font's own request to use the typographic values; it is defined from version 4
  // on.
  bool typographic = os2.present && os2.version >= 4 && (os2.fs_selection & (1u << 7));
  FaceMetrics metrics{};
  if (typographic) {
    metrics = {int16_t(typo_ascender), int16_t(typo_descender), int16_t(typo_line_gap)};
    return metrics;
  }
  if (!os2.present || face.hhea_ascender != 0) {
    metrics.ascender = face.hhea_ascender;
  } else {
    metrics.ascender = int16_t(typo_ascender != 0 ? typo_ascender : win_ascent);
  }
  if (!os2.present || face.hhea_descender != 0) {
    metrics.descender = face.hhea_descender;
  } else {
    // win_descent counts downwards as a positive number, so 200 becomes -200 here.
    metrics.descender = int16_t(typo_descender != 0 ? typo_descender : -win_descent);
  }
  // The gap follows the source of the other two values: hhea's needs both hhea values to be
  // non-zero, the typographic one needs a non-zero typographic ascender or descender, and the win
  // pair has no gap of its own, hence 0.
  if (!os2.present || (face.hhea_ascender != 0 && face.hhea_descender != 0)) {
    metrics.line_gap = face.hhea_line_gap;
  } else {
    metrics.line_gap = int16_t(typo_ascender != 0 || typo_descender != 0 ? typo_line_gap : 0);
  }
  return metrics;
}

// Faces over static bytes (the built-in ones) are the same in every
// database, so their character maps and prepared shaper fonts are made once
// per process. Both are immutable once made; the lists grow only with the
// fixed set of built-in faces and their variation settings.
struct StaticFaces {
  // Static bytes keep their address for the life of the process, so pointer, size and face index
  // identify a face without comparing contents.
  struct Map {
    const uint8_t* data;
    size_t size;
    uint32_t index;
    std::shared_ptr<const CharacterMap> characters;
  };
  struct Shaper {
    const uint8_t* data;
    size_t size;
    uint32_t index;
    // Part of the key, compared in order: one face prepared at weight 400 and at 700 makes two
    // entries.
    std::vector<VariationSetting> variations;
    OpenedShaperFace opened;
  };
  std::mutex lock;
  std::vector<Map> maps;
  std::vector<Shaper> shapers;
};

StaticFaces& static_faces() {
  static StaticFaces faces;
  return faces;
}

// Only maps over static bytes are kept, as the address of a freed buffer could come back with
// other contents. Other data gets a new map at each call, which open_record avoids by taking the
// map of a face already loaded.
std::shared_ptr<const CharacterMap> character_map_of(const FontBytes& bytes, uint32_t index,
                                                     const SfntFace& face) {
  if (!bytes.is_static()) return std::make_shared<const CharacterMap>(face);
  StaticFaces& faces = static_faces();
  {
    std::lock_guard guard(faces.lock);
    for (const StaticFaces::Map& map : faces.maps) {
      if (map.data == bytes.data() && map.size == bytes.size() && map.index == index) return map.characters;
    }
  }
  // Built outside the lock; a thread that lost the race uses the winner's.
  auto made = std::make_shared<const CharacterMap>(face);
  std::lock_guard guard(faces.lock);
  for (const StaticFaces::Map& map : faces.maps) {
    if (map.data == bytes.data() && map.size == bytes.size() && map.index == index) return map.characters;
  }
  faces.maps.push_back({bytes.data(), bytes.size(), index, made});
  return made;
}

// Uses the same two-step lookup as character_map_of. A failure is returned without being stored,
// so a later call tries again.
std::expected<OpenedShaperFace, std::string> shaper_face_of(const FontBytes& bytes, uint32_t index,
                                                            const std::vector<VariationSetting>& variations) {
  if (!bytes.is_static()) return open_shaper_face(bytes, index, variations);
  StaticFaces& faces = static_faces();
  // Call it with the lock held and copy the result before releasing it: a push_back from another
  // thread can move the entries.
  auto find = [&]() -> const OpenedShaperFace* {
    for (const StaticFaces::Shaper& shaper : faces.shapers) {
      if (shaper.data == bytes.data() && shaper.size == bytes.size() && shaper.index == index &&
          shaper.variations == variations) {
        return &shaper.opened;
      }
    }
    return nullptr;
  };
  {
    std::lock_guard guard(faces.lock);
    if (const OpenedShaperFace* known = find()) return *known;
  }
  auto opened = open_shaper_face(bytes, index, variations);
  if (!opened) return opened;
  std::lock_guard guard(faces.lock);
  if (const OpenedShaperFace* known = find()) return *known;
  faces.shapers.push_back({bytes.data(), bytes.size(), index, variations, *opened});
  return opened;
}

// Opens the record's face for the style under an id already taken, reading
// it from `bytes` (the record's data, shared).
TextResult<LoadedFace> open_record(FontDatabase& database, FontId font_id, const FaceRecord& record,
                                   const FontBytes& bytes, std::string_view family, bool bold,
                                   bool italic) {
  const FaceId id = record.id;
  auto face = parse_sfnt_face(bytes.bytes(), record.index);
  if (!face) {
    return std::unexpected(TextLayoutError::font_parse(
        "sfnt error: " + std::string(sfnt_failure_message(face.error()))));
  }
  Synthesis plan = plan_variations(*face, bold, italic);
  std::vector<VariationAxis> axes = face->variation_axes();
  for (const VariationSetting& setting : plan.variations) {
    bool known = std::any_of(axes.begin(), axes.end(),
                             [&](const VariationAxis& a) { return a.tag == setting.tag; });
    if (!known) {
      return std::unexpected(
          TextLayoutError::font_parse("selected font axis could not be applied"));
    }
  }
  if (face->units_per_em == 0) {
    return std::unexpected(TextLayoutError::font_parse("font '" + std::string(family) +
                                                       "' declares zero units per em"));
  }
  // A face opened before under another request shares its prepared
  // shaper font (same variations) and its character map.
  const LoadedFace* twin = nullptr;
  // Stops at an entry with the same variations. Failing that, twin ends as the last entry of the
  // same face, which still lends its character map but not its shaper. The pointer stays good
  // because loaded_faces does not grow until the caller appends the result.
  for (const LoadedFace& other : database.loaded_faces) {
    if (other.face_id == id) {
      twin = &other;
      if (other.variations == plan.variations) break;
    }
  }
  OpenedShaperFace shaper;
  if (twin != nullptr && twin->variations == plan.variations) {
    shaper = {twin->shaper, twin->normalized_coordinates};
  } else {
    auto opened = shaper_face_of(bytes, record.index, plan.variations);
    if (!opened) {
      return std::unexpected(
          TextLayoutError::font_parse("failed to read font face: " + opened.error()));
    }
    shaper = std::move(*opened);
  }
  // Has to come before plan.variations is moved away below, since its emptiness decides whether
  // the deltas apply.
  FaceMetrics metrics = read_metrics(*face, shaper.face.get(), !plan.variations.empty());

  LoadedFace loaded;
  // The face's own name, which can differ from the requested one after a substitution: a request
  // for Calibri that ends on Carlito is stored under Carlito.
  loaded.family = record.families.empty() ? std::string(family) : record.families.front().name;
  loaded.shaper = shaper.face;
  loaded.variations = std::move(plan.variations);
  loaded.normalized_coordinates = std::move(shaper.normalized_coordinates);
  loaded.face_id = id;
  loaded.data = bytes;
  loaded.font_id = font_id;
  loaded.face_index = record.index;
  loaded.units_per_em = face->units_per_em;
  loaded.ascender = metrics.ascender;
  loaded.descender = metrics.descender;
  loaded.line_gap = metrics.line_gap;
  loaded.bold = bold;
  loaded.italic = italic;
  loaded.synthetic_bold = plan.synthetic_bold;
  loaded.synthetic_italic = plan.synthetic_italic;
  loaded.characters =
      twin != nullptr ? twin->characters : character_map_of(bytes, record.index, *face);
  return loaded;
}

// Settles which buffer the face is read from, then opens it: the one already shared for this id,
// else one shared for another face of the same data, else the record's own.
TextResult<LoadedFace> open_face(FontDatabase& database, FaceId id, std::string_view family,
                                 bool bold, bool italic) {
  // Taken before anything can fail, so a failed open leaves a gap in the numbering and its id is
  // not reused.
  FontId font_id = database.next_font_id++;
  const FaceRecord* record = database.working_index.face(id);
  if (record == nullptr) return std::unexpected(TextLayoutError::font_parse("Failed to load font data"));
  FontBytes bytes;
  if (auto it = database.shared_data.find(id); it != database.shared_data.end()) {
    bytes = it->second;
  } else {
    for (const auto& other : database.working_index.faces()) {
      if (!other->data.same_buffer(record->data)) continue;
      if (auto shared = database.shared_data.find(other->id); shared != database.shared_data.end()) {
        bytes = shared->second;
        break;
      }
    }
    // Index data is already an immutable shared buffer (or static memory),
    // so sharing it is the one copy this step allows, made for free.
    if (bytes.empty()) bytes = record->data;
  }
  database.shared_data[id] = bytes;
  return open_record(database, font_id, *record, bytes, family, bold, italic);
}

// The record of a system file's face, held to the limits of an embedded
// source: a collection of at most 256 faces, at most 1,024 naming records
// and their string budget; and it must have outlines to draw.
std::optional<FaceRecord> system_face_record(const FontBytes& bytes, uint32_t index) {
  auto count = sfnt_face_count(bytes.bytes());
  // Tested before any face is parsed, so an oversized collection costs no more than reading its
  // count.
  if (!count || *count > kMaxFacesPerCollection || index >= *count) return std::nullopt;
  auto face = parse_sfnt_face(bytes.bytes(), index);
  if (!face) return std::nullopt;
  if (!face->has_table(sfnt_tag('g', 'l', 'y', 'f')) && !face->has_table(sfnt_tag('C', 'F', 'F', ' ')) &&
      !face->has_table(sfnt_tag('C', 'F', 'F', '2'))) {
    return std::nullopt;
  }
  uint64_t string_bytes = 0;
  if (!face_names_within_limits(*face, string_bytes)) return std::nullopt;
  return describe_face(*face, bytes);
}

}  // namespace

// Null when the data does not parse. Static data shares the process-wide map; for other data each
// call builds a new one.
std::shared_ptr<const CharacterMap> face_character_map(const FontBytes& data, uint32_t index) {
  auto face = parse_sfnt_face(data.bytes(), index);
  if (!face) return nullptr;
  return character_map_of(data, index, *face);
}

// Each copy carries the three properties that match_font_style reads, and the stretch asked for is
// fixed at normal. An id that the index does not know makes the whole match fail; it is not
// skipped.
std::optional<FaceId> match_candidate_faces(const FaceIndex& working,
                                            std::span<const FaceId> candidates, uint16_t weight,
                                            FontStyle style) {
  // Copies enter from the last candidate to the first so that, with the
  // earliest face winning among equals, a tie goes to the face installed
  // last.
  std::vector<FaceRecord> copies;
  // Runs parallel to copies: candidates 2 and 5 are copied as 5, 2, so a chosen position of 0
  // means face 5.
  std::vector<FaceId> origins;
  copies.reserve(candidates.size());
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const FaceRecord* record = working.face(*it);
    if (record == nullptr) return std::nullopt;
    FaceRecord copy;
    copy.families = {FamilyName{std::string(kCandidateMarker), 0}};
    copy.style = record->style;
    copy.weight = record->weight;
    copy.stretch = record->stretch;
    copies.push_back(std::move(copy));
    origins.push_back(*it);
  }
  std::vector<const FaceRecord*> pointers;
  for (const FaceRecord& copy : copies) pointers.push_back(&copy);
  auto chosen = match_font_style(pointers, weight, kNormalStretch, style);
  if (!chosen) return std::nullopt;
  return origins[*chosen];
}

// Searches families by exact spelling, then source_names in lower case, then the whole index by
// exact spelling; a list without a match falls through to the next step. Ties go to the last
// candidate in the two lists, but to the earliest face in the index query.
std::optional<FaceId> find_family_face(const FontDatabase& database, std::string_view name,
                                       uint16_t weight, FontStyle style) {
  if (auto list = lookup(database.families, std::string(name))) {
    if (auto chosen = match_candidate_faces(database.working_index, *list, weight, style)) {
      return chosen;
    }
  }
  if (auto list = lookup(database.source_names, lower_case_name(name))) {
    if (auto chosen = match_candidate_faces(database.working_index, *list, weight, style)) {
      return chosen;
    }
  }
  std::string_view names[] = {name};
  return database.working_index.query(names, weight, kNormalStretch, style);
}

// Answers a position in loaded_faces, loading the face if need be. The first call for a file adds
// an entry to system_faces even if the file is refused, so later calls for it are answered without
// reading it again.
std::expected<size_t, SystemFaceRefusal> open_system_face(FontDatabase& database, const SystemFontFile& file,
                                                          bool bold, bool italic) {
  using enum SystemFaceRefusal;
  if (!database.system_fonts) return std::unexpected(kUnusable);
  auto known = std::find_if(database.system_faces.begin(), database.system_faces.end(),
                            [&](const SystemFace& face) { return face.file == file; });
  if (known == database.system_faces.end()) {
    // Faces of one collection share the bytes read for the first of them.
    FontBytes bytes;
    for (const SystemFace& face : database.system_faces) {
      if (face.file.path == file.path && face.record) bytes = face.record->data;
    }
    bool read = false;
    bool over_budget = false;
    if (bytes.empty()) {
      if (auto data = database.system_fonts->read(file.path); data) {
        // Compares with what is left instead of adding first, which could overflow. The total is
        // raised here only after this test, so it stays within kSystemFontBytes and the
        // subtraction does not wrap.
        if (data->size() <= kSystemFontBytes - database.system_font_bytes) {
          database.system_font_bytes += data->size();
          bytes = std::move(*data);
          read = true;
        } else {
          over_budget = true;
        }
      }
    }
    SystemFace face{file, std::nullopt, over_budget};
    if (!bytes.empty()) face.record = system_face_record(bytes, file.index);
    // The slot is the position this entry is about to take in system_faces, so the id has to be
    // set before the push_back. Slots start from 0 here as they do in the index; the generation is
    // there to tell the two apart.
    if (face.record) face.record->id = FaceId{uint32_t(database.system_faces.size()), kSystemFaceGeneration};
    // Bytes no face of which is taken count for nothing.
    if (read && !face.record) database.system_font_bytes -= bytes.size();
    database.system_faces.push_back(std::move(face));
    // The push_back may have moved the entries, so the iterator is taken anew.
    known = database.system_faces.end() - 1;
  }
  if (!known->record) return std::unexpected(known->over_budget ? kBudgetSpent : kUnusable);
  const FaceRecord& record = *known->record;
  // One file can be loaded once per style: its regular and bold forms share a face_id but are
  // separate entries.
  for (size_t i = 0; i < database.loaded_faces.size(); ++i) {
    const LoadedFace& face = database.loaded_faces[i];
    if (face.face_id == record.id && face.bold == bold && face.italic == italic) return i;
  }
  const FontId font_id = database.next_font_id++;
  database.shared_data[record.id] = record.data;
  auto opened = open_record(database, font_id, record, record.data, record.post_script_name, bold, italic);
  if (!opened) {
    // Not tried again in this style: the search passes it over.
    known->refused_styles |= system_style_bit(bold, italic);
    return std::unexpected(kUnusable);
  }
  database.loaded_faces.push_back(std::move(*opened));
  return database.loaded_faces.size() - 1;
}

// A full cache takes nothing new and evicts nothing; resolve_face then searches loaded_faces
// instead. The position must be that of an existing entry, since a cache hit uses it unchecked.
void store_resolved_face(FontDatabase& database, std::string_view family, bool bold, bool italic,
                         size_t position) {
  if (database.resolve_cache.size() > kResolveCacheEntries - 1) return;
  database.resolve_cache[ResolveKey{std::string(family), bold, italic}] = position;
}

// Goes from the cheapest answer to the broadest: the cache, the caller's lists, the wider family
// lookup, then substitutes and fallbacks. No requested name means Arial and shares Arial's cache
// entry. With note set, every successful path notes the face, cache hits included.
TextResult<FontId> resolve_face(FontDatabase& database, std::optional<std::string_view> requested,
                                bool bold, bool italic, bool note) {
  std::string family(requested.value_or("Arial"));
  if (auto it = database.resolve_cache.find(ResolveKey{family, bold, italic});
      it != database.resolve_cache.end()) {
    // The cache holds positions because loaded_faces can move its storage as it grows. They stay
    // right as long as faces are appended and not removed or reordered.
    FontId id = database.loaded_faces[it->second].font_id;
    if (note) note_face_contribution(database, id);
    return id;
  }
  std::string lower = lower_case_name(family);
  uint16_t weight = bold ? 700 : 400;
  FontStyle style = italic ? FontStyle::Italic : FontStyle::Normal;

  std::optional<FaceId> answer;
  const std::vector<FaceId>* by_family = lookup(database.families, family);
  const std::vector<FaceId>* by_name = lookup(database.caller_names, lower);
  if (by_family && by_name) {
    std::vector<FaceId> merged;
    // Walking the index puts the faces in index order and takes each once: lists of 3, 1 and 1, 5
    // merge to 1, 3, 5. In a tie match_candidate_faces then picks 5.
    for (const auto& face : database.working_index.faces()) {
      auto in = [&](const std::vector<FaceId>* list) {
        return std::find(list->begin(), list->end(), face->id) != list->end();
      };
      if (in(by_family) || in(by_name)) merged.push_back(face->id);
    }
    answer = match_candidate_faces(database.working_index, merged, weight, style);
  } else if (by_family || by_name) {
    answer = match_candidate_faces(database.working_index, by_family ? *by_family : *by_name,
                                   weight, style);
  }
  if (!answer) answer = find_family_face(database, family, weight, style);
  if (!answer && by_name) {
    answer = match_candidate_faces(database.working_index, *by_name, weight, style);
  }
  if (!answer) {
    std::vector<std::string_view> names;
    // Office matches family names without regard to case, so a file's
    // "times new roman" takes the same substitutes as "Times New Roman".
    for (const SubstitutionRow& row : kSubstitutions) {
      if (lower_case_name(row.family) != lower) continue;
      for (std::string_view name : row.names) {
        if (!name.empty()) names.push_back(name);
      }
    }
    for (std::string_view name : kGenericFallbacks) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (std::string_view name : names) {
      answer = find_family_face(database, name, weight, style);
      if (answer) break;
    }
    // Times New Roman and Courier New are not among the generic fallbacks, so a request that has
    // found nothing yet can still end on a serif or fixed-pitch face.
    for (size_t i = 0; !answer && i < std::size(kGenericFamilies); ++i) {
      std::string_view generic[] = {kGenericFamilies[i]};
      answer = database.working_index.query(generic, weight, kNormalStretch, style);
    }
  }
  if (!answer) {
    return std::unexpected(
        TextLayoutError::font_not_found("No font found for family '" + family + "'"));
  }
  // With the cache full, store_resolved_face drops new answers. Without this search a repeated
  // request would then open the same face again each time and loaded_faces would keep growing.
  if (database.resolve_cache.size() > kResolveCacheEntries - 1) {
    for (const LoadedFace& face : database.loaded_faces) {
      if (face.face_id == *answer && face.bold == bold && face.italic == italic) {
        if (note) note_face_contribution(database, face.font_id);
        return face.font_id;
      }
    }
  }
  // While the cache has room, one face reached by two names is opened twice, with two font ids;
  // open_record lets the second share the shaper and character map of the first.
  auto opened = open_face(database, *answer, family, bold, italic);
  if (!opened) return std::unexpected(std::move(opened.error()));
  FontId id = opened->font_id;
  database.loaded_faces.push_back(std::move(*opened));
  // Has to follow the push_back, as the position stored is that of the entry just appended.
  store_resolved_face(database, family, bold, italic, database.loaded_faces.size() - 1);
  if (note) note_face_contribution(database, id);
  return id;
}

}  // namespace quarn::text
