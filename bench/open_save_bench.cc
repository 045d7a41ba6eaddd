// Opening and writing real decks as a user does (open, unedited to_bytes,
// then one small edit committed and written), against the floor for that
// work measured in the same run: one core doing a plain zlib inflate plus
// a level-6 deflate of the same entries. These machines are noisy, so every
// figure is the best of several rounds, taken deck by deck, and stated as a
// ratio to the floor or as a rate.
//
// Figures:
//   1. open + to_bytes of every deck that opens, against the floor;
//   2. opening on one thread, in MB/s of uncompressed part XML, over the
//      text-heavy decks (at least 1 MB of XML, at least 3/4 of the deck);
//   3. the most resident memory opening a text-heavy deck adds, against the
//      deck's uncompressed size, each measured in a fresh process; printed
//      beside it, the same after a first open of the smallest deck, which
//      leaves out what any first open touches once (its code, runtime
//      pages). Code pages each figure holds are shown in brackets: after
//      the warm-up, those of code only the larger deck runs.
// Next to open, the first commit (one edit, then to_bytes) is timed.
//
// Build: cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON
//          -DPython_EXECUTABLE=$PWD/.venv/bin/python   (the build runs the venv's tools)
// Run:   build/rel/bench/open_save_bench [--threads N] [corpus dir] [rounds]
//        build/rel/bench/open_save_bench [--threads N] --open-only|--write-only deck times
//        build/rel/bench/open_save_bench [--threads N] --open-growth deck [warm-up deck]
// (--threads 1 keeps everything on one thread, as before threads were used.)
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "core/build.hh"
#include "core/open.hh"
#include "opc/package_reader.hh"
#include "opc/parallel.hh"
#include "opc/zip_reader.hh"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quarn;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct RawEntry {
  std::string compressed;  // raw deflate or stored bytes
  std::uint16_t method;
  std::uint64_t size;
};

struct Deck {
  fs::path path;
  std::string bytes;
  std::vector<RawEntry> raw;
  std::uint64_t xml_bytes = 0;  // uncompressed .xml and .rels entries
  std::uint64_t uncompressed = 0;
  bool text_heavy = false;
  // Best times over the rounds, in seconds.
  double floor = 1e30, open = 1e30, write = 1e30, edit = 1e30, open_one_thread = 1e30;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entries' stored data, pulled out before timing so the floor measures
// nothing but zlib.
void take_raw_entries(Deck& deck) {
  opc::MemorySource src(deck.bytes);
  auto zip = opc::ZipReader::open(src);
  if (!zip) return;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const opc::ZipEntry& e = zip->entry(i);
    auto at = zip->locate(i);
    if (!at || e.name.ends_with("/")) continue;
    deck.raw.push_back({deck.bytes.substr(*at, e.compressed_size), e.method, e.uncompressed_size});
    deck.uncompressed += e.uncompressed_size;
    if (e.name.ends_with(".xml") || e.name.ends_with(".rels")) deck.xml_bytes += e.uncompressed_size;
  }
  deck.text_heavy = deck.xml_bytes >= 1'000'000 && deck.xml_bytes * 4 >= deck.uncompressed * 3;
}

std::size_t floor_round(const std::vector<RawEntry>& entries) {
  std::size_t total = 0;
  std::string plain, packed;
  z_stream out{};
  deflateInit2(&out, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  for (const RawEntry& e : entries) {
    plain.resize(e.size);
    if (e.method == 8) {
      z_stream in{};
      inflateInit2(&in, -MAX_WBITS);
      in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.compressed.data()));
      in.avail_in = static_cast<uInt>(e.compressed.size());
      in.next_out = reinterpret_cast<Bytef*>(plain.data());
      in.avail_out = static_cast<uInt>(plain.size());
      inflate(&in, Z_FINISH);
      inflateEnd(&in);
    } else {
      plain.assign(e.compressed);
    }
    deflateReset(&out);
    packed.resize(deflateBound(&out, plain.size()));
    out.next_in = reinterpret_cast<Bytef*>(plain.data());
    out.avail_in = static_cast<uInt>(plain.size());
    out.next_out = reinterpret_cast<Bytef*>(packed.data());
    out.avail_out = static_cast<uInt>(packed.size());
    deflate(&out, Z_FINISH);
    total += out.total_out;
  }
  deflateEnd(&out);
  return total;
}

// Opened as a file handed over by a user: with the untrusted-input limits.
core::Result<core::Presentation> open_deck(const std::string& bytes) {
  auto package = opc::read_package_from_bytes(bytes);
  if (!package) return std::unexpected(core::PresentationError::package(std::move(package.error())));
  return core::inventory_opened_package(std::move(*package));
}

// One small edit: the first slide's shape tree name, or the title of a deck
// without slides.
bool commit_small_edit(core::Presentation& p) {
  core::Presentation staged = p;
  if (staged.slides.size() > 0) {
    staged.slides.mut()[0].slide.edit().common.name = "Edited";
  } else if (staged.core_properties) {
    staged.core_properties->get(core::CoreProperty::kTitle) = "Edited";
    staged.core_properties_modified = true;
  }
  auto committed = core::commit_staged_edit(p, std::move(staged));
  if (!committed) std::fprintf(stderr, "commit: %s\n", committed.error().message().c_str());
  return bool(committed);
}

