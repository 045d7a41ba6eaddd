#pragma once
// A laid-out diagram as ordinary shapes: one group holding a connector for
// each connector plan and a shape for each node plan, each with its own id
// and a style that carries the quick-style references and the colours the
// colour label gives it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "dml/color.hh"
#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "pml/style_labels.hh"
#include "smartart/layout_plans.hh"
#include "smartart/part_loading.hh"

namespace quarn::smartart {

using ShapeIdAllocator = pml::UsedShapeIds;

// The first id from the candidate on that is not in use, recorded as used.
[[nodiscard]] std::expected<uint32_t, std::string> next_free_shape_id(ShapeIdAllocator& allocator);

[[nodiscard]] std::expected<pml::ShapeElement, std::string> write_smartart_shapes(
    const dml::Transform2D& frame, uint32_t id, std::string_view name, ShapeIdAllocator& allocator,
    const SmartArtParts& parts);

// The shapes of an already laid-out diagram, grouped in the frame's place.
[[nodiscard]] std::expected<pml::ShapeElement, std::string> emit_smartart_layout(
    const SmartArtLayout& layout, const dml::Transform2D& frame, uint32_t id, std::string_view name,
    ShapeIdAllocator& allocator, std::span<const QuickStyleLabel> quick_style,
    std::span<const pml::StyleLabelColors> colors);

[[nodiscard]] std::expected<std::string, std::string> smartart_style_references(const QuickStyleLabel& style,
                                                                                const pml::StyleLabelColors& colors,
                                                                                uint64_t color_index);
[[nodiscard]] std::expected<dml::Color, std::string> line_color_at(std::span<const dml::Color> line_colors,
                                                                   uint64_t index);
[[nodiscard]] std::expected<std::string, std::string> encode_smartart_color(const dml::Color& color);

}  // namespace quarn::smartart
