// The system's fonts as the script fallback's last candidates: asked only
// for what no built-in, embedded or caller face covers, read once per
// database and held to the limits of untrusted fonts; and how a system
// font file is read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "text/limits.hh"
#include "text/system_fonts.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::builtin_bytes;
using testing::builtin_copy;
using testing::face_of;

constexpr size_t kArabicRow = 26;
constexpr size_t kThaiRow = 28;

// A system with one font file, whose bytes are given; it counts what it is
// asked.
class OneFileSystem : public SystemFonts {
 public:
  explicit OneFileSystem(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::optional<SystemFontFile> locate(std::span<const char32_t> wanted, bool, bool) override {
    ++lookups;
    asked.assign(wanted.begin(), wanted.end());
    if (bytes_.empty()) return std::nullopt;
    return SystemFontFile{"/fonts/system.ttf", 0};
  }
  std::optional<FontBytes> read(const std::string&) override {
    ++reads;
    return FontBytes::own(bytes_);
  }
  int lookups = 0;
  int reads = 0;
  std::vector<char32_t> asked;

 private:
  std::vector<uint8_t> bytes_;
};

// A database of the built-in faces of the given rows only.
FontDatabase database_of(std::initializer_list<size_t> rows) {
  FaceIndex index;
  for (size_t row : rows) index.add_font_data(builtin_bytes(row));
  return FontDatabase(std::move(index));
}

bool is_system_face(const FontDatabase& db, FontId id) {
  return face_of(db, id).face_id.generation == kSystemFaceGeneration;
}

TEST(SystemFonts, DrawWhatNoOtherFaceCovers) {
  FontDatabase db = database_of({1});
  auto system = std::make_shared<OneFileSystem>(builtin_copy(kArabicRow));
  db.system_fonts = system;
  const char32_t beh[] = {U'ب'};
  auto chosen = fallback_face_for_chars(db, beh, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
  EXPECT_TRUE(is_system_face(db, *chosen));
  EXPECT_EQ(std::ranges::count(db.trace.contributing_faces, *chosen), 1);
  // The face read serves later characters, each asked of the system once
  // (so that what a text is drawn in never depends on the text before
  // it), from the file read once; it stays out of the fallback cache.
  const char32_t teh[] = {U'ت'};
  EXPECT_EQ(fallback_face_for_chars(db, teh, false, false), chosen);
  EXPECT_EQ(system->lookups, 2);
  EXPECT_EQ(system->reads, 1);
  EXPECT_EQ(fallback_face_for_chars(db, teh, false, false), chosen);
  EXPECT_EQ(system->lookups, 2);
  for (const auto& [style, positions] : db.fallback_cache) {
    for (size_t position : positions) EXPECT_FALSE(is_system_face(db, db.loaded_faces[position].font_id));
  }
  // A whole text that the requested face lacks is set in the system face,
  // as in any fallback face; text the requested face covers is not. Only
  // the first Arabic letter not asked before is asked: the face it gives
  // maps the others.
  auto mixed = face_for_text(db, "Carlito", false, false, "Hello مرحبا");
  ASSERT_TRUE(mixed);
  EXPECT_TRUE(is_system_face(db, *mixed));
  auto latin = face_for_text(db, "Carlito", false, false, "Hello");
  ASSERT_TRUE(latin);
  EXPECT_EQ(face_of(db, *latin).family, "Carlito");
  EXPECT_EQ(system->lookups, 3);
  EXPECT_EQ(system->asked, std::vector<char32_t>{U'م'});
}

TEST(SystemFonts, BuiltinEmbeddedAndCallerFacesComeFirst) {
  const char32_t beh[] = {U'ب'};
  struct Case {
    const char* name;
    bool builtin;   // the built-in Arabic face is in the base index
    bool embedded;  // an Arabic face is embedded in the package
    bool caller;    // the caller gives an Arabic face
  } cases[] = {
      {"built-in", true, false, false},
      {"embedded", false, true, false},
      {"caller", false, false, true},
  };
  for (const Case& c : cases) {
    FontDatabase db = c.builtin ? database_of({1, kArabicRow}) : database_of({1});
    auto system = std::make_shared<OneFileSystem>(builtin_copy(kArabicRow));
    db.system_fonts = system;
    std::vector<FontSource> sources;
    std::vector<FontInput> inputs;
    if (c.embedded) sources.push_back({{"Deck Arabic"}, FontBytes::own(builtin_copy(kArabicRow))});
    if (c.caller) inputs.push_back({"Mine", FontBytes::own(builtin_copy(kArabicRow))});
    ASSERT_TRUE(load_embedded_fonts(db, sources, inputs)) << c.name;
    auto chosen = fallback_face_for_chars(db, beh, false, false);
    ASSERT_TRUE(chosen) << c.name;
    EXPECT_FALSE(is_system_face(db, *chosen)) << c.name;
    EXPECT_EQ(system->lookups, 0) << c.name;
  }
}

TEST(SystemFonts, WinOnlyByCoveringMore) {
  // Arabic is built in, Thai only in the system. A text of one letter of
  // each keeps the earlier candidate, the built-in; one Arabic and two Thai
  // letters take the system face, which covers more.
  FontDatabase db = database_of({1, kArabicRow});
  db.system_fonts = std::make_shared<OneFileSystem>(builtin_copy(kThaiRow));
  const char32_t tie[] = {U'ب', U'ก'};
  auto chosen = fallback_face_for_chars(db, tie, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
  EXPECT_FALSE(is_system_face(db, *chosen));
  const char32_t more_thai[] = {U'ب', U'ก', U'ข'};
  chosen = fallback_face_for_chars(db, more_thai, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Thai");
  EXPECT_TRUE(is_system_face(db, *chosen));
}

TEST(SystemFonts, RefusedFilesLeaveCharactersUncoveredAndSpentBudgetsUnsearched) {
  const char32_t beh[] = {U'ب'};
  const char32_t teh[] = {U'ت'};
  std::vector<uint8_t> bitmap_only = builtin_copy(kArabicRow);
  // Renaming the outline table leaves a face that parses but draws nothing.
  const size_t directory = 12;
  const uint16_t tables = uint16_t(bitmap_only[4] << 8 | bitmap_only[5]);
  for (size_t i = 0; i < tables; ++i) {
    const size_t record = directory + 16 * i;
    if (std::string(bitmap_only.begin() + long(record), bitmap_only.begin() + long(record) + 4) == "glyf") {
      bitmap_only[record] = 'x';
    }
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not a font", std::vector<uint8_t>(64, 'x')},
      {"no outlines", bitmap_only},
  };
  for (const Case& c : cases) {
    FontDatabase db = database_of({1});
    auto system = std::make_shared<OneFileSystem>(c.bytes);
    db.system_fonts = system;
    EXPECT_FALSE(fallback_face_for_chars(db, beh, false, false)) << c.name;
    EXPECT_TRUE(db.uncovered_characters.contains(U'ب')) << c.name;
    // The refused file is not read again for the next character.
    EXPECT_FALSE(fallback_face_for_chars(db, teh, false, false)) << c.name;
    EXPECT_EQ(system->lookups, 2) << c.name;
    EXPECT_EQ(system->reads, 1) << c.name;
    EXPECT_EQ(db.system_font_bytes, 0u) << c.name;
  }
  // A system that knows nothing is asked about each character it is needed
  // for alone and once per database, whatever the requests that hold it,
  // and about at most kSystemFontCharacters characters in all.
  FontDatabase db = database_of({1});
  auto none = std::make_shared<OneFileSystem>(std::vector<uint8_t>{});
  db.system_fonts = none;
  std::vector<char32_t> many = {U'a', U'\u200B'};
  for (char32_t c = 0x0900; c < 0x0980; ++c) many.push_back(c);
  // With no system face, the candidate covering most is the answer still;
  // neither the letter it maps nor the space that shows nothing is asked.
  auto partial = fallback_face_for_chars(db, many, false, false);
  ASSERT_TRUE(partial);
  EXPECT_EQ(face_of(db, *partial).family, "Carlito");
  EXPECT_EQ(none->lookups, 0x80);
  EXPECT_EQ(none->asked, std::vector<char32_t>{U'\u097F'});
  EXPECT_TRUE(db.uncovered_characters.contains(U'\u0900'));
  const char32_t again[] = {U'\u0901', U'\u097F'};
  EXPECT_FALSE(fallback_face_for_chars(db, again, false, false));
  EXPECT_EQ(none->lookups, 0x80);
  for (char32_t c = 0x10000; c < 0x10000 + kSystemFontCharacters - 0x80; ++c) {
    const char32_t one[] = {c};
    EXPECT_FALSE(fallback_face_for_chars(db, one, false, false));
  }
  EXPECT_EQ(none->lookups, int(kSystemFontCharacters));
  EXPECT_TRUE(db.unsearched_characters.empty());
  // Past the budget the search stops: the character is recorded as one it
  // stopped before, never as one no face covers.
  const char32_t late[] = {U'ب'};
  EXPECT_FALSE(fallback_face_for_chars(db, late, false, false));
  EXPECT_EQ(none->lookups, int(kSystemFontCharacters));
  EXPECT_TRUE(db.unsearched_characters.contains(U'ب'));
  EXPECT_FALSE(db.uncovered_characters.contains(U'ب'));
  // Installing again gives the new installation its own budget.
  ASSERT_TRUE(load_embedded_fonts(db, {}, {}));
  EXPECT_FALSE(fallback_face_for_chars(db, late, false, false));
  EXPECT_EQ(none->lookups, int(kSystemFontCharacters) + 1);
  EXPECT_TRUE(db.unsearched_characters.empty());
  EXPECT_TRUE(db.uncovered_characters.contains(U'ب'));
}

// The file reader every system inherits.
class ReadOnly : public SystemFonts {
 public:
  std::optional<SystemFontFile> locate(std::span<const char32_t>, bool, bool) override { return std::nullopt; }
};

TEST(SystemFonts, ReadTakesRegularFilesWithinTheLimit) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quarn-system-fonts-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string bytes("\x00\x01\x00\x00 font bytes", 15);
  const std::string font = write("font.ttf", bytes);
  const std::string empty = write("empty.ttf", "");
  const std::string large = write("large.ttf", "");
  fs::resize_file(large, kSystemFontFileBytes + 1);  // sparse: costs no disk
  const std::string fifo = (dir / "fifo.ttf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ReadOnly system;
  auto read = system.read(font);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->bytes().begin(), read->bytes().end()), bytes);
  // None of these is taken, and the FIFO does not wait for a writer.
  for (const std::string& refused : {empty, large, fifo, dir.string(), (dir / "missing.ttf").string()}) {
    EXPECT_FALSE(system.read(refused)) << refused;
  }
  fs::remove_all(dir);
}

TEST(SystemFonts, FontconfigFindsTheInstalledCjkFace) {
  // scripts/setup.sh installs a CJK face (WenQuanYi Zen Hei).
  auto system = fontconfig_system_fonts();
  const char32_t han[] = {U'文', U'한', U'テ'};
  auto file = system->locate(han, false, false);
  ASSERT_TRUE(file) << "no system face covers Chinese, Korean and Japanese";
  auto bytes = system->read(file->path);
  ASSERT_TRUE(bytes) << file->path;
  auto map = face_character_map(*bytes, file->index);
  ASSERT_TRUE(map) << file->path;
  for (char32_t c : han) EXPECT_TRUE(map->covers(c)) << file->path << " U+" << std::hex << uint32_t(c);
  // Asked again, the same answer and the same kept bytes.
  EXPECT_EQ(system->locate(han, false, false), file);
  EXPECT_TRUE(system->read(file->path)->same_buffer(*bytes));
  // An unassigned code point has no face.
  const char32_t unassigned[] = {0x0378};
  EXPECT_FALSE(system->locate(unassigned, false, false));
}

}  // namespace
}  // namespace quarn::text
