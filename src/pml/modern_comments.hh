#pragma once
// A slide's modern comment part: threaded comments with replies, a status,
// an RFC 3339 creation time and an anchor. Read when a package is opened and
// written whole from this model when the slide's comments changed; whatever
// the model does not understand (attributes, children, text between
// elements, anchors, positions, text bodies) is kept as read and written
// back in its place. A text body is kept twice: read into its model, so a
// body that does not read fails the part at once, and as the XML read,
// which goes back unchanged unless the text was edited.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/text_body_model.hh"
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

struct ModernCommentReply {
  std::string id;
  std::string author_id;
  std::optional<std::string> status;
  std::string created;
  std::string raw_attributes;
  std::optional<dml::TextBody> text_body;
  std::optional<std::string> text_body_xml;  // the whole p188:txBody as read
  std::string text_body_attributes;
  // Set where an edit made the text: the body is then written from
  // `text_body`, never from `text_body_xml`.
  bool text_body_edited = false;
  // Slot 0 before the text body, 1 after it.
  xml::OpaqueTokens preserved_children;
};

struct ModernComment {
  std::string id;
  std::string author_id;
  std::optional<std::string> status;
  std::string created;
  std::string raw_attributes;
  std::string anchor_xml;
  std::optional<std::string> position_xml;
  std::vector<ModernCommentReply> replies;
  std::vector<std::string> source_reply_ids;
  std::string reply_list_attributes;
  // Content between replies; position = replies read before it.
  xml::OpaqueTokens reply_list_children;
  std::optional<dml::TextBody> text_body;
  std::optional<std::string> text_body_xml;
  std::string text_body_attributes;
  bool text_body_edited = false;
  // Slot 0 before the anchor, 1 after it, 2 after p188:pos, 3 after
  // p188:replyLst, 4 after p188:txBody.
  xml::OpaqueTokens preserved_children;
};

struct ModernCommentList {
  std::vector<ModernComment> comments;
  std::string raw_attributes;
  // Content between comments; position = comments read before it.
  xml::OpaqueTokens preserved_children;
  std::vector<std::string> source_comment_ids;
};

[[nodiscard]] Result<ModernCommentList> read_modern_comment_list(std::string_view part);
[[nodiscard]] Result<std::string> write_modern_comment_list(const ModernCommentList& list);

// Appends one `parent_prefix`:txBody (or the next free model prefix, when
// `attributes` declare that one) written from `body`, with the kept start
// tag `attributes`. `producer_a`: an element around it declares its own
// `a`, so the body declares DrawingML's `a` itself. Refuses what the
// rewrite cannot keep meaning what it meant: a body whose own attributes
// declare `a`, and, under a producer's `a`, a body read from `body_xml`
// whose content relies on that `a`.
[[nodiscard]] Result<void> write_comment_text_body(std::string& out, const dml::TextBody& body,
                                                   std::string_view attributes,
                                                   const std::optional<std::string>& body_xml,
                                                   std::string_view parent_prefix,
                                                   bool producer_a);

// "comment timestamp is not RFC 3339: {}" unless `text` is an RFC 3339
// date-time (T or t, Z or z or a +hh:mm / -hh:mm zone, optional fraction).
[[nodiscard]] Result<void> check_comment_timestamp(std::string_view text);
// As check_comment_timestamp, and also a date-time without zone, as
// PowerPoint stores its comments' times; for what is read and written back.
[[nodiscard]] Result<void> check_stored_comment_timestamp(std::string_view text);
// Absent, "active", "resolved" or "closed".
[[nodiscard]] Result<void> check_comment_status(const std::optional<std::string>& status);
// The four anchor elements a comment may start with.
[[nodiscard]] bool is_comment_anchor(std::string_view local, std::string_view ns);

}  // namespace quarn::pml
