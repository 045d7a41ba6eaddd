// Importing slides of a source presentation (or of the destination itself)
// into a destination. The import first checks every selected slide and
// everything it would carry against a private package built from the
// source, writing nothing; only then does it copy into a working copy of
// the destination, which becomes the destination at the commit. A refusal
// at any point leaves both presentations as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/baked_master_memo.hh"
#include "core/error.hh"
#include "core/presentation.hh"

namespace quarn::core {

struct SlideImportRequest {
  // A private copy of the source's record: the import may rewrite parts of
  // the package it builds from it, never the source itself.
  const Presentation* source = nullptr;
  std::optional<uint64_t> layout;  // one destination layout for every slide
  std::optional<uint64_t> index;   // where the first new slide goes; absent: the end
  bool keep_source_formatting = false;
  bool keep_sections = false;
  std::vector<uint64_t> selected;  // source slides, in the order of the new slides
  // (source slide, destination slide before the insertion): slides not
  // imported whose jumps are to land on an existing destination slide.
  std::vector<std::pair<uint64_t, uint64_t>> slide_map;
  // The destination's baked masters kept from earlier imports into it, and
  // for later ones; none: baked for this import alone.
  BakedMasterMemo* baked_masters = nullptr;
  // The same for the source's masters as the import carries them.
  BakedMasterMemo* source_masters = nullptr;
};

struct SlideImportResult {
  std::vector<uint64_t> indices;  // of the new slides, in selection order
  std::vector<std::string> diagnostics;
};

// Runs the import and commits it into `destination`, which changes only on
// success. Refusals use the operation "import slide".
[[nodiscard]] Result<SlideImportResult> import_slides_core(Presentation& destination,
                                                           const SlideImportRequest& request);

// The first destination layout named like the source slide's layout (names
// compared byte for byte).
[[nodiscard]] Result<uint64_t> destination_layout_by_name(const SharedEntries<LayoutEntry>& layouts,
                                                          const Presentation& source, uint64_t slide);

}  // namespace quarn::core
