// Face resolution over the built-in faces and caller inputs: substitution
// rows, generic fallbacks, caller names, variable weights, cache limits and
// ids consumed by failed opens.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "text/builtin_faces.hh"
#include "text/sfnt.hh"
#include "text_fixture.hh"

namespace quarn::text {
namespace {

using testing::builtin_copy;
using testing::face_of;
using testing::resolve;

// Checks which face a family name and style resolve to, and what the FontDatabase keeps
// afterwards. Tests resolve a name to a FontId, look up its LoadedFace, and compare the family,
// slot, variations or shared handles. Loaded faces, the resolve cache and the id counter belong to
// one database and carry over between calls, so several tests depend on the order of their
// resolves and start from a fresh database. Built-in character maps and shaper fonts are shared
// between databases, while caller fonts are not.
struct ResolveCase {
  const char* family;
  bool bold;
  bool italic;
  const char* face_family;
  const char* post_script;
  bool synthetic_bold;
  bool synthetic_italic;
};

TEST(FaceResolution, BuiltinFamiliesAndSubstitutions) {
  // The rows cover names in other letter case, families replaced by another, and an unknown
  // family, which ends at Carlito. Selawik has bold without synthesis but no italic, so only its
  // italic row expects a synthetic style.
  const ResolveCase cases[] = {
      {"Calibri", true, false, "Carlito", "Carlito-Bold", false, false},
      {"Calibri", false, true, "Carlito", "Carlito-Italic", false, false},
      {"calibri", false, false, "Carlito", "Carlito", false, false},
      {"CALIBRI LIGHT", true, true, "Carlito", "Carlito-BoldItalic", false, false},
      {"Cambria Math", false, false, "Caladea", "Caladea-Regular", false, false},
      {"Arial", false, false, "Liberation Sans", "LiberationSans", false, false},
      {"Times New Roman", true, false, "Liberation Serif", "LiberationSerif-Bold", false, false},
      {"times new roman", false, false, "Liberation Serif", "LiberationSerif", false, false},
      {"COURIER NEW", false, false, "Liberation Mono", "LiberationMono", false, false},
      {"Consolas", false, true, "Liberation Mono", "LiberationMono-Italic", false, false},
      {"Courier", false, false, "Liberation Mono", "LiberationMono", false, false},
      {"Courier", true, false, "Liberation Mono", "LiberationMono-Bold", false, false},
      {"Segoe UI", true, false, "Selawik", "", false, false},
      {"Segoe UI", false, true, "Selawik", "", false, true},
      {"No Such Family", false, false, "Carlito", "Carlito", false, false},
  };
  for (const ResolveCase& c : cases) {
    // A new database for each row keeps an earlier row's cached face from answering a later one.
    FontDatabase db;
    FontId id = resolve(db, c.family, c.bold, c.italic);
    const LoadedFace& face = face_of(db, id);
    const FaceRecord* record = db.working_index.face(face.face_id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(face.family, c.face_family) << c.family;
    // An empty name in the row skips this check.
    if (*c.post_script) {
      EXPECT_EQ(record->post_script_name, c.post_script) << c.family;
    }
    EXPECT_EQ(face.synthetic_bold, c.synthetic_bold) << c.family;
    EXPECT_EQ(face.synthetic_italic, c.synthetic_italic) << c.family;
    // These two flags repeat the requested style even where it is synthesized: Segoe UI italic has
    // both italic and synthetic_italic set.
    EXPECT_EQ(face.bold, c.bold);
    EXPECT_EQ(face.italic, c.italic);
  }
}

TEST(FaceResolution, AbsentFamilyIsArial) {
  FontDatabase db;
  auto none = resolve_face(db, std::nullopt, false, false, false);
  ASSERT_TRUE(none);
  // The same cache key: no second face is opened.
  FontId arial = resolve(db, "Arial");
  // Equal ids, not just equal families, show that an absent name and "Arial" lead to the same
  // loaded face.
  EXPECT_EQ(*none, arial);
  EXPECT_EQ(face_of(db, arial).family, "Liberation Sans");
  EXPECT_EQ(db.loaded_faces.size(), 1u);
}

TEST(FaceResolution, GeorgiaBoldSetsGelasioWeightAxis) {
  FontDatabase db;
  // Gelasio's bold comes from its weight axis, so a synthetic bold on top would thicken it twice.
  const LoadedFace& bold = face_of(db, resolve(db, "Georgia", true, false));
  EXPECT_EQ(bold.family, "Gelasio");
  ASSERT_EQ(bold.variations.size(), 1u);
  EXPECT_EQ(bold.variations[0].tag, sfnt_tag('w', 'g', 'h', 't'));
  EXPECT_EQ(bold.variations[0].value, 700.0f);
  EXPECT_FALSE(bold.synthetic_bold);
  ASSERT_TRUE(bold.normalized_coordinates.has_value());
  EXPECT_FALSE(bold.normalized_coordinates->empty());
  // Regular needs no variation at the default instance.
  const LoadedFace& regular = face_of(db, resolve(db, "Georgia"));
  // An unvaried face has no coordinates at all, as opposed to an empty list of them.
  EXPECT_TRUE(regular.variations.empty());
  EXPECT_FALSE(regular.normalized_coordinates.has_value());
}

// The script faces are variable: bold comes from the weight axis, never
// from synthesis, regular text is drawn at the regular weight even where
// the face's default instance is its thinnest, and each face's axes run as
// the built-in table states.
TEST(FaceResolution, ScriptFacesTakeBoldFromTheirWeightAxis) {
  struct Case {
    const char* family;
    // The weight drawn when no variation is set, which decides whether regular text needs one.
    float weight_default;
    bool width_axis;
  } cases[] = {
      {"Noto Sans Arabic", 400, true}, {"Noto Sans Devanagari", 400, true},
      {"Noto Sans Thai", 400, true},   {"Noto Sans SC", 100, false},
      {"Noto Sans Hebrew", 100, true}, {"Noto Sans KR", 100, false},
      {"Noto Sans JP", 100, false},
  };
  for (const Case& c : cases) {
    FontDatabase db;
    const LoadedFace& bold = face_of(db, resolve(db, c.family, true, false));
    EXPECT_EQ(bold.family, c.family);
    ASSERT_EQ(bold.variations.size(), 1u) << c.family;
    EXPECT_EQ(bold.variations[0].tag, sfnt_tag('w', 'g', 'h', 't')) << c.family;
    EXPECT_EQ(bold.variations[0].value, 700.0f) << c.family;
    EXPECT_FALSE(bold.synthetic_bold) << c.family;
    // This resolve can add to loaded_faces, so the bold reference is not read after it.
    const LoadedFace& regular = face_of(db, resolve(db, c.family));
    // Arabic starts at 400 and needs no setting for regular; SC starts at 100, so its regular
    // carries an explicit weight of 400.
    if (c.weight_default == 400) {
      EXPECT_TRUE(regular.variations.empty()) << c.family;
    } else {
      EXPECT_EQ(regular.variations, (std::vector<VariationSetting>{{sfnt_tag('w', 'g', 'h', 't'), 400.0f}}))
          << c.family;
    }
    EXPECT_FALSE(regular.synthetic_bold) << c.family;

    // Parses the loaded bytes again, so that the axes compared are those the font itself declares.
    auto face = parse_sfnt_face(regular.data.bytes(), regular.face_index);
    ASSERT_TRUE(face) << c.family;
    std::vector<std::tuple<uint32_t, float, float, float>> axes;
    for (const VariationAxis& a : face->variation_axes()) {
      axes.emplace_back(a.tag, a.minimum, a.default_value, a.maximum);
    }
    // The comparison is ordered: weight has to come first and width, where there is one, second.
    // The limits, 62.5 included, are exact as floats, so plain equality works.
    std::vector<std::tuple<uint32_t, float, float, float>> want{
        {sfnt_tag('w', 'g', 'h', 't'), 100.0f, c.weight_default, 900.0f}};
    if (c.width_axis) want.emplace_back(sfnt_tag('w', 'd', 't', 'h'), 62.5f, 100.0f, 100.0f);
    EXPECT_EQ(axes, want) << c.family;
  }
}

TEST(FaceResolution, SameFaceUnderTwoNamesOpensTwice) {
  FontDatabase db;
  FontId calibri = resolve(db, "Calibri");
  FontId carlito = resolve(db, "Carlito");
  // Each name gets its own id, handed out in sequence, although both ids lead to the same face_id.
  EXPECT_EQ(carlito, calibri + 1);
  EXPECT_EQ(face_of(db, calibri).face_id, face_of(db, carlito).face_id);
  // The second open shares the first one's bytes and prepared shaper.
  EXPECT_TRUE(face_of(db, calibri).data.same_buffer(face_of(db, carlito).data));
  EXPECT_EQ(face_of(db, calibri).shaper, face_of(db, carlito).shaper);
}

TEST(FaceResolution, BuiltinFacesAreOpenedOncePerProcess) {
  // A built-in face resolved in two databases shares one character map and
  // one prepared shaper font per variation setting; a caller's copy of the
  // same bytes is its own face in each database.
  struct Case {
    const char* family;
    bool bold;
    bool italic;
  };
  const Case cases[] = {{"Carlito", false, false}, {"Georgia", false, false},
                        {"Georgia", true, false}, {"Liberation Serif", false, true}};
  // Both databases live through the whole loop, so each face is compared while the two of them
  // hold it.
  FontDatabase first;
  FontDatabase second;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
    const LoadedFace& a = face_of(first, resolve(first, c.family, c.bold, c.italic));
    const LoadedFace& b = face_of(second, resolve(second, c.family, c.bold, c.italic));
    // Two null handles would compare equal and let the checks below pass for nothing.
    ASSERT_TRUE(a.characters && a.shaper);
    // This and the shaper check compare handles, so they hold only if both databases point at the
    // same object.
    EXPECT_EQ(a.characters, b.characters);
    EXPECT_EQ(a.shaper, b.shaper);
    EXPECT_EQ(a.variations, b.variations);
    EXPECT_EQ(a.normalized_coordinates, b.normalized_coordinates);
  }
  // Georgia regular and bold differ in their variations: two shaper fonts
  // over one character map.
  const FontId regular_id = resolve(first, "Georgia");
  // Both ids are resolved before any reference is taken, so the references do not depend on how
  // loaded_faces grows.
  const FontId bold_id = resolve(first, "Georgia", true, false);
  const LoadedFace& regular = face_of(first, regular_id);
  const LoadedFace& bold = face_of(first, bold_id);
  EXPECT_NE(regular.shaper, bold.shaper);
  EXPECT_EQ(regular.characters, bold.characters);
  // Caller bytes are never kept beyond their database.
  FontDatabase own_a;
  FontDatabase own_b;
  // Each database gets its own copy of the bytes under the same name, so neither the name nor
  // equal content may lead to sharing.
  ASSERT_TRUE(load_embedded_fonts(own_a, {}, {{"Own Face", FontBytes::own(builtin_copy(1))}}));
  ASSERT_TRUE(load_embedded_fonts(own_b, {}, {{"Own Face", FontBytes::own(builtin_copy(1))}}));
  const LoadedFace& mine_a = face_of(own_a, resolve(own_a, "Own Face"));
  const LoadedFace& mine_b = face_of(own_b, resolve(own_b, "Own Face"));
  EXPECT_NE(mine_a.characters, mine_b.characters);
  EXPECT_NE(mine_a.shaper, mine_b.shaper);
  const LoadedFace& builtin = face_of(first, resolve(first, "Carlito"));
  EXPECT_NE(mine_a.characters, builtin.characters);
  // Shared or not, the maps answer alike.
  for (char32_t c : {U'A', U'z', U'\u00e9', U'\u20ac', U'\u4e00', U'\U0001F600'}) {
    // Only agreement is tested: a character that both maps lack passes too.
    EXPECT_EQ(mine_a.characters->covers(c), builtin.characters->covers(c)) << uint32_t(c);
  }
  EXPECT_EQ(mine_a.characters->range_count(), builtin.characters->range_count());
}

TEST(FaceResolution, LaterCallerInputWinsAmongEquals) {
  FontDatabase db;
  // The inputs have the same name and bytes, so the slot is the only thing that tells which one
  // was chosen.
  std::vector<FontInput> inputs = {{"Carlito", FontBytes::own(builtin_copy(1))},
                                   {"Carlito", FontBytes::own(builtin_copy(1))}};
  ASSERT_TRUE(load_embedded_fonts(db, {}, inputs));
  const LoadedFace& face = face_of(db, resolve(db, "Carlito"));
  // Built-ins take slots 0 to 31; the two inputs 32 and 33.
  EXPECT_EQ(face.face_id.slot, 33u);
}

TEST(FaceResolution, CallerStemNameInAnyCase) {
  FontDatabase db;
  // The bytes are Caladea's, so the given name differs from the family inside the font and has to
  // be found separately.
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"MyDeckFont", FontBytes::own(builtin_copy(5))}}));
  for (const char* name : {"MyDeckFont", "mydeckfont", "MYDECKFONT"}) {
    const LoadedFace& face = face_of(db, resolve(db, name));
    // Slot 32 is the first after the built-ins, which proves the match is the caller's font and
    // not the built-in Caladea.
    EXPECT_EQ(face.face_id.slot, 32u) << name;
    EXPECT_EQ(face.family, "Caladea") << name;
  }
  // A caller input named like its family is found through the family map.
  FontDatabase same;
  ASSERT_TRUE(load_embedded_fonts(same, {}, {{"Caladea", FontBytes::own(builtin_copy(5))}}));
  // A name equal to the font's own family needs no entry here. The caller's font still wins over
  // the built-in of that family, as its slot shows.
  EXPECT_TRUE(same.caller_names.empty());
  EXPECT_EQ(face_of(same, resolve(same, "Caladea")).face_id.slot, 32u);
}

