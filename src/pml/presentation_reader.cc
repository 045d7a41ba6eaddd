// Reading the presentation part. Children are kept or modelled by schema
// slot; their order is not checked (the writer puts them in slot order).

#include <algorithm>
#include <array>
#include <utility>

#include "dml/text_error.hh"
#include "pml/namespaces.hh"
#include "pml/part_eq.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

constexpr std::array<std::string_view, 15> kSlotNames = {
    "sldMasterIdLst", "notesMasterIdLst", "handoutMasterIdLst", "sldIdLst", "sldSz",
    "notesSz",        "smartTags",        "embeddedFontLst",    "custShowLst", "photoAlbum",
    "custDataLst",    "kinsoku",          "defaultTextStyle",   "modifyVerifier", "extLst"};

std::optional<std::uint64_t> slot_of(std::string_view local) {
  for (std::size_t i = 0; i < kSlotNames.size(); ++i) {
    if (kSlotNames[i] == local) return i + 1;
  }
  return std::nullopt;
}

Error malformed_attribute(std::string_view element, std::string_view attribute,
                          std::string_view value) {
  return xml::invalid_value_error(std::string(element) + " has malformed @" +
                                  std::string(attribute) + ": " + std::string(value));
}

Error size_not_positive(std::string_view element, std::string_view attribute) {
  return xml::invalid_value_error(std::string(element) + " @" + std::string(attribute) +
                                  " must be a positive EMU value");
}

// The raw value of an attribute as written, for messages.
std::string raw_value(const Tag& tag, std::string_view name) {
  auto start = xml::parse_start_tag(tag.raw);
  if (!start) return {};
  xml::Attributes walk(*start);
  for (;;) {
    auto attr = walk.next();
    if (!attr || !*attr) return {};
    if ((*attr)->name == name) return std::string((*attr)->raw_value);
  }
}

// The child elements of the element named `local`, from after its start
// tag, as tokens at position 0. Text between them is dropped, and the end
// of input ends them as the end tag would.
Result<xml::OpaqueTokens> read_kept_children(EventReader& reader, std::string_view local) {
  xml::OpaqueTokens tokens;
  auto walk = for_each_copied_element(reader, local, {}, [&](const CopiedChild& child) {
    xml::push_opaque_token(tokens, 0, std::string(child.copy));
    return Result<void>{};
  });
  if (!walk) return std::unexpected(walk.error());
  return tokens;
}

struct IdEntry {
  std::optional<std::uint32_t> id;
  std::string relationship_id;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;
};

// An entry from its start or empty-element tag and the scope that tag
// opens; `reader` stands just after a start tag and is not read for an
// empty element.
Result<IdEntry> id_list_entry_at(const Event& start, const NamespaceScope& own, EventReader* reader,
                                 std::string_view entry_name) {
  IdEntry entry;
  std::optional<std::string> relationship;
  auto attributes = collect_attributes(start.tag);
  if (!attributes) return std::unexpected(attributes.error());
  for (auto& [name, value] : *attributes) {
    if (name == "id") {
      if (entry.id) return std::unexpected(duplicate_error("id attribute"));
      auto id = xml::parse_integer<std::uint32_t>(value);
      if (!id) return std::unexpected(malformed_attribute(entry_name, "id", raw_value(start.tag, "id")));
      entry.id = *id;
      continue;
    }
    if (local_name(name) == "id" && name.find(':') != std::string::npos) {
      auto ns = resolve_attribute_namespace(own, name);
      if (ns && *ns == kRelationshipsNs) {
        if (relationship) return std::unexpected(duplicate_error("relationship id attribute"));
        relationship = std::move(value);
        continue;
      }
    }
    entry.attributes.emplace_back(std::move(name), std::move(value));
  }
  if (start.kind == EventKind::Start) {
    auto tokens = read_kept_children(*reader, entry_name);
    if (!tokens) return std::unexpected(tokens.error());
    entry.tokens = std::move(*tokens);
  }
  if (!relationship) return std::unexpected(xml::missing_attribute_error(entry_name, "r:id"));
  entry.relationship_id = std::move(*relationship);
  if (!entry.id && entry_name == "sldId") {
    return std::unexpected(xml::missing_attribute_error(entry_name, "id"));
  }
  return entry;
}

