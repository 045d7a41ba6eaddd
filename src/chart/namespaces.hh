// Which chart elements are ChartML, and the bindings their children see.
//
// The chart readers read fragments with a plain tokenizer and resolve
// prefixes themselves against binding lists: the (prefix, URI) pairs in force
// where an element stands, "" standing for the default namespace. A scope
// built here holds each prefix once; a later binding of a prefix replaces
// the URI in place and keeps the position where the prefix first appeared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/error.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"

namespace quarn::chart {

inline constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

using Bindings = std::vector<std::pair<std::string, std::string>>;

// c, a and r bound to ChartML, DrawingML main and relationships, in that order.
Bindings default_chart_namespaces();
// Replaces the URI of `prefix` in place, or appends the binding.
void bind_namespace_prefix(Bindings& bindings, std::string_view prefix, std::string_view uri);
// Binds each xmlns and xmlns:p declaration of the list, in order; other
// attributes are passed over.
void bind_declared_namespaces(Bindings& bindings, const xml::AttributePairs& declarations);

// The xmlns and xmlns:p declarations of one tag, in attribute order.
[[nodiscard]] Result<Bindings> collect_namespace_declarations(const xml::StartTag& tag);
// Whether the tag's prefix resolves to `uri`: its own declarations (last
// first), then `inherited` (last first); an unbound prefix is not in it.
[[nodiscard]] Result<bool> element_in_namespace(const xml::StartTag& tag, std::string_view uri,
                                                const Bindings& inherited);
// The local name of a ChartML element (a view into the tag), nullopt for any
// other element.
[[nodiscard]] Result<std::optional<std::string_view>> chart_local_name(const xml::StartTag& tag,
                                                                       const Bindings& inherited);
// Default scope, then `inherited`, then the tag's own declarations.
[[nodiscard]] Result<Bindings> extend_namespace_scope(const Bindings& inherited,
                                                      const xml::StartTag& tag);
// `inherited`, then the tag's own declarations; no default scope.
[[nodiscard]] Result<Bindings> child_namespace_bindings(const Bindings& inherited,
                                                        const xml::StartTag& tag);
// A declaration of xmlns:{letter} on the tag itself must name `uri`.
[[nodiscard]] Result<void> check_standard_prefix_declaration(const xml::StartTag& tag,
                                                             std::string_view letter,
                                                             std::string_view uri);
// A ChartML element's declaration of its own prefix must be ChartML, and so
// must its xmlns:c. Returns the prefix.
[[nodiscard]] Result<std::string> check_chart_element_declarations(const xml::StartTag& tag);
// `letter` must be bound to `uri` in `scope`.
[[nodiscard]] Result<void> require_prefix_binding(const Bindings& scope, std::string_view letter,
                                                  std::string_view uri, const xml::StartTag& tag);
[[nodiscard]] Result<void> check_chart_space_namespaces(const xml::StartTag& root);
// Every binding of the scope but a, c and r, as xmlns declarations.
[[nodiscard]] Result<xml::AttributePairs> collect_extra_chart_namespaces(const Bindings& scope);
// The bindings with every prefix checked to be UTF-8.
[[nodiscard]] Result<Bindings> binding_texts(const Bindings& bindings);

// The local name of the first element of a fragment when it is ChartML;
// nullopt for another namespace or a fragment without elements.
[[nodiscard]] Result<std::optional<std::string>> parse_chart_fragment(std::string_view fragment,
                                                                      const Bindings& bindings);

// Every character must be one XML 1.0 can carry.
[[nodiscard]] Result<void> check_chart_xml_text(std::string_view text, std::string_view subject);
[[nodiscard]] Result<void> check_number_format_code(std::string_view code);

// Positions and count of a cache's points: the cached indices and count when
// both are there and agree with `n`, else 0..n-1 and n.
struct PointIndexList {
  std::vector<uint32_t> positions;
  uint32_t count = 0;
};
[[nodiscard]] Result<PointIndexList> point_index_list(const std::vector<uint32_t>& indices,
                                                      std::optional<uint32_t> point_count,
                                                      uint64_t n);

}  // namespace quarn::chart
