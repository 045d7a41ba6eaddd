// The edits behind Slide.add_comment, Slide.reply_to_comment and
// Presentation.add_comment_author: each checks against the current record,
// changes a clone and commits it, so a failure leaves the record as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "pml/comment_authors.hh"
#include "pml/modern_comments.hh"

namespace quarn::core {

inline constexpr std::string_view kAuthorsPartName = "/ppt/authors.xml";

// The author must exist and the id must be new among every comment and
// reply of every slide (ids compare byte for byte).
[[nodiscard]] Result<void> check_comment_ids(const Presentation& p, std::string_view id,
                                             std::string_view author_id);

[[nodiscard]] Result<void> add_modern_comment(Presentation& p, uint64_t slide_index,
                                              pml::ModernComment comment);
[[nodiscard]] Result<void> reply_to_modern_comment(Presentation& p, uint64_t slide_index,
                                                   std::string_view comment_id,
                                                   pml::ModernCommentReply reply);
[[nodiscard]] Result<void> add_modern_comment_author(Presentation& p,
                                                     pml::ModernCommentAuthor author);

// Edits of a slide's comment list made directly on a clone and committed.
// Moving takes the item at `from` out and puts it at `to`.
[[nodiscard]] Result<void> move_modern_comment(Presentation& p, uint64_t slide_index,
                                               uint64_t from, uint64_t to);
[[nodiscard]] Result<void> move_modern_comment_reply(Presentation& p, uint64_t slide_index,
                                                     std::string_view comment_id, uint64_t from,
                                                     uint64_t to);
// A comment with its replies, else every reply with the id in the first
// comment holding one.
[[nodiscard]] Result<void> remove_modern_comment(Presentation& p, uint64_t slide_index,
                                                 std::string_view comment_id);
// Top-level comments only: a reply id is an unknown id.
[[nodiscard]] Result<void> resolve_modern_comment(Presentation& p, uint64_t slide_index,
                                                  std::string_view comment_id);

// Takes /ppt/authors.xml and its relationship from the presentation part
// the first time the record gains authors; the part is written by the build.
[[nodiscard]] Result<void> reserve_authors_part(Presentation& p);

// Binds slide `slide_index` of `p` to a new, empty comment part: a free
// /ppt/comments/commentN.xml, its relationship and the slide's extension.
[[nodiscard]] Result<void> create_slide_comment_part(Presentation& p, uint64_t slide_index);

// The text range of a comment anchored to text: start and length in UTF-16
// code units of the shape's anchor text.
struct CommentTextRange {
  uint64_t start = 0;
  uint64_t length = 0;
};

// Adds `comment` anchored to the shape with `shape_id` (through the groups
// holding it), or to a range of that shape's text.
[[nodiscard]] Result<void> add_anchored_comment(Presentation& p, uint64_t slide_index,
                                                pml::ModernComment comment, uint32_t shape_id,
                                                std::optional<CommentTextRange> range);

}  // namespace quarn::core
