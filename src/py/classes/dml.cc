// Fill, line, colour and shadow views: the registration of the family,
// whose classes live in dml_*.cc.
#include "py/classes.hh"

namespace quarn::py {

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
PyResult<void> register_dml_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kFillFormatClass,    &kGradientStopsClass, &kGradientStopClass, &kLineFormatClass,
      &kLineEndFormatClass, &kColorFormatClass,   &kShadowFormatClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
