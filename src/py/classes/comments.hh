// Modern comments from Python: the authors of the presentation and the
// comments of a slide, as value snapshots, with their edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "py/classes/slide_support.hh"
#include "py/document.hh"

namespace quarn::py {

// Authors belong to the whole presentation, so these two take the document object, while the slide
// functions below take a slide's handle. PyResult carries a failure instead of a value and is
// nodiscard, so a caller must look at it.
[[nodiscard]] PyResult<Ref> presentation_comment_authors(Object<DocumentState>& self);
[[nodiscard]] PyResult<void> presentation_add_comment_author(
    Object<DocumentState>& self, std::string id, std::string name, std::string user_id,
    std::string provider_id, std::optional<std::string> initials);

[[nodiscard]] PyResult<Ref> slide_comments(HandleObject& self);
// The anchor comes as three separate optionals, so the signature allows a text start without a
// length or a shape; the definition has to settle such mixes.
[[nodiscard]] PyResult<void> slide_add_comment(HandleObject& self, std::string id,
                                               std::string author_id, std::string created,
                                               std::string text, std::optional<uint32_t> shape_id,
                                               std::optional<uint64_t> text_start,
                                               std::optional<uint64_t> text_length);
[[nodiscard]] PyResult<void> slide_reply_to_comment(HandleObject& self, std::string comment_id,
                                                    std::string id, std::string author_id,
                                                    std::string created, std::string text);
// Whole comments move by position alone. Positions are unsigned, so a negative index has to be
// dealt with before the call.
[[nodiscard]] PyResult<void> slide_move_comment(HandleObject& self, uint64_t from, uint64_t to);
// A reply's positions count within the one comment that comment_id names.
[[nodiscard]] PyResult<void> slide_move_reply(HandleObject& self, std::string comment_id,
                                              uint64_t from, uint64_t to);
[[nodiscard]] PyResult<void> slide_remove_comment(HandleObject& self, std::string comment_id);
[[nodiscard]] PyResult<void> slide_resolve_comment(HandleObject& self, std::string comment_id);

}  // namespace quarn::py
