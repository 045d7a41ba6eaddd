// Core errors at the Python boundary.
#pragma once

#include "core/error.hh"
#include "py/error.hh"

namespace quarn::py {

// The package class a core error raises as: PackageError, XmlError or
// QuarnError, chosen by the error's variant.
[[nodiscard]] const char* core_error_class_name(const core::PresentationError& error);

// A pending error of that class whose one argument is the error's text.
[[nodiscard]] PyError map_core_error(core::PresentationError&& error);

// A pending ValueError with the error's text, for failures that stop the
// inventory of a handle's owner.
[[nodiscard]] PyError core_error_as_value_error(core::PresentationError&& error);

}  // namespace quarn::py
