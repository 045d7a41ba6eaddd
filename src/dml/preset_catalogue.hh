// The preset geometry catalogue: each preset name of `a:prstGeom` mapped to
// its definition, one `a:custGeom` element held as constant text. Callers
// read a definition with read_custom_geometry and evaluate it like any
// custom geometry. Immutable; safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "dml/geometry.hh"
#include "dml/geometry_error.hh"

namespace quarn::dml {

// The definition text for a catalogue name (exact bytes, case matters), as
// a view of constant data; none for any other name. Never allocates.
std::optional<std::string_view> preset_geometry_definition(std::string_view name);

// Every catalogue name, in byte order.
std::span<const std::string_view> preset_geometry_names();

// The notice of the published table the catalogue is generated from.
std::string_view preset_catalogue_notice();

// A new preset geometry: the name and an empty (present) adjust list.
// UnknownPreset for a name outside the catalogue.
[[nodiscard]] GeometryResult<PresetGeometry> new_preset_geometry(std::string_view name);

// Sets the first adjust guide named `name` to `val value`, or appends one.
// The name is not checked against the definition (evaluation does that).
// NonFiniteValue for NaN or an infinity; the geometry is then unchanged.
[[nodiscard]] GeometryResult<void> set_adjust_value(PresetGeometry& geometry,
                                                    std::string_view name, double value);

}  // namespace quarn::dml
