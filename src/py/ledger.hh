// The document ledger: beside its model, every Python Presentation keeps a
// registry of the owners its model holds (slides, layouts, masters, shapes,
// table cells, text bodies, paragraphs and runs), each with the scopes that
// vouch for the handles made on it. The registry is the owner inventory of
// the current model, in a fixed order, and is replaced at every publication
// by the inventory of the published model (transaction.hh).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/presentation.hh"
#include "pml/shape_element.hh"
#include "py/error.hh"
#include "py/handle.hh"
#include "py/position_list.hh"
#include "py/shared.hh"

namespace quarn::py {

// A part name that many owner records hold: copies share one string, and
// names compare by their text. Every owner of a layout or master names its
// part, so a copy each would be a heap string per shape, paragraph and run.
class PartName {
 public:
  PartName() = default;
  // Throws std::bad_alloc, as the inventory's own appends do.
  explicit PartName(std::string_view name);

  [[nodiscard]] std::string_view view() const {
    return text_ ? std::string_view(text_->text) : std::string_view();
  }
  friend bool operator==(const PartName& a, const PartName& b) { return a.view() == b.view(); }

 private:
  struct Text : RefCounted {
    explicit Text(std::string_view name) : text(name) {}
    std::string text;
  };
  Shared<Text> text_;
};

// The part an owner lies in: a slide by its id, a layout or a master by its
// part name.
struct PartQualifier {
  enum class Kind : uint8_t { kSlide, kLayout, kMaster };
  Kind kind = Kind::kSlide;
  uint32_t slide_id = 0;   // kSlide
  PartName part_name;      // kLayout, kMaster
  friend bool operator==(const PartQualifier&, const PartQualifier&) = default;
};

// Where a text body sits: in a table cell (row, column), or in a shape.
struct TextSite {
  bool in_cell = false;
  uint64_t row = 0;
  uint64_t column = 0;
  friend bool operator==(const TextSite&, const TextSite&) = default;
};

// Shape element kinds as the inventory numbers them.
enum class ElementKind : uint8_t {
  kShape = 0,
  kPicture = 1,
  kGraphicFrame = 2,
  kGroup = 3,
  kConnector = 4,
  kAlternateContent = 5,
};

// What an owner is, with the data that tells it apart. Fields that a kind
// does not use keep their defaults, so comparing every field compares the
// kind's own data.
struct OwnerKind {
  enum class Tag : uint8_t { kMaster, kSlide, kShape, kCell, kLayout, kTextBody, kParagraph, kRun };
  // The small fields first, side by side: every owner has a record.
  Tag tag = Tag::kSlide;
  ElementKind element_kind = ElementKind::kShape;  // shape
  uint32_t slide_id = 0;             // slide
  std::optional<uint32_t> shape_id;  // shape, cell, text body, paragraph, run
  PartName part_name;                // master, layout
  PartQualifier part;                // shape, cell, text body, paragraph, run
  uint64_t row = 0, column = 0;      // cell
  TextSite site;                     // text body, paragraph, run
  uint64_t paragraph = 0;            // paragraph, run
  uint64_t run = 0;                  // run

  [[nodiscard]] bool is(Tag t) const { return tag == t; }
  [[nodiscard]] bool is_text_body() const { return tag == Tag::kTextBody; }
  // The cell address of a cell owner, or of a text owner inside a cell.
  [[nodiscard]] std::optional<std::pair<uint64_t, uint64_t>> cell_address() const;
  friend bool operator==(const OwnerKind&, const OwnerKind&) = default;
};

struct InventoryEntry {
  OwnerPath path;                 // a layout has the empty path
  std::optional<uint64_t> index;  // the layout index of a layout owner
  OwnerKind kind;
  bool has_grid = false;          // a graphic frame holding a table
};

struct OwnerRecord {
  InventoryEntry entry;
  ScopeRef owner_scope;      // kOwner: the owner's identity across publications
  ScopeRef text_scope;       // kText
  ScopeRef xml_child_scope;  // kText
  ScopeRef grid_scope;       // kGrid, tables only

