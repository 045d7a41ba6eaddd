/*
 * Edits the comments of a slide and the deck's list of comment authors. The public edits validate,
 * copy the record, change the copy and hand it to commit_staged_edit, so an early return drops the
 * copy and leaves the caller's record alone. Moving, removing and resolving share that path
 * through edit_slide_comments, which takes the change as a callback. create_slide_comment_part and
 * reserve_authors_part write straight into the record they are given, so the edits here pass them
 * a copy. Comment lists and the author list carry modified flags that have to be set along with
 * the data.
 */
#include "core/modern_comment_edits.hh"

#include "core/build.hh"
#include "core/numbered_names.hh"
#include "core/package_relations.hh"
#include "opc/relationships.hh"
#include "pml/slide_part_comment_relationship.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

namespace f = error_fields;

PresentationError presentation_mutation(std::string operation, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation,
                                     std::move(operation), std::move(message));
}

// Indexes count from 0: with 3 slides, 2 is accepted and 3 is refused, and a deck without slides
// refuses every index. Callers run this before they index the slides.
Result<void> modern_comment_edits_check_slide_index(const Presentation& p, uint64_t slide_index) {
  if (slide_index >= p.slides->size()) {
    return std::unexpected(PresentationError(f::UnknownSlideIndex{slide_index, p.slides->size()}));
  }
  return {};
}

// Comments and replies share one id space across the deck, so a new comment is refused even when
// only a reply on another slide has its id.
bool id_in_use(const Presentation& p, std::string_view id) {
  for (const SlideEntry& slide : *p.slides) {
    if (!slide.comments) continue;
    for (const pml::ModernComment& comment : slide.comments->list.get().comments) {
      if (comment.id == id) return true;
      for (const pml::ModernCommentReply& reply : comment.replies) {
        if (reply.id == id) return true;
      }
    }
  }
  return false;
}

PresentationError collision(std::string_view part_name) {
  return PresentationError(f::CollaborationPartCollision{std::string(part_name)});
}

// A slide's comment list for writing, marked so the build writes its part.
pml::ModernCommentList& edit_comments(SlideEntry& slide) {
  // Dereferences slide.comments unchecked, so callers first test it or find a comment in it.
  slide.comments->modified = true;
  return slide.comments->list.edit();
}

}  // namespace

// The author is checked before the id, so a call wrong on both counts reports the unknown author.
// While the record has no authors every author id is unknown, so an author has to be added before
// the first comment.
Result<void> check_comment_ids(const Presentation& p, std::string_view id,
                               std::string_view author_id) {
  bool known = false;
  for (const pml::ModernCommentAuthor& author : p.comment_authors->authors) {
    known = known || author.id == author_id;
  }
  if (!known) {
    return std::unexpected(
        presentation_mutation("mutate comments", "unknown comment author id " + std::string(author_id)));
  }
  if (id_in_use(p, id)) {
    return std::unexpected(
        presentation_mutation("mutate comments", "duplicate modern comment id " + std::string(id)));
  }
  return {};
}

// Changes `p` step by step, and a write or parse error comes after the relationship was added;
// pass a clone, as add_modern_comment does. It also replaces slide.comments, so it is meant for a
// slide that has none.
Result<void> create_slide_comment_part(Presentation& p, uint64_t slide_index) {
  if (auto ok = modern_comment_edits_check_slide_index(p, slide_index); !ok) return ok;
  // The smallest free number: a comment list of another kind (classic
  // comments take the same names) keeps its part and its name.
  NumberedPartNames names =
      collect_numbered_names("/ppt/comments", "comment", package_part_names(p.package));
  // With comment1.xml and comment3.xml taken, the new part is /ppt/comments/comment2.xml.
  const std::string part_name = next_free_numbered_name(names, "xml");

  SlideEntry& slide = p.slides.mut()[slide_index];
  // The relationship comes first because the extension inserted into the slide below refers to its
  // id.
  opc::RelationshipSet& relationships = opc::part_relationships_entry(p.package, slide.part_name);
  const std::string relationship_id = opc::add_relationship(
      relationships, rel_type::kComments, relative_part_reference(slide.part_name, part_name));

  // The extension goes into XML text, not into the model, so the slide is written out, extended
  // and parsed again.
  auto written = pml::write_parsed_slide(slide.slide.get());
  if (!written) return std::unexpected(malformed_part_error_from_xml(slide.part_name, written.error()));
  auto with_extension = pml::insert_slide_comment_extension(*written, relationship_id);
  if (!with_extension) {
    return std::unexpected(malformed_part_error_from_xml(slide.part_name, with_extension.error()));
  }
  // Equal text means nothing was inserted; the slide model then stays untouched and the second
  // parse is saved.
  if (*with_extension != *written) {
    auto parsed = pml::parse_slide_part(pml::SharedBytes(std::move(*with_extension)));
    if (!parsed) return std::unexpected(malformed_part_error_from_xml(slide.part_name, parsed.error()));
    slide.slide.edit() = std::move(*parsed);
  }
  // The new list is empty but already marked modified, so the build writes a part for it and the
  // relationship has a target.
  CommentsEntry comments;
  comments.part_name = part_name;
  comments.list.model = std::make_shared<const pml::ModernCommentList>();
  comments.modified = true;
  slide.comments = std::move(comments);
  return {};
}