Result<IdEntry> read_id_list_entry(std::string_view element, const NamespaceScope& scope,
                                   std::string_view entry_name) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) {
    // Nothing to read: the missing attribute speaks.
    return std::unexpected(xml::missing_attribute_error(entry_name, "r:id"));
  }
  const Event start = **first;
  auto own = child_namespace_scope(scope, start.tag);
  if (!own) return std::unexpected(own.error());
  return id_list_entry_at(start, *own, &reader, entry_name);
}

struct IdList {
  AttributePairs attributes;
  std::vector<IdEntry> entries;
  xml::OpaqueTokens tokens;
};

// The entries of a list as the writer leaves it, read without the general
// reader: from `content` (after the list's start tag) nothing but empty
// entries `<p:E id="N" r:id="V"/>` up to the list's end tag, with p and r
// bound in `own` as every writer binds them. What the walk below gives for
// such a list, entry for entry; nothing for anything else (other
// attributes or prefixes, white space, references, content, characters
// outside printable ASCII), which the walk then reads and judges.
std::optional<std::vector<IdEntry>> plain_id_entries(std::string_view content, const NamespaceScope& own,
                                                     std::string_view list_name,
                                                     std::string_view entry_name) {
  if (own.lookup("p") != std::optional<std::string_view>(kPresentationMlNs) ||
      own.lookup("r") != std::optional<std::string_view>(kRelationshipsNs) ||
      !check_fixed_prefixes_bound(own)) {
    return std::nullopt;
  }
  auto take = [&](std::string_view expected) {
    if (!content.starts_with(expected)) return false;
    content.remove_prefix(expected.size());
    return true;
  };
  // Up to the next quote, which must be there; printable ASCII but "&" and "<".
  auto value = [&]() -> std::optional<std::string_view> {
    for (std::size_t i = 0; i < content.size(); ++i) {
      const char c = content[i];
      if (c == '"') {
        std::string_view out = content.substr(0, i);
        content.remove_prefix(i + 1);
        return out;
      }
      if (c < 0x20 || c > 0x7e || c == '&' || c == '<') return std::nullopt;
    }
    return std::nullopt;
  };
  const std::string open = "<p:" + std::string(entry_name) + " id=\"";
  const std::string close = "</p:" + std::string(list_name) + ">";
  std::vector<IdEntry> entries;
  // Room for every entry at once: none is shorter than its fixed text.
  entries.reserve(content.size() / (open.size() + 14));
  while (!take(close)) {
    if (!take(open)) return std::nullopt;
    auto id = value();
    if (!id || id->empty() || id->front() < '0' || id->front() > '9') return std::nullopt;
    auto number = xml::parse_integer<std::uint32_t>(*id);
    if (!number || !take(" r:id=\"")) return std::nullopt;
    auto relationship = value();
    if (!relationship || !take("/>")) return std::nullopt;
    IdEntry entry;
    entry.id = *number;
    entry.relationship_id = std::string(*relationship);
    entries.push_back(std::move(entry));
  }
  if (!content.empty()) return std::nullopt;
  count_id_list_entry_work(entries.size());
  return entries;
}

// The plain list whose content starts `ahead`, the bytes after its start
// tag in the whole part: its entries and the length of that content. The
// first end tag of the list's name in `ahead` is the one the list ends
// with, as no plain value holds a "<"; what the walk gives for the list's
// copy then, as the copy ends at that same end tag.
struct PlainIdListAhead {
  std::vector<IdEntry> entries;
  std::size_t content = 0;
};
std::optional<PlainIdListAhead> plain_id_entries_ahead(std::string_view ahead,
                                                       const NamespaceScope& own,
                                                       std::string_view list_name,
                                                       std::string_view entry_name) {
  const std::string close = "</p:" + std::string(list_name) + ">";
  const std::size_t at = ahead.find(close);
  if (at == std::string_view::npos) return std::nullopt;
  auto entries = plain_id_entries(ahead.substr(0, at + close.size()), own, list_name, entry_name);
  if (!entries) return std::nullopt;
  return PlainIdListAhead{std::move(*entries), at};
}

