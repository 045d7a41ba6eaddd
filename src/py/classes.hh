// The module's classes: one ClassDef each, defined by the file of its
// family, and the registration of each family in table order.
#pragma once

#include <Python.h>

#include <span>

#include "py/bind.hh"
#include "py/handle.hh"

namespace quarn::py {

// The payload of a class whose contents arrive with the work that builds
// its members; no instance of such a class can be made yet.
struct Unbuilt {
  friend bool operator==(const Unbuilt&, const Unbuilt&) = default;
};

// The payload of a presentation view: only its Presentation object.
struct ViewPayload {
  Ref presentation;
};

inline constexpr ClassDef handle_class(const char* name, const char* doc,
                                       std::span<const Member> members = {},
                                       Equality equality = Equality::kIdentity,
                                       richcmpfunc compare = nullptr) {
  return class_def<HandlePayload>(name, doc, members, equality, compare);
}

inline constexpr ClassDef value_class(const char* name, const char* doc,
                                      std::span<const Member> members = {},
                                      Equality equality = Equality::kIdentity) {
  return class_def<Unbuilt>(name, doc, members, equality);
}

inline constexpr ClassDef view_class(const char* name, const char* doc,
                                     std::span<const Member> members = {}) {
  return class_def<ViewPayload>(name, doc, members);
}

// Iterators are handles without docstring whose `__iter__` is themselves;
// `Payload` adds their position.
template <class Payload = HandlePayload>
inline constexpr ClassDef iterator_class(const char* name, std::span<const Member> members = {}) {
  ClassDef def = class_def<Payload>(name, nullptr, members);
  def.iterator = true;
  return def;
}

// Rows 1 to 19, added by the execution step itself.
extern ClassDef kPresentationClass, kNotesSlideClass, kNotesTextFrameClass, kElementClass,
    kFontEmbeddingLicenseClass, kEmbeddedFontClass, kEmbeddedFontFaceClass,
    kEmbeddedTypefaceClass, kPresentationTextExportClass, kCorePropertiesClass,
    kAppPropertiesClass, kCustomFileTimeClass, kCustomPropertyClass, kCustomPropertiesClass,
    kSectionClass, kCommentAuthorClass, kCommentClass, kCommentReplyClass, kValidationIssueClass;

extern ClassDef kSlideMasterClass, kSlideMasterCollectionClass, kThemeClass, kThemeColorsClass,
    kThemeFontsClass, kThemeFontSetClass, kHeaderFooterClass, kSlideTransitionClass,
    kSlideLayoutClass, kSlideLayoutCollectionClass, kSlideClass, kMediaInfoClass,
    kSlideCollectionClass, kBackgroundClass, kPySlideIteratorClass, kPySlideLayoutIteratorClass;

extern ClassDef kPlaceholderFormatClass, kShapeClass, kChartClass, kChartSeriesClass,
    kShapeClickActionClass, kShapeHyperlinkClass, kShapeCollectionClass,
    kPlaceholderCollectionClass, kImageClass, kAdjustmentCollectionClass, kPyShapeIteratorClass;

extern ClassDef kFillFormatClass, kGradientStopsClass, kGradientStopClass, kLineFormatClass,
    kLineEndFormatClass, kColorFormatClass, kShadowFormatClass;

extern ClassDef kTextFrameClass, kParagraphClass, kParagraphCollectionClass, kRunClass,
    kRunCollectionClass, kHyperlinkClass, kFontClass, kMasterTextStylesClass,
    kTextStyleListClass, kPyParagraphIteratorClass, kPyRunIteratorClass;

extern ClassDef kTableClass, kColumnClass, kColumnCollectionClass, kRowClass,
    kRowCollectionClass, kCellClass, kPyRowIteratorClass, kPyColumnIteratorClass;

extern ClassDef kBoundingBoxClass, kTextLineLayoutClass, kTextFrameLayoutClass,
    kAutofitUpdateClass, kAutofitRefreshResultClass, kFitTrialClass, kFitFrameReportClass,
    kFitReportClass;

// Adds `classes` to the module in order, stopping at the first failure.
[[nodiscard]] PyResult<void> add_classes(PyObject* module, std::span<ClassDef* const> classes);

[[nodiscard]] PyResult<void> register_presentation_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_slide_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_shape_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_dml_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_text_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_table_classes(PyObject* module);
[[nodiscard]] PyResult<void> register_layout_classes(PyObject* module);

// The execution step of the module: every class, in table order.
[[nodiscard]] PyResult<void> register_all_classes(PyObject* module);

}  // namespace quarn::py
