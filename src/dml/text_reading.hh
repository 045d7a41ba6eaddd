// Small reading frames shared by the readers of captured text-property
// children: find the root element of a captured text, and check that an
// element holds nothing but blank text and comments.
#pragma once

#include <string_view>

#include "dml/text_error.hh"
#include "dml/text_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// The first start or empty-element tag of `reader`; MissingElement carrying
// `missing` when the text has none.
[[nodiscard]] TextResult<xml::Event> read_root_element(xml::Reader& reader,
                                                       std::string_view missing);
// After the start tag of an element named `local`: only blank text (FF
// included) and comments may come before its end tag.
[[nodiscard]] TextResult<void> expect_element_end(xml::Reader& reader, std::string_view local);
[[nodiscard]] bool is_blank_with_form_feed(std::string_view text);
// Whether a captured child's own prefix is bound to DrawingML main by the
// bindings really in force in the document (with the child's declarations):
// only then is its text worth keeping as a snapshot to write back.
[[nodiscard]] bool is_bound_drawingml_child(std::string_view child_xml,
                                            const BindingList& source_bindings);
// Whether a preserved child's element local name (after "<" and any prefix)
// equals `local`; text tokens never match.
[[nodiscard]] bool token_local_name_is(std::string_view token_xml, std::string_view local);

}  // namespace quarn::dml