thread_local std::size_t id_lists_read_ahead = 0;

// `read_ahead`: the entries plain_id_entries_ahead found in the part for
// this list, which the copy's content would give again.
Result<IdList> read_id_list(std::string_view element, const NamespaceScope& scope,
                            std::string_view list_name, std::string_view entry_name,
                            std::optional<std::vector<IdEntry>> read_ahead = std::nullopt) {
  EventReader reader(element);
  const std::string qname = "p:" + std::string(list_name);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("closing " + qname));
  // The copy opens with the list itself: the caller chose it by this name.
  const Event start = **first;
  IdList list;
  auto attributes = collect_attributes(start.tag);
  if (!attributes) return std::unexpected(attributes.error());
  list.attributes = std::move(*attributes);
  auto own = child_namespace_scope(scope, start.tag);
  if (!own) return std::unexpected(own.error());
  if (start.kind == EventKind::Empty) return list;
  if (read_ahead) {
    list.entries = std::move(*read_ahead);
    return list;
  }
  if (start.tag.end <= element.size()) {
    if (auto plain = plain_id_entries(element.substr(start.tag.end), *own, list_name, entry_name)) {
      list.entries = std::move(*plain);
      return list;
    }
  }
  auto walk = for_each_copied_child(
      reader, *own, qname, [&](const CopiedChild& child) -> Result<void> {
        if (child.local != entry_name ||
            !element_in_namespace(child.scope, child.event.tag.qname, kPresentationMlNs)) {
          xml::push_opaque_token(list.tokens, list.entries.size(), std::string(child.copy));
          return {};
        }
        if (auto fixed = check_fixed_prefixes_bound(child.scope); !fixed) return fixed;
        // An empty entry, the usual form, is read from the walk's own tag
        // and scope (the ones a second read of its copy would give); one
        // with content is read again for its children.
        auto entry = child.event.kind == EventKind::Empty
                         ? id_list_entry_at(child.event, child.scope, nullptr, entry_name)
                         : read_id_list_entry(child.copy, *own, entry_name);
        if (!entry) return std::unexpected(entry.error());
        list.entries.push_back(std::move(*entry));
        count_id_list_entry_work(1);
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  return list;
}

Result<PresentationSize> read_presentation_size(std::string_view element,
                                                std::string_view name) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  PresentationSize size;
  std::optional<std::int64_t> cx, cy;
  if (*first) {
    const Event start = **first;
    auto attributes = collect_attributes(start.tag);
    if (!attributes) return std::unexpected(attributes.error());
    for (auto& [attr, value] : *attributes) {
      if (attr == "cx" || attr == "cy") {
        auto& field = attr == "cx" ? cx : cy;
        if (field) {
          return std::unexpected(duplicate_error(std::string(name) + " @" + attr));
        }
        auto parsed = xml::parse_integer<std::int64_t>(value);
        if (!parsed) return std::unexpected(malformed_attribute(name, attr, raw_value(start.tag, attr)));
        if (*parsed <= 0) return std::unexpected(size_not_positive(name, attr));
        field = *parsed;
      } else if (attr == "type") {
        if (size.size_type) return std::unexpected(duplicate_error(std::string(name) + " @type"));
        size.size_type = std::move(value);
      } else {
        size.attributes.emplace_back(std::move(attr), std::move(value));
      }
    }
    if (start.kind == EventKind::Start) {
      auto tokens = read_kept_children(reader, name);
      if (!tokens) return std::unexpected(tokens.error());
      size.tokens = std::move(*tokens);
    }
  }
  if (!cx) return std::unexpected(xml::missing_attribute_error(name, "cx"));
  if (!cy) return std::unexpected(xml::missing_attribute_error(name, "cy"));
  size.cx = *cx;
  size.cy = *cy;
  return size;
}

template <class Entry>
std::vector<Entry> convert_entries(std::vector<IdEntry>& entries);

template <>
std::vector<MasterIdEntry> convert_entries(std::vector<IdEntry>& entries) {
  std::vector<MasterIdEntry> out;
  for (auto& e : entries) {
    out.push_back({e.id, std::move(e.relationship_id), std::move(e.attributes), std::move(e.tokens)});
  }
  return out;
}

