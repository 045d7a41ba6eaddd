#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "pdf/font_face.hh"
#include "pdf/fonts.hh"
#include "pdf/glyph_usage.hh"
#include "pdf/limits.hh"
#include "pdf/subset.hh"
#include "pdf/syntax.hh"
#include "pdf_fixture.hh"
#include "text/sfnt.hh"

namespace quarn::pdf {
namespace {

using namespace testing;

TEST(SubsetGlyphMap, NumbersGlyphsByFirstUseAfterNotdef) {
  SubsetGlyphMap map;
  for (uint16_t g : {40, 7, 40, 12, 7}) map.number(g);
  EXPECT_EQ(map.glyphs(), (std::vector<uint16_t>{0, 40, 7, 12}));
  EXPECT_EQ(map.cid(40), 1);
  EXPECT_EQ(map.cid(7), 2);
  EXPECT_EQ(map.cid(12), 3);
  EXPECT_EQ(map.cid(0), 0);
  EXPECT_FALSE(map.cid(5));
}

TEST(GlyphUsage, TwoRunsShareOneNumberingAndTextPriorities) {
  const auto face = builtin_face(14, 3, "Liberation Sans");
  scene::RenderDocument doc;
  doc.faces = {face};
  // Glyph ids that the face's map does not give for the text: their text
  // comes from the leftover rules.
  doc.pages = {page({simple_run(face, "ab", {40, 7}), simple_run(face, "cde", {40, 12, 7})})};
  GlyphUsageCollector collector(doc.faces);
  for (const auto& item : doc.pages[0]->items) collector.collect(item);
  auto usage = collector.take();
  ASSERT_EQ(usage.size(), 1u);
  const PdfFontUsage& u = usage.at(3);
  EXPECT_EQ(u.remapper.glyphs(), (std::vector<uint16_t>{0, 40, 7, 12}));
  EXPECT_EQ(u.used_glyphs, (std::set<uint16_t>{7, 12, 40}));
  // Direct matches win over the pairing of leftovers.
  const auto direct = glyphs_of(face, U"fi");
  scene::RenderDocument doc2;
  doc2.faces = {face};
  doc2.pages = {page({simple_run(face, "xy", {direct[0], direct[1]}), simple_run(face, "fi", direct)})};
  GlyphUsageCollector second(doc2.faces);
  for (const auto& item : doc2.pages[0]->items) second.collect(item);
  auto u2 = second.take().at(3);
  EXPECT_EQ(u2.glyph_text.at(direct[0]), (GlyphText{kDirect, "f"}));
  EXPECT_EQ(u2.glyph_text.at(direct[1]), (GlyphText{kDirect, "i"}));
}

TEST(GlyphUsage, SimpleRunResynchronisesAfterUnmatchedGlyph) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(face, U"abc");
  // The first glyph matches neither a nor b; the second matches c.
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page({simple_run(face, "abc", {500, g[2]})})};
  GlyphUsageCollector collector(doc.faces);
  collector.collect(doc.pages[0]->items[0]);
  auto u = collector.take().at(1);
  EXPECT_EQ(u.glyph_text.at(500), (GlyphText{kOnlyOpen, "ab"}));
  EXPECT_EQ(u.glyph_text.at(g[2]), (GlyphText{kDirect, "c"}));
}

// A shaped run of `glyphs` for `text` in the given clusters, each glyph
// advancing by `advance` unless `advances` says otherwise.
scene::ShapedRunItem cluster_run(const text::FaceDescriptor& face, std::string text, std::vector<uint16_t> glyphs,
                                 std::vector<text::GlyphCluster> clusters, uint8_t level = 0,
                                 std::vector<double> advances = {}, std::vector<double> offsets = {}) {
  scene::ShapedRunItem item;
  auto& run = item.run;
  const size_t n = glyphs.size();
  run.piece.text = std::move(text);
  run.piece.size = 20;
  run.piece.font = face.font_id;
  run.piece.glyphs = std::move(glyphs);
  run.x_advances = advances.empty() ? std::vector<double>(n, 10) : std::move(advances);
  run.y_advances.assign(n, 0);
  run.x_offsets = offsets.empty() ? std::vector<double>(n, 0) : std::move(offsets);
  run.y_offsets.assign(n, 0);
  run.clusters = std::move(clusters);
  run.level = level;
  item.x = 10;
  item.baseline = 40;
  return item;
}

// The ToUnicode map's texts by CID, as UTF-16.
std::map<uint16_t, std::u16string> cmap_texts(const std::string& map) {
  std::map<uint16_t, std::u16string> out;
  for (size_t at = map.find("\n<"); at != std::string::npos; at = map.find("\n<", at + 1)) {
    const size_t close = map.find('>', at);
    const size_t open = map.find('<', close);
    const size_t end = map.find('>', open);
    if (close - at != 6 || map.compare(close + 1, 2, " <") != 0) continue;
    std::u16string text;
    for (size_t k = open + 1; k + 4 <= end; k += 4) text.push_back(char16_t(std::stoul(map.substr(k, 4), nullptr, 16)));
    out[uint16_t(std::stoul(map.substr(at + 2, 4), nullptr, 16))] = text;
  }
  return out;
}

