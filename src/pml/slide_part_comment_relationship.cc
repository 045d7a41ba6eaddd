/*
 * Streams through a slide's XML to find the id that ties the slide to its comments, and to find
 * the offset of the root's closing tag. The id search tracks namespace scopes and element depth,
 * and passes a matching tag with its scope to the attribute lookup, whose error ends the search.
 * The offset search counts depth alone and reports a failure as no value rather than an error.
 */
#include "pml/slide_part_comment_relationship.hh"

#include <vector>

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {

Result<std::string> comment_relationship_id(const Tag& tag, const NamespaceScope& scope) {
  auto attributes = collect_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  for (const auto& [name, value] : *attributes) {
    // An attribute without a prefix is in no namespace, even under a default xmlns, so a plain id
    // never counts.
    if (local_name(name) != "id" || name.find(':') == std::string::npos) continue;
    auto ns = resolve_attribute_namespace(scope, name);
    if (ns && *ns == kRelationshipsNs) return value;
  }
  return std::unexpected(xml::missing_element_error("p188:commentRel requires r:id"));
}

Result<std::optional<std::string>> slide_comment_relationship_id(std::string_view slide_xml) {
  EventReader reader(slide_xml);
  // Holds the starting scope plus one per open element, so its size stays depth + 1.
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  std::size_t depth = 0;
  // Depth of the children of the root extension list and of the comment
  // extension while inside them; 0 when outside.
  std::size_t list_depth = 0;
  std::size_t extension_depth = 0;
  std::optional<std::string> found;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Start:
      case EventKind::Empty: {
        if (stack.empty()) {
          return std::unexpected(xml::invalid_value_error("missing comment namespace scope"));
        }
        // Built before the name tests because an element's own xmlns declarations already apply to
        // its name.
        auto scope = child_namespace_scope(stack.back(), event->tag);
        if (!scope) return std::unexpected(scope.error());
        const std::string_view qname = event->tag.qname;
        const bool start = event->kind == EventKind::Start;
        // Depth still counts only the ancestors here: root at 0, extLst at 1, ext at 2, commentRel
        // at 3. An extLst nested deeper is therefore ignored.
        if (start && depth == 1 && local_name(qname) == "extLst" &&
            element_in_namespace(*scope, qname, kPresentationMlNs)) {
          list_depth = 2;
        }
        if (start && list_depth != 0 && depth == list_depth && local_name(qname) == "ext" &&
            element_in_namespace(*scope, qname, kPresentationMlNs)) {
          auto attributes = collect_attributes(event->tag);
          if (!attributes) return std::unexpected(attributes.error());
          const std::string* uri = find_attribute(*attributes, "uri");
          if (uri && *uri == kCommentExtensionUri) extension_depth = 3;
        }
        if (extension_depth != 0 && depth == extension_depth && local_name(qname) == "commentRel" &&
            element_in_namespace(*scope, qname, kCommentModelNs)) {
          auto id = comment_relationship_id(event->tag, *scope);
          if (!id) return std::unexpected(id.error());
          // A second commentRel is refused even when it repeats the same id.
          if (found) return std::unexpected(duplicate_error("modern comment relationship"));
          found = std::move(*id);
        }
        if (start) {
          stack.push_back(std::move(*scope));
          ++depth;
        }
        break;
      }
      case EventKind::End:
        if (depth == 0 || stack.size() <= 1) {
          return std::unexpected(
              xml::invalid_value_error("slide XML has an unmatched closing tag"));
        }
        stack.pop_back();
        --depth;
        // Closing ext takes depth from 3 to 2, which ends the extension but keeps the list open
        // for the next ext; closing extLst takes it to 1 and ends the list.
        if (depth < list_depth) list_depth = 0;
        if (depth < extension_depth) extension_depth = 0;
        break;
      case EventKind::Eof:
        if (depth != 0 || stack.size() != 1) {
          return std::unexpected(
              xml::invalid_value_error("slide XML ended before its root closed"));
        }
        // Returned only at the end, so a later duplicate or a truncated document still fails.
        return found;
      default:
        break;
    }
  }
}

std::optional<std::size_t> find_slide_end_tag(std::string_view slide_xml) {
  EventReader reader(slide_xml);
  std::size_t depth = 0;
  for (;;) {
    auto event = reader.next();
    if (!event || event->kind == EventKind::Eof) return std::nullopt;
    if (event->kind == EventKind::Start) ++depth;
    if (event->kind != EventKind::End) continue;
    if (--depth > 0) continue;
    // Compares the literal prefixed name, so a root using another prefix gives none. A
    // self-closing root has no End event and reaches Eof instead.
    if (event->name != "p:sld") return std::nullopt;
    return event->begin;
  }
}

Error malformed_empty_extension_list_error() {
  return xml::invalid_value_error("malformed empty p:extLst");
}

Error missing_slide_end_tag_error() { return xml::missing_element_error("closing p:sld"); }

}  // namespace quarn::pml