  [[nodiscard]] uint64_t owner_id() const { return owner_scope->id(); }
};

// The capacity a registry of `size` records is made with: room for the
// owners of a few new slides, so that splicing them in (slide list edits,
// parts that grow) does not move every record.
[[nodiscard]] constexpr size_t registry_capacity(size_t size) { return size + size / 8 + 64; }

// A record that shares the scopes of `record` and owns a copy of its path;
// throws std::bad_alloc when the path cannot be copied.
[[nodiscard]] OwnerRecord copy_owner_record(const OwnerRecord& record);

struct GradientOwnership {
  std::vector<uint64_t> stop_ids;
  uint64_t owner_scope_id = 0;
  uint8_t fill_slot = 0;
};

// A hash of a path and whether it is a text body's.
[[nodiscard]] uint64_t owner_path_key(const OwnerPath& path, bool text_body);

// The slide an entry's owner lies on, by id (0 for owners of other parts).
[[nodiscard]] uint32_t entry_slide_id(const InventoryEntry& entry);

// Registry positions of the records without index, by a key of their path
// and kind, so that capturing a handle does not scan the registry. A path's
// slide place is keyed by that slide's id: when slides move in the list,
// the keys of their owners stay.
struct PathIndex {
  PositionList positions;
  std::vector<uint32_t> slide_ids;  // the id of the slide at each place
  friend bool operator==(const PathIndex&, const PathIndex&) = default;

  // The key of a registry record without index.
  [[nodiscard]] static uint64_t record_key(const InventoryEntry& entry);
  // The key a lookup of `path` uses; none when the path's slide place is
  // beyond the list (no record lies there).
  [[nodiscard]] std::optional<uint64_t> path_key(const OwnerPath& path, bool text_body) const;
  void clear() {
    positions.clear();
    slide_ids.clear();
  }
};

// The first record of `registry` in registry order at `path` with no index
// whose kind is (or is not) a text body; through `index` when it covers the
// registry (null: scan).
[[nodiscard]] const OwnerRecord* find_record_at(const std::vector<OwnerRecord>& registry,
                                                const PathIndex* index, const OwnerPath& path,
                                                bool text_body);

// Where the owners of each part sit in a registry that lists them in
// inventory order, and whether no two owners share a (path, index, kind).
struct RegistryParts {
  bool valid = false;  // the registry has the order of an inventory
  bool unique_destinations = false;
  std::vector<std::pair<size_t, size_t>> slides;   // [begin, end): the slide and its shapes
  std::vector<std::pair<size_t, size_t>> layouts;  // [begin, end): the layout's shapes
  size_t masters_begin = 0;                        // the masters and their shapes close it
};

struct DocumentLedger {
  std::vector<OwnerRecord> owner_registry;
  std::vector<GradientOwnership> gradient_ownership;
  DocumentToken document;
  ScopeRef generation_scope;
  uint64_t revision = 0;
  uint64_t scope_counter = 0;
  ScopeRef slide_inventory_scope;
  ScopeRef layout_inventory_scope;
  ScopeRef master_inventory_scope;
  uint64_t gradient_stop_counter = 0;
  // Registry positions by Owner scope id, one per id, rebuilt with the
  // registry.
  PositionList owner_positions;
  // The path index of the registry. Rebuilt with the registry; not
  // indexed when it could not be built (or the registry is not in
  // inventory order), and lookups then scan.
  PathIndex path_positions;
  bool paths_indexed = false;

  // Taken from the registry when first asked for, dropped with it.
  mutable std::shared_ptr<const RegistryParts> registry_parts;

  // For the tests that compare the two ways of publishing: every
  // publication of this document takes the whole inventory, and how many
  // so far were prepared from the changed parts alone (a kept registry or
  // a part transaction).
  bool whole_inventory = false;
  uint64_t local_publications = 0;
  // The bookkeeping work done for this document so far: owner records
  // visited, copied or moved, and index entries written, by the steps whose
  // cost could grow with the deck. A test compares it across deck sizes.
  mutable uint64_t work = 0;

