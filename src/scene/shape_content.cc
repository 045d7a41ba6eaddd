/*
 * Turns one shape of the page walk into a scene node, a NothingToDraw or a style error.
 * resolve_shape_content picks a resolver by element kind; the resolver places the shape first,
 * copies that placement and the group's axes into a node, and then adds paint, geometry and
 * content as the kind has them. Content that cannot be drawn does not fail the shape: it leaves a
 * category on the node and a message in the diagnostics. A StyleResolutionError, by contrast,
 * gives up the whole node. Placeholders without a transform take one from the layout or else the
 * master.
 */
#include "scene/shape_content.hh"

#include <array>
#include <cmath>

#include "pml/shape_search.hh"
#include "scene/background.hh"
#include "scene/gradient.hh"
#include "scene/relationship_index.hh"
#include "scene/shape_style.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

constexpr double kAxisTolerance = 1e-10;
// A fill whose placeholder colour nothing stands in for is left out alone.
constexpr const char* kUnresolvedFillReason = "fill with an unresolved phClr placeholder colour";

using Diagnostics = std::vector<std::string>;

// Offset and extent are in points with the group's scale applied, rotation is in degrees. The
// group's turn and translation are not in here; node_at takes them from the walk entry.
struct Placement {
  double offset[2], extent[2], rotation;
  std::array<double, 2> own_extent;  // EMU, before any group's scale
  bool flip_h, flip_v;
};

// `flat` admits one zero extent (see may_be_flat).
std::optional<Placement> placement_of(const std::optional<dml::Transform2D>& xfrm,
                                      const PageWalkEntry& entry, bool flat) {
  // A missing transform or extent, or an unusable size, yields nullopt, which the resolvers turn
  // into NothingToDraw. An extent of 914400 by 0 passes only when flat is set; 0 by 0 and negative
  // sides never pass.
  if (!xfrm || !xfrm->ext) return std::nullopt;
  const auto& ext = *xfrm->ext;
  const bool usable = flat ? (ext.cx >= 0 && ext.cy >= 0 && (ext.cx > 0 || ext.cy > 0))
                           : (ext.cx > 0 && ext.cy > 0);
  if (!usable) return std::nullopt;
  // A missing offset counts as 0, 0 and does not stop the shape from being drawn.
  const dml::Point2D off = xfrm->off.value_or(dml::Point2D{});
  Placement p{};
  // The node's frame has unit axes only, so the group's scale has to go into offset and extent
  // here; otherwise it would be lost.
  p.offset[0] = off.x / kEmuPerPoint * entry.x_scale;
  p.offset[1] = off.y / kEmuPerPoint * entry.y_scale;
  p.extent[0] = ext.cx / kEmuPerPoint * entry.x_scale;
  p.extent[1] = ext.cy / kEmuPerPoint * entry.y_scale;
  p.own_extent = {double(ext.cx), double(ext.cy)};
  // Angles are stored in 60000ths of a degree: 5400000 becomes 90.
  p.rotation = xfrm->rot / 60000.0;
  p.flip_h = xfrm->flip_h;
  p.flip_v = xfrm->flip_v;
  return p;
}

// The frame takes the group's x axis, y axis and translation in that order, two numbers each.
// Rotation and flips stay separate fields, so code that needs the shape's full orientation has to
// combine both, as lay_gradient_in_shape_frame does.
SceneNode node_at(const Placement& p, const PageWalkEntry& entry) {
  SceneNode node;
  node.frame[0] = entry.x_axis[0];
  node.frame[1] = entry.x_axis[1];
  node.frame[2] = entry.y_axis[0];
  node.frame[3] = entry.y_axis[1];
  node.frame[4] = entry.translation[0];
  node.frame[5] = entry.translation[1];
  node.offset[0] = p.offset[0];
  node.offset[1] = p.offset[1];
  node.extent[0] = p.extent[0];
  node.extent[1] = p.extent[1];
  node.rotation = p.rotation;
  node.flip_h = p.flip_h;
  node.flip_v = p.flip_v;
  return node;
}

// Paths are dropped because geometry is meaningful only for GeometryKind::Paths. Content, fill and
// line are left as they are; draw_chart relies on that to keep its drawing.
void set_bounds(SceneNode& node, std::string category) {
  node.geometry_kind = GeometryKind::Bounds;
  node.geometry = {};
  node.category = std::move(category);
}

// Null for a null element and for kinds other than shapes and pictures, so callers can pass a
// search result straight in.
const dml::ShapeProperties* own_transform_holder(const pml::ShapeElement* element) {
  if (element == nullptr) return nullptr;
  if (const auto* sp = element->sp()) return &sp->shape_properties;
  if (const auto* pic = element->pic()) return &pic->shape_properties;
  return nullptr;
}

const pml::NonVisualProperties* non_visual_of(const pml::ShapeElement& element) {
  if (const auto* sp = element.sp()) return &sp->non_visual;
  if (const auto* pic = element.pic()) return &pic->non_visual;
  return nullptr;
}

