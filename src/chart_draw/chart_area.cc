/*
 * Turns the chart space's own fill, outline and title into display items, and reads pieces of
 * chart XML that the model keeps as raw fragments. `chart_area_items` draws the frame's
 * background, sending a picture fill through `picture_item` and, when it is tiled, on to `tiles`.
 * `kept_child_element` cuts one element out of a fragment and `chart_part_bindings` supplies the
 * prefixes the fragment relies on; the readers of text properties, style and title build on one or
 * both. A title's look is layered from the chart's text properties up to its first run before its
 * text is shaped and placed.
 */
#include "chart_draw/chart_area.hh"

#include <algorithm>
#include <cmath>

#include "chart/data_source.hh"
#include "chart/namespaces.hh"
#include "chart/reading.hh"
#include "chart/scalar.hh"
#include "chart_draw/labels.hh"
#include "dml/namespaces.hh"
#include "dml/path_scene.hh"
#include "dml/text_ops.hh"
#include "dml/text_reader.hh"
#include "media/media_type.hh"
#include "scene/colour.hh"
#include "scene/fill_paint.hh"
#include "scene/stroke.hh"

namespace quarn::chart_draw {

namespace {

// The title's default face before its text properties.
constexpr double kTitleSize = 18;
// Space above the title and between it and what lies below.
constexpr double kTitleGap = 6;

// The picture repeated at its own size (its pixels at its DPI, else the
// fill's, else 96), scaled, from the anchor its alignment and offset give,
// alternate tiles mirrored as the flip asks, over the frame: one item that
// the back-ends draw as a repeating pattern. As a shape's tiled picture
// fill is laid, without the source crop; nothing when the picture gives no
// size or the numbers leave no grid.
std::optional<DisplayItem> tiles(const dml::BlipFill& fill, const dml::TileMode& tile, const ChartPicture& picture,
                                 double width, double height) {
  const auto info = media::image_pixel_size(picture.bytes.view());
  if (!info) return std::nullopt;
  auto usable = [](std::optional<double> d) { return d && std::isfinite(*d) && *d > 0; };
  double dpi_x = 96, dpi_y = 96;
  // A nonzero DPI on the fill wins and serves both axes; without one each axis takes the picture's
  // own value if it is finite and positive, and otherwise stays at 96.
  if (fill.dpi && *fill.dpi != 0) {
    dpi_x = dpi_y = *fill.dpi;
  } else {
    if (usable(info->dpi_x)) dpi_x = *info->dpi_x;
    if (usable(info->dpi_y)) dpi_y = *info->dpi_y;
  }
  // Tile size in points: pixels to whole EMU (914400 to the inch), then 12700 EMU to the point,
  // times the scale in thousandths of a percent. 192 pixels at 96 DPI give 1828800 EMU, so 144
  // points; with sx = 50000 the tile is 72 wide.
  const double g = (tile.sx ? *tile.sx / 100000.0 : 1.0) * std::trunc(info->width * 914400 / dpi_x) / 12700;
  const double h = (tile.sy ? *tile.sy / 100000.0 : 1.0) * std::trunc(info->height * 914400 / dpi_y) / 12700;
  const double tx = tile.tx ? *tile.tx / 12700.0 : 0, ty = tile.ty ? *tile.ty / 12700.0 : 0;
  // A zero or negative scale ends here, before the tile size is used as a divisor for the phase.
  if (!std::isfinite(g) || !(g > 0) || !std::isfinite(h) || !(h > 0)) return std::nullopt;
  const auto [ax, ay] = scene::tile_alignment_origin(scene::fill_paint_alignment_code(tile.algn), width,
                                                     height, g, h);
  const double anchor_x = tx + ax, anchor_y = ty + ay;
  const double lx = scene::first_tile_edge(0, anchor_x, g), ly = scene::first_tile_edge(0, anchor_y, h);
  if (!std::isfinite(lx) || !std::isfinite(ly)) return std::nullopt;
  // The distance from the anchor to the first edge, counted in tiles. Mirroring alternates from
  // the anchor, not from the frame's edge, so this count is needed to find an edge where an
  // unmirrored tile starts.
  const auto phase_x = scene::tile_phase((lx - anchor_x) / g), phase_y = scene::tile_phase((ly - anchor_y) / h);
  if (!phase_x || !phase_y) return std::nullopt;
  const std::uint8_t flip = scene::flip_code(tile.flip);
  // Bit 0 of the code mirrors across, bit 1 down; both may be set.
  const bool flip_x = (flip & 1) != 0, flip_y = (flip & 2) != 0;
  const double x = scene::unmirrored_tile_edge(lx, *phase_x, g, flip_x);
  const double y = scene::unmirrored_tile_edge(ly, *phase_y, h, flip_y);
  // The item is a single tile in its place; the tiling beside it repeats the same rectangle and
  // adds the frame it has to cover.
  return scene::ImageItem{picture.bytes, picture.format, x, y, g, h, 0, {},
                          scene::ImageTiling{x, y, g, h, flip_x, flip_y, 0, 0, width, height}};
}

// A picture over the frame, clipped to it, at its alpha: stretched over the
// fill rectangle's insets with its source crop (the whole picture scaled so
// the kept part fills the target, clipped there), or tiled. Nothing for
// edges that leave no target or a tiling that cannot be laid.
std::optional<DisplayItem> picture_item(const dml::BlipFill& fill, const ChartPicture& picture,
                                        double width, double height) {
  // The outer group carries the frame's clip and the alpha for both modes, so 50000 becomes an
  // opacity of 0.5 over the tiles or the stretched picture alike.
  scene::GroupItem group;
  group.clip = dml::rectangle_path(0, 0, width, height);
  if (fill.blip && fill.blip->alpha_mod_fix) group.opacity = *fill.blip->alpha_mod_fix / 100000.0;
  if (fill.mode)
    if (const auto* tile = std::get_if<dml::TileMode>(&*fill.mode)) {
      auto laid = tiles(fill, *tile, picture, width, height);
      if (!laid) return std::nullopt;
      group.children.push_back(std::move(*laid));
      return DisplayItem(std::move(group));
    }
  std::array<double, 4> insets{0, 0, 0, 0};
  // `std::get` would throw on a tile mode; the branch above has returned for that one. Without a
  // mode or a fill rectangle the insets stay zero and the picture fills the frame.
  if (fill.mode)
    if (const auto& stretch = std::get<dml::StretchMode>(*fill.mode); stretch.fill_rect)
      insets = scene::relative_rect_fractions(*stretch.fill_rect);
  std::array<double, 4> crop{0, 0, 0, 0};
  if (fill.src_rect) crop = scene::relative_rect_fractions(*fill.src_rect);
  for (double v : insets)
    if (!std::isfinite(v)) return std::nullopt;
  // Insets are left, top, right, bottom as fractions of the frame. They may be negative, which
  // lets the target reach past the frame, where the outer clip cuts it. Opposite insets that add
  // up to 1 or more leave no target.
  if (insets[0] + insets[2] >= 1 || insets[1] + insets[3] >= 1) return std::nullopt;
  // Unlike the insets, the crop is held to 0 to 1, so it cannot ask for area outside the picture.
  for (double& v : crop) v = std::clamp(v, 0.0, 1.0);
  if (crop[0] + crop[2] >= 1 || crop[1] + crop[3] >= 1) return std::nullopt;
  const double tx = insets[0] * width, ty = insets[1] * height;
  const double tw = (1 - insets[0] - insets[2]) * width, th = (1 - insets[1] - insets[3]) * height;
  // Size of the whole picture when its kept part fills the target. In a frame 200 wide with side
  // insets of 0.1, the target starts at 20 and is 160 wide; with a quarter cropped from each side
  // the picture is 160 / 0.5 = 320 wide and starts at 20 - 0.25 * 320 = -60, so its middle half
  // covers 20 to 180.
  const double iw = tw / (1 - crop[0] - crop[2]), ih = th / (1 - crop[1] - crop[3]);
  scene::GroupItem target;
  target.children.emplace_back(
      scene::ImageItem{picture.bytes, picture.format, tx - crop[0] * iw, ty - crop[1] * ih, iw, ih, 0, {}, {}});
  // Hides the cropped margins, which the picture item still contains.
  target.clip = dml::rectangle_path(tx, ty, tw, th);
  group.children.emplace_back(std::move(target));
  return DisplayItem(std::move(group));
}

// The first run's properties of the first paragraph that has a run.
const dml::TextCharacterProperties* first_run_properties(const dml::TextBody& body) {
  // The search ends at the first run even if that run has no properties; a later run's are not
  // taken in its place.
  for (const auto& paragraph : body.paragraphs)
    for (const auto& element : paragraph.run_elements)
      if (const auto* run = std::get_if<dml::TextRun>(&element))
        return run->properties ? &*run->properties : nullptr;
  return nullptr;
}

// The title's font and fill while its layers are gathered. The fill stays unresolved until the
// label exists, because its colour is set on the label.
struct TitleLook {
  LabelFont font{"Carlito", kTitleSize, true, false};
  std::optional<dml::Fill> fill;
};

// Lays one layer of run properties over the look; a null layer changes nothing. A layer without a
// fill leaves the one from the layer below.
void lay_over(TitleLook& look, const dml::TextCharacterProperties* run) {
  if (run == nullptr) return;
  lay_over(look.font, run);
  if (run->fill) look.fill = run->fill;
}

// The chart's own text properties under the title: their face, slant and
// colour, and a size a fifth larger than the chart's text.
TitleLook chart_title_look(const chart::ChartSpace& space) {
  TitleLook look;
  const auto* run = default_run_properties(space.text_properties ? &*space.text_properties : nullptr);
  if (run == nullptr) return look;
  // The chart's text properties do not decide the title's weight: bold is put back after they are
  // laid over. The title's own properties, applied later by `layout_chart_title`, can still change
  // it.
  const bool bold = look.font.bold;
  lay_over(look, run);
  look.font.bold = bold;
  // Sizes are in hundredths of a point, so a chart text size of 1000 gives a 12-point title.
  if (run->sz) look.font.size = *run->sz / 100.0 * 1.2;
  return look;
}

}  // namespace

// Walks the fragment in document order and compares local names only, so the prefix does not
// matter and the first match at any depth wins. A read error counts as not found.
std::optional<std::string> kept_child_element(std::string_view fragment, std::string_view local) {
  xml::Reader reader(fragment);
  while (true) {
    auto ev = reader.next();
    if (!ev || ev->kind == xml::EventKind::kEof) return std::nullopt;
    if (!ev->is_element() || dml::local_name(ev->name()) != local) continue;
    auto bytes = dml::capture_element(reader, *ev);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
}

// Bindings are set from the outside in: the defaults, the root's declarations, then the inner
// element's. The order matters where one prefix is declared twice. Attributes that are not
// namespace declarations are passed over.
dml::BindingList chart_part_bindings(const chart::ChartSpace& space, const xml::AttributePairs& inner) {
  dml::BindingList bindings{{"a", std::string(dml::kDrawingMlNamespace)}, {"c", std::string(chart::kChartNs)}};
  for (const xml::AttributePairs* declarations : {&space.namespace_declarations, &inner}) {
    for (const auto& [name, value] : *declarations) {
      if (name == "xmlns") dml::set_binding(bindings, "", value);
      else if (name.starts_with("xmlns:")) dml::set_binding(bindings, std::string_view(name).substr(6), value);
    }
  }
  return bindings;
}

std::string one_line_text(const dml::TextBody& body) {
  const std::string plain = dml::paragraphs_plain_text(body.paragraphs);
  std::string shown;
  shown.reserve(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    // Drops the CR of a CR LF pair so that the pair yields one space: "a\r\nb" becomes "a b". A CR
    // on its own is kept.
    if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') continue;
    shown += plain[i] == '\n' ? ' ' : plain[i];
  }
  return shown;
}

// The fill is pushed before the outline, so the outline is painted over the fill's edge. The two
// are independent: a fill that cannot be drawn adds a note and the outline is still tried.
std::vector<DisplayItem> chart_area_items(const chart::ChartSpace& space,
                                          const scene::LayoutContext& context, double width,
                                          double height, const ChartPicture* picture,
                                          std::vector<std::string>& notes) {
  std::vector<DisplayItem> out;
  if (!space.shape_properties) return out;
  const dml::ShapeProperties& props = *space.shape_properties;
  if (props.fill) {
    if (const auto* blip = std::get_if<dml::BlipFill>(&*props.fill)) {
      // A null `picture` is handled like one that cannot be laid: a note and no item.
      auto item = picture != nullptr ? picture_item(*blip, *picture, width, height) : std::nullopt;
      if (item) {
        out.push_back(std::move(*item));
      } else {
        notes.emplace_back("unsupported chart area picture fill drawn without it");
      }
    } else {
      auto paint = scene::resolve_fill_paint(context, *props.fill, width, height);
      if (auto* fill = std::get_if<dml::Paint>(&paint)) {
        scene::PathItem item;
        item.path = dml::rectangle_path(0, 0, width, height);
        item.fill = std::move(*fill);
        out.emplace_back(std::move(item));
      } else if (!std::holds_alternative<dml::NoFill>(*props.fill)) {
        notes.emplace_back("unsupported chart area fill drawn without it");
      }
    }
  }
  if (props.line) {
    auto stroke = scene::resolve_stroke(context, *props.line, width, height);
    // Two levels of result: an error is noted, while a success that holds no stroke means there is
    // no line to draw and is passed over silently.
    if (!stroke) {
      notes.emplace_back("unsupported chart area outline drawn without it");
    } else if (*stroke) {
      scene::PathItem item;
      item.path = dml::rectangle_path(0, 0, width, height);
      item.stroke = std::move(**stroke);
      out.emplace_back(std::move(item));
    }
  }
  return out;
}

std::optional<dml::TextBody> kept_text_properties(const chart::ChartSpace& space,
                                                  const chart::OpaqueTokens& children) {
  const dml::BindingList bindings = chart_part_bindings(space);
  for (const auto& token : children) {
    // The element's own c:txPr, not one inside a child (a legend entry's).
    xml::Reader reader(token.xml);
    const auto root = chart::find_fragment_root(reader);
    if (!root || !*root || dml::local_name((*root)->name()) != "txPr") continue;
    auto properties = kept_child_element(token.xml, "txPr");
    if (!properties) continue;
    auto body = dml::read_text_body(*properties, "txPr", bindings);
    // The first txPr found decides; if its body does not read, the later tokens are not tried.
    if (!body) return std::nullopt;
    return std::move(*body);
  }
  return std::nullopt;
}

std::optional<std::string> reference_text(const chart::ChartSpace& space, std::string_view reference,
                                          const xml::AttributePairs& inner) {
  // The same nesting as in `chart_part_bindings`: defaults, then the root's declarations, then the
  // inner ones.
  chart::Bindings scope = chart::default_chart_namespaces();
  chart::bind_declared_namespaces(scope, space.namespace_declarations);
  chart::bind_declared_namespaces(scope, inner);
  auto source = chart::read_string_source(reference, scope);
  if (!source) return std::nullopt;
  // Cached values of "", "Sales" and "2024" give "Sales". An empty string is returned when the
  // reference reads but holds no text, which callers can tell from one that does not read.
  for (std::string& value : source->values)
    if (!value.empty()) return std::move(value);
  return std::string();
}

ChartColourStyle chart_colour_style(const chart::ChartSpace& space) {
  for (const auto& token : space.preserved.tokens) {
    xml::Reader reader(token.xml);
    const auto root = chart::find_fragment_root(reader);
    if (!root || !*root) continue;
    const std::string_view name = dml::local_name((*root)->name());
    // The root's name is checked first because the search below goes to any depth and would
    // otherwise pick up a style element inside some unrelated token.
    if (name != "style" && name != "AlternateContent") continue;
    const auto element = kept_child_element(token.xml, "style");
    if (!element) continue;
    const auto value = chart::read_unsigned_val_element(*element, "style");
    if (!value) continue;
    // Brings values such as 102 to the same scale as 2. The first value that reads settles the
    // answer, even when it is out of range.
    uint32_t style = value->value > 100 ? value->value - 100 : value->value;
    if (style < 1 || style > 48) return {};
    // Each row of eight styles runs greys, the accents, then accent1 to
    // accent6 alone.
    const uint32_t column = (style - 1) % 8;
    if (column == 0) return {ChartColourStyle::Kind::kGreys, 0};
    if (column == 1) return {};
    return {ChartColourStyle::Kind::kOneAccent, static_cast<uint8_t>(column - 2)};
  }
  return {};
}

Result<std::optional<ChartTitleLayout>> layout_chart_title(const chart::ChartSpace& space,
                                                           const chart::PlotFamily& plot,
                                                           const PaintContext& paint,
                                                           double width, text::FontDatabase& fonts) {
  if (!space.chart.title) return std::optional<ChartTitleLayout>();
  const chart::ChartTitle& title = *space.chart.title;
  TitleLook look = chart_title_look(space);
  std::optional<std::string> text;
  bool overlay = false;
  const dml::BindingList bindings = chart_part_bindings(space);
  // Tokens are applied in their kept order, so a later one overrides what an earlier one set. Each
  // is tested for one kind of content only, the first that matches in this chain.
  for (const auto& token : title.tokens) {
    if (auto properties = kept_child_element(token.xml, "txPr")) {
      if (auto body = dml::read_text_body(*properties, "txPr", bindings))
        lay_over(look, default_run_properties(&*body));
    } else if (auto rich = kept_child_element(token.xml, "rich")) {
      if (auto body = dml::read_text_body(*rich, "rich", bindings)) {
        // Within rich text the body's defaults go first and the first run's properties over them,
        // so the run wins. The one label takes its whole look from that run.
        lay_over(look, default_run_properties(&*body));
        lay_over(look, first_run_properties(*body));
        text = one_line_text(*body);
      }
    } else if (auto reference = kept_child_element(token.xml, "strRef")) {
      // A reference that caches no text is titled as a title without text.
      if (auto shown = reference_text(space, *reference); shown && !shown->empty()) text = std::move(*shown);
    } else if (auto flag = kept_child_element(token.xml, "overlay")) {
      auto value = chart::read_bool_val_element(*flag, "overlay");
      overlay = value && value->value;
    }
  }
  // Reached when neither rich text nor a non-empty reference gave a text. Rich text that reads but
  // is empty does set `text`, so it gets no fallback and ends below as no title.
  if (!text) {
    const bool named = plot.series_records.size() == 1 && plot.series_records.front().name_source &&
                       !plot.series_records.front().name_source->values.empty();
    text = named ? series_title(plot.series_records.front(), 0) : std::string("Chart Title");
  }
  if (text->empty()) return std::optional<ChartTitleLayout>();
  auto label = shape_chart_label(fonts, *text, 0, 0, look.font);
  if (!label) return std::unexpected(label.error());
  if (look.fill)
    if (auto colour = text_fill_colour(*look.fill, paint)) label->color = *colour;
  const double size = look.font.size;
  // The label was shaped at the origin because its width is known only afterwards. A label 100
  // wide in a frame of 400 starts at 150; one wider than the frame starts left of it.
  label->x = (width - label_width(*label)) / 2;
  label->baseline = kTitleGap + size;
  // At 18 points the baseline is at 24 and the band is 6 + 21.6 + 6 = 33.6.
  ChartTitleLayout out{std::move(*label), overlay ? 0.0 : kTitleGap + size * 1.2 + kTitleGap};
  return std::optional<ChartTitleLayout>(std::move(out));
}

}  // namespace quarn::chart_draw
