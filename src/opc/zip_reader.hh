// Our ZIP archive reader over a seekable ByteSource: finds the end records
// (ZIP64 included), checks the central directory once into an index of
// entries, then reads stored and deflated entry data with its CRC-32 check.
// Encrypted entries and multi-disk archives are refused.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <zlib.h>

#include "opc/byte_source.hh"
#include "opc/error.hh"

struct libdeflate_decompressor;

namespace quarn::opc {

struct ZipEntry {
  std::string name;  // stored name bytes, undecoded
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // as declared
  std::uint64_t local_header_offset = 0;  // absolute within the source
  std::uint16_t version_made_by = 0;  // high byte: the host system (0 MS-DOS, 3 Unix)
  std::uint32_t external_attributes = 0;
};

// Whether entries with byte-identical names fold into one (a package's
// view) or stay apart as the central directory lists them (for callers
// that refuse duplicates themselves).
enum class ZipListing : std::uint8_t { kFoldDuplicates, kKeepDuplicates };

// A raw inflate stream kept from entry to entry and reset for each: one
// init (and one window) per thread instead of one per entry; with it, a
// whole-buffer decompressor for entries read in one call. Not shared
// between threads.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

 private:
  friend class ZipReader;
  // The stream, reset; null when it cannot be made.
  [[nodiscard]] z_stream* fresh();
  // Null when it cannot be made.
  [[nodiscard]] libdeflate_decompressor* whole();
  z_stream zs_{};
  bool ready_ = false;
  libdeflate_decompressor* whole_ = nullptr;
};

class ZipReader {
 public:
  // Reads the end records and the central directory. The source must outlive
  // the reader. Entries with byte-identical names are one entry, at the place
  // of the first and with the data of the last.
  [[nodiscard]] static std::expected<ZipReader, ZipError> open(
      const ByteSource& source, ZipListing listing = ZipListing::kFoldDuplicates);

  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] const ZipEntry& entry(std::size_t index) const { return entries_[index]; }

  // Checks the entry's local header, encryption and method; gives the offset
  // of its data.
  [[nodiscard]] std::expected<std::uint64_t, ZipError> locate(std::size_t index) const;

  // Reads the uncompressed data of an entry whose data starts at data_offset
  // (from locate). Stops quietly after max_out bytes (kUnchecked: no bound);
  // data beyond the declared size, corrupt deflate data and a CRC mismatch
  // are errors.
  [[nodiscard]] std::expected<std::string, IoError> read(std::size_t index,
                                                         std::uint64_t data_offset,
                                                         std::uint64_t max_out) const;
  // The same through a stream kept by the caller.
  [[nodiscard]] std::expected<std::string, IoError> read(std::size_t index,
                                                         std::uint64_t data_offset,
                                                         std::uint64_t max_out,
                                                         Inflater& inflater) const;

 private:
  explicit ZipReader(const ByteSource& source) : source_(&source) {}
  const ByteSource* source_;
  std::vector<ZipEntry> entries_;
};

// The total entry count declared by the end record that ends the data
// exactly; the largest among several valid candidates. Reads only the tail.
[[nodiscard]] std::expected<std::uint64_t, ZipError> declared_entry_count(const ByteSource& source);

}  // namespace quarn::opc