// The first transform found wins whole: the shape's own, then the layout placeholder's, then the
// master's. Nothing is merged, so an own transform without an extent still ends the search and
// placement_of then refuses it. A shape that is no placeholder has only its own.
std::optional<dml::Transform2D> inherited_transform(const LayoutContext& context,
                                                    const pml::ShapeElement& element) {
  const auto* own = own_transform_holder(&element);
  if (own && own->xfrm) return own->xfrm;
  const auto* nv = non_visual_of(element);
  if (nv == nullptr || !nv->placeholder) return std::nullopt;
  auto inherited =
      pml::find_inherited_placeholders(element, context.layout_shapes(), context.master_shapes());
  for (const pml::ShapeElement* source : {inherited.layout, inherited.master}) {
    const auto* props = own_transform_holder(source);
    if (props && props->xfrm) return props->xfrm;
  }
  return std::nullopt;
}

// Geometry outcome of a shape's own a:spPr, for the three element kinds
// that draw one; texts differ by kind.
struct GeometryOutcome {
  // category labels the node, diagnostic is the message for the page's list. Both stay empty when
  // the geometry evaluates cleanly or when its absence is accepted.
  GeometryKind kind = GeometryKind::None;
  SceneGeometry geometry;
  std::optional<std::string> category;
  std::optional<std::string> diagnostic;
};

// Decides the wording of messages and what a failure falls back to.
enum class GeometryOwner { Shape, Connector, Picture };

// Evaluates a custom or preset geometry at the node's size and maps each failure to a category and
// a message instead of an error. w and h are in points; own_extent is the size in EMU before group
// scaling, which only custom geometry is given.
GeometryOutcome evaluate_geometry(const dml::ShapeProperties& props, double w, double h,
                                  const std::array<double, 2>& own_extent, GeometryOwner owner,
                                  bool has_text) {
  GeometryOutcome out;
  const std::string prefix = owner == GeometryOwner::Connector ? "connector " : "";
  auto bounds = [&](std::string category, std::string diagnostic) {
    // A picture still has its image to show, so it gets the category without switching to Bounds.
    out.kind = owner == GeometryOwner::Picture ? GeometryKind::None : GeometryKind::Bounds;
    out.category = std::move(category);
    out.diagnostic = std::move(diagnostic);
  };
  // Absent geometry is treated by owner. A picture needs none, a connector falls back to bounds,
  // and a shape does so only without text, since a text box without an outline is ordinary.
  if (!props.geometry) {
    if (owner == GeometryOwner::Picture) return out;
    if (owner == GeometryOwner::Connector) {
      bounds("connector geometry", "unsupported connector geometry retained as shape bounds");
    } else if (!has_text) {
      bounds("preset geometry pending evaluation",
             "unsupported preset geometry pending evaluation retained as shape bounds");
    }
    return out;
  }
  if (const auto* custom = std::get_if<dml::CustomGeometry>(&*props.geometry)) {
    auto g = evaluate_custom_geometry(*custom, w, h, own_extent);
    if (g) {
      out.kind = GeometryKind::Paths;
      out.geometry = std::move(*g);
    } else if (owner == GeometryOwner::Picture) {
      bounds("picture custom geometry", "unsupported picture custom geometry retained as picture bounds");
    } else {
      bounds(prefix + "custom geometry evaluation",
             prefix + "custom geometry evaluation failed: " + describe_style_error(g.error()) +
                 "; retained as shape bounds");
    }
    return out;
  }
  const auto& preset = std::get<dml::PresetGeometry>(*props.geometry);
  // Three outcomes follow: a SceneGeometry, a value of the other alternative, which is reported as
  // an unknown preset name, or an error from the evaluation. The error's text is added to the
  // message for shapes and connectors but not for pictures.
  auto g = evaluate_preset_geometry(preset, w, h);
  if (g && std::holds_alternative<SceneGeometry>(*g)) {
    out.kind = GeometryKind::Paths;
    out.geometry = std::get<SceneGeometry>(std::move(*g));
  } else if (g) {
    if (owner == GeometryOwner::Picture) {
      bounds("unknown picture preset geometry",
             "unsupported unknown picture preset geometry retained as picture bounds");
    } else {
      bounds("unknown " + prefix + "preset geometry",
             "unknown " + prefix + "preset geometry `" + preset.preset + "` retained as shape bounds");
    }
  } else if (owner == GeometryOwner::Picture) {
    bounds("picture preset geometry evaluation",
           "unsupported picture preset geometry evaluation retained as picture bounds");
  } else {
    bounds(prefix + "preset geometry evaluation",
           prefix + "preset geometry `" + preset.preset + "` evaluation failed: " +
               describe_style_error(g.error()) + "; retained as shape bounds");
  }
  return out;
}

// The group's axes point right and down with no skew or turn. Positive diagonal entries are
// required too, so a group that mirrors or turns by 180 degrees does not pass.
bool axis_aligned(const PageWalkEntry& e) {
  return e.x_axis[0] > 0 && e.y_axis[1] > 0 && std::fabs(e.x_axis[1]) < kAxisTolerance &&
         std::fabs(e.y_axis[0]) < kAxisTolerance;
}