template <>
std::vector<SlideIdEntry> convert_entries(std::vector<IdEntry>& entries) {
  std::vector<SlideIdEntry> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    out.push_back({e.id.value_or(0), std::move(e.relationship_id), std::move(e.attributes),
                   std::move(e.tokens)});
  }
  return out;
}

struct Reading {
  PresentationPart part;
  bool has_notes_size = false;
  bool has_default_style = false;
  std::uint64_t slot = 0;
  // The entries of the id list being dispatched, when they were read from
  // the part's bytes as the reader stepped over the list.
  std::optional<std::vector<IdEntry>> entries_ahead;
};

// A root child that is an id list in the plain form: its entries go to
// `r`, and the reader steps over it instead of capturing it event by event.
std::optional<std::string_view> step_over_plain_id_list(Reading& r, EventReader& reader,
                                                        const Event& event,
                                                        const NamespaceScope& scope) {
  // The end tag the plain form ends with closes only a list written "p:".
  if (event.kind != EventKind::Start || !event.tag.qname.starts_with("p:")) return std::nullopt;
  const std::string_view local = event.tag.qname.substr(2);
  const std::string_view entry = local == "sldIdLst"         ? "sldId"
                                 : local == "sldMasterIdLst" ? "sldMasterId"
                                                             : std::string_view();
  if (entry.empty() || event.tag.end > reader.input().size()) return std::nullopt;
  auto plain = plain_id_entries_ahead(reader.input().substr(event.tag.end), scope, local, entry);
  if (!plain) return std::nullopt;
  auto element = reader.step_over_empty_children(event, plain->content);
  if (!element) return std::nullopt;
  r.entries_ahead = std::move(plain->entries);
  ++id_lists_read_ahead;
  return element;
}

Result<void> dispatch_child(Reading& r, std::string_view local, bool in_pml,
                            const NamespaceScope& root_scope, const NamespaceScope& child_scope,
                            std::string_view copy) {
  PresentationPart& part = r.part;
  std::optional<std::vector<IdEntry>> entries_ahead = std::exchange(r.entries_ahead, std::nullopt);
  const std::optional<std::uint64_t> slot = in_pml ? slot_of(local) : std::nullopt;
  if (!slot) {
    xml::push_opaque_token(part.part_tokens, r.slot, std::string(copy));
    return {};
  }
  const bool modelled = *slot == kSlotMasterList || *slot == kSlotSlideList ||
                        *slot == kSlotSlideSize || *slot == kSlotNotesSize ||
                        *slot == kSlotEmbeddedFonts || *slot == kSlotDefaultTextStyle ||
                        *slot == kSlotExtensionList;
  if (!modelled) {
    xml::push_opaque_token(part.part_tokens, *slot, std::string(copy));
    r.slot = std::max(r.slot, *slot);
    return {};
  }
  if (*slot == kSlotEmbeddedFonts) {
    if (part.embedded_fonts) {
      xml::push_opaque_token(part.part_tokens, kSlotEmbeddedFonts, std::string(copy));
      part.embedded_font_lists_ambiguous = true;
    } else {
      auto list = read_embedded_font_list(copy, root_scope);
      if (!list) return std::unexpected(list.error());
      part.embedded_fonts = std::move(*list);
    }
    r.slot = std::max(r.slot, *slot);
    return {};
  }
  if (*slot != kSlotExtensionList) {
    if (auto fixed = check_fixed_prefixes_bound(child_scope); !fixed) return fixed;
  }
  const bool seen = (*slot == kSlotMasterList && part.master_list_present) ||
                    (*slot == kSlotSlideList && part.slide_list_present) ||
                    (*slot == kSlotSlideSize && part.slide_size) ||
                    (*slot == kSlotNotesSize && r.has_notes_size) ||
                    (*slot == kSlotDefaultTextStyle && r.has_default_style) ||
                    (*slot == kSlotExtensionList && part.extension_list_xml);
  if (seen) return std::unexpected(duplicate_error(local));
  switch (*slot) {
    case kSlotMasterList: {
      auto list = read_id_list(copy, root_scope, "sldMasterIdLst", "sldMasterId",
                               std::move(entries_ahead));
      if (!list) return std::unexpected(list.error());
      part.master_list_present = true;
      part.master_list_attributes = std::move(list->attributes);
      part.slide_masters = convert_entries<MasterIdEntry>(list->entries);
      part.master_list_tokens = std::move(list->tokens);
      break;
    }
    case kSlotSlideList: {
      auto list = read_id_list(copy, root_scope, "sldIdLst", "sldId", std::move(entries_ahead));
      if (!list) return std::unexpected(list.error());
      part.slide_list_present = true;
      part.slide_list_attributes = std::move(list->attributes);
      part.slides = convert_entries<SlideIdEntry>(list->entries);
      part.slide_list_tokens = std::move(list->tokens);
      break;
    }
    case kSlotSlideSize:
    case kSlotNotesSize: {
      auto size = read_presentation_size(copy, local);
      if (!size) return std::unexpected(size.error());
      if (*slot == kSlotSlideSize) {
        part.slide_size = std::move(*size);
      } else {
        part.notes_size = std::move(*size);
        r.has_notes_size = true;
      }
      break;
    }
    case kSlotDefaultTextStyle: {
      auto style = dml::read_list_style_from_source(copy, binding_list(child_scope));
      if (!style) return std::unexpected(dml::text_error_into_parse_error(style.error()));
      part.default_text_style = std::move(*style);
      r.has_default_style = true;
      break;
    }
    default: {  // the extension list
      auto sections = read_presentation_extension_list(copy, root_scope);
      if (!sections) return std::unexpected(sections.error());
      part.extension_list_xml = std::string(copy);
      part.section_list_span = sections->span;
      part.sections = std::move(sections->sections);
      part.extension_list_namespaces = std::move(sections->namespaces);
      break;
    }
  }
  r.slot = std::max(r.slot, *slot);
  return {};
}

}  // namespace

