// One new slide made from a slide of a source package: the slide part, its
// notes slide and its modern comments under fresh names, their
// relationship sets rebuilt for the new place, a fresh slide id and a
// presentation relationship. Import copies between presentations (with an
// import context); duplication copies inside one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "core/slide_import_context.hh"

namespace quarn::core {

// Inserts the copy of `slide` (read from `source`) at `position` of the
// destination's slide list and returns the position. Works on the caller's
// working copy, which it leaves half changed on failure. A copy that is no
// import names in `comments_from` the presentation whose comment authors
// its modern comments name (they get fresh ids); without it such a slide
// is refused.
[[nodiscard]] Result<uint64_t> copy_slide_parts(Presentation& destination, const opc::OpcPackage& source,
                                                const SlideEntry& slide, uint64_t position,
                                                const std::string& operation,
                                                const std::optional<std::string>& destination_layout,
                                                const SlideImportContext* context, PartNamer& namer,
                                                const Presentation* comments_from = nullptr);

// Copies slide `index` right after itself and commits; `p` changes only on
// success. Charts, embedded objects and classic comment lists stay shared
// with the original (an edit of a shared chart moves it to parts of its
// own); notes, SmartArt graphs and modern comments (under fresh ids) get
// parts of their own. Returns the new
// slide's index.
[[nodiscard]] Result<uint64_t> duplicate_slide(Presentation& p, uint64_t index);

}  // namespace quarn::core