// A gradient that does not turn with its shape, laid in the shape's own
// frame so that the page shows it unturned: a linear gradient's direction
// (stretched, when it scales, by the sides of the box the page shows), or a
// path gradient's insets, which only a turn by right angles carries over.
// False when no such reading exists.
bool lay_gradient_in_shape_frame(dml::GradientFill& g, const PageWalkEntry& entry, const SceneNode& node) {
  // On false the gradient is left unchanged, because the refusals come before the writes to it.
  const double turn = node.rotation * kRadiansPerDegree;
  const double c = std::cos(turn), n = std::sin(turn);
  const double fx = node.flip_h ? -1 : 1, fy = node.flip_v ? -1 : 1;
  // The shape's axes on the page: the group's axes after the turn and flips.
  const double r[4] = {c * fx, -n * fy, n * fx, c * fy};
  // Maps a direction in the shape's box to the page: the group's axes as columns times r. For an
  // ungrouped, unflipped shape turned by 90 degrees m is 0, -1, 1, 0.
  const double m[4] = {entry.x_axis[0] * r[0] + entry.y_axis[0] * r[2],
                       entry.x_axis[0] * r[1] + entry.y_axis[0] * r[3],
                       entry.x_axis[1] * r[0] + entry.y_axis[1] * r[2],
                       entry.x_axis[1] * r[1] + entry.y_axis[1] * r[3]};
  // A matrix that is singular or not finite has no inverse, and the division by det below would
  // give no usable angle.
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < kAxisTolerance) return false;
  if (!g.shade) return true;  // stops along the top edge: no direction of its own
  if (auto* linear = std::get_if<dml::LinearShade>(&*g.shade)) {
    const double angle = linear->ang / 60000.0 * kRadiansPerDegree;
    double dx = std::cos(angle), dy = std::sin(angle);
    // The page shows the turned box, so the stretch uses its bounding sides. A 200 by 100 shape
    // turned by 90 degrees is 100 wide and 200 high on the page, and dx and dy are multiplied by
    // those.
    if (linear->scaled == true) {
      const double w = node.extent[0], h = node.extent[1];
      dx *= std::fabs(m[0]) * w + std::fabs(m[1]) * h;
      dy *= std::fabs(m[2]) * w + std::fabs(m[3]) * h;
    }
    // Inverse of m applied to the page direction. With the 90 degree turn above and a gradient at
    // angle 0, dx, dy is 1, 0 and lx, ly comes to 0, -1, which is 270 degrees or 16200000; the
    // shape's own turn then brings it back to 0.
    const double lx = (m[3] * dx - m[1] * dy) / det, ly = (m[0] * dy - m[2] * dx) / det;
    double degrees = std::atan2(ly, lx) / kRadiansPerDegree;
    if (degrees < 0) degrees += 360;
    // Rounding can reach a full circle, for example 359.999999 degrees gives 21600000, and the
    // remainder takes that back to 0.
    linear->ang = static_cast<std::int32_t>(std::lround(degrees * 60000)) % 21600000;
    linear->ang_absent = false;
    // The stretch is already part of the angle, so leaving this set would apply it twice.
    linear->scaled = false;
    return true;
  }
  // Which page side each of the box's sides (left, top, right, bottom) lies on.
  const double normals[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  int side[4];
  for (int i = 0; i < 4; ++i) {
    // The outward normal of side i as the page sees it. It must be a unit vector along one page
    // axis; a turn by 45 degrees gives about 0.707 in both parts and is refused, since insets have
    // no meaning on slanted sides.
    const double px = m[0] * normals[i][0] + m[1] * normals[i][1];
    const double py = m[2] * normals[i][0] + m[3] * normals[i][1];
    if (std::fabs(std::fabs(px) - 1) < 1e-9 && std::fabs(py) < 1e-9) {
      side[i] = px < 0 ? 0 : 2;
    } else if (std::fabs(std::fabs(py) - 1) < 1e-9 && std::fabs(px) < 1e-9) {
      side[i] = py < 0 ? 1 : 3;
    } else {
      return false;
    }
  }
  auto carry = [&](dml::RelativeRect& rect) {
    // All four insets are copied first because the sides trade places. With a 90 degree turn the
    // box's left lies on the page's top, so l takes the old t, t the old r, r the old b and b the
    // old l.
    const std::optional<std::int32_t> page[4] = {rect.l, rect.t, rect.r, rect.b};
    rect.l = page[side[0]];
    rect.t = page[side[1]];
    rect.r = page[side[2]];
    rect.b = page[side[3]];
  };
  auto& path = std::get<dml::PathShade>(*g.shade);
  if (path.fill_to_rect) carry(*path.fill_to_rect);
  if (g.tile_rect) carry(*g.tile_rect);
  return true;
}

// Message for the vertical text modes that are drawn as plain rotated text; null for other modes,
// which need no note.
const char* vertical_note(std::uint8_t vertical) {
  switch (vertical) {
    case 3: return "east Asian vertical text rendered as rotated vertical text";
    case 4: return "Mongolian vertical text rendered as rotated vertical-270 text";
    case 5: return "WordArt vertical text rendered as rotated vertical text";
    case 6: return "right-to-left WordArt vertical text rendered as rotated vertical-270 text";
    default: return nullptr;
  }
}

