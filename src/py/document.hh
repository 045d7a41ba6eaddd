// The native state of a Python Presentation and the frame every member of
// every class runs in.
//
// A Presentation object is an Object<DocumentState>: its header carries the
// borrow counter (0 free, n shared, -1 exclusive; see Borrow in object.hh),
// its payload the document model and the ledger of its owners. Handles hold
// a strong reference to that object and a HandleIdentity (handle.hh).
//
// Opening (constructor, from_bytes):
//
//   auto model = core::open_builtin_template();
//   if (!model) return std::unexpected(map_core_error(std::move(model.error())));
//   return make_document_state(std::move(*model));      // the payload
//
// A getter of a handle class:
//
//   auto access = Access::begin(self, {"shape", ""});       // self: Object<HandlePayload>&
//   if (!access) return std::unexpected(std::move(access.error()));
//   const HandleIdentity* owner = access->owner();        // rebased, or null
//   if (!owner) return std::unexpected(PyError::builtin(PyExc_IndexError, "shape index out of range"));
//   auto shape = resolve_owner_path(access->document().model, owner->path);
//
// A setter ("check arguments, apply the edit, name the operation"):
//
//   if (value < 0) return value_error("...");               // 1: arguments
//   return run_mutation(
//       Mutation::begin(self, {"shape", ""}, "Shape.left"),
//       [&](Mutation& m) -> PyResult<void> {                // 5-7: on m.edited()
//         auto path = resolve_owner_path_mut(m.trees(), m.owner().path);
//         if (!path) return std::unexpected(
//             PyError::builtin(PyExc_IndexError, "shape index out of range"));
//         auto shape = core::validated_shape_mut_by_owner(*path);
//         ... edit **shape through the core, map its error ...
//         return {};
//       });                                                 // 9-13: unchanged proofs
//
// A document-wide edit of the Presentation itself:
//
//   return run_mutation(Mutation::begin(self, "Presentation.slide_number_start"),
//                       [&](Mutation& m) -> PyResult<void> { ... m.edited() ... },
//                       {.compare_packages = true});        // 8: publish only a change
//
// Edits that move or destroy owners pass a proof builder (proofs.hh), e.g.
//   [&](Mutation& m) { return shape_move_proofs(m.ledger(), parent, from, to); }
// and those that return a new handle use the steps one by one:
//   m.edited() ..., auto prepared = m.prepare(proofs);
//   capture_handle_identity(capture_source(*prepared), ...) (liveness.hh),
//   m.publish(std::move(*prepared)).
//
// Every failure leaves the document, its revision and every scope as they
// were; the borrows are released when the Mutation or Access goes.
#pragma once

#include <Python.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/baked_master_memo.hh"
#include "core/presentation.hh"
#include "core/shape_path.hh"
#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"
#include "py/object.hh"
#include "py/proofs.hh"
#include "py/transaction.hh"

namespace quarn::py {

// The payload of a Python Presentation object.
struct DocumentState {
  core::Presentation model;
  DocumentLedger ledger;
  // Made by the first import keeping the source formatting, for the later
  // ones into this presentation and out of it.
  std::unique_ptr<core::BakedMasterMemo> baked_masters;
  std::unique_ptr<core::BakedMasterMemo> carried_masters;
};

using PresentationObject = Object<DocumentState>;

// The payload of a new Presentation object: the model and its initial
// ledger (revision 0, a fresh document token).
[[nodiscard]] PyResult<DocumentState> make_document_state(core::Presentation model);

// The state of the Presentation object a handle references.
[[nodiscard]] DocumentState& document_of(const HandlePayload& handle);
[[nodiscard]] DocumentState& document_of(PyObject* presentation);

// How a handle class names itself in the stale-handle message: the kind
// ("shape", "text frame") and the accessor that leads from the owner to it
// (".text_frame", "" for the owner itself).
struct HandleKind {
  std::string_view kind;
  std::string_view suffix;
};

// The error of an edit whose handle no longer has an owner (step 3).
struct AbsentOwner {
  PyObject* type = nullptr;  // null: IndexError
  const char* message = "owner is absent";
  [[nodiscard]] PyError error() const;
};

// Releases the interpreter lock for its lifetime. Only made while a borrow
// of the document is held (see without_interpreter_lock), so no other call
// can change what the work reads.
class InterpreterUnlock {
 public:
  InterpreterUnlock() : state_(PyEval_SaveThread()) {}
  ~InterpreterUnlock() { PyEval_RestoreThread(state_); }
  InterpreterUnlock(const InterpreterUnlock&) = delete;
  InterpreterUnlock& operator=(const InterpreterUnlock&) = delete;

