// Cell text bodies: reading them under the cell's bindings.
#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/table_reading.hh"
#include "dml/text_reader.hh"

namespace quarn::dml {

using namespace table_detail;

xml::Result<CellTextBody> read_cell_text_body(std::string_view xml,
                                              const NamespaceBindings& bindings) {
  BindingList list;
  for (const auto& [prefix, uri] : bindings) set_binding(list, prefix, uri);
  auto body = read_text_body(xml, "txBody", list);
  if (!body) return std::unexpected(invalid("invalid a:tc/a:txBody: " + to_string(body.error())));
  return CellTextBody::from_model(std::move(*body));
}

}  // namespace quarn::dml
