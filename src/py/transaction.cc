#include "py/transaction.hh"

#include <iterator>

#include <limits>
#include <new>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {

namespace {

PyError transaction_value_error(const char* message) { return PyError::builtin(PyExc_ValueError, message); }
PyError memory_error(const char* message) { return PyError::builtin(PyExc_MemoryError, message); }

// Inventory positions by (path, index, kind tag): a proof's destination is
// the first entry with all three.
struct TransactionDestinationKey {
  const OwnerPath* path;
  std::optional<uint64_t> index;
  OwnerKind::Tag tag;
  friend bool operator==(const TransactionDestinationKey& a, const TransactionDestinationKey& b) {
    return a.tag == b.tag && a.index == b.index && *a.path == *b.path;
  }
};
struct TransactionDestinationHash {
  size_t operator()(const TransactionDestinationKey& key) const noexcept {
    uint64_t h = uint64_t(key.tag) * 0x9e3779b97f4a7c15ULL + (key.index ? *key.index + 1 : 0);
    for (const PathSegment& segment : key.path->segments()) {
      h = (h ^ (segment.kind * 31 + segment.value)) * 0x100000001b3ULL;
    }
    return size_t(h);
  }
};

// Shapes by (part, shape id), for the structural check's counts.
struct ShapeIdKey {
  const PartQualifier* part;
  uint32_t id;
  friend bool operator==(const ShapeIdKey& a, const ShapeIdKey& b) {
    return a.id == b.id && *a.part == *b.part;
  }
};
struct ShapeIdHash {
  size_t operator()(const ShapeIdKey& key) const noexcept {
    return std::hash<std::string_view>()(key.part->part_name.view()) ^
           (size_t(key.part->kind) << 1) ^ (size_t(key.part->slide_id) * 0x9e3779b1U) ^
           (size_t(key.id) << 7);
  }
};
using ShapeIdCounts = std::unordered_map<ShapeIdKey, size_t, ShapeIdHash>;

void count_shape_id(ShapeIdCounts& counts, const InventoryEntry& entry) {
  if (entry.kind.is(OwnerKind::Tag::kShape) && entry.kind.shape_id) {
    ++counts[ShapeIdKey{&entry.kind.part, *entry.kind.shape_id}];
  }
}

// Whether a shape's place within its part changed. The leading segment
// places the part itself (a slide or layout in its list): a slide that
// moves in the slide list carries its shapes along, and the kind, which
// must stay equal, names the part by identity.
bool moved_within_part(const InventoryEntry& current, const InventoryEntry& target) {
  if (current.index != target.index) return true;
  auto a = current.path.segments();
  auto b = target.path.segments();
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 0 ? a[i].kind != b[i].kind : !(a[i] == b[i])) return true;
  }
  return false;
}

struct Match {
  const OwnerRecord* current;
  size_t destination;
  const SurvivalProof* proof;
};

// A scope of a surviving owner to be replaced by the successor at
// `retiring` (a position in the retiring list, the generation scope not
// counted).
enum class RenewedScope : uint8_t { kXmlChild, kText, kGrid };
struct Renewal {
  size_t destination;
  RenewedScope scope;
  size_t retiring;
};

// Positions by an id, sorted by (id, position): the first position of an
// id is found by a search.
using IdIndex = std::vector<std::pair<uint64_t, size_t>>;

template <class IdAt>
IdIndex index_by_id(size_t count, IdAt&& id_at) {
  IdIndex index;
  index.reserve(count);
  for (size_t i = 0; i < count; ++i) index.emplace_back(id_at(i), i);
  std::sort(index.begin(), index.end());
  return index;
}

// The first entry of `id`, or the end.
IdIndex::const_iterator first_of_id(const IdIndex& index, uint64_t id) {
  auto it = std::lower_bound(index.begin(), index.end(), std::pair<uint64_t, size_t>{id, 0});
  return it != index.end() && it->first == id ? it : index.end();
}

// An inventory position by the hash of its destination key.
struct HashedPlace {
  size_t hash;
  size_t position;
  friend auto operator<=>(const HashedPlace&, const HashedPlace&) = default;
};

