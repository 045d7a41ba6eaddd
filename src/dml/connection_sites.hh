// Connection sites of preset shapes: the points in a definition's
// `a:cxnLst` where connectors attach, for a shape's size and adjust values.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "dml/geometry.hh"
#include "dml/geometry_error.hh"
#include "dml/guide_evaluation.hh"
#include "dml/path_scene.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// The sites of the shape's preset, in the definition's order, in the
// shape's unrotated space (0..width, 0..height). None when the preset name
// has no definition; an empty list when the definition has no sites.
// Unlike drawing, a zero divisor in a guide fails with DivisionByZero.
[[nodiscard]] GeometryResult<std::optional<std::vector<ScenePoint>>> preset_connection_sites(
    const PresetGeometry& geometry, double width, double height);

// The sites of a definition text: each empty-element `pos` inside the first
// `cxnLst`, counting only elements in the DrawingML main namespace.
[[nodiscard]] GeometryResult<std::vector<ScenePoint>> definition_connection_sites(
    std::string_view text, const GuideValueMap& map);

// Attribute `x` or `y` of an `a:pos` tag: a finite literal or a guide of
// `map`.
[[nodiscard]] GeometryResult<double> resolve_site_coordinate(const xml::StartTag& pos,
                                                             std::string_view attribute,
                                                             const GuideValueMap& map);

}  // namespace quarn::dml
