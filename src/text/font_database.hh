// The fonts of one render, text layout report or fit run: the face index
// of built-in, embedded and caller faces, the faces opened for layout, the
// name maps of face resolution, the caches and the contribution trace.
// One database per call; nothing of it is shared between calls. Only the
// shaping cache may be used through a shared reference (it has its lock).
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/character_set.hh"
#include "text/error.hh"
#include "text/face_index.hh"
#include "text/font_bytes.hh"
#include "text/system_fonts.hh"
#include "text/trace.hh"

namespace quarn::text {

class CharacterMap;
struct SfntFace;
struct ShaperFace;
struct ShapingCache;

// One caller font: the family the caller gave (or a directory file's stem)
// and the font bytes.
struct FontInput {
  std::string name;
  FontBytes data;
};

// One font embedded in the package: the names the package refers to it by
// (at least one) and its bytes.
struct FontSource {
  std::vector<std::string> names;
  FontBytes data;
};

struct VariationSetting {
  uint32_t tag = 0;
  float value = 0;
  bool operator==(const VariationSetting&) const = default;
};

// One face opened for layout; never changed once opened.
struct LoadedFace {
  std::string family;
  std::shared_ptr<const ShaperFace> shaper;
  std::vector<VariationSetting> variations;
  std::optional<std::vector<int>> normalized_coordinates;
  FaceId face_id;
  FontBytes data;
  FontId font_id = 0;
  uint32_t face_index = 0;
  uint16_t units_per_em = 1000;
  int16_t ascender = 0;
  int16_t descender = 0;
  int16_t line_gap = 0;
  bool bold = false;
  bool italic = false;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  // The face's character map, parsed once; null when the face would not
  // parse (it then counts as covering everything).
  std::shared_ptr<const CharacterMap> characters;
};

// What the PDF and raster back-ends receive about each loaded face.
struct FaceDescriptor {
  std::string family;
  std::vector<VariationSetting> variations;
  FontBytes data;
  FontId font_id = 0;
  uint32_t face_index = 0;
  bool bold = false;
  bool italic = false;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

// The generation of system faces' ids: no index hands it out, so a system
// face is never taken for a face of the working index.
inline constexpr uint32_t kSystemFaceGeneration = 1;

// A face of a system font file read for the script fallback; no record
// when the file was refused (unreadable, too large, not a usable face) or
// did not fit in what is left of the database's budget of bytes.
struct SystemFace {
  SystemFontFile file;
  std::optional<FaceRecord> record;
  bool over_budget = false;
  // Styles the face would not open in (system_style_bit).
  uint8_t refused_styles = 0;
};

[[nodiscard]] constexpr uint8_t system_style_bit(bool bold, bool italic) {
  return uint8_t(1u << ((bold ? 1 : 0) | (italic ? 2 : 0)));
}

// Why a system font file's face is not opened.
enum class SystemFaceRefusal : uint8_t {
  kUnusable,     // not a face that draws (unreadable, too large, no outlines)
  kBudgetSpent,  // the database's budget of system font bytes is spent
};

// A request of the script fallback: the characters wanted, as asked.
struct FallbackKey {
  std::vector<char32_t> wanted;
  bool bold = false;
  bool italic = false;
  auto operator<=>(const FallbackKey&) const = default;
};

struct ResolveKey {
  std::string family;
  bool bold = false;
  bool italic = false;
  auto operator<=>(const ResolveKey&) const = default;
};

class FontDatabase {
 public:
  // Starts from the built-in faces.
  FontDatabase();
  // Starts from another base index (tests build small ones).
  explicit FontDatabase(FaceIndex base);
  ~FontDatabase();
  FontDatabase(FontDatabase&&) noexcept;
  FontDatabase& operator=(FontDatabase&&) noexcept;
  FontDatabase(const FontDatabase&) = delete;
  FontDatabase& operator=(const FontDatabase&) = delete;

