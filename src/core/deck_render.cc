/*
 * Turns a package into drawn slide pages. render_deck does the work: it opens the deck, resolves
 * the fonts, builds one scene per chosen slide, draws the scenes in a single call and then checks
 * the result against what was counted while building. render_slides_document and
 * render_selected_slides run it and add diagnostics, and render_deck_document first builds a
 * package from the presentation in memory. The per-page lists in render_deck are indexed by
 * position among the drawn pages, which differs from the slide index when only some slides are
 * chosen. The first fault ends the render with an error instead of leaving a page out.
 */
#include "core/deck_render.hh"

#include <algorithm>
#include <utility>
#include <variant>

#include "chart_draw/frame.hh"
#include "core/build.hh"
#include "core/render_fonts.hh"
#include "core/smartart_clip.hh"
#include "core/control_previews.hh"
#include "core/picture_diagnostics.hh"
#include "core/uncovered_text.hh"
#include "core/smartart_pages.hh"
#include "core/written_model.hh"
#include "pml/embedded_font_list_edits.hh"
#include "pml/presentation_part.hh"
#include "pml/shape_id.hh"
#include "render/scene_input.hh"
#include "render/slide_walker.hh"
#include "scene/deck_pages.hh"
#include "scene/page_scene.hh"

namespace quarn::core {

namespace {

PresentationError deck_render_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

// The lower-case extension of the last path segment, or an empty string. A dot before the last
// slash belongs to a folder: "ppt/media/image1.PNG" gives "png", while "a.b/c" has its dot at 1
// and its slash at 3 and gives nothing.
std::string deck_render_extension_of(std::string_view part_name) {
  const size_t dot = part_name.rfind('.');
  const size_t slash = part_name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string out(part_name.substr(dot + 1));
  for (char& c : out) {
    // Only ASCII letters are folded, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// Copies the text nodes a report may lay out again. The page's lists and the clips run parallel by
// node index, and a list that is too short is read as having nothing for that node.
std::vector<KeptTextNode> kept_text_nodes(const scene::PageScene& page,
                                          const std::vector<SmartArtClip>& clips) {
  std::vector<KeptTextNode> out;
  const size_t count = std::min(page.nodes.size(), page.node_sources.size());
  for (size_t n = 0; n < count; ++n) {
    const scene::NodeSource& source = page.node_sources[n];
    // Level 3 is the slide's own tree; nodes that came from its layout or master are left out
    // here.
    if (source.level != 3 || source.shape == nullptr) continue;
    if (!std::holds_alternative<scene::TextFrameInput>(page.nodes[n].content)) continue;
    if (n < clips.size() && clips[n].is_smartart) continue;
    KeptTextNode kept;
    kept.node = page.nodes[n];
    if (n < page.node_paragraph_flags.size()) kept.paragraph_flags = page.node_paragraph_flags[n];
    kept.name = pml::shape_element_name(*source.shape);
    kept.shape_id = pml::parse_shape_id_attribute(*source.shape);
    // The list is filtered, so the place in the page must be stored. When nodes 0 and 2 are kept,
    // the second entry has node_index 2, and render_deck uses that to find its drawn lines.
    kept.node_index = n;
    out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace

void gather_media(const opc::OpcPackage& package, const scene::RelationshipIndex& index,
                  render::MediaMap& media) {
  // Parts with equal content share one key, so the first one met supplies the bytes and the
  // extension and later ones are skipped.
  for (const auto& [part, key] : index.media_keys) {
    if (media.contains(key) || part >= index.part_names.size()) continue;
    const std::string& name = index.part_names[part];
    opc::SharedBytes buffer = opc::part_buffer(package, name);
    // A part without a buffer is passed over without an error, and its key stays out of the map.
    if (!buffer) continue;
    // The size is read first because the buffer is moved away in the same call that needs it.
    const size_t size = buffer->size();
    media.emplace(key, render::MediaEntry{pml::SharedBytes(std::move(buffer), 0, size),
                                          deck_render_extension_of(name)});
  }
}

// Takes the error by value so that its strings can be moved into the result. Kinds that name a
// part keep it; Other leaves the switch and becomes a render failure that carries only the
// message.
PresentationError deck_error_to_core(scene::DeckError error) {
  namespace f = error_fields;
  using K = scene::DeckError::Kind;
  switch (error.kind) {
    case K::MissingMainDocument: return PresentationError(f::MissingMainDocument{});
    case K::MissingPart: return PresentationError::missing_part(std::move(error.part));
    case K::MalformedPart:
      return PresentationError::malformed_part(std::move(error.part), std::move(error.detail));
    case K::MissingRelationship:
      return PresentationError(f::MissingRelationship{std::move(error.part), std::move(error.relationship_id)});
    case K::WrongRelationshipType:
      return PresentationError(f::WrongRelationshipType{std::move(error.part), std::move(error.relationship_id),
                                                        std::move(error.expected), std::move(error.actual)});
    case K::ExternalRelationship:
      return PresentationError(f::ExternalRelationship{std::move(error.part), std::move(error.relationship_id)});
    case K::Other: break;
  }
  return deck_render_render_failure(std::move(error.message));
}

std::vector<text::FontInput> own_font_input_pairs(std::span<const BorrowedFont> inputs) {
  std::vector<text::FontInput> out;
  out.reserve(inputs.size());
  for (const BorrowedFont& input : inputs) {
    out.push_back(text::FontInput{
        std::string(input.name),
        text::FontBytes::own(std::vector<uint8_t>(input.data.begin(), input.data.end()))});
  }
  return out;
}

// A model is offered only when it is untouched, present and matched by the bytes in the built
// package. Skipping one costs time, not correctness, since the render then reads that part itself.
scene::ReadParts read_parts_of(const Presentation& presentation, const opc::OpcPackage& built) {
  scene::ReadParts read;
  // A slot's source is the buffer its untouched model was read from with
  // the same readers a page uses (slide, layout, master).
  WrittenFormCheck check;
  for (const SlideEntry& slide : *presentation.slides) {
    const ModelSlot<pml::SlidePart>& slot = slide.slide;
    if (!slot.untouched() || !slot.model) continue;
    opc::SharedBytes bytes = opc::part_buffer(built, slide.part_name);
    if (!bytes) continue;
    // The same buffer needs no further check. Only a different buffer goes through the comparison
    // of the two byte forms.
    if (bytes == slot.source) {
      read.add_slide(slide.part_name, slot.model, std::move(bytes));
    } else if (check(opc::view_of(slot.source), opc::view_of(bytes), SlidePartRoot::kSlide)) {
      // Written again by the build: these bytes read as the model.
      read.add_slide(slide.part_name, slot.model, std::move(bytes));
    }
  }
  // Layouts and masters have just the same-buffer test; one that the build wrote again is not
  // offered.
  for (const LayoutEntry& layout : presentation.layouts) {
    if (!layout.layout.untouched() || !layout.layout.model) continue;
    if (opc::SharedBytes bytes = opc::part_buffer(built, layout.part_name); bytes == layout.layout.source) {
      read.add_layout(layout.part_name, layout.layout.model, std::move(bytes));
    }
  }
  for (const MasterEntry& master : presentation.masters) {
    // A master entry can hold something other than a model slot, and such an entry is skipped.
    const auto* slot = std::get_if<ModelSlot<pml::MasterPart>>(&master.master);
    if (slot == nullptr || !slot->untouched() || !slot->model) continue;
    if (opc::SharedBytes bytes = opc::part_buffer(built, master.part_name); bytes == slot->source) {
      read.add_master(master.part_name, slot->model, std::move(bytes));
    }
  }
  return read;
}

Result<scene::RenderDocument> render_deck_document(const Presentation& presentation,
                                                   std::span<const BorrowedFont> inputs) {
  // The build must come first, because read_parts_of compares the models' sources with the buffers
  // of this very package.
  auto package = build_package(presentation, false);
  if (!package) return std::unexpected(std::move(package.error()));
  return render_slides_document(*package, own_font_input_pairs(inputs), read_parts_of(presentation, *package));
}

Result<scene::RenderDocument> render_slides_document(const opc::OpcPackage& package,
                                                     const std::vector<text::FontInput>& fonts,
                                                     scene::ReadParts read) {
  auto deck = render_deck(package, fonts, nullptr, std::move(read));
  if (!deck) return std::unexpected(std::move(deck.error()));
  // Without a selection, page i is slide i, so the label needs only the step from 0-based to
  // 1-based.
  auto label = [](size_t i) { return "slide " + std::to_string(i + 1); };
  append_picture_diagnostics(package, deck->document, label);
  append_chart_text_diagnostics(deck->chart_text, label, deck->document.diagnostics);
  append_uncovered_text_diagnostics(deck->document, deck->fonts.unsearched_characters, label);
  // Only the document leaves. The deck inside DeckRender borrows the package, so it must not be
  // passed on to a caller whose package may be gone, as is the case in render_deck_document.
  return std::move(deck->document);
}

Result<scene::RenderDocument> render_selected_slides(const opc::OpcPackage& package,
                                                     const std::vector<text::FontInput>& fonts,
                                                     const std::vector<uint64_t>& only, scene::ReadParts read) {
  auto deck = render_deck(package, fonts, nullptr, std::move(read), &only);
  if (!deck) return std::unexpected(std::move(deck.error()));
  // Diagnostics count drawn pages, so the label goes through the selection: with slides 2 and 5
  // chosen, page 1 is reported as "slide 6".
  auto label = [&](size_t i) { return "slide " + std::to_string(only[i] + 1); };
  append_picture_diagnostics(package, deck->document, label);
  append_chart_text_diagnostics(deck->chart_text, label, deck->document.diagnostics);
  append_uncovered_text_diagnostics(deck->document, deck->fonts.unsearched_characters, label);
  return std::move(deck->document);
}

// The package must outlive the returned value, whose deck borrows it. A list passed as `keep`
// should come in empty: pages are appended to it, and entry i is later matched with drawn page i.
Result<DeckRender> render_deck(const opc::OpcPackage& package,
                               const std::vector<text::FontInput>& fonts, KeptTextPages* keep,
                               scene::ReadParts read, const std::vector<uint64_t>* only) {
  auto deck = scene::DeckPages::open(package, std::move(read));
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  const pml::PresentationPart& presentation = deck->presentation();
  auto render_fonts = resolve_fonts(package, deck->main_part(), presentation, fonts);
  if (!render_fonts) return std::unexpected(std::move(render_fonts.error()));

  render::RenderRequest request;
  request.fonts = fonts;
  render::RenderedTextFrames text_frames;
  // The drawn lines are asked for only when a caller keeps text nodes to attach them to.
  if (keep != nullptr) request.text_frames = &text_frames;
  if (only != nullptr) {
    // The whole selection is checked before a page is built, so a bad index costs no drawing. Only
    // the bound is tested here; ascending order is up to the caller.
    for (uint64_t k : *only) {
      if (k >= deck->slide_count())
        return std::unexpected(PresentationError(error_fields::UnknownSlideIndex{k, deck->slide_count()}));
    }
    request.positions = *only;
  }
  const size_t page_count = only != nullptr ? only->size() : deck->slide_count();
  std::vector<render::PageDirections> directions;
  // With this reserve, emplace_back in the loop does not move the entries already handed to
  // page_input_of.
  directions.reserve(page_count);
  PartSmartArtCache smartart_cache;
  // Each chart part is read once per render, and each owner's table once.
  chart_draw::RenderChartTables chart_tables(package);
  // Sized up front, since each page's chart service gets a pointer to its own element.
  ChartTextPages chart_text(page_count);
  std::vector<std::vector<NodeBounds>> page_bounds(page_count);
  std::vector<std::vector<SmartArtClip>> page_clips(page_count);
  request.pages.reserve(page_count);
  for (size_t i = 0; i < page_count; ++i) {
    auto source = deck->page(only != nullptr ? (*only)[i] : i);
    if (!source) return std::unexpected(deck_error_to_core(std::move(source.error())));
    gather_media(package, source->relationships, request.media);
    scene::LayoutContext context = deck->context(*source);
    const PageSmartArt smartart = apply_page_smartart(package, *source, context, smartart_cache);
    // Each step extends the tree the step before left, and both run before the walk below. The
    // shapes counted there must come from the same tree that build_page_scene resolves, or the two
    // totals would not match.
    context.page_tree = add_control_previews(package, *source, context.page_tree);
    context.page_tree = add_ole_previews(package, *source, context.page_tree);
    // One node per bounded source: a shape the walk saw but the scene lost
    // is a fault, not a quiet omission.
    size_t bounded = 0;
    for (const scene::PageWalkEntry& entry : scene::collect_page_walk(context).shapes) {
      if (is_bounded_source(context, entry)) ++bounded;
    }
    // Charts are looked up through the tables of the master, the layout and the slide, since the
    // page tree draws on all three parts.
    const chart_draw::ChartFrameService charts(
        chart_draw::ChartTables{chart_tables.table(source->master_part),
                                chart_tables.table(source->layout_part),
                                chart_tables.table(source->part_name)},
        render_fonts->database, &chart_text[i]);
    scene::SceneResources resources;
    resources.relationships = &source->relationships;
    resources.charts = &charts;
    auto page = scene::build_page_scene(context, deck->width(), deck->height(), resources);
    if (!page) {
      return std::unexpected(
          deck_render_render_failure(source->part_name + ": " + scene::describe_style_error(page.error())));
    }
    // With 5 bounded sources and 4 nodes the render fails with "source 5, resolved 4" after the
    // part name, instead of giving a page that lacks a shape.
    if (page->nodes.size() != bounded) {
      // A text layout report names the shapes by these counts, so it says so.
      const char* what = keep != nullptr ? ": text layout source " : ": dropped bounded source shape, source ";
      return std::unexpected(deck_render_render_failure(source->part_name + what + std::to_string(bounded) +
                                            ", resolved " + std::to_string(page->nodes.size())));
    }
    append_smartart_diagnostics(smartart, page->diagnostics);
    // Fills this page's bounds and clips. This and the copy for `keep` must happen before the page
    // is moved into the request, because its nodes are gone from here afterwards.
    if (auto records = page_clip_records(*page, smartart, page_bounds[i], page_clips[i]); !records) {
      return std::unexpected(std::move(records.error()));
    }
    if (keep != nullptr) keep->push_back(kept_text_nodes(*page, page_clips[i]));
    directions.emplace_back();
    request.pages.push_back(render::page_input_of(std::move(*page), directions.back()));
  }

  // An absent number counts as 1; one that does not read fails the render.
  auto first = pml::first_slide_number(presentation.root_attributes);
  if (!first) return std::unexpected(deck_render_render_failure(xml::to_string(first.error())));
  auto document = render::render_page_scenes(request, render_fonts->database, &directions,
                                             first->value_or(1));
  if (!document) return std::unexpected(deck_render_render_failure(document.error().display()));
  // The counts must agree before the loop below uses a page's position to index the bounds and
  // clips.
  if (document->pages.size() != request.pages.size()) {
    return std::unexpected(deck_render_render_failure("rendered " + std::to_string(document->pages.size()) +
                                          " pages for " + std::to_string(request.pages.size()) +
                                          " slides"));
  }
  // Every resolved shape is one top-level item; a SmartArt drawing's shapes
  // are clipped to their frame.
  for (size_t i = 0; i < document->pages.size(); ++i) {
    scene::RenderedPage& page = scene::page_for_update(document->pages[i]);
    if (auto checked = check_rendered_page(page.items, page_bounds[i], page_clips[i]); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  // Reports number a slide as its index plus 1. In a deck that starts at 5 the first page is drawn
  // as 5, so a slide number in its text could give other lines; `rendered` then stays empty.
  if (keep != nullptr && first->value_or(1) == 1) {
    for (size_t i = 0; i < keep->size() && i < text_frames.size(); ++i) {
      for (KeptTextNode& kept : (*keep)[i]) {
        // Each frame is moved out at most once per kept node, found by its place in the page and
        // not by its place in the filtered list.
        if (kept.node_index < text_frames[i].size()) kept.rendered = std::move(text_frames[i][kept.node_index]);
      }
    }
  }
  // Font notices follow the diagnostics the drawing produced, and the wrappers append theirs after
  // these.
  for (auto& notice : render_fonts->notices) document->diagnostics.push_back(std::move(notice));
  return DeckRender{std::move(*document), std::move(render_fonts->database), std::move(*deck),
                    std::move(request.media), std::move(chart_text)};
}

}  // namespace quarn::core
