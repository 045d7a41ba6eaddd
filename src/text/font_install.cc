// Installing the package's embedded fonts and the caller's fonts into a
// database. Every limit is checked before anything is added, and the new
// index and maps are built aside, so a refusal leaves the database as it
// was.
#include <limits>

#include "text/font_database.hh"
#include "text/limits.hh"
#include "text/sfnt.hh"
#include "text/shaping_cache_state.hh"

namespace quarn::text {

namespace {

// Shared by each size, count and name refusal in check_sources, so the message does not tell which
// limit was passed.
TextLayoutError limit_error() {
  return TextLayoutError::font_parse("embedded font sources exceed the data or alias limits");
}

// Refuses before adding when the sum would wrap around, but a total past the limit has already
// been stored: with total 10, amount 5 and limit 12 it returns false and leaves 15. Callers
// therefore stop at the first false.
bool add_within(uint64_t& total, uint64_t amount, uint64_t limit) {
  if (amount > std::numeric_limits<uint64_t>::max() - total) return false;
  total += amount;
  return total <= limit;
}

// Two passes: sizes and names first, which need no parsing, then the faces of each source. The
// parsed faces serve only the checks and are dropped; load_embedded_fonts hands the bytes to the
// index afresh.
TextResult<void> check_sources(const std::vector<FontSource>& sources) {
  if (sources.size() > kMaxSources) return std::unexpected(limit_error());
  uint64_t data_total = 0;
  uint64_t name_total = 0;
  uint64_t charged_name_bytes = 0;
  for (const FontSource& source : sources) {
    if (source.data.size() > kMaxSourceBytes) return std::unexpected(limit_error());
    if (!add_within(data_total, source.data.size(), kMaxAllSourceBytes)) {
      return std::unexpected(limit_error());
    }
    // Sources are entered in source_names alone, so one without a name would have no entry to be
    // found by.
    if (source.names.empty()) return std::unexpected(limit_error());
    if (!add_within(name_total, source.names.size(), kMaxSourceNames)) {
      return std::unexpected(limit_error());
    }
    for (const std::string& name : source.names) {
      if (name.empty() || name.size() > kMaxNameBytes) return std::unexpected(limit_error());
      // With the factor of four, 256 names of 4096 bytes reach the bound exactly and one more byte
      // is refused.
      if (!add_within(charged_name_bytes, uint64_t(name.size()) * 4, kMaxChargedNameBytes)) {
        return std::unexpected(limit_error());
      }
    }
  }
  uint64_t face_total = 0;
  uint64_t alias_total = 0;
  uint64_t string_bytes = 0;
  for (const FontSource& source : sources) {
    ByteReader header(source.data.bytes());
    uint32_t faces = 1;
    // The face count sits at bytes 8 to 11, hence the minimum of 12. Data without this tag counts
    // as one face.
    if (source.data.size() >= 12 && header.u32(0) == sfnt_tag('t', 't', 'c', 'f')) {
      faces = header.u32(8);
      if (faces < 1 || faces > kMaxFacesPerCollection) return std::unexpected(limit_error());
    }
    if (!add_within(face_total, faces, kMaxSourceFaces)) return std::unexpected(limit_error());
    // Each name is listed for each face: 256 faces under 1024 names make 262144 aliases, the most
    // allowed.
    if (!add_within(alias_total, uint64_t(faces) * source.names.size(), kMaxAliases)) {
      return std::unexpected(limit_error());
    }
    for (uint32_t i = 0; i < faces; ++i) {
      // One face that cannot be parsed refuses the whole set, even if the others are good.
      auto face = parse_sfnt_face(source.data.bytes(), i);
      if (!face) {
        return std::unexpected(TextLayoutError::font_parse(
            "embedded font face: " + std::string(sfnt_failure_kind(face.error()))));
      }
      if (!face_names_within_limits(*face, string_bytes)) return std::unexpected(limit_error());
    }
  }
  return {};
}

}  // namespace

// `string_bytes` runs on from call to call, so the byte bound covers all faces the caller passes
// with the same total. The record count is read from the table's header first, so an excessive one
// is refused before the records are walked.
bool face_names_within_limits(const SfntFace& face, uint64_t& string_bytes) {
  ByteReader name(face.table(sfnt_tag('n', 'a', 'm', 'e')));
  if (name.size() >= 6 && name.u16(2) > kMaxNameRecordsPerFace) return false;
  for (const NameRecord& record : face.name_records()) {
    if (!add_within(string_bytes, record.bytes.size(), kMaxNameStringBytes)) return false;
  }
  return true;
}

std::vector<FontSource> collect_font_sources(const std::vector<FontSource>& sources) {
  return sources;  // names copied, data buffers shared
}

TextResult<void> load_embedded_fonts(FontDatabase& database, const std::vector<FontSource>& sources,
                                     const std::vector<FontInput>& inputs) {
  if (auto checked = check_sources(sources); !checked) return checked;
  // Starts from the base index, not the last working one, so an installation replaces the fonts of
  // the one before instead of adding to them.
  FaceIndex working = database.base_index;
  std::unordered_map<std::string, std::vector<FaceId>> source_names;
  std::unordered_map<std::string, std::vector<FaceId>> caller_names;
  std::unordered_map<std::string, std::vector<FaceId>> families;
  for (const FontSource& source : sources) {
    // The index keeps its own copy so a caller's later change to the
    // buffer cannot reach the faces.
    std::vector<FaceId> added = working.add_font_data(FontBytes::own(
        std::vector<uint8_t>(source.data.bytes().begin(), source.data.bytes().end())));
    if (added.empty()) {
      return std::unexpected(TextLayoutError::font_parse("embedded font contains no supported faces"));
    }
    for (const std::string& name : source.names) {
      // Names differing only in case share one list, which keeps the faces in source order.
      auto& list = source_names[lower_case_name(name)];
      list.insert(list.end(), added.begin(), added.end());
    }
  }
  for (const FontInput& input : inputs) {
    std::vector<FaceId> added = working.add_font_data(FontBytes::own(
        std::vector<uint8_t>(input.data.bytes().begin(), input.data.bytes().end())));
    bool name_is_family = false;
    for (FaceId id : added) {
      for (const FamilyName& family : working.face(id)->families) {
        families[family.name].push_back(id);
        // This comparison is exact, case included: an input named "foo" whose faces say "Foo"
        // still gets its own entry in caller_names below.
        if (family.name == input.name) name_is_family = true;
      }
    }
    // An input that yields no faces is passed over without an error, unlike an embedded source.
    if (!added.empty() && !name_is_family) {
      auto& list = caller_names[lower_case_name(input.name)];
      list.insert(list.end(), added.begin(), added.end());
    }
  }
  // No refusal can follow from here on, so the new index and maps replace the old ones together.
  database.working_index = std::move(working);
  database.source_names = std::move(source_names);
  database.caller_names = std::move(caller_names);
  database.families = std::move(families);
  database.installed_inputs = inputs;
  database.installed_sources = collect_font_sources(sources);
  database.loaded_faces.clear();
  database.resolve_cache.clear();
  database.shared_data.clear();
  database.fallback_cache.clear();
  database.uncovered_characters.clear();
  database.fallback_answers.clear();
  database.fallback_answer_characters = 0;
  database.unsearched_characters.clear();
  database.system_faces.clear();
  database.system_font_bytes = 0;
  // Font ids are given out from 0 again, so an old id may come to stand for another font; the
  // faces and shaping results kept from before must be dropped in the same installation.
  database.next_font_id = 0;
  // Goes up only when an installation succeeds; a refused one returns before this.
  ++database.installations;
  std::lock_guard guard(database.shaping_cache->lock);
  database.shaping_cache->clear();
  return {};
}

}  // namespace quarn::text
