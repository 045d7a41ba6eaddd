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
#include <set>
#include <string>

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

// What a font file maps, read from its bytes, or only those of `only` when
// given; a file that does not parse is said to map everything, as a system
// may claim of a broken file.
class BytesCoverage : public SystemCoverage {
 public:
  BytesCoverage(const FontBytes& bytes, std::vector<char32_t> only)
      : map_(face_character_map(bytes, 0)), only_(std::move(only)) {}
  bool covers(char32_t c) const override {
    if (!only_.empty() && std::find(only_.begin(), only_.end(), c) == only_.end()) return false;
    return !map_ || map_->covers(c);
  }

 private:
  std::shared_ptr<const CharacterMap> map_;
  std::vector<char32_t> only_;
};

// A system of font files given by path and bytes, tried in order: a
// character is answered with the first file that maps it. It counts what
// it is asked and what it reads.
class FileSystem : public SystemFonts {
 public:
  void add(std::string path, std::vector<uint8_t> bytes, std::vector<char32_t> only = {}) {
    FontBytes shared = FontBytes::own(std::move(bytes));
    files_.push_back({std::move(path), std::make_shared<BytesCoverage>(shared, std::move(only)), shared});
  }
  std::optional<SystemFontAnswer> locate(char32_t c, bool, bool) override {
    ++lookups;
    asked.push_back(c);
    for (const File& file : files_) {
      if (file.coverage->covers(c)) return SystemFontAnswer{{file.path, 0}, file.coverage};
    }
    return std::nullopt;
  }
  std::optional<FontBytes> read(const std::string& path) override {
    reads.push_back(path);
    for (const File& file : files_) {
      if (file.path == path) return file.bytes;
    }
    return std::nullopt;
  }
  int lookups = 0;
  std::vector<char32_t> asked;
  std::vector<std::string> reads;

 private:
  struct File {
    std::string path;
    std::shared_ptr<BytesCoverage> coverage;
    FontBytes bytes;
  };
  std::vector<File> files_;
};

// A system with one font file, whose bytes are given (none: a system that
// knows no font).
std::shared_ptr<FileSystem> one_file_system(std::vector<uint8_t> bytes) {
  auto system = std::make_shared<FileSystem>();
  if (!bytes.empty()) system->add("/fonts/system.ttf", std::move(bytes));
  return system;
}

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
  auto system = one_file_system(builtin_copy(kArabicRow));
  db.system_fonts = system;
  const char32_t beh[] = {U'ب'};
  auto chosen = fallback_face_for_chars(db, beh, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
  EXPECT_TRUE(is_system_face(db, *chosen));
  EXPECT_EQ(std::ranges::count(db.trace.contributing_faces, *chosen), 1);
  // The face read serves later characters, each asked of the system alone
  // (so that what a text is drawn in never depends on the text before
  // it), from the file read once; it stays out of the fallback cache. A
  // request asked again is answered without asking.
  const char32_t teh[] = {U'ت'};
  EXPECT_EQ(fallback_face_for_chars(db, teh, false, false), chosen);
  EXPECT_EQ(system->lookups, 2);
  EXPECT_EQ(system->reads.size(), 1u);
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
  EXPECT_EQ(system->asked.back(), U'م');
  EXPECT_EQ(system->reads.size(), 1u);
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
    auto system = one_file_system(builtin_copy(kArabicRow));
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
  db.system_fonts = one_file_system(builtin_copy(kThaiRow));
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
    auto system = one_file_system(c.bytes);
    db.system_fonts = system;
    EXPECT_FALSE(fallback_face_for_chars(db, beh, false, false)) << c.name;
    EXPECT_TRUE(db.uncovered_characters.contains(U'ب')) << c.name;
    // The refused file is not read again for the next character.
    EXPECT_FALSE(fallback_face_for_chars(db, teh, false, false)) << c.name;
    EXPECT_TRUE(db.uncovered_characters.contains(U'ت')) << c.name;
    EXPECT_EQ(system->lookups, 2) << c.name;
    EXPECT_EQ(system->reads.size(), 1u) << c.name;
    EXPECT_EQ(db.system_font_bytes, 0u) << c.name;
    EXPECT_TRUE(db.unsearched_characters.empty()) << c.name;
  }
  // A system that knows nothing is asked about each character it is needed
  // for alone; a character it has no face for is answered at once after.
  FontDatabase db = database_of({1});
  auto none = one_file_system({});
  db.system_fonts = none;
  std::vector<char32_t> many = {U'a', U'\u200B'};
  for (char32_t c = 0x0900; c < 0x0980; ++c) many.push_back(c);
  // With no system face, the candidate covering most is the answer still;
  // neither the letter it maps nor the space that shows nothing is asked.
  auto partial = fallback_face_for_chars(db, many, false, false);
  ASSERT_TRUE(partial);
  EXPECT_EQ(face_of(db, *partial).family, "Carlito");
  EXPECT_EQ(none->lookups, 0x80);
  EXPECT_EQ(none->asked.back(), U'\u097F');
  EXPECT_TRUE(db.uncovered_characters.contains(U'\u0900'));
  const char32_t again[] = {U'\u0901', U'\u097F'};
  EXPECT_FALSE(fallback_face_for_chars(db, again, false, false));
  EXPECT_EQ(none->lookups, 0x80);
  // However many there are, each is remembered as covered by nothing, and
  // none is said to be unsearched.
  for (char32_t c = 0xF0000; c < 0xF0000 + 20000; ++c) {
    const char32_t one[] = {c};
    EXPECT_FALSE(fallback_face_for_chars(db, one, false, false));
  }
  EXPECT_EQ(none->lookups, 0x80 + 20000);
  EXPECT_EQ(db.uncovered_characters.size(), 0x80 + 20000u);
  EXPECT_TRUE(db.unsearched_characters.empty());
  // Installing again forgets them.
  ASSERT_TRUE(load_embedded_fonts(db, {}, {}));
  EXPECT_TRUE(db.uncovered_characters.empty());
}

