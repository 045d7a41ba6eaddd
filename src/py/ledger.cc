#include "py/ledger.hh"

#include <algorithm>
#include <functional>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/master_lookup.hh"
#include "core/shape_path.hh"
#include "dml/table.hh"
#include "pml/shape_id.hh"
#include "py/core_error.hh"

namespace quarn::py {

PartName::PartName(std::string_view name) : text_(Shared<Text>::try_make(name)) {
  if (!text_) throw std::bad_alloc();
}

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
// A slide's owners (`head` given: the slide's id) get keys with that id in
// the high half: they lie together in a sorted index, and a new slide's
// (the highest id) at its end, so that adding owners to the newest slide
// moves no other entry.
uint64_t keyed_path_hash(const OwnerPath& path, bool text_body, std::optional<uint64_t> head) {
  uint64_t hash = text_body ? 0x9e3779b97f4a7c15ull : 0xcbf29ce484222325ull;
  auto segments = path.segments();
  for (size_t i = 0; i < segments.size(); ++i) {
    const uint64_t value = i == 0 && head ? *head : segments[i].value;
    for (uint64_t word : {segments[i].kind, value}) {
      hash ^= word;
      hash *= 0x100000001b3ull;
    }
  }
  if (head) return (*head << 32) | ((hash ^ (hash >> 32)) & 0xffffffffull);
  return hash;
}

bool slide_headed(const OwnerPath& path) {
  return !path.empty() && is_kind(path.segments()[0], SegmentKind::kSlide);
}

}  // namespace

uint64_t owner_path_key(const OwnerPath& path, bool text_body) {
  return keyed_path_hash(path, text_body, std::nullopt);
}

uint32_t entry_slide_id(const InventoryEntry& entry) {
  if (entry.kind.is(OwnerKind::Tag::kSlide)) return entry.kind.slide_id;
  return entry.kind.part.kind == PartQualifier::Kind::kSlide ? entry.kind.part.slide_id : 0;
}

uint64_t PathIndex::record_key(const InventoryEntry& entry) {
  const bool text_body = entry.kind.is_text_body();
  // Layout and master owners below every slide's.
  if (!slide_headed(entry.path)) return keyed_path_hash(entry.path, text_body, std::nullopt) & 0xffffffffull;
  return keyed_path_hash(entry.path, text_body, entry_slide_id(entry));
}

std::optional<uint64_t> PathIndex::path_key(const OwnerPath& path, bool text_body) const {
  if (!slide_headed(path)) return keyed_path_hash(path, text_body, std::nullopt) & 0xffffffffull;
  const uint64_t place = path.segments()[0].value;
  if (place >= slide_ids.size()) return std::nullopt;
  return keyed_path_hash(path, text_body, slide_ids[place]);
}

const OwnerRecord* find_record_at(const std::vector<OwnerRecord>& registry, const PathIndex* index,
                                  const OwnerPath& path, bool text_body) {
  auto matches = [&](const OwnerRecord& record) {
    return !record.entry.index && record.entry.kind.is_text_body() == text_body &&
           record.entry.path == path;
  };
  if (index == nullptr) {
    for (const OwnerRecord& record : registry) {
      if (matches(record)) return &record;
    }
    return nullptr;
  }
  const std::optional<uint64_t> key = index->path_key(path, text_body);
  if (!key) return nullptr;
  const OwnerRecord* first = nullptr;
  auto [begin, end] = positions_of(index->positions, *key);
  for (auto it = begin; it != end; ++it) {
    const OwnerRecord& record = registry[it->second];
    if (matches(record) && (first == nullptr || &record < first)) first = &record;
  }
  return first;
}

