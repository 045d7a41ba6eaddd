/*
 * Renders slides, handouts or notes pages into a RenderDocument and writes that document as a PDF
 * in memory. The three exporters that take a package differ only in how they render and in the
 * conformance they pass; write_document does the rest for all of them and gathers the diagnostics.
 * The two functions that take a Presentation build a package from it first, then keep the bytes
 * and drop the diagnostics.
 */
#include "core/pdf_export.hh"

#include "core/build.hh"
#include "core/deck_render.hh"
#include "core/handout_export.hh"
#include "core/notes_export.hh"
#include "core/picture_diagnostics.hh"

namespace quarn::core {

PresentationError pdf_error_to_core(const pdf::PdfError& error) {
  // Any kind other than Internal, including one added later, ends up as PdfError.
  if (error.kind == pdf::PdfErrorKind::Internal) {
    return PresentationError(error_fields::Render{error.message()});
  }
  return PresentationError(PdfError{error.message()});
}

namespace {

// Takes the document by value because it adds lines to the document's diagnostics and then moves
// them into the result.
Result<PdfExport> write_document(const opc::OpcPackage& package, scene::RenderDocument document,
                                 pdf::PdfConformance conformance) {
  // A file of no pages is one that PDF readers refuse to open.
  if (document.pages.empty()) {
    return std::unexpected(
        PresentationError(error_fields::Render{"PDF document would have no pages (the presentation has no slides)"}));
  }
  scene::PageNotes notes;
  // The writer fills notes while it draws, so they can be turned into diagnostics only after this
  // call. When it fails, the error is returned alone and the diagnostics gathered while rendering
  // are lost with the document.
  auto bytes = pdf::export_pdf(document, conformance, nullptr, &notes);
  if (!bytes) return std::unexpected(pdf_error_to_core(bytes.error()));
  append_page_notes(package, notes, document);
  for (std::string& note : pdf::unlinked_link_notes(document, conformance)) {
    document.diagnostics.push_back(std::move(note));
  }
  return PdfExport{std::move(*bytes), std::move(document.diagnostics)};
}

}  // namespace

Result<PdfExport> export_slides_pdf(const opc::OpcPackage& package, const std::vector<text::FontInput>& fonts,
                                    pdf::PdfConformance conformance, scene::ReadParts read) {
  auto document = render_slides_document(package, fonts, std::move(read));
  if (!document) return std::unexpected(std::move(document.error()));
  return write_document(package, std::move(*document), conformance);
}

// There is no conformance to choose here or for notes pages; both are written as Plain.
Result<PdfExport> export_handout_pdf(const opc::OpcPackage& package, uint32_t layout,
                                     const std::vector<text::FontInput>& fonts, scene::ReadParts read) {
  auto document = export_handout_pages(package, layout, fonts, std::move(read));
  if (!document) return std::unexpected(std::move(document.error()));
  return write_document(package, std::move(*document), pdf::PdfConformance::Plain);
}

Result<PdfExport> export_notes_pages_pdf(const opc::OpcPackage& package,
                                         const std::vector<text::FontInput>& fonts, scene::ReadParts read) {
  auto document = export_notes_pages(package, fonts, std::move(read));
  if (!document) return std::unexpected(std::move(document.error()));
  return write_document(package, std::move(*document), pdf::PdfConformance::Plain);
}

Result<std::string> export_notes_pdf(const Presentation& presentation) {
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  // The package has to stay alive through this call, since both the exporter and the models
  // offered by read_parts_of are given it.
  auto exported = export_notes_pages_pdf(*package, {}, read_parts_of(presentation, *package));
  if (!exported) return std::unexpected(std::move(exported.error()));
  return std::move(exported->bytes);
}

Result<std::string> render_deck_pdf(const Presentation& presentation) {
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  // The diagnostics stay behind in exported. A caller that needs to know about pictures left out
  // has to use export_slides_pdf itself.
  auto exported =
      export_slides_pdf(*package, {}, pdf::PdfConformance::Plain, read_parts_of(presentation, *package));
  if (!exported) return std::unexpected(std::move(exported.error()));
  return std::move(exported->bytes);
}

}  // namespace quarn::core
