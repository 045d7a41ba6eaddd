#include "pdf/glyph_usage.hh"

#include <algorithm>
#include <bit>
#include <cmath>

#include "pdf/font_face.hh"
#include "pdf/limits.hh"
#include "pdf/subset.hh"
#include "pdf/syntax.hh"
#include "text/sfnt.hh"
#include "text/shaped_text.hh"
#include "text/unicode.hh"

namespace quarn::pdf {

using text::ByteReader;

uint16_t SubsetGlyphMap::number(uint16_t glyph) {
  auto [it, inserted] = forward_.emplace(glyph, uint16_t(glyphs_.size()));
  if (inserted) glyphs_.push_back(glyph);
  return it->second;
}

std::optional<uint16_t> SubsetGlyphMap::number_copy(uint16_t glyph, std::optional<uint16_t> advance) {
  if (glyphs_.size() + reserved_ >= kMaxFontGlyphs) return std::nullopt;
  const auto id = uint16_t(glyphs_.size());
  glyphs_.push_back(glyph);
  if (advance) advances_.emplace(id, *advance);
  return id;
}

std::optional<uint16_t> SubsetGlyphMap::cid(uint16_t glyph) const {
  auto it = forward_.find(glyph);
  if (it == forward_.end()) return std::nullopt;
  return it->second;
}

std::optional<uint16_t> SubsetGlyphMap::advance(uint16_t cid) const {
  auto it = advances_.find(cid);
  if (it == advances_.end()) return std::nullopt;
  return it->second;
}

namespace {

// Glyphs of a coverage table in coverage order; nothing when it does not fit.
std::optional<std::vector<uint16_t>> read_coverage(const ByteReader& r, size_t at) {
  if (!r.has(at, 4)) return std::nullopt;
  const uint16_t format = r.u16(at);
  const uint16_t count = r.u16(at + 2);
  std::vector<uint16_t> glyphs;
  if (format == 1) {
    if (!r.has(at + 4, size_t(count) * 2)) return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) glyphs.push_back(r.u16(at + 4 + size_t(i) * 2));
  } else if (format == 2) {
    if (!r.has(at + 4, size_t(count) * 6)) return std::nullopt;
    for (uint16_t i = 0; i < count; ++i) {
      const size_t rec = at + 4 + size_t(i) * 6;
      const uint16_t start = r.u16(rec), end = r.u16(rec + 2);
      for (uint32_t g = start; g <= end; ++g) glyphs.push_back(uint16_t(g));
    }
  } else {
    return std::nullopt;
  }
  return glyphs;
}

// Reads one ligature subtable into the table; false when it cannot be parsed.
bool read_ligature_subtable(const ByteReader& r, size_t at, LigatureTable& table) {
  if (!r.has(at, 6) || r.u16(at) != 1) return false;
  auto coverage = read_coverage(r, at + r.u16(at + 2));
  if (!coverage) return false;
  const uint16_t set_count = r.u16(at + 4);
  if (!r.has(at + 6, size_t(set_count) * 2)) return false;
  for (size_t index = 0; index < coverage->size(); ++index) {
    if (index >= set_count) continue;
    const uint16_t set_offset = r.u16(at + 6 + index * 2);
    if (set_offset == 0) continue;
    const size_t set = at + set_offset;
    if (!r.has(set, 2)) continue;
    const uint16_t count = r.u16(set);
    if (!r.has(set + 2, size_t(count) * 2)) continue;
    for (uint16_t k = 0; k < count; ++k) {
      const uint16_t lig_offset = r.u16(set + 2 + size_t(k) * 2);
      const size_t lig = set + lig_offset;
      if (lig_offset == 0 || !r.has(lig, 4)) break;
      const uint16_t output = r.u16(lig), components = r.u16(lig + 2);
      if (components == 0 || !r.has(lig + 4, size_t(components - 1) * 2)) break;
      std::vector<uint16_t> sequence{(*coverage)[index]};
      for (uint16_t c = 1; c < components; ++c) sequence.push_back(r.u16(lig + 4 + size_t(c - 1) * 2));
      table[output].push_back(std::move(sequence));
    }
  }
  return true;
}

bool parse_other_subtable(const ByteReader& r, size_t at) { return r.has(at, 2); }

}  // namespace

