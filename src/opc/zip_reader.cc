#include "opc/zip_reader.hh"

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>

#include <libdeflate.h>
#include <zlib.h>

#include "opc/crc32.hh"
#include "opc/limits.hh"
#include "opc/zip_format.hh"

namespace quarn::opc {
namespace {

using namespace zipfmt;

// Bytes of a range of the source: a view when the source is in memory, else
// a copy read into `buf`.
std::expected<std::string_view, ZipError> fetch(const ByteSource& src, std::uint64_t offset,
                                                std::uint64_t len, std::string& buf) {
  if (offset > src.size() || len > src.size() - offset) {
    return std::unexpected(ZipError::invalid("record lies outside the archive"));
  }
  if (auto mem = src.memory()) return mem->substr(offset, len);
  try {
    buf.resize(len);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ZipError{ZipError::Kind::kIo, "memory allocation failed"});
  }
  if (auto r = src.read_at(offset, buf); !r) {
    return std::unexpected(ZipError{ZipError::Kind::kIo, r.error().text()});
  }
  return std::string_view(buf);
}

bool add_overflows(std::uint64_t a, std::uint64_t b) { return a > kUnchecked - b; }

struct EndRecord {
  std::uint64_t position = 0;  // of the classic end record
  std::uint64_t entries = 0;
  std::uint64_t cd_size = 0;
  std::uint64_t cd_offset = 0;
  std::uint64_t cd_end = 0;  // where the central directory must end
};

// Overwrites the fields of `e` that hold all-ones from a ZIP64 extra field;
// the extra lists only those fields, in this order.
bool apply_zip64_extra(std::string_view extra, ZipEntry& e, std::uint32_t& disk_start) {
  std::size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra.data() + pos);
    const std::uint16_t len = le16(extra.data() + pos + 2);
    if (pos + 4 + len > extra.size()) return false;
    if (id == kZip64ExtraId) {
      const char* p = extra.data() + pos + 4;
      std::size_t left = len;
      auto take = [&](std::uint64_t& field) {
        if (left < 8) return false;
        field = le64(p);
        p += 8;
        left -= 8;
        return true;
      };
      if (e.uncompressed_size == kZip32Max && !take(e.uncompressed_size)) return false;
      if (e.compressed_size == kZip32Max && !take(e.compressed_size)) return false;
      if (e.local_header_offset == kZip32Max && !take(e.local_header_offset)) return false;
      if (disk_start == kZip16Max) {
        if (left < 4) return false;
        disk_start = le32(p);
      }
      return true;
    }
    pos += 4 + len;
  }
  return true;
}

// A password-protected package and a deck in the binary format are OLE
// compound files, not ZIP archives: the refusal says what the file is and
// what to do, rather than that a ZIP archive is broken.
ZipError end_record_missing(const ByteSource& src) {
  static constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::string buf;
  if (src.size() >= kCompoundFileSignature.size()) {
    auto head = fetch(src, 0, kCompoundFileSignature.size(), buf);
    if (head && *head == kCompoundFileSignature) {
      return ZipError::unsupported(
          "the file is an OLE compound file, such as a password-protected presentation or one in the "
          "binary .ppt format; save it without a password in the .pptx format");
    }
  }
  return ZipError::invalid("end of central directory not found");
}

