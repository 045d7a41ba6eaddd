#include "core/numbered_names.hh"

#include <algorithm>
#include <limits>

#include "opc/ascii_case.hh"

namespace quarn::core {
namespace {

constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();

uint64_t advance(uint64_t n) { return n == kTop ? 1 : n + 1; }

// The number a name's digits spell: nothing for a non-digit, a number past
// 64 bits or zero, none of which numbers a part.
std::optional<uint64_t> name_number(std::string_view digits) {
  uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(number, uint64_t{10}, &number) ||
        __builtin_add_overflow(number, uint64_t(c - '0'), &number)) {
      return std::nullopt;
    }
  }
  if (number == 0) return std::nullopt;
  return number;
}

// The index's key of a folder and stem: both folded, a "/" between.
std::string folder_stem_key(std::string_view directory, std::string_view stem) {
  std::string key = opc::ascii_lowercase(directory);
  key += '/';
  key += opc::ascii_lowercase(stem);
  return key;
}

}  // namespace

std::vector<std::string_view> package_part_names(const opc::OpcPackage& package) {
  std::vector<std::string_view> names;
  names.reserve(package.parts.size());
  for (const auto& [name, bytes] : package.parts) names.emplace_back(name);
  return names;
}

NumberedPartNames empty_numbered_names(std::string_view directory, std::string_view prefix) {
  while (directory.starts_with('/')) directory.remove_prefix(1);
  while (directory.ends_with('/')) directory.remove_suffix(1);
  NumberedPartNames names;
  // Built by size and copy: g++ 12 at -O3 misreads "/" + text as an
  // overlapping copy (a false -Wrestrict).
  names.directory.resize(directory.size() + 1, '/');
  directory.copy(names.directory.data() + 1, directory.size());
  names.prefix = std::string(prefix);
  return names;
}

namespace {

// Equal ignoring ASCII case. Names mostly spell a folder as the allocator
// does, so the same bytes are told by one comparison first.
bool same_folded(std::string_view a, std::string_view b) { return a == b || opc::ascii_iequal(a, b); }

}  // namespace

std::optional<uint64_t> numbered_name_number(const NumberedPartNames& names,
                                             std::string_view part_name) {
  // Most names a scan meets lie in other folders: those are told by the
  // character after the folder's length and the folder's last character,
  // before the folder is compared. A name in the folder itself has no "/"
  // after it. (The root folder "/" is left to the search for the last "/":
  // its names have no "/" at that place.)
  const std::string_view directory = names.directory;
  std::string_view file;
  if (directory.size() > 1) {
    const size_t length = directory.size();
    if (part_name.size() <= length || part_name[length] != '/' ||
        opc::ascii_lower(part_name[length - 1]) != opc::ascii_lower(directory[length - 1]) ||
        !same_folded(part_name.substr(0, length), directory)) {
      return std::nullopt;
    }
    file = part_name.substr(length + 1);
    if (file.find('/') != std::string_view::npos) return std::nullopt;
  } else {
    size_t slash = part_name.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view dir = slash == 0 ? std::string_view("/") : part_name.substr(0, slash);
    if (!opc::ascii_iequal(dir, directory)) return std::nullopt;
    file = part_name.substr(slash + 1);
  }
  if (file.size() < names.prefix.size() || !same_folded(file.substr(0, names.prefix.size()), names.prefix)) {
    return std::nullopt;
  }
  std::string_view rest = file.substr(names.prefix.size());
  size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= rest.size()) return std::nullopt;
  return name_number(rest.substr(0, dot));
}

void settle_next_number(NumberedPartNames& names) {
  if (names.taken.empty() || names.taken.largest() == kTop) {
    names.next = 1;
  } else {
    names.next = names.taken.largest() + 1;
  }
}

std::string next_free_numbered_name(NumberedPartNames& names, std::string_view extension) {
  uint64_t n = names.next;
  // Bounded: the set cannot hold every 64-bit number.
  while (names.taken.contains(n)) n = advance(n);
  names.taken.insert(n);
  names.next = advance(n);
  std::string name = names.directory;
  if (names.directory != "/") name += '/';
  name += names.prefix;
  name += std::to_string(n);
  name += '.';
  name += extension;
  return name;
}