  FaceIndex working_index;
  FaceIndex base_index;
  std::vector<LoadedFace> loaded_faces;
  std::vector<FontInput> installed_inputs;
  std::vector<FontSource> installed_sources;
  FontTraceState trace;
  std::map<ResolveKey, size_t> resolve_cache;
  std::unordered_map<FaceId, FontBytes, FaceIdHash> shared_data;
  std::map<std::pair<bool, bool>, std::vector<size_t>> fallback_cache;
  // Characters no face covers, the system's included.
  CharacterSet uncovered_characters;
  // The script fallback's answers, by request: each depends on the request
  // alone, never on what was asked before, so a page is set alike whatever
  // pages a render drew before it.
  std::map<FallbackKey, std::optional<FontId>> fallback_answers;
  size_t fallback_answer_characters = 0;
  // Characters the fallback stopped searching for at one of its bounds:
  // drawn as missing glyphs, they are not said to have no face.
  CharacterSet unsearched_characters;
  std::unordered_map<std::string, std::vector<FaceId>> source_names;
  std::unordered_map<std::string, std::vector<FaceId>> caller_names;
  std::unordered_map<std::string, std::vector<FaceId>> families;
  std::unique_ptr<ShapingCache> shaping_cache;
  FontId next_font_id = 0;
  uint64_t installations = 0;
  // The system's fonts, asked by the script fallback after every other
  // candidate; a database asks none until it is given them (renders are).
  std::shared_ptr<SystemFonts> system_fonts;
  // The system font files tried, opened or refused, each once.
  std::vector<SystemFace> system_faces;
  uint64_t system_font_bytes = 0;

  // The position of the first loaded face with the id (linear scan).
  [[nodiscard]] std::optional<size_t> loaded_position(FontId font) const;
  [[nodiscard]] const LoadedFace* loaded(FontId font) const;
};

// The font inputs of a caller's font directory: files directly inside with
// the extension ttf, otf or ttc (any letter case), in file-name order,
// named by their stems; fails with FontParse on the first unreadable or
// unparsable one.
[[nodiscard]] TextResult<std::vector<FontInput>> load_font_directory(std::string_view path);

[[nodiscard]] std::vector<FaceDescriptor> snapshot_loaded_faces(const FontDatabase& database);

// The sizes of everything face resolution and fallback add to a database
// (the shaping cache aside, whose answers are the same hit or miss). They
// only grow between installations, which are counted, so equal revisions
// mean equal state:
// work that found the database at one revision and left it there finds
// and leaves it so again.
struct DatabaseRevision {
  uint64_t installations = 0;
  FontId next_font_id = 0;
  size_t loaded_faces = 0, resolve_cache = 0, shared_data = 0, fallback_styles = 0;
  size_t fallback_faces = 0, uncovered_characters = 0, installed_inputs = 0, installed_sources = 0;
  size_t system_faces = 0, fallback_answers = 0, unsearched_characters = 0;
  bool operator==(const DatabaseRevision&) const = default;
};
[[nodiscard]] DatabaseRevision database_revision(const FontDatabase& database);

// Whether the loaded face's naming table carries the family (name ids 1,
// 16 or 21 in a Unicode encoding), ASCII letters compared without case.
[[nodiscard]] bool face_has_family_name(const FontDatabase& database, size_t position,
                                        std::string_view name);

// Full Unicode lower-casing, the key of the name maps.
std::string lower_case_name(std::string_view name);

// Opens faces for layout: a request for a family with bold and italic
// flags becomes the FontId of a loaded face (caller fonts, then embedded
// ones, then any face of the family, then substitutions and generic
// fallbacks). `note` records the chosen face as contributing.
[[nodiscard]] TextResult<FontId> resolve_face(FontDatabase& database,
                                              std::optional<std::string_view> family, bool bold,
                                              bool italic, bool note);
[[nodiscard]] std::optional<FaceId> find_family_face(const FontDatabase& database,
                                                     std::string_view name, uint16_t weight,
                                                     FontStyle style);
[[nodiscard]] std::optional<FaceId> match_candidate_faces(const FaceIndex& working,
                                                          std::span<const FaceId> candidates,
                                                          uint16_t weight, FontStyle style);
void store_resolved_face(FontDatabase& database, std::string_view family, bool bold, bool italic,
                         size_t position);

// Installs the package's embedded fonts and the caller's inputs, replacing
// any earlier installation; a refusal leaves the database as it was.
[[nodiscard]] TextResult<void> load_embedded_fonts(FontDatabase& database,
                                                   const std::vector<FontSource>& sources,
                                                   const std::vector<FontInput>& inputs);
std::vector<FontSource> collect_font_sources(const std::vector<FontSource>& sources);
// Whether a face's naming table is within the limits of an embedded source:
// at most 1,024 records, and its strings within the budget `string_bytes`
// counts up across faces.
[[nodiscard]] bool face_names_within_limits(const SfntFace& face, uint64_t& string_bytes);

// The character map of a face of the data, made once per process for the
// built-in faces; null when the face does not parse.
[[nodiscard]] std::shared_ptr<const CharacterMap> face_character_map(const FontBytes& data,
                                                                     uint32_t index);

// The characters of the text (each once, in order) that the loaded face
// does not map, white space and controls aside.
[[nodiscard]] std::vector<char32_t> missing_chars_in_face(const FontDatabase& database,
                                                          size_t position, std::string_view text);
// The characters of the text that show a glyph and that the face cannot
// draw: those missing_chars_in_face gives less the ones that show no glyph
// (joiners, variation selectors), and none of a text whose composed form
// (NFC) the face maps, which the shaper composes itself.
[[nodiscard]] std::vector<char32_t> lacking_chars_in_face(const FontDatabase& database,
                                                          size_t position, std::string_view text);
// The requested face when it covers every visible character of the text,
// else one fallback face for the whole text when one is found: for text
// drawn in one face (a bullet, a handout's slide number).
[[nodiscard]] TextResult<FontId> face_for_text(FontDatabase& database,
                                               std::optional<std::string_view> family, bool bold,
                                               bool italic, std::string_view text);

// The face a run's text is set in when its faces may change from one
// grapheme cluster to the next (the multilingual shaper chooses them).
struct RunFace {
  FontId font = 0;
  // The face lacks characters, or the space glyph, that another face has:
  // those clusters take another face, the rest stay in this one.
  bool per_cluster = false;
};
// The requested face, wherever it draws some of the text or its white
// space; one fallback face for the whole text only when the requested
// face draws nothing of it that shows and the fallback face draws its
// white space too, and what that face lacks then goes cluster by cluster
// to faces that have it.
[[nodiscard]] TextResult<RunFace> face_for_run_text(FontDatabase& database,
                                                    std::optional<std::string_view> family, bool bold,
                                                    bool italic, std::string_view text);
// The faces a run's text is set in, grapheme cluster by cluster in order:
// the run's face for every cluster it has; else the face found for all the
// characters the run's face lacks (searched once, when the first cluster
// needs it) wherever that face has the cluster, so that a script keeps one
// face across the run; else a face found for the cluster's visible
// characters, or for its composed form (NFC) when no face has it as typed.
// A face has a cluster when it maps every character of it as typed or every
// character of its composed form, and characters that show no glyph (joiners, variation selectors)
// never choose one: a cluster of nothing else that the run's face lacks
// takes the face before it.
// White space never goes to a face without a space glyph: it takes the
// face before it when that has one, else a face that has. A run face that
// is not loaded is kept for every cluster.
// One part of a grapheme cluster drawn in one face: the cluster's bytes up
// to `end`, from where the part before ends.
struct ClusterPart {
  size_t end = 0;
  FontId font = 0;
};

class ClusterFaces {
 public:
  ClusterFaces(FontDatabase& database, FontId run_font, bool bold, bool italic, std::string_view run_text);
  // The faces of the run's next cluster: one part, unless the cluster is
  // an emoji sequence that no face has whole; that shows its parts, split
  // after each U+200D, each in a face of its own, the parts that follow
  // each other in one face merged. Valid until the next call.
  [[nodiscard]] std::span<const ClusterPart> next(std::string_view cluster);
  // Whether the face has every character of the text that shows a glyph,
  // as typed or composed; a face that is not loaded has all.
  [[nodiscard]] bool covers(FontId font, std::string_view text) const;

