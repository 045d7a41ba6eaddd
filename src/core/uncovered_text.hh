// Characters a page draws as missing glyphs because no face of the render,
// the system's fonts included, covers them: each page names them, so text
// never turns into empty boxes without a line saying so.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "scene/display_list.hh"
#include "text/character_set.hh"

namespace quarn::core {

// Code points a page's line lists by name; the rest are counted.
inline constexpr size_t kUncoveredCharactersNamed = 8;

// Adds "{page}: no font covers U+6587, U+7C21 and 2 more" for each page
// that draws characters as missing glyphs: each such character once, in
// the order the page draws them, at most kUncoveredCharactersNamed of them
// by name. Those of `unsearched`, the characters the font search stopped
// before at one of its bounds, are not said to have no face: a line of
// their own says "{page}: font search stopped at its limit before U+D55C".
// `page_label` names page i of the document ("slide 3").
void append_uncovered_text_diagnostics(scene::RenderDocument& document, const text::CharacterSet& unsearched,
                                       const std::function<std::string(size_t)>& page_label);

}  // namespace quarn::core
