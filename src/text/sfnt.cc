/*
 * Reading starts at parse_sfnt_face, which finds one face's table directory, keeps the records
 * that lie inside the data and copies a few metrics from head, hhea and maxp, the only tables a
 * face must have. The other readers later fetch their own table through SfntFace::table, and a
 * missing table gives them an empty or zero result instead of a failure. A face and its name
 * records are views into the caller's bytes, which must outlive them; decoded names and the
 * character map's ranges are copies. CharacterMap gathers ranges from every usable subtable, then
 * sorts and merges them once so that lookups can use binary search.
 */
#include "text/sfnt.hh"

#include <algorithm>

#include "text/limits.hh"
#include "text/unicode.hh"

namespace quarn::text {

std::string_view sfnt_failure_message(SfntFailure failure) {
  switch (failure) {
    case SfntFailure::MalformedFont: return "malformed font";
    case SfntFailure::UnknownMagic: return "unknown magic";
    case SfntFailure::FaceIndexOutOfBounds: return "face index is out of bounds";
    case SfntFailure::NoHeadTable: return "the head table is missing or malformed";
    case SfntFailure::NoHheaTable: return "the hhea table is missing or malformed";
    case SfntFailure::NoMaxpTable: return "the maxp table is missing or malformed";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so
  // compilers can warn when a new enumerator lacks a case.
  return "malformed font";
}

std::string_view sfnt_failure_kind(SfntFailure failure) {
  switch (failure) {
    case SfntFailure::MalformedFont: return "MalformedFont";
    case SfntFailure::UnknownMagic: return "UnknownMagic";
    case SfntFailure::FaceIndexOutOfBounds: return "FaceIndexOutOfBounds";
    case SfntFailure::NoHeadTable: return "NoHeadTable";
    case SfntFailure::NoHheaTable: return "NoHheaTable";
    case SfntFailure::NoMaxpTable: return "NoMaxpTable";
  }
  return "MalformedFont";
}

namespace {

// Kept out of known_magic, so a collection entry that points at another collection is refused as
// an unknown magic.
constexpr uint32_t kCollection = sfnt_tag('t', 't', 'c', 'f');

bool known_magic(uint32_t magic) {
  return magic == 0x00010000 || magic == sfnt_tag('O', 'T', 'T', 'O') ||
         magic == sfnt_tag('t', 'r', 'u', 'e') || magic == sfnt_tag('t', 'y', 'p', '1');
}

}  // namespace

// A collection's count is returned as stored, even when it is 0 or larger than the data can hold;
// parse_sfnt_face checks each entry when it is asked for.
std::expected<uint32_t, SfntFailure> sfnt_face_count(std::span<const uint8_t> data) {
  ByteReader reader(data);
  if (data.size() < 4) return std::unexpected(SfntFailure::UnknownMagic);
  uint32_t magic = reader.u32(0);
  if (magic == kCollection) {
    if (data.size() < 12) return std::unexpected(SfntFailure::MalformedFont);
    return reader.u32(8);
  }
  if (!known_magic(magic)) return std::unexpected(SfntFailure::UnknownMagic);
  return 1;
}

std::expected<SfntFace, SfntFailure> parse_sfnt_face(std::span<const uint8_t> data,
                                                     uint32_t index) {
  ByteReader reader(data);
  if (data.size() < 4) return std::unexpected(SfntFailure::UnknownMagic);
  size_t directory = 0;
  uint32_t magic = reader.u32(0);
  if (magic == kCollection) {
    if (data.size() < 12) return std::unexpected(SfntFailure::MalformedFont);
    uint32_t count = reader.u32(8);
    if (index >= count) return std::unexpected(SfntFailure::FaceIndexOutOfBounds);
    // Directory offsets are 4 bytes each after the 12-byte header, so index 2 is read at 12 + 2 *
    // 4 = 20.
    size_t entry = 12 + size_t(index) * 4;
    if (!reader.has(entry, 4)) return std::unexpected(SfntFailure::MalformedFont);
    directory = reader.u32(entry);
    if (!reader.has(directory, 4)) return std::unexpected(SfntFailure::MalformedFont);
    if (!known_magic(reader.u32(directory))) return std::unexpected(SfntFailure::UnknownMagic);
  } else {
    if (!known_magic(magic)) return std::unexpected(SfntFailure::UnknownMagic);
    if (index != 0) return std::unexpected(SfntFailure::FaceIndexOutOfBounds);
  }
  if (!reader.has(directory, 12)) return std::unexpected(SfntFailure::MalformedFont);
  uint16_t table_count = reader.u16(directory + 4);
  // The whole directory must fit, 12 bytes of header and 16 per record, or the face is refused; a
  // single bad record inside it is merely dropped below.
  if (!reader.has(directory + 12, size_t(table_count) * 16)) {
    return std::unexpected(SfntFailure::MalformedFont);
  }
  SfntFace face;
  face.data = data;
  face.index = index;
  face.tables.reserve(table_count);
  for (uint16_t i = 0; i < table_count; ++i) {
    // Bytes 4 to 7 of a record, its checksum, are not read. The table offset counts from the start
    // of the data, not from the directory, in collections too, which lets faces share tables.
    size_t record = directory + 12 + size_t(i) * 16;
    SfntFace::TableRecord table{reader.u32(record), reader.u32(record + 8),
                                reader.u32(record + 12)};
    // A record that points outside the data is treated as absent.
    if (!reader.has(table.offset, table.length)) continue;
    face.tables.push_back(table);
  }
  ByteReader head(face.table(sfnt_tag('h', 'e', 'a', 'd')));
  // A missing table comes back as an empty span, so this one size test covers both absent and
  // truncated; hhea and maxp below work the same way.
  if (head.size() < 54) return std::unexpected(SfntFailure::NoHeadTable);
  face.units_per_em = head.u16(18);
  face.mac_style = head.u16(44);
  ByteReader hhea(face.table(sfnt_tag('h', 'h', 'e', 'a')));
  if (hhea.size() < 36) return std::unexpected(SfntFailure::NoHheaTable);
  face.hhea_ascender = hhea.i16(4);
  face.hhea_descender = hhea.i16(6);
  face.hhea_line_gap = hhea.i16(8);
  ByteReader maxp(face.table(sfnt_tag('m', 'a', 'x', 'p')));
  if (maxp.size() < 6) return std::unexpected(SfntFailure::NoMaxpTable);
  face.glyph_count = maxp.u16(4);
  return face;
}

// The first record with the tag wins if the directory repeats it. The subspan needs no check
// because parse_sfnt_face kept only records inside the data.
std::span<const uint8_t> SfntFace::table(uint32_t tag) const {
  for (const TableRecord& record : tables) {
    if (record.tag == tag) return data.subspan(record.offset, record.length);
  }
  return {};
}

std::vector<NameRecord> SfntFace::name_records() const {
  ByteReader name(table(sfnt_tag('n', 'a', 'm', 'e')));
  std::vector<NameRecord> records;
  if (name.size() < 6) return records;
  uint16_t count = name.u16(2);
  size_t storage = name.u16(4);
  // The cap limits only the memory reserved up front for a count the font claims; the loop can
  // still return more records.
  records.reserve(std::min<size_t>(count, kMaxNameRecordsPerFace + 1));
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = 6 + size_t(i) * 12;
    if (!name.has(at, 12)) break;
    NameRecord record{name.u16(at), name.u16(at + 2), name.u16(at + 4), name.u16(at + 6), {}};
    if (record.platform > 4) break;
    size_t length = name.u16(at + 8);
    // String offsets count from the storage area, which itself counts from the start of the name
    // table.
    size_t offset = storage + name.u16(at + 10);
    if (!name.has(offset, length)) break;
    record.bytes = name.sub(offset, length);
    records.push_back(record);
  }
  return records;
}

std::vector<VariationAxis> SfntFace::variation_axes() const {
  ByteReader fvar(table(sfnt_tag('f', 'v', 'a', 'r')));
  std::vector<VariationAxis> axes;
  if (fvar.size() < 16) return axes;
  size_t offset = fvar.u16(4);
  uint16_t count = fvar.u16(8);
  size_t size = fvar.u16(10);
  // The font states its own record size, used as the stride, so longer records are read correctly;
  // below 20 bytes, neighbouring records' fields would overlap.
  if (size < 20) return axes;
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = offset + size_t(i) * size;
    if (!fvar.has(at, 20)) break;
    // Signed 16.16 fixed point: 0x00018000 is 98304 / 65536 = 1.5.
    auto fixed = [&](size_t p) { return float(double(fvar.i32(p)) / 65536.0); };
    axes.push_back({fvar.u32(at), fixed(at + 4), fixed(at + 8), fixed(at + 12)});
  }
  return axes;
}

