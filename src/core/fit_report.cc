// The fit report: per owner and page, whether the text fits as it stands
// and which admitted autofit pair would make it fit on every page.
#include <algorithm>
#include <limits>
#include <utility>

#include "core/build.hh"
#include "core/fit_driver.hh"
#include "core/fit_services.hh"
#include "text/trace.hh"

namespace quarn::core {

namespace {

// Turns a presentation into a sorted list of fit records, one for each context of an owner, or a
// single one for an owner without contexts. fit_report builds a package, finds the text owners in
// it and sets up the fonts; a failure in any of these ends the whole report. evaluate_owner then
// measures the owners that have text and no reason against them, all with the same font database.
// The trials it returns run parallel to owner.contexts, so one index reads both. The page kept
// beside a report serves the final sort and is then dropped.
struct Record {
  uint64_t page = std::numeric_limits<uint64_t>::max();
  FitFrameReport report;
};

bool notes_kind(const std::string& kind) { return kind.starts_with("notes-"); }

// Everything the report measures of one owner: the pair with its trials,
// the font diagnostics, and each context's trial as it stands. A failure
// is the owner's own; the report goes on without it.
Result<void> evaluate_owner(TextOwner& owner, text::FontDatabase& fonts, std::optional<AutofitPair>& pair,
                            std::vector<render::AutofitTrials>& chosen_trials,
                            std::vector<render::FitTrial>& current) {
  // The text as it stands is most often the chosen pair's persisted
  // trial: measured once for both.
  std::vector<render::ContextTrials> memory = owner_trials(owner);
  auto chosen = choose_autofit_pair(owner, fonts, &chosen_trials, &memory);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto captured = capture_font_contributions(owner, fonts, nullptr, &memory);
  if (!captured) return std::unexpected(std::move(captured.error()));
  for (size_t c = 0; c < owner.contexts.size(); ++c) {
    auto trial = memory[c].measure(fonts, owner.contexts[c].input.autofit);
    if (!trial) return std::unexpected(autofit_diagnostic(owner.update, trial.error().display()));
    current.push_back(*trial);
  }
  // Assigned only when nothing can fail any more: after an error the pair is still empty and the
  // owner's diagnostics have not been replaced, though the two trial vectors may be partly filled.
  pair = *chosen;
  owner.update.diagnostics = std::move(*captured);
  return {};
}

}  // namespace

Result<FitReport> fit_report(const Presentation& presentation, const std::vector<text::FontInput>& inputs) {
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  auto owners = run_text_fit(*package);
  if (!owners) return std::unexpected(std::move(owners.error()));
  auto fonts = setup_fit_fonts(*package, inputs);
  if (!fonts) return std::unexpected(std::move(fonts.error()));

  std::vector<Record> records;
  std::vector<std::string> lines;
  for (TextOwner& owner : *owners) {
    const bool empty = owner.text_empty;
    std::optional<AutofitPair> pair;
    // The chosen pair's trials, per context: measured once, while choosing.
    std::vector<render::AutofitTrials> chosen_trials;
    std::vector<render::FitTrial> current;
    if (!empty && !owner.reason) {
      if (auto measured = evaluate_owner(owner, *fonts, pair, chosen_trials, current); !measured) {
        mark_unsupported(owner, measured.error());
        // The next owner is measured with the same font database, so what an abandoned measurement
        // traced must not carry over to it.
        text::reset_font_trace(*fonts);
      }
    }
    // Worked out after the measurement, so that a reason set by a failure just above counts like
    // one the owner came with.
    const bool unsupported = !empty && owner.reason.has_value();
    if (unsupported) note_unsupported(owner);
    for (const std::string& line : owner.update.diagnostics) lines.push_back(line);
    // Without a context there is no page to name: the record keeps the maximum page number and so
    // sorts behind the numbered pages. Text that could not be placed counts as overflowing.
    if (owner.contexts.empty()) {
      Record record;
      record.report.update = owner.update;
      record.report.update.status = empty ? "empty" : "unsupported";
      record.report.context = "uninstantiated";
      record.report.overflow = !empty;
      records.push_back(std::move(record));
      continue;
    }
    for (size_t c = 0; c < owner.contexts.size(); ++c) {
      const FitContext& context = owner.contexts[c];
      Record record;
      record.page = context.slide_index;
      FitFrameReport& report = record.report;
      report.update = owner.update;
      report.context = context.page_name;
      if (empty) {
        report.update.status = "empty";
      } else if (unsupported) {
        // After a failure the trial vectors can be shorter than the contexts, so this branch must
        // not index them.
        report.overflow = true;
      } else {
        const render::FitTrial& trial = current[c];
        report.overflow = !trial.fits;
        report.measured_font_scale = trial.font_scale;
        // A reduction is reported only in mode 1, where an absent value reads as 0.0; in the other
        // modes it is 0.0 whatever the input holds.
        report.current_line_spacing_reduction =
            owner.update.mode == 1 ? context.input.autofit.line_reduction.value_or(0.0) : 0.0;
        if (pair) {
          report.needed_scale = pair->font_scale;
          report.needed_reduction = pair->line_spacing_reduction;
          report.quantized_trial = chosen_trials[c].quantized_trial;
          report.persisted_trial = chosen_trials[c].persisted_trial;
        } else {
          // No admitted pair fits all contexts. The overflow flag keeps what the current trial
          // showed, while the scale and reduction measured with it are withdrawn.
          report.update.status = "unfit";
          report.measured_font_scale.reset();
          report.current_line_spacing_reduction.reset();
        }
      }
      records.push_back(std::move(record));
    }
  }
  // Order is page, slide text before notes, part, path, then cell. Paths compare number by number,
  // so {2} comes before {2, 5} and that before {3}; a shape precedes cells, and cell (0, 3)
  // precedes (1, 0). Records equal in all of these stay in owner and context order.
  std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
    if (a.page != b.page) return a.page < b.page;
    const bool an = notes_kind(a.report.update.owner_kind);
    const bool bn = notes_kind(b.report.update.owner_kind);
    if (an != bn) return !an;
    const AutofitUpdate& x = a.report.update;
    const AutofitUpdate& y = b.report.update;
    if (x.owner_part != y.owner_part) return x.owner_part < y.owner_part;
    if (x.child_path != y.child_path) return x.child_path < y.child_path;
    if (x.cell.is_cell != y.cell.is_cell) return !x.cell.is_cell;
    if (x.cell.row != y.cell.row) return x.cell.row < y.cell.row;
    return x.cell.column < y.cell.column;
  });
  FitReport out;
  out.frames.reserve(records.size());
  for (Record& record : records) out.frames.push_back(std::move(record.report));
  // Reduced over all owners together, so a repeated note survives once for the report; the frames
  // keep their own full diagnostics. Lines are in owner order, not in the sorted order of the
  // frames.
  out.diagnostics = reduce_font_notes(std::move(lines));
  return out;
}

}  // namespace quarn::core