LigatureTable read_ligature_table(std::span<const uint8_t> gsub) {
  LigatureTable table;
  const ByteReader r(gsub);
  if (!r.has(0, 10)) return table;
  const size_t list = r.u16(8);
  if (list == 0 || !r.has(list, 2)) return table;
  const uint16_t lookups = r.u16(list);
  if (!r.has(list + 2, size_t(lookups) * 2)) return table;
  for (uint16_t i = 0; i < lookups; ++i) {
    const uint16_t offset = r.u16(list + 2 + size_t(i) * 2);
    const size_t lookup = list + offset;
    if (offset == 0 || !r.has(lookup, 6)) return table;
    const uint16_t type = r.u16(lookup);
    const uint16_t count = r.u16(lookup + 4);
    if (!r.has(lookup + 6, size_t(count) * 2)) return table;
    for (uint16_t k = 0; k < count; ++k) {
      size_t sub = lookup + r.u16(lookup + 6 + size_t(k) * 2);
      uint16_t sub_type = type;
      if (type == 7) {
        if (!r.has(sub, 8) || r.u16(sub) != 1) break;
        sub_type = r.u16(sub + 2);
        sub = sub + r.u32(sub + 4);
      }
      const bool parsed = sub_type == 4 ? read_ligature_subtable(r, sub, table)
                                        : parse_other_subtable(r, sub);
      if (!parsed) break;
    }
  }
  return table;
}

namespace {

// Terms this small beside a transform's largest are rounding, as the
// cosine of a quarter turn (6.1e-17) is.
constexpr double kTurnNoise = 1e-9;

bool square(const scene::ItemTransform& t) {
  const double largest = std::max({std::abs(t.sx), std::abs(t.ky), std::abs(t.kx), std::abs(t.sy)});
  const double noise = std::isfinite(largest) ? largest * kTurnNoise : 0;
  auto zero = [noise](double v) { return std::abs(v) <= noise; };
  return (zero(t.ky) && zero(t.kx)) || (zero(t.sx) && zero(t.sy));
}

// Whether readers turn the letter round themselves: those of Hebrew,
// Arabic, Syriac and Thaana and their presentation forms. Later scripts
// (N'Ko, Samaritan, Adlam) they read left to right like any other, so a
// span's text, written in reading order, reads right for them.
bool turned_by_readers(char32_t c) {
  return (c >= 0x0590 && c <= 0x07BF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

}  // namespace

bool reads_through_glyphs(const text::ShapedRun& run, const scene::ItemTransform& t) {
  if (run.level % 2 == 0 || !square(t)) return false;
  // A missing glyph reads as one text wherever it stands, so a run that
  // draws one keeps its span.
  if (std::ranges::find(run.piece.glyphs, uint16_t(0)) != run.piece.glyphs.end()) return false;
  bool turned = false;
  const std::string_view text = run.piece.text;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text::next_char(text, i);
    if (!text::is_strong_right_to_left(c)) continue;
    if (!turned_by_readers(c)) return false;
    turned = true;
  }
  return turned;
}

struct GlyphUsageCollector::UsageFace {
  std::unique_ptr<FontFace> face;
  LigatureTable ligatures;
  // The face at its coordinates, as the widths are measured; nothing when
  // it has none, and `face` measures the same.
  std::unique_ptr<FontFace> instance;
  [[nodiscard]] const FontFace* measured() const { return instance ? instance.get() : face.get(); }
};

namespace {

using Glyphs = std::vector<std::optional<uint16_t>>;

std::vector<std::optional<uint16_t>> map_chars(const FontFace* face, std::u32string_view chars) {
  std::vector<std::optional<uint16_t>> out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    if (face == nullptr) {
      out.push_back(std::nullopt);
    } else {
      out.push_back(face->nominal_glyph(c));
    }
  }
  return out;
}

std::optional<size_t> match_ligature(const LigatureTable& table, uint16_t glyph,
                                     std::span<const std::optional<uint16_t>> chars, int depth) {
  auto it = table.find(glyph);
  if (it == table.end() || it->second.empty()) return std::nullopt;
  std::optional<size_t> best;
  for (const auto& sequence : it->second) {
    size_t at = 0;
    bool matched = true;
    for (uint16_t component : sequence) {
      if (at < chars.size() && chars[at] == component) {
        ++at;
        continue;
      }
      if (depth > 0) {
        if (auto k = match_ligature(table, component, chars.subspan(at), depth - 1)) {
          at += *k;
          continue;
        }
      }
      matched = false;
      break;
    }
    if (matched && (!best || at > *best)) best = at;
  }
  return best;
}

std::string utf8_of(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::vector<std::optional<GlyphText>> assign_cluster_text(
    std::u32string_view chars, std::span<const uint16_t> glyphs,
    std::span<const std::optional<uint16_t>> char_glyphs, const LigatureTable& table) {
  std::vector<std::optional<GlyphText>> result(glyphs.size());
  std::vector<bool> used(chars.size(), false);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (size_t j = 0; j < chars.size(); ++j) {
      size_t end = 0;
      uint8_t priority = 0;
      if (char_glyphs[j] == glyphs[i]) {
        end = j + 1;
        priority = kDirect;
      } else if (auto k = match_ligature(table, glyphs[i], char_glyphs.subspan(j), 2)) {
        end = j + *k;
        priority = kLigature;
      } else {
        continue;
      }
      if (end <= j) continue;
      if (std::any_of(used.begin() + long(j), used.begin() + long(end), [](bool u) { return u; })) {
        continue;
      }
      std::fill(used.begin() + long(j), used.begin() + long(end), true);
      result[i] = GlyphText{priority, utf8_of(chars.substr(j, end - j))};
      break;
    }
  }
  std::u32string leftovers;
  for (size_t j = 0; j < chars.size(); ++j) {
    if (!used[j]) leftovers.push_back(chars[j]);
  }
  if (leftovers.empty()) return result;
  std::vector<size_t> open;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (!result[i]) open.push_back(i);
  }
  if (open.empty()) return result;
  if (open.size() == 1) {
    result[open[0]] = GlyphText{kOnlyOpen, utf8_of(leftovers)};
  } else if (open.size() == leftovers.size()) {
    for (size_t h = 0; h < open.size(); ++h) {
      result[open[h]] = GlyphText{kPaired, utf8_of(leftovers.substr(h, 1))};
    }
  } else {
    result[open[0]] = GlyphText{kFirstOfUneven, utf8_of(leftovers)};
  }
  return result;
}

