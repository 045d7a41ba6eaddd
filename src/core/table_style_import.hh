#pragma once
// Carrying the table styles that imported tables use into the destination's
// table style list, so every imported table keeps the look it had: styles
// the destination lacks are added (under a fresh id when theirs is taken by
// another definition), equal ones reused, and the pictures their fills use
// copied. The carried source parts are rewritten in the private source
// package so each table names its destination id.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/import_closure.hh"
#include "core/presentation.hh"
#include "core/slide_import_context.hh"
#include "core/table_style_scan.hh"
#include "opc/package.hh"

namespace quarn::core {

// Table style key -> the destination style id it names after the import.
using TableStyleIdMap = std::map<TableStyleKey, std::string>;

// Empty when the carried parts hold no table; nothing is then read or
// written. `copied` is the import's part map: a picture already copied is
// reused, and pictures copied here are recorded.
[[nodiscard]] Result<TableStyleIdMap> import_table_styles(Presentation& destination,
                                                          std::string_view source_presentation_part,
                                                          opc::OpcPackage& source, const PartNameSet& carried,
                                                          PartNameMap& copied);

}  // namespace quarn::core
