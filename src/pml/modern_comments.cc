/*
 * Turns the XML of a modern comment part into a ModernCommentList and holds the timestamp, status
 * and anchor tests used on the way. Control runs from read_modern_comment_list through
 * read_comment and read_reply_list down to read_reply, and each captured element is read with an
 * EventReader of its own. Its bytes may use prefixes bound further out, so the namespace scope is
 * handed down with them. Modelled children are told by name, namespace and place; other content
 * goes to an opaque store under a slot number that says where it stood. A refusal at any depth
 * fails the whole part.
 */
#include "pml/modern_comments.hh"

#include "dml/text_reader.hh"
#include "pml/comment_prefixes.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// What a comment and a reply have in common on their start tags. `raw` is the text for everything
// without a field of its own: first the unmodelled attributes, then the result of
// inherited_fixed_namespace_declarations.
struct CommentAttributes {
  std::string id;
  std::string author_id;
  std::optional<std::string> status;
  std::string created;
  std::string raw;
};

// Presence is tested before content: a tag with a malformed id and no `created` is refused for the
// missing `created`. `label` only names the element in the messages.
Result<CommentAttributes> read_comment_attributes(const Tag& tag, std::string_view label,
                                                  std::string_view element_text,
                                                  const NamespaceScope& scope) {
  // No modelled value may hold white space, so reading TAB, LF and CR as
  // spaces loses nothing; it only shapes the text of a refusal.
  auto attrs = collect_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  // A null pointer stands for an absent attribute; of these four, `status` alone may be absent.
  const std::string* id = find_attribute(*attrs, "id");
  const std::string* author = find_attribute(*attrs, "authorId");
  const std::string* status = find_attribute(*attrs, "status");
  const std::string* created = find_attribute(*attrs, "created");
  const std::string l(label);
  if (id == nullptr) return std::unexpected(xml::missing_element_error(l + " @id"));
  if (author == nullptr) return std::unexpected(xml::missing_element_error(l + " @authorId"));
  if (created == nullptr) return std::unexpected(xml::missing_element_error(l + " @created"));
  if (!is_braced_guid(*id)) {
    return std::unexpected(xml::invalid_value_error(l + " id is not a braced GUID: " + *id));
  }
  if (!is_braced_guid(*author)) {
    return std::unexpected(
        xml::invalid_value_error(l + " author id is not a braced GUID: " + *author));
  }
  if (auto ok = check_stored_comment_timestamp(*created); !ok) return std::unexpected(ok.error());
  CommentAttributes out{*id, *author, std::nullopt, *created, {}};
  if (status) out.status = *status;
  if (auto ok = check_comment_status(out.status); !ok) return std::unexpected(ok.error());
  // The list must name exactly the attributes that have a field. One left out would be kept in
  // `raw` as well as in its field.
  auto raw = collect_unmodelled_comment_attributes(tag, {"id", "authorId", "status", "created"},
                                                   element_text);
  if (!raw) return std::unexpected(raw.error());
  out.raw = std::move(*raw);
  // Takes the text gathered so far as its last argument, so it has to follow the assignment above.
  out.raw += inherited_fixed_namespace_declarations(tag, scope, element_text, out.raw);
  return out;
}

Result<std::string> text_body_attributes(const Tag& tag, std::string_view element_text) {
  return collect_unmodelled_comment_attributes(tag, {"p188", "a"}, element_text);
}

// The text body of a comment or reply, read against the bindings in force
// at its parent (`scope`, the parent's children scope).
Result<dml::TextBody> read_comment_text_body(std::string_view xml, const NamespaceScope& scope) {
  auto body = dml::read_text_body(xml, "txBody", binding_list(scope));
  if (!body) return std::unexpected(xml::invalid_value_error(dml::to_string(body.error())));
  return std::move(*body);
}

// Compares the bound namespace, not the prefix: x:txBody matches where x is bound to
// kCommentModelNs, and p188:txBody does not where p188 is bound to something else.
bool is_model_element(const NamespaceScope& scope, const Tag& tag, std::string_view local) {
  return local_name(tag.qname) == local &&
         element_in_namespace(scope, tag.qname, kCommentModelNs);
}

