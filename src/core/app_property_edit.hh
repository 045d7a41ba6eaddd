// Setting the application (extended) properties: the changed elements are
// spliced into the stored part, or the part is created.
#pragma once

#include <string>
#include <string_view>

#include "core/app_properties.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

// Applies the whole requested record and replaces the document by the
// committed result; a record equal to the current one changes nothing.
[[nodiscard]] Result<void> set_app_property(Presentation& p, const AppPropertiesData& requested);

// The stored part with the elements whose values differ between `current`
// and `requested` replaced, removed or appended; it must read back as
// `requested`.
[[nodiscard]] Result<std::string> update_app_properties_xml(std::string_view bytes,
                                                            const AppPropertiesData& current,
                                                            const AppPropertiesData& requested);

}  // namespace quarn::core