std::expected<EndRecord, ZipError> find_end_record(const ByteSource& src) {
  const std::uint64_t size = src.size();
  if (size < kEndSize) return std::unexpected(end_record_missing(src));
  const std::uint64_t window_len = std::min<std::uint64_t>(size, kEndSearchWindow);
  const std::uint64_t window_start = size - window_len;
  std::string buf;
  auto window = fetch(src, window_start, window_len, buf);
  if (!window) return std::unexpected(window.error());
  const std::string_view w = *window;

  // Prefer a record that ends the data exactly; accept trailing bytes after
  // one otherwise, as other readers do.
  std::uint64_t found = kUnchecked;
  for (int pass = 0; pass < 2 && found == kUnchecked; ++pass) {
    for (std::size_t i = w.size() - kEndSize + 1; i-- > 0;) {
      if (le32(w.data() + i) != kEndSig) continue;
      const std::uint64_t end = window_start + i + kEndSize + le16(w.data() + i + 20);
      if (pass == 0 ? end == size : end <= size) {
        found = i;
        break;
      }
    }
  }
  if (found == kUnchecked) return std::unexpected(end_record_missing(src));
  const char* r = w.data() + found;
  EndRecord rec;
  rec.position = window_start + found;
  std::uint32_t disk = le16(r + 4);
  std::uint32_t cd_disk = le16(r + 6);
  std::uint64_t disk_entries = le16(r + 8);
  rec.entries = le16(r + 10);
  rec.cd_size = le32(r + 12);
  rec.cd_offset = le32(r + 16);
  rec.cd_end = rec.position;

  // A ZIP64 locator right before the end record leads to the ZIP64 end record.
  if (rec.position >= kZip64LocatorSize) {
    char loc[kZip64LocatorSize];
    if (auto ok = src.read_at(rec.position - kZip64LocatorSize, loc); !ok) {
      return std::unexpected(ZipError{ZipError::Kind::kIo, ok.error().text()});
    }
    if (le32(loc) == kZip64LocatorSig) {
      if (le32(loc + 4) != 0 || le32(loc + 16) > 1) {
        return std::unexpected(ZipError::unsupported("multi-disk archives are not supported"));
      }
      // The record normally ends at the locator; the locator's offset is
      // tried first, then that position (data may precede the archive).
      const std::uint64_t declared = le64(loc + 8);
      const std::uint64_t locator_pos = rec.position - kZip64LocatorSize;
      std::uint64_t z64_pos = kUnchecked;
      char z[kZip64EndSize];
      for (std::uint64_t cand : {declared, locator_pos >= kZip64EndSize ? locator_pos - kZip64EndSize
                                                                       : kUnchecked}) {
        if (cand == kUnchecked || add_overflows(cand, kZip64EndSize) ||
            cand + kZip64EndSize > locator_pos) {
          continue;
        }
        if (auto ok = src.read_at(cand, z); !ok) continue;
        if (le32(z) == kZip64EndSig) {
          z64_pos = cand;
          break;
        }
      }
      if (z64_pos == kUnchecked) {
        return std::unexpected(ZipError::invalid("ZIP64 end of central directory record not found"));
      }
      disk = le32(z + 16);
      cd_disk = le32(z + 20);
      disk_entries = le64(z + 24);
      rec.entries = le64(z + 32);
      rec.cd_size = le64(z + 40);
      rec.cd_offset = le64(z + 48);
      rec.cd_end = z64_pos;
    }
  }
  if (disk != 0 || cd_disk != 0 || disk_entries != rec.entries) {
    return std::unexpected(ZipError::unsupported("multi-disk archives are not supported"));
  }
  if (rec.cd_size > rec.cd_end) {
    return std::unexpected(ZipError::invalid("central directory size is larger than the archive"));
  }
  return rec;
}

ZipError io_as_zip(const IoError& e) { return ZipError{ZipError::Kind::kIo, e.text()}; }

IoError data_error(const char* text) { return IoError::make(IoError::Kind::kInvalidData, text); }

