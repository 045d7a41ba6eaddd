// The embedded-font members of Presentation, bound in its member table.
#pragma once

#include <optional>

#include "py/cast.hh"
#include "py/document.hh"
#include "py/error.hh"
#include "py/object.hh"
#include "py/ref.hh"

namespace quarn::py {

// Declares functions that take the document object first and report failure through PyResult.
// Names and kinds arrive as unconverted Python arguments, while the two settings at the end are
// plain getter and setter pairs.
[[nodiscard]] PyResult<void> embed_font(Object<DocumentState>& self, Arg name, Arg font, Arg kind,
                                        Arg license);
[[nodiscard]] PyResult<Ref> remove_embedded_font(Object<DocumentState>& self, Arg name, Arg kind);
[[nodiscard]] PyResult<Ref> remove_font(Object<DocumentState>& self, Arg name);
[[nodiscard]] PyResult<Ref> embedded_fonts(Object<DocumentState>& self);
// An empty optional is a third state beside true and false, so callers must not fold it into
// false.
[[nodiscard]] PyResult<std::optional<bool>> embed_true_type_fonts(Object<DocumentState>& self);
[[nodiscard]] PyResult<void> set_embed_true_type_fonts(Object<DocumentState>& self,
                                                       std::optional<bool> value);
[[nodiscard]] PyResult<std::optional<bool>> save_subset_fonts(Object<DocumentState>& self);
[[nodiscard]] PyResult<void> set_save_subset_fonts(Object<DocumentState>& self,
                                                   std::optional<bool> value);

}  // namespace quarn::py
