/*
 * Gives Python the comments and comment authors of a presentation as plain values, and carries out
 * the edits on them. Readers copy the model's data into structs while a borrow is open and build
 * the Python objects after it has closed, so a returned comment is a snapshot that later edits do
 * not change. Adding an author, comment or reply checks the arguments first, fills a pml value and
 * passes it to a core function inside a mutation. Slide edits share one helper that finds the
 * slide's current index and maps core errors, and a script must read the comments again to see
 * their effect.
 */
#include "py/classes/comments.hh"

#include "core/comment_text.hh"
#include "core/modern_comment_edits.hh"
#include "pml/comment_prefixes.hh"
#include "py/classes/presentation_support.hh"
#include "py/core_error.hh"
#include "xml/conformance.hh"

namespace quarn::py {
namespace {

struct CommentAuthorValue {
  std::string id, name;
  std::optional<std::string> initials;
  std::string user_id, provider_id;
  // Compares field by field, and an absent optional differs from an empty one: authors alike but
  // for initials of None and "" are not equal.
  friend bool operator==(const CommentAuthorValue&, const CommentAuthorValue&) = default;
};

struct CommentReplyValue {
  std::string id, author_id;
  std::optional<std::string> status;
  std::string created, text;
  friend bool operator==(const CommentReplyValue&, const CommentReplyValue&) = default;
};

// Equality takes in the replies and their order, so the same comment read before and after a reply
// was added compares unequal.
struct CommentValue {
  std::string id, author_id;
  std::optional<std::string> status;
  std::string created, text;
  std::vector<CommentReplyValue> replies;
  friend bool operator==(const CommentValue&, const CommentValue&) = default;
};

// These accessors work for whichever value struct has the named member, which lets comments and
// replies share them. Each returns a copy, so Python never holds a reference into the struct.
template <class T>
std::string field_id(Object<T>& self) { return self.value.id; }
template <class T>
std::string field_author_id(Object<T>& self) { return self.value.author_id; }
template <class T>
std::optional<std::string> field_status(Object<T>& self) { return self.value.status; }
template <class T>
std::string field_created(Object<T>& self) { return self.value.created; }
template <class T>
std::string field_text(Object<T>& self) { return self.value.text; }

// The author's own id. field_author_id is the other side of the link: the id by which a comment or
// reply names its author.
std::string author_id_field(Object<CommentAuthorValue>& self) { return self.value.id; }
std::string author_name(Object<CommentAuthorValue>& self) { return self.value.name; }
std::optional<std::string> author_initials(Object<CommentAuthorValue>& self) {
  return self.value.initials;
}
std::string author_user_id(Object<CommentAuthorValue>& self) { return self.value.user_id; }
std::string author_provider_id(Object<CommentAuthorValue>& self) { return self.value.provider_id; }

// Builds new reply objects on every access, so two reads give equal but not identical items. If
// one cannot be made, its error is returned and the vector releases those already built.
PyResult<Ref> comment_replies(Object<CommentValue>& self) {
  std::vector<Ref> items;
  for (const CommentReplyValue& reply : self.value.replies) {
    auto item = make_instance(kCommentReplyClass, CommentReplyValue(reply));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

constexpr Member kCommentAuthorMembers[] = {
    prop<&author_id_field>("id"),
    prop<&author_name>("name"),
    prop<&author_initials>("initials"),
    prop<&author_user_id>("user_id"),
    prop<&author_provider_id>("provider_id"),
};

constexpr Member kCommentMembers[] = {
    prop<&field_id<CommentValue>>("id"),
    prop<&field_author_id<CommentValue>>("author_id"),
    prop<&field_status<CommentValue>>("status"),
    prop<&field_created<CommentValue>>("created"),
    prop<&field_text<CommentValue>>("text"),
    prop<&comment_replies>("replies"),
};

constexpr Member kCommentReplyMembers[] = {
    prop<&field_id<CommentReplyValue>>("id"),
    prop<&field_author_id<CommentReplyValue>>("author_id"),
    prop<&field_status<CommentReplyValue>>("status"),
    prop<&field_created<CommentReplyValue>>("created"),
    prop<&field_text<CommentReplyValue>>("text"),
};

// Malformed ids, timestamps and characters are raised as QuarnError, while a wrong combination of
// arguments in slide_add_comment is a ValueError.
PyError quarn_error(std::string message) {
  return raise_named_exception("QuarnError", std::move(message));
}

// The label says which argument was wrong. With label "comment" and text "abc" the message reads:
// invalid value: comment id is not a braced GUID: abc.
PyResult<void> check_guid(std::string_view label, const std::string& text) {
  if (pml::is_braced_guid(text)) return {};
  return std::unexpected(
      quarn_error("invalid value: " + std::string(label) + " id is not a braced GUID: " + text));
}

PyResult<void> check_timestamp(const std::string& created) {
  if (auto ok = pml::check_comment_timestamp(created); !ok) {
    return std::unexpected(quarn_error(xml::to_string(ok.error())));
  }
  return {};
}

PyResult<void> check_chars(std::string_view label, std::string_view text) {
  if (auto ok = xml::check_xml_chars(label, text); !ok) {
    return std::unexpected(quarn_error(xml::to_string(ok.error())));
  }
  return {};
}

// A slide edit under `operation`: every handle survives it.
template <class Edit>
PyResult<void> slide_comment_edit(HandleObject& self, const char* operation, Edit&& edit) {
  // Looked up anew even when the caller has already done so, because the edit needs the number and
  // callers pass only the handle.
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // `edit` must be good for a single call only: the lambdas that add a comment or a reply move
  // their value out, and a second run would find it emptied.
  return run_mutation(Mutation::begin(self.value.presentation.get(), operation),
                      [&](Mutation& m) -> PyResult<void> {
                        auto done = edit(m.edited(), *index);
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

}  // namespace

PyResult<Ref> presentation_comment_authors(Object<DocumentState>& self) {
  std::vector<CommentAuthorValue> values;
  {
    // The borrow covers the copying alone. Its block has closed before the loop below starts
    // making Python objects.
    auto access = DocumentBorrow::shared(as_pyobject(&self));
    if (!access) return std::unexpected(std::move(access.error()));
    for (const auto& a : access->model().comment_authors->authors) {
      values.push_back({a.id, a.name, a.initials, a.user_id, a.provider_id});
    }
  }
  std::vector<Ref> items;
  for (CommentAuthorValue& value : values) {
    // The struct is moved into the Python object, as `values` is not read again.
    auto item = make_instance(kCommentAuthorClass, std::move(value));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

// The checks run before the mutation begins, and the first failure is returned, so a refused
// author leaves the document as it was.
PyResult<void> presentation_add_comment_author(Object<DocumentState>& self, std::string id,
                                               std::string name, std::string user_id,
                                               std::string provider_id,
                                               std::optional<std::string> initials) {
  if (auto ok = check_guid("comment author", id); !ok) return ok;
  if (auto ok = check_chars("comment author name", name); !ok) return ok;
  // value_or serves the check only. Absent initials still reach the model as absent, because the
  // optional itself is moved into the author below.
  if (auto ok = check_chars("comment author initials", initials.value_or("")); !ok) return ok;
  if (auto ok = check_chars("comment author user id", user_id); !ok) return ok;
  if (auto ok = check_chars("comment author provider id", provider_id); !ok) return ok;
  pml::ModernCommentAuthor author;
  author.id = std::move(id);
  author.name = std::move(name);
  author.initials = std::move(initials);
  author.user_id = std::move(user_id);
  author.provider_id = std::move(provider_id);
  // Authors belong to the presentation and have no slide index, so this opens its mutation
  // directly instead of going through slide_comment_edit.
  return run_mutation(Mutation::begin(as_pyobject(&self), "Presentation.add_comment_author"),
                      [&](Mutation& m) -> PyResult<void> {
                        auto done = core::add_modern_comment_author(m.edited(), std::move(author));
                        if (!done) return std::unexpected(map_core_error(std::move(done.error())));
                        return {};
                      });
}

PyResult<Ref> slide_comments(HandleObject& self) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  std::vector<CommentValue> values;
  {
    auto access = Access::begin(self.value.presentation.get());
    if (!access) return std::unexpected(std::move(access.error()));
    const core::Presentation& model = access->model();
    // The index was found before this access began, so it is tested against the slide list again:
    // index 4 with 4 slides fails 4 < 4. That case and a slide without comments both give an empty
    // tuple, not an error.
    if (*index < model.slides.size() && model.slides[*index].comments) {
      // A reference into the model, valid only while the access is open, which is why the loop
      // copies each field out.
      const core::CommentsEntry& entry = *model.slides[*index].comments;
      for (const pml::ModernComment& c : entry.list.get().comments) {
        // Filled by position, so the order must follow the members of CommentValue. Nearly all are
        // strings, and the compiler would not notice two of them swapped. The replies start empty
        // and are added one by one below.
        CommentValue value{c.id, c.author_id, c.status, c.created,
                           core::comment_plain_text(c.text_body), {}};
        for (const pml::ModernCommentReply& r : c.replies) {
          value.replies.push_back(
              {r.id, r.author_id, r.status, r.created, core::comment_plain_text(r.text_body)});
        }
        values.push_back(std::move(value));
      }
    }
  }
  std::vector<Ref> items;
  for (CommentValue& value : values) {
    auto item = make_instance(kCommentClass, std::move(value));
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  return tuple_of(std::move(items));
}

PyResult<void> slide_add_comment(HandleObject& self, std::string id, std::string author_id,
                                 std::string created, std::string text,
                                 std::optional<uint32_t> shape_id,
                                 std::optional<uint64_t> text_start,
                                 std::optional<uint64_t> text_length) {
  // The number is not used here. The call makes a stale slide handle fail before any complaint
  // about the arguments; slide_comment_edit finds the index again for the edit.
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  if (auto ok = check_guid("comment", id); !ok) return ok;
  if (auto ok = check_guid("comment author", author_id); !ok) return ok;
  if (auto ok = check_timestamp(created); !ok) return ok;
  // Tests whether the values were given, not what they are, so a start of 0 counts. Start 0
  // without a length fails the first test; start 0 with length 3 but no shape fails the second. A
  // shape alone passes, as does a comment with none of the three.
  if (text_start.has_value() != text_length.has_value() || (text_start && !shape_id)) {
    return std::unexpected(PyError::builtin(
        PyExc_ValueError, "text_start and text_length require each other and shape_id"));
  }
  pml::ModernComment comment;
  comment.id = std::move(id);
  comment.author_id = std::move(author_id);
  comment.created = std::move(created);
  // The anchor the comment carries into either core call. For a comment on a shape, the shape id
  // and range travel beside it as separate arguments.
  comment.anchor_xml = "<p188:unknownAnchor/>";
  comment.text_body = core::comment_text_body(text);
  comment.text_body_edited = true;
  return slide_comment_edit(self, "Slide.add_comment",
                            [&](core::Presentation& p, uint64_t slide) -> core::Result<void> {
                              // Three cases: no shape adds the comment to the slide, a shape alone
                              // passes an empty range, and a shape with text passes both. Shape 7
                              // with start 2 and length 5 gives the range {2, 5}, where the second
                              // number is a length and not an end.
                              if (!shape_id) {
                                return core::add_modern_comment(p, slide, std::move(comment));
                              }
                              std::optional<core::CommentTextRange> range;
                              // Reading text_length here needs no test of its own, because the
                              // check above let through only a start that came with a length.
                              if (text_start) range = core::CommentTextRange{*text_start, *text_length};
                              return core::add_anchored_comment(p, slide, std::move(comment),
                                                                *shape_id, range);
                            });
}

// The reply's own id and its author's id are checked, as they are stored in the reply. comment_id
// only selects the comment to answer and goes to the core function as given.
PyResult<void> slide_reply_to_comment(HandleObject& self, std::string comment_id, std::string id,
                                      std::string author_id, std::string created,
                                      std::string text) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  if (auto ok = check_guid("comment reply", id); !ok) return ok;
  if (auto ok = check_guid("comment reply author", author_id); !ok) return ok;
  if (auto ok = check_timestamp(created); !ok) return ok;
  pml::ModernCommentReply reply;
  reply.id = std::move(id);
  reply.author_id = std::move(author_id);
  reply.created = std::move(created);
  reply.text_body = core::comment_text_body(text);
  reply.text_body_edited = true;
  return slide_comment_edit(self, "Slide.reply_to_comment",
                            [&](core::Presentation& p, uint64_t slide) {
                              return core::reply_to_modern_comment(p, slide, comment_id,
                                                                   std::move(reply));
                            });
}

PyResult<void> slide_move_comment(HandleObject& self, uint64_t from, uint64_t to) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // A move to the same place returns before a mutation begins, so it records no edit and the
  // position is not looked at. The index lookup comes first so that a stale slide handle still
  // fails.
  if (from == to) return {};
  return slide_comment_edit(self, "Slide.move_comment", [&](core::Presentation& p, uint64_t slide) {
    return core::move_modern_comment(p, slide, from, to);
  });
}

PyResult<void> slide_move_reply(HandleObject& self, std::string comment_id, uint64_t from,
                                uint64_t to) {
  auto index = current_slide_index(self);
  if (!index) return std::unexpected(std::move(index.error()));
  // As with comments, equal positions end the call early, and then comment_id is not looked up
  // either.
  if (from == to) return {};
  return slide_comment_edit(self, "Slide.move_reply", [&](core::Presentation& p, uint64_t slide) {
    return core::move_modern_comment_reply(p, slide, comment_id, from, to);
  });
}

// There are no arguments to check beforehand, so the slide lookup is left to the helper. Failures
// of the core function, here and in slide_resolve_comment, come back through its error mapping.
PyResult<void> slide_remove_comment(HandleObject& self, std::string comment_id) {
  return slide_comment_edit(self, "Slide.remove_comment",
                            [&](core::Presentation& p, uint64_t slide) {
                              return core::remove_modern_comment(p, slide, comment_id);
                            });
}

PyResult<void> slide_resolve_comment(HandleObject& self, std::string comment_id) {
  return slide_comment_edit(self, "Slide.resolve_comment",
                            [&](core::Presentation& p, uint64_t slide) {
                              return core::resolve_modern_comment(p, slide, comment_id);
                            });
}

// constinit has these definitions built at compile time, so they are ready before any dynamic
// initialisation runs. kByValue suits snapshots: two reads of an unchanged comment give separate
// objects that should compare equal.
constinit ClassDef kCommentAuthorClass =
    class_def<CommentAuthorValue>("CommentAuthor", nullptr, kCommentAuthorMembers, Equality::kByValue);
constinit ClassDef kCommentClass =
    class_def<CommentValue>("Comment", nullptr, kCommentMembers, Equality::kByValue);
constinit ClassDef kCommentReplyClass =
    class_def<CommentReplyValue>("CommentReply", nullptr, kCommentReplyMembers, Equality::kByValue);

}  // namespace quarn::py
