// Text layout and fit members of Presentation: each runs the text engine
// over a package built from the document, with the interpreter lock
// released while it works.
#include <utility>

#include "core/fit_services.hh"
#include "core/text_layout_report.hh"
#include "py/classes/layout.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/presentation_support.hh"
#include "py/core_error.hh"

namespace quarn::py {

// Measures text layout and fit across a presentation and can refresh its autofit. The three
// members follow one path: convert the font keywords, resolve them to font inputs, borrow the
// document, run the core call with the interpreter lock released, and turn the result into Python
// objects. Layout and report share the borrow, while the refresh needs it exclusively because it
// may change the document. Arguments are read before the borrow in all three, since reading them
// can run Python code that uses the deck.
PyResult<Ref> presentation_text_layout(Object<DocumentState>& self, std::optional<Arg> width_factor,
                                       std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                       std::optional<Arg> font_dirs) {
  double factor = 1.0;
  // An absent optional and a null object both leave the factor at 1.0. An explicit None is not
  // filtered out here and goes to the double conversion.
  if (width_factor && width_factor->object != nullptr) {
    auto converted = FromPython<double>::convert(width_factor->object);
    if (!converted) {
      converted.error().note_argument("width_factor");
      return std::unexpected(std::move(converted.error()));
    }
    factor = *converted;
  }
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto frames = without_interpreter_lock(access->borrow(), [&] {
    return core::deck_text_layout(access->model(), factor, std::move(*inputs));
  });
  if (!frames) return std::unexpected(map_core_error(std::move(frames.error())));
  return text_frame_layouts_tuple(*frames);
}

// Leaving out all font keywords is valid: font_inputs turns missing font options into an empty
// list, and the report runs with that.
PyResult<Ref> presentation_fit_report(Object<DocumentState>& self, std::optional<Arg> fonts,
                                      std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto report = without_interpreter_lock(access->borrow(),
                                         [&] { return core::fit_report(access->model(), *inputs); });
  if (!report) return std::unexpected(map_core_error(std::move(report.error())));
  return fit_report_object(std::move(*report));
}

PyResult<Ref> presentation_refresh_autofit(Object<DocumentState>& self, std::optional<Arg> fonts,
                                           std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  // Taken once the arguments are read, whose Python code may use the deck;
  // the refresh may replace the record, so nothing else holds it meanwhile.
  auto access = DocumentBorrow::exclusive(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // The exclusive borrow lives until the function returns, so it also covers building the result
  // object. Code added after this call must not try to borrow the same deck again.
  auto result = without_interpreter_lock(
      access->borrow(), [&] { return core::refresh_autofit(access->model(), *inputs); });
  if (!result) return std::unexpected(map_core_error(std::move(result.error())));
  return refresh_result_object(std::move(*result));
}

}  // namespace quarn::py