// Inflates the whole entry into the empty `out`, whose capacity already
// holds its declared size, in one call. Only the whole declared size with a
// matching checksum counts: on any other outcome (an overrun, short or
// corrupt data, a wrong checksum, a failed read) this gives false with `out`
// empty again, and the entry is read again by the stream, which reports it
// as it always has. A file-backed
// entry is read whole into `scratch` first, unless it claims far more
// compressed bytes than deflate ever needs for its size.
bool inflate_whole(const ByteSource& source, const std::optional<std::string_view>& mem,
                   const ZipEntry& e, std::uint64_t data_offset, libdeflate_decompressor* whole,
                   std::string& scratch, std::string& out) {
  if (whole == nullptr) return false;
  const std::uint64_t declared = e.uncompressed_size;
  std::string_view in;
  if (mem) {
    in = mem->substr(data_offset, e.compressed_size);
  } else {
    if (e.compressed_size > declared + declared / 8 + 1024) return false;
    try {
      scratch.resize(e.compressed_size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!source.read_at(data_offset, scratch)) return false;
    in = scratch;
  }
  bool taken = false;
  // Within the room reserved: no allocation, no zero fill.
  out.resize_and_overwrite(declared, [&](char* p, std::size_t n) noexcept {
    std::size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress_ex(whole, in.data(), in.size(), p, n, nullptr, &produced);
    taken = rc == LIBDEFLATE_SUCCESS && produced == n;
    return taken ? n : 0;
  });
  if (taken && crc32_update(0, out) == e.crc32) return true;
  out.clear();
  return false;
}

}  // namespace

std::expected<ZipReader, ZipError> ZipReader::open(const ByteSource& source, ZipListing listing) {
  auto end = find_end_record(source);
  if (!end) return std::unexpected(end.error());
  const std::uint64_t cd_start = end->cd_end - end->cd_size;
  // Data before the archive (a self-extractor stub) shifts every offset.
  if (cd_start < end->cd_offset) {
    return std::unexpected(ZipError::invalid("central directory offset out of range"));
  }
  const std::uint64_t shift = cd_start - end->cd_offset;
  // Data before the archive that is itself a ZIP entry means the end record
  // found belongs to an archive stored inside a cut-short one: reading that
  // inner archive would pass off one embedded file as the whole package.
  if (shift > 0) {
    char head[4];
    char inner[4];
    if (auto ok = source.read_at(0, head); ok && le32(head) == kLocalHeaderSig) {
      if (auto at = source.read_at(shift, inner); at && le32(inner) == kLocalHeaderSig) {
        return std::unexpected(end_record_missing(source));
      }
    }
  }
  if (end->entries > end->cd_size / kCentralHeaderSize) {
    return std::unexpected(ZipError::invalid("entry count does not fit the central directory"));
  }
  std::string buf;
  auto cd = fetch(source, cd_start, end->cd_size, buf);
  if (!cd) return std::unexpected(cd.error());

  ZipReader reader(source);
  reader.entries_.reserve(end->entries);
  std::unordered_map<std::string_view, std::size_t> by_name;
  by_name.reserve(end->entries);
  std::size_t pos = 0;
  const std::string_view dir = *cd;
  for (std::uint64_t i = 0; i < end->entries; ++i) {
    if (dir.size() - pos < kCentralHeaderSize || le32(dir.data() + pos) != kCentralHeaderSig) {
      return std::unexpected(ZipError::invalid("invalid central directory header"));
    }
    const char* h = dir.data() + pos;
    const std::size_t name_len = le16(h + 28);
    const std::size_t extra_len = le16(h + 30);
    const std::size_t comment_len = le16(h + 32);
    const std::size_t total = kCentralHeaderSize + name_len + extra_len + comment_len;
    if (dir.size() - pos < total) {
      return std::unexpected(ZipError::invalid("central directory header runs past its end"));
    }
    ZipEntry e;
    e.version_made_by = le16(h + 4);
    e.external_attributes = le32(h + 38);
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.crc32 = le32(h + 16);
    e.compressed_size = le32(h + 20);
    e.uncompressed_size = le32(h + 24);
    std::uint32_t disk_start = le16(h + 34);
    e.local_header_offset = le32(h + 42);
    const std::string_view name(h + kCentralHeaderSize, name_len);
    const std::string_view extra(h + kCentralHeaderSize + name_len, extra_len);
    if (!apply_zip64_extra(extra, e, disk_start)) {
      return std::unexpected(ZipError::invalid("invalid ZIP64 extra field"));
    }
    if (disk_start != 0) {
      return std::unexpected(ZipError::unsupported("multi-disk archives are not supported"));
    }
    if (add_overflows(e.local_header_offset, shift)) {
      return std::unexpected(ZipError::invalid("local header offset out of range"));
    }
    e.local_header_offset += shift;
    e.name.assign(name);
    pos += total;
    if (listing == ZipListing::kKeepDuplicates) {
      reader.entries_.push_back(std::move(e));
      continue;
    }
    auto [it, fresh] = by_name.try_emplace(name, reader.entries_.size());
    if (fresh) {
      reader.entries_.push_back(std::move(e));
    } else {
      reader.entries_[it->second] = std::move(e);
    }
  }
  // by_name's keys view `dir`, which dies here; the map goes with it.
  return reader;
}

