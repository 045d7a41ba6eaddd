/*
 * Keeps a record for each owner of a document in a registry of blocks: one for each slide, one for
 * the layout records, one for each layout's shapes and one for the masters. Model listings produce
 * owners in that same order; records in another order go into a single block that is scanned.
 * Edits take two steps, a reserve step that allocates and can report failure, then an install or
 * splice step that uses what was prepared. Comparing shared model records lets unchanged parts be
 * skipped or carried over instead of being listed again.
 */
#include "py/ledger.hh"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <unordered_map>

#include "core/master_lookup.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "pml/shape_id.hh"
#include "py/core_error.hh"

namespace quarn::py {

// Throws when the shared text cannot be allocated, so a function that promises a MemoryError
// result has to catch std::bad_alloc around a listing that names layouts or masters.
PartName::PartName(std::string_view name) : text_(Shared<Text>::try_make(name)) {
  if (!text_) throw std::bad_alloc();
}

// A cell answers with its own row and column, a text owner with those of the site it was listed
// at: a run in cell (1, 2) gives {1, 2}. Shapes, and text outside a table, give nothing.
std::optional<std::pair<uint64_t, uint64_t>> OwnerKind::cell_address() const {
  if (tag == Tag::kCell) return std::pair{row, column};
  if ((tag == Tag::kTextBody || tag == Tag::kParagraph || tag == Tag::kRun) && site.in_cell) {
    return std::pair{site.row, site.column};
  }
  return std::nullopt;
}

namespace {

// FNV-1a over the segments, the first one's value replaced by `head`;
// collisions are resolved by comparing paths.
// With `head` given, the first segment's value is replaced by it and the
// key carries it in its high half: a block's slide-headed paths hash alike
// whatever the slide's id, so a moved or copied block keeps its keys.
uint64_t keyed_path_hash(const OwnerPath& path, bool text_body, std::optional<uint64_t> head) {
  // A shape and its text body share one path, so the segments alone would give both the same key;
  // the two start values keep them apart.
  uint64_t hash = text_body ? 0x9e3779b97f4a7c15ull : 0xcbf29ce484222325ull;
  auto segments = path.segments();
  for (size_t i = 0; i < segments.size(); ++i) {
    const uint64_t value = i == 0 && head ? *head : segments[i].value;
    for (uint64_t word : {segments[i].kind, value}) {
      hash ^= word;
      hash *= 0x100000001b3ull;
    }
  }
  // With head 0, the value the blocks use, the high half is zero and the key is the 64-bit hash
  // folded to 32 bits. Such keys can collide, so a lookup has to go on and compare the paths.
  if (head) return (*head << 32) | ((hash ^ (hash >> 32)) & 0xffffffffull);
  return hash;
}

bool slide_headed(const OwnerPath& path) {
  return !path.empty() && is_kind(path.segments()[0], SegmentKind::kSlide);
}

}  // namespace

// Hashes the real value of the first segment, unlike chunk_path_key(). The two give different keys
// for a slide's paths and must not be mixed in one lookup.
uint64_t owner_path_key(const OwnerPath& path, bool text_body) {
  return keyed_path_hash(path, text_body, std::nullopt);
}

namespace {

// (path, index, kind tag): no two records of a block may share one, as a
// transaction looks a destination up.
struct LedgerDestinationKey {
  // Borrowed from the entry, so a key is good only while that record stays where it is.
  const OwnerPath* path;
  std::optional<uint64_t> index;
  OwnerKind::Tag tag;
  friend bool operator==(const LedgerDestinationKey& a, const LedgerDestinationKey& b) {
    return a.tag == b.tag && a.index == b.index && *a.path == *b.path;
  }
};
struct LedgerDestinationHash {
  size_t operator()(const LedgerDestinationKey& key) const noexcept {
    // The added 1 keeps a missing index (0) apart from index 0 (1), and the tag goes into the top
    // byte. Since the tag already tells a text body from its shape, the path key is taken with
    // false for both.
    return size_t(owner_path_key(*key.path, false) ^
                  ((uint64_t(key.tag) << 56) + (key.index ? *key.index + 1 : 0)));
  }
};

LedgerDestinationKey destination_of(const InventoryEntry& entry) {
  return LedgerDestinationKey{&entry.path, entry.index, entry.kind.tag};
}

// Whether two records would take one destination.
bool same_destination(const InventoryEntry& a, const InventoryEntry& b) {
  return destination_of(a) == destination_of(b);
}

// The key of a path within its block: a slide's place is left out (the
// block is the slide's wherever it stands).
uint64_t chunk_path_key(const OwnerPath& path, bool text_body) {
  // Shape 2 of slide 3 and shape 2 of slide 7 get the same key, so a block that moves from place 3
  // to 7 keeps its sorted key list. Layout and master paths are hashed with their real place.
  return keyed_path_hash(path, text_body, slide_headed(path) ? std::optional<uint64_t>(0) : std::nullopt);
}

// An entry that has an index does not match here whatever its path. Layout records are such
// entries and are found through layout() instead.
bool record_matches(const OwnerRecord& record, const OwnerPath& path, bool text_body) {
  return !record.entry.index && record.entry.kind.is_text_body() == text_body && record.entry.path == path;
}

}  // namespace

// A scan in list order that gives the first match, or null. OwnerRegistry::at() falls back on it
// for the unordered block.
const OwnerRecord* find_record_at(const std::vector<OwnerRecord>& records, const OwnerPath& path,
                                  bool text_body) {
  for (const OwnerRecord& record : records) {
    if (record_matches(record, path, text_body)) return &record;
  }
  return nullptr;
}

namespace {

// Whether no two of `records` take one destination. Two records at one
// (path, index, kind) share a hash: only those of one hash are compared.
bool destinations_unique(std::span<const OwnerRecord> records) {
  std::vector<std::pair<uint64_t, size_t>> keys;
  keys.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    keys.emplace_back(LedgerDestinationHash()(destination_of(records[i].entry)), i);
  }
  std::sort(keys.begin(), keys.end());
  for (size_t i = 1; i < keys.size(); ++i) {
    // Walks back over the run of equal hashes. The test comes before the decrement, so the
    // unsigned j cannot wrap inside the loop. For sorted hashes 5, 7, 7, 7 the entry at 3 is
    // compared with those at 2 and 1, and the 5 at 0 ends the walk.
    for (size_t j = i; j-- > 0 && keys[j].first == keys[i].first;) {
      if (same_destination(records[keys[i].second].entry, records[keys[j].second].entry)) return false;
    }
  }
  return true;
}

}  // namespace

// Builds a block with its lookup list: (key, position) pairs of the entries without an index,
// sorted so that equal keys stand together, lowest position first. place and paths_place start out
// equal, so the records must already carry `place` in their paths; settle() acts only when the two
// differ.
ChunkPtr make_registry_chunk(RegistryChunk::Kind kind, std::vector<OwnerRecord> records, uint64_t place) {
  auto chunk = std::make_unique<RegistryChunk>();
  chunk->kind = kind;
  chunk->place = place;
  chunk->paths_place = place;
  chunk->records = std::move(records);
  chunk->paths.reserve(chunk->records.size());
  for (size_t i = 0; i < chunk->records.size(); ++i) {
    const InventoryEntry& entry = chunk->records[i].entry;
    if (!entry.index) chunk->paths.emplace_back(chunk_path_key(entry.path, entry.kind.is_text_body()), i);
  }
  std::sort(chunk->paths.begin(), chunk->paths.end());
  // Stored with the block because count() adds it up over the registry: repeated_ is the number of
  // blocks for which this is false.
  chunk->unique = destinations_unique(chunk->records);
  return chunk;
}

namespace {

// The block of an owner record: a slide's (slides with their shapes), the
// layout records, a layout's shapes, or the masters with their shapes.
struct RegistryPlace {
  enum Block : uint8_t { kSlide, kLayoutRecords, kLayoutShapes, kMasters } block = kSlide;
  size_t at = 0;  // the slide or layout
};

// Places the entries of an inventory, taken in its order, in their blocks;
// nothing for an entry out of that order.
class RegistryPlacer {
 public:
  // Checks each entry against the counters left by those before it. A refusal means that the
  // records have to be held as one unordered block. Some branches change the phase before their
  // last check, so a placer that has refused an entry must not be used further.
  std::optional<RegistryPlace> place(const InventoryEntry& entry) {
    auto segments = entry.path.segments();
    if (segments.empty()) {
      // A layout record has an empty path and is told by its index, which must count up from 0.
      // Such records may follow the slides but not a layout's shapes or a master.
      if (phase_ > Phase::kLayoutRecords || entry.index != layout_records_ ||
          !entry.kind.is(OwnerKind::Tag::kLayout)) {
        return std::nullopt;
      }
      phase_ = Phase::kLayoutRecords;
      return RegistryPlace{RegistryPlace::kLayoutRecords, layout_records_++};
    }
    const PathSegment head = segments[0];
    if (head.kind == uint64_t(SegmentKind::kSlide)) {
      if (phase_ != Phase::kSlides) return std::nullopt;
      // The slide's own entry opens its block and must have the next free place: after slides 0
      // and 1, slides_ is 2 and only a head value of 2 is taken. Deeper entries must belong to the
      // slide opened last.
      if (segments.size() == 1) {
        if (head.value != slides_ || !entry.kind.is(OwnerKind::Tag::kSlide)) return std::nullopt;
        ++slides_;
      } else if (slides_ == 0 || head.value + 1 != slides_) {
        return std::nullopt;
      }
      return RegistryPlace{RegistryPlace::kSlide, slides_ - 1};
    }
    if (head.kind == uint64_t(SegmentKind::kLayout)) {
      if (phase_ == Phase::kMasters || segments.size() < 2 || head.value >= layout_records_) return std::nullopt;
      phase_ = Phase::kLayoutShapes;
      // layouts_ is one past the last layout seen. A jump forward is accepted, since layouts
      // without shapes list nothing here: after layout 0, layout 3 sets it to 4. Layout 2 would
      // then be refused, because 4 is greater than 3.
      if (layouts_ > head.value + 1) return std::nullopt;
      layouts_ = head.value + 1;
      return RegistryPlace{RegistryPlace::kLayoutShapes, size_t(head.value)};
    }
    if (head.kind == uint64_t(SegmentKind::kMaster)) {
      // Masters may start after any phase, and the other branches then refuse whatever follows.
      // All of them share one block, which is why the place below is 0.
      phase_ = Phase::kMasters;
      if (segments.size() == 1) {
        if (head.value != masters_ || !entry.kind.is(OwnerKind::Tag::kMaster)) return std::nullopt;
        ++masters_;
      } else if (head.value + 1 != masters_) {
        return std::nullopt;
      }
      return RegistryPlace{RegistryPlace::kMasters, 0};
    }
    return std::nullopt;
  }

