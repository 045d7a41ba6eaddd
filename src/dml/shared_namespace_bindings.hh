// A namespace binding list that records keep for the document's life, held
// once for all the records that see the same bindings: nearly every shape of
// a deck is read in one of a handful of scopes.
#pragma once

#include "dml/namespaces.hh"
#include "dml/shared_list.hh"

namespace quarn::dml {

using SharedNamespaceBindings = SharedList<NamespaceBindings>;

// `list`, shared with the lists last handed out on this thread when it equals
// one of them.
[[nodiscard]] SharedNamespaceBindings share_namespace_bindings(const NamespaceBindings& list);
[[nodiscard]] SharedNamespaceBindings share_namespace_bindings(NamespaceBindings&& list);

}  // namespace quarn::dml