TEST(FaceResolution, EmbeddedSourceNameWinsOverBuiltinFamily) {
  FontDatabase db;
  // Liberation Sans bytes go in under the name Carlito, so the family of the resolved face tells
  // whether the embedded font or the built-in one was taken.
  ASSERT_TRUE(load_embedded_fonts(db, {{{"Carlito"}, FontBytes::own(builtin_copy(14))}}, {}));
  const LoadedFace& face = face_of(db, resolve(db, "carlito"));
  EXPECT_EQ(face.face_id.slot, 32u);
  EXPECT_EQ(face.family, "Liberation Sans");
}

TEST(FaceResolution, ReuseAfterTheCacheFills) {
  FontDatabase db;
  // Every distinct name takes a cache entry, even though all of these fall back to Carlito; 256 of
  // them fill the cache.
  for (int i = 0; i < 256; ++i) resolve(db, "Unknown " + std::to_string(i));
  ASSERT_EQ(db.resolve_cache.size(), 256u);
  size_t loaded = db.loaded_faces.size();
  // Resolves to the Carlito face already open: its id, nothing opened.
  FontId again = resolve(db, "Another Unknown");
  // With room in the cache a new name for an open face opens it again, as Calibri and Carlito do
  // above. Once the cache is full the open face is reused, so further unknown names do not keep
  // adding faces.
  EXPECT_EQ(db.loaded_faces.size(), loaded);
  EXPECT_EQ(face_of(db, again).family, "Carlito");
  // A face not yet open is still opened, without caching.
  FontId mono = resolve(db, "Courier New");
  EXPECT_EQ(db.loaded_faces.size(), loaded + 1);
  EXPECT_EQ(face_of(db, mono).family, "Liberation Mono");
  // Neither of the two late resolves made the cache grow past its limit.
  EXPECT_EQ(db.resolve_cache.size(), 256u);
}

