// A text body as the text pipeline reads it: the page scene's resolved
// paragraphs, whose runs carry complete styles in points, with the body's
// autofit, insets, wrap and anchors. The pipeline only reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dml/paint.hh"
#include "scene/text_body.hh"

namespace quarn::render {

using scene::RunStyle;

// Numbers compare equal when both are present and numerically equal, or
// both absent; NaN never equals.
bool same_style(const RunStyle& a, const RunStyle& b);

using scene::Bullet;
using scene::BulletSize;
using scene::FieldRunItem;
using scene::LineBreakItem;
using scene::SpacingValue;
using scene::StyledRun;
using scene::TextRunItem;

enum class Alignment : uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3, Distributed = 4 };

using scene::AutofitPolicy;
using scene::RichParagraph;
using scene::TextFrameInput;

}  // namespace quarn::render
