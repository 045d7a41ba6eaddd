// Structural slide edits on decks of 10 and 500 slides written directly:
// each slide with a title, a body, a slide-number field and a picture of
// its own, every tenth with notes, and a master whose header/footer flags
// enable the slide number. Every edit commits through the write-and-read-
// back of the core, so this shows how an edit's cost grows with the deck.
// Two deck files given after the operation text are used instead (a small
// and a large deck, e.g. the Python import bench's).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/native/core/deck_fixture.hh"
#include "core/build.hh"
#include "core/notes_slide.hh"
#include "core/open.hh"
#include "core/slide_add.hh"
#include "core/slide_copy.hh"
#include "core/slide_layout_change.hh"
#include "core/slide_order.hh"
#include "core/slide_remove.hh"
#include "opc/package_writer.hh"
#include "thread_cpu.hh"

namespace {

// The core's commits run on the calling thread, so its processor time is theirs.
using Clock = quarn::bench::ThreadCpuClock;
using quarn::core::Presentation;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    std::exit(1);
  }
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Presentation open_bytes(const std::string& bytes, double* first_commit_ms = nullptr) {
  auto opened = quarn::core::open_presentation_bytes(bytes);
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().message().c_str());
    std::exit(1);
  }
  // One commit first, so every measured edit starts from a committed record.
  Presentation staged = *opened;
  staged.slides.mut()[0].slide.edit().common.name = "first";
  auto start = Clock::now();
  if (!quarn::core::commit_staged_edit(*opened, std::move(staged))) std::exit(1);
  if (first_commit_ms != nullptr) *first_commit_ms = ms_since(start);
  return std::move(*opened);
}

Presentation open_deck(int slides, double* first_commit_ms = nullptr) {
  auto bytes = quarn::opc::write_package_zip(quarn::core::testing::structure_deck_package(slides));
  if (!bytes) std::exit(1);
  return open_bytes(*bytes, first_commit_ms);
}

// The first commit after opening (a slide's name changed), median of a few.
double first_commit_ms(int slides) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    double ms = 0;
    open_deck(slides, &ms);
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median over `rounds` runs of `edit` on a fresh copy of `deck`, in ms.
double median_ms(const Presentation& deck, int rounds, const std::function<bool(Presentation&)>& edit) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    Presentation p = deck;
    auto start = Clock::now();
    if (!edit(p)) {
      std::fprintf(stderr, "edit failed\n");
      std::exit(1);
    }
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <class R>
bool ok(const R& r, const char* what) {
  if (!r) std::fprintf(stderr, "%s: %s\n", what, r.error().message().c_str());
  return bool(r);
}

struct Operation {
  const char* name;
  std::function<bool(Presentation&)> edit;
};

std::vector<Operation> operations() {
  return {
      {"add_slide_at end", [](Presentation& p) { return ok(quarn::core::add_slide_at(p, 1, p.slides.size()), "add"); }},
      {"add_slide_at middle",
       [](Presentation& p) { return ok(quarn::core::add_slide_at(p, 1, p.slides.size() / 2), "add"); }},
      {"add_slide + property commit",
       [](Presentation& p) {
         Presentation staged = p;
         if (!ok(quarn::core::add_slide(staged, 1), "add")) return false;
         p = std::move(staged);  // published as it stands
         Presentation next = p;
         next.slides.mut().back().slide.edit().common.name = "named";
         return ok(quarn::core::commit_staged_edit(p, std::move(next)), "commit");
       }},
      {"duplicate_slide middle",
       [](Presentation& p) { return ok(quarn::core::duplicate_slide(p, p.slides.size() / 2), "duplicate"); }},
      {"remove_slide middle",
       [](Presentation& p) { return ok(quarn::core::remove_slide(p, p.slides.size() / 2), "remove"); }},
      {"move first to last + commit",
       [](Presentation& p) {
         Presentation staged = p;
         if (!ok(quarn::core::move_slide_entry(staged, 0, staged.slides.size() - 1), "move")) return false;
         return ok(quarn::core::commit_staged_edit(p, std::move(staged)), "commit");
       }},
      {"set_slide_layout", [](Presentation& p) { return ok(quarn::core::set_slide_layout(p, 1, 5), "layout"); }},
      {"first notes text", [](Presentation& p) { return ok(quarn::core::add_notes_slide(p, 1, "Notes"), "notes"); }},
  };
}

}  // namespace

// Optional arguments: rounds per operation (7), a text that picks the
// operations whose names hold it (for profiling one; the growth is then
// left out), and the small and large deck files.
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string only = argc > 2 ? argv[2] : "";
  const bool files = argc > 4;
  const Presentation small = files ? open_bytes(read_file(argv[3])) : open_deck(10);
  const Presentation large = files ? open_bytes(read_file(argv[4])) : open_deck(500);
  int failures = 0;
  for (const Operation& op : operations()) {
    if (!only.empty() && std::string(op.name).find(only) == std::string::npos) continue;
    const double a = median_ms(small, rounds, op.edit);
    const double b = median_ms(large, rounds, op.edit);
    const double ratio = b / a;
    if (ratio > 2.0) ++failures;
    std::printf("%-30s  10 slides %8.2f ms  500 slides %8.2f ms  ratio %5.2f%s\n", op.name, a, b, ratio,
                ratio > 2.0 ? "  (over 2x)" : "");
  }
  if (only.empty() || only == "opening") {
    const double a = first_commit_ms(10);
    const double b = first_commit_ms(500);
    std::printf("%-30s  10 slides %8.2f ms  500 slides %8.2f ms  ratio %5.2f\n", "first commit after opening", a,
                b, b / a);
  }
  if (!only.empty()) return failures == 0 ? 0 : 2;
  auto grown = quarn::core::open_builtin_template();
  if (!grown) return 1;
  auto start = Clock::now();
  for (int i = 0; i < 500; ++i) {
    if (!ok(quarn::core::add_slide_at(*grown, 1, grown->slides.size()), "grow")) return 1;
  }
  std::printf("template grown to 500 slides by add_slide_at: %.0f ms (%.2f ms per slide)\n", ms_since(start),
              ms_since(start) / 500);
  return failures == 0 ? 0 : 2;
}
