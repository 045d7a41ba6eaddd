// The document ledger: beside its model, every Python Presentation keeps a
// registry of the owners its model holds (slides, layouts, masters, shapes,
// table cells, text bodies, paragraphs and runs), each with the scopes that
// vouch for the handles made on it. The registry is the owner inventory of
// the current model, in a fixed order, and is replaced at every publication
// by the inventory of the published model (transaction.hh).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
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

// The first record of `records` at `path` with no index whose kind is (or
// is not) a text body: a scan.
[[nodiscard]] const OwnerRecord* find_record_at(const std::vector<OwnerRecord>& records,
                                                const OwnerPath& path, bool text_body);

// One part of the registry: a slide with its shapes, the shapes of a
// layout, or every master with its shapes (masters are few and are listed
// together).
struct RegistryPart {
  enum class Kind : uint8_t { kSlide, kLayout, kMasters };
  Kind kind = Kind::kSlide;
  size_t index = 0;  // the slide or layout; 0 for the masters
  friend bool operator==(const RegistryPart&, const RegistryPart&) = default;
};

// The records of one part, in inventory order, held apart from every other
// part's so that an edit of the part replaces this block alone, and a
// slide list edit moves blocks instead of records. A slide's block does not
// depend on the slide's place: its records' paths name the place they were
// listed at (`paths_place`) and are given the slide's place (`place`) when
// next read, so that a slide list edit touches no record of a slide it only
// moves.
struct RegistryChunk {
  enum class Kind : uint8_t { kSlide, kLayoutRecords, kLayoutShapes, kMasters, kUnordered };
  Kind kind = Kind::kSlide;
  std::vector<OwnerRecord> records;
  // (key, position in `records`) of the records without index, sorted; the
  // key leaves out the slide's place.
  PositionList paths;
  // No two records share a (path, index, kind).
  bool unique = false;
  uint64_t place = 0;
  mutable uint64_t paths_place = 0;
};
using ChunkPtr = std::unique_ptr<RegistryChunk>;

// A block of `records` of one part (kind and, for a slide, its place), with
// its path index; throws std::bad_alloc.
[[nodiscard]] ChunkPtr make_registry_chunk(RegistryChunk::Kind kind, std::vector<OwnerRecord> records,
                                           uint64_t place);

// Records [first, first + count) of a part's block.
struct RegistrySpan {
  size_t first = 0;
  size_t count = 0;
};

struct SlideListSplice;

// The owners of the current model by part: the slides' blocks in slide
// order, the layout records, each layout's shapes, the masters; an index
// from Owner scope id to a block and a place in it.
class OwnerRegistry {
 public:
  // Records already split by part: the slides' blocks, the layout records,
  // each layout's shapes, the masters with their shapes.
  struct Blocks {
    std::vector<std::vector<OwnerRecord>> slides;
    std::vector<OwnerRecord> layout_records;
    std::vector<std::vector<OwnerRecord>> layouts;
    std::vector<OwnerRecord> masters;
  };

  // Takes `records` in an inventory's order, part by part; records in any
  // other order are held as one block that every lookup scans. Throws
  // std::bad_alloc, with the registry then empty.
  void assign(std::vector<OwnerRecord> records);
  // Takes records split by part, as `assign` splits those in an
  // inventory's order.
  void assign(Blocks blocks);

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // Held by part (an inventory's order).
  [[nodiscard]] bool ordered() const { return !unordered_; }
  // Held by part, and no two owners share a (path, index, kind).
  [[nodiscard]] bool unique() const { return !unordered_ && repeated_ == 0; }
  [[nodiscard]] size_t slide_count() const { return slides_.size(); }
  [[nodiscard]] size_t layout_count() const { return layouts_.size(); }
  // The id of slide `s` (held by part).
  [[nodiscard]] uint32_t slide_id(size_t s) const;
  // The records of a part (held by part, the part in range).
  [[nodiscard]] std::span<const OwnerRecord> part_records(const RegistryPart& part) const;
  [[nodiscard]] std::span<const OwnerRecord> layout_records() const;
  // Whether `record` is one of the part's.
  [[nodiscard]] bool holds(const RegistryPart& part, const OwnerRecord* record) const;
  // Whether the part exists in the registry.
  [[nodiscard]] bool has_part(const RegistryPart& part) const;

  [[nodiscard]] const OwnerRecord* by_owner_id(uint64_t id) const;
  // The first record at `path` with no index whose kind is (or is not) a
  // text body, found in the part the path names.
  [[nodiscard]] const OwnerRecord* at(const OwnerPath& path, bool text_body) const;
  // The layout record of layout `index`.
  [[nodiscard]] const OwnerRecord* layout(uint64_t index) const;