void DocumentLedger::index_owners() {
  work += 2 * owner_registry.size();
  registry_parts.reset();
  owner_positions.clear();
  path_positions.clear();
  paths_indexed = false;
  try {
    // With the registry's room, so that the splices that grow it merge
    // into the lists without moving them.
    owner_positions.reserve(registry_capacity(owner_registry.size()));
    for (size_t i = 0; i < owner_registry.size(); ++i) owner_positions.emplace_back(owner_registry[i].owner_id(), i);
    std::sort(owner_positions.begin(), owner_positions.end());
    // An id met twice is found at its first record.
    owner_positions.erase(std::unique(owner_positions.begin(), owner_positions.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          owner_positions.end());
  } catch (const std::bad_alloc&) {
    owner_positions.clear();  // lookups fall back to a scan
  }
  try {
    // The slide records give each place its id, in order; a registry in
    // another order, or an owner whose slide is not the one at its place,
    // is not indexed (lookups scan).
    for (const OwnerRecord& record : owner_registry) {
      const InventoryEntry& entry = record.entry;
      if (entry.index || !slide_headed(entry.path) || entry.path.size() != 1) continue;
      if (!entry.kind.is(OwnerKind::Tag::kSlide) ||
          entry.path.segments()[0].value != path_positions.slide_ids.size()) {
        path_positions.clear();
        return;
      }
      path_positions.slide_ids.push_back(entry.kind.slide_id);
    }
    path_positions.positions.reserve(registry_capacity(owner_registry.size()));
    for (size_t i = 0; i < owner_registry.size(); ++i) {
      const InventoryEntry& entry = owner_registry[i].entry;
      if (entry.index) continue;
      if (slide_headed(entry.path)) {
        const uint64_t place = entry.path.segments()[0].value;
        if (place >= path_positions.slide_ids.size() ||
            path_positions.slide_ids[place] != entry_slide_id(entry)) {
          path_positions.clear();
          return;
        }
      }
      path_positions.positions.emplace_back(PathIndex::record_key(entry), i);
    }
    std::sort(path_positions.positions.begin(), path_positions.positions.end());
    paths_indexed = true;
  } catch (const std::bad_alloc&) {
    path_positions.clear();
  }
}

namespace {

// Registry positions by (path, index, kind tag), as a transaction looks a
// destination up.
struct LedgerDestinationKey {
  const OwnerPath* path;
  std::optional<uint64_t> index;
  OwnerKind::Tag tag;
  friend bool operator==(const LedgerDestinationKey& a, const LedgerDestinationKey& b) {
    return a.tag == b.tag && a.index == b.index && *a.path == *b.path;
  }
};
struct LedgerDestinationHash {
  size_t operator()(const LedgerDestinationKey& key) const noexcept {
    return size_t(owner_path_key(*key.path, false) ^
                  ((uint64_t(key.tag) << 56) + (key.index ? *key.index + 1 : 0)));
  }
};

RegistryParts registry_parts_of(const std::vector<OwnerRecord>& registry) {
  RegistryParts parts;
  // Slides with their shapes, the layout records, each layout's shapes,
  // each master with its shapes: any other order is not an inventory's.
  enum class Phase { kSlides, kLayoutRecords, kLayoutShapes, kMasters } phase = Phase::kSlides;
  size_t layout_records = 0;
  uint64_t masters = 0;
  for (size_t i = 0; i < registry.size(); ++i) {
    const InventoryEntry& entry = registry[i].entry;
    auto segments = entry.path.segments();
    if (segments.empty()) {
      if (phase > Phase::kLayoutRecords || entry.index != layout_records ||
          !entry.kind.is(OwnerKind::Tag::kLayout)) {
        return parts;
      }
      phase = Phase::kLayoutRecords;
      ++layout_records;
      continue;
    }
    const PathSegment head = segments[0];
    if (head.kind == uint64_t(SegmentKind::kSlide)) {
      if (phase != Phase::kSlides) return parts;
      if (segments.size() == 1) {
        if (head.value != parts.slides.size() || !entry.kind.is(OwnerKind::Tag::kSlide)) return parts;
        parts.slides.emplace_back(i, i + 1);
      } else {
        if (parts.slides.empty() || head.value + 1 != parts.slides.size()) return parts;
        parts.slides.back().second = i + 1;
      }
    } else if (head.kind == uint64_t(SegmentKind::kLayout)) {
      if (phase == Phase::kMasters || segments.size() < 2 || head.value >= layout_records) return parts;
      phase = Phase::kLayoutShapes;
      if (parts.layouts.size() > head.value + 1) return parts;
      parts.layouts.resize(head.value + 1, {i, i});
      parts.layouts.back().second = i + 1;
    } else if (head.kind == uint64_t(SegmentKind::kMaster)) {
      if (phase != Phase::kMasters) parts.masters_begin = i;
      phase = Phase::kMasters;
      if (segments.size() == 1) {
        if (head.value != masters || !entry.kind.is(OwnerKind::Tag::kMaster)) return parts;
        ++masters;
      } else if (head.value + 1 != masters) {
        return parts;
      }
    } else {
      return parts;
    }
  }
  if (phase != Phase::kMasters) parts.masters_begin = registry.size();
  parts.layouts.resize(layout_records, {parts.masters_begin, parts.masters_begin});
  parts.valid = true;
  std::unordered_map<LedgerDestinationKey, size_t, LedgerDestinationHash> seen;
  seen.reserve(registry.size());
  for (const OwnerRecord& record : registry) {
    const InventoryEntry& entry = record.entry;
    if (!seen.try_emplace(LedgerDestinationKey{&entry.path, entry.index, entry.kind.tag}, 0).second) {
      return parts;
    }
  }
  parts.unique_destinations = true;
  return parts;
}

}  // namespace

namespace {

// The part ranges of the registry after `patches`, from the current ones,
// where every patch replaces one slide's range by that slide's records
// (the slide first, then owners below it) without two at one place; null
// when they must be taken again from the registry.
std::shared_ptr<const RegistryParts> spliced_parts(const RegistryParts& before,
                                                   const std::vector<RegistryPatch>& patches,
                                                   const std::function<size_t(size_t)>& shift) {
  if (!before.valid || !before.unique_destinations) return nullptr;
  auto after = std::make_shared<RegistryParts>(before);
  for (const RegistryPatch& patch : patches) {
    auto slide = std::find(before.slides.begin(), before.slides.end(), std::pair{patch.begin, patch.end});
    if (patch.begin == patch.end || slide == before.slides.end() || patch.records.empty()) return nullptr;
    const PathSegment head{uint64_t(SegmentKind::kSlide), uint64_t(slide - before.slides.begin())};
    const InventoryEntry& first = patch.records.front().entry;
    if (first.path.size() != 1 || !(first.path.segments()[0] == head) || !first.kind.is(OwnerKind::Tag::kSlide)) {
      return nullptr;
    }
    std::unordered_set<LedgerDestinationKey, LedgerDestinationHash> seen;
    seen.reserve(patch.records.size());
    for (size_t i = 0; i < patch.records.size(); ++i) {
      const InventoryEntry& entry = patch.records[i].entry;
      if (i > 0 && (entry.path.size() < 2 || !(entry.path.segments()[0] == head))) return nullptr;
      if (!seen.insert(LedgerDestinationKey{&entry.path, entry.index, entry.kind.tag}).second) return nullptr;
    }
  }
  for (auto& [begin, end] : after->slides) {
    const bool patched = std::any_of(patches.begin(), patches.end(),
                                     [&](const RegistryPatch& p) { return p.begin == begin && p.end == end; });
    const size_t size = patched ? 0 : end - begin;
    const size_t moved = shift(begin);
    if (patched) {
      for (const RegistryPatch& patch : patches) {
        if (patch.begin == begin) end = moved + patch.records.size();
      }
    } else {
      end = moved + size;
    }
    begin = moved;
  }
  for (auto& [begin, end] : after->layouts) {
    begin = shift(begin);
    end = shift(end);
  }
  after->masters_begin = shift(before.masters_begin);
  return after;
}

}  // namespace

size_t patched_registry_size(const DocumentLedger& ledger, const std::vector<RegistryPatch>& patches) {
  size_t size = ledger.owner_registry.size();
  for (const RegistryPatch& patch : patches) size = size - (patch.end - patch.begin) + patch.records.size();
  return size;
}

bool reserve_registry_for(DocumentLedger& ledger, const std::vector<RegistryPatch>& patches) {
  std::vector<OwnerRecord>& registry = ledger.owner_registry;
  const size_t size = patched_registry_size(ledger, patches);
  if (size <= registry.capacity()) return true;
  try {
    // Grown by half at least, so that a run of growing edits moves the
    // records rarely.
    registry.reserve(std::max(size, registry.capacity() + registry.capacity() / 2));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void splice_registry_patches(DocumentLedger& ledger, std::vector<RegistryPatch> patches) {
  std::vector<OwnerRecord>& registry = ledger.owner_registry;
  // Where a record outside every patch stands afterwards.
  auto shift = [&patches](size_t at) {
    size_t moved = at;
    for (const RegistryPatch& patch : patches) {
      if (at >= patch.end) moved = moved - (patch.end - patch.begin) + patch.records.size();
    }
    return moved;
  };
  const bool indexed = ledger.owner_positions.size() == registry.size() && ledger.paths_indexed;
  std::shared_ptr<const RegistryParts> parts;
  if (indexed && ledger.registry_parts) {
    try {
      parts = spliced_parts(*ledger.registry_parts, patches, shift);
    } catch (const std::bad_alloc&) {
      parts = nullptr;
    }
  }
  if (indexed) {
    // The patched ranges' records leave the indexes, the others shift.
    auto moved = [&patches, &shift](size_t at) -> std::optional<size_t> {
      for (const RegistryPatch& patch : patches) {
        if (patch.begin <= at && at < patch.end) return std::nullopt;
      }
      return shift(at);
    };
    if (patches.size() == 1) {
      // One part changed (a shape added to a slide, say): one plain pass.
      const RegistryPatch& patch = patches.front();
      const size_t d = patch.begin + patch.records.size();
      ledger.work += shift_positions(ledger.owner_positions, patch.begin, patch.end, d) +
                     shift_positions(ledger.path_positions.positions, patch.begin, patch.end, d);
    } else {
      ledger.work += move_positions(ledger.owner_positions, moved) +
                     move_positions(ledger.path_positions.positions, moved);
    }
  }
  // The last patch first, so that the earlier ranges keep their places.
  // The room was reserved: nothing below allocates.
  for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
    const size_t old_size = patch->end - patch->begin;
    const size_t common = std::min(old_size, patch->records.size());
    auto at = registry.begin() + ptrdiff_t(patch->begin);
    ledger.work += patch->records.size() +
                   (patch->records.size() == old_size ? 0 : registry.size() - patch->end);
    std::move(patch->records.begin(), patch->records.begin() + ptrdiff_t(common), at);
    if (patch->records.size() < old_size) {
      registry.erase(at + ptrdiff_t(common), at + ptrdiff_t(old_size));
    } else {
      registry.insert(at + ptrdiff_t(old_size), std::make_move_iterator(patch->records.begin() + ptrdiff_t(common)),
                      std::make_move_iterator(patch->records.end()));
    }
  }
  if (!indexed) {
    ledger.index_owners();
    return;
  }
  try {
    // The records earlier patches added, less those they took away
    // (unsigned arithmetic wraps back for a net loss).
    PositionList owners, paths;
    size_t offset = 0;
    for (const RegistryPatch& patch : patches) {
      const size_t begin = patch.begin + offset;
      offset = offset + patch.records.size() - (patch.end - patch.begin);
      for (size_t i = begin; i < begin + patch.records.size(); ++i) {
        const OwnerRecord& record = registry[i];
        owners.emplace_back(record.owner_id(), i);
        if (record.entry.index) continue;
        if (!ledger.path_positions.path_key(record.entry.path, false) ||
            (slide_headed(record.entry.path) &&
             ledger.path_positions.slide_ids[record.entry.path.segments()[0].value] != entry_slide_id(record.entry))) {
          ledger.index_owners();  // an owner off its slide's place: lookups scan
          return;
        }
        paths.emplace_back(PathIndex::record_key(record.entry), i);
      }
    }
    ledger.work += merge_positions(ledger.owner_positions, owners) +
                   merge_positions(ledger.path_positions.positions, paths);
  } catch (const std::bad_alloc&) {
    ledger.index_owners();
    return;
  }
  ledger.registry_parts = std::move(parts);
}

const RegistryParts& DocumentLedger::parts() const {
  if (!registry_parts) {
    work += owner_registry.size();
    registry_parts = std::make_shared<const RegistryParts>(registry_parts_of(owner_registry));
  }
  return *registry_parts;
}

const OwnerRecord* DocumentLedger::record_by_owner_id(uint64_t id) const {
  if (owner_positions.size() == owner_registry.size() && !owner_registry.empty()) {
    auto [found, end] = positions_of(owner_positions, id);
    return found == end ? nullptr : &owner_registry[found->second];
  }
  work += owner_registry.size();
  for (const OwnerRecord& record : owner_registry) {
    if (record.owner_scope->id() == id) return &record;
  }
  return nullptr;
}

const OwnerRecord* DocumentLedger::record_at(const OwnerPath& path, bool text_body) const {
  return find_record_at(owner_registry, path_index(), path, text_body);
}

const OwnerRecord* DocumentLedger::layout_record(uint64_t index) const {
  work += owner_registry.size();
  for (const OwnerRecord& record : owner_registry) {
    if (record.entry.path.empty() && record.entry.index == index &&
        !record.entry.kind.is_text_body()) {
      return &record;
    }
  }
  return nullptr;
}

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

OwnerKind text_kind(OwnerKind::Tag tag, const PartQualifier& part, std::optional<uint32_t> id,
                    const TextSite& site) {
  OwnerKind kind;
  kind.tag = tag;
  kind.shape_id = id;
  kind.part = part;
  kind.site = site;
  return kind;
}

PyResult<void> part_shapes(const pml::GroupShape& tree, const PartQualifier& part,
                           SegmentKind root, uint64_t index, OwnerInventory& out) {
  for (size_t k = 0; k < tree.children.size(); ++k) {
    OwnerPath path;
    if (!path.try_push(root, index) || !path.try_push(SegmentKind::kShape, k)) {
      return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner path allocation failed"));
    }
    if (auto done = shape_owner_inventory(tree.children[k], part, path, out); !done) return done;
  }
  return {};
}

// Slide `s` and its shapes.
PyResult<void> slide_inventory(const core::Presentation& model, size_t s, OwnerInventory& out) {
  const core::SlideEntry& slide = model.slides[s];
  InventoryEntry entry;
  (void)entry.path.try_push(SegmentKind::kSlide, s);  // inline: cannot fail
  entry.kind.tag = OwnerKind::Tag::kSlide;
  entry.kind.slide_id = slide.slide_id;
  if (auto done = append(out, std::move(entry), "owner inventory allocation failed"); !done) {
    return done;
  }
  auto tree = part_shape_tree(model, core::PartOwnerType::kSlide, s);
  if (!tree) return std::unexpected(core_error_as_value_error(std::move(tree.error())));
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
  for (size_t s = 0; s < model.slides.size(); ++s) {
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
  return a.path == b.path && a.index == b.index && a.kind == b.kind && a.has_grid == b.has_grid;
}

// Whether a freshly listed part is the registry's [range) entry for entry.
bool same_slice(const std::vector<OwnerRecord>& registry, std::pair<size_t, size_t> range,
                const OwnerInventory& slice) {
  if (range.second - range.first != slice.size()) return false;
  for (size_t i = 0; i < slice.size(); ++i) {
    if (!same_entry(registry[range.first + i].entry, slice[i])) return false;
  }
  return true;
}

bool same_master(const core::MasterEntry& a, const core::MasterEntry& b) {
  if (a.part_name != b.part_name || a.failed() != b.failed()) return false;
  if (a.failed()) return std::get<1>(a.master) == std::get<1>(b.master);
  return std::get<0>(a.master).model == std::get<0>(b.master).model;
}

}  // namespace

const dml::TableModel* frame_table(const pml::ShapeElement& element) {
  const pml::GraphicFrameShape* frame = element.frame();
  if (frame == nullptr) return nullptr;
  const auto& payload = frame->graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  return &**payload.table;
}

std::optional<std::vector<RegistryPart>> changed_registry_parts(const DocumentLedger& ledger,
                                                                const core::Presentation& current,
                                                                const core::Presentation& edited) {
  const RegistryParts& parts = ledger.parts();
  if (!parts.valid || !parts.unique_destinations ||
      current.slides.size() != edited.slides.size() ||
      current.layouts.size() != edited.layouts.size() ||
      current.masters.size() != edited.masters.size() ||
      parts.slides.size() != edited.slides.size() ||
      parts.layouts.size() != edited.layouts.size()) {
    return std::nullopt;
  }
  std::vector<RegistryPart> changed;
  for (size_t s = 0; s < edited.slides.size(); ++s) {
    const core::SlideEntry& before = current.slides[s];
    const core::SlideEntry& after = edited.slides[s];
    if (before.slide_id != after.slide_id) return std::nullopt;
    if (before.slide.model == after.slide.model) continue;
    changed.push_back(RegistryPart{RegistryPart::Kind::kSlide, s, parts.slides[s].first,
                                   parts.slides[s].second});
  }
  for (size_t l = 0; l < edited.layouts.size(); ++l) {
    const core::LayoutEntry& before = current.layouts[l];
    const core::LayoutEntry& after = edited.layouts[l];
    if (before.part_name != after.part_name) return std::nullopt;
    if (before.layout.model == after.layout.model) continue;
    changed.push_back(RegistryPart{RegistryPart::Kind::kLayout, l, parts.layouts[l].first,
                                   parts.layouts[l].second});
  }
  bool masters_same = current.presentation_part.model == edited.presentation_part.model &&
                      current.main_part_name == edited.main_part_name;
  for (size_t m = 0; masters_same && m < edited.masters.size(); ++m) {
    masters_same = same_master(current.masters[m], edited.masters[m]);
  }
  if (!masters_same) {
    changed.push_back(RegistryPart{RegistryPart::Kind::kMasters, 0, parts.masters_begin,
                                   ledger.owner_registry.size()});
  }
  return changed;
}

std::optional<RegistryPart> registry_part_of(const DocumentLedger& ledger, const OwnerPath& path) {
  const RegistryParts& parts = ledger.parts();
  if (!parts.valid) return std::nullopt;
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kSlide)) {
      if (segment.value >= parts.slides.size()) return std::nullopt;
      const auto [begin, end] = parts.slides[segment.value];
      return RegistryPart{RegistryPart::Kind::kSlide, size_t(segment.value), begin, end};
    }
    if (is_kind(segment, SegmentKind::kLayout)) {
      if (segment.value >= parts.layouts.size()) return std::nullopt;
      const auto [begin, end] = parts.layouts[segment.value];
      return RegistryPart{RegistryPart::Kind::kLayout, size_t(segment.value), begin, end};
    }
    if (is_kind(segment, SegmentKind::kMaster)) {
      return RegistryPart{RegistryPart::Kind::kMasters, 0, parts.masters_begin,
                          ledger.owner_registry.size()};
    }
  }
  return std::nullopt;
}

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

