/*
 * Opens documents for reading or editing and turns finished edits into published revisions. A read
 * holds shared borrows and may find its owner gone; an edit holds the exclusive borrow of the
 * Presentation and works on a clone of the model, which publish moves into the document. Between
 * the two, a prepare method checks which owners survive: several try a narrow scope first (a table
 * cell, the changed parts, a splice of the slide list) and fall back to the whole inventory. Shape
 * trees taken for writing must be stored into the clone before it is compared or prepared.
 */
#include "py/document.hh"

#include <algorithm>
#include <limits>

#include "core/build.hh"
#include "core/fresh_documents.hh"
#include "core/media_index.hh"
#include "core/part_index.hh"
#include "core/read_back.hh"
#include "core/open.hh"
#include "core/shape_path.hh"
#include "core/slide_part_index.hh"
#include "dml/table.hh"
#include "opc/relationship_list.hh"
#include "opc/relationship_target_index.hh"
#include "opc/shared_text.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_part_shape_tree.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {

// A failure to build the owner registry fails the opening. Running out of memory in the advance
// work does not, since that work only spares the first commit.
PyResult<DocumentState> make_document_state(core::Presentation model) {
  auto ledger = init_owner_registry(model);
  if (!ledger) return std::unexpected(std::move(ledger.error()));
  // What the first commit needs of the whole package, taken now rather
  // than by the first edit.
  try {
    core::prepare_first_commit(model);
  } catch (const std::bad_alloc&) {
    // The first commit proves it instead.
  }
  // The registry was built from the model above, so the move has to come last. Both memos start
  // null, and code that uses them must create them first.
  return DocumentState{std::move(model), std::move(*ledger), nullptr, nullptr};
}

// The reference points into the Python object itself, so it is valid only while the caller or a
// handle keeps that object alive.
DocumentState& document_of(PyObject* presentation) {
  return object_cast<DocumentState>(presentation)->value;
}

DocumentState& document_of(const HandlePayload& handle) {
  return document_of(handle.presentation.get());
}

PyError AbsentOwner::error() const {
  return PyError::builtin(type != nullptr ? type : PyExc_IndexError, message);
}

namespace {

// The cast holds only for objects whose memory starts with an ObjectHeader, so callers pass only
// Presentation and handle objects.
ObjectHeader& header(PyObject* object) { return *reinterpret_cast<ObjectHeader*>(object); }

}  // namespace

// With no handle there is no liveness check, and owner() stays null for the whole read.
PyResult<Access> Access::begin(PyObject* presentation) {
  auto borrow = Borrow::shared(header(presentation));
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  return Access(std::nullopt, std::move(*borrow), &document_of(presentation));
}

PyResult<Access> Access::begin(PyObject* handle_object, const HandlePayload& handle,
                               HandleKind kind) {
  auto handle_borrow = Borrow::shared(header(handle_object));
  if (!handle_borrow) return std::unexpected(std::move(handle_borrow.error()));
  PyObject* presentation = handle.presentation.get();
  auto borrow = Borrow::shared(header(presentation));
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  // Made before the liveness check so that the ledger is read under both borrows; an early return
  // destroys the Access and so releases them.
  Access access(std::move(*handle_borrow), std::move(*borrow), &document_of(presentation));
  const DocumentState& document = access.document();
  if (auto stale = handle_error_for(presentation, document.ledger, handle, kind.kind, kind.suffix)) {
    return std::unexpected(std::move(*stale));
  }
  // Unlike in Mutation::begin, a missing owner is no error here: owner_ stays empty and the caller
  // sees null from owner().
  access.owner_ = build_owner_path(document.model, document.ledger, handle.identity);
  return access;
}

// The operation name is kept as a pointer, so the string must outlive the Mutation; a literal
// does. One active reader (counter 1) is enough to have the exclusive borrow refused.
PyResult<Mutation> Mutation::begin(PyObject* presentation, const char* operation) {
  auto borrow = Borrow::exclusive(header(presentation));
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  return Mutation(std::nullopt, std::move(*borrow), presentation, &document_of(presentation),
                  operation);
}

