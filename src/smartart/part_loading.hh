#pragma once
// The four parts behind each SmartArt frame of a page part: data model,
// layout definition, quick style and colours. Loading never fails as a whole;
// each part is its model or the message that says why it is not, so a broken
// part affects only the frames that use it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dml/color.hh"
#include "opc/package.hh"
#include "pml/diagram_data.hh"
#include "pml/layout_definition.hh"
#include "pml/shape_element.hh"
#include "pml/style_labels.hh"

namespace quarn::smartart {

// A frame's `dgm:relIds` with the drawing id its data part names.
struct DiagramRelIds {
  std::string dm, lo, qs, cs;
  std::string xml;
  pml::NamespaceBindings bindings;
  std::optional<std::string> drawing;
  bool operator==(const DiagramRelIds&) const = default;
};

struct SmartArtLayoutDefinition {
  std::string bytes;
  std::optional<std::string> unique_id;
  std::optional<std::string> title;
  std::vector<std::string> categories;
  pml::SmartArtLayoutFamily family;
  pml::LayoutProjection layout_projection;
  pml::RenderProjection render_projection;
};

struct StyleLabelRefs {
  std::optional<uint32_t> line_index;
  std::optional<uint32_t> fill_index;
  std::optional<uint32_t> effect_index;
  std::optional<std::string> font_index;
  std::optional<dml::Color> font_color;
};

struct QuickStyleLabel {
  std::string name;
  std::optional<StyleLabelRefs> style;
};

struct SmartArtQuickStyle {
  std::vector<QuickStyleLabel> labels;
  std::string bytes;
  std::optional<std::string> unique_id;
};

struct ColorLabelValues {
  std::string name;
  std::vector<std::string> fill, line, effect, text_fill;
  std::vector<std::string> all;  // the four joined in that order
};

struct SmartArtColors {
  std::vector<ColorLabelValues> labels;
  std::vector<pml::StyleLabelColors> typed_labels;
  std::string bytes;
  std::optional<std::string> unique_id;
};

// A loaded part, or why it is not.
template <class T>
using PartResult = std::expected<T, std::string>;

// A loaded part that may be shared, read-only, by every loading of the same
// bytes (the models of repeated parts are read once), or why it is not. Read
// like a PartResult.
template <class T>
class SharedPartResult {
 public:
  SharedPartResult() : v_(std::make_shared<const T>()) {}
  SharedPartResult(T model) : v_(std::make_shared<const T>(std::move(model))) {}  // NOLINT: implicit by design
  // A null model is taken as a default one: the result always holds a model
  // or an error.
  SharedPartResult(std::shared_ptr<const T> model)  // NOLINT: implicit by design
      : v_(model ? std::move(model) : std::make_shared<const T>()) {}
  SharedPartResult(std::unexpected<std::string> error) : v_(std::move(error)) {}  // NOLINT
  SharedPartResult(PartResult<T> result)  // NOLINT: implicit by design
      : v_(result ? PartResult<std::shared_ptr<const T>>(std::make_shared<const T>(std::move(*result)))
                  : PartResult<std::shared_ptr<const T>>(std::unexpected(std::move(result.error())))) {}

  [[nodiscard]] bool has_value() const { return v_.has_value(); }
  explicit operator bool() const { return v_.has_value(); }
  const T& operator*() const { return **v_; }
  const T* operator->() const { return v_->get(); }
  const T& value() const { return *v_.value(); }
  const std::string& error() const { return v_.error(); }

 private:
  PartResult<std::shared_ptr<const T>> v_;
};

struct SmartArtParts {
  DiagramRelIds rel_ids;
  SharedPartResult<pml::DiagramDataModel> data;
  SharedPartResult<SmartArtLayoutDefinition> layout;
  SharedPartResult<SmartArtQuickStyle> quick_style;
  SharedPartResult<SmartArtColors> colors;
  // The drawing the data part names, when it names one.
  std::optional<PartResult<pml::GroupShape>> drawing;
};

// Keyed by the frame's `r:dm` as written.
using SmartArtMap = std::unordered_map<std::string, SmartArtParts>;

// The diagram frames of a shape tree in document order, groups entered in
// place, alternate content entered when it holds parsed shapes; frames
// without a valid shape id are passed over.
[[nodiscard]] std::vector<const pml::GraphicFrameShape*> collect_diagram_frames(
    std::span<const pml::ShapeElement> shapes);

// Never fails: every frame gets its four results.
[[nodiscard]] SmartArtMap load_smartart_parts(const opc::OpcPackage& package,
                                              std::string_view part_name,
                                              std::span<const pml::ShapeElement> shapes);

// The part readers on their own (their errors are the XML layer's).
[[nodiscard]] pml::Result<SmartArtLayoutDefinition> read_smartart_layout(std::string_view bytes);
[[nodiscard]] pml::Result<SmartArtQuickStyle> read_smartart_quick_style(std::string_view bytes);
[[nodiscard]] pml::Result<SmartArtColors> read_smartart_colors(std::string_view bytes);

}  // namespace quarn::smartart
