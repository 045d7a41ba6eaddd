// The PDF members of Presentation, bound in its member table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/font_options.hh"
#include "py/ref.hh"
#include "text/font_database.hh"

namespace quarn::py {

// The font keywords converted in their order: `fonts`, then `font_dir`;
// `font_dirs` stays raw until extract_font_options reads it.
struct FontArguments {
  // Empty when the keyword was not passed.
  std::optional<std::vector<FontPair>> fonts;
  // Empty both when the keyword was not passed and when it was None.
  std::optional<std::string> font_dir;
  // Borrowed without a reference, so the struct must not outlive the call that supplied the
  // argument. Null when the keyword was not passed.
  PyObject* font_dirs = nullptr;
};
// Stops at the first keyword that fails and notes its name on the error. Call it before borrowing
// the document, because reading the arguments may run Python code that uses the deck.
[[nodiscard]] PyResult<FontArguments> convert_font_arguments(const std::optional<Arg>& fonts,
                                                             const std::optional<Arg>& font_dir,
                                                             const std::optional<Arg>& font_dirs);
// The font-input list of the call (extract_font_options).
[[nodiscard]] PyResult<std::vector<text::FontInput>> font_inputs(FontArguments arguments);
// Also used by the HTML and Markdown exports, so a change to the shape of the tuple reaches them
// too.
[[nodiscard]] PyResult<Ref> diagnostics_tuple(const std::vector<std::string>& diagnostics);

[[nodiscard]] PyResult<ByteString> presentation_to_pdf(Object<DocumentState>& self, std::optional<Arg> fonts,
                                                       std::optional<Arg> font_dir,
                                                       std::optional<Arg> font_dirs);
// Returns a (bytes, diagnostics) tuple. Without fonts it goes through a different renderer than
// presentation_to_pdf, so the two should not be assumed to give identical bytes.
[[nodiscard]] PyResult<Ref> presentation_to_pdf_with_diagnostics(Object<DocumentState>& self,
                                                                 std::optional<Arg> fonts,
                                                                 std::optional<Arg> font_dir,
                                                                 std::optional<Arg> font_dirs);
// A null profile object selects "pdfa-2b"; the only other accepted name is "pdfa-3b", and anything
// else raises ValueError.
[[nodiscard]] PyResult<ByteString> presentation_to_pdfa(Object<DocumentState>& self,
                                                        Arg profile, std::optional<Arg> fonts,
                                                        std::optional<Arg> font_dir,
                                                        std::optional<Arg> font_dirs);
// A null slides_per_page object means 6. Other values must pass check_slides_per_page.
[[nodiscard]] PyResult<ByteString> presentation_to_handout_pdf(Object<DocumentState>& self,
                                                               Arg slides_per_page,
                                                               std::optional<Arg> fonts,
                                                               std::optional<Arg> font_dir,
                                                               std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<ByteString> presentation_to_notes_pdf(Object<DocumentState>& self,
                                                             std::optional<Arg> fonts,
                                                             std::optional<Arg> font_dir,
                                                             std::optional<Arg> font_dirs);
// Returns the same kind of pair as presentation_to_pdf_with_diagnostics, with the notes pages as
// the PDF.
[[nodiscard]] PyResult<Ref> presentation_to_notes_pdf_with_diagnostics(Object<DocumentState>& self,
                                                                       std::optional<Arg> fonts,
                                                                       std::optional<Arg> font_dir,
                                                                       std::optional<Arg> font_dirs);
// The position of 1, 2, 3, 4, 6 or 9 in that list; ValueError otherwise.
[[nodiscard]] PyResult<uint32_t> check_slides_per_page(uint8_t value);

}  // namespace quarn::py