  // Every record in registry order.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = OwnerRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const OwnerRecord*;
    using reference = const OwnerRecord&;
    const_iterator() = default;
    const OwnerRecord& operator*() const { return chunk_->records[at_]; }
    const OwnerRecord* operator->() const { return &chunk_->records[at_]; }
    const_iterator& operator++() {
      if (++at_ == chunk_->records.size()) enter(ordinal_ + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.ordinal_ == b.ordinal_ && a.at_ == b.at_;
    }

   private:
    friend class OwnerRegistry;
    const_iterator(const OwnerRegistry* registry, size_t ordinal) : registry_(registry) { enter(ordinal); }
    void enter(size_t ordinal);
    const OwnerRegistry* registry_ = nullptr;
    const RegistryChunk* chunk_ = nullptr;
    size_t ordinal_ = 0, at_ = 0;
  };
  [[nodiscard]] const_iterator begin() const { return const_iterator(this, 0); }
  [[nodiscard]] const_iterator end() const { return const_iterator(this, chunk_count()); }

  // Room for `added` more owner index entries; throws std::bad_alloc.
  void reserve_owners(size_t added);
  // Replaces a part's block (held by part, the part in range). Cannot
  // fail: an owner index that cannot take the new entries is dropped, and
  // lookups by id then scan.
  void replace(const RegistryPart& part, ChunkPtr chunk);
  // For replacing the records [first, first + count) of a part's block by
  // `records` (held by part, the span in range): room in the block, and the
  // block's path index and uniqueness after it; throws std::bad_alloc.
  void prepare_span(const RegistryPart& part, RegistrySpan span, const std::vector<OwnerRecord>& records,
                    PositionList& paths, bool& unique);
  // Makes that replacement with what prepare_span made. Cannot fail, as
  // replace.
  void replace_span(const RegistryPart& part, RegistrySpan span, std::vector<OwnerRecord> records,
                    PositionList paths, bool unique);
  // Room for `added` more slides in the slide list; throws std::bad_alloc.
  void reserve_slides(size_t added);
  // The slide list edit `splice` (its blocks made, and room for them):
  // removed slides' blocks go, inserted ones come, the slides between them
  // shift as a range and only those whose place changed are told theirs.
  // Cannot fail as above.
  void splice_slides(const SlideListSplice& splice, std::vector<ChunkPtr> inserted);

  // Whether lookups by Owner scope id use the index, and its entries.
  [[nodiscard]] bool owners_indexed() const { return owners_indexed_; }
  [[nodiscard]] size_t owner_index_size() const { return owners_.size(); }

  // Records visited, copied or indexed by the registry so far.
  mutable uint64_t work = 0;
  // Slides that slide list edits have handled one by one so far: places
  // listed or checked beyond sharing their entry, blocks inserted, removed
  // or given a new place. A test compares it across deck sizes.
  mutable uint64_t slide_steps = 0;

 private:
  friend class const_iterator;
  [[nodiscard]] size_t chunk_count() const;
  [[nodiscard]] const RegistryChunk* chunk_at(size_t ordinal) const;
  [[nodiscard]] RegistryChunk* part_chunk(const RegistryPart& part) const;
  // Gives a moved slide's records the slide's place.
  void settle(const RegistryChunk& chunk) const;
  void index_chunk(RegistryChunk* chunk);
  void unindex_chunk(const RegistryChunk* chunk);
  void count(const RegistryChunk* chunk, bool adding);
  // Empties the registry.
  void clear_chunks();
  // Counts the chunks' records and indexes them by Owner scope id.
  void index_owners();

  struct Location {
    RegistryChunk* chunk = nullptr;
    size_t at = 0;
  };
  std::vector<ChunkPtr> slides_;
  ChunkPtr layout_records_;
  std::vector<ChunkPtr> layouts_;
  ChunkPtr masters_;
  ChunkPtr unordered_;  // instead of every other block
  size_t size_ = 0;
  size_t repeated_ = 0;  // blocks that are not unique
  std::unordered_map<uint64_t, Location> owners_;
  bool owners_indexed_ = false;
};

struct DocumentLedger {
  OwnerRegistry owner_registry;
  std::vector<GradientOwnership> gradient_ownership;
  DocumentToken document;
  ScopeRef generation_scope;
  uint64_t revision = 0;
  uint64_t scope_counter = 0;
  ScopeRef slide_inventory_scope;
  ScopeRef layout_inventory_scope;
  ScopeRef master_inventory_scope;
  uint64_t gradient_stop_counter = 0;

