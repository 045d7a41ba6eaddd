// Text-property inheritance across namespace contexts.
//
// The receiving ("own") side keeps its properties and takes from the giving
// ("inherited") side what it lacks; the result must mean the same when read
// in the own side's namespace context. The merge works on XML text: both
// owner elements are cut into tokens (typed children by schema slot,
// everything else as it stands), merged by slot, and the merged text read
// back. What cannot be carried without changing its meaning is refused with
// a named error; nothing is approximated. Extension lists never end up with
// two a:ext of one uri: the own one wins.
//
//   auto merged = inherit_character_properties(own_rpr, inherited_rpr);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dml/text_error.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

struct PropertyToken {
  bool typed = false;     // a child filling a schema slot of the owner kind
  std::uint32_t slot = 0;  // meaningful when typed
  std::uint32_t position = 0;  // highest slot seen so far, this token's included
  std::string xml;
  bool operator==(const PropertyToken&) const = default;
};

struct PropertyOwner {
  TextElementScope scope;  // source_bindings: the owner's bindings
  std::string start_tag;   // name and attributes as written, without < and >
  std::uint32_t name_length = 0;
  std::vector<PropertyToken> tokens;
  bool operator==(const PropertyOwner&) const = default;
};

// One owner element (rPr, pPr, a list style, an extLst ...) in the bindings
// in effect where it stands.
[[nodiscard]] TextResult<PropertyOwner> inherit_text_property_tokens(std::string_view text,
                                                                     const BindingList& bindings);
// The own owner with what it lacks taken from the inherited one.
[[nodiscard]] TextResult<std::string> inherit_text_properties(std::string_view own_text,
                                                              const BindingList& own_bindings,
                                                              std::string_view inherited_text,
                                                              const BindingList& inherited_bindings);

// Each level N of the result folds, later winning: inherited default,
// inherited level N, own default, own level N.
[[nodiscard]] TextResult<TextListStyle> merge_inherited_list_style(const TextListStyle& own,
                                                                   const TextListStyle& inherited);
[[nodiscard]] TextResult<TextParagraphProperties> inherit_paragraph_properties(
    const TextParagraphProperties& own, const TextParagraphProperties& inherited);
[[nodiscard]] TextResult<TextCharacterProperties> inherit_character_properties(
    const TextCharacterProperties& own, const TextCharacterProperties& inherited);

}  // namespace quarn::dml
