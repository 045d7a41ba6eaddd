// The structural check of one sfnt face: which inputs pass and the exact
// reason of each refusal.

#include <gtest/gtest.h>

#include <string>

#include "core/font_face_check.hh"
#include "font_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Builds small fonts in memory, alters one aspect at a time, and compares what
// validate_font_face_bytes answers with an expected reason. The helpers below assemble a face
// around one unusual table, a chosen table count or an overwritten directory field, and the first
// test runs them as a table of cases. Two further tests cover what a successful result points at
// and the largest accepted size. This constant is shared because many different defects are
// refused with the same text.
constexpr std::string_view kMalformed = "embedded font bytes have a malformed sfnt table directory";

// The head and name tables stay well formed here, so the verdict depends on the OS/2 version and
// length alone.
std::string with_os2(Os2Fields os2) {
  return sfnt({{"OS/2", os2_table(os2)}, {"head", head_table()}, {"name", name_table(windows_names("A"))}});
}

// Takes the finished bytes of a name table, so a caller can damage them first while the directory
// around them stays consistent.
std::string with_name(std::string name) {
  return sfnt({{"OS/2", os2_table()}, {"head", head_table()}, {"name", std::move(name)}});
}

// A directory of `count` records, the last three the required tables and
// the others empty tables of distinct tags.
std::string many_tables(size_t count) {
  std::vector<Table> tables;
  // Adding 3 to i, not subtracting it from count, avoids unsigned wraparound for counts below 3. A
  // count of 512 gives 509 filler tables plus the three required ones.
  for (size_t i = 0; i + 3 < count; ++i) {
    std::string tag = "t000";
    // The three letters are the decimal digits of i written as a to j, so i = 508 gives "tfai".
    // Tags stay distinct up to i = 999, which keeps the duplicate-tag refusal out of the count
    // cases.
    tag[1] = char('a' + i / 100 % 10);
    tag[2] = char('a' + i / 10 % 10);
    tag[3] = char('a' + i % 10);
    tables.push_back({tag, ""});
  }
  tables.push_back({"OS/2", os2_table()});
  tables.push_back({"head", head_table()});
  tables.push_back({"name", name_table(windows_names("A"))});
  return sfnt(tables);
}

// The face with one directory field (offset or length of record `record`)
// replaced.
std::string patched(std::string face, size_t record, size_t field, uint32_t value) {
  // The sfnt header takes 12 bytes and each directory record 16, with the offset at byte 8 and the
  // length at byte 12. Record 1, field 8 is therefore byte 36. The face is taken by value, so the
  // caller's copy stays intact.
  std::string word;
  put_be32(word, value);
  face.replace(12 + 16 * record + field, 4, word);
  return face;
}

