// write_modern_comment_list: a whole modern comment part from its model.
// Produced here are only the tags of the list, comments, reply lists and
// replies with their modelled attributes and prefix declarations, and the
// text bodies an edit made; all else (raw attributes, anchors, positions,
// text bodies as read, preserved content) is written back verbatim in its
// place.

#include "dml/text_writer.hh"
#include "pml/comment_prefixes.hh"
#include "pml/modern_comments.hh"
#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

// The exact anchor text that `write_comment` recognises and respells when the comment uses another
// prefix.
constexpr std::string_view kUnknownAnchor = "<p188:unknownAnchor/>";

// Both ids, the time and the status are checked before the record's own start tag is written.
// `label` only tells the error messages apart for comments and replies.
Result<void> check_record(const std::string& id, const std::string& author_id,
                          const std::string& created,
                          const std::optional<std::string>& status, std::string_view label) {
  const std::string l(label);
  if (!is_braced_guid(id)) {
    return std::unexpected(xml::invalid_value_error(l + " id is not a braced GUID: " + id));
  }
  if (!is_braced_guid(author_id)) {
    return std::unexpected(
        xml::invalid_value_error(l + " author id is not a braced GUID: " + author_id));
  }
  // New comments were held to a zone when they were made; a stored one
  // keeps the zone-less time it was read with.
  if (auto ok = check_stored_comment_timestamp(created); !ok) return ok;
  return check_comment_status(status);
}

void push_comment_attributes(RawStartTag& tag, const std::string& id,
                             const std::string& author_id,
                             const std::optional<std::string>& status,
                             const std::string& created) {
  tag.attr("id", id);
  tag.attr("authorId", author_id);
  if (status) tag.attr("status", *status);
  tag.attr("created", created);
}

// Slots number the gaps around the modelled children of an element, counted from 0 before the
// first. Callers must go through them in ascending order, between the children they separate, to
// keep preserved content in place.
void write_slot(std::string& out, const xml::OpaqueTokens& tokens, std::uint64_t slot) {
  xml::write_opaque_tokens_at(out, tokens, slot);
}

// Writes each token whose place is `index`.
void write_placed(std::string& out, const xml::OpaqueTokens& tokens,
                  const std::vector<std::size_t>& places, std::size_t index) {
  for (std::size_t t = 0; t < places.size(); ++t) {
    if (places[t] == index) out += tokens[t].xml;
  }
}

// The text body of a comment or reply: as read unless an edit made it.
template <class Record>
Result<void> write_record_text_body(std::string& out, const Record& record,
                                    std::string_view prefix, bool producer_a) {
  // A record without a body writes nothing. Bytes as read are reused only while the edited flag is
  // clear; a body with no source bytes is built from the model even when the flag is clear.
  if (!record.text_body) return {};
  if (record.text_body_xml && !record.text_body_edited) {
    out += *record.text_body_xml;
    return {};
  }
  return write_comment_text_body(out, *record.text_body, record.text_body_attributes,
                                 record.text_body_xml, prefix, producer_a);
}

// Tells whether the producer bound the prefix `a` on this tag. The answer is or-ed down from list
// to comment to reply list to reply, because a binding on any outer tag is still in force at the
// text body.
bool declares_a(std::string_view raw) { return raw_text_declares_prefix(raw, "a"); }