void measure_round(Deck& d, unsigned threads, std::size_t& sink) {
  auto t0 = Clock::now();
  sink += floor_round(d.raw);
  d.floor = std::min(d.floor, seconds_since(t0));

  t0 = Clock::now();
  auto opened = open_deck(d.bytes);
  d.open = std::min(d.open, seconds_since(t0));
  if (!opened) return;
  t0 = Clock::now();
  auto written = core::presentation_to_bytes(*opened);
  d.write = std::min(d.write, seconds_since(t0));
  if (written) sink += written->size();

  t0 = Clock::now();
  if (commit_small_edit(*opened)) {
    auto edited = core::presentation_to_bytes(*opened);
    if (edited) sink += edited->size();
  }
  d.edit = std::min(d.edit, seconds_since(t0));

  if (d.text_heavy) {
    opc::set_worker_limit(1);
    t0 = Clock::now();
    auto again = open_deck(d.bytes);
    d.open_one_thread = std::min(d.open_one_thread, seconds_since(t0));
    opc::set_worker_limit(threads);
    sink += again ? again->slides.size() : 0;
  }
}

std::uint64_t status_bytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, n, key) == 0) return std::strtoull(line.c_str() + n, nullptr, 10) * 1024;
  }
  return 0;
}

// Child side: the peak resident memory opening one deck adds, and how much
// of it is file-backed (the library's code pages the open faulted in),
// printed. With a warm-up deck, that one is opened and dropped first and the
// peak is reset, so pages any first open touches (code, runtime) are left
// out of the figure.
int report_open_growth(const char* path, const char* warm_up) {
  std::string bytes = read_file(path);
  if (warm_up) {
    if (!open_deck(read_file(warm_up))) return 1;
    // What the warm-up freed goes back to the system, so the deck's open
    // cannot count memory touched before as its own.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
  }
  const std::uint64_t before = warm_up ? status_bytes("VmRSS:") : status_bytes("VmHWM:");
  const std::uint64_t code_before = status_bytes("RssFile:");
  auto opened = open_deck(bytes);
  const std::uint64_t after = status_bytes("VmHWM:");
  const std::uint64_t code_after = status_bytes("RssFile:");
  if (!opened) return 1;
  std::printf("%llu %llu\n", static_cast<unsigned long long>(after - before),
              static_cast<unsigned long long>(code_after - std::min(code_before, code_after)));
  return 0;
}

struct Growth {
  std::uint64_t peak = 0;  // maximum RSS growth
  std::uint64_t code = 0;  // of which file-backed pages
};

// Runs this program again on one deck, so each figure starts from a fresh
// process whose peak is its own.
Growth open_growth_in_child(const fs::path& deck, const fs::path* warm_up = nullptr) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string path = deck.string();
  std::string warm = warm_up ? warm_up->string() : std::string();
  char flag[] = "--open-growth";
  char* argv[] = {self.data(), flag, path.data(), warm_up ? warm.data() : nullptr, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string text;
  char buffer[64];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(pipe_fds[0]);
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  char* rest = nullptr;
  Growth growth;
  growth.peak = std::strtoull(text.c_str(), &rest, 10);
  growth.code = std::strtoull(rest, nullptr, 10);
  return growth;
}

