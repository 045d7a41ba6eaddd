#pragma once
// A shape's name, alternative text, title and decorative flag, read and
// rewritten inside its raw p:cNvPr without touching anything else there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// One element cut into its start tag, its child items (each child element
// whole, every other node on its own) and its closing tag; joining the
// three gives an element again. An empty-element tag gives "<name ...>"
// and "</name>".
struct RawElementPieces {
  std::string start;
  std::vector<std::string> items;
  std::string end;
};
[[nodiscard]] Result<RawElementPieces> split_raw_element(std::string_view xml);
[[nodiscard]] std::string join_raw_element(const RawElementPieces& pieces);

// The scope inside the element that `xml` starts with.
[[nodiscard]] Result<NamespaceScope> fragment_root_scope(std::string_view xml,
                                                         const NamespaceScope& parent);
// Whether the first tag of `xml` is `local` in `uri`.
[[nodiscard]] Result<bool> root_element_is(std::string_view xml, const NamespaceScope& parent,
                                           std::string_view uri, std::string_view local);

// True when a decorative extension in p:cNvPr has val "1" or "true". Never
// fails: anything unreadable reads as not decorative.
[[nodiscard]] bool read_decorative_flag(std::string_view cnvpr, const NamespaceScope& scope);
// Turns the flag on (adding the extension where missing) or off (val "0";
// nothing is added). On failure `cnvpr` is unchanged.
[[nodiscard]] Result<void> set_decorative_flag(std::string& cnvpr, bool decorative,
                                               const NamespaceScope& scope);

// Writes `name` as the `name` attribute of the first tag of `cnvpr`, every
// other byte kept. On failure `cnvpr` is unchanged.
[[nodiscard]] Result<void> rewrite_cnvpr_name(std::string& cnvpr, std::string_view name);
// `descr` or `title` on a connector's p:cNvPr attributes; none removes it.
[[nodiscard]] Result<void> set_cnvpr_text_attribute(ShapeAttributes& attributes,
                                                    std::string_view name,
                                                    std::optional<std::string_view> text);

// The scope a shape's p:cNvPr bytes are read in: canonical a and p, then
// the declarations on the shape element, then on its non-visual element.
[[nodiscard]] NamespaceScope cnvpr_scope(const ShapeAttributes& shape_attributes,
                                         const ShapeAttributes& non_visual_attributes);

}  // namespace quarn::pml