bool inventory_matches_registry(const DocumentLedger& ledger, const core::Presentation& current,
                                const core::Presentation& edited) {
  try {
    auto changed = changed_registry_parts(ledger, current, edited);
    if (!changed) return false;
    OwnerInventory slice;
    for (const RegistryPart& part : *changed) {
      slice.clear();
      if (!part_owner_inventory(edited, part, slice) ||
          !same_slice(ledger.owner_registry, {part.begin, part.end}, slice)) {
        return false;
      }
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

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

void carry_range(const std::vector<OwnerRecord>& registry, std::pair<size_t, size_t> range,
                 std::optional<uint64_t> head, OwnerInventory& out) {
  for (size_t i = range.first; i < range.second; ++i) out.push_back(moved_entry(registry[i].entry, head));
}

}  // namespace

PyResult<OwnerInventory> carry_owner_inventory(const DocumentLedger& ledger,
                                               const core::Presentation& current,
                                               const core::Presentation& edited, bool& carried) {
  carried = false;
  const RegistryParts& parts = ledger.parts();
  if (!parts.valid || parts.slides.size() != current.slides.size() ||
      parts.layouts.size() != current.layouts.size()) {
    return take_owner_inventory(edited);
  }
  OwnerInventory out;
  try {
    out.reserve(ledger.owner_registry.size());
    // Slides are found by id: a slide list edit moves them.
    std::unordered_map<uint32_t, size_t> by_id;
    by_id.reserve(current.slides.size());
    for (size_t s = 0; s < current.slides.size(); ++s) by_id.emplace(current.slides[s].slide_id, s);
    for (size_t s = 0; s < edited.slides.size(); ++s) {
      const core::SlideEntry& slide = edited.slides[s];
      auto found = by_id.find(slide.slide_id);
      if (found != by_id.end() && current.slides[found->second].slide_id == slide.slide_id &&
          current.slides[found->second].slide.model == slide.slide.model) {
        carry_range(ledger.owner_registry, parts.slides[found->second], s, out);
        carried = true;
        continue;
      }
      if (auto done = slide_inventory(edited, s, out); !done) return std::unexpected(std::move(done.error()));
    }
    if (auto done = layout_entries(edited, out); !done) return std::unexpected(std::move(done.error()));
    for (size_t l = 0; l < edited.layouts.size(); ++l) {
      if (l < current.layouts.size() && current.layouts[l].part_name == edited.layouts[l].part_name &&
          current.layouts[l].layout.model == edited.layouts[l].layout.model) {
        carry_range(ledger.owner_registry, parts.layouts[l], std::nullopt, out);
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
      carry_range(ledger.owner_registry, {parts.masters_begin, ledger.owner_registry.size()},
                  std::nullopt, out);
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
  std::optional<uint32_t> id = pml::parse_shape_id_attribute(element);
  const dml::TableModel* table = frame_table(element);
  {
    auto entry = entry_at(path, "owner path allocation failed");
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->kind = shape_kind(id, part, ElementKind(element.kind()));
    entry->has_grid = table != nullptr;
    if (auto done = append(out, std::move(*entry), "owner inventory allocation failed"); !done) {
      return done;
    }
  }
  if (table != nullptr) {
    const uint64_t columns = table->grid.columns.size();
    for (size_t r = 0; r < table->rows.size(); ++r) {
      const auto& cells = table->rows[r].cells;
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
      auto child = extended(path, {segment(SegmentKind::kShape, k)}, "owner path allocation failed");
      if (!child) return std::unexpected(std::move(child.error()));
      if (auto done = shape_owner_inventory(group->children[k], part, *child, out); !done) {
        return done;
      }
    }
    return {};
  }
  if (const pml::SpShape* sp = element.sp(); sp != nullptr && sp->text_body) {
    return text_owner_inventory((*sp->text_body)->paragraphs, part, id, TextSite{}, path, out);
  }
  return {};
}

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
  try {
    auto counted = for_each_inventory_part(model, [&](auto list) -> PyResult<void> {
      part.clear();
      if (auto done = list(part); !done) return done;
      owners += part.size();
      return {};
    });
    if (!counted) return std::unexpected(std::move(counted.error()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(inventory_failed());
  }

  DocumentLedger ledger;
  ledger.document = DocumentToken::try_make();
  if (!ledger.document) return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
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
    ledger.owner_registry.reserve(registry_capacity(owners));
    auto filled = for_each_inventory_part(model, [&](auto list) -> PyResult<void> {
      part.clear();
      if (auto done = list(part); !done) return done;
      for (InventoryEntry& entry : part) {
        OwnerRecord record;
        record.owner_scope = scope(ScopeKind::kOwner);
        record.text_scope = scope(ScopeKind::kText);
        record.xml_child_scope = scope(ScopeKind::kText);
        if (entry.has_grid) record.grid_scope = scope(ScopeKind::kGrid);
        if (!record.owner_scope || !record.text_scope || !record.xml_child_scope ||
            (entry.has_grid && !record.grid_scope)) {
          return std::unexpected(transaction_error(TransactionError::kAllocationFailed));
        }
        record.entry = std::move(entry);
        ledger.owner_registry.push_back(std::move(record));
      }
      return {};
    });
    if (!filled) return std::unexpected(std::move(filled.error()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(inventory_failed());
  }
  ledger.scope_counter = next_id - 1;
  ledger.index_owners();
  return ledger;
}

PyResult<void> slide_owner_inventory(const core::Presentation& model, size_t s, OwnerInventory& out) {
  try {
    return slide_inventory(model, s, out);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "owner inventory allocation failed"));
  }
}

bool layouts_and_masters_kept(const DocumentLedger& ledger, const core::Presentation& current,
                              const core::Presentation& edited) {
  try {
    const RegistryParts& parts = ledger.parts();
    if (!parts.valid || parts.layouts.size() != current.layouts.size() ||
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
    // slide list edit changes: then the masters are listed again.
    if (current.presentation_part.model == edited.presentation_part.model &&
        current.main_part_name == edited.main_part_name) {
      return true;
    }
    OwnerInventory masters;
    return masters_inventory(edited, masters) &&
           same_slice(ledger.owner_registry, {parts.masters_begin, ledger.owner_registry.size()}, masters);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool slide_owners_kept(const DocumentLedger& ledger, size_t slide, const core::Presentation& edited,
                       size_t place) {
  try {
    const RegistryParts& parts = ledger.parts();
    if (!parts.valid || slide >= parts.slides.size() || place >= edited.slides.size()) return false;
    OwnerInventory listed;
    if (!slide_inventory(edited, place, listed)) return false;
    const auto [begin, end] = parts.slides[slide];
    if (end - begin != listed.size()) return false;
    for (size_t k = 0; k < listed.size(); ++k) {
      const InventoryEntry& kept = ledger.owner_registry[begin + k].entry;
      InventoryEntry& entry = listed[k];
      if (entry.path.empty()) return false;
      entry.path.set_value(0, kept.path.empty() ? 0 : kept.path.segments()[0].value);
      if (!same_entry(kept, entry)) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// The slides a slide list edit moves: new slides [first, new_end) take the
// place of current slides [first, old_end); those before keep their places
// and those after keep their order.
struct SpliceSpan {
  size_t first = 0, old_end = 0, new_end = 0;
};

SpliceSpan splice_span(const SlideListSplice& splice, size_t old_count) {
  const size_t new_count = splice.sources.size();
  size_t first = 0;
  while (first < new_count && first < old_count && splice.sources[first] == first) ++first;
  size_t tail = 0;
  while (tail < new_count - first && tail < old_count - first &&
         splice.sources[new_count - 1 - tail] == old_count - 1 - tail) {
    ++tail;
  }
  return {first, old_count - tail, new_count - tail};
}

size_t range_size(std::pair<size_t, size_t> range) { return range.second - range.first; }

// Whether every slide in the span of a splice is inserted (sources none)
// or every one removed, so that no record changes order with another.
bool span_only_inserts_or_removes(const SlideListSplice& splice, const SpliceSpan& span) {
  const bool inserts = span.new_end > span.first;
  const bool removes = span.old_end > span.first;
  if (inserts == removes) return false;
  for (size_t j = span.first; j < span.new_end; ++j) {
    if (splice.sources[j]) return false;
  }
  return true;
}

// Where the slide records end (they open the registry).
size_t slides_end(const RegistryParts& parts) { return parts.slides.empty() ? 0 : parts.slides.back().second; }

}  // namespace

size_t spliced_slide_list_size(const DocumentLedger& ledger, const SlideListSplice& splice) {
  const RegistryParts& parts = ledger.parts();
  size_t section = splice.records.size();
  for (const std::optional<size_t>& source : splice.sources) {
    if (source) section += range_size(parts.slides[*source]);
  }
  return ledger.owner_registry.size() - slides_end(parts) + section;
}

bool reserve_slide_list_splice(DocumentLedger& ledger, SlideListSplice& splice) {
  try {
    const RegistryParts& parts = ledger.parts();
    if (!parts.valid) return false;
    const size_t old_count = parts.slides.size();
    const SpliceSpan span = splice_span(splice, old_count);
    splice.places.assign(old_count, std::nullopt);
    splice.slide_ids.clear();
    splice.slide_ids.reserve(splice.sources.size());
    auto after = std::make_shared<RegistryParts>(parts);
    after->slides.clear();
    after->slides.reserve(splice.sources.size());
    // A kept slide's id, from the path index while it holds one per place:
    // the slides' own records lie a slide's owners apart, one cache miss
    // each.
    const std::vector<uint32_t>* indexed_ids =
        ledger.paths_indexed && ledger.path_positions.slide_ids.size() == old_count ? &ledger.path_positions.slide_ids
                                                                                     : nullptr;
    size_t at = 0, inserted = 0, next = 0, moving = 0;
    for (size_t j = 0; j < splice.sources.size(); ++j) {
      size_t size = 0;
      if (const std::optional<size_t> source = splice.sources[j]) {
        if (*source >= old_count || splice.places[*source]) return false;
        splice.places[*source] = j;
        size = range_size(parts.slides[*source]);
        splice.slide_ids.push_back(indexed_ids != nullptr
                                       ? (*indexed_ids)[*source]
                                       : ledger.owner_registry[parts.slides[*source].first].entry.kind.slide_id);
      } else {
        if (inserted >= splice.sizes.size() || next >= splice.records.size()) return false;
        size = splice.sizes[inserted++];
        splice.slide_ids.push_back(splice.records[next].entry.kind.slide_id);
        next += size;
      }
      if (span.first <= j && j < span.new_end) moving += size;
      after->slides.emplace_back(at, at + size);
      at += size;
    }
    if (next != splice.records.size()) return false;
    const size_t old_end = slides_end(parts);
    for (auto& [begin, end] : after->layouts) {
      begin = begin - old_end + at;
      end = end - old_end + at;
    }
    after->masters_begin = after->masters_begin - old_end + at;
    splice.parts = std::move(after);
    splice.scratch.reserve(moving);
    const size_t size = ledger.owner_registry.size() - old_end + at;
    std::vector<OwnerRecord>& registry = ledger.owner_registry;
    if (size > registry.capacity()) registry.reserve(std::max(size, registry.capacity() + registry.capacity() / 2));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void splice_slide_list(DocumentLedger& ledger, SlideListSplice splice) {
  std::vector<OwnerRecord>& registry = ledger.owner_registry;
  // Held here: the ledger's ranges are replaced below.
  const std::shared_ptr<const RegistryParts> before = ledger.registry_parts;
  const auto& ranges = before->slides;
  const auto& after = splice.parts->slides;
  const size_t old_count = ranges.size();
  const size_t new_count = splice.sources.size();
  const SpliceSpan span = splice_span(splice, old_count);
  const size_t old_end = slides_end(*before);
  const size_t a = span.first < old_count ? ranges[span.first].first : old_end;
  const size_t b = span.old_end < old_count ? ranges[span.old_end].first : old_end;
  const size_t d = span.new_end < new_count ? after[span.new_end].first : slides_end(*splice.parts);
  const bool indexed = ledger.owner_positions.size() == registry.size() && ledger.paths_indexed;
  // A span that only inserts or only removes slides (an add, a duplicate,
  // an import, a removal) keeps every other record's order: the records
  // before it stay, those after it move by one distance, and the indexes
  // shift in one pass that keeps them sorted.
  const bool shift_only = span_only_inserts_or_removes(splice, span);
  if (indexed && shift_only) {
    ledger.work += shift_positions(ledger.owner_positions, a, b, d) +
                   shift_positions(ledger.path_positions.positions, a, b, d);
  } else if (indexed) {
    // The removed slides' records leave the indexes; every other record
    // from the span on is found at its new position.
    auto moved = [&](size_t p) -> std::optional<size_t> {
      if (p < a) return p;
      if (p >= b) return p - b + d;
      auto slide = std::upper_bound(ranges.begin() + ptrdiff_t(span.first), ranges.begin() + ptrdiff_t(span.old_end), p,
                                    [](size_t at, const std::pair<size_t, size_t>& range) { return at < range.first; });
      const size_t i = size_t(slide - ranges.begin()) - 1;
      if (!splice.places[i]) return std::nullopt;
      return after[*splice.places[i]].first + (p - ranges[i].first);
    };
    ledger.work += move_positions(ledger.owner_positions, moved) +
                   move_positions(ledger.path_positions.positions, moved);
  }
  const size_t new_slides_end = slides_end(*splice.parts);
  // Every record from the span on moves (or is rewritten in place).
  ledger.work += registry.size() - a + (d - a);
  if (shift_only && b == a && d > a) {
    // Inserted slides only: the records after the span move up by the
    // inserted count, each given its slide's new place as it moves (one
    // pass over them), and the inserted records fill the room. The room
    // was reserved: nothing below allocates.
    const size_t count = d - a;
    const size_t old_size = registry.size();
    for (size_t k = 0; k < count; ++k) registry.emplace_back();
    size_t j = new_count;  // one past the slide whose range holds p
    for (size_t p = old_size + count; p-- > d;) {
      OwnerRecord& record = registry[p];
      record = std::move(registry[p - count]);
      if (p < new_slides_end) {
        while (after[j - 1].first > p) --j;
        record.entry.path.set_value(0, j - 1);
      }
    }
    for (size_t k = 0; k < count; ++k) registry[a + k] = std::move(splice.records[k]);
  } else if (shift_only && d == a && b > a) {
    // Removed slides only: the records after the span move down over
    // theirs, each given its slide's new place as it moves.
    const size_t count = b - a;
    const size_t old_size = registry.size();
    size_t j = span.new_end;  // the slide whose range holds p
    for (size_t p = a; p + count < old_size; ++p) {
      OwnerRecord& record = registry[p];
      record = std::move(registry[p + count]);
      if (p < new_slides_end) {
        while (after[j].second <= p) ++j;
        record.entry.path.set_value(0, j);
      }
    }
    registry.erase(registry.end() - ptrdiff_t(count), registry.end());
  } else {
    // The span's records in their new order, then in the span's place. The
    // room was reserved: nothing below allocates.
    size_t next = 0, inserted = 0;
    for (size_t j = 0; j < new_count; ++j) {
      if (splice.sources[j]) {
        if (j < span.first || j >= span.new_end) continue;
        const auto [begin, end] = ranges[*splice.sources[j]];
        for (size_t p = begin; p < end; ++p) splice.scratch.push_back(std::move(registry[p]));
      } else {
        const size_t size = splice.sizes[inserted++];
        for (size_t k = 0; k < size; ++k) splice.scratch.push_back(std::move(splice.records[next++]));
      }
    }
    const size_t common = std::min(b - a, splice.scratch.size());
    auto at = registry.begin() + ptrdiff_t(a);
    std::move(splice.scratch.begin(), splice.scratch.begin() + ptrdiff_t(common), at);
    if (splice.scratch.size() < b - a) {
      registry.erase(at + ptrdiff_t(common), at + ptrdiff_t(b - a));
    } else {
      registry.insert(at + ptrdiff_t(b - a), std::make_move_iterator(splice.scratch.begin() + ptrdiff_t(common)),
                      std::make_move_iterator(splice.scratch.end()));
    }
    // Every slide from the span on stands at its new place.
    for (size_t j = span.first; j < new_count; ++j) {
      if (j >= span.new_end && new_count == old_count) break;
      for (size_t p = after[j].first; p < after[j].second; ++p) registry[p].entry.path.set_value(0, j);
    }
  }
  ledger.registry_parts = std::move(splice.parts);
  if (!indexed) {
    ledger.index_owners();
    return;
  }
  ledger.path_positions.slide_ids = std::move(splice.slide_ids);
  try {
    PositionList owners, paths;
    for (size_t j = span.first; j < span.new_end; ++j) {
      if (splice.sources[j]) continue;
      for (size_t p = after[j].first; p < after[j].second; ++p) {
        const OwnerRecord& record = registry[p];
        owners.emplace_back(record.owner_id(), p);
        if (!record.entry.index) paths.emplace_back(PathIndex::record_key(record.entry), p);
      }
    }
    ledger.work += merge_positions(ledger.owner_positions, owners) +
                   merge_positions(ledger.path_positions.positions, paths);
  } catch (const std::bad_alloc&) {
    ledger.index_owners();
  }
}

std::vector<OwnerRecord> slide_list_spliced_copy(const DocumentLedger& ledger, const SlideListSplice& splice) {
  const RegistryParts& parts = ledger.parts();
  const size_t total = spliced_slide_list_size(ledger, splice);
  ledger.work += total;
  std::vector<OwnerRecord> out;
  out.reserve(total);
  size_t next = 0, inserted = 0;
  for (size_t j = 0; j < splice.sources.size(); ++j) {
    if (const std::optional<size_t> source = splice.sources[j]) {
      const auto [begin, end] = parts.slides[*source];
      for (size_t p = begin; p < end; ++p) {
        out.push_back(copy_owner_record(ledger.owner_registry[p]));
        out.back().entry.path.set_value(0, j);
      }
    } else {
      const size_t size = splice.sizes[inserted++];
      for (size_t k = 0; k < size; ++k) out.push_back(copy_owner_record(splice.records[next++]));
    }
  }
  for (size_t p = slides_end(parts); p < ledger.owner_registry.size(); ++p) {
    out.push_back(copy_owner_record(ledger.owner_registry[p]));
  }
  return out;
}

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
