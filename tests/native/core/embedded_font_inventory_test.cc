// The listing of embedded faces: how each face's part is found, classified
// and decoded, shared between faces and bounded in total.

#include <gtest/gtest.h>

#include <string>

#include "core/embedded_font_inventory.hh"
#include "core/eot_container.hh"
#include "core/font_face_check.hh"
#include "font_deck_fixture.hh"
#include "font_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;

// Wraps a face in a container, then overwrites the four bytes at offset 12, the flags field. The
// font bytes stay plain whatever the flags claim, so a case that sets a flag tests how the flag is
// read, not how data is unpacked. Both results are dereferenced directly, so `face` has to be a
// font that passes validation.
std::string eot_of(std::string_view face, uint32_t flags = 0) {
  std::string container = *write_eot_container(*validate_font_face_bytes(face));
  std::string word;
  put_u32(word, flags);
  container.replace(12, 4, word);
  return container;
}

Result<std::vector<EmbeddedTypefaceRecord>> embedded_font_inventory_listed(const Presentation& p) {
  return inventory_embedded_fonts(p.package, p.main_part_name, p.presentation_part.get());
}

// Cases and font entries are built in step: case i becomes the typeface "Face i" with one regular
// face, and record i is later compared with case i. Pushing to `cases` is enough to add another.
TEST(EmbeddedFontInventory, ClassifiesEachFace) {
  const std::string face = test_face("Listed");
  FontDeck deck;
  struct Case {
    const char* what;
    std::string id;
    std::optional<std::string> part_name;
    uint64_t stored_length;
    EmbeddedFaceFormat format;
    bool decoded;
  };
  std::vector<Case> cases;
  // Stores a part and files the matching case. substr(5) drops the leading "/ppt/", because the
  // relationship target is relative to the presentation part: "/ppt/fonts/font1.fntdata" becomes
  // "fonts/font1.fntdata".
  auto stored = [&](const char* what, std::string name, std::string bytes, EmbeddedFaceFormat format,
                    bool decoded, std::string_view content_type = {}) {
    // Taken before `bytes` is moved into the deck, after which its size says nothing.
    const uint64_t length = bytes.size();
    deck.part(name, std::move(bytes), content_type);
    cases.push_back({what, deck.relationship(name.substr(5)), name, length, format, decoded});
  };
  stored("bare sfnt", "/ppt/fonts/font1.fntdata", face, EmbeddedFaceFormat::kSfnt, true);
  stored("EOT", "/ppt/fonts/font2.fntdata", eot_of(face), EmbeddedFaceFormat::kEot, true);
  stored("compressed EOT", "/ppt/fonts/font3.fntdata", eot_of(face, 0x4),
         EmbeddedFaceFormat::kCompressedEot, false);
  // This flag stops decoding too, but unlike 0x4 it leaves the format at plain kEot.
  stored("obfuscated EOT", "/ppt/fonts/font4.fntdata", eot_of(face, 0x10000000),
         EmbeddedFaceFormat::kEot, false);
  std::string not_a_font = eot_of(face);
  // The font is the tail of the container, so this offset is where its four-byte version tag
  // starts. Swapping four bytes for four keeps the container's sizes consistent, and the refusal
  // comes from the font inside.
  not_a_font.replace(not_a_font.size() - face.size(), 4, "wOFF");
  stored("EOT around no font", "/ppt/fonts/font5.fntdata", not_a_font, EmbeddedFaceFormat::kEot,
         false);
  // 79 bytes is one less than the 80-byte fixed header of a container.
  stored("short part", "/ppt/fonts/font6.fntdata", std::string(79, 'x'),
         EmbeddedFaceFormat::kUnknown, false);
  // The same bytes decode in the first case. Here the content type alone makes the face kUnknown,
  // while its stored length is still reported.
  stored("other content type", "/ppt/fonts/font7.fntdata", face, EmbeddedFaceFormat::kUnknown,
         false, "application/vnd.ms-opentype");
  // The target still resolves to a part name although nothing is stored there, hence a name with
  // length 0.
  cases.push_back({"missing part", deck.relationship("fonts/font8.fntdata"),
                   "/ppt/fonts/font8.fntdata", 0, EmbeddedFaceFormat::kUnknown, false});
  // From this case on the part name is absent as well: an external target, a relationship of
  // another type (even though font1 exists) and an id without a relationship. The id itself is
  // still listed as written.
  cases.push_back({"external", deck.relationship("http://example.com/f.ttf", kFontRelationship, true),
                   std::nullopt, 0, EmbeddedFaceFormat::kUnknown, false});
  cases.push_back({"other type",
                   deck.relationship("fonts/font1.fntdata",
                                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"),
                   std::nullopt, 0, EmbeddedFaceFormat::kUnknown, false});
  cases.push_back({"no relationship", "rId999", std::nullopt, 0, EmbeddedFaceFormat::kUnknown, false});

  std::string list;
  for (size_t i = 0; i < cases.size(); ++i) {
    list += font_entry("Face " + std::to_string(i), {{"regular", cases[i].id}});
  }
  const Presentation p = deck.open(list);
  auto records = embedded_font_inventory_listed(p);
  ASSERT_TRUE(records) << records.error().message();
  ASSERT_EQ(records->size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ((*records)[i].faces.size(), 1u) << c.what;
    const EmbeddedFaceRecord& listed_face = (*records)[i].faces[0];
    EXPECT_EQ(listed_face.relationship_id, c.id) << c.what;
    EXPECT_EQ(listed_face.part_name, c.part_name) << c.what;
    EXPECT_EQ(listed_face.stored_length, c.stored_length) << c.what;
    EXPECT_EQ(listed_face.format, c.format) << c.what;
    ASSERT_EQ(listed_face.data.has_value(), c.decoded) << c.what;
    // A bare face and a wrapped one must both come out as the same bare font bytes, with the
    // container stripped.
    if (c.decoded) {
      EXPECT_EQ(listed_face.data->view(), face) << c.what;
    }
  }
}

TEST(EmbeddedFontInventory, EntriesFieldsAndFaceOrder) {
  FontDeck deck;
  deck.part("/ppt/fonts/font1.fntdata", test_face());
  const std::string id = deck.relationship("fonts/font1.fntdata");
  // The whitespace and the XML comment around the entries must not produce records of their own;
  // exactly two are expected below.
  const Presentation p = deck.open(
      "\n  " +
      font_entry("Two Faces", {{"regular", id}, {"boldItalic", id}},
                 "panose=\"020B0502040204020203\" pitchFamily=\"34\"") +
      "<!-- kept -->" + font_entry("Bare", {}, "charset=\"-2\""));
  auto records = embedded_font_inventory_listed(p);
  ASSERT_TRUE(records) << records.error().message();
  ASSERT_EQ(records->size(), 2u);
  const EmbeddedTypefaceRecord& two = (*records)[0];
  EXPECT_EQ(two.typeface, "Two Faces");
  EXPECT_EQ(two.panose, "020B0502040204020203");
  EXPECT_EQ(two.pitch_family, 34);
  EXPECT_EQ(two.charset, std::nullopt);
  ASSERT_EQ(two.faces.size(), 2u);
  EXPECT_EQ(embedded_face_kind_text(two.faces[0].kind), "regular");
  EXPECT_EQ(embedded_face_kind_text(two.faces[1].kind), "bold_italic");
  // Both faces name one part, so they must share one decoded buffer instead of holding a copy
  // each.
  EXPECT_EQ(two.faces[0].data->buffer, two.faces[1].data->buffer);
  const EmbeddedTypefaceRecord& bare = (*records)[1];
  EXPECT_TRUE(bare.faces.empty());
  // The charset is signed, and an attribute that is not written stays nullopt instead of turning
  // into 0.
  EXPECT_EQ(bare.charset, -2);
  EXPECT_EQ(bare.panose, std::nullopt);

  FontDeck empty;
  auto none = embedded_font_inventory_listed(empty.open(""));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// Four distinct 60 MiB faces fit the 256 MiB budget, also when another
// typeface reaches one of them under another spelling; a fifth does not.
TEST(EmbeddedFontInventory, DecodedBudget) {
  // Four of these make 240 MiB and five make 300 MiB. Counting the shared face twice would already
  // reach 300 MiB at i == 4, so success there shows that a part is charged once.
  const size_t sixty = size_t{60} << 20;
  FontDeck deck;
  std::string list;
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "/ppt/fonts/font" + std::to_string(i) + ".fntdata";
    deck.part(name, test_face("Big " + std::to_string(i), sixty));
    list += font_entry("Big " + std::to_string(i), {{"regular", deck.relationship(name.substr(5))}});
    if (i == 1) {
      list += font_entry("Shouting", {{"bold", deck.relationship("FONTS/FONT1.FNTDATA")}});
    }
    if (i < 4) continue;
    // The presentation is a temporary that is gone after this statement, while the records are
    // read below, so they have to keep their data alive themselves.
    auto records = embedded_font_inventory_listed(deck.open(list));
    if (i == 4) {
      ASSERT_TRUE(records) << records.error().message();
      const auto& first = (*records)[0].faces[0];
      const auto& shouting = (*records)[1].faces[0];
      // The listed name keeps the spelling of the relationship, even though the part was found by
      // ignoring case.
      EXPECT_EQ(shouting.part_name, "/ppt/FONTS/FONT1.FNTDATA");
      ASSERT_TRUE(shouting.data);
      EXPECT_EQ(shouting.data->buffer, first.data->buffer);
    } else {
      // Going over the total fails the whole listing, whereas a single face that cannot be decoded
      // is listed without data.
      ASSERT_FALSE(records);
      EXPECT_EQ(records.error().message(), "decoded fonts exceed 256 MiB");
    }
  }
}

// The size limit for one face is not an error: the listing succeeds, the true stored length is
// reported and the data is left out.
TEST(EmbeddedFontInventory, FaceAbove64MiBIsUnknownAndUncounted) {
  FontDeck deck;
  const std::string big = test_face("Huge", (size_t{64} << 20));
  deck.part("/ppt/fonts/font1.fntdata", big);
  const Presentation p = deck.open(font_entry("Huge", {{"regular", deck.relationship("fonts/font1.fntdata")}}));
  auto records = embedded_font_inventory_listed(p);
  ASSERT_TRUE(records);
  const EmbeddedFaceRecord& face = (*records)[0].faces[0];
  EXPECT_EQ(face.format, EmbeddedFaceFormat::kUnknown);
  EXPECT_EQ(face.stored_length, big.size());
  EXPECT_FALSE(face.data);
}

}  // namespace
}  // namespace quarn::core
