// Shapes, charts, placeholders and their collections.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kPlaceholderFormatClass = handle_class(
    "PlaceholderFormat", "Read-only placeholder metadata bound to its current causal shape owner.");
constinit ClassDef kShapeClass = handle_class("Shape", nullptr);
constinit ClassDef kChartClass = handle_class("Chart", nullptr);
constinit ClassDef kChartSeriesClass = value_class("ChartSeries", nullptr);
constinit ClassDef kShapeClickActionClass = handle_class("ShapeClickAction", nullptr);
constinit ClassDef kShapeHyperlinkClass = handle_class("ShapeHyperlink", nullptr);
constinit ClassDef kShapeCollectionClass = handle_class("ShapeCollection", nullptr);
constinit ClassDef kPlaceholderCollectionClass = handle_class("PlaceholderCollection", nullptr);
constinit ClassDef kImageClass =
    value_class("Image", "A snapshot of the image that one picture shows.");
constinit ClassDef kAdjustmentCollectionClass = handle_class(
    "AdjustmentCollection",
    "The preset adjustments of one shape.\n\n"
    "Values are normalized so that 1.0 is the raw guide value 100000.");
constinit ClassDef kPyShapeIteratorClass = iterator_class("PyShapeIterator");

PyResult<void> register_shape_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kPlaceholderFormatClass, &kShapeClass,          &kChartClass,
      &kChartSeriesClass,       &kShapeClickActionClass, &kShapeHyperlinkClass,
      &kShapeCollectionClass,   &kPlaceholderCollectionClass, &kImageClass,
      &kAdjustmentCollectionClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
