// The ladder search and the font contribution capture of the fit services.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/fit_services.hh"
#include "text/trace.hh"

namespace quarn::core {

namespace {

constexpr std::string_view kApproximate = "' is approximate: ";
// Upper bound for one context's replay, where each entry counts as 32 plus the bytes of its family
// name. With no names, 524,288 entries come to exactly 16,777,216 and still pass, because only a
// larger sum is refused.
constexpr uint64_t kReplayBudget = 16u << 20;

// The closing quote is part of the prefix, so the prefix for "Aptos" does not also match a note
// about "Aptos Display".
std::string approximation_prefix(std::string_view family) {
  return "Font '" + std::string(family) + std::string(kApproximate);
}

// Folds ASCII letters only and ignores the locale; bytes outside A to Z must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Without a family the run keeps its own fonts and only the size changes. With one, the Latin,
// East Asian and complex script fonts are all replaced, so text of these scripts is measured in
// the same family.
void override_run_font(scene::RunStyle& style, uint16_t size, const std::optional<std::string>& family) {
  style.size = double(size);
  if (family) style.latin = style.east_asian = style.complex_script = *family;
}

}  // namespace

// Rewrites `input` in place, so callers pass a copy when the context must stay as it was. The
// autofit policy goes back to its default first; a stored scale left there would shrink the trial
// size a second time.
void apply_fit_text_trial(scene::TextFrameInput& input, const std::optional<std::string>& family,
                          uint16_t size) {
  input.autofit = {};
  input.wrap = 1;
  for (scene::RichParagraph& paragraph : input.paragraphs) {
    override_run_font(paragraph.paragraph_style, size, family);
    for (scene::StyledRun& run : paragraph.runs) {
      if (auto* t = std::get_if<scene::TextRunItem>(&run)) override_run_font(t->style, size, family);
      if (auto* f = std::get_if<scene::FieldRunItem>(&run)) override_run_font(f->style, size, family);
      // The edit sizes the breaks too: a line that holds only one is as
      // tall as it.
      if (auto* b = std::get_if<scene::LineBreakItem>(&run)) b->size = double(size);
    }
  }
}

// Element c belongs to context c of the owner. The functions below index `memory` by context
// number, so a list passed to them must come from the same owner with its contexts unchanged.
std::vector<render::ContextTrials> owner_trials(const TextOwner& owner) {
  std::vector<render::ContextTrials> out;
  out.reserve(owner.contexts.size());
  for (const FitContext& context : owner.contexts) {
    out.emplace_back(context.rect, context.input, context.slide_index + 1, context.directions());
  }
  return out;
}

// Tries the pairs in table order and returns the first one at which the text fits in every context
// of the owner, so a shared shape gets one setting that suits all its pages. An owner without
// contexts gets a default pair and leaves `trials` untouched. No value means that no pair in the
// table fits; an error means that a measurement failed.
Result<std::optional<AutofitPair>> choose_autofit_pair(const TextOwner& owner, text::FontDatabase& fonts,
                                                       std::vector<render::AutofitTrials>* trials,
                                                       std::vector<render::ContextTrials>* memory) {
  if (owner.contexts.empty()) return AutofitPair{};
  std::vector<render::ContextTrials> own;
  // Trials built here last for this call only. A caller that passes `memory` keeps its trial
  // objects for later calls on the same owner.
  if (memory == nullptr) {
    own = owner_trials(owner);
    memory = &own;
  }
  std::vector<render::AutofitTrials> kept;
  for (const auto& [scale, reduction] : render::kAutofitPairs) {
    bool all = true;
    // Contexts that fitted at the previous pair left their trials here. Without the clear, the
    // result would mix measurements of different pairs.
    kept.clear();
    for (size_t c = 0; c < owner.contexts.size(); ++c) {
      auto measured = (*memory)[c].autofit(fonts, scale, reduction);
      // A failed measurement ends the whole search; it does not count as a pair that is too large.
      if (!measured) return std::unexpected(autofit_diagnostic(owner.update, measured.error().display()));
      // Both trials of the pair have to fit. One context that overflows rules the pair out, so the
      // remaining contexts are not measured at it.
      if (!measured->quantized_trial.fits || !measured->persisted_trial.fits) {
        all = false;
        break;
      }
      kept.push_back(*measured);
    }
    if (all) {
      // Written only for the winning pair, one entry per context in context order. After an error
      // or a search without result the caller's vector is unchanged.
      if (trials != nullptr) *trials = std::move(kept);
      return AutofitPair{scale, uint32_t(reduction)};
    }
  }
  return std::nullopt;
}

// Keeps only the first approximation note for Aptos and the first for Aptos Display, whatever
// follows the prefix. Other lines pass through in order, repeated ones included.
std::vector<std::string> reduce_font_notes(std::vector<std::string> lines) {
  std::vector<std::string> out;
  bool seen[2] = {false, false};
  const std::string prefixes[2] = {approximation_prefix("Aptos"), approximation_prefix("Aptos Display")};
  for (std::string& line : lines) {
    bool keep = true;
    for (int k = 0; k < 2; ++k) {
      if (line.starts_with(prefixes[k])) {
        keep = !seen[k];
        seen[k] = true;
      }
    }
    if (keep) out.push_back(std::move(line));
  }
  return out;
}

// Measures each context under the edit and reports which fonts stood in for the requested ones.
// Each context takes two scopes: the first records the entries of the measurement, the second
// replays them to collect the approximation notes they cause. Lines are gathered over all contexts
// without repeats, and the first failure ends the call.
Result<std::vector<std::string>> capture_font_contributions(const TextOwner& owner,
                                                            text::FontDatabase& fonts,
                                                            const FitEdit* edit,
                                                            std::vector<render::ContextTrials>* memory) {
  std::vector<render::ContextTrials> own;
  if (memory == nullptr) {
    own = owner_trials(owner);
    memory = &own;
  }
  std::vector<std::string> out;
  std::unordered_set<std::string> reported;
  auto fail = [&](std::string_view message) { return autofit_diagnostic(owner.update, message); };
  // A linear search instead of a set keeps the lines in the order they were first found.
  auto add = [&](std::string line) {
    for (const std::string& existing : out) {
      if (existing == line) return;
    }
    out.push_back(std::move(line));
  };
  for (size_t c = 0; c < owner.contexts.size(); ++c) {
    const FitContext& context = owner.contexts[c];
    // Only a fit-text trial changes the text; the other edits change the
    // autofit the layout reads.
    std::optional<scene::TextFrameInput> fitted;
    scene::AutofitPolicy autofit = context.input.autofit;
    if (edit != nullptr) {
      switch (edit->kind) {
        case FitEdit::Kind::AutofitValues:
          // The pair is stored in thousandths of a percent, while the policy takes fractions: a
          // font scale of 90000 becomes 0.9 and a reduction of 10000 becomes 0.1.
          autofit = {scene::AutofitPolicy::Tag::StoredScale, edit->pair.font_scale / 100000.0,
                     edit->pair.line_spacing_reduction / 100000.0};
          break;
        case FitEdit::Kind::Resize: autofit = {}; break;
        case FitEdit::Kind::FitText:
          fitted = context.input;
          apply_fit_text_trial(*fitted, edit->family, edit->point_size);
          break;
      }
    }
    // Starts each context with an empty trace, so entries left by the one before are not counted
    // again.
    text::reset_font_trace(fonts);
    const text::ContributionScope a = text::begin_font_contribution_scope(fonts);
    if (a.state == text::ScopeState::Unavailable) {
      return std::unexpected(fail("font contribution capture unavailable"));
    }
    // Fit text cannot use `memory`, whose trials were built from the unedited input; the changed
    // copy is measured directly.
    auto measured = fitted ? render::measure_text_fit(context.rect, *fitted, fonts, context.slide_index + 1,
                                                      context.directions())
                           : (*memory)[c].measure(fonts, autofit);
    // The scope is closed before `measured` is looked at, so a failed measurement does not leave
    // it open. As a result, a capture error is reported ahead of a measurement error.
    auto captured = text::end_font_contribution_scope(fonts, a);
    if (!captured) return std::unexpected(fail(captured.error().display()));
    if (!*captured) return std::unexpected(fail("font contribution capture exceeded its bound"));
    if (!measured) return std::unexpected(fail(measured.error().display()));
    const std::vector<text::FontTraceEntry>& entries = **captured;

    const text::ContributionScope b = text::begin_font_contribution_scope(fonts);
    if (b.state == text::ScopeState::Unavailable) {
      return std::unexpected(fail("font diagnostic capture unavailable"));
    }
    if (auto checked = text::check_contribution_replay(fonts, entries); !checked) {
      return std::unexpected(fail(checked.error().display()));
    }
    text::FontTrace& trace = *fonts.trace.trace;
    // Counts the names already in the trace together with those about to be added. The sum serves
    // the budget test and then becomes the trace's `text_bytes`, so it must be taken before the
    // insertion.
    uint64_t bytes = 0;
    for (const auto& e : trace.entries) bytes += e.family ? e.family->size() : 0;
    for (const auto& e : entries) bytes += e.family ? e.family->size() : 0;
    if (32 * (trace.entries.size() + entries.size()) + bytes > kReplayBudget) {
      return std::unexpected(fail("font contribution replay allocation exceeds budget"));
    }
    trace.entries.insert(trace.entries.end(), entries.begin(), entries.end());
    trace.text_bytes = bytes;
    // The replayed entries are the trace's record already: a face joins the
    // contributing faces without another entry of its own.
    std::vector<text::FontId>& faces = fonts.trace.contributing_faces;
    for (const text::FontTraceEntry& e : entries) {
      if (std::ranges::find(faces, e.font) == faces.end()) faces.push_back(e.font);
      // Entries of other kinds add their face to the list but cause no approximation note.
      if (e.kind == text::FontTraceEntry::Kind::Contribution) {
        text::note_font_approximation(fonts, e.font, e.family);
      }
    }
    const std::vector<std::string> notes = fonts.trace.approximation_notes;
    auto closed = text::end_font_contribution_scope(fonts, b);
    if (!closed) return std::unexpected(fail(closed.error().display()));
    if (!*closed) return std::unexpected(fail("font diagnostic capture exceeded its bound"));
    for (const std::string& note : notes) add(note);

    for (const text::FontTraceEntry& e : entries) {
      if (e.kind != text::FontTraceEntry::Kind::Contribution || !e.family) continue;
      const text::LoadedFace* face = fonts.loaded(e.font);
      if (face == nullptr) {
        return std::unexpected(fail(text::TextLayoutError::not_loaded(e.font).display()));
      }
      // Notes are searched by exact prefix, so a request for "aptos" has to be respelled "Aptos"
      // to find its note. Other families are looked up as written.
      std::string noted = *e.family;
      if (equal_ignoring_case(noted, "Aptos")) noted = "Aptos";
      if (equal_ignoring_case(noted, "Aptos Display")) noted = "Aptos Display";
      const std::string prefix = approximation_prefix(noted);
      bool approximated = false;
      for (const std::string& note : notes) approximated = approximated || note.starts_with(prefix);
      // A substitution already told by an approximation note needs no second line, and a face
      // whose name differs only in case is no substitution.
      if (approximated || equal_ignoring_case(*e.family, face->family)) continue;
      // The NUL keeps requested and measured name apart in the key, so a pair is reported once per
      // owner even if several contexts or runs use it.
      if (reported.insert(*e.family + '\0' + face->family).second) {
        add(owner.update.owner_part + " " + child_path_text(owner.update.child_path) +
            ": requested font " + *e.family + " measured with " + face->family);
      }
    }
  }
  return out;
}

}  // namespace quarn::core