 private:
  // The enumerators stand in inventory order, and place() relies on it when it compares phases
  // with `>`.
  enum class Phase { kSlides, kLayoutRecords, kLayoutShapes, kMasters } phase_ = Phase::kSlides;
  uint64_t masters_ = 0;
  size_t slides_ = 0, layout_records_ = 0, layouts_ = 0;
};

// How many records each block takes, counted before any is made.
struct RegistryBlockSizes {
  std::vector<size_t> slides, layouts;
  size_t layout_records = 0, masters = 0;

  void add(const RegistryPlace& place) {
    switch (place.block) {
      case RegistryPlace::kSlide:
        if (slides.size() <= place.at) slides.resize(place.at + 1);
        ++slides[place.at];
        break;
      case RegistryPlace::kLayoutRecords: ++layout_records; break;
      case RegistryPlace::kLayoutShapes:
        // Layouts passed over on the way to this one get a count of 0.
        if (layouts.size() <= place.at) layouts.resize(place.at + 1);
        ++layouts[place.at];
        break;
      case RegistryPlace::kMasters: ++masters; break;
    }
  }

  // Each block sized once: a document holds its blocks for its whole life,
  // and grown ones would carry up to half their records' size unused. A
  // layout without shapes has its block all the same.
  [[nodiscard]] OwnerRegistry::Blocks reserved() const {
    OwnerRegistry::Blocks out;
    out.slides.resize(slides.size());
    for (size_t s = 0; s < slides.size(); ++s) out.slides[s].reserve(slides[s]);
    out.layout_records.reserve(layout_records);
    // Sized by the layout records because the counts end at the last layout that has shapes: with
    // five layouts and shapes in 0 and 2 only, there are three counts but five blocks. The placer
    // refuses shapes of an unrecorded layout, so the counts cannot be the longer list.
    out.layouts.resize(layout_records);
    for (size_t l = 0; l < layouts.size(); ++l) out.layouts[l].reserve(layouts[l]);
    out.masters.reserve(masters);
    return out;
  }
};

// Does not check place.at; the blocks must come from reserved() on sizes that took in the same
// placements.
std::vector<OwnerRecord>& block_of(OwnerRegistry::Blocks& blocks, const RegistryPlace& place) {
  switch (place.block) {
    case RegistryPlace::kSlide: return blocks.slides[place.at];
    case RegistryPlace::kLayoutRecords: return blocks.layout_records;
    case RegistryPlace::kLayoutShapes: return blocks.layouts[place.at];
    case RegistryPlace::kMasters: break;
  }
  return blocks.masters;
}

// Splits records in an inventory's order into the blocks of their parts;
// false for any other order.
bool split_registry(std::vector<OwnerRecord>& records, OwnerRegistry::Blocks& out) {
  // The part each record goes to, checked before any record moves.
  RegistryPlacer placer;
  RegistryBlockSizes sizes;
  std::vector<RegistryPlace> part;
  part.reserve(records.size());
  for (const OwnerRecord& record : records) {
    auto place = placer.place(record.entry);
    if (!place) return false;
    sizes.add(*place);
    part.push_back(*place);
  }
  out = sizes.reserved();
  for (size_t i = 0; i < records.size(); ++i) block_of(out, part[i]).push_back(std::move(records[i]));
  return true;
}

}  // namespace

void OwnerRegistry::assign(std::vector<OwnerRecord> records) {
  clear_chunks();
  Blocks blocks;
  // When the split fails, no record has been moved yet, and the full list goes into the unordered
  // block below.
  if (split_registry(records, blocks)) {
    // Gives back the storage of the emptied list before the second assign allocates key lists and
    // the id index.
    records = std::vector<OwnerRecord>();
    assign(std::move(blocks));
    return;
  }
  // work counts the records that a call touches; placing and indexing make two for each record.
  work += 2 * records.size();
  unordered_ = make_registry_chunk(RegistryChunk::Kind::kUnordered, std::move(records), 0);
  index_owners();
}

// Builds a chunk for each block. Those of the layout records and the masters are made even when
// they are empty, because chunk_count() and has_part() take a set layout_records_ as the sign that
// the blocks are there.
void OwnerRegistry::assign(Blocks blocks) {
  clear_chunks();
  size_t records = blocks.layout_records.size() + blocks.masters.size();
  for (const auto& block : blocks.slides) records += block.size();
  for (const auto& block : blocks.layouts) records += block.size();
  // Each record placed in its block, then indexed.
  work += 2 * records;
  try {
    slides_.reserve(blocks.slides.size());
    for (size_t s = 0; s < blocks.slides.size(); ++s) {
      slides_.push_back(make_registry_chunk(RegistryChunk::Kind::kSlide, std::move(blocks.slides[s]), s));
    }
    layout_records_ = make_registry_chunk(RegistryChunk::Kind::kLayoutRecords, std::move(blocks.layout_records), 0);
    layouts_.reserve(blocks.layouts.size());
    for (size_t l = 0; l < blocks.layouts.size(); ++l) {
      layouts_.push_back(make_registry_chunk(RegistryChunk::Kind::kLayoutShapes, std::move(blocks.layouts[l]), l));
    }
    masters_ = make_registry_chunk(RegistryChunk::Kind::kMasters, std::move(blocks.masters), 0);
  } catch (...) {
    // A failure half way would leave slides without the blocks that follow them, so the registry
    // is emptied before the exception goes on to the caller.
    clear_chunks();
    throw;
  }
  index_owners();
}

// owners_ holds raw pointers to the blocks and so must be emptied together with them. The counters
// go back to 0 because index_owners() adds to them.
void OwnerRegistry::clear_chunks() {
  slides_.clear();
  layouts_.clear();
  layout_records_.reset();
  masters_.reset();
  unordered_.reset();
  owners_.clear();
  owners_indexed_ = false;
  size_ = 0;
  repeated_ = 0;
}

void OwnerRegistry::index_owners() {
  // Adds each block once to size_ and repeated_, so the counters must be 0 on entry. Both callers
  // start with clear_chunks().
  for (size_t k = 0; k < chunk_count(); ++k) count(chunk_at(k), true);
  try {
    // The spare eighth plus 64 lets the first edits add owners without a rehash: 800 records ask
    // for room for 964.
    owners_.reserve(size_ + size_ / 8 + 64);
    for (size_t k = 0; k < chunk_count(); ++k) {
      RegistryChunk* chunk = const_cast<RegistryChunk*>(chunk_at(k));
      for (size_t i = 0; i < chunk->records.size(); ++i) {
        // An id met twice is found at its first record.
        owners_.try_emplace(chunk->records[i].owner_id(), Location{chunk, i});
      }
    }
    owners_indexed_ = true;
  } catch (const std::bad_alloc&) {
    owners_.clear();  // lookups by id scan
  }
}

size_t OwnerRegistry::chunk_count() const {
  if (unordered_) return 1;
  if (!layout_records_) return 0;
  // The 2 stands for the layout records and the masters: three slides and two layouts make seven
  // blocks.
  return slides_.size() + layouts_.size() + 2;
}

// Ordinals run in inventory order. With three slides and two layouts, 0 to 2 are the slides, 3 the
// layout records, 4 and 5 the layouts' shapes and 6 the masters. The ordinal must be below
// chunk_count().
const RegistryChunk* OwnerRegistry::chunk_at(size_t ordinal) const {
  if (unordered_) return unordered_.get();
  if (ordinal < slides_.size()) return slides_[ordinal].get();
  ordinal -= slides_.size();
  if (ordinal == 0) return layout_records_.get();
  if (ordinal <= layouts_.size()) return layouts_[ordinal - 1].get();
  return masters_.get();
}

// Moves to the first block at or after `ordinal` that has records, so that the iterator does not
// rest on an empty one, and settles it before a record is read. With none left it takes the end
// state: no block, the ordinal at the count and position 0.
void OwnerRegistry::const_iterator::enter(size_t ordinal) {
  at_ = 0;
  const size_t count = registry_->chunk_count();
  for (ordinal_ = ordinal; ordinal_ < count; ++ordinal_) {
    chunk_ = registry_->chunk_at(ordinal_);
    if (!chunk_->records.empty()) {
      registry_->settle(*chunk_);
      return;
    }
  }
  chunk_ = nullptr;
  ordinal_ = count;
}

// Writes a moved slide's new place into the first path segment of its records. Moves only change
// `place`, so this cost falls on the next read of that slide and not on each slide behind an edit.
// A slide that went from 4 to 1 has paths_place 4 and place 1 until then. A const call can
// therefore write to the records.
void OwnerRegistry::settle(const RegistryChunk& chunk) const {
  if (chunk.kind != RegistryChunk::Kind::kSlide || chunk.paths_place == chunk.place) return;
  // The records are the registry's own: only their place changes.
  auto& records = const_cast<std::vector<OwnerRecord>&>(chunk.records);
  for (OwnerRecord& record : records) {
    if (!record.entry.path.empty()) record.entry.path.set_value(0, chunk.place);
  }
  work += records.size();
  chunk.paths_place = chunk.place;
}

// A block must be taken out while it is still as it was when added, and added again after the
// change; replace_span() does so around its edit. Otherwise size_ and repeated_ would drift.
void OwnerRegistry::count(const RegistryChunk* chunk, bool adding) {
  if (chunk == nullptr) return;
  const size_t repeated = chunk->unique ? 0 : 1;
  if (adding) {
    size_ += chunk->records.size();
    repeated_ += repeated;
  } else {
    size_ -= chunk->records.size();
    repeated_ -= repeated;
  }
}

// Needs a block with records. The slide's own record stands first in an inventory, so front()
// carries the id, and since the id does not depend on the place, no settle() is needed.
uint32_t OwnerRegistry::slide_id(size_t s) const { return slides_[s]->records.front().entry.kind.slide_id; }

// Does not check the index; has_part() is the test for a part that comes from elsewhere.
RegistryChunk* OwnerRegistry::part_chunk(const RegistryPart& part) const {
  switch (part.kind) {
    case RegistryPart::Kind::kSlide: return slides_[part.index].get();
    case RegistryPart::Kind::kLayout: return layouts_[part.index].get();
    case RegistryPart::Kind::kMasters: return masters_.get();
  }
  return nullptr;
}

// False for the unordered form, whose single block is not divided into parts. The masters are one
// part at index 0, however many there are.
bool OwnerRegistry::has_part(const RegistryPart& part) const {
  if (unordered_ || !layout_records_) return false;
  switch (part.kind) {
    case RegistryPart::Kind::kSlide: return part.index < slides_.size();
    case RegistryPart::Kind::kLayout: return part.index < layouts_.size();
    case RegistryPart::Kind::kMasters: return part.index == 0;
  }
  return false;
}

