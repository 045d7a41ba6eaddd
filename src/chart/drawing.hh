// DrawingML inside charts: c:spPr and c:txPr typed with the shared models,
// c:title kept whole.
//
// The chart writer writes a typed c:spPr or c:txPr in the models' canonical
// form (DrawingML under "a:"), so one is accepted only when that form keeps
// every piece of foreign content of the source unchanged: the reader writes
// the model it just read, and compares the foreign subtrees of both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/reading.hh"
#include "dml/shape_properties.hh"
#include "dml/text_body_model.hh"

namespace quarn::chart {

struct ChartTitle {
  AttributePairs attributes;
  OpaqueTokens tokens;  // every child at position 0 when read from a part
  std::optional<dml::TextBody> rich;
};

// Reads c:spPr with the parent's scope into `slot` (DuplicateElement "c:spPr"
// when already set).
[[nodiscard]] Result<void> read_chart_shape_properties(std::string_view fragment,
                                                       const Bindings& scope,
                                                       std::optional<dml::ShapeProperties>& slot);
[[nodiscard]] Result<void> read_chart_text_properties(std::string_view fragment,
                                                      const Bindings& scope,
                                                      std::optional<dml::TextBody>& slot);
[[nodiscard]] Result<ChartTitle> read_chart_title(std::string_view fragment);

// The elements outside DrawingML main inside the element `local`, each with
// its descendants, as written.
[[nodiscard]] Result<std::vector<std::string>> collect_foreign_subtrees(std::string_view bytes,
                                                                        const Bindings& inherited,
                                                                        std::string_view local);
[[nodiscard]] Result<void> check_foreign_content_preserved(std::string_view source,
                                                           std::string_view written,
                                                           const Bindings& scope,
                                                           std::string_view local);

}  // namespace quarn::chart