 private:
  PyThreadState* state_;
};

// Runs `work` with the interpreter lock released; `held` is the borrow that
// keeps the document stable meanwhile. `work` must touch no Python object.
template <class F>
decltype(auto) without_interpreter_lock(const Borrow& held, F&& work) {
  (void)held;
  InterpreterUnlock unlock;
  return std::forward<F>(work)();
}

// A read of the document: the shared borrow of the Presentation object and,
// through a handle, the handle's liveness check and its rebased identity.
class Access {
 public:
  // For a Presentation member that only reads.
  [[nodiscard]] static PyResult<Access> begin(PyObject* presentation);
  // For a handle: shared borrows of the handle and its Presentation, the
  // liveness check (StaleElementError, or ValueError for a handle of
  // another document) and rebasing.
  [[nodiscard]] static PyResult<Access> begin(PyObject* handle_object, const HandlePayload& handle,
                                              HandleKind kind);
  template <class T>
  [[nodiscard]] static PyResult<Access> begin(Object<T>& handle, HandleKind kind) {
    return begin(as_pyobject(&handle), handle.value, kind);
  }

  [[nodiscard]] const DocumentState& document() const { return *document_; }
  [[nodiscard]] const core::Presentation& model() const { return document_->model; }
  [[nodiscard]] const DocumentLedger& ledger() const { return document_->ledger; }
  // The handle's identity rebased onto its owner's current place; null
  // when the owner is gone (the caller raises its own error).
  [[nodiscard]] const HandleIdentity* owner() const { return owner_ ? &*owner_ : nullptr; }
  [[nodiscard]] const Borrow& borrow() const { return document_borrow_; }

  template <class F>
  decltype(auto) without_interpreter_lock(F&& work) const {
    return py::without_interpreter_lock(document_borrow_, std::forward<F>(work));
  }

 private:
  Access(std::optional<Borrow> handle_borrow, Borrow document_borrow, DocumentState* document)
      : handle_borrow_(std::move(handle_borrow)),
        document_borrow_(std::move(document_borrow)),
        document_(document) {}

  std::optional<Borrow> handle_borrow_;
  Borrow document_borrow_;
  DocumentState* document_;
  std::optional<HandleIdentity> owner_;
};

// What run_mutation does beyond the edit.
struct MutationOptions {
  // Collection scopes to renew (slide list edits and the like).
  InventoryRenewal renewal{};
  // Publish only when the edited package's bytes differ from the current
  // ones; an equal result keeps the revision and every handle.
  bool compare_packages = false;
};

// One edit of the document in progress: steps 2 to 13 of the protocol that
// every setter and mutating method follows.
class Mutation {
 public:
  // A Presentation member: the exclusive borrow of the Presentation object.
  [[nodiscard]] static PyResult<Mutation> begin(PyObject* presentation, const char* operation);
  template <class T>
  [[nodiscard]] static PyResult<Mutation> begin(Object<T>& presentation, const char* operation) {
    return begin(as_pyobject(&presentation), operation);
  }
  // A handle's edit: the handle's shared borrow and liveness check, then
  // the exclusive borrow of its Presentation and its rebased identity;
  // `absent` is the error when the owner is gone.
  [[nodiscard]] static PyResult<Mutation> begin(PyObject* handle_object,
                                                const HandlePayload& handle, HandleKind kind,
                                                const char* operation, AbsentOwner absent = {});
  template <class T>
  [[nodiscard]] static PyResult<Mutation> begin(Object<T>& handle, HandleKind kind,
                                                const char* operation, AbsentOwner absent = {}) {
    return begin(as_pyobject(&handle), handle.value, kind, operation, absent);
  }

  Mutation(Mutation&&) noexcept = default;
  Mutation& operator=(Mutation&&) = delete;

  [[nodiscard]] const char* operation() const { return operation_; }
  // The current state: read only until publication.
  [[nodiscard]] const DocumentState& document() const { return *document_; }
  [[nodiscard]] const core::Presentation& current() const { return document_->model; }
  [[nodiscard]] const DocumentLedger& ledger() const { return document_->ledger; }
  // The handle's rebased identity (handle edits only).
  [[nodiscard]] bool has_owner() const { return owner_.has_value(); }
  [[nodiscard]] const HandleIdentity& owner() const { return *owner_; }
  // The Presentation object, for handles made by the edit.
  [[nodiscard]] PyObject* presentation() const { return presentation_; }

  // The live model itself, for the text formats that are edited in place
  // under the exclusive borrow: no clone, no publication, no new revision,
  // so every handle stays live. The change reaches the package at the next
  // build, which writes every part whose model no longer matches its bytes.
  [[nodiscard]] core::Presentation& live_model() { return document_->model; }
  // The edited clone, made on first use (step 5).
  [[nodiscard]] core::Presentation& edited();
  [[nodiscard]] bool has_edit() const { return edited_ != nullptr; }
  // The shape trees of the clone as models, for shape edits (step 6). The
  // trees taken for writing are stored into the clone before it is
  // compared or prepared.
  [[nodiscard]] core::ShapeTreeSession& trees();
  // Moves the trees taken for writing into their parts and ends the
  // session (locations into it are void); for an edit done with its trees
  // that must see the clone as it will be published before preparing.
  [[nodiscard]] PyResult<void> store_trees();