// The part must exist. The span points into the block, so a later edit can leave it dangling; even
// prepare_span() can, as it may move the records to larger storage.
std::span<const OwnerRecord> OwnerRegistry::part_records(const RegistryPart& part) const {
  const RegistryChunk* chunk = part_chunk(part);
  settle(*chunk);
  return chunk->records;
}

std::span<const OwnerRecord> OwnerRegistry::layout_records() const {
  if (!layout_records_) return {};
  return layout_records_->records;
}

// Decides by address alone whether `record` lies in the storage of this part; nothing is read
// through the pointer.
bool OwnerRegistry::holds(const RegistryPart& part, const OwnerRecord* record) const {
  if (!has_part(part)) return false;
  const std::vector<OwnerRecord>& records = part_chunk(part)->records;
  return !records.empty() && record >= records.data() && record < records.data() + records.size();
}

const OwnerRecord* OwnerRegistry::by_owner_id(uint64_t id) const {
  if (owners_indexed_) {
    auto found = owners_.find(id);
    if (found == owners_.end()) return nullptr;
    // The slide may have moved since its paths were last written, so they are brought up to date
    // before the caller sees the record.
    settle(*found->second.chunk);
    return &found->second.chunk->records[found->second.at];
  }
  // Without the index, the scan visits records in registry order. The iterator settles the blocks
  // it enters, so paths found this way are current too.
  work += size_;
  for (const OwnerRecord& record : *this) {
    if (record.owner_id() == id) return &record;
  }
  return nullptr;
}

// The first segment picks the block, the sorted key list gives the candidates and record_matches()
// decides among them. A slide or layout place past the end gives null, while any master number
// leads to the one masters block. In the ordered form an empty path finds nothing, since layouts
// are looked up through layout().
const OwnerRecord* OwnerRegistry::at(const OwnerPath& path, bool text_body) const {
  const RegistryChunk* chunk = nullptr;
  if (unordered_) {
    chunk = unordered_.get();
  } else if (!path.empty() && layout_records_) {
    const PathSegment head = path.segments()[0];
    if (is_kind(head, SegmentKind::kSlide)) {
      if (head.value < slides_.size()) chunk = slides_[head.value].get();
    } else if (is_kind(head, SegmentKind::kLayout)) {
      if (head.value < layouts_.size()) chunk = layouts_[head.value].get();
    } else if (is_kind(head, SegmentKind::kMaster)) {
      chunk = masters_.get();
    }
  }
  if (chunk == nullptr) return nullptr;
  settle(*chunk);
  if (chunk->kind == RegistryChunk::Kind::kUnordered) {
    work += chunk->records.size();
    return find_record_at(chunk->records, path, text_body);
  }
  // The first match in registry order: the lowest place among the key's.
  auto [begin, end] = positions_of(chunk->paths, chunk_path_key(path, text_body));
  for (auto it = begin; it != end; ++it) {
    const OwnerRecord& record = chunk->records[it->second];
    if (record_matches(record, path, text_body)) return &record;
  }
  return nullptr;
}

// Scans the layout records, or the whole registry in the unordered form, where the test for an
// empty path sets layouts apart from other owners.
const OwnerRecord* OwnerRegistry::layout(uint64_t index) const {
  const RegistryChunk* chunk = unordered_ ? unordered_.get() : layout_records_.get();
  if (chunk == nullptr) return nullptr;
  work += chunk->records.size();
  for (const OwnerRecord& record : chunk->records) {
    if (record.entry.path.empty() && record.entry.index == index && !record.entry.kind.is_text_body()) {
      return &record;
    }
  }
  return nullptr;
}

void OwnerRegistry::reserve_owners(size_t added) {
  // Only ever grown, and by half at least: asking for less than the index
  // holds room for would rebuild it at every edit.
  const size_t needed = owners_.size() + added;
  // Buckets times load factor is what the index holds without a rehash. With 1000 buckets at
  // factor 1.0, a need of 900 returns here; with 990 owners held, a need of 1001 asks for 1485,
  // which is half as much again as is held.
  if (double(needed) <= double(owners_.bucket_count()) * double(owners_.max_load_factor())) return;
  owners_.reserve(std::max(needed, owners_.size() + owners_.size() / 2));
}

void OwnerRegistry::unindex_chunk(const RegistryChunk* chunk) {
  if (chunk == nullptr) return;
  work += chunk->records.size();
  if (!owners_indexed_) return;
  for (const OwnerRecord& record : chunk->records) {
    auto found = owners_.find(record.owner_id());
    // The entry must point at this block to be dropped: an id that was found first in another
    // block keeps its place there.
    if (found != owners_.end() && found->second.chunk == chunk) owners_.erase(found);
  }
}

void OwnerRegistry::index_chunk(RegistryChunk* chunk) {
  work += chunk->records.size();
  if (!owners_indexed_) return;
  try {
    for (size_t i = 0; i < chunk->records.size(); ++i) {
      // An id that is already in the index keeps its entry, even when that entry points at another
      // block.
      owners_.try_emplace(chunk->records[i].owner_id(), Location{chunk, i});
    }
  } catch (const std::bad_alloc&) {
    // A half-filled index would miss owners without a sign of it, so it is given up whole.
    owners_.clear();
    owners_indexed_ = false;  // lookups by id scan
  }
}

// Swaps the block of one part for one built beforehand. The slot keeps the old block until the
// last line, because the index entries are compared with its address and its records are read to
// find the owners that are gone.
void OwnerRegistry::replace(const RegistryPart& part, ChunkPtr chunk) {
  ChunkPtr* slot = part.kind == RegistryPart::Kind::kSlide    ? &slides_[part.index]
                   : part.kind == RegistryPart::Kind::kLayout ? &layouts_[part.index]
                                                              : &masters_;
  RegistryChunk* old = slot->get();
  // The new block takes over the old one's place. With paths_place set to the same value, settle()
  // will leave it alone, so its records must already carry that place.
  chunk->place = old->place;
  chunk->paths_place = chunk->place;
  count(old, false);
  count(chunk.get(), true);
  work += old->records.size() + chunk->records.size();
  if (owners_indexed_) {
    try {
      // Survivors keep their entries, pointed at the new block; only the
      // owners born or gone add or drop one.
      for (size_t i = 0; i < chunk->records.size(); ++i) {
        auto [at, added] = owners_.try_emplace(chunk->records[i].owner_id(), Location{chunk.get(), i});
        if (!added && at->second.chunk == old) at->second = Location{chunk.get(), i};
      }
      // An id present in both blocks points at the new one by now and is passed over. When owners
      // 1 and 2 give way to 2 and 3, owner 2 was pointed anew, 3 was added, and 1 is dropped here.
      for (const OwnerRecord& record : old->records) {
        auto found = owners_.find(record.owner_id());
        if (found != owners_.end() && found->second.chunk == old) owners_.erase(found);
      }
    } catch (const std::bad_alloc&) {
      owners_.clear();
      owners_indexed_ = false;  // lookups by id scan
    }
  }
  *slot = std::move(chunk);
}

// First half of an edit inside a block: makes room and works out the key list and the uniqueness
// that the block will have, without changing which records it holds. Both results go to
// replace_span() with the same span and records, and no other edit of the block may come between.
void OwnerRegistry::prepare_span(const RegistryPart& part, RegistrySpan span, const std::vector<OwnerRecord>& records,
                                 PositionList& paths, bool& unique) {
  RegistryChunk& chunk = *part_chunk(part);
  settle(chunk);
  const size_t last = span.first + span.count;
  // Signed because the block may shrink: five records replaced by three give -2, so a kept entry
  // at position 10 goes to 8.
  const std::ptrdiff_t shift = std::ptrdiff_t(records.size()) - std::ptrdiff_t(span.count);
  // Grown by an eighth at least, so that a span that grows edit after edit
  // does not move the block each time.
  const size_t needed = chunk.records.size() - span.count + records.size();
  if (needed > chunk.records.capacity()) {
    chunk.records.reserve(std::max(needed, chunk.records.size() + chunk.records.size() / 8));
  }
  // The kept entries keep their order: those after the span all move by
  // the same amount. The new ones are merged in.
  PositionList added;
  added.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const InventoryEntry& entry = records[i].entry;
    // The position is the one the record will have in the block, hence the offset by the start of
    // the span.
    if (!entry.index) added.emplace_back(chunk_path_key(entry.path, entry.kind.is_text_body()), span.first + i);
  }
  std::sort(added.begin(), added.end());
  PositionList kept;
  kept.reserve(chunk.paths.size());
  // Positions inside the span fit neither branch and are left out, as their records are about to
  // go.
  for (const auto& [key, at] : chunk.paths) {
    if (at < span.first) {
      kept.emplace_back(key, at);
    } else if (at >= last) {
      kept.emplace_back(key, size_t(std::ptrdiff_t(at) + shift));
    }
  }
  paths.clear();
  paths.reserve(kept.size() + added.size());
  // Both lists are sorted by key and then position, so one linear pass gives the same list as
  // sorting the whole block again.
  std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(paths));
  work += records.size();
  // A new record repeats a key when it meets another new one, or a kept
  // one outside the span.
  unique = chunk.unique && destinations_unique(records);
  for (size_t i = 0; unique && i < records.size(); ++i) {
    const InventoryEntry& entry = records[i].entry;
    if (entry.index) continue;
    auto [begin, end] = positions_of(chunk.paths, chunk_path_key(entry.path, entry.kind.is_text_body()));
    for (auto it = begin; unique && it != end; ++it) {
      // The block still holds its old records, and these are old positions. A match inside the
      // span is with a record that is being replaced and so is no repeat.
      if (it->second < span.first || it->second >= last) {
        unique = !same_destination(entry, chunk.records[it->second].entry);
      }
    }
  }
}

