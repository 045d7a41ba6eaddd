/*
 * Edits and inspects the face elements inside an entry's XML text. An edit cuts entry.xml into
 * pieces, classifies them by namespace and local name, changes the cut copy and hands it to
 * replace_entry, the one place here that assigns to the caller's entry, so a failure at an earlier
 * step leaves the entry alone. The opaque-content checks tell whether an element holds more than
 * the parsed fields can express, and remove_font_face refuses to drop a face that does.
 */
#include "pml/embedded_font_faces.hh"

#include "dml/namespaces.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"
#include "xml/conformance.hh"
#include "xml/raw_tag.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Matches by namespace, not by prefix: rel:id counts when rel is bound to the relationships
// namespace, and r:id does not when r is bound elsewhere. A bare id is turned away first, because
// an unprefixed attribute belongs to no namespace. A name that fails to resolve is simply no
// match, not an error.
bool is_relationship_id(const NamespaceScope& scope, std::string_view name) {
  if (local_name(name) != "id" || name.find(':') == std::string_view::npos) return false;
  auto ns = resolve_attribute_namespace(scope, name);
  return ns && *ns == kRelationshipsNs;
}

// Also true for an empty string. A comment or a child element is not white space, so callers treat
// it as content.
bool only_white_space(std::string_view text) {
  return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// The first tag of a piece with its attributes and its own scope.
struct PieceTag {
  Event event;
  AttributePairs attributes;
  // Includes the declarations on the tag itself, so a prefix that a face declares for its own id
  // attribute resolves here.
  NamespaceScope scope;
};

// Reads just the first event, so the piece must begin with the tag of interest.
Result<PieceTag> piece_tag(std::string_view piece, const NamespaceScope& parent) {
  EventReader reader(piece);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  auto scope = child_namespace_scope(parent, first->tag);
  if (!scope) return std::unexpected(scope.error());
  auto attributes = collect_attributes(first->tag);
  if (!attributes) return std::unexpected(attributes.error());
  return PieceTag{*first, std::move(*attributes), std::move(*scope)};
}

// The joined text is read in full before the assignment, so text that does not read back leaves
// the entry untouched. Reading it again also brings faces and the other fields into line with the
// new text.
Result<void> replace_entry(EmbeddedFontEntry& entry, const SplitFontElement& split) {
  auto read = read_embedded_font_entry(concat_with_parts(split), entry_scope(entry));
  if (!read) return std::unexpected(read.error());
  entry = std::move(*read);
  return {};
}

}  // namespace

Result<std::optional<std::size_t>> find_font_face_piece(const std::vector<std::string>& pieces,
                                                        const NamespaceScope& scope,
                                                        FontFaceKind kind) {
  // An absent face is a success holding no index; an error means a piece ahead of the match could
  // not be classified. With duplicates the first one wins, and a foreign element that shares the
  // face's local name is passed over.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto root = classify_fragment_root(pieces[i], scope);
    if (!root) return std::unexpected(root.error());
    if (root->presentation_ml && root->local == font_face_token(kind)) {
      return std::optional<std::size_t>(i);
    }
  }
  return std::optional<std::size_t>();
}

Result<std::optional<std::string>> set_font_face_relationship(EmbeddedFontEntry& entry,
                                                              FontFaceKind kind,
                                                              std::string_view relationship_id) {
  if (auto chars = xml::check_xml_chars("embedded font relationship id", relationship_id); !chars) {
    return std::unexpected(chars.error());
  }
  if (auto ok = check_font_relationship_id(relationship_id); !ok) return std::unexpected(ok.error());
  const auto index = static_cast<std::size_t>(kind);
  std::optional<std::string> previous = entry.faces[index];
  // With the same id nothing is rewritten, so the text keeps its exact bytes.
  if (previous && *previous == relationship_id) return previous;
  auto split = split_raw_font_element(entry.xml);
  if (!split) return std::unexpected(split.error());
  const NamespaceScope scope = entry_scope(entry);
  std::optional<std::size_t> at;
  // The piece count stands both for appending at the end and for no later face seen yet; the test
  // in the loop relies on the second meaning.
  std::size_t insert_at = split->pieces.size();
  for (std::size_t i = 0; i < split->pieces.size(); ++i) {
    auto root = classify_fragment_root(split->pieces[i], scope);
    if (!root) return std::unexpected(root.error());
    if (!root->presentation_ml) continue;
    auto face = parse_font_face_kind(root->local);
    if (!face) continue;
    if (*face == kind && !at) at = i;
    // Remembers the first face of a higher kind. Adding Bold (1) to the pieces font, regular,
    // boldItalic: regular is 0 and does not qualify, boldItalic is 3 and gives insert_at 2, so the
    // new face lands between the two.
    if (static_cast<std::size_t>(*face) > index && insert_at == split->pieces.size()) insert_at = i;
  }
  if (at) {
    std::string& piece = split->pieces[*at];
    auto tag = piece_tag(piece, scope);
    if (!tag) return std::unexpected(tag.error());
    const std::string* name = nullptr;
    for (const auto& [attribute, value] : tag->attributes) {
      // The attribute is rewritten under the name it already has. If the face spells it rel:id,
      // that attribute changes and no second id under another prefix appears.
      if (is_relationship_id(tag->scope, attribute)) {
        name = &attribute;
        break;
      }
    }
    if (!name) return std::unexpected(xml::missing_attribute_error("embedded font face", "r:id"));
    if (auto set = xml::set_raw_tag_attribute(piece, *name, relationship_id); !set) {
      return std::unexpected(set.error());
    }
  } else {
    // The new face declares both prefixes itself, because the entry may bind p or r to something
    // else or not at all. It then means the same wherever it is inserted.
    std::string element;
    xml::Writer out(element);
    const std::string qname = "p:" + std::string(font_face_token(kind));
    out.start(qname);
    out.attr("xmlns:p", kPresentationMlNs);
    out.attr("xmlns:r", kRelationshipsNs);
    out.attr("r:id", relationship_id);
    out.end(qname);
    split->pieces.insert(split->pieces.begin() + static_cast<std::ptrdiff_t>(insert_at),
                         std::move(element));
  }
  if (auto replaced = replace_entry(entry, *split); !replaced) {
    return std::unexpected(replaced.error());
  }
  // Copied before the edit, so this is the old id, or none when the face was just added.
  return previous;
}