bool name_is_unicode(const NameRecord& record) {
  return record.platform == 0 || (record.platform == 3 && record.encoding <= 1);
}

std::optional<std::string> decode_name(const NameRecord& record) {
  std::string text;
  if (name_is_unicode(record) || (record.platform == 3 && record.encoding == 10)) {
    ByteReader reader(record.bytes);
    // An odd last byte is dropped.
    size_t units = record.bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
      char32_t c = reader.u16(i * 2);
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
        char32_t low = reader.u16((i + 1) * 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // A surrogate pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
          // = 0x1F600. The extra increment skips the low half.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      // A surrogate still here has no partner; it becomes the replacement character, since UTF-8
      // cannot encode surrogates.
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
      append_utf8(text, c);
    }
    return text;
  }
  if (record.platform == 1 && record.encoding == 0) {
    for (uint8_t byte : record.bytes) {
      // One byte above ASCII rejects the whole name, so callers never get a partly decoded one.
      if (byte >= 0x80) return std::nullopt;
      text += char(byte);
    }
    return text;
  }
  return std::nullopt;
}

Os2Fields read_os2(const SfntFace& face) {
  std::span<const uint8_t> table = face.table(sfnt_tag('O', 'S', '/', '2'));
  Os2Fields os2;
  if (table.empty()) return os2;
  ByteReader reader(table);
  // Set for any table that is not empty, however short; the length lets a caller tell a field
  // stored as 0 from one past the end.
  os2.present = true;
  os2.length = table.size();
  os2.version = reader.u16(0);
  os2.weight_class = reader.u16(4);
  os2.width_class = reader.u16(6);
  os2.fs_selection = reader.u16(62);
  os2.typo_ascender = reader.i16(68);
  os2.typo_descender = reader.i16(70);
  os2.typo_line_gap = reader.i16(72);
  os2.win_ascent = reader.u16(74);
  os2.win_descent = reader.u16(76);
  return os2;
}