// reason becomes the node's category and means that the fill was not drawn. A diagnostic alone, as
// for a dropped picture effect, leaves the category untouched.
struct FillOutcome {
  std::optional<std::string> reason;
  std::optional<std::string> diagnostic;
};

// Steps of a shape's fill; an error makes the shape unresolved. `owner` is
// the part whose relationships a picture fill's ids belong to.
std::expected<FillOutcome, StyleResolutionError> resolve_shape_fill(
    const LayoutContext& context, std::uint8_t owner, const SceneResources& resources,
    const dml::OptionalBox<dml::Geometry>& geometry, const dml::Fill& fill, SceneNode& node) {
  FillOutcome out;
  const double w = node.extent[0], h = node.extent[1];
  if (const auto* blip = std::get_if<dml::BlipFill>(&fill)) {
    // A picture fill that cannot be resolved is reported through the outcome and does not fail the
    // shape, unlike a paint error further down.
    auto image = resolve_image_fill(context, *blip, owner, resources.relationships, context.image_failures, "shape");
    if (image) {
      out.diagnostic = image->dropped_effect;
      node.picture_fill = std::move(*image);
    } else {
      out.reason = image.error().category;
      out.diagnostic = image.error().message;
    }
    return out;
  }
  // A shape path follows the contour: on an ellipse the last stop lies on
  // the inscribed ellipse.
  PathMetric shape_metric = PathMetric::Box;
  if (const auto* gradient = std::get_if<dml::GradientFill>(&fill); gradient && gradient->shade) {
    const auto* path = std::get_if<dml::PathShade>(&*gradient->shade);
    if (path && path->path == dml::GradientPathKind::kShape) {
      // Absent geometry counts as a rectangle. Custom geometry gives an empty contour name, which
      // matches neither case and ends in the unsupported reason, as does a preset such as
      // roundRect.
      std::string_view contour = "rect";
      if (geometry) {
        const auto* preset = std::get_if<dml::PresetGeometry>(&*geometry);
        contour = preset ? std::string_view(preset->preset) : std::string_view();
      }
      if (contour == "ellipse") {
        shape_metric = PathMetric::Ellipse;
      } else if (contour != "rect") {
        out.reason = "shape path gradient on unsupported contour";
        return out;
      }
    }
  }
  auto paint = resolve_fill_paint(context, fill, w, h, shape_metric);
  if (auto* error = std::get_if<StyleResolutionError>(&paint)) return std::unexpected(*error);
  // Having no paint is not always a loss: without a reason, the fill is simply empty and no
  // message follows.
  if (auto* none = std::get_if<NoPaint>(&paint)) {
    if (none->reason) out.reason = std::string(*none->reason);
    return out;
  }
  node.fill = std::get<dml::Paint>(std::move(paint));
  return out;
}

// True when a fill or a line would show. resolve_sp uses it to decide whether a shape without its
// own geometry needs an outline from its placeholder.
bool paints_area(const ResolvedShapeStyle& style) {
  auto visible = [](const std::optional<dml::Fill>& fill) {
    return fill && !std::holds_alternative<dml::NoFill>(*fill);
  };
  return visible(style.fill) || (style.line && visible(style.line->fill));
}

// Returns the first error or nullopt on success. Style effects must be filled in before the call,
// and the node must already have its extent, because the stroke is resolved against it.
std::optional<StyleResolutionError> add_line_and_shadow(const LayoutContext& context,
                                                        const ResolvedShapeStyle& style,
                                                        SceneNode& node) {
  if (style.line) {
    auto stroke = resolve_stroke(context, *style.line, node.extent[0], node.extent[1]);
    if (!stroke) return stroke.error();
    node.line = std::move(*stroke);
    node.line_ends = resolve_line_ends(*style.line);
  }
  if (style.effects && style.effects->outer_shadow) {
    auto shadow = resolve_outer_shadow(context, *style.effects->outer_shadow);
    if (!shadow) return shadow.error();
    node.shadow = *shadow;
  }
  return std::nullopt;
}

