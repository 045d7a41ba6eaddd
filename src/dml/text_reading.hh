// Small reading frames shared by the readers of captured text-property
// children: find the root element of a captured text, and check that an
// element holds nothing but blank text and comments.
#pragma once

#include <string_view>

#include "dml/text_error.hh"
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

}  // namespace quarn::dml