Result<void> write_reply_list(std::string& out, const ModernComment& comment,
                              const std::string& comment_prefix, bool comment_a) {
  auto list_prefix = choose_comment_model_prefix(comment.reply_list_attributes, comment_prefix);
  if (!list_prefix) return std::unexpected(list_prefix.error());
  const bool list_a = comment_a || declares_a(comment.reply_list_attributes);
  RawStartTag list_tag(*list_prefix + ":replyLst");
  // The namespace is declared only when the prefix differs from the enclosing one; otherwise the
  // outer declaration already covers this tag. Comments, replies and text bodies do the same.
  if (*list_prefix != comment_prefix) list_tag.declare_comment_model_namespace(*list_prefix);
  write_raw_start_tag(out, list_tag, comment.reply_list_attributes, false);
  std::vector<std::string_view> current_ids;
  for (const auto& reply : comment.replies) current_ids.push_back(reply.id);
  // Places come from comparing the reply ids as read with the present ones, so preserved tokens
  // can be positioned even after replies were added, removed or reordered.
  const auto places = place_preserved_tokens(comment.reply_list_children,
                                             comment.source_reply_ids, current_ids);
  for (std::size_t j = 0; j < comment.replies.size(); ++j) {
    const ModernCommentReply& reply = comment.replies[j];
    write_placed(out, comment.reply_list_children, places, j);
    if (auto ok = check_record(reply.id, reply.author_id, reply.created, reply.status,
                               "comment reply");
        !ok) {
      return ok;
    }
    auto prefix = choose_comment_model_prefix(reply.raw_attributes, *list_prefix);
    if (!prefix) return std::unexpected(prefix.error());
    RawStartTag tag(*prefix + ":reply");
    if (*prefix != *list_prefix) tag.declare_comment_model_namespace(*prefix);
    push_comment_attributes(tag, reply.id, reply.author_id, reply.status, reply.created);
    write_raw_start_tag(out, tag, reply.raw_attributes, false);
    write_slot(out, reply.preserved_children, 0);
    // The reply's own prefix is passed as the parent prefix, not the list's, since the body sits
    // directly inside the reply element.
    if (auto ok = write_record_text_body(out, reply, *prefix,
                                         list_a || declares_a(reply.raw_attributes));
        !ok) {
      return ok;
    }
    write_slot(out, reply.preserved_children, 1);
    out += "</" + *prefix + ":reply>";
  }
  // The loop covers only the places in front of a reply. This call writes the tokens after the
  // last one, or, with no replies, those placed at 0.
  write_placed(out, comment.reply_list_children, places, comment.replies.size());
  out += "</" + *list_prefix + ":replyLst>";
  return {};
}

// Children go out in a fixed order with a slot around each: slot 0, anchor, 1, position, 2, reply
// list, 3, text body, 4. The slots are written even when the optional child between them is
// absent, so nothing preserved is lost.
Result<void> write_comment(std::string& out, const ModernComment& comment,
                           const std::string& root_prefix, bool root_a) {
  if (auto ok = check_record(comment.id, comment.author_id, comment.created, comment.status,
                             "comment");
      !ok) {
    return ok;
  }
  auto prefix = choose_comment_model_prefix(comment.raw_attributes, root_prefix);
  if (!prefix) return std::unexpected(prefix.error());
  const bool comment_a = root_a || declares_a(comment.raw_attributes);
  RawStartTag tag(*prefix + ":cm");
  if (*prefix != root_prefix) tag.declare_comment_model_namespace(*prefix);
  push_comment_attributes(tag, comment.id, comment.author_id, comment.status, comment.created);
  write_raw_start_tag(out, tag, comment.raw_attributes, false);
  write_slot(out, comment.preserved_children, 0);
  // This anchor text has `p188` spelled into it, which need not be bound when the comment uses
  // another prefix. With the prefix `c` it is written as `<c:unknownAnchor/>`. Other anchors go
  // out unchanged.
  if (*prefix != "p188" && comment.anchor_xml == kUnknownAnchor) {
    out += "<" + *prefix + ":unknownAnchor/>";
  } else {
    out += comment.anchor_xml;
  }
  write_slot(out, comment.preserved_children, 1);
  if (comment.position_xml) out += *comment.position_xml;
  write_slot(out, comment.preserved_children, 2);
  // A list without replies is still written if it had attributes or preserved children, as these
  // have no other place to go. With none of the three, no list element appears.
  if (!comment.replies.empty() || !comment.reply_list_attributes.empty() ||
      !comment.reply_list_children.empty()) {
    if (auto ok = write_reply_list(out, comment, *prefix, comment_a); !ok) return ok;
  }
  write_slot(out, comment.preserved_children, 3);
  if (auto ok = write_record_text_body(out, comment, *prefix, comment_a); !ok) return ok;
  write_slot(out, comment.preserved_children, 4);
  out += "</" + *prefix + ":cm>";
  return {};
}

}  // namespace

