#include "chart_draw/text.hh"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart/namespaces.hh"
#include "chart/scalar.hh"
#include "chart_draw/limits.hh"
#include "text/bidi.hh"
#include "text/shaping_cache.hh"
#include "text/unicode.hh"
#include "xml/error.hh"

namespace quarn::chart_draw {

std::string number_text(double v) { return chart::format_chart_double(v); }

namespace {

// A whole turn in the 60000ths of a degree of a:bodyPr/@rot.
constexpr int64_t kFullTurnRot = 21600000;

// The box of one run of a placed label.
LabelBox run_box(const scene::GlyphRunItem& run) {
  return {run.x, run.baseline - 0.8 * run.size, run.x + run_width(run), run.baseline + 0.25 * run.size};
}

// Bytes of a label's text drawn in one face at one bidi level.
struct LabelSpan {
  size_t start = 0, end = 0;
  text::FontId font = 0;
  uint8_t level = 0;
};

// The spans of a label in display order: the whole text in one face, or,
// when the run's face lacks some of it, cluster by cluster in the faces a
// run of the text takes, cut where the face or the bidi level changes and
// put in the order the levels show them.
Result<std::vector<LabelSpan>> label_spans(text::FontDatabase& fonts, const text::RunFace& face,
                                           const LabelFont& font, std::string_view text) {
  if (!face.per_cluster || text.empty()) return std::vector<LabelSpan>{{0, text.size(), face.font, 0}};
  auto levels = text::paragraph_bidi_levels(text, text::BaseDirection::Auto);
  if (!levels) return std::unexpected(refuse("chart label shaping", levels.error().display()));
  text::ClusterFaces faces(fonts, face.font, font.bold, font.italic, text);
  const std::vector<size_t> bounds = text::grapheme_boundaries(text);
  std::vector<LabelSpan> spans;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const size_t start = bounds[i], end = bounds[i + 1];
    const text::FontId cluster_face = faces.next(text.substr(start, end - start));
    const uint8_t level = levels->levels[start];
    if (!spans.empty() && spans.back().font == cluster_face && spans.back().level == level) {
      spans.back().end = end;
    } else {
      spans.push_back({start, end, cluster_face, level});
    }
  }
  std::vector<uint8_t> span_levels;
  for (const LabelSpan& span : spans) span_levels.push_back(span.level);
  std::vector<LabelSpan> shown;
  for (size_t k : text::visual_order(span_levels)) shown.push_back(spans[k]);
  return shown;
}

}  // namespace

double run_width(const scene::GlyphRunItem& run) {
  double w = 0;
  for (double a : run.advances) w += a;
  return w;
}

double label_width(const ChartLabel& label) {
  double w = 0;
  for (const scene::GlyphRunItem& run : label.runs) w += run_width(run);
  return w;
}

void append_label(std::vector<DisplayItem>& items, ChartLabel label) {
  for (scene::GlyphRunItem& run : label.runs) {
    run.x += label.x;
    run.baseline = label.baseline;
    run.size = label.size;
    run.color = label.color;
    items.emplace_back(std::move(run));
  }
}

LabelBox label_box(const ChartLabel& label) {
  return {label.x, label.baseline - 0.8 * label.size, label.x + label_width(label),
          label.baseline + 0.25 * label.size};
}

std::optional<LabelBox> text_item_bounds(const DisplayItem& item) {
  if (const auto* run = std::get_if<scene::GlyphRunItem>(&item)) return run_box(*run);
  const auto* group = std::get_if<scene::GroupItem>(&item);
  if (group == nullptr) return std::nullopt;
  std::optional<LabelBox> out;
  for (const DisplayItem& child : group->children) {
    const auto* run = std::get_if<scene::GlyphRunItem>(&child);
    if (run == nullptr) continue;
    const LabelBox box = run_box(*run);
    for (const dml::ScenePoint corner : {dml::ScenePoint{box.x0, box.y0}, dml::ScenePoint{box.x1, box.y0},
                                         dml::ScenePoint{box.x0, box.y1}, dml::ScenePoint{box.x1, box.y1}}) {
      const dml::ScenePoint p = group->transform.apply(corner);
      if (!out) out = LabelBox{p.x, p.y, p.x, p.y};
      out->x0 = std::min(out->x0, p.x);
      out->y0 = std::min(out->y0, p.y);
      out->x1 = std::max(out->x1, p.x);
      out->y1 = std::max(out->y1, p.y);
    }
  }
  return out;
}

Result<CachePoints> numcache_points(const chart::NumericReference& cache) {
  for (double v : cache.values) {
    if (!std::isfinite(v)) return std::unexpected(refuse("c:numCache", number_text(v)));
  }
  auto list = chart::point_index_list(cache.source.cache.indices, cache.source.point_count,
                                      cache.values.size());
  if (!list) return std::unexpected(list.error());
  CachePoints out;
  out.count = list->count;
  out.points.reserve(cache.values.size());
  for (size_t i = 0; i < cache.values.size(); ++i)
    out.points.emplace_back(list->positions[i], cache.values[i]);
  return out;
}