Result<void> add_modern_comment(Presentation& p, uint64_t slide_index, pml::ModernComment comment) {
  if (auto ok = modern_comment_edits_check_slide_index(p, slide_index); !ok) return ok;
  if (auto ok = check_comment_ids(p, comment.id, comment.author_id); !ok) return ok;
  Presentation staged = p;
  // A slide's first comment also creates its part. If that fails, the clone is dropped together
  // with whatever was already added to it.
  if (!(*staged.slides)[slide_index].comments) {
    if (auto ok = create_slide_comment_part(staged, slide_index); !ok) return ok;
  }
  edit_comments(staged.slides.mut()[slide_index]).comments.push_back(std::move(comment));
  return commit_staged_edit(p, std::move(staged));
}

// The reply's own id and author are checked first, then the comment is looked up on this slide
// only. The lookup ignores the ids of replies, so a reply cannot be answered with a nested one.
Result<void> reply_to_modern_comment(Presentation& p, uint64_t slide_index,
                                     std::string_view comment_id, pml::ModernCommentReply reply) {
  if (auto ok = modern_comment_edits_check_slide_index(p, slide_index); !ok) return ok;
  if (auto ok = check_comment_ids(p, reply.id, reply.author_id); !ok) return ok;
  Presentation staged = p;
  SlideEntry& slide = staged.slides.mut()[slide_index];
  // Kept as an index rather than a pointer, because edit_comments returns the writable list, which
  // need not be the object searched here.
  std::optional<std::size_t> found;
  if (slide.comments) {
    const auto& comments = slide.comments->list.get().comments;
    for (std::size_t i = 0; i < comments.size() && !found; ++i) {
      if (comments[i].id == comment_id) found = i;
    }
  }
  if (!found) {
    return std::unexpected(presentation_mutation("reply to comment",
                                                 "unknown comment id " + std::string(comment_id)));
  }
  edit_comments(slide).comments[*found].replies.push_back(std::move(reply));
  return commit_staged_edit(p, std::move(staged));
}

namespace {

// Runs `change` on the slide's list in a clone and commits; `change`
// returns a reason (printed under `operation`) to refuse instead.
template <class Change>
Result<void> edit_slide_comments(Presentation& p, uint64_t slide_index, const char* operation,
                                 Change&& change) {
  if (auto ok = modern_comment_edits_check_slide_index(p, slide_index); !ok) return ok;
  Presentation staged = p;
  SlideEntry& slide = staged.slides.mut()[slide_index];
  // The callback may have touched the clone before it refuses, as a move out of range does by
  // marking the list modified; the clone is then dropped uncommitted.
  std::optional<std::string> refusal = change(slide);
  if (refusal) return std::unexpected(presentation_mutation(operation, std::move(*refusal)));
  return commit_staged_edit(p, std::move(staged));
}

// `to` is the item's final index: [A, B, C] with from 0 and to 2 becomes [B, C] and then [B, C,
// A]. Both indexes are checked against the full size, which keeps the insertion point within the
// shortened vector. An empty list refuses every move.
template <class T>
std::optional<std::string> move_item(std::vector<T>& items, uint64_t from, uint64_t to,
                                     const char* label) {
  if (from >= items.size() || to >= items.size()) {
    return "invalid value: " + std::string(label) + " move index is out of range";
  }
  T item = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
  return std::nullopt;
}

// Looks at top-level comments only. A missing list and a missing id both give nullopt, so an index
// also proves that slide.comments is set.
std::optional<std::size_t> comment_index(const SlideEntry& slide, std::string_view comment_id) {
  if (!slide.comments) return std::nullopt;
  const auto& comments = slide.comments->list.get().comments;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (comments[i].id == comment_id) return i;
  }
  return std::nullopt;
}

}  // namespace