std::expected<std::uint64_t, ZipError> ZipReader::locate(std::size_t index) const {
  const ZipEntry& e = entries_[index];
  char h[kLocalHeaderSize];
  if (add_overflows(e.local_header_offset, kLocalHeaderSize) ||
      e.local_header_offset + kLocalHeaderSize > source_->size()) {
    return std::unexpected(ZipError::invalid("local file header lies outside the archive"));
  }
  if (auto ok = source_->read_at(e.local_header_offset, h); !ok) {
    return std::unexpected(io_as_zip(ok.error()));
  }
  if (le32(h) != kLocalHeaderSig) return std::unexpected(ZipError::invalid("Invalid local file header"));
  const std::uint16_t local_flags = le16(h + 6);
  if (((e.flags | local_flags) & (kFlagEncrypted | kFlagStrongEncryption)) != 0) {
    return std::unexpected(ZipError::unsupported("Password required to decrypt file"));
  }
  if (e.method != kMethodStored && e.method != kMethodDeflate) {
    return std::unexpected(
        ZipError{ZipError::Kind::kUnsupportedCompression, std::to_string(e.method)});
  }
  const std::uint64_t data = e.local_header_offset + kLocalHeaderSize + le16(h + 26) + le16(h + 28);
  if (data > source_->size() || e.compressed_size > source_->size() - data) {
    return std::unexpected(ZipError::invalid("entry data lies outside the archive"));
  }
  return data;
}

Inflater::~Inflater() {
  if (ready_) inflateEnd(&zs_);
  if (whole_ != nullptr) libdeflate_free_decompressor(whole_);
}

libdeflate_decompressor* Inflater::whole() {
  if (whole_ == nullptr) whole_ = libdeflate_alloc_decompressor();
  return whole_;
}

z_stream* Inflater::fresh() {
  if (!ready_) {
    zs_ = z_stream{};
    if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) return nullptr;
    ready_ = true;
  } else if (inflateReset(&zs_) != Z_OK) {
    return nullptr;
  }
  // A reset keeps the last entry's buffers: nothing of them may be read.
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  zs_.next_out = nullptr;
  zs_.avail_out = 0;
  return &zs_;
}

std::expected<std::string, IoError> ZipReader::read(std::size_t index, std::uint64_t data_offset,
                                                    std::uint64_t max_out) const {
  Inflater inflater;
  return read(index, data_offset, max_out, inflater);
}

