// Opening a package into a presentation record.
#pragma once

#include <string_view>

#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

// The whole open procedure over a package it takes over. With `previous`,
// the record a commit replaces, a part whose bytes equal the bytes an
// untouched model of `previous` was read from reuses that model instead of
// being parsed again.
[[nodiscard]] Result<Presentation> inventory_opened_package(opc::OpcPackage package,
                                                            const Presentation* previous = nullptr);

// Reads bytes with the untrusted-input limits and opens them.
[[nodiscard]] Result<Presentation> open_presentation_bytes(std::string_view bytes);
// The built-in template as a fresh record.
[[nodiscard]] Result<Presentation> open_builtin_template();

}  // namespace quarn::core
