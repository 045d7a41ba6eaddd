// Value snapshots of text layout, autofit and fit reports. Every sequence
// attribute builds new objects on each read, so two reads are equal but
// not identical.
#include "py/classes/layout.hh"

#include "py/classes.hh"
#include "py/classes/presentation_support.hh"

namespace quarn::py {

extern ClassDef kBoundingBoxClass, kTextLineLayoutClass, kTextFrameLayoutClass;

namespace {

using core::LayoutBox;
using core::TextFrameLayout;
using core::TextLineLayout;

template <class T>
PyResult<Ref> instances_tuple(ClassDef& def, const std::vector<T>& values) {
  std::vector<Ref> items;
  items.reserve(values.size());
  for (const T& value : values) {
    auto item = make_instance(def, T(value));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

double box_x(Object<LayoutBox>& self) { return self.value.x; }
double box_y(Object<LayoutBox>& self) { return self.value.y; }
double box_width(Object<LayoutBox>& self) { return self.value.width; }
double box_height(Object<LayoutBox>& self) { return self.value.height; }

uint64_t line_paragraph_index(Object<TextLineLayout>& self) { return self.value.paragraph_index; }
std::string line_text(Object<TextLineLayout>& self) { return self.value.text; }
PyResult<Ref> line_bounds(Object<TextLineLayout>& self) {
  return make_instance(kBoundingBoxClass, LayoutBox(self.value.bounds));
}
double line_baseline(Object<TextLineLayout>& self) { return self.value.baseline; }
double line_font_size(Object<TextLineLayout>& self) { return self.value.font_size; }

uint64_t frame_slide_index(Object<TextFrameLayout>& self) { return self.value.slide_index; }
std::optional<uint32_t> frame_shape_id(Object<TextFrameLayout>& self) { return self.value.shape_id; }
std::optional<std::string> frame_name(Object<TextFrameLayout>& self) { return self.value.name; }
std::string frame_autofit(Object<TextFrameLayout>& self) {
  return core::autofit_mode_name(self.value.autofit);
}
PyResult<Ref> frame_frame(Object<TextFrameLayout>& self) {
  return make_instance(kBoundingBoxClass, LayoutBox(self.value.frame));
}
PyResult<Ref> frame_usable(Object<TextFrameLayout>& self) {
  return make_instance(kBoundingBoxClass, LayoutBox(self.value.usable));
}
double frame_font_scale(Object<TextFrameLayout>& self) { return self.value.font_scale; }
double frame_height(Object<TextFrameLayout>& self) { return self.value.height; }
bool frame_overflow(Object<TextFrameLayout>& self) { return self.value.overflow; }
PyResult<Ref> frame_lines(Object<TextFrameLayout>& self) {
  return instances_tuple(kTextLineLayoutClass, self.value.lines);
}
PyResult<Ref> frame_diagnostics(Object<TextFrameLayout>& self) {
  return tuple_from(self.value.diagnostics);
}

constexpr Member kBoundingBoxMembers[] = {
    prop<&box_x>("x"),
    prop<&box_y>("y"),
    prop<&box_width>("width"),
    prop<&box_height>("height"),
};

constexpr Member kTextLineLayoutMembers[] = {
    prop<&line_paragraph_index>("paragraph_index"),
    prop<&line_text>("text"),
    prop<&line_bounds>("bounds"),
    prop<&line_baseline>("baseline"),
    prop<&line_font_size>("font_size"),
};

constexpr Member kTextFrameLayoutMembers[] = {
    prop<&frame_slide_index>("slide_index"),
    prop<&frame_shape_id>("shape_id"),
    prop<&frame_name>("name"),
    prop<&frame_autofit>("autofit"),
    prop<&frame_frame>("frame"),
    prop<&frame_usable>("usable"),
    prop<&frame_font_scale>("font_scale"),
    prop<&frame_height>("height"),
    prop<&frame_overflow>("overflow"),
    prop<&frame_lines>("lines"),
    prop<&frame_diagnostics>("diagnostics"),
};

}  // namespace

constinit ClassDef kBoundingBoxClass =
    class_def<LayoutBox>("BoundingBox", nullptr, kBoundingBoxMembers, Equality::kByValue);
constinit ClassDef kTextLineLayoutClass = class_def<TextLineLayout>(
    "TextLineLayout", nullptr, kTextLineLayoutMembers, Equality::kByValue);
constinit ClassDef kTextFrameLayoutClass = class_def<TextFrameLayout>(
    "TextFrameLayout", nullptr, kTextFrameLayoutMembers, Equality::kByValue);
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

PyResult<Ref> text_frame_layouts_tuple(const std::vector<core::TextFrameLayout>& frames) {
  return instances_tuple(kTextFrameLayoutClass, frames);
}

PyResult<void> register_layout_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kBoundingBoxClass,          &kTextLineLayoutClass, &kTextFrameLayoutClass,
      &kAutofitUpdateClass,        &kAutofitRefreshResultClass, &kFitTrialClass,
      &kFitFrameReportClass,       &kFitReportClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
