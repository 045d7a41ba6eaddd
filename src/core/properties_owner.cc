/*
 * Scans the XML once and records byte offsets that later splices cut at, without building a tree.
 * `depth` steers the scan: 0 before the owner, 1 directly inside it, 2 or more inside a child. For
 * <r xmlns="u"><a>x</a><b/></r> the children span 13 to 21 and 21 to 25, and closing_tag_start is
 * 25.
 */
#include "core/properties_owner.hh"

#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

PresentationError owner_error(std::string reason) {
  return PresentationError::shape_mutation("properties", std::move(reason));
}

}  // namespace

// An owner written as an empty element is skipped like other empty tags at depth 0, so it ends in
// the missing closing owner error. Callers expand such a root first.
Result<PropertiesOwner> find_properties_owner(std::string_view xml_bytes,
                                              std::string_view namespace_uri,
                                              std::string_view local_name) {
  xml::Reader reader(xml_bytes);
  xml::NamespaceStack scopes;
  PropertiesOwner owner;
  std::optional<OwnerChild> pending;
  bool closed = false;
  size_t depth = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(owner_error(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    switch (event->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        xml::StartTag tag = event->tag();
        bool empty = event->kind == xml::EventKind::kEmpty;
        // An empty-element tag outside the owner's children matters to no one.
        if (empty && depth != 1) break;
        // A start tag's scope is popped at its end event. An empty tag gets no end event, hence
        // the flag.
        xml::Result<xml::NamespaceScope> scope = scopes.enter(tag, empty, reader.version());
        if (!scope) return std::unexpected(owner_error(xml::to_string(scope.error())));
        auto uri = xml::resolve_element_namespace(*scope, tag.name());
        bool prefixed = tag.name().find(':') != std::string_view::npos;
        // An unprefixed name without a default namespace is no error for a child; its
        // namespace_uri just stays empty.
        if (prefixed && !uri) {
          if (depth == 0) return std::unexpected(owner_error("unqualified core owner"));
          return std::unexpected(owner_error("unbound namespace prefix " +
                                             std::string(xml::name_prefix(tag.name()))));
        }
        OwnerChild child;
        // Deeper elements only move the depth counter, so no names are copied for them.
        if (depth <= 1) {
          child.local_name = xml::owned_utf8_from_bytes(xml::local_name_of(tag.name()));
          if (uri && !uri->empty()) child.namespace_uri = std::string(*uri);
          child.start = event->offset;
        }
        if (depth == 0) {
          if (!child.namespace_uri || *child.namespace_uri != namespace_uri ||
              child.local_name != local_name) {
            return std::unexpected(owner_error("unqualified core owner"));
          }
          depth = 1;
        } else if (depth == 1 && empty) {
          child.end = event->offset + event->raw.size();
          owner.children.push_back(std::move(child));
        } else if (depth == 1) {
          // The child's end is unknown until its end tag, so it waits here while its content is
          // scanned.
          pending = std::move(child);
          depth = 2;
        } else {
          ++depth;
        }
        break;
      }
      case xml::EventKind::kEnd:
        scopes.pop();
        // At depth 2 the end tag is the pending child's own; deeper ones only lower the counter.
        if (depth == 2 && pending) {
          pending->end = event->offset + event->raw.size();
          owner.children.push_back(std::move(*pending));
          pending.reset();
        } else if (depth == 1) {
          owner.closing_tag_start = event->offset;
          closed = true;
        }
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  if (!closed) return std::unexpected(owner_error("missing core closing owner"));
  return owner;
}

// Takes over the caller's error, which is left moved from.
PresentationError malformed_part_error_from_parse(std::string_view part_name,
                                                  xml::OxmlError&& error) {
  xml::OxmlError taken = std::move(error);
  return PresentationError::malformed_part(std::string(part_name), xml::to_string(taken));
}

}  // namespace quarn::core