// Steps run in a fixed order: placement, style and effects, choice of fill, gradient direction,
// outline, fill paint, line and shadow, geometry, text. flags receives one entry for a shape with
// a text body and none for other shapes.
ShapeContentResult resolve_sp(const LayoutContext& context, const PageWalkEntry& entry,
                              const SceneResources& resources, Diagnostics& diagnostics,
                              std::vector<std::vector<std::uint8_t>>& flags) {
  const pml::ShapeElement& element = *entry.shape;
  const pml::SpShape& sp = *element.sp();
  auto placement = placement_of(inherit_placeholder_properties(context, element), entry, may_be_flat(element));
  if (!placement) return NothingToDraw{};
  SceneNode node = node_at(*placement, entry);
  const pml::ShapeStyle* style_ref = sp.style ? &**sp.style : nullptr;
  auto style = resolve_shape_style(context, sp.shape_properties, style_ref, false);
  if (!style) return style.error();
  // Effects are resolved apart from the rest of the style and stored back, so that
  // add_line_and_shadow finds the shadow there.
  auto effects = resolve_shape_effects(style->effect_style, style_ref, sp.shape_properties);
  if (!effects) return effects.error();
  style->effects = std::move(*effects);
  // A picture fill is drawn from the part that holds it: the shape's own
  // part, or the theme when a style reference supplies it.
  const bool own_fill = sp.shape_properties.fill.has_value();
  // Picture ids mean something only within one part's relationships, so the wrong owner here could
  // find a different picture or none.
  std::uint8_t picture_owner = own_fill ? entry.level : kOwnerTheme;
  if (pml::shape_uses_background_fill(sp)) {
    // The slide's background fill, as the slide draws it, in place of the
    // shape's own and its style's.
    style->fill.reset();
    // Cleared with the fill; otherwise a page without a background source would still be reported
    // for the style's unresolved colour.
    style->unresolved_fill.reset();
    if (auto source = page_background_source(context)) {
      auto background = background_fill(context, *source);
      if (!background) return background.error();
      style->fill = std::move(background->fill);
      picture_owner = background->owner;
      // With the flag cleared, the step below that lays unturned gradients into the shape's frame
      // passes this one by.
      if (auto* g = style->fill ? std::get_if<dml::GradientFill>(&*style->fill) : nullptr)
        g->rot_with_shape.reset();
    }
  }
  if (style->fill) {
    // Reduced to 0 up to 360, so that a rotation of 360 or -720 counts as no turn.
    double turn = std::fmod(node.rotation, 360.0);
    if (turn < 0) turn += 360;
    // An absent flag does not equal false, so only gradients that explicitly stay fixed are
    // handled. This has to come before resolve_shape_fill, which makes the paint from the
    // gradient.
    if (auto* g = std::get_if<dml::GradientFill>(&*style->fill); g && g->rot_with_shape == false) {
      // When neither shape nor group turns or mirrors anything, page and shape directions agree
      // and clearing the flag is enough. Otherwise the gradient is rewritten first, and the flag
      // stays false when that is impossible.
      const bool unturned = turn == 0 && !node.flip_h && !node.flip_v && axis_aligned(entry);
      if (unturned || lay_gradient_in_shape_frame(*g, entry, node)) g->rot_with_shape.reset();
    }
  }
  dml::ShapeProperties borrowed;  // only its geometry is read
  const dml::ShapeProperties* outline = &sp.shape_properties;
  // Only a shape that paints something needs a borrowed outline. A placeholder with text and
  // nothing visible around it keeps no geometry, and evaluate_geometry then returns None for it
  // without a message.
  if (!sp.shape_properties.geometry && paints_area(*style)) {
    borrowed.geometry = inherited_geometry(context, element);
    outline = &borrowed;
  }
  FillOutcome fill;
  if (style->fill) {
    auto r = resolve_shape_fill(context, picture_owner, resources, outline->geometry, *style->fill, node);
    if (!r) return r.error();
    fill = std::move(*r);
  } else if (style->unresolved_fill) {
    fill.reason = kUnresolvedFillReason;
  }
  // A failed picture fill already has its own message; this supplies one for the other reasons.
  if (fill.reason && !fill.diagnostic)
    fill.diagnostic = "unsupported " + *fill.reason + " retained as shape bounds";
  if (auto error = add_line_and_shadow(context, *style, node)) return *error;
  const dml::TextBody* body = sp.text_body ? &**sp.text_body : nullptr;
  GeometryOutcome geometry =
      evaluate_geometry(*outline, node.extent[0], node.extent[1], placement->own_extent, GeometryOwner::Shape,
                        body != nullptr);
  node.geometry_kind = geometry.kind;
  node.geometry = std::move(geometry.geometry);
  const char* note = nullptr;
  if (body) {
    auto text = resolve_shape_text_body(context, element, *body, entry.level, resources.relationships,
                                        diagnostics);
    if (!text) return text.error();
    note = vertical_note(text->frame.vertical_text);
    // Moved out before the frame itself is moved into the node; the note was read from the frame
    // for the same reason.
    flags.push_back(std::move(text->paragraph_directions));
    node.content = std::move(text->frame);
  }
  // Added after the last step that can return an error, so a failed shape leaves none of these
  // three behind. The text body's own messages come earlier in the list.
  if (note) diagnostics.emplace_back(note);
  if (fill.diagnostic) diagnostics.push_back(*fill.diagnostic);
  if (geometry.diagnostic) diagnostics.push_back(*geometry.diagnostic);
  // One category per node: the fill's reason outranks the geometry's, though both messages were
  // added above.
  node.category = fill.reason ? fill.reason : geometry.category;
  return node;
}

// A picture's media: the picture, or its failure's category.
std::expected<ImageFill, std::string> resolve_picture_media(const pml::PictureShape& picture,
                                                            std::uint8_t level,
                                                            const LayoutContext& context,
                                                            const SceneResources& resources,
                                                            Diagnostics& diagnostics) {
  // A picture without a blip fill is a failure with its own category, not an empty picture. In
  // both failure cases the message is already added here, so callers only deal with the category.
  if (!picture.blip_fill) {
    diagnostics.emplace_back("alternate picture media is not resolved");
    return std::unexpected(std::string("alternate picture media"));
  }
  auto image = resolve_image_fill(context, *picture.blip_fill, level, resources.relationships,
                                  context.image_failures, "picture");
  if (!image) {
    diagnostics.push_back(image.error().message);
    return std::unexpected(image.error().category);
  }
  if (image->dropped_effect) diagnostics.push_back(*image->dropped_effect);
  return std::move(*image);
}

