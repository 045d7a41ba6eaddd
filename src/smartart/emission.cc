/*
 * Turns a SmartArt data model into one group shape, first asking the layout engine for plans and
 * then making a shape from each plan. Every plan names a style label that must be found both in
 * the quick style and in the colour list, and the pair supplies the shape's style references.
 * Connectors are emitted before nodes, all drawing ids from one allocator passed by the caller,
 * and the group's transform is set last. Failures travel back as text, and the first one ends the
 * work without a partial group being returned.
 */
#include "smartart/emission.hh"

#include <algorithm>
#include <cmath>

#include "dml/fill.hh"
#include "dml/fill_error.hh"
#include "dml/geometry_error.hh"
#include "dml/geometry_reader.hh"
#include "dml/preset_catalogue.hh"
#include "dml/style_reference.hh"
#include "pml/shape_new.hh"
#include "pml/shape_tree.hh"
#include "smartart/engine.hh"
#include "smartart/frame_geometry.hh"
#include "xml/error.hh"
#include "xml/writer.hh"

namespace quarn::smartart {

namespace {

using Failure = std::unexpected<std::string>;

std::string xml_text(const xml::OxmlError& e) { return xml::to_string(e); }

// The first label with the name wins. The result points into the caller's list, so it is valid
// only as long as that list is.
const QuickStyleLabel* find_style(std::span<const QuickStyleLabel> labels, std::string_view name) {
  for (const auto& l : labels) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

const pml::StyleLabelColors* find_colors(std::span<const pml::StyleLabelColors> labels, std::string_view name) {
  for (const auto& l : labels) {
    if (l.name == name) return &l;
  }
  return nullptr;
}

// Borrowed pointers into the caller's two lists. Both are non-null in a value that `find_labels`
// returns.
struct Labels {
  const QuickStyleLabel* style;
  const pml::StyleLabelColors* colors;
};

std::expected<Labels, std::string> find_labels(std::string_view name, std::span<const QuickStyleLabel> quick_style,
                                               std::span<const pml::StyleLabelColors> colors) {
  const QuickStyleLabel* style = find_style(quick_style, name);
  // A label that exists but carries no style is treated like a missing one, so callers can count
  // on `style` being set.
  if (style == nullptr || !style->style) return Failure("SmartArt style label `" + std::string(name) + "` has no shape style");
  const pml::StyleLabelColors* c = find_colors(colors, name);
  if (c == nullptr) return Failure("SmartArt colour label `" + std::string(name) + "` is missing");
  return Labels{style, c};
}

std::string no_colour(std::string_view which) { return "SmartArt colour label has no " + std::string(which) + " colour"; }

// Wraps around short lists: index 4 in a list of three picks element 1. An empty list gives null,
// not an error, so that the caller can choose a fallback; testing for it also avoids a modulo by
// zero.
const dml::Color* pick(const std::vector<dml::Color>& list, uint64_t index) {
  return list.empty() ? nullptr : &list[index % list.size()];
}

// Replaces whatever geometry the shape has, so it must come after any step that needs the preset.
// With no custom geometry the shape is left as it is.
std::expected<void, std::string> apply_custom_geometry(dml::ShapeProperties& properties,
                                                       const std::optional<std::string>& custom) {
  if (!custom) return {};
  auto geometry = dml::read_custom_geometry(*custom);
  if (!geometry) return Failure(dml::to_string(geometry.error()));
  properties.geometry = std::move(*geometry);
  return {};
}

// Takes points and stores EMU. Rotation and flips keep their defaults, and the callers set them
// afterwards.
dml::Transform2D placed(double x, double y, double width, double height) {
  dml::Transform2D t;
  t.off = dml::Point2D{points_to_emu(x), points_to_emu(y)};
  t.ext = dml::Size2D{points_to_emu(width), points_to_emu(height)};
  return t;
}

// A shape's `p:style`: its text, and the model a reader makes of that text.
struct StyledReferences {
  std::string text;
  pml::ShapeStyle model;
};

dml::StyleMatrixReference reference(dml::StyleReferenceKind kind, uint32_t index, std::optional<dml::Color> color) {
  dml::StyleMatrixReference r;
  r.kind = kind;
  r.idx = index;
  r.color = std::move(color);
  return r;
}

// Builds the written style and the typed one from the same indices and colours, so that the two
// describe the same thing. A change to one half has to be made in the other.
std::expected<StyledReferences, std::string> styled_references(const QuickStyleLabel& label,
                                                              const pml::StyleLabelColors& colors,
                                                              uint64_t color_index) {
  // This local copy must live to the end of the function, because `font` and possibly `font_color`
  // refer into it. A label without a style becomes an empty set of references and fails at the
  // line reference below.
  const StyleLabelRefs refs = label.style.value_or(StyleLabelRefs{});
  if (!refs.line_index) return Failure("SmartArt style label has no line reference");
  if (!refs.fill_index) return Failure("SmartArt style label has no fill reference");
  if (!refs.effect_index) return Failure("SmartArt style label has no effect reference");
  if (!refs.font_index) return Failure("SmartArt style label has no font reference");
  const std::string& font = *refs.font_index;
  // The initial value stands for "none", which is why that word only has to pass the last test.
  // Any other unknown word is refused before it can reach the output.
  dml::FontReferenceIndex font_index = dml::FontReferenceIndex::kNone;
  if (font == "major") {
    font_index = dml::FontReferenceIndex::kMajor;
  } else if (font == "minor") {
    font_index = dml::FontReferenceIndex::kMinor;
  } else if (font != "none") {
    return Failure("unsupported SmartArt font reference `" + font + "`");
  }
  // Fill and line colours are required. An empty effect list falls back to the fill colour, and an
  // empty text list falls back to the font colour of the style, if it has one.
  const dml::Color* fill = pick(colors.fill_colors, color_index);
  if (fill == nullptr) return Failure(no_colour("fill"));
  const auto line = line_color_at(colors.line_colors, color_index);
  if (!line) return Failure(line.error());
  const dml::Color* effect = pick(colors.effect_colors, color_index);
  if (effect == nullptr) effect = fill;
  const dml::Color* font_color = pick(colors.text_fill_colors, color_index);
  if (font_color == nullptr && refs.font_color) font_color = &*refs.font_color;
  // Stays empty when no font colour was found; the font reference is then written without a colour
  // inside, and the model gets no colour either.
  std::string font_text;
  if (font_color != nullptr) {
    auto encoded = encode_smartart_color(*font_color);
    if (!encoded) return Failure(encoded.error());
    font_text = std::move(*encoded);
  }
  auto line_text = encode_smartart_color(*line);
  if (!line_text) return Failure(line_text.error());
  auto fill_text = encode_smartart_color(*fill);
  if (!fill_text) return Failure(fill_text.error());
  auto effect_text = encode_smartart_color(*effect);
  if (!effect_text) return Failure(effect_text.error());
  StyledReferences out;
  // The schema fixes the order of the four references as line, fill, effect, font, so these pieces
  // cannot be rearranged.
  out.text = "<p:style><a:lnRef idx=\"" + std::to_string(*refs.line_index) + "\">" + *line_text +
             "</a:lnRef><a:fillRef idx=\"" + std::to_string(*refs.fill_index) + "\">" + *fill_text +
             "</a:fillRef><a:effectRef idx=\"" + std::to_string(*refs.effect_index) + "\">" + *effect_text +
             "</a:effectRef><a:fontRef idx=\"" + font + "\">" + font_text + "</a:fontRef></p:style>";
  using Kind = dml::StyleReferenceKind;
  out.model.ln_ref = reference(Kind::kLnRef, *refs.line_index, *line);
  out.model.fill_ref = reference(Kind::kFillRef, *refs.fill_index, *fill);
  out.model.effect_ref = reference(Kind::kEffectRef, *refs.effect_index, *effect);
  // A font reference is chosen by word, not by number, so the 0 only fills the common argument and
  // the next line stores the real choice.
  out.model.font_ref = reference(Kind::kFontRef, 0, font_color ? std::optional<dml::Color>(*font_color) : std::nullopt);
  out.model.font_ref.font_idx = font_index;
  return out;
}

std::expected<pml::ShapeElement, std::string> emit_connector(const SmartArtConnectorPlan& plan,
                                                             ShapeIdAllocator& allocator,
                                                             std::span<const QuickStyleLabel> quick_style,
                                                             std::span<const pml::StyleLabelColors> colors) {
  // The id is taken before the other steps that can fail, so a connector that fails later has
  // still used one up.
  const auto id = next_free_shape_id(allocator);
  if (!id) return Failure(id.error());
  // One point is 12700 EMU. A level or upright connector would have an extent of 0 in one
  // direction; this minimum gives it 1 EMU there.
  constexpr double kOneEmu = 1.0 / 12700.0;
  // A transform cannot hold a negative extent, so the box is placed by its smaller coordinates and
  // the direction is kept in the flips. From x 300 to x 100 the offset is 100, the width 200 and
  // `flip_h` is true.
  dml::Transform2D transform = placed(std::min(plan.x1, plan.x2), std::min(plan.y1, plan.y2),
                                      std::max(std::fabs(plan.x2 - plan.x1), kOneEmu),
                                      std::max(std::fabs(plan.y2 - plan.y1), kOneEmu));
  transform.flip_h = plan.x1 > plan.x2;
  transform.flip_v = plan.y1 > plan.y2;
  const std::string name = "SmartArt connector " + std::to_string(*id);
  auto connector = pml::new_connector_shape(*id, name, plan.preset, std::move(transform));
  if (!connector) return Failure(xml_text(connector.error()));
  if (auto applied = apply_custom_geometry(connector->shape_properties, plan.custom_geometry); !applied)
    return Failure(applied.error());
  const auto labels = find_labels(plan.style_label, quick_style, colors);
  if (!labels) return Failure(labels.error());
  // A connector plan's colours are picked at index 0 here and in the style below, so connectors
  // with the same label look alike, unlike nodes.
  const auto line_color = line_color_at(labels->colors->line_colors, 0);
  if (!line_color) return Failure(line_color.error());
  dml::LineProperties line;
  // 25400 EMU is 2 points. This line is set on the shape itself and so takes precedence over the
  // line reference in its style.
  line.w = 25400;
  line.fill = dml::Fill(dml::SolidFill{*line_color, {}});
  // The join is optional and has to be given a value before its kind can be set through the arrow.
  line.join = dml::LineJoin{};
  line.join->kind = dml::LineJoinKind::kRound;
  connector->shape_properties.line = std::move(line);
  auto style = styled_references(*labels->style, *labels->colors, 0);
  if (!style) return Failure(style.error());
  // The model as a reader would give it back: the typed style and the text
  // it is written as.
  connector->style = pml::Boxed<pml::ShapeStyle>(std::move(style->model));
  connector->style_xml = std::move(style->text);
  return pml::ShapeElement{std::move(*connector)};
}

// A new shape of `preset`, as a new template shape is, without its text
// body: every node sets or drops the text itself.
std::expected<pml::SpShape, std::string> new_node_shape(uint32_t id, std::string_view name, std::string_view preset,
                                                       dml::Transform2D transform) {
  // An unknown preset name fails here, before anything of the shape is built.
  auto geometry = dml::new_preset_geometry(preset);
  if (!geometry) return Failure(xml_text(xml::invalid_value_error(dml::fmt_geometry_error(geometry.error()))));
  pml::SpShape sp;
  sp.shape_properties.xfrm = std::move(transform);
  sp.shape_properties.geometry = std::move(*geometry);
  std::string cnvpr;
  // The writer appends to `cnvpr` by reference, so the string may be moved away only after the
  // element has been closed.
  xml::Writer w(cnvpr);
  w.start("p:cNvPr");
  w.attr("id", std::to_string(id));
  w.end("p:cNvPr");
  sp.non_visual.cnvpr = dml::KeptBytes(std::move(cnvpr));
  sp.non_visual.kind_properties = dml::KeptBytes("<p:cNvSpPr/>");
  // The name goes in last because it edits the properties stored two steps above.
  if (auto named = pml::set_shape_name(sp.non_visual, name); !named) return Failure(xml_text(named.error()));
  return sp;
}

// The steps on geometry are ordered: create the preset, adjust it, then let a custom path replace
// it. The labels are looked up early so that a bad label fails before a shape is built.
std::expected<pml::ShapeElement, std::string> emit_node(const SmartArtNodePlan& plan, ShapeIdAllocator& allocator,
                                                        std::span<const QuickStyleLabel> quick_style,
                                                        std::span<const pml::StyleLabelColors> colors) {
  const auto id = next_free_shape_id(allocator);
  if (!id) return Failure(id.error());
  const auto labels = find_labels(plan.style_label, quick_style, colors);
  if (!labels) return Failure(labels.error());
  dml::Transform2D transform = placed(plan.rect.x, plan.rect.y, plan.rect.width, plan.rect.height);
  transform.rot = degrees_to_rotation(plan.rotation);
  transform.flip_h = plan.flip_h;
  transform.flip_v = plan.flip_v;
  const std::string name = "SmartArt node " + std::to_string(*id);
  auto shape = new_node_shape(*id, name, plan.preset, std::move(transform));
  if (!shape) return Failure(std::move(shape.error()));
  // Adjust values belong to a preset's guides, so this must run while the geometry still is a
  // preset. After a custom path had replaced it, the `get_if` would give null and the node would
  // fail.
  if (!plan.adjust_values.empty()) {
    auto* preset = shape->shape_properties.geometry
                       ? std::get_if<dml::PresetGeometry>(&*shape->shape_properties.geometry)
                       : nullptr;
    if (preset == nullptr) return Failure("SmartArt shape has no preset geometry");
    for (const auto& [guide, value] : plan.adjust_values) {
      if (auto set = dml::set_adjust_value(*preset, guide, value); !set) return Failure(dml::to_string(set.error()));
    }
  }
  if (auto applied = apply_custom_geometry(shape->shape_properties, plan.custom_geometry); !applied)
    return Failure(applied.error());
  // The text is copied, as the plan is const. Without text the body is left out altogether, not
  // written as an empty one.
  if (plan.text) {
    shape->text_body = pml::Boxed<dml::TextBody>(*plan.text);
  } else {
    shape->text_body.reset();
  }
  // Here the plan's own index is used, so nodes with the same label can differ in colour. With two
  // fill colours, indices 0, 1 and 2 give the first, the second and the first again.
  auto style = styled_references(*labels->style, *labels->colors, plan.color_index);
  if (!style) return Failure(style.error());
  shape->style = pml::Boxed<pml::ShapeStyle>(std::move(style->model));
  return pml::ShapeElement{std::move(*shape)};
}

}  // namespace

// Each call draws a new id from the caller's allocator, so the order of calls decides the
// numbering, and the number also appears in the shape's name.
std::expected<uint32_t, std::string> next_free_shape_id(ShapeIdAllocator& allocator) {
  auto id = pml::draw_shape_id(allocator);
  if (!id) return Failure(xml_text(id.error()));
  return *id;
}

// Wraps the index as `pick` does, but returns a copy and treats an empty list as an error, since a
// line colour has no fallback.
std::expected<dml::Color, std::string> line_color_at(std::span<const dml::Color> line_colors, uint64_t index) {
  if (line_colors.empty()) return Failure(no_colour("line"));
  return line_colors[index % line_colors.size()];
}

// Reuses the fill writer by wrapping the colour in a solid fill and cutting the wrapper off again,
// which leaves only the colour element itself.
std::expected<std::string, std::string> encode_smartart_color(const dml::Color& color) {
  auto xml = dml::fill_to_xml(dml::Fill(dml::SolidFill{color, {}}));
  if (!xml) return Failure(dml::fmt_fill_error(xml.error()));
  constexpr std::string_view kOpen = "<a:solidFill>", kClose = "</a:solidFill>";
  const std::string& text = *xml;
  // The length test keeps the subtraction below from wrapping around. The other two refuse output
  // in another form, such as a self-closed fill without a colour, where cutting by fixed lengths
  // would leave broken text.
  if (text.size() < kOpen.size() + kClose.size() || !text.starts_with(kOpen) || !text.ends_with(kClose)) {
    return Failure("cannot encode SmartArt colour choice");
  }
  return text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
}

// Gives callers the written form only; the typed model built along with it is dropped.
std::expected<std::string, std::string> smartart_style_references(const QuickStyleLabel& label,
                                                                  const pml::StyleLabelColors& colors,
                                                                  uint64_t color_index) {
  auto style = styled_references(label, colors, color_index);
  if (!style) return Failure(std::move(style.error()));
  return std::move(style->text);
}

// `id` and `name` belong to the group, while its children take theirs from the allocator.
std::expected<pml::ShapeElement, std::string> emit_smartart_layout(const SmartArtLayout& layout,
                                                                   const dml::Transform2D& frame, uint32_t id,
                                                                   std::string_view name, ShapeIdAllocator& allocator,
                                                                   std::span<const QuickStyleLabel> quick_style,
                                                                   std::span<const pml::StyleLabelColors> colors) {
  pml::GroupShape group = pml::new_group_shape(id, name);
  // Later children are drawn over earlier ones, so adding the connectors first puts them behind
  // the nodes. This also gives the connectors the lower draws from the allocator.
  for (const auto& plan : layout.connectors) {
    auto element = emit_connector(plan, allocator, quick_style, colors);
    if (!element) return Failure(element.error());
    group.children.push_back(std::move(*element));
  }
  for (const auto& plan : layout.nodes) {
    auto element = emit_node(plan, allocator, quick_style, colors);
    if (!element) return Failure(element.error());
    group.children.push_back(std::move(*element));
  }
  // Runs once all children are in the group. If it fails, the finished group is discarded and only
  // the error is returned.
  if (auto e = smartart_group_transform(group, frame)) return Failure(std::move(*e));
  return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(group))};
}

