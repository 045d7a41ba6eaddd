// Single elements and start tags kept as text, and attribute services the
// validating readers share.
//
//   std::string cnvpr = "<p:cNvPr id=\"2\" name=\"A\"/>";
//   auto ok = set_raw_tag_attribute(cnvpr, "descr", "line 1\nline 2");
//   auto v = root_attribute_value(cnvpr, "descr");   // "line 1\nline 2"
//
// Raw start-tag text begins with the "<" of a start or empty-element tag;
// whatever follows the tag (children, end tag) is carried through unchanged.
// Values are written with the writer's attribute escaping, so TAB, LF and CR
// survive a later read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/attributes.hh"
#include "xml/error.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::xml {

inline constexpr std::string_view kDrawingMLNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kPresentationMLNamespace =
    "http://schemas.openxmlformats.org/presentationml/2006/main";

// One element kept for verbatim write-back.
struct RawElement {
  AttributePairs attributes;  // names as written, values decoded
  std::string content;        // raw XML between start and end tag
  bool empty = false;         // written as <name .../>; content not written
  bool operator==(const RawElement&) const = default;
};

// Sets (value given) or removes (nullopt) one attribute of the first tag of
// `text`, matched by qualified name as written. An existing attribute is
// replaced in place; a new one goes last; a removal takes the white space
// before the attribute with it. On failure `text` is unchanged.
[[nodiscard]] Result<void> set_raw_tag_attribute(std::string& text, std::string_view qname,
                                                 std::optional<std::string_view> value);

// Removes from the first tag of `text` each namespace declaration that
// `scope` (where the text is to land) already makes alike: a copy made to
// stand alone then says no more than it must where it lands. On failure
// `text` is unchanged.
[[nodiscard]] Result<void> drop_declarations_in_force(std::string& text, const NamespaceScope& scope);
// The same for the declarations `said(name, value)` holds to say nothing
// where the text lands.
[[nodiscard]] Result<void> drop_declarations_where(
    std::string& text, const std::function<bool(std::string_view name, std::string_view value)>& said);

// Writes the element under `qname`; cannot fail when writing to memory.
[[nodiscard]] Result<void> write_raw_element(Writer& out, const RawElement& element,
                                             std::string_view qname);
[[nodiscard]] Result<std::string> write_cnvpr_element(const RawElement& element);

// The decoded value of the attribute named exactly `qname` on the first tag
// of `xml`; nullopt when the first event is no tag, the attribute is absent,
// or something before it cannot be read.
std::optional<std::string> root_attribute_value(std::string_view xml, std::string_view qname);

// "a" and "p" bound canonically, then the xmlns declarations of `outer`,
// then of `inner`, a later binding replacing an earlier one.
NamespaceScope scope_with_canonical_prefixes(const AttributePairs& outer,
                                             const AttributePairs& inner);

std::string join_element_pieces(std::string_view head, const std::vector<std::string>& pieces,
                                std::string_view tail);

// The tag's attributes minus the declarations of `fixed_prefixes` (which the
// writer declares itself); an xmlns:r bound to anything but the relationships
// namespace is kept, and so is xmlns.
[[nodiscard]] Result<AttributePairs> collect_opaque_attributes(
    const StartTag& tag, const std::vector<std::string_view>& fixed_prefixes);

// The decoded value of the attribute whose local name (after the last colon)
// is `local` and whose prefix is bound to the relationships namespace;
// MissingElement "r:{local}" when there is none.
[[nodiscard]] Result<std::string> required_relationship_attribute(const StartTag& tag,
                                                                  const NamespaceScope& scope,
                                                                  std::string_view local);

// True when the tag's element is in no namespace or in another than `uri`.
bool element_namespace_differs(const NamespaceScope& scope, const StartTag& tag,
                               std::string_view uri);

// With the reader after a root element: only white space, comments and
// processing instructions may follow.
[[nodiscard]] Result<void> check_nothing_after_root(Reader& reader);

// With the reader just after `start`: the offset where the element's closing
// tag begins. The reader is left after that closing tag.
[[nodiscard]] Result<uint64_t> locate_closing_tag(Reader& reader, const StartTag& start);

// The first element named `qname` as written (`<qname …/>` or
// `<qname …>…</qname>`, not nesting another of its name) from `from` on in
// `text`, as [begin, end); nothing when there is none or it is not closed.
// For text kept as written that no reader is to parse again.
[[nodiscard]] std::optional<std::pair<size_t, size_t>> find_element_span(std::string_view text, std::string_view qname,
                                                                         size_t from = 0);

}  // namespace quarn::xml
