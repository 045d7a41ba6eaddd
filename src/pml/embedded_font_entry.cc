/*
 * Reads one embedded font entry from its raw XML and checks it, with helpers to split such an
 * element into tags and child pieces and to join it again. The reader classifies the root, splits
 * it, then classifies each piece in the root's scope, so prefixes declared further out still
 * resolve. The font description has to come before the faces, and the faces have to follow the
 * order of the token table. The entry keeps its source text together with the namespaces in force,
 * from which a scope can be rebuilt later.
 */
#include "pml/embedded_font_entry.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// The position of a token is the value of its `FontFaceKind`, its slot in `faces` and its rank in
// the required order, so the table and the enum must change together.
constexpr std::array<std::string_view, 4> kFaceTokens = {"regular", "bold", "italic", "boldItalic"};

Result<std::int8_t> parse_i8(std::string_view text, std::string_view message) {
  auto value = xml::parse_integer<std::int8_t>(text);
  if (!value) return std::unexpected(xml::invalid_value_error(message));
  return *value;
}

}  // namespace

// The match is exact, case included: `bolditalic` gives nothing.
std::optional<FontFaceKind> parse_font_face_kind(std::string_view token) {
  for (std::size_t i = 0; i < kFaceTokens.size(); ++i) {
    if (kFaceTokens[i] == token) return static_cast<FontFaceKind>(i);
  }
  return std::nullopt;
}

// `kind` must be one of the four table positions, as it is used as the index directly.
std::string_view font_face_token(FontFaceKind kind) {
  return kFaceTokens[static_cast<std::size_t>(kind)];
}

Result<SplitFontElement> split_raw_font_element(std::string_view element) {
  EventReader reader(element);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  // The tag must be the very first event, so leading white space or a comment is refused.
  if (first->kind != EventKind::Start && first->kind != EventKind::Empty) {
    return std::unexpected(xml::invalid_value_error("missing font element start"));
  }
  SplitFontElement split;
  if (first->kind == EventKind::Empty) {
    // Drops the closing `/>` and writes a pair of tags instead: `<p:font a="1"/>` becomes `<p:font
    // a="1">` and `</p:font>`, with no pieces.
    split.start_tag = std::string(first->raw.substr(0, first->raw.size() - 2)) + ">";
    split.end_tag = "</" + std::string(first->tag.qname) + ">";
    return split;
  }
  split.start_tag = std::string(first->raw);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::invalid_value_error("missing font element end"));
      case EventKind::End:
        // Takes everything from the end tag to the end of `element`, so text after it stays in
        // `end_tag`.
        split.end_tag = std::string(element.substr(event->begin));
        return split;
      case EventKind::Start: {
        // Captures the child whole, its end tag included, so the next end event at this level
        // belongs to the outer element.
        auto whole = reader.capture(*event);
        if (!whole) return std::unexpected(whole.error());
        split.pieces.emplace_back(*whole);
        break;
      }
      default:
        split.pieces.emplace_back(event->raw);
    }
  }
}

// An element written as an empty tag comes back as a start and end tag, not in its first spelling.
std::string concat_with_parts(const SplitFontElement& split) {
  std::string out = split.start_tag;
  for (const auto& piece : split.pieces) out += piece;
  out += split.end_tag;
  return out;
}

// Text, a comment or an element of another namespace gives a default root rather than an error,
// and callers test `presentation_ml`. The returned scope adds the tag's own declarations to
// `parent`, ready for its children.
Result<FragmentRoot> classify_fragment_root(std::string_view fragment,
                                            const NamespaceScope& parent) {
  EventReader reader(fragment);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  if (first->kind != EventKind::Start && first->kind != EventKind::Empty) return FragmentRoot{};
  auto scope = child_namespace_scope(parent, first->tag);
  if (!scope) return std::unexpected(scope.error());
  if (!element_in_namespace(*scope, first->tag.qname, kPresentationMlNs)) return FragmentRoot{};
  return FragmentRoot{true, std::string(local_name(first->tag.qname)), std::move(*scope)};
}

Result<void> check_font_relationship_id(std::string_view id) {
  bool blank = id.empty();
  for (std::size_t i = 0; i < id.size() && !blank; ++i) {
    // Tests each position and stops at the first white space, so `rId 1` is refused at index 3.
    blank = unicode_white_space_length(id, i) != 0;
  }
  if (blank) {
    return std::unexpected(xml::invalid_value_error(
        "embedded font relationship id must be nonempty and contain no whitespace"));
  }
  return {};
}

