// Shape properties (a:spPr, p:spPr, c:spPr): transform, geometry, fill, line
// and effect list typed; every other attribute and child kept verbatim.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/geometry.hh"
#include "dml/geometry_error.hh"
#include "dml/kept_bytes.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/shared_namespace_bindings.hh"
#include "dml/table_box.hh"
#include "dml/transform.hh"
#include "xml/writer.hh"

namespace quarn::dml {

struct ShapeProperties {
  std::optional<Transform2D> xfrm;
  // The large optional parts live on the heap: most shapes hold one or two
  // of them, and a shape record is kept for the document's life.
  OptionalBox<Geometry> geometry;  // one choice, never both kinds
  OptionalBox<Fill> fill;
  OptionalBox<LineProperties> line;
  OptionalBox<EffectList> effects;
  // Every attribute of the start tag (bwMode, namespace declarations, ...).
  AttributePairs attributes;
  // Untyped children; the position is the slot (table below) they follow:
  // 1 xfrm, 2 geometry, 3 fill, 4 ln, 5 effects, 6 scene3d, 7 sp3d, 8 extLst.
  OpaqueTokens opaque;
  // The bindings in scope at the element when it was read; shared with the
  // records read in the same bindings.
  SharedNamespaceBindings namespaces;
  // The bytes the model was read from; absent for a model built in code.
  // A view into the part when read from one, shared by the model's copies.
  KeptBytes source_xml;
  // What write_shape_properties gave as a:spPr right after reading; a later
  // write equal to it shows the model unchanged.
  std::string baseline_xml;
};

struct ShapePropertiesError {
  enum class Kind : std::uint8_t {
    kXml, kTransform, kGeometry, kFill, kLine, kEffect, kUnexpectedElement,
  };
  Kind kind = Kind::kXml;
  std::optional<OxmlError> xml;
  OptionalBox<TransformError> transform;
  OptionalBox<GeometryError> geometry;
  OptionalBox<FillError> fill;
  OptionalBox<LineError> line;
  OptionalBox<EffectError> effect;
  std::string element;  // UnexpectedElement

  ShapePropertiesError() = default;
  ShapePropertiesError(OxmlError e) : kind(Kind::kXml), xml(std::move(e)) {}  // NOLINT
  ShapePropertiesError(TransformError e)  // NOLINT
      : kind(Kind::kTransform), transform(std::move(e)) {}
  ShapePropertiesError(GeometryError e)  // NOLINT
      : kind(Kind::kGeometry), geometry(std::move(e)) {}
  ShapePropertiesError(FillError e) : kind(Kind::kFill), fill(std::move(e)) {}  // NOLINT
  ShapePropertiesError(LineError e) : kind(Kind::kLine), line(std::move(e)) {}  // NOLINT
  ShapePropertiesError(EffectError e) : kind(Kind::kEffect), effect(std::move(e)) {}  // NOLINT
};

[[nodiscard]] std::string fmt_shape_properties_error(const ShapePropertiesError& error);

template <class T>
using ShapePropertiesResult = std::expected<T, ShapePropertiesError>;

// `bytes` hold one shape-properties element; `parent` the bindings in scope
// at its parent (empty for a standalone fragment).
[[nodiscard]] ShapePropertiesResult<ShapeProperties> read_shape_properties(
    std::string_view bytes, const NamespaceBindings& parent);
// Types the child into `model` when its field is still empty; false when it
// is to be kept verbatim.
[[nodiscard]] ShapePropertiesResult<bool> read_shape_properties_child(
    ShapeProperties& model, std::string_view local, std::string_view bytes,
    const NamespaceBindings& bindings);
// `name` is a:spPr, p:spPr or c:spPr; typed children are written under a.
[[nodiscard]] ShapePropertiesResult<void> write_shape_properties(
    const ShapeProperties& model, std::string_view name, xml::Writer& writer);
// The same into a fresh buffer.
[[nodiscard]] ShapePropertiesResult<std::string> shape_properties_to_xml(
    const ShapeProperties& model, std::string_view name);
// The bytes to splice in for `model` as `name`: the source bytes exactly as
// read while the model is unchanged since reading (and read under the same
// name), else a fresh write.
[[nodiscard]] ShapePropertiesResult<std::string> shape_properties_bytes_for_write(
    const ShapeProperties& model, std::string_view name);
// 0 to 8: the rank of a child's group in schema order.
[[nodiscard]] std::uint32_t shape_properties_child_slot(std::string_view local);
[[nodiscard]] xml::Result<AttributePairs> collect_start_tag_attributes(const xml::StartTag& tag);
// Whether a preserved child is a DrawingML effectDag, prefixes resolved
// through `bindings` (those of the shape-properties element) where the child
// does not declare them itself.
[[nodiscard]] bool opaque_tokens_contain_effect_dag(std::span<const OpaqueToken> opaque,
                                                    const NamespaceBindings& bindings);
[[nodiscard]] bool opaque_tokens_contain_effect_dag(const ShapeProperties& model);
[[nodiscard]] inline bool opaque_tokens_equal(std::span<const OpaqueToken> a,
                                              std::span<const OpaqueToken> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace quarn::dml
