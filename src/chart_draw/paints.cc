/*
 * Reduces the fills of a chart's series, data points and theme to flat RGBA colours. A
 * PaintContext comes first, built from the theme; series_paints then walks the series of one plot
 * family, settles a colour and a look for each, and picks up marker and point settings from the
 * XML kept with the series. The palette and the looks are filled in step, so one series index
 * serves both when series_colour and wedge_colour read them later. The context keeps pointers into
 * the colour scheme, which must therefore outlive it. A paint that cannot become one colour is
 * returned as an error, and the first such error ends the work.
 */
#include "chart_draw/paints.hh"

#include <algorithm>
#include <cmath>

#include "chart/drawing.hh"
#include "chart/namespaces.hh"
#include "chart/scalar.hh"
#include "chart/reading.hh"

namespace quarn::chart_draw {

namespace {

// Channels go from 0..255 to 0..1, so 51 becomes 0.2.
Rgba to_rgba(dml::Rgba8 c) { return Rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

std::string subject_of(uint64_t position, std::string_view source) {
  return "c:ser[" + std::to_string(position) + "] direct " + std::string(source) + " paint";
}

// Gives the base colour alone: transforms attached to `c` are not applied, and a caller that wants
// them must do so itself. A system colour without a last value gives nothing.
std::optional<dml::Rgb> concrete(const dml::Color& c) {
  if (c.kind == dml::ColorKind::kSrgb) return c.rgb;
  if (c.kind == dml::ColorKind::kSystem && c.last_color) return *c.last_color;
  return std::nullopt;
}

}  // namespace

// With a null scheme the slots stay null and the palette empty, so a direct scheme colour is later
// refused for want of a concrete slot.
PaintContext paint_context(const dml::ColorScheme* scheme, const dml::ColorMap& map) {
  PaintContext context;
  context.map = map;
  if (scheme == nullptr) return context;
  for (size_t i = 0; i < 12; ++i) {
    const dml::Color& c = scheme->slots[i].color;
    // Points into `scheme` rather than copying, so that the slot's transforms can still be read
    // when a fill refers to it.
    context.slots[i] = &c;
    // Slots without a concrete colour are left out, so the palette can be shorter than twelve
    // entries. Its entries are told apart by name, not by position.
    if (auto rgb = concrete(c)) context.palette.push_back({dml::kThemeSlotNames[i], *rgb});
  }
  return context;
}

Result<Rgba> describe_chart_fill(const dml::Fill& fill, uint64_t position, std::string_view source,
                                 const PaintContext& context) {
  const std::string subject = subject_of(position, source);
  // No fill is a success with zero alpha, not an error: the series keeps its place in the palette
  // and is drawn invisibly.
  if (std::holds_alternative<dml::NoFill>(fill)) return Rgba{0, 0, 0, 0};
  if (std::holds_alternative<dml::GradientFill>(fill))
    return std::unexpected(refuse(subject, "unsupported gradient paint"));
  if (std::holds_alternative<dml::PatternFill>(fill))
    return std::unexpected(refuse(subject, "unsupported pattern paint"));
  if (std::holds_alternative<dml::BlipFill>(fill))
    return std::unexpected(refuse(subject, "unsupported picture paint"));
  // Relies on the tests above having dealt with the other alternatives, since std::get throws if
  // the fill holds something else. A new kind of fill needs its own test before this line.
  const auto& solid = std::get<dml::SolidFill>(fill);
  if (!solid.color) return std::unexpected(refuse(subject, "solid fill has no colour choice"));
  const dml::Color& color = *solid.color;
  if (color.kind == dml::ColorKind::kScheme) {
    // Two lookups find the theme slot. The first goes through the chart's colour map; the second
    // takes the first four theme slot names as direct references that bypass the map, and wins if
    // both match.
    std::optional<size_t> slot;
    for (size_t i = 0; i < 12; ++i) {
      if (color.val == dml::kSchemeColorNames[i]) slot = context.map.slots[i];
    }
    for (size_t i = 0; i < 4; ++i) {
      if (color.val == dml::kThemeSlotNames[i]) slot = i;
    }
    // The slot number comes from the map's data, so it is range-checked before it indexes the
    // twelve slots.
    if (!slot || *slot >= 12)
      return std::unexpected(refuse(subject, "no concrete theme slot is available for scheme colour " + color.val));
    const dml::Color* slot_colour = context.slots[*slot];
    const auto base = slot_colour ? concrete(*slot_colour) : std::nullopt;
    if (!base) {
      return std::unexpected(refuse("a:clrScheme/a:" + std::string(dml::kThemeSlotNames[*slot]),
                                    "selected theme slot has no concrete sRGB or system fallback colour"));
    }
    // The slot's own transforms come first and those of the reference second, because the
    // reference modifies the finished theme colour. Transforms do not commute in general, so
    // swapping the two lists could change the result.
    std::vector<dml::ColorTransform> transforms = slot_colour->transforms;
    transforms.insert(transforms.end(), color.transforms.begin(), color.transforms.end());
    return to_rgba(dml::apply_colour_transforms(*base, transforms));
  }
  auto resolved = dml::resolve_scheme_colour(color, context.map, context.palette);
  if (!resolved) return std::unexpected(refuse(subject, dml::fmt_color_error(resolved.error())));
  return to_rgba(*resolved);
}

namespace {

// The text colour's tints that stand for the accents in a chart of greys.
constexpr std::array<int32_t, 6> kGreyTints{87500, 54500, 77000, 91500, 69000, 30000};

// The one accent of a style of one colour, darker for the first of `count`
// and lighter for the last, spread evenly about the accent itself (the
// middle one of an odd count, whose tint of all of it changes nothing).
dml::ColorTransform one_accent_step(uint64_t position, uint64_t count) {
  // Raises a count that is too small for the position, which keeps x below 1 in the next step.
  count = std::max(count, position + 1);
  // x runs evenly between -1 and 1, both excluded. With a count of 3 the positions give -0.5, 0
  // and 0.5, hence a shade of 65000, a tint of 100000 and a tint of 65000. A single series gets x
  // = 0 and so the plain accent.
  const double x = 2.0 * double(position + 1) / double(count + 1) - 1.0;
  const auto amount = static_cast<int32_t>(std::lround((1.0 - 0.7 * std::fabs(x)) * 100000.0));
  return {x < 0 ? dml::ColorTransformKind::kShade : dml::ColorTransformKind::kTint, amount};
}

}  // namespace

// `position` counts from 0 and may exceed the six colours of a cycle. `count` matters to the
// one-accent style alone, where it sets how finely the shades are spread.
Result<Rgba> default_accent(uint64_t position, uint64_t count, const PaintContext& context) {
  using Kind = ChartColourStyle::Kind;
  dml::Color colour;
  switch (context.style.kind) {
    case Kind::kAccents:
      // The six accents start at entry 4 of the scheme names; position 6 wraps round to the colour
      // of position 0.
      colour = dml::Color::named(dml::ColorKind::kScheme, std::string(dml::kSchemeColorNames[4 + position % 6]));
      break;
    case Kind::kGreys:
      colour = dml::Color::named(dml::ColorKind::kScheme, "tx1");
      colour.transforms.push_back({dml::ColorTransformKind::kTint, kGreyTints[position % 6]});
      break;
    case Kind::kOneAccent:
      colour = dml::Color::named(dml::ColorKind::kScheme,
                                 std::string(dml::kSchemeColorNames[4 + context.style.accent % 6]));
      colour.transforms.push_back(one_accent_step(position, count));
      break;
  }
  auto resolved = dml::resolve_scheme_colour(colour, context.map, context.palette);
  if (!resolved) {
    return std::unexpected(refuse("c:ser[" + std::to_string(position) + "] theme accent",
                                  dml::fmt_color_error(resolved.error())));
  }
  return to_rgba(*resolved);
}

// An index past the end is refused instead of wrapping round, so a palette built for another plot
// shows up as an error.
Result<Rgba> series_colour(const SeriesPalette& palette, uint64_t index) {
  if (index < palette.size()) return palette[index];
  return std::unexpected(refuse("chart series palette",
                                "missing resolved colour for series " + std::to_string(index)));
}

namespace {

// Binds from the outside in: the defaults, the enclosing scope, then the element's own
// declarations. XML scoping needs this order for an inner prefix to replace an outer one.
chart::Bindings scope_with(const xml::AttributePairs& declarations, const chart::Bindings& outer) {
  chart::Bindings scope = chart::default_chart_namespaces();
  for (const auto& [prefix, uri] : outer) chart::bind_namespace_prefix(scope, prefix, uri);
  chart::bind_declared_namespaces(scope, declarations);
  return scope;
}

// The children of one preserved element, by ChartML local name.
template <class OnChild>
Result<void> walk_token(std::string_view fragment, const chart::Bindings& scope, std::string_view qname,
                        OnChild&& on_child) {
  // A fragment without a root element counts as having no children and succeeds. The root's own
  // namespace declarations join the scope before its children are named.
  xml::Reader reader(fragment);
  auto root = chart::find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return {};
  auto inner = chart::extend_namespace_scope(scope, (*root)->tag());
  if (!inner) return std::unexpected(inner.error());
  return chart::walk_children(reader, **root, *inner, qname, on_child, [](std::string_view) {});
}

// Collects what one c:dPt says. Index and shape are separate children, so the fill can be recorded
// only after the whole element has been walked.
struct TokenSeen {
  std::optional<uint32_t> idx;
  std::optional<dml::ShapeProperties> shape;
};

// Fills in hide_markers and point_fills of `look`, first from the preserved XML and then from the
// typed point records. `position` serves the error texts.
Result<void> read_series_tokens(const chart::ChartSeriesRecord& series, const chart::Bindings& outer,
                                const PaintContext& context, uint64_t position, SeriesLook& look) {
  const chart::Bindings scope = scope_with(series.namespace_declarations, outer);
  auto add_point = [&](uint32_t idx, const dml::ShapeProperties& shape) -> Result<void> {
    // A point whose shape has no fill gets no entry, and so falls through to the colours
    // wedge_colour tries next.
    if (!shape.fill) return {};
    auto colour = describe_chart_fill(*shape.fill, position, "fill", context);
    if (!colour) return std::unexpected(colour.error());
    // The last fill for an index wins.
    look.point_fills.insert_or_assign(idx, *colour);
    return {};
  };
  for (const auto& token : series.preserved_children) {
    auto local = chart::parse_chart_fragment(token.xml, scope);
    if (!local) return std::unexpected(local.error());
    if (!*local) continue;
    if (**local == "marker") {
      auto walked = walk_token(token.xml, scope, "c:marker",
                               [&](std::optional<std::string_view> name, std::string_view bytes) -> Result<void> {
                                 if (name && *name == "symbol") {
                                   auto symbol = chart::read_text_val_element(bytes, "symbol");
                                   if (!symbol) return std::unexpected(symbol.error());
                                   // The flag is only ever set here; any other symbol leaves the
                                   // markers as they were.
                                   if (symbol->value == "none") look.hide_markers = true;
                                 }
                                 return {};
                               });
      if (!walked) return walked;
    } else if (**local == "dPt") {
      TokenSeen seen;
      chart::Bindings inner = scope;
      auto walked = walk_token(token.xml, scope, "c:dPt",
                               [&](std::optional<std::string_view> name, std::string_view bytes) -> Result<void> {
                                 if (!name) return {};
                                 if (*name == "idx") {
                                   auto idx = chart::read_unsigned_val_element(bytes, "idx");
                                   if (!idx) return std::unexpected(idx.error());
                                   seen.idx = idx->value;
                                 } else if (*name == "spPr") {
                                   return chart::read_chart_shape_properties(bytes, inner, seen.shape);
                                 }
                                 return {};
                               });
      if (!walked) return walked;
      if (seen.idx && seen.shape) {
        if (auto r = add_point(*seen.idx, *seen.shape); !r) return r;
      }
    }
  }
  // Runs after the tokens on purpose or not, the effect is that a typed record replaces a
  // preserved c:dPt of the same index.
  for (const auto& point : series.data_points) {
    if (auto r = add_point(point.idx, point.shape_properties); !r) return r;
  }
  return {};
}

}  // namespace

// `family` must index an existing family of `area`.
Result<SeriesPaints> series_paints(const chart::PlotArea& area, size_t family,
                                   const PaintContext& context) {
  SeriesPaints out;
  const chart::PlotFamily& plot = (*area.families)[family];
  const chart::Bindings outer = area.child_bindings;
  // The payload list may be shorter than the family list; vary_colors then keeps its default.
  if (family < area.family_payloads.size()) {
    const auto& payload = area.family_payloads[family];
    const chart::Bindings scope = scope_with(payload.preserved.attributes, outer);
    for (const auto& token : payload.preserved.tokens) {
      auto local = chart::parse_chart_fragment(token.xml, scope);
      if (!local) return std::unexpected(local.error());
      if (!*local || **local != "varyColors") continue;
      auto vary = chart::read_bool_val_element(token.xml, "varyColors");
      if (!vary) return std::unexpected(vary.error());
      out.vary_colors = vary->value;
    }
  }
  out.palette.reserve(plot.series_records.size());
  out.looks.reserve(plot.series_records.size());
  for (size_t i = 0; i < plot.series_records.size(); ++i) {
    const auto& series = plot.series_records[i];
    SeriesLook look;
    // The declared count is preferred because it also covers blank points, while the cached values
    // may be fewer. It sets the spread of shades over a pie's wedges.
    look.point_count = series.value_source.source.point_count.value_or(series.value_source.values.size());
    // Three states: empty means no direct paint, an error means a direct paint that was refused, a
    // value means a colour. Keeping them apart stops a refused gradient from quietly turning into
    // a theme accent.
    std::optional<Result<Rgba>> colour;
    if (series.shape_properties) {
      const auto& sp = *series.shape_properties;
      look.has_own_fill = sp.fill.has_value();
      // A hidden outline switches the lines off and is not taken as a colour; without a fill, the
      // series then gets its default accent.
      const bool outline_hidden = sp.line && sp.line->fill &&
                                  std::holds_alternative<dml::NoFill>(*sp.line->fill);
      look.hide_lines = outline_hidden;
      if (sp.fill) {
        colour = describe_chart_fill(*sp.fill, i, "fill", context);
      } else if (sp.line && sp.line->fill && !outline_hidden) {
        colour = describe_chart_fill(*sp.line->fill, i, "line", context);
      }
    }
    if (!colour) colour = default_accent(i, plot.series_records.size(), context);
    if (!*colour) return std::unexpected(colour->error());
    if (auto r = read_series_tokens(series, outer, context, i, look); !r)
      return std::unexpected(r.error());
    out.palette.push_back(**colour);
    out.looks.push_back(std::move(look));
  }
  return out;
}

// The first match decides. With varied colours and four points in the one-accent style, point 0
// gets x = -0.6 and so a shade of 58000. A series without a look ends in series_colour, which
// checks the index itself.
Result<Rgba> wedge_colour(const SeriesPaints& paints, const PaintContext& context, uint64_t series,
                          uint64_t point) {
  if (series < paints.looks.size()) {
    const SeriesLook& look = paints.looks[series];
    if (auto it = look.point_fills.find(point); it != look.point_fills.end()) return it->second;
    if (paints.vary_colors && !look.has_own_fill) return default_accent(point, look.point_count, context);
  }
  return series_colour(paints.palette, series);
}

}  // namespace quarn::chart_draw