// The place in `retire` of the first scope met a second time, counting
// `generation` as met before them all; retire.size() when none repeats.
// Sorted rather than hashed: a grid edit retires thousands of scopes.
size_t first_repeated(const OwnerScope* generation, const std::vector<ScopeRef>& retire) {
  std::vector<std::pair<const OwnerScope*, size_t>> places;
  places.reserve(retire.size() + 1);
  places.emplace_back(generation, 0);
  for (size_t i = 0; i < retire.size(); ++i) places.emplace_back(retire[i].get(), i + 1);
  std::sort(places.begin(), places.end());
  size_t first = retire.size() + 1;
  for (size_t k = 1; k < places.size(); ++k) {
    if (places[k].first == places[k - 1].first) first = std::min(first, places[k].second);
  }
  return first - 1;
}

}  // namespace

std::expected<PreparedTransaction, TransactionError> new_prepared_transaction(
    const DocumentLedger& ledger, const char* operation, std::vector<ScopeRef> retire,
    const std::vector<ScopeKind>& birth_kinds) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (ledger.revision == kMax) return std::unexpected(TransactionError::kCounterOverflow);
  const uint64_t n = retire.size();
  const uint64_t b = birth_kinds.size();
  if (n > kMax - 1 || b > kMax - 1 - n || ledger.scope_counter > kMax - (n + 1 + b)) {
    return std::unexpected(TransactionError::kCounterOverflow);
  }
  PreparedTransaction prepared;
  try {
    prepared.retiring.reserve(n + 1);
    prepared.successors.reserve(n + 1);
    prepared.births.reserve(b);
    prepared.retiring.push_back(ledger.generation_scope);
    const size_t repeated = first_repeated(ledger.generation_scope.get(), retire);
    for (size_t i = 0; i < retire.size(); ++i) {
      ScopeRef& scope = retire[i];
      if (!scope->document().same(ledger.document)) {
        return std::unexpected(TransactionError::kForeignScope);
      }
      if (!scope->live()) return std::unexpected(TransactionError::kRetiredScope);
      if (i == repeated) return std::unexpected(TransactionError::kRepeatedScope);
      prepared.retiring.push_back(std::move(scope));
    }
    uint64_t id = ledger.scope_counter;
    for (const ScopeRef& scope : prepared.retiring) {
      ScopeRef successor = make_scope(ledger.document, ++id, scope->kind());
      if (!successor) return std::unexpected(TransactionError::kAllocationFailed);
      prepared.successors.push_back(std::move(successor));
    }
    for (ScopeKind kind : birth_kinds) {
      ScopeRef birth = make_scope(ledger.document, ++id, kind);
      if (!birth) return std::unexpected(TransactionError::kAllocationFailed);
      prepared.births.push_back(std::move(birth));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(TransactionError::kAllocationFailed);
  }
  prepared.document = ledger.document;
  prepared.expected_revision = ledger.revision;
  prepared.expected_scope_counter = ledger.scope_counter;
  prepared.new_scope_counter = ledger.scope_counter + n + 1 + b;
  prepared.operation = operation;
  return prepared;
}

PyResult<PreparedTransaction> prepare_owner_transaction(const DocumentLedger& ledger,
                                                        const core::Presentation& edited,
                                                        const char* operation,
                                                        const ProofList& proofs,
                                                        InventoryRenewal renewal) {
  auto inventory = take_owner_inventory(edited);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  return prepare_owner_transaction(ledger, std::move(*inventory), operation, proofs, renewal);
}

namespace {

// The current records a transaction is prepared over, in registry order:
// the whole registry, or the records of some of its parts.
struct RecordList {
  const std::vector<const OwnerRecord*>* records = nullptr;

