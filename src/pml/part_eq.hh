#pragma once
// Structural equality of slide-type part models: do two models describe the
// same XML? Kept attributes compare in order, kept tokens by position and
// bytes, held XML by its bytes wherever it sits. The package build keeps a
// part's stored bytes only when the model read back from them equals the
// part's model.

#include "pml/shared_bytes.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

// A timing compares by the XML it holds: the typed tree is read from it and
// every timing edit rebuilds it, so equal bytes mean equal trees.
[[nodiscard]] bool timing_eq(const Timing& a, const Timing& b);

// List styles compare field by field, but namespace declarations among the
// container's attributes take no part: the list-style reader already records
// every binding the container needs in its kept start-tag tokens, and its
// writer declares them there, so a written style reads back with
// declarations its source tag did not carry. Likewise the bindings of p, a
// and r it was read under take no part (every written root declares them).
[[nodiscard]] bool list_style_eq(const dml::TextListStyle& a, const dml::TextListStyle& b);
[[nodiscard]] bool text_styles_eq(const MasterTextStyleSet& a, const MasterTextStyleSet& b);

bool operator==(const SlidePart& a, const SlidePart& b);
bool operator==(const MasterPart& a, const MasterPart& b);
bool operator==(const NotesSlidePart& a, const NotesSlidePart& b);
bool operator==(const NotesMasterPart& a, const NotesMasterPart& b);
bool operator==(const HandoutMasterPart& a, const HandoutMasterPart& b);

// Whether `stored` reads back as `model` (of the kind named by the
// function), so the stored bytes may be kept unchanged.
[[nodiscard]] bool slide_bytes_match(const SharedBytes& stored, const SlidePart& model);
[[nodiscard]] bool layout_bytes_match(const SharedBytes& stored, const SlidePart& model);
[[nodiscard]] bool master_bytes_match(const SharedBytes& stored, const MasterPart& model);
[[nodiscard]] bool notes_slide_bytes_match(const SharedBytes& stored, const NotesSlidePart& model);
[[nodiscard]] bool notes_master_bytes_match(const SharedBytes& stored,
                                            const NotesMasterPart& model);
[[nodiscard]] bool handout_master_bytes_match(const SharedBytes& stored,
                                              const HandoutMasterPart& model);

}  // namespace quarn::pml
