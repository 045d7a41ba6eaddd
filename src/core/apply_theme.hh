// Giving a document the look of another: the colour, font and format
// schemes of every theme its masters use are replaced by those of a source
// theme (with the images the format scheme's fills show), and on request
// the source master is imported with its layouts and slides move onto
// chosen imported layouts.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

struct ApplyThemeOptions {
  std::optional<uint64_t> source_master;
  bool import_masters = false;
  // (layout index before the call, position among the imported layouts)
  std::vector<std::pair<uint64_t, uint64_t>> layout_map;
};

// `source` is a presentation package or a theme package (whose package
// relationships lead straight to one theme). On success `p` is the
// committed result; on failure it is unchanged. Refusals are
// InvalidShapeMutation "apply theme".
[[nodiscard]] Result<void> apply_theme_core(Presentation& p, const opc::OpcPackage& source,
                                            const ApplyThemeOptions& options);

}  // namespace quarn::core