std::size_t id_lists_read_ahead_on_thread() { return id_lists_read_ahead; }

Result<void> check_presentation_sizes(const PresentationPart& part) {
  if (part.slide_size) {
    if (part.slide_size->cx <= 0) return std::unexpected(size_not_positive("sldSz", "cx"));
    if (part.slide_size->cy <= 0) return std::unexpected(size_not_positive("sldSz", "cy"));
  }
  if (part.notes_size.cx <= 0) return std::unexpected(size_not_positive("notesSz", "cx"));
  if (part.notes_size.cy <= 0) return std::unexpected(size_not_positive("notesSz", "cy"));
  return {};
}

void set_show_special_pls_on_title_slide(PresentationPart& part, std::optional<bool> value) {
  remove_attribute(part.root_attributes, "showSpecialPlsOnTitleSld");
  if (value) part.root_attributes.emplace_back("showSpecialPlsOnTitleSld", *value ? "1" : "0");
}

bool operator==(const PresentationPart& a, const PresentationPart& b) {
  return a.slides == b.slides && same_but_slide_entries(a, b);
}

bool same_but_slide_entries_and_extension_list(const PresentationPart& a, const PresentationPart& b) {
  const bool styles = a.default_text_style.has_value() == b.default_text_style.has_value() &&
                      (!a.default_text_style ||
                       list_style_eq(*a.default_text_style, *b.default_text_style));
  return styles && a.root_attributes == b.root_attributes &&
         a.master_list_present == b.master_list_present &&
         a.master_list_attributes == b.master_list_attributes &&
         a.slide_masters == b.slide_masters && a.master_list_tokens == b.master_list_tokens &&
         a.slide_list_present == b.slide_list_present &&
         a.slide_list_attributes == b.slide_list_attributes &&
         a.slide_list_tokens == b.slide_list_tokens &&
         a.slide_list_source_rids == b.slide_list_source_rids && a.slide_size == b.slide_size &&
         a.notes_size == b.notes_size && a.embedded_fonts == b.embedded_fonts &&
         a.embedded_font_lists_ambiguous == b.embedded_font_lists_ambiguous &&
         a.part_tokens == b.part_tokens;
}

bool same_extension_list(const PresentationPart& a, const PresentationPart& b) {
  return a.extension_list_xml == b.extension_list_xml && a.section_list_span == b.section_list_span &&
         a.sections == b.sections && a.extension_list_namespaces == b.extension_list_namespaces &&
         a.sections_edited == b.sections_edited;
}

