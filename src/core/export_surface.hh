// Export surfaces: the page-sized models notes pages and handout pages are
// drawn from (a notes master merged with a notes slide, or a handout
// master). Their header and footer flags, empty notes bodies and page
// numbers are applied to the shapes, and the surface is resolved and drawn
// as the first and only slide of a deck whose layout and master lend it
// nothing; a notes page binds the rendered slide into its slide-image box.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "dml/table_style.hh"
#include "dml/text_list_style.hh"
#include "dml/theme.hh"
#include "opc/package.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part.hh"
#include "render/picture_fill.hh"
#include "scene/display_list.hh"
#include "scene/relationship_index.hh"
#include "text/font_database.hh"

namespace quarn::scene {
struct PageSource;
}

namespace quarn::core {

// The placeholder type a numbered page-number placeholder takes: outside
// the named kinds, so the page walk treats it as an ordinary placeholder.
inline constexpr std::string_view kExportPageNumberType = "exportPageNumber";

// Filters the shapes in place, keeping order: header and footer flags
// (absent flags keep every such placeholder), bodies without a notes slide
// or without text, and the page number written into the page-number
// placeholder. Groups stay, filtered the same way.
void retain_export_shapes(std::vector<pml::ShapeElement>& shapes,
                          const pml::HeaderFooterFlags* flags, bool has_notes_slide,
                          uint64_t page_number);

// The slide-image placeholders among the shapes, groups searched.
[[nodiscard]] uint64_t count_slide_image_placeholders(const std::vector<pml::ShapeElement>& shapes);

// What a surface is resolved against, fixed for all pages of an export:
// the first slide's layout and master, the deck's default text style and
// table styles, the render's pictures and fonts.
struct SurfaceContext {
  const pml::SlidePart* layout = nullptr;
  const pml::MasterPart* master = nullptr;
  const dml::TextListStyle* default_text_style = nullptr;
  const dml::TableStyleList* table_styles = nullptr;
  render::MediaMap* media = nullptr;  // lent to each page's render, then given back
  scene::MediaKeyCache* media_keys = nullptr;  // so each page does not hash the pictures again
  text::FontDatabase* fonts = nullptr;
};

struct DeckRender;

// The context a deck's notes pages and handouts draw in: its first slide's
// layout and master, the deck's text and table styles, pictures and fonts,
// with `keys` for the picture hashes. It borrows from all three.
[[nodiscard]] SurfaceContext deck_surface_context(DeckRender& deck, const scene::PageSource& first,
                                                  scene::MediaKeyCache& keys);

struct SurfacePage {
  scene::SharedPage page;
  std::vector<std::string> diagnostics;   // the page's own, font notices taken off
  std::vector<std::string> font_notices;  // the database's notices after the page
};

// The surface drawn as one page of the given size, numbered `page_number`.
// With `slide`, the surface's one bounded slide-image placeholder shows it.
// `text_styles` are the master text styles of the surface's text (a notes
// page's notes style); none for a surface without them.
[[nodiscard]] Result<SurfacePage> resolve_notes_surface(
    const opc::OpcPackage& package, std::string_view surface_part, const pml::CommonSlideData& surface,
    const dml::ColorMap& color_map, const dml::ThemeData& theme, const SurfaceContext& context,
    double page_width, double page_height, uint64_t page_number, const scene::RenderedPage* slide,
    std::shared_ptr<const pml::MasterTextStyleSet> text_styles);

// The one internal relationship of a type from a part, to an existing part
// of the expected content type; every other outcome fails.
[[nodiscard]] Result<std::string> unique_related_part(const opc::OpcPackage& package,
                                                      std::string_view source,
                                                      std::string_view relationship_type,
                                                      std::string_view content_type);

}  // namespace quarn::core
