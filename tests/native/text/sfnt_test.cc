// The sfnt reader's refusals and what it reads of a face.
#include <gtest/gtest.h>

#include "text/face_index.hh"
#include "text/sfnt.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::make_sfnt;
using testing::put16;
using testing::put32;

// Only the length carries meaning: the minimal font below parses with zeroed head, hhea and maxp
// bodies, so a refusal comes from a table's absence, size or place and not from the values in it.
std::vector<uint8_t> table(size_t size) { return std::vector<uint8_t>(size, 0); }

TEST(Sfnt, RefusalsWithTheirTexts) {
  const uint32_t head = sfnt_tag('h', 'e', 'a', 'd');
  const uint32_t hhea = sfnt_tag('h', 'h', 'e', 'a');
  const uint32_t maxp = sfnt_tag('m', 'a', 'x', 'p');
  // After the tag, the eight zero bytes give a collection header with a font count of 0, so even
  // index 0 lies past the end.
  std::vector<uint8_t> collection(12, 0);
  put32(collection, 0, sfnt_tag('t', 't', 'c', 'f'));
  std::vector<uint8_t> truncated = make_sfnt({{head, table(54)}});
  truncated.resize(20);  // the table record is cut
  // The magic is settled first: five bytes starting with ttcf are a known format cut short, hence
  // malformed, while empty input is an unknown magic. Rows about one table keep the other two
  // whole, so only that table can be refused. A head of 53 bytes, one short, is refused in the
  // same way as no head.
  struct Case {
    std::vector<uint8_t> data;
    uint32_t index;
    const char* message;
    const char* kind;
  } cases[] = {
      {{}, 0, "unknown magic", "UnknownMagic"},
      {{'h', 'e', 'l', 'l', 'o'}, 0, "unknown magic", "UnknownMagic"},
      {{'t', 't', 'c', 'f', 0}, 0, "malformed font", "MalformedFont"},
      {collection, 0, "face index is out of bounds", "FaceIndexOutOfBounds"},
      {make_sfnt({{head, table(54)}, {hhea, table(36)}, {maxp, table(6)}}), 1,
       "face index is out of bounds", "FaceIndexOutOfBounds"},
      {truncated, 0, "malformed font", "MalformedFont"},
      {make_sfnt({{hhea, table(36)}, {maxp, table(6)}}), 0,
       "the head table is missing or malformed", "NoHeadTable"},
      {make_sfnt({{head, table(53)}, {hhea, table(36)}, {maxp, table(6)}}), 0,
       "the head table is missing or malformed", "NoHeadTable"},
      {make_sfnt({{head, table(54)}, {maxp, table(6)}}), 0,
       "the hhea table is missing or malformed", "NoHheaTable"},
      {make_sfnt({{head, table(54)}, {hhea, table(36)}}), 0,
       "the maxp table is missing or malformed", "NoMaxpTable"},
  };
  for (const Case& c : cases) {
    auto face = parse_sfnt_face(c.data, c.index);
    ASSERT_FALSE(face) << c.message;
    EXPECT_EQ(sfnt_failure_message(face.error()), c.message);
    EXPECT_EQ(sfnt_failure_kind(face.error()), c.kind);
  }
  // The counterpart to the refusals: the three tables at exactly 54, 36 and 6 bytes are enough,
  // with no character map, names or outlines.
  auto minimal = parse_sfnt_face(make_sfnt({{head, table(54)}, {hhea, table(36)}, {maxp, table(6)}}), 0);
  EXPECT_TRUE(minimal);
}

TEST(Sfnt, TableOutsideTheDataIsAbsent) {
  std::vector<uint8_t> font = make_sfnt({{sfnt_tag('h', 'e', 'a', 'd'), table(54)},
                                         {sfnt_tag('h', 'h', 'e', 'a'), table(36)},
                                         {sfnt_tag('m', 'a', 'x', 'p'), table(6)}});
  // The first record follows the 12-byte header and holds tag, checksum, offset and length, so its
  // offset is at byte 20. Added to the length 54 in 32 bits, 0xFFFFFFF0 would wrap round to 38,
  // which lies inside the file, so the bounds check must not rely on such a sum.
  put32(font, 12 + 8, 0xFFFFFFF0);  // head's offset
  auto face = parse_sfnt_face(font, 0);
  ASSERT_FALSE(face);
  EXPECT_EQ(face.error(), SfntFailure::NoHeadTable);
}