// The run's CIDs in the order readers meet its glyphs (from the right in
// a right-to-left run).
std::vector<uint16_t> cids_as_read(const PreparedPdfFont& font, const scene::ShapedRunItem& item) {
  std::vector<uint16_t> cids;
  if (auto it = font.run_cids.find(&item); it != font.run_cids.end()) {
    cids = it->second;
  } else {
    for (uint16_t glyph : item.run.piece.glyphs) cids.push_back(font.remapper.cid(glyph).value_or(0));
  }
  if (item.run.level % 2) std::reverse(cids.begin(), cids.end());
  return cids;
}

// A cluster drawn in several glyphs reads its text once, in the order
// readers meet the glyphs (from the right in a right-to-left run): glyph
// by glyph where that reads right, else whole from the first glyph met,
// the others reading as nothing; a glyph whose shared CID reads otherwise
// is drawn as a copy of itself.
TEST(GlyphUsage, AClusterReadsItsTextOnceInTheOrderReadersMeetItsGlyphs) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(face, U"abx");
  const uint16_t a = g[0], b = g[1], x = g[2];
  // Glyphs that none of the characters map to.
  const uint16_t p = 500, q = 501;
  struct Case {
    const char* name;
    std::vector<scene::ShapedRunItem> before;  // runs of the same face drawn first
    scene::ShapedRunItem run;
    std::u16string reading;
    size_t copies;
  };
  const Case cases[] = {
      {"more characters than glyphs", {}, cluster_run(face, "abc", {p, q}, {{0, 2, 0, 3}}), u"abc", 0},
      {"drawn before its base", {cluster_run(face, "ab", {a, b}, {{0, 1, 0, 1}, {1, 2, 1, 2}})},
       cluster_run(face, "ab", {b, a}, {{0, 2, 0, 2}}), u"ab", 2},
      {"right to left", {}, cluster_run(face, "ab", {b, a}, {{0, 2, 0, 2}}, 1), u"ab", 0},
      {"a glyph that reads otherwise alone", {cluster_run(face, "x", {q}, {{0, 1, 0, 1}})},
       cluster_run(face, "abc", {p, q}, {{0, 2, 0, 3}}), u"abc", 1},
      {"in order", {}, cluster_run(face, "axb", {a, x, b}, {{0, 3, 0, 3}}), u"axb", 0},
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.faces = {face};
    std::vector<scene::DisplayItem> items(c.before.begin(), c.before.end());
    items.push_back(c.run);
    doc.pages = {page(items)};
    auto prepared = prepare_pdf_fonts(doc);
    ASSERT_TRUE(prepared) << c.name;
    const PreparedPdfFont& font = prepared->at(1);
    const auto texts = cmap_texts(font.to_unicode_cmap);
    const auto& drawn = std::get<scene::ShapedRunItem>(doc.pages[0]->items.back());
    std::u16string reading;
    for (uint16_t cid : cids_as_read(font, drawn)) {
      // Every glyph has an entry, the empty text where it reads as nothing.
      ASSERT_TRUE(texts.contains(cid)) << c.name << " " << cid;
      reading += texts.at(cid);
    }
    EXPECT_EQ(reading, c.reading) << c.name;
    std::set<uint16_t> distinct(font.remapper.glyphs().begin(), font.remapper.glyphs().end());
    EXPECT_EQ(font.remapper.glyphs().size() - distinct.size(), c.copies) << c.name;
    // The runs drawn before read as they did.
    for (size_t k = 0; k + 1 < doc.pages[0]->items.size(); ++k) {
      const auto& run = std::get<scene::ShapedRunItem>(doc.pages[0]->items[k]).run;
      std::string read;
      for (uint16_t glyph : run.piece.glyphs) {
        for (char16_t u : texts.at(*font.remapper.cid(glyph))) read.push_back(char(u));
      }
      EXPECT_EQ(read, run.piece.text) << c.name;
    }
  }
}

