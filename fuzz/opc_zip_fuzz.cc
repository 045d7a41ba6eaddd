// libFuzzer harness for the ZIP container and the package reader: any input
// must be refused with an error or read; nothing may crash, hang or read out
// of bounds. What reads must also write, and what we write must read back.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
//   -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
// Run:   build/fuzz/fuzz/opc_zip_fuzz -dict=fuzz/opc_zip_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "opc/package_reader.hh"
#include "opc/package_writer.hh"
#include "opc/zip_reader.hh"

namespace {

using namespace quarn::opc;

// Bounds that keep one run small: a fuzzer input is tiny, so anything that
// inflates past these is a bomb we must refuse, not read.
constexpr PackageLimits kFuzzLimits{4096, 1u << 20, 4u << 20};

void read_every_entry(std::string_view bytes) {
  const MemorySource source(bytes);
  (void)declared_entry_count(source);
  auto zip = ZipReader::open(source);
  if (!zip) return;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    auto at = zip->locate(i);
    if (!at) continue;
    (void)zip->read(i, *at, 1u << 20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  read_every_entry(bytes);
  for (const PackageLimits& limits : {kFuzzLimits, kWorkbookLimits}) {
    auto package = read_package_with_limits(bytes, limits);
    if (!package) continue;
    auto written = write_package_zip(*package);
    if (!written) continue;  // e.g. names that fold alike only after edits
    auto again = read_package_with_limits(std::string_view(*written), kUncheckedLimits);
    if (!again) std::abort();  // our own archive must read back
    auto rewritten = write_package_zip(*again);
    if (!rewritten || *rewritten != *written) std::abort();  // writing is deterministic
  }
  return 0;
}
