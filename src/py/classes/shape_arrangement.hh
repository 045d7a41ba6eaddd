// Arranging the members of a shape collection, dissolving groups and
// gluing connectors.
#pragma once

#include <optional>
#include <string>

#include "py/classes/shape_support.hh"

namespace quarn::py {

[[nodiscard]] PyResult<void> collection_remove(HandleObject& self, Arg shape);
[[nodiscard]] PyResult<void> shape_begin_connect(HandleObject& self, Arg shape, Arg site);
[[nodiscard]] PyResult<void> shape_end_connect(HandleObject& self, Arg shape, Arg site);

}  // namespace quarn::py