// A mark drawn with no advance over the letter before it is taken, by a
// copy of its glyph, as wide as the rest of that letter, so that readers
// find no gap before the next glyph; a mark that already reaches it is
// drawn as itself. The copy is the glyph's own record.
TEST(GlyphUsage, AMarkIsTakenAsWideAsTheRestOfItsLetter) {
  const auto d = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(d, U"a\u0301m");
  auto face = FontFace::open(d.data, 0, {});
  ASSERT_TRUE(face);
  const double em = 20, upem = face->units_per_em();
  const double letter = face->advance(g[0]) / upem * em;
  ASSERT_EQ(face->advance(g[1]), 0u);
  struct Case {
    double offset;  // of the mark, in ems from the letter's end
    bool copied;
  };
  for (const Case& c : {Case{-0.25, true}, Case{-0.03, false}}) {
    scene::RenderDocument doc;
    doc.faces = {d};
    doc.pages = {page({cluster_run(d, "a\u0301m", {g[0], g[1], g[2]}, {{0, 2, 0, 2}, {2, 3, 2, 3}}, 0,
                                   {letter, 0, 10}, {0, c.offset * em, 0})})};
    auto prepared = prepare_pdf_fonts(doc);
    ASSERT_TRUE(prepared);
    const PreparedPdfFont& font = prepared->at(1);
    const auto& glyphs = font.remapper.glyphs();
    ASSERT_EQ(glyphs.size(), c.copied ? 5u : 4u) << c.offset;
    if (!c.copied) continue;
    EXPECT_EQ(glyphs[4], g[1]);
    const auto& cids = font.run_cids.at(&std::get<scene::ShapedRunItem>(doc.pages[0]->items[0]));
    EXPECT_EQ(cids, (std::vector<uint16_t>{1, 4, 3}));
    // Wide to within 1/64 em of the next glyph, and read as the mark.
    const double width = font.glyph_widths.back().second;
    EXPECT_EQ(font.glyph_widths.back().first, 4);
    EXPECT_LE(width, -c.offset * 1000);
    EXPECT_GT(width, -c.offset * 1000 - 1000.0 / 64);
    EXPECT_EQ(cmap_texts(font.to_unicode_cmap).at(4), u"\u0301");
    auto subset = FontFace::open(text::FontBytes::own(font.font_program), 0, {});
    ASSERT_TRUE(subset);
    EXPECT_NEAR(subset->advance(4) * 1000.0 / upem, width, 1e-9);
    const auto loca = subset->table(text::sfnt_tag('l', 'o', 'c', 'a'));
    const auto glyf = subset->table(text::sfnt_tag('g', 'l', 'y', 'f'));
    auto record = [&](size_t id) {
      auto at = [&](size_t k) { return size_t(loca[k]) << 24 | size_t(loca[k + 1]) << 16 | size_t(loca[k + 2]) << 8 | loca[k + 3]; };
      return std::string(glyf.begin() + long(at(id * 4)), glyf.begin() + long(at(id * 4 + 4)));
    };
    EXPECT_EQ(record(4), record(2));
    EXPECT_FALSE(record(4).empty());
  }
}

// What readers take from the run, glyph by glyph in the order they meet
// the glyphs (from the right in a right-to-left run).
std::u16string reading_of(const PreparedPdfFont& font, const scene::ShapedRunItem& item) {
  const auto texts = cmap_texts(font.to_unicode_cmap);
  std::u16string out;
  for (uint16_t cid : cids_as_read(font, item)) {
    if (auto text = texts.find(cid); text != texts.end()) out += text->second;
  }
  return out;
}

std::u16string utf16_of(std::string_view text) {
  std::u16string out;
  for (char32_t c : decode_utf8(text)) out.push_back(char16_t(c));  // the texts below are all in the BMP
  return out;
}

// Read through its glyphs (right to left and upright), a glyph reads as
// the characters it draws there, whatever it draws elsewhere in the
// document: a form two letters share, a presentation form typed as such,
// a joiner drawn as a zero-width space or with its letter. Each run reads
// the same alone. A run read by its span keeps the shared texts.
TEST(GlyphUsage, AGlyphReadThroughReadsAsTheCharactersItDrawsThere) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(face, U"\uFB2A \u05D0\u05D1\uFB01");
  const uint16_t shin_dot = g[0], space = g[1], alef = g[2], bet = g[3], fi = g[4];
  const uint16_t form = 500;  // a glyph no character maps to
  auto one = [&](std::string text, uint16_t glyph, uint8_t level = 1) {
    const auto chars = uint32_t(decode_utf8(text).size());
    return cluster_run(face, std::move(text), {glyph}, {text::GlyphCluster{0, 1, 0, chars}}, level);
  };
  // "א\u200cב" as it is shaped: the joiner a zero-width space of its own.
  const auto joined = cluster_run(face, "\u05D0\u200C\u05D1", {bet, space, alef},
                                  {{0, 1, 2, 3}, {1, 2, 1, 2}, {2, 3, 0, 1}}, 1, {10, 0, 10});
  struct Case {
    const char* name;
    std::vector<scene::ShapedRunItem> before;
    scene::ShapedRunItem run;
    const char* reading;  // nullptr: the run's text, alone or not
    size_t copies;
  };
  const Case cases[] = {
      {"a form two letters share", {one("\u05DB", form)}, one("\u05DA", form), nullptr, 1},
      {"the same, the other way round", {one("\u05DA", form)}, one("\u05DB", form), nullptr, 1},
      {"a presentation form typed after its letters", {one("\u05E9\u05C1", shin_dot)}, one("\uFB2A", shin_dot),
       nullptr, 1},
      {"its letters after the presentation form", {one("\uFB2A", shin_dot)}, one("\u05E9\u05C1", shin_dot),
       nullptr, 1},
      {"a joiner drawn as a zero-width space", {one(" ", space, 0)}, joined, nullptr, 1},
      {"a joiner drawn with its letter", {}, one("\u05D0\u200C", alef), nullptr, 1},
      {"read by its span", {one("\uFB01", fi, 0)}, one("fi", fi, 0), "\uFB01", 0},
  };
  auto prepare = [&](const std::vector<scene::ShapedRunItem>& runs, scene::RenderDocument& doc) {
    doc.faces = {face};
    doc.pages = {page(std::vector<scene::DisplayItem>(runs.begin(), runs.end()))};
    auto prepared = prepare_pdf_fonts(doc);
    EXPECT_TRUE(prepared);
    return prepared ? std::move(prepared->at(1)) : PreparedPdfFont{};
  };
  for (const Case& c : cases) {
    std::vector<scene::ShapedRunItem> runs = c.before;
    runs.push_back(c.run);
    scene::RenderDocument doc;
    const PreparedPdfFont font = prepare(runs, doc);
    const auto& items = doc.pages[0]->items;
    const std::u16string expected = utf16_of(c.reading ? c.reading : c.run.run.piece.text);
    EXPECT_EQ(reading_of(font, std::get<scene::ShapedRunItem>(items.back())), expected) << c.name;
    for (size_t k = 0; k + 1 < items.size(); ++k) {
      const auto& before = std::get<scene::ShapedRunItem>(items[k]);
      EXPECT_EQ(reading_of(font, before), utf16_of(before.run.piece.text)) << c.name;
    }
    std::set<uint16_t> distinct(font.remapper.glyphs().begin(), font.remapper.glyphs().end());
    EXPECT_EQ(font.remapper.glyphs().size() - distinct.size(), c.copies) << c.name;
    if (c.reading) continue;
    scene::RenderDocument alone;
    const PreparedPdfFont single = prepare({c.run}, alone);
    EXPECT_EQ(reading_of(single, std::get<scene::ShapedRunItem>(alone.pages[0]->items[0])), expected) << c.name;
  }
}

