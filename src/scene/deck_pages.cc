#include "scene/deck_pages.hh"

#include "opc/part_name.hh"
#include "pml/shared_bytes.hh"
#include "pml/slide_reader.hh"
#include "xml/error.hh"

namespace quarn::scene {
namespace {

constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rel_type(std::string_view word) { return std::string(kRelBase) + std::string(word); }

// The target part of the source's first internal relationship of a type.
std::optional<std::string> related_part(const opc::OpcPackage& package, std::string_view source,
                                        std::string_view word) {
  const opc::RelationshipSet* set = opc::part_relationships(package, source);
  if (set == nullptr) return std::nullopt;
  const std::string type = rel_type(word);
  for (const auto& r : set->relationships) {
    if (r.rel_type != type) continue;
    if (r.target_mode && *r.target_mode == "External") return std::nullopt;
    return opc::resolve_relationship_target(source, r.target);
  }
  return std::nullopt;
}

std::expected<pml::SharedBytes, DeckError> bytes_of(const opc::OpcPackage& package,
                                                    const std::string& name) {
  opc::SharedBytes buffer = opc::part_buffer(package, name);
  if (!buffer) return std::unexpected(DeckError{name + ": part is missing"});
  const std::size_t size = buffer->size();
  return pml::SharedBytes(std::move(buffer), 0, size);
}

DeckError part_error(const std::string& name, const xml::OxmlError& error) {
  return DeckError{name + ": " + xml::to_string(error)};
}

}  // namespace

std::expected<DeckPages, DeckError> DeckPages::open(const opc::OpcPackage& package) {
  DeckPages deck;
  deck.package_ = &package;
  auto main = opc::main_document_part(package.package_relationships.relationships);
  if (!main) return std::unexpected(DeckError{"package has no main document"});
  auto xml = opc::part_bytes(package, *main);
  if (!xml) return std::unexpected(DeckError{*main + ": part is missing"});
  auto presentation = pml::read_presentation(*xml);
  if (!presentation) return std::unexpected(part_error(*main, presentation.error()));
  deck.presentation_ = std::make_shared<const pml::PresentationPart>(std::move(*presentation));
  if (deck.presentation_->slide_size) {
    deck.width_ = deck.presentation_->slide_size->cx / 12700.0;
    deck.height_ = deck.presentation_->slide_size->cy / 12700.0;
  }
  const opc::RelationshipSet* rels = opc::part_relationships(package, *main);
  for (const auto& entry : deck.presentation_->slides) {
    if (rels == nullptr) break;
    for (const auto& r : rels->relationships) {
      if (r.id == entry.relationship_id) {
        deck.slide_parts_.push_back(opc::resolve_relationship_target(*main, r.target));
        break;
      }
    }
  }
  if (auto styles = related_part(package, *main, "tableStyles")) {
    if (auto bytes = opc::part_bytes(package, *styles)) {
      if (auto list = dml::read_table_style_list(*bytes)) deck.table_styles_ = std::move(*list);
    }
  }
  return deck;
}

std::expected<PageSource, DeckError> DeckPages::page(std::size_t index) {
  PageSource source;
  source.part_name = slide_parts_.at(index);
  auto bytes = bytes_of(*package_, source.part_name);
  if (!bytes) return std::unexpected(bytes.error());
  auto slide = pml::parse_slide_part(*bytes);
  if (!slide) return std::unexpected(part_error(source.part_name, slide.error()));
  source.page = std::make_shared<const pml::SlidePart>(std::move(*slide));
  auto layout_name = related_part(*package_, source.part_name, "slideLayout");
  if (!layout_name) return std::unexpected(DeckError{source.part_name + ": slide has no layout"});
  auto& layout = layouts_[*layout_name];
  if (!layout) {
    auto b = bytes_of(*package_, *layout_name);
    if (!b) return std::unexpected(b.error());
    auto parsed = pml::parse_layout_part(*b);
    if (!parsed) return std::unexpected(part_error(*layout_name, parsed.error()));
    layout = std::make_shared<const pml::SlidePart>(std::move(*parsed));
  }
  source.layout = layout;
  source.layout_part = *layout_name;
  auto master_name = related_part(*package_, *layout_name, "slideMaster");
  if (!master_name) return std::unexpected(DeckError{*layout_name + ": layout has no master"});
  auto& master = masters_[*master_name];
  if (!master) {
    auto b = bytes_of(*package_, *master_name);
    if (!b) return std::unexpected(b.error());
    auto parsed = pml::parse_master_part(*b);
    if (!parsed) return std::unexpected(part_error(*master_name, parsed.error()));
    master = std::make_shared<const pml::MasterPart>(std::move(*parsed));
  }
  source.master = master;
  source.master_part = *master_name;
  auto theme_name = related_part(*package_, *master_name, "theme");
  if (!theme_name) return std::unexpected(DeckError{*master_name + ": master has no theme"});
  auto& theme = themes_[*theme_name];
  if (!theme) {
    auto b = opc::part_bytes(*package_, *theme_name);
    if (!b) return std::unexpected(DeckError{*theme_name + ": part is missing"});
    auto parsed = dml::parse_theme(*b);
    if (!parsed) return std::unexpected(DeckError{*theme_name + ": " + dml::fmt_theme_error(parsed.error())});
    theme = std::make_shared<const dml::ThemeData>(std::move(*parsed));
  }
  source.theme = theme;
  source.relationships = build_relationship_index(*package_, source.part_name, *layout_name, *master_name,
                                                  &media_keys_);
  // Parse the three shape trees now: they belong to reading the parts, and
  // the layout's and master's are then shared by every slide that uses them.
  for (const pml::CommonSlideData* common :
       {&source.page->common, &source.layout->common, &source.master->common}) {
    if (auto tree = common->shape_tree.tree(); !tree)
      return std::unexpected(part_error(source.part_name, tree.error()));
  }
  return source;
}

LayoutContext DeckPages::context(const PageSource& source) const {
  const dml::TextListStyle* defaults =
      presentation_->default_text_style ? &*presentation_->default_text_style : nullptr;
  LayoutContext context =
      new_layout_context(*source.theme, effective_color_map(*source.master, *source.layout, *source.page),
                         *source.master, *source.layout, *source.page, defaults);
  context.table_styles = table_styles_ ? &*table_styles_ : nullptr;
  context.relationships = &source.relationships;
  return context;
}

}  // namespace quarn::scene
