// Semantic HTML and Markdown export from Python: the text alone, the text
// with its assets and diagnostics, or the files written beside a path.
// Exports read the document under a shared borrow and change nothing.
#include "py/classes/presentation_export.hh"

#include <string>
#include <utility>
#include <vector>

#include "core/export/document_export.hh"
#include "core/export/output_writer.hh"
#include "core/odp/odp_writer.hh"
#include "opc/save.hh"
#include "py/classes.hh"
#include "py/classes/presentation_output.hh"
#include "py/classes/presentation_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"

namespace quarn::py {
namespace {

// Turns a borrowed presentation into HTML, Markdown or ODP for Python, as text or bytes, as a
// value object or as files on disk. The exports convert their arguments first, then take a shared
// borrow, run the core exporter with the interpreter lock released, and map a core failure to a
// Python error after that call returns. The HTML and Markdown members only pick a format for three
// shared paths: text_only and full_export, both through run_export, and save_export, which also
// writes the output. TextExportValue owns a finished export, so its getters never go back to the
// document.
struct TextExportValue {
  core::SemanticExport result;
};

PyResult<Ref> text_export_text(Object<TextExportValue>& self) { return to_python(self.value.result.text); }

// Builds a fresh tuple of (name, bytes) pairs on each access, in the order the exporter listed the
// assets. The first failed conversion is returned as it is, and the references gathered so far are
// released with the local vectors.
PyResult<Ref> text_export_assets(Object<TextExportValue>& self) {
  std::vector<Ref> items;
  for (const core::ExportAsset& asset : self.value.result.assets) {
    auto name = to_python(asset.name);
    if (!name) return name;
    // The asset is reached through a const reference, so its bytes stay in the stored export and a
    // second read finds them again.
    auto bytes = to_python(ByteString{asset.bytes});
    if (!bytes) return bytes;
    std::vector<Ref> pair;
    pair.push_back(std::move(*name));
    pair.push_back(std::move(*bytes));
    auto tuple = tuple_of(std::move(pair));
    if (!tuple) return tuple;
    items.push_back(std::move(*tuple));
  }
  return tuple_of(std::move(items));
}

PyResult<Ref> text_export_diagnostics(Object<TextExportValue>& self) {
  return diagnostics_tuple(self.value.result.diagnostics);
}

constexpr Member kTextExportMembers[] = {
    prop<&text_export_text>("text"),
    prop<&text_export_assets>("assets"),
    prop<&text_export_diagnostics>("diagnostics"),
};

// Reads an optional boolean keyword: one that was not given yields the fallback, and one that does
// not convert returns the error with the keyword's name noted on it.
PyResult<bool> flag(const Arg& arg, const char* name, bool fallback) {
  if (!arg.given()) return fallback;
  auto value = FromPython<bool>::convert(arg.object);
  if (!value) {
    value.error().note_argument(name);
    return std::unexpected(std::move(value.error()));
  }
  return *value;
}

// Converts the flags in the order include_notes, skip_hidden, inline_images and stops at the first
// failure, so of two bad flags the earlier one is reported. The first two default to false, while
// the caller chooses the default for inline_images: run_export passes true and save_export passes
// false.
PyResult<core::ExportOptions> options_of(const Arg& include_notes, const Arg& skip_hidden,
                                         const Arg& inline_images, bool inline_default) {
  core::ExportOptions options;
  auto notes = flag(include_notes, "include_notes", false);
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto hidden = flag(skip_hidden, "skip_hidden", false);
  if (!hidden) return std::unexpected(std::move(hidden.error()));
  auto inlined = flag(inline_images, "inline_images", inline_default);
  if (!inlined) return std::unexpected(std::move(inlined.error()));
  options.include_notes = *notes;
  options.skip_hidden = *hidden;
  options.inline_images = *inlined;
  return options;
}

PyResult<core::SemanticExport> run_export(ExportSelf& self, core::ExportFormat format, const Arg& include_notes,
                                          const Arg& skip_hidden, const Arg& inline_images,
                                          const char* text_only_refusal) {
  auto options = options_of(include_notes, skip_hidden, inline_images, true);
  if (!options) return std::unexpected(std::move(options.error()));
  // A non-null refusal means the caller keeps only the text, so images left outside it would be
  // lost. With inline_images=False, to_html therefore raises ValueError, while export_html passes
  // null and goes on.
  if (text_only_refusal && !options->inline_images) {
    return std::unexpected(PyError::builtin(PyExc_ValueError, text_only_refusal));
  }
  // Borrowed only once the flags are settled, so a bad flag fails without touching the document.
  // The borrow has to last through the export, which reads the model through it.
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // The lambda runs without the interpreter lock, so it must not touch Python objects or create a
  // Python error. It hands back a core result, which is mapped below.
  auto exported = without_interpreter_lock(access->borrow(), [&] {
    return format == core::ExportFormat::kHtml ? core::export_html_document(access->model(), *options)
                                               : core::export_markdown_document(access->model(), *options);
  });
  if (!exported) return std::unexpected(map_core_error(std::move(exported.error())));
  return std::move(*exported);
}

// Keeps the text and drops the assets and diagnostics of the export, which is why callers supply a
// refusal message.
PyResult<Ref> text_only(ExportSelf& self, core::ExportFormat format, const Arg& include_notes,
                        const Arg& skip_hidden, const Arg& inline_images, const char* refusal) {
  auto exported = run_export(self, format, include_notes, skip_hidden, inline_images, refusal);
  if (!exported) return std::unexpected(std::move(exported.error()));
  return to_python(exported->text);
}

// Needs no refusal, because the returned object carries the assets beside the text. The export is
// moved into the new instance after run_export has ended its borrow.
PyResult<Ref> full_export(ExportSelf& self, core::ExportFormat format, const Arg& include_notes,
                          const Arg& skip_hidden, const Arg& inline_images) {
  auto exported = run_export(self, format, include_notes, skip_hidden, inline_images, nullptr);
  if (!exported) return std::unexpected(std::move(exported.error()));
  return make_instance(kPresentationTextExportClass, TextExportValue{std::move(*exported)});
}

// Images are not inlined by default here, since the writer receives the assets together with the
// text. The path is converted before the flags, so a bad path is reported first.
PyResult<Ref> save_export(ExportSelf& self, core::ExportFormat format, const Arg& path_arg,
                          const Arg& include_notes, const Arg& skip_hidden, const Arg& inline_images) {
  auto path = presentation_path_argument(path_arg.object);
  if (!path) {
    path.error().note_argument("path");
    return std::unexpected(std::move(path.error()));
  }
  auto options = options_of(include_notes, skip_hidden, inline_images, false);
  if (!options) return std::unexpected(std::move(options.error()));
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  // Exporting and writing share one stretch without the interpreter lock, and the shared borrow is
  // held until the write has finished. Other Python threads can run during the disk work.
  auto saved = without_interpreter_lock(access->borrow(), [&]() -> core::Result<std::vector<std::string>> {
    core::SemanticExporter exporter(access->model(), *options, format);
    auto exported = core::export_document(exporter);
    if (!exported) return std::unexpected(std::move(exported.error()));
    if (auto written = core::write_export_output(*path, *exported); !written) {
      return std::unexpected(std::move(written.error()));
    }
    // Moved out last, because the writer above takes the whole export.
    return std::move(exported->diagnostics);
  });
  if (!saved) return std::unexpected(map_core_error(std::move(saved.error())));
  return diagnostics_tuple(*saved);
}

// Each message names the members that return or write the assets, which is where a caller who
// wants separate images has to go.
constexpr const char* kHtmlRefusal =
    "inline_images=False requires export_html or save_html to retain image assets";
constexpr const char* kMarkdownRefusal =
    "inline_images=False requires export_markdown or save_markdown to retain image assets";

// Produces a list, where the semantic exports use a tuple for their diagnostics. Without
// diagnostics the list is empty, not None.
PyResult<Ref> odp_diagnostics_list(const std::vector<core::OdpDiagnostic>& diagnostics) {
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return fetch_error();
  for (const core::OdpDiagnostic& d : diagnostics) {
    auto path = report_text(d.path);
    if (!path) return path;
    auto message = report_text(d.message);
    if (!message) return message;
    std::vector<Ref> pair;
    pair.push_back(std::move(*path));
    pair.push_back(std::move(*message));
    auto tuple = tuple_of(std::move(pair));
    if (!tuple) return tuple;
    // PyList_Append takes its own reference, so the one held by the local tuple is still released
    // at the end of each round.
    if (PyList_Append(list.get(), tuple->get()) != 0) return fetch_error();
  }
  return list;
}

}  // namespace

PyResult<Ref> odp_diagnostics_to_python(const std::vector<core::OdpDiagnostic>& diagnostics) {
  return odp_diagnostics_list(diagnostics);
}

PyResult<Ref> presentation_to_odp(ExportSelf& self) {
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto exported = without_interpreter_lock(access->borrow(), [&] { return core::write_odp(access->model()); });
  if (!exported) return std::unexpected(map_core_error(std::move(exported.error())));
  // Moving the archive out leaves the diagnostics in the same result intact for the conversion
  // below.
  auto bytes = to_python(ByteString{std::move(exported->archive)});
  if (!bytes) return bytes;
  auto diagnostics = odp_diagnostics_list(exported->diagnostics);
  if (!diagnostics) return diagnostics;
  std::vector<Ref> pair;
  pair.push_back(std::move(*bytes));
  pair.push_back(std::move(*diagnostics));
  return tuple_of(std::move(pair));
}

// Returns only the diagnostics list, since the archive goes to disk. The path is converted before
// the borrow, and a failure there is noted as coming from "path".
PyResult<Ref> presentation_save_odp(ExportSelf& self, Arg path_arg) {
  auto path = presentation_path_argument(path_arg.object);
  if (!path) {
    path.error().note_argument("path");
    return std::unexpected(std::move(path.error()));
  }
  auto access = DocumentBorrow::shared(as_pyobject(&self));
  if (!access) return std::unexpected(std::move(access.error()));
  auto saved = without_interpreter_lock(access->borrow(), [&]() -> core::Result<std::vector<core::OdpDiagnostic>> {
    auto exported = core::write_odp(access->model());
    if (!exported) return std::unexpected(std::move(exported.error()));
    // The archive is complete in memory before the save starts, so a failed conversion never
    // reaches the target file. A save error gets the operation and path added, then is wrapped as
    // a package error, because the lambda must return the core error type that map_core_error
    // accepts.
    if (auto written = opc::save_file_atomically(*path, exported->archive, opc::kOdpSaveMessages); !written) {
      return std::unexpected(core::PresentationError::package(
          opc::OpcError::io(std::move(written.error()).about_path("save", path->native()))));
    }
    return std::move(exported->diagnostics);
  });
  if (!saved) return std::unexpected(map_core_error(std::move(saved.error())));
  return odp_diagnostics_list(*saved);
}

PyResult<Ref> presentation_to_html(ExportSelf& self, Arg include_notes, Arg skip_hidden, Arg inline_images) {
  return text_only(self, core::ExportFormat::kHtml, include_notes, skip_hidden, inline_images, kHtmlRefusal);
}
PyResult<Ref> presentation_export_html(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                       Arg inline_images) {
  return full_export(self, core::ExportFormat::kHtml, include_notes, skip_hidden, inline_images);
}
PyResult<Ref> presentation_save_html(ExportSelf& self, Arg path, Arg include_notes, Arg skip_hidden,
                                     Arg inline_images) {
  return save_export(self, core::ExportFormat::kHtml, path, include_notes, skip_hidden, inline_images);
}
PyResult<Ref> presentation_to_markdown(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                       Arg inline_images) {
  return text_only(self, core::ExportFormat::kMarkdown, include_notes, skip_hidden, inline_images,
                   kMarkdownRefusal);
}
PyResult<Ref> presentation_export_markdown(ExportSelf& self, Arg include_notes, Arg skip_hidden,
                                           Arg inline_images) {
  return full_export(self, core::ExportFormat::kMarkdown, include_notes, skip_hidden, inline_images);
}
PyResult<Ref> presentation_save_markdown(ExportSelf& self, Arg path, Arg include_notes, Arg skip_hidden,
                                         Arg inline_images) {
  return save_export(self, core::ExportFormat::kMarkdown, path, include_notes, skip_hidden, inline_images);
}

// Constant initialization makes the class definition ready before any dynamic initializer runs.
// full_export passes it to make_instance to create the objects whose members are listed above.
constinit ClassDef kPresentationTextExportClass = class_def<TextExportValue>(
    "PresentationTextExport", "Detached semantic text, owned image bytes, and loss diagnostics.",
    kTextExportMembers);

}  // namespace quarn::py
