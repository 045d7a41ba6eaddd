// The handle frame's test entry points in _quarn_testing.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>

#include "py/error.hh"
#include "py/handle.hh"
#include "py/ledger.hh"
#include "py/ref.hh"

namespace quarn::py {

// A p:spTree holding `content` (shape elements) after the tree's own
// non-visual and group properties.
[[nodiscard]] std::string tree_xml(std::string_view content);

// Builds a path from an iterable of (kind, value) pairs.
[[nodiscard]] PyResult<OwnerPath> path_from(PyObject* segments);

// A row per owner record: path, index, kind, the scope ids, shape id and
// element kind.
[[nodiscard]] PyResult<Ref> registry_rows(const DocumentLedger& ledger);

// Adds FrameDocument, FrameHandle and the path functions to the module.
[[nodiscard]] PyResult<void> add_frame_testing(PyObject* module);

// Adds text_bodies: every shape text body of a Presentation, read from the model.
[[nodiscard]] PyResult<void> add_text_testing(PyObject* module);

}  // namespace quarn::py
