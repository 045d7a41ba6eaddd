// Shapes, charts, placeholders and their collections: the class tables of
// Shape and PlaceholderFormat and the registration of the family. The
// members live in the other shape_*.cc files (shape_members.hh).
#include "py/classes.hh"
#include "py/classes/shape_arrangement.hh"
#include "py/classes/element.hh"
#include "py/classes/shape_members.hh"

namespace quarn::py {
namespace {

// One table serves every kind of shape, so connector ends, crops, chart and table views and
// ungroup() are attributes of the same Python class whatever element a handle stands for; telling
// the kinds apart is left to the member functions. An entry with one function names a getter
// alone, one with two adds the setter: "shape_id" has no setter, while "name" has set_shape_name.
// Views such as "fill" or "text_frame" are also getter-only, so changes there go through the
// object they return.
constexpr Member kShapeMembers[] = {
    // Placement.
    prop<&shape_left, &set_shape_left>("left"),
    prop<&shape_top, &set_shape_top>("top"),
    prop<&shape_width, &set_shape_width>("width"),
    prop<&shape_height, &set_shape_height>("height"),
    prop<&shape_rotation, &set_shape_rotation>("rotation"),
    prop<&shape_flip_h, &set_shape_flip_h>("flip_h"),
    prop<&shape_flip_v, &set_shape_flip_v>("flip_v"),
    method<&shape_effective_geometry, "effective_geometry()">(
        "(left, top, width, height) as Length values: the shape's own frame or,\n"
        "for a placeholder without one, the frame it inherits. None when there\n"
        "is no extent."),
    // Identity, accessibility and text.
    prop<&shape_id>("shape_id"),
    prop<&shape_name, &set_shape_name>("name"),
    prop<&shape_xml>("xml", "The shape element alone, as bytes."),
    prop<&shape_private_element>("_element"),
    prop<&element_property<ElementOwnerKind::kShape, kShapeHandle>>(
        "element", "The shape's raw XML, read and replaced with checks."),
    prop<&shape_alt_text, &set_shape_alt_text>("alt_text"),
    prop<&shape_alt_title, &set_shape_alt_title>("alt_title"),
    prop<&shape_decorative, &set_shape_decorative>("decorative"),
    prop<&shape_text, &set_shape_text>("text"),
    prop<&shape_theme_effect_index, &set_shape_theme_effect_index>("theme_effect_index"),
    // Connector end points.
    prop<&shape_begin_x, &set_shape_begin_x>("begin_x"),
    prop<&shape_begin_y, &set_shape_begin_y>("begin_y"),
    prop<&shape_end_x, &set_shape_end_x>("end_x"),
    prop<&shape_end_y, &set_shape_end_y>("end_y"),
    method<&shape_begin_connect, "begin_connect(shape, site)">(
        "Glues the connector's begin point to connection site `site` of `shape`."),
    method<&shape_end_connect, "end_connect(shape, site)">(
        "Glues the connector's end point to connection site `site` of `shape`."),
    // Kind and content views.
    prop<&shape_type>("shape_type"),
    prop<&shape_auto_shape_type, &set_shape_auto_shape_type>("auto_shape_type"),
    prop<&shape_has_text_frame>("has_text_frame"),
    prop<&shape_text_frame>("text_frame"),
    prop<&shape_has_chart>("has_chart"),
    prop<&shape_chart>("chart"),
    prop<&shape_has_table>("has_table"),
    prop<&shape_table>("table"),
    prop<&shape_is_placeholder>("is_placeholder"),
    prop<&shape_placeholder_format>("placeholder_format"),
    prop<&shape_fill>("fill"),
    prop<&shape_line>("line"),
    prop<&shape_shadow>("shadow"),
    prop<&shape_shapes>("shapes"),
    prop<&shape_adjustments>("adjustments"),
    prop<&shape_click_action>("click_action"),
    // Pictures.
    prop<&shape_image>("image"),
    prop<&shape_crop_left, &set_shape_crop_left>("crop_left"),
    prop<&shape_crop_top, &set_shape_crop_top>("crop_top"),
    prop<&shape_crop_right, &set_shape_crop_right>("crop_right"),
    prop<&shape_crop_bottom, &set_shape_crop_bottom>("crop_bottom"),
    method<&shape_insert_picture, "insert_picture(image_file)">(
        "Fills this empty picture placeholder of a slide with the image, cropped\n"
        "to cover the placeholder's rectangle; returns the new picture."),
    method<&shape_replace_image, "replace_image(image_file)">(
        "Shows another image in this picture; position, size, crop and every\n"
        "other property stay."),
    method<&shape_ungroup, "ungroup()">(
        "Dissolves the group: its members take its place, each with its own\n"
        "transform, and are returned as Shapes."),
};

// Neither entry names a setter, which is what the read-only wording of the class text below rests
// on; adding one here would make that text untrue.
constexpr Member kPlaceholderFormatMembers[] = {
    prop<&placeholder_format_idx>("idx"),
    prop<&placeholder_format_type>("type"),
};

}  // namespace

// constinit makes the definition complete before any code runs, so registration does not depend on
// the order in which source files are initialised. It also means that handle_class and its
// arguments must stay usable in constant expressions. The object is not const: its address is
// handed out below as a pointer to a mutable ClassDef.
constinit ClassDef kPlaceholderFormatClass = handle_class(
    "PlaceholderFormat", "Read-only placeholder metadata bound to its current causal shape owner.",
    kPlaceholderFormatMembers);
// The null pointer stands where PlaceholderFormat passes its description, so this class is defined
// without one; the member texts in the table are unaffected.
constinit ClassDef kShapeClass = handle_class("Shape", nullptr, kShapeMembers);

// Registers ten classes in one call, though just two of them are defined here; the others are
// reached through the included headers. A class left out of the list is not added to the module by
// this function, so a new member of the family needs its entry here.
PyResult<void> register_shape_classes(PyObject* module) {
  // The array has static storage and holds addresses only, so it stays valid after the call
  // returns and costs nothing to build.
  static ClassDef* const kClasses[] = {
      &kPlaceholderFormatClass, &kShapeClass,          &kChartClass,
      &kChartSeriesClass,       &kShapeClickActionClass, &kShapeHyperlinkClass,
      &kShapeCollectionClass,   &kPlaceholderCollectionClass, &kImageClass,
      &kAdjustmentCollectionClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
