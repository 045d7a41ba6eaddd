// Hyperlinks of run properties: a:hlinkClick and a:hlinkMouseOver.
//
// A hyperlink read from a part is written back from its source text with only
// the attributes whose modelled value changed rewritten in place; one made in
// memory is written from its fields with a declaration of the relationships
// prefix it uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "dml/text_scope.hh"
#include "xml/writer.hh"

namespace quarn::dml {

using NamedValues = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct TextHyperlink {
  std::optional<std::string> relationship_id;
  std::optional<std::string> invalid_url;
  std::optional<std::string> action;
  std::optional<std::string> tgt_frame;
  std::optional<std::string> tooltip;
  std::optional<bool> history;
  std::optional<bool> highlight_click;
  std::optional<bool> end_snd;
  AttributePairs attributes;          // every other attribute, in order
  std::vector<OpaqueToken> children;  // slot 0, 1 (after snd) or 2 (after extLst)
  // Set by the reader only.
  BindingList source_bindings;
  NamedValues read_attribute_values;
  std::optional<std::string> text_source;
  std::optional<std::string> relationship_id_name;  // e.g. "r:id"
  bool operator==(const TextHyperlink&) const = default;
};

// `local` is "hlinkClick" or "hlinkMouseOver"; `scope` that of the enclosing
// run properties.
[[nodiscard]] TextResult<TextHyperlink> read_hyperlink(std::string_view xml,
                                                       std::string_view local,
                                                       const TextElementScope& scope);
[[nodiscard]] TextResult<TextHyperlink> read_hyperlink_attributes(const xml::StartTag& tag,
                                                                  const TextElementScope& scope);
// The eight modelled pairs: id, invalidUrl, action, tgtFrame, tooltip,
// history, highlightClick, endSnd.
[[nodiscard]] NamedValues hyperlink_attribute_pairs(const TextHyperlink& link);
// `in_force`: the bindings where the element lands; declarations already in
// force there are not repeated.
[[nodiscard]] TextResult<void> write_hyperlink(const TextHyperlink& link, xml::Writer& w,
                                               std::string_view qname,
                                               const BindingList* in_force = nullptr);

[[nodiscard]] std::optional<NamespaceBinding> find_relationships_binding(const BindingList& list);
[[nodiscard]] std::string relationships_prefix_of(std::optional<std::string_view> bound,
                                                  const BindingList& list);
[[nodiscard]] bool is_relationships_binding(const BindingList& list, std::string_view prefix);

}  // namespace quarn::dml