void record_glyph_use(PdfFontUsage& usage, uint16_t glyph, const std::optional<GlyphText>& candidate) {
  usage.remapper.number(glyph);
  usage.used_glyphs.insert(glyph);
  if (!candidate || !candidate->text) return;
  auto it = usage.glyph_text.find(glyph);
  if (it == usage.glyph_text.end()) {
    usage.glyph_text.emplace(glyph, *candidate);
  } else if (it->second.priority < candidate->priority) {
    it->second = *candidate;
  }
}

}  // namespace

GlyphUsageCollector::GlyphUsageCollector(std::span<const text::FaceDescriptor> faces, bool archival)
    : faces_(faces), archival_(archival) {}
GlyphUsageCollector::~GlyphUsageCollector() = default;

const GlyphUsageCollector::UsageFace& GlyphUsageCollector::usage_face(uint32_t font_id) {
  auto it = cache_.find(font_id);
  if (it != cache_.end()) return *it->second;
  auto entry = std::make_unique<UsageFace>();
  for (const auto& d : faces_) {
    if (d.font_id != font_id) continue;
    entry->face = FontFace::open(d.data, d.face_index, {});
    if (entry->face) {
      entry->ligatures = read_ligature_table(entry->face->table(text::sfnt_tag('G', 'S', 'U', 'B')));
      if (!d.variations.empty()) entry->instance = FontFace::open(d.data, d.face_index, d.variations);
    }
    break;
  }
  return *cache_.emplace(font_id, std::move(entry)).first->second;
}

PdfFontUsage& GlyphUsageCollector::usage(uint32_t font_id) {
  auto [it, inserted] = usage_.try_emplace(font_id);
  if (inserted) it->second.font_id = font_id;
  return it->second;
}

void GlyphUsageCollector::collect(const scene::DisplayItem& item, const scene::ItemTransform& t) {
  if (const auto* shaped = std::get_if<scene::ShapedRunItem>(&item)) {
    // Runs are still collected in the order they are drawn: a line waits
    // only for the runs after it on its baseline.
    if (!line_.empty() && (line_.back().second != t || std::bit_cast<uint64_t>(line_.back().first->baseline) !=
                                                           std::bit_cast<uint64_t>(shaped->baseline))) {
      collect_line();
    }
    line_.emplace_back(shaped, t);
    return;
  }
  if (const auto* simple = std::get_if<scene::GlyphRunItem>(&item)) {
    collect_line();
    collect_simple(*simple);
  }
}

