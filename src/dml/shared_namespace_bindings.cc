#include "dml/shared_namespace_bindings.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

namespace {

// The last few lists handed out on this thread: a deck's shapes are read in
// a handful of scopes, over and over.
RecentLists<NamespaceBindings, 8>& kept_lists() {
  thread_local xml::ThreadCache<RecentLists<NamespaceBindings, 8>> kept;
  return kept.get();
}

template <class List>
SharedNamespaceBindings share(List&& list) {
  if (list.empty()) return {};
  auto& kept = kept_lists();
  if (const SharedNamespaceBindings* found = kept.find(list)) return *found;
  return kept.keep(SharedNamespaceBindings(NamespaceBindings(std::forward<List>(list))));
}

}  // namespace

SharedNamespaceBindings share_namespace_bindings(const NamespaceBindings& list) {
  return share(list);
}

SharedNamespaceBindings share_namespace_bindings(NamespaceBindings&& list) {
  return share(std::move(list));
}

}  // namespace quarn::dml
