// The fit services over a presentation: the fit report (read-only facts
// per owner and page), the autofit refresh (write the first admitted
// autofit pair, or the extent the text needs) and the pieces they share:
// the ladder search, font contribution capture and the edits of one owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hh"
#include "core/fit_owners.hh"
#include "core/presentation.hh"
#include "opc/package.hh"
#include "render/text_fit.hh"
#include "text/font_database.hh"

namespace quarn::core {

struct AutofitPair {
  uint32_t font_scale = 100000;
  uint32_t line_spacing_reduction = 0;
  bool operator==(const AutofitPair&) const = default;
};

// The remembered trials of each of the owner's contexts, in context order;
// they borrow the contexts, which must outlive them unchanged.
[[nodiscard]] std::vector<render::ContextTrials> owner_trials(const TextOwner& owner);

// The first pair of the ladder under which every context fits, both as
// quantized and as persisted; (100000, 0) at once without contexts. With
// `trials`, the chosen pair's trials of each context, in context order.
// `memory` (from `owner_trials`) keeps the trials for later measurements
// of the owner.
[[nodiscard]] Result<std::optional<AutofitPair>> choose_autofit_pair(
    const TextOwner& owner, text::FontDatabase& fonts,
    std::vector<render::AutofitTrials>* trials = nullptr,
    std::vector<render::ContextTrials>* memory = nullptr);

// The edit one owner receives.
struct FitEdit {
  enum class Kind : uint16_t { AutofitValues = 0, Resize = 1, FitText = 2 };
  Kind kind = Kind::AutofitValues;
  AutofitPair pair;
  OwnerBounds bounds;
  uint16_t point_size = 0;
  std::optional<std::string> family;
};

// Measures the owner once more in every context under the edit, and tells
// which requested families were measured with another family's face, and
// which theme fonts were approximated.
[[nodiscard]] Result<std::vector<std::string>> capture_font_contributions(
    const TextOwner& owner, text::FontDatabase& fonts, const FitEdit* edit,
    std::vector<render::ContextTrials>* memory = nullptr);

// Keeps only the first approximation note for each of Aptos and Aptos
// Display; every other line stays.
[[nodiscard]] std::vector<std::string> reduce_font_notes(std::vector<std::string> lines);

// The input of a fit-text trial: every run at one size (and in one
// family, when given), wrapped, unscaled.
void apply_fit_text_trial(scene::TextFrameInput& input, const std::optional<std::string>& family,
                          uint16_t size);

// Writes the edit into the owner's part of the package; whether the part's
// bytes changed. Each call reads the part afresh, so edits of one part see
// each other.
[[nodiscard]] Result<bool> apply_fit_update(opc::OpcPackage& package, const AutofitUpdate& owner,
                                            const FitEdit& edit);

// The edited package becomes the presentation: written, read back, with
// the signature-broken flag set when the presentation's signatures were
// already broken or the package is signed.
[[nodiscard]] Result<void> commit_fit_transaction(Presentation& presentation, opc::OpcPackage package);
// The same for a package built from the record in which the fit changed
// the bytes of slide part `part` alone: that slide is read from its new
// bytes into a copy of the record, and the copy is committed as any edit
// is, writing and reading back only what changed.
[[nodiscard]] Result<void> commit_fit_slide_edit(Presentation& presentation, opc::OpcPackage package,
                                                 std::string_view part);

struct FitFrameReport {
  AutofitUpdate update;
  std::string context;
  bool overflow = false;
  std::optional<uint32_t> needed_scale;
  std::optional<uint32_t> needed_reduction;
  std::optional<double> measured_font_scale;
  std::optional<double> current_line_spacing_reduction;
  std::optional<render::FitTrial> quantized_trial;
  std::optional<render::FitTrial> persisted_trial;
  bool operator==(const FitFrameReport&) const = default;
};

struct FitReport {
  std::vector<FitFrameReport> frames;
  std::vector<std::string> diagnostics;
  bool operator==(const FitReport&) const = default;
};

[[nodiscard]] Result<FitReport> fit_report(const Presentation& presentation,
                                           const std::vector<text::FontInput>& fonts);

struct AutofitRefreshResult {
  std::vector<AutofitUpdate> updates;
  std::vector<std::string> diagnostics;
  bool changed = false;
  bool operator==(const AutofitRefreshResult&) const = default;
};

// Writes the first admitted pair into every normal-autofit owner and the
// extent its text needs into every shape-autofit owner; commits into the
// presentation only when a part changed.
// The identity of one slide text frame as fit_text looks it up: the slide
// part, the shape chain and the cell, by which it is found among the owners
// measured from the package fit_text builds.
struct FitTextTarget {
  std::string owner_part;
  std::vector<uint64_t> child_path;
  OwnerCell cell;
};

// The target in the live document: the slide by index, the chain through
// groups, a p:sp with a text body or a table cell that has one.
[[nodiscard]] Result<FitTextTarget> fit_text_target(const Presentation& presentation, uint64_t slide_index,
                                                    const std::vector<uint64_t>& shapes,
                                                    std::optional<OwnerCell> cell);

// The largest size from `max_size` down at which the frame's text fits on
// every page that draws it, written into every run of the frame (with the
// family, when given), autofit off and wrapping on; committed in place.
[[nodiscard]] Result<AutofitUpdate> fit_text(Presentation& presentation, const FitTextTarget& target,
                                             int64_t max_size, const std::optional<std::string>& family,
                                             const std::vector<text::FontInput>& fonts);

[[nodiscard]] Result<AutofitRefreshResult> refresh_autofit(Presentation& presentation,
                                                           const std::vector<text::FontInput>& fonts);

}  // namespace quarn::core
