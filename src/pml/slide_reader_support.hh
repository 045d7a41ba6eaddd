#pragma once
// Reading steps the slide-type part readers share: the fixed-prefix check,
// kept attributes, verbatim children, boolean flags and the first element
// of a copied child. Every element reader works on the copied bytes of its
// element and the scope in force at it.

#include <optional>
#include <string>
#include <string_view>

#include "dml/text_scope.hh"
#include "pml/shape_reading.hh"  // kRelationshipsNs
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

// Fails with "xmlns:{} conflicts with the fixed writer namespace" when p, a
// or r is bound in `scope` to another namespace than the one every writer
// declares for it.
[[nodiscard]] Result<void> check_fixed_prefixes_bound(const NamespaceScope& scope);

// The tag's attributes in document order without the declarations of p, a
// and r, which the writers emit themselves.
[[nodiscard]] Result<AttributePairs> collect_opaque_attributes(const Tag& tag);

// The first start or empty-element tag, every event before it skipped;
// nullopt at the end of input.
[[nodiscard]] Result<std::optional<Event>> first_part_element(EventReader& reader);

// The whole element a Start or Empty event opens, as a slice of the input.
[[nodiscard]] Result<std::string_view> copy_element(EventReader& reader, const Event& event);

// With the reader after the start tag of an element named `local`: its
// content up to its end tag as tokens at position 0 (elements, text,
// comments, CDATA, processing instructions and document types as written).
[[nodiscard]] Result<xml::OpaqueTokens> read_element_children_verbatim(EventReader& reader,
                                                                       std::string_view local);

// The first attribute named exactly `name`: "1"/"true" true, "0"/"false"
// false, absent none; anything else "invalid boolean @{} value {}".
[[nodiscard]] Result<std::optional<bool>> read_bool_attribute(const AttributePairs& attributes,
                                                              std::string_view name);

// Removes every pair named exactly `name`.
void remove_attribute(AttributePairs& attributes, std::string_view name);

// The bindings of `scope` in the form the list-style reader takes.
[[nodiscard]] dml::BindingList binding_list(const NamespaceScope& scope);
// The bindings a written root puts in force: p, a and r, then the xmlns
// declarations among `root_attributes`.
[[nodiscard]] dml::BindingList written_root_bindings(const AttributePairs& root_attributes);

// "duplicate PresentationML {}".
[[nodiscard]] Error duplicate_error(std::string_view what);

}  // namespace quarn::pml
