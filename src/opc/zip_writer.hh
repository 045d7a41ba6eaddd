// Our ZIP archive writer into a growable memory buffer. Every entry gets the
// same canonical header fields (deflate level 6, timestamp 1980-01-01, Unix
// mode 0644, no extras), so equal inputs give equal bytes. Past 65,535
// entries or 4 GiB it writes ZIP64 records instead of truncating fields.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "opc/error.hh"
#include "opc/limits.hh"

namespace quarn::opc {

// Where the classic 16- and 32-bit fields end. Tests lower these to check
// the ZIP64 records without writing gigabytes.
struct ZipFieldBounds {
  std::uint64_t max16 = kZip16Max;
  std::uint64_t max32 = kZip32Max;
};

// One entry's data deflated at level 6, with what its headers need. Made
// apart from the archive so that many entries can be compressed at once;
// the bytes are those the writer's own stream would give.
struct DeflatedEntry {
  std::string data;
  std::uint32_t crc = 0;
  std::uint64_t uncompressed = 0;
  std::uint64_t bound = 0;  // deflateBound of the input: decides ZIP64 sizes
};

// A raw deflate stream reset for every entry: far cheaper than a fresh
// init per entry, and packages hold many small parts. Its output room is
// kept too, so each entry costs one allocation of its compressed size.
// Not shared between threads.
class Deflater {
 public:
  Deflater() = default;
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  [[nodiscard]] std::expected<DeflatedEntry, OpcError> deflate_entry(std::string_view data);

 private:
  z_stream zs_{};
  bool ready_ = false;
  std::string room_;  // deflateBound of the largest entry so far
};

class ZipWriter {
 public:
  explicit ZipWriter(ZipFieldBounds bounds = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Compresses and appends one entry.
  [[nodiscard]] std::expected<void, OpcError> add(std::string_view name, std::string_view data);
  // Appends an entry compressed beforehand; the result of the Deflater is
  // checked here, after the name, so errors come as `add` reports them.
  [[nodiscard]] std::expected<void, OpcError> add_deflated(
      std::string_view name, std::expected<DeflatedEntry, OpcError> entry);

  // Appends an entry stored without compression (the first entry of an
  // OpenDocument archive must be readable in place).
  [[nodiscard]] std::expected<void, OpcError> add_stored(std::string_view name, std::string_view data);

  // Room for `bytes` more of archive, so appending entries whose sizes the
  // caller knows copies each once.
  void reserve(std::uint64_t bytes);

  // Writes the central directory and end records and hands the archive over.
  [[nodiscard]] std::expected<std::string, OpcError> finish();

 private:
  struct Central {
    std::string name;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    std::uint64_t offset;
    std::uint16_t method;
  };
  [[nodiscard]] std::expected<void, OpcError> append_entry(std::string_view name, std::uint16_t method,
                                                           DeflatedEntry entry);
  ZipFieldBounds bounds_;
  std::string out_;
  std::vector<Central> central_;
  Deflater deflater_;
};

}  // namespace quarn::opc