  // Step 8: whether the edited clone's package bytes differ from the
  // current model's.
  [[nodiscard]] PyResult<bool> package_changed();

  // Step 10: checks the proofs against the clone. Changes nothing.
  [[nodiscard]] PyResult<PreparedTransaction> prepare(const ProofList& proofs,
                                                      InventoryRenewal renewal = {});
  // Step 10 for a slide list edit (the slide inventory renews), `change`
  // telling how the list changed: the slides the clone keeps are carried
  // over from the registry, the others listed; the registry is then
  // spliced at publication where it can be (prepare_slide_list_splice).
  [[nodiscard]] PyResult<PreparedTransaction> prepare_slide_list(SlideListChange change);
  // Step 10 from the parts the edit changed and those of `focus` alone
  // (prepare_part_transaction): nothing when the whole transaction must
  // decide, or when the test hook asks every publication to take it.
  [[nodiscard]] PyResult<std::optional<PreparedTransaction>> prepare_parts(
      std::span<const RegistryPart> focus, const PartProofBuilder& focus_proofs);
  // Step 10 for an edit whose proofs touch only owners of the part that
  // holds the owner with Owner scope id `target` (the part of the handle's
  // owner): `proofs(&part)` gives that part's proofs, `proofs(nullptr)` the
  // whole list. Prepared from the changed parts where that part holds the
  // target and prepare_parts can decide; otherwise the whole transaction.
  using FocusedProofBuilder = std::function<PyResult<ProofList>(const RegistryPart*)>;
  [[nodiscard]] PyResult<PreparedTransaction> prepare_within(std::optional<uint64_t> target,
                                                             const FocusedProofBuilder& proofs);
  // Step 10 for a text edit of the owner with Owner scope id `target`: when
  // that owner is or lies in a table cell and the edit changed nothing but
  // that cell's text, prepared from the cell's owners alone
  // (prepare_cell_text_transaction), `cell_proofs` giving their proofs;
  // otherwise as prepare_within with `proofs`.
  [[nodiscard]] PyResult<PreparedTransaction> prepare_in_cell(std::optional<uint64_t> target,
                                                              const RecordProofBuilder& cell_proofs,
                                                              const FocusedProofBuilder& proofs);
  // Step 10 for an edit that adds owners to the part of the handle's owner
  // and moves or destroys none: every current owner survives in place.
  // Prepared from the changed parts where that can be told, so its cost
  // follows the part rather than the deck; otherwise the whole transaction.
  [[nodiscard]] PyResult<PreparedTransaction> prepare_in_place();
  // The registry part that holds the handle's owner, when it has one.
  [[nodiscard]] std::optional<RegistryPart> owner_part() const;
  // Step 10 for an edit whose proofs touch only owners of the part of the
  // handle's owner, `proofs` as prepare_within takes them: prepared from the
  // parts the edit changed where they can decide, otherwise the whole
  // transaction.
  [[nodiscard]] PyResult<PreparedTransaction> prepare_in_owner_part(const FocusedProofBuilder& proofs);
  // Step 10 from the parts the edit changed and `focus`, when it is given and
  // prepare_parts can decide, with `proofs` as prepare_within takes them;
  // otherwise the whole transaction.
  [[nodiscard]] PyResult<PreparedTransaction> prepare_focused(std::optional<RegistryPart> focus,
                                                              const FocusedProofBuilder& proofs);
  // Step 10 for an edit whose proofs touch only owners of the parts in
  // `focus` (slides whose text it changed, say), `proofs` as prepare_within
  // takes them, called once per part: prepared from the changed parts and
  // `focus` where it is not empty and prepare_parts can decide, otherwise
  // the whole transaction.
  [[nodiscard]] PyResult<PreparedTransaction> prepare_in_parts(std::span<const RegistryPart> focus,
                                                               const FocusedProofBuilder& proofs);
  // Step 12: installs the clone with the prepared transaction.
  [[nodiscard]] PyResult<void> publish(PreparedTransaction prepared);
  // Steps 9, 10 and 12 with the given proofs.
  [[nodiscard]] PyResult<void> commit(const ProofList& proofs, InventoryRenewal renewal = {});
  // Steps 9, 10 and 12 where every owner survives in place.
  [[nodiscard]] PyResult<void> commit_unchanged(InventoryRenewal renewal = {});

