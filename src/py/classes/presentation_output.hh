// The PDF members of Presentation, bound in its member table.
#pragma once

#include <cstdint>
#include <optional>

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

[[nodiscard]] PyResult<ByteString> presentation_to_pdf(Object<DocumentState>& self, std::optional<Arg> fonts,
                                                       std::optional<Arg> font_dir,
                                                       std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<Ref> presentation_to_pdf_with_diagnostics(Object<DocumentState>& self,
                                                                 std::optional<Arg> fonts,
                                                                 std::optional<Arg> font_dir,
                                                                 std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<ByteString> presentation_to_pdfa(Object<DocumentState>& self,
                                                        Arg profile, std::optional<Arg> fonts,
                                                        std::optional<Arg> font_dir,
                                                        std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<ByteString> presentation_to_handout_pdf(Object<DocumentState>& self,
                                                               Arg slides_per_page,
                                                               std::optional<Arg> fonts,
                                                               std::optional<Arg> font_dir,
                                                               std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<ByteString> presentation_to_notes_pdf(Object<DocumentState>& self,
                                                             std::optional<Arg> fonts,
                                                             std::optional<Arg> font_dir,
                                                             std::optional<Arg> font_dirs);
[[nodiscard]] PyResult<Ref> presentation_to_notes_pdf_with_diagnostics(Object<DocumentState>& self,
                                                                       std::optional<Arg> fonts,
                                                                       std::optional<Arg> font_dir,
                                                                       std::optional<Arg> font_dirs);
// The position of 1, 2, 3, 4, 6 or 9 in that list; ValueError otherwise.
[[nodiscard]] PyResult<uint32_t> check_slides_per_page(uint8_t value);

}  // namespace quarn::py
