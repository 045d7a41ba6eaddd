// Every slide of a package rendered, hidden ones included, in slide-list
// order: the deck's fonts set up once, each slide resolved into a page
// scene (layouts, masters and themes parsed once and shared), the pictures
// they reach gathered once by content, and the pages drawn and checked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "core/chart_diagnostics.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "render/element.hh"
#include "render/picture_fill.hh"
#include "scene/deck_pages.hh"
#include "scene/display_list.hh"
#include "scene/scene_node.hh"
#include "text/font_database.hh"

namespace quarn::core {

// The document with what exports draw more pages with: the font database
// it was drawn with, the deck's parsed parts (borrowing the package), the
// pictures gathered by content, and for each page what its charts leave
// out of their text.
struct DeckRender {
  scene::RenderDocument document;
  text::FontDatabase fonts;
  scene::DeckPages deck;
  render::MediaMap media;
  ChartTextPages chart_text;
};

// Adds each picture the page's relationships reach that the map does not
// hold yet, keyed by content: the part's own buffer, never a copy.
void gather_media(const opc::OpcPackage& package, const scene::RelationshipIndex& index,
                  render::MediaMap& media);

// A structural fault of the deck as the core reports it: the part (and
// relationship) concerned by name, everything else a render failure.
[[nodiscard]] PresentationError deck_error_to_core(scene::DeckError error);

// A text node of a slide's own tree (not a layout's or master's, not drawn
// inside a SmartArt frame), kept with its source's name and id for reports
// that lay the text out again.
struct KeptTextNode {
  scene::SceneNode node;
  std::vector<std::vector<uint8_t>> paragraph_flags;
  std::optional<std::string> name;
  std::optional<uint32_t> shape_id;
  size_t node_index = 0;  // among the page's nodes
  // The render's own lines (width factor 1), when it numbered the page as
  // its position in the deck (slide index + 1).
  std::optional<render::RenderedTextFrame> rendered;
};
using KeptTextPages = std::vector<std::vector<KeptTextNode>>;

// The untouched slide, layout and master models of `presentation` that
// `built`, a package built from it, holds as read: the part still holds the
// buffer the model was read from, or (a slide the build wrote again) bytes
// that read as that model, kept slices and all. A render given them reads
// no such part again.
[[nodiscard]] scene::ReadParts read_parts_of(const Presentation& presentation,
                                             const opc::OpcPackage& built);

// `keep`, when given, receives one list per slide; `read` offers models of
// the package's parts already read. `only`, when given, names the slides to
// draw (ascending, each below the deck's count), and the document holds
// their pages alone, in that order, numbered as in the deck.
[[nodiscard]] Result<DeckRender> render_deck(const opc::OpcPackage& package,
                                             const std::vector<text::FontInput>& fonts,
                                             KeptTextPages* keep = nullptr, scene::ReadParts read = {},
                                             const std::vector<uint64_t>* only = nullptr);

[[nodiscard]] Result<scene::RenderDocument> render_slides_document(
    const opc::OpcPackage& package, const std::vector<text::FontInput>& fonts, scene::ReadParts read = {});

// The pages of the slides `only` names (ascending, each below the deck's
// count), in that order: what a picture of some slides needs, at the cost
// of those slides rather than of the deck.
[[nodiscard]] Result<scene::RenderDocument> render_selected_slides(const opc::OpcPackage& package,
                                                                   const std::vector<text::FontInput>& fonts,
                                                                   const std::vector<uint64_t>& only,
                                                                   scene::ReadParts read = {});

// A caller's font (name and file bytes), borrowed for the call.
struct BorrowedFont {
  std::string_view name;
  std::span<const uint8_t> data;
};
// Owned copies, same order and count.
[[nodiscard]] std::vector<text::FontInput> own_font_input_pairs(std::span<const BorrowedFont> inputs);

// Every slide of the document as it stands (a snapshot of it; the document
// is not changed), drawn with the caller's fonts over the deck's own.
[[nodiscard]] Result<scene::RenderDocument> render_deck_document(const Presentation& presentation,
                                                                 std::span<const BorrowedFont> inputs);

}  // namespace quarn::core
