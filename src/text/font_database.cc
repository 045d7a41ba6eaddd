/*
 * Holds the parts of the font database that open no faces themselves: constructing it, finding a
 * loaded face by id, measuring its state, copying its faces out and reading a caller's font
 * directory. A directory is listed in full, sorted, then read file by file into inputs, and the
 * first bad font file fails the whole load. The functions that take a database only read it. Faces
 * are named by FontId or by position in `loaded_faces`, and `loaded_position` turns the first into
 * the second.
 */
#include "text/font_database.hh"

#include <algorithm>
#include <cerrno>
#include <expected>
#include <system_error>
#include <filesystem>
#include <fstream>

#include "text/builtin_faces.hh"
#include "text/shaping_cache_state.hh"
#include "text/sfnt.hh"
#include "text/unicode.hh"

namespace quarn::text {

FontDatabase::FontDatabase() : FontDatabase(builtin_face_index()) {}

// Members are initialized in declaration order, and `working_index` is declared before
// `base_index`, so the copy is taken before `base` is moved from. Swapping those two declarations
// would copy from a moved-from index.
FontDatabase::FontDatabase(FaceIndex base)
    : working_index(base), base_index(std::move(base)),
      shaping_cache(std::make_unique<ShapingCache>()) {}

// The destructor and the moves are defaulted here, not in the header, because the header only
// forward-declares ShapingCache and unique_ptr needs the complete type to delete it. A moved-from
// database has a null `shaping_cache`.
FontDatabase::~FontDatabase() = default;
FontDatabase::FontDatabase(FontDatabase&&) noexcept = default;
FontDatabase& FontDatabase::operator=(FontDatabase&&) noexcept = default;

DatabaseRevision database_revision(const FontDatabase& database) {
  DatabaseRevision r;
  r.installations = database.installations;
  r.next_font_id = database.next_font_id;
  r.loaded_faces = database.loaded_faces.size();
  r.resolve_cache = database.resolve_cache.size();
  r.shared_data = database.shared_data.size();
  r.fallback_styles = database.fallback_cache.size();
  // Counts list entries as well as styles, so a face added to an existing style still changes the
  // revision: two styles holding 3 and 1 faces give `fallback_styles` 2 and `fallback_faces` 4.
  for (const auto& [style, faces] : database.fallback_cache) r.fallback_faces += faces.size();
  r.uncovered_characters = database.uncovered_characters.size();
  r.installed_inputs = database.installed_inputs.size();
  r.installed_sources = database.installed_sources.size();
  r.system_faces = database.system_faces.size();
  r.fallback_answers = database.fallback_answers.size();
  r.unsearched_characters = database.unsearched_characters.size();
  return r;
}

std::optional<size_t> FontDatabase::loaded_position(FontId font) const {
  for (size_t i = 0; i < loaded_faces.size(); ++i) {
    if (loaded_faces[i].font_id == font) return i;
  }
  return std::nullopt;
}

// The pointer goes into the `loaded_faces` vector, so opening another face may invalidate it; keep
// the id or the position across such calls. An unknown id gives null.
const LoadedFace* FontDatabase::loaded(FontId font) const {
  auto position = loaded_position(font);
  return position ? &loaded_faces[*position] : nullptr;
}

std::string lower_case_name(std::string_view name) { return to_lower_full(name); }

namespace {

namespace fs = std::filesystem;

TextLayoutError directory_error(const fs::path& path, const std::error_code& error) {
  return TextLayoutError::font_parse("font directory " + path.string() + ": " + error.message());
}

// Folds only A to Z, so bytes of non-ASCII letters must match exactly: "ARIAL" equals "arial", but
// "É" does not equal "é".
bool font_database_ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The extension is the text after the last dot, unless that dot starts
// the name; answers the position of the dot or npos.
size_t extension_dot(std::string_view name) {
  // For "Demo.Bold.ttf" the answer is 9, which leaves the stem "Demo.Bold"; for ".ttf" it is npos.
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

std::expected<std::vector<uint8_t>, std::error_code> read_font_file(const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  // Cleared so that a stale value from an earlier call is not reported as the reason the open
  // failed; EIO stands in when the failure sets no errno.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  if (file.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
  return bytes;
}

}  // namespace

TextResult<std::vector<FontInput>> load_font_directory(std::string_view path_text) {
  fs::path path{std::string(path_text)};
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error) return std::unexpected(directory_error(path, error));
  if (!fs::is_directory(status)) {
    return std::unexpected(
        TextLayoutError::font_parse("font directory " + path.string() + " is not a directory"));
  }
  std::vector<fs::path> entries;
  fs::directory_iterator it(path, error);
  if (error) return std::unexpected(directory_error(path, error));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(directory_error(path, error));
    entries.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator and so ends the loop; without this
  // check a partial listing would pass for the whole directory.
  if (error) return std::unexpected(directory_error(path, error));
  // Directory iteration has no specified order, so sorting is what makes the inputs come out in
  // the same order each time.
  std::stable_sort(entries.begin(), entries.end());

