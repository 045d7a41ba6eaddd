/*
 * Scans raw notes master XML to find what cannot move with its shapes, styles and background. Both
 * scanning loops keep a stack of open elements beside a stack of namespace scopes; the latter
 * starts with one empty scope, so its top is the scope of the innermost open element.
 * check_notes_master_metadata first gathers the extension lists of source and destination through
 * collect_notes_master_extensions and compares them as text, then walks the source again against
 * the accepted children and attributes. XML that does not read ends either call with an error
 * naming the part passed in.
 */
#include "core/notes_master_metadata.hh"

#include <algorithm>
#include <array>

#include "xml/fragment_namespaces.hh"
#include "xml/namespace_scope.hh"
#include "xml/payload.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kNotesMasterMetadataP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view kNotesMasterMetadataA = "http://schemas.openxmlformats.org/drawingml/2006/main";

PresentationError notes_master_metadata_read_error(std::string_view part, const xml::OxmlError& error) {
  return PresentationError::malformed_part(std::string(part), xml::to_string(error));
}

// An element identified by namespace and local name, so the prefix a file happens to use does not
// matter. The strings are owned because entries stay on the open-element stack after the tag they
// came from is gone.
struct Name {
  std::string uri;
  std::string local;
  bool is(std::string_view ns, std::string_view name) const { return uri == ns && local == name; }
};

// A name whose namespace cannot be resolved gets an empty uri, which matches neither constant
// above, so here it counts as an unknown element and not as an error.
Name resolved(const xml::NamespaceScope& scope, std::string_view qname) {
  const std::size_t colon = qname.find(':');
  const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
  return {std::string(xml::resolve_element_namespace(scope, qname).value_or("")), std::string(local)};
}

bool notes_master_metadata_is_declaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

std::vector<xml::NamespaceDeclaration> notes_master_metadata_declarations_of(const xml::NamespaceScope& scope) {
  std::vector<xml::NamespaceDeclaration> out;
  for (auto& [prefix, uri] : scope.bindings()) out.push_back({prefix, uri});
  return out;
}

// Which children an element of the outer structure may hold, and which
// attributes: the root, then its four children.
bool child_accepted(const Name& parent, std::size_t parent_depth, const Name& child) {
  if (parent_depth == 0) {
    return child.uri == kNotesMasterMetadataP && (child.local == "hf" || child.local == "cSld" || child.local == "clrMap" ||
                               child.local == "notesStyle");
  }
  if (parent.is(kNotesMasterMetadataP, "cSld")) {
    // An extLst is accepted here because the extensions flag answers for it. Directly under the
    // root it is not in the list above and counts as metadata.
    return child.uri == kNotesMasterMetadataP && (child.local == "bg" || child.local == "spTree" || child.local == "extLst");
  }
  if (parent.is(kNotesMasterMetadataP, "notesStyle")) {
    if (child.uri != kNotesMasterMetadataA) return false;
    if (child.local == "defPPr") return true;
    // Accepts lvl1pPr to lvl9pPr. The length test comes first, which keeps index 3 in range and
    // turns away lvl10pPr (8 characters); lvl0pPr fails on its digit.
    return child.local.size() == 7 && child.local.starts_with("lvl") && child.local.ends_with("pPr") &&
           child.local[3] >= '1' && child.local[3] <= '9';
  }
  return false;  // p:hf and p:clrMap hold nothing
}

bool attribute_accepted(const Name& element, std::size_t depth, std::string_view attribute) {
  // No attribute of the root is accepted, whatever its name. Names are compared as written, so a
  // prefixed attribute does not match the unprefixed entries below.
  if (depth == 0 || element.uri != kNotesMasterMetadataP) return false;
  static constexpr std::array<std::string_view, 4> kFlags = {"dt", "sldNum", "ftr", "hdr"};
  static constexpr std::array<std::string_view, 12> kSlots = {"bg1",     "tx1",     "bg2",     "tx2",
                                                              "accent1", "accent2", "accent3", "accent4",
                                                              "accent5", "accent6", "hlink",   "folHlink"};
  if (element.local == "hf") return std::ranges::find(kFlags, attribute) != kFlags.end();
  if (element.local == "clrMap") return std::ranges::find(kSlots, attribute) != kSlots.end();
  if (element.local == "cSld") return attribute == "name";
  return false;
}

}  // namespace