// Copies never take the ids the font program needs for the glyphs it
// draws: the components of a composite that no run draws itself follow
// the last copy, and the copies that find no id left are drawn, whole
// clusters at a time, under their shared CIDs, as noted for their page.
TEST(GlyphUsage, CopiesLeaveTheIdsOfTheComponentsOfDrawnComposites) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  const auto g = glyphs_of(face, U"xy\uFB2A\u05E9");
  const uint16_t x = g[0], y = g[1], shin_dot = g[2], shin = g[3];
  auto source = FontFace::open(face.data, 0, {});
  ASSERT_TRUE(source);
  // Clusters of two glyphs that read whole from their first, each with a
  // text of its own, so that each asks for a copy of x.
  constexpr size_t kClusters = 65600, kPerRun = 1000;
  std::vector<scene::DisplayItem> items;
  for (size_t first = 0; first < kClusters; first += kPerRun) {
    std::string text;
    std::vector<uint16_t> glyphs;
    std::vector<text::GlyphCluster> clusters;
    for (size_t k = first; k < std::min(first + kPerRun, kClusters); ++k) {
      for (size_t digit : {k & 63, (k >> 6) & 63, k >> 12}) append_utf8(text, char32_t(0x4E00 + digit));
      const auto at = uint32_t(glyphs.size()), chars = uint32_t(clusters.size() * 3);
      clusters.push_back({at, at + 2, chars, chars + 3});
      glyphs.insert(glyphs.end(), {x, y});
    }
    items.push_back(cluster_run(face, std::move(text), std::move(glyphs), std::move(clusters)));
  }
  scene::RenderDocument doc;
  doc.faces = {face};
  doc.pages = {page(std::move(items)), page({cluster_run(face, "\uFB2A", {shin_dot}, {{0, 1, 0, 1}})})};
  scene::PageNotes notes;
  auto prepared = prepare_pdf_fonts(doc, false, &notes);
  ASSERT_TRUE(prepared);
  const PreparedPdfFont& font = prepared->at(1);
  // 0, x, y and the composite, then the copies, then shin and the dot
  // the composite is made of.
  const size_t drawn = 4, components = 2, copies = kMaxFontGlyphs - drawn - components;
  EXPECT_EQ(font.remapper.glyphs().size(), drawn + copies);
  auto subset = FontFace::open(text::FontBytes::own(font.font_program), 0, {});
  ASSERT_TRUE(subset);
  ASSERT_EQ(subset->glyph_count(), kMaxFontGlyphs);
  auto points = [](const std::vector<OutlineSegment>& outline) {
    std::vector<float> out;
    for (const OutlineSegment& s : outline) out.insert(out.end(), {float(s.kind), s.x[0], s.y[0], s.x[2], s.y[2]});
    return out;
  };
  const auto drawn_shape = points(source->outline(shin_dot));
  EXPECT_EQ(points(subset->outline(*font.remapper.cid(shin_dot))), drawn_shape);
  EXPECT_GT(drawn_shape.size(), points(source->outline(shin)).size());
  // The first cluster reads through the shared CID of x; the next ones
  // through copies until the ids run out; the rest read as x and y.
  const size_t uncopied = kClusters - 1 - copies;
  const auto& last = std::get<scene::ShapedRunItem>(doc.pages[0]->items.back());
  const auto& cids = font.run_cids.at(&last);
  EXPECT_EQ(cids[cids.size() - 2], *font.remapper.cid(x));
  EXPECT_EQ(cids.back(), *font.remapper.cid(y));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].kind, scene::PageNoteKind::kGlyphIdsTaken);
  EXPECT_EQ(notes[0].page, 0u);
  EXPECT_EQ(notes[0].subject, "Liberation Sans");
  EXPECT_EQ(notes[0].count, uncopied);
}

