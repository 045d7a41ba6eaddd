// List styles: a:lstStyle of a text body, the presentation's
// p:defaultTextStyle, a master's p:titleStyle, p:bodyStyle and p:otherStyle
// and a notes master's p:notesStyle. One model for all six containers; what
// it does not type is kept and written back in place.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/kept_bytes.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"
#include "dml/text_error.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

struct TextListStyle {
  // Levels on the heap: most list styles hold few or none (an empty
  // a:lstStyle is in nearly every text body), and a present level is large.
  OptionalBox<TextParagraphProperties> default_properties;   // a:defPPr
  std::array<OptionalBox<TextParagraphProperties>, 9> levels;  // a:lvl1pPr ..
  AttributePairs root_attributes;
  std::vector<std::string> root_tokens;
  // The declarations that root_tokens ends with, added at reading for what the
  // content uses from outside; dropped on writing where already in force.
  BindingList root_added_declarations;
  std::string root_name;
  SharedBindings root_bindings;
  std::vector<OpaqueToken> preserved;  // 0 before defPPr, N before level N, 10 after
  // The element exactly as read and the scope it was read in: while the
  // writer makes the same of the model as of the source read again there,
  // the source goes back.
  KeptBytes source_xml;  // a view into the part when read from one
  TextElementScope read_scope;
  bool operator==(const TextListStyle&) const = default;

  [[nodiscard]] bool empty() const;
};

[[nodiscard]] TextResult<TextListStyle> read_list_style(std::string_view xml,
                                                        const TextElementScope& scope);
[[nodiscard]] TextResult<TextListStyle> read_list_style_from_source(std::string_view xml,
                                                                    const BindingList& bindings);
// `container` is the qualified name to write ("a:lstStyle", "p:titleStyle"
// ...); `scope` holds the bindings in force where the container lands.
[[nodiscard]] TextResult<void> write_list_style(const TextListStyle& style, std::string& out,
                                                std::string_view container,
                                                const BindingList& scope);

}  // namespace quarn::dml
