// Presentation.sign and Presentation.verify_signatures, and the report
// dicts they return.
#pragma once

#include "py/cast.hh"
#include "py/document.hh"

namespace quarn::py {

[[nodiscard]] PyResult<Ref> presentation_sign(Object<DocumentState>& self, Arg private_key,
                                              Arg certificate);
[[nodiscard]] PyResult<Ref> presentation_verify_signatures(Object<DocumentState>& self);

}  // namespace quarn::py
