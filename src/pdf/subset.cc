/*
 * Builds a standalone TrueType program from the glyphs that a SubsetGlyphMap numbers. With a
 * readable glyf table and no variation coordinates it copies the glyph records and renumbers the
 * components of composites; otherwise it draws each outline and encodes it as a simple quadratic
 * glyph. Both paths fill one list in the new glyph order, from which the glyph data, offsets and
 * metrics are laid out together before the table directory and checksums are added. The component
 * count offered to callers comes from the same search that the copying path uses, so the two agree
 * on which glyphs are needed.
 */
#include "pdf/subset.hh"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pdf/font_face.hh"
#include "pdf/limits.hh"
#include "text/sfnt.hh"

namespace quarn::pdf {

namespace {

using text::ByteReader;
using text::sfnt_tag;

// Font tables are big-endian. Only the low 16 bits are kept, so signed values are passed in as
// their uint16_t form.
void put16(std::string& out, uint32_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}
void subset_put32(std::string& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
// Patches bytes in place and never grows the string: a field that would end past it is left out.
void set16(std::string& s, size_t at, uint32_t v) {
  if (at + 2 > s.size()) return;
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}
void set32(std::string& s, size_t at, uint32_t v) {
  set16(s, at, v >> 16);
  set16(s, at + 2, v & 0xFFFF);
}
std::string copy(std::span<const uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One glyph record and its metrics in the new program.
struct NewGlyph {
  std::string record;  // glyf bytes, empty for an empty glyph
  uint16_t advance = 0;
  int16_t lsb = 0;
};

struct Bounds {
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// ---- copied records --------------------------------------------------------

struct GlyfSource {
  // The offsets are in bytes whichever loca format the face uses, and glyph g occupies loca[g] up
  // to loca[g + 1].
  ByteReader glyf;
  std::vector<uint32_t> loca;  // glyph count + 1 offsets
};

std::optional<GlyfSource> read_glyf_source(const FontFace& face) {
  const auto head = face.table(sfnt_tag('h', 'e', 'a', 'd'));
  const auto loca = face.table(sfnt_tag('l', 'o', 'c', 'a'));
  const auto glyf = face.table(sfnt_tag('g', 'l', 'y', 'f'));
  if (head.size() < 54 || loca.empty() || glyf.empty()) return std::nullopt;
  const ByteReader h(head), l(loca);
  // This head field selects the loca format: 0 for 16-bit entries, otherwise 32-bit ones.
  const bool long_offsets = h.i16(50) != 0;
  const size_t count = face.glyph_count();
  if (!l.has(0, (count + 1) * (long_offsets ? 4 : 2))) return std::nullopt;
  GlyfSource source{ByteReader(glyf), {}};
  source.loca.reserve(count + 1);
  for (size_t g = 0; g <= count; ++g) {
    // Short entries hold half the byte offset, so a stored 150 means byte 300.
    source.loca.push_back(long_offsets ? l.u32(g * 4) : uint32_t(l.u16(g * 2)) * 2);
  }
  return source;
}

// Empty for a glyph past the table and for one whose offsets are equal, which is how the format
// stores a glyph without an outline. Offsets that run backwards are treated the same way, which
// keeps the subtraction from wrapping.
std::span<const uint8_t> glyph_bytes(const GlyfSource& s, uint16_t glyph) {
  if (size_t(glyph) + 1 >= s.loca.size()) return {};
  const uint32_t start = s.loca[glyph], end = s.loca[size_t(glyph) + 1];
  if (end <= start) return {};
  return s.glyf.sub(start, end - start);
}

// Visits the component records of a composite glyph: (offset of the
// glyph index within the record, glyph index). False when malformed.
template <typename Visit>
bool for_each_component(std::span<const uint8_t> record, Visit&& visit) {
  const ByteReader r(record);
  // Components start after the contour count and the four bounds, two bytes each.
  size_t at = 10;
  for (int guard = 0; guard < 65536; ++guard) {
    if (!r.has(at, 4)) return false;
    const uint16_t flags = r.u16(at);
    // The visit comes before the end of the record is checked, so a false result can follow
    // components that were already visited.
    visit(at + 2, r.u16(at + 2));
    // Flag 0x1 makes the two arguments 16-bit; 0x8, 0x40 and 0x80 add one, two or four 16-bit
    // scale values; 0x20 says that another component follows. Flags 0x29 thus mean 4 + 4 + 2 = 10
    // bytes and then a further record.
    at += 4 + ((flags & 0x1) ? 4 : 2);
    if (flags & 0x8) at += 2;
    else if (flags & 0x40) at += 4;
    else if (flags & 0x80) at += 8;
    if (!(flags & 0x20)) return r.has(0, at);
  }
  return false;
}

// The glyphs that the composites among `glyphs` are made of, at any
// depth, and that `glyphs` lacks, in the order the program numbers them
// after its last CID; nothing when a composite is malformed.
std::optional<std::vector<uint16_t>> components_of(const GlyfSource& source, size_t glyph_count,
                                                   std::span<const uint16_t> glyphs) {
  std::unordered_set<uint16_t> known(glyphs.begin(), glyphs.end());
  std::vector<uint16_t> out;
  auto visit = [&](uint16_t glyph) {
    const auto bytes = glyph_bytes(source, glyph);
    // A negative contour count marks a composite. Simple glyphs and records too short for a header
    // need no components, and that is not an error.
    if (bytes.size() < 10 || int16_t(bytes[0] << 8 | bytes[1]) >= 0) return true;
    return for_each_component(bytes, [&](size_t, uint16_t component) {
      if (component < glyph_count && known.insert(component).second) out.push_back(component);
    });
  };
  for (uint16_t glyph : glyphs) {
    if (!visit(glyph)) return std::nullopt;
  }
  // The list grows while it is walked, which brings in components of components; an index is used
  // because push_back may move the elements. A glyph enters the list at most once, so composites
  // that refer to each other still end the loop.
  for (size_t i = 0; i < out.size(); ++i) {
    if (!visit(out[i])) return std::nullopt;
  }
  return out;
}

// Glyphs from long_metrics on share the last full entry's advance and store just a side bearing.
// With long_metrics 3, glyph 5 takes its advance from byte 8 and its bearing from byte 12 + 4 =
// 16.
struct Metrics {
  ByteReader hmtx;
  uint16_t long_metrics = 0;
  std::pair<uint16_t, int16_t> of(uint16_t glyph) const {
    if (long_metrics == 0) return {0, 0};
    if (glyph < long_metrics) return {hmtx.u16(size_t(glyph) * 4), hmtx.i16(size_t(glyph) * 4 + 2)};
    const uint16_t advance = hmtx.u16(size_t(long_metrics - 1) * 4);
    const size_t lsb_at = size_t(long_metrics) * 4 + size_t(glyph - long_metrics) * 2;
    return {advance, hmtx.i16(lsb_at)};
  }
};

// ---- drawn records ---------------------------------------------------------

struct Point {
  double x, y;
  bool on;
};

// Quadratic pieces close to one cubic: the number grows with the cubic's
// third difference so the error stays near one font unit.
void cubic_to_quads(Point p0, Point c1, Point c2, Point p3, std::vector<Point>& contour) {
  const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
  const double dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
  // The root of three over 36 times the third difference bounds the distance between a cubic and
  // its single quadratic. Cutting the curve into n pieces divides that by n cubed, hence the cube
  // root: an error of 10 units against the tolerance of 0.5 gives cbrt(20) = 2.7, so 3 pieces. The
  // clamp keeps at least one piece and at most 32.
  const double error = std::sqrt(dx * dx + dy * dy) * std::sqrt(3.0) / 36;
  const int pieces = std::clamp(int(std::ceil(std::cbrt(error / 0.5))), 1, 32);
  auto at = [&](double t) {
    const double u = 1 - t;
    return Point{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                 u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y, true};
  };
  auto derivative = [&](double t) {
    const double u = 1 - t;
    return Point{3 * u * u * (c1.x - p0.x) + 6 * u * t * (c2.x - c1.x) + 3 * t * t * (p3.x - c2.x),
                 3 * u * u * (c1.y - p0.y) + 6 * u * t * (c2.y - c1.y) + 3 * t * t * (p3.y - c2.y), true};
  };
  for (int i = 0; i < pieces; ++i) {
    const double t0 = double(i) / pieces, t1 = double(i + 1) / pieces;
    const Point a = at(t0), b = at(t1);
    const Point da = derivative(t0), db = derivative(t1);
    // The derivatives are taken over the whole cubic's parameter, so they are scaled by the
    // piece's share of it. A quadratic's control point lies half of that scaled tangent away from
    // either end.
    const double h = (t1 - t0);
    // The control point where the end tangents meet, estimated from both ends.
    const Point from_a{a.x + da.x * h / 2, a.y + da.y * h / 2, false};
    const Point from_b{b.x - db.x * h / 2, b.y - db.y * h / 2, false};
    contour.push_back({(from_a.x + from_b.x) / 2, (from_a.y + from_b.y) / 2, false});
    contour.push_back(b);
  }
}

// Rounds to the nearest unit and holds values beyond the 16-bit range at its ends instead of
// letting them wrap.
int16_t clamp16(double v) { return int16_t(std::clamp(std::lround(v), -32768L, 32767L)); }

// A simple glyph record from outline segments; empty for no contours.
std::string encode_outline(const std::vector<OutlineSegment>& segments, Bounds& bounds,
                           uint16_t& point_count, uint16_t& contour_count) {
  std::vector<std::vector<Point>> contours;
  Point current{0, 0, true};
  for (const OutlineSegment& s : segments) {
    switch (s.kind) {
      case OutlineSegment::Move:
        contours.emplace_back();
        current = {s.x[0], s.y[0], true};
        contours.back().push_back(current);
        break;
      case OutlineSegment::Line:
        // A segment that comes before any Move starts a contour at the current point, which is the
        // origin at first.
        if (contours.empty()) contours.emplace_back(1, current);
        current = {s.x[0], s.y[0], true};
        contours.back().push_back(current);
        break;
      case OutlineSegment::Quad:
        if (contours.empty()) contours.emplace_back(1, current);
        contours.back().push_back({s.x[0], s.y[0], false});
        current = {s.x[1], s.y[1], true};
        contours.back().push_back(current);
        break;
      case OutlineSegment::Cubic:
        if (contours.empty()) contours.emplace_back(1, current);
        cubic_to_quads(current, {s.x[0], s.y[0], false}, {s.x[1], s.y[1], false},
                       {s.x[2], s.y[2], true}, contours.back());
        current = {s.x[2], s.y[2], true};
        break;
      // TrueType contours close by themselves, so no point is added.
      case OutlineSegment::Close: break;
    }
  }
  std::vector<std::vector<std::pair<int16_t, int16_t>>> rounded;
  std::vector<std::vector<bool>> on_curve;
  for (auto& contour : contours) {
    // An outline that returns to its start would store that point twice. The comparison is made on
    // rounded values, since those are what gets written: 100.2 and 99.9 are the same point here.
    if (contour.size() > 1 && contour.back().on && clamp16(contour.back().x) == clamp16(contour.front().x) &&
        clamp16(contour.back().y) == clamp16(contour.front().y)) {
      contour.pop_back();
    }
    // A single point encloses nothing and is dropped, so contours are counted only after this.
    if (contour.size() < 2) continue;
    rounded.emplace_back();
    on_curve.emplace_back();
    for (const Point& p : contour) {
      rounded.back().emplace_back(clamp16(p.x), clamp16(p.y));
      on_curve.back().push_back(p.on);
    }
  }
  contour_count = uint16_t(rounded.size());
  point_count = 0;
  if (rounded.empty() || rounded.size() > 32767) return {};
  bool first = true;
  for (const auto& contour : rounded) {
    for (auto [x, y] : contour) {
      // The bounds start from the first point, not from zero; otherwise a glyph spanning 50 to 400
      // would report an x_min of 0. Control points count towards them too.
      if (first) bounds = {x, y, x, y};
      first = false;
      bounds.x_min = std::min(bounds.x_min, x);
      bounds.y_min = std::min(bounds.y_min, y);
      bounds.x_max = std::max(bounds.x_max, x);
      bounds.y_max = std::max(bounds.y_max, y);
    }
  }
  std::string out;
  put16(out, uint16_t(rounded.size()));
  put16(out, uint16_t(bounds.x_min));
  put16(out, uint16_t(bounds.y_min));
  put16(out, uint16_t(bounds.x_max));
  put16(out, uint16_t(bounds.y_max));
  uint32_t end = 0;
  for (const auto& contour : rounded) {
    end += uint32_t(contour.size());
    // Point indices are 16-bit, so a glyph with more points becomes an empty one.
    if (end > 65535) return {};
    // The format stores the index of each contour's last point: contours of 4 and 3 points give 3
    // and 6.
    put16(out, end - 1);
  }
  point_count = uint16_t(end);
  put16(out, 0);  // no instructions
  // Outlines drawn from a variable face keep the overlapping contours such
  // faces are made of; the first flag says so (OVERLAP_SIMPLE), for
  // rasterisers that would otherwise fill overlaps by their own rule.
  const size_t flags_at = out.size();
  for (size_t c = 0; c < rounded.size(); ++c) {
    // Bit 0 marks a point on the curve. The short-form and repeat bits stay clear, so there is one
    // flag byte for each point.
    for (bool on : on_curve[c]) out.push_back(on ? char(1) : char(0));
  }
  out[flags_at] = char(out[flags_at] | 0x40);
  // Coordinates as signed 16-bit deltas: the flags above ask for no short forms.
  int x0 = 0, y0 = 0;
  // The previous point carries over from one contour to the next, as the format measures each
  // contour's first point from the last point of the one before. All x values are written before
  // the y values.
  for (const auto& contour : rounded) {
    for (auto [x, y] : contour) {
      put16(out, uint16_t(int16_t(x - x0)));
      x0 = x;
    }
  }
  for (const auto& contour : rounded) {
    for (auto [x, y] : contour) {
      put16(out, uint16_t(int16_t(y - y0)));
      y0 = y;
    }
  }
  return out;
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros, which matches the padding that assemble writes after each table.
uint32_t checksum(std::string_view table) {
  uint32_t sum = 0;
  for (size_t i = 0; i < table.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) {
      word = (word << 8) | (i + k < table.size() ? uint8_t(table[i + k]) : 0);
    }
    sum += word;
  }
  return sum;
}

// The map iterates in ascending tag order, which is the order the table directory has to be in.
std::string assemble(std::map<uint32_t, std::string> tables) {
  const uint16_t count = uint16_t(tables.size());
  // The directory's binary search fields come from the largest power of two that fits the table
  // count: 9 tables give a power of 8, a log2 of 3, a search range of 128 and a remainder of 16.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  std::string out;
  subset_put32(out, 0x00010000);
  put16(out, count);
  put16(out, power * 16);
  put16(out, log2);
  put16(out, count * 16 - power * 16);
  size_t offset = 12 + size_t(count) * 16;
  std::string body;
  size_t head_at = 0;
  for (auto& [tag, data] : tables) {
    if (tag == sfnt_tag('h', 'e', 'a', 'd')) {
      // The adjustment field counts as zero in both head's own checksum and the one over the whole
      // file, so it is cleared before either is taken.
      set32(data, 8, 0);
      head_at = offset;
    }
    subset_put32(out, tag);
    subset_put32(out, checksum(data));
    subset_put32(out, uint32_t(offset));
    // The directory records the length without padding, while the next offset includes it so that
    // tables start on 4-byte boundaries.
    subset_put32(out, uint32_t(data.size()));
    body += data;
    while (body.size() % 4) body.push_back('\0');
    offset = 12 + size_t(count) * 16 + body.size();
  }
  out += body;
  // Makes the finished file sum to the constant that the format prescribes. It has to come last,
  // since it covers every byte. A table never starts at offset 0, so 0 can stand for a missing
  // head.
  if (head_at) set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
  return out;
}

}  // namespace

std::optional<std::string> subset_font_program(const FontFace& face, const SubsetGlyphMap& map) {
  const auto head = face.table(sfnt_tag('h', 'e', 'a', 'd'));
  const auto hhea = face.table(sfnt_tag('h', 'h', 'e', 'a'));
  const auto maxp = face.table(sfnt_tag('m', 'a', 'x', 'p'));
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6) return std::nullopt;

  std::vector<uint16_t> order = map.glyphs();
  std::vector<NewGlyph> glyphs;
  std::optional<GlyfSource> source;
  // At variation coordinates the stored records no longer describe the wanted shapes, so source
  // stays empty and the outlines are drawn.
  if (!face.has_variations()) source = read_glyf_source(face);
  const bool cff = !face.table(sfnt_tag('C', 'F', 'F', ' ')).empty() ||
                   !face.table(sfnt_tag('C', 'F', 'F', '2')).empty();
  if (!source && !cff && face.table(sfnt_tag('g', 'l', 'y', 'f')).empty()) return std::nullopt;

  // Filled by the drawing path only; the copying path takes its limits from the face's maxp.
  uint16_t max_points = 0, max_contours = 0;
  if (source) {
    // Records copied; components renumbered, component-only glyphs appended.
    const ByteReader h(face.table(sfnt_tag('h', 'h', 'e', 'a')));
    // The count that hhea gives is capped by the 4-byte entries hmtx really holds, so the shared
    // last advance is read from inside the table.
    const Metrics metrics{ByteReader(face.table(sfnt_tag('h', 'm', 't', 'x'))),
                          std::min<uint16_t>(h.u16(34), uint16_t(face.table(sfnt_tag('h', 'm', 't', 'x')).size() / 4))};
    std::unordered_map<uint16_t, uint16_t> number;
    // emplace keeps the first number of a glyph that appears twice: with the order 7, 9, 7,
    // composites refer to glyph 7 as 0.
    for (size_t i = 0; i < order.size(); ++i) number.emplace(order[i], uint16_t(i));
    const auto components = components_of(*source, face.glyph_count(), order);
    if (!components) return std::nullopt;
    // The numbering holds back room for them; a component beyond the
    // program's last glyph id would be drawn as glyph 0.
    for (uint16_t component : *components) {
      if (order.size() >= kMaxFontGlyphs) break;
      number.emplace(component, uint16_t(order.size()));
      order.push_back(component);
    }
    for (size_t i = 0; i < order.size(); ++i) {
      const uint16_t g = order[i];
      NewGlyph out;
      const auto bytes = glyph_bytes(*source, g);
      out.record = copy(bytes);
      // Only the component indices change and the record keeps its length, so offsets found in the
      // source bytes fit the copy.
      if (out.record.size() >= 10 && int16_t(bytes[0] << 8 | bytes[1]) < 0) {
        for_each_component(bytes, [&](size_t at, uint16_t component) {
          auto it = number.find(component);
          set16(out.record, at, it == number.end() ? 0 : it->second);
        });
      }
      auto [advance, lsb] = metrics.of(g);
      // The map is asked by new number, not by face glyph, because two copies of one glyph can
      // carry different advances. The face's own advance serves when the map has none for that
      // number.
      out.advance = map.advance(uint16_t(i)).value_or(advance);
      out.lsb = lsb;
      glyphs.push_back(std::move(out));
    }
  } else {
    for (size_t i = 0; i < order.size(); ++i) {
      const uint16_t g = order[i];
      NewGlyph out;
      Bounds bounds;
      uint16_t points = 0, contours = 0;
      out.record = encode_outline(face.outline(g), bounds, points, contours);
      out.advance = map.advance(uint16_t(i)).value_or(uint16_t(face.advance(g)));
      // The left side bearing equals the drawn outline's left edge, so the outline is placed at
      // its own coordinates.
      out.lsb = out.record.empty() ? 0 : bounds.x_min;
      max_points = std::max(max_points, points);
      max_contours = std::max(max_contours, contours);
      glyphs.push_back(std::move(out));
    }
  }

  std::map<uint32_t, std::string> tables;
  std::string glyf, loca, hmtx;
  for (const NewGlyph& g : glyphs) {
    // Each offset is taken before its record is appended, and one more after the loop closes the
    // last glyph. Records of 14, 0 and 20 bytes give 0, 16, 16, 36: the padding belongs to the
    // glyph before it, and an empty glyph has equal neighbours.
    subset_put32(loca, uint32_t(glyf.size()));
    glyf += g.record;
    while (glyf.size() % 4) glyf.push_back('\0');
    put16(hmtx, g.advance);
    put16(hmtx, uint16_t(g.lsb));
  }
  subset_put32(loca, uint32_t(glyf.size()));
  if (glyf.empty()) glyf.assign(4, '\0');  // some readers refuse a zero-length glyf

  std::string new_head = copy(head);
  set16(new_head, 50, 1);  // long loca offsets
  set16(new_head, 52, 0);
  std::string new_hhea = copy(hhea);
  // Every glyph gets a full advance and bearing pair in hmtx, so the metric count has to equal the
  // glyph count.
  set16(new_hhea, 34, uint32_t(glyphs.size()));
  std::string new_maxp;
  // Copied records keep their instructions, so the face's limits for points, stack and storage go
  // with them. Drawn glyphs get a fresh table with only their own maxima.
  if (source && maxp.size() >= 32) {
    new_maxp = copy(maxp.subspan(0, 32));
  } else {
    subset_put32(new_maxp, 0x00010000);
    put16(new_maxp, 0);
    put16(new_maxp, max_points);
    put16(new_maxp, max_contours);
    for (int i = 0; i < 2; ++i) put16(new_maxp, 0);
    put16(new_maxp, 2);  // zones
    for (int i = 0; i < 8; ++i) put16(new_maxp, 0);
  }
  // Fills in the glyph count for both cases; the fresh table above holds 0 in this place until
  // now.
  set16(new_maxp, 4, uint32_t(glyphs.size()));
  // post version 3: no glyph names.
  std::string post;
  // The first 32 bytes carry the italic angle and underline values, which stay; any name data
  // after them is dropped.
  const auto old_post = face.table(sfnt_tag('p', 'o', 's', 't'));
  if (old_post.size() >= 32) {
    post = copy(old_post.subspan(0, 32));
  } else {
    post.assign(32, '\0');
  }
  set32(post, 0, 0x00030000);

  tables[sfnt_tag('h', 'e', 'a', 'd')] = std::move(new_head);
  tables[sfnt_tag('h', 'h', 'e', 'a')] = std::move(new_hhea);
  tables[sfnt_tag('m', 'a', 'x', 'p')] = std::move(new_maxp);
  tables[sfnt_tag('h', 'm', 't', 'x')] = std::move(hmtx);
  tables[sfnt_tag('l', 'o', 'c', 'a')] = std::move(loca);
  tables[sfnt_tag('g', 'l', 'y', 'f')] = std::move(glyf);
  tables[sfnt_tag('p', 'o', 's', 't')] = std::move(post);
  // The instructions in copied records depend on the face's control values and font programs.
  // Drawn glyphs have no instructions, so they go without these tables.
  if (source) {
    for (uint32_t tag : {sfnt_tag('c', 'v', 't', ' '), sfnt_tag('f', 'p', 'g', 'm'),
                         sfnt_tag('p', 'r', 'e', 'p'), sfnt_tag('g', 'a', 's', 'p')}) {
      const auto bytes = face.table(tag);
      if (!bytes.empty()) tables[tag] = copy(bytes);
    }
  }
  return assemble(std::move(tables));
}

// Gives 0 wherever no components would be appended: for outlines that are drawn, and for a
// malformed composite, with which subset_font_program yields no program.
size_t component_glyph_count(const FontFace& face, std::span<const uint16_t> glyphs) {
  if (face.has_variations()) return 0;
  const auto source = read_glyf_source(face);
  if (!source) return 0;
  const auto components = components_of(*source, face.glyph_count(), glyphs);
  return components ? components->size() : 0;
}

}  // namespace quarn::pdf
