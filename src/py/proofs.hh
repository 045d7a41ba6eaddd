// Survival proofs: for each kind of edit, which current owners survive and
// where they now sit. Every builder starts from the unchanged proofs (one
// per registry record, in registry order, each owner in place) and only
// re-addresses, drops or marks for renewal the proofs of the owners its
// edit touched; prepare_owner_transaction then retires every owner left
// without a proof.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/presentation.hh"
#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"
#include "py/transaction.hh"

namespace quarn::py {

// Every owner in place, no renewal.
[[nodiscard]] PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger);
// The same for the owners of one registry part.
[[nodiscard]] PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger,
                                                       const RegistryPart& part);
// The owners of `part` when given, else every owner.
[[nodiscard]] PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger,
                                                       const RegistryPart* part);

// Each of the proofs below is of every owner, or of the owners of `part`
// alone when given.
// A shape of `parent` moved from position `from` to `to`.
[[nodiscard]] PyResult<ProofList> shape_move_proofs(const DocumentLedger& ledger,
                                                    const OwnerPath& parent, uint64_t from,
                                                    uint64_t to, const RegistryPart* part = nullptr);
// The shape at `removed` of `parent` went, with everything beneath it.
[[nodiscard]] PyResult<ProofList> shape_removal_proofs(const DocumentLedger& ledger,
                                                       const OwnerPath& parent, uint64_t removed,
                                                       const RegistryPart* part = nullptr);
// The group at `group` of `parent`, with `children` children, dissolved
// into its parent.
[[nodiscard]] PyResult<ProofList> ungroup_proofs(const DocumentLedger& ledger,
                                                 const OwnerPath& parent, uint64_t group,
                                                 uint64_t children, const RegistryPart* part = nullptr);
// `count` contiguous shapes of `parent` from `first` on became the children
// of a new group at `first`.
[[nodiscard]] PyResult<ProofList> group_proofs(const DocumentLedger& ledger,
                                               const OwnerPath& parent, uint64_t first,
                                               uint64_t count, const RegistryPart* part = nullptr);

struct SlideListChange {
  enum class Kind : uint8_t { kInsert, kInsertMany, kRemove, kMove };
  Kind kind = Kind::kInsert;
  uint64_t index = 0;  // kMove: from
  uint64_t count = 1;  // kInsertMany
  uint64_t to = 0;     // kMove
};
[[nodiscard]] PyResult<ProofList> slide_inventory_proofs(const DocumentLedger& ledger,
                                                         SlideListChange change);

// The proofs with every layout owner following its layout, by part name,
// from its place in `before` to its place in `after`: a slide-list edit
// that copies layouts in (an import keeping the source formatting) can list
// a new layout of an earlier master before the later masters' layouts.
[[nodiscard]] PyResult<ProofList> follow_moved_layouts(ProofList proofs, const core::Presentation& before,
                                                       const core::Presentation& after);

// Layout `removed` went: its owners retire, later layouts move back.
[[nodiscard]] PyResult<ProofList> layout_removal_proofs(const DocumentLedger& ledger,
                                                        uint64_t removed);
// A layout was inserted at `inserted`: that place and later ones move on.
[[nodiscard]] PyResult<ProofList> layout_insertion_proofs(const DocumentLedger& ledger,
                                                          uint64_t inserted);

// Rows or columns of the table a handle addresses were added or removed.
// With `within`, the proofs of that part's owners only (the part the table
// lies in: no other owner is touched).
[[nodiscard]] PyResult<ProofList> grid_change_proofs(const core::Presentation& model,
                                                     const DocumentLedger& ledger,
                                                     const HandleIdentity& handle,
                                                     const RegistryPart* within = nullptr);

struct MergeRange {
  uint64_t first_row = 0, last_row = 0, first_column = 0, last_column = 0;
};
// The cells of `range` were merged or split; `within` as above.
[[nodiscard]] PyResult<ProofList> cell_merge_proofs(const DocumentLedger& ledger,
                                                    const OwnerPath& cell_path, MergeRange range,
                                                    const RegistryPart* within = nullptr);

// The path without its Paragraph and Run segments: a text owner's body,
// and so its cell's or shape's path.
[[nodiscard]] OwnerPath without_text(const OwnerPath& path);

// The whole text of the handle's owner was replaced. With `within`, the
// proofs of that part's owners only (the part the owner lies in: no other
// owner is touched).
[[nodiscard]] PyResult<ProofList> text_replacement_proofs(const core::Presentation& model,
                                                          const DocumentLedger& ledger,
                                                          const HandleIdentity& handle,
                                                          const RegistryPart* within = nullptr);
// The same, the proofs of `records` alone (the owners of the replaced text
// and its owner, where no other owner is touched).
[[nodiscard]] PyResult<ProofList> text_replacement_proofs(const core::Presentation& model,
                                                          const DocumentLedger& ledger,
                                                          const HandleIdentity& handle,
                                                          std::span<const OwnerRecord> records);
// A paragraph, run or field was appended to the handle's owner; `within`
// as above.
[[nodiscard]] PyResult<ProofList> text_append_proofs(const DocumentLedger& ledger,
                                                     const HandleIdentity& handle,
                                                     const RegistryPart* within = nullptr);
// The same, the proofs of `records` alone.
[[nodiscard]] PyResult<ProofList> text_append_proofs(const DocumentLedger& ledger,
                                                     const HandleIdentity& handle,
                                                     std::span<const OwnerRecord> records);
// Text changed anywhere (a replacement over slides): the changed bodies
// and slides' notes are renewed, their paragraphs and runs retire. With
// `within`, the proofs of that part's owners only, for a change that
// touched no other part.
[[nodiscard]] PyResult<ProofList> changed_text_proofs(const core::Presentation& model,
                                                      const DocumentLedger& ledger,
                                                      const core::Presentation& edited,
                                                      const RegistryPart* within = nullptr);
// Owners matched by identity instead of address, for edits that may add or
// remove placeholders.
[[nodiscard]] PyResult<ProofList> header_footer_proofs(const core::Presentation& model,
                                                       const DocumentLedger& ledger,
                                                       const core::Presentation& edited);
// The same with the edited model's inventory already taken (it can then go
// on to prepare_owner_transaction).
[[nodiscard]] PyResult<ProofList> header_footer_proofs(const core::Presentation& model,
                                                       const DocumentLedger& ledger,
                                                       const core::Presentation& edited,
                                                       const OwnerInventory& edited_inventory);
// The proofs of the owners of `part` alone, for an edit that changed no
// other part.
[[nodiscard]] PyResult<ProofList> header_footer_proofs(const core::Presentation& model,
                                                       const DocumentLedger& ledger,
                                                       const core::Presentation& edited,
                                                       const RegistryPart& part);

// What a raw XML replacement replaced.
enum class ElementViewKind : uint8_t { kPart, kShape, kTable, kCell, kTextFrame, kParagraph, kRun };
[[nodiscard]] PyResult<ProofList> element_replacement_proofs(ProofList unchanged,
                                                             const DocumentLedger& ledger,
                                                             const HandleIdentity& element,
                                                             ElementViewKind kind);

// Drops the proofs of every owner at or below `path`.
[[nodiscard]] ProofList drop_proofs_under_path(ProofList proofs, const OwnerPath& path);

// Drops the gradient entries of a fill handle's fill.
void drop_fill_owner_entries(std::vector<GradientOwnership>& entries, const HandleIdentity& fill,
                             uint8_t fill_slot);

}  // namespace quarn::py