// A right-to-left run of `text` at `x`, drawn from its last character, each
// glyph advancing by its own width and `extra` points at 20 points.
scene::ShapedRunItem spaced_run(const text::FaceDescriptor& face, std::u32string_view text, uint64_t serial,
                                double x, double extra, bool spread) {
  const std::u32string drawn(text.rbegin(), text.rend());
  const auto glyphs = glyphs_of(face, drawn);
  auto font = FontFace::open(face.data, 0, {});
  std::vector<double> advances;
  std::vector<text::GlyphCluster> clusters;
  const auto n = uint32_t(glyphs.size());
  for (uint32_t i = 0; i < n; ++i) {
    advances.push_back(font->advance(glyphs[i]) * 20.0 / font->units_per_em() + extra);
    clusters.push_back({i, i + 1, n - 1 - i, n - i});
  }
  std::string utf8;
  for (char32_t c : text) append_utf8(utf8, c);
  auto item = cluster_run(face, utf8, glyphs, clusters, 1, advances);
  item.run.serial = serial;
  item.run.piece.attributes.spread = spread;
  item.x = x;
  return item;
}

double run_width(const scene::ShapedRunItem& item) {
  double width = 0;
  for (double a : item.run.x_advances) width += a;
  return width;
}

// A right-to-left line the layout set apart or closer reads each glyph as
// wide as its place, so that readers find no gap inside a word and the
// next word where a space's own width leaves it: the glyph before a space
// reaches the next word less the space. Each reads as before. A line the
// layout did not set apart keeps every glyph's own width, whatever its
// gaps.
TEST(GlyphUsage, ASpacedRightToLeftLineReadsEachGlyphAsWideAsItsPlace) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  auto font = FontFace::open(face.data, 0, {});
  ASSERT_TRUE(font);
  const double size = 20, upem = font->units_per_em(), step = size / 64;
  const double space = font->advance(glyphs_of(face, U" ")[0]) * size / upem;
  struct Case {
    const char* name;
    double extra;
    bool spread;
  };
  for (const Case& c : {Case{"set apart", 3, true}, Case{"set closer", -2, true}, Case{"gaps of its own", 3, false}}) {
    // Drawn left to right: the second word, the space, the first.
    auto second = spaced_run(face, U"\u05DC\u05DB\u05D5\u05DC\u05DD", 2, 100, c.extra, c.spread);
    auto gap = spaced_run(face, U" ", 1, 100 + run_width(second), c.extra, c.spread);
    auto first = spaced_run(face, U"\u05E9\u05DC\u05D5\u05DD", 0, gap.x + run_width(gap), c.extra, c.spread);
    scene::RenderDocument doc;
    doc.faces = {face};
    doc.pages = {page({first, gap, second})};
    auto prepared = prepare_pdf_fonts(doc);
    ASSERT_TRUE(prepared) << c.name;
    const PreparedPdfFont& pdf = prepared->at(1);
    const auto texts = cmap_texts(pdf.to_unicode_cmap);
    std::map<uint16_t, double> widths(pdf.glyph_widths.begin(), pdf.glyph_widths.end());
    for (const auto* item : {&second, &first}) {
      const auto& drawn = std::get<scene::ShapedRunItem>(doc.pages[0]->items[item == &first ? 0 : 2]);
      const auto& glyphs = drawn.run.piece.glyphs;
      auto found = pdf.run_cids.find(&drawn);
      if (!c.spread) {
        // Copies it may have for their text measure what their glyphs do.
        for (size_t i = 0; found != pdf.run_cids.end() && i < glyphs.size(); ++i) {
          EXPECT_EQ(widths.at(found->second[i]), widths.at(*pdf.remapper.cid(glyphs[i]))) << c.name << " " << i;
        }
        continue;
      }
      ASSERT_NE(found, pdf.run_cids.end()) << c.name;
      double pen = drawn.x;
      for (size_t i = 0; i < glyphs.size(); ++i) {
        const uint16_t cid = found->second[i];
        EXPECT_EQ(texts.at(cid), texts.at(*pdf.remapper.cid(glyphs[i]))) << c.name << " " << i;
        const double box_end = pen + widths.at(cid) / 1000 * size;
        pen += drawn.run.x_advances[i];
        const bool last = i + 1 == glyphs.size();
        // Set closer, the space is narrower than its own width: its start.
        const double reach = last && item == &second ? std::max(pen, first.x - space) : pen;
        EXPECT_LE(box_end, reach + 1e-9) << c.name << " " << i;
        EXPECT_GT(box_end, reach - step) << c.name << " " << i;
      }
    }
  }
}

