// Fill, line, colour and shadow views.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kFillFormatClass = handle_class(
    "FillFormat", "A live view of one shape fill, line fill, or slide background fill.");
constinit ClassDef kGradientStopsClass = handle_class("GradientStops", nullptr);
constinit ClassDef kGradientStopClass = handle_class("GradientStop", nullptr);
constinit ClassDef kLineFormatClass = handle_class(
    "LineFormat",
    "A live view of the outline of one shape, picture, or connector, or of one\n"
    "table cell border.");
constinit ClassDef kLineEndFormatClass = handle_class(
    "LineEndFormat",
    "A live view of one end of a line, its `a:headEnd` or `a:tailEnd`.\n\n"
    "Each property is `None` when its attribute is absent, and assigning `None`\n"
    "removes the attribute. An end left with no attribute is removed; an `a:ln`\n"
    "left empty is kept.");
constinit ClassDef kColorFormatClass = handle_class(
    "ColorFormat", "A live view of the foreground colour of one fill, or of a shadow colour.");
constinit ClassDef kShadowFormatClass = handle_class(
    "ShadowFormat",
    "A live view of the shadow of one shape, picture, connector, or group.\n\n"
    "`inherit` tells whether the shape has no `a:effectLst` of its own and so\n"
    "takes its theme effect. The other properties read and write the shape's own\n"
    "`a:outerShdw`: they read `None` when the shape has none, and read an\n"
    "attribute that the element omits as its schema default. Setting one on a\n"
    "shape without an outer shadow first adds the Offset Diagonal Bottom Right\n"
    "preset shadow: black at 40% opacity, 4 pt blur, 3 pt away at 45 degrees.");

PyResult<void> register_dml_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kFillFormatClass,    &kGradientStopsClass, &kGradientStopClass, &kLineFormatClass,
      &kLineEndFormatClass, &kColorFormatClass,   &kShadowFormatClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
