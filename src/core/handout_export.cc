#include "core/handout_export.hh"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/deck_render.hh"
#include "core/package_relations.hh"
#include "pml/presentation_part.hh"
#include "render/export_surface.hh"

namespace quarn::core {

namespace {

PresentationError render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

}  // namespace

Result<scene::RenderDocument> export_handout_pages(const opc::OpcPackage& package, uint32_t layout,
                                                   const std::vector<text::FontInput>& fonts) {
  if (layout >= std::size(render::kHandoutSlidesPerPage)) {
    return std::unexpected(render_failure("handout layout index " + std::to_string(layout) +
                                          " is out of range"));
  }
  const uint32_t per_page = render::kHandoutSlidesPerPage[layout];
  auto deck = render_deck(package, fonts);
  if (!deck) return std::unexpected(std::move(deck.error()));
  scene::RenderDocument* slides = &deck->document;
  scene::RenderDocument out;
  out.metadata = slides->metadata;
  if (slides->pages.empty()) {
    out.faces = std::move(slides->faces);
    return out;
  }
  const auto main = opc::main_document_part(package.package_relationships.relationships);
  const auto xml = main ? opc::part_bytes(package, *main) : std::nullopt;
  if (!xml) return std::unexpected(PresentationError::missing_part(main.value_or("")));
  auto presentation = pml::read_presentation(*xml);
  if (!presentation) {
    return std::unexpected(PresentationError::malformed_part(*main, xml::to_string(presentation.error())));
  }
  if (const opc::RelationshipSet* rels = opc::part_relationships(package, *main)) {
    for (const auto& r : rels->relationships) {
      // A deck's own handout master needs its surface resolved as a page,
      // which this export does not do yet; refuse rather than drop it.
      if (r.rel_type == rel_type::kHandoutMaster) {
        return std::unexpected(render_failure("handout master surfaces are not drawn yet"));
      }
    }
  }
  const double width = double(presentation->notes_size.cx) / 12700;
  const double height = double(presentation->notes_size.cy) / 12700;
  const std::vector<render::Box> boxes = render::handout_image_boxes(width, height, per_page);
  const uint64_t n = slides->pages.size();
  const uint64_t page_count = render::handout_page_count(n, per_page);
  out.diagnostics = std::move(slides->diagnostics);
  for (uint64_t p = 0; p < page_count; ++p) {
    auto page = std::make_shared<scene::RenderedPage>();
    page->width = width;
    page->height = height;
    page->ordinal = p + 1;
    page->slide_number = 1;  // the surface renders as the first and only slide
    const uint64_t first = p * per_page;
    const uint64_t last = std::min<uint64_t>(n, first + per_page);
    for (uint64_t j = first; j < last; ++j) {
      auto items = render::handout_slide_items(*slides->pages[j], boxes[j - first], j + 1,
                                               per_page == 3, width, deck->fonts);
      if (!items) return std::unexpected(render_failure(items.error()));
      for (auto& item : *items) page->items.push_back(std::move(item));
    }
    out.pages.push_back(std::move(page));
  }
  // Taken after the numbers, whose face may be new to the render.
  out.faces = text::snapshot_loaded_faces(deck->fonts);
  return out;
}

}  // namespace quarn::core