Result<std::vector<std::pair<uint32_t, std::string>>> category_labels(
    const chart::ChartSeriesRecord& series, std::optional<std::string_view> code) {
  std::vector<std::pair<uint32_t, std::string>> out;
  if (!series.category_source) return out;
  if (const auto* text = std::get_if<chart::StringReference>(&*series.category_source)) {
    auto list = chart::point_index_list(text->source.cache.indices, text->source.point_count,
                                        text->values.size());
    if (!list) return std::unexpected(list.error());
    out.reserve(text->values.size());
    for (size_t i = 0; i < text->values.size(); ++i)
      out.emplace_back(list->positions[i], text->values[i]);
    return out;
  }
  const auto& numbers = std::get<chart::NumericReference>(*series.category_source);
  std::string_view used = code ? *code : std::string_view(numbers.format_code);
  if (!code) {
    if (auto checked = chart::check_number_format_code(used); !checked)
      return std::unexpected(checked.error());
  }
  auto list = chart::point_index_list(numbers.source.cache.indices, numbers.source.point_count,
                                      numbers.values.size());
  if (!list) return std::unexpected(list.error());
  out.reserve(numbers.values.size());
  for (size_t i = 0; i < numbers.values.size(); ++i) {
    auto text = format_number(used, numbers.values[i]);
    if (!text) return std::unexpected(text.error());
    out.emplace_back(list->positions[i], std::move(*text));
  }
  return out;
}

namespace {

// Digits and decimal exponent of |v| rounded to `digits` significant
// digits, half away from zero: v ≈ 0.d1d2… × 10^exponent.
struct Significand {
  std::string digits;
  int exponent = 0;
};

Significand round_significant(double v, int digits) {
  // Sixty digits of the exact value decide the rounding; the exact value
  // of a double never sits that close to a tie without being one.
  char buffer[128];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                         std::chars_format::scientific, 60);
  std::string_view s(buffer, size_t(r.ptr - buffer));
  const size_t e = s.find('e');
  std::string all;
  all.push_back(s[0]);
  all.append(s.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
  exponent += 1;
  std::string kept = all.substr(0, size_t(digits));
  if (all[size_t(digits)] >= '5') {
    int i = digits - 1;
    while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
    if (i < 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      exponent += 1;
    } else {
      kept[size_t(i)] = char(kept[size_t(i)] + 1);
    }
  }
  return {kept, exponent};
}

std::string general_text(double v) {
  if (v == 0) return "0";
  Significand sig = round_significant(v, 15);
  while (!sig.digits.empty() && sig.digits.back() == '0') sig.digits.pop_back();
  std::string out = v < 0 ? "-" : "";
  const int n = int(sig.digits.size());
  if (sig.exponent <= 0) {
    out += "0.";
    out.append(size_t(-sig.exponent), '0');
    out += sig.digits;
  } else if (sig.exponent >= n) {
    out += sig.digits;
    out.append(size_t(sig.exponent - n), '0');
  } else {
    out += sig.digits.substr(0, size_t(sig.exponent));
    out += '.';
    out += sig.digits.substr(size_t(sig.exponent));
  }
  return out;
}

std::string fixed_text(double v, uint32_t decimals) {
  // to_chars prints the exact binary value correctly rounded, ties to even.
  std::string out(400 + decimals, '\0');
  auto r = std::to_chars(out.data(), out.data() + out.size(), v, std::chars_format::fixed,
                         int(decimals));
  out.resize(size_t(r.ptr - out.data()));
  return out;
}

}  // namespace

Result<std::string> format_number(std::string_view code, double value) {
  if (!std::isfinite(value)) return std::unexpected(refuse("c:numFmt value", number_text(value)));
  if (code == "General") return general_text(value);
  std::string_view rest = code;
  const bool percent = rest.ends_with('%');
  if (percent) rest.remove_suffix(1);
  auto projection = [&] { return std::unexpected(refuse("c:numFmt/@formatCode projection", code)); };
  uint64_t decimals = 0;
  if (rest == "0") {
    decimals = 0;
  } else if (rest.size() >= 3 && rest.starts_with("0.") &&
             rest.find_first_not_of('0', 2) == std::string_view::npos) {
    decimals = rest.size() - 2;
  } else {
    return projection();
  }
  if (decimals > kMaxFormatDecimals) return projection();
  double shown = value;
  if (percent) {
    shown = value * 100;
    if (!std::isfinite(shown)) return std::unexpected(refuse("c:numFmt value", number_text(shown)));
  }
  std::string out = fixed_text(shown, uint32_t(decimals));
  if (percent) out += '%';
  return out;
}

Result<std::string> format_number_or_general(std::optional<std::string_view> code, double value) {
  return format_number(code.value_or("General"), value);
}

