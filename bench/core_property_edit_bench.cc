// Open + one property edit + save, then further property edits and added
// comments, on decks
// of 10 and 500 slides with text built by writing the package directly.
// Every edit clones the record and commits through a write-and-reopen round
// trip, so this measures what one small edit costs as a deck grows.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/native/core/deck_fixture.hh"
#include "core/build.hh"
#include "core/modern_comment_edits.hh"
#include "core/open.hh"
#include "opc/package_writer.hh"

namespace {

using Clock = std::chrono::steady_clock;
using quarn::core::CoreProperty;
using quarn::core::Presentation;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every edit clones the record, changes the clone and commits it.
template <class Change>
bool commit_edit(Presentation& p, Change change) {
  Presentation staged = p;
  change(staged);
  auto committed = quarn::core::commit_staged_edit(p, std::move(staged));
  if (!committed) std::fprintf(stderr, "commit: %s\n", committed.error().message().c_str());
  return bool(committed);
}

bool edit_title(Presentation& p, int n) {
  return commit_edit(p, [n](Presentation& staged) {
    staged.core_properties->get(CoreProperty::kTitle) = "Title " + std::to_string(n);
    staged.core_properties_modified = true;
  });
}

// A change to one slide's model: the slide is written and read back.
bool edit_slide(Presentation& p, int n) {
  return commit_edit(p, [n](Presentation& staged) {
    staged.slides.mut()[0].slide.edit().common.name = "Slide " + std::to_string(n);
  });
}

// A change to the presentation part's model (the slide size), which keeps
// the slide list.
bool edit_deck(Presentation& p, int n) {
  return commit_edit(p, [n](Presentation& staged) {
    auto& size = staged.presentation_part.edit().slide_size;
    if (size) size->cx = 9144000 + 12700 * (n % 2);
  });
}

constexpr const char* kAuthorId = "{0A0B0C0D-0000-4000-8000-000000000001}";

std::string comment_id(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "{%08X-0000-4000-8000-000000000000}", n);
  return buffer;
}

// One modern comment on the first slide: its comment part is written anew.
bool add_comment(Presentation& p, int n) {
  quarn::pml::ModernComment comment;
  comment.id = comment_id(n);
  comment.author_id = kAuthorId;
  comment.created = "2024-01-02T03:04:05Z";
  comment.anchor_xml = "<p188:unknownAnchor/>";
  auto done = quarn::core::add_modern_comment(p, 0, std::move(comment));
  if (!done) std::fprintf(stderr, "add comment: %s\n", done.error().message().c_str());
  return bool(done);
}

// The median of five rounds of `edits` edits, in microseconds per edit:
// the machine may be busy with other work.
template <class Edit>
double median_round_us(Presentation& p, int edits, Edit edit, double* low, double* high) {
  std::vector<double> rounds;
  int n = 1;
  for (int round = 0; round < 5; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < edits; ++i) {
      if (!edit(p, n++)) return -1;
    }
    rounds.push_back(ms_since(start) * 1000.0 / edits);
  }
  std::sort(rounds.begin(), rounds.end());
  *low = rounds.front();
  *high = rounds.back();
  return rounds[rounds.size() / 2];
}

int run(int slides, int edits, double* further_us, double* comment_us) {
  auto bytes = quarn::opc::write_package_zip(quarn::core::testing::deck_package(slides));
  if (!bytes) return 1;
  std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("quarn_bench_" + std::to_string(slides) + ".pptx");

  auto start = Clock::now();
  auto opened = quarn::core::open_presentation_bytes(*bytes);
  if (!opened) return 1;
  double open_ms = ms_since(start);
  if (!edit_title(*opened, 0)) return 1;
  double edit_ms = ms_since(start) - open_ms;
  if (!quarn::core::save_presentation(*opened, target)) return 1;
  double total_ms = ms_since(start);

  double low = 0;
  double high = 0;
  *further_us = median_round_us(*opened, edits, edit_title, &low, &high);
  if (*further_us < 0) return 1;
  std::printf("%4d slides: open %.1f ms, first edit %.1f ms, open+edit+save %.1f ms, "
              "further edit %.1f us each (rounds %.1f-%.1f us)\n",
              slides, open_ms, edit_ms, total_ms, *further_us, low, high);
  double slide_us = median_round_us(*opened, edits, edit_slide, &low, &high);
  if (slide_us < 0) return 1;
  std::printf("%4d slides: slide model edit %.1f us each (rounds %.1f-%.1f us)\n", slides,
              slide_us, low, high);
  double deck_us = median_round_us(*opened, edits, edit_deck, &low, &high);
  if (deck_us < 0) return 1;
  std::printf("%4d slides: slide size edit %.1f us each (rounds %.1f-%.1f us)\n", slides,
              deck_us, low, high);
  quarn::pml::ModernCommentAuthor author;
  author.id = kAuthorId;
  author.name = "Bench";
  if (!quarn::core::add_modern_comment_author(*opened, author)) return 1;
  *comment_us = median_round_us(*opened, edits, add_comment, &low, &high);
  if (*comment_us < 0) return 1;
  std::printf("%4d slides: add_comment on slide 1 %.1f us each (rounds %.1f-%.1f us)\n", slides,
              *comment_us, low, high);
  std::filesystem::remove(target);
  return 0;
}

}  // namespace

// Optional arguments: the number of further edits per round (10), then the deck
// sizes (10 and 500), so a profiler can dwell on one case.
int main(int argc, char** argv) {
  int edits = argc > 1 ? std::atoi(argv[1]) : 10;
  if (edits < 1) edits = 1;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::max(0, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {10, 500};
  std::vector<double> further(sizes.size());
  std::vector<double> comments(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (run(sizes[i], edits, &further[i], &comments[i]) != 0) return 1;
  }
  if (sizes.size() >= 2 && comments.front() > 0) {
    std::printf("add_comment, %d vs %d slides: %.2fx\n", sizes.back(), sizes.front(),
                comments.back() / comments.front());
  }
  if (sizes.size() >= 2 && further.front() > 0) {
    std::printf("further edit, %d vs %d slides: %.2fx\n", sizes.back(), sizes.front(),
                further.back() / further.front());
  }
  return 0;
}
