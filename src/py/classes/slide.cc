// Slides, layouts, masters, themes and what hangs on them.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kSlideMasterClass =
    handle_class("SlideMaster", nullptr, {}, Equality::kOwn, &handle_compare);
constinit ClassDef kSlideMasterCollectionClass = handle_class("SlideMasterCollection", nullptr);
constinit ClassDef kThemeClass =
    handle_class("Theme", "A live view that resolves its original master part on every access.");
constinit ClassDef kThemeColorsClass = handle_class(
    "ThemeColors", "Live access to the twelve concrete color-scheme slots of the owning theme.");
constinit ClassDef kThemeFontsClass =
    handle_class("ThemeFonts", "The owning theme's heading and body font collections.");
constinit ClassDef kThemeFontSetClass = handle_class(
    "ThemeFontSet", "Live typefaces in one theme collection, empty when the source names none.");
constinit ClassDef kHeaderFooterClass = handle_class("HeaderFooter", nullptr);
constinit ClassDef kSlideTransitionClass = handle_class(
    "SlideTransition",
    "One slide's transition, read and written live (quarn extension).\n\n"
    "`type` is one of `fade`, `push`, `wipe`, `split`, `cover`, `uncover`,\n"
    "`cut`, `zoom`, or `None`. Another producer's effect reads as its element\n"
    "name and cannot be assigned. Durations are in seconds.");
constinit ClassDef kSlideLayoutClass =
    handle_class("SlideLayout", nullptr, {}, Equality::kOwn, &handle_compare);
constinit ClassDef kSlideLayoutCollectionClass = handle_class("SlideLayoutCollection", nullptr);
constinit ClassDef kSlideClass =
    handle_class("Slide", nullptr, {}, Equality::kOwn, &handle_compare);
constinit ClassDef kMediaInfoClass =
    value_class("MediaInfo", "An immutable media inventory snapshot in slide draw order.");
constinit ClassDef kSlideCollectionClass = handle_class("SlideCollection", nullptr);
constinit ClassDef kBackgroundClass = handle_class("Background", "The background of one slide.");
constinit ClassDef kPySlideIteratorClass = iterator_class("PySlideIterator");
constinit ClassDef kPySlideLayoutIteratorClass = iterator_class("PySlideLayoutIterator");

PyResult<void> register_slide_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kSlideMasterClass,     &kSlideMasterCollectionClass, &kThemeClass,
      &kThemeColorsClass,     &kThemeFontsClass,            &kThemeFontSetClass,
      &kHeaderFooterClass,    &kSlideTransitionClass,       &kSlideLayoutClass,
      &kSlideLayoutCollectionClass, &kSlideClass,           &kMediaInfoClass,
      &kSlideCollectionClass, &kBackgroundClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
