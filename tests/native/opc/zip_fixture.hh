// Hand-built ZIP archives for tests: every header field can be set wrong on
// purpose (sizes, CRC, flags, method, disk numbers), which no real writer
// would do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace quarn::opc::testing {

// The CRC and the uncompressed size come from data even when raw supplies the stored bytes, so a
// damaged stream can sit under otherwise right headers. An optional left empty means the value is
// worked out in build_zip.
struct FixtureEntry {
  FixtureEntry(std::string n, std::string d, std::uint16_t m = 8, std::uint16_t f = 0,
               std::optional<std::uint64_t> size = std::nullopt,
               std::optional<std::uint32_t> c = std::nullopt,
               std::optional<std::string> r = std::nullopt)
      : name(std::move(n)), data(std::move(d)), method(m), flags(f), declared_size(size), crc(c),
        raw(std::move(r)) {}
  std::string name;
  std::string data;
  std::uint16_t method = 8;  // 0 stored, 8 deflate
  std::uint16_t flags = 0;
  // Cut to 32 bits when written, as the fixture makes no ZIP64 fields.
  std::optional<std::uint64_t> declared_size;  // default: data.size()
  std::optional<std::uint32_t> crc;            // default: the right CRC
  // Wins over method. An empty string that is present means zero compressed bytes, which differs
  // from nullopt.
  std::optional<std::string> raw;              // compressed bytes as stored
};

struct FixtureOptions {
  // The offsets in the archive do not count these bytes.
  std::string prefix;    // bytes before the archive
  std::string comment;   // archive comment
  std::string trailing;  // bytes after the end record
  std::uint16_t disk = 0;
};

// Little-endian, as ZIP wants; bits above the low 16 are dropped, so 0x12345 gives the bytes 45
// 23.
inline void put16(std::string& o, std::uint32_t v) {
  o.push_back(char(v & 0xFF));
  o.push_back(char((v >> 8) & 0xFF));
}
inline void put32(std::string& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

inline std::string deflate_raw(const std::string& data, int level = 6) {
  z_stream zs{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, which is
  // the form ZIP entries hold.
  deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is an upper limit on the output, so the single Z_FINISH call below has room for
  // the whole stream.
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

inline std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string build_zip(const std::vector<FixtureEntry>& entries, const FixtureOptions& opt = {}) {
  std::string out = opt.prefix;
  std::string central;
  for (const FixtureEntry& e : entries) {
    const std::string stored = e.raw ? *e.raw : (e.method == 8 ? deflate_raw(e.data) : e.data);
    const std::uint32_t crc = e.crc ? *e.crc : crc_of(e.data);
    const auto usize = static_cast<std::uint32_t>(e.declared_size ? *e.declared_size : e.data.size());
    // Taken before the local header is appended, so it points at that header. After a 1000-byte
    // prefix the first entry still gets offset 0.
    const auto offset = static_cast<std::uint32_t>(out.size() - opt.prefix.size());
    // Writes both header kinds, since they share their middle fields in the same order. The
    // central one adds the version made by in front, and the comment length, disk, attributes and
    // local offset behind.
    auto header = [&](std::string& o, bool central_record) {
      put32(o, central_record ? 0x02014b50 : 0x04034b50);
      if (central_record) put16(o, 20);
      put16(o, 20);
      put16(o, e.flags);
      put16(o, e.method);
      put16(o, 0);
      put16(o, 0x21);
      put32(o, crc);
      put32(o, static_cast<std::uint32_t>(stored.size()));
      put32(o, usize);
      put16(o, static_cast<std::uint32_t>(e.name.size()));
      put16(o, 0);
      if (central_record) {
        put16(o, 0);
        put16(o, 0);
        put16(o, 0);
        put32(o, 0);
        put32(o, offset);
      }
      o += e.name;
    };
    header(out, false);
    out += stored;
    header(central, true);
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size() - opt.prefix.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, opt.disk);
  put16(out, opt.disk);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, static_cast<std::uint32_t>(opt.comment.size()));
  out += opt.comment;
  // Not counted in the comment length, so with trailing bytes the end record no longer ends the
  // data.
  out += opt.trailing;
  return out;
}

}  // namespace quarn::opc::testing