CharacterMap::CharacterMap(const SfntFace& face) {
  ByteReader cmap(face.table(sfnt_tag('c', 'm', 'a', 'p')));
  uint16_t count = cmap.u16(2);
  for (uint16_t i = 0; i < count; ++i) {
    size_t record = 4 + size_t(i) * 8;
    if (!cmap.has(record, 8)) break;
    uint16_t platform = cmap.u16(record);
    uint16_t encoding = cmap.u16(record + 2);
    size_t offset = cmap.u32(record + 4);
    // A subtable outside the table is skipped alone, while a record past the end stops the loop,
    // as all later ones lie further out.
    if (!cmap.has(offset, 4)) continue;
    uint16_t format = cmap.u16(offset);
    bool unicode = platform == 0 || (platform == 3 && encoding == 1) ||
                   (platform == 3 && encoding == 10 && (format == 12 || format == 13));
    if (!unicode) continue;
    if (format == 0) {
      // A 6-byte header and 256 one-byte glyph numbers; if cut short, sub returns an empty span
      // and nothing is mapped.
      ByteReader sub(cmap.sub(offset, 262));
      for (char32_t c = 0; c < 256; ++c) {
        if (sub.u8(6 + c) != 0) add(c, c);
      }
    } else if (format == 4) {
      // Clamped to the bytes present, because sub answers an overlong request with an empty span
      // and the whole subtable would be lost.
      size_t length = std::min<size_t>(cmap.u16(offset + 2), cmap.size() - offset);
      ByteReader sub(cmap.sub(offset, length));
      size_t segments = sub.u16(6) / 2;
      size_t ends = 14;
      // Two padding bytes separate the end codes from the start codes. With 2 segments the arrays
      // begin at 14, 20, 24 and 28.
      size_t starts = ends + segments * 2 + 2;
      size_t deltas = starts + segments * 2;
      size_t range_offsets = deltas + segments * 2;
      for (size_t s = 0; s < segments; ++s) {
        char32_t end = sub.u16(ends + s * 2);
        char32_t start = sub.u16(starts + s * 2);
        uint16_t delta = sub.u16(deltas + s * 2);
        uint16_t range_offset = sub.u16(range_offsets + s * 2);
        // Drops reversed segments and the closing 0xFFFF segment, which maps no real character.
        if (start > end || (start == 0xFFFF && end == 0xFFFF)) continue;
        // Glyphs here are character plus delta modulo 65536. For 0x20 to 0x7E with delta 0xFFE0
        // the hole is 0x20, so 0x21 to 0x7E is added.
        if (range_offset == 0) {
          // Only the character whose delta wraps to 0 lacks a glyph.
          char32_t hole = char32_t(uint16_t(0x10000 - delta));
          if (hole < start || hole > end) {
            add(start, end);
          } else {
            if (hole > start) add(start, hole - 1);
            if (hole < end) add(hole + 1, end);
          }
          continue;
        }
        // The range offset counts from its own slot in the array: with 2 segments, slot 1 is at
        // 30, and an offset of 2 leads to 32, just past the array.
        size_t base = range_offsets + s * 2 + range_offset;
        for (char32_t c = start; c <= end; ++c) {
          size_t at = base + (c - start) * 2;
          if (!sub.has(at, 2)) break;
          uint16_t glyph = sub.u16(at);
          // A stored 0 means no glyph and takes no delta; a nonzero entry can still wrap to 0 once
          // the delta is added.
          if (glyph != 0 && uint16_t(glyph + delta) != 0) add(c, c);
        }
      }
    } else if (format == 6) {
      ByteReader sub(cmap.sub(offset, cmap.size() - offset));
      char32_t first = sub.u16(6);
      size_t entries = sub.u16(8);
      for (size_t e = 0; e < entries && sub.has(10 + e * 2, 2); ++e) {
        if (sub.u16(10 + e * 2) != 0) add(first + char32_t(e), first + char32_t(e));
      }
    } else if (format == 12 || format == 13) {
      size_t length = std::min<size_t>(cmap.u32(offset + 4), cmap.size() - offset);
      ByteReader sub(cmap.sub(offset, length));
      size_t groups = sub.u32(12);
      for (size_t g = 0; g < groups; ++g) {
        size_t at = 16 + g * 12;
        if (!sub.has(at, 12)) break;
        char32_t start = sub.u32(at);
        // The clamp also keeps last + 1 in finish from wrapping; a group that starts above
        // 0x10FFFF now has start > end and is dropped.
        char32_t end = std::min<char32_t>(sub.u32(at + 4), 0x10FFFF);
        uint32_t glyph = sub.u32(at + 8);
        if (start > end) continue;
        // Format 13 gives the whole group one glyph, so glyph 0 rules out all of it. Format 12
        // counts up from the glyph, so glyph 0 rules out only the first character.
        if (format == 13) {
          if (glyph != 0) add(start, end);
        } else if (glyph != 0) {
          add(start, end);
        } else if (start < end) {
          add(start + 1, end);
        }
      }
    }
  }
  finish();
}

void CharacterMap::add(char32_t first, char32_t last) { ranges_.push_back({first, last}); }

// Must run after the last add, since covers relies on sorted, disjoint ranges. Ranges that overlap
// or touch are joined: 65-70 and 71-80 become 65-80.
void CharacterMap::finish() {
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range& range : ranges_) {
    if (!merged.empty() && range.first <= merged.back().last + 1) {
      // The larger end is kept because a range may lie inside the one before it: 10-50 then 20-30
      // stays 10-50.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  ranges_ = std::move(merged);
}

// Finds the first range starting after the character; the one before it is the only one that can
// hold it. An empty map covers nothing.
bool CharacterMap::covers(char32_t c) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                             [](char32_t value, const Range& r) { return value < r.first; });
  if (it == ranges_.begin()) return false;
  --it;
  return c <= it->last;
}

}  // namespace quarn::text
