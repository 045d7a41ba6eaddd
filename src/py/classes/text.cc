// Text frames, paragraphs, runs, fonts and master text styles.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kTextFrameClass = handle_class("TextFrame", nullptr);
constinit ClassDef kParagraphClass = handle_class("Paragraph", nullptr);
constinit ClassDef kParagraphCollectionClass = handle_class("ParagraphCollection", nullptr);
constinit ClassDef kRunClass = handle_class("Run", nullptr);
constinit ClassDef kRunCollectionClass = handle_class("RunCollection", nullptr);
constinit ClassDef kHyperlinkClass = handle_class("Hyperlink", "The click hyperlink of one run.");
constinit ClassDef kFontClass = handle_class("Font", nullptr);
constinit ClassDef kMasterTextStylesClass = handle_class(
    "MasterTextStyles", "Master title, body and other styles, bound to the existing physical owner.");
constinit ClassDef kTextStyleListClass = handle_class(
    "TextStyleList", "Nine master levels with the existing paragraph-format editing interface.");
constinit ClassDef kPyParagraphIteratorClass = iterator_class("PyParagraphIterator");
constinit ClassDef kPyRunIteratorClass = iterator_class("PyRunIterator");

PyResult<void> register_text_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kTextFrameClass, &kParagraphClass,        &kParagraphCollectionClass,
      &kRunClass,       &kRunCollectionClass,    &kHyperlinkClass,
      &kFontClass,      &kMasterTextStylesClass, &kTextStyleListClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
