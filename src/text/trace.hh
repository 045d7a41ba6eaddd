// The font contribution trace of a database: which faces took part in the
// text of a run, the notes that text asking for Aptos was set in another
// face, and scopes that capture the entries of one stretch of work so a
// cached result can replay them later. The trace stays within 4,096
// entries and 16 MiB and gives up (overflows) rather than fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/error.hh"

namespace quarn::text {

using FontId = uint32_t;
class FontDatabase;

struct FontTraceEntry {
  enum class Kind : uint8_t { Face, Contribution };
  Kind kind = Kind::Face;
  FontId font = 0;
  // The family the run asked for (Contribution only); absent when it
  // named none.
  std::optional<std::string> family;

  bool operator==(const FontTraceEntry&) const = default;
};

struct FontTrace {
  std::vector<FontTraceEntry> entries;
  uint64_t owner_serial = 0;
  uint64_t depth = 0;
  uint64_t text_bytes = 0;
  bool overflowed = false;
  // Slots the entry list has allocated, growing by doubling from 4; the
  // byte budget charges slots, not entries.
  size_t slots = 0;
};

// What a stretch of work begun and ended with no trace did to the trace
// state that outlives it: every face it added to the contributing faces
// (each once, in order) and every approximation note it asked for outside
// a scope (notes asked for inside one are cut when the scope ends), with
// the scope serials it took. Replayed on a state with no trace, it does
// what running the work again would.
struct TraceRecording {
  std::vector<FontId> contributed;
  std::vector<std::pair<FontId, std::optional<std::string>>> approximations;
  uint64_t scopes = 0;
};

struct FontTraceState {
  std::vector<FontId> contributing_faces;
  std::vector<std::string> approximation_notes;
  std::optional<FontTrace> trace;
  // Set while a recording is taken.
  TraceRecording* recording = nullptr;
};

enum class ScopeState : uint8_t { Nested = 0, Created = 1, Unavailable = 2 };

struct ContributionScope {
  uint64_t owner_serial = 0;
  size_t start = 0;
  uint64_t depth = 0;
  size_t notes_start = 0;
  ScopeState state = ScopeState::Unavailable;
};

void reset_font_trace(FontDatabase& database);
void note_face_contribution(FontDatabase& database, FontId font);
[[nodiscard]] TextResult<void> record_text_contribution(FontDatabase& database, FontId font,
                                                        std::optional<std::string_view> family,
                                                        size_t text_length);
void note_font_approximation(FontDatabase& database, FontId font,
                             std::optional<std::string_view> family);
// The approximation notes recorded so far, taken out so that the work that
// follows records its own notes as it would after a reset; give them back
// with `restore_approximation_notes`, which keeps each family's first note.
[[nodiscard]] std::vector<std::string> set_aside_approximation_notes(FontDatabase& database);
void restore_approximation_notes(FontDatabase& database, std::vector<std::string> earlier);
ContributionScope begin_font_contribution_scope(FontDatabase& database);
// The entries recorded inside the scope, or nothing when the trace
// overflowed; scopes close innermost first.
[[nodiscard]] TextResult<std::optional<std::vector<FontTraceEntry>>> end_font_contribution_scope(
    FontDatabase& database, const ContributionScope& scope);
[[nodiscard]] TextResult<void> check_contribution_replay(
    const FontDatabase& database, const std::vector<FontTraceEntry>& entries);

// Adds the recording's faces and notes as the work it recorded did.
void replay_trace_recording(FontDatabase& database, const TraceRecording& recording);
// How many serials the scope counter can still hand out.
[[nodiscard]] uint64_t scope_serials_left();

// Serials of the process-wide scope counter; none once it is exhausted.
// Exposed so tests can drive the counter to its end.
std::optional<uint64_t> take_scope_serial();

}  // namespace quarn::text