  // For the tests that compare the two ways of publishing: every
  // publication of this document takes the whole inventory, and how many
  // so far were prepared from the changed parts alone (a kept registry or
  // a part transaction).
  bool whole_inventory = false;
  uint64_t local_publications = 0;
  // The bookkeeping work done for this document so far beside the
  // registry's own (owner_registry.work): owner records visited, copied or
  // moved, and index entries written, by the steps whose cost could grow
  // with the deck. A test compares it across deck sizes.
  mutable uint64_t work = 0;
  [[nodiscard]] uint64_t total_work() const { return work + owner_registry.work; }
  // The relationship entries this process had copied or compared by value
  // when this document last published: the difference over one edit is
  // what the edit did to relationship lists (the tests run one document at
  // a time).
  uint64_t relationship_list_work = 0;
  // The same for the presentation part's id list entries read or written.
  uint64_t id_list_entry_work = 0;
  // The same for the chunks of the slide id list copied or compared entry
  // by entry.
  uint64_t slide_id_chunks_handled = 0;
  // The same for the entries of the slide part-name index written (put in,
  // taken out or given a new place), and for its chunks copied.
  uint64_t slide_part_index_entries_written = 0;
  uint64_t slide_part_index_chunks_copied = 0;
  // The same for the bytes splices of relationships parts and content types
  // copied from what they kept rather than sharing them.
  uint64_t spliced_text_kept_bytes_copied = 0;
  // The same for the slide entries reopens resolved instead of carrying
  // them from the last commit.
  uint64_t slide_entries_resolved = 0;
  // The same for the line feeds the splices of relationships parts and
  // content types walked to.
  uint64_t splice_feeds_visited = 0;
  // The same for the relationship Ids the read-back tabled to find a
  // repeated one.
  uint64_t relationship_ids_tabled = 0;
  // Relationships the package's target index read to carry itself.
  uint64_t target_index_relationships_read = 0;
  // The same for the bytes of relationships parts read or mapped.
  uint64_t relationships_bytes_read = 0;
  // The same for the shape trees stores copied into their parts.
  uint64_t shape_trees_copied = 0;
  uint64_t shape_tree_copies = 0;
  uint64_t media_bytes_hashed = 0;
  // The same for the sections read from their bytes or written afresh.
  uint64_t section_entry_work = 0;
  // The same for the bytes of changed parts the read-back scanned for
  // characters XML cannot carry.
  uint64_t read_back_bytes_scanned = 0;
  // The same for the blocks of slide entry pointers that slide lists
  // copied.
  uint64_t slide_list_blocks_copied = 0;
  // The same for the table cell text bodies written from their models.
  uint64_t cell_text_bodies_written = 0;
  // The same for the part names that indexes of a whole package folded
  // (property edits, which publish nothing, keep it too).
  uint64_t part_names_folded = 0;
  // The same for the relationships read to count an image's uses when a
  // picture's image is replaced.
  uint64_t image_use_relationships_read = 0;
  // The slide entries that the search for the parts an edit changed read,
  // because the edited list does not share them with the current one.
  mutable uint64_t slide_entries_compared = 0;
  // The owner entries that the checks of whether an edit kept every owner
  // listed again from the edited parts.
  mutable uint64_t inventory_entries_listed = 0;

  // The record whose Owner scope has `id`, or null.
  [[nodiscard]] const OwnerRecord* record_by_owner_id(uint64_t id) const {
    return owner_registry.by_owner_id(id);
  }
  // The first record at `path` with no index whose kind is (or, with
  // `text_body` false, is not) a text body.
  [[nodiscard]] const OwnerRecord* record_at(const OwnerPath& path, bool text_body = false) const {
    return owner_registry.at(path, text_body);
  }
  // The layout record of layout `index`.
  [[nodiscard]] const OwnerRecord* layout_record(uint64_t index) const {
    return owner_registry.layout(index);
  }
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

// The parts of the registry whose owners may differ between `current`
// (whose inventory the registry is) and `edited`, in registry order: the
// slides and layouts whose models `edited` does not share with `current`,
// and the masters unless every master is as it was. Every other part of
// `edited` lists exactly the registry's records of it. Nothing when the
// parts cannot be matched one to one (counts, slide ids or layout names
// differ, or the registry is not held by part with unique places).
[[nodiscard]] std::optional<std::vector<RegistryPart>> changed_registry_parts(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited);
// The registry part an owner path lies in (its first Slide, Layout or
// Master segment); nothing without one, or when the registry is not held
// by part or has no such part.
[[nodiscard]] std::optional<RegistryPart> registry_part_of(const DocumentLedger& ledger,
                                                           const OwnerPath& path);
// The registry part a Slide, Layout or Master segment names; nothing for a
// segment of another kind.
[[nodiscard]] std::optional<RegistryPart> registry_part_named_by(const PathSegment& segment);
// The place of a part in registry order.
[[nodiscard]] size_t registry_part_order(const DocumentLedger& ledger, const RegistryPart& part);

// The records that replace one part's; the block they make is built before
// publication (reserve_registry_patches), so that installing it cannot fail.
// A patch with a span replaces only the records [first, first + count) of
// the part's block, in place: the others are neither copied nor moved,
// only given their new places when the span changes size.
struct RegistryPatch {
  RegistryPart part;
  std::vector<OwnerRecord> records;
  ChunkPtr chunk;
  std::optional<RegistrySpan> span;
  // Made before publication for a span: the block's path index and whether
  // its keys stay unique once the span is replaced.
  PositionList span_paths;
  bool span_unique = false;
};

// Makes the blocks of `patches` and the owner index's room for them;
// false, with nothing changed but capacities, when memory runs out.
[[nodiscard]] bool reserve_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch>& patches);
// Installs the blocks of `patches` (after reserve_registry_patches) in
// place of their parts'. Cannot fail.
void install_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch> patches);