// Readers put right-to-left glyphs in order themselves on a line upright,
// mirrored or turned by right angles, whatever rounding a turn's sine and
// cosine carry, so such a run reads through its glyphs; on a slant they
// take the glyphs one by one, and the run keeps its span.
TEST(GlyphUsage, ARightToLeftRunReadsThroughItsGlyphsTurnedByRightAngles) {
  const auto face = builtin_face(14, 1, "Liberation Sans");
  // "שלום", drawn from its last letter.
  const auto run = cluster_run(face, "\u05E9\u05DC\u05D5\u05DD", glyphs_of(face, U"\u05DD\u05D5\u05DC\u05E9"),
                               {{0, 1, 3, 4}, {1, 2, 2, 3}, {2, 3, 1, 2}, {3, 4, 0, 1}}, 1)
                       .run;
  auto turn = [](double degrees, double scale = 1) {
    const double r = degrees * std::acos(-1.0) / 180;
    return scene::ItemTransform{scale * std::cos(r), scale * std::sin(r), -scale * std::sin(r), scale * std::cos(r),
                                300, 200};
  };
  struct Case {
    const char* name;
    scene::ItemTransform t;
    bool through;
  };
  const Case cases[] = {
      {"upright", {}, true},
      {"turned 90", turn(90), true},
      {"turned 180", turn(180), true},
      {"turned 270", turn(270, 0.25), true},
      {"turned -90", turn(-90, 3), true},
      {"mirrored", {-1, 0, 0, 1, 0, 0}, true},
      {"turned 90 and mirrored", turn(90).then_inner({-1, 0, 0, 1, 0, 0}), true},
      {"slanted 30", turn(30), false},
      {"slanted a hair off 90", turn(90.001), false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads_through_glyphs(run, c.t), c.through) << c.name;
}

TEST(ToUnicode, LinesFollowGlyphIdsAndBlocksHoldAHundred) {
  PdfFontUsage u;
  for (uint16_t g : {40, 7, 12}) u.remapper.number(g);
  u.glyph_text[40] = {kLigature, "fi"};
  u.glyph_text[7] = {kDirect, "\xF0\x9F\x98\x80"};
  u.glyph_text[12] = {kDirect, "\xC3\xA9"};
  const std::string map = build_to_unicode_cmap(u);
  const size_t at = map.find("3 beginbfchar\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(map.find("3 beginbfchar\n<0002> <D83DDE00>\n<0003> <00E9>\n<0001> <00660069>\nendbfchar\nendcmap"),
            std::string::npos)
      << map;
  EXPECT_TRUE(map.starts_with("%!PS-Adobe-3.0 Resource-CMap\n"));
  EXPECT_TRUE(map.ends_with("%%EndResource\n%%EOF"));

  struct Case {
    size_t lines;
    std::vector<std::string> heads;
  };
  const Case cases[] = {{0, {}},
                        {100, {"100 beginbfchar"}},
                        {101, {"100 beginbfchar", "1 beginbfchar"}},
                        {250, {"100 beginbfchar", "100 beginbfchar", "50 beginbfchar"}}};
  for (const Case& c : cases) {
    PdfFontUsage many;
    for (size_t i = 0; i < c.lines; ++i) {
      many.remapper.number(uint16_t(i + 1));
      many.glyph_text[uint16_t(i + 1)] = {kDirect, "a"};
    }
    const std::string text = build_to_unicode_cmap(many);
    std::vector<std::string> heads;
    for (size_t p = text.find("beginbfchar"); p != std::string::npos; p = text.find("beginbfchar", p + 1)) {
      const size_t line = text.rfind('\n', p) + 1;
      heads.push_back(text.substr(line, p + 11 - line));
    }
    EXPECT_EQ(heads, c.heads) << c.lines;
    if (c.lines == 0) {
      EXPECT_NE(text.find("endcodespacerange\nendcmap"), std::string::npos);
    }
  }
}

TEST(CidWidths, RunsOfConsecutiveCids) {
  EXPECT_EQ(cid_widths_array({{3, 500}, {4, 250.5}, {9, 600}}), "[3 [500 250.5] 9 [600]]");
  EXPECT_EQ(cid_widths_array({{1, 1}, {2, 2}, {3, 3}, {5, 600.09765625}}), "[1 [1 2 3] 5 [600.09766]]");
}

TEST(PdfFontName, FamilyStyleCoordinatesAndSyntheticStyles) {
  struct Case {
    size_t row;
    std::string family;
    std::vector<text::VariationSetting> variations;
    bool synthetic_bold, synthetic_italic;
    std::string name;
  };
  const uint32_t wght = text::sfnt_tag('w', 'g', 'h', 't'), slnt = text::sfnt_tag('s', 'l', 'n', 't');
  const Case cases[] = {
      {14, "Liberation Sans Narrow", {}, false, false, "LiberationSansNarrow"},
      {14, "Sans-Serif 2.0", {}, false, false, "Sans-Serif20"},
      {14, "\xE5\xAE\x8B\xE4\xBD\x93", {}, false, false, "Font"},
      {15, "Liberation Sans", {}, false, false, "LiberationSans-Bold"},
      {17, "Liberation Sans", {}, false, false, "LiberationSans-BoldItalic"},
      {11, "Selawik", {}, true, true, "Selawik-SyntheticBold-SyntheticItalic"},
      {9, "Gelasio", {{wght, 650.5f}, {slnt, -8.25f}}, false, false, "Gelasio-wght650p5-slntm8p25"},
  };
  for (const Case& c : cases) {
    PreparedPdfFont font;
    font.descriptor = builtin_face(c.row, 1, c.family);
    font.descriptor.variations = c.variations;
    font.descriptor.synthetic_bold = c.synthetic_bold;
    font.descriptor.synthetic_italic = c.synthetic_italic;
    auto face = FontFace::open(font.descriptor.data, 0, c.variations);
    ASSERT_TRUE(face) << c.name;
    EXPECT_EQ(pdf_font_name(font, *face), c.name);
  }
}

TEST(PrepareFonts, RefusesWhatCannotBeEmbeddedNamingTheSmallestFont) {
  const auto good = builtin_face(14, 2, "Liberation Sans");
  text::FaceDescriptor broken = good;
  broken.font_id = 4;
  broken.data = text::FontBytes::own(std::string("not a font"));
  text::FaceDescriptor no_axes = good;
  no_axes.font_id = 6;
  no_axes.variations = {{text::sfnt_tag('w', 'g', 'h', 't'), 700}};
  text::FaceDescriptor nan_coordinate = builtin_face(9, 8, "Gelasio");
  nan_coordinate.variations = {{text::sfnt_tag('w', 'g', 'h', 't'), std::nanf("")}};
  struct Case {
    std::vector<text::FaceDescriptor> faces;
    std::vector<uint32_t> used;
    std::optional<uint32_t> failing;
  };
  const Case cases[] = {
      {{good}, {2}, std::nullopt},
      {{good}, {9}, 9},  // no descriptor
      {{good, broken}, {9, 4, 2}, 4},
      {{good, no_axes}, {6}, 6},
      {{nan_coordinate}, {8}, 8},
  };
  for (const Case& c : cases) {
    scene::RenderDocument doc;
    doc.faces = c.faces;
    std::vector<scene::DisplayItem> items;
    for (uint32_t id : c.used) {
      auto run = simple_run(good, "A", {36});
      run.font = id;
      items.push_back(run);
    }
    doc.pages = {page(std::move(items))};
    auto prepared = prepare_pdf_fonts(doc);
    if (!c.failing) {
      EXPECT_TRUE(prepared);
    } else {
      ASSERT_FALSE(prepared);
      EXPECT_EQ(prepared.error(), PdfError::missing_embedded_font(*c.failing));
      EXPECT_EQ(prepared.error().message(), "font " + std::to_string(*c.failing) + " cannot be embedded in PDF");
    }
  }
}

// Parses the subset with our own reader and checks the numbering holds.
TEST(Subset, GlyphNIsTheGlyphNumberedN) {
  const auto d = builtin_face(14, 1, "Liberation Sans");
  auto face = FontFace::open(d.data, 0, {});
  ASSERT_TRUE(face);
  SubsetGlyphMap map;
  const auto glyphs = glyphs_of(d, U"Qz\u00C5");
  for (uint16_t g : glyphs) map.number(g);
  auto program = subset_font_program(*face, map);
  ASSERT_TRUE(program);
  auto subset = FontFace::open(text::FontBytes::own(*program), 0, {});
  ASSERT_TRUE(subset);
  EXPECT_GE(subset->glyph_count(), 4);
  for (size_t cid = 0; cid < map.glyphs().size(); ++cid) {
    EXPECT_EQ(subset->advance(uint16_t(cid)), face->advance(map.glyphs()[cid])) << cid;
    const auto a = face->outline(map.glyphs()[cid]);
    const auto b = subset->outline(uint16_t(cid));
    EXPECT_EQ(a.size(), b.size()) << cid;
  }
}

// Damaged faces either fail to open, fail to subset, or give a program
// that opens again; nothing reads outside the bytes.
TEST(Subset, DamagedFacesFailCleanly) {
  const auto source = builtin_bytes(11);
  const std::string original(reinterpret_cast<const char*>(source.data()), source.size());
  uint32_t state = 99;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = original;
    for (int k = 0; k < 8; ++k) {
      state = state * 1103515245u + 12345u;
      damaged[(state >> 4) % damaged.size()] = char(state >> 24);
    }
    if (round % 3 == 0) damaged.resize((state >> 3) % damaged.size());
    auto bytes = text::FontBytes::own(damaged);
    auto face = FontFace::open(bytes, 0, {});
    if (!face) continue;
    SubsetGlyphMap map;
    for (uint16_t g : {36, 3, 68, 1}) {
      if (g < face->glyph_count()) map.number(g);
    }
    (void)read_ligature_table(face->table(text::sfnt_tag('G', 'S', 'U', 'B')));
    auto program = subset_font_program(*face, map);
    if (program) {
      EXPECT_TRUE(FontFace::open(text::FontBytes::own(*program), 0, {}));
    }
  }
}

