// The HTML, Markdown and ODP members of Presentation and the value class
// that carries a full semantic export, bound in the Presentation table.
#pragma once

#include <filesystem>
#include <vector>

#include "core/odp/odp_common.hh"

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

using ExportSelf = Object<DocumentState>;

// A path argument (str or os.PathLike) in the file system's encoding;
// defined beside the Presentation class.
[[nodiscard]] PyResult<std::filesystem::path> presentation_path_argument(PyObject* object);

[[nodiscard]] PyResult<Ref> presentation_to_html(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                                 Arg inline_images);
[[nodiscard]] PyResult<Ref> presentation_export_html(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                                     Arg inline_images);
[[nodiscard]] PyResult<Ref> presentation_save_html(ExportSelf& self, Arg path, Arg include_notes,
                                                   Arg skip_hidden, Arg inline_images);
[[nodiscard]] PyResult<Ref> presentation_to_markdown(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                                     Arg inline_images);
[[nodiscard]] PyResult<Ref> presentation_export_markdown(ExportSelf& self, Arg include_notes,
                                                         Arg skip_hidden, Arg inline_images);
[[nodiscard]] PyResult<Ref> presentation_save_markdown(ExportSelf& self, Arg path, Arg include_notes,
                                                       Arg skip_hidden, Arg inline_images);

// A list of (path, message) tuples.
[[nodiscard]] PyResult<Ref> odp_diagnostics_to_python(const std::vector<core::OdpDiagnostic>& diagnostics);

[[nodiscard]] PyResult<Ref> presentation_to_odp(ExportSelf& self);
[[nodiscard]] PyResult<Ref> presentation_save_odp(ExportSelf& self, Arg path);

}  // namespace quarn::py