namespace {

constexpr uint32_t kSharedGlyph = UINT32_MAX;
// A mark whose box ends this far short of the next glyph (in ems) is
// widened: readers break words at a tenth of an em. Its width is cut to
// steps of 1/64 em so that marks over similar letters share their copy.
constexpr double kMarkGap = 0.05;
constexpr uint32_t kMarkSteps = 64;
// Runs of a line that meet within this (in points) stand side by side.
constexpr double kRunsMeet = 1e-3;

// How wide readers must take the zero-advance glyph at `target` so that
// its box reaches `next` (both in points at `size`), in font units;
// nothing when its own width already does.
std::optional<uint16_t> mark_reach(const FontFace& face, uint16_t glyph, double target, double next,
                                   double size) {
  const double upem = face.units_per_em();
  if (!(size > 0) || upem <= 0) return std::nullopt;
  const double reach = (next - target) / size;  // ems
  if (!(reach - double(face.advance(glyph)) / upem > kMarkGap)) return std::nullopt;
  const double step = std::max(1.0, std::floor(upem / kMarkSteps));
  const double units = std::floor(reach * upem / step) * step;
  if (!(units > double(face.advance(glyph))) || units > 65535) return std::nullopt;
  return uint16_t(units);
}

// How wide readers must take the glyph at `target` so that its box ends at
// `next` (both in points at `size`), in font units: its own width changed
// by whole steps, so that glyphs set apart alike share their copy, ending
// within a step short of `next`; nothing when that is its own width.
std::optional<uint16_t> place_width(const FontFace& face, uint16_t glyph, double target, double next,
                                    double size) {
  const double upem = face.units_per_em();
  if (!(size > 0) || upem <= 0) return std::nullopt;
  const double step = std::max(1.0, std::floor(upem / kMarkSteps));
  const double own = double(face.advance(glyph));
  const double change = (next - target) / size * upem - own;
  const double units = own + (change >= 0 ? std::floor(change / step) : -std::ceil(-change / step)) * step;
  if (!(units > 0) || units == own || units > 65535) return std::nullopt;
  return uint16_t(units);
}

bool run_valid(const text::ShapedRun& run) {
  const text::GlyphRunView view{run.piece.glyphs, run.x_advances, run.y_advances, run.x_offsets,
                                run.y_offsets,    run.clusters,   run.piece.text, run.level};
  return text::validate_glyph_run(view);
}

bool is_word_space(std::string_view text) {
  return !text.empty() && std::ranges::all_of(decode_utf8(text), [](char32_t c) { return c == U' ' || c == 0xA0; });
}

// What readers measure on a line, in the order it stands there: each
// glyph of a run read through its glyphs, and each other run whole, as
// readers take a span.
struct LineUnit {
  double start = 0;     // on the line, in points
  double natural = 0;   // the width readers give it: its glyphs' own advances
  bool space = false;   // a word space, which readers drop and do not measure
  bool silent = false;  // a glyph that reads as nothing
  // The glyph that ends the unit, where it starts and its own width, and
  // whether it may be taken wider or narrower: one with an advance, of a
  // run whose letters the layout set apart.
  size_t run = 0, glyph = 0;
  double glyph_start = 0, glyph_width = 0;
  bool widens = false;
  double end = 0;  // where its run ends
  double step = 0;  // a step of its copies' widths, in points
};

// Where the glyph that ends each unit of `units` (runs that meet, in the
// order they stand) must reach, for those that may widen: the next unit
// that reads as something or, past word spaces, that unit less the
// spaces' own advances (but not before the first space), since readers
// drop a space and measure the gap it leaves; the last, the end of its
// run. A glyph reaches only where its box ends more than a step away.
std::vector<std::pair<size_t, double>> reach_across(std::span<const LineUnit> units) {
  std::vector<std::pair<size_t, double>> out;
  for (size_t j = 0; j < units.size(); ++j) {
    const LineUnit& unit = units[j];
    if (!unit.widens) continue;
    std::optional<double> target, space_start;
    double spaces = 0;
    for (size_t m = j + 1; m < units.size() && !target; ++m) {
      const LineUnit& next = units[m];
      if (next.silent) continue;
      if (next.space) {
        if (!space_start) space_start = next.start;
        spaces += next.natural;
        continue;
      }
      target = space_start ? std::max(*space_start, next.start - spaces) : next.start;
    }
    if (!target) target = space_start.value_or(unit.end);
    if (*target > unit.glyph_start && std::abs(*target - (unit.glyph_start + unit.glyph_width)) > unit.step) {
      out.emplace_back(j, *target);
    }
  }
  return out;
}

}  // namespace

