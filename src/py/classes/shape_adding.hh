// Adding shapes to a ShapeCollection: the target of an add, the shared
// transaction, and the methods built on it.
#pragma once

#include <cstdint>
#include <functional>

#include "core/shape_path.hh"
#include "py/classes/shape_support.hh"
#include "py/convert.hh"

namespace quarn::py {

// Where a new shape goes: the part, the chain of group indices from the
// part's tree (empty for the tree itself) and the collection's length,
// which is the new shape's index.
struct AddTarget {
  core::PartOwnerKind owner;
  core::IndexPath chain;
  uint64_t count = 0;
};

// The collection check, then the chain checked to lead through groups
// only: ValueError "shape is not a group", or "a group inside an
// mc:AlternateContent fallback cannot take new shapes".
[[nodiscard]] PyResult<AddTarget> resolve_collection_group(HandleObject& self);

// Clones, checks the nesting, draws the part's next free id, builds the
// element with `build(id)`, appends it to the target (refitting the groups
// of the chain innermost first, connectors glued into them following),
// publishes under `operation` with every
// owner in place, and returns the new Shape.
[[nodiscard]] PyResult<Ref> add_shape_transaction(
    HandleObject& self, const char* operation, const AddTarget& target,
    const std::function<PyResult<pml::ShapeElement>(uint32_t)>& build);

[[nodiscard]] PyResult<Ref> add_shape(HandleObject& self, Arg shape_type, int64_t left, int64_t top,
                                      int64_t width, int64_t height);
[[nodiscard]] PyResult<Ref> add_textbox(HandleObject& self, int64_t left, int64_t top, int64_t width,
                                        int64_t height);
[[nodiscard]] PyResult<Ref> add_table(HandleObject& self, uint64_t rows, uint64_t cols, int64_t left,
                                      int64_t top, int64_t width, int64_t height);
[[nodiscard]] PyResult<Ref> add_connector(HandleObject& self, int64_t connector_type, int64_t begin_x,
                                          int64_t begin_y, int64_t end_x, int64_t end_y);
[[nodiscard]] PyResult<Ref> add_group_shape(HandleObject& self);

}  // namespace quarn::py
