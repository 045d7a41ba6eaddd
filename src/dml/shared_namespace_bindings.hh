// A namespace binding list that records keep for the document's life, held
// once for all the records that see the same bindings: nearly every shape of
// a deck is read in one of a handful of scopes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "dml/namespaces.hh"

namespace quarn::dml {

// An immutable list behind a shared pointer; `edit` gives a record a copy of
// its own first whenever another holder still sees the list. Compares by
// value, so whether two records share a list never shows.
class SharedNamespaceBindings {
 public:
  SharedNamespaceBindings() = default;
  SharedNamespaceBindings(NamespaceBindings list)  // NOLINT(google-explicit-constructor)
      : list_(list.empty() ? nullptr : std::make_shared<NamespaceBindings>(std::move(list))) {}
  operator const NamespaceBindings&() const { return get(); }  // NOLINT
  [[nodiscard]] const NamespaceBindings& get() const { return list_ ? *list_ : empty_list(); }
  [[nodiscard]] NamespaceBindings::const_iterator begin() const { return get().begin(); }
  [[nodiscard]] NamespaceBindings::const_iterator end() const { return get().end(); }
  [[nodiscard]] bool empty() const { return get().empty(); }
  [[nodiscard]] std::size_t size() const { return get().size(); }
  // The list to change in place, no longer seen by any other holder.
  [[nodiscard]] NamespaceBindings& edit();
  // Whether both hold the very same list (not merely equal ones).
  [[nodiscard]] bool shares(const SharedNamespaceBindings& other) const {
    return list_ != nullptr && list_ == other.list_;
  }
  bool operator==(const SharedNamespaceBindings& other) const {
    return list_ == other.list_ || get() == other.get();
  }
  bool operator==(const NamespaceBindings& other) const { return get() == other; }

 private:
  static const NamespaceBindings& empty_list();
  std::shared_ptr<NamespaceBindings> list_;
};

// `list`, shared with the lists last handed out on this thread when it equals
// one of them.
[[nodiscard]] SharedNamespaceBindings share_namespace_bindings(const NamespaceBindings& list);
[[nodiscard]] SharedNamespaceBindings share_namespace_bindings(NamespaceBindings&& list);

}  // namespace quarn::dml
