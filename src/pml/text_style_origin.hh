#pragma once
// Where a shape's inherited text styles begin, for every reader that
// resolves them (the drawn page and the semantic export alike), so that the
// two never disagree on the one rule: titles and bodies start from the
// master's title or body style, a slide's own text box from the
// presentation's default text style alone, and everything else from the
// default text style under the master's other style.

#include <cstdint>
#include <optional>

#include "dml/text_list_style.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

enum class MasterTextStyleChoice : std::uint8_t { kNone, kTitle, kBody, kOther };

struct TextStyleOrigin {
  // Whether the presentation's default text style lies under the rest.
  bool default_style = true;
  // Which of the master's text styles follows it.
  MasterTextStyleChoice master = MasterTextStyleChoice::kNone;
};

// `placeholder` is the kind of the shape's p:ph (none without one);
// `slide_text_box` marks a slide's own shape without p:ph; `master_styles`
// tells whether the master has text styles at all.
[[nodiscard]] inline TextStyleOrigin text_style_origin(std::optional<PlaceholderKind> placeholder,
                                                       bool slide_text_box, bool master_styles) {
  // The authoring program lays a slide's text boxes out in the default text
  // style alone: their stored autofit heights follow its size, not the
  // other style's.
  if (slide_text_box || !master_styles) return {true, MasterTextStyleChoice::kNone};
  if (placeholder) {
    // The default text style is not under titles and bodies, or a deck
    // whose default style is italic would set every body italic, though its
    // authors italicise single words of that text.
    switch (*placeholder) {
      case PlaceholderKind::Title:
      case PlaceholderKind::CenteredTitle: return {false, MasterTextStyleChoice::kTitle};
      case PlaceholderKind::Body:
      case PlaceholderKind::Subtitle:
      case PlaceholderKind::Object: return {false, MasterTextStyleChoice::kBody};
      default: break;
    }
  }
  return {true, MasterTextStyleChoice::kOther};
}

// The master's style `choice` names; nullptr for kNone.
[[nodiscard]] inline const dml::TextListStyle* master_text_style(const MasterTextStyleSet& styles,
                                                                 MasterTextStyleChoice choice) {
  switch (choice) {
    case MasterTextStyleChoice::kTitle: return &styles.title_style;
    case MasterTextStyleChoice::kBody: return &styles.body_style;
    case MasterTextStyleChoice::kOther: return &styles.other_style;
    case MasterTextStyleChoice::kNone: break;
  }
  return nullptr;
}

}  // namespace quarn::pml
