// A map by part name that also knows, for each folded form of its keys, how
// many keys share it (counted by hash), so a lookup whose name is stored as
// it stands and shares its fold with no other key is answered without
// scanning every key. Every change of keys goes through the members below,
// which keep the counts; values may be changed freely through iterators.
//
// The counts are hashes in a sorted vector: a copy of the map copies them
// with one allocation, and a hash collision can only make a count larger,
// which sends the lookup down the full scan, never to a wrong key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opc/part_name.hh"

namespace quarn::opc {

template <class Value>
class FoldedKeyMap : private std::unordered_map<std::string, Value> {
  using Base = std::unordered_map<std::string, Value>;

 public:
  using typename Base::const_iterator;
  using typename Base::iterator;
  using typename Base::key_type;
  using typename Base::mapped_type;
  using typename Base::size_type;
  using typename Base::value_type;

  using Base::at;
  using Base::begin;
  using Base::cbegin;
  using Base::cend;
  using Base::contains;
  using Base::count;
  using Base::empty;
  using Base::end;
  using Base::find;
  using Base::size;

  void reserve(size_type n) {
    Base::reserve(n);
    folds_.reserve(n);
  }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    auto done = Base::emplace(std::forward<Args>(args)...);
    if (done.second) add_fold(done.first->first);
    return done;
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(const std::string& key, Args&&... args) {
    auto done = Base::try_emplace(key, std::forward<Args>(args)...);
    if (done.second) add_fold(done.first->first);
    return done;
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
    auto done = Base::insert_or_assign(std::move(key), std::forward<V>(value));
    if (done.second) add_fold(done.first->first);
    return done;
  }
  iterator erase(const_iterator it) {
    remove_fold(it->first);
    return Base::erase(it);
  }
  iterator erase(iterator it) { return erase(const_iterator(it)); }
  size_type erase(const std::string& key) {
    auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  void clear() {
    Base::clear();
    folds_.clear();
  }

  // How many keys fold to `folded` (a folded part name), or more on a hash
  // collision; 0 means none does.
  [[nodiscard]] std::size_t fold_count(std::string_view folded) const {
    auto [first, last] = std::equal_range(folds_.begin(), folds_.end(), hash(folded));
    return std::size_t(last - first);
  }

  bool operator==(const FoldedKeyMap& other) const {
    return static_cast<const Base&>(*this) == static_cast<const Base&>(other);
  }

 private:
  static std::uint64_t hash(std::string_view folded) {
    return std::hash<std::string_view>()(folded);
  }
  void add_fold(const std::string& key) {
    const std::uint64_t h = hash(folded_part_name(key));
    folds_.insert(std::upper_bound(folds_.begin(), folds_.end(), h), h);
  }
  void remove_fold(const std::string& key) {
    auto it = std::lower_bound(folds_.begin(), folds_.end(), hash(folded_part_name(key)));
    if (it != folds_.end()) folds_.erase(it);
  }

  std::vector<std::uint64_t> folds_;  // sorted; one per key
};

}  // namespace quarn::opc