std::expected<pml::ShapeElement, std::string> write_smartart_shapes(const dml::Transform2D& frame, uint32_t id,
                                                                    std::string_view name,
                                                                    ShapeIdAllocator& allocator,
                                                                    const SmartArtParts& parts) {
  // Each part carries either its content or the error from reading it. When several have failed,
  // the first in the order data, layout, quick style, colours is the one reported.
  if (!parts.data) return Failure(parts.data.error());
  if (!parts.layout) return Failure(parts.layout.error());
  if (!parts.quick_style) return Failure(parts.quick_style.error());
  if (!parts.colors) return Failure(parts.colors.error());
  // The layout is computed within bounds taken from the frame, so a frame that yields none fails
  // before any layout work and before ids are drawn.
  const auto bounds = smartart_frame_bounds(frame);
  if (!bounds) return Failure(bounds.error());
  auto layout = lay_out_smartart(*parts.data, *parts.layout, parts.quick_style->labels, parts.colors->typed_labels,
                                 *bounds);
  if (!layout) return Failure(std::move(layout.error()));
  // The same label lists go to the layout step and to this one, so a label is looked up in the set
  // the plans were made with.
  return emit_smartart_layout(*layout, frame, id, name, allocator, parts.quick_style->labels,
                              parts.colors->typed_labels);
}

}  // namespace quarn::smartart
