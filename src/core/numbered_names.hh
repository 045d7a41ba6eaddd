// Numbered part names in one directory ("/ppt/slides" + "slide" + N +
// ".xml"): which numbers a package already uses and the next free one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "opc/package.hh"

namespace quarn::core {

struct NumberedPartNames {
  std::string directory;  // "/" alone, or "/a/b" without a trailing "/"
  std::string prefix;
  std::set<uint64_t> taken;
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

template <class Names>
NumberedPartNames collect_numbered_names(std::string_view directory, std::string_view prefix,
                                         const Names& part_names) {
  NumberedPartNames names = empty_numbered_names(directory, prefix);
  for (const auto& name : part_names) {
    if (auto number = numbered_name_number(names, std::string_view(name))) {
      names.taken.insert(*number);
    }
  }
  settle_next_number(names);
  return names;
}

}  // namespace quarn::core