  template <class F>
  decltype(auto) without_interpreter_lock(F&& work) const {
    return py::without_interpreter_lock(document_borrow_, std::forward<F>(work));
  }

 private:
  Mutation(std::optional<Borrow> handle_borrow, Borrow document_borrow, PyObject* presentation,
           DocumentState* document, const char* operation)
      : handle_borrow_(std::move(handle_borrow)),
        document_borrow_(std::move(document_borrow)),
        presentation_(presentation),
        document_(document),
        operation_(operation) {}

  // Declared first so that they are released last.
  std::optional<Borrow> handle_borrow_;
  Borrow document_borrow_;
  PyObject* presentation_;
  DocumentState* document_;
  const char* operation_;

  std::optional<HandleIdentity> owner_;
  // Held by pointer: the tree session points into the clone, and the
  // Mutation itself moves.
  std::unique_ptr<core::Presentation> edited_;
  std::unique_ptr<core::ShapeTreeSession> trees_;
};

// Replaces every literal occurrence of `placeholder` in the shape texts of
// every slide and notes slide, with the interpreter lock released for the
// edit and a trial build of the package, and publishes the changed texts
// under the mutation's operation ("Presentation.replace_text"). Returns the
// count; 0 publishes nothing. An empty placeholder, and a count other than
// `expected`, fail with nothing changed.
[[nodiscard]] PyResult<uint64_t> replace_text_transaction(Mutation& mutation,
                                                          std::string_view placeholder,
                                                          std::string_view replacement,
                                                          std::optional<uint64_t> expected);

// One pair of Presentation.replace_all.
struct ReplacementPair {
  std::string placeholder;
  std::string replacement;
  std::optional<uint64_t> expected;
};

// Applies the pairs in order, each on the text the earlier ones produced,
// and publishes one revision when the package changed. Returns a count per
// pair. An empty placeholder fails before anything is replaced; a count
// other than its pair's expectation stops the batch and raises
// ReplacementCountError carrying the pair's `index` and `placeholder`.
[[nodiscard]] PyResult<std::vector<uint64_t>> replace_all_transaction(
    Mutation& mutation, const std::vector<ReplacementPair>& pairs);

namespace detail {

// The steps every edit shares before its commit: the mutation began and the
// edit applied. False when the package came out unchanged and the caller
// asked to compare it, so there is nothing to commit.
template <class Edit>
PyResult<bool> begin_and_edit(PyResult<Mutation>& begun, Edit&& edit,
                              const MutationOptions& options) {
  if (!begun) return std::unexpected(std::move(begun.error()));
  if (auto done = std::forward<Edit>(edit)(*begun); !done) {
    return std::unexpected(std::move(done.error()));
  }
  if (!options.compare_packages) return true;
  return begun->package_changed();
}

}  // namespace detail

// The whole protocol around one edit. `edit(Mutation&)` applies the change
// to `m.edited()` and returns PyResult<void>; `proofs(Mutation&)` returns
// the PyResult<ProofList> of the owners that survive (default: every owner
// in place). A failure at any step leaves the document as it was.
template <class Edit, class Proofs>
PyResult<void> run_mutation(PyResult<Mutation> begun, Edit&& edit, Proofs&& proofs,
                            MutationOptions options = {}) {
  auto go_on = detail::begin_and_edit(begun, std::forward<Edit>(edit), options);
  if (!go_on) return std::unexpected(std::move(go_on.error()));
  if (!*go_on) return {};
  Mutation& m = *begun;
  PyResult<ProofList> list = std::forward<Proofs>(proofs)(m);
  if (!list) return std::unexpected(std::move(list.error()));
  return m.commit(*list, options.renewal);
}

// The same for an edit whose proofs touch only owners of the part of the
// handle's owner: `proofs(m, part)` gives that part's proofs, and with a
// null part every owner's (Mutation::prepare_in_owner_part), so its cost
// follows the part.
template <class Edit, class Proofs>
PyResult<void> run_part_mutation(PyResult<Mutation> begun, Edit&& edit, Proofs&& proofs) {
  auto go_on = detail::begin_and_edit(begun, std::forward<Edit>(edit), {});
  if (!go_on) return std::unexpected(std::move(go_on.error()));
  if (!*go_on) return {};
  Mutation& m = *begun;
  auto prepared = m.prepare_in_owner_part([&](const RegistryPart* part) { return proofs(m, part); });
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  return m.publish(std::move(*prepared));
}

template <class Edit>
PyResult<void> run_mutation(PyResult<Mutation> begun, Edit&& edit, MutationOptions options = {}) {
  auto go_on = detail::begin_and_edit(begun, std::forward<Edit>(edit), options);
  if (!go_on) return std::unexpected(std::move(go_on.error()));
  if (!*go_on) return {};
  return begun->commit_unchanged(options.renewal);
}

}  // namespace quarn::py