// Second half of the edit that prepare_span() began. The order matters: the ids of the old span
// leave the index while their records can still be read, then the records are overwritten, and
// then the new ids are entered at their final positions.
void OwnerRegistry::replace_span(const RegistryPart& part, RegistrySpan span, std::vector<OwnerRecord> records,
                                 PositionList paths, bool unique) {
  RegistryChunk* chunk = part_chunk(part);
  settle(*chunk);
  std::vector<OwnerRecord>& held = chunk->records;
  const size_t added = records.size();
  const auto begin = held.begin() + std::ptrdiff_t(span.first);
  count(chunk, false);
  work += span.count + added;
  if (owners_indexed_) {
    for (auto it = begin; it != begin + std::ptrdiff_t(span.count); ++it) {
      auto found = owners_.find(it->owner_id());
      if (found != owners_.end() && found->second.chunk == chunk) owners_.erase(found);
    }
  }
  // Within the room prepare_span made: moves records, allocates nothing.
  // The records after the span move only when its size changes.
  const size_t overlap = std::min(added, span.count);
  // Overwrites as far as both reach, then inserts the rest or erases what is left. Three records
  // replaced by five move three and insert two; three replaced by one move one and erase two.
  std::move(records.begin(), records.begin() + std::ptrdiff_t(overlap), begin);
  if (added > span.count) {
    held.insert(begin + std::ptrdiff_t(overlap), std::make_move_iterator(records.begin() + std::ptrdiff_t(overlap)),
                std::make_move_iterator(records.end()));
  } else if (added < span.count) {
    held.erase(begin + std::ptrdiff_t(overlap), begin + std::ptrdiff_t(span.count));
  }
  chunk->paths = std::move(paths);
  chunk->unique = unique;
  count(chunk, true);
  if (!owners_indexed_) return;
  try {
    for (size_t i = span.first; i < span.first + added; ++i) {
      owners_.try_emplace(held[i].owner_id(), Location{chunk, i});
    }
    // The records behind the span have shifted, so their positions in the index are renewed. With
    // an equal size they stand where they were and nothing more is needed.
    if (added != span.count) {
      for (size_t i = span.first + added; i < held.size(); ++i) {
        auto found = owners_.find(held[i].owner_id());
        if (found != owners_.end() && found->second.chunk == chunk) found->second.at = i;
      }
      work += held.size() - (span.first + added);
    }
  } catch (const std::bad_alloc&) {
    owners_.clear();
    owners_indexed_ = false;  // lookups by id scan
  }
}

void OwnerRegistry::reserve_slides(size_t added) {
  // Grown by half at least, so that adding slide after slide does not move
  // the list each time.
  const size_t needed = slides_.size() + added;
  if (needed <= slides_.capacity()) return;
  // With ten slides and no spare room, adding one reserves places for fifteen.
  slides_.reserve(std::max(needed, slides_.size() + slides_.size() / 2));
}

// Applies a splice that was checked and reserved before; `inserted` is read for an insert alone.
// The list holds pointers, so the blocks keep their addresses and the index entries of the carried
// slides stay true without being touched.
void OwnerRegistry::splice_slides(const SlideListSplice& splice, std::vector<ChunkPtr> inserted) {
  const auto at = [&](size_t place) { return slides_.begin() + std::ptrdiff_t(place); };
  switch (splice.kind) {
    case SlideListSplice::Kind::kInsert:
      for (const ChunkPtr& chunk : inserted) {
        count(chunk.get(), true);
        index_chunk(chunk.get());
      }
      // Within the room reserved: moves pointers, allocates nothing.
      slides_.insert(at(splice.index), std::make_move_iterator(inserted.begin()),
                     std::make_move_iterator(inserted.end()));
      break;
    case SlideListSplice::Kind::kRemove:
      // The removed slide's owners leave the index, and its block goes.
      unindex_chunk(slides_[splice.index].get());
      // Has to come before the erase, which frees the block.
      count(slides_[splice.index].get(), false);
      slides_.erase(at(splice.index));
      ++slide_steps;
      break;
    case SlideListSplice::Kind::kMove:
      // Both branches rotate the range between the two places. In A B C D, moving 1 to 3 gives A C
      // D B, and moving 3 to 1 gives A D B C. Equal places change nothing.
      if (splice.index < splice.to) {
        std::rotate(at(splice.index), at(splice.index + 1), at(splice.to + 1));
      } else if (splice.to < splice.index) {
        std::rotate(at(splice.to), at(splice.index), at(splice.index + 1));
      }
      break;
  }
  // A carried slide keeps its block; its records learn the new place when
  // next read.
  const auto [first, last] = splice.changed_places();
  // paths_place is left at the old value on purpose: the difference between the two is what makes
  // settle() rewrite the paths later.
  for (size_t place = first; place < last; ++place) slides_[place]->place = place;
  slide_steps += last - first;
}

// A flat copy in registry order whose records refer to the same scopes as the originals. Throws
// std::bad_alloc when storage runs out.
std::vector<OwnerRecord> registry_copy(const OwnerRegistry& registry) {
  std::vector<OwnerRecord> out;
  out.reserve(registry.size());
  registry.work += registry.size();
  for (const OwnerRecord& record : registry) out.push_back(copy_owner_record(record));
  return out;
}

// The same numbering as chunk_at(): with three slides and two layouts, layout 0 is 4 and the
// masters are 6. The 1 makes room for the layout records, which no RegistryPart names.
size_t registry_part_order(const DocumentLedger& ledger, const RegistryPart& part) {
  const OwnerRegistry& registry = ledger.owner_registry;
  switch (part.kind) {
    case RegistryPart::Kind::kSlide: return part.index;
    case RegistryPart::Kind::kLayout: return registry.slide_count() + 1 + part.index;
    case RegistryPart::Kind::kMasters: return registry.slide_count() + 1 + registry.layout_count();
  }
  return 0;
}

// Gives the flat record list that the registry will hold once the patches are installed, and
// leaves the registry's own records in place. It reads patch.records, which
// reserve_registry_patches() moves into a block for a patch without a span, so the copy has to be
// taken first.
std::vector<OwnerRecord> patched_copy(const DocumentLedger& ledger, const std::vector<RegistryPatch>& patches) {
  const OwnerRegistry& registry = ledger.owner_registry;
  std::vector<OwnerRecord> out;
  registry.work += registry.size();
  out.reserve(registry.size());
  auto append_part = [&](const RegistryPart& part) {
    // The first patch that names the part is used, and a second one for the same part would be
    // ignored.
    for (const RegistryPatch& patch : patches) {
      if (patch.part != part) continue;
      if (!patch.span) {
        for (const OwnerRecord& record : patch.records) out.push_back(copy_owner_record(record));
        return;
      }
      const std::span<const OwnerRecord> held = registry.part_records(part);
      for (const OwnerRecord& record : held.first(patch.span->first)) out.push_back(copy_owner_record(record));
      for (const OwnerRecord& record : patch.records) out.push_back(copy_owner_record(record));
      for (const OwnerRecord& record : held.subspan(patch.span->first + patch.span->count)) {
        out.push_back(copy_owner_record(record));
      }
      return;
    }
    for (const OwnerRecord& record : registry.part_records(part)) out.push_back(copy_owner_record(record));
  };
  for (size_t s = 0; s < registry.slide_count(); ++s) append_part({RegistryPart::Kind::kSlide, s});
  // Layout records are not a part, so no patch can change them and they are copied as they stand.
  for (const OwnerRecord& record : registry.layout_records()) out.push_back(copy_owner_record(record));
  for (size_t l = 0; l < registry.layout_count(); ++l) append_part({RegistryPart::Kind::kLayout, l});
  append_part({RegistryPart::Kind::kMasters, 0});
  return out;
}

