// The PDF members of Presentation: slides, archival slides and handouts as
// PDF bytes, drawn from a package snapshot with the interpreter lock
// released. They only read the document.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/pdf_export.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/presentation_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"
#include "py/font_options.hh"

namespace quarn::py {

using PresentationSelf = Object<DocumentState>;

// The font keywords converted in their order: `fonts`, then `font_dir`;
// `font_dirs` stays raw until extract_font_options reads it.
PyResult<FontArguments> convert_font_arguments(const std::optional<Arg>& fonts,
                                               const std::optional<Arg>& font_dir,
                                               const std::optional<Arg>& font_dirs) {
  // Starts with nothing set, so a keyword that was not passed stays an empty optional or a null
  // pointer.
  FontArguments out;
  if (fonts) {
    auto pairs = extract_fonts_argument(fonts->object);
    if (!pairs) {
      pairs.error().note_argument("fonts");
      return std::unexpected(std::move(pairs.error()));
    }
    out.fonts = std::move(*pairs);
  }
  // None counts as not given here. That differs from fonts, whose object goes to its converter
  // without a None check.
  if (font_dir && font_dir->object != Py_None) {
    auto path = font_dir_argument(font_dir->object);
    if (!path) {
      path.error().note_argument("font_dir");
      return std::unexpected(std::move(path.error()));
    }
    out.font_dir = std::move(*path);
  }
  // Only the pointer is stored and no reference is taken, so the caller's argument has to keep the
  // object alive until font_inputs has read it.
  if (font_dirs) out.font_dirs = font_dirs->object;
  return out;
}

// Takes the arguments by value because the converted fonts and directory are moved onward. It
// still reads a raw Python object, so it must run with the interpreter lock held.
PyResult<std::vector<text::FontInput>> font_inputs(FontArguments arguments) {
  auto inputs = extract_font_options(std::move(arguments.fonts), std::move(arguments.font_dir),
                                     arguments.font_dirs);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  // The result has two layers: the outer one carries an error, the inner one says whether there
  // are font options. Having none becomes an empty vector, which slides_pdf and notes_pdf test to
  // choose their path.
  if (!*inputs) return std::vector<text::FontInput>{};
  return std::move(**inputs);
}

PyResult<Ref> diagnostics_tuple(const std::vector<std::string>& diagnostics) {
  return report_text_tuple(diagnostics);
}

namespace {

// Serves the plain, diagnostic and PDF/A members. It takes font arguments that are already
// converted, which lets presentation_to_pdfa check its profile name between the two font steps.
PyResult<core::PdfExport> slides_pdf(PresentationSelf& self, FontArguments arguments,
                                     pdf::PdfConformance conformance, bool with_diagnostics = false) {
  auto inputs = font_inputs(std::move(arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto exported = without_interpreter_lock(access->borrow(), [&]() -> core::Result<core::PdfExport> {
    // The direct renderer works from the model and yields bytes alone, so it is used only without
    // font inputs, without a PDF/A profile and without a request for diagnostics. A bare to_pdf()
    // lands here, while to_pdf_with_diagnostics() with the same empty arguments builds a package
    // below.
    if (inputs->empty() && conformance == pdf::PdfConformance::Plain && !with_diagnostics) {
      auto bytes = core::render_deck_pdf(access->model());
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      return core::PdfExport{std::move(*bytes), {}};
    }
    // The exporter reads the package and read_parts_of also reads the model, so the package is
    // built and used while the borrow is held.
    auto package = core::build_package(access->model(), true);
    if (!package) return std::unexpected(std::move(package.error()));
    return core::export_slides_pdf(*package, *inputs, conformance,
                                   core::read_parts_of(access->model(), *package));
  });
  if (!exported) return std::unexpected(map_core_error(std::move(exported.error())));
  return std::move(*exported);
}

}  // namespace

PyResult<ByteString> presentation_to_pdf(PresentationSelf& self, std::optional<Arg> fonts,
                                         std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto exported = slides_pdf(self, std::move(*arguments), pdf::PdfConformance::Plain);
  if (!exported) return std::unexpected(std::move(exported.error()));
  // Any diagnostics in the export are dropped here; only the bytes leave.
  return ByteString{std::move(exported->bytes)};
}

PyResult<Ref> presentation_to_pdf_with_diagnostics(PresentationSelf& self, std::optional<Arg> fonts,
                                                   std::optional<Arg> font_dir,
                                                   std::optional<Arg> font_dirs) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // The true flag rules out the direct renderer even when no fonts are given, since that path
  // would leave the diagnostics empty.
  auto exported = slides_pdf(self, std::move(*arguments), pdf::PdfConformance::Plain, true);
  if (!exported) return std::unexpected(std::move(exported.error()));
  auto bytes = to_python(ByteString{std::move(exported->bytes)});
  if (!bytes) return bytes;
  auto diagnostics = diagnostics_tuple(exported->diagnostics);
  if (!diagnostics) return diagnostics;
  std::vector<Ref> pair;
  pair.push_back(std::move(*bytes));
  pair.push_back(std::move(*diagnostics));
  return tuple_of(std::move(pair));
}

PyResult<ByteString> presentation_to_pdfa(PresentationSelf& self, Arg profile,
                                          std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                          std::optional<Arg> font_dirs) {
  std::string text = "pdfa-2b";
  // A null object means the argument was left out and keeps the default profile.
  if (profile.object != nullptr) {
    auto converted = FromPython<std::string>::convert(profile.object);
    if (!converted) {
      converted.error().note_argument("profile");
      return std::unexpected(std::move(converted.error()));
    }
    text = std::move(*converted);
  }
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // Names are matched exactly, so "PDFA-2B" is refused. The variable starts unset, and each branch
  // below either assigns it or returns. The check follows the font conversion, so an unknown
  // profile combined with a malformed fonts value reports fonts.
  pdf::PdfConformance conformance;
  if (text == "pdfa-2b") {
    conformance = pdf::PdfConformance::PdfA2b;
  } else if (text == "pdfa-3b") {
    conformance = pdf::PdfConformance::PdfA3b;
  } else {
    return std::unexpected(PyError::builtin(PyExc_ValueError, "profile must be pdfa-2b or pdfa-3b"));
  }
  auto exported = slides_pdf(self, std::move(*arguments), conformance);
  if (!exported) return std::unexpected(std::move(exported.error()));
  return ByteString{std::move(exported->bytes)};
}

namespace {

// Both notes members come through here and differ only in the last flag. Fonts are resolved before
// the borrow, as in slides_pdf.
PyResult<core::PdfExport> notes_pdf(PresentationSelf& self, std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                    std::optional<Arg> font_dirs, bool with_diagnostics) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto exported = without_interpreter_lock(access->borrow(), [&]() -> core::Result<core::PdfExport> {
    // With no font inputs and no request for diagnostics, the pages come straight from the model
    // and the diagnostics stay empty. Either one leads to the package path below.
    if (inputs->empty() && !with_diagnostics) {
      auto bytes = core::export_notes_pdf(access->model());
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      return core::PdfExport{std::move(*bytes), {}};
    }
    auto package = core::build_package(access->model(), true);
    if (!package) return std::unexpected(std::move(package.error()));
    return core::export_notes_pages_pdf(*package, *inputs, core::read_parts_of(access->model(), *package));
  });
  if (!exported) return std::unexpected(map_core_error(std::move(exported.error())));
  return std::move(*exported);
}

}  // namespace

PyResult<ByteString> presentation_to_notes_pdf(PresentationSelf& self, std::optional<Arg> fonts,
                                               std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  auto exported = notes_pdf(self, fonts, font_dir, font_dirs, false);
  if (!exported) return std::unexpected(std::move(exported.error()));
  return ByteString{std::move(exported->bytes)};
}

PyResult<Ref> presentation_to_notes_pdf_with_diagnostics(PresentationSelf& self, std::optional<Arg> fonts,
                                                         std::optional<Arg> font_dir,
                                                         std::optional<Arg> font_dirs) {
  // Asking for diagnostics forces the package path in notes_pdf, even with no fonts.
  auto exported = notes_pdf(self, fonts, font_dir, font_dirs, true);
  if (!exported) return std::unexpected(std::move(exported.error()));
  auto bytes = to_python(ByteString{std::move(exported->bytes)});
  if (!bytes) return bytes;
  auto diagnostics = diagnostics_tuple(exported->diagnostics);
  if (!diagnostics) return diagnostics;
  std::vector<Ref> pair;
  pair.push_back(std::move(*bytes));
  pair.push_back(std::move(*diagnostics));
  return tuple_of(std::move(pair));
}

// Returns the index in kCounts, not the count itself: 4 gives 3, 6 gives 4 and 9 gives 5, while 5
// is not listed and raises ValueError. Reordering the array would change the layout number that
// the handout exporter receives.
PyResult<uint32_t> check_slides_per_page(uint8_t value) {
  static constexpr std::array<uint8_t, 6> kCounts{1, 2, 3, 4, 6, 9};
  for (uint32_t i = 0; i < kCounts.size(); ++i) {
    if (kCounts[i] == value) return i;
  }
  // std::to_string promotes the uint8_t to int, so the message shows 5 as a number and not as a
  // character.
  return std::unexpected(PyError::builtin(
      PyExc_ValueError, "slides_per_page must be 1, 2, 3, 4, 6, or 9, got " + std::to_string(value)));
}

PyResult<ByteString> presentation_to_handout_pdf(PresentationSelf& self, Arg slides_per_page,
                                                 std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                                 std::optional<Arg> font_dirs) {
  // Used when the argument was left out; check_slides_per_page turns it into layout 4.
  uint8_t count = 6;
  if (slides_per_page.object != nullptr) {
    auto converted = FromPython<uint8_t>::convert(slides_per_page.object);
    if (!converted) {
      converted.error().note_argument("slides_per_page");
      return std::unexpected(std::move(converted.error()));
    }
    count = *converted;
  }
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // Checked between the two font steps: a bad count is reported ahead of a bad font_dirs, which is
  // read only in font_inputs, but after a bad fonts or font_dir.
  auto layout = check_slides_per_page(count);
  if (!layout) return std::unexpected(std::move(layout.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto exported = without_interpreter_lock(access->borrow(), [&]() -> core::Result<core::PdfExport> {
    // Handouts have no direct path, so a package is built even without font inputs.
    auto package = core::build_package(access->model(), true);
    if (!package) return std::unexpected(std::move(package.error()));
    return core::export_handout_pdf(*package, *layout, *inputs, core::read_parts_of(access->model(), *package));
  });
  if (!exported) return std::unexpected(map_core_error(std::move(exported.error())));
  return ByteString{std::move(exported->bytes)};
}

}  // namespace quarn::py
