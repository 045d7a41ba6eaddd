/*
 * Copies, compares and prints the owner identities that live handles carry, and retires the scopes
 * that vouch for them. Cloning runs from an identity down to its path and its binding, and storage
 * that cannot be had at one level makes the whole clone come back empty instead of throwing.
 * Equality of handles leaves paths and revisions aside and goes by the presentation object and the
 * last owner scope of the binding. Retirement passes through an intermediate state, so that a
 * reader on another thread sees the cause only once it is complete.
 */
#include "py/handle.hh"

#include <algorithm>

#include "py/object.hh"

namespace quarn::py {

std::optional<OwnerPath> OwnerPath::try_clone() const {
  OwnerPath copy;
  if (!segments_.try_clone_into(copy.segments_)) return std::nullopt;
  return copy;
}

bool operator==(const OwnerPath& a, const OwnerPath& b) {
  auto left = a.segments();
  auto right = b.segments();
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
}

std::string owner_path_text(const OwnerPath& path, std::string_view suffix) {
  std::string text = "prs";
  std::optional<uint64_t> held_row;
  auto indexed = [&](const char* accessor, uint64_t value) {
    text += accessor;
    text += decimal(value);
    text += ']';
  };
  for (const PathSegment& segment : path.segments()) {
    switch (SegmentKind(segment.kind)) {
      case SegmentKind::kSlide: indexed(".slides[", segment.value); break;
      case SegmentKind::kLayout: indexed(".slide_layouts[", segment.value); break;
      case SegmentKind::kMaster: indexed(".slide_masters[", segment.value); break;
      case SegmentKind::kTextStyles: {
        static constexpr const char* kStyles[] = {"title", "body", "other"};
        text += ".text_styles.";
        text += segment.value < 3 ? kStyles[segment.value] : "invalid";
        break;
      }
      case SegmentKind::kShape: indexed(".shapes[", segment.value); break;
      case SegmentKind::kBody: indexed(".body[", segment.value); break;
      case SegmentKind::kRow: held_row = segment.value; break;
      case SegmentKind::kColumn:
        // A column with no row held stands for the grid column itself: column 2 alone gives
        // ".table.columns[2]", while row 1 followed by column 2 gives ".table.cell(1, 2)".
        if (held_row) {
          text += ".table.cell(" + decimal(*held_row) + ", " + decimal(segment.value) + ")";
          held_row.reset();
        } else {
          indexed(".table.columns[", segment.value);
        }
        break;
      case SegmentKind::kParagraph: indexed(".text_frame.paragraphs[", segment.value); break;
      case SegmentKind::kRun: indexed(".runs[", segment.value); break;
    }
  }
  if (held_row) indexed(".table.rows[", *held_row);
  text.append(suffix);
  return text;
}

DocumentToken DocumentToken::try_make() {
  DocumentToken token;
  token.state_ = Shared<State>::try_make();
  return token;
}

bool OwnerScope::retire(const InvalidationCause& cause) {
  uint8_t expected = kLive;
  // Only the caller that moves the state from live to retiring goes on to write cause_; a later
  // call fails here and leaves the first cause in place. While the state is retiring, live() still
  // answers true.
  if (!state_.compare_exchange_strong(expected, kRetiring, std::memory_order_acq_rel)) {
    return false;
  }
  // Must be complete before the store below, since retirement() hands out a pointer to it as soon
  // as it reads kRetired.
  cause_ = cause;
  state_.store(kRetired, std::memory_order_release);
  return true;
}

ScopeRef make_scope(const DocumentToken& document, uint64_t id, ScopeKind kind) {
  return ScopeRef::try_make(document, id, kind);
}

std::optional<ScopeBinding> ScopeBinding::try_clone() const {
  ScopeBinding copy;
  if (!scopes.try_clone_into(copy.scopes)) return std::nullopt;
  copy.document = document;
  return copy;
}

std::optional<HandleIdentity> HandleIdentity::try_clone() const {
  HandleIdentity copy;
  auto cloned_path = path.try_clone();
  if (!cloned_path) return std::nullopt;
  copy.path = std::move(*cloned_path);
  if (binding) {
    auto cloned_binding = binding->try_clone();
    if (!cloned_binding) return std::nullopt;
    copy.binding = std::move(*cloned_binding);
  }
  copy.index = index;
  copy.revision = revision;
  return copy;
}

std::optional<uint64_t> innermost_owner_scope_id(const HandleIdentity& identity) {
  if (!identity.binding) return std::nullopt;
  const auto& scopes = identity.binding->scopes;
  // Walks back from the end because the innermost owner stands last; scopes of other kinds behind
  // it, such as text or grid, are passed over.
  for (size_t i = scopes.size(); i > 0; --i) {
    if (scopes[i - 1]->kind() == ScopeKind::kOwner) return scopes[i - 1]->id();
  }
  return std::nullopt;
}

const char* transaction_error_message(TransactionError kind) {
  switch (kind) {
    case TransactionError::kCounterOverflow:
      return "document transaction serial or owner generation overflowed";
    case TransactionError::kForeignScope: return "scope belongs to a different document";
    case TransactionError::kRetiredScope: return "scope generation is already retired";
    case TransactionError::kRepeatedScope:
      return "scope occurs more than once in one transaction";
    case TransactionError::kCounterMismatch:
      return "prepared transaction no longer matches the owning counter";
    case TransactionError::kInventoryInitialized:
      return "initial owner inventory was already initialized";
    case TransactionError::kAllocationFailed:
      return "unable to allocate the prepared owner inventory";
  }
  return "unknown transaction error";
}

PyError transaction_error(TransactionError kind) {
  PyObject* type = PyExc_ValueError;
  if (kind == TransactionError::kCounterOverflow) type = PyExc_OverflowError;
  if (kind == TransactionError::kAllocationFailed) type = PyExc_MemoryError;
  return PyError::builtin(type, transaction_error_message(kind));
}

PyObject* handle_compare(PyObject* a, PyObject* b, int op) noexcept {
  // Ordering operators and operands of different types give NotImplemented, which leaves the
  // answer to the other operand or to Python's default.
  if ((op != Py_EQ && op != Py_NE) || Py_TYPE(a) != Py_TYPE(b)) Py_RETURN_NOTIMPLEMENTED;
  const HandlePayload& left = object_cast<HandlePayload>(a)->value;
  const HandlePayload& right = object_cast<HandlePayload>(b)->value;
  bool equal = left.presentation.get() == right.presentation.get() &&
               innermost_owner_scope_id(left.identity) == innermost_owner_scope_id(right.identity);
  // One comparison serves both operators: for Py_NE the right side is false, so unequal handles
  // give Py_True.
  return Ref::borrow(equal == (op == Py_EQ) ? Py_True : Py_False).release();
}

}  // namespace quarn::py
