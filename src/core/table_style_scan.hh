#pragma once
// The table styles a slide, layout, master or notes part uses, and the same
// part with its tables pointed at other style ids.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "opc/package.hh"

namespace quarn::core {

// A table's style id; none for a table without a:tableStyleId.
using TableStyleKey = std::optional<std::string>;

// Adds the key of every table of the part's shape tree (through groups,
// not into alternate content) to `in_use`. With `map`, tables whose key has
// an entry take that id, and the part's bytes as rewritten are returned
// when any id changes; otherwise the bytes as stored. Parts of any other
// content type come back as stored and add nothing.
[[nodiscard]] Result<std::string> collect_and_remap_table_style_ids(
    const opc::OpcPackage& package, std::string_view part_name, std::set<TableStyleKey>& in_use,
    const std::map<TableStyleKey, std::string>* map);

}  // namespace quarn::core
