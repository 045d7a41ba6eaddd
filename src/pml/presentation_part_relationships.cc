/*
 * Answers questions about relationship ids by writing a PresentationPart out as XML and scanning
 * the result. register_notes_master_id first asks notes_master_id_listed, and adds a kept child to
 * the part when the answer is false. Both scans hold a stack of namespace scopes, pushed at start
 * tags and popped at end tags, so a prefix is judged by its binding at that element. Nothing is
 * cached, so each call writes and scans again. The custom show lookup works on a tag its caller
 * has already read.
 */
#include "pml/presentation_part_relationships.hh"

#include <vector>

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// An unprefixed attribute is in no namespace, so the plain id of a slide entry is never taken for
// its r:id.
bool is_relationship_attribute(const NamespaceScope& scope, std::string_view name) {
  if (name.find(':') == std::string_view::npos) return false;
  auto ns = resolve_attribute_namespace(scope, name);
  return ns && *ns == kRelationshipsNs;
}

// The part as the writer writes its root, holding only the children kept
// as read: a notes-master list is always one of those, never a child the
// model writes, so this is all of the part the list check reads. Writing
// the whole part would cost every slide's entry, at each notes slide made.
std::string kept_children_text(const PresentationPart& part) {
  std::string buffer;
  xml::Writer out(buffer);
  start_presentation_root(out, part);
  for (const xml::OpaqueToken& token : part.part_tokens) out.raw_span(token.xml);
  out.end("p:presentation");
  return buffer;
}

}  // namespace

Result<bool> notes_master_id_listed(const PresentationPart& part, std::string_view relationship_id) {
  if (relationship_id.empty()) {
    return std::unexpected(xml::invalid_value_error("empty notes master relationship"));
  }
  const std::string written = kept_children_text(part);
  EventReader reader(written);
  // The outermost empty scope stays on the stack, so depth is its size less one: 0 for the root, 1
  // for its children, 2 for list entries.
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  std::size_t lists = 0;
  bool in_list = false;
  std::vector<std::string> found;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      if (stack.size() > 1) stack.pop_back();
      // Size 2 means just the root is still open, so the list has ended. Closing an entry inside
      // the list leaves size 3 and in_list stays set.
      if (stack.size() == 2) in_list = false;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    const std::size_t depth = stack.size() - 1;
    auto scope = child_namespace_scope(stack.back(), event->tag);
    if (!scope) return std::unexpected(scope.error());
    const std::string_view local = local_name(event->tag.qname);
    const bool pml = element_in_namespace(*scope, event->tag.qname, kPresentationMlNs);
    if (depth == 1 && pml && local == "notesMasterIdLst") {
      ++lists;
      // An empty list element has no end event to clear the flag. It still counts in `lists`, so
      // it is refused below and not treated as absent.
      in_list = event->kind == EventKind::Start;
    } else if (depth == 2 && in_list && pml && local == "notesMasterId") {
      auto attributes = collect_attributes(event->tag);
      if (!attributes) return std::unexpected(attributes.error());
      std::vector<std::string> ids;
      for (const auto& [name, value] : *attributes) {
        if (local_name(name) == "id" && is_relationship_attribute(*scope, name)) ids.push_back(value);
      }
      if (ids.empty()) return std::unexpected(xml::invalid_value_error("notes master id lacks r:id"));
      if (ids.size() > 1) return std::unexpected(xml::invalid_value_error("ambiguous notes master r:id"));
      found.push_back(std::move(ids.front()));
    }
    if (event->kind == EventKind::Start) stack.push_back(std::move(*scope));
  }
  if (lists > 0) {
    // A list must hold exactly this one id. Two lists, two entries, no entry or another id are all
    // errors, so false can only mean that there is no list.
    if (lists == 1 && found.size() == 1 && found.front() == relationship_id) return true;
    return std::unexpected(
        xml::invalid_value_error("notes master list disagrees with its global relationship"));
  }
  return false;
}

Result<void> register_notes_master_id(PresentationPart& part, std::string_view relationship_id) {
  auto listed = notes_master_id_listed(part, relationship_id);
  if (!listed) return std::unexpected(listed.error());
  if (*listed) return {};
  std::string list;
  xml::Writer out(list);
  out.start("p:notesMasterIdLst");
  out.start("p:notesMasterId");
  out.attr("r:id", relationship_id);
  out.end("p:notesMasterId");
  out.end("p:notesMasterIdLst");
  // Stored as a kept child, where the next notes_master_id_listed finds it: registering the same
  // id again changes nothing, and a different id is refused.
  xml::push_opaque_token(part.part_tokens, kSlotNotesMasterList, std::move(list));
  return {};
}

Result<std::uint64_t> count_relationship_id_references(const PresentationPart& part,
                                                       std::string_view relationship_id) {
  // The whole part is written here, since references also sit in modelled children such as the
  // slide list.
  auto written = write_presentation(part);
  if (!written) return std::unexpected(written.error());
  EventReader reader(*written);
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  std::uint64_t count = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return count;
    if (event->kind == EventKind::End) {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    if (stack.empty()) return std::unexpected(xml::invalid_value_error("missing font reference scope"));
    auto scope = child_namespace_scope(stack.back(), event->tag);
    if (!scope) return std::unexpected(scope.error());
    auto attributes = collect_attributes(event->tag);
    if (!attributes) return std::unexpected(attributes.error());
    for (const auto& [name, value] : *attributes) {
      // Counts attributes, not elements, at any depth.
      if (value == relationship_id && is_relationship_attribute(*scope, name)) ++count;
    }
    if (event->kind == EventKind::Start) stack.push_back(std::move(*scope));
  }
}

Result<std::optional<std::string>> custom_show_slide_relationship_id(const Tag& tag,
                                                                     const NamespaceScope& scope) {
  // `scope` must already include the tag's own namespace declarations, as both the element and its
  // attributes are resolved against it.
  if (local_name(tag.qname) != "sld" || !element_in_namespace(scope, tag.qname, kPresentationMlNs)) {
    return std::optional<std::string>();
  }
  auto attributes = collect_attributes_exact(tag);
  if (!attributes) return std::unexpected(attributes.error());
  for (auto& [name, value] : *attributes) {
    if (local_name(name) == "id" && is_relationship_attribute(scope, name)) {
      return std::optional<std::string>(std::move(value));
    }
  }
  // An sld without a relationship id gives an empty result, not an error.
  return std::optional<std::string>();
}

}  // namespace quarn::pml
