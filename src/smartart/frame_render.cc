/*
 * Walks a slide's shape tree and replaces each SmartArt frame in place with a group of ordinary
 * shapes. It tries the computed layout first, then the drawing stored with the file, then a
 * labelled placeholder, and leaves the frame as it is if all fail. The group takes the frame's id
 * where it has one, while ids for new shapes come from the one allocator passed through every
 * call. Anything but a computed layout adds a diagnostic, and each replacement records clip
 * rectangles for its direct children.
 */
#include "smartart/frame_render.hh"

#include "dml/text_reader.hh"
#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "smartart/stored_drawing.hh"
#include "xml/error.hh"

namespace quarn::smartart {

namespace {

using Failure = std::unexpected<std::string>;

constexpr std::string_view kPlaceholderText =
    R"(<a:txBody xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:t>Unsupported SmartArt</a:t></a:r></a:p></a:txBody>)";

// Groups nest no deeper than the shape tree reader allows; this only guards
// a tree built in code.
constexpr unsigned kMaxGroupDepth = 256;

std::string layout_name(const SmartArtParts* parts) {
  if (parts && parts->layout && parts->layout->unique_id) return *parts->layout->unique_id;
  return "unknown";
}

// The frame's rectangle is recorded where the drawing's shapes are placed:
// in the child space of the group that replaced the frame, which for a
// stored drawing starts at the frame's corner rather than at its offset.
void record_drawing_clips(const pml::ShapeElement& replacement, SmartArtRenderOutcome& outcome) {
  // Without a group or its transform there is no child space to measure, so nothing is recorded.
  const pml::GroupShape* group = replacement.group();
  if (group == nullptr || !group->group_properties.xfrm) return;
  // A transform made of the child offset and extent alone lets smartart_frame_bounds do the
  // conversion to points and the refusal of empty bounds.
  dml::Transform2D child_space;
  child_space.off = group->group_properties.xfrm->ch_off;
  child_space.ext = group->group_properties.xfrm->ch_ext;
  if (const auto bounds = smartart_frame_bounds(child_space)) record_smartart_clips(group->children, *bounds, outcome);
}

// `frame` and `reference` refer into `element`, so assigning to `element` ends their use. What the
// diagnostic needs afterwards, the layout name and the reason, is held in separate strings.
void handle_frame(pml::ShapeElement& element, const SmartArtMap& map, ShapeIdAllocator& allocator,
                  SmartArtRenderOutcome& outcome) {
  const pml::GraphicFrameShape& frame = *element.frame();
  std::optional<uint32_t> id = pml::parse_shape_id_attribute(element);
  if (!id) {
    const auto drawn = next_free_shape_id(allocator);
    if (!drawn) return;  // every id is taken: nothing could replace the frame
    id = *drawn;
  }
  const std::string name = shape_element_name(element).value_or("SmartArt " + std::to_string(*id));
  if (!frame.graphic.data.payload.diagram) return;
  const pml::DiagramReference& reference = **frame.graphic.data.payload.diagram;
  const auto found = map.find(reference.dm);
  // Null when the data relationship is unknown. That also rules out a stored drawing, which is
  // reached through the same parts, and leads to the placeholder.
  const SmartArtParts* parts = found == map.end() ? nullptr : &found->second;
  const std::string layout = layout_name(parts);
  std::string reason;
  if (parts == nullptr) {
    reason = "missing SmartArt data relationship `" + reference.dm + "`";
  } else if (parts->rel_ids.lo != reference.lo || parts->rel_ids.qs != reference.qs ||
             parts->rel_ids.cs != reference.cs) {
    reason = "conflicting SmartArt relationship set";
  } else {
    auto group = write_smartart_shapes(frame.transform, *id, name, allocator, *parts);
    if (group) {
      // A computed layout ends here, with clips but no diagnostic.
      element = std::move(*group);
      record_drawing_clips(element, outcome);
      return;
    }
    reason = std::move(group.error());
  }
  std::string kind, suffix;
  // Starts as a failure so that the placeholder step also runs when there is no stored drawing to
  // try.
  std::expected<pml::ShapeElement, std::string> replacement = Failure("");
  // What the file itself holds is drawn before any placeholder.
  if (parts != nullptr && parts->drawing && *parts->drawing) {
    replacement = write_stored_drawing_shape(**parts->drawing, frame.transform, *id, name, allocator);
    if (replacement) kind = "stored drawing";
    // Drawn all the same, rather than a placeholder over the slide's own
    // text; the line says why the diagram's place stays blank.
    if (replacement && replacement->group() != nullptr && replacement->group()->children.empty()) {
      suffix = "; the stored drawing holds no shape";
    }
  }
  if (!replacement) {
    replacement = write_smartart_placeholder_shape(frame.transform, *id, name, allocator);
    // If the placeholder fails too, `element` is left untouched and only the diagnostic tells of
    // it, with the reason in the suffix.
    kind = replacement ? "labelled placeholder" : "bounds fallback";
    if (!replacement) suffix = "; labelled placeholder unavailable: " + replacement.error();
  }
  if (replacement) {
    element = std::move(*replacement);
    record_drawing_clips(element, outcome);
  }
  outcome.diagnostics.push_back("unsupported SmartArt rendered as " + kind + ": layout `" + layout + "`: " + reason +
                                suffix);
}

// Replaces elements without adding or removing any, so the loop stays valid while they change. A
// frame that has just become a group is not walked into, because its branch was chosen before the
// replacement.
void walk(std::vector<pml::ShapeElement>& shapes, const SmartArtMap& map, ShapeIdAllocator& allocator,
          SmartArtRenderOutcome& outcome, unsigned depth) {
  // Groups past the limit keep their frames as they are, without a diagnostic.
  if (depth > kMaxGroupDepth) return;
  for (pml::ShapeElement& element : shapes) {
    if (auto* group = element.group()) {
      walk(group->children, map, allocator, outcome, depth + 1);
    } else if (element.frame() != nullptr) {
      handle_frame(element, map, allocator, outcome);
    }
  }
}

}  // namespace

void render_smartart_frame(std::vector<pml::ShapeElement>& shapes, const SmartArtMap& map,
                           ShapeIdAllocator& allocator, SmartArtRenderOutcome& outcome) {
  walk(shapes, map, allocator, outcome, 0);
}

void record_smartart_clips(const std::vector<pml::ShapeElement>& children, const FrameRect& frame,
                           SmartArtRenderOutcome& outcome) {
  for (const pml::ShapeElement& child : children) {
    // A child without a readable id gets no clip, and if an id comes up again the later rectangle
    // replaces the earlier one.
    if (const auto id = pml::parse_shape_id_attribute(child)) outcome.clips.insert_or_assign(*id, frame);
  }
}

// Builds a group with one rectangle that fills it and carries the label. The group takes `id`, and
// the rectangle draws a fresh one from the allocator.
std::expected<pml::ShapeElement, std::string> write_smartart_placeholder_shape(const dml::Transform2D& frame,
                                                                               uint32_t id, std::string_view name,
                                                                               ShapeIdAllocator& allocator) {
  const auto bounds = smartart_frame_bounds(frame);
  if (!bounds) return Failure(bounds.error());
  pml::GroupShape group = pml::new_group_shape(id, name);
  const auto rect_id = next_free_shape_id(allocator);
  if (!rect_id) return Failure(rect_id.error());
  dml::Transform2D transform;
  // Back from points to EMU: an offset of 914400 is 72 points and returns as 914400. The rectangle
  // can use slide coordinates because the group's child space is the frame's own rectangle.
  transform.off = dml::Point2D{points_to_emu(bounds->x), points_to_emu(bounds->y)};
  transform.ext = dml::Size2D{points_to_emu(bounds->width), points_to_emu(bounds->height)};
  auto shape = pml::new_shape_from_template(*rect_id, "Unsupported SmartArt", "rect", std::move(transform), false);
  if (!shape) return Failure(xml::to_string(shape.error()));
  auto text = dml::read_text_body(kPlaceholderText, "txBody", {});
  if (!text) return Failure(dml::to_string(text.error()));
  shape->text_body = pml::Boxed<dml::TextBody>(std::move(*text));
  group.children.push_back(pml::ShapeElement{std::move(*shape)});
  if (auto e = smartart_group_transform(group, frame)) return Failure(std::move(*e));
  return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(group))};
}

