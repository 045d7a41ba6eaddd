// A new presentation on the built-in template from an OpenDocument
// presentation archive in memory: one slide per page, with its text
// frames, rectangles, tables, pictures and notes; everything else is
// reported as a diagnostic. Malformed or oversized input fails as a whole.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/odp/odp_common.hh"
#include "core/presentation.hh"

namespace quarn::core {

inline constexpr uint64_t kOdpEntryLimit = 4096;
inline constexpr size_t kOdpPageLimit = 10000;

struct OdpImport {
  Presentation presentation;
  std::vector<OdpDiagnostic> diagnostics;
};

[[nodiscard]] Result<OdpImport> read_odp(std::string_view archive);

}  // namespace quarn::core