Result<std::int8_t> parse_font_pitch_family(std::string_view text) {
  return parse_i8(text, "invalid font pitchFamily");
}

Result<std::int8_t> parse_font_charset(std::string_view text) {
  return parse_i8(text, "invalid font charset");
}

// Lets the stored text be read again without the document around it.
NamespaceScope entry_scope(const EmbeddedFontEntry& entry) {
  return new_namespace_scope(entry.namespaces);
}

Result<EmbeddedFontEntry> read_embedded_font_entry(std::string_view element,
                                                   const NamespaceScope& parent) {
  auto root = classify_fragment_root(element, parent);
  if (!root) return std::unexpected(root.error());
  if (!root->presentation_ml) {
    return std::unexpected(xml::invalid_value_error("foreign embedded font entry"));
  }
  if (root->local != "embeddedFont") {
    return std::unexpected(xml::invalid_value_error("not an embedded font entry"));
  }
  auto split = split_raw_font_element(element);
  if (!split) return std::unexpected(split.error());
  EmbeddedFontEntry entry;
  bool font_read = false;
  std::optional<std::size_t> last_face;
  for (const auto& piece : split->pieces) {
    auto child = classify_fragment_root(piece, root->scope);
    if (!child) return std::unexpected(child.error());
    // Text and foreign elements are passed over here but stay in `entry.xml`.
    if (!child->presentation_ml) continue;
    EventReader reader(piece);
    auto first = reader.next();
    if (!first) return std::unexpected(first.error());
    auto attributes = collect_attributes_exact(first->tag);
    if (!attributes) return std::unexpected(attributes.error());
    if (child->local == "font") {
      if (font_read || last_face) {
        return std::unexpected(duplicate_error("embedded font description"));
      }
      const std::string* typeface = find_attribute(*attributes, "typeface");
      if (!typeface) return std::unexpected(xml::missing_attribute_error("embedded font", "typeface"));
      // Trimming serves this test alone; the typeface is stored as written, outer spaces included.
      if (trim_unicode_white_space(*typeface).empty()) {
        return std::unexpected(xml::invalid_value_error("embedded font typeface is empty"));
      }
      entry.typeface = *typeface;
      if (const std::string* pitch = find_attribute(*attributes, "pitchFamily")) {
        auto value = parse_font_pitch_family(*pitch);
        if (!value) return std::unexpected(value.error());
        entry.pitch_family = *value;
      }
      if (const std::string* charset = find_attribute(*attributes, "charset")) {
        auto value = parse_font_charset(*charset);
        if (!value) return std::unexpected(value.error());
        entry.charset = *value;
      }
      if (const std::string* panose = find_attribute(*attributes, "panose")) entry.panose = *panose;
      font_read = true;
      continue;
    }
    auto kind = parse_font_face_kind(child->local);
    // An unknown element of this namespace is ignored, though its attributes had to read first.
    if (!kind) continue;
    const auto index = static_cast<std::size_t>(*kind);
    // Faces may be left out but not repeated or reordered: regular then italic passes (0, 2),
    // while bold then regular fails because 1 >= 0.
    if (!font_read || (last_face && *last_face >= index) || entry.faces[index]) {
      return std::unexpected(
          xml::invalid_value_error("ambiguous or out-of-order embedded font face"));
    }
    std::vector<const std::string*> ids;
    for (const auto& [name, value] : *attributes) {
      // The id is recognized by its namespace, whatever the prefix. A plain `id` is skipped, since
      // an attribute without a prefix has no namespace.
      if (local_name(name) != "id" || name.find(':') == std::string::npos) continue;
      auto ns = resolve_attribute_namespace(child->scope, name);
      if (ns && *ns == kRelationshipsNs) ids.push_back(&value);
    }
    // Two prefixes bound to the same namespace can yield two ids, and neither is preferred.
    if (ids.size() != 1) {
      return std::unexpected(
          xml::invalid_value_error("missing or ambiguous embedded font face relationship"));
    }
    if (auto ok = check_font_relationship_id(*ids.front()); !ok) return std::unexpected(ok.error());
    entry.faces[index] = *ids.front();
    last_face = index;
  }
  if (!font_read) return std::unexpected(xml::missing_attribute_error("embedded font", "p:font"));
  entry.xml = std::string(element);
  // The root's scope holds the outer declarations as well as its own, so prefixes used in
  // `entry.xml` but declared outside it are kept.
  entry.namespaces = snapshot_namespace_scope(root->scope);
  return entry;
}

}  // namespace quarn::pml
