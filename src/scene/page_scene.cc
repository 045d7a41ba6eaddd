/*
 * Builds the drawable form of one page from the list that the page walk yields. The nesting of all
 * three shape trees is checked first, then the background is resolved, then each listed element
 * becomes a node, an unresolved record, or nothing when it draws nothing and its references hold.
 * A nesting or background style error ends the whole page, while an error in a single shape costs
 * only that shape and leaves a diagnostic. The lists of nodes, paragraph flags and sources run in
 * step, so whatever adds to one must add to the other two.
 */
#include "scene/page_scene.hh"

#include <cmath>

#include "pml/shape_id.hh"
#include "scene/colour.hh"
#include "scene/shape_content.hh"
#include "scene/shape_style.hh"
#include "xml/error.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// A picture background is drawn from the part that holds its fill: the
// page, layout or master that states it, or the theme a reference names.
std::expected<SceneBackground, StyleResolutionError> resolve_background(
    const LayoutContext& context, BackgroundSource source, double width, double height,
    const SceneResources& resources, std::vector<std::string>& diagnostics) {
  // Failures come in two strengths here: a style error goes back to the caller and ends the page,
  // while an unsupported background or a picture that cannot be had leaves a diagnostic and an
  // empty background.
  auto background = background_fill(context, source);
  if (!background) return std::unexpected(background.error());
  if (background->unsupported) {
    diagnostics.push_back("unsupported background " + *background->unsupported);
    return SceneBackground{};
  }
  if (!background->fill) return SceneBackground{};
  dml::Fill& fill = *background->fill;
  if (const auto* blip = std::get_if<dml::BlipFill>(&fill)) {
    // The owner goes along because a relationship id means something only within the part that
    // states it; the same id in the layout and in the master may name different pictures.
    auto image = resolve_image_fill(context, *blip, background->owner, resources.relationships,
                                    context.image_failures, "background");
    if (!image) {
      diagnostics.push_back(image.error().message);
      return SceneBackground{};
    }
    if (image->dropped_effect) diagnostics.push_back(*image->dropped_effect);
    return SceneBackground{std::move(*image)};
  }
  // A page background has no shape whose rotation the gradient could follow, so the flag is
  // cleared before the paint is resolved.
  if (auto* gradient = std::get_if<dml::GradientFill>(&fill)) gradient->rot_with_shape.reset();
  auto paint = resolve_fill_paint(context, fill, width, height);
  if (auto* error = std::get_if<StyleResolutionError>(&paint)) return std::unexpected(*error);
  // A reason marks a fill that could not be drawn and is reported; without one the fill simply
  // paints nothing, and no line is written.
  if (auto* none = std::get_if<NoPaint>(&paint)) {
    if (none->reason) diagnostics.push_back("unsupported background " + std::string(*none->reason));
    return SceneBackground{};
  }
  // The error and the empty paint have been dealt with above, so a paint is what remains; std::get
  // would throw if the variant gained a further alternative that is not handled before this line.
  return SceneBackground{std::get<dml::Paint>(std::move(paint))};
}

// Colours a fill would draw with: solid colours and the stops of gradients
// the scene draws.
std::optional<StyleResolutionError> check_fill_colours(const LayoutContext& context,
                                                       const std::optional<dml::Fill>& fill) {
  // An absent fill, and a solid fill without a colour, have nothing to resolve and count as
  // correct. Fills other than solid and gradient pass unchecked.
  if (!fill) return std::nullopt;
  if (const auto* solid = std::get_if<dml::SolidFill>(&*fill)) {
    if (solid->color)
      if (auto c = resolve_scene_colour(context, *solid->color); !c) return c.error();
  } else if (std::holds_alternative<dml::GradientFill>(*fill)) {
    // Only the error is of interest and the paint is thrown away, so a size of 1 by 1 serves for
    // an element whose real size is not known here.
    auto paint = resolve_fill_paint(context, *fill, 1, 1);
    if (auto* error = std::get_if<StyleResolutionError>(&paint)) return *error;
  }
  return std::nullopt;
}

