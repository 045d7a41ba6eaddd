// The raster members of Presentation: slides, notes pages and handout pages
// as PNG, and selected slides as PNG, JPEG or one TIFF, drawn from a package
// snapshot with the interpreter lock released. They only read the document.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/picture_diagnostics.hh"
#include "core/raster_output.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/presentation_raster.hh"
#include "py/classes/presentation_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"

namespace quarn::py {

using PresentationSelf = Object<DocumentState>;

namespace {

// Converts one Python argument to T. A failure gets the argument's name noted on it before it is
// passed on, so the message can say which keyword was wrong. The conversion may run Python code,
// so the callers do this before they take the document borrow.
template <class T>
PyResult<T> convert_argument(const Arg& arg, const char* name) {
  auto value = FromPython<T>::convert(arg.object);
  if (!value) {
    value.error().note_argument(name);
    return std::unexpected(std::move(value.error()));
  }
  return std::move(*value);
}

// An omitted dpi becomes 150.0. A given one is converted and not range-checked here: zero,
// negative or huge numbers go on to the core as they are.
PyResult<double> dpi_argument(const Arg& dpi) {
  if (!dpi.given()) return 150.0;
  return convert_argument<double>(dpi, "dpi");
}

// Turns the rendered buffers into a Python list of bytes, in the same order. It makes Python
// objects, so it has to run after the interpreter lock is held again. No images give an empty
// list.
PyResult<Ref> bytes_list(std::vector<std::string> images) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (std::string& image : images) {
    // The buffer is moved out of the vector as its bytes object is made, so the images are not all
    // held twice at the peak.
    auto item = to_python(ByteString{std::move(image)});
    if (!item) return item;
    // PyList_Append takes its own reference, so `item` still drops its own at the end of the
    // round. On failure the half-built list is released with `list`.
    if (PyList_Append(list.get(), item->get()) != 0) return fetch_error();
  }
  return list;
}

// Pairs an image result with the diagnostics as a tuple `(images, diagnostics)`. It takes the
// PyResult itself so that callers can hand over a conversion unchecked: a failed one is returned
// as it is, before any tuple is built.
PyResult<Ref> with_diagnostics(PyResult<Ref> images, const std::vector<std::string>& diagnostics) {
  if (!images) return images;
  auto tuple = diagnostics_tuple(diagnostics);
  if (!tuple) return tuple;
  std::vector<Ref> pair;
  pair.push_back(std::move(*images));
  pair.push_back(std::move(*tuple));
  return tuple_of(std::move(pair));
}

// What a rendering hands back from the stretch without the interpreter lock. It holds plain C++
// data, as no Python object may be created there; the caller converts it afterwards.
struct RenderedImages {
  std::vector<std::string> images;
  std::vector<std::string> diagnostics;
};

// Selects the exporter in render_every_page. The layout number passed along with it matters for
// Handouts alone.
enum class PageKind { Slides, Notes, Handouts };

// The common road of the PNG family that paints every page.
PyResult<RenderedImages> render_every_page(PresentationSelf& self, PageKind kind, uint32_t layout,
                                           double dpi, FontArguments arguments) {
  // The fonts are settled before the borrow is taken, so a bad font argument is reported without
  // touching the document.
  auto inputs = font_inputs(std::move(arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // The shared borrow in `access` outlives this call, so the model the lambda reads stays borrowed
  // while other Python threads run. The lambda must not touch Python objects. That is why failures
  // leave it as core errors and are mapped to Python exceptions after it returns.
  auto done = without_interpreter_lock(access->borrow(), [&]() -> core::Result<RenderedImages> {
    auto package = core::build_package(access->model(), true);
    if (!package) return std::unexpected(std::move(package.error()));
    // The three exporters yield the same document type, so rasterizing and error handling below
    // are shared.
    auto document = kind == PageKind::Slides
                        ? core::render_slides_document(*package, *inputs,
                                                       core::read_parts_of(access->model(), *package))
                    : kind == PageKind::Notes
                        ? core::export_notes_pages(*package, *inputs, core::read_parts_of(access->model(), *package))
                        : core::export_handout_pages(*package, layout, *inputs,
                                                     core::read_parts_of(access->model(), *package));
    if (!document) return std::unexpected(std::move(document.error()));
    scene::PageNotes notes;
    auto images = core::rasterize_export_pages(*document, dpi, &notes);
    if (!images) return std::unexpected(std::move(images.error()));
    // This has to come before the return, which moves the diagnostics out of the document:
    // appending after the move would miss the list the caller gets.
    core::append_page_notes(*package, notes, *document);
    return RenderedImages{std::move(*images), std::move(document->diagnostics)};
  });
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return std::move(*done);
}

// Converts the fonts, renders and wraps the outcome. The result is a plain list of bytes, or the
// pair `(list, diagnostics)` when diagnostics are asked for.
PyResult<Ref> every_page(PresentationSelf& self, PageKind kind, uint32_t layout, double dpi,
                         const std::optional<Arg>& fonts, const std::optional<Arg>& font_dir,
                         const std::optional<Arg>& font_dirs, bool diagnostics) {
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto done = render_every_page(self, kind, layout, dpi, std::move(*arguments));
  if (!done) return std::unexpected(std::move(done.error()));
  // Both arguments come from `done`, but the move takes the images alone, so the diagnostics are
  // intact whichever argument is evaluated first.
  if (diagnostics) return with_diagnostics(bytes_list(std::move(done->images)), done->diagnostics);
  return bytes_list(std::move(done->images));
}

// Shared body of the two single-slide members. Index, dpi and fonts are converted in that order,
// so with several bad arguments the first of these is the one reported. The borrow follows once no
// conversion is left.
PyResult<Ref> one_slide(PresentationSelf& self, Arg slide_index, Arg dpi_arg, const std::optional<Arg>& fonts,
                        const std::optional<Arg>& font_dir, const std::optional<Arg>& font_dirs,
                        bool diagnostics) {
  auto index = convert_argument<uint64_t>(slide_index, "slide_index");
  if (!index) return std::unexpected(std::move(index.error()));
  auto dpi = dpi_argument(dpi_arg);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // The image is optional because rendering may succeed without yielding one, which becomes None
  // below. The diagnostics can still be filled in that case.
  struct Result {
    std::optional<std::string> image;
    std::vector<std::string> diagnostics;
  };
  // With diagnostics the whole deck is rendered, since they cover every
  // slide; without, the slide alone.
  auto done = without_interpreter_lock(access->borrow(), [&]() -> core::Result<Result> {
    if (!diagnostics) {
      auto image = core::render_slide_png(access->model(), *inputs, *index, *dpi);
      if (!image) return std::unexpected(std::move(image.error()));
      // The empty list is a placeholder: without diagnostics the caller never looks at it.
      return Result{std::move(*image), {}};
    }
    auto package = core::build_package(access->model(), true);
    if (!package) return std::unexpected(std::move(package.error()));
    auto document =
        core::render_slides_document(*package, *inputs, core::read_parts_of(access->model(), *package));
    if (!document) return std::unexpected(std::move(document.error()));
    scene::PageNotes notes;
    // All slides were laid out above, but just the requested page is painted, so the extra cost of
    // diagnostics is layout and not pixels for the whole deck.
    auto image = core::rasterize_export_page(*document, *index, *dpi, &notes);
    if (!image) return std::unexpected(std::move(image.error()));
    core::append_page_notes(*package, notes, *document);
    return Result{std::move(*image), std::move(document->diagnostics)};
  });
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  // A missing image becomes None instead of an exception. With diagnostics the caller then gets
  // `(None, diagnostics)`.
  PyResult<Ref> image = done->image ? to_python(ByteString{std::move(*done->image)})
                                    : PyResult<Ref>(Ref::borrow(Py_None));
  if (diagnostics) return with_diagnostics(std::move(image), done->diagnostics);
  return image;
}

// The format text as a quoted literal for the messages.
std::string format_literal(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    // The lead byte decides the sequence length, and the bound on `i` makes sure the following
    // bytes exist before they are read. The code point is needed because control characters from
    // U+0080 to U+009F take two bytes: 0xC2 0x85 gives (2 << 6) | 5 = 0x85 and is then escaped.
    const auto c = uint8_t(text[i]);
    uint32_t cp = c;
    size_t length = 1;
    if (c >= 0xF0 && i + 3 < text.size() + 0) {
      cp = (uint32_t(c & 0x07) << 18) | (uint32_t(text[i + 1] & 0x3F) << 12) |
           (uint32_t(text[i + 2] & 0x3F) << 6) | uint32_t(text[i + 3] & 0x3F);
      length = 4;
    } else if (c >= 0xE0 && i + 2 < text.size()) {
      cp = (uint32_t(c & 0x0F) << 12) | (uint32_t(text[i + 1] & 0x3F) << 6) | uint32_t(text[i + 2] & 0x3F);
      length = 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      cp = (uint32_t(c & 0x1F) << 6) | uint32_t(text[i + 1] & 0x3F);
      length = 2;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0: out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", cp);
          out += buffer;
        } else {
          // Printable characters are copied as their original bytes, not encoded again from `cp`.
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out + "\"";
}

}  // namespace

// Gives the bytes of one PNG, or None when the core yields no image.
PyResult<Ref> presentation_render_slide_to_png(PresentationSelf& self, Arg slide_index, Arg dpi,
                                               std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                               std::optional<Arg> font_dirs) {
  return one_slide(self, slide_index, dpi, fonts, font_dir, font_dirs, false);
}

// Gives the pair `(image or None, diagnostics)`. It lays out the whole deck, so it costs more than
// the plain form on a large one.
PyResult<Ref> presentation_render_slide_to_png_with_diagnostics(PresentationSelf& self, Arg slide_index,
                                                                Arg dpi, std::optional<Arg> fonts,
                                                                std::optional<Arg> font_dir,
                                                                std::optional<Arg> font_dirs) {
  return one_slide(self, slide_index, dpi, fonts, font_dir, font_dirs, true);
}

namespace {

// Shared entry for slides and notes. It converts dpi first and passes layout 0, which
// render_every_page ignores for these two kinds. Handouts do not come this way, as they need a
// checked layout.
PyResult<Ref> every_page_member(PresentationSelf& self, PageKind kind, Arg dpi_arg,
                                const std::optional<Arg>& fonts, const std::optional<Arg>& font_dir,
                                const std::optional<Arg>& font_dirs, bool diagnostics) {
  auto dpi = dpi_argument(dpi_arg);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  return every_page(self, kind, 0, *dpi, fonts, font_dir, font_dirs, diagnostics);
}

}  // namespace

PyResult<Ref> presentation_render_all_slides(PresentationSelf& self, Arg dpi, std::optional<Arg> fonts,
                                             std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  return every_page_member(self, PageKind::Slides, dpi, fonts, font_dir, font_dirs, false);
}

PyResult<Ref> presentation_render_all_slides_with_diagnostics(PresentationSelf& self, Arg dpi,
                                                              std::optional<Arg> fonts,
                                                              std::optional<Arg> font_dir,
                                                              std::optional<Arg> font_dirs) {
  return every_page_member(self, PageKind::Slides, dpi, fonts, font_dir, font_dirs, true);
}

PyResult<Ref> presentation_render_all_notes(PresentationSelf& self, Arg dpi, std::optional<Arg> fonts,
                                            std::optional<Arg> font_dir, std::optional<Arg> font_dirs) {
  return every_page_member(self, PageKind::Notes, dpi, fonts, font_dir, font_dirs, false);
}

PyResult<Ref> presentation_render_all_notes_with_diagnostics(PresentationSelf& self, Arg dpi,
                                                             std::optional<Arg> fonts,
                                                             std::optional<Arg> font_dir,
                                                             std::optional<Arg> font_dirs) {
  return every_page_member(self, PageKind::Notes, dpi, fonts, font_dir, font_dirs, true);
}

// Follows the same road as slides and notes, but calls render_every_page directly because it has a
// layout to pass. It has no counterpart with diagnostics, so those are dropped here.
PyResult<Ref> presentation_render_all_handouts(PresentationSelf& self, Arg slides_per_page, Arg dpi_arg,
                                               std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                               std::optional<Arg> font_dirs) {
  // Six slides to a page unless the caller says otherwise.
  uint8_t count = 6;
  if (slides_per_page.given()) {
    auto converted = convert_argument<uint8_t>(slides_per_page, "slides_per_page");
    if (!converted) return std::unexpected(std::move(converted.error()));
    count = *converted;
  }
  auto dpi = dpi_argument(dpi_arg);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // The count is checked after the other arguments are converted, so a dpi of the wrong type is
  // reported before an unsupported count. The checked value, not the raw count, goes to the
  // exporter.
  auto layout = check_slides_per_page(count);
  if (!layout) return std::unexpected(std::move(layout.error()));
  auto done = render_every_page(self, PageKind::Handouts, *layout, *dpi, std::move(*arguments));
  if (!done) return std::unexpected(std::move(done.error()));
  return bytes_list(std::move(done->images));
}

// Renders a selection in one of three formats. The steps run in a fixed order: convert the
// arguments, check that the options fit the format, resolve the fonts, then borrow and render. All
// option errors are therefore raised before the document is touched.
PyResult<Ref> presentation_render_slides(PresentationSelf& self, Arg dpi_arg, Arg format_arg,
                                         std::optional<Arg> quality_arg, Arg transparent_arg, std::optional<Arg> slides_arg,
                                         std::optional<Arg> fonts, std::optional<Arg> font_dir,
                                         std::optional<Arg> font_dirs) {
  auto dpi = dpi_argument(dpi_arg);
  if (!dpi) return std::unexpected(std::move(dpi.error()));
  std::string format = "png";
  if (format_arg.given()) {
    auto converted = convert_argument<std::string>(format_arg, "format");
    if (!converted) return std::unexpected(std::move(converted.error()));
    format = std::move(*converted);
  }
  // Kept empty instead of starting at 90, so that an explicit quality can be told from an omitted
  // one: `quality=90` with PNG is refused, no quality with PNG is fine.
  std::optional<int64_t> quality;
  if (quality_arg && quality_arg->object != Py_None) {
    auto converted = convert_argument<int64_t>(*quality_arg, "quality");
    if (!converted) return std::unexpected(std::move(converted.error()));
    quality = *converted;
  }
  bool transparent = false;
  if (transparent_arg.given()) {
    auto converted = convert_argument<bool>(transparent_arg, "transparent");
    if (!converted) return std::unexpected(std::move(converted.error()));
    transparent = *converted;
  }
  std::optional<std::vector<uint64_t>> slides;
  if (slides_arg && slides_arg->object != Py_None) {
    PyObject* object = slides_arg->object;
    // A str is itself a sequence and has to be excluded by hand, or "12" would be walked character
    // by character. Sets and generators fail the sequence test and get the same TypeError.
    if (PyUnicode_Check(object) || !PySequence_Check(object)) {
      PyError error = PyError::builtin(PyExc_TypeError, "'" + type_name(object) + "' object is not a sequence of slide indices");
      error.note_argument("slides");
      return std::unexpected(std::move(error));
    }
    std::vector<uint64_t> list;
    // The length is read once. Fetching or converting an item can run Python code, so the sequence
    // may change meanwhile: if it shrinks, a list raises IndexError at the fetch, and items added
    // later are not seen.
    const Py_ssize_t n = PySequence_Size(object);
    if (n < 0) return fetch_error();
    for (Py_ssize_t i = 0; i < n; ++i) {
      Ref item = Ref::steal(PySequence_GetItem(object, i));
      if (!item) return fetch_error();
      auto value = convert_argument<uint64_t>(Arg{item.get()}, "slides");
      if (!value) return std::unexpected(std::move(value.error()));
      // Order and duplicates are kept: `[2, 0, 2]` goes to the core as 2, 0, 2.
      list.push_back(*value);
    }
    slides = std::move(list);
  }
  auto arguments = convert_font_arguments(fonts, font_dir, font_dirs);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // Format names are matched exactly, in lower case. The two option checks below come before the
  // unknown-format error, so "gif" with a quality is told about the quality first.
  const bool jpeg = format == "jpg" || format == "jpeg";
  if (quality && !jpeg) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "quality applies to JPEG only, drop it or pass format=\"jpeg\" (format is " +
                              format_literal(format) + ")"));
  }
  if (transparent && format != "png") {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "transparent applies to PNG only, drop it or pass format=\"png\" (format is " +
                              format_literal(format) + ")"));
  }
  pdf::RasterExportOptions options;
  options.dpi = *dpi;
  if (format == "png") {
    options.format = pdf::RasterFormat::Png;
    // `option` has a meaning per format: 1 or 0 for transparency in PNG, the quality in JPEG. TIFF
    // leaves it at its default.
    options.option = transparent ? 1 : 0;
  } else if (jpeg) {
    options.format = pdf::RasterFormat::Jpeg;
    // Quality is held as int64_t until the range check has passed. Narrowing first would turn 300
    // into 44 and let it through; this way the message shows the number that was given.
    const int64_t q = quality.value_or(90);
    if (q < 1 || q > 100) {
      return std::unexpected(PyError::builtin(PyExc_ValueError,
                                              "JPEG quality must be from 1 to 100, got " + std::to_string(q)));
    }
    options.option = uint8_t(q);
  } else if (format == "tif" || format == "tiff") {
    options.format = pdf::RasterFormat::Tiff;
  } else {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "unknown raster format " + format_literal(format) + ", expected png, jpeg, or tiff"));
  }
  auto inputs = font_inputs(std::move(*arguments));
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  // The selection is checked against the deck as it is under the borrow.
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // No selection means the whole deck, so three slides give 0, 1, 2. An explicitly empty sequence
  // stays an empty selection and is not widened to all slides.
  std::vector<uint64_t> selection;
  if (slides) {
    selection = std::move(*slides);
  } else {
    for (uint64_t i = 0; i < access->model().slides.size(); ++i) selection.push_back(i);
  }
  auto done = without_interpreter_lock(access->borrow(), [&]() {
    return core::export_raster_slides(access->model(), *inputs, selection, options);
  });
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  // The core returns a variant: a single string is the one TIFF file and becomes bytes, a vector
  // holds separate images and becomes a list, even when it has one entry.
  if (auto* tiff = std::get_if<std::string>(&*done)) return to_python(ByteString{std::move(*tiff)});
  return bytes_list(std::move(std::get<std::vector<std::string>>(*done)));
}

}  // namespace quarn::py
