// The Presentation members that lay out and fit text, and the conversion of
// their native results into the value classes of layout.cc.
#pragma once

#include <optional>
#include <vector>

#include "core/fit_services.hh"
#include "core/text_layout_report.hh"
#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

[[nodiscard]] PyResult<Ref> text_frame_layouts_tuple(const std::vector<core::TextFrameLayout>& frames);

[[nodiscard]] PyResult<Ref> fit_report_object(core::FitReport report);

[[nodiscard]] PyResult<Ref> presentation_fit_report(Object<DocumentState>& self, std::optional<Arg> fonts,
                                                    std::optional<Arg> font_dir,
                                                    std::optional<Arg> font_dirs);

[[nodiscard]] PyResult<Ref> presentation_text_layout(Object<DocumentState>& self,
                                                     std::optional<Arg> width_factor,
                                                     std::optional<Arg> fonts,
                                                     std::optional<Arg> font_dir,
                                                     std::optional<Arg> font_dirs);

}  // namespace quarn::py
