// Installing embedded sources and caller inputs: the limits, refusals that
// leave the database as it was, name maps and the reset of ids and caches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "text/sfnt.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::builtin_copy;
using testing::face_of;
using testing::resolve;

// Checks how load_embedded_fonts installs embedded sources and caller inputs into a FontDatabase,
// and how load_font_directory turns files into caller inputs. The helpers build FontSource values
// and collection bytes in memory, so a test can place a count or size on either side of a limit.
// Embedded sources are held to limits and must parse, while a caller input without faces is passed
// over. Installing only indexes faces; resolving a name loads one and gives it the next id, so
// several tests resolve first and then look at the loaded faces and caches. The directory tests
// work on real files in a temporary directory of their own.
FontSource source(std::vector<std::string> names, std::vector<uint8_t> bytes) {
  return {std::move(names), FontBytes::own(std::move(bytes))};
}

// The 16 bytes have room for one face offset, left at zero, whatever count the header claims.
std::vector<uint8_t> collection_header(uint32_t faces) {
  std::vector<uint8_t> data(16, 0);
  testing::put32(data, 0, sfnt_tag('t', 't', 'c', 'f'));
  testing::put32(data, 8, faces);
  return data;
}

TEST(FontInstall, RefusalsLeaveTheDatabaseAsItWas) {
  const std::string kLimits = "font parsing error: embedded font sources exceed the data or alias limits";
  std::vector<FontSource> too_many(4097, source({"F"}, builtin_copy(13)));
  std::vector<FontSource> too_many_names{source(std::vector<std::string>(16385, "N"), builtin_copy(13))};
  std::vector<uint8_t> truncated_collection = collection_header(2);
  // A count of 2 is within the limits, so this source gets as far as parsing and fails there with
  // MalformedFont.
  testing::put32(truncated_collection, 12, 0x10000);  // face 0 starts past the end
  struct Case {
    std::vector<FontSource> sources;
    std::string message;
  } cases[] = {
      {too_many, kLimits},
      {{source({}, builtin_copy(13))}, kLimits},
      {{source({""}, builtin_copy(13))}, kLimits},
      {{source({std::string(4097, 'x')}, builtin_copy(13))}, kLimits},
      {too_many_names, kLimits},
      {{source({"C"}, collection_header(0))}, kLimits},
      {{source({"C"}, collection_header(257))}, kLimits},
      {{source({"Plain"}, {'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'})},
       "font parsing error: embedded font face: UnknownMagic"},
      {{source({"Short"}, truncated_collection)},
       "font parsing error: embedded font face: MalformedFont"},
  };
  for (const Case& c : cases) {
    FontDatabase db;
    ASSERT_TRUE(load_embedded_fonts(db, {source({"Kept"}, builtin_copy(5))}, {}));
    // Resolving loads the face, which gives the refused installation a loaded face and an id to
    // preserve.
    FontId kept = resolve(db, "Kept");
    auto refused = load_embedded_fonts(db, c.sources, {});
    ASSERT_FALSE(refused) << c.message;
    EXPECT_EQ(refused.error().display(), c.message);
    // The 32 built-in faces plus "Kept".
    EXPECT_EQ(db.working_index.size(), 33u);
    EXPECT_EQ(db.installed_sources.size(), 1u);
    EXPECT_EQ(db.loaded_faces.size(), 1u);
    EXPECT_EQ(resolve(db, "Kept"), kept);
  }
}

