/*
 * Turns an opened package into slides ready for layout. DeckPages::open reads the presentation,
 * page size, table styles and slide list; page then follows one slide to its layout, master and
 * theme and reads what is not yet held; context wraps that result for the layout code. Layouts,
 * masters and themes stay in maps on the object, so page changes state and later slides reuse what
 * earlier ones loaded. A fault in one slide's own relationship is stored by open and returned by
 * page, while other faults met in open fail the whole deck.
 */
#include "scene/deck_pages.hh"

#include "opc/ascii_case.hh"
#include "opc/part_name.hh"
#include "pml/shared_bytes.hh"
#include "pml/slide_reader.hh"
#include "scene/units.hh"
#include "xml/error.hh"

namespace quarn::scene {
namespace {

// Relationship types are compared as whole strings, case included, so a type under another base
// does not match.
constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rel_type(std::string_view word) { return std::string(kRelBase) + std::string(word); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z alone, so the result does not depend on the locale: "EXTERNAL" equals
    // "External", and other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A relationship without a target mode counts as internal.
bool is_external(const opc::Relationship& r) {
  return r.target_mode && equals_ignoring_case(*r.target_mode, "External");
}

DeckError missing_part(const std::string& name) {
  DeckError e{"package part is missing: " + name};
  e.kind = DeckError::Kind::MissingPart;
  e.part = name;
  return e;
}

DeckError malformed_part(const std::string& name, std::string detail) {
  DeckError e{"malformed PresentationML part " + name + ": " + detail};
  e.kind = DeckError::Kind::MalformedPart;
  e.part = name;
  // Moved only after the message above has been built from it.
  e.detail = std::move(detail);
  return e;
}

DeckError external_relationship(const std::string& source, const std::string& id) {
  DeckError e{source + ": relationship " + id + " has an external target"};
  e.kind = DeckError::Kind::ExternalRelationship;
  e.part = source;
  e.relationship_id = id;
  return e;
}

// The target of the source's first relationship of the type: external ones
// refused, none at all a missing relationship in words.
std::expected<std::string, DeckError> single_target(const opc::OpcPackage& package,
                                                    const std::string& source, std::string_view word) {
  const std::string type = rel_type(word);
  if (const opc::RelationshipSet* set = opc::part_relationships(package, source)) {
    for (const auto& r : set->relationships) {
      // Set order decides: if the first match is external the lookup fails, even when an internal
      // one of the same type follows.
      if (r.rel_type != type) continue;
      if (is_external(r)) return std::unexpected(external_relationship(source, r.id));
      return opc::resolve_relationship_target(source, r.target);
    }
  }
  // Built from text alone, so kind stays Other; slide_target reports its missing entry as
  // MissingRelationship.
  return std::unexpected(DeckError{source + ": missing relationship " + type});
}

std::expected<pml::SharedBytes, DeckError> bytes_of(const opc::OpcPackage& package,
                                                    const std::string& name) {
  opc::SharedBytes buffer = opc::part_buffer(package, name);
  if (!buffer) return std::unexpected(missing_part(name));
  // Read before the move below, which gives the buffer away. The view covers the whole buffer, as
  // ReadParts expects of a source.
  const std::size_t size = buffer->size();
  return pml::SharedBytes(std::move(buffer), 0, size);
}

DeckError part_error(const std::string& name, const xml::OxmlError& error) {
  return malformed_part(name, xml::to_string(error));
}

// The slide part an entry of the slide list names, or why it names none.
std::expected<std::string, DeckError> slide_target(const opc::RelationshipSet& rels,
                                                   const std::string& main,
                                                   const std::string& id) {
  for (const auto& r : rels.relationships) {
    if (r.id != id) continue;
    const std::string expected = rel_type("slide");
    // The type is tested before the target mode, so an external relationship of the wrong type is
    // reported as WrongRelationshipType.
    if (r.rel_type != expected) {
      DeckError e{main + ": relationship " + id + " has type " + r.rel_type + ", expected " + expected};
      e.kind = DeckError::Kind::WrongRelationshipType;
      e.part = main;
      e.relationship_id = id;
      e.actual = r.rel_type;
      e.expected = expected;
      return std::unexpected(std::move(e));
    }
    if (is_external(r)) return std::unexpected(external_relationship(main, id));
    return opc::resolve_relationship_target(main, r.target);
  }
  DeckError e{main + ": relationship " + id + " is missing"};
  e.kind = DeckError::Kind::MissingRelationship;
  e.part = main;
  e.relationship_id = id;
  return std::unexpected(std::move(e));
}

// An entry lacking its model or its buffer is dropped, so a lookup simply misses and the part is
// read as usual. Adding the same name again, even in different letter case, replaces the earlier
// entry.
template <class T>
void add_read(std::unordered_map<std::string, ReadPart<T>>& parts, std::string_view name,
              std::shared_ptr<const T> model, opc::SharedBytes source) {
  if (!model || !source) return;
  parts.insert_or_assign(opc::ascii_lowercase(name), ReadPart<T>{std::move(model), std::move(source)});
}

// Returns null for every kind of miss, which callers take as the signal to parse. The entry holds
// its own reference to the source buffer, so that buffer stays alive for as long as it can be
// compared.
template <class T>
std::shared_ptr<const T> find_read(const std::unordered_map<std::string, ReadPart<T>>& parts,
                                   std::string_view name, const opc::SharedBytes& bytes) {
  if (parts.empty() || !bytes) return nullptr;
  auto it = parts.find(opc::ascii_lowercase(name));
  // The very buffer, not equal bytes: anything else is read again.
  if (it == parts.end() || it->second.source != bytes) return nullptr;
  return it->second.model;
}

}  // namespace

void ReadParts::add_slide(std::string_view name, std::shared_ptr<const pml::SlidePart> model,
                          opc::SharedBytes source) {
  add_read(slides_, name, std::move(model), std::move(source));
}
void ReadParts::add_layout(std::string_view name, std::shared_ptr<const pml::SlidePart> model,
                           opc::SharedBytes source) {
  add_read(layouts_, name, std::move(model), std::move(source));
}
void ReadParts::add_master(std::string_view name, std::shared_ptr<const pml::MasterPart> model,
                           opc::SharedBytes source) {
  add_read(masters_, name, std::move(model), std::move(source));
}
std::shared_ptr<const pml::SlidePart> ReadParts::slide(std::string_view name,
                                                       const opc::SharedBytes& bytes) const {
  return find_read(slides_, name, bytes);
}
std::shared_ptr<const pml::SlidePart> ReadParts::layout(std::string_view name,
                                                        const opc::SharedBytes& bytes) const {
  return find_read(layouts_, name, bytes);
}
std::shared_ptr<const pml::MasterPart> ReadParts::master(std::string_view name,
                                                         const opc::SharedBytes& bytes) const {
  return find_read(masters_, name, bytes);
}

std::expected<DeckPages, DeckError> DeckPages::open(const opc::OpcPackage& package, ReadParts read) {
  DeckPages deck;
  deck.package_ = &package;
  deck.read_ = std::move(read);
  auto main = opc::main_document_part(package.package_relationships.relationships);
  if (!main) {
    DeckError e{"package has no main document"};
    e.kind = DeckError::Kind::MissingMainDocument;
    return std::unexpected(std::move(e));
  }
  deck.main_part_ = *main;
  auto xml = opc::part_bytes(package, *main);
  if (!xml) return std::unexpected(missing_part(*main));
  auto presentation = pml::read_presentation(*xml);
  if (!presentation) return std::unexpected(part_error(*main, presentation.error()));
  deck.presentation_ = std::make_shared<const pml::PresentationPart>(std::move(*presentation));
  if (deck.presentation_->slide_size) {
    // Slide sizes are stored in EMU, 12700 to the point: 9144000 by 6858000 becomes 720 by 540,
    // the same as the defaults kept when no size is given.
    deck.width_ = deck.presentation_->slide_size->cx / kEmuPerPoint;
    deck.height_ = deck.presentation_->slide_size->cy / kEmuPerPoint;
  }
  const opc::RelationshipSet* rels = opc::part_relationships(package, *main);
  // The first tableStyles relationship, whatever its target mode; a
  // dangling or unreadable one fails the deck.
  if (rels != nullptr) {
    const std::string type = rel_type("tableStyles");
    for (const auto& r : rels->relationships) {
      if (r.rel_type != type) continue;
      const std::string name = opc::resolve_relationship_target(*main, r.target);
      auto bytes = opc::part_bytes(package, name);
      if (!bytes) return std::unexpected(missing_part(name));
      auto list = dml::read_table_style_list(*bytes);
      if (!list) return std::unexpected(part_error(name, list.error()));
      deck.table_styles_ = std::move(*list);
      break;
    }
  }
  // This applies even when the slide list is empty: a presentation without a relationship set does
  // not open.
  if (rels == nullptr) return std::unexpected(DeckError{"presentation relationships are missing"});
  for (const auto& entry : deck.presentation_->slides) {
    // Both vectors grow by one per slide list entry, faulty or not, so an index means the same
    // slide in each and slide_count includes the faulty ones. A faulty slide gets an empty name
    // and its error; a good one gets its name and no error.
    auto name = slide_target(*rels, *main, entry.relationship_id);
    deck.slide_parts_.push_back(name ? std::move(*name) : std::string());
    deck.slide_faults_.push_back(name ? std::nullopt : std::optional<DeckError>(std::move(name.error())));
  }
  return deck;
}

std::expected<PageSource, DeckError> DeckPages::page(std::size_t index) {
  // An index past the slide list throws std::out_of_range here. The stored fault is copied, not
  // moved, so asking for the slide again gives the same error.
  if (slide_faults_.at(index)) return std::unexpected(*slide_faults_[index]);
  PageSource source;
  source.part_name = slide_parts_.at(index);
  // Each lookup starts from the part the previous one found. All three finish before any of these
  // parts is read, so a broken link to the theme is reported ahead of a malformed slide.
  auto layout_name = single_target(*package_, source.part_name, "slideLayout");
  if (!layout_name) return std::unexpected(std::move(layout_name.error()));
  auto master_name = single_target(*package_, *layout_name, "slideMaster");
  if (!master_name) return std::unexpected(std::move(master_name.error()));
  auto theme_name = single_target(*package_, *master_name, "theme");
  if (!theme_name) return std::unexpected(std::move(theme_name.error()));

  auto bytes = bytes_of(*package_, source.part_name);
  if (!bytes) return std::unexpected(bytes.error());
  // The slide model is not kept on the deck: asking for the same index twice parses it twice,
  // unless read_ supplies it.
  source.page = read_.slide(source.part_name, bytes->buffer());
  if (!source.page) {
    auto slide = pml::parse_slide_part(*bytes);
    if (!slide) return std::unexpected(part_error(source.part_name, slide.error()));
    source.page = std::make_shared<const pml::SlidePart>(std::move(*slide));
  }
  // The subscript inserts a null pointer on first use, and the reference lets the code below fill
  // that entry in place. If reading fails the entry stays null, so the next slide with this layout
  // tries again and reports the error itself.
  auto& layout = layouts_[*layout_name];
  if (!layout) {
    // The buffer is fetched even if the caller supplied a model, because the model is accepted
    // only for that very buffer.
    auto b = bytes_of(*package_, *layout_name);
    if (!b) return std::unexpected(b.error());
    layout = read_.layout(*layout_name, b->buffer());
    if (!layout) {
      auto parsed = pml::parse_layout_part(*b);
      if (!parsed) return std::unexpected(part_error(*layout_name, parsed.error()));
      layout = std::make_shared<const pml::SlidePart>(std::move(*parsed));
    }
  }
  source.layout = layout;
  source.layout_part = *layout_name;
  // Same steps as for the layout: the deck's map, then the caller's models, then the parser.
  auto& master = masters_[*master_name];
  if (!master) {
    auto b = bytes_of(*package_, *master_name);
    if (!b) return std::unexpected(b.error());
    master = read_.master(*master_name, b->buffer());
    if (!master) {
      auto parsed = pml::parse_master_part(*b);
      if (!parsed) return std::unexpected(part_error(*master_name, parsed.error()));
      master = std::make_shared<const pml::MasterPart>(std::move(*parsed));
    }
  }
  source.master = master;
  source.master_part = *master_name;
  auto& theme = themes_[*theme_name];
  if (!theme) {
    // ReadParts holds no themes, so this goes straight from the deck's map to the parser.
    auto b = opc::part_bytes(*package_, *theme_name);
    if (!b) return std::unexpected(missing_part(*theme_name));
    auto parsed = dml::parse_theme(*b);
    if (!parsed) return std::unexpected(malformed_part(*theme_name, dml::fmt_theme_error(parsed.error())));
    theme = std::make_shared<const dml::ThemeData>(std::move(*parsed));
  }
  source.theme = theme;
  // The index depends on the slide, so it is built anew for each page; media_keys_ is the part
  // that carries over between pages.
  source.relationships = build_relationship_index(*package_, source.part_name, *layout_name, *master_name,
                                                  &media_keys_, *theme_name);
  // Parse the three shape trees now: they belong to reading the parts, and
  // the layout's and master's are then shared by every slide that uses them.
  const std::string* owners[] = {&source.part_name, &*layout_name, &*master_name};
  // Must list the parts in the same order as owners, since the loop pairs them by position to name
  // the failing part. The slide is tried first, then the layout, then the master.
  const pml::CommonSlideData* commons[] = {&source.page->common, &source.layout->common,
                                           &source.master->common};
  for (int i = 0; i < 3; ++i) {
    if (auto tree = commons[i]->shape_tree.tree(); !tree)
      return std::unexpected(part_error(*owners[i], tree.error()));
  }
  return source;
}

LayoutContext DeckPages::context(const PageSource& source) const {
  // Null when the presentation sets no default text style; otherwise it points into the
  // presentation model held by this object.
  const dml::TextListStyle* defaults =
      presentation_->default_text_style ? &*presentation_->default_text_style : nullptr;
  LayoutContext context =
      new_layout_context(*source.theme, effective_color_map(*source.master, *source.layout, *source.page),
                         *source.master, *source.layout, *source.page, defaults);
  // The table styles are stored inside this object, so moving or destroying the DeckPages leaves
  // this pointer dangling in contexts already made.
  context.table_styles = table_styles_ ? &*table_styles_ : nullptr;
  // Likewise points into the PageSource, which has to stay in place while the context is used.
  context.relationships = &source.relationships;
  context.slide_page = true;
  return context;
}

}  // namespace quarn::scene