std::string numbered_name_key(const NumberedPartNames& names) {
  return folder_stem_key(names.directory, names.prefix);
}

bool numbered_name_indexable(const NumberedPartNames& names) {
  return names.prefix.find('/') == std::string::npos &&
         (names.prefix.empty() || names.prefix.back() < '0' || names.prefix.back() > '9');
}

void append_name_numbers(std::string_view part_name, std::vector<std::pair<std::string, uint64_t>>& out) {
  // As `numbered_name_number` reads it: the folder is all before the last
  // "/", then the prefix, digits, a dot and at least one more character.
  // With a prefix that ends in no digit, each dot followed by something
  // gives at most one prefix: the file name before the dot less the digits
  // just before it.
  const size_t slash = part_name.rfind('/');
  if (slash == std::string_view::npos) return;
  const std::string_view directory = slash == 0 ? std::string_view("/") : part_name.substr(0, slash);
  const std::string_view file = part_name.substr(slash + 1);
  for (size_t dot = file.find('.'); dot != std::string_view::npos && dot + 1 < file.size();
       dot = file.find('.', dot + 1)) {
    size_t first = dot;
    while (first > 0 && file[first - 1] >= '0' && file[first - 1] <= '9') --first;
    if (first == dot) continue;
    const std::optional<uint64_t> number = name_number(file.substr(first, dot - first));
    if (!number) continue;
    out.emplace_back(folder_stem_key(directory, file.substr(0, first)), *number);
  }
}

bool NumberedNameIndex::operator==(const NumberedNameIndex& other) const {
  return std::ranges::equal(folders, other.folders, [](const auto& a, const auto& b) {
    return a.first == b.first && *a.second == *b.second;
  });
}

NumberedNameIndex build_numbered_name_index(const opc::OpcPackage& package) {
  std::vector<std::pair<std::string, uint64_t>> numbers;
  for (const auto& [name, bytes] : package.parts) append_name_numbers(name, numbers);
  std::ranges::sort(numbers);
  NumberedNameIndex index;
  for (size_t i = 0; i < numbers.size();) {
    auto folder = std::make_shared<NumberedNameIndex::Numbers>();
    size_t j = i;
    for (; j < numbers.size() && numbers[j].first == numbers[i].first; ++j) folder->push_back(numbers[j].second);
    index.folders.emplace(std::move(numbers[i].first), std::move(folder));
    i = j;
  }
  return index;
}

std::shared_ptr<const NumberedNameIndex> update_numbered_name_index(
    const std::shared_ptr<const NumberedNameIndex>& index, const opc::OpcPackage& before,
    const opc::OpcPackage& after, std::span<const std::string> changed_keys) {
  std::vector<std::pair<std::string, uint64_t>> added;
  std::vector<std::pair<std::string, uint64_t>> removed;
  for (const std::string& key : changed_keys) {
    const bool was = before.parts.contains(key);
    const bool is = after.parts.contains(key);
    if (was != is) append_name_numbers(key, is ? added : removed);
  }
  if (added.empty() && removed.empty()) return index;
  auto out = std::make_shared<NumberedNameIndex>(*index);
  std::map<std::string, NumberedNameIndex::Numbers, std::less<>> touched;
  auto numbers_of = [&](const std::string& key) -> NumberedNameIndex::Numbers& {
    auto it = touched.find(key);
    if (it != touched.end()) return it->second;
    auto held = out->folders.find(key);
    return touched.emplace(key, held == out->folders.end() ? NumberedNameIndex::Numbers() : *held->second)
        .first->second;
  };
  for (const auto& [key, number] : removed) {
    auto& numbers = numbers_of(key);
    auto at = std::ranges::lower_bound(numbers, number);
    if (at != numbers.end() && *at == number) numbers.erase(at);
  }
  for (const auto& [key, number] : added) {
    auto& numbers = numbers_of(key);
    numbers.insert(std::ranges::upper_bound(numbers, number), number);
  }
  for (auto& [key, numbers] : touched) {
    if (numbers.empty()) {
      out->folders.erase(key);
    } else {
      out->folders.insert_or_assign(key, std::make_shared<const NumberedNameIndex::Numbers>(std::move(numbers)));
    }
  }
  return out;
}

}  // namespace quarn::core
