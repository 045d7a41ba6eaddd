// The classes that the execution step adds itself: the document, its notes,
// the element view, fonts, properties, sections, comments and issues.
#include "py/classes.hh"

namespace quarn::py {

// Constructors of Presentation, FontEmbeddingLicense, EmbeddedFont and
// CustomFileTime are set here once their payloads exist; until then Python
// cannot construct them.
constinit ClassDef kPresentationClass =
    class_def<Unbuilt>("Presentation", "Presentation(path=None)\n--\n\n", {});
constinit ClassDef kNotesSlideClass =
    handle_class("NotesSlide", "The notes owner of one checked physical slide.");
constinit ClassDef kNotesTextFrameClass = handle_class(
    "NotesTextFrame", "A scalar frame admitted only for one exact direct notes-body owner.");
constinit ClassDef kElementClass = handle_class(
    "Element",
    "A checked physical XML owner. Snapshots are detached strings, while writes\n"
    "stage the native package and all owner tokens before one publication.");
constinit ClassDef kFontEmbeddingLicenseClass = value_class(
    "FontEmbeddingLicense",
    "FontEmbeddingLicense(*, authorized, identity)\n--\n\n"
    "Caller authorization is required independently of the font's own fsType bits.",
    {}, Equality::kByValue);
constinit ClassDef kEmbeddedFontClass = value_class(
    "EmbeddedFont", "EmbeddedFont(font, kind=\"regular\", *, license)\n--\n\n");
constinit ClassDef kEmbeddedFontFaceClass = value_class("EmbeddedFontFace", nullptr);
constinit ClassDef kEmbeddedTypefaceClass = value_class("EmbeddedTypeface", nullptr);
constinit ClassDef kPresentationTextExportClass = value_class(
    "PresentationTextExport", "Detached semantic text, owned image bytes, and loss diagnostics.");
constinit ClassDef kCorePropertiesClass = view_class("CoreProperties", nullptr);
constinit ClassDef kAppPropertiesClass = view_class("AppProperties", nullptr);
constinit ClassDef kCustomFileTimeClass =
    value_class("CustomFileTime", "CustomFileTime(value)\n--\n\n");
constinit ClassDef kCustomPropertyClass = value_class("CustomProperty", nullptr);
constinit ClassDef kCustomPropertiesClass = view_class("CustomProperties", nullptr);
constinit ClassDef kSectionClass = value_class(
    "Section", "One presentation section: a named, contiguous run of slides.", {},
    Equality::kByValue);
constinit ClassDef kCommentAuthorClass =
    value_class("CommentAuthor", nullptr, {}, Equality::kByValue);
constinit ClassDef kCommentClass = value_class("Comment", nullptr, {}, Equality::kByValue);
constinit ClassDef kCommentReplyClass =
    value_class("CommentReply", nullptr, {}, Equality::kByValue);
constinit ClassDef kValidationIssueClass = value_class(
    "ValidationIssue",
    "One issue `Presentation::validate` reports, with the snake_case variant\n"
    "name and the line `quarn validate` prints for it.",
    {}, Equality::kByValue);

PyResult<void> add_classes(PyObject* module, std::span<ClassDef* const> classes) {
  for (ClassDef* def : classes) {
    if (auto added = add_class(module, *def); !added) return added;
  }
  return {};
}

PyResult<void> register_presentation_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kPresentationClass,     &kNotesSlideClass,         &kNotesTextFrameClass,
      &kElementClass,          &kFontEmbeddingLicenseClass, &kEmbeddedFontClass,
      &kEmbeddedFontFaceClass, &kEmbeddedTypefaceClass,   &kPresentationTextExportClass,
      &kCorePropertiesClass,   &kAppPropertiesClass,      &kCustomFileTimeClass,
      &kCustomPropertyClass,   &kCustomPropertiesClass,   &kSectionClass,
      &kCommentAuthorClass,    &kCommentClass,            &kCommentReplyClass,
      &kValidationIssueClass,
  };
  return add_classes(module, kClasses);
}

PyResult<void> register_all_classes(PyObject* module) {
  using Step = PyResult<void> (*)(PyObject*);
  static constexpr Step kSteps[] = {
      &register_presentation_classes, &register_slide_classes, &register_shape_classes,
      &register_dml_classes,          &register_text_classes,  &register_table_classes,
      &register_layout_classes,
  };
  for (Step step : kSteps) {
    if (auto done = step(module); !done) return done;
  }
  return {};
}

}  // namespace quarn::py
