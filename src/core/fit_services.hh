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

// The first pair of the ladder under which every context fits, both as
// quantized and as persisted; (100000, 0) at once without contexts.
[[nodiscard]] Result<std::optional<AutofitPair>> choose_autofit_pair(const TextOwner& owner,
                                                                     text::FontDatabase& fonts);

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
    const TextOwner& owner, text::FontDatabase& fonts, const FitEdit* edit);

// Keeps only the first approximation note for each of Aptos and Aptos
// Display; every other line stays.
[[nodiscard]] std::vector<std::string> reduce_font_notes(std::vector<std::string> lines);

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

}  // namespace quarn::core
