// The presentation as an OpenDocument presentation archive in memory: page
// geometry in inches, text as plain paragraphs, tables as string cells,
// embedded pictures as archive members, and a diagnostic for everything
// else. No styles beyond the page size, no masters, no metadata.
#pragma once

#include <string>
#include <vector>

#include "core/error.hh"
#include "core/odp/odp_common.hh"
#include "core/presentation.hh"

namespace quarn::core {

struct OdpExport {
  std::string archive;
  std::vector<OdpDiagnostic> diagnostics;
};

[[nodiscard]] Result<OdpExport> write_odp(const Presentation& p);

// The worst-case bound checked before `n` bytes of source text go into
// content of length `len`.
[[nodiscard]] Result<void> check_odp_content_size(uint64_t len, uint64_t n);
[[nodiscard]] Result<void> check_odp_content_length(uint64_t len);
// Text as one text:p per line; trailing line feeds dropped, "<text:p/>"
// for nothing.
[[nodiscard]] Result<void> write_odp_text_lines(std::string& content, std::string_view text);
// "1.000000in" for 914400 EMU.
[[nodiscard]] std::string odp_inches(int64_t emu);

}  // namespace quarn::core
