#pragma once
// An imported notes slide ends up under the destination's notes master, whose
// theme would answer every theme font token and scheme colour in it. Keeping
// the source formatting means the notes slide states the source theme's
// values itself: tokens become typefaces, scheme colours become RGB colours
// (transforms kept). A token the source theme leaves to its per-script font
// list, where the destination's list differs, stays as written and so takes
// the destination's fonts. Everything else stays byte for byte.

#include <string>
#include <string_view>

#include "core/error.hh"
#include "dml/color_resolve.hh"
#include "dml/theme.hh"

namespace quarn::core {

struct BakedNotesTheme {
  std::string xml;
  // Some token left to the per-script font list now resolves through the
  // destination's collection, which differs from the source's.
  bool script_fonts_follow_destination = false;
};

// `destination` only decides whether a token the source leaves to the
// per-script font list resolves the same way there (both collections
// equal). `map` is the colour map in force for the notes slide. Errors
// name `part`.
[[nodiscard]] Result<BakedNotesTheme> bake_source_notes_theme(std::string_view xml,
                                                              const dml::ThemeData& source,
                                                              const dml::ThemeData& destination,
                                                              const dml::ColorMap& map, std::string_view part);

}  // namespace quarn::core