Result<void> move_modern_comment(Presentation& p, uint64_t slide_index, uint64_t from,
                                 uint64_t to) {
  return edit_slide_comments(p, slide_index, "move comment",
                             [&](SlideEntry& slide) -> std::optional<std::string> {
                               // Tested before edit_comments, which needs a list to be there.
                               if (!slide.comments) return "slide has no modern comments";
                               return move_item(edit_comments(slide).comments, from, to,
                                                "comment");
                             });
}

// The indexes count within the replies of one comment, so a reply cannot move to another comment
// this way.
Result<void> move_modern_comment_reply(Presentation& p, uint64_t slide_index,
                                       std::string_view comment_id, uint64_t from, uint64_t to) {
  return edit_slide_comments(
      p, slide_index, "move comment reply", [&](SlideEntry& slide) -> std::optional<std::string> {
        auto index = comment_index(slide, comment_id);
        if (!index) return "unknown comment id " + std::string(comment_id);
        return move_item(edit_comments(slide).comments[*index].replies, from, to,
                         "comment reply");
      });
}

Result<void> remove_modern_comment(Presentation& p, uint64_t slide_index,
                                   std::string_view comment_id) {
  return edit_slide_comments(
      p, slide_index, "remove comment", [&](SlideEntry& slide) -> std::optional<std::string> {
        const std::string unknown = "unknown comment id " + std::string(comment_id);
        if (!slide.comments) return unknown;
        // Comments are matched before replies, so an id held by both removes the comment.
        if (auto index = comment_index(slide, comment_id)) {
          auto& comments = edit_comments(slide).comments;
          comments.erase(comments.begin() + static_cast<std::ptrdiff_t>(*index));
          return std::nullopt;
        }
        // The search reads without edit_comments, so the list is marked modified only once a reply
        // matches.
        const auto& comments = slide.comments->list.get().comments;
        for (std::size_t i = 0; i < comments.size(); ++i) {
          for (const auto& reply : comments[i].replies) {
            if (reply.id != comment_id) continue;
            auto& replies = edit_comments(slide).comments[i].replies;
            // Returning right after the erase matters, because the loops above still refer to the
            // list as it was before the edit.
            std::erase_if(replies, [&](const pml::ModernCommentReply& r) { return r.id == comment_id; });
            return std::nullopt;
          }
        }
        return unknown;
      });
}

Result<void> resolve_modern_comment(Presentation& p, uint64_t slide_index,
                                    std::string_view comment_id) {
  return edit_slide_comments(
      p, slide_index, "resolve comment", [&](SlideEntry& slide) -> std::optional<std::string> {
        auto index = comment_index(slide, comment_id);
        if (!index) return "unknown comment id " + std::string(comment_id);
        // Replaces whatever status was there, so resolving a comment twice succeeds with the same
        // result.
        edit_comments(slide).comments[*index].status = "resolved";
        return std::nullopt;
      });
}

// Does nothing once a name is set, so it can run for each new author. A part already stored under
// the name is refused rather than taken over, and that test precedes the changes, so a refusal
// leaves `p` as it was.
Result<void> reserve_authors_part(Presentation& p) {
  if (p.comment_authors_part_name) return {};
  if (opc::resolve_part_data_key(p.package, kAuthorsPartName) != nullptr) {
    return std::unexpected(collision(kAuthorsPartName));
  }
  p.comment_authors_part_name = std::string(kAuthorsPartName);
  opc::RelationshipSet& set = opc::part_relationships_entry(p.package, p.main_part_name);
  (void)opc::add_relationship(set, rel_type::kCommentAuthors,
                              relative_part_reference(p.main_part_name, kAuthorsPartName));
  return {};
}

Result<void> add_modern_comment_author(Presentation& p, pml::ModernCommentAuthor author) {
  for (const pml::ModernCommentAuthor& existing : p.comment_authors->authors) {
    if (existing.id == author.id) {
      return std::unexpected(
          presentation_mutation("add comment author", "duplicate author id " + author.id));
    }
  }
  Presentation staged = p;
  if (auto ok = reserve_authors_part(staged); !ok) return ok;
  // The clone still shares its author list with `p`, so the list is copied; appending in place
  // would change the caller's record before the commit.
  auto authors = std::make_shared<pml::ModernCommentAuthorList>(*staged.comment_authors);
  authors->authors.push_back(std::move(author));
  authors->modified = true;
  staged.comment_authors = std::move(authors);
  staged.comment_authors_modified = true;
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