// Serialises the body from the model, then adds to its start tag whatever the surroundings do not
// supply: a prefix declaration, the kept attributes and a binding of `a`. `producer_a` means an
// enclosing tag binds `a` itself, so its meaning must be set again here.
Result<void> write_comment_text_body(std::string& out, const dml::TextBody& body,
                                     std::string_view attributes,
                                     const std::optional<std::string>& body_xml,
                                     std::string_view parent_prefix, bool producer_a) {
  // The serialised content uses `a` for DrawingML, and one start tag cannot bind the same prefix
  // twice, so kept attributes that bind it cannot be combined with the new content.
  if (declares_a(attributes)) {
    return std::unexpected(
        xml::invalid_value_error("comment text body cannot preserve a producer-owned a prefix"));
  }
  if (producer_a && body_xml) {
    // The body as read used the producer's `a` wherever it did not bind its
    // own; written from the model, `a` would mean DrawingML there instead.
    EventReader reader(*body_xml);
    auto first = reader.next();
    // `first->end` lies just past the start tag, so only the content is searched for uses of `a`.
    // If the body's own tag binds `a`, the outer binding was not the one its content used, and
    // this check does not apply.
    if (first && (first->kind == EventKind::Start || first->kind == EventKind::Empty) &&
        !tag_declares_prefix(first->tag, "a") &&
        content_uses_prefix(std::string_view(*body_xml).substr(first->end), "a")) {
      return std::unexpected(xml::invalid_value_error(
          "cannot rewrite comment text body with producer-owned a descendants"));
    }
  }
  auto prefix = choose_comment_model_prefix(attributes, parent_prefix);
  if (!prefix) return std::unexpected(prefix.error());
  // The start tag is ours: the body's kept attributes are `attributes`, so
  // the start tag a read body carries is not written a second time.
  const dml::TextBody* written = &body;
  // Declared outside the block because `written` may point to it until serialisation is done. The
  // caller's body is const, and it is copied only when there is something to clear.
  dml::TextBody bare;
  if (!body.attribute_texts.empty() || !body.element_name.empty()) {
    bare = body;
    bare.attribute_texts.clear();
    bare.element_name.clear();
    written = &bare;
  }
  // Serialised as if the body's prefix and DrawingML's `a` were in force;
  // the declarations that make them so, where they are not, go on the
  // start tag below.
  const dml::BindingList in_force = {{*prefix, std::string(kCommentModelNs)},
                                     {"a", std::string(kDrawingMlNs)}};
  auto xml = dml::write_text_body(*written, *prefix + ":txBody", in_force);
  if (!xml) return std::unexpected(xml::invalid_value_error(dml::to_string(xml.error())));
  // With the parent's prefix, no kept attributes and no foreign `a`, both bindings assumed in
  // `in_force` already hold, so the serialised text needs no additions.
  if (*prefix == parent_prefix && attributes.empty() && !producer_a) {
    out += *xml;
    return {};
  }
  // The additions go in just before the first `>`. In `<p188:txBody>` that is offset 12: the 12
  // bytes before it are copied, then the additions, then the rest from `>` on.
  const std::size_t gt = xml->find('>');
  if (gt == std::string::npos) {
    return std::unexpected(xml::invalid_value_error("malformed comment text body"));
  }
  // The tag has an empty name because only its declarations are wanted; its text is appended in
  // the middle of a start tag that is already open.
  RawStartTag declarations("");
  if (*prefix != parent_prefix) declarations.declare_comment_model_namespace(*prefix);
  out.append(*xml, 0, gt);
  out += declarations.text();
  out += attributes;
  // Rebinds `a` to DrawingML for this body only, overriding the producer's binding further out. It
  // cannot repeat a declaration in `attributes`, as those were refused above if they bind `a`.
  if (producer_a) {
    RawStartTag a("");
    a.attr("xmlns:a", kDrawingMlNs);
    out += a.text();
  }
  out.append(*xml, gt);
  return {};
}

// Builds the text in a local string and returns it only when every comment was written, so a
// failure part-way hands no partial output to the caller.
Result<std::string> write_modern_comment_list(const ModernCommentList& list) {
  auto root_prefix = choose_comment_model_prefix(list.raw_attributes, "p188");
  if (!root_prefix) return std::unexpected(root_prefix.error());
  std::string out;
  const bool root_a = declares_a(list.raw_attributes);
  RawStartTag root(*root_prefix + ":cmLst");
  // The root has no parent to inherit from, so its prefix is always declared, whereas the tags
  // below declare theirs only on a change.
  root.declare_comment_model_namespace(*root_prefix);
  // `a` is bound once here for the text bodies below. If the producer's root attributes already
  // bind it, a second declaration would repeat the attribute, so it is left out and `root_a` makes
  // each body written from the model bind its own.
  if (!root_a) root.attr("xmlns:a", kDrawingMlNs);
  write_raw_start_tag(out, root, list.raw_attributes, false);
  std::vector<std::string_view> current_ids;
  for (const auto& comment : list.comments) current_ids.push_back(comment.id);
  const auto places =
      place_preserved_tokens(list.preserved_children, list.source_comment_ids, current_ids);
  for (std::size_t k = 0; k < list.comments.size(); ++k) {
    write_placed(out, list.preserved_children, places, k);
    if (auto ok = write_comment(out, list.comments[k], *root_prefix, root_a); !ok) {
      return std::unexpected(ok.error());
    }
  }
  write_placed(out, list.preserved_children, places, list.comments.size());
  out += "</" + *root_prefix + ":cmLst>";
  return out;
}

}  // namespace quarn::pml
