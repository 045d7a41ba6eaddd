// Questions answered from the flat element list of the preflight, without
// building the chart model: the one owned child of an element, the plot
// families and series of a plot area, and a scalar's val.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart/error.hh"
#include "chart/preflight.hh"

namespace quarn::chart {

// The one ChartML child named `local` of the record at `parent`; none or
// several fail with "chart data requires one owned {local}".

// A forward scan over the children of one record.
struct FlatCursor {
  uint64_t position = 0;
};
// Next ChartML child of `parent` whose name ends in "Chart" (a plot family).
std::optional<uint64_t> find_next_plot_family_start(const std::vector<FlatXmlEvent>& events,
                                                    FlatCursor& cursor, uint64_t parent);
// Next ChartML child "ser" of `parent`.
std::optional<uint64_t> find_next_series_start(const std::vector<FlatXmlEvent>& events,
                                               FlatCursor& cursor, uint64_t parent);

// Children of every record, in document order, held in two flat arrays.
class ChildrenIndex {
 public:
  [[nodiscard]] std::span<const uint64_t> operator[](uint64_t parent) const {
    return std::span<const uint64_t>(children_).subspan(offsets_[parent],
                                                        offsets_[parent + 1] - offsets_[parent]);
  }
  [[nodiscard]] size_t size() const { return offsets_.empty() ? 0 : offsets_.size() - 1; }

 private:
  friend ChildrenIndex build_children_index(const std::vector<FlatXmlEvent>& events);

// The one ChartML child named `local` of the record at `parent`; none or
// several fail with "chart data requires one owned {local}". With the
// children index the records between the children are not visited.
[[nodiscard]] Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                                         uint64_t parent, std::string_view local);
[[nodiscard]] Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                                         const ChildrenIndex& children,
                                                         uint64_t parent, std::string_view local);
  std::vector<uint64_t> offsets_;   // records + 1 entries
  std::vector<uint64_t> children_;  // grouped by parent
};
ChildrenIndex build_children_index(const std::vector<FlatXmlEvent>& events);

// The one ChartML child named `local` of the record at `parent`; none or
// several fail with "chart data requires one owned {local}". With the
// children index the records between the children are not visited.
[[nodiscard]] Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                                         uint64_t parent, std::string_view local);
[[nodiscard]] Result<uint64_t> find_single_owned_element(const std::vector<FlatXmlEvent>& events,
                                                         const ChildrenIndex& children,
                                                         uint64_t parent, std::string_view local);

// The ChartML child `local` of `parent`, at most one; every child visited
// takes one unit of `budget` ("chart metadata work limit" when spent).
[[nodiscard]] Result<std::optional<uint64_t>> find_unique_child_bounded(
    const std::vector<FlatXmlEvent>& events, const ChildrenIndex& children, uint64_t parent,
    std::string_view local, uint64_t& budget);

// The val of the element spanning [start, end) of `bytes`, which must hold
// nothing but white space, comments and processing instructions.
[[nodiscard]] Result<std::string> read_chart_type_scalar(std::string_view bytes, uint64_t start,
                                                         uint64_t end);

// find_unique_child_bounded, then read_chart_type_scalar on the child.
[[nodiscard]] Result<std::optional<std::string>> read_child_scalar_value(
    std::string_view bytes, const std::vector<FlatXmlEvent>& events,
    const ChildrenIndex& children, uint64_t parent, std::string_view local, uint64_t& budget);

}  // namespace quarn::chart