// Theme references and colours of an element that draws nothing: they are
// still checked, so a broken reference is reported.
std::optional<StyleResolutionError> check_undrawn(const LayoutContext& context,
                                                  const PageWalkEntry& entry,
                                                  const SceneResources& resources) {
  const pml::ShapeElement& element = *entry.shape;
  // Shared by shapes and connectors. The first error found is the one reported, in the order
  // style, fill reference, effects, fill colours, line colours.
  auto check_style = [&](const dml::ShapeProperties& props,
                         const pml::ShapeStyle* style) -> std::optional<StyleResolutionError> {
    auto resolved = resolve_shape_style(context, props, style, true);
    if (!resolved) return resolved.error();
    // The style can resolve as a whole and still carry a broken fill reference beside it, so
    // success above is not enough.
    if (resolved->unresolved_fill) return resolved->unresolved_fill;
    auto effects = resolve_shape_effects(resolved->effect_style, style, props);
    if (!effects) return effects.error();
    if (auto e = check_fill_colours(context, resolved->fill)) return e;
    if (resolved->line)
      if (auto e = check_fill_colours(context, resolved->line->fill)) return e;
    return std::nullopt;
  };
  // Takes the notes about dropped details that the resolvers want to give and is then discarded:
  // an element that draws nothing loses nothing the reader could see.
  std::vector<std::string> dropped;
  if (const auto* sp = element.sp()) {
    if (auto e = check_style(sp->shape_properties, sp->style ? &**sp->style : nullptr)) return e;
    if (sp->text_body) {
      auto text = resolve_shape_text_body(context, element, **sp->text_body, entry.level,
                                          resources.relationships, dropped);
      if (!text) return text.error();
    }
  } else if (const auto* pic = element.pic()) {
    // For a picture only the style and the line's colours are checked; the picture itself is not
    // looked up.
    auto style = resolve_picture_style(pic->shape_properties);
    if (!style) return style.error();
    if (style->line)
      if (auto e = check_fill_colours(context, style->line->fill)) return e;
  } else if (const auto* cxn = element.cxn()) {
    if (auto e = check_style(cxn->shape_properties, cxn->style ? &**cxn->style : nullptr)) return e;
  } else if (const auto* frame = element.frame()) {
    const auto& payload = frame->graphic.data.payload;
    // Tables are the one payload with styles to check here; a frame with another payload passes.
    if (payload.kind == pml::GraphicPayload::Kind::Table && payload.table) {
      std::vector<std::vector<std::uint8_t>> directions;
      auto table = resolve_graphic_table(context, **payload.table, entry.level, resources.relationships,
                                         dropped, directions);
      if (!table) return table.error();
    }
  }
  return std::nullopt;
}