  std::vector<FontInput> inputs;
  for (const fs::path& entry : entries) {
    std::string name = entry.filename().string();
    if (name.empty() || name == "..") continue;
    size_t dot = extension_dot(name);
    if (dot == std::string::npos) continue;
    std::string_view extension = std::string_view(name).substr(dot + 1);
    // The size is in bytes, so "font." and "font.woff" are skipped here, not reported as errors.
    if (!is_valid_utf8(extension) || extension.size() != 3) continue;
    if (!font_database_ascii_equal_ignoring_case(extension, "ttf") &&
        !font_database_ascii_equal_ignoring_case(extension, "otf") &&
        !font_database_ascii_equal_ignoring_case(extension, "ttc")) {
      continue;
    }
    auto bytes = read_font_file(entry);
    if (!bytes) {
      return std::unexpected(TextLayoutError::font_parse("font file " + entry.string() + ": " +
                                                         bytes.error().message()));
    }
    // The parse only checks the file, and only its face 0; later faces of a collection are not
    // looked at here.
    if (auto face = parse_sfnt_face(*bytes, 0); !face) {
      return std::unexpected(TextLayoutError::font_parse(
          "font file " + entry.string() + ": " + std::string(sfnt_failure_message(face.error()))));
    }
    std::string stem = name.substr(0, dot);
    if (!is_valid_utf8(stem)) {
      return std::unexpected(
          TextLayoutError::font_parse("font filename " + entry.string() + " is not UTF-8"));
    }
    inputs.push_back({std::move(stem), FontBytes::own(std::move(*bytes))});
  }
  return inputs;
}

// Descriptors keep the order of `loaded_faces`. Copying `data` shares the buffer and its
// ownership, so a descriptor's bytes outlive the database without being duplicated.
std::vector<FaceDescriptor> snapshot_loaded_faces(const FontDatabase& database) {
  std::vector<FaceDescriptor> descriptors;
  descriptors.reserve(database.loaded_faces.size());
  for (const LoadedFace& face : database.loaded_faces) {
    // The values are matched to FaceDescriptor's fields by position. The four flags at the end are
    // all bool, so reordering them on one side alone would still compile and swap their meanings.
    descriptors.push_back({face.family, face.variations, face.data, face.font_id, face.face_index,
                           face.bold, face.italic, face.synthetic_bold, face.synthetic_italic});
  }
  return descriptors;
}

// Parses the face anew on each call. A position out of range or a face that does not parse answers
// false.
bool face_has_family_name(const FontDatabase& database, size_t position, std::string_view name) {
  if (position >= database.loaded_faces.size()) return false;
  const LoadedFace& loaded = database.loaded_faces[position];
  auto face = parse_sfnt_face(loaded.data.bytes(), loaded.face_index);
  if (!face) return false;
  for (const NameRecord& record : face->name_records()) {
    if (record.name_id != 1 && record.name_id != 16 && record.name_id != 21) continue;
    if (!name_is_unicode(record)) continue;
    auto text = decode_name(record);
    // A record that does not decode or match is passed over, since a later one may still carry the
    // name.
    if (text && font_database_ascii_equal_ignoring_case(*text, name)) return true;
  }
  return false;
}

}  // namespace quarn::text