Result<std::optional<std::string>> remove_font_face(EmbeddedFontEntry& entry, FontFaceKind kind) {
  const std::optional<std::string> previous = entry.faces[static_cast<std::size_t>(kind)];
  // Removing a face the entry does not have succeeds with no id and no change.
  if (!previous) return previous;
  auto split = split_raw_font_element(entry.xml);
  if (!split) return std::unexpected(split.error());
  const NamespaceScope scope = entry_scope(entry);
  auto at = find_font_face_piece(split->pieces, scope, kind);
  if (!at) return std::unexpected(at.error());
  // The field says the face exists but no piece of the text bears it out, so there is nothing to
  // cut.
  if (!*at) {
    return std::unexpected(xml::invalid_value_error("embedded font face projection is inconsistent"));
  }
  const std::string& piece = split->pieces[**at];
  auto face = split_raw_font_element(piece);
  if (!face) return std::unexpected(face.error());
  auto tag = piece_tag(piece, scope);
  if (!tag) return std::unexpected(tag.error());
  bool opaque = face_has_opaque_attributes(tag->attributes, tag->scope);
  // White space inside the face may go with it; a comment, text or child element may not, since
  // the returned id could not bring it back.
  for (const auto& content : face->pieces) opaque = opaque || !only_white_space(content);
  if (opaque) {
    return std::unexpected(
        xml::invalid_value_error("removing embedded font face would discard opaque source"));
  }
  // The reference piece points into this vector and must not be used after the erase. White space
  // pieces around the face stay where they are.
  split->pieces.erase(split->pieces.begin() + static_cast<std::ptrdiff_t>(**at));
  if (auto replaced = replace_entry(entry, *split); !replaced) {
    return std::unexpected(replaced.error());
  }
  return previous;
}

bool face_has_opaque_attributes(const AttributePairs& attributes, const NamespaceScope& scope) {
  // Namespace declarations and the relationship id are the two things a plain face may carry.
  for (const auto& [name, value] : attributes) {
    if (!dml::is_namespace_declaration(name) && !is_relationship_id(scope, name)) return true;
  }
  return false;
}

Result<bool> entry_has_opaque_content(const EmbeddedFontEntry& entry) {
  auto split = split_raw_font_element(entry.xml);
  if (!split) return std::unexpected(split.error());
  const NamespaceScope parent = entry_scope(entry);
  auto root = piece_tag(entry.xml, parent);
  if (!root) return std::unexpected(root.error());
  // No field records an attribute of the entry's root element, so one that is not a namespace
  // declaration already makes the entry opaque.
  for (const auto& [name, value] : root->attributes) {
    if (!dml::is_namespace_declaration(name)) return true;
  }
  auto classified = classify_fragment_root(entry.xml, parent);
  if (!classified) return std::unexpected(classified.error());
  const NamespaceScope& scope = classified->scope;
  for (const auto& piece : split->pieces) {
    auto child = classify_fragment_root(piece, scope);
    if (!child) return std::unexpected(child.error());
    if (!child->presentation_ml) {
      if (!only_white_space(piece)) return true;
      continue;
    }
    const bool font = child->local == "font";
    // A PresentationML child other than font or a face has no field to hold it.
    if (!font && !parse_font_face_kind(child->local)) return true;
    auto tag = piece_tag(piece, scope);
    if (!tag) return std::unexpected(tag.error());
    if (font) {
      for (const auto& [name, value] : tag->attributes) {
        if (dml::is_namespace_declaration(name)) continue;
        // Names are compared as written, so a prefixed attribute counts as opaque even if its
        // local part is charset.
        if (name != "typeface" && name != "panose" && name != "pitchFamily" && name != "charset") {
          return true;
        }
      }
    } else if (face_has_opaque_attributes(tag->attributes, tag->scope)) {
      return true;
    }
    auto inner = split_raw_font_element(piece);
    if (!inner) return std::unexpected(inner.error());
    // The fields describe font and face elements by their attributes alone, so content inside them
    // would be missed by a comparison of fields.
    for (const auto& content : inner->pieces) {
      if (!only_white_space(content)) return true;
    }
  }
  return false;
}

Result<std::string> strip_font_faces(const EmbeddedFontEntry& entry) {
  auto split = split_raw_font_element(entry.xml);
  if (!split) return std::unexpected(split.error());
  auto classified = classify_fragment_root(entry.xml, entry_scope(entry));
  if (!classified) return std::unexpected(classified.error());
  std::vector<std::string> kept;
  for (auto& piece : split->pieces) {
    auto child = classify_fragment_root(piece, classified->scope);
    if (!child) return std::unexpected(child.error());
    // Drops duplicates of a face as well as the first. Foreign elements and white space pieces are
    // kept, so the result can still carry the line breaks that surrounded the faces.
    if (child->presentation_ml && parse_font_face_kind(child->local)) continue;
    kept.push_back(std::move(piece));
  }
  split->pieces = std::move(kept);
  return concat_with_parts(*split);
}

}  // namespace quarn::pml
