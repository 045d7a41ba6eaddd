#pragma once
// Where the children of a written shape tree's root lie in its bytes.

#include <cstddef>
#include <vector>

namespace quarn::pml {

// Each child by the record it was written from, when that record was shared
// read-only: such a record never changes while held, so a later tree of the
// same part holding it writes the same bytes there and may copy them.
struct WrittenShapeSpans {
  struct Child {
    const void* record = nullptr;
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  std::vector<Child> children;
  // How many of the root's children the write wrote and how many it copied.
  std::size_t written = 0;
  std::size_t copied = 0;
};

}  // namespace quarn::pml
