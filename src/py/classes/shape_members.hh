// The members of Shape and of its small companions, defined by the files
// of the shape family and gathered into the class tables in shape.cc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "py/classes/shape_support.hh"
#include "py/convert.hh"

namespace quarn::py {

// Placement (shape_read_members.cc).
[[nodiscard]] PyResult<Ref> shape_left(HandleObject& self);
// Like the other three frame getters, this reads the shape's own transform only and gives None
// where the value is absent. Use shape_effective_geometry for an inherited frame.
[[nodiscard]] PyResult<Ref> shape_top(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_width(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_height(HandleObject& self);
// Degrees from 0 up to but not including 360, whatever turn the stored angle has; 0 without a
// transform.
[[nodiscard]] PyResult<double> shape_rotation(HandleObject& self);
// Both flip getters answer false for a shape without a transform, but raise ValueError for
// alternate content.
[[nodiscard]] PyResult<bool> shape_flip_h(HandleObject& self);
[[nodiscard]] PyResult<bool> shape_flip_v(HandleObject& self);
// A tuple of four lengths in the order x, y, width, height, or None.
[[nodiscard]] PyResult<Ref> shape_effective_geometry(HandleObject& self);

// Identity and text.
[[nodiscard]] PyResult<std::optional<uint32_t>> shape_id(HandleObject& self);
// Empty when the path reaches no shape, where shape_xml and shape_alt_text raise an index error
// instead.
[[nodiscard]] PyResult<std::optional<std::string>> shape_name(HandleObject& self);
[[nodiscard]] PyResult<ByteString> shape_xml(HandleObject& self);
// Has no successful result: a shape that resolves gets a NotImplementedError pointing to the
// supported calls.
[[nodiscard]] PyResult<Ref> shape_private_element(HandleObject& self);
[[nodiscard]] PyResult<std::optional<std::string>> shape_alt_text(HandleObject& self);
[[nodiscard]] PyResult<std::optional<std::string>> shape_alt_title(HandleObject& self);
[[nodiscard]] PyResult<bool> shape_decorative(HandleObject& self);
[[nodiscard]] PyResult<std::string> shape_text(HandleObject& self);
// Empty for a shape without a style, a case that the setter refuses.
[[nodiscard]] PyResult<std::optional<uint32_t>> shape_theme_effect_index(HandleObject& self);

// Connector end points.
[[nodiscard]] PyResult<Ref> shape_begin_x(HandleObject& self);
// The end point getters accept connectors only, and fail if either coordinate of the end is out of
// range.
[[nodiscard]] PyResult<Ref> shape_begin_y(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_end_x(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_end_y(HandleObject& self);

// Kind and content views.
[[nodiscard]] PyResult<Ref> shape_type(HandleObject& self);
// ValueError for a text box or a shape without preset geometry, but None for a picture without
// one.
[[nodiscard]] PyResult<Ref> shape_auto_shape_type(HandleObject& self);
// Answers false when the path reaches no shape, as shape_has_table does; shape_has_chart raises an
// index error there.
[[nodiscard]] PyResult<bool> shape_has_text_frame(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_text_frame(HandleObject& self);
[[nodiscard]] PyResult<bool> shape_has_chart(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_chart(HandleObject& self);
[[nodiscard]] PyResult<bool> shape_has_table(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_table(HandleObject& self);
[[nodiscard]] PyResult<bool> shape_is_placeholder(HandleObject& self);
// Views such as this one are made only after the shape's kind was checked; shape_shapes is the
// exception.
[[nodiscard]] PyResult<Ref> shape_placeholder_format(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_fill(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_line(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_shadow(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_shapes(HandleObject& self);
[[nodiscard]] PyResult<Ref> shape_adjustments(HandleObject& self);
// Pictures (picture_members.cc).
[[nodiscard]] PyResult<Ref> shape_image(HandleObject& self);
[[nodiscard]] PyResult<double> shape_crop_left(HandleObject& self);
[[nodiscard]] PyResult<double> shape_crop_top(HandleObject& self);
[[nodiscard]] PyResult<double> shape_crop_right(HandleObject& self);
[[nodiscard]] PyResult<double> shape_crop_bottom(HandleObject& self);
[[nodiscard]] PyResult<void> set_shape_crop_left(HandleObject& self, double value);
[[nodiscard]] PyResult<void> set_shape_crop_top(HandleObject& self, double value);
[[nodiscard]] PyResult<void> set_shape_crop_right(HandleObject& self, double value);
[[nodiscard]] PyResult<void> set_shape_crop_bottom(HandleObject& self, double value);
[[nodiscard]] PyResult<Ref> shape_insert_picture(HandleObject& self, Arg image_file);
[[nodiscard]] PyResult<void> shape_replace_image(HandleObject& self, Arg image_file);
// Click action (click_action.cc).
[[nodiscard]] PyResult<Ref> shape_click_action(HandleObject& self);

// An absent index reads as 0, and in the getter below an absent type reads as "obj".
[[nodiscard]] PyResult<uint32_t> placeholder_format_idx(HandleObject& self);
[[nodiscard]] PyResult<Ref> placeholder_format_type(HandleObject& self);

// Setters (shape_edit_members.cc).
[[nodiscard]] PyResult<void> set_shape_name(HandleObject& self, std::string value);
[[nodiscard]] PyResult<void> set_shape_alt_text(HandleObject& self, std::optional<std::string> value);
[[nodiscard]] PyResult<void> set_shape_alt_title(HandleObject& self, std::optional<std::string> value);
[[nodiscard]] PyResult<void> set_shape_decorative(HandleObject& self, bool value);
// Takes the unconverted Python object, so that a conversion error can name its argument. Each
// successful call publishes, even with equal text.
[[nodiscard]] PyResult<void> set_shape_text(HandleObject& self, Arg value);
[[nodiscard]] PyResult<void> set_shape_theme_effect_index(HandleObject& self, uint32_t value);
// ShapeCollection.add_chart (chart.cc).
[[nodiscard]] PyResult<Ref> shape_collection_add_chart(HandleObject& self, Arg chart_type, int64_t left,
                                                       int64_t top, int64_t width, int64_t height,
                                                       Arg chart_data);

// Placement setters (shape_placement_members.cc).
[[nodiscard]] PyResult<void> set_shape_left(HandleObject& self, int64_t value);
// A position setter changes one coordinate and takes the other from the effective frame, so an
// inherited x is kept when only the top is set.
[[nodiscard]] PyResult<void> set_shape_top(HandleObject& self, int64_t value);
[[nodiscard]] PyResult<void> set_shape_width(HandleObject& self, int64_t value);
[[nodiscard]] PyResult<void> set_shape_height(HandleObject& self, int64_t value);
// Refuses NaN and infinities with ValueError; other values are reduced to one turn, so 360 reads
// back as 0.
[[nodiscard]] PyResult<void> set_shape_rotation(HandleObject& self, double degrees);
[[nodiscard]] PyResult<void> set_shape_flip_h(HandleObject& self, bool value);
[[nodiscard]] PyResult<void> set_shape_flip_v(HandleObject& self, bool value);
// The end's other coordinate is read through its getter first, so a shape that is no connector
// already fails there.
[[nodiscard]] PyResult<void> set_shape_begin_x(HandleObject& self, int64_t value);
[[nodiscard]] PyResult<void> set_shape_begin_y(HandleObject& self, int64_t value);
[[nodiscard]] PyResult<void> set_shape_end_x(HandleObject& self, int64_t value);
[[nodiscard]] PyResult<void> set_shape_end_y(HandleObject& self, int64_t value);
// Accepts an sp that is not a text box, or a picture, and checks that before it looks at the
// value.
[[nodiscard]] PyResult<void> set_shape_auto_shape_type(HandleObject& self, Arg value);

}  // namespace quarn::py
