#pragma once
// Style labels of a SmartArt quick-style or colours part: each label is kept
// as its own text with the bindings in scope where it stood, so one label
// can be read again alone; then its font colour and colour lists.
//
//   auto root = check_diagram_namespace(part, "colorsDef");
//   auto labels = read_quick_style(root->children, root->scope);
//   auto colors = read_colors_definition(std::move(*labels));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/color.hh"
#include "pml/diagram_data.hh"

namespace quarn::pml {

struct StyleLabelEntry {
  std::string name;  // empty when the label has no unprefixed `name`
  std::string raw;   // the label element as written
  NamespaceBindings namespaces;  // in scope at the label, its own included
  // Where `raw` stood in the part it was read from. Only looked at while an
  // index of that part is active (see diagram_index.hh), and only when it
  // still holds `raw`; then the label is re-read from the part's index.
  std::string_view source;
};

// The text to re-read a label from: its place in the part being read when
// that is still there, else its own copy.
[[nodiscard]] std::string_view style_label_text(const StyleLabelEntry& entry);

struct StyleLabelColors {
  std::string name;
  std::vector<dml::Color> fill_colors;
  std::vector<dml::Color> line_colors;
  std::vector<dml::Color> effect_colors;
  std::vector<dml::Color> text_fill_colors;
};

// The list names, in the order they are always read.
inline constexpr std::string_view kColorListNames[4] = {"fillClrLst", "linClrLst",
                                                        "effectClrLst", "txFillClrLst"};

// The `dgm:styleLbl` children of a styleDef or colorsDef root, in order.
[[nodiscard]] Result<std::vector<StyleLabelEntry>> read_quick_style(
    const std::vector<std::string_view>& children, const NamespaceScope& scope);
// The colour of the first `a:fontRef` among a label's `dgm:style` children.
[[nodiscard]] Result<std::optional<dml::Color>> read_style_label_refs(
    const std::vector<std::string_view>& children, const NamespaceScope& scope);
// The same, sharing the children's first tags with other walks over them.
[[nodiscard]] Result<std::optional<dml::Color>> read_style_label_refs(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, DiagramChildTags& seen);
// One of srgbClr, schemeClr, sysClr, prstClr (DrawingML) with its transforms
// only; any other node gives no colour.
[[nodiscard]] Result<std::optional<dml::Color>> read_style_color(std::string_view raw,
                                                                 const NamespaceScope& scope);
[[nodiscard]] bool is_color_transform_name(std::string_view local);
// A style-matrix index: optional "+", digits only, at most 2^32 - 1.
[[nodiscard]] std::optional<std::uint32_t> parse_style_index(std::string text);

// One colour list of a label, as colours and as the bare `val` texts.
[[nodiscard]] Result<std::vector<dml::Color>> read_color_list(std::string_view raw,
                                                              const NamespaceBindings& namespaces,
                                                              std::string_view list);
[[nodiscard]] Result<std::vector<std::string>> read_color_list_values(
    std::string_view raw, const NamespaceBindings& namespaces, std::string_view list);
// Both forms of a label's four lists from one reading of the label: the
// colours as read_color_list gives them, the values as
// read_color_list_values does. A colour error is the result (the values'
// own failures only empty their list); for a colours part whose colours all
// read, the values equal those of read_color_list_values.
struct ColorLabelForms {
  std::vector<std::string> values[4];
  std::vector<dml::Color> colors[4];
};
[[nodiscard]] Result<ColorLabelForms> read_color_label_forms(const StyleLabelEntry& entry);

[[nodiscard]] Result<std::vector<StyleLabelColors>> read_colors_definition(
    std::vector<StyleLabelEntry> entries);

}  // namespace quarn::pml