const char* verdict(bool ok) { return ok ? "within target" : "OUTSIDE target"; }

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 0;
  if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
    threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    argc -= 2;
    argv += 2;
  }
  opc::set_worker_limit(threads);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--open-growth") == 0)
    return report_open_growth(argv[2], argc == 4 ? argv[3] : nullptr);
  // Opens one deck over and over, for a profiler.
  if (argc == 4 && std::strcmp(argv[1], "--open-only") == 0) {
    const std::string bytes = read_file(argv[2]);
    std::size_t sink = 0;
    double package = 0, models = 0, dropped = 0;
    for (int i = std::atoi(argv[3]); i > 0; --i) {
      auto t0 = Clock::now();
      auto read = opc::read_package_from_bytes(bytes);
      package += seconds_since(t0);
      if (!read) return 1;
      t0 = Clock::now();
      {
        auto opened = core::inventory_opened_package(std::move(*read));
        models += seconds_since(t0);
        sink += opened ? opened->slides.size() : 0;
        t0 = Clock::now();
      }
      dropped += seconds_since(t0);
    }
    std::printf("package %.1f ms, models %.1f ms, dropping %.1f ms (%zu)\n", package * 1e3,
                models * 1e3, dropped * 1e3, sink);
    return 0;
  }
  // Writes one opened deck over and over, for a profiler.
  if (argc == 4 && std::strcmp(argv[1], "--write-only") == 0) {
    auto opened = open_deck(read_file(argv[2]));
    if (!opened) return 1;
    std::size_t sink = 0;
    const auto t0 = Clock::now();
    for (int i = std::atoi(argv[3]); i > 0; --i) {
      auto written = core::presentation_to_bytes(*opened);
      sink += written ? written->size() : 0;
    }
    std::printf("to_bytes %.1f ms (%zu)\n", seconds_since(t0) * 1e3, sink);
    return 0;
  }
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(QUARN_CORPUS_DIR);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "no corpus directory at %s\n", dir.c_str());
    return 1;
  }
  std::vector<fs::path> paths;
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    const std::string ext = item.path().extension().string();
    if (ext == ".pptx" || ext == ".pptm" || ext == ".potx" || ext == ".potm" || ext == ".ppsx" ||
        ext == ".ppsm") {
      paths.push_back(item.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Deck> decks;
  int refused = 0;
  for (const fs::path& path : paths) {
    Deck d;
    d.path = path;
    d.bytes = read_file(path);
    // Decks refused on purpose (broken files) are not part of the work.
    if (!open_deck(d.bytes)) {
      ++refused;
      continue;
    }
    take_raw_entries(d);
    decks.push_back(std::move(d));
  }

  std::size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    for (Deck& d : decks) measure_round(d, threads, sink);
  }

  double floor = 0, open = 0, write = 0, edit = 0, heavy_xml = 0, heavy_open = 0;
  for (const Deck& d : decks) {
    floor += d.floor;
    open += d.open;
    write += d.write;
    edit += d.edit;
    if (d.text_heavy) {
      heavy_xml += static_cast<double>(d.xml_bytes);
      heavy_open += d.open_one_thread;
    }
  }
  std::printf("%zu decks open, %d refused; %u cores, %u threads used; best of %d rounds per deck\n",
              decks.size(), refused, std::thread::hardware_concurrency(), opc::worker_count(), rounds);
  std::printf("floor (inflate + deflate, one core)  %8.1f ms\n", floor * 1e3);
  std::printf("open                                 %8.1f ms  %.2fx floor\n", open * 1e3,
              open / floor);
  std::printf("to_bytes                             %8.1f ms  %.2fx floor\n", write * 1e3,
              write / floor);
  std::printf("first commit (one edit + to_bytes)   %8.1f ms  %.2fx floor\n", edit * 1e3,
              edit / floor);
  const double ratio = (open + write) / floor;
  std::printf("1. open + to_bytes                   %8.1f ms  %.2fx floor (target 1.0x): %s\n",
              (open + write) * 1e3, ratio, verdict(ratio <= 1.0));

  std::printf("\ntext-heavy decks, opened on one thread:\n");
  for (const Deck& d : decks) {
    if (!d.text_heavy) continue;
    std::printf("  %-44.44s %6.2f MB xml  %7.1f ms  %6.1f MB/s\n", d.path.filename().c_str(),
                d.xml_bytes / 1e6, d.open_one_thread * 1e3, d.xml_bytes / 1e6 / d.open_one_thread);
  }
  const double rate = heavy_open > 0 ? heavy_xml / 1e6 / heavy_open : 0;
  std::printf("2. one-thread open rate              %8.1f MB/s (target 50): %s\n", rate,
              verdict(rate >= 50));

  // What any first open costs regardless of size (code and runtime pages
  // touched once), so the share that grows with the deck can be read off.
  const Deck* smallest = nullptr;
  for (const Deck& d : decks)
    if (!smallest || d.uncompressed < smallest->uncompressed) smallest = &d;
  std::printf("\nresident memory opening a text-heavy deck adds (fresh process each; then after\n"
              "a first open of the smallest deck, %s):\n",
              smallest ? smallest->path.filename().c_str() : "none");
  double worst = 0, worst_warm = 0;
  for (const Deck& d : decks) {
    if (!d.text_heavy) continue;
    const Growth growth = open_growth_in_child(d.path);
    const Growth warm = open_growth_in_child(d.path, &smallest->path);
    const double times = static_cast<double>(growth.peak) / static_cast<double>(d.uncompressed);
    const double warm_times = static_cast<double>(warm.peak) / static_cast<double>(d.uncompressed);
    worst = std::max(worst, times);
    worst_warm = std::max(worst_warm, warm_times);
    std::printf("  %-40.40s %5.2f MB deck  %5.1f MB added (code %3.1f) %4.1fx   warm %4.1f MB (code %3.1f) %4.1fx\n",
                d.path.filename().c_str(), d.uncompressed / 1e6, growth.peak / 1e6,
                growth.code / 1e6, times, warm.peak / 1e6, warm.code / 1e6, warm_times);
  }
  std::printf("3. worst memory growth               %8.1fx deck size (target 4x): %s\n", worst,
              verdict(worst <= 4.0));
  std::printf("   after a first open elsewhere       %8.1fx\n", worst_warm);
  if (smallest) {
    const Growth first = open_growth_in_child(smallest->path);
    std::printf("   a first open of the smallest deck (%.2f MB) adds %.1f MB (code %.1f)\n",
                smallest->uncompressed / 1e6, first.peak / 1e6, first.code / 1e6);
  }
  std::printf("(checksum %zu)\n", sink);
  return 0;
}
