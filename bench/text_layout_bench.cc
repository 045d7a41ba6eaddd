// Text layout over the corpus: per deck one font database, with the
// system's fonts as a render's has them; every slide
// paragraph's runs set with face_for_run_text at their size (18 pt when
// absent), shaped with shape_multilingual_run, broken with layout_lines at
// the shape's width less the default insets, and put in visual order.
// Reading the decks is not timed. Prints the corpus total, the per-slide
// median and 90th percentile, glyphs per second and the database set-up.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "../tests/native/text/deck_paragraphs.hh"

using namespace quarn::text;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int main(int argc, char** argv) {
  const char* corpus = argc > 1 ? argv[1] : QUARN_CORPUS_DIR;
  std::vector<std::vector<deck::Slide>> decks;
  for (const auto& path : deck::corpus_decks(corpus)) {
    if (auto slides = deck::read_slides(path)) decks.push_back(std::move(*slides));
  }
  // The base index is parsed once per process; time that apart.
  auto first = Clock::now();
  { FontDatabase warm; }
  double first_database = ms_since(first);
  // So are fontconfig's configuration, by the first lookup, and the face
  // files read, which a Chinese character brings in.
  auto system_start = Clock::now();
  {
    FontDatabase warm;
    warm.system_fonts = fontconfig_system_fonts();
    const char32_t han[] = {U'\u6587'};
    (void)fallback_face_for_chars(warm, han, false, false);
  }
  double first_system = ms_since(system_start);

  std::vector<double> slide_ms;
  std::vector<double> database_ms;
  size_t glyphs = 0;
  size_t paragraphs = 0;
  size_t failures = 0;
  double total = 0;
  for (const auto& slides : decks) {
    auto start = Clock::now();
    FontDatabase db;
    db.system_fonts = fontconfig_system_fonts();
    double created = ms_since(start);
    database_ms.push_back(created);
    total += created;
    for (const deck::Slide& slide : slides) {
      auto slide_start = Clock::now();
      for (const deck::Paragraph& paragraph : slide.paragraphs) {
        auto laid = deck::lay_out_paragraph(db, paragraph);
        if (!laid) {
          ++failures;
          continue;
        }
        glyphs += laid->glyphs;
        ++paragraphs;
      }
      double ms = ms_since(slide_start);
      slide_ms.push_back(ms);
      total += ms;
    }
  }
  std::sort(slide_ms.begin(), slide_ms.end());
  std::sort(database_ms.begin(), database_ms.end());
  auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
  };
  std::printf("decks %zu, slides %zu, paragraphs %zu, glyphs %zu, failures %zu\n", decks.size(),
              slide_ms.size(), paragraphs, glyphs, failures);
  std::printf("first database (parses the built-in faces): %.3f ms\n", first_database);
  std::printf("first system face (loads fontconfig, reads the face): %.3f ms\n", first_system);
  std::printf("database with the built-in faces: median %.4f ms, max %.4f ms\n",
              at(database_ms, 0.5), database_ms.empty() ? 0.0 : database_ms.back());
  std::printf("corpus total: %.1f ms\n", total);
  std::printf("per slide: median %.3f ms, p90 %.3f ms, max %.3f ms\n", at(slide_ms, 0.5),
              at(slide_ms, 0.9), slide_ms.empty() ? 0.0 : slide_ms.back());
  std::printf("glyphs per second: %.0f\n", total > 0 ? double(glyphs) / (total / 1000.0) : 0.0);
  return failures == 0 ? 0 : 1;
}
