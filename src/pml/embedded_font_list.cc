/*
 * Reads an embedded font list into items, writes it back, counts typefaces and removes items. A
 * piece that does not read as an entry is kept as raw text, so one odd piece does not fail the
 * whole list. The original text is returned until a removal sets the edited flag; from then on the
 * output is joined from the two tags and the items.
 */
#include "pml/embedded_font_list.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// The view points into the item, so it must not outlive the item or a change to it.
std::string_view item_text(const EmbeddedFontListItem& item) {
  if (const auto* entry = std::get_if<EmbeddedFontEntry>(&item)) return entry->xml;
  return std::get<std::string>(item);
}

}  // namespace

Result<EmbeddedFontList> read_embedded_font_list(std::string_view element,
                                                 const NamespaceScope& scope) {
  auto root = classify_fragment_root(element, scope);
  if (!root) return std::unexpected(root.error());
  if (!root->presentation_ml) {
    return std::unexpected(xml::invalid_value_error("foreign embedded font list"));
  }
  if (root->local != "embeddedFontLst") {
    return std::unexpected(xml::invalid_value_error("not an embedded font list"));
  }
  auto split = split_raw_font_element(element);
  if (!split) return std::unexpected(split.error());
  EmbeddedFontList list;
  list.stored = std::string(element);
  list.start_tag = std::move(split->start_tag);
  list.end_tag = std::move(split->end_tag);
  for (auto& piece : split->pieces) {
    auto entry = read_embedded_font_entry(piece, root->scope);
    // Entries are read under the scope inside the list, which includes the list's own
    // declarations. A failed read is not reported; the piece is moved only afterwards, so its text
    // is still whole.
    if (entry) {
      list.items.emplace_back(std::move(*entry));
    } else {
      list.items.emplace_back(std::move(piece));  // kept as it stands
    }
  }
  list.namespaces = snapshot_namespace_scope(root->scope);
  return list;
}

std::string embedded_font_list_xml(const EmbeddedFontList& list) {
  // stored is not updated by edits, so a change to the items shows up here only if edited is set
  // as well.
  if (!list.edited) return list.stored;
  std::string out = list.start_tag;
  for (const auto& item : list.items) out += item_text(item);
  out += list.end_tag;
  return out;
}

Result<std::uint64_t> count_embedded_font_typeface(const EmbeddedFontList& list,
                                                   std::string_view typeface) {
  const NamespaceScope scope = new_namespace_scope(list.namespaces);
  // Counts font elements, not entries: one entry with two font children naming the typeface adds
  // 2. An item that cannot be classified or split fails the whole count.
  std::uint64_t count = 0;
  for (const auto& item : list.items) {
    auto root = classify_fragment_root(item_text(item), scope);
    if (!root) return std::unexpected(root.error());
    if (!root->presentation_ml || root->local != "embeddedFont") continue;
    auto split = split_raw_font_element(item_text(item));
    if (!split) return std::unexpected(split.error());
    for (const auto& piece : split->pieces) {
      auto child = classify_fragment_root(piece, root->scope);
      if (!child) return std::unexpected(child.error());
      if (!child->presentation_ml || child->local != "font") continue;
      EventReader reader(piece);
      auto first = reader.next();
      if (!first) return std::unexpected(first.error());
      auto attributes = collect_attributes_exact(first->tag);
      if (!attributes) return std::unexpected(attributes.error());
      const std::string* value = find_attribute(*attributes, "typeface");
      // The match is exact, so arial does not count for Arial, and a font without the attribute is
      // skipped.
      if (value && *value == typeface) ++count;
    }
  }
  return count;
}

std::optional<EmbeddedFontListItem> remove_embedded_font_entry_at(EmbeddedFontList& list,
                                                                  std::size_t index) {
  // Raw items take up indexes too: in white space, entry, white space, the entry is at 1. Removing
  // it leaves both white space items in place.
  if (index >= list.items.size()) return std::nullopt;
  EmbeddedFontListItem item = std::move(list.items[index]);
  list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(index));
  list.edited = true;
  return item;
}

}  // namespace quarn::pml