ShapeContentResult resolve_pic(const LayoutContext& context, const PageWalkEntry& entry,
                               const SceneResources& resources, Diagnostics& diagnostics) {
  const pml::ShapeElement& element = *entry.shape;
  const pml::PictureShape& pic = *element.pic();
  if (pml::shape_is_hidden(pic)) return NothingToDraw{};
  // Flat placement is refused: a picture with one side of zero length has no area to show.
  auto placement = placement_of(inherit_picture_placeholder_properties(context, element), entry, false);
  if (!placement) return NothingToDraw{};
  SceneNode node = node_at(*placement, entry);
  auto style = resolve_picture_style(pic.shape_properties);
  if (!style) return style.error();
  if (auto error = add_line_and_shadow(context, *style, node)) return *error;
  GeometryOutcome geometry =
      evaluate_geometry(pic.shape_properties, node.extent[0], node.extent[1], placement->own_extent,
                        GeometryOwner::Picture, false);
  node.geometry_kind = geometry.kind;
  node.geometry = std::move(geometry.geometry);
  if (geometry.diagnostic) diagnostics.push_back(*geometry.diagnostic);
  node.category = geometry.category;
  // Comes last so that a failed picture can replace whatever the geometry step set: set_bounds
  // overwrites kind, paths and category, while the geometry's message stays in the list. On
  // success the geometry's category is kept.
  auto media = resolve_picture_media(pic, entry.level, context, resources, diagnostics);
  if (media) {
    node.content = std::move(*media);
  } else {
    set_bounds(node, media.error());
  }
  return node;
}

// The preview image of an embedded object, or nullopt for any obstacle: no picture, no
// relationship index, no embedded id, another content type or a failed image. It adds no message
// itself, so the caller words the outcome.
std::optional<ImageFill> resolve_png_preview(const pml::ShapeElement* picture, std::uint8_t level,
                                             const LayoutContext& context,
                                             const SceneResources& resources) {
  if (picture == nullptr || resources.relationships == nullptr) return std::nullopt;
  const auto* pic = picture->pic();
  if (pic == nullptr || !pic->blip_fill || !pic->blip_fill->blip || !pic->blip_fill->blip->embed)
    return std::nullopt;
  auto type = relationship_content_type(*resources.relationships, level, *pic->blip_fill->blip->embed);
  // Lowers ASCII letters only, independent of locale, so that Image/PNG matches too.
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  if (!type || lower(*type) != "image/png") return std::nullopt;
  auto image = resolve_image_fill(context, *pic->blip_fill, level, resources.relationships,
                                  context.image_failures, "picture");
  if (!image) return std::nullopt;
  return std::move(*image);
}

// A chart through the chart service. The drawing stays the node's content
// also when only bounds are kept: it holds the labelled placeholder.
std::optional<StyleResolutionError> draw_chart(const LayoutContext& context, const PageWalkEntry& entry,
                                               const SceneResources& resources,
                                               const pml::GraphicFrameShape& frame,
                                               const pml::ShapeElement* fallback, SceneNode& node,
                                               Diagnostics& diagnostics, bool alternate) {
  // resources.charts must be set; both callers test it first. The service may add messages of its
  // own before those added here.
  auto answer = resources.charts->render_chart_fallback(context, frame, fallback, entry.level,
                                                        node.extent[0], node.extent[1], diagnostics);
  if (!answer) return answer.error();
  node.content = answer->drawing;
  if (answer->bounds_only) {
    const std::string category = answer->category.value_or("chart");
    set_bounds(node, category);
    diagnostics.push_back(alternate ? std::string("unsupported chart content retained as bounds")
                                    : "unsupported " + category + " content retained as bounds");
  } else {
    node.geometry_kind = GeometryKind::None;
    node.category = answer->category;
  }
  return std::nullopt;
}

