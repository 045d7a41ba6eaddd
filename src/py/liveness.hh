// The liveness check every access through a handle runs first, and the
// capture of new handles: an identity bound to the scopes of the owners its
// path passes through.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"
#include "py/transaction.hh"

namespace quarn::py {

// Nothing when the handle is live. ValueError "handle belongs to a
// different presentation" for a handle of another document (bound or
// not); StaleElementError naming both revisions, the operation that
// invalidated it and a re-fetch path ("prs" + path + suffix) otherwise.
[[nodiscard]] std::optional<PyError> stale_handle_error(const DocumentLedger& ledger,
                                                        const HandleIdentity& identity,
                                                        std::string_view kind,
                                                        std::string_view suffix);

// The check of a handle used with the Presentation object `presentation`:
// first ValueError "handle belongs to a different presentation" when the
// handle was made by another Presentation (whatever its revision), then
// stale_handle_error.
[[nodiscard]] std::optional<PyError> handle_error_for(PyObject* presentation,
                                                      const DocumentLedger& ledger,
                                                      const HandlePayload& handle,
                                                      std::string_view kind,
                                                      std::string_view suffix);

struct CaptureOptions {
  enum class Extra : uint8_t { kNone, kGrid, kText };
  bool require_text_body = false;
  Extra extra_scope = Extra::kNone;
  bool bind_xml_child = false;
};

// The registry, inventory scopes and token a capture reads: the ledger's,
// or those a prepared transaction will install.
struct CaptureSource {
  // The ledger's registry, or else records in inventory order that are
  // scanned (a prepared registry: one capture per edit).
  const OwnerRegistry* registry;
  const std::vector<OwnerRecord>* records;
  const DocumentToken& document;
  const ScopeRef& generation_scope;
  uint64_t revision;  // the ledger's revision (or the one to be committed)
  // With the registry: the records that replace those at or below
  // `span_path` once a transaction is published, looked up in their stead.
  const std::vector<OwnerRecord>* span_records = nullptr;
  const OwnerPath* span_path = nullptr;
};
[[nodiscard]] CaptureSource capture_source(const DocumentLedger& ledger);
// What the ledger will hold once `prepared` is published: for handles that
// an edit returns (an added shape, paragraph or run), made before the
// publication with the revision it commits.
[[nodiscard]] CaptureSource capture_source(const PreparedTransaction& prepared);
// The same for capturing `path` alone: when the transaction was prepared
// from some parts and one of them is the slide `path` lies on, that part's
// successor records, which hold every owner the capture looks up, so that
// the whole registry is not made.
[[nodiscard]] CaptureSource capture_source(const PreparedTransaction& prepared, const OwnerPath& path);

// A new identity for `selector`, bound to the scopes of the owners on its
// path; an empty selector binds `collection_scope` alone.
[[nodiscard]] PyResult<HandleIdentity> capture_handle_identity(const CaptureSource& source,
                                                               const ScopeRef& collection_scope,
                                                               uint64_t revision,
                                                               const OwnerPath& selector,
                                                               CaptureOptions options = {});

// The identity of layout `index`'s handle: empty path, its Owner scope.
[[nodiscard]] PyResult<HandleIdentity> layout_handle_identity(const CaptureSource& source,
                                                              uint64_t index);

[[nodiscard]] std::expected<HandleIdentity, TransactionError> new_scoped_handle_identity(
    const CaptureSource& source, const OwnerPath& path, const std::vector<ScopeRef>& scopes);

// Bound to the generation scope alone: stale at the next publication.
[[nodiscard]] PyResult<HandleIdentity> new_generation_handle_identity(const CaptureSource& source,
                                                                      const OwnerPath& path);

// The shape id of a shape handle's owner, when it is unique in its part.
[[nodiscard]] PyResult<uint32_t> qualified_shape_id(const core::Presentation& model,
                                                    const DocumentLedger& ledger,
                                                    const HandleIdentity& identity);

}  // namespace quarn::py