TEST(Sfnt, BuiltinFaceRecords) {
  const FaceIndex index = [] {
    FaceIndex built;
    // Faces are numbered in the order they are added: rows 1, 2, 9, 13 and 23 become records 0 to
    // 4 below, and inserting a row shifts the records behind it.
    for (size_t row : {1, 2, 9, 13, 23}) built.add_font_data(testing::builtin_bytes(row));
    return built;
  }();
  ASSERT_EQ(index.size(), 5u);
  auto record = [&](size_t i) { return index.faces()[i].get(); };
  EXPECT_EQ(record(0)->families.front().name, "Carlito");
  EXPECT_EQ(record(0)->weight, 400);
  EXPECT_EQ(record(1)->weight, 700);
  EXPECT_EQ(record(1)->style, FontStyle::Normal);
  EXPECT_EQ(record(2)->families.front().name, "Gelasio");
  EXPECT_EQ(record(3)->families.front().name, "Noto Sans Symbols 2");
  EXPECT_EQ(record(4)->post_script_name, "LiberationMono-Bold");
  EXPECT_TRUE(record(4)->monospaced);
  auto face = parse_sfnt_face(record(2)->data.bytes(), 0);
  ASSERT_TRUE(face);
  auto axes = face->variation_axes();
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0].tag, sfnt_tag('w', 'g', 'h', 't'));
  EXPECT_EQ(axes[0].minimum, 400.0f);
  EXPECT_EQ(axes[0].maximum, 700.0f);
  CharacterMap symbols(*parse_sfnt_face(record(3)->data.bytes(), 0));
  EXPECT_TRUE(symbols.covers(0x2713));
  EXPECT_FALSE(symbols.covers(0x2714));
  EXPECT_FALSE(symbols.covers('A'));
}

TEST(Sfnt, CssMatchingPrefersStretchThenStyleThenWeight) {
  auto face = [](uint16_t weight, FontStyle style, uint16_t stretch) {
    FaceRecord r;
    r.weight = weight;
    r.style = style;
    r.stretch = stretch;
    return r;
  };
  struct Case {
    std::vector<FaceRecord> faces;
    uint16_t weight;
    FontStyle style;
    // An index into faces. It is 1 wherever there is a preference to prove, so a matcher that just
    // returned the first face would fail; only the tie expects 0. In the first row the losing face
    // matches weight and style exactly and loses on stretch alone.
    size_t chosen;
  } cases[] = {
      // Normal stretch beats any weight or style.
      {{face(400, FontStyle::Normal, 3), face(900, FontStyle::Italic, 5)}, 400, FontStyle::Normal, 1},
      // Italic wanted: oblique before normal.
      {{face(400, FontStyle::Normal, 5), face(400, FontStyle::Oblique, 5)}, 400, FontStyle::Italic, 1},
      // 400 wanted: 500 before 300; 300 before 600.
      {{face(300, FontStyle::Normal, 5), face(500, FontStyle::Normal, 5)}, 400, FontStyle::Normal, 1},
      {{face(600, FontStyle::Normal, 5), face(300, FontStyle::Normal, 5)}, 400, FontStyle::Normal, 1},
      // 700 wanted: heavier first, then lighter.
      {{face(400, FontStyle::Normal, 5), face(900, FontStyle::Normal, 5)}, 700, FontStyle::Normal, 1},
      // Equals: the first.
      {{face(400, FontStyle::Normal, 5), face(400, FontStyle::Normal, 5)}, 400, FontStyle::Normal, 0},
  };
  for (const Case& c : cases) {
    std::vector<const FaceRecord*> pointers;
    for (const FaceRecord& f : c.faces) pointers.push_back(&f);
    EXPECT_EQ(match_font_style(pointers, c.weight, kNormalStretch, c.style), c.chosen);
  }
}

}  // namespace
}  // namespace quarn::text