// At coordinates the program holds the instance's outlines and advances,
// not the default's.
TEST(Subset, AVariableInstanceKeepsItsOwnOutlines) {
  const auto d = builtin_face(9, 1, "Gelasio");
  const std::vector<text::VariationSetting> bold{{text::sfnt_tag('w', 'g', 'h', 't'), 700}};
  auto instance = FontFace::open(d.data, 0, bold);
  auto regular = FontFace::open(d.data, 0, {});
  ASSERT_TRUE(instance && regular);
  SubsetGlyphMap map;
  const uint16_t m = glyphs_of(d, U"m")[0];
  map.number(m);
  auto program = subset_font_program(*instance, map);
  ASSERT_TRUE(program);
  auto subset = FontFace::open(text::FontBytes::own(*program), 0, {});
  ASSERT_TRUE(subset);
  EXPECT_EQ(subset->advance(1), instance->advance(m));
  EXPECT_NE(instance->advance(m), regular->advance(m));
  // Same contours, drawn as quadratic TrueType outlines within a font unit.
  auto extent = [](const std::vector<OutlineSegment>& segments) {
    float right = -1e9f;
    for (const auto& s : segments) {
      const int points = s.kind == OutlineSegment::Quad ? 2 : s.kind == OutlineSegment::Cubic ? 3 : 1;
      if (s.kind == OutlineSegment::Close) continue;
      right = std::max(right, s.x[points - 1]);
    }
    return right;
  };
  EXPECT_NEAR(extent(subset->outline(1)), extent(instance->outline(m)), 1.0f);
  EXPECT_GT(std::fabs(extent(subset->outline(1)) - extent(regular->outline(m))), 1.0f);
  // The redrawn glyph says its contours may overlap (OVERLAP_SIMPLE on its
  // first flag), as the contours of a variable face do.
  const auto loca = subset->table(text::sfnt_tag('l', 'o', 'c', 'a'));
  const auto glyf = subset->table(text::sfnt_tag('g', 'l', 'y', 'f'));
  ASSERT_GE(loca.size(), 12u);
  const size_t at = size_t(loca[4]) << 24 | size_t(loca[5]) << 16 | size_t(loca[6]) << 8 | loca[7];
  ASSERT_GT(glyf.size(), at + 10);
  const size_t contours = size_t(glyf[at]) << 8 | glyf[at + 1];
  const size_t first_flag = at + 10 + 2 * contours + 2;
  ASSERT_GT(glyf.size(), first_flag);
  EXPECT_EQ(glyf[first_flag] & 0x40, 0x40);
}