PyResult<Mutation> Mutation::begin(PyObject* handle_object, const HandlePayload& handle,
                                   HandleKind kind, const char* operation, AbsentOwner absent) {
  PyObject* presentation = handle.presentation.get();
  auto handle_borrow = Borrow::shared(header(handle_object));
  if (!handle_borrow) return std::unexpected(std::move(handle_borrow.error()));
  {
    // The liveness check reads the ledger: under a shared borrow, so that an
    // edit running elsewhere refuses this one instead of racing it.
    // An exclusive holder makes the exclusive borrow below fail anyway: say
    // so with that borrow's error rather than the reader's.
    auto check = Borrow::shared(header(presentation));
    if (!check) return std::unexpected(PyError::builtin(PyExc_RuntimeError, "Already borrowed"));
    const DocumentState& document = document_of(presentation);
    if (auto stale =
            handle_error_for(presentation, document.ledger, handle, kind.kind, kind.suffix)) {
      return std::unexpected(std::move(*stale));
    }
  }
  // The shared borrow of the check ended with its block. Held any longer, it would keep the
  // counter above 0 and this function would refuse itself.
  auto borrow = Borrow::exclusive(header(presentation));
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  Mutation mutation(std::move(*handle_borrow), std::move(*borrow), presentation,
                    &document_of(presentation), operation);
  // Rebased against the current model, as no clone exists yet; an edit that fails here has copied
  // nothing.
  mutation.owner_ = build_owner_path(mutation.current(), mutation.ledger(), handle.identity);
  // owner() dereferences the optional without a test, so a handle edit must not begin without one.
  if (!mutation.owner_) return std::unexpected(absent.error());
  return mutation;
}

// Later calls return the same clone, so the changes of one Mutation add up. Preparing and
// publishing call this too, so a commit without any edit still installs a copy of the model.
core::Presentation& Mutation::edited() {
  if (!edited_) edited_ = std::make_unique<core::Presentation>(document_->model);
  return *edited_;
}

// Asking for the trees creates the clone as well, so has_edit() is true afterwards even if nothing
// was written.
core::ShapeTreeSession& Mutation::trees() {
  if (!trees_) trees_ = std::make_unique<core::ShapeTreeSession>(edited());
  return *trees_;
}

// Without a session this succeeds at once, so prepare methods that call one another can each call
// it. A later trees() opens a new session on the same clone.
PyResult<void> Mutation::store_trees() {
  if (!trees_) return {};
  auto stored = trees_->store_and_release();
  trees_.reset();
  if (!stored) return std::unexpected(map_core_error(std::move(stored.error())));
  return {};
}

PyResult<bool> Mutation::package_changed() {
  // Without a clone nothing was edited, so the answer needs no comparison of bytes.
  if (!edited_) return false;
  // The comparison reads the clone, so a change still held only in the tree session would be
  // missed.
  if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
  auto same = core::same_presentation_bytes(document_->model, *edited_);
  if (!same) return std::unexpected(map_core_error(std::move(same.error())));
  return !*same;
}

PyResult<PreparedTransaction> Mutation::prepare(const ProofList& proofs,
                                                InventoryRenewal renewal) {
  if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
  return prepare_owner_transaction(document_->ledger, edited(), operation_, proofs, renewal);
}

namespace {

// The splice of `change` in a list of `count` slides; nothing when the
// change does not fit it.
std::optional<SlideListSplice> splice_of(SlideListChange change, size_t count) {
  // `count` is the number of slides before the edit. With five slides, kInsert at 2 becomes
  // insert(5, 2, 1), and kInsertMany at 2 with a count of 3 becomes insert(5, 2, 3).
  switch (change.kind) {
    case SlideListChange::Kind::kInsert: return SlideListSplice::insert(count, change.index, 1);
    case SlideListChange::Kind::kInsertMany: return SlideListSplice::insert(count, change.index, change.count);
    case SlideListChange::Kind::kRemove: return SlideListSplice::remove(count, change.index);
    case SlideListChange::Kind::kMove: return SlideListSplice::move(count, change.index, change.to);
  }
  return std::nullopt;
}

}  // namespace

