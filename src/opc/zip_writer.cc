#include "opc/zip_writer.hh"

#include <algorithm>
#include <new>

#include "opc/zip_format.hh"

namespace quarn::opc {
namespace {

using namespace zipfmt;

constexpr std::uint16_t kVersion = 20;          // deflate
constexpr std::uint16_t kVersionZip64 = 45;     // ZIP64 records
constexpr std::uint16_t kDosTime = 0x0000;      // 00:00:00
constexpr std::uint16_t kDosDate = 0x0021;      // 1980-01-01
constexpr std::uint32_t kExternalAttrs = 0x81A4u << 16;  // regular file, rw-r--r--
constexpr int kDeflateLevel = 6;

bool needs_utf8_flag(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

IoError oom() { return IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"); }

}  // namespace

ZipWriter::ZipWriter(ZipFieldBounds bounds) : bounds_(bounds) {}

ZipWriter::~ZipWriter() {
  if (zs_ready_) deflateEnd(&zs_);
}

std::expected<void, OpcError> ZipWriter::add(std::string_view name, std::string_view data) {
  if (name.size() > kMaxEntryNameBytes) {
    return std::unexpected(OpcError::zip(ZipError::invalid(
        "ZipLocalBlock + filename + extra fields must be less than 64KiB when combined")));
  }
  // One stream for the whole archive: resetting is far cheaper than a fresh
  // init per entry, and packages hold many small parts.
  if (!zs_ready_) {
    if (deflateInit2(&zs_, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return std::unexpected(OpcError::io(oom()));
    }
    zs_ready_ = true;
  } else {
    deflateReset(&zs_);
  }
  const std::uint64_t offset = out_.size();
  const std::uint64_t bound = deflateBound(&zs_, static_cast<uLong>(data.size()));
  // Whether the sizes may need ZIP64 is known before compressing: the local
  // header's extra field must be reserved up front.
  const bool zip64_sizes = data.size() >= bounds_.max32 || bound >= bounds_.max32;
  const std::uint16_t flags = needs_utf8_flag(name) ? kFlagUtf8Name : 0;

  try {
    out_.reserve(out_.size() + kLocalHeaderSize + name.size() + 20 + bound);
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  put32(out_, kLocalHeaderSig);
  put16(out_, zip64_sizes ? kVersionZip64 : kVersion);
  put16(out_, flags);
  put16(out_, kMethodDeflate);
  put16(out_, kDosTime);
  put16(out_, kDosDate);
  const std::size_t crc_at = out_.size();
  put32(out_, 0);  // crc, sizes: filled in below
  put32(out_, 0);
  put32(out_, 0);
  put16(out_, static_cast<std::uint16_t>(name.size()));
  put16(out_, zip64_sizes ? 20 : 0);
  out_.append(name);
  std::size_t zip64_at = 0;
  if (zip64_sizes) {
    put16(out_, kZip64ExtraId);
    put16(out_, 16);
    zip64_at = out_.size();
    put64(out_, 0);
    put64(out_, 0);
  }

  std::uint32_t crc = 0;
  const std::size_t data_at = out_.size();
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  int rc = Z_OK;
  do {
    const uInt feed = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + (data.size() - left)));
    zs_.avail_in = feed;
    left -= feed;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      const std::size_t before = out_.size();
      const std::size_t room = std::max<std::size_t>(64 * 1024, zs_.avail_in / 2);
      try {
        out_.resize(before + room);
      } catch (const std::bad_alloc&) {
        return std::unexpected(OpcError::io(oom()));
      }
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data() + before);
      zs_.avail_out = static_cast<uInt>(room);
      rc = deflate(&zs_, flush);
      out_.resize(before + (room - zs_.avail_out));
      if (rc == Z_STREAM_ERROR) {
        return std::unexpected(OpcError::io(IoError::make(IoError::Kind::kOther, "deflate failed")));
      }
    } while (zs_.avail_in != 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    crc = static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(data.data() + (data.size() - left - feed)), feed));
  } while (left != 0);

  const std::uint64_t compressed = out_.size() - data_at;
  poke32(out_, crc_at, crc);
  if (zip64_sizes) {
    poke32(out_, crc_at + 4, 0xFFFFFFFF);
    poke32(out_, crc_at + 8, 0xFFFFFFFF);
    for (int i = 0; i < 8; ++i) {
      out_[zip64_at + i] = static_cast<char>((data.size() >> (8 * i)) & 0xFF);
      out_[zip64_at + 8 + i] = static_cast<char>((compressed >> (8 * i)) & 0xFF);
    }
  } else {
    poke32(out_, crc_at + 4, static_cast<std::uint32_t>(compressed));
    poke32(out_, crc_at + 8, static_cast<std::uint32_t>(data.size()));
  }
  try {
    central_.push_back({std::string(name), crc, compressed, data.size(), offset});
  } catch (const std::bad_alloc&) {
    return std::unexpected(OpcError::io(oom()));
  }
  return {};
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
      put16(out_, kMethodDeflate);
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
        if (big_u) put64(out_, c.uncompressed);
        if (big_c) put64(out_, c.compressed);
        if (big_o) put64(out_, c.offset);
      }
    }
    const std::uint64_t cd_size = out_.size() - cd_offset;
    const std::uint64_t count = central_.size();
    // An all-ones field means "see the ZIP64 record" to readers, so a count
    // of exactly 65,535 needs the ZIP64 records as well.
    const bool zip64 = count >= bounds_.max16 || cd_size >= bounds_.max32 ||
                       cd_offset >= bounds_.max32;
    if (zip64) {
      const std::uint64_t z64_at = out_.size();
      put32(out_, kZip64EndSig);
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
      put64(out_, z64_at);
      put32(out_, 1);  // total disks
    }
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
  return std::move(out_);
}

}  // namespace quarn::opc
