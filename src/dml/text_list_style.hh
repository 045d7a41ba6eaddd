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

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_scope.hh"
#include "dml/text_source.hh"

namespace quarn::dml {

// Everything the writer reads; TextListStyle adds the source.
struct TextListStyleFields {
  std::optional<TextParagraphProperties> default_properties;          // a:defPPr
  std::array<std::optional<TextParagraphProperties>, 9> levels;       // a:lvl1pPr ..
  AttributePairs root_attributes;
  std::vector<std::string> root_tokens;
  // The declarations that root_tokens ends with, added at reading for what the
  // content uses from outside; dropped on writing where already in force.
  BindingList root_added_declarations;
  std::string root_name;
  BindingList root_bindings;
  std::vector<OpaqueToken> preserved;  // 0 before defPPr, N before level N, 10 after
  bool operator==(const TextListStyleFields&) const = default;

  [[nodiscard]] bool empty() const;
};

// The as-read model under "a:lstStyle" in its own bindings.
[[nodiscard]] TextResult<std::string> canonical_source_text(const TextListStyleFields& style);

struct TextListStyle : TextListStyleFields {
  // The element exactly as read: while the writer still makes of the model
  // what it made of the model as read, the source goes back.
  TextSource<TextListStyleFields> source;

  bool operator==(const TextListStyle&) const = default;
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
