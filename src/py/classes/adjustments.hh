// The adjustments of one shape: the read shared by the collection's members
// and its item assignment.
#pragma once

#include <string>
#include <vector>

#include "py/classes/shape_support.hh"

namespace quarn::py {

// One adjust guide: its name in the preset's definition and its raw value,
// 100000 being one whole.
struct Adjustment {
  std::string name;
  double value = 0;
};

// The shape's adjustments in the order of its preset's definition; empty
// for anything but a p:sp with a known preset. Stale handles are named
// "adjustments".
[[nodiscard]] PyResult<std::vector<Adjustment>> read_shape_adjustments(HandleObject& self);

// Item assignment (`value` given) and deletion (always refused).
[[nodiscard]] PyResult<void> adjustments_assign(HandleObject& self, Arg key, Arg value);

}  // namespace quarn::py