// Reads one reply from its own bytes, with `parent` giving the bindings around it. The body's XML
// is stored when met and parsed at the end tag, so a refusal caused by a later child is reported
// before one caused by the body.
Result<ModernCommentReply> read_reply(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_comment_element(reader, "p188:reply");
  if (!root) return std::unexpected(root.error());
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (root->kind == EventKind::Start) {
    if (auto ok = check_comment_element_name(root->tag, *scope, "reply"); !ok) {
      return std::unexpected(ok.error());
    }
  }
  auto attrs = read_comment_attributes(root->tag, "comment reply", text, *scope);
  if (!attrs) return std::unexpected(attrs.error());
  ModernCommentReply reply;
  reply.id = std::move(attrs->id);
  reply.author_id = std::move(attrs->author_id);
  reply.status = std::move(attrs->status);
  reply.created = std::move(attrs->created);
  reply.raw_attributes = std::move(attrs->raw);
  // A self-closing reply is complete with its attributes; a text body is not required.
  if (root->kind == EventKind::Empty) return reply;
  std::uint64_t slot = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::missing_element_error("closing p188:reply"));
      case EventKind::End:
        if (local_name(event->name) != "reply") break;
        if (reply.text_body_xml) {
          auto body = read_comment_text_body(*reply.text_body_xml, *scope);
          if (!body) return std::unexpected(body.error());
          reply.text_body = std::move(*body);
        }
        return reply;
      case EventKind::Start:
      case EventKind::Empty: {
        auto child = capture_child(reader, *event, *scope);
        if (!child) return std::unexpected(child.error());
        const std::string_view captured = child->bytes;
        // The first txBody with separate start and end tags becomes the reply's text. A second
        // one, or a self-closing one, falls through to the opaque store.
        if (event->kind == EventKind::Start && !reply.text_body_xml &&
            is_model_element(child->scope, event->tag, "txBody")) {
          auto body_attrs = text_body_attributes(event->tag, captured);
          if (!body_attrs) return std::unexpected(body_attrs.error());
          reply.text_body_attributes = std::move(*body_attrs);
          reply.text_body_xml = std::string(captured);
          slot = 1;
        } else if (local_name(event->tag.qname) == "extLst" &&
                   element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) {
          // Filed under slot 1 even if no text body came before and `slot` is still 0.
          xml::push_opaque_token(reply.preserved_children, 1, std::string(captured));
          slot = 1;
        } else {
          xml::push_opaque_token(reply.preserved_children, slot, std::string(captured));
        }
        break;
      }
      default:
        if (is_preserved_comment_event(event->kind)) {
          xml::push_opaque_token(reply.preserved_children, slot, std::string(event->raw));
        }
        break;
    }
  }
}

// Fills the reply list fields of `comment` directly. The attributes are stored before the test for
// a self-closing list, so such a list yields no replies but keeps its attributes.
Result<void> read_reply_list(std::string_view text, const NamespaceScope& parent,
                             ModernComment& comment) {
  EventReader reader(text);
  auto root = first_comment_element(reader, "p188:replyLst");
  if (!root) return std::unexpected(root.error());
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  auto raw = collect_unmodelled_comment_attributes(root->tag, {"p188", "a"}, text);
  if (!raw) return std::unexpected(raw.error());
  comment.reply_list_attributes = std::move(*raw);
  comment.reply_list_attributes += inherited_fixed_namespace_declarations(
      root->tag, *scope, text, comment.reply_list_attributes);
  if (root->kind == EventKind::Empty) return {};
  return read_comment_list_children(
      reader, *scope, "replyLst", "reply", comment.reply_list_children,
      [&](std::string_view bytes) -> Result<void> {
        auto reply = read_reply(bytes, *scope);
        if (!reply) return std::unexpected(reply.error());
        comment.replies.push_back(std::move(*reply));
        return {};
      });
}