// Does the allocating work of an edit before the registry's contents change: spans get their room
// and key lists, whole parts their new blocks. On false the registry still holds the records it
// had, but patches may have been moved from, so the same list is not to be tried again.
bool reserve_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch>& patches) {
  try {
    size_t added = 0;
    for (RegistryPatch& patch : patches) {
      if (patch.span) {
        ledger.owner_registry.prepare_span(patch.part, *patch.span, patch.records, patch.span_paths,
                                           patch.span_unique);
        added += patch.records.size();
        continue;
      }
      if (!patch.chunk) {
        const RegistryChunk::Kind kind = patch.part.kind == RegistryPart::Kind::kSlide    ? RegistryChunk::Kind::kSlide
                                         : patch.part.kind == RegistryPart::Kind::kLayout ? RegistryChunk::Kind::kLayoutShapes
                                                                                          : RegistryChunk::Kind::kMasters;
        ledger.owner_registry.work += patch.records.size();
        patch.chunk = make_registry_chunk(kind, std::move(patch.records), patch.part.index);
      }
      added += patch.chunk->records.size();
    }
    // `added` counts surviving owners as if they were new, so the room asked for is at least what
    // the install step needs.
    ledger.owner_registry.reserve_owners(added);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Needs patches for which reserve_registry_patches() returned true; the blocks, key lists and
// spare room made there are used up here.
void install_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch> patches) {
  for (RegistryPatch& patch : patches) {
    if (patch.span) {
      ledger.owner_registry.replace_span(patch.part, *patch.span, std::move(patch.records), std::move(patch.span_paths),
                                         patch.span_unique);
    } else {
      ledger.owner_registry.replace(patch.part, std::move(patch.chunk));
    }
  }
}

std::optional<SlideListSplice> SlideListSplice::insert(size_t old_count, size_t index, size_t count) {
  // An index equal to old_count is allowed and appends. The second test subtracts instead of
  // adding, so that it cannot wrap itself, and it ensures that the sum formed in new_count() does
  // not wrap either.
  if (index > old_count || count > std::numeric_limits<size_t>::max() - old_count) return std::nullopt;
  SlideListSplice splice;
  splice.kind = Kind::kInsert;
  splice.old_count = old_count;
  splice.index = index;
  splice.count = count;
  return splice;
}

std::optional<SlideListSplice> SlideListSplice::remove(size_t old_count, size_t index) {
  if (index >= old_count) return std::nullopt;
  SlideListSplice splice;
  splice.kind = Kind::kRemove;
  splice.old_count = old_count;
  splice.index = index;
  return splice;
}

// `to` is the place the slide has afterwards, not a gap between slides: in a list of four, moving
// 1 to 3 puts it last.
std::optional<SlideListSplice> SlideListSplice::move(size_t old_count, size_t from, size_t to) {
  if (from >= old_count || to >= old_count) return std::nullopt;
  SlideListSplice splice;
  splice.kind = Kind::kMove;
  splice.old_count = old_count;
  splice.index = from;
  splice.to = to;
  return splice;
}

size_t SlideListSplice::new_count() const {
  switch (kind) {
    case Kind::kInsert: return old_count + count;
    case Kind::kRemove: return old_count - 1;
    case Kind::kMove: break;
  }
  return old_count;
}

// Maps a place of the new list to the slide's old place, or to nothing for an inserted slide.
// Inserting two at 1 leaves places 1 and 2 without a source, and place 3 comes from 1. After
// removing 1, place 1 comes from 2. The place must be below new_count().
std::optional<size_t> SlideListSplice::source(size_t place) const {
  if (place < changed_places().first) return place;
  switch (kind) {
    case Kind::kInsert:
      if (place < index + count) return std::nullopt;
      return place - count;
    case Kind::kRemove: return place + 1;
    case Kind::kMove:
      if (place == to) return index;
      // Moving 1 to 3 makes places 1, 2 and 3 come from 2, 3 and 1. Moving 3 to 1 makes them come
      // from 3, 1 and 2 through the line below. Places beyond the range keep their slide.
      if (index < to) return place < to ? place + 1 : place;
      return place <= index ? place - 1 : place;
  }
  return place;
}

// A half-open range of new places whose block may differ from before. An insert or a removal
// affects everything from the index on, a move only the stretch between its ends: 1 to 3 gives {1,
// 4}. Removing the last slide gives an empty range.
std::pair<size_t, size_t> SlideListSplice::changed_places() const {
  switch (kind) {
    case Kind::kInsert:
    case Kind::kRemove: return {index, new_count()};
    case Kind::kMove: return {std::min(index, to), std::max(index, to) + 1};
  }
  return {0, 0};
}

// Whether at least one old slide is in the new list. Inserting two slides into an empty list
// carries none, as 2 is not greater than 2, and neither does removing the only slide.
bool SlideListSplice::carries_any() const { return new_count() > (kind == Kind::kInsert ? count : 0); }

// Checks the splice against the registry and does its allocating work. False stands both for a
// splice that does not fit and for exhausted memory; in either case the slide list keeps its
// blocks and their order.
bool reserve_slide_list_splice(DocumentLedger& ledger, SlideListSplice& splice) {
  OwnerRegistry& registry = ledger.owner_registry;
  if (!registry.ordered() || registry.slide_count() != splice.old_count) return false;
  const size_t inserting = splice.kind == SlideListSplice::Kind::kInsert ? splice.count : 0;
  if (splice.sizes.size() != inserting) return false;
  // sizes[k] says how many of the records, taken front to back, belong to the k-th inserted slide.
  // The sum has to match, or the split below would run past the end or leave records over.
  size_t listed = 0;
  for (size_t size : splice.sizes) listed += size;
  if (listed != splice.records.size()) return false;
  try {
    // The inserted slides' blocks, each at its place in the new list.
    splice.inserted.clear();
    splice.inserted.reserve(inserting);
    size_t next = 0;
    for (size_t k = 0; k < inserting; ++k) {
      const size_t size = splice.sizes[k];
      std::vector<OwnerRecord> records;
      records.reserve(size);
      for (size_t r = 0; r < size; ++r) records.push_back(std::move(splice.records[next++]));
      registry.work += size;
      // make_registry_chunk() marks the block as settled at this place, so the inserted records
      // must already carry splice.index + k in their paths.
      splice.inserted.push_back(make_registry_chunk(RegistryChunk::Kind::kSlide, std::move(records), splice.index + k));
    }
    // slide_list_spliced_copy() reads these records for an insert, so a copy that is wanted has to
    // be taken before this function runs.
    splice.records.clear();
    registry.reserve_slides(inserting);
    registry.reserve_owners(listed);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Needs a splice that reserve_slide_list_splice() accepted, with no change to the slide list since
// then.
void splice_slide_list(DocumentLedger& ledger, SlideListSplice splice) {
  std::vector<ChunkPtr> inserted = std::move(splice.inserted);
  ledger.owner_registry.splice_slides(splice, std::move(inserted));
}

// Gives the flat record list as it will be after the splice, while the registry still has its old
// slide order. Inserted slides are taken from splice.records, the carried ones from the blocks
// they stand in now.
std::vector<OwnerRecord> slide_list_spliced_copy(const DocumentLedger& ledger, const SlideListSplice& splice) {
  const OwnerRegistry& registry = ledger.owner_registry;
  std::vector<OwnerRecord> out;
  registry.work += registry.size();
  out.reserve(registry.size() + splice.records.size());
  size_t next = 0, inserted = 0;
  for (size_t j = 0; j < splice.new_count(); ++j) {
    if (const std::optional<size_t> source = splice.source(j)) {
      for (const OwnerRecord& record : registry.part_records({RegistryPart::Kind::kSlide, *source})) {
        out.push_back(copy_owner_record(record));
        // The block was read at its old place, so the copy is given the new one here. The
        // registry's own records learn it only after the splice.
        out.back().entry.path.set_value(0, j);
      }
    } else {
      // Inserted slides are met in list order, so sizes and records are both used up from front to
      // back.
      const size_t size = splice.sizes[inserted++];
      for (size_t k = 0; k < size; ++k) out.push_back(copy_owner_record(splice.records[next++]));
    }
  }
  for (const OwnerRecord& record : registry.layout_records()) out.push_back(copy_owner_record(record));
  for (size_t l = 0; l < registry.layout_count(); ++l) {
    for (const OwnerRecord& record : registry.part_records({RegistryPart::Kind::kLayout, l})) {
      out.push_back(copy_owner_record(record));
    }
  }
  for (const OwnerRecord& record : registry.part_records({RegistryPart::Kind::kMasters, 0})) {
    out.push_back(copy_owner_record(record));
  }
  return out;
}

// Compares kind and value of each leading segment. A path begins with itself, and with the empty
// path.
bool path_begins_with(const OwnerPath& path, const OwnerPath& prefix) {
  auto whole = path.segments();
  auto head = prefix.segments();
  if (head.size() > whole.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (!(whole[i] == head[i])) return false;
  }
  return true;
}

// ------------------------------------------------------------------ trees

core::Result<std::shared_ptr<const pml::GroupShape>> part_shape_tree(
    const core::Presentation& model, core::PartOwnerType type, uint64_t index) {
  return core::read_owner_shape_tree(model, core::PartOwnerKind{type, index});
}

// -------------------------------------------------------------- inventory

namespace {

// Paths are built by extending a parent; a failed extension is the named
// allocation failure.
PyResult<OwnerPath> extended(const OwnerPath& path, std::initializer_list<PathSegment> tail,
                             const char* failure) {
  auto copy = path.try_clone();
  if (!copy) return std::unexpected(PyError::builtin(PyExc_MemoryError, failure));
  for (PathSegment segment : tail) {
    if (!copy->try_push(segment)) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, failure));
    }
  }
  return std::move(*copy);
}

// A new entry at a copy of `path`; a failed copy is the named allocation
// failure.
PyResult<InventoryEntry> entry_at(const OwnerPath& path, const char* failure) {
  auto copy = extended(path, {}, failure);
  if (!copy) return std::unexpected(std::move(copy.error()));
  InventoryEntry entry;
  entry.path = std::move(*copy);
  return entry;
}

PathSegment segment(SegmentKind kind, uint64_t value) { return PathSegment{uint64_t(kind), value}; }

// Appends to a list the inventory grows; exhausted memory is the named
// MemoryError instead of an exception.
template <class T>
PyResult<void> append(std::vector<T>& list, T value, const char* failure) {
  try {
    list.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, failure));
  }
  return {};
}

OwnerKind shape_kind(std::optional<uint32_t> id, const PartQualifier& part, ElementKind element) {
  OwnerKind kind;
  kind.tag = OwnerKind::Tag::kShape;
  kind.shape_id = id;
  kind.part = part;
  kind.element_kind = element;
  return kind;
}

// Leaves the paragraph and run numbers as they are by default; the caller sets those that its tag
// needs.
OwnerKind text_kind(OwnerKind::Tag tag, const PartQualifier& part, std::optional<uint32_t> id,
                    const TextSite& site) {
  OwnerKind kind;
  kind.tag = tag;
  kind.shape_id = id;
  kind.part = part;
  kind.site = site;
  return kind;
}

// The root's child `k` of a part's tree, at (root, index), (shape, k).
PyResult<void> root_child_inventory(const pml::GroupShape& tree, size_t k, const PartQualifier& part,
                                    SegmentKind root, uint64_t index, OwnerInventory& out) {
  OwnerPath path;
  // The child's number is the second segment of all the paths below it, which is what
  // child_records() searches by.
  if (!path.try_push(root, index) || !path.try_push(SegmentKind::kShape, k)) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner path allocation failed"));
  }
  return shape_owner_inventory(tree.children[k], part, path, out);
}

PyResult<void> part_shapes(const pml::GroupShape& tree, const PartQualifier& part,
                           SegmentKind root, uint64_t index, OwnerInventory& out) {
  for (size_t k = 0; k < tree.children.size(); ++k) {
    if (auto done = root_child_inventory(tree, k, part, root, index, out); !done) return done;
  }
  return {};
}

// Slide `s` itself.
PyResult<void> slide_entry_inventory(const core::Presentation& model, size_t s, OwnerInventory& out) {
  // The slide's own entry has a path of one segment and comes before its shapes. RegistryPlacer,
  // slide_id() and children_match_registry() depend on that.
  InventoryEntry entry;
  (void)entry.path.try_push(SegmentKind::kSlide, s);  // inline: cannot fail
  entry.kind.tag = OwnerKind::Tag::kSlide;
  entry.kind.slide_id = model.slides[s].slide_id;
  return append(out, std::move(entry), "owner inventory allocation failed");
}

// Slide `s` and its shapes.
PyResult<void> slide_inventory(const core::Presentation& model, size_t s, OwnerInventory& out) {
  const core::SlideEntry& slide = model.slides[s];
  if (auto done = slide_entry_inventory(model, s, out); !done) return done;
  auto tree = part_shape_tree(model, core::PartOwnerType::kSlide, s);
  // A tree that cannot be read fails the listing with a ValueError. `out` then still holds the
  // slide's own entry, so a failed list must not be used.
  if (!tree) return std::unexpected(core_error_as_value_error(std::move(tree.error())));
  // The qualifier carries the slide's id and not its place, so that a move of the slide changes
  // the paths of its shapes but not this part of their kinds.
  PartQualifier part{PartQualifier::Kind::kSlide, slide.slide_id, {}};
  return part_shapes(**tree, part, SegmentKind::kSlide, s, out);
}

// The shapes of layout `l`.
PyResult<void> layout_shapes_inventory(const core::Presentation& model, size_t l,
                                       OwnerInventory& out) {
  auto tree = part_shape_tree(model, core::PartOwnerType::kLayout, l);
  if (!tree) return std::unexpected(core_error_as_value_error(std::move(tree.error())));
  PartQualifier part{PartQualifier::Kind::kLayout, 0, PartName(model.layouts[l].part_name)};
  return part_shapes(**tree, part, SegmentKind::kLayout, l, out);
}

// Every master and its shapes.
PyResult<void> masters_inventory(const core::Presentation& model, OwnerInventory& out) {
  for (size_t m = 0; m < model.masters.size(); ++m) {
    const core::MasterEntry& master = model.masters[m];
    auto part_name = core::master_part_name(model, m);
    // Two failures are told apart: the name could not be read, or the read succeeded and found no
    // part for this master.
    if (!part_name) return std::unexpected(core_error_as_value_error(std::move(part_name.error())));
    if (!*part_name) return std::unexpected(PyError::builtin(PyExc_ValueError, "master owner absent"));
    InventoryEntry entry;
    (void)entry.path.try_push(SegmentKind::kMaster, m);
    entry.kind.tag = OwnerKind::Tag::kMaster;
    const PartName name(**part_name);
    entry.kind.part_name = name;
    if (auto done = append(out, std::move(entry), "master owner allocation failed"); !done) {
      return done;
    }
    // A master that failed to read keeps its entry and lists no shapes.
    if (master.failed()) continue;
    auto tree = part_shape_tree(model, core::PartOwnerType::kMaster, m);
    if (!tree) return std::unexpected(core_error_as_value_error(std::move(tree.error())));
    PartQualifier part{PartQualifier::Kind::kMaster, 0, name};
    if (auto done = part_shapes(**tree, part, SegmentKind::kMaster, m, out); !done) return done;
  }
  return {};
}