TEST(SystemFonts, OnlyTheFaceTakenIsRead) {
  // Thai is asked first and its face maps one character; the Arabic face
  // asked next maps two, and it alone is read.
  FontDatabase db = database_of({1});
  auto system = std::make_shared<FileSystem>();
  system->add("/fonts/thai.ttf", builtin_copy(kThaiRow));
  system->add("/fonts/arabic.ttf", builtin_copy(kArabicRow));
  db.system_fonts = system;
  const char32_t wanted[] = {U'ก', U'ب', U'ت'};
  auto chosen = fallback_face_for_chars(db, wanted, false, false);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(face_of(db, *chosen).family, "Noto Sans Arabic");
  EXPECT_EQ(system->asked, (std::vector<char32_t>{U'ก', U'ب'}));
  EXPECT_EQ(system->reads, std::vector<std::string>{"/fonts/arabic.ttf"});
  EXPECT_EQ(db.system_faces.size(), 1u);
}

TEST(SystemFonts, FilesAreBoundedByTheirBytesNotTheirNumber) {
  const std::vector<uint8_t> arabic = builtin_copy(kArabicRow);
  const auto map = face_character_map(FontBytes::own(arabic), 0);
  ASSERT_TRUE(map);
  std::vector<char32_t> letters;
  for (char32_t c = 0x0620; letters.size() < 41; ++c) {
    if (map->covers(c)) letters.push_back(c);
  }
  // Forty files that each map one letter, a face of many scripts' worth:
  // each letter asked alone is drawn from its own file.
  FontDatabase db = database_of({1});
  auto system = std::make_shared<FileSystem>();
  for (size_t i = 0; i < 40; ++i) system->add("/fonts/" + std::to_string(i) + ".ttf", arabic, {letters[i]});
  // A file larger than the budget of bytes maps the last letter.
  std::vector<uint8_t> huge = arabic;
  huge.resize(kSystemFontBytes + 1, 0);
  system->add("/fonts/huge.ttf", std::move(huge), {letters[40]});
  db.system_fonts = system;
  std::set<FontId> drawn;
  for (size_t i = 0; i < 40; ++i) {
    const char32_t one[] = {letters[i]};
    auto chosen = fallback_face_for_chars(db, one, false, false);
    ASSERT_TRUE(chosen) << i;
    EXPECT_TRUE(is_system_face(db, *chosen)) << i;
    drawn.insert(*chosen);
  }
  EXPECT_EQ(drawn.size(), 40u);
  // Past the budget the search stops: the letter is recorded as one it
  // stopped before, never as one no face covers, and the files read before
  // serve on.
  const char32_t last[] = {letters[40]};
  EXPECT_FALSE(fallback_face_for_chars(db, last, false, false));
  EXPECT_TRUE(db.unsearched_characters.contains(letters[40]));
  EXPECT_FALSE(db.uncovered_characters.contains(letters[40]));
  const char32_t first[] = {letters[0], letters[40]};
  auto served = fallback_face_for_chars(db, first, false, false);
  ASSERT_TRUE(served);
  EXPECT_TRUE(drawn.contains(*served));
  EXPECT_EQ(system->reads.size(), 41u);
}

// The file reader every system inherits.
class ReadOnly : public SystemFonts {
 public:
  std::optional<SystemFontAnswer> locate(char32_t, bool, bool) override { return std::nullopt; }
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
  for (char32_t c : {U'文', U'한', U'テ'}) {
    auto answer = system->locate(c, false, false);
    ASSERT_TRUE(answer) << "no system face covers U+" << std::hex << uint32_t(c);
    EXPECT_TRUE(answer->coverage->covers(c));
    auto bytes = system->read(answer->file.path);
    ASSERT_TRUE(bytes) << answer->file.path;
    auto map = face_character_map(*bytes, answer->file.index);
    ASSERT_TRUE(map) << answer->file.path;
    EXPECT_TRUE(map->covers(c)) << answer->file.path << " U+" << std::hex << uint32_t(c);
    // Asked again, the same answer and the same kept bytes.
    EXPECT_EQ(system->locate(c, false, false)->file, answer->file);
    EXPECT_TRUE(system->read(answer->file.path)->same_buffer(*bytes));
  }
  // An unassigned code point has no face, nor does a private-use one.
  EXPECT_FALSE(system->locate(0x0378, false, false));
  EXPECT_FALSE(system->locate(0xF0000, false, true));
}

}  // namespace
}  // namespace quarn::text
