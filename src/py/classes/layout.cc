// Value snapshots of text layout, autofit and fit reports.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kBoundingBoxClass =
    value_class("BoundingBox", nullptr, {}, Equality::kByValue);
constinit ClassDef kTextLineLayoutClass =
    value_class("TextLineLayout", nullptr, {}, Equality::kByValue);
constinit ClassDef kTextFrameLayoutClass =
    value_class("TextFrameLayout", nullptr, {}, Equality::kByValue);
constinit ClassDef kAutofitUpdateClass = value_class(
    "AutofitUpdate", "Historical snapshot, never a mutable native owner selector.", {},
    Equality::kByValue);
constinit ClassDef kAutofitRefreshResultClass =
    value_class("AutofitRefreshResult", nullptr, {}, Equality::kByValue);
constinit ClassDef kFitTrialClass = value_class(
    "FitTrial", "One shared solver trial. Dimensions and heights are in points.", {},
    Equality::kByValue);
constinit ClassDef kFitFrameReportClass = value_class(
    "FitFrameReport", "Read-only physical owner facts from the common native fit provider.", {},
    Equality::kByValue);
constinit ClassDef kFitReportClass = value_class("FitReport", nullptr, {}, Equality::kByValue);

PyResult<void> register_layout_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kBoundingBoxClass,          &kTextLineLayoutClass, &kTextFrameLayoutClass,
      &kAutofitUpdateClass,        &kAutofitRefreshResultClass, &kFitTrialClass,
      &kFitFrameReportClass,       &kFitReportClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
