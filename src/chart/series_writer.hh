// Writing one modelled series back as ChartML, and the pieces the other
// chart writers share: data references with their caches, data labels,
// number formats and the small val-carrying elements.
//
// Typed content is written from the model under the prefixes c: and a:;
// everything the reader kept as tokens goes back at the slot it was read
// from, byte for byte. A c:ser fragment declares c, a and r itself, so it can
// stand anywhere in a chart part. Every check runs before the first byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chart/data_labels.hh"
#include "chart/series.hh"

namespace quarn::chart {

// Text content: & < > " ' as entities and CR as a character reference (a
// literal CR would read back as LF).
void append_chart_text(std::string& out, std::string_view text);
// Attribute values: the same five entities and TAB, LF, CR as references.
void append_chart_attr(std::string& out, std::string_view name, std::string_view value);
void append_chart_attrs(std::string& out, const AttributePairs& attributes);
// xmlns:c, xmlns:a and xmlns:r, in that order.
void append_standard_declarations(std::string& out);

// The shortest decimal that reads back as `v`, never in exponent form.
std::string format_cache_number(double v);

[[nodiscard]] Result<std::string> write_chart_series(const ChartSeriesRecord& series, bool xy);
// c:spPr from the model's shape properties.
[[nodiscard]] Result<void> write_chart_shape_properties(std::string& out,
                                                        const dml::ShapeProperties& sp);
[[nodiscard]] Result<void> write_num_ref(const NumericReference& source, std::string& out,
                                         bool declare);
[[nodiscard]] Result<void> write_str_ref(const StringReference& source, std::string& out,
                                         bool declare);
// A reference alone, declaring xmlns:c on its root.
[[nodiscard]] Result<std::string> standalone_num_ref(const NumericReference& source);
[[nodiscard]] Result<std::string> standalone_str_ref(const StringReference& source);
[[nodiscard]] Result<void> write_data_labels(const DataLabelSettings& labels, std::string& out,
                                             bool declare);
[[nodiscard]] Result<void> write_number_format(const ChartNumberFormat& format, std::string& out);

void write_val_element(std::string& out, std::string_view name, std::string_view value,
                       const PreservedScalarParts* extras);
// val "1" when set; val "0" when clear but present in the source.
void write_flag_element(std::string& out, std::string_view name,
                        const std::optional<Scalar<bool>>& flag);
void write_text_element(std::string& out, std::string_view name, std::string_view text,
                        const PreservedPayload* extras);

}  // namespace quarn::chart
