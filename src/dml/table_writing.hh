// Writing helpers shared by the table and table-style writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dml/namespaces.hh"
#include "dml/text_scope.hh"
#include "xml/writer.hh"

namespace quarn::dml::table_detail {

[[nodiscard]] std::string decimal(std::int64_t value);
[[nodiscard]] std::string decimal(std::uint64_t value);
[[nodiscard]] inline std::string decimal(std::uint32_t value) {
  return decimal(static_cast<std::uint64_t>(value));
}
// a bound to DrawingML, as on every table and style list the writers emit.
[[nodiscard]] BindingList drawingml_bindings();
// `base` with the xmlns declarations among `attributes` applied.
[[nodiscard]] BindingList with_declarations(const BindingList& base,
                                            const AttributePairs& attributes);
// Each pair through the writer's escaping attribute writer.
void write_attributes(xml::Writer& w, const AttributePairs& attributes);
}  // namespace quarn::dml::table_detail