// Wraps a copy of the stored shapes in a group placed where the frame stands. The bounds are
// computed only to refuse an unusable frame before any id is taken.
std::expected<pml::ShapeElement, std::string> write_stored_drawing_shape(const pml::GroupShape& drawing,
                                                                         const dml::Transform2D& frame, uint32_t id,
                                                                         std::string_view name,
                                                                         ShapeIdAllocator& allocator) {
  const auto bounds = smartart_frame_bounds(frame);
  if (!bounds) return Failure(bounds.error());
  pml::GroupShape group = pml::new_group_shape(id, name);
  // Copied because the drawing belongs to the parts and is const, while the copies are renumbered
  // below.
  group.children = drawing.children;
  for (pml::ShapeElement& child : group.children) {
    // Ids from the stored drawing could repeat ones already on the slide, so each direct child
    // gets a new one. A child that cannot take an id fails the whole group.
    const auto child_id = next_free_shape_id(allocator);
    if (!child_id) return Failure(child_id.error());
    if (!set_element_shape_id(child, *child_id)) return Failure("stored SmartArt drawing shape has no id");
  }
  // Must run before the child offset is reset: it creates the transform dereferenced next and
  // would overwrite the zero offset. The child extent stays the frame's, so shapes are shifted but
  // not scaled; with the frame at 914400, a shape at 100000 lands at 1014400.
  if (auto e = smartart_group_transform(group, frame)) return Failure(std::move(*e));
  // The drawing's coordinates start at the frame's corner.
  group.group_properties.xfrm->ch_off = dml::Point2D{0, 0};
  return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(group))};
}

}  // namespace quarn::smartart