// Whether every layout and master owner of `edited` is the registry's
// record of it, the registry being the inventory of `current`: the layouts
// are current's (same names, same models), and the masters' records are
// the registry's (shared models, or listed again and found equal).
[[nodiscard]] bool layouts_and_masters_kept(const DocumentLedger& ledger,
                                            const core::Presentation& current,
                                            const core::Presentation& edited);

// Whether slide `place` of `edited` lists exactly the registry's records of
// the current slide at `slide`, but for the slide's place: an edit that
// touched the slide without changing its owners.
[[nodiscard]] bool slide_owners_kept(const DocumentLedger& ledger, size_t slide,
                                     const core::Presentation& edited, size_t place);

// A slide list edit as the registry takes it, told by what changed rather
// than by a place per slide: `count` slides inserted at `index`, the slide
// at `index` removed, or the slide at `index` moved to `to`, in a list of
// `old_count` slides. The inserted slides' records come in `records`
// (already at their new places; `sizes` says how many each).
struct SlideListSplice {
  enum class Kind : uint8_t { kInsert, kRemove, kMove };
  Kind kind = Kind::kInsert;
  size_t old_count = 0;
  size_t index = 0;
  size_t count = 0;  // kInsert
  size_t to = 0;     // kMove
  std::vector<OwnerRecord> records;
  std::vector<size_t> sizes;
  // Made before publication (reserve_slide_list_splice), so that splicing
  // cannot fail: the inserted slides' blocks.
  std::vector<ChunkPtr> inserted;

  // The splice of a list of `old_count` slides, or nothing when the change
  // does not fit it.
  [[nodiscard]] static std::optional<SlideListSplice> insert(size_t old_count, size_t index, size_t count);
  [[nodiscard]] static std::optional<SlideListSplice> remove(size_t old_count, size_t index);
  [[nodiscard]] static std::optional<SlideListSplice> move(size_t old_count, size_t from, size_t to);

  [[nodiscard]] size_t new_count() const;
  // The current place of the slide at `place` of the new list; nothing for
  // an inserted slide.
  [[nodiscard]] std::optional<size_t> source(size_t place) const;
  // The new places [first, last) whose slides are inserted or change place;
  // every other slide keeps its place.
  [[nodiscard]] std::pair<size_t, size_t> changed_places() const;
  // Whether a current slide is carried to the new list.
  [[nodiscard]] bool carries_any() const;
};

// Makes the blocks and room splice_slide_list needs; false, with nothing
// changed but capacities, when memory runs out or the registry is not held
// by part.
[[nodiscard]] bool reserve_slide_list_splice(DocumentLedger& ledger, SlideListSplice& splice);
// Makes the slide list edit in the registry, after reserve_slide_list_splice:
// removed slides' blocks go, inserted ones come, carried ones keep their
// blocks at their slide's new place. Cannot fail.
void splice_slide_list(DocumentLedger& ledger, SlideListSplice splice);
// The registry that `splice` makes, as copies (throws std::bad_alloc).
[[nodiscard]] std::vector<OwnerRecord> slide_list_spliced_copy(const DocumentLedger& ledger,
                                                               const SlideListSplice& splice);
// The registry with `patches` in place of their parts', as copies (throws
// std::bad_alloc).
[[nodiscard]] std::vector<OwnerRecord> patched_copy(const DocumentLedger& ledger,
                                                    const std::vector<RegistryPatch>& patches);
// The whole registry as copies (throws std::bad_alloc).
[[nodiscard]] std::vector<OwnerRecord> registry_copy(const OwnerRegistry& registry);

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
