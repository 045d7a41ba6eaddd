// Read-only lookups the master, theme and layout edits share: a master's
// part, its theme and its layouts, a fresh part name modelled on another,
// and the check that a part copied between presentations stands alone.
// None of them changes the record or the package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

// The part name of the master at position `index` of the presentation
// part's master id list (which also names the master handles), followed
// through the main part's relationship; nothing past the end of the list.
// Errors: MissingRelationship (main part, r:id), MalformedPart "master
// relationship has the wrong type", ExternalRelationship (main part, Id).
[[nodiscard]] Result<std::optional<std::string>> master_part_name(const Presentation& p,
                                                                  uint64_t index);

// The theme part of the master at `index`: its first relationship of the
// theme type. An index past the list fails with InvalidShapeMutation "edit
// theme" / "master index is out of range"; no theme relationship with
// MalformedPart "master has no theme relationship"; an external one with
// ExternalRelationship.
[[nodiscard]] Result<std::string> master_theme_part(const Presentation& p, uint64_t index);

// The layouts of the master at `index` of the master list, as indices into
// the layout list, in the order of its p:sldLayoutIdLst. Every entry must
// lead through an internal layout relationship to a layout of the record
// whose own master is this one.
[[nodiscard]] Result<std::vector<uint64_t>> master_layout_list(const Presentation& p,
                                                               uint64_t index);

// A part name no part of the package uses: the source's folder, its stem
// without trailing digits ("part" when nothing is left) and its extension
// ("xml" when it has none), numbered one past the largest number in use
// there (folder and stem compared ignoring ASCII case). Two calls on one
// package give the same name: store each before asking for the next.
[[nodiscard]] std::string fresh_part_name_like(const opc::OpcPackage& package,
                                               std::string_view source_part);

// Success when the part exists and has no relationships of its own.
// MissingPart when absent; InvalidPresentationMutation `operation` / "image
// part {} owns relationships outside the bounded cross-presentation
// transfer" when it has one or more.
[[nodiscard]] Result<void> leaf_part_for_copy(const opc::OpcPackage& package,
                                              std::string_view part_name,
                                              const std::string& operation);

}  // namespace quarn::core
