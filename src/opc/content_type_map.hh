// The map behind each half of a package's content types: keys as written
// (or as a caller passed them) to content types, where keys that differ
// only in ASCII case are distinct entries yet are found together.
//
// Entries are kept in one hash table whose hash and equality ignore ASCII
// case, so all case variants of a key sit in one group: a lookup ignoring
// case hashes the name once and visits only that group, never the other
// keys, and exact-key operations pick their entry out of the group. A copy
// is a copy of that table and one counter, nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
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

 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = Table::value_type;
  using size_type = Table::size_type;
  using iterator = Table::iterator;
  using const_iterator = Table::const_iterator;

  ContentTypeMap() = default;
  // Like a map built from the list: a key repeated byte for byte keeps its
  // first value.
  ContentTypeMap(std::initializer_list<value_type> entries);
  ContentTypeMap& operator=(std::initializer_list<value_type> entries);

  [[nodiscard]] iterator begin() noexcept { return table_.begin(); }
  [[nodiscard]] iterator end() noexcept { return table_.end(); }
  [[nodiscard]] const_iterator begin() const noexcept { return table_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return table_.end(); }
  [[nodiscard]] const_iterator cbegin() const noexcept { return table_.cbegin(); }
  [[nodiscard]] const_iterator cend() const noexcept { return table_.cend(); }
  [[nodiscard]] size_type size() const noexcept { return table_.size(); }
  [[nodiscard]] bool empty() const noexcept { return table_.empty(); }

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
  iterator erase(const_iterator it);
  void clear() noexcept;
  void reserve(size_type n) { table_.reserve(n); }

  // Keys equal to `key` ignoring ASCII case, in no particular order.
  [[nodiscard]] std::pair<iterator, iterator> matches(std::string_view key) {
    return table_.equal_range(key);
  }
  [[nodiscard]] std::pair<const_iterator, const_iterator> matches(std::string_view key) const {
    return table_.equal_range(key);
  }
  // The smallest key (as a byte string) of those matches; end() for none.
  [[nodiscard]] iterator smallest_match(std::string_view key);
  [[nodiscard]] const_iterator smallest_match(std::string_view key) const;
  // Removes every match; returns how many went.
  size_type erase_matches(std::string_view key);

  // True when two keys are equal ignoring ASCII case, which a written
  // content-types part may not hold.
  [[nodiscard]] bool has_case_variants() const noexcept { return folds_ != table_.size(); }

  // The same entries, keys compared byte for byte.
  bool operator==(const ContentTypeMap& other) const { return table_ == other.table_; }

 private:
  Table table_;
  size_type folds_ = 0;  // distinct keys after folding ASCII case
};

}  // namespace quarn::opc
