// The check and flattening of a chart part before anything looks into it.
//
//   auto events = preflight_chart_xml(bytes);       // one record per element
//   auto legend = find_single_owned_element(*events, chart, "legend");
//   std::string_view slice = bytes.substr(ev.start, ev.end - ev.start);
//
// One namespace-resolving pass refuses what the chart layer never accepts
// (DOCTYPE, a declaration not at the start, content outside the root,
// truncation, more than kMaxChartElements elements) and records each element
// in document order with its parent, local name, byte span and whether it is
// ChartML. Offsets count from the first byte of the input, a byte-order mark
// included, so slicing the input with them gives the element's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/error.hh"

namespace quarn::chart {

struct FlatXmlEvent {
  std::optional<uint64_t> parent;  // absent for a top-level element
  std::string local_name;
  uint64_t start = 0;              // offset of "<"
  uint64_t end = 0;                // just past the element
  bool in_chart_namespace = false;
};

[[nodiscard]] Result<std::vector<FlatXmlEvent>> preflight_chart_xml(std::string_view bytes);
// The XML conformance check (failing "invalid chart XML: " + its debug
// text) and then the preflight, in one tokenizer pass.
[[nodiscard]] Result<std::vector<FlatXmlEvent>> checked_preflight_chart_xml(std::string_view bytes);

// checked_preflight_chart_xml recording only the elements at most `depth`
// levels below a top-level element (which stands at level 0): what a caller
// asks only of the upper levels costs no record of a cache point. Every
// element is checked and counted as in the full list, failures included.
struct UpperChartLevels {
  std::vector<FlatXmlEvent> events;  // the records the full list holds for these levels
  uint64_t elements = 0;             // elements of the whole part
};
[[nodiscard]] Result<UpperChartLevels> checked_preflight_chart_levels(std::string_view bytes,
                                                                      uint64_t depth);

// One tokenizer pass counting elements: fails with the preflight's "chart XML
// node limit" at the first element past the limit. Malformed input is left to
// the read that follows.
[[nodiscard]] Result<void> check_chart_element_count(std::string_view bytes,
                                                     uint64_t limit);

}  // namespace quarn::chart
