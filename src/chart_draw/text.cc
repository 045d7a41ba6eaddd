#include "chart_draw/text.hh"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "chart/namespaces.hh"
#include "chart/scalar.hh"
#include "chart_draw/limits.hh"
#include "text/bidi.hh"
#include "text/multilingual.hh"
#include "text/shaping_cache.hh"
#include "text/unicode.hh"
#include "xml/error.hh"

namespace quarn::chart_draw {

std::string number_text(double v) { return chart::format_chart_double(v); }

namespace {

// A whole turn in the 60000ths of a degree of a:bodyPr/@rot.
constexpr int64_t kFullTurnRot = 21600000;

// The box a run of a placed label fills.
LabelBox run_box(double x, double baseline, double size, double width) {
  return {x, baseline - 0.8 * size, x + width, baseline + 0.25 * size};
}

std::optional<LabelBox> run_item_box(const DisplayItem& item) {
  if (const auto* run = std::get_if<scene::GlyphRunItem>(&item))
    return run_box(run->x, run->baseline, run->size, run_width(*run));
  if (const auto* run = std::get_if<scene::ShapedRunItem>(&item))
    return run_box(run->x, run->baseline, run->run.piece.size, run_width(*run));
  return std::nullopt;
}

// A label stays on one line: each line or paragraph separator in it (CR
// LF as one) and each tab shows as a space, and the other control
// characters, which have no glyph, show nothing.
std::string shown_text(std::string_view text) {
  const bool plain = std::ranges::none_of(text, [](char c) {
    const uint8_t b = uint8_t(c);
    return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2;
  });
  if (plain) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = text::next_char(text, i);
    if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
    const bool separator = (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 ||
                           c == 0x2028 || c == 0x2029;
    if (separator) {
      out += ' ';
    } else if (c >= 0x20 && (c < 0x7F || c > 0x9F)) {
      text::append_utf8(out, c);
    }
  }
  return out;
}

// Whether the shaper, left to guess the direction of text that is not
// plainly left to right, sets all of it in the direction its bidi levels
// give it: the text is one level run, at a level of the direction the
// shaper guesses.
bool shaped_in_its_direction(std::string_view text) {
  auto levels = text::paragraph_bidi_levels(text, text::BaseDirection::Auto);
  if (!levels || levels->levels.empty()) return false;
  const uint8_t level = levels->levels.front();
  return std::ranges::all_of(levels->levels, [&](uint8_t l) { return l == level; }) &&
         (level % 2 == 1) == text::shaped_right_to_left(text);
}

}  // namespace

double run_width(const scene::GlyphRunItem& run) {
  double w = 0;
  for (double a : run.advances) w += a;
  return w;
}

double run_width(const scene::ShapedRunItem& run) {
  double w = 0;
  for (double a : run.run.x_advances) w += a;
  return w;
}

double label_width(const ChartLabel& label) {
  double w = 0;
  for (const LabelRun& run : label.runs) w += std::visit([](const auto& r) { return run_width(r); }, run);
  return w;
}

void append_label(std::vector<DisplayItem>& items, ChartLabel label) {
  for (LabelRun& run : label.runs) {
    if (auto* glyphs = std::get_if<scene::GlyphRunItem>(&run)) {
      glyphs->x += label.x;
      glyphs->baseline = label.baseline;
      glyphs->size = label.size;
      glyphs->color = label.color;
      items.emplace_back(std::move(*glyphs));
    } else {
      auto& shaped = std::get<scene::ShapedRunItem>(run);
      shaped.x += label.x;
      shaped.baseline = label.baseline;
      shaped.run.piece.color = label.color;
      items.emplace_back(std::move(shaped));
    }
  }
}

LabelBox label_box(const ChartLabel& label) {
  return run_box(label.x, label.baseline, label.size, label_width(label));
}

std::optional<LabelBox> text_item_bounds(const DisplayItem& item) {
  if (auto box = run_item_box(item)) return box;
  const auto* group = std::get_if<scene::GroupItem>(&item);
  if (group == nullptr) return std::nullopt;
  std::optional<LabelBox> out;
  for (const DisplayItem& child : group->children) {
    const std::optional<LabelBox> box = run_item_box(child);
    if (!box) continue;
    for (const dml::ScenePoint corner : {dml::ScenePoint{box->x0, box->y0}, dml::ScenePoint{box->x1, box->y0},
                                         dml::ScenePoint{box->x0, box->y1}, dml::ScenePoint{box->x1, box->y1}}) {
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
  const std::string shown = shown_text(text);
  // Set as a text run is: the requested face for every character it has,
  // another face only for those it lacks.
  auto run_face = text::face_for_run_text(fonts, font.typeface, font.bold, font.italic, shown);
  if (!run_face) return std::unexpected(refuse("chart label font", run_face.error().display()));
  ChartLabel label;
  label.x = x;
  label.baseline = y;
  label.size = font.size;
  const auto line = [&] {
    text::ShapedText out;
    out.text = shown;
    out.font = run_face->font;
    out.size = font.size;
    out.bold = font.bold;
    out.italic = font.italic;
    return out;
  };
  // A label its face draws whole in the direction the shaper guesses, with
  // nothing to show otherwise than it is written, is shaped whole.
  const bool left_to_right = text::plainly_left_to_right(shown);
  if (!run_face->per_cluster && shown == text && (left_to_right || shaped_in_its_direction(shown))) {
    // Left-to-right text whose glyphs each stand at the pen for their own
    // characters, in order, is one glyph run: its glyphs alone tell which
    // characters each shows.
    if (left_to_right) {
      auto shaped = text::shape_cached(fonts, run_face->font, shown, font.size);
      if (!shaped) return std::unexpected(refuse("chart label shaping", shaped.error().display()));
      if (shaped->plain) {
        scene::GlyphRunItem run;
        run.glyphs = std::move(shaped->glyphs);
        run.advances = std::move(shaped->advances);
        run.text = shown;
        run.mode = scene::kChartLabelMode;
        run.font = run_face->font;
        label.runs.emplace_back(std::move(run));
        return label;
      }
    }
    // Any other keeps the same glyphs and advances as one shaped run, its
    // marks where the shaper puts them and its clusters tying its glyphs to
    // its characters, in whatever order they show.
    auto whole = text::shape_whole_run(fonts, line());
    if (!whole) return std::unexpected(refuse("chart label shaping", whole.error().display()));
    scene::ShapedRunItem run;
    run.run = std::move(*whole);
    label.runs.emplace_back(std::move(run));
    return label;
  }
  // Any other label is the one line a text box of the same text, face and
  // size shows; its runs carry the text it shows, spaces included.
  auto placed = text::shape_single_line(fonts, line());
  if (!placed) return std::unexpected(refuse("chart label shaping", placed.error().display()));
  for (text::PlacedRun& part : *placed) {
    scene::ShapedRunItem run;
    run.x = part.x;
    run.run = std::move(part.run);
    label.runs.emplace_back(std::move(run));
  }
  return label;
}

}  // namespace quarn::chart_draw