void GlyphUsageCollector::collect_line() {
  if (line_.empty()) return;
  std::vector<bool> through(line_.size());
  bool spread = false;
  for (size_t k = 0; k < line_.size(); ++k) {
    through[k] = reads_through_glyphs(line_[k].first->run, line_[k].second);
    spread = spread || (through[k] && line_[k].first->run.piece.attributes.spread);
  }
  std::vector<std::vector<std::optional<double>>> reaches;
  if (spread) reaches = line_reaches(through);
  for (size_t k = 0; k < line_.size(); ++k) {
    const text::ShapedRun& run = line_[k].first->run;
    // Archival output shows no missing glyph: a run of them draws nothing
    // a reader could take its text from, a span's or its glyphs'.
    const bool stand_ins = archival_ && !run.piece.glyphs.empty() &&
                           std::ranges::all_of(run.piece.glyphs, [](uint16_t g) { return g == 0; });
    collect_shaped(*line_[k].first, through[k],
                   k < reaches.size() ? std::span<const std::optional<double>>(reaches[k])
                                      : std::span<const std::optional<double>>(),
                   stand_ins);
  }
  line_.clear();
}

// Readers take a gap between two glyphs for a word break, and glyphs that
// overlap the next for one word; where the layout set the letters of a
// line read run by run apart or closer, the glyphs of its runs read
// through their glyphs, and the last of each other run, whose span readers
// measure by its glyphs, reach the next glyph, or the next word less the
// space between.
std::vector<std::vector<std::optional<double>>> GlyphUsageCollector::line_reaches(const std::vector<bool>& through) {
  const size_t count = line_.size();
  std::vector<std::vector<std::optional<double>>> reaches(count);
  std::vector<size_t> order;
  for (size_t k = 0; k < count; ++k) {
    if (run_valid(line_[k].first->run)) order.push_back(k);
  }
  std::ranges::stable_sort(order, {}, [&](size_t k) { return line_[k].first->x; });
  std::vector<LineUnit> units;
  auto settle = [&] {
    for (const auto& [j, target] : reach_across(units)) {
      const scene::ShapedRunItem& item = *line_[units[j].run].first;
      auto& of_run = reaches[units[j].run];
      if (of_run.empty()) of_run.resize(item.run.piece.glyphs.size());
      of_run[units[j].glyph] = target - item.x;
    }
    units.clear();
  };
  double previous_end = 0;
  for (size_t at = 0; at < order.size(); ++at) {
    const size_t k = order[at];
    const scene::ShapedRunItem& item = *line_[k].first;
    const text::ShapedRun& run = item.run;
    const size_t n = run.piece.glyphs.size();
    if (n == 0) continue;
    double end = item.x;
    for (double a : run.x_advances) end += a;
    // A run that does not meet the one before stands apart: nothing
    // reaches across the gap.
    if (at > 0 && std::abs(item.x - previous_end) > kRunsMeet) settle();
    previous_end = end;
    const FontFace* face = usage_face(run.piece.font).measured();
    const double em = face && face->units_per_em() > 0 ? run.piece.size / face->units_per_em() : 0;
    std::vector<LineUnit> glyphs(n);
    double pen = item.x;
    for (size_t i = 0; i < n; ++i) {
      LineUnit& unit = glyphs[i];
      unit.start = unit.glyph_start = pen + run.x_offsets[i];
      unit.natural = unit.glyph_width = face ? double(face->advance(run.piece.glyphs[i])) * em : 0;
      unit.run = k;
      unit.glyph = i;
      unit.widens = face && run.piece.attributes.spread && run.piece.glyphs[i] != 0 && run.x_advances[i] != 0;
      unit.end = end;
      unit.step = run.piece.size / kMarkSteps;
      pen += run.x_advances[i];
    }
    if (!through[k]) {
      // Read by its span, from its first glyph to the end of its last.
      LineUnit unit = glyphs.back();
      unit.start = glyphs.front().start;
      unit.natural = 0;
      for (const LineUnit& g : glyphs) unit.natural += g.natural;
      unit.space = is_word_space(run.piece.text);
      unit.widens = unit.widens && !unit.space;
      units.push_back(unit);
      continue;
    }
    // Byte offsets of the characters, to find a cluster's text.
    const std::string_view text = run.piece.text;
    std::vector<size_t> offsets;
    for (size_t b = 0; b < text.size();) {
      offsets.push_back(b);
      text::next_char(text, b);
    }
    offsets.push_back(text.size());
    for (const text::GlyphCluster& cluster : run.clusters) {
      // A cluster of several glyphs reads whole from the last drawn.
      for (uint32_t i = cluster.glyph_start; i + 1 < cluster.glyph_end; ++i) {
        glyphs[i].silent = true;
        glyphs[i].widens = false;
      }
      if (cluster.glyph_end == cluster.glyph_start + 1 && cluster.char_end < offsets.size()) {
        const size_t from = offsets[cluster.char_start];
        glyphs[cluster.glyph_start].space = is_word_space(text.substr(from, offsets[cluster.char_end] - from));
      }
    }
    units.insert(units.end(), glyphs.begin(), glyphs.end());
  }
  settle();
  return reaches;
}