// Bare bounds of an unresolved element, when they can be trusted.
std::optional<SceneNode> bounds_node(const LayoutContext& context, const PageWalkEntry& entry) {
  // Gives a node only when each number it would hold is finite and the box has some size;
  // otherwise the caller reports the element as omitted.
  const pml::ShapeElement& element = *entry.shape;
  auto xfrm = element_transform(context, element);
  if (!xfrm || !xfrm->ext) return std::nullopt;
  // A flat element, such as a horizontal line, may have one side of zero but not both, and an
  // ordinary one needs both sides above zero. An extent of 914400 by 0 is thus usable only when
  // the element may be flat.
  const bool flat = may_be_flat(element);
  const auto& ext = *xfrm->ext;
  const bool usable = flat ? (ext.cx >= 0 && ext.cy >= 0 && (ext.cx > 0 || ext.cy > 0))
                           : (ext.cx > 0 && ext.cy > 0);
  if (!usable) return std::nullopt;
  const dml::Point2D off = xfrm->off.value_or(dml::Point2D{});
  // Offsets and extents turn from EMU into points and take the scale of the enclosing groups:
  // 914400 EMU are 72 points, and with an x_scale of 0.5 they become 36.
  const double ox = off.x / kEmuPerPoint * entry.x_scale, oy = off.y / kEmuPerPoint * entry.y_scale;
  const double w = ext.cx / kEmuPerPoint * entry.x_scale, h = ext.cy / kEmuPerPoint * entry.y_scale;
  // The file gives angles in 60000ths of a degree, so 5400000 is 90. The node keeps degrees;
  // radians serve only the corner test below.
  const double rotation = xfrm->rot / 60000.0;
  const double theta = rotation * kRadiansPerDegree;
  const double c = std::cos(theta), s = std::sin(theta);
  bool finite = std::isfinite(ox) && std::isfinite(oy) && std::isfinite(w) && std::isfinite(h) &&
                std::isfinite(c) && std::isfinite(s);
  for (double v : {entry.x_axis[0], entry.x_axis[1], entry.y_axis[0], entry.y_axis[1],
                   entry.translation[0], entry.translation[1]})
    finite = finite && std::isfinite(v);
  // Finite inputs can still overflow once multiplied, so each corner is taken the whole way to the
  // page: flipped, turned about the box's centre, moved by the offset, then mapped through the
  // entry's axes. In a box of 100 by 50 turned by 90 degrees, corner (0, 0) lies at (-50, -25)
  // from the centre and lands at (75, -25) before the offset. The results are only tested, not
  // stored.
  const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  for (const auto& corner : corners) {
    double x = xfrm->flip_h ? w - corner[0] : corner[0];
    double y = xfrm->flip_v ? h - corner[1] : corner[1];
    const double dx = x - w / 2, dy = y - h / 2;
    x = w / 2 + dx * c - dy * s + ox;
    y = h / 2 + dx * s + dy * c + oy;
    const double px = entry.x_axis[0] * x + entry.y_axis[0] * y + entry.translation[0];
    const double py = entry.x_axis[1] * x + entry.y_axis[1] * y + entry.translation[1];
    finite = finite && std::isfinite(px) && std::isfinite(py);
  }
  // The extents are tested again because the scale may have changed them: an x_scale of -1 turns a
  // width of 72 into -72, and scales of zero leave no box at all.
  if (!finite || w < 0 || h < 0 || !(w > 0 || h > 0)) return std::nullopt;
  SceneNode node;
  node.geometry_kind = GeometryKind::Bounds;
  // The frame holds the x axis, the y axis and the translation, in that order. Offset and extent
  // already include the group scale, so it must not be applied to them again.
  node.frame[0] = entry.x_axis[0];
  node.frame[1] = entry.x_axis[1];
  node.frame[2] = entry.y_axis[0];
  node.frame[3] = entry.y_axis[1];
  node.frame[4] = entry.translation[0];
  node.frame[5] = entry.translation[1];
  node.offset[0] = ox;
  node.offset[1] = oy;
  node.extent[0] = w;
  node.extent[1] = h;
  node.rotation = rotation;
  node.flip_h = xfrm->flip_h;
  node.flip_v = xfrm->flip_v;
  node.category = "unresolved shape";
  return node;
}

// Turns a failed element into a diagnostic and, if its bounds can be had, a node that keeps its
// place in the drawing order. The count rises in both cases, so it may exceed the number of bounds
// nodes.
void record_unresolved(const LayoutContext& context, const PageWalkEntry& entry,
                       const StyleResolutionError& error, PageScene& scene) {
  ++scene.unresolved_count;
  auto node = bounds_node(context, entry);
  const char* outcome = node ? "retained as bounds" : "omitted without trustworthy finite bounds";
  if (node) {
    scene.nodes.push_back(std::move(*node));
    // The empty entry keeps the flags in step with the nodes; without it the flags of later nodes
    // would be read one place too early.
    scene.node_paragraph_flags.emplace_back();
    scene.node_sources.push_back({entry.level, entry.x_scale, entry.y_scale, entry.shape});
  }
  const auto id = pml::parse_shape_id_attribute(*entry.shape);
  const std::string name = pml::shape_element_name(*entry.shape).value_or("");
  // After the level the line reads, for example, shape 7 "Logo" retained as bounds, followed by
  // the error. A shape without a name shows an empty pair of quotes.
  scene.diagnostics.push_back("unresolved member " + std::string(level_name(entry.level)) + " shape " +
                              (id ? std::to_string(*id) : std::string("without an id")) + " \"" + name +
                              "\" " + outcome + ": " + describe_style_error(error));
}