Result<std::vector<std::string>> collect_notes_master_extensions(std::string_view xml, std::string_view part) {
  xml::Reader reader(xml);
  std::vector<xml::NamespaceScope> scopes{xml::NamespaceScope{}};
  std::vector<Name> open;
  std::vector<std::string> out;
  // Set while inside a collected p:extLst: its start offset, scope and depth.
  bool inside = false;
  std::size_t start = 0;
  xml::NamespaceScope start_scope;
  std::size_t start_depth = 0;
  // The scope passed in must be that of the fragment's own start tag, declarations on the tag
  // included, or prefixes bound further up would be lost once the text stands alone.
  auto take = [&](std::string_view text, const xml::NamespaceScope& scope) -> Result<void> {
    auto made = xml::qualify_fragment_namespaces(text, notes_master_metadata_declarations_of(scope));
    if (!made) return std::unexpected(notes_master_metadata_read_error(part, made.error()));
    out.push_back(std::move(*made));
    return {};
  };
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(notes_master_metadata_read_error(part, xml::OxmlError(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->kind == xml::EventKind::kEnd) {
      // Popping only when something is open keeps the initial empty scope in place, so
      // scopes.back() stays valid.
      if (open.empty()) continue;
      // The list itself is still on the stack when its end tag arrives: opened at depth 2, it
      // closes with 3 elements open. End tags nested deeper see a larger stack and do not match.
      // The slice runs from the first byte of the start tag through the last byte of the end tag.
      if (inside && open.size() == start_depth + 1) {
        if (auto taken = take(xml.substr(start, event->offset + event->raw.size() - start), start_scope); !taken) {
          return std::unexpected(std::move(taken.error()));
        }
        inside = false;
      }
      open.pop_back();
      scopes.pop_back();
      continue;
    }
    if (!event->is_element()) continue;
    const xml::StartTag tag = event->tag();
    auto scope = xml::child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(notes_master_metadata_read_error(part, scope.error()));
    Name name = resolved(*scope, tag.name());
    const std::size_t depth = open.size();
    // Depth 2 means the root and one of its children are open, so open[1] exists and must be
    // p:cSld. Extension lists deeper down, such as inside a shape, are not collected; while inside
    // one, nested lists are part of its text.
    if (!inside && depth == 2 && open[1].is(kNotesMasterMetadataP, "cSld") && name.is(kNotesMasterMetadataP, "extLst")) {
      // A self-closing list has no end event to wait for, so its tag is the whole fragment.
      if (tag.empty) {
        if (auto taken = take(tag.text, *scope); !taken) return std::unexpected(std::move(taken.error()));
      } else {
        inside = true;
        start = std::size_t(event->offset);
        // Copied, since the scope is moved onto the stack just below.
        start_scope = *scope;
        start_depth = depth;
      }
    }
    // Empty elements are not pushed, as no end event would pop them; the two stacks must grow and
    // shrink together.
    if (!tag.empty) {
      open.push_back(std::move(name));
      scopes.push_back(std::move(*scope));
    }
  }
  return out;
}

Result<NotesMasterLeftBehind> check_notes_master_metadata(std::string_view source, std::string_view destination,
                                                          std::string_view source_part) {
  NotesMasterLeftBehind out;
  auto own = collect_notes_master_extensions(source, source_part);
  if (!own) return std::unexpected(std::move(own.error()));
  auto theirs = collect_notes_master_extensions(destination, source_part);
  if (!theirs) return std::unexpected(std::move(theirs.error()));
  // An extension naming a relationship would point at nothing in the
  // notes slide, whatever the destination holds.
  for (const std::string& text : *own) {
    auto ids = xml::referenced_relationship_ids(text);
    if (!ids) return std::unexpected(notes_master_metadata_read_error(source_part, ids.error()));
    // Both sides went through the same namespace qualification, and only exact text equality
    // counts as a match. The loop does not stop at the first hit, so a later list that does not
    // read still gives an error.
    if (!ids->empty() || std::ranges::find(*theirs, text) == theirs->end()) out.extensions = true;
  }

  xml::Reader reader(source);
  std::vector<xml::NamespaceScope> scopes{xml::NamespaceScope{}};
  std::vector<Name> open;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(notes_master_metadata_read_error(source_part, xml::OxmlError(event.error())));
    switch (event->kind) {
      case xml::EventKind::kEof:
        return out;
      case xml::EventKind::kCData:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        // Fewer than 3 open elements means outside the root, directly in it, or directly in one of
        // its children. A comment between p:bg and p:spTree counts (2 open); one inside p:spTree
        // does not (3 open).
        if (open.size() < 3) out.metadata = true;
        continue;
      case xml::EventKind::kEnd:
        if (!open.empty()) {
          open.pop_back();
          scopes.pop_back();
        }
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        break;
      default:
        continue;
    }
    const xml::StartTag tag = event->tag();
    auto scope = xml::child_namespace_scope(scopes.back(), tag);
    if (!scope) return std::unexpected(notes_master_metadata_read_error(source_part, scope.error()));
    Name name = resolved(*scope, tag.name());
    const std::size_t depth = open.size();
    // The parent sits one level above the child, hence depth - 1: 0 selects the root's list, 1 the
    // lists of its children. Content from depth 3 down is not checked.
    if ((depth == 1 || depth == 2) && !child_accepted(open.back(), depth - 1, name)) out.metadata = true;
    // Attributes are checked on the root and its direct children; those of p:bg or p:spTree, at
    // depth 2, are not looked at.
    if (depth <= 1) {
      for (xml::Attributes it(tag);;) {
        auto attribute = it.next();
        if (!attribute) return std::unexpected(notes_master_metadata_read_error(source_part, xml::OxmlError(attribute.error())));
        if (!*attribute) break;
        const std::string_view attribute_name = (*attribute)->name;
        // Namespace declarations are let through because they only bind prefixes.
        if (!notes_master_metadata_is_declaration(attribute_name) && !attribute_accepted(name, depth, attribute_name)) out.metadata = true;
      }
    }
    if (!tag.empty) {
      open.push_back(std::move(name));
      scopes.push_back(std::move(*scope));
    }
  }
}

}  // namespace quarn::core