// The layouts themselves, one entry each.
PyResult<void> layout_entries(const core::Presentation& model, OwnerInventory& out) {
  for (size_t l = 0; l < model.layouts.size(); ++l) {
    // The path stays empty and the index carries the layout's place. That form is how
    // RegistryPlacer and layout() recognise a layout record.
    InventoryEntry entry;
    entry.index = l;
    entry.kind.tag = OwnerKind::Tag::kLayout;
    entry.kind.part_name = PartName(model.layouts[l].part_name);
    if (auto done = append(out, std::move(entry), "owner inventory allocation failed"); !done) {
      return done;
    }
  }
  return {};
}

// Hands `each` the listing of every part of `model` in inventory order (a
// callable appending that part's entries to the inventory it is given):
// each slide with its shapes, the layouts, each layout's shapes, then the
// masters with theirs.
template <class Each>
PyResult<void> for_each_inventory_part(const core::Presentation& model, Each&& each) {
  // The order of the parts is the one RegistryPlacer accepts; changing it here would send each
  // registry with those parts into the unordered form.
  for (size_t s = 0; s < model.slides.size(); ++s) {
    // The callable refers to the loop variable, so `each` has to run it before it returns and must
    // not keep it.
    auto done = each([&](OwnerInventory& out) { return slide_inventory(model, s, out); });
    if (!done) return done;
  }
  if (auto done = each([&](OwnerInventory& out) { return layout_entries(model, out); }); !done) {
    return done;
  }
  for (size_t l = 0; l < model.layouts.size(); ++l) {
    auto done = each([&](OwnerInventory& out) { return layout_shapes_inventory(model, l, out); });
    if (!done) return done;
  }
  return each([&](OwnerInventory& out) { return masters_inventory(model, out); });
}

PyResult<void> inventory_of(const core::Presentation& model, OwnerInventory& out) {
  return for_each_inventory_part(model, [&](auto list) { return list(out); });
}

bool same_entry(const InventoryEntry& a, const InventoryEntry& b) {
  // has_grid is compared as well, because a record that gains or loses a table needs a different
  // set of scopes.
  return a.path == b.path && a.index == b.index && a.kind == b.kind && a.has_grid == b.has_grid;
}

// Whether a freshly listed part is the registry's records of it entry for
// entry.
bool same_slice(std::span<const OwnerRecord> records, const OwnerInventory& slice) {
  if (records.size() != slice.size()) return false;
  for (size_t i = 0; i < slice.size(); ++i) {
    if (!same_entry(records[i].entry, slice[i])) return false;
  }
  return true;
}

bool same_master(const core::MasterEntry& a, const core::MasterEntry& b) {
  if (a.part_name != b.part_name || a.failed() != b.failed()) return false;
  // Two masters that both failed are the same when what they stored about the failure is equal;
  // there is no model to compare.
  if (a.failed()) return std::get<1>(a.master) == std::get<1>(b.master);
  return std::get<0>(a.master).model == std::get<0>(b.master).model;
}

}  // namespace

// Null unless the element is a graphic frame whose payload is a table and is present. The pointer
// borrows from the element and is good only as long as that lives.
const dml::TableModel* frame_table(const pml::ShapeElement& element) {
  const pml::GraphicFrameShape* frame = element.frame();
  if (frame == nullptr) return nullptr;
  const auto& payload = frame->graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  return &**payload.table;
}

// Lists the parts whose model differs between two versions. It gives nothing when the versions
// cannot be matched place by place: other counts, a changed slide id or layout name, or a registry
// that repeats a destination. That differs from an empty list, which says that no part changed.
std::optional<std::vector<RegistryPart>> changed_registry_parts(const DocumentLedger& ledger,
                                                                const core::Presentation& current,
                                                                const core::Presentation& edited) {
  const OwnerRegistry& registry = ledger.owner_registry;
  if (!registry.unique() || current.slides.size() != edited.slides.size() ||
      current.layouts.size() != edited.layouts.size() || current.masters.size() != edited.masters.size() ||
      registry.slide_count() != edited.slides.size() || registry.layout_count() != edited.layouts.size()) {
    return std::nullopt;
  }
  std::vector<RegistryPart> changed;
  for (size_t s = 0; s < edited.slides.size(); ++s) {
    // Entries the two lists share, a block at a time or one by one, are
    // unchanged. Passing them by identity leaves them unread: right after
    // an open, reading every slide's entry costs a cache miss per slide, on
    // every edit.
    if (size_t same = current.slides->same_entries_from(s, *edited.slides)) {
      // One less than the run, because the loop adds it back: a shared run of 64 entries from 0
      // sets s to 63, and 64 is looked at next.
      s += same - 1;
      continue;
    }
    ++ledger.slide_entries_compared;
    const core::SlideEntry& before = current.slides[s];
    const core::SlideEntry& after = edited.slides[s];
    if (before.slide_id != after.slide_id) return std::nullopt;
    if (before.slide.model == after.slide.model) continue;
    changed.push_back(RegistryPart{RegistryPart::Kind::kSlide, s});
  }
  for (size_t l = 0; l < edited.layouts.size(); ++l) {
    const core::LayoutEntry& before = current.layouts[l];
    const core::LayoutEntry& after = edited.layouts[l];
    if (before.part_name != after.part_name) return std::nullopt;
    if (before.layout.model == after.layout.model) continue;
    changed.push_back(RegistryPart{RegistryPart::Kind::kLayout, l});
  }
  // The names of the masters are read through the presentation part, so a new model there counts
  // as a change even when the masters themselves are the same.
  bool masters_same = current.presentation_part.model == edited.presentation_part.model &&
                      current.main_part_name == edited.main_part_name;
  for (size_t m = 0; masters_same && m < edited.masters.size(); ++m) {
    masters_same = same_master(current.masters[m], edited.masters[m]);
  }
  if (!masters_same) changed.push_back(RegistryPart{RegistryPart::Kind::kMasters, 0});
  return changed;
}

// The first segment that names a slide, layout or master decides. A part that the registry does
// not have gives nothing, as does a path without such a segment.
std::optional<RegistryPart> registry_part_of(const DocumentLedger& ledger, const OwnerPath& path) {
  const OwnerRegistry& registry = ledger.owner_registry;
  if (!registry.ordered()) return std::nullopt;
  for (const PathSegment& segment : path.segments()) {
    if (std::optional<RegistryPart> part = registry_part_named_by(segment)) {
      return registry.has_part(*part) ? part : std::nullopt;
    }
  }
  return std::nullopt;
}

// Does not check the number against a registry; registry_part_of() does. Whatever its value, a
// master segment gives the one masters part.
std::optional<RegistryPart> registry_part_named_by(const PathSegment& segment) {
  if (is_kind(segment, SegmentKind::kSlide)) return RegistryPart{RegistryPart::Kind::kSlide, size_t(segment.value)};
  if (is_kind(segment, SegmentKind::kLayout)) return RegistryPart{RegistryPart::Kind::kLayout, size_t(segment.value)};
  if (is_kind(segment, SegmentKind::kMaster)) return RegistryPart{RegistryPart::Kind::kMasters, 0};
  return std::nullopt;
}

