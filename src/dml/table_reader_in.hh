// Reading a table on from the reader of the part or fragment it stands in.
#pragma once

#include "dml/table.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// The a:tbl whose start tag `start` `reader` has just returned, read through
// its end tag under `inherited`: the record and faults read_table gives over
// the element's bytes, provided those bytes hold no syntax fault (a caller
// that has not seen them tokenised whole reads them as bytes instead).
[[nodiscard]] xml::Result<TableModel> read_table_in(xml::Reader& reader, const xml::Event& start,
                                                    const NamespaceBindings& inherited);

}  // namespace quarn::dml
