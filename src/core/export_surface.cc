/*
 * Renders a notes surface as if it were a slide, and prepares the shapes and parts such a page is
 * made from. resolve_notes_surface puts the surface over stripped copies of a layout and master,
 * builds the scene, swaps the slide-image node for the rendered slide and renders one page. Its
 * context borrows the deck's media and fonts, so the render works on shared state and has to hand
 * the pictures back. retain_export_shapes filters placeholders by the header and footer flags and
 * writes page numbers, changing the shapes in place.
 */
#include "core/export_surface.hh"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "core/deck_render.hh"
#include "core/package_relations.hh"
#include "core/smartart_clip.hh"
#include "dml/text_ops.hh"
#include "opc/part_name.hh"
#include "pml/shape_new.hh"
#include "pml/slide_part_shape_tree.hh"
#include "render/export_surface.hh"
#include "render/scene_input.hh"
#include "render/slide_walker.hh"
#include "scene/page_scene.hh"
#include "scene/relationship_index.hh"

namespace quarn::core {

namespace {

PresentationError export_surface_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Lengths must match too. The casts are needed because tolower is undefined for negative char
  // values.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// A missing text body and one holding only white space both count as empty, and retain_one then
// drops the notes body.
bool has_visible_text(const pml::SpShape& sp) {
  if (!sp.text_body) return false;
  const std::string text = dml::paragraphs_plain_text((*sp.text_body)->paragraphs);
  return std::ranges::any_of(text, [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

// Absent flags, and absent attributes, show the placeholder.
bool shown(const pml::HeaderFooterFlags* flags, std::optional<bool> pml::HeaderFooterFlags::*flag) {
  return flags == nullptr || (flags->*flag).value_or(true);
}

// The shape must have a placeholder, which retain_one has found before it calls. Without a notes
// slide the whole body becomes the number. With one, only slide-number fields change: on page 7
// the text "Page 3", where 3 is such a field, becomes "Page 7".
void number_page(pml::SpShape& sp, bool has_notes_slide, uint64_t page_number) {
  // From here on the placeholder is no longer of kind SlideNumber, so code that looks for that
  // kind has to run earlier.
  sp.non_visual.placeholder->ph_type =
      pml::PlaceholderType{pml::PlaceholderKind::Other, std::string(kExportPageNumberType)};
  if (!sp.text_body) return;
  const std::string number = std::to_string(page_number);
  dml::TextBody& body = **sp.text_body;
  if (!has_notes_slide) {
    dml::replace_text_body_text(body, number);
    return;
  }
  // Only fields of the slide-number type: the page's other text stays.
  for (auto& paragraph : body.paragraphs) {
    for (auto& element : paragraph.run_elements) {
      auto* field = std::get_if<dml::BoxedField>(&element);
      if (field == nullptr || !(*field)->field_type ||
          !equals_ignoring_case(*(*field)->field_type, "slidenum")) {
        continue;
      }
      (*field)->field_type = std::string(kExportPageNumberType);
      // A field can come without stored text and needs one to hold the number.
      if (!(*field)->text) (*field)->text = dml::RunText{};
      (*field)->text->text = number;
      (*field)->text->source_xml.reset();
    }
  }
}

// Whether the element is kept (after filtering a group's children).
bool retain_one(pml::ShapeElement& element, const pml::HeaderFooterFlags* flags, bool has_notes_slide,
                uint64_t page_number) {
  // A group stays even when filtering leaves it empty, since only its children are tested.
  if (auto* group = element.group()) {
    retain_export_shapes(group->children, flags, has_notes_slide, page_number);
    return true;
  }
  const pml::PlaceholderRef* placeholder = pml::shape_placeholder(element);
  if (placeholder == nullptr) return true;
  const pml::PlaceholderType type = pml::placeholder_type_of(*placeholder);
  using K = pml::PlaceholderKind;
  switch (type.kind) {
    case K::Body:
      // Without a notes slide the body goes, whatever it holds. With one, an sp must have visible
      // text, and any other kind of element stays.
      if (!has_notes_slide) return false;
      if (const auto* sp = element.sp()) return has_visible_text(*sp);
      return true;
    case K::DateTime: return shown(flags, &pml::HeaderFooterFlags::date_time);
    case K::Footer: return shown(flags, &pml::HeaderFooterFlags::footer);
    case K::Header: return shown(flags, &pml::HeaderFooterFlags::header);
    case K::SlideNumber:
      if (!shown(flags, &pml::HeaderFooterFlags::slide_number)) return false;
      if (auto* sp = element.sp()) number_page(*sp, has_notes_slide, page_number);
      return true;
    default: return true;
  }
}

// Adds to the caller's counter, so nested groups share one total. The caller has to start it at
// zero.
void count_images(const std::vector<pml::ShapeElement>& shapes, uint64_t& count) {
  for (const auto& element : shapes) {
    if (const auto* group = element.group()) {
      count_images(group->children, count);
      continue;
    }
    const pml::PlaceholderRef* placeholder = pml::shape_placeholder(element);
    if (placeholder != nullptr &&
        pml::placeholder_type_of(*placeholder).kind == pml::PlaceholderKind::SlideImage) {
      ++count;
    }
  }
}

bool is_slide_image(const pml::ShapeElement& element) {
  const pml::PlaceholderRef* placeholder = pml::shape_placeholder(element);
  return placeholder != nullptr &&
         pml::placeholder_type_of(*placeholder).kind == pml::PlaceholderKind::SlideImage;
}

// A copy of a part's common data that draws nothing: no shapes, no
// background, nothing kept of its extensions.
Result<void> empty_common(pml::CommonSlideData& common) {
  // On failure the background and extensions are already gone, so the caller must discard the
  // copy, as resolve_notes_surface does by returning.
  common.background.reset();
  common.opaque.clear();
  if (auto stored = pml::store_shape_tree(common, pml::new_empty_shape_tree()); !stored) {
    return std::unexpected(export_surface_render_failure(xml::to_string(stored.error())));
  }
  return {};
}

}  // namespace

void retain_export_shapes(std::vector<pml::ShapeElement>& shapes, const pml::HeaderFooterFlags* flags,
                          bool has_notes_slide, uint64_t page_number) {
  // retain_one calls back into this function for a group's children, so the same rules apply at
  // any depth.
  std::erase_if(shapes, [&](pml::ShapeElement& element) {
    return !retain_one(element, flags, has_notes_slide, page_number);
  });
}

uint64_t count_slide_image_placeholders(const std::vector<pml::ShapeElement>& shapes) {
  uint64_t count = 0;
  count_images(shapes, count);
  return count;
}

Result<std::string> unique_related_part(const opc::OpcPackage& package, std::string_view source,
                                        std::string_view relationship_type,
                                        std::string_view content_type) {
  std::vector<const opc::Relationship*> found;
  if (const opc::RelationshipSet* set = opc::part_relationships(package, source)) {
    for (const auto& r : set->relationships) {
      if (r.rel_type == relationship_type) found.push_back(&r);
    }
  }
  // None and several are both errors; with two, the choice would depend on their order in the set.
  if (found.size() != 1) {
    return std::unexpected(export_surface_render_failure(std::string(source) + ": found " + std::to_string(found.size()) +
                                          " relationships of type " + std::string(relationship_type) +
                                          ", expected exactly one"));
  }
  // This comes before the target is resolved, because an external target does not name a part in
  // the package.
  if (auto internal = require_internal_relationship(source, *found[0]); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  std::string target = opc::resolve_relationship_target(source, found[0]->target);
  if (!opc::part_bytes(package, target)) return std::unexpected(PresentationError::missing_part(target));
  const auto actual = opc::content_type_of(package.content_types, target);
  // A part without a content type gives an empty optional, which equals no string and so fails
  // here too.
  if (actual != content_type) {
    const std::optional<std::string> shown =
        actual ? std::optional<std::string>(std::string(*actual)) : std::nullopt;
    return std::unexpected(export_surface_render_failure(std::string(source) + ": relationship " + found[0]->id +
                                          " targets " + target + " with content type " +
                                          debug_optional(shown) + ", expected " +
                                          std::string(content_type)));
  }
  return target;
}

Result<SurfacePage> resolve_notes_surface(const opc::OpcPackage& package, std::string_view surface_part,
                                          const pml::CommonSlideData& surface,
                                          const dml::ColorMap& color_map, const dml::ThemeData& theme,
                                          const SurfaceContext& context, double page_width,
                                          double page_height, uint64_t page_number,
                                          const scene::RenderedPage* slide,
                                          std::shared_ptr<const pml::MasterTextStyleSet> text_styles) {
  // The roles: the surface as the slide; the layout and master lend it
  // neither shapes nor background, and the master only the surface's own
  // text styles.
  pml::SlidePart page;
  page.common = surface;
  // The context only lends its layout and master, so the stripping below is done on copies.
  pml::SlidePart layout = *context.layout;
  layout.color_map_override.reset();
  layout.opaque.clear();
  if (auto emptied = empty_common(layout.common); !emptied) return std::unexpected(std::move(emptied.error()));
  pml::MasterPart master = *context.master;
  master.text_styles = std::move(text_styles);
  master.color_map.map = color_map;
  master.opaque.clear();
  if (auto emptied = empty_common(master.common); !emptied) return std::unexpected(std::move(emptied.error()));

  const std::string name(surface_part);
  // The surface stands for slide, layout and master at once, so its name fills all three places
  // and relationship ids are looked up from its own part.
  const scene::RelationshipIndex relationships =
      scene::build_relationship_index(package, name, name, name, context.media_keys);
  // The pictures have to be in the context's media before the render request takes that over
  // below.
  gather_media(package, relationships, *context.media);

  scene::LayoutContext layout_context =
      scene::new_layout_context(theme, color_map, master, layout, page, context.default_text_style);
  layout_context.table_styles = context.table_styles;
  // This is the address of a local, so the index must stay alive until the scene has been built.
  layout_context.relationships = &relationships;

  // The slide-image source's place among the bounded sources, which are
  // the scene's nodes one for one.
  std::optional<size_t> image_at;
  size_t bounded = 0;
  for (const scene::PageWalkEntry& entry : scene::collect_page_walk(layout_context).shapes) {
    // Unbounded entries are not counted, because they get no node. If the walk gives an unbounded
    // shape, a bounded one and then the slide image, image_at is 1.
    if (!is_bounded_source(layout_context, entry)) continue;
    if (is_slide_image(*entry.shape)) {
      if (image_at) {
        return std::unexpected(export_surface_render_failure("notes surface has multiple bounded slide-image placeholders"));
      }
      image_at = bounded;
    }
    ++bounded;
  }
  // Either both are present or neither: an image placeholder without a slide fails, and so does a
  // slide without a placeholder. Past this check, image_at holds a value whenever slide is set.
  if (image_at.has_value() != (slide != nullptr)) {
    return std::unexpected(export_surface_render_failure("notes surface and slide-image placeholder do not correspond"));
  }

  scene::SceneResources resources;
  resources.relationships = &relationships;
  auto scene = scene::build_page_scene(layout_context, page_width, page_height, resources);
  if (!scene) {
    return std::unexpected(export_surface_render_failure(name + ": " + scene::describe_style_error(scene.error())));
  }
  render::RenderRequest request;
  request.pages.emplace_back();
  // Runs parallel to request.pages: page_input_of gets the entry with the page's index, and the
  // render receives the whole list.
  std::vector<render::PageDirections> directions(1);
  request.pages[0] = render::page_input_of(std::move(*scene), directions[0]);
  if (slide != nullptr) {
    auto& nodes = request.pages[0].nodes;
    // The index comes from the walk, so a scene with fewer nodes than bounded sources could put it
    // past the end.
    if (*image_at >= nodes.size()) {
      return std::unexpected(export_surface_render_failure("notes slide-image placeholder was dropped during resolution"));
    }
    render::ElementNode& node = nodes[*image_at];
    // Only the node's size goes into the box; its position stays in the node's placement, which is
    // not changed.
    const render::Box box{0, 0, node.placement.width, node.placement.height};
    node.content = render::slide_image_group(*slide, box).group;
  }

  // The render borrows the deck's pictures and gives them back.
  request.media = std::move(*context.media);
  auto document = render::render_page_scenes(request, *context.fonts, &directions, 1);
  *context.media = std::move(request.media);
  // The pictures are already back in the context at this point, so a failed render does not leave
  // it without them.
  if (!document) return std::unexpected(export_surface_render_failure(document.error().display()));
  if (document->pages.empty()) return std::unexpected(export_surface_render_failure("export surface produced no page"));

  SurfacePage out;
  // A copy, so that the ordinal can be set without changing the page the document holds.
  auto result = std::make_shared<scene::RenderedPage>(*document->pages[0]);
  result->ordinal = page_number;
  out.page = std::move(result);
  out.diagnostics = std::move(document->diagnostics);
  out.font_notices = context.fonts->trace.approximation_notes;
  // The font notices are returned in their own list, so as many entries are cut from the end of
  // the diagnostics: with 5 diagnostics and 2 notices the first 3 remain. This relies on the
  // render adding one entry per notice, last. With fewer diagnostics than notices nothing is cut,
  // which also keeps the subtraction from wrapping.
  if (out.diagnostics.size() >= out.font_notices.size()) {
    out.diagnostics.resize(out.diagnostics.size() - out.font_notices.size());
  }
  return out;
}

// The context owns nothing: it points into the deck, the layout and master held by first, and the
// key cache. All of them must outlive it, and pages rendered through it share the same media,
// fonts and keys.
SurfaceContext deck_surface_context(DeckRender& deck, const scene::PageSource& first,
                                    scene::MediaKeyCache& keys) {
  const pml::PresentationPart& presentation = deck.deck.presentation();
  SurfaceContext context;
  context.layout = first.layout.get();
  context.master = first.master.get();
  // Null stands for a presentation without a default text style.
  context.default_text_style = presentation.default_text_style ? &*presentation.default_text_style : nullptr;
  context.table_styles = deck.deck.table_styles();
  context.media = &deck.media;
  context.fonts = &deck.fonts;
  context.media_keys = &keys;
  return context;
}

}  // namespace quarn::core
