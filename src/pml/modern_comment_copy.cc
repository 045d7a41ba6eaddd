/*
 * Rewrites the ids inside a list of modern comments in place, through lookup maps supplied by the
 * caller. Ids held as plain model strings are swapped directly, while those buried in raw XML
 * (assignees in a comment's attributes, slide and shape ids in its anchor) are found by reading
 * the text. For raw XML, the byte range of each value to change is collected first and all edits
 * are applied together, so the offsets stay valid and the surrounding bytes are kept. Each id is
 * looked up once from its old value, so maps whose old and new ids overlap do not chain.
 */
#include "pml/modern_comment_copy.hh"

#include <limits>
#include <vector>

#include "pml/namespaces.hh"
#include "pml/text_edits.hh"
#include "pml/timing_values.hh"
#include "xml/decode.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {
namespace {

// Raw attributes are no document by themselves. Put between these two pieces they form one
// self-closing element that the event reader accepts; the same two lengths cut them out again
// afterwards.
constexpr std::string_view kRecordHead = "<record";
constexpr std::string_view kRecordTail = "/>";

// `tag.begin` is passed along because the attribute offsets are later used as positions in the
// whole text the tag was read from, not within the tag.
xml::StartTag modern_comment_copy_start_tag_of(const Tag& tag) {
  return xml::StartTag{tag.raw, tag.begin, static_cast<std::uint32_t>(tag.qname.size()),
                       tag.empty};
}

// Every attribute of `tag` named exactly `name`, with its decoded value and
// raw range, handed to `visit`.
template <class Visit>
Result<void> for_each_attribute_named(const Tag& tag, std::string_view name, Visit&& visit) {
  xml::Attributes walk(modern_comment_copy_start_tag_of(tag));
  std::string scratch;
  for (;;) {
    auto attr = walk.next();
    if (!attr) return std::unexpected(Error(attr.error()));
    if (!*attr) return {};
    if ((*attr)->name != name) continue;
    auto value = xml::decode_attribute((*attr)->raw_value, scratch);
    if (!value) return std::unexpected(Error(value.error()));
    // The range covers the raw value, not the decoded one, since the edit replaces source bytes:
    // `&amp;` takes five bytes there but decodes to one.
    const std::size_t start = (*attr)->value_offset;
    if (auto ok = visit(std::string_view(*value), start, start + (*attr)->raw_value.size()); !ok) {
      return ok;
    }
  }
}

// `assignedTo` holds a list of author ids separated by white space. Each id is mapped on its own
// and the list is rebuilt with single spaces; one unmapped id fails the call before
// `raw_attributes` is touched.
Result<void> retarget_assignees(ModernComment& comment, const TextMap& author_ids) {
  std::string record(kRecordHead);
  record += comment.raw_attributes;
  record += kRecordTail;
  EventReader reader(record);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  // Anything but a self closing element here means the attributes did not stay inside the wrapper
  // tag, so the offsets and the final cut could not be relied on.
  if (first->kind != EventKind::Empty) {
    return std::unexpected(xml::invalid_value_error("invalid comment attributes"));
  }
  std::vector<TextEdit> edits;
  auto ok = for_each_attribute_named(
      first->tag, "assignedTo",
      [&](std::string_view value, std::size_t start, std::size_t end) -> Result<void> {
        std::string joined;
        for (std::size_t i = 0; i < value.size();) {
          if (std::size_t space = unicode_white_space_length(value, i)) {
            i += space;
            continue;
          }
          std::size_t j = i;
          while (j < value.size() && unicode_white_space_length(value, j) == 0) ++j;
          const std::string_view id = value.substr(i, j - i);
          auto mapped = author_ids.find(id);
          if (mapped == author_ids.end()) {
            return std::unexpected(xml::invalid_value_error(
                "assigned comment author " + std::string(id) + " was not mapped"));
          }
          if (!joined.empty()) joined += ' ';
          joined += mapped->second;
          i = j;
        }
        // An unchanged list makes no edit, so its original spelling survives. The comparison
        // includes spacing: two ids that map to themselves but stand two spaces apart are still
        // rewritten with one.
        if (joined == value) return {};
        if (end > record.size()) {
          return std::unexpected(
              xml::invalid_value_error("assigned author attribute outside input"));
        }
        edits.push_back({start, end, std::move(joined)});
        return {};
      });
  if (!ok) return ok;
  if (edits.empty()) return {};
  auto edited = apply_sorted_edits(record, std::move(edits));
  if (!edited) return std::unexpected(edited.error());
  // Drops the 7 bytes of `<record` and the 2 of `/>`: from an edited record of 40 bytes, the 31
  // starting at offset 7 are kept.
  comment.raw_attributes = edited->substr(
      kRecordHead.size(), edited->size() - kRecordHead.size() - kRecordTail.size());
  return {};
}

bool is_shape_moniker(std::string_view local) {
  return local == "spMk" || local == "picMk" || local == "cxnSpMk" || local == "grpSpMk" ||
         local == "graphicFrameMk";
}

// Only declarations inside the anchor count: it is read from an empty scope.
Result<void> retarget_anchor(std::string& anchor, std::uint32_t slide_id,
                             const std::map<std::uint32_t, std::uint32_t>& shape_ids) {
  // One scope per open element, with the empty outer scope at the bottom. A start tag pushes and
  // an end tag pops, so `back()` is the parent scope of the next tag. A self-closing tag pushes
  // nothing, because no end event will pop it.
  std::vector<NamespaceScope> scopes{NamespaceScope{}};
  std::vector<TextEdit> edits;
  EventReader reader(anchor);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      if (!scopes.empty()) scopes.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    if (scopes.empty()) {
      return std::unexpected(xml::invalid_value_error("missing anchor namespace scope"));
    }
    const Tag& tag = event->tag;
    auto scope = child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(scope.error());
    const std::string_view local = local_name(tag.qname);
    std::string_view attribute;
    // The namespace is checked along with the local name, so the prefix in use does not matter and
    // a like-named element from another vocabulary is left alone.
    if (local == "sldMk" && element_in_namespace(*scope, tag.qname, kPowerPoint2013CommandNs)) {
      attribute = "sldId";
    } else if (is_shape_moniker(local) &&
               element_in_namespace(*scope, tag.qname, kDrawing2013CommandNs)) {
      attribute = "id";
    }
    if (!attribute.empty()) {
      auto ok = for_each_attribute_named(
          tag, attribute,
          [&](std::string_view value, std::size_t start, std::size_t end) -> Result<void> {
            // The slide id is replaced whatever its old value was. A shape id is replaced only if
            // it parses as a 32-bit number and the map holds it: with {4→7, 7→9}, 4 becomes 7 and
            // stays 7, and 12 is kept.
            std::uint32_t to = slide_id;
            if (attribute == "id") {
              auto old = parse_decimal(value, std::numeric_limits<std::uint32_t>::max());
              if (!old) return {};
              auto found = shape_ids.find(static_cast<std::uint32_t>(*old));
              if (found == shape_ids.end()) return {};
              to = found->second;
            }
            if (end > anchor.size()) {
              return std::unexpected(xml::invalid_value_error("anchor attribute outside input"));
            }
            edits.push_back({start, end, std::to_string(to)});
            return {};
          });
      if (!ok) return ok;
    }
    // The scope is moved away only here, after its last use in the namespace tests above.
    if (event->kind == EventKind::Start) scopes.push_back(std::move(*scope));
  }
  if (edits.empty()) return {};
  auto edited = apply_sorted_edits(anchor, std::move(edits));
  if (!edited) return std::unexpected(edited.error());
  anchor = std::move(*edited);
  return {};
}

}  // namespace

