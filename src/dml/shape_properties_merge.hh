// Completing one shape-properties model with what another supplies: the own
// side wins, the inherited side fills what it leaves open, and the result is
// read back from its own self-contained text.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "dml/shape_properties.hh"

namespace quarn::dml {

// Neither input changes; a failure returns the error and nothing else.
[[nodiscard]] ShapePropertiesResult<ShapeProperties> merge_inherited_shape_properties(
    const ShapeProperties& own, const ShapeProperties& inherited);
// The model read back from self-contained XML: typed children carry the
// declarations of every binding in scope.
[[nodiscard]] ShapePropertiesResult<ShapeProperties> prepare_inherited_shape_properties(
    const ShapeProperties& model);

// 0 transform, 1 geometry, 2 fill, 3 line, 4 effects, 5 scene3d, 6 sp3d,
// 7 extLst; none for a child that stands for no part.
[[nodiscard]] xml::Result<std::optional<int>> preserved_child_part(
    std::string_view token_xml, const NamespaceBindings& bindings);
// (namespace, local name) of an attribute name under `bindings`.
[[nodiscard]] xml::Result<std::pair<std::string, std::string>> expanded_attribute_name(
    std::string_view name, const NamespaceBindings& bindings);
// Equal as maps from prefix to namespace, a later binding replacing an earlier.
[[nodiscard]] bool namespace_bindings_equal(const NamespaceBindings& a,
                                            const NamespaceBindings& b);

}  // namespace quarn::dml
