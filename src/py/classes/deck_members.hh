// The members of Presentation that lead to its slides, layouts and masters
// and replace text across the deck, bound in its member table.
#pragma once

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

[[nodiscard]] PyResult<Ref> presentation_slides(Object<DocumentState>& self);
[[nodiscard]] PyResult<Ref> presentation_slide_layouts(Object<DocumentState>& self);
[[nodiscard]] PyResult<Ref> presentation_slide_masters(Object<DocumentState>& self);
[[nodiscard]] PyResult<Ref> presentation_slide_master(Object<DocumentState>& self);

[[nodiscard]] PyResult<uint64_t> replace_text(Object<DocumentState>& self, Arg placeholder,
                                              Arg replacement, Arg expect);
[[nodiscard]] PyResult<uint64_t> try_replace_text(Object<DocumentState>& self, Arg placeholder,
                                                  Arg replacement, Arg expect);
[[nodiscard]] PyResult<Ref> replace_all(Object<DocumentState>& self, Arg pairs);
// Defined with the HeaderFooter view.
[[nodiscard]] PyResult<void> presentation_set_header_footer(Object<DocumentState>& self,
                                                            Arg slide_number, Arg footer, Arg date,
                                                            Arg hide_on_title, Arg date_format,
                                                            Arg date_cache);

}  // namespace quarn::py