// Frames use only their own transform, with no placeholder lookup. Table, chart, diagram and
// embedded object each either set content or fall back to bounds with a category; only errors from
// tables and charts fail the frame.
ShapeContentResult resolve_frame(const LayoutContext& context, const PageWalkEntry& entry,
                                 const SceneResources& resources, Diagnostics& diagnostics,
                                 std::vector<std::vector<std::uint8_t>>& flags) {
  const pml::GraphicFrameShape& frame = *entry.shape->frame();
  auto placement = placement_of(frame.transform, entry, false);
  if (!placement) return NothingToDraw{};
  SceneNode node = node_at(*placement, entry);
  const pml::GraphicPayload& payload = frame.graphic.data.payload;
  using K = pml::GraphicPayload::Kind;
  switch (payload.kind) {
    case K::Table: {
      if (!payload.table) {
        set_bounds(node, "unknown graphic frame");
        diagnostics.emplace_back("unsupported unknown graphic frame content retained as bounds");
        break;
      }
      // The table resolver shares flags with shape text, so its entries join the same list in walk
      // order.
      auto table = resolve_graphic_table(context, **payload.table, entry.level, resources.relationships,
                                         diagnostics, flags);
      if (!table) return table.error();
      node.content = std::move(*table);
      node.geometry_kind = GeometryKind::None;
      break;
    }
    case K::Chart:
      if (resources.charts) {
        if (auto error = draw_chart(context, entry, resources, frame, nullptr, node, diagnostics, false))
          return *error;
      } else {
        set_bounds(node, "chart");
        diagnostics.emplace_back("unsupported chart content retained as bounds");
      }
      break;
    case K::Diagram:
      set_bounds(node, "SmartArt");
      diagnostics.emplace_back("unsupported SmartArt content retained as bounds");
      break;
    case K::Ole: {
      const pml::ShapeElement* preview = payload.fallback_picture ? &**payload.fallback_picture : nullptr;
      if (auto image = resolve_png_preview(preview, entry.level, context, resources)) {
        node.content = std::move(*image);
        node.geometry_kind = GeometryKind::None;
        node.category = "embedded OLE interactivity";
        diagnostics.emplace_back(
            "OLE object rendered as a static PNG preview. Embedded OLE interactivity is not rendered");
      } else {
        set_bounds(node, "OLE");
        diagnostics.emplace_back("unsupported OLE content retained as bounds");
      }
      break;
    }
    case K::Other:
      set_bounds(node, "unknown graphic frame");
      diagnostics.emplace_back("unsupported unknown graphic frame content retained as bounds");
      break;
  }
  return node;
}

// Resolves a connector with its own transform alone. Flat placement is admitted because a straight
// horizontal or vertical line has an extent of zero on one side.
ShapeContentResult resolve_connector(const LayoutContext& context, const PageWalkEntry& entry,
                                     Diagnostics& diagnostics) {
  const pml::ConnectorShape& cxn = *entry.shape->cxn();
  auto placement = placement_of(cxn.shape_properties.xfrm, entry, true);
  if (!placement) return NothingToDraw{};
  SceneNode node = node_at(*placement, entry);
  const pml::ShapeStyle* style_ref = cxn.style ? &**cxn.style : nullptr;
  auto style = resolve_shape_style(context, cxn.shape_properties, style_ref, false);
  if (!style) return style.error();
  std::optional<std::string> fill_reason, fill_diagnostic;
  // Only a fill stated on the connector itself is painted or reported; one that arrives through
  // the style reference is ignored.
  if (cxn.shape_properties.fill && style->unresolved_fill) {
    fill_reason = kUnresolvedFillReason;
    fill_diagnostic = "unsupported connector " + *fill_reason + " retained as shape bounds";
  } else if (cxn.shape_properties.fill) {
    auto paint = resolve_fill_paint(context, *style->fill, node.extent[0], node.extent[1]);
    if (auto* error = std::get_if<StyleResolutionError>(&paint)) return *error;
    if (auto* none = std::get_if<NoPaint>(&paint)) {
      if (none->reason) {
        fill_reason = std::string(*none->reason);
        fill_diagnostic = "unsupported connector " + *fill_reason + " retained as shape bounds";
      }
    } else {
      node.fill = std::get<dml::Paint>(std::move(paint));
    }
  }
  // Without an own line and without a style reference nothing says how to draw the connector, so a
  // black stroke of width 1 keeps it visible. A connector with a style reference that yields no
  // line gets no stroke.
  const bool default_line = !cxn.shape_properties.line && style_ref == nullptr;
  if (default_line) {
    SceneStroke stroke;
    stroke.paint = dml::Paint{dml::SolidPaint{dml::Rgba{0, 0, 0, 1}}};
    stroke.width = 1.0;
    node.line = stroke;
  } else if (style->line) {
    auto stroke = resolve_stroke(context, *style->line, node.extent[0], node.extent[1]);
    if (!stroke) return stroke.error();
    node.line = std::move(*stroke);
    node.line_ends = resolve_line_ends(*style->line);
  }
  GeometryOutcome geometry = evaluate_geometry(cxn.shape_properties, node.extent[0], node.extent[1],
                                               placement->own_extent, GeometryOwner::Connector, false);
  node.geometry_kind = geometry.kind;
  node.geometry = std::move(geometry.geometry);
  if (fill_diagnostic) diagnostics.push_back(*fill_diagnostic);
  if (geometry.diagnostic) diagnostics.push_back(*geometry.diagnostic);
  if (default_line)
    diagnostics.emplace_back("unsupported connector line style retained as visible default");
  // Precedence for the single category: fill, then geometry, then the default line. Their messages
  // are all added above regardless of which one wins.
  if (fill_reason) {
    node.category = fill_reason;
  } else if (geometry.category) {
    node.category = geometry.category;
  } else if (default_line) {
    node.category = "connector line style";
  }
  return node;
}

// Looks at direct children only, so a picture inside a group of the fallback is not found.
const pml::ShapeElement* first_picture(const pml::AlternateContentShape& ac) {
  if (!ac.fallback) return nullptr;
  for (const auto& child : *ac.fallback)
    if (child.pic()) return &child;
  return nullptr;
}

