// The map behind each half of a package's content types: keys as written
// (or as a caller passed them) to content types, where keys that differ
// only in ASCII case are distinct entries yet are found together.
//
// Entries are kept in hash tables whose hash and equality ignore ASCII
// case, so all case variants of a key sit in one group: a lookup ignoring
// case hashes the name once and visits only that group, never the other
// keys, and exact-key operations pick their entry out of the group.
//
// A map is a shared, immutable base table plus the map's own entries (keys
// added or changed since the base) and the base keys it hides (erased or
// shadowed by an own entry). A copy shares the base and copies only the
// rest, so an edit's first change to a map shared with others costs what
// it changes, not the map. A mutable reference is only ever handed out to
// an own entry: a base entry is copied into the own table first. The own
// entries are folded into a new base when they grow past a fraction of it,
// and by `settle` (a reader calls it once the map is read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "opc/ascii_case.hh"

namespace quarn::opc {

// Hash of a key with A to Z taken as a to z, eight bytes at a time.
// Transparent, so a std::string_view looks up without a copy.
struct AsciiFoldHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view key) const noexcept;
};

struct AsciiFoldEqual {
  using is_transparent = void;
  [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    return ascii_iequal(a, b);
  }
};

class ContentTypeMap {
  using Table =
      std::unordered_multimap<std::string, std::string, AsciiFoldHash, AsciiFoldEqual>;
  // Base keys hidden, compared byte for byte.
  struct ExactHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Hidden = std::unordered_set<std::string, ExactHash, std::equal_to<>>;

 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = Table::value_type;
  using size_type = Table::size_type;
  // Points at an own entry only: whatever hands one out has copied the
  // entry from the base first.
  using iterator = Table::iterator;

  // Walks the visible base entries of a range, then a range of own entries.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ContentTypeMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    // An own entry.
    const_iterator(iterator own)  // NOLINT(google-explicit-constructor)
        : own_(own) {}
    const_iterator(Table::const_iterator own)  // NOLINT(google-explicit-constructor)
        : own_(own) {}

    reference operator*() const { return in_base() ? *base_ : *own_; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (in_base()) {
        ++base_;
        skip_hidden();
      } else {
        ++own_;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      if (a.in_base() != b.in_base()) return false;
      return a.in_base() ? a.base_ == b.base_ : a.own_ == b.own_;
    }

   private:
    friend class ContentTypeMap;
    const_iterator(const Hidden* hidden, Table::const_iterator base, Table::const_iterator base_end,
                   Table::const_iterator own)
        : hidden_(hidden), base_(base), base_end_(base_end), own_(own) {
      skip_hidden();
    }
    bool in_base() const { return base_ != base_end_; }
    void skip_hidden() {
      if (hidden_ == nullptr || hidden_->empty()) return;
      while (base_ != base_end_ && hidden_->contains(std::string_view(base_->first))) ++base_;
    }

    const Hidden* hidden_ = nullptr;
    Table::const_iterator base_, base_end_;
    Table::const_iterator own_;
  };

  ContentTypeMap() = default;
  // Like a map built from the list: a key repeated byte for byte keeps its
  // first value.
  ContentTypeMap(std::initializer_list<value_type> entries);
  ContentTypeMap& operator=(std::initializer_list<value_type> entries);

  // Mutable iteration makes every entry the map's own (the base is given up).
  [[nodiscard]] iterator begin();
  [[nodiscard]] iterator end() noexcept { return own_.end(); }
  [[nodiscard]] const_iterator begin() const noexcept { return cbegin(); }
  [[nodiscard]] const_iterator end() const noexcept { return cend(); }
  [[nodiscard]] const_iterator cbegin() const noexcept;
  [[nodiscard]] const_iterator cend() const noexcept { return const_iterator(own_end()); }
  [[nodiscard]] size_type size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // Exact keys, byte for byte, as a std::unordered_map would compare them.
  [[nodiscard]] iterator find(std::string_view key);
  [[nodiscard]] const_iterator find(std::string_view key) const;
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != end(); }
  [[nodiscard]] size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // The value of `key`, stored empty first when the key is new.
  std::string& operator[](std::string_view key);
  // Stores the entry unless the exact key is there already; the iterator
  // points at the entry of that key either way.
  std::pair<iterator, bool> emplace(std::string key, std::string value);
  size_type erase(std::string_view key);
  iterator erase(iterator it);
  void clear() noexcept;
  void reserve(size_type n) { own_.reserve(n); }

  // Keys equal to `key` ignoring ASCII case, in no particular order.
  [[nodiscard]] std::pair<iterator, iterator> matches(std::string_view key);
  [[nodiscard]] std::pair<const_iterator, const_iterator> matches(std::string_view key) const;
  // The smallest key (as a byte string) of those matches; end() for none.
  [[nodiscard]] iterator smallest_match(std::string_view key);
  [[nodiscard]] const_iterator smallest_match(std::string_view key) const;
  // Removes every match; returns how many went.
  size_type erase_matches(std::string_view key);

  // True when two keys are equal ignoring ASCII case, which a written
  // content-types part may not hold.
  [[nodiscard]] bool has_case_variants() const noexcept { return folds_ != size_; }

  // The same entries, keys compared byte for byte.
  bool operator==(const ContentTypeMap& other) const;

  // Folds the own entries into a new base, so copies share every entry.
  void settle();

 private:
  Table::const_iterator own_end() const noexcept { return own_.cend(); }
  // The visible base entry of `key` (exact); null for none.
  const value_type* base_entry(std::string_view key) const;
  // Copies the visible base entries matching `key` into the own table.
  void own_matches(std::string_view key);
  // Entries visible under `key` ignoring case, in both layers.
  size_type visible_matches(std::string_view key) const;
  void maybe_settle();

  std::shared_ptr<const Table> base_;  // null: no base
  Table own_;
  Hidden hidden_;  // base keys not visible: erased, or shadowed by an own entry
  size_type size_ = 0;
  size_type folds_ = 0;  // distinct keys after folding ASCII case
};

}  // namespace quarn::opc
