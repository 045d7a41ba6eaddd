/*
 * Looks up, adds and reads embedded font data on a presentation part. Lookup hands out a pointer
 * into the part's list, while insertion works out the namespace scope the entry will stand in,
 * moves the entry into that scope and then appends it. Both refuse a part whose lists are flagged
 * ambiguous, and both set the list's edited flag on success. The attribute functions work on name
 * and value pairs, where an absent attribute is an empty optional and not an error.
 */
#include "pml/embedded_font_list_edits.hh"

#include "pml/embedded_font_transfer.hh"
#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

Error ambiguous_lists_error() {
  return xml::invalid_value_error("ambiguous embedded font lists cannot be edited safely");
}

}  // namespace

Result<EmbeddedFontEntry*> embedded_font_entry_for_typeface(PresentationPart& part,
                                                            std::string_view typeface) {
  if (part.embedded_font_lists_ambiguous) return std::unexpected(ambiguous_lists_error());
  if (!part.embedded_fonts) return nullptr;
  EmbeddedFontList& list = *part.embedded_fonts;
  auto count = count_embedded_font_typeface(list, typeface);
  if (!count) return std::unexpected(count.error());
  if (*count > 1) return std::unexpected(xml::invalid_value_error("ambiguous embedded font typeface"));
  for (auto& item : list.items) {
    auto* entry = std::get_if<EmbeddedFontEntry>(&item);
    if (entry && entry->typeface == typeface) {
      // Set before the caller has changed anything, because later writes through the pointer
      // cannot be noticed here. The pointer refers to an element inside the list, so do not keep
      // it across changes to the list.
      list.edited = true;
      return entry;
    }
  }
  // The count found the typeface but no parsed entry carries it. An error keeps the caller from
  // taking nullptr to mean absent and adding a second one.
  if (*count == 1) {
    return std::unexpected(
        xml::invalid_value_error("unsupported embedded font source cannot be edited safely"));
  }
  return nullptr;
}

Result<void> insert_embedded_font_entry(PresentationPart& part, EmbeddedFontEntry entry) {
  if (part.embedded_font_lists_ambiguous) return std::unexpected(ambiguous_lists_error());
  if (part.embedded_fonts) {
    auto count = count_embedded_font_typeface(*part.embedded_fonts, entry.typeface);
    if (!count) return std::unexpected(count.error());
    if (*count > 0) return std::unexpected(xml::invalid_value_error("embedded font typeface already exists"));
  }
  // The root tag comes from the presentation as written, so the scope holds the bindings an entry
  // inherits in that output.
  auto written = write_presentation(part);
  if (!written) return std::unexpected(written.error());
  EventReader reader(*written);
  auto root = reader.next();
  if (!root) return std::unexpected(root.error());
  auto root_scope = child_namespace_scope(NamespaceScope{}, root->tag);
  if (!root_scope) return std::unexpected(root_scope.error());
  NamespaceScope target = *root_scope;
  if (part.embedded_fonts) {
    auto classified = classify_fragment_root(embedded_font_list_xml(*part.embedded_fonts), *root_scope);
    if (!classified) return std::unexpected(classified.error());
    if (!classified->presentation_ml) {
      return std::unexpected(xml::invalid_value_error("invalid embedded font list context"));
    }
    target = classified->scope;
  }
  // The part's list is not modified before this succeeds, so a refused transfer leaves it as it
  // was.
  auto moved = transfer_embedded_font_entry(std::move(entry), target);
  if (!moved) return std::unexpected(moved.error());
  if (!part.embedded_fonts) {
    auto list = read_embedded_font_list(
        "<p:embeddedFontLst xmlns:p=\"" + std::string(kPresentationMlNs) + "\"/>", NamespaceScope{});
    if (!list) return std::unexpected(list.error());
    part.embedded_fonts = std::move(*list);
  }
  part.embedded_fonts->items.emplace_back(std::move(*moved));
  part.embedded_fonts->edited = true;
  return {};
}

Result<std::optional<bool>> bool_attribute_in_pairs(const AttributePairs& pairs,
                                                    std::string_view name) {
  const std::string* value = find_attribute(pairs, name);
  if (!value) return std::optional<bool>();
  const std::string_view v = trim_unicode_white_space(*value);
  if (v == "true" || v == "1") return std::optional<bool>(true);
  if (v == "false" || v == "0") return std::optional<bool>(false);
  return std::unexpected(xml::invalid_value_error("invalid embedded font Boolean " +
                                                  std::string(name) + ": " + *value));
}

void set_root_bool_attribute(PresentationPart& part, std::string_view name,
                             std::optional<bool> value) {
  auto current = bool_attribute_in_pairs(part.root_attributes, name);
  // An equal value keeps its spelling: asking for true leaves "true" alone instead of making it
  // "1". A malformed value does not parse, so it falls through and is replaced or erased.
  if (current && *current == value) return;
  for (auto it = part.root_attributes.begin(); it != part.root_attributes.end(); ++it) {
    if (it->first != name) continue;
    if (value) {
      it->second = *value ? "1" : "0";
    } else {
      part.root_attributes.erase(it);
    }
    return;
  }
  if (value) part.root_attributes.emplace_back(std::string(name), *value ? "1" : "0");
}

Result<std::optional<std::uint32_t>> first_slide_number(const AttributePairs& pairs) {
  const std::string* value = find_attribute(pairs, "firstSlideNum");
  if (!value) return std::optional<std::uint32_t>();
  // 4294967296 is one past the 32-bit range and ends in the error, which quotes the untrimmed
  // text.
  auto number = xml::parse_integer<std::uint32_t>(trim_unicode_white_space(*value));
  if (!number) return std::unexpected(xml::invalid_value_error("invalid firstSlideNum: " + *value));
  return std::optional<std::uint32_t>(*number);
}

}  // namespace quarn::pml