// The choice frame supplies the transform, so without it nothing is drawn even if a fallback
// picture exists. The chart service comes first, then the fallback picture, then bounds.
ShapeContentResult resolve_alternate(const LayoutContext& context, const PageWalkEntry& entry,
                                     const SceneResources& resources, Diagnostics& diagnostics) {
  const pml::AlternateContentShape& ac = *entry.shape->alternate();
  if (!ac.choice) return NothingToDraw{};
  const pml::GraphicFrameShape& frame = **ac.choice;
  auto placement = placement_of(frame.transform, entry, false);
  if (!placement) return NothingToDraw{};
  SceneNode node = node_at(*placement, entry);
  const pml::ShapeElement* picture = first_picture(ac);
  if (resources.charts) {
    if (auto error = draw_chart(context, entry, resources, frame, picture, node, diagnostics, true))
      return *error;
    return node;
  }
  if (picture) {
    // When the picture fails, its message stays in the list and the bounds message below follows
    // it.
    auto media = resolve_picture_media(*picture->pic(), entry.level, context, resources, diagnostics);
    if (media) {
      node.content = std::move(*media);
      node.geometry_kind = GeometryKind::None;
      node.category = "chart";
      return node;
    }
  }
  set_bounds(node, "chart");
  diagnostics.emplace_back("unsupported chart content retained as bounds");
  return node;
}

}  // namespace

// Its placeholder's, as it inherits its transform: slide placeholders leave
// the geometry to the layout's or master's.
dml::OptionalBox<dml::Geometry> inherited_geometry(const LayoutContext& context,
                                                   const pml::ShapeElement& element) {
  // The element must be an sp; it is dereferenced without a test.
  const auto& nv = element.sp()->non_visual;
  if (nv.placeholder) {
    auto inherited =
        pml::find_inherited_placeholders(element, context.layout_shapes(), context.master_shapes());
    for (const pml::ShapeElement* source : {inherited.layout, inherited.master}) {
      const pml::SpShape* sp = source ? source->sp() : nullptr;
      if (sp && sp->shape_properties.geometry) return sp->shape_properties.geometry;
    }
  }
  // A plain rectangle ends the search, so the result always holds a geometry, also for shapes that
  // are no placeholder.
  dml::PresetGeometry rect;
  rect.preset = "rect";
  return dml::Geometry{std::move(rect)};
}

std::optional<dml::Transform2D> inherit_placeholder_properties(const LayoutContext& context,
                                                               const pml::ShapeElement& shape) {
  return inherited_transform(context, shape);
}

std::optional<dml::Transform2D> inherit_picture_placeholder_properties(
    const LayoutContext& context, const pml::ShapeElement& picture) {
  return inherited_transform(context, picture);
}

// Connectors and ordinary shapes may have one side of zero length, since both can be plain lines.
// Slide image placeholders, pictures, frames and groups may not.
bool may_be_flat(const pml::ShapeElement& element) {
  if (element.cxn()) return true;
  const pml::SpShape* sp = element.sp();
  if (sp == nullptr) return false;
  const auto& placeholder = sp->non_visual.placeholder;
  return !placeholder || pml::placeholder_type_of(*placeholder).kind != pml::PlaceholderKind::SlideImage;
}

// Reads the transform from the same source as the resolver of each kind, so both agree on where an
// element lies. A change to one needs the same change in the other. Groups give nullopt.
std::optional<dml::Transform2D> element_transform(const LayoutContext& context,
                                                  const pml::ShapeElement& element) {
  switch (element.kind()) {
    case pml::ShapeElement::Kind::Sp:
    case pml::ShapeElement::Kind::Pic: return inherited_transform(context, element);
    case pml::ShapeElement::Kind::GraphicFrame: return element.frame()->transform;
    case pml::ShapeElement::Kind::CxnSp: return element.cxn()->shape_properties.xfrm;
    case pml::ShapeElement::Kind::AlternateContent: {
      const auto* ac = element.alternate();
      if (ac->choice) return (*ac->choice)->transform;
      return std::nullopt;
    }
    case pml::ShapeElement::Kind::Group: return std::nullopt;
  }
  return std::nullopt;
}

// entry.shape must not be null. Both lists are only appended to, so a caller can share them across
// shapes. Groups draw nothing themselves, and only the shape and frame resolvers take
// paragraph_flags.
ShapeContentResult resolve_shape_content(const LayoutContext& context, const PageWalkEntry& entry,
                                         const SceneResources& resources,
                                         std::vector<std::string>& diagnostics,
                                         std::vector<std::vector<std::uint8_t>>& paragraph_flags) {
  switch (entry.shape->kind()) {
    case pml::ShapeElement::Kind::Sp: return resolve_sp(context, entry, resources, diagnostics, paragraph_flags);
    case pml::ShapeElement::Kind::Pic: return resolve_pic(context, entry, resources, diagnostics);
    case pml::ShapeElement::Kind::GraphicFrame:
      return resolve_frame(context, entry, resources, diagnostics, paragraph_flags);
    case pml::ShapeElement::Kind::CxnSp: return resolve_connector(context, entry, diagnostics);
    case pml::ShapeElement::Kind::AlternateContent:
      return resolve_alternate(context, entry, resources, diagnostics);
    case pml::ShapeElement::Kind::Group: return NothingToDraw{};
  }
  return NothingToDraw{};
}

}  // namespace quarn::scene
