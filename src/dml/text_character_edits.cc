/*
 * Recolours a character property record: the fill is changed in place and cannot be refused, while
 * the highlight is tried on a copy first.
 */
#include "dml/text_character_edits.hh"

#include <algorithm>

#include "dml/effect.hh"

namespace quarn::dml {

void set_character_fill_color(TextCharacterProperties& props, const std::optional<Color>& color) {
  if (!color) {
    props.fill.reset();
    return;
  }
  if (props.fill) {
    if (auto* solid = std::get_if<SolidFill>(&*props.fill)) {
      std::erase_if(solid->opaque, [](const OpaqueToken& t) { return is_color_element_tag(t.xml); });
      solid->color = *color;
      return;
    }
  }
  props.fill = Fill{SolidFill{*color, {}}};
}

TextResult<void> set_character_highlight(TextCharacterProperties& props,
                                         const std::optional<Color>& color) {
  TextCharacterProperties copy = props;
  copy.highlight = color;
  // The declarations come from the copy's own attributes and scope, the context its highlight is
  // written in.
  const DeclarationList declarations = highlight_declarations(copy.attributes, copy.scope_bindings);
  std::string scratch;
  // The scratch text is discarded; the call matters for the writer's verdict alone.
  if (auto written = write_highlight(copy.highlight, copy.highlight_source ? &*copy.highlight_source : nullptr, declarations, scratch);
      !written) {
    return written;
  }
  props = std::move(copy);
  return {};
}

}  // namespace quarn::dml