// Every built-in face, and a variable instance, as an embedded program that
// the PDF tools read and draw.
TEST(Subset, EveryBuiltinFaceAndAnInstanceEmbedsAndDraws) {
  const bool tools = have_tool("qpdf") && have_tool("pdftoppm") && have_tool("pdffonts");
  const size_t count = text::builtin_face_files().size();
  scene::RenderDocument doc;
  std::vector<scene::DisplayItem> items;
  for (size_t row = 1; row <= count + 1; ++row) {
    auto d = builtin_face(std::min(row, count), uint32_t(row), "Face " + std::to_string(row));
    if (row == count + 1) {
      d = builtin_face(9, uint32_t(row), "Gelasio");
      d.variations = {{text::sfnt_tag('w', 'g', 'h', 't'), 650.5f}};
    }
    doc.faces.push_back(d);
    auto face = FontFace::open(d.data, 0, d.variations);
    ASSERT_TRUE(face);
    // A few glyphs from the face's own map, whatever script it covers.
    std::vector<uint16_t> glyphs;
    for (char32_t c : std::u32string(U"Ag\u00E9\u0628\u0915\u0E01\u4E2D\u05D0\uAC00\u3042\u2605")) {
      if (uint16_t g = face->nominal_glyph(c)) glyphs.push_back(g);
    }
    glyphs.push_back(uint16_t(face->glyph_count() - 1));
    auto run = simple_run(d, "x", glyphs, 10, 14.0 * double(row));
    items.push_back(run);
  }
  doc.pages = {page(std::move(items), 300, 500)};
  const std::string pdf = write_plain(doc);
  ASSERT_FALSE(pdf.empty());
  if (!tools) GTEST_SKIP() << "qpdf or poppler-utils missing";
  const TempPdf file(pdf, "faces");
  const std::string path = file.path();
  auto check = run_tool("qpdf --check " + path);
  EXPECT_EQ(check.status, 0) << check.output;
  auto fonts = run_tool("pdffonts " + path);
  EXPECT_EQ(fonts.status, 0);
  size_t embedded = 0;
  for (size_t p = fonts.output.find("CID TrueType"); p != std::string::npos;
       p = fonts.output.find("CID TrueType", p + 1)) {
    const size_t end = fonts.output.find('\n', p);
    EXPECT_NE(fonts.output.substr(p, end - p).find(" yes "), std::string::npos);
    ++embedded;
  }
  EXPECT_EQ(embedded, count + 1) << fonts.output;
  auto draw = run_tool("pdftoppm -r 20 -png " + path + " " + path + "-page");
  EXPECT_EQ(draw.status, 0) << draw.output;
  EXPECT_EQ(draw.output, "");
}

}  // namespace
}  // namespace quarn::pdf
