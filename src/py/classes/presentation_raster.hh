// The raster members of Presentation, bound in its member table.
#pragma once

#include <optional>

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

using RasterSelf = Object<DocumentState>;
using MaybeArg = std::optional<Arg>;

// Returns bytes, or None if no image came out. A failed conversion, borrow or rendering comes back
// as the error in the PyResult.
[[nodiscard]] PyResult<Ref> presentation_render_slide_to_png(RasterSelf& self, Arg slide_index, Arg dpi,
                                                             MaybeArg fonts, MaybeArg font_dir,
                                                             MaybeArg font_dirs);
// Returns a pair of the image (or None) and a tuple of diagnostics that cover the whole deck.
[[nodiscard]] PyResult<Ref> presentation_render_slide_to_png_with_diagnostics(
    RasterSelf& self, Arg slide_index, Arg dpi, MaybeArg fonts, MaybeArg font_dir, MaybeArg font_dirs);
// Returns a list of PNG bytes; dpi defaults to 150 in this whole family.
[[nodiscard]] PyResult<Ref> presentation_render_all_slides(RasterSelf& self, Arg dpi, MaybeArg fonts,
                                                           MaybeArg font_dir, MaybeArg font_dirs);
// Returns `(list, diagnostics)` instead of the bare list.
[[nodiscard]] PyResult<Ref> presentation_render_all_slides_with_diagnostics(RasterSelf& self, Arg dpi,
                                                                            MaybeArg fonts,
                                                                            MaybeArg font_dir,
                                                                            MaybeArg font_dirs);
// Like the slides form, but paints the notes pages.
[[nodiscard]] PyResult<Ref> presentation_render_all_notes(RasterSelf& self, Arg dpi, MaybeArg fonts,
                                                          MaybeArg font_dir, MaybeArg font_dirs);
// Returns `(list, diagnostics)` for the notes pages.
[[nodiscard]] PyResult<Ref> presentation_render_all_notes_with_diagnostics(RasterSelf& self, Arg dpi,
                                                                           MaybeArg fonts,
                                                                           MaybeArg font_dir,
                                                                           MaybeArg font_dirs);
// `slides_per_page` defaults to 6 and must be a count the layout check accepts.
[[nodiscard]] PyResult<Ref> presentation_render_all_handouts(RasterSelf& self, Arg slides_per_page, Arg dpi,
                                                             MaybeArg fonts, MaybeArg font_dir,
                                                             MaybeArg font_dirs);
// Returns a list of bytes for PNG and JPEG but a single bytes object for TIFF. `slides` holds
// indices counted from 0, and None takes the whole deck. `quality` goes with JPEG alone and
// `transparent` with PNG alone; other combinations raise ValueError.
[[nodiscard]] PyResult<Ref> presentation_render_slides(RasterSelf& self, Arg dpi, Arg format,
                                                       MaybeArg quality, Arg transparent,
                                                       MaybeArg slides, MaybeArg fonts, MaybeArg font_dir,
                                                       MaybeArg font_dirs);

}  // namespace quarn::py
