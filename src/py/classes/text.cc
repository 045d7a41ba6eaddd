// Registration of the text classes; each family's members live in its own
// file (text_frame.cc, text_paragraph.cc, text_run.cc, text_font.cc ...).
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kHyperlinkClass = handle_class("Hyperlink", "The click hyperlink of one run.");
PyResult<void> register_text_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kTextFrameClass, &kParagraphClass,        &kParagraphCollectionClass,
      &kRunClass,       &kRunCollectionClass,    &kHyperlinkClass,
      &kFontClass,      &kMasterTextStylesClass, &kTextStyleListClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