std::optional<StyleResolutionError> check_nesting(const std::vector<pml::ShapeElement>& tree,
                                                  std::string_view subject) {
  // An invalid value carries a message of its own, which is used as it stands; other errors are
  // put into words by the xml layer. The subject tells the three trees apart.
  auto depth = pml::check_shape_tree_depth(tree);
  if (depth) return std::nullopt;
  const auto* invalid = depth.error().get<xml::InvalidValue>();
  return StyleResolutionError::unresolvable(invalid ? invalid->message : xml::to_string(depth.error()),
                                            subject);
}

}  // namespace

std::expected<PageScene, StyleResolutionError> build_page_scene(const LayoutContext& context,
                                                                double width, double height,
                                                                const SceneResources& given) {
  // The context's own relationship index serves when the caller gives none.
  SceneResources resources = given;
  if (resources.relationships == nullptr) resources.relationships = context.relationships;
  // These checks come before the walk and the resolvers, which go down into the trees. The first
  // tree that fails decides the error.
  if (auto e = check_nesting(context.page_shapes(), "slide shape tree")) return std::unexpected(*e);
  if (auto e = check_nesting(context.layout_shapes(), "layout shape tree")) return std::unexpected(*e);
  if (auto e = check_nesting(context.master_shapes(), "master shape tree")) return std::unexpected(*e);
  PageScene scene;
  scene.width = width;
  scene.height = height;
  const PageWalk walk = collect_page_walk(context);
  // This assigns rather than appends, so it has to stay ahead of the steps that add their own
  // lines; further down it would wipe them out.
  scene.diagnostics = walk.diagnostics;
  if (walk.background) {
    auto background = resolve_background(context, *walk.background, width, height, resources, scene.diagnostics);
    if (!background) return std::unexpected(background.error());
    scene.background = std::move(*background);
  }
  // What a shape reports is gathered here and joins the scene only if the shape yields a node.
  // When it fails, these lines are dropped and the unresolved line stands for it. Both lists are
  // reused and may have been moved from, hence the clearing in each round.
  std::vector<std::string> node_diagnostics;
  std::vector<std::vector<std::uint8_t>> node_flags;
  for (const PageWalkEntry& entry : walk.shapes) {
    record_group_approximations(entry.flags, scene.diagnostics);
    node_diagnostics.clear();
    node_flags.clear();
    ShapeContentResult result = resolve_shape_content(context, entry, resources, node_diagnostics, node_flags);
    if (auto* node = std::get_if<SceneNode>(&result)) {
      scene.diagnostics.insert(scene.diagnostics.end(), std::make_move_iterator(node_diagnostics.begin()),
                               std::make_move_iterator(node_diagnostics.end()));
      scene.nodes.push_back(std::move(*node));
      scene.node_paragraph_flags.push_back(std::move(node_flags));
      // The source keeps a plain pointer into the shape trees, so those must live as long as the
      // sources are used.
      scene.node_sources.push_back({entry.level, entry.x_scale, entry.y_scale, entry.shape});
    } else if (auto* error = std::get_if<StyleResolutionError>(&result)) {
      record_unresolved(context, entry, *error, scene);
    } else {
      // Groups and alternate content are passed over without a check or a diagnostic; for a group,
      // the walk has listed the children themselves.
      const auto kind = entry.shape->kind();
      if (kind == pml::ShapeElement::Kind::Group || kind == pml::ShapeElement::Kind::AlternateContent)
        continue;
      // An element that draws nothing still counts as unresolved when a reference in it is broken,
      // and may then leave a bounds node like a failed one.
      if (auto e = check_undrawn(context, entry, resources)) record_unresolved(context, entry, *e, scene);
    }
  }
  return scene;
}

}  // namespace quarn::scene