// Reads one comment by moving forward through the states. A modelled child that comes too late is
// usually kept as opaque content, not refused: a p188:pos after p188:replyLst meets state 3, is
// stored under slot 3, and `position_xml` stays empty.
Result<ModernComment> read_comment(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_comment_element(reader, "p188:cm");
  if (!root) return std::unexpected(root.error());
  // The anchor is a required child, which a self-closing element cannot have.
  if (root->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("modern comment anchor"));
  }
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = check_comment_element_name(root->tag, *scope, "cm"); !ok) {
    return std::unexpected(ok.error());
  }
  auto attrs = read_comment_attributes(root->tag, "comment", text, *scope);
  if (!attrs) return std::unexpected(attrs.error());
  ModernComment comment;
  comment.id = std::move(attrs->id);
  comment.author_id = std::move(attrs->author_id);
  comment.status = std::move(attrs->status);
  comment.created = std::move(attrs->created);
  comment.raw_attributes = std::move(attrs->raw);

  // Doubles as the slot number for `preserved_children`, so it must never go down; each branch
  // below sets it to its old value or a higher one.
  std::uint64_t state = 0;
  bool has_anchor = false;
  bool has_reply_list = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::missing_element_error("closing p188:cm"));
      case EventKind::End:
        if (local_name(event->name) != "cm") break;
        if (!has_anchor) {
          return std::unexpected(xml::missing_element_error("modern comment anchor"));
        }
        if (comment.text_body_xml) {
          auto body = read_comment_text_body(*comment.text_body_xml, *scope);
          if (!body) return std::unexpected(body.error());
          comment.text_body = std::move(*body);
        }
        // Records the ids in the order read. Positions in `reply_list_children` count in this
        // order: position 2 lies after the second id and before the third.
        for (const auto& reply : comment.replies) comment.source_reply_ids.push_back(reply.id);
        return comment;
      case EventKind::Start:
      case EventKind::Empty: {
        auto child = capture_child(reader, *event, *scope);
        if (!child) return std::unexpected(child.error());
        const std::string_view captured = child->bytes;
        const std::string_view local = local_name(event->tag.qname);
        const auto ns = resolve_element_namespace(child->scope, event->tag.qname);
        const bool in_model = ns && *ns == kCommentModelNs;
        // The anchor has to come before the other modelled children. If p188:pos comes first,
        // `state` goes from 0 to 2, a following sldMkLst fails this test and is kept under slot 2,
        // and the end tag then refuses the comment for want of an anchor.
        if (ns && is_comment_anchor(local, *ns) && state == 0) {
          comment.anchor_xml = std::string(captured);
          has_anchor = true;
          state = 1;
        } else if (in_model && local == "pos" && state < 2 && !comment.position_xml) {
          comment.position_xml = std::string(captured);
          state = 2;
        } else if (in_model && local == "replyLst" && state <= 2 && !has_reply_list) {
          if (auto ok = read_reply_list(captured, *scope, comment); !ok) {
            return std::unexpected(ok.error());
          }
          has_reply_list = true;
          state = 3;
        } else if (in_model && local == "txBody" && event->kind == EventKind::Empty) {
          // Stands before the state test of the next branch, so a self-closing body is refused
          // wherever it comes, even after a full one. read_reply keeps the same element as opaque
          // content.
          return std::unexpected(xml::missing_element_error("comment text body properties"));
        } else if (in_model && local == "txBody" && state <= 3 && !comment.text_body_xml) {
          auto body_attrs = text_body_attributes(event->tag, captured);
          if (!body_attrs) return std::unexpected(body_attrs.error());
          comment.text_body_attributes = std::move(*body_attrs);
          comment.text_body_xml = std::string(captured);
          state = 4;
        } else if (ns && *ns == kPresentationMlNs && local == "extLst") {
          // Uses slot 4 whatever the state was, and moves the state there too. A txBody that
          // follows is therefore no longer read as the body.
          xml::push_opaque_token(comment.preserved_children, 4, std::string(captured));
          state = 4;
        } else {
          xml::push_opaque_token(comment.preserved_children, state, std::string(captured));
        }
        break;
      }
      default:
        if (is_preserved_comment_event(event->kind)) {
          xml::push_opaque_token(comment.preserved_children, state, std::string(event->raw));
        }
        break;
    }
  }
}