TEST(FontFaceCheck, AcceptsAndRefuses) {
  const std::string good = test_face();
  // Windows and Unicode platform strings are made of two-byte units, so three bytes cannot be
  // valid there. The same three bytes pass under the Macintosh platform.
  NameRecord odd_windows{3, 1, 0x0409, 1, "abc"};
  NameRecord odd_unicode{0, 3, 0, 1, "abc"};
  NameRecord odd_macintosh{1, 0, 0, 1, "abc"};
  std::string storage_inside_records = name_table(windows_names("A"));
  // Byte 5 is the low byte of the big-endian stringOffset. Four 12-byte records after the 6-byte
  // header end at 54, so storage starting at 6 overlaps them.
  storage_inside_records[5] = 6;  // stringOffset 6 with four records
  std::string string_outside = name_table({{3, 1, 0x0409, 1, "ab"}});
  // The record starts at byte 6 and its offset field 10 bytes later, so index 17 is that field's
  // low byte. Two bytes read from offset 2 end at 4, beyond the two bytes stored.
  string_outside[6 + 10 + 1] = 2;  // the record's offset moves past the table
  struct Case {
    const char* what;
    std::string bytes;
    std::string_view reason;  // empty: accepted
  };
  // Neighbouring cases pin down boundaries and which reason wins. Three bytes cannot hold a
  // version tag and count as unsupported, while five bytes hold "true" but no full header and
  // count as malformed. An offset inside the directory is refused for a table with content, yet
  // accepted at length 0. An OS/2 table of 77 bytes fails the minimum shared by all versions,
  // while 85 bytes at version 1 fails the version's own length.
  const Case cases[] = {
      {"TrueType 1.0", good, ""},
      {"OpenType", sfnt({{"OS/2", os2_table()}, {"head", head_table()}, {"name", name_table({})}}, "OTTO"), ""},
      {"version 0x00010000",
       sfnt({{"OS/2", os2_table()}, {"head", head_table()}, {"name", name_table({})}},
            std::string_view("\0\1\0\0", 4)),
       ""},
      {"3 bytes", "tru", "embedded font bytes are not a supported sfnt font"},
      {"WOFF", "wOFF" + good.substr(4), "embedded font bytes are not a supported sfnt font"},
      {"collection", "ttcf" + good.substr(4),
       "a font collection cannot be embedded, pass one TrueType or OpenType face"},
      {"5 bytes", std::string("true\0", 5), kMalformed},
      {"no tables", sfnt({}), kMalformed},
      {"512 tables", many_tables(512), ""},
      {"513 tables", many_tables(513), kMalformed},
      {"directory cut short", good.substr(0, 12 + 16 * 2), kMalformed},
      {"two glyf", sfnt({{"glyf", "1"}, {"glyf", "2"}, {"OS/2", os2_table()}, {"head", head_table()},
                         {"name", name_table({})}}),
       kMalformed},
      {"table inside the directory", patched(good, 1, 8, 20), kMalformed},
      {"empty table inside the directory",
       patched(patched(sfnt({{"OS/2", os2_table()}, {"head", head_table()}, {"name", name_table({})},
                             {"DSIG", "x"}}),
                       3, 8, 0),
               3, 12, 0),
       ""},
      {"table past the end", patched(good, 0, 12, uint32_t(good.size())), kMalformed},
      {"no OS/2", sfnt({{"head", head_table()}, {"name", name_table({})}}), "embedded font has no OS/2 table"},
      {"no head", sfnt({{"OS/2", os2_table()}, {"name", name_table({})}}), "embedded font has no head table"},
      {"no name", sfnt({{"OS/2", os2_table()}, {"head", head_table()}}), "embedded font has no name table"},
      {"OS/2 of 77 bytes", with_os2({.version = 0, .length = 77}),
       "embedded font has a truncated OS/2 or head table"},
      {"head of 53 bytes",
       sfnt({{"OS/2", os2_table()}, {"head", head_table(0, 53)}, {"name", name_table({})}}),
       "embedded font has a truncated OS/2 or head table"},
      {"OS/2 version 0 of 78 bytes", with_os2({.version = 0, .length = 78}), ""},
      {"OS/2 version 1 of 85 bytes", with_os2({.version = 1, .length = 85}),
       "embedded font has a truncated OS/2 table"},
      {"OS/2 version 4 of 96 bytes", with_os2({.version = 4, .length = 96}), ""},
      {"OS/2 version 4 of 95 bytes", with_os2({.version = 4, .length = 95}),
       "embedded font has a truncated OS/2 table"},
      {"OS/2 version 5 of 99 bytes", with_os2({.version = 5, .length = 99}),
       "embedded font has a truncated OS/2 table"},
      {"name format 1", with_name(name_table(windows_names("A"), 1)), ""},
      {"name format 2", with_name(name_table(windows_names("A"), 2)), kMalformed},
      {"name of 5 bytes", with_name(std::string(5, '\0')), kMalformed},
      {"name storage inside its records", with_name(storage_inside_records), kMalformed},
      {"name string past the table", with_name(string_outside), kMalformed},
      {"odd Windows string", with_name(name_table({odd_windows})), kMalformed},
      {"odd Unicode string", with_name(name_table({odd_unicode})), kMalformed},
      {"odd Macintosh string", with_name(name_table({odd_macintosh})), ""},
  };
  for (const Case& c : cases) {
    auto checked = validate_font_face_bytes(c.bytes);
    if (c.reason.empty()) {
      EXPECT_TRUE(checked) << c.what << ": " << (checked ? "" : checked.error());
    } else {
      // Stops the test here because error() may only be read from a failed result; the remaining
      // cases are then not run.
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), c.reason) << c.what;
    }
  }
}

TEST(FontFaceCheck, TablesAreViewsOfTheFace) {
  const std::string face = test_face("Views", 10);
  // The result refers to memory owned by face, so face has to outlive it and stay unmodified.
  auto tables = validate_font_face_bytes(face);
  ASSERT_TRUE(tables) << tables.error();
  // Comparing addresses proves that nothing was copied; the content comparisons below would also
  // hold for copies.
  EXPECT_EQ(tables->bytes.data(), face.data());
  EXPECT_EQ(tables->os2, os2_table());
  EXPECT_EQ(tables->head, head_table());
  EXPECT_EQ(tables->name, name_table(windows_names("Views")));
  EXPECT_GE(tables->os2.data(), face.data());
}

TEST(FontFaceCheck, RefusesFacesAbove64MiB) {
  std::string face = test_face();
  const size_t limit = size_t{64} << 20;
  // Zero padding after the last table belongs to no directory record and is still accepted, so
  // only the total size decides. Exactly 67,108,864 bytes pass, and one more is refused.
  face.resize(limit, '\0');
  EXPECT_TRUE(validate_font_face_bytes(face));
  face.push_back('\0');
  auto refused = validate_font_face_bytes(face);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kMalformed);
}

}  // namespace
}  // namespace quarn::core
