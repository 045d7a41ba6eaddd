#pragma once
// An imported notes slide lands under the destination's notes master and
// theme. Keeping the source formatting therefore writes into the notes slide
// what its own notes master and theme gave it (shapes, text styles,
// background, style references, theme colours and fonts) so that it no
// longer depends on them. What of that look cannot be carried exactly is
// left to the destination's notes master, and the import says so; the
// refusals left are parts that do not read and a destination notes master
// without its theme.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/package.hh"

namespace quarn::core {

struct NotesFormatting {
  // What of its source look a rewritten notes slide leaves to the
  // destination notes master, in words, in a fixed order.
  std::vector<std::string> left_behind;
  // Set when nothing of its notes master's look could be carried (the
  // notes part then stays as written, as a plain import carries it): why.
  std::optional<std::string> look_not_carried;
};

// What the notes slides of one import share (their notes master's look, the
// destination's notes master and theme as read), so that each is worked out
// once. One memo serves one import into one destination.
class NotesFormattingMemo {
 public:
  NotesFormattingMemo();
  ~NotesFormattingMemo();
  NotesFormattingMemo(const NotesFormattingMemo&) = delete;
  NotesFormattingMemo& operator=(const NotesFormattingMemo&) = delete;
  struct State;

 private:
  friend Result<NotesFormatting> import_notes_formatting(const Presentation&, opc::OpcPackage&, std::string_view,
                                                         const Presentation&, NotesFormattingMemo&);
  std::unique_ptr<State> state_;
};

// Rewrites the notes part `notes` of `package` (the private copy of the
// source's package): its bytes and relationship set. `working` is the
// destination being built; it must already have its notes master. On
// failure `package` may hold partial changes and is to be dropped.
[[nodiscard]] Result<NotesFormatting> import_notes_formatting(const Presentation& source, opc::OpcPackage& package,
                                                              std::string_view notes, const Presentation& working,
                                                              NotesFormattingMemo& memo);

// The import's diagnostic line for a notes slide that did not keep all of
// its look; nullopt when it did.
[[nodiscard]] std::optional<std::string> notes_formatting_diagnostic(uint64_t source_slide, std::string_view notes,
                                                                     const NotesFormatting& formatting);

}  // namespace quarn::core