PyResult<PreparedTransaction> Mutation::prepare_slide_list(SlideListChange change) {
  constexpr InventoryRenewal renewal{.slides = true};
  if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
  DocumentLedger& ledger = document_->ledger;
  if (!ledger.whole_inventory) {
    // The size comes from the current model because the clone's list has already changed: adding
    // one slide to five gives 5 here and 6 in the clone.
    if (std::optional<SlideListSplice> splice = splice_of(change, document_->model.slides.size())) {
      // Read now, because the splice is moved into the call below.
      const bool carries = splice->carries_any();
      auto spliced = prepare_slide_list_splice(ledger, document_->model, edited(), operation_, std::move(*splice));
      if (!spliced) return std::unexpected(std::move(spliced.error()));
      // An empty result is not an error: control goes on to the proofs and the inventory below.
      if (*spliced) {
        if (carries) ++ledger.local_publications;
        return std::move(**spliced);
      }
    }
  }
  auto proofs = slide_inventory_proofs(ledger, change);
  // Skipped when the proofs failed; the one check after it reports a failure of either step.
  if (proofs) proofs = follow_moved_layouts(std::move(*proofs), document_->model, edited());
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  if (ledger.whole_inventory) return prepare_owner_transaction(ledger, edited(), operation_, *proofs, renewal);
  bool carried = false;
  // `carried` is filled in by the call and decides below whether this counts as a local
  // publication.
  auto inventory = carry_owner_inventory(ledger, document_->model, edited(), carried);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  auto prepared = prepare_owner_transaction(ledger, std::move(*inventory), operation_, *proofs, renewal);
  if (prepared && carried) ++ledger.local_publications;
  return prepared;
}

PyResult<std::optional<PreparedTransaction>> Mutation::prepare_parts(
    std::span<const RegistryPart> focus, const PartProofBuilder& focus_proofs) {
  if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
  const OwnerRegistry& registry = document_->ledger.owner_registry;
  // An empty focus passes this test, leaving the changed parts alone to decide. The empty optional
  // tells the caller to take the whole transaction and is not a failure.
  if (document_->ledger.whole_inventory ||
      !std::ranges::all_of(focus, [&](const RegistryPart& part) { return registry.has_part(part); })) {
    return std::optional<PreparedTransaction>();
  }
  auto prepared = prepare_part_transaction(document_->ledger, document_->model, edited(),
                                           operation_, focus, focus_proofs);
  // The first test rules out an error, the second a transaction that could not be decided locally;
  // only a real result is counted.
  if (prepared && *prepared) ++document_->ledger.local_publications;
  return prepared;
}

PyResult<PreparedTransaction> Mutation::prepare_focused(std::optional<RegistryPart> focus,
                                                        const FocusedProofBuilder& proofs) {
  // `focus` is a parameter held by value, so the span over its one element stays valid throughout
  // the call. No focus gives an empty span, which leads to the whole transaction.
  return focus ? prepare_in_parts(std::span(&*focus, 1), proofs) : prepare_in_parts({}, proofs);
}

PyResult<PreparedTransaction> Mutation::prepare_within(std::optional<uint64_t> target,
                                                       const FocusedProofBuilder& proofs) {
  const DocumentLedger& ledger = document_->ledger;
  std::optional<RegistryPart> focus = owner_part();
  const OwnerRecord* record = target ? ledger.record_by_owner_id(*target) : nullptr;
  // Proofs of one part cannot speak for a target that lies elsewhere or has no record, so the
  // focus is dropped and the full list is asked for. An absent target ends here too.
  if (focus && (record == nullptr || !ledger.owner_registry.holds(*focus, record))) focus.reset();
  return prepare_focused(std::move(focus), proofs);
}

PyResult<PreparedTransaction> Mutation::prepare_in_cell(std::optional<uint64_t> target,
                                                        const RecordProofBuilder& cell_proofs,
                                                        const FocusedProofBuilder& proofs) {
  if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
  DocumentLedger& ledger = document_->ledger;
  const std::optional<RegistryPart> focus = owner_part();
  if (target && focus && !ledger.whole_inventory) {
    auto prepared =
        prepare_cell_text_transaction(ledger, document_->model, edited(), operation_, *focus, *target, cell_proofs);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (*prepared) {
      ++ledger.local_publications;
      return std::move(**prepared);
    }
  }
  // Reached when the cell alone could not decide. The scope then widens in steps: the owner's part
  // with the changed parts, then the whole package.
  return prepare_within(target, proofs);
}

PyResult<PreparedTransaction> Mutation::prepare_in_parts(std::span<const RegistryPart> focus,
                                                         const FocusedProofBuilder& proofs) {
  if (!focus.empty()) {
    auto prepared = prepare_parts(focus, [&](const RegistryPart& part) { return proofs(&part); });
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (*prepared) return std::move(**prepared);
  }
  // The null part asks for the proofs of every owner; they are built only here, once the narrow
  // route is ruled out.
  auto whole = proofs(nullptr);
  if (!whole) return std::unexpected(std::move(whole.error()));
  return prepare(*whole);
}