void remap_text_in_place(std::string& text, const TextMap& map) {
  if (auto found = map.find(text); found != map.end()) text = found->second;
}

Result<void> retarget_copied_modern_comments(
    ModernCommentList& list, const TextMap& comment_ids, const TextMap& author_ids,
    std::uint32_t slide_id, const std::map<std::uint32_t, std::uint32_t>& shape_ids) {
  // The source ids must change together with the comment ids. The writer compares the two lists to
  // place preserved content between comments, and would find no matches if only one side had new
  // ids. The reply ids below follow the same rule.
  for (std::string& id : list.source_comment_ids) remap_text_in_place(id, comment_ids);
  for (ModernComment& comment : list.comments) {
    remap_text_in_place(comment.id, comment_ids);
    remap_text_in_place(comment.author_id, author_ids);
    if (auto ok = retarget_assignees(comment, author_ids); !ok) return ok;
    for (std::string& id : comment.source_reply_ids) remap_text_in_place(id, comment_ids);
    for (ModernCommentReply& reply : comment.replies) {
      remap_text_in_place(reply.id, comment_ids);
      remap_text_in_place(reply.author_id, author_ids);
    }
    if (auto ok = retarget_anchor(comment.anchor_xml, slide_id, shape_ids); !ok) return ok;
  }
  return {};
}

}  // namespace quarn::pml