void GlyphUsageCollector::collect_shaped(const scene::ShapedRunItem& item, bool through_glyphs,
                                         std::span<const std::optional<double>> reaches, bool stand_ins) {
  const text::ShapedRun& run = item.run;
  if (run.piece.text.empty() && run.piece.glyphs.empty()) return;
  if (!run_valid(run)) return;
  PdfFontUsage& u = usage(run.piece.font);
  const UsageFace& face = usage_face(run.piece.font);
  const std::u32string chars = decode_utf8(run.piece.text);
  const std::span<const uint16_t> all_glyphs = run.piece.glyphs;
  // Readers take a right-to-left run's glyphs from the right.
  const bool backwards = run.level % 2 == 1;
  // What each glyph must read as or measure, where that may not be its
  // shared CID's.
  std::vector<std::optional<GlyphVariant>> wanted;
  auto want = [&](size_t at) -> std::optional<GlyphVariant>& {
    if (wanted.empty()) wanted.resize(all_glyphs.size());
    return wanted[at];
  };
  std::vector<uint16_t> reading;  // a right-to-left cluster's glyphs from the right
  for (const text::GlyphCluster& cluster : run.clusters) {
    const std::u32string_view cluster_chars =
        std::u32string_view(chars).substr(cluster.char_start, cluster.char_end - cluster.char_start);
    std::span<const uint16_t> glyphs = all_glyphs.subspan(cluster.glyph_start, cluster.glyph_end - cluster.glyph_start);
    const size_t count = glyphs.size();
    if (backwards && count > 1) {
      reading.assign(glyphs.rbegin(), glyphs.rend());
      glyphs = reading;
    }
    // The drawn glyph at reading position k.
    auto drawn = [&](size_t k) { return cluster.glyph_start + (backwards ? count - 1 - k : k); };
    const auto char_glyphs = map_chars(face.face.get(), cluster_chars);
    const auto texts = assign_cluster_text(cluster_chars, glyphs, char_glyphs, face.ligatures);
    // Numbered in the order they are drawn.
    for (size_t i = 0; i < count; ++i) {
      const size_t k = backwards ? count - 1 - i : i;
      record_glyph_use(u, glyphs[k], texts[k]);
    }
    // A cluster of several glyphs reads its text once: glyph by glyph
    // where that gives its text in the order readers meet the glyphs,
    // otherwise whole from the first glyph they meet, the others reading
    // as nothing. Read through its glyphs, a right-to-left cluster reads
    // whole from its base: readers place a mark by where it is drawn,
    // which may be another line or the wrong side of its letter. There a
    // glyph of its own cluster reads as that cluster too, whatever other
    // characters the glyph draws elsewhere (a letter's form that two
    // letters share, a presentation form typed as such), and so does a
    // glyph that draws a joiner with its letter, which no glyph of its own
    // would carry.
    if (count < 2 && !through_glyphs) continue;
    const std::string cluster_text = utf8_of(cluster_chars);
    std::string read;
    for (const auto& glyph_text : texts) {
      if (glyph_text && glyph_text->text) read += *glyph_text->text;
    }
    const bool in_order = !through_glyphs && read == cluster_text;
    for (size_t k = 0; k < count; ++k) {
      std::string text;
      if (in_order) {
        if (texts[k] && texts[k]->text) text = *texts[k]->text;
      } else if (k == 0) {
        text = cluster_text;
      }
      want(drawn(k)) = GlyphVariant{glyphs[k], std::move(text), std::nullopt};
    }
  }
  if (stand_ins) {
    // Each missing glyph is met by a blank glyph of the face, as wide and
    // reading as it would, drawn invisibly in its place; a cluster of
    // several reads whole from the first that readers meet.
    const FontFace* measured = face.measured();
    const uint16_t blank = face.face ? face.face->nominal_glyph(U' ') : 0;
    const uint16_t stand_in = blank != 0 ? blank : face.face && face.face->glyph_count() > 1 ? 1 : 0;
    const double size = run.piece.size;
    if (stand_in != 0 && measured && size > 0) {
      const double upem = measured->units_per_em();
      for (const text::GlyphCluster& cluster : run.clusters) {
        const size_t count = cluster.glyph_end - cluster.glyph_start;
        const std::string text =
            utf8_of(std::u32string_view(chars).substr(cluster.char_start, cluster.char_end - cluster.char_start));
        for (size_t k = 0; k < count; ++k) {
          const size_t i = cluster.glyph_start + (backwards ? count - 1 - k : k);
          const double units = std::clamp(std::round(run.x_advances[i] / size * upem), 0.0, 65535.0);
          want(i) = GlyphVariant{stand_in, k == 0 ? text : std::string(), uint16_t(units)};
        }
      }
    }
  }
  // A mark drawn with no advance of its own, over the letter before it,
  // is taken as wide as the rest of that letter, so that no reader finds a
  // gap between it and the next glyph; so is a glyph of a run read through
  // its glyphs as wide as its place on a spaced line.
  if (const FontFace* measured = face.measured()) {
    double pen = 0;
    const size_t n = all_glyphs.size();
    for (size_t i = 0; i < n; ++i) {
      const double target = run.x_offsets[i] + pen;
      pen += run.x_advances[i];
      if (all_glyphs[i] == 0) continue;
      std::optional<uint16_t> reach;
      if (run.x_advances[i] == 0) {
        const double next = i + 1 < n ? run.x_offsets[i + 1] + pen : pen;
        reach = mark_reach(*measured, all_glyphs[i], target, next, run.piece.size);
      } else if (i < reaches.size() && reaches[i]) {
        reach = place_width(*measured, all_glyphs[i], target, *reaches[i], run.piece.size);
      }
      if (!reach) continue;
      auto& variant = want(i);
      if (!variant) variant = GlyphVariant{all_glyphs[i], std::nullopt, std::nullopt};
      variant->advance = reach;
    }
  }
  if (wanted.empty()) return;
  auto& index = variant_index_[run.piece.font];
  std::vector<uint32_t> variants(wanted.size(), kSharedGlyph);
  for (size_t i = 0; i < wanted.size(); ++i) {
    // .notdef keeps CID 0, which archival output hides.
    if (!wanted[i] || wanted[i]->glyph == 0) continue;
    auto [it, inserted] = index.try_emplace(std::move(*wanted[i]), uint32_t(u.variants.size()));
    if (inserted) u.variants.push_back(it->first);
    variants[i] = it->second;
  }
  run_variants_[run.piece.font].push_back({&item, page_, std::move(variants)});
}

