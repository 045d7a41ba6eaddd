// The five text properties the semantic export keeps (bold, italic,
// underline, strike, baseline) and each paragraph's effective bullet and
// direction, resolved per list level through the usual inheritance: default text
// style, master text style, master and layout placeholder list styles, the
// shape's own list style.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/text_body_model.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

struct ExportRunStyle {
  std::optional<dml::TextBullet> bullet;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int8_t baseline = 0;  // 1 superscript, -1 subscript
  bool rtl = false;      // the paragraph reads right to left
};

using ExportLevelStyles = std::array<ExportRunStyle, 9>;

// What of a shape the resolution looks at: its placeholder and its text body.
struct ExportShapeStyleSource {
  const pml::PlaceholderRef* placeholder = nullptr;
  const dml::TextBody* text_body = nullptr;
};

// Html "slide {n}/inheritance" / "slide layout is missing" for a slide
// without a layout; a master that failed to load gives its kept text.
[[nodiscard]] Result<ExportLevelStyles> resolve_export_level_styles(
    const Presentation& p, uint64_t slide, std::optional<ExportShapeStyleSource> shape);

void resolve_export_run_style(ExportLevelStyles& styles, const dml::TextListStyle& list_style);
void apply_run_style_flags(ExportRunStyle& style, const dml::TextCharacterProperties& properties);
// A paragraph's own a:pPr laid over a level's style.
void apply_paragraph_style(ExportRunStyle& style, const dml::TextParagraphProperties& properties);
// A paragraph's level style with its own properties laid over it; a level
// past the nine takes the last one's.
[[nodiscard]] ExportRunStyle paragraph_style(const dml::TextParagraph& paragraph, const ExportLevelStyles& styles);

}  // namespace quarn::core
