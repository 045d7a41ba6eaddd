#include "dml/shared_namespace_bindings.hh"

#include <array>

namespace quarn::dml {

namespace {

// The last few lists handed out on this thread: a deck's shapes are read in
// a handful of scopes, over and over.
constexpr std::size_t kKept = 8;

struct KeptLists {
  std::array<SharedNamespaceBindings, kKept> lists;
  std::size_t oldest = 0;
  std::size_t last_hit = 0;

  const SharedNamespaceBindings* find(const NamespaceBindings& list) const {
    // The scope of the shape before is the likeliest, so it is asked first.
    if (lists[last_hit] == list) return &lists[last_hit];
    for (const SharedNamespaceBindings& k : lists) {
      if (k == list) return &k;
    }
    return nullptr;
  }
  const SharedNamespaceBindings& keep(SharedNamespaceBindings shared) {
    last_hit = oldest;
    lists[oldest] = std::move(shared);
    oldest = (oldest + 1) % kKept;
    return lists[last_hit];
  }
};

KeptLists& kept_lists() {
  thread_local KeptLists kept;
  return kept;
}

template <class List>
SharedNamespaceBindings share(List&& list) {
  if (list.empty()) return {};
  KeptLists& kept = kept_lists();
  if (const SharedNamespaceBindings* found = kept.find(list)) {
    kept.last_hit = static_cast<std::size_t>(found - kept.lists.data());
    return *found;
  }
  return kept.keep(SharedNamespaceBindings(NamespaceBindings(std::forward<List>(list))));
}

}  // namespace

const NamespaceBindings& SharedNamespaceBindings::empty_list() {
  static const NamespaceBindings kEmpty;
  return kEmpty;
}

NamespaceBindings& SharedNamespaceBindings::edit() {
  if (!list_) {
    list_ = std::make_shared<NamespaceBindings>();
  } else if (list_.use_count() > 1) {
    list_ = std::make_shared<NamespaceBindings>(*list_);
  }
  return *list_;
}

SharedNamespaceBindings share_namespace_bindings(const NamespaceBindings& list) {
  return share(list);
}

SharedNamespaceBindings share_namespace_bindings(NamespaceBindings&& list) {
  return share(std::move(list));
}

}  // namespace quarn::dml
