// Publishing a finished export on disk: the document at the caller's path
// and each asset beside it, all or nothing. Every file is staged in full
// first and then linked to its name as a new file, so an existing file is
// never replaced and a failure leaves nothing behind.
#pragma once

#include <filesystem>

#include "core/error.hh"
#include "core/export/export_state.hh"

namespace quarn::core {

[[nodiscard]] Result<void> write_export_output(const std::filesystem::path& output,
                                               const SemanticExport& exported);

}  // namespace quarn::core
