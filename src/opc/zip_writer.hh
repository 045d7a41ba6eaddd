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

class ZipWriter {
 public:
  explicit ZipWriter(ZipFieldBounds bounds = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Compresses and appends one entry.
  [[nodiscard]] std::expected<void, OpcError> add(std::string_view name, std::string_view data);

  // Writes the central directory and end records and hands the archive over.
  [[nodiscard]] std::expected<std::string, OpcError> finish();

 private:
  struct Central {
    std::string name;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    std::uint64_t offset;
  };
  ZipFieldBounds bounds_;
  std::string out_;
  std::vector<Central> central_;
  z_stream zs_{};
  bool zs_ready_ = false;
};

}  // namespace quarn::opc
