#include "core/numbered_names.hh"

#include <limits>

#include "opc/ascii_case.hh"

namespace quarn::core {
namespace {

constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();

uint64_t advance(uint64_t n) { return n == kTop ? 1 : n + 1; }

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
  uint64_t number = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(number, uint64_t{10}, &number) ||
        __builtin_add_overflow(number, uint64_t(c - '0'), &number)) {
      return std::nullopt;
    }
  }
  if (number == 0) return std::nullopt;
  return number;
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

}  // namespace quarn::core