  // Rebuilds `owner_positions` after the registry was replaced.
  void index_owners();
  // The parts of the registry as it stands.
  [[nodiscard]] const RegistryParts& parts() const;
  // The record whose Owner scope has `id`, in registry order, or null.
  [[nodiscard]] const OwnerRecord* record_by_owner_id(uint64_t id) const;
  // The first record at `path` with no index whose kind is (or, with
  // `text_body` false, is not) a text body.
  [[nodiscard]] const OwnerRecord* record_at(const OwnerPath& path, bool text_body = false) const;
  // path_positions when it covers the registry, else null.
  [[nodiscard]] const PathIndex* path_index() const {
    return paths_indexed ? &path_positions : nullptr;
  }
  // The layout record of layout `index`.
  [[nodiscard]] const OwnerRecord* layout_record(uint64_t index) const;
};

using OwnerInventory = std::vector<InventoryEntry>;

// The shape tree of a slide (kSlide), layout or master: the one its part
// model holds, parsed once and shared with every copy of that model (and so
// with the core's edits and the document's clones), freed with it. A master
// whose part failed to be read into a model gives its error.
[[nodiscard]] core::Result<std::shared_ptr<const pml::GroupShape>> part_shape_tree(
    const core::Presentation& model, core::PartOwnerType type, uint64_t index);

// Lists every owner of `model` in inventory order: each slide and its
// shapes, the layouts, each layout's shapes, each master and its shapes.
[[nodiscard]] PyResult<OwnerInventory> take_owner_inventory(const core::Presentation& model);

// The inventory take_owner_inventory(edited) lists, with the parts `edited`
// shares with `current` (whose inventory the registry is) copied from the
// registry instead of listed again: a slide found by its id and given its
// new place, a layout's shapes and the masters where they stand. `carried`
// tells whether any slide was copied.
[[nodiscard]] PyResult<OwnerInventory> carry_owner_inventory(const DocumentLedger& ledger,
                                                             const core::Presentation& current,
                                                             const core::Presentation& edited,
                                                             bool& carried);

// Whether the owner inventory of `edited` is the registry of `ledger`
// entry for entry, the registry being the inventory of `current`: parts
// whose models `edited` shares with `current` are taken as listed, the
// others are listed again and compared. False also when that cannot be
// told cheaply (parts added, removed or reordered) or a part fails to list.
[[nodiscard]] bool inventory_matches_registry(const DocumentLedger& ledger,
                                              const core::Presentation& current,
                                              const core::Presentation& edited);

// One part of a registry in inventory order: a slide with its shapes, the
// shapes of a layout, or every master with its shapes (masters are few and
// are listed together), with the registry range its records fill.
struct RegistryPart {
  enum class Kind : uint8_t { kSlide, kLayout, kMasters };
  Kind kind = Kind::kSlide;
  size_t index = 0;  // the slide or layout; 0 for the masters
  size_t begin = 0, end = 0;
  friend bool operator==(const RegistryPart&, const RegistryPart&) = default;
};

// The parts of the registry whose owners may differ between `current`
// (whose inventory the registry is) and `edited`, in registry order: the
// slides and layouts whose models `edited` does not share with `current`,
// and the masters unless every master is as it was. Every other part of
// `edited` lists exactly the registry's records of it. Nothing when the
// parts cannot be matched one to one (counts, slide ids or layout names
// differ, or the registry is not in inventory order with unique places).
[[nodiscard]] std::optional<std::vector<RegistryPart>> changed_registry_parts(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited);
// The registry part an owner path lies in (its first Slide, Layout or
// Master segment); nothing without one, or when the registry is not in
// inventory order or has no such part.
[[nodiscard]] std::optional<RegistryPart> registry_part_of(const DocumentLedger& ledger,
                                                           const OwnerPath& path);
// Records replacing the range [begin, end) of the current registry.
struct RegistryPatch {
  size_t begin = 0, end = 0;
  std::vector<OwnerRecord> records;
};

// The registry size once `patches` (in registry order, disjoint) replace
// their ranges.
[[nodiscard]] size_t patched_registry_size(const DocumentLedger& ledger,
                                           const std::vector<RegistryPatch>& patches);
// Makes room for splice_registry_patches; false, with nothing changed but
// the registry's capacity, when memory runs out.
[[nodiscard]] bool reserve_registry_for(DocumentLedger& ledger, const std::vector<RegistryPatch>& patches);
// Replaces the ranges of `patches` by their records, which may be more or
// fewer, after reserve_registry_for: the indexes and part ranges of the
// records outside the patches are shifted instead of rebuilt. Cannot fail:
// an index that cannot be updated is rebuilt, and lookups scan where that
// fails too.
void splice_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch> patches);