// A collection of `count` faces that all share one face's tables.
std::vector<uint8_t> collection_of(const std::vector<uint8_t>& face, uint32_t count) {
  std::vector<uint8_t> out = collection_header(count);
  // Makes room for all offsets: 256 faces need 12 + 4 * 256 = 1036 bytes, and the shared face
  // starts right there.
  out.resize(12 + 4 * size_t(count));
  uint32_t directory = uint32_t(out.size());
  for (uint32_t i = 0; i < count; ++i) testing::put32(out, 12 + 4 * i, directory);
  out.insert(out.end(), face.begin(), face.end());
  // The face must be a single font, not a collection: its table count is read big-endian from
  // bytes 4 and 5.
  uint16_t tables = uint16_t(face[4] << 8 | face[5]);
  for (size_t t = 0; t < tables; ++t) {
    // Table records are 16 bytes each after a 12-byte header, with the table's offset 8 bytes into
    // the record.
    size_t record = directory + 12 + 16 * t + 8;
    uint32_t offset = uint32_t(out[record]) << 24 | uint32_t(out[record + 1]) << 16 |
                      uint32_t(out[record + 2]) << 8 | out[record + 3];
    // Offsets in a collection count from the start of the file, so each moves by the bytes put
    // before the face: with 256 faces, 300 becomes 1336.
    testing::put32(out, record, offset + directory);
  }
  return out;
}

TEST(FontInstall, CountLimitsAcrossSources) {
  std::vector<uint8_t> face = builtin_copy(13);
  // True only for the limits message; success and a different error both give false. The message
  // field lacks the "font parsing error: " prefix that display() adds.
  auto refused = [](const std::vector<FontSource>& sources) {
    FontDatabase db;
    auto result = load_embedded_fonts(db, sources, {});
    return !result && result.error().message ==
                          "embedded font sources exceed the data or alias limits";
  };
  // 256 faces in one collection install; each face is indexed.
  FontDatabase db;
  ASSERT_TRUE(load_embedded_fonts(db, {source({"Many"}, collection_of(face, 256))}, {}));
  EXPECT_EQ(db.working_index.size(), 32u + 256u);
  // Installed as "Many" but looked up in lower case.
  EXPECT_EQ(db.source_names.at("many").size(), 256u);
  // Faces × names past 262,144.
  std::vector<std::string> names(1025);
  for (size_t i = 0; i < names.size(); ++i) names[i] = "N" + std::to_string(i);
  // 1025 * 256 = 262,400 is just past the limit; 1024 names give exactly 262,144, which is still
  // allowed.
  EXPECT_TRUE(refused({source(names, collection_of(face, 256))}));
  names.resize(1024);
  EXPECT_FALSE(refused({source(names, collection_of(face, 256))}));
  // Faces of all sources past 4,096.
  std::vector<FontSource> sources(17, source({"C"}, collection_of(face, 256)));
  // 17 * 256 = 4,352 faces with one name each, far below the limit on faces times names.
  EXPECT_TRUE(refused(sources));
  // All sources' data past 256 MiB, the buffers shared so the test stays small.
  FontBytes large = FontBytes::own(std::vector<uint8_t>(60u << 20, 0));
  // Five times 60 MiB is 300 MiB, though each source alone stays under 64 MiB. The zeros are no
  // font, so the limits message also shows that size is judged before content.
  std::vector<FontSource> heavy(5, FontSource{{"H"}, large});
  EXPECT_TRUE(refused(heavy));
}

TEST(FontInstall, OneSourceOver64MiBIsRefused) {
  FontDatabase db;
  std::vector<uint8_t> large = builtin_copy(13);
  // Pads a valid font with zeros to one byte past 64 MiB, so its size is what sets it apart.
  large.resize((64u << 20) + 1);
  EXPECT_FALSE(load_embedded_fonts(db, {source({"Big"}, std::move(large))}, {}));
}

TEST(FontInstall, SecondInstallationResetsIdsAndCaches) {
  FontDatabase db;
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Caladea", FontBytes::own(builtin_copy(5))}}));
  EXPECT_EQ(resolve(db, "Calibri"), 0u);
  EXPECT_EQ(resolve(db, "Cambria"), 1u);
  // Arabic text makes the lookup go through fallback, which fills the cache that the next
  // installation must clear.
  ASSERT_TRUE(face_for_text(db, "Calibri", false, false, "مرحبا"));
  EXPECT_FALSE(db.fallback_cache.empty());
  ASSERT_TRUE(load_embedded_fonts(db, {}, {}));
  EXPECT_TRUE(db.loaded_faces.empty());
  EXPECT_TRUE(db.fallback_cache.empty());
  EXPECT_TRUE(db.resolve_cache.empty());
  EXPECT_EQ(shaping_cache_stats(db).entries, 0u);
  // Cambria had id 1 before; numbering starts again, so a FontId must not be kept across an
  // installation.
  EXPECT_EQ(resolve(db, "Cambria"), 0u);
}

