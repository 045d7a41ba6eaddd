// write_modern_comment_list: a whole modern comment part from its model.
// Produced here are only the tags of the list, comments, reply lists and
// replies with their modelled attributes and prefix declarations; all else
// (raw attributes, anchors, positions, text bodies, preserved content) is
// written back verbatim in its place.

#include "pml/comment_prefixes.hh"
#include "pml/modern_comments.hh"
#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

constexpr std::string_view kUnknownAnchor = "<p188:unknownAnchor/>";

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
  if (auto ok = check_comment_timestamp(created); !ok) return ok;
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

Result<void> write_reply_list(std::string& out, const ModernComment& comment,
                              const std::string& comment_prefix) {
  auto list_prefix = choose_comment_model_prefix(comment.reply_list_attributes, comment_prefix);
  if (!list_prefix) return std::unexpected(list_prefix.error());
  RawStartTag list_tag(*list_prefix + ":replyLst");
  if (*list_prefix != comment_prefix) list_tag.declare_comment_model_namespace(*list_prefix);
  write_raw_start_tag(out, list_tag, comment.reply_list_attributes, false);
  std::vector<std::string_view> current_ids;
  for (const auto& reply : comment.replies) current_ids.push_back(reply.id);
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
    if (reply.text_body_xml) out += *reply.text_body_xml;
    write_slot(out, reply.preserved_children, 1);
    out += "</" + *prefix + ":reply>";
  }
  write_placed(out, comment.reply_list_children, places, comment.replies.size());
  out += "</" + *list_prefix + ":replyLst>";
  return {};
}

Result<void> write_comment(std::string& out, const ModernComment& comment,
                           const std::string& root_prefix) {
  if (auto ok = check_record(comment.id, comment.author_id, comment.created, comment.status,
                             "comment");
      !ok) {
    return ok;
  }
  auto prefix = choose_comment_model_prefix(comment.raw_attributes, root_prefix);
  if (!prefix) return std::unexpected(prefix.error());
  RawStartTag tag(*prefix + ":cm");
  if (*prefix != root_prefix) tag.declare_comment_model_namespace(*prefix);
  push_comment_attributes(tag, comment.id, comment.author_id, comment.status, comment.created);
  write_raw_start_tag(out, tag, comment.raw_attributes, false);
  write_slot(out, comment.preserved_children, 0);
  if (*prefix != "p188" && comment.anchor_xml == kUnknownAnchor) {
    out += "<" + *prefix + ":unknownAnchor/>";
  } else {
    out += comment.anchor_xml;
  }
  write_slot(out, comment.preserved_children, 1);
  if (comment.position_xml) out += *comment.position_xml;
  write_slot(out, comment.preserved_children, 2);
  if (!comment.replies.empty() || !comment.reply_list_attributes.empty() ||
      !comment.reply_list_children.empty()) {
    if (auto ok = write_reply_list(out, comment, *prefix); !ok) return ok;
  }
  write_slot(out, comment.preserved_children, 3);
  if (comment.text_body_xml) out += *comment.text_body_xml;
  write_slot(out, comment.preserved_children, 4);
  out += "</" + *prefix + ":cm>";
  return {};
}

}  // namespace

Result<std::string> write_modern_comment_list(const ModernCommentList& list) {
  auto root_prefix = choose_comment_model_prefix(list.raw_attributes, "p188");
  if (!root_prefix) return std::unexpected(root_prefix.error());
  std::string out;
  RawStartTag root(*root_prefix + ":cmLst");
  root.declare_comment_model_namespace(*root_prefix);
  if (!raw_text_declares_prefix(list.raw_attributes, "a")) root.attr("xmlns:a", kDrawingMlNs);
  write_raw_start_tag(out, root, list.raw_attributes, false);
  std::vector<std::string_view> current_ids;
  for (const auto& comment : list.comments) current_ids.push_back(comment.id);
  const auto places =
      place_preserved_tokens(list.preserved_children, list.source_comment_ids, current_ids);
  for (std::size_t k = 0; k < list.comments.size(); ++k) {
    write_placed(out, list.preserved_children, places, k);
    if (auto ok = write_comment(out, list.comments[k], *root_prefix); !ok) {
      return std::unexpected(ok.error());
    }
  }
  write_placed(out, list.preserved_children, places, list.comments.size());
  out += "</" + *root_prefix + ":cmLst>";
  return out;
}

}  // namespace quarn::pml