std::expected<std::string, IoError> ZipReader::read(std::size_t index, std::uint64_t data_offset,
                                                    std::uint64_t max_out, Inflater& inflater) const {
  const ZipEntry& e = entries_[index];
  const std::uint64_t declared = e.uncompressed_size;
  // Inflate cannot expand more than about 1032:1, so a lying declared size
  // does not make us reserve memory the data cannot fill.
  const std::uint64_t ceiling = e.method == kMethodStored
                                    ? e.compressed_size
                                    : (e.compressed_size > kUnchecked / 1032 ? kUnchecked
                                                                             : e.compressed_size * 1032 + 64);
  // The inflate loop below asks for room up to one byte past the declared
  // size (so an overrun shows): reserving that byte too keeps an honest
  // entry in its first allocation, with no regrowth and no copy.
  const std::uint64_t room_wanted = declared == kUnchecked ? declared : declared + 1;
  const std::uint64_t reserve = std::min({room_wanted, ceiling, max_out, std::uint64_t{1} << 30});
  std::string out;
  try {
    out.reserve(reserve);
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"));
  }

  const auto mem = source_->memory();
  std::string chunk;
  constexpr std::size_t kChunk = 256 * 1024;
  // Gives the next piece of compressed input at `consumed`.
  auto input = [&](std::uint64_t consumed) -> std::expected<std::string_view, IoError> {
    const std::uint64_t left = e.compressed_size - consumed;
    if (mem) return mem->substr(data_offset + consumed, left);
    chunk.resize(std::min<std::uint64_t>(left, kChunk));
    if (auto ok = source_->read_at(data_offset + consumed, chunk); !ok) {
      return std::unexpected(ok.error());
    }
    return std::string_view(chunk);
  };
  const auto too_large = [] { return data_error("File is larger than its declared uncompressed size"); };

  // An entry whose declared size fits the room reserved (so lies below
  // max_out and the inflate ceiling) is first inflated in one call, two to
  // three times as fast as the stream below.
  if (e.method == kMethodDeflate && e.compressed_size > 0 && declared < reserve &&
      inflate_whole(*source_, mem, e, data_offset, inflater.whole(), chunk, out)) {
    return out;
  }

  bool complete = false;
  std::optional<std::uint32_t> summed;  // the CRC-32 when taken along the way
  if (e.method == kMethodDeflate && e.compressed_size == 0) {
    // Some writers store an empty file as "deflated" with no data at all.
    complete = true;
  } else if (e.method == kMethodStored) {
    std::uint64_t consumed = 0;
    while (consumed < e.compressed_size && out.size() < max_out) {
      auto piece = input(consumed);
      if (!piece) return std::unexpected(piece.error());
      std::string_view p = *piece;
      p = p.substr(0, std::min<std::uint64_t>(p.size(), max_out - out.size()));
      if (out.size() + p.size() > declared) {
        return std::unexpected(too_large());
      }
      try {
        out.append(p);
      } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"));
      }
      consumed += p.size();
    }
    complete = consumed == e.compressed_size;
  } else {
    z_stream* stream = inflater.fresh();
    if (stream == nullptr) {
      return std::unexpected(IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"));
    }
    z_stream& zs = *stream;
    std::uint64_t consumed = 0;
    std::string_view piece;
    bool ended = false;
    // Summed piece by piece while each piece is still in the cache.
    std::uint32_t crc = 0;
    while (!ended && out.size() < max_out) {
      if (zs.avail_in == 0 && consumed < e.compressed_size) {
        auto next = input(consumed);
        if (!next) return std::unexpected(next.error());
        piece = next->substr(0, std::min<std::size_t>(next->size(), 1u << 30));
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(piece.size());
        consumed += piece.size();
      }
      // Room for the next output: up to one byte past the declared size so
      // an overrun shows, and never past max_out.
      const std::uint64_t room_limit = std::min(max_out, declared == kUnchecked ? declared : declared + 1);
      if (out.size() >= room_limit) {
        return std::unexpected(too_large());
      }
      std::uint64_t room = std::min<std::uint64_t>(room_limit - out.size(), kChunk * 4);
      const std::size_t before = out.size();
      const uInt in_before = zs.avail_in;
      int rc = Z_OK;
      try {
        // Inflated straight into the new room, which is never zero-filled.
        out.resize_and_overwrite(before + room, [&](char* p, std::size_t) noexcept {
          zs.next_out = reinterpret_cast<Bytef*>(p + before);
          zs.avail_out = static_cast<uInt>(room);
          rc = inflate(&zs, Z_NO_FLUSH);
          return before + (room - zs.avail_out);
        });
      } catch (const std::bad_alloc&) {
        return std::unexpected(IoError::make(IoError::Kind::kOutOfMemory, "memory allocation failed"));
      }
      crc = crc32_update(crc, std::string_view(out).substr(before));
      if (out.size() > declared) return std::unexpected(too_large());
      if (rc == Z_STREAM_END) {
        ended = true;
      } else if (rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == in_before && out.size() == before)) {
        // No progress is fine only while more input waits to be fed; input
        // that ran out before the stream ended is truncated data.
        if (zs.avail_in != 0 || consumed >= e.compressed_size) {
          return std::unexpected(data_error("corrupt deflate stream"));
        }
      } else if (rc != Z_OK) {
        return std::unexpected(data_error("corrupt deflate stream"));
      }
    }
    complete = ended;
    summed = crc;
  }
  // A read cut short by max_out is not checked: the caller refuses it anyway.
  if (complete) {
    const auto crc = summed ? *summed : crc32_update(0, out);
    if (crc != e.crc32) return std::unexpected(data_error("Invalid checksum"));
  }
  // The buffer lives as long as the part: give back what an overstated size
  // reserved.
  if (out.capacity() - out.size() > out.size() / 4 + 4096) out.shrink_to_fit();
  return out;
}

