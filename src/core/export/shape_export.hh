// A slide's shape tree for the semantic export: text shapes as paragraphs
// and lists, pictures, tables (HTML tables or Markdown pipe tables), groups
// and alternate content walked in place; everything else a diagnostic.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/export/export_state.hh"
#include "dml/table.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// `heading` is the shape that gave the slide its heading, left out of the
// body wherever it sits.
[[nodiscard]] Result<void> export_shape_content(SemanticExporter& exporter, uint64_t slide,
                                                const std::vector<pml::ShapeElement>& shapes,
                                                const pml::ShapeElement* heading, std::string_view owner_path);

[[nodiscard]] Result<void> export_table(SemanticExporter& exporter, uint64_t slide,
                                        const dml::TableModel& table, std::string_view path);

}  // namespace quarn::core