TEST(FaceResolution, FailedOpenConsumesAnId) {
  std::vector<uint8_t> broken = builtin_copy(5);
  size_t head = testing::table_offset(broken, sfnt_tag('h', 'e', 'a', 'd'));
  // Units per em sits 18 bytes into the head table. Only that field is zeroed, so the font still
  // loads and the failure comes when the face is opened.
  testing::put16(broken, head + 18, 0);  // units per em
  FontDatabase db;
  ASSERT_TRUE(load_embedded_fonts(db, {}, {{"Broken", FontBytes::own(broken)}}));
  auto failed = resolve_face(db, "Broken", false, false, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "font parsing error: font 'Broken' declares zero units per em");
  // A failed open leaves neither a face nor a cache entry behind.
  EXPECT_TRUE(db.loaded_faces.empty());
  EXPECT_TRUE(db.resolve_cache.empty());
  // The failed open used up id 0, so Calibri gets id 1 while being the first loaded face. An id is
  // therefore no index into loaded_faces; loaded_position translates it.
  EXPECT_EQ(resolve(db, "Calibri"), 1u);
}

TEST(FaceResolution, NothingFoundInAnEmptyIndex) {
  // Starting from an empty index takes the built-ins away, so the fallback families are not there
  // either.
  FontDatabase db{FaceIndex{}};
  auto id = resolve_face(db, "Calibri", false, false, false);
  ASSERT_FALSE(id);
  // The message names the family that was asked for, not the last fallback tried.
  EXPECT_EQ(id.error().display(), "font not found: No font found for family 'Calibri'");
}

TEST(FaceResolution, FaceHasFamilyName) {
  FontDatabase db;
  FontId bold = resolve(db, "Carlito", true);
  // face_has_family_name takes a position in loaded_faces, not a font id.
  size_t position = *db.loaded_position(bold);
  EXPECT_TRUE(face_has_family_name(db, position, "CARLITO"));
  // The family name alone counts: adding the style does not match, even though this face is the
  // bold one.
  EXPECT_FALSE(face_has_family_name(db, position, "Carlito Bold"));
  // Only one face is loaded, so this position is past the end, and the answer is false.
  EXPECT_FALSE(face_has_family_name(db, position + 1, "Carlito"));
}

}  // namespace
}  // namespace quarn::text