// Whether every layout and master owner of `edited` is the registry's
// record of it, the registry being the inventory of `current`: the layouts
// are current's (same names, same models), and the masters' records are
// the registry's (shared models, or listed again and found equal).
[[nodiscard]] bool layouts_and_masters_kept(const DocumentLedger& ledger,
                                            const core::Presentation& current,
                                            const core::Presentation& edited);

// Whether slide `place` of `edited` lists exactly the registry's records of
// the current slide at `slide` (the registry's part ranges), but for the
// slide's place: an edit that touched the slide without changing its owners.
[[nodiscard]] bool slide_owners_kept(const DocumentLedger& ledger, size_t slide,
                                     const core::Presentation& edited, size_t place);

// A slide list edit as the registry takes it: for each slide of the new
// list, the place in the current list of the slide it carries (with its
// records), or none for an inserted slide, whose records come next in
// `records` (already at their new places; `sizes` says how many each).
struct SlideListSplice {
  std::vector<std::optional<size_t>> sources;
  std::vector<OwnerRecord> records;
  std::vector<size_t> sizes;
  // Made before publication (reserve_slide_list_splice), so that splicing
  // cannot fail: room for the records that change places on the way, the
  // new place of each current slide (none: removed), the slide ids and the
  // part ranges of the new registry.
  std::vector<OwnerRecord> scratch;
  std::vector<std::optional<size_t>> places;
  std::vector<uint32_t> slide_ids;
  std::shared_ptr<RegistryParts> parts;
};

// The registry size once `splice` is made.
[[nodiscard]] size_t spliced_slide_list_size(const DocumentLedger& ledger, const SlideListSplice& splice);
// Takes the room splice_slide_list needs; false, with nothing changed but
// capacities, when memory runs out or the registry has no part ranges.
[[nodiscard]] bool reserve_slide_list_splice(DocumentLedger& ledger, SlideListSplice& splice);
// Makes the slide list edit in the registry, after reserve_slide_list_splice:
// removed slides' records go, inserted ones come, carried ones keep their
// records with their slide's new place, and the indexes and part ranges are
// updated rather than rebuilt. Cannot fail: an index that cannot be updated
// is rebuilt, and lookups scan where that fails too.
void splice_slide_list(DocumentLedger& ledger, SlideListSplice splice);
// The registry that `splice` makes, as copies (throws std::bad_alloc).
[[nodiscard]] std::vector<OwnerRecord> slide_list_spliced_copy(const DocumentLedger& ledger,
                                                               const SlideListSplice& splice);

// Appends the inventory of one part of `model`, as take_owner_inventory
// lists it.
[[nodiscard]] PyResult<void> part_owner_inventory(const core::Presentation& model,
                                                  const RegistryPart& part, OwnerInventory& out);

// Appends the inventory of slide `s` of `model`: the slide and its shapes.
[[nodiscard]] PyResult<void> slide_owner_inventory(const core::Presentation& model, size_t s,
                                                   OwnerInventory& out);

// Appends the entries of one shape element and everything below it.
[[nodiscard]] PyResult<void> shape_owner_inventory(const pml::ShapeElement& element,
                                                   const PartQualifier& part,
                                                   const OwnerPath& path, OwnerInventory& out);

// Appends the entries of a text body, its paragraphs and their text runs.
[[nodiscard]] PyResult<void> text_owner_inventory(const std::vector<dml::TextParagraph>& paragraphs,
                                                  const PartQualifier& part,
                                                  std::optional<uint32_t> shape_id,
                                                  const TextSite& site, const OwnerPath& path,
                                                  OwnerInventory& out);

// The ledger of a newly created or opened document: ids 1 to 3 for the
// three inventory scopes, then Owner, Text, XML-child (and Grid) per entry.
[[nodiscard]] PyResult<DocumentLedger> init_owner_registry(const core::Presentation& model);

// The table a graphic-frame element holds, or null for any other element.
[[nodiscard]] const dml::TableModel* frame_table(const pml::ShapeElement& element);

// Paths that extend `prefix` (equal paths included).
[[nodiscard]] bool path_begins_with(const OwnerPath& path, const OwnerPath& prefix);

}  // namespace quarn::py