  [[nodiscard]] size_t size() const { return records->size(); }
  [[nodiscard]] const OwnerRecord& operator[](size_t i) const { return *(*records)[i]; }
};

// Checks `proofs` against `records` and `inventory` (the clone's owners at
// the places of those records) and makes the scopes of the publication.
// The records and inventory may be those of some whole parts only.
PyResult<PreparedTransaction> prepare_over(const DocumentLedger& ledger, const RecordList& records,
                                           OwnerInventory inventory, const char* operation,
                                           const ProofList& proofs, InventoryRenewal renewal) {
  ledger.work += records.size() + inventory.size();
  try {
    // Registry positions by Owner scope id, inventory positions by path and
    // the proofs by the owner they name, each sorted once, so that each
    // proof costs a few searches and no allocation.
    const IdIndex by_id = index_by_id(records.size(), [&](size_t i) { return records[i].owner_id(); });
    // The records whose owner a proof names.
    std::vector<bool> proven(records.size(), false);
    std::vector<bool> claimed(inventory.size(), false);
    std::vector<Match> matches;
    matches.reserve(proofs.size());

    std::vector<HashedPlace> destinations;
    if (!proofs.empty()) {
      destinations.reserve(inventory.size());
      for (size_t i = 0; i < inventory.size(); ++i) {
        destinations.push_back({TransactionDestinationHash{}(TransactionDestinationKey{
                                    &inventory[i].path, inventory[i].index, inventory[i].kind.tag}),
                                i});
      }
      std::sort(destinations.begin(), destinations.end());
    }
    // The first inventory entry at `key`.
    const auto destination_of = [&](const TransactionDestinationKey& key) -> std::optional<size_t> {
      const size_t hash = TransactionDestinationHash{}(key);
      for (auto it = std::lower_bound(destinations.begin(), destinations.end(), HashedPlace{hash, 0});
           it != destinations.end() && it->hash == hash; ++it) {
        const InventoryEntry& entry = inventory[it->position];
        if (TransactionDestinationKey{&entry.path, entry.index, entry.kind.tag} == key) return it->position;
      }
      return std::nullopt;
    };

    for (const SurvivalProof& proof : proofs) {
      auto found = first_of_id(by_id, proof.owner_scope_id);
      if (found == by_id.end()) {
        return std::unexpected(transaction_value_error("survival proof has no current owner"));
      }
      if (proven[found->second]) {
        return std::unexpected(transaction_value_error("duplicate owner survival proof"));
      }
      for (auto it = found; it != by_id.end() && it->first == proof.owner_scope_id; ++it) proven[it->second] = true;
      const OwnerRecord& current = records[found->second];
      std::optional<size_t> destination = destination_of(
          TransactionDestinationKey{&proof.destination_path, proof.destination_index, current.entry.kind.tag});
      if (!destination) {
        return std::unexpected(transaction_value_error("survival destination is absent"));
      }
      if (claimed[*destination]) {
        return std::unexpected(transaction_value_error("two owners claim one destination"));
      }
      claimed[*destination] = true;
      const InventoryEntry& target = inventory[*destination];
      if (!(target.kind == current.entry.kind) || target.has_grid != current.entry.has_grid) {
        return std::unexpected(transaction_value_error("survival proof changes physical owner identity"));
      }
      matches.push_back(Match{&current, *destination, &proof});
    }

    // Structural check: when owners came, went or moved, every shape that
    // moved must be told apart by its shape id within its part. Only the
    // owners that moved are checked: a duplicate id that an edit does not
    // touch (common in decks from other programs) must not refuse it.
    bool structural = inventory.size() != records.size();
    for (const Match& match : matches) {
      if (structural) break;
      const InventoryEntry& target = inventory[match.destination];
      if (!(target.path == match.current->entry.path) || target.index != match.current->entry.index) {
        structural = true;
      }
    }
    // A partial list holds every record of each part it lists, and a shape
    // moves within its part, so its counts of a moved shape's id are the
    // whole registry's.
    if (structural) {
      ShapeIdCounts before_counts, after_counts;
      for (size_t i = 0; i < records.size(); ++i) count_shape_id(before_counts, records[i].entry);
      for (const InventoryEntry& entry : inventory) count_shape_id(after_counts, entry);
      for (const Match& match : matches) {
        const InventoryEntry& current = match.current->entry;
        if (!current.kind.is(OwnerKind::Tag::kShape) ||
            current.kind.element_kind == ElementKind::kAlternateContent) {
          continue;
        }
        const InventoryEntry& target = inventory[match.destination];
        if (!moved_within_part(current, target)) continue;
        if (!current.kind.shape_id) {
          return std::unexpected(transaction_value_error("structural owner proof requires a shape id"));
        }
        ShapeIdKey key{&current.kind.part, *current.kind.shape_id};
        auto before_it = before_counts.find(key);
        auto after_it = after_counts.find(key);
        size_t before = before_it == before_counts.end() ? 0 : before_it->second;
        size_t after = after_it == after_counts.end() ? 0 : after_it->second;
        if (before != 1 || after != 1) {
          return std::unexpected(transaction_value_error("structural owner proof has an ambiguous shape id"));
        }
      }
    }

    std::vector<ScopeRef> retiring;
    std::vector<Renewal> renewals;
    for (size_t i = 0; i < records.size(); ++i) {
      const OwnerRecord& record = records[i];
      if (proven[i]) continue;
      retiring.push_back(record.owner_scope);
      retiring.push_back(record.text_scope);
      retiring.push_back(record.xml_child_scope);
      if (record.grid_scope) retiring.push_back(record.grid_scope);
    }
    for (const Match& match : matches) {
      if (match.proof->renew_xml_child) {
        renewals.push_back(Renewal{match.destination, RenewedScope::kXmlChild, retiring.size()});
        retiring.push_back(match.current->xml_child_scope);
      }
      if (match.proof->renew_text) {
        renewals.push_back(Renewal{match.destination, RenewedScope::kText, retiring.size()});
        retiring.push_back(match.current->text_scope);
      }
      if (match.proof->renew_grid) {
        if (!match.current->grid_scope) {
          return std::unexpected(transaction_value_error("grid change on non-table"));
        }
        renewals.push_back(Renewal{match.destination, RenewedScope::kGrid, retiring.size()});
        retiring.push_back(match.current->grid_scope);
      }
    }
    std::optional<size_t> slide_position, layout_position, master_position;
    if (renewal.slides) {
      slide_position = retiring.size();
      retiring.push_back(ledger.slide_inventory_scope);
    }
    if (renewal.layouts) {
      layout_position = retiring.size();
      retiring.push_back(ledger.layout_inventory_scope);
    }
    if (renewal.masters) {
      master_position = retiring.size();
      retiring.push_back(ledger.master_inventory_scope);
    }

    std::vector<ScopeKind> birth_kinds;
    std::vector<std::optional<size_t>> birth_offset(inventory.size());
    for (size_t i = 0; i < inventory.size(); ++i) {
      if (claimed[i]) continue;
      birth_offset[i] = birth_kinds.size();
      birth_kinds.insert(birth_kinds.end(), {ScopeKind::kOwner, ScopeKind::kText, ScopeKind::kText});
      if (inventory[i].has_grid) birth_kinds.push_back(ScopeKind::kGrid);
    }

    auto made = new_prepared_transaction(ledger, operation, std::move(retiring), birth_kinds);
    if (!made) return std::unexpected(transaction_error(made.error()));
    PreparedTransaction& prepared = *made;

    // The successor of retiring position p sits at p + 1: the generation
    // scope's successor comes first.
    std::vector<const Match*> match_at(inventory.size(), nullptr);
    for (const Match& match : matches) match_at[match.destination] = &match;
    // Renewals by destination, so the registry is built in one pass.
    std::stable_sort(renewals.begin(), renewals.end(),
                     [](const Renewal& a, const Renewal& b) { return a.destination < b.destination; });
    size_t next_renewal = 0;
    prepared.successor_registry.reserve(inventory.size());
    for (size_t i = 0; i < inventory.size(); ++i) {
      OwnerRecord record;
      if (const Match* match = match_at[i]) {
        record.owner_scope = match->current->owner_scope;
        record.text_scope = match->current->text_scope;
        record.xml_child_scope = match->current->xml_child_scope;
        record.grid_scope = match->current->grid_scope;
        for (; next_renewal < renewals.size() && renewals[next_renewal].destination == i;
             ++next_renewal) {
          const Renewal& renewed = renewals[next_renewal];
          const ScopeRef& successor = prepared.successors[renewed.retiring + 1];
          switch (renewed.scope) {
            case RenewedScope::kXmlChild: record.xml_child_scope = successor; break;
            case RenewedScope::kText: record.text_scope = successor; break;
            case RenewedScope::kGrid: record.grid_scope = successor; break;
          }
        }
      } else {
        size_t offset = *birth_offset[i];
        record.owner_scope = prepared.births[offset];
        record.text_scope = prepared.births[offset + 1];
        record.xml_child_scope = prepared.births[offset + 2];
        if (inventory[i].has_grid) record.grid_scope = prepared.births[offset + 3];
      }
      record.entry = std::move(inventory[i]);
      prepared.successor_registry.push_back(std::move(record));
    }
    prepared.slide_inventory_scope =
        slide_position ? prepared.successors[*slide_position + 1] : ledger.slide_inventory_scope;
    prepared.layout_inventory_scope =
        layout_position ? prepared.successors[*layout_position + 1] : ledger.layout_inventory_scope;
    prepared.master_inventory_scope =
        master_position ? prepared.successors[*master_position + 1] : ledger.master_inventory_scope;
    return std::move(prepared);
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
}

// `made` publishing `patches` over the ledger's registry.
std::optional<PreparedTransaction> as_patches(const DocumentLedger& ledger, PreparedTransaction& made,
                                              std::vector<RegistryPatch> patches) {
  made.patches = std::move(patches);
  made.patch_base = &ledger;
  made.patched = true;
  return std::optional<PreparedTransaction>(std::move(made));
}

}  // namespace

PyResult<PreparedTransaction> prepare_owner_transaction(const DocumentLedger& ledger,
                                                        OwnerInventory inventory,
                                                        const char* operation,
                                                        const ProofList& proofs,
                                                        InventoryRenewal renewal) {
  std::vector<const OwnerRecord*> records;
  try {
    records.reserve(ledger.owner_registry.size());
    for (const OwnerRecord& record : ledger.owner_registry) records.push_back(&record);
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
  return prepare_over(ledger, RecordList{&records}, std::move(inventory), operation, proofs, renewal);
}

PyResult<std::optional<PreparedTransaction>> prepare_part_transaction(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, std::span<const RegistryPart> focus,
    const PartProofBuilder& focus_proofs) {
  try {
    auto changed = changed_registry_parts(ledger, current, edited);
    if (!changed) return std::optional<PreparedTransaction>();
    // The focus joins the changed parts in registry order: by place, and
    // among parts without records at one place (layouts without shapes, the
    // masters after them) in inventory order.
    std::vector<RegistryPart> parts = std::move(*changed);
    for (const RegistryPart& part : focus) {
      if (std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
      const size_t order = registry_part_order(ledger, part);
      auto at = std::find_if(parts.begin(), parts.end(), [&](const RegistryPart& other) {
        return registry_part_order(ledger, other) > order;
      });
      parts.insert(at, part);
    }
    const auto focused = [&](const RegistryPart& part) {
      return std::find(focus.begin(), focus.end(), part) != focus.end();
    };
    std::vector<const OwnerRecord*> records;
    ProofList proofs;
    OwnerInventory inventory;
    std::vector<size_t> new_sizes;
    new_sizes.reserve(parts.size());
    for (const RegistryPart& part : parts) {
      for (const OwnerRecord& record : ledger.owner_registry.part_records(part)) records.push_back(&record);
      auto part_proofs = focused(part) ? focus_proofs(part) : collect_owner_proofs(ledger, part);
      if (!part_proofs) return std::unexpected(std::move(part_proofs.error()));
      for (SurvivalProof& proof : *part_proofs) proofs.push_back(std::move(proof));
      const size_t listed = inventory.size();
      if (auto done = part_owner_inventory(edited, part, inventory); !done) {
        return std::unexpected(std::move(done.error()));
      }
      new_sizes.push_back(inventory.size() - listed);
    }
    // Proofs name owners of these parts only, or the whole transaction
    // decides.
    {
      const IdIndex ids = index_by_id(records.size(), [&](size_t i) { return records[i]->owner_id(); });
      for (const SurvivalProof& proof : proofs) {
        if (first_of_id(ids, proof.owner_scope_id) == ids.end()) return std::optional<PreparedTransaction>();
      }
    }
    auto prepared = prepare_over(ledger, RecordList{&records}, std::move(inventory), operation, proofs, {});
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    PreparedTransaction& made = *prepared;
    // The successors of each part, as patches over the current registry.
    std::vector<OwnerRecord> successors = std::move(made.successor_registry);
    made.successor_registry.clear();
    std::vector<RegistryPatch> patches;
    size_t next = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
      RegistryPatch patch;
      patch.part = parts[p];
      patch.records.reserve(new_sizes[p]);
      for (size_t i = 0; i < new_sizes[p]; ++i) patch.records.push_back(std::move(successors[next++]));
      patches.push_back(std::move(patch));
    }
    return as_patches(ledger, made, std::move(patches));
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
}

PyResult<std::optional<PreparedTransaction>> prepare_cell_text_transaction(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, const RegistryPart& part,
    uint64_t owner_id, const RecordProofBuilder& proofs) {
  try {
    const OwnerRegistry& registry = ledger.owner_registry;
    // The cell is the owner, or holds it: the owner is then its text body,
    // a paragraph or a run, at the cell's path or below it.
    const OwnerRecord* cell = registry.by_owner_id(owner_id);
    if (cell == nullptr || !registry.holds(part, cell) || cell->entry.index) return std::optional<PreparedTransaction>();
    if (!cell->entry.kind.is(OwnerKind::Tag::kCell)) {
      if (!cell->entry.kind.site.in_cell) return std::optional<PreparedTransaction>();
      cell = registry.at(without_text(cell->entry.path), false);
      if (cell == nullptr || !registry.holds(part, cell) || !cell->entry.kind.is(OwnerKind::Tag::kCell) ||
          cell->entry.index) {
        return std::optional<PreparedTransaction>();
      }
    }
    auto changed = changed_registry_parts(ledger, current, edited);
    if (!changed || changed->size() != 1 || changed->front() != part) return std::optional<PreparedTransaction>();
    const std::span<const OwnerRecord> records = registry.part_records(part);
    const OwnerPath& cell_path = cell->entry.path;
    // The cell's text owners follow it, in inventory order.
    const size_t first = size_t(cell - records.data());
    size_t last = first + 1;
    const auto text_of_cell = [&](const OwnerRecord& record) {
      const OwnerKind::Tag tag = record.entry.kind.tag;
      return (tag == OwnerKind::Tag::kTextBody || tag == OwnerKind::Tag::kParagraph || tag == OwnerKind::Tag::kRun) &&
             !record.entry.index && path_begins_with(record.entry.path, cell_path);
    };
    while (last < records.size() && text_of_cell(records[last])) ++last;
    const std::span<const OwnerRecord> own = records.subspan(first, last - first);
    const dml::TableCell* edited_cell = table_cell_for_edit(edited, cell_path);
    if (edited_cell == nullptr) return std::optional<PreparedTransaction>();
    auto cell_proofs = proofs(own);
    if (!cell_proofs) return std::unexpected(std::move(cell_proofs.error()));
    // The edited cell's owners as the inventory lists them: the cell's own
    // entry is unchanged (the edit left the table's shape, rows and columns).
    OwnerInventory inventory;
    {
      InventoryEntry entry;
      auto path = cell_path.try_clone();
      if (!path) throw std::bad_alloc();
      entry.path = std::move(*path);
      entry.kind = cell->entry.kind;
      inventory.push_back(std::move(entry));
    }
    if (edited_cell->text_body) {
      const OwnerKind& kind = cell->entry.kind;
      if (auto done = text_owner_inventory(edited_cell->text_body->body().paragraphs, kind.part, kind.shape_id,
                                           TextSite{true, kind.row, kind.column}, cell_path, inventory);
          !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    std::vector<const OwnerRecord*> held;
    held.reserve(own.size());
    for (const OwnerRecord& record : own) held.push_back(&record);
    auto prepared = prepare_over(ledger, RecordList{&held}, std::move(inventory), operation, *cell_proofs, {});
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    PreparedTransaction& made = *prepared;
    // The cell's records replaced in the part's block.
    std::vector<RegistryPatch> patches(1);
    patches[0].part = part;
    patches[0].span = RegistrySpan{first, own.size()};
    patches[0].records = std::move(made.successor_registry);
    made.successor_registry.clear();
    return as_patches(ledger, made, std::move(patches));
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
}

PyResult<std::optional<PreparedTransaction>> prepare_slide_list_splice(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, SlideListSplice splice) {
  try {
    const OwnerRegistry& registry = ledger.owner_registry;
    const size_t old_count = current.slides.size();
    if (!registry.unique() || registry.slide_count() != old_count || splice.old_count != old_count ||
        splice.new_count() != edited.slides.size()) {
      return std::optional<PreparedTransaction>();
    }
    const core::SlideEntries& slides_before = *current.slides;
    const core::SlideEntries& slides_after = *edited.slides;
    // A kept slide is carried with its id and its owners: they are then the
    // registry's records of it, at its new place. The very entry (the lists
    // share what the edit did not change) has the same id and model, so a
    // run of kept slides costs a pointer compare each; a kept slide the
    // edit touched (a jump to a removed slide dropped) is listed again, and
    // its owners must be the same.
    const auto kept = [&](size_t i, size_t j) {
      ++registry.slide_steps;
      const core::SlideEntry& before = slides_before[i];
      const core::SlideEntry& after = slides_after[j];
      if (registry.slide_id(i) != before.slide_id || before.slide_id != after.slide_id) return false;
      return before.slide.model == after.slide.model || slide_owners_kept(ledger, i, edited, j);
    };
    // New places [first, last) carrying the current slides `shift` places
    // on. Where they stay in place, a block the lists share is passed
    // whole.
    const auto run_kept = [&](size_t first, size_t last, std::ptrdiff_t shift) {
      for (size_t j = first; j < last;) {
        if (shift == 0) {
          if (const size_t same = slides_after.same_entries_from(j, slides_before); same > 0) {
            j += same;
            continue;
          }
        }
        const size_t i = size_t(std::ptrdiff_t(j) + shift);
        if (!slides_after.same_entry(j, slides_before, i) && !kept(i, j)) return false;
        ++j;
      }
      return true;
    };
    const size_t new_count = splice.new_count();
    const auto [first, last] = splice.changed_places();
    bool carried = run_kept(0, first, 0) && run_kept(last, new_count, 0);
    switch (splice.kind) {
      case SlideListSplice::Kind::kInsert:
        carried = carried && run_kept(splice.index + splice.count, new_count, -std::ptrdiff_t(splice.count));
        break;
      case SlideListSplice::Kind::kRemove: carried = carried && run_kept(splice.index, new_count, 1); break;
      case SlideListSplice::Kind::kMove:
        if (splice.index < splice.to) {
          carried = carried && run_kept(splice.index, splice.to, 1);
        } else {
          carried = carried && run_kept(splice.to + 1, splice.index + 1, -1);
        }
        carried = carried && (slides_after.same_entry(splice.to, slides_before, splice.index) ||
                              kept(splice.index, splice.to));
        break;
    }
    if (!carried) return std::optional<PreparedTransaction>();
    if (!layouts_and_masters_kept(ledger, current, edited)) return std::optional<PreparedTransaction>();
    OwnerInventory inserted;
    std::vector<size_t> sizes;
    const size_t inserting = splice.kind == SlideListSplice::Kind::kInsert ? splice.count : 0;
    sizes.reserve(inserting);
    for (size_t j = splice.index; j < splice.index + inserting; ++j) {
      ++registry.slide_steps;
      const size_t listed = inserted.size();
      if (auto done = slide_owner_inventory(edited, j, inserted); !done) {
        return std::unexpected(std::move(done.error()));
      }
      sizes.push_back(inserted.size() - listed);
    }
    {
      std::unordered_set<TransactionDestinationKey, TransactionDestinationHash> seen;
      seen.reserve(inserted.size());
      for (const InventoryEntry& entry : inserted) {
        if (!seen.insert(TransactionDestinationKey{&entry.path, entry.index, entry.kind.tag}).second) {
          return std::optional<PreparedTransaction>();
        }
      }
    }
    // The removed slide's owners retire in registry order, then the slide
    // inventory renews; the inserted owners are born in list order.
    std::vector<ScopeRef> retiring;
    if (splice.kind == SlideListSplice::Kind::kRemove) {
      ++registry.slide_steps;
      for (const OwnerRecord& record : registry.part_records({RegistryPart::Kind::kSlide, splice.index})) {
        retiring.push_back(record.owner_scope);
        retiring.push_back(record.text_scope);
        retiring.push_back(record.xml_child_scope);
        if (record.grid_scope) retiring.push_back(record.grid_scope);
      }
    }
    const size_t slide_position = retiring.size();
    retiring.push_back(ledger.slide_inventory_scope);
    std::vector<ScopeKind> birth_kinds;
    birth_kinds.reserve(inserted.size() * 3);
    for (const InventoryEntry& entry : inserted) {
      birth_kinds.insert(birth_kinds.end(), {ScopeKind::kOwner, ScopeKind::kText, ScopeKind::kText});
      if (entry.has_grid) birth_kinds.push_back(ScopeKind::kGrid);
    }
    auto made = new_prepared_transaction(ledger, operation, std::move(retiring), birth_kinds);
    if (!made) return std::unexpected(transaction_error(made.error()));
    PreparedTransaction& prepared = *made;
    splice.sizes = std::move(sizes);
    splice.records.clear();
    splice.records.reserve(inserted.size());
    size_t next = 0;
    for (InventoryEntry& entry : inserted) {
      OwnerRecord record;
      record.owner_scope = prepared.births[next++];
      record.text_scope = prepared.births[next++];
      record.xml_child_scope = prepared.births[next++];
      if (entry.has_grid) record.grid_scope = prepared.births[next++];
      record.entry = std::move(entry);
      splice.records.push_back(std::move(record));
    }
    prepared.slide_splice = std::move(splice);
    prepared.splice_base = &ledger;
    prepared.slide_inventory_scope = prepared.successors[slide_position + 1];
    prepared.layout_inventory_scope = ledger.layout_inventory_scope;
    prepared.master_inventory_scope = ledger.master_inventory_scope;
    return std::optional<PreparedTransaction>(std::move(prepared));
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
}

const std::vector<OwnerRecord>& successor_records(const PreparedTransaction& prepared) {
  if (prepared.slide_splice && !prepared.materialized) {
    // The ledger's registry, as for a patched transaction below.
    try {
      prepared.successor_registry = slide_list_spliced_copy(*prepared.splice_base, *prepared.slide_splice);
      prepared.materialized = true;
    } catch (const std::bad_alloc&) {
      prepared.successor_registry.clear();
    }
    return prepared.successor_registry;
  }
  if (prepared.patched && !prepared.materialized) {
    // The base is the ledger's registry, unchanged under the borrow that
    // prepared this transaction. Made whole before it is installed; out of
    // memory, the registry stays unmade and a capture finds no owner.
    try {
      prepared.successor_registry = patched_copy(*prepared.patch_base, prepared.patches);
      prepared.materialized = true;
    } catch (const std::bad_alloc&) {
      prepared.successor_registry.clear();
    }
  }
  return prepared.successor_registry;
}

PyResult<PreparedTransaction> prepare_unchanged_owners(const DocumentLedger& ledger,
                                                       const char* operation) {
  auto made = new_prepared_transaction(ledger, operation, {}, {});
  if (!made) return std::unexpected(transaction_error(made.error()));
  made->slide_inventory_scope = ledger.slide_inventory_scope;
  made->layout_inventory_scope = ledger.layout_inventory_scope;
  made->master_inventory_scope = ledger.master_inventory_scope;
  made->keeps_registry = true;
  return std::move(*made);
}

PyResult<void> publish_owner_transaction(core::Presentation& model, DocumentLedger& ledger,
                                         core::Presentation edited, PreparedTransaction prepared) {
  if (!prepared.document.same(ledger.document)) {
    return std::unexpected(transaction_error(TransactionError::kForeignScope));
  }
  if (ledger.revision != prepared.expected_revision ||
      ledger.scope_counter != prepared.expected_scope_counter) {
    return std::unexpected(transaction_error(TransactionError::kCounterMismatch));
  }
  if (prepared.retiring.empty() || !prepared.retiring.front().same(ledger.generation_scope)) {
    return std::unexpected(transaction_error(TransactionError::kCounterMismatch));
  }
  for (const ScopeRef& scope : prepared.retiring) {
    if (!scope->live()) return std::unexpected(transaction_error(TransactionError::kRetiredScope));
  }
  const bool patches = prepared.patched && !prepared.materialized;
  const bool slide_splice = prepared.slide_splice && !prepared.materialized;
  // The one step of a splice that can fail, taken while failing changes
  // nothing.
  if (patches && !reserve_registry_patches(ledger, prepared.patches)) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
  if (slide_splice && !reserve_slide_list_splice(ledger, *prepared.slide_splice)) {
    return std::unexpected(memory_error("owner retirement allocation failed"));
  }
  const bool whole = !patches && !slide_splice && !prepared.keeps_registry;
  OwnerRegistry successor;
  if (whole) {
    try {
      successor.assign(std::move(prepared.successor_registry));
    } catch (const std::bad_alloc&) {
      return std::unexpected(memory_error("owner retirement allocation failed"));
    }
  }
  const uint64_t committed = ledger.revision + 1;
  for (const ScopeRef& scope : prepared.retiring) {
    if (!scope->retire(InvalidationCause{committed, prepared.operation, scope->kind()})) {
      return std::unexpected(PyError::internal(
          "private retirement under the owning exclusive borrow was prevalidated"));
    }
  }
  ledger.revision = committed;
  ledger.scope_counter = prepared.new_scope_counter;
  ledger.generation_scope = std::move(prepared.successors.front());
  model = std::move(edited);
  if (slide_splice) {
    splice_slide_list(ledger, std::move(*prepared.slide_splice));
  } else if (patches) {
    install_registry_patches(ledger, std::move(prepared.patches));
  } else if (whole) {
    successor.work += ledger.owner_registry.work;
    ledger.owner_registry = std::move(successor);
  }
  ledger.slide_inventory_scope = std::move(prepared.slide_inventory_scope);
  ledger.layout_inventory_scope = std::move(prepared.layout_inventory_scope);
  ledger.master_inventory_scope = std::move(prepared.master_inventory_scope);
  return {};
}

}  // namespace quarn::py