std::expected<std::uint64_t, ZipError> declared_entry_count(const ByteSource& source) {
  const std::uint64_t size = source.size();
  if (size < kEndSize) return std::unexpected(ZipError::invalid("end of central directory not found"));
  const std::uint64_t window_len = std::min<std::uint64_t>(size, 65'633);
  const std::uint64_t window_start = size - window_len;
  std::string buf;
  auto window = fetch(source, window_start, window_len, buf);
  if (!window) return std::unexpected(window.error());
  const std::string_view w = *window;
  // Offsets below are relative to the window; absolute ones add window_start.
  bool any = false;
  std::uint64_t best = 0;
  for (std::size_t i = w.size() - kEndSize + 1; i-- > 0;) {
    const char* r = w.data() + i;
    if (le32(r) != kEndSig) continue;
    const std::uint64_t p = window_start + i;
    if (p + kEndSize + le16(r + 20) != size) continue;
    if (le16(r + 4) != 0 || le16(r + 6) != 0) continue;
    const std::uint16_t disk_entries = le16(r + 8);
    const std::uint16_t total = le16(r + 10);
    const std::uint32_t cd_size = le32(r + 12);
    const std::uint32_t cd_offset = le32(r + 16);
    const bool zip64 = disk_entries == 0xFFFF || total == 0xFFFF || cd_size == 0xFFFFFFFF ||
                       cd_offset == 0xFFFFFFFF;
    std::uint64_t count = 0;
    if (!zip64) {
      if (disk_entries != total || cd_size > p || cd_offset > p - cd_size) continue;
      count = total;
    } else {
      if (i < kZip64LocatorSize) continue;
      const char* loc = r - kZip64LocatorSize;
      if (le32(loc) != kZip64LocatorSig || le32(loc + 4) != 0 || le32(loc + 16) != 1) continue;
      const std::uint64_t m = le64(loc + 8);
      if (m < window_start || m >= kUnchecked - 12) continue;
      const std::uint64_t mi = m - window_start;
      if (mi > w.size() || w.size() - mi < kZip64EndSize) continue;
      const char* z = w.data() + mi;
      const std::uint64_t rec_size = le64(z + 4);
      if (le32(z) != kZip64EndSig || rec_size < 44) continue;
      if (add_overflows(m + 12, rec_size) || m + 12 + rec_size != p - kZip64LocatorSize) continue;
      if (le32(z + 16) != 0 || le32(z + 20) != 0) continue;
      if (le64(z + 24) != le64(z + 32)) continue;
      const std::uint64_t z_size = le64(z + 40);
      const std::uint64_t z_offset = le64(z + 48);
      if (z_size > m || z_offset > m - z_size) continue;
      count = le64(z + 32);
    }
    best = any ? std::max(best, count) : count;
    any = true;
  }
  if (!any) return std::unexpected(ZipError::invalid("valid end of central directory not found"));
  return best;
}

}  // namespace quarn::opc
