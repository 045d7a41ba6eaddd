// Arranging the members of a shape collection, dissolving groups and
// gluing connectors.
#pragma once

#include <optional>
#include <string>

#include "py/classes/shape_support.hh"

namespace quarn::py {

[[nodiscard]] PyResult<void> collection_align(HandleObject& self, Arg shapes, std::string alignment,
                                              std::optional<std::string> reference,
                                              std::optional<std::string> relative_to);
[[nodiscard]] PyResult<void> collection_distribute(HandleObject& self, Arg shapes, std::string direction,
                                                   std::optional<std::string> reference,
                                                   std::optional<std::string> relative_to);
[[nodiscard]] PyResult<Ref> collection_group(HandleObject& self, Arg shapes);
[[nodiscard]] PyResult<void> collection_remove(HandleObject& self, Arg shape);
[[nodiscard]] PyResult<Ref> shape_ungroup(HandleObject& self);
[[nodiscard]] PyResult<void> shape_begin_connect(HandleObject& self, Arg shape, Arg site);
[[nodiscard]] PyResult<void> shape_end_connect(HandleObject& self, Arg shape, Arg site);

}  // namespace quarn::py
