/*
 * Keeps the record of which faces drew text, in two lifetimes: the face list and approximation
 * notes stay until reset or set aside, while the entry trace exists only between the outermost
 * scope's begin and end. Noting calls append to both, and also to a recording when one is set,
 * which a later replay feeds back through the same helpers. Nested scopes share one trace and mark
 * their part by a start index and a depth, so they must end innermost first. Once over budget, the
 * trace drops its entries but keeps its serial and depth, so open scopes can still end.
 */
#include "text/trace.hh"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "text/font_database.hh"
#include "text/limits.hh"

namespace quarn::text {

namespace {

// Starts at 1, so the owner serial 0 of a default ContributionScope never matches a serial handed
// out here.
std::atomic<uint64_t> g_scope_serial{1};

// The serial and depth are left alone on purpose: end_font_contribution_scope compares both before
// it looks at the overflow.
void overflow(FontTrace& trace) {
  trace.entries.clear();
  trace.entries.shrink_to_fit();
  trace.slots = 0;
  trace.text_bytes = 0;
  trace.overflowed = true;
}

uint64_t family_bytes(const FontTraceEntry& entry) {
  return entry.family ? entry.family->size() : 0;
}

// Appends as a list growing by doubling from 4 slots would, tracking the
// slots so the byte budget charges what such a list allocates.
void push_entry(FontTrace& trace, FontTraceEntry entry) {
  // With 4 entries in 4 slots, the fifth entry raises the charge to 8 slots at once.
  if (trace.entries.size() == trace.slots) trace.slots = trace.slots == 0 ? 4 : trace.slots * 2;
  trace.entries.push_back(std::move(entry));
}

bool over_byte_budget(const FontTrace& trace) {
  return kTraceSlotBytes * trace.slots + trace.text_bytes > kTraceBytes;
}

void add_contributing(FontTraceState& state, FontId font) {
  // The recording has its own duplicate check: a face the state already lists must still be
  // recorded, because the state it is replayed on may lack it.
  if (TraceRecording* r = state.recording) {
    if (std::find(r->contributed.begin(), r->contributed.end(), font) == r->contributed.end()) {
      r->contributed.push_back(font);
    }
  }
  auto& faces = state.contributing_faces;
  if (std::find(faces.begin(), faces.end(), font) == faces.end()) faces.push_back(font);
}

bool trace_ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a prefix does not match. Only A to Z are
  // folded, whatever the locale; other bytes must be equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

void cut_notes(FontTraceState& state, size_t start) {
  // The notes may have been reset or set aside since the scope began. Without the size test,
  // resize would then pad the list with empty notes.
  if (state.approximation_notes.size() >= start) state.approximation_notes.resize(start);
}

}  // namespace

std::optional<uint64_t> take_scope_serial() {
  uint64_t current = g_scope_serial.load();
  while (true) {
    // The maximum itself is never handed out, so the counter cannot wrap and give a serial twice.
    if (current == std::numeric_limits<uint64_t>::max()) return std::nullopt;
    // A failed exchange reloads current, so the next turn tests the fresh value for exhaustion
    // again.
    if (g_scope_serial.compare_exchange_weak(current, current + 1)) return current;
  }
}

uint64_t scope_serials_left() {
  return std::numeric_limits<uint64_t>::max() - g_scope_serial.load();
}

void replay_trace_recording(FontDatabase& database, const TraceRecording& recording) {
  for (FontId font : recording.contributed) add_contributing(database.trace, font);
  for (const auto& [font, family] : recording.approximations) note_font_approximation(database, font, family);
}

// Open scopes lose their trace here; ending one afterwards returns an error. A recording in
// progress is left in place.
void reset_font_trace(FontDatabase& database) {
  database.trace.trace.reset();
  database.trace.contributing_faces.clear();
  database.trace.approximation_notes.clear();
}

void note_face_contribution(FontDatabase& database, FontId font) {
  auto& trace = database.trace.trace;
  if (trace && !trace->overflowed) {
    if (trace->entries.size() > kTraceEntries - 1) {
      overflow(*trace);
    } else {
      push_entry(*trace, {FontTraceEntry::Kind::Face, font, std::nullopt});
      if (over_byte_budget(*trace)) overflow(*trace);
    }
  }
  // Runs with no trace and after an overflow too, so the list of contributing faces does not
  // depend on the budget.
  add_contributing(database.trace, font);
}

TextResult<void> record_text_contribution(FontDatabase& database, FontId font,
                                          std::optional<std::string_view> family,
                                          size_t text_length) {
  // Tested before the font is looked up, so empty text succeeds even for a font that is not
  // loaded.
  if (text_length == 0) return {};
  if (database.loaded(font) == nullptr) return std::unexpected(TextLayoutError::not_loaded(font));
  auto& trace = database.trace.trace;
  if (trace) {
    uint64_t length = family ? family->size() : 0;
    bool wraps = length > std::numeric_limits<uint64_t>::max() - trace->text_bytes;
    uint64_t text = wraps ? 0 : trace->text_bytes + length;
    // Counts just one slot more than the entries, so it can pass where the doubling in push_entry
    // does not: 4 full slots are charged as 5 here and as 8 after the push. The budget is
    // therefore tested again after it.
    uint64_t slots = std::max<uint64_t>(trace->slots, trace->entries.size() + 1);
    if (wraps || kTraceSlotBytes * slots + text > kTraceBytes) {
      if (!trace->overflowed) overflow(*trace);
    } else if (trace->entries.size() > kTraceEntries - 1) {
      if (!trace->overflowed) overflow(*trace);
    } else if (!trace->overflowed) {
      push_entry(*trace, {FontTraceEntry::Kind::Contribution, font,
                          family ? std::optional<std::string>(std::string(*family))
                                 : std::nullopt});
      trace->text_bytes += length;
      if (over_byte_budget(*trace)) overflow(*trace);
    }
  }
  add_contributing(database.trace, font);
  note_font_approximation(database, font, family);
  return {};
}

void note_font_approximation(FontDatabase& database, FontId font,
                             std::optional<std::string_view> family) {
  if (!family) return;
  // Notes made under a trace are cut when their scope ends, so only those made without one are
  // recorded. The request is stored before the family tests below, which a replay runs again.
  if (TraceRecording* r = database.trace.recording; r != nullptr && !database.trace.trace) {
    const bool seen = std::any_of(r->approximations.begin(), r->approximations.end(), [&](const auto& a) {
      return a.first == font && a.second == family;
    });
    if (!seen) r->approximations.emplace_back(font, std::string(*family));
  }
  std::string_view theme_font;
  if (trace_ascii_equal_ignoring_case(*family, "aptos")) {
    theme_font = "Aptos";
  } else if (trace_ascii_equal_ignoring_case(*family, "aptos display")) {
    theme_font = "Aptos Display";
  } else {
    return;
  }
  auto position = database.loaded_position(font);
  if (!position) return;
  if (face_has_family_name(database, *position, theme_font)) return;
  // The closing quote is part of the prefix, so a note for 'Aptos Display' does not count as one
  // for 'Aptos'. The first face selected for a family is the one its note names.
  std::string prefix = "Font '" + std::string(theme_font) + "' is approximate: ";
  auto& notes = database.trace.approximation_notes;
  if (std::any_of(notes.begin(), notes.end(),
                  [&](const std::string& note) { return note.starts_with(prefix); })) {
    return;
  }
  notes.push_back(prefix + "selected '" + database.loaded_faces[*position].family +
                  "' for contributing text");
}

std::vector<std::string> set_aside_approximation_notes(FontDatabase& database) {
  return std::exchange(database.trace.approximation_notes, {});
}

void restore_approximation_notes(FontDatabase& database, std::vector<std::string> earlier) {
  // The earlier notes go back first and so win: if both lists have a note for 'Aptos', the later
  // one is dropped, while a later 'Aptos Display' note is appended.
  std::vector<std::string> later = std::exchange(database.trace.approximation_notes, std::move(earlier));
  auto& notes = database.trace.approximation_notes;
  for (std::string& note : later) {
    // A note reads "Font '<family>' is approximate: ..."; one per family.
    const std::string_view prefix = std::string_view(note).substr(0, note.find(": ") + 2);
    if (std::none_of(notes.begin(), notes.end(),
                     [&](const std::string& n) { return n.starts_with(prefix); })) {
      notes.push_back(std::move(note));
    }
  }
}

ContributionScope begin_font_contribution_scope(FontDatabase& database) {
  auto& trace = database.trace.trace;
  ScopeState state = ScopeState::Nested;
  if (!trace) {
    auto serial = take_scope_serial();
    // Only a scope that opens the trace asks for a serial, so nested scopes add nothing to this
    // count.
    if (TraceRecording* r = database.trace.recording) ++r->scopes;
    if (!serial) return ContributionScope{};
    trace = FontTrace{};
    trace->owner_serial = *serial;
    state = ScopeState::Created;
  }
  // The depth is not raised for an unavailable scope, so the enclosing scopes still match when
  // they end. Passing the unavailable one to the end call gives an error.
  if (trace->overflowed) return ContributionScope{};
  if (trace->depth == std::numeric_limits<uint64_t>::max()) return ContributionScope{};
  // Raised before it is copied into the scope: the outermost holds 1, the next 2. Ending the outer
  // one while the trace stands at 2 is refused.
  trace->depth += 1;
  return ContributionScope{trace->owner_serial, trace->entries.size(), trace->depth,
                           database.trace.approximation_notes.size(), state};
}

TextResult<std::optional<std::vector<FontTraceEntry>>> end_font_contribution_scope(
    FontDatabase& database, const ContributionScope& scope) {
  auto& trace = database.trace.trace;
  if (!trace) return std::unexpected(TextLayoutError::layout("font contribution scope no longer active"));
  // An overflow gives the entries up, those before a nested scope's start
  // too, so the start is checked only against a trace that keeps them.
  if (trace->owner_serial != scope.owner_serial || trace->depth != scope.depth ||
      (!trace->overflowed && scope.start > trace->entries.size())) {
    return std::unexpected(TextLayoutError::layout("stale or nested font contribution scope"));
  }
  if (trace->overflowed) {
    cut_notes(database.trace, scope.notes_start);
    if (scope.state == ScopeState::Created) {
      trace.reset();
    } else {
      // The overflow flag stays set, so each enclosing scope also ends with no entries, until the
      // outermost removes the trace.
      trace->depth -= 1;
    }
    return std::optional<std::vector<FontTraceEntry>>();
  }
  uint64_t count = trace->entries.size() - scope.start;
  uint64_t bytes = 0;
  for (size_t i = scope.start; i < trace->entries.size(); ++i) bytes += family_bytes(trace->entries[i]);
  // The division keeps the product and sum on the next line from wrapping. Nothing has been
  // changed yet, so this error leaves the trace, its depth and the notes as they were.
  if (count > (std::numeric_limits<uint64_t>::max() - bytes) / kTraceSlotBytes ||
      kTraceSlotBytes * count + bytes > kTraceBytes) {
    return std::unexpected(TextLayoutError::layout("font trace capture exceeds byte budget"));
  }
  std::vector<FontTraceEntry> captured(trace->entries.begin() + ptrdiff_t(scope.start),
                                       trace->entries.end());
  cut_notes(database.trace, scope.notes_start);
  if (scope.state == ScopeState::Created) {
    trace.reset();
  } else {
    // The enclosing scope keeps what came before this one, plus its Face entries. With start 2 and
    // a Face and a Contribution recorded since, 3 entries remain and both new ones are returned.
    std::vector<FontTraceEntry> kept(trace->entries.begin(),
                                     trace->entries.begin() + ptrdiff_t(scope.start));
    for (const FontTraceEntry& entry : captured) {
      if (entry.kind == FontTraceEntry::Kind::Face) kept.push_back(entry);
    }
    trace->entries = std::move(kept);
    // Recounted because the dropped contributions took their family names with them. The slots are
    // not lowered, so the budget goes on charging the largest size reached.
    trace->text_bytes = 0;
    for (const FontTraceEntry& entry : trace->entries) trace->text_bytes += family_bytes(entry);
    trace->depth -= 1;
  }
  return std::optional<std::vector<FontTraceEntry>>(std::move(captured));
}

// A dry run that changes nothing: fonts are checked first, then the budget the entries would need
// on top of the current trace.
TextResult<void> check_contribution_replay(const FontDatabase& database,
                                           const std::vector<FontTraceEntry>& entries) {
  uint64_t text = 0;
  for (const FontTraceEntry& entry : entries) {
    if (database.loaded(entry.font) == nullptr) {
      return std::unexpected(TextLayoutError::not_loaded(entry.font));
    }
    uint64_t length = family_bytes(entry);
    if (length > std::numeric_limits<uint64_t>::max() - text) {
      return std::unexpected(TextLayoutError::layout("font trace byte count overflow"));
    }
    text += length;
  }
  auto refused = [] {
    return std::unexpected(TextLayoutError::layout("font contribution replay exceeds trace budget"));
  };
  const auto& trace = database.trace.trace;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  if (trace) {
    uint64_t n = trace->entries.size() + entries.size();
    uint64_t slots = std::max<uint64_t>(trace->slots, n);
    // Must precede the multiplication below, which could otherwise wrap to a small number and
    // pass.
    if (slots > (kMax - trace->text_bytes) / kTraceSlotBytes) return refused();
    uint64_t allocated = kTraceSlotBytes * slots + trace->text_bytes;
    // An overflowed trace refuses even an empty list of entries.
    if (trace->overflowed || n > kTraceEntries) return refused();
    if (text > kMax - allocated || text + allocated > kTraceBytes) return refused();
  } else {
    // With no trace there is nothing to add to, so the entries are charged alone, one slot each.
    if (entries.size() > kTraceEntries) return refused();
    if (text + kTraceSlotBytes * entries.size() > kTraceBytes) return refused();
  }
  return {};
}

}  // namespace quarn::text
