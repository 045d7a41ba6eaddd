// What every live handle stores about its owner: where the owner is (an
// owner path), which owner scopes vouch for it, and the revision at which it
// was made. Handles own nothing of the document; they are resolved against
// its current state on every access.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "py/error.hh"
#include "py/inline_vec.hh"
#include "py/ref.hh"
#include "py/shared.hh"

namespace quarn::py {

// Kinds of owner path segments; the numbers are stable.
enum class SegmentKind : uint64_t {
  kSlide = 0,       // index in the slide list
  kLayout = 1,      // index in the layout list
  kMaster = 2,      // index in the master list
  kTextStyles = 3,  // 0 title, 1 body, 2 other
  kShape = 4,       // index in the shape list of its level
  kBody = 5,
  kRow = 6,
  kColumn = 7,
  kParagraph = 8,
  kRun = 9,  // among the paragraph's text runs only
};

struct PathSegment {
  uint64_t kind = 0;
  uint64_t value = 0;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

[[nodiscard]] inline bool is_kind(const PathSegment& segment, SegmentKind kind) {
  return segment.kind == uint64_t(kind);
}

// Paths are short: a part, a few levels of groups, a cell, a paragraph and
// a run. Five segments stay inline.
inline constexpr size_t kInlinePathSegments = 5;
inline constexpr size_t kInlineBindingScopes = 4;

class OwnerPath {
 public:
  OwnerPath() = default;
  OwnerPath(OwnerPath&&) noexcept = default;
  OwnerPath& operator=(OwnerPath&&) noexcept = default;

  [[nodiscard]] bool try_push(SegmentKind kind, uint64_t value) {
    return segments_.try_push_back(PathSegment{uint64_t(kind), value});
  }
  [[nodiscard]] bool try_push(PathSegment segment) { return segments_.try_push_back(segment); }
  [[nodiscard]] std::optional<OwnerPath> try_clone() const;

  [[nodiscard]] std::span<const PathSegment> segments() const { return segments_.span(); }
  // Gives segment `at` (which exists) the value `value`, in place.
  void set_value(size_t at, uint64_t value) { segments_[at].value = value; }
  [[nodiscard]] size_t size() const { return segments_.size(); }
  [[nodiscard]] bool empty() const { return segments_.empty(); }
  [[nodiscard]] bool is_inline() const { return segments_.is_inline(); }

  friend bool operator==(const OwnerPath& a, const OwnerPath& b);

 private:
  InlineVec<PathSegment, kInlinePathSegments> segments_;
};

// The re-fetch expression of a path ("prs.slides[0].shapes[2]") followed by
// `suffix`. A row is held until its column arrives; one still held at the
// end prints as ".table.rows[{row}]" after everything else.
std::string owner_path_text(const OwnerPath& path, std::string_view suffix);

enum class ScopeKind : uint8_t {
  kDocument = 0,  // the document's generation scope
  kOwner = 1,     // an owner's identity
  kGrid = 2,      // the grid of a table owner
  kText = 3,      // an owner's text and its XML-child scope
  kSlideInventory = 4,
  kLayoutInventory = 5,
  kMasterInventory = 6,
};

// One per document, compared by identity only.
class DocumentToken {
 public:
  DocumentToken() = default;
  // An empty token when it cannot be allocated.
  [[nodiscard]] static DocumentToken try_make();
  [[nodiscard]] bool same(const DocumentToken& other) const { return state_.same(other.state_); }
  explicit operator bool() const { return bool(state_); }

 private:
  struct State : RefCounted {};
  Shared<State> state_;
};

struct InvalidationCause {
  uint64_t serial = 0;  // the revision committed by the retiring publication
  // The operation's name ("Shape.left"), a constant text held by reference;
  // null for a retirement that carries no operation name. A pointer, not an
  // optional view: every owner holds a few scopes, each with its cause.
  const char* operation = nullptr;
  ScopeKind scope = ScopeKind::kDocument;
};

// A liveness token shared by handles, owner records and transactions.
// Retired at most once, by a publication under the exclusive borrow of its
// Presentation; other threads may read it meanwhile, so the cause is
// published with release ordering and read with acquire.
class OwnerScope : public RefCounted {
 public:
  OwnerScope(DocumentToken document, uint64_t id, ScopeKind kind)
      : document_(std::move(document)), id_(id), kind_(kind) {}

  [[nodiscard]] const DocumentToken& document() const { return document_; }
  [[nodiscard]] uint64_t id() const { return id_; }
  [[nodiscard]] ScopeKind kind() const { return kind_; }
  [[nodiscard]] bool live() const { return state_.load(std::memory_order_acquire) != kRetired; }
  // The recorded cause, or null while live.
  [[nodiscard]] const InvalidationCause* retirement() const {
    return state_.load(std::memory_order_acquire) == kRetired ? &cause_ : nullptr;
  }
  // Records the cause; false (and nothing changed) when already retired.
  [[nodiscard]] bool retire(const InvalidationCause& cause);

 private:
  static constexpr uint8_t kLive = 0;
  static constexpr uint8_t kRetiring = 1;
  static constexpr uint8_t kRetired = 2;

  DocumentToken document_;
  uint64_t id_;
  ScopeKind kind_;
  std::atomic<uint8_t> state_{kLive};
  InvalidationCause cause_;
};

using ScopeRef = Shared<OwnerScope>;

// Null when the scope cannot be allocated.
[[nodiscard]] ScopeRef make_scope(const DocumentToken& document, uint64_t id, ScopeKind kind);

// The scopes that vouch for a handle, innermost owner last, no scope twice.
struct ScopeBinding {
  InlineVec<ScopeRef, kInlineBindingScopes> scopes;
  DocumentToken document;

  [[nodiscard]] std::optional<ScopeBinding> try_clone() const;
};

struct HandleIdentity {
  OwnerPath path;
  std::optional<uint64_t> index;  // secondary index, carried by rebasing
  // Absent: an explicit numeric selector, live only at its revision.
  std::optional<ScopeBinding> binding;
  uint64_t revision = 0;

  // A copy with new references to the scopes and the token; nothing when
  // storage beyond the inline places cannot be had.
  [[nodiscard]] std::optional<HandleIdentity> try_clone() const;
};

// The id of the last Owner scope of the binding, or none.
[[nodiscard]] std::optional<uint64_t> innermost_owner_scope_id(const HandleIdentity& identity);

enum class TransactionError : uint8_t {
  kCounterOverflow = 0,
  kForeignScope = 1,
  kRetiredScope = 2,
  kRepeatedScope = 3,
  kCounterMismatch = 4,
  kInventoryInitialized = 5,
  kAllocationFailed = 6,
};

[[nodiscard]] const char* transaction_error_message(TransactionError kind);
// OverflowError, MemoryError or ValueError with the kind's fixed message.
[[nodiscard]] PyError transaction_error(TransactionError kind);

// The payload of every handle class: its identity and a strong reference to
// the Python Presentation object; classes with extras extend it.
struct HandlePayload {
  HandleIdentity identity;
  Ref presentation;
};

// Equality of slide and slide layout handles: the same Presentation object
// and the same innermost Owner scope (or none on both sides).
PyObject* handle_compare(PyObject* a, PyObject* b, int op) noexcept;

}  // namespace quarn::py