// Reads `count` decimal digits from `at`; the caller must have checked that `text` reaches that
// far. `value` is set to 0 before the first test, and is only meaningful when the result is true.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// `zone_optional` also takes a date-time that ends after its seconds or
// their fraction, the local time PowerPoint stores in its comment parts.
bool is_rfc3339(std::string_view t, bool zone_optional) {
  // 19 is the length of 2024-05-01T10:20:30, and a zone adds at least the one character Z. This
  // bound also covers the fixed offsets up to 18 read below.
  if (t.size() < (zone_optional ? 19u : 20u)) return false;
  for (char c : t) {
    // Without the cast, a byte such as 0xC3 would be negative where char is signed and would pass.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  int year, month, day, hour, minute, second;
  if (!digits(t, 0, 4, year) || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' ||
      !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, hour) ||
      t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second)) {
    return false;
  }
  // Must come before the table lookup, where month 0 would give index -1.
  if (month < 1 || month > 12) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month_days = kDays[month - 1];
  // Gives 2000 and 2024 a 29 February, but not 1900, which divides by 100 and not by 400.
  if (month == 2 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0))) month_days = 29;
  if (day < 1 || day > month_days) return false;
  // Second 60 is let through for leap seconds, at any hour and minute.
  if (hour > 23 || minute > 59 || second > 60) return false;
  // Finds where the zone starts, or the end of the text if there is none. For
  // 2024-05-01T10:20:30.125+02:00 it stops at 23, leaving 19 to 22 for the fraction.
  std::size_t zone = 19;
  while (zone < t.size() && t[zone] != '+' && t[zone] != '-' && t[zone] != 'Z' &&
         t[zone] != 'z') {
    ++zone;
  }
  if (zone == t.size() && !zone_optional) return false;
  if (zone > 19) {
    // Anything between seconds and zone must be a point with at least one digit; `zone` equal to
    // 20 means a bare point.
    if (t[19] != '.' || zone == 20) return false;
    for (std::size_t i = 20; i < zone; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
    }
  }
  // Reached only after the fraction was checked, so a text without zone still cannot end in stray
  // characters.
  if (zone == t.size()) return true;
  if (zone == t.size() - 1) return t[zone] == 'Z' || t[zone] == 'z';
  // A numeric zone is exactly six characters, as in +02:00. The sign test turns away a Z followed
  // by five more characters.
  if (t.size() - zone != 6 || (t[zone] != '+' && t[zone] != '-')) return false;
  int zone_hour, zone_minute;
  if (!digits(t, zone + 1, 2, zone_hour) || t[zone + 3] != ':' ||
      !digits(t, zone + 4, 2, zone_minute)) {
    return false;
  }
  return zone_hour <= 23 && zone_minute <= 59;
}

}  // namespace

Result<void> check_comment_timestamp(std::string_view text) {
  if (!is_rfc3339(text, false)) {
    return std::unexpected(xml::invalid_value_error("comment timestamp is not RFC 3339: " +
                                                    std::string(text)));
  }
  return {};
}

// 2024-05-01T10:20:30.125 passes here and fails in check_comment_timestamp; the message is the
// same in both.
Result<void> check_stored_comment_timestamp(std::string_view text) {
  if (!is_rfc3339(text, true)) {
    return std::unexpected(xml::invalid_value_error("comment timestamp is not RFC 3339: " +
                                                    std::string(text)));
  }
  return {};
}

// The comparison is case-sensitive, so "Active" is refused.
Result<void> check_comment_status(const std::optional<std::string>& status) {
  if (!status || *status == "active" || *status == "resolved" || *status == "closed") return {};
  return std::unexpected(xml::invalid_value_error(
      "comment status is not active, resolved, or closed: " + *status));
}

// Name and namespace must fit together: sldMkLst in kDrawing2013CommandNs is no anchor.
bool is_comment_anchor(std::string_view local, std::string_view ns) {
  if (ns == kDrawing2013CommandNs) return local == "txMkLst" || local == "deMkLst";
  if (ns == kPowerPoint2013CommandNs) return local == "sldMkLst";
  if (ns == kCommentModelNs) return local == "unknownAnchor";
  return false;
}

Result<ModernCommentList> read_modern_comment_list(std::string_view part) {
  EventReader reader(part);
  auto root = open_comment_part(reader, part, "p188:cmLst", "cmLst");
  if (!root) return std::unexpected(root.error());
  ModernCommentList list;
  list.raw_attributes = std::move(root->raw_attributes);
  // A self-closing root gives a list without comments, but with its attributes.
  if (root->event.kind == EventKind::Start) {
    const NamespaceScope& scope = root->scope;
    auto read = read_comment_list_children(
        reader, scope, "cmLst", "cm", list.preserved_children,
        [&](std::string_view bytes) -> Result<void> {
          auto comment = read_comment(bytes, scope);
          if (!comment) return std::unexpected(comment.error());
          list.comments.push_back(std::move(*comment));
          return {};
        });
    if (!read) return std::unexpected(read.error());
  }
  // Done after the walk, so the ids stand in document order, the order in which positions in
  // `preserved_children` count.
  for (const auto& comment : list.comments) list.source_comment_ids.push_back(comment.id);
  return list;
}

}  // namespace quarn::pml
