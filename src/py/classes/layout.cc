// Value snapshots of text layout, autofit and fit reports. Every sequence
// attribute builds new objects on each read, so two reads are equal but
// not identical.
#include "py/classes/layout.hh"

#include "py/classes.hh"
#include "py/classes/presentation_support.hh"

namespace quarn::py {

// Presents the results of text layout, autofit and fitting as Python objects, each class being a
// table of getters over one stored core or render struct. The functions at the end wrap a finished
// result, and from there the getters lead inwards: a fit report to its frames, a frame report to
// its update and trials, a trial to its box. Nested structs are copied into new objects, so a
// child does not depend on its parent. The definitions are declared here first because getters
// name them, while the definitions themselves need the tables built from those getters.
extern ClassDef kBoundingBoxClass, kTextLineLayoutClass, kTextFrameLayoutClass, kFitTrialClass,
    kAutofitUpdateClass, kFitFrameReportClass, kFitReportClass, kAutofitRefreshResultClass;

namespace {

using core::LayoutBox;
using core::TextFrameLayout;
using core::TextLineLayout;

// Wraps each value in its own instance of `def`, in the vector's order; an empty vector gives an
// empty tuple. `def` must be the class defined over T, as its getters read the stored value as
// that type.
template <class T>
PyResult<Ref> instances_tuple(ClassDef& def, const std::vector<T>& values) {
  std::vector<Ref> items;
  items.reserve(values.size());
  for (const T& value : values) {
    // The source belongs to the parent object and is const, so each element is copied and the
    // parent stays intact.
    auto item = make_instance(def, T(value));
    // Returning early releases the instances already built, as their Refs go with the vector.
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
// Copies the box, so the returned object stays valid after the line object is gone.
PyResult<Ref> line_bounds(Object<TextLineLayout>& self) {
  return make_instance(kBoundingBoxClass, LayoutBox(self.value.bounds));
}
double line_baseline(Object<TextLineLayout>& self) { return self.value.baseline; }
double line_font_size(Object<TextLineLayout>& self) { return self.value.font_size; }

uint64_t frame_slide_index(Object<TextFrameLayout>& self) { return self.value.slide_index; }
std::optional<uint32_t> frame_shape_id(Object<TextFrameLayout>& self) { return self.value.shape_id; }
std::optional<std::string> frame_name(Object<TextFrameLayout>& self) { return self.value.name; }
// Gives the mode's name, not its number, by the same function as AutofitUpdate.mode, so the words
// of the two attributes can be compared.
std::string layout_frame_autofit(Object<TextFrameLayout>& self) {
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
// Builds a new object for every line on each read. Code that walks many lines should read the
// attribute once and keep the tuple.
PyResult<Ref> frame_lines(Object<TextFrameLayout>& self) {
  return instances_tuple(kTextLineLayoutClass, self.value.lines);
}
PyResult<Ref> frame_diagnostics(Object<TextFrameLayout>& self) {
  return report_text_tuple(self.value.diagnostics);
}

// ---------------------------------------------------------------- fit values

using core::AutofitUpdate;
using core::FitFrameReport;
using core::FitReport;
using render::FitTrial;

// Turns the renderer's rectangle into the layout box that BoundingBox stores, so trials and frames
// hand out one class. The braces fill by position, so the order must follow LayoutBox's fields.
PyResult<Ref> box_of(const render::FrameRect& r) {
  return make_instance(kBoundingBoxClass, LayoutBox{r.x, r.y, r.width, r.height});
}

PyResult<Ref> trial_usable(Object<FitTrial>& self) { return box_of(self.value.usable); }
double trial_physical_height(Object<FitTrial>& self) { return self.value.physical_height; }
double trial_line_advance_height(Object<FitTrial>& self) { return self.value.line_advance_height; }
double trial_font_scale(Object<FitTrial>& self) { return self.value.font_scale; }
bool trial_width_fits(Object<FitTrial>& self) { return self.value.width_fits; }
bool trial_fits(Object<FitTrial>& self) { return self.value.fits; }

// Builds a tuple of Python integers in the order given. A failed conversion returns at once and
// drops the items made so far.
PyResult<Ref> int_tuple(std::initializer_list<int64_t> values) {
  std::vector<Ref> items;
  for (int64_t v : values) {
    auto item = to_python(v);
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

std::string update_owner_part(Object<AutofitUpdate>& self) { return self.value.owner_part; }
// The path is returned by value, so changing the Python result cannot reach the stored snapshot.
std::vector<uint64_t> update_child_path(Object<AutofitUpdate>& self) { return self.value.child_path; }
std::optional<std::string> update_name(Object<AutofitUpdate>& self) { return self.value.name; }
std::string update_owner_kind(Object<AutofitUpdate>& self) { return self.value.owner_kind; }
std::optional<uint64_t> update_slide_index(Object<AutofitUpdate>& self) { return self.value.slide_index; }
std::optional<uint32_t> update_shape_id(Object<AutofitUpdate>& self) { return self.value.shape_id; }
PyResult<Ref> update_cell(Object<AutofitUpdate>& self) {
  // The flag decides, not the numbers, because row 0 and column 0 name a real cell: with is_cell
  // set they give (0, 0), without it None.
  if (!self.value.cell.is_cell) return Ref::borrow(Py_None);
  // The casts are written out because a braced list refuses narrowing conversions.
  return int_tuple({int64_t(self.value.cell.row), int64_t(self.value.cell.column)});
}
std::string update_mode(Object<AutofitUpdate>& self) { return core::autofit_mode_name(self.value.mode); }
std::string update_status(Object<AutofitUpdate>& self) { return self.value.status; }
// An empty optional is distinct from zero: no stored scale reads as None, a stored 0 as the number
// 0. The same holds for the reduction and point size below.
std::optional<uint32_t> update_font_scale(Object<AutofitUpdate>& self) { return self.value.font_scale; }
std::optional<uint32_t> update_line_spacing_reduction(Object<AutofitUpdate>& self) {
  return self.value.line_spacing_reduction;
}
std::optional<int16_t> update_point_size(Object<AutofitUpdate>& self) { return self.value.point_size; }
// Gives a plain tuple (x, y, cx, cy) of integers and not a BoundingBox, whose fields are doubles,
// so large coordinates stay exact.
PyResult<Ref> bounds_tuple(const core::OwnerBounds& b) { return int_tuple({b.x, b.y, b.cx, b.cy}); }
PyResult<Ref> update_old_bounds(Object<AutofitUpdate>& self) { return bounds_tuple(self.value.old_bounds); }
PyResult<Ref> update_new_bounds(Object<AutofitUpdate>& self) { return bounds_tuple(self.value.new_bounds); }
// Returns the stored flag and does not compare the old and new bounds, so a change in something
// else, such as the scale, need not show in the bounds.
bool update_changed(Object<AutofitUpdate>& self) { return self.value.changed; }
PyResult<Ref> update_diagnostics(Object<AutofitUpdate>& self) { return report_text_tuple(self.value.diagnostics); }

// Uses the same class as the entries of AutofitRefreshResult.updates, so code that handles one can
// handle the other.
PyResult<Ref> report_update(Object<FitFrameReport>& self) {
  return make_instance(kAutofitUpdateClass, AutofitUpdate(self.value.update));
}
// Wrapped as ReportText, unlike the plain strings of the other getters, so it converts by that
// type's rules.
ReportText report_context(Object<FitFrameReport>& self) { return {self.value.context}; }
bool report_overflow(Object<FitFrameReport>& self) { return self.value.overflow; }
// The needed values are integers and the measured scale below is a double, so do not assume that
// the two scales share a unit.
std::optional<uint32_t> report_needed_scale(Object<FitFrameReport>& self) { return self.value.needed_scale; }
std::optional<uint32_t> report_needed_reduction(Object<FitFrameReport>& self) {
  return self.value.needed_reduction;
}
std::optional<double> report_measured_font_scale(Object<FitFrameReport>& self) {
  return self.value.measured_font_scale;
}
std::optional<double> report_current_reduction(Object<FitFrameReport>& self) {
  return self.value.current_line_spacing_reduction;
}
// A missing trial reads as None; otherwise the trial is copied into a new object. Callers must
// test for None before reading fields such as `fits`.
PyResult<Ref> optional_trial(const std::optional<FitTrial>& trial) {
  if (!trial) return Ref::borrow(Py_None);
  return make_instance(kFitTrialClass, FitTrial(*trial));
}
// The quantized and persisted trials are stored separately, so one can be None while the other is
// not.
PyResult<Ref> report_quantized_trial(Object<FitFrameReport>& self) {
  return optional_trial(self.value.quantized_trial);
}
PyResult<Ref> report_persisted_trial(Object<FitFrameReport>& self) {
  return optional_trial(self.value.persisted_trial);
}

// Each read copies every frame report, with its update and trials. A loop over `report.frames[i]`
// with 100 frames makes 10,000 copies, against 100 when the tuple is kept in a variable.
PyResult<Ref> fit_report_frames(Object<FitReport>& self) {
  return instances_tuple(kFitFrameReportClass, self.value.frames);
}
PyResult<Ref> fit_report_diagnostics(Object<FitReport>& self) { return report_text_tuple(self.value.diagnostics); }

PyResult<Ref> refresh_updates(Object<core::AutofitRefreshResult>& self) {
  return instances_tuple(kAutofitUpdateClass, self.value.updates);
}
PyResult<Ref> refresh_diagnostics(Object<core::AutofitRefreshResult>& self) {
  return report_text_tuple(self.value.diagnostics);
}
// Read from the result itself, not worked out from the `changed` flags of its updates.
bool refresh_changed(Object<core::AutofitRefreshResult>& self) { return self.value.changed; }

// Tables pair a getter with its Python name. A new field shows in Python only once it has a getter
// and an entry here.
constexpr Member kAutofitRefreshResultMembers[] = {
    prop<&refresh_updates>("updates"),
    prop<&refresh_diagnostics>("diagnostics"),
    prop<&refresh_changed>("changed"),
};

constexpr Member kFitTrialMembers[] = {
    prop<&trial_usable>("usable"),
    prop<&trial_physical_height>("physical_height"),
    prop<&trial_line_advance_height>("line_advance_height"),
    prop<&trial_font_scale>("font_scale"),
    prop<&trial_width_fits>("width_fits"),
    prop<&trial_fits>("fits"),
};

constexpr Member kAutofitUpdateMembers[] = {
    prop<&update_owner_part>("owner_part"),
    prop<&update_child_path>("child_path"),
    prop<&update_name>("name"),
    prop<&update_owner_kind>("owner_kind"),
    prop<&update_slide_index>("slide_index"),
    prop<&update_shape_id>("shape_id"),
    prop<&update_cell>("cell"),
    prop<&update_mode>("mode"),
    prop<&update_status>("status"),
    prop<&update_font_scale>("font_scale"),
    prop<&update_line_spacing_reduction>("line_spacing_reduction"),
    prop<&update_point_size>("point_size"),
    prop<&update_old_bounds>("old_bounds"),
    prop<&update_new_bounds>("new_bounds"),
    prop<&update_changed>("changed"),
    prop<&update_diagnostics>("diagnostics"),
};

// The string is the public name and may differ from the getter's: report_current_reduction appears
// as current_line_spacing_reduction.
constexpr Member kFitFrameReportMembers[] = {
    prop<&report_update>("update"),
    prop<&report_context>("context"),
    prop<&report_overflow>("overflow"),
    prop<&report_needed_scale>("needed_scale"),
    prop<&report_needed_reduction>("needed_reduction"),
    prop<&report_measured_font_scale>("measured_font_scale"),
    prop<&report_current_reduction>("current_line_spacing_reduction"),
    prop<&report_quantized_trial>("quantized_trial"),
    prop<&report_persisted_trial>("persisted_trial"),
};

constexpr Member kFitReportMembers[] = {
    prop<&fit_report_frames>("frames"),
    prop<&fit_report_diagnostics>("diagnostics"),
};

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
    prop<&layout_frame_autofit>("autofit"),
    prop<&frame_frame>("frame"),
    prop<&frame_usable>("usable"),
    prop<&frame_font_scale>("font_scale"),
    prop<&frame_height>("height"),
    prop<&frame_overflow>("overflow"),
    prop<&frame_lines>("lines"),
    prop<&frame_diagnostics>("diagnostics"),
};

}  // namespace

// The template argument must be the type that the getters in the table take as Object<T>. Equality
// by value lets two separately built boxes with the same numbers compare equal, which matters
// because each read builds a new one.
constinit ClassDef kBoundingBoxClass =
    class_def<LayoutBox>("BoundingBox", nullptr, kBoundingBoxMembers, Equality::kByValue);
constinit ClassDef kTextLineLayoutClass = class_def<TextLineLayout>(
    "TextLineLayout", nullptr, kTextLineLayoutMembers, Equality::kByValue);
constinit ClassDef kTextFrameLayoutClass = class_def<TextFrameLayout>(
    "TextFrameLayout", nullptr, kTextFrameLayoutMembers, Equality::kByValue);
// Also compared by value, so an update taken from a fit report can equal one returned by a
// refresh.
constinit ClassDef kAutofitUpdateClass = class_def<core::AutofitUpdate>(
    "AutofitUpdate", "Historical snapshot, never a mutable native owner selector.",
    kAutofitUpdateMembers, Equality::kByValue);
constinit ClassDef kAutofitRefreshResultClass = class_def<core::AutofitRefreshResult>(
    "AutofitRefreshResult", nullptr, kAutofitRefreshResultMembers, Equality::kByValue);
constinit ClassDef kFitTrialClass = class_def<render::FitTrial>(
    "FitTrial", "One shared solver trial. Dimensions and heights are in points.", kFitTrialMembers,
    Equality::kByValue);
constinit ClassDef kFitFrameReportClass = class_def<core::FitFrameReport>(
    "FitFrameReport", "Read-only physical owner facts from the common native fit provider.",
    kFitFrameReportMembers, Equality::kByValue);
constinit ClassDef kFitReportClass =
    class_def<core::FitReport>("FitReport", nullptr, kFitReportMembers, Equality::kByValue);

// Takes the frames by reference and copies them, so the caller keeps its vector.
PyResult<Ref> text_frame_layouts_tuple(const std::vector<core::TextFrameLayout>& frames) {
  return instances_tuple(kTextFrameLayoutClass, frames);
}

// Takes the report by value and moves it into the object, so a caller that is done with its report
// can move it in and avoid a copy. The next two functions work the same way.
PyResult<Ref> fit_report_object(core::FitReport report) {
  return make_instance(kFitReportClass, std::move(report));
}

PyResult<Ref> refresh_result_object(core::AutofitRefreshResult result) {
  return make_instance(kAutofitRefreshResultClass, std::move(result));
}

PyResult<Ref> autofit_update_object(core::AutofitUpdate update) {
  return make_instance(kAutofitUpdateClass, std::move(update));
}

PyResult<void> register_layout_classes(PyObject* module) {
  // Lists every class defined in this file; a new one must be added here to reach the module.
  // Being static, the array outlives the call.
  static ClassDef* const kClasses[] = {
      &kBoundingBoxClass,          &kTextLineLayoutClass, &kTextFrameLayoutClass,
      &kAutofitUpdateClass,        &kAutofitRefreshResultClass, &kFitTrialClass,
      &kFitFrameReportClass,       &kFitReportClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
