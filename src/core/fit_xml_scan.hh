// Two reads of part XML for the fit services: which text bodies ask for
// autofit in XML that has no model (charts, diagrams, alternate content),
// and whether autofit authoring may write into a part at all.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hh"

namespace quarn::core {

// One byte per text body found, in document order: 0 no choice or
// a:noAutofit, 1 a:normAutofit, 2 a:spAutoFit. A body counts when its
// a:bodyPr sits directly in a text container and every ancestor is in a
// namespace of presentations, drawings, charts, diagrams or markup
// compatibility.
[[nodiscard]] Result<std::vector<uint8_t>> read_autofit_owner_xml(std::string_view xml);

// Refuses a part whose text bodies hold a:bodyPr, or an autofit choice in
// it, outside the DrawingML namespace (another namespace or an unbound
// prefix): an edit must never land in an element whose meaning hangs on a
// foreign binding. Changes nothing.
[[nodiscard]] Result<void> preflight_autofit_namespaces(std::string_view xml,
                                                        std::string_view part_name);

}  // namespace quarn::core
