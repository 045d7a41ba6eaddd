#include "core/fit_driver.hh"

#include <algorithm>
#include <string>
#include <utility>

#include "core/deck_render.hh"
#include "core/fit_xml_scan.hh"
#include "core/render_fonts.hh"
#include "opc/content_types.hh"
#include "pml/slide_reader.hh"
#include "scene/deck_pages.hh"
#include "text/trace.hh"

namespace quarn::core {

namespace {

constexpr std::string_view kPml = "application/vnd.openxmlformats-officedocument.presentationml.";

PresentationError render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

TextOwner opaque_owner(const std::string& part, std::string_view xml, uint64_t position, uint8_t mode) {
  TextOwner owner;
  AutofitUpdate& u = owner.update;
  u.owner_part = part;
  u.child_path = {position};
  u.owner_xml = std::string(xml);
  u.owner_kind = "opaque-text";
  u.status = "unsupported";
  u.name = "opaque qualified body " + std::to_string(position);
  u.mode = mode;
  owner.reason = "opaque text owner has no supported authoring projection";
  return owner;
}

// The root children of a part's shape tree, or the reader's error.
Result<std::shared_ptr<const pml::GroupShape>> part_tree(const opc::OpcPackage& package,
                                                         const std::string& name,
                                                         std::string_view kind) {
  opc::SharedBytes buffer = opc::part_buffer(package, name);
  if (!buffer) return std::unexpected(PresentationError::missing_part(name));
  const pml::SharedBytes shared(buffer, 0, buffer->size());
  auto tree_of = [&](const pml::CommonSlideData& common) -> Result<std::shared_ptr<const pml::GroupShape>> {
    auto tree = common.shape_tree.tree();
    if (!tree) return std::unexpected(render_failure(xml::to_string(tree.error())));
    return *tree;
  };
  if (kind == "slideMaster+xml") {
    auto master = pml::parse_master_part(shared);
    if (!master) return std::unexpected(render_failure(xml::to_string(master.error())));
    return tree_of(master->common);
  }
  if (kind == "slideLayout+xml") {
    auto layout = pml::parse_layout_part(shared);
    if (!layout) return std::unexpected(render_failure(xml::to_string(layout.error())));
    return tree_of(layout->common);
  }
  auto notes = pml::parse_notes_master(shared);
  if (!notes) return std::unexpected(render_failure(xml::to_string(notes.error())));
  return tree_of(notes->common);
}

}  // namespace

Result<std::vector<TextOwner>> run_text_fit(const opc::OpcPackage& package) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  OwnerList owners;
  OwnerXmlCache xml_cache;
  for (size_t i = 0; i < deck->slide_count(); ++i) {
    auto source = deck->page(i);
    if (!source) return std::unexpected(deck_error_to_core(std::move(source.error())));
    const scene::LayoutContext context = deck->context(*source);
    const FitPage page{i, source->part_name, deck->width(), deck->height()};
    const std::pair<uint8_t, const std::string*> passes[] = {
        {1, &source->master_part}, {2, &source->layout_part}, {3, &source->part_name}};
    const std::string_view kinds[] = {"master", "layout", "slide"};
    for (size_t p = 0; p < 3; ++p) {
      // Layout and master trees live as long as the deck; a slide's own
      // tree goes with its page, so its elements are never cached.
      auto done = resolve_fit_geometry(owners, context, passes[p].first, *passes[p].second, kinds[p],
                                       page, p < 2 ? &xml_cache : nullptr);
      if (!done) return std::unexpected(std::move(done.error()));
    }
  }

  std::vector<std::string> names;
  names.reserve(package.parts.size());
  for (const auto& entry : package.parts) names.push_back(entry.first);
  std::ranges::sort(names);
  for (const std::string& name : names) {
    const auto type = opc::content_type_of(package.content_types, name);
    if (!type) continue;
    if (type->starts_with(kPml)) {
      const std::string_view kind = type->substr(kPml.size());
      if (kind == "slide+xml" || kind == "notesSlide+xml") continue;
      if (kind == "slideMaster+xml" || kind == "slideLayout+xml" || kind == "notesMaster+xml") {
        auto tree = part_tree(package, name, kind);
        if (!tree) return std::unexpected(std::move(tree.error()));
        if (*tree) {
          auto added = instantiate_shared_owners(owners, name, (*tree)->children, {});
          if (!added) return std::unexpected(std::move(added.error()));
        }
        continue;
      }
    }
    if (!type->ends_with("+xml")) continue;
    const auto bytes = opc::part_bytes(package, name);
    if (!bytes) return std::unexpected(PresentationError::missing_part(name));
    auto modes = read_autofit_owner_xml(*bytes);
    if (!modes) return std::unexpected(std::move(modes.error()));
    for (size_t p = 0; p < modes->size(); ++p) {
      if ((*modes)[p] != 0) owners.append(opaque_owner(name, *bytes, p, (*modes)[p]));
    }
  }
  return owners.take_sorted();
}

Result<text::FontDatabase> setup_fit_fonts(const opc::OpcPackage& package,
                                           const std::vector<text::FontInput>& fonts) {
  auto deck = scene::DeckPages::open(package);
  if (!deck) return std::unexpected(deck_error_to_core(std::move(deck.error())));
  auto resolved = resolve_fonts(package, deck->main_part(), deck->presentation(), fonts);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  text::reset_font_trace(resolved->database);
  return std::move(resolved->database);
}

}  // namespace quarn::core
