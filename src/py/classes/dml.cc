// Fill, line, colour and shadow views: the registration of the family,
// whose classes live in dml_*.cc.
#include "py/classes.hh"

namespace quarn::py {

PyResult<void> register_dml_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kFillFormatClass,    &kGradientStopsClass, &kGradientStopClass, &kLineFormatClass,
      &kLineEndFormatClass, &kColorFormatClass,   &kShadowFormatClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