bool same_but_slide_entries(const PresentationPart& a, const PresentationPart& b) {
  return same_but_slide_entries_and_extension_list(a, b) && same_extension_list(a, b);
}

Result<PresentationPart> reread_extension_list(const PresentationPart& part, std::string_view bytes,
                                               const WrittenSlideEntries& entries) {
  const std::optional<std::string_view> list = entries.extension_list_in(bytes);
  if (!list) return std::unexpected(xml::invalid_value_error("extension list lies outside the part"));
  EventReader reader(bytes);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("PresentationML presentation"));
  auto root_scope = child_namespace_scope(NamespaceScope{}, (*first)->tag);
  if (!root_scope) return std::unexpected(root_scope.error());
  PresentationPart out = part;
  out.extension_list_xml.reset();
  out.section_list_span.reset();
  out.sections.clear();
  out.extension_list_namespaces.clear();
  out.sections_edited = false;
  if (list->empty()) return out;
  // The sections written from part's entries read as those entries, as the
  // commit's read-back of the whole part would take them.
  const UseSectionHints hints(part.sections, writes_section_list(part));
  auto sections = read_presentation_extension_list(*list, *root_scope);
  if (!sections) return std::unexpected(sections.error());
  out.extension_list_xml = std::string(*list);
  out.section_list_span = sections->span;
  out.sections = std::move(sections->sections);
  out.extension_list_namespaces = std::move(sections->namespaces);
  return out;
}

bool writes_as_read(const PresentationPart& read, const PresentationPart& written, std::string_view bytes,
                    const WrittenSlideEntries& entries) {
  const std::optional<std::string_view> list = entries.extension_list_in(bytes);
  if (read.sections_edited || !list) return false;
  // A stored list is written as it is; with none, there are no sections to
  // write either.
  const bool copied = read.extension_list_xml ? *read.extension_list_xml == *list
                                              : list->empty() && read.sections.empty();
  return copied && read.slides == written.slides && same_but_slide_entries_and_extension_list(read, written);
}

Result<PresentationPart> read_presentation(std::string_view xml) {
  EventReader reader(xml);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("PresentationML presentation"));
  const Event root = **first;
  auto root_scope = child_namespace_scope(NamespaceScope{}, root.tag);
  if (!root_scope) return std::unexpected(root_scope.error());
  if (local_name(root.tag.qname) != "presentation" ||
      !element_in_namespace(*root_scope, root.tag.qname, kPresentationMlNs)) {
    return std::unexpected(xml::unexpected_element_error(root.tag.qname));
  }
  if (auto fixed = check_fixed_prefixes_bound(*root_scope); !fixed) {
    return std::unexpected(fixed.error());
  }
  if (root.kind == EventKind::Empty) return std::unexpected(xml::missing_element_error("p:notesSz"));
  Reading r;
  auto attributes = collect_opaque_attributes(root.tag);
  if (!attributes) return std::unexpected(attributes.error());
  r.part.root_attributes = std::move(*attributes);
  auto ahead = [&](EventReader& in, const Event& event, const NamespaceScope& scope) {
    return step_over_plain_id_list(r, in, event, scope);
  };
  auto walk = for_each_copied_child_ahead(
      reader, *root_scope, "p:presentation", ahead, [&](const CopiedChild& child) {
        const bool in_pml =
            element_in_namespace(child.scope, child.event.tag.qname, kPresentationMlNs);
        return dispatch_child(r, child.local, in_pml, *root_scope, child.scope, child.copy);
      });
  if (!walk) return std::unexpected(walk.error());
  if (!r.has_notes_size) return std::unexpected(xml::missing_element_error("p:notesSz"));
  // The anchors of the tokens kept in the list; a list that kept none needs none.
  if (!r.part.slide_list_tokens.empty()) {
    for (const auto& slide : r.part.slides) r.part.slide_list_source_rids.push_back(slide.relationship_id);
  }
  r.part.sections_edited = false;
  if (auto sizes = check_presentation_sizes(r.part); !sizes) return std::unexpected(sizes.error());
  return std::move(r.part);
}

}  // namespace quarn::pml
