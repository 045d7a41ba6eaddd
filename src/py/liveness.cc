/*
 * Decides whether a handle to a part of a presentation may still be used, and builds the identity
 * that makes this decidable. Capturing starts from a CaptureSource, a view over either the
 * ledger's registry or a prepared transaction's records; the selector is looked up there, and the
 * scopes of the owners it depends on are gathered into a binding. Later the stale check asks those
 * same scopes whether one has been retired, so an edit that retires none of them leaves the handle
 * usable. An identity without a binding falls back to comparing revision numbers. Errors travel
 * back as values, and bad_alloc is turned into one at the public capture entry.
 */
#include "py/liveness.hh"

#include <algorithm>
#include <new>

#include "py/resolve.hh"

namespace quarn::py {

namespace {

PyError liveness_value_error(const char* message) { return PyError::builtin(PyExc_ValueError, message); }
PyError liveness_index_error(const char* message) { return PyError::builtin(PyExc_IndexError, message); }

std::string refetch_text(const OwnerPath& path, std::string_view suffix) {
  return "Re-fetch it with " + owner_path_text(path, suffix) + ".";
}

}  // namespace

// Returns nullopt while the handle is usable. With a binding, the revision is not compared: a
// handle made at revision 3 still works at revision 9 if none of its scopes was retired. Without
// one, any difference in revision makes it stale. The caller supplies kind and suffix purely for
// the message text.
std::optional<PyError> stale_handle_error(const DocumentLedger& ledger,
                                          const HandleIdentity& identity, std::string_view kind,
                                          std::string_view suffix) {
  std::string detail;
  if (identity.binding) {
    // Comes before the scopes are examined, so a handle bound to another document gets a
    // ValueError rather than a stale error, even if its scopes are retired too.
    if (!identity.binding->document.same(ledger.document)) {
      return liveness_value_error("handle belongs to a different presentation");
    }
    // Picks the earliest retirement, since that is what first broke the handle. With scopes
    // retired at serials 7 and 5, the one at 5 is reported. If one commit retired several, the
    // lower scope enum value wins, which keeps the message independent of the order in which
    // scopes were bound.
    const InvalidationCause* chosen = nullptr;
    for (const ScopeRef& scope : identity.binding->scopes) {
      const InvalidationCause* cause = scope->retirement();
      if (cause == nullptr) continue;
      if (chosen == nullptr || cause->serial < chosen->serial ||
          (cause->serial == chosen->serial && uint8_t(cause->scope) < uint8_t(chosen->scope))) {
        chosen = cause;
      }
    }
    if (chosen == nullptr) return std::nullopt;
    // A cause may carry no operation name; the handle is stale all the same, and only the
    // explanation in the message changes.
    if (chosen->operation) {
      detail = "First invalidated by " + std::string(chosen->operation) + " at committed revision " +
               decimal(chosen->serial) + ".";
    } else {
      detail = "Causal provenance is unavailable for this legacy mutation.";
    }
    detail += ' ';
  } else {
    if (identity.revision == ledger.revision) return std::nullopt;
    detail = "Causal provenance is unavailable for this explicit numeric selector. ";
  }
  detail += refetch_text(identity.path, suffix);
  std::string message = "stale " + std::string(kind) + " handle was created at document revision " +
                        decimal(identity.revision) + ", but the document is now at revision " +
                        decimal(ledger.revision) +
                        " (a structural change invalidated it). " + detail;
  return raise_named_exception("StaleElementError", std::move(message));
}

// Compares the presentation objects by identity before handing over to stale_handle_error, which
// compares documents for bound handles only. An unbound handle therefore relies on this check to
// be kept from a different presentation.
std::optional<PyError> handle_error_for(PyObject* presentation, const DocumentLedger& ledger,
                                        const HandlePayload& handle, std::string_view kind,
                                        std::string_view suffix) {
  // Checked first: a handle is never applied to another presentation, not
  // even one that happens to stand at the same revision.
  if (handle.presentation.get() != presentation) {
    return liveness_value_error("handle belongs to a different presentation");
  }
  return stale_handle_error(ledger, handle.identity, kind, suffix);
}

// The source borrows the ledger's registry by pointer, so it must not outlive the ledger. Exactly
// one of registry and records is set in each source built here, and the lookups below branch on
// which one it is.
CaptureSource capture_source(const DocumentLedger& ledger) {
  return CaptureSource{&ledger.owner_registry, nullptr, ledger.document, ledger.generation_scope,
                       ledger.revision, nullptr, nullptr};
}

// Captures against the state the transaction is about to commit: identities get the committed
// revision and the first successor scope as their generation scope, not the ledger's current ones.
CaptureSource capture_source(const PreparedTransaction& prepared) {
  return CaptureSource{nullptr, &successor_records(prepared), prepared.document,
                       prepared.successors.front(), prepared.committed_revision(), nullptr, nullptr};
}

// Chooses the smallest record set that can answer for the path, so that a splice or patch need not
// have its full successor records consulted. A materialized transaction, a path not rooted at a
// slide, or one no patch covers falls through to the general overload.
CaptureSource capture_source(const PreparedTransaction& prepared, const OwnerPath& path) {
  if (prepared.slide_splice && !prepared.materialized && !path.empty() &&
      is_kind(path.segments()[0], SegmentKind::kSlide)) {
    // An inserted slide's owners are all among the inserted records.
    const uint64_t place = path.segments()[0].value;
    // The place is an index in the new slide order. An empty source means no old slide stands
    // behind it, so it was inserted; a slide that was merely moved or kept has a source and goes
    // on to the checks below.
    if (place < prepared.slide_splice->new_count() && !prepared.slide_splice->source(place)) {
      return CaptureSource{nullptr, &prepared.slide_splice->records, prepared.document, prepared.successors.front(),
                           prepared.committed_revision(), nullptr, nullptr};
    }
  }
  if (prepared.patched && !prepared.materialized && !path.empty() &&
      is_kind(path.segments()[0], SegmentKind::kSlide)) {
    const PathSegment slide = path.segments()[0];
    for (const RegistryPatch& patch : prepared.patches) {
      // The first record tells what the patch replaces, so a patch without records has to be
      // skipped before front() is called.
      if (patch.records.empty()) continue;
      const InventoryEntry& first = patch.records.front().entry;
      // A cell's records replaced within its slide's block: every other
      // record stays the ledger's.
      if (patch.span && first.kind.is(OwnerKind::Tag::kCell) && !first.index && path_begins_with(path, first.path) &&
          prepared.patch_base != nullptr) {
        // Combines two sources: the base registry answers for the slide at large, while paths at
        // or below the replaced cell are answered from the patch records. Document, scope and
        // revision still come from the transaction.
        return CaptureSource{&prepared.patch_base->owner_registry, nullptr, prepared.document,
                             prepared.successors.front(), prepared.committed_revision(), &patch.records, &first.path};
      }
      // Here the patch opens with the slide's own record, so its records stand in for the whole
      // slide and no registry is needed beside them.
      if (first.kind.is(OwnerKind::Tag::kSlide) && first.path.size() == 1 && first.path.segments()[0] == slide) {
        return CaptureSource{nullptr, &patch.records, prepared.document, prepared.successors.front(),
                             prepared.committed_revision(), nullptr, nullptr};
      }
    }
  }
  return capture_source(prepared);
}

// Builds an identity bound to the given scopes, refusing scopes that could not guard it. The path
// is cloned, so the caller keeps its own.
std::expected<HandleIdentity, TransactionError> new_scoped_handle_identity(
    const CaptureSource& source, const OwnerPath& path, const std::vector<ScopeRef>& scopes) {
  // Runs over the whole list before liveness is tested, so a foreign scope takes precedence: with
  // a retired scope first and a foreign one second, the result is kForeignScope.
  for (const ScopeRef& scope : scopes) {
    if (!scope->document().same(source.document)) {
      return std::unexpected(TransactionError::kForeignScope);
    }
  }
  for (const ScopeRef& scope : scopes) {
    // A handle bound to an already retired scope would be stale from birth, so it is refused here
    // instead of failing at first use.
    if (!scope->live()) return std::unexpected(TransactionError::kRetiredScope);
  }
  HandleIdentity identity;
  auto copy = path.try_clone();
  if (!copy) return std::unexpected(TransactionError::kAllocationFailed);
  identity.path = std::move(*copy);
  ScopeBinding binding;
  for (const ScopeRef& scope : scopes) {
    if (!binding.scopes.try_push_back(scope)) {
      return std::unexpected(TransactionError::kAllocationFailed);
    }
  }
  binding.document = source.document;
  identity.binding = std::move(binding);
  identity.revision = source.revision;
  return identity;
}

// Binds to the generation scope alone, for owners that have no record and hence no scope of their
// own. It is coarser than a scoped identity, as nothing narrower can vouch for the target.
PyResult<HandleIdentity> new_generation_handle_identity(const CaptureSource& source,
                                                        const OwnerPath& path) {
  HandleIdentity identity;
  auto copy = path.try_clone();
  if (!copy) {
    return std::unexpected(
        PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  identity.path = std::move(*copy);
  ScopeBinding binding;
  (void)binding.scopes.try_push_back(source.generation_scope);  // inline: cannot fail
  binding.document = source.document;
  identity.binding = std::move(binding);
  identity.revision = source.revision;
  return identity;
}

namespace {

// The layout record of layout `index`.
const OwnerRecord* layout_at(const CaptureSource& source, uint64_t index) {
  if (source.registry != nullptr) return source.registry->layout(index);
  for (const OwnerRecord& record : *source.records) {
    // Layout records have an empty path and are told apart by index, which is why they need this
    // lookup instead of record_at. The layout's text body can share that index and must be passed
    // over.
    if (record.entry.path.empty() && record.entry.index == index &&
        !record.entry.kind.is_text_body()) {
      return &record;
    }
  }
  return nullptr;
}

// The first record in registry order at `path` with no index, a text body
// or not as asked.
const OwnerRecord* record_at(const CaptureSource& source, const OwnerPath& path, bool text_body) {
  // The replaced span must be asked first, and its answer is final even when null. Falling back to
  // the registry would return the old record of a cell the transaction has replaced.
  if (source.span_path != nullptr && path_begins_with(path, *source.span_path)) {
    return find_record_at(*source.span_records, path, text_body);
  }
  if (source.registry != nullptr) return source.registry->at(path, text_body);
  return find_record_at(*source.records, path, text_body);
}

// Whether an alternate content shape holds `path`: owners inside one are
// not tracked. Only the part `path` lies in is looked at.
bool inside_alternate_content(const CaptureSource& source, const OwnerPath& path) {
  auto holds = [&](const OwnerRecord& record) {
    return record.entry.kind.is(OwnerKind::Tag::kShape) &&
           record.entry.kind.element_kind == ElementKind::kAlternateContent &&
           record.entry.path.size() < path.size() && path_begins_with(path, record.entry.path);
  };
  if (source.registry == nullptr) return std::any_of(source.records->begin(), source.records->end(), holds);
  const OwnerRegistry& registry = *source.registry;
  // Part lookup depends on the registry being ordered; otherwise every record has to be scanned.
  if (!registry.ordered()) return std::any_of(registry.begin(), registry.end(), holds);
  if (path.empty()) return false;
  const std::optional<RegistryPart> part = registry_part_named_by(path.segments()[0]);
  if (!part || !registry.has_part(*part)) return false;
  std::span<const OwnerRecord> records = registry.part_records(*part);
  // Adds the size of the scanned part to the registry's work counter, so the cost of this search
  // is accounted for.
  registry.work += records.size();
  return std::any_of(records.begin(), records.end(), holds);
}

// Adds a scope unless the list already holds it.
void add_scope(std::vector<ScopeRef>& scopes, const ScopeRef& scope) {
  for (const ScopeRef& held : scopes) {
    if (held.same(scope)) return;
  }
  scopes.push_back(scope);
}

// The length must not exceed the path's size, since segments are indexed without a check.
PyResult<OwnerPath> prefix_of(const OwnerPath& path, size_t length) {
  OwnerPath prefix;
  auto segments = path.segments();
  for (size_t i = 0; i < length; ++i) {
    if (!prefix.try_push(segments[i])) {
      return std::unexpected(
          PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
  }
  return prefix;
}

// Keeps the wanted segments in their order. For slide 2, shape 3, row 1, column 0, paragraph 0,
// is_physical leaves slide 2, shape 3, while is_not_text drops just the paragraph and so yields
// the cell's path.
PyResult<OwnerPath> filtered(const OwnerPath& path, bool (*keep)(const PathSegment&)) {
  OwnerPath out;
  for (const PathSegment& segment : path.segments()) {
    if (keep(segment) && !out.try_push(segment)) {
      return std::unexpected(
          PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed"));
    }
  }
  return out;
}

bool is_physical(const PathSegment& s) {
  return is_kind(s, SegmentKind::kSlide) || is_kind(s, SegmentKind::kLayout) ||
         is_kind(s, SegmentKind::kMaster) || is_kind(s, SegmentKind::kShape);
}
bool is_not_text(const PathSegment& s) {
  return !is_kind(s, SegmentKind::kParagraph) && !is_kind(s, SegmentKind::kRun);
}

// Overwrites the source's revision with the caller's. Since bound handles are judged by their
// scopes, this affects the revision quoted in a stale message, not whether the handle is stale.
PyResult<HandleIdentity> bind_identity(const CaptureSource& source, uint64_t revision,
                                       const OwnerPath& path, const std::vector<ScopeRef>& scopes) {
  auto identity = new_scoped_handle_identity(source, path, scopes);
  if (!identity) return std::unexpected(transaction_error(identity.error()));
  identity->revision = revision;
  return std::move(*identity);
}

// Works in three steps: find the record the selector names, gather the scopes of the owners on the
// way to it, then add the grid, text or child scopes that the selector or options call for. An
// empty selector names the collection itself and is bound to the collection scope alone.
PyResult<HandleIdentity> capture(const CaptureSource& source, const ScopeRef& collection_scope,
                                 uint64_t revision, const OwnerPath& selector,
                                 CaptureOptions options) {
  std::vector<ScopeRef> scopes;
  if (selector.empty()) {
    scopes.push_back(collection_scope);
    return bind_identity(source, revision, selector, scopes);
  }

  auto physical = filtered(selector, &is_physical);
  if (!physical) return std::unexpected(std::move(physical.error()));
  bool has_row = false, has_column = false, has_styles = false, has_text = false;
  for (const PathSegment& segment : selector.segments()) {
    has_row |= is_kind(segment, SegmentKind::kRow);
    has_column |= is_kind(segment, SegmentKind::kColumn);
    has_styles |= is_kind(segment, SegmentKind::kTextStyles);
    has_text |= is_kind(segment, SegmentKind::kParagraph) || is_kind(segment, SegmentKind::kRun);
  }
  const bool cell_selector = has_row && has_column;
  const bool text_selector = has_text && !has_styles;
  auto cell_path = filtered(selector, &is_not_text);
  if (!cell_path) return std::unexpected(std::move(cell_path.error()));
  // Text wins over cell, because a paragraph in a cell has its own record under the full selector.
  // A selector with a row but no column is neither, so it resolves to the physical table shape, as
  // does one through text styles to its shape or part.
  const OwnerPath& lookup = text_selector ? selector : cell_selector ? *cell_path : *physical;

  const OwnerRecord* found = nullptr;
  bool virtual_body = false;
  if (options.require_text_body) {
    found = record_at(source, lookup, true);
  } else if (lookup.size() == 1 && is_kind(lookup.segments()[0], SegmentKind::kLayout)) {
    found = layout_at(source, lookup.segments()[0].value);
  } else {
    found = record_at(source, lookup, false);
    if (found == nullptr && text_selector && cell_selector) {
      const PathSegment& last = selector.segments().back();
      // Limited to a selector ending in paragraph 0 of a cell that has no text body record.
      // Paragraph 1, or a run, still ends as an absent owner.
      if (is_kind(last, SegmentKind::kParagraph) && last.value == 0 &&
          record_at(source, *cell_path, true) == nullptr) {
        // A cell without a text body answers for its first paragraph.
        found = record_at(source, *cell_path, false);
        virtual_body = found != nullptr;
      }
    }
  }
  if (found == nullptr) {
    // The fallback requires the caller's revision to equal the source's. Nothing here could tell
    // whether an untracked owner changed between two revisions, so a mismatch is reported as
    // absent.
    if (revision == source.revision && inside_alternate_content(source, lookup)) {
      // Inside an alternate content nothing is tracked, text bodies neither:
      // the handle lives until the next publication.
      return new_generation_handle_identity(source, selector);
    }
    if (options.require_text_body) {
      return std::unexpected(PyError::builtin(
          PyExc_NotImplementedError,
          "TextFrame.element requires an existing physical text body, not a virtual cell or "
          "inherited text-style view"));
    }
    return std::unexpected(liveness_index_error("physical XML owner is absent"));
  }

  // The part owner.
  const PathSegment root = physical->segments().empty() ? PathSegment{} : physical->segments()[0];
  const OwnerRecord* part = nullptr;
  // A selector without physical segments leaves part null and ends in the error below.
  if (!physical->segments().empty()) {
    if (is_kind(root, SegmentKind::kLayout)) {
      part = layout_at(source, root.value);
    } else {
      auto root_path = prefix_of(*physical, 1);
      if (!root_path) return std::unexpected(std::move(root_path.error()));
      part = record_at(source, *root_path, false);
    }
  }
  if (part == nullptr) return std::unexpected(liveness_index_error("part owner is absent"));
  // The slide, layout or master at the root is bound first, so retiring it makes each handle below
  // it stale.
  add_scope(scopes, part->owner_scope);

  // An owner without a record is passed over silently; the target itself was already found, so
  // this can only concern owners on the way to it.
  auto add_owner_at = [&](const OwnerPath& at) {
    if (const OwnerRecord* r = record_at(source, at, false)) {
      add_scope(scopes, r->owner_scope);
    }
  };
  // Walks the selector from the root, binding the owners it passes through. Selectors through text
  // styles skip this and get their text and child scopes further down.
  if (!has_styles) {
    for (size_t length = 1; length <= selector.size(); ++length) {
      auto prefix = prefix_of(selector, length);
      if (!prefix) return std::unexpected(std::move(prefix.error()));
      const PathSegment& last = selector.segments()[length - 1];
      switch (SegmentKind(last.kind)) {
        case SegmentKind::kShape:
          // Holds for the innermost shape only. For slide 0, shape 1, shape 2, the prefix ending
          // at shape 1 differs from the physical path, so the enclosing shape's scope is not
          // bound.
          if (*prefix == *physical) add_owner_at(*prefix);
          break;
        case SegmentKind::kColumn:
        case SegmentKind::kRun:
          add_owner_at(*prefix);
          break;
        case SegmentKind::kParagraph: {
          // A paragraph depends on its text body as well as on its own record. A virtual body has
          // no such record, so requiring one would reject the very case accepted above.
          if (!virtual_body) {
            const OwnerRecord* body =
                record_at(source, cell_selector ? *cell_path : *physical, true);
            if (body == nullptr) return std::unexpected(liveness_index_error("text body owner is absent"));
            add_scope(scopes, body->owner_scope);
          }
          add_owner_at(*prefix);
          break;
        }
        default: break;
      }
    }
  }
  // Often bound already by the walk, in which case add_scope drops the repeat.
  add_scope(scopes, found->owner_scope);

  // Row and cell positions depend on the table's grid, so its scope is bound whenever a row is
  // named. A shape that is not a table has no grid scope and gives a ValueError.
  if (options.extra_scope == CaptureOptions::Extra::kGrid || has_row) {
    const OwnerRecord* table = record_at(source, *physical, false);
    if (table == nullptr) return std::unexpected(liveness_index_error("table owner is absent"));
    if (!table->grid_scope) return std::unexpected(liveness_value_error("owner has no table grid"));
    add_scope(scopes, table->grid_scope);
  }
  // For a virtual body, found is the cell's record, so these two scopes stand in for the missing
  // text body and paragraph.
  if (options.extra_scope == CaptureOptions::Extra::kText || has_styles || virtual_body) {
    add_scope(scopes, found->text_scope);
  }
  if (options.bind_xml_child || has_styles || virtual_body) {
    add_scope(scopes, found->xml_child_scope);
  }
  return bind_identity(source, revision, selector, scopes);
}

}  // namespace

PyResult<HandleIdentity> capture_handle_identity(const CaptureSource& source,
                                                 const ScopeRef& collection_scope,
                                                 uint64_t revision, const OwnerPath& selector,
                                                 CaptureOptions options) {
  // Growing the scope vector can throw, whereas path copies report failure through their return
  // value. Catching here gives callers one MemoryError result for both.
  try {
    return capture(source, collection_scope, revision, selector, options);
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        PyError::builtin(PyExc_MemoryError, "captured owner scopes allocation failed"));
  }
}

// The identity carries an empty path, so the layout is tied to its owner scope and not to its
// index, which the identity does not record.
PyResult<HandleIdentity> layout_handle_identity(const CaptureSource& source, uint64_t index) {
  const OwnerRecord* record = layout_at(source, index);
  if (record == nullptr) return std::unexpected(liveness_index_error("layout owner is absent"));
  auto identity = new_scoped_handle_identity(source, OwnerPath{}, {record->owner_scope});
  if (!identity) {
    return std::unexpected(liveness_value_error(transaction_error_message(identity.error())));
  }
  return std::move(*identity);
}

// Yields the shape's id only if it picks out one shape within its part. The handle's path is first
// rebased onto the current ledger, since positions may have shifted after it was captured.
PyResult<uint32_t> qualified_shape_id(const core::Presentation& model,
                                      const DocumentLedger& ledger,
                                      const HandleIdentity& identity) {
  auto rebased = build_owner_path(model, ledger, identity);
  if (!rebased) return std::unexpected(liveness_index_error("shape owner is absent"));
  const OwnerRecord* record = ledger.record_at(rebased->path, false);
  if (record == nullptr) return std::unexpected(liveness_value_error("shape is not a modeled mutable owner"));
  const OwnerKind& kind = record->entry.kind;
  if (!kind.is(OwnerKind::Tag::kShape) || !kind.shape_id) {
    return std::unexpected(liveness_value_error("shape has no qualified id"));
  }
  if (kind.element_kind == ElementKind::kAlternateContent) {
    return std::unexpected(liveness_value_error("shape id is ambiguous or read-only"));
  }
  // Shapes of one part lie in that part's records.
  size_t count = 0;
  // Ids need to be unique per part, not per document: a shape with id 7 on another slide does not
  // count, while a second one in the same part makes the count 2 and the id ambiguous.
  auto same_id = [&](const OwnerRecord& other) {
    const OwnerKind& k = other.entry.kind;
    return k.is(OwnerKind::Tag::kShape) && k.shape_id == kind.shape_id && k.part == kind.part;
  };
  if (std::optional<RegistryPart> part = registry_part_of(ledger, rebased->path)) {
    std::span<const OwnerRecord> records = ledger.owner_registry.part_records(*part);
    count = size_t(std::count_if(records.begin(), records.end(), same_id));
  } else {
    // Without a known part the whole registry is scanned; the result is the same, as the predicate
    // compares parts itself.
    count = size_t(std::count_if(ledger.owner_registry.begin(), ledger.owner_registry.end(), same_id));
  }
  // The shape's own record is among those counted, so 1 means unique.
  if (count != 1) return std::unexpected(liveness_value_error("shape id is ambiguous or read-only"));
  return *kind.shape_id;
}

}  // namespace quarn::py
