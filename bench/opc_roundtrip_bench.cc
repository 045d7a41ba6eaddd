// Reads and rewrites every corpus deck through the package layer and
// compares the time with a plain inflate plus deflate (level 6) of the same
// entries, the floor for this work. Prints both times and their ratio.
//
// Build: cmake -B build/bench -DQUARN_BENCH=ON -DCMAKE_BUILD_TYPE=Release
// Run:   build/bench/bench/opc_roundtrip_bench [corpus dir] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/zip_reader.hh"

namespace {

using namespace quarn::opc;
using Clock = std::chrono::steady_clock;

// One archive entry copied out of its deck, so the floor can run without the zip reader or the
// deck's bytes.
struct RawEntry {
  std::string compressed;  // raw deflate or stored bytes
  std::uint16_t method;
  // Uncompressed length, which sets how much output room inflate gets.
  std::uint64_t size;
};

// The entries' stored data, pulled out before timing so the floor measures
// nothing but zlib.
std::vector<RawEntry> raw_entries(const std::string& deck) {
  std::vector<RawEntry> out;
  MemorySource src(deck);
  // A deck the zip reader cannot open yields an empty list and so adds nothing to the floor.
  auto zip = ZipReader::open(src);
  if (!zip) return out;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const ZipEntry& e = zip->entry(i);
    auto at = zip->locate(i);
    // Names ending in a slash are directory entries, which hold no data to inflate.
    if (!at || e.name.ends_with("/")) continue;
    out.push_back({deck.substr(*at, e.compressed_size), e.method, e.uncompressed_size});
  }
  return out;
}

// Returns the sum of the recompressed sizes, so the work has a result the caller can use. Both
// buffers live across entries, which lets later entries reuse the memory of earlier ones.
std::size_t floor_round(const std::vector<RawEntry>& entries) {
  std::size_t total = 0;
  std::string plain, packed;
  for (const RawEntry& e : entries) {
    plain.resize(e.size);
    if (e.method == 8) {
      z_stream in{};
      // Negative window bits select raw deflate without a zlib header or trailer, the form zip
      // entries are stored in.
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
    z_stream out{};
    deflateInit2(&out, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
    // much room, one deflate call with Z_FINISH can complete the entry.
    packed.resize(deflateBound(&out, plain.size()));
    out.next_in = reinterpret_cast<Bytef*>(plain.data());
    out.avail_in = static_cast<uInt>(plain.size());
    out.next_out = reinterpret_cast<Bytef*>(packed.data());
    out.avail_out = static_cast<uInt>(packed.size());
    deflate(&out, Z_FINISH);
    total += out.total_out;
    deflateEnd(&out);
  }
  return total;
}

// Zero stands for a failed read as well as a failed write; main relies on this to drop such decks
// before timing.
std::size_t package_round(const std::string& deck) {
  auto package = read_package_with_limits(std::string_view(deck), kUntrustedLimits);
  if (!package) return 0;
  auto written = write_package_zip(*package);
  return written ? written->size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(QUARN_CORPUS_DIR);
  // atoi turns text that is not a number into 0, which is raised to 1, so at least one round
  // replaces the 1e30 starting values.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> decks;
  std::uint64_t input_bytes = 0;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "no corpus directory at %s\n", dir.c_str());
    return 1;
  }
  for (const auto& item : fs::directory_iterator(dir, ec)) {
    const std::string ext = item.path().extension().string();
    if (ext != ".pptx" && ext != ".pptm" && ext != ".potx" && ext != ".ppsm") continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Decks the reader refuses (broken on purpose) are not part of the work.
    if (package_round(bytes) == 0) continue;
    input_bytes += bytes.size();
    decks.push_back(std::move(bytes));
  }
  std::vector<std::vector<RawEntry>> raw;
  for (const std::string& d : decks) raw.push_back(raw_entries(d));

  // Each minimum covers a whole pass over the decks, and the two may come from different rounds:
  // package 2.0 then 1.8 s with floor 1.0 then 1.2 s gives 1.8 / 1.0, a ratio of 1.80.
  double best_package = 1e30, best_floor = 1e30;
  // Summing and printing the output sizes keeps the compiler from discarding the timed work. The
  // sum grows with the number of rounds, so compare it only between runs with equal rounds.
  std::size_t sink = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    for (const std::string& d : decks) sink += package_round(d);
    auto t1 = Clock::now();
    for (const auto& entries : raw) sink += floor_round(entries);
    auto t2 = Clock::now();
    best_package = std::min(best_package, std::chrono::duration<double>(t1 - t0).count());
    best_floor = std::min(best_floor, std::chrono::duration<double>(t2 - t1).count());
  }
  std::printf("decks: %zu (%.1f MB), best of %d rounds\n", decks.size(), input_bytes / 1e6, rounds);
  std::printf("read + rewrite:  %.3f s\n", best_package);
  std::printf("inflate+deflate: %.3f s\n", best_floor);
  std::printf("ratio: %.2f (checksum %zu)\n", best_package / best_floor, sink);
  return 0;
}
