// Owner transactions: how an edited clone becomes the document's model.
// The edit says which current owners survive and where each now sits (a
// list of survival proofs, proofs.hh); preparing checks the proofs against
// the registry and the clone's inventory and decides which scopes retire,
// which are renewed and which are born; publishing installs the clone, the
// next revision and the successor registry in one step that cannot fail
// half way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/presentation.hh"
#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"

namespace quarn::py {

// The claim that one current owner survives the edit.
struct SurvivalProof {
  OwnerPath destination_path;
  std::optional<uint64_t> destination_index;
  uint64_t owner_scope_id = 0;  // names the owner: its current Owner scope id
  bool renew_text = false;
  bool renew_xml_child = false;
  bool renew_grid = false;  // tables only
};

using ProofList = std::vector<SurvivalProof>;

// Which collection scopes an operation renews: slide list edits renew the
// slide inventory, layout duplication and removal the layout inventory.
struct InventoryRenewal {
  bool slides = false;
  bool layouts = false;
  bool masters = false;
};

struct PreparedTransaction {
  std::vector<ScopeRef> retiring;    // the generation scope first
  std::vector<ScopeRef> successors;  // one per retiring scope, same kind
  std::vector<ScopeRef> births;
  DocumentToken document;
  uint64_t expected_revision = 0;
  uint64_t expected_scope_counter = 0;
  uint64_t new_scope_counter = 0;
  const char* operation = nullptr;  // a constant text, never copied
  // The registry after publication; for a patched transaction it is made
  // only when asked for (successor_records).
  mutable std::vector<OwnerRecord> successor_registry;
  // Prepared from some parts only: the successor registry is the current
  // one (`patch_base`, the ledger's) with these parts' records replaced.
  std::vector<RegistryPatch> patches;
  const DocumentLedger* patch_base = nullptr;
  bool patched = false;
  mutable bool materialized = false;
  ScopeRef slide_inventory_scope;
  ScopeRef layout_inventory_scope;
  ScopeRef master_inventory_scope;
  // Every owner survives where it was: the registry stays as it is, only
  // the generation moves on.
  bool keeps_registry = false;
  // A slide list edit: publication splices the registry (the successor
  // registry is made only when asked for, successor_records).
  std::optional<SlideListSplice> slide_splice;
  const DocumentLedger* splice_base = nullptr;  // the ledger it splices

  // The revision that publishing this transaction commits.
  [[nodiscard]] uint64_t committed_revision() const { return expected_revision + 1; }
};

// Checks `proofs` against the ledger and the clone's inventory and makes the
// scopes of the publication. Changes nothing.
[[nodiscard]] PyResult<PreparedTransaction> prepare_owner_transaction(
    const DocumentLedger& ledger, const core::Presentation& edited, const char* operation,
    const ProofList& proofs, InventoryRenewal renewal);

// As above over an inventory already taken of the clone.
[[nodiscard]] PyResult<PreparedTransaction> prepare_owner_transaction(
    const DocumentLedger& ledger, OwnerInventory inventory, const char* operation,
    const ProofList& proofs, InventoryRenewal renewal);

// The transaction prepare_owner_transaction would make for the slide list
// edit `splice` (its records not yet listed), with the proofs that carry
// every kept slide's owners to its new place: prepared from the inserted
// slides alone, the kept slides' records carried by their place in the
// current list. Nothing when that cannot be told so (a kept slide's id,
// place or owners disagree, the layouts or masters changed, the registry is
// not an indexed inventory, or inserted owners share a place); the caller
// then prepares the whole transaction.
[[nodiscard]] PyResult<std::optional<PreparedTransaction>> prepare_slide_list_splice(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, SlideListSplice splice);

// Makes the proofs of the owners of one registry part.
using PartProofBuilder = std::function<PyResult<ProofList>(const RegistryPart&)>;

// The transaction prepare_owner_transaction would make, prepared from the
// parts the edit changed (changed_registry_parts) and the `focus` parts
// alone: `focus_proofs` gives the proofs of each focus part's owners, the
// owners of other changed parts survive in place, and every other part's
// records are kept as they are. Same revision, scope counter, retirements,
// scope ids and records as the whole transaction with the whole proof list
// (whose proofs outside the focus keep every owner in place). Nothing when
// that cannot be told from those parts alone; the caller then prepares the
// whole transaction. No collection scope is renewed.
[[nodiscard]] PyResult<std::optional<PreparedTransaction>> prepare_part_transaction(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, std::span<const RegistryPart> focus,
    const PartProofBuilder& focus_proofs);

// Makes the proofs of some records of the registry, in place.
using RecordProofBuilder = std::function<PyResult<ProofList>(std::span<const OwnerRecord>)>;

// The transaction prepare_part_transaction would make for an edit that
// changed the text of one table cell of `part` and nothing else, the cell
// that is or holds the owner with Owner scope id `owner_id`: only that
// cell's records (the cell, its text body, paragraphs and runs) are
// checked, with `proofs` over them, against the edited cell's owners; every
// other record of the part is kept as it stands. So a cell's text costs
// what the cell holds, not what its table holds. Nothing when the owner is
// not in a cell or the edit changed another part; the caller then prepares
// it otherwise.
[[nodiscard]] PyResult<std::optional<PreparedTransaction>> prepare_cell_text_transaction(
    const DocumentLedger& ledger, const core::Presentation& current,
    const core::Presentation& edited, const char* operation, const RegistryPart& part,
    uint64_t owner_id, const RecordProofBuilder& proofs);

// The registry that publishing `prepared` installs.
[[nodiscard]] const std::vector<OwnerRecord>& successor_records(const PreparedTransaction& prepared);

// The first fields of a prepared transaction: the retiring list (the
// generation scope first, then `retire` in order), their successors and
// the births.
[[nodiscard]] std::expected<PreparedTransaction, TransactionError> new_prepared_transaction(
    const DocumentLedger& ledger, const char* operation, std::vector<ScopeRef> retire,
    const std::vector<ScopeKind>& birth_kinds);

// The transaction that `prepare_owner_transaction` makes when every
// current owner survives in place and `edited`'s inventory is the registry
// (inventory_matches_registry): nothing retires but the generation, nothing
// is born, no collection scope is renewed.
[[nodiscard]] PyResult<PreparedTransaction> prepare_unchanged_owners(const DocumentLedger& ledger,
                                                                     const char* operation);

// Installs `edited` as the model and `prepared` in the ledger, or refuses
// with everything unchanged. Both are taken over whatever the outcome.
[[nodiscard]] PyResult<void> publish_owner_transaction(core::Presentation& model,
                                                       DocumentLedger& ledger,
                                                       core::Presentation edited,
                                                       PreparedTransaction prepared);

}  // namespace quarn::py
