/*
 * Renders the deck once and composes its slide pages onto handout pages. The handout master comes
 * from the package when the presentation part relates to one; otherwise the neutral master serves
 * with the first slide's theme. For each page a trimmed copy of the master's shapes is drawn
 * first, and the items of its slides are appended after it. Diagnostics gather in the output as
 * pages are built, and a failing step abandons the whole export.
 */
#include "core/handout_export.hh"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/content_types.hh"
#include "core/deck_render.hh"
#include "core/export_masters.hh"
#include "core/export_surface.hh"
#include "core/package_relations.hh"
#include "core/picture_diagnostics.hh"
#include "core/uncovered_text.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_reader.hh"
#include "pml/presentation_part.hh"
#include "render/export_surface.hh"

namespace quarn::core {

namespace {

PresentationError handout_export_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

}  // namespace

Result<scene::RenderDocument> export_handout_pages(const opc::OpcPackage& package, uint32_t layout,
                                                   const std::vector<text::FontInput>& fonts,
                                                   scene::ReadParts read) {
  // Guards the table lookup below; the first index past the table's end is already refused.
  if (layout >= std::size(render::kHandoutSlidesPerPage)) {
    return std::unexpected(handout_export_render_failure("handout layout index " + std::to_string(layout) +
                                          " is out of range"));
  }
  const uint32_t per_page = render::kHandoutSlidesPerPage[layout];
  auto rendered = render_deck(package, fonts, nullptr, std::move(read));
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  DeckRender& deck = *rendered;
  scene::RenderDocument* slides = &deck.document;
  scene::RenderDocument out;
  out.metadata = slides->metadata;
  // A deck without slides yields a document without pages, but with metadata and faces. It has to
  // leave here because the first slide, needed below for its theme and surface context, does not
  // exist.
  if (slides->pages.empty()) {
    out.faces = std::move(slides->faces);
    return out;
  }
  const pml::PresentationPart& presentation = deck.deck.presentation();
  const std::string& main = deck.deck.main_part();
  auto first_slide = deck.deck.page(0);
  if (!first_slide) return std::unexpected(deck_error_to_core(std::move(first_slide.error())));

  // The handout master in use and its theme.
  std::string master_name(kNeutralHandoutMasterName);
  pml::HandoutMasterPart master;
  // Stands unless the package has its own handout master, whose theme then replaces it.
  std::shared_ptr<const dml::ThemeData> theme = first_slide->theme;
  bool own_master = false;
  if (const opc::RelationshipSet* rels = opc::part_relationships(package, main)) {
    // Only asks whether such a relationship exists. Finding the part, and failing if that is not
    // possible, is left to unique_related_part, so a broken handout master is an error and not a
    // reason to use the neutral one.
    for (const auto& r : rels->relationships) own_master = own_master || r.rel_type == rel_type::kHandoutMaster;
  }
  if (own_master) {
    auto name = unique_related_part(package, main, rel_type::kHandoutMaster, kHandoutMasterContentType);
    if (!name) return std::unexpected(std::move(name.error()));
    master_name = std::move(*name);
    auto bytes = part_bytes_or_missing(package, master_name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto parsed = pml::parse_handout_master(pml::SharedBytes(std::string(*bytes)));
    if (!parsed) return std::unexpected(malformed_part_error_from_xml(master_name, parsed.error()));
    master = std::move(*parsed);
    auto theme_name = unique_related_part(package, master_name, rel_type::kTheme, kThemeContentType);
    if (!theme_name) return std::unexpected(std::move(theme_name.error()));
    auto theme_bytes = part_bytes_or_missing(package, *theme_name);
    if (!theme_bytes) return std::unexpected(std::move(theme_bytes.error()));
    auto parsed_theme = dml::parse_theme(*theme_bytes);
    if (!parsed_theme) {
      return std::unexpected(
          PresentationError::malformed_part(*theme_name, dml::fmt_theme_error(parsed_theme.error())));
    }
    theme = std::make_shared<const dml::ThemeData>(std::move(*parsed_theme));
  } else {
    auto neutral = neutral_handout_master();
    if (!neutral) return std::unexpected(std::move(neutral.error()));
    master = std::move(*neutral);
  }
  // Read once, before the loop, and copied for each page, because trimming changes the tree.
  auto master_tree = pml::read_shape_tree(master.common);
  if (!master_tree) return std::unexpected(malformed_part_error_from_xml(master_name, master_tree.error()));

  scene::MediaKeyCache media_keys;
  const SurfaceContext context = deck_surface_context(deck, *first_slide, media_keys);

  // The division is done in double to keep fractions: a notes width of 6858000 gives 540.
  const double width = double(presentation.notes_size.cx) / 12700;
  const double height = double(presentation.notes_size.cy) / 12700;
  const std::vector<render::Box> boxes = render::handout_image_boxes(width, height, per_page);
  const uint64_t n = slides->pages.size();
  const uint64_t page_count = render::handout_page_count(n, per_page);
  out.diagnostics = std::move(slides->diagnostics);
  // Starts with the notes the slide render left behind, so the appends below can tell later ones
  // from them. The same set serves all pages, which keeps a repeated notice from being added per
  // page.
  std::set<std::string> seen(deck.fonts.trace.approximation_notes.begin(),
                             deck.fonts.trace.approximation_notes.end());
  for (uint64_t p = 0; p < page_count; ++p) {
    pml::GroupShape tree = *master_tree;
    // Works on this page's copy and gets the page number counted from 1, the same number the
    // surface is resolved with.
    retain_export_shapes(tree.children, master.header_footer ? &*master.header_footer : nullptr, false, p + 1);
    pml::CommonSlideData surface = master.common;
    // The trimmed tree goes back into a copy of the master's slide data, since
    // resolve_notes_surface takes that form and not a tree.
    if (auto stored = pml::store_shape_tree(surface, tree); !stored) {
      return std::unexpected(malformed_part_error_from_xml(master_name, stored.error()));
    }
    auto drawn = resolve_notes_surface(package, master_name, surface, master.color_map.map, *theme, context,
                                       width, height, p + 1, nullptr, nullptr);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    for (auto& d : drawn->diagnostics) out.diagnostics.push_back(std::move(d));
    render::append_new_diagnostics(out.diagnostics, seen, drawn->font_notices);
    scene::SharedPage page = std::move(drawn->page);
    const uint64_t first = p * per_page;
    // The last page may be short: 7 slides at 3 per page put slides 6 up to but not including
    // min(7, 9) = 7 on page index 2, so one box is used and the others stay empty.
    const uint64_t last = std::min<uint64_t>(n, first + per_page);
    for (uint64_t j = first; j < last; ++j) {
      // Boxes are counted within the page and slide numbers across the deck: slide index 6 on that
      // page takes box 0 and number 7.
      auto items = render::handout_slide_items(*slides->pages[j], boxes[j - first], j + 1,
                                               per_page == 3, width, deck.fonts);
      if (!items) return std::unexpected(handout_export_render_failure(items.error()));
      // Appended after the master's items, so slides come later in the page's display order.
      for (auto& item : *items) page->items.push_back(std::move(item));
    }
    // Repeated after the slides because drawing them uses deck.fonts and can add notes of its own.
    render::append_new_diagnostics(out.diagnostics, seen, deck.fonts.trace.approximation_notes);
    out.pages.push_back(std::move(page));
  }
  // Taken after the numbers, whose face may be new to the render.
  out.faces = text::snapshot_loaded_faces(deck.fonts);
  // Turns a page index into the reader's number: index 0 becomes "handout page 1".
  auto label = [](size_t i) { return "handout page " + std::to_string(i + 1); };
  append_picture_diagnostics(package, out, label);
  append_chart_text_diagnostics(deck.chart_text, label, out.diagnostics, per_page);
  append_uncovered_text_diagnostics(out, deck.fonts.unsearched_characters, label);
  return out;
}

}  // namespace quarn::core