TEST(FontInstall, InputWithoutFacesIsSkipped) {
  FontDatabase db;
  // The same kind of bytes in an embedded source would fail the whole installation.
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Nothing", FontBytes::own(std::string_view("no font"))}}));
  EXPECT_EQ(db.working_index.size(), 32u);
  EXPECT_TRUE(db.caller_names.empty());
  // Caller inputs are not held to the source limits, but a collection that
  // claims four billion faces is only walked as far as its offsets reach.
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Huge", FontBytes::own(collection_header(0xFFFFFFFF))}}));
  EXPECT_EQ(db.working_index.size(), 32u);
}

TEST(FontInstall, SnapshotSharesBytes) {
  FontDatabase db;
  EXPECT_TRUE(snapshot_loaded_faces(db).empty());
  resolve(db, "Calibri", true);
  resolve(db, "Georgia", true);
  auto faces = snapshot_loaded_faces(db);
  ASSERT_EQ(faces.size(), 2u);
  // The snapshot names the face that was resolved, not the family asked for.
  EXPECT_EQ(faces[0].family, "Carlito");
  EXPECT_TRUE(faces[0].bold);
  EXPECT_FALSE(faces[0].synthetic_bold);
  EXPECT_TRUE(faces[0].data.same_buffer(db.loaded_faces[0].data));
  EXPECT_EQ(faces[1].variations.size(), 1u);
  EXPECT_EQ(faces[1].font_id, 1u);
}

class FontDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarn-font-dir-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted earlier run may have left, since TearDown would not have run
    // then.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // test loads the directory.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::filesystem::path dir_;
};

TEST_F(FontDirectory, FontFilesInNameOrder) {
  std::vector<uint8_t> font = builtin_copy(13);
  // Extensions match in either case, and only the last one counts: "e.ttf.bak" is left out, and
  // ".ttf" is a bare name without an extension.
  for (const char* name : {"b.TTF", "a.otf", "c.woff", ".ttf", "d.ttc", "Font.Bold.ttf", "e.ttf.bak"}) {
    write(name, font);
  }
  auto inputs = load_font_directory(dir_.string());
  ASSERT_TRUE(inputs) << inputs.error().display();
  std::vector<std::string> names;
  for (const FontInput& input : *inputs) names.push_back(input.name);
  // Upper case sorts before lower case, and only the last extension is dropped from the name.
  EXPECT_EQ(names, (std::vector<std::string>{"Font.Bold", "a", "b", "d"}));
}

TEST_F(FontDirectory, Failures) {
  write("bad.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  auto bad = load_font_directory(dir_.string());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "font parsing error: font file " + (dir_ / "bad.ttf").string() + ": unknown magic");
  // Removed so that the next failure can only come from "sub.ttf", a directory with a font's
  // extension.
  std::filesystem::remove(dir_ / "bad.ttf");
  std::filesystem::create_directory(dir_ / "sub.ttf");
  auto sub = load_font_directory(dir_.string());
  ASSERT_FALSE(sub);
  EXPECT_TRUE(sub.error().message.starts_with("font file " + (dir_ / "sub.ttf").string() + ": "));
  write("plain", {});
  auto file = load_font_directory((dir_ / "plain").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, "font directory " + (dir_ / "plain").string() + " is not a directory");
  auto missing = load_font_directory((dir_ / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("font directory " + (dir_ / "missing").string() + ": "));
}

TEST_F(FontDirectory, EmptyDirectoryHasNoInputs) {
  auto inputs = load_font_directory(dir_.string());
  ASSERT_TRUE(inputs);
  EXPECT_TRUE(inputs->empty());
}

}  // namespace
}  // namespace quarn::text
