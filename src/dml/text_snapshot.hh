// A typed child kept together with the exact text it was read from, so a
// writer can put the child back byte for byte while its value is unchanged.
#pragma once

#include <string>

namespace quarn::dml {

template <class T>
struct ChildSnapshot {
  std::string source;  // the child element exactly as it stood in the part
  T value;             // a copy of what was read from it; never edited
  bool operator==(const ChildSnapshot&) const = default;
};

}  // namespace quarn::dml