void GlyphUsageCollector::collect_simple(const scene::GlyphRunItem& item) {
  if (item.text.empty() && item.glyphs.empty()) return;
  PdfFontUsage& u = usage(item.font);
  const UsageFace& face = usage_face(item.font);
  const std::u32string chars = decode_utf8(item.text);
  const std::span<const uint16_t> glyphs = item.glyphs;
  const size_t m = chars.size(), n = glyphs.size();
  const auto char_glyphs = map_chars(face.face.get(), chars);
  std::vector<std::optional<GlyphText>> slots(n);
  const std::u32string_view all(chars);
  auto matches = [&](size_t g, size_t o) -> std::optional<size_t> {
    if (char_glyphs[o] == glyphs[g]) return 1;
    return match_ligature(face.ligatures, glyphs[g], std::span(char_glyphs).subspan(o), 2);
  };
  size_t o = 0, g = 0;
  while (o < m && g < n) {
    if (char_glyphs[o] == glyphs[g]) {
      slots[g] = GlyphText{kDirect, utf8_of(all.substr(o, 1))};
      ++o;
      ++g;
      continue;
    }
    if (auto k = match_ligature(face.ligatures, glyphs[g], std::span(char_glyphs).subspan(o), 2);
        k && *k > 0) {
      slots[g] = GlyphText{kLigature, utf8_of(all.substr(o, *k))};
      o += *k;
      ++g;
      continue;
    }
    std::optional<std::pair<size_t, size_t>> sync;
    for (size_t g2 = g + 1; g2 < std::min(g + 17, n) && !sync; ++g2) {
      for (size_t o2 = o + 1; o2 < std::min(o + 17, m); ++o2) {
        if (matches(g2, o2)) {
          sync = {g2, o2};
          break;
        }
      }
    }
    if (sync) {
      auto texts = assign_cluster_text(all.substr(o, sync->second - o),
                                       glyphs.subspan(g, sync->first - g),
                                       std::span(char_glyphs).subspan(o, sync->second - o),
                                       face.ligatures);
      for (size_t i = 0; i < texts.size(); ++i) slots[g + i] = texts[i];
      o = sync->second;
      g = sync->first;
      continue;
    }
    if (m - o > 16 || n - g > 16) {
      slots[g] = GlyphText{kPaired, utf8_of(all.substr(o, 1))};
      ++o;
      ++g;
      continue;
    }
    auto texts = assign_cluster_text(all.substr(o), glyphs.subspan(g), std::span(char_glyphs).subspan(o),
                                     face.ligatures);
    for (size_t i = 0; i < texts.size(); ++i) slots[g + i] = texts[i];
    break;
  }
  for (size_t i = 0; i < n; ++i) record_glyph_use(u, glyphs[i], slots[i]);
}

