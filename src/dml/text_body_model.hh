// The typed, lossless model of one DrawingML text body: body properties,
// list style, paragraphs, runs, line breaks, fields and run text. Everything
// not modelled is kept verbatim with the slot position where it stood.
//
// Positions of preserved children: the index of the typed slot before which
// a writer puts the token back. Body: 0 bodyPr, 1 lstStyle, 2 + k paragraph
// k. Paragraph: 0 pPr, 1 + k run element k, n + 1 endParaRPr (n run
// elements), n + 2 after it. Run: 0 rPr, 1 t. Field: 0 rPr, 1 pPr, 2 t.
// Line break: 0 rPr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/table_box.hh"
#include "dml/text_list_style.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct BodyInsetEmu {
  std::int32_t value = 0;
  bool operator==(const BodyInsetEmu&) const = default;
};
struct BodyInsetMeasure {
  std::string text;  // a universal measure as written, e.g. "0.25in"
  bool operator==(const BodyInsetMeasure&) const = default;
};
using BodyInset = std::variant<BodyInsetEmu, BodyInsetMeasure>;

enum class TextAnchor : std::uint8_t { kTop, kCenter, kBottom, kJustified, kDistributed };
enum class TextWrap : std::uint8_t { kNone, kSquare };
enum class TextVertical : std::uint8_t {
  kHorizontal, kVertical, kVertical270, kWordArtVertical, kEastAsianVertical,
  kMongolianVertical, kWordArtVerticalRtl,
};

struct NoAutofit {
  bool operator==(const NoAutofit&) const = default;
};
struct NormalAutofit {
  std::optional<std::string> font_scale;
  std::optional<std::string> line_spacing_reduction;
  bool operator==(const NormalAutofit&) const = default;
};
struct ShapeAutofit {
  bool operator==(const ShapeAutofit&) const = default;
};
using TextAutofit = std::variant<NoAutofit, NormalAutofit, ShapeAutofit>;

struct TextBodyProperties {
  // Boxed: few text bodies set their own insets, and every shape's body
  // holds the four.
  OptionalBox<BodyInset> left_inset;
  OptionalBox<BodyInset> top_inset;
  OptionalBox<BodyInset> right_inset;
  OptionalBox<BodyInset> bottom_inset;
  std::optional<TextAnchor> anchor;
  std::optional<TextWrap> wrap;
  std::optional<TextVertical> vertical;
  std::optional<bool> space_first_last_paragraph;
  std::optional<TextAutofit> autofit;
  TextPairs preserved_attributes;
  std::vector<OpaqueToken> preserved_children;  // positions 0..5 around the autofit
  std::optional<std::string> autofit_source;
  bool operator==(const TextBodyProperties&) const = default;
};

// a:bodyPr as read, written back while the model reads the same from it.
struct BodyPropertiesSource {
  std::string source_xml;
  SharedBindings bindings;
  bool operator==(const BodyPropertiesSource&) const = default;
};

struct RunText {
  std::string text;
  TextPairs preserved_attributes;  // all but xml:space, decoded
  TextPairs raw_attributes;        // every attribute as written
  std::string source_text;
  SharedBindings bindings;
  std::string element_name;
  std::optional<std::string> source_xml;
  bool preserve_space = false;
  bool source_preserve_space = false;
  bool operator==(const RunText&) const = default;
};

struct TextRun {
  OptionalBox<TextCharacterProperties> properties;
  RunText text;
  std::vector<OpaqueToken> preserved_children;
  std::vector<std::string> attribute_texts;
  std::string element_name;
  bool operator==(const TextRun&) const = default;
};

struct TextLineBreak {
  OptionalBox<TextCharacterProperties> properties;
  std::vector<OpaqueToken> preserved_children;
  std::vector<std::string> attribute_texts;
  std::string element_name;
  bool operator==(const TextLineBreak&) const = default;
};

struct TextField {
  std::string id;  // a braced GUID
  std::optional<std::string> field_type;
  OptionalBox<TextCharacterProperties> properties;
  OptionalBox<TextParagraphProperties> paragraph_properties;
  std::optional<RunText> text;
  std::vector<OpaqueToken> preserved_children;
  std::vector<std::string> attribute_texts;
  std::string element_name;
  bool operator==(const TextField&) const = default;
};

// A field is held in an allocation of its own; copying a run element copies
// the field, so no two elements ever share one.
class BoxedField {
 public:
  explicit BoxedField(TextField f) : p_(std::make_unique<TextField>(std::move(f))) {}
  BoxedField(const BoxedField& o) : p_(std::make_unique<TextField>(*o.p_)) {}
  BoxedField(BoxedField&&) noexcept = default;
  BoxedField& operator=(const BoxedField& o) {
    p_ = std::make_unique<TextField>(*o.p_);
    return *this;
  }
  BoxedField& operator=(BoxedField&&) noexcept = default;
  TextField& operator*() { return *p_; }
  const TextField& operator*() const { return *p_; }
  TextField* operator->() { return p_.get(); }
  const TextField* operator->() const { return p_.get(); }
  bool operator==(const BoxedField& o) const { return *p_ == *o.p_; }

 private:
  std::unique_ptr<TextField> p_;
};

using TextRunElement = std::variant<TextRun, TextLineBreak, BoxedField>;

struct TextParagraph {
  OptionalBox<TextParagraphProperties> properties;
  std::vector<TextRunElement> run_elements;
  OptionalBox<TextCharacterProperties> end_paragraph_properties;
  std::vector<OpaqueToken> preserved_children;
  std::vector<std::string> attribute_texts;
  std::string element_name;
  bool operator==(const TextParagraph&) const = default;
};

struct TextBody {
  TextBodyProperties body_properties;
  SharedBox<TextListStyle> list_style;  // one value for equal styles read
  std::vector<TextParagraph> paragraphs;
  std::vector<OpaqueToken> preserved_children;
  std::vector<std::string> attribute_texts;
  std::string element_name;
  std::optional<BodyPropertiesSource> body_properties_source;
  bool operator==(const TextBody&) const = default;
};

// A regular run without run properties; every character XML 1.0 cannot
// carry becomes "_xHHHH_".
[[nodiscard]] TextRunElement new_text_run(std::string_view text);
// Appends a regular run; preserved children after a:endParaRPr move with it.
TextRun& append_text_run(TextParagraph& paragraph, std::string_view text);

}  // namespace quarn::dml