// Appends to `out` without clearing it, so a caller that reuses the list clears it first. After an
// error the list may hold some of the part's entries.
PyResult<void> part_owner_inventory(const core::Presentation& model, const RegistryPart& part,
                                    OwnerInventory& out) {
  try {
    switch (part.kind) {
      case RegistryPart::Kind::kSlide: return slide_inventory(model, part.index, out);
      case RegistryPart::Kind::kLayout: return layout_shapes_inventory(model, part.index, out);
      case RegistryPart::Kind::kMasters: return masters_inventory(model, out);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed"));
  }
  return {};
}

namespace {

// The records of the root's child `k` among `records`, the entries of a
// part's shapes in inventory order: every path goes on with (shape, k).
std::span<const OwnerRecord> child_records(std::span<const OwnerRecord> records, uint64_t k) {
  // Both searches are binary and need the records ordered by their second segment, as a
  // depth-first listing leaves them. For k = 2 the range starts at the first record with value 2
  // or more and ends before the first with 3 or more. Shapes nested in a group keep the group's
  // number there, so they fall into its range.
  auto below = [](uint64_t place) {
    return [place](const OwnerRecord& record) {
      auto segments = record.entry.path.segments();
      return segments.size() < 2 || segments[1].value < place;
    };
  };
  auto first = std::partition_point(records.begin(), records.end(), below(k));
  auto end = std::partition_point(first, records.end(), below(k + 1));
  return {first, end};
}

// Whether two versions of a table frame list the same owners: the same
// shape id, grid, rows and cells, and every cell's text body the very
// record it was, or absent in both. A cell fill or a table flag set anew
// then lists none of the table's owners again.
bool same_table_owners(const pml::ShapeElement& before, const pml::ShapeElement& after) {
  const dml::TableModel* a = frame_table(before);
  const dml::TableModel* b = frame_table(after);
  // False when either side is no table. That says nothing about the owners, only that this child
  // has to be listed and compared.
  if (a == nullptr || b == nullptr || before.kind() != after.kind() ||
      pml::parse_shape_id_attribute(before) != pml::parse_shape_id_attribute(after) ||
      a->grid.columns.size() != b->grid.columns.size() || a->rows.size() != b->rows.size()) {
    return false;
  }
  for (size_t r = 0; r < a->rows.size(); ++r) {
    const auto& x = a->rows[r].cells;
    const auto& y = b->rows[r].cells;
    if (x.size() != y.size()) return false;
    for (size_t c = 0; c < x.size(); ++c) {
      if (x[c].text_body.has_value() != y[c].text_body.has_value()) return false;
      if (x[c].text_body && !x[c].text_body->same_record(*y[c].text_body)) return false;
    }
  }
  return true;
}

// Whether the registry's records of a slide or layout are the inventory of
// its edited tree, listing again only the root's children whose records the
// edit does not share with the current tree: a shared record cannot change,
// so a child that shares it lists as the registry was listed from it. An
// edit of one shape of a large slide then lists that shape alone. Nothing
// when the trees cannot be matched child for child.
std::optional<bool> children_match_registry(const DocumentLedger& ledger, const core::Presentation& current,
                                            const core::Presentation& edited, const RegistryPart& part,
                                            OwnerInventory& slice) {
  // The masters share one block but have a tree each, so there is no single pair of trees to
  // match.
  if (part.kind == RegistryPart::Kind::kMasters) return std::nullopt;
  const bool slide = part.kind == RegistryPart::Kind::kSlide;
  const core::PartOwnerKind owner{slide ? core::PartOwnerType::kSlide : core::PartOwnerType::kLayout,
                                  part.index};
  auto held = core::owner_slide_data(current, owner);
  if (!held) return std::nullopt;
  std::shared_ptr<const pml::GroupShape> before = (*held)->shape_tree.held_tree();
  if (!before) return std::nullopt;
  auto after = part_shape_tree(edited, owner.type, owner.index);
  // Children are matched by position. With a different count the attempt ends without an answer,
  // and the caller lists the whole part.
  if (!after || (*after)->children.size() != before->children.size()) return std::nullopt;

  std::span<const OwnerRecord> records = ledger.owner_registry.part_records(part);
  PartQualifier qualifier{PartQualifier::Kind::kLayout, 0, {}};
  const SegmentKind root = slide ? SegmentKind::kSlide : SegmentKind::kLayout;
  if (slide) {
    const core::SlideEntry& entry = edited.slides[part.index];
    slice.clear();
    // The slide's own record is compared before its shapes. A listing that fails or a block
    // without records is answered with false, so the caller does not list the part a second time.
    if (!slide_entry_inventory(edited, part.index, slice) || records.empty() ||
        !same_entry(records.front().entry, slice.front())) {
      return false;
    }
    // From here on the records are those of the shapes alone, the form a layout's part has from
    // the start.
    records = records.subspan(1);
    qualifier = PartQualifier{PartQualifier::Kind::kSlide, entry.slide_id, {}};
  } else {
    if (edited.layouts[part.index].part_name != current.layouts[part.index].part_name) return std::nullopt;
    qualifier.part_name = PartName(edited.layouts[part.index].part_name);
  }
  for (size_t k = 0; k < before->children.size(); ++k) {
    const void* shared = before->children[k].shared_record();
    // Two null records would compare equal without proving that anything is shared, so a child
    // without a record goes on to the tests below.
    if (shared != nullptr && shared == (*after)->children[k].shared_record()) continue;
    if (same_table_owners(before->children[k], (*after)->children[k])) continue;
    slice.clear();
    if (!root_child_inventory(**after, k, qualifier, root, part.index, slice)) return false;
    ledger.inventory_entries_listed += slice.size();
    if (!same_slice(child_records(records, k), slice)) return false;
  }
  return true;
}

}  // namespace

// Tells whether an edit leaves the owners as the registry has them. False also covers what could
// not be settled: versions that cannot be matched, a part that fails to read, or exhausted memory.
// True is thus a firm answer, while false need not mean that an owner changed.
bool inventory_matches_registry(const DocumentLedger& ledger, const core::Presentation& current,
                                const core::Presentation& edited) {
  try {
    auto changed = changed_registry_parts(ledger, current, edited);
    if (!changed) return false;
    OwnerInventory slice;
    for (const RegistryPart& part : *changed) {
      if (std::optional<bool> matches = children_match_registry(ledger, current, edited, part, slice)) {
        if (!*matches) return false;
        continue;
      }
      slice.clear();
      if (!part_owner_inventory(edited, part, slice)) return false;
      ledger.inventory_entries_listed += slice.size();
      if (!same_slice(ledger.owner_registry.part_records(part), slice)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Lists the whole model afresh and uses nothing from a registry; carry_owner_inventory() falls
// back on it when its registry does not fit.
PyResult<OwnerInventory> take_owner_inventory(const core::Presentation& model) {
  OwnerInventory out;
  try {
    if (auto done = inventory_of(model, out); !done) return std::unexpected(std::move(done.error()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed"));
  }
  return out;
}

namespace {

// A copy of a listed entry whose leading segment (a slide's place) is given
// `head`; throws std::bad_alloc as the listing's own appends do.
InventoryEntry moved_entry(const InventoryEntry& entry, std::optional<uint64_t> head) {
  InventoryEntry copy;
  auto segments = entry.path.segments();
  for (size_t i = 0; i < segments.size(); ++i) {
    PathSegment segment = segments[i];
    if (i == 0 && head) segment.value = *head;
    if (!copy.path.try_push(segment)) throw std::bad_alloc();
  }
  copy.index = entry.index;
  copy.kind = entry.kind;
  copy.has_grid = entry.has_grid;
  return copy;
}

// A slide's head is its place in the edited list. Layouts and masters are carried without one,
// because they are reused only at the place they already had.
void carry_range(std::span<const OwnerRecord> records, std::optional<uint64_t> head, OwnerInventory& out) {
  for (const OwnerRecord& record : records) out.push_back(moved_entry(record.entry, head));
}

}  // namespace

// Lists the owners of `edited` in the usual order, but copies the registry's entries for a part
// whose model is the one in `current`. The registry must describe `current`, since its records are
// taken without being compared. `carried` becomes true for a slide that was reused, not for a
// layout or the masters.
PyResult<OwnerInventory> carry_owner_inventory(const DocumentLedger& ledger,
                                               const core::Presentation& current,
                                               const core::Presentation& edited, bool& carried) {
  carried = false;
  const OwnerRegistry& registry = ledger.owner_registry;
  if (!registry.ordered() || registry.slide_count() != current.slides.size() ||
      registry.layout_count() != current.layouts.size()) {
    return take_owner_inventory(edited);
  }
  OwnerInventory out;
  try {
    out.reserve(registry.size());
    // Slides are found by id: a slide list edit moves them.
    std::unordered_map<uint32_t, size_t> by_id;
    by_id.reserve(current.slides.size());
    // Should an id occur twice, its first place stays; the model test below still decides whether
    // the records there may be used.
    for (size_t s = 0; s < current.slides.size(); ++s) by_id.emplace(current.slides[s].slide_id, s);
    for (size_t s = 0; s < edited.slides.size(); ++s) {
      const core::SlideEntry& slide = edited.slides[s];
      auto found = by_id.find(slide.slide_id);
      if (found != by_id.end() && current.slides[found->second].slide_id == slide.slide_id &&
          current.slides[found->second].slide.model == slide.slide.model) {
        // found->second is the old place and s the new one: a slide that went from 5 to 2 has its
        // records read from block 5 and listed with 2 as their first segment.
        carry_range(registry.part_records({RegistryPart::Kind::kSlide, found->second}), s, out);
        carried = true;
        continue;
      }
      if (auto done = slide_inventory(edited, s, out); !done) return std::unexpected(std::move(done.error()));
    }
    // These entries need no shape tree, only the part names, so they are made anew and not
    // carried.
    if (auto done = layout_entries(edited, out); !done) return std::unexpected(std::move(done.error()));
    for (size_t l = 0; l < edited.layouts.size(); ++l) {
      // Layouts are matched by place, unlike slides: one that moved is listed again.
      if (l < current.layouts.size() && current.layouts[l].part_name == edited.layouts[l].part_name &&
          current.layouts[l].layout.model == edited.layouts[l].layout.model) {
        carry_range(registry.part_records({RegistryPart::Kind::kLayout, l}), std::nullopt, out);
        continue;
      }
      if (auto done = layout_shapes_inventory(edited, l, out); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    bool masters_same = current.presentation_part.model == edited.presentation_part.model &&
                        current.main_part_name == edited.main_part_name &&
                        current.masters.size() == edited.masters.size();
    for (size_t m = 0; masters_same && m < edited.masters.size(); ++m) {
      masters_same = same_master(current.masters[m], edited.masters[m]);
    }
    if (masters_same) {
      carry_range(registry.part_records({RegistryPart::Kind::kMasters, 0}), std::nullopt, out);
    } else if (auto done = masters_inventory(edited, out); !done) {
      return std::unexpected(std::move(done.error()));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed"));
  }
  return out;
}

// Recursion follows group nesting, which the shape-tree reader bounds.
PyResult<void> shape_owner_inventory(const pml::ShapeElement& element, const PartQualifier& part,
                                     const OwnerPath& path, OwnerInventory& out) {
  // Appends the shape and then what it contains, depth first: the cells of a table with their
  // text, the children of a group, or the text body of a plain shape. On an error the entries made
  // so far stay in `out`.
  std::optional<uint32_t> id = pml::parse_shape_id_attribute(element);
  const dml::TableModel* table = frame_table(element);
  {
    auto entry = entry_at(path, "owner path allocation failed");
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->kind = shape_kind(id, part, ElementKind(element.kind()));
    // init_owner_registry() gives a grid scope to the records marked here.
    entry->has_grid = table != nullptr;
    if (auto done = append(out, std::move(*entry), "owner inventory allocation failed"); !done) {
      return done;
    }
  }
  if (table != nullptr) {
    const uint64_t columns = table->grid.columns.size();
    for (size_t r = 0; r < table->rows.size(); ++r) {
      const auto& cells = table->rows[r].cells;
      // Both bounds are needed, because a row need not have as many cells as the grid has columns.
      // With three columns, a row of four lists cells 0 to 2 and a row of two lists 0 and 1.
      for (uint64_t c = 0; c < columns && c < cells.size(); ++c) {
        auto cell_path =
            extended(path, {segment(SegmentKind::kRow, r), segment(SegmentKind::kColumn, c)},
                     "cell owner path allocation failed");
        if (!cell_path) return std::unexpected(std::move(cell_path.error()));
        auto entry = entry_at(*cell_path, "cell owner path allocation failed");
        if (!entry) return std::unexpected(std::move(entry.error()));
        entry->kind.tag = OwnerKind::Tag::kCell;
        entry->kind.shape_id = id;
        entry->kind.part = part;
        entry->kind.row = r;
        entry->kind.column = c;
        if (auto done = append(out, std::move(*entry), "cell inventory allocation failed"); !done) {
          return done;
        }
        if (cells[c].text_body) {
          // The site goes into the kind of each text owner below this cell, and cell_address()
          // reads the row and column back from it.
          TextSite site{true, r, c};
          if (auto done = text_owner_inventory(cells[c].text_body->body().paragraphs, part, id,
                                               site, *cell_path, out);
              !done) {
            return done;
          }
        }
      }
    }
    return {};
  }
  if (const pml::GroupShape* group = element.group()) {
    for (size_t k = 0; k < group->children.size(); ++k) {
      // A child's path goes on from the group's: child 1 of the group at shape 2 on slide 0 is
      // listed at slide 0, shape 2, shape 1.
      auto child = extended(path, {segment(SegmentKind::kShape, k)}, "owner path allocation failed");
      if (!child) return std::unexpected(std::move(child.error()));
      if (auto done = shape_owner_inventory(group->children[k], part, *child, out); !done) {
        return done;
      }
    }
    return {};
  }
  if (const pml::SpShape* sp = element.sp(); sp != nullptr && sp->text_body) {
    // The body is listed at the shape's own path. Lookups tell the two apart by the text_body
    // flag, and destination keys by the tag.
    return text_owner_inventory((*sp->text_body)->paragraphs, part, id, TextSite{}, path, out);
  }
  return {};
}

// Appends the body, then each paragraph followed at once by its runs. `path` belongs to the shape
// or cell that holds the text, and paragraph paths extend it directly, with no segment for the
// body.
PyResult<void> text_owner_inventory(const std::vector<dml::TextParagraph>& paragraphs,
                                    const PartQualifier& part, std::optional<uint32_t> shape_id,
                                    const TextSite& site, const OwnerPath& path,
                                    OwnerInventory& out) {
  {
    auto entry = entry_at(path, "text body owner allocation failed");
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->kind = text_kind(OwnerKind::Tag::kTextBody, part, shape_id, site);
    if (auto done = append(out, std::move(*entry), "text body owner allocation failed"); !done) {
      return done;
    }
  }
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    auto paragraph_path = extended(path, {segment(SegmentKind::kParagraph, p)},
                                   "paragraph owner path allocation failed");
    if (!paragraph_path) return std::unexpected(std::move(paragraph_path.error()));
    auto entry = entry_at(*paragraph_path, "paragraph owner path allocation failed");
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->kind = text_kind(OwnerKind::Tag::kParagraph, part, shape_id, site);
    entry->kind.paragraph = p;
    if (auto done = append(out, std::move(*entry), "paragraph owner allocation failed"); !done) {
      return done;
    }
    // Counts text runs alone, so it can lag behind the position in run_elements: for a run, a
    // break and a run, the two runs get 0 and 1.
    uint64_t run = 0;
    for (const dml::TextRunElement& item : paragraphs[p].run_elements) {
      if (!std::holds_alternative<dml::TextRun>(item)) continue;  // breaks and fields
      auto run_path = extended(*paragraph_path, {segment(SegmentKind::kRun, run)},
                               "run owner path allocation failed");
      if (!run_path) return std::unexpected(std::move(run_path.error()));
      InventoryEntry run_entry;
      run_entry.path = std::move(*run_path);
      run_entry.kind = text_kind(OwnerKind::Tag::kRun, part, shape_id, site);
      run_entry.kind.paragraph = p;
      run_entry.kind.run = run;
      if (auto done = append(out, std::move(run_entry), "run owner allocation failed"); !done) {
        return done;
      }
      ++run;
    }
  }
  return {};
}

// ---------------------------------------------------------- initial ledger

// The registry is filled one part at a time, so that the whole inventory is
// never held beside it (the two were most of what opening added); a first
// listing only counts the owners, to give the registry its room.
PyResult<DocumentLedger> init_owner_registry(const core::Presentation& model) {
  const auto inventory_failed = [] {
    return PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed");
  };
  OwnerInventory part;
  size_t owners = 0;
  // The block of each owner, placed as the registry splits them: in an
  // inventory's order the records go to their blocks as they are made, and
  // no list of all of them is held beside the blocks.
  RegistryPlacer placer;
  RegistryBlockSizes sizes;
  bool ordered = true;
  try {
    auto counted = for_each_inventory_part(model, [&](auto list) -> PyResult<void> {
      part.clear();
      if (auto done = list(part); !done) return done;
      owners += part.size();
      for (const InventoryEntry& entry : part) {
        // A placer that has refused an entry is not asked again, but the outer count goes on,
        // since the unordered form reserves its list from the total.
        if (!ordered) break;
        if (auto place = placer.place(entry)) {
          sizes.add(*place);
        } else {
          ordered = false;
        }
      }
      return {};
    });
    if (!counted) return std::unexpected(std::move(counted.error()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(inventory_failed());
  }

  DocumentLedger ledger;
  ledger.document = DocumentToken::try_make();
  if (!ledger.document) return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
  // Id 0 belongs to this scope alone; the ids handed out below start at 1.
  ledger.generation_scope = make_scope(ledger.document, 0, ScopeKind::kDocument);
  if (!ledger.generation_scope) {
    return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
  }
  if (ledger.generation_scope.use_count() != 1) {
    return std::unexpected(transaction_error(TransactionError::kInventoryInitialized));
  }
  // Scope ids count from 1 in registry order: the three inventories, then
  // each owner's own, text and XML-child scopes (and a table's grid).
  uint64_t next_id = 1;
  const auto scope = [&](ScopeKind kind) { return make_scope(ledger.document, next_id++, kind); };
  ledger.slide_inventory_scope = scope(ScopeKind::kSlideInventory);
  ledger.layout_inventory_scope = scope(ScopeKind::kLayoutInventory);
  ledger.master_inventory_scope = scope(ScopeKind::kMasterInventory);
  if (!ledger.slide_inventory_scope || !ledger.layout_inventory_scope ||
      !ledger.master_inventory_scope) {
    return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
  }

  try {
    std::vector<OwnerRecord> records;
    OwnerRegistry::Blocks blocks;
    if (ordered) {
      blocks = sizes.reserved();
    } else {
      records.reserve(owners);
    }
    // The first placer's counters stand at the end of the inventory, so the second listing needs a
    // fresh one.
    RegistryPlacer again;
    auto filled = for_each_inventory_part(model, [&](auto list) -> PyResult<void> {
      part.clear();
      if (auto done = list(part); !done) return done;
      for (InventoryEntry& entry : part) {
        OwnerRecord record;
        // The order of these calls fixes the ids. With next_id at 4, a table frame gets 4 for its
        // owner scope, 5 for text, 6 for XML children and 7 for the grid, and the next owner
        // starts at 8.
        record.owner_scope = scope(ScopeKind::kOwner);
        record.text_scope = scope(ScopeKind::kText);
        record.xml_child_scope = scope(ScopeKind::kText);
        if (entry.has_grid) record.grid_scope = scope(ScopeKind::kGrid);
        if (!record.owner_scope || !record.text_scope || !record.xml_child_scope ||
            (entry.has_grid && !record.grid_scope)) {
          return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
        }
        if (!ordered) {
          record.entry = std::move(entry);
          records.push_back(std::move(record));
          continue;
        }
        // The model is the one the count listed: each entry has its place.
        auto place = again.place(entry);
        // The blocks were sized from the first listing, so an entry that the second one places
        // differently cannot be filed.
        if (!place) return std::unexpected(PyError::internal("owner inventory changed while it was registered"));
        record.entry = std::move(entry);
        block_of(blocks, *place).push_back(std::move(record));
      }
      return {};
    });
    if (!filled) return std::unexpected(std::move(filled.error()));
    if (ordered) {
      ledger.owner_registry.assign(std::move(blocks));
    } else {
      ledger.owner_registry.assign(std::move(records));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(inventory_failed());
  }
  // next_id is the next free id, so the last one used is one less: three inventories and two
  // owners without a grid take 1 to 9, and the counter is 9.
  ledger.scope_counter = next_id - 1;
  return ledger;
}

// Appends the entries of slide `s` alone and turns exhausted memory into a MemoryError result. `s`
// must be within the model's slides.
PyResult<void> slide_owner_inventory(const core::Presentation& model, size_t s, OwnerInventory& out) {
  try {
    return slide_inventory(model, s, out);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed"));
  }
}

// True when the layouts agree in place, name and model and the masters in model and name, so that
// their records still hold after an edit of the slide list. A name that cannot be read or memory
// that runs out gives false as well.
bool layouts_and_masters_kept(const DocumentLedger& ledger, const core::Presentation& current,
                              const core::Presentation& edited) {
  try {
    const OwnerRegistry& registry = ledger.owner_registry;
    if (!registry.ordered() || registry.layout_count() != current.layouts.size() ||
        edited.layouts.size() != current.layouts.size() || edited.masters.size() != current.masters.size()) {
      return false;
    }
    for (size_t l = 0; l < edited.layouts.size(); ++l) {
      if (current.layouts[l].part_name != edited.layouts[l].part_name ||
          current.layouts[l].layout.model != edited.layouts[l].layout.model) {
        return false;
      }
    }
    for (size_t m = 0; m < edited.masters.size(); ++m) {
      if (!same_master(current.masters[m], edited.masters[m])) return false;
    }
    // A master's part name is read through the presentation part, which a
    // slide list edit changes. A master's owners are told by its place, its
    // part name and its model alone: with the same models, the same names
    // list the same owners, so only the names are read again.
    if (current.presentation_part.model == edited.presentation_part.model &&
        current.main_part_name == edited.main_part_name) {
      return true;
    }
    for (size_t m = 0; m < edited.masters.size(); ++m) {
      auto before = core::master_part_name(current, m);
      auto after = core::master_part_name(edited, m);
      // A master without a name in the current version counts as changed, even when the edited
      // version has none either.
      if (!before || !after || !*before || *before != *after) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Lists the slide at `place` of the edited model and compares it with the registry's block at
// `slide`, leaving the place itself out. An invalid place, a failed listing and exhausted memory
// all give false.
bool slide_owners_kept(const DocumentLedger& ledger, size_t slide, const core::Presentation& edited,
                       size_t place) {
  try {
    const OwnerRegistry& registry = ledger.owner_registry;
    if (!registry.ordered() || slide >= registry.slide_count() || place >= edited.slides.size()) return false;
    OwnerInventory listed;
    if (!slide_inventory(edited, place, listed)) return false;
    std::span<const OwnerRecord> records = registry.part_records({RegistryPart::Kind::kSlide, slide});
    if (records.size() != listed.size()) return false;
    for (size_t k = 0; k < listed.size(); ++k) {
      const InventoryEntry& kept = records[k].entry;
      InventoryEntry& entry = listed[k];
      if (entry.path.empty()) return false;
      // Gives the fresh entry the old slide place, so that a slide that merely moved still
      // compares equal: listed at 2 and kept at 5, its first segment becomes 5 before the test.
      entry.path.set_value(0, kept.path.empty() ? 0 : kept.path.segments()[0].value);
      if (!same_entry(kept, entry)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The scopes are shared and not made anew, so the copy stands for the same owners and a scope that
// is retired shows as retired in both. The path is the one member copied through a fallible call,
// and its failure is thrown.
OwnerRecord copy_owner_record(const OwnerRecord& record) {
  OwnerRecord copy;
  auto path = record.entry.path.try_clone();
  if (!path) throw std::bad_alloc();
  copy.entry.path = std::move(*path);
  copy.entry.index = record.entry.index;
  copy.entry.kind = record.entry.kind;
  copy.entry.has_grid = record.entry.has_grid;
  copy.owner_scope = record.owner_scope;
  copy.text_scope = record.text_scope;
  copy.xml_child_scope = record.xml_child_scope;
  copy.grid_scope = record.grid_scope;
  return copy;
}

}  // namespace quarn::py
