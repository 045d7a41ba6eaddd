// Attribute lookups shared by the text-property readers.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// Every attribute not named (exactly, prefix included) in `modelled`, in
// document order, values decoded; namespace declarations included.
[[nodiscard]] TextResult<AttributePairs> read_element_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> modelled);
// The decoded value of the attribute named exactly `name`; absent or empty
// is MissingAttribute {local element name, name}.
[[nodiscard]] TextResult<std::string> required_attribute_value(const xml::StartTag& tag,
                                                               std::string_view name);
// The decoded value of the first attribute named exactly `name`, or none.
[[nodiscard]] TextResult<std::optional<std::string>> text_attribute_value(
    const xml::StartTag& tag, std::string_view name);
// "1"/"true" and "0"/"false"; anything else InvalidAttribute {element, name, value}.
[[nodiscard]] TextResult<std::optional<bool>> parse_boolean_attribute(const xml::StartTag& tag,
                                                                      std::string_view element,
                                                                      std::string_view name);
// Removes every pair named exactly `name`.
void remove_attribute_pairs(AttributePairs& pairs, std::string_view name);

}  // namespace quarn::dml
