// Numbered part names in one directory ("/ppt/slides" + "slide" + N +
// ".xml"): which numbers a package already uses and the next free one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "opc/package.hh"

namespace quarn::core {

// Numbers in use, ascending, each once. A sorted run rather than a tree:
// an allocator is copied with its index on every edit, and a run copies
// as one block where a tree allocates a node per number.
class NumberSet {
 public:
  using value_type = uint64_t;
  using const_iterator = std::vector<uint64_t>::const_iterator;
  using iterator = const_iterator;

  NumberSet() = default;
  NumberSet(std::initializer_list<uint64_t> numbers) : numbers_(numbers) { settle(); }
  template <class It>
  NumberSet(It first, It last) : numbers_(first, last) {
    settle();
  }

  [[nodiscard]] bool contains(uint64_t n) const { return std::ranges::binary_search(numbers_, n); }
  // Whether `n` was not in the set. Appending the largest is the usual case.
  bool insert(uint64_t n) {
    if (numbers_.empty() || numbers_.back() < n) {
      numbers_.push_back(n);
      return true;
    }
    auto at = std::ranges::lower_bound(numbers_, n);
    if (*at == n) return false;
    numbers_.insert(at, n);
    return true;
  }
  template <class It>
  void insert(It first, It last) {
    numbers_.insert(numbers_.end(), first, last);
    settle();
  }
  // How many were removed (0 or 1).
  size_t erase(uint64_t n) {
    auto at = std::ranges::lower_bound(numbers_, n);
    if (at == numbers_.end() || *at != n) return 0;
    numbers_.erase(at);
    return 1;
  }
  [[nodiscard]] bool empty() const { return numbers_.empty(); }
  [[nodiscard]] size_t size() const { return numbers_.size(); }
  [[nodiscard]] uint64_t largest() const { return numbers_.back(); }  // not when empty
  const_iterator begin() const { return numbers_.begin(); }
  const_iterator end() const { return numbers_.end(); }
  bool operator==(const NumberSet&) const = default;

 private:
  void settle() {
    std::ranges::sort(numbers_);
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
  }
  std::vector<uint64_t> numbers_;
};

struct NumberedPartNames {
  std::string directory;  // "/" alone, or "/a/b" without a trailing "/"
  std::string prefix;
  NumberSet taken;
  uint64_t next = 1;
};

// Primes an allocator with the numbers that `part_names` (any range of
// texts) use for this directory and prefix, ignoring ASCII case.
template <class Names>
[[nodiscard]] NumberedPartNames collect_numbered_names(std::string_view directory,
                                                       std::string_view prefix,
                                                       const Names& part_names);

// The stored names of a package's parts, as views into it.
[[nodiscard]] std::vector<std::string_view> package_part_names(const opc::OpcPackage& package);

// The number a part name uses for the allocator's directory and prefix.
[[nodiscard]] std::optional<uint64_t> numbered_name_number(const NumberedPartNames& names,
                                                           std::string_view part_name);
[[nodiscard]] NumberedPartNames empty_numbered_names(std::string_view directory,
                                                     std::string_view prefix);
// Sets `next` past the largest taken number (1 when none or at the top).
void settle_next_number(NumberedPartNames& names);

// Hands out the next free number; never fails (wraps past the top to 1).
[[nodiscard]] std::string next_free_numbered_name(NumberedPartNames& names,
                                                  std::string_view extension);

// The numbers every numbered name of a package uses, by folder and stem: what
// naming a part would otherwise read every part name for. Kept with the
// committed state and updated with the names each commit adds or removes,
// so naming stays off the size of the deck. Only allocators whose prefix
// does not end in a digit are answered (a name's stem is then its file name
// up to a dot, less the digits before that dot).
struct NumberedNameIndex {
  // Ascending, a number once per name that uses it.
  using Numbers = std::vector<uint64_t>;
  // numbered_name_key -> numbers. Shared by the indexes a commit derives,
  // so an update copies only the folders it touches.
  std::map<std::string, std::shared_ptr<const Numbers>, std::less<>> folders;

  bool operator==(const NumberedNameIndex& other) const;
};

// The index's key of an allocator: folded directory and prefix. A prefix
// holds no "/", so the last "/" of a key tells the two apart.
[[nodiscard]] std::string numbered_name_key(const NumberedPartNames& names);
// Whether the index answers for this allocator.
[[nodiscard]] bool numbered_name_indexable(const NumberedPartNames& names);
// Each (key, number) a part name counts for, appended to `out`.
void append_name_numbers(std::string_view part_name, std::vector<std::pair<std::string, uint64_t>>& out);
[[nodiscard]] NumberedNameIndex build_numbered_name_index(const opc::OpcPackage& package);
// The index of `after`, given `index` of `before` and every part key in
// which the two may differ (keys present in both change nothing).
[[nodiscard]] std::shared_ptr<const NumberedNameIndex> update_numbered_name_index(
    const std::shared_ptr<const NumberedNameIndex>& index, const opc::OpcPackage& before,
    const opc::OpcPackage& after, std::span<const std::string> changed_keys);

template <class Names>
NumberedPartNames collect_numbered_names(std::string_view directory, std::string_view prefix,
                                         const Names& part_names) {
  NumberedPartNames names = empty_numbered_names(directory, prefix);
  std::vector<uint64_t> numbers;
  for (const auto& name : part_names) {
    if (auto number = numbered_name_number(names, std::string_view(name))) numbers.push_back(*number);
  }
  names.taken = NumberSet(numbers.begin(), numbers.end());
  settle_next_number(names);
  return names;
}

}  // namespace quarn::core