namespace {

// Each variant to the CID that meets it: the glyph's shared one where its
// shared text is the variant's and no other width is asked, a copy
// otherwise. A glyph whose shared CID must read as nothing, and has no
// text of its own, gets the empty text, which readers take for nothing
// (with no entry at all some show the CID's number instead). True for
// each variant that needed a copy and found no number left for it: it
// meets the shared CID.
std::vector<bool> settle_variants(PdfFontUsage& u) {
  std::vector<bool> uncopied(u.variants.size(), false);
  u.variant_cids.reserve(u.variants.size());
  for (size_t i = 0; i < u.variants.size(); ++i) {
    const GlyphVariant& v = u.variants[i];
    auto shared = u.glyph_text.find(v.glyph);
    const bool has_text = shared != u.glyph_text.end() && shared->second.text;
    const bool same_text = !v.text || (has_text ? *shared->second.text == *v.text : v.text->empty());
    const uint16_t shared_cid = u.remapper.cid(v.glyph).value_or(0);
    if (!v.advance && same_text) {
      if (!has_text && v.text) u.glyph_text[v.glyph] = GlyphText{kClusterPart, std::string()};
      u.variant_cids.push_back(shared_cid);
    } else if (const auto copy = u.remapper.number_copy(v.glyph, v.advance)) {
      u.variant_cids.push_back(*copy);
    } else {
      u.variant_cids.push_back(shared_cid);
      uncopied[i] = true;
    }
  }
  return uncopied;
}

}  // namespace

std::map<uint32_t, PdfFontUsage> GlyphUsageCollector::take() {
  collect_line();
  for (auto& [font_id, u] : usage_) {
    // Copies come last: every drawn glyph has its number already, and the
    // components of composites, which the program numbers after all of
    // them, keep theirs, so a page draws the same whatever copies the
    // rest of the document asks for.
    if (!u.variants.empty()) {
      const UsageFace& face = usage_face(font_id);
      if (face.face && !face.instance) u.remapper.reserve(component_glyph_count(*face.face, u.remapper.glyphs()));
    }
    const std::vector<bool> uncopied = settle_variants(u);
    auto runs = run_variants_.find(font_id);
    if (runs == run_variants_.end()) continue;
    for (const RunVariants& drawn : runs->second) {
      const text::ShapedRun& run = drawn.item->run;
      const auto& glyphs = run.piece.glyphs;
      const std::vector<uint32_t>& indices = drawn.variants;
      auto shared = [&](size_t i) { return u.remapper.cid(glyphs[i]).value_or(0); };
      std::vector<uint16_t> cids(glyphs.size());
      for (size_t i = 0; i < glyphs.size(); ++i) {
        cids[i] = indices[i] == kSharedGlyph ? shared(i) : u.variant_cids[indices[i]];
      }
      // A cluster with a glyph left without its copy is drawn under its
      // glyphs' shared CIDs, so that it reads as their shared texts, not
      // in part as nothing where another glyph would have carried it.
      size_t left = 0;
      for (const text::GlyphCluster& cluster : run.clusters) {
        const auto begin = indices.begin() + long(cluster.glyph_start), end = indices.begin() + long(cluster.glyph_end);
        if (std::none_of(begin, end, [&](uint32_t v) { return v != kSharedGlyph && uncopied[v]; })) continue;
        for (size_t i = cluster.glyph_start; i < cluster.glyph_end; ++i) {
          if (indices[i] == kSharedGlyph) continue;
          if (uncopied[indices[i]] || cids[i] != shared(i)) ++left;
          cids[i] = shared(i);
        }
      }
      if (left > 0) u.uncopied[drawn.page] += left;
      u.run_cids.insert_or_assign(drawn.item, std::move(cids));
    }
  }
  cache_.clear();
  variant_index_.clear();
  run_variants_.clear();
  return std::move(usage_);
}

}  // namespace quarn::pdf