 private:
  std::optional<FontId> run_fallback();
  // A cluster that no face has takes `unfound`.
  FontId face_of(std::string_view cluster, FontId unfound);

  FontDatabase& database_;
  FontId run_font_;
  bool bold_, italic_;
  std::string_view text_;
  std::optional<size_t> run_position_;
  bool run_draws_space_;
  std::optional<std::optional<FontId>> run_fallback_;
  std::optional<FontId> previous_;
  std::vector<ClusterPart> parts_;
};

// Whether the loaded face has a glyph for the space (a face that cannot
// parse counts as having every glyph).
[[nodiscard]] bool face_draws_space(const FontDatabase& database, size_t position);
[[nodiscard]] std::optional<FontId> fallback_face_for_chars(FontDatabase& database,
                                                            std::span<const char32_t> wanted,
                                                            bool bold, bool italic);
void remember_fallback_face(FontDatabase& database, bool bold, bool italic, size_t position);

// The loaded-face position of a system font file's face opened for the
// style; the file is read and checked once per database. Refused when it
// is no usable face or the database's system font budget is spent.
[[nodiscard]] std::expected<size_t, SystemFaceRefusal> open_system_face(FontDatabase& database,
                                                                        const SystemFontFile& file,
                                                                        bool bold, bool italic);

}  // namespace quarn::text