const dml::TextCharacterProperties* default_run_properties(const dml::TextBody* body) {
  if (body == nullptr || body->paragraphs.empty()) return nullptr;
  const auto& paragraph = body->paragraphs.front();
  if (!paragraph.properties || !paragraph.properties->defRPr) return nullptr;
  return &*paragraph.properties->defRPr;
}

void lay_over(LabelFont& font, const dml::TextCharacterProperties* run) {
  if (run == nullptr) return;
  // A theme font reference ("+mn-lt") keeps the face chart labels use.
  if (run->latin && !run->latin->typeface.empty() && !run->latin->typeface.starts_with("+"))
    font.typeface = run->latin->typeface;
  if (run->sz) font.size = *run->sz / 100.0;
  if (run->b) font.bold = *run->b;
  if (run->i) font.italic = *run->i;
}

LabelFont label_font(const ChartTextStyle& style) {
  LabelFont font;
  lay_over(font, default_run_properties(style.chart));
  lay_over(font, default_run_properties(style.own));
  return font;
}

LabelTurn label_turn(const dml::TextBody* own) {
  LabelTurn turn;
  if (own == nullptr) return turn;
  const dml::TextBodyProperties& body = own->body_properties;
  using V = dml::TextVertical;
  if (body.vertical) {
    switch (*body.vertical) {
      case V::kHorizontal: break;
      // Latin letters of vertical East Asian and Mongolian lines lie on
      // their side, turned clockwise, as in a vertical line.
      case V::kVertical:
      case V::kEastAsianVertical:
      case V::kMongolianVertical: turn.degrees = 90; break;
      case V::kVertical270: turn.degrees = -90; break;
      case V::kWordArtVertical:
      case V::kWordArtVerticalRtl: turn.stacked = true; break;
    }
  }
  // A vertical text's direction is its turn; rot turns horizontal text.
  if (turn.turned()) return turn;
  for (const auto& [name, value] : body.preserved_attributes) {
    if (name != "rot") continue;
    // Office writes -60000000 for a turn left to the application; a value
    // beyond a whole turn says nothing either.
    auto rot = xml::parse_integer<int64_t>(value);
    if (!rot || *rot < -kFullTurnRot || *rot > kFullTurnRot) break;
    turn.degrees = double(*rot) / 60000.0;
    break;
  }
  turn.degrees = std::remainder(turn.degrees, 360.0);
  if (turn.degrees == -180) turn.degrees = 180;
  return turn;
}

std::optional<Rgba> text_fill_colour(const dml::Fill& fill, const PaintContext& paint) {
  if (!std::holds_alternative<dml::SolidFill>(fill)) return std::nullopt;
  auto colour = describe_chart_fill(fill, 0, "c:txPr", paint);
  return colour ? std::optional<Rgba>(*colour) : std::nullopt;
}

std::optional<Rgba> text_colour(const ChartTextStyle& style) {
  if (style.paint == nullptr) return std::nullopt;
  for (const dml::TextBody* properties : {style.own, style.chart}) {
    const auto* run = default_run_properties(properties);
    if (run != nullptr && run->fill) return text_fill_colour(*run->fill, *style.paint);
  }
  return std::nullopt;
}

Result<ChartLabel> shape_chart_label(text::FontDatabase& fonts, std::string_view text, double x,
                                     double y, const ChartTextStyle& style) {
  auto label = shape_chart_label(fonts, text, x, y, label_font(style));
  if (label)
    if (auto colour = text_colour(style)) label->color = *colour;
  return label;
}

Result<ChartLabel> shape_chart_label(text::FontDatabase& fonts, std::string_view text, double x,
                                     double y, const LabelFont& font) {
  // Set as a text run is: the requested face for every character it has,
  // another face only for those it lacks.
  auto run_face = text::face_for_run_text(fonts, font.typeface, font.bold, font.italic, text);
  if (!run_face) return std::unexpected(refuse("chart label font", run_face.error().display()));
  auto spans = label_spans(fonts, *run_face, font, text);
  if (!spans) return std::unexpected(std::move(spans.error()));
  ChartLabel label;
  label.text = std::string(text);
  label.x = x;
  label.baseline = y;
  label.size = font.size;
  double offset = 0;
  for (const LabelSpan& span : *spans) {
    const std::string_view piece = text.substr(span.start, span.end - span.start);
    auto shaped = text::shape_cached(fonts, span.font, piece, font.size);
    if (!shaped) return std::unexpected(refuse("chart label shaping", shaped.error().display()));
    scene::GlyphRunItem run;
    run.glyphs = std::move(shaped->glyphs);
    run.advances = std::move(shaped->advances);
    run.text = std::string(piece);
    run.mode = 2;
    run.x = offset;
    run.font = span.font;
    offset += run_width(run);
    label.runs.push_back(std::move(run));
  }
  return label;
}

}  // namespace quarn::chart_draw
