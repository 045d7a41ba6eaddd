/*
 * Builds a ZIP archive in one memory buffer, entry by entry, with the directory at the end. Data
 * is first turned into a DeflatedEntry, either by the writer's own Deflater, by one the caller ran
 * elsewhere, or as a plain copy for stored entries. append_entry then writes the local header and
 * data to out_ and notes the entry's offset, sizes and CRC in central_. finish turns those notes
 * into the central directory and end records, so it comes after the last entry. Memory failures
 * are caught and returned as errors.
 */
#include "opc/zip_writer.hh"

#include <algorithm>
#include <new>

#include "opc/crc32.hh"
#include "opc/zip_format.hh"

namespace quarn::opc {
namespace {

using namespace zipfmt;

// These two go in the version-needed field, so a reader without ZIP64 support can tell early that
// it cannot read the entry.
constexpr std::uint16_t kVersion = 20;          // deflate
constexpr std::uint16_t kVersionZip64 = 45;     // ZIP64 records
constexpr std::uint16_t kDosTime = 0x0000;      // 00:00:00
// Day 1 in the low five bits, month 1 above them and year 0 counted from 1980: 1 + (1 << 5) =
// 0x21. Plain zero would mean month 0 and day 0.
constexpr std::uint16_t kDosDate = 0x0021;      // 1980-01-01
// 0x81A4 is octal 100644; the Unix mode sits in the upper 16 bits of the external attributes.
constexpr std::uint32_t kExternalAttrs = 0x81A4u << 16;  // regular file, rw-r--r--
constexpr int kDeflateLevel = 6;

// Plain ASCII names need no flag. One byte from 0x80 up sets it; whether the bytes form valid
// UTF-8 is not checked here.
bool needs_utf8_flag(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

IoError oom() { return IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"); }

}  // namespace

// zlib state exists only once deflateInit2 has succeeded, which is what ready_ records.
Deflater::~Deflater() {
  if (ready_) deflateEnd(&zs_);
}

// The first call sets up the stream and later calls reset it, keeping level and window. A failed
// init leaves ready_ false, so the next call tries again; a call that failed midway is wiped by
// the next reset.
std::expected<DeflatedEntry, OpcError> Deflater::deflate_entry(std::string_view data) {
  if (!ready_) {
    // Negative window bits ask for raw deflate without zlib header or trailer, as ZIP keeps the
    // checksum in its own headers.
    if (deflateInit2(&zs_, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return std::unexpected(OpcError::io(oom()));
    }
    ready_ = true;
  } else {
    deflateReset(&zs_);
  }
  DeflatedEntry entry;
  entry.uncompressed = data.size();
  entry.bound = deflateBound(&zs_, static_cast<uLong>(data.size()));
  std::string& out = entry.data;
  // Room for the bound lets one call finish the stream; only inputs past
  // what one call can take go the streaming way.
  if (data.size() < (1u << 30) && entry.bound < (1u << 30)) {
    int rc = Z_OK;
    try {
      // The kept room is written over, never zero-filled, and pages touched
      // once stay with it for the next entry. What it held is not wanted.
      if (room_.size() < entry.bound) room_.clear();
      // The size never shrinks below what an earlier entry reached. Clearing first when it must
      // grow spares copying old bytes into the new buffer.
      room_.resize_and_overwrite(std::max<std::size_t>(room_.size(), entry.bound),
                                 [&](char* p, std::size_t n) noexcept {
                                   zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
                                   zs_.avail_in = static_cast<uInt>(data.size());
                                   zs_.next_out = reinterpret_cast<Bytef*>(p);
                                   // Only this entry's bound is offered, though the room may be
                                   // larger, because the output length is worked out from the
                                   // bound below.
                                   zs_.avail_out = static_cast<uInt>(entry.bound);
                                   rc = deflate(&zs_, Z_FINISH);
                                   // The callback must not throw, so the result leaves through rc.
                                   // Returning n keeps the whole room as the string's size, not
                                   // just the bytes written.
                                   return n;
                                 });
      if (rc != Z_STREAM_END) {
        return std::unexpected(OpcError::io(IoError::make(IoError::Kind::kOther, "deflate failed")));
      }
      // Bound minus unused room is the output length: a bound of 1000 with 940 left over gives 60
      // bytes.
      out.assign(room_.data(), entry.bound - zs_.avail_out);
    } catch (const std::bad_alloc&) {
      return std::unexpected(OpcError::io(oom()));
    }
    entry.crc = crc32_update(0, data);
    return entry;
  }
  try {
    out.reserve(entry.bound);
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  std::uint32_t crc = 0;
  std::size_t left = data.size();
  int rc = Z_OK;
  do {
    // avail_in is narrower than size_t, so input goes in pieces of at most 1 GiB. 2.5 GiB is fed
    // as 1, 1 and 0.5 GiB.
    const uInt feed = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + (data.size() - left)));
    zs_.avail_in = feed;
    left -= feed;
    // left is already reduced by this piece, so zero marks the last one, and only that may end the
    // stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      const std::size_t before = out.size();
      // Half the unread input, but at least 64 KiB, so the drain at the end still has room when no
      // input is left.
      const std::size_t room = std::max<std::size_t>(64 * 1024, zs_.avail_in / 2);
      try {
        out.resize(before + room);
      } catch (const std::bad_alloc&) {
        return std::unexpected(OpcError::io(oom()));
      }
      zs_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
      zs_.avail_out = static_cast<uInt>(room);
      rc = deflate(&zs_, flush);
      // Trims the string to what deflate produced, so the next round appends directly after it.
      out.resize(before + (room - zs_.avail_out));
      if (rc == Z_STREAM_ERROR) {
        return std::unexpected(OpcError::io(IoError::make(IoError::Kind::kOther, "deflate failed")));
      }
    } while (zs_.avail_in != 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    // The piece starts at size - left - feed: for the second of 2.5 GiB, 2.5 - 0.5 - 1 = 1 GiB.
    crc = crc32_update(crc, data.substr(data.size() - left - feed, feed));
  } while (left != 0);
  entry.crc = crc;
  return entry;
}

ZipWriter::ZipWriter(ZipFieldBounds bounds) : bounds_(bounds) {}

ZipWriter::~ZipWriter() = default;

std::expected<void, OpcError> ZipWriter::add(std::string_view name, std::string_view data) {
  // An overlong name is refused by add_deflated before it looks at the entry, so an empty one will
  // do and no compression is wasted.
  if (name.size() > kMaxEntryNameBytes) return add_deflated(name, DeflatedEntry{});
  return add_deflated(name, deflater_.deflate_entry(data));
}

std::expected<void, OpcError> ZipWriter::add_deflated(std::string_view name,
                                                      std::expected<DeflatedEntry, OpcError> entry) {
  if (name.size() > kMaxEntryNameBytes) {
    return std::unexpected(OpcError::zip(ZipError::invalid(
        "ZipLocalBlock + filename + extra fields must be less than 64KiB when combined")));
  }
  if (!entry) return std::unexpected(std::move(entry.error()));
  return append_entry(name, kMethodDeflate, std::move(*entry));
}

std::expected<void, OpcError> ZipWriter::add_stored(std::string_view name, std::string_view data) {
  if (name.size() > kMaxEntryNameBytes) {
    return std::unexpected(OpcError::zip(ZipError::invalid(
        "ZipLocalBlock + filename + extra fields must be less than 64KiB when combined")));
  }
  DeflatedEntry entry;
  try {
    entry.data.assign(data);
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  entry.crc = crc32_update(0, data);
  entry.uncompressed = data.size();
  // Nothing is compressed, so the bound is the size itself and the ZIP64 choice rests on that
  // alone.
  entry.bound = data.size();
  return append_entry(name, kMethodStored, std::move(entry));
}

std::expected<void, OpcError> ZipWriter::append_entry(std::string_view name, std::uint16_t method,
                                                      DeflatedEntry stored) {
  auto entry = &stored;
  // Taken before anything is written, since the central directory must point at the local header.
  const std::uint64_t offset = out_.size();
  const std::uint64_t compressed = entry->data.size();
  const std::uint64_t size = entry->uncompressed;
  // Whether the sizes may need ZIP64 was known before compressing (the
  // streaming form must reserve the local header's extra field up front),
  // so the same test is kept for the same bytes.
  const bool zip64_sizes = size >= bounds_.max32 || entry->bound >= bounds_.max32;
  const std::uint16_t flags = needs_utf8_flag(name) ? kFlagUtf8Name : 0;

  try {
    // Covers the header, name, largest extra field and data, so the appends below do not
    // reallocate out_.
    out_.reserve(out_.size() + kLocalHeaderSize + name.size() + 20 + compressed);
    put32(out_, kLocalHeaderSig);
    put16(out_, zip64_sizes ? kVersionZip64 : kVersion);
    put16(out_, flags);
    put16(out_, method);
    put16(out_, kDosTime);
    put16(out_, kDosDate);
    put32(out_, entry->crc);
    put32(out_, zip64_sizes ? 0xFFFFFFFF : static_cast<std::uint32_t>(compressed));
    put32(out_, zip64_sizes ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
    put16(out_, static_cast<std::uint16_t>(name.size()));
    put16(out_, zip64_sizes ? 20 : 0);
    out_.append(name);
    // The local ZIP64 field carries both sizes, uncompressed first: 4 bytes of id and length plus
    // 16 of data make the 20 declared above.
    if (zip64_sizes) {
      put16(out_, kZip64ExtraId);
      put16(out_, 16);
      put64(out_, size);
      put64(out_, compressed);
    }
    out_.append(entry->data);
    entry->data = std::string();
    central_.push_back({std::string(name), entry->crc, compressed, size, offset, method});
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  return {};
}

void ZipWriter::reserve(std::uint64_t bytes) {
  // Subtracting keeps the test from wrapping for huge values, which adding bytes to the size could
  // do.
  if (bytes > out_.max_size() - out_.size()) return;  // growth reports the failure
  try {
    out_.reserve(out_.size() + bytes);
  } catch (const std::bad_alloc&) {
    // Appending grows the buffer as it goes instead.
  }
}

std::expected<std::string, OpcError> ZipWriter::finish() {
  const std::uint64_t cd_offset = out_.size();
  try {
    for (const Central& c : central_) {
      const bool big_u = c.uncompressed >= bounds_.max32;
      const bool big_c = c.compressed >= bounds_.max32;
      const bool big_o = c.offset >= bounds_.max32;
      const std::uint16_t extra_len =
          static_cast<std::uint16_t>((big_u || big_c || big_o) ? 4 + 8 * (big_u + big_c + big_o) : 0);
      put32(out_, kCentralHeaderSig);
      put16(out_, kVersion);  // made by: 2.0, host 0
      put16(out_, extra_len ? kVersionZip64 : kVersion);
      put16(out_, needs_utf8_flag(c.name) ? kFlagUtf8Name : 0);
      put16(out_, c.method);
      put16(out_, kDosTime);
      put16(out_, kDosDate);
      put32(out_, c.crc);
      put32(out_, big_c ? 0xFFFFFFFF : static_cast<std::uint32_t>(c.compressed));
      put32(out_, big_u ? 0xFFFFFFFF : static_cast<std::uint32_t>(c.uncompressed));
      put16(out_, static_cast<std::uint16_t>(c.name.size()));
      put16(out_, extra_len);
      put16(out_, 0);  // comment
      put16(out_, 0);  // disk
      put16(out_, 0);  // internal attributes
      put32(out_, kExternalAttrs);
      put32(out_, big_o ? 0xFFFFFFFF : static_cast<std::uint32_t>(c.offset));
      out_.append(c.name);
      if (extra_len) {
        put16(out_, kZip64ExtraId);
        put16(out_, static_cast<std::uint16_t>(extra_len - 4));
        // Readers match these values to the all-ones fields by order alone, so uncompressed,
        // compressed, offset must stay in this sequence.
        if (big_u) put64(out_, c.uncompressed);
        if (big_c) put64(out_, c.compressed);
        if (big_o) put64(out_, c.offset);
      }
    }
    // Measured before any end record is appended, or their bytes would count as directory.
    const std::uint64_t cd_size = out_.size() - cd_offset;
    const std::uint64_t count = central_.size();
    // An all-ones field means "see the ZIP64 record" to readers, so a count
    // of exactly 65,535 needs the ZIP64 records as well.
    const bool zip64 = count >= bounds_.max16 || cd_size >= bounds_.max32 ||
                       cd_offset >= bounds_.max32;
    if (zip64) {
      const std::uint64_t z64_at = out_.size();
      put32(out_, kZip64EndSig);
      // The size field leaves out the signature and itself, 4 + 8 bytes.
      put64(out_, kZip64EndSize - 12);
      put16(out_, kVersionZip64);
      put16(out_, kVersionZip64);
      put32(out_, 0);  // this disk
      put32(out_, 0);  // disk of the central directory
      put64(out_, count);
      put64(out_, count);
      put64(out_, cd_size);
      put64(out_, cd_offset);
      put32(out_, kZip64LocatorSig);
      put32(out_, 0);
      // The locator holds the position of the ZIP64 end record, which is why it was saved before
      // writing that record.
      put64(out_, z64_at);
      put32(out_, 1);  // total disks
    }
    // Only a value at its limit becomes all ones; others stay real even in a ZIP64 archive. 70,000
    // entries give 0xFFFF here, while a small directory size is still written as it is.
    const auto clamp16 = [&](std::uint64_t v) {
      return static_cast<std::uint16_t>(zip64 && v >= bounds_.max16 ? 0xFFFF : v);
    };
    const auto clamp32 = [&](std::uint64_t v) {
      return static_cast<std::uint32_t>(zip64 && v >= bounds_.max32 ? 0xFFFFFFFF : v);
    };
    put32(out_, kEndSig);
    put16(out_, 0);
    put16(out_, 0);
    put16(out_, clamp16(count));
    put16(out_, clamp16(count));
    put32(out_, clamp32(cd_size));
    put32(out_, clamp32(cd_offset));
    put16(out_, 0);  // comment
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  central_.clear();
  // out_ is a member, so without the move the whole archive would be copied.
  return std::move(out_);
}

}  // namespace quarn::opc