// An edit begun on the Presentation itself has no owner, so it gets no part and the callers fall
// back to the whole transaction.
std::optional<RegistryPart> Mutation::owner_part() const {
  return owner_ ? registry_part_of(document_->ledger, owner_->path) : std::nullopt;
}

PyResult<PreparedTransaction> Mutation::prepare_in_owner_part(const FocusedProofBuilder& proofs) {
  return prepare_focused(owner_part(), proofs);
}

PyResult<PreparedTransaction> Mutation::prepare_in_place() {
  return prepare_in_owner_part(
      [&](const RegistryPart* part) { return collect_owner_proofs(document_->ledger, part); });
}

PyResult<void> Mutation::publish(PreparedTransaction prepared) {
  // The session points into the clone, so it must go before the clone is moved. It is dropped
  // without storing: changes made through trees() after preparing would not be published.
  trees_.reset();
  core::Presentation model = std::move(edited());
  // Frees the moved-from clone, so has_edit() is false again and a later edited() copies the model
  // afresh.
  edited_.reset();
  auto published = publish_owner_transaction(document_->model, document_->ledger, std::move(model),
                                             std::move(prepared));
  // The work counters are copied into the ledger whether or not publication succeeded; its result
  // is returned last. Entries copied and compared are added up, so 3 and 4 are recorded as 7.
  const opc::RelationshipListWork lists = opc::relationship_list_work();
  document_->ledger.relationship_list_work = lists.entries_copied + lists.entries_compared;
  document_->ledger.id_list_entry_work = pml::id_list_entry_work();
  document_->ledger.slide_id_chunks_handled = pml::slide_id_chunks_handled();
  document_->ledger.slide_part_index_entries_written = core::slide_part_index_entries_written();
  document_->ledger.slide_part_index_chunks_copied = core::slide_part_index_chunks_copied();
  document_->ledger.spliced_text_kept_bytes_copied = opc::shared_text_work().kept_bytes_copied;
  document_->ledger.slide_entries_resolved = core::slide_entries_resolved_by_reopens();
  document_->ledger.splice_feeds_visited = core::splice_line_feeds_visited();
  document_->ledger.relationship_ids_tabled = core::relationship_ids_tabled();
  document_->ledger.target_index_relationships_read = opc::target_index_relationships_read();
  document_->ledger.relationships_bytes_read = opc::relationships_bytes_read();
  document_->ledger.shape_trees_copied = core::shape_trees_copied_by_stores();
  document_->ledger.shape_tree_copies = pml::shape_tree_copies_made();
  document_->ledger.media_bytes_hashed = core::media_bytes_hashed_by_indexes();
  document_->ledger.section_entry_work = pml::section_entry_work();
  document_->ledger.read_back_bytes_scanned = core::read_back_part_bytes_scanned();
  document_->ledger.slide_list_blocks_copied = core::shared_entry_blocks_copied();
  document_->ledger.cell_text_bodies_written = dml::cell_text_bodies_written();
  document_->ledger.part_names_folded = core::part_names_folded_by_indexes();
  return published;
}

PyResult<void> Mutation::commit(const ProofList& proofs, InventoryRenewal renewal) {
  auto prepared = prepare(proofs, renewal);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return publish(std::move(*prepared));
}

PyResult<void> Mutation::commit_unchanged(InventoryRenewal renewal) {
  // Most edits leave every owner where it was: then only the parts whose
  // models changed are listed again, and the registry is kept.
  if (!renewal.slides && !renewal.layouts && !renewal.masters && !document_->ledger.whole_inventory) {
    if (auto stored = store_trees(); !stored) return std::unexpected(std::move(stored.error()));
    // The trees were stored just above, so this compares the owners of the finished clone with the
    // registry.
    if (inventory_matches_registry(document_->ledger, document_->model, edited())) {
      auto prepared = prepare_unchanged_owners(document_->ledger, operation_);
      if (!prepared) return std::unexpected(std::move(prepared.error()));
      ++document_->ledger.local_publications;
      return publish(std::move(*prepared));
    }
  }
  // Reached when a scope must renew, the whole inventory is asked for, or the clone's owners no
  // longer match the registry. Every current owner is then offered as surviving, and the whole
  // transaction checks that claim.
  auto proofs = collect_owner_proofs(document_->ledger);
  if (!proofs) return std::unexpected(std::move(proofs.error()));
  return commit(*proofs, renewal);
}

}  // namespace quarn::py
