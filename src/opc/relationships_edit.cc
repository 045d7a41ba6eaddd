// Span map of a relationships part and in-place replacement of a set's list.
#include "opc/relationships_edit.hh"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "opc/element_scope.hh"
#include "opc/xml_errors.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/writer.hh"

namespace quarn::opc {

namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::expected<std::vector<SpannedAttribute>, OpcError> spanned_attributes(
    const xml::StartTag& tag, const xml::NamespaceScope& scope, xml::XmlVersion version,
    std::string& scratch) {
  std::vector<SpannedAttribute> out;
  xml::Attributes attrs(tag);
  for (;;) {
    auto next = attrs.next();
    if (!next) return std::unexpected(xml_attr_error(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    SpannedAttribute s;
    s.raw_name = std::string(a.name);
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(xml_error(value.error()));
    s.value = std::string(*value);
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) {
      s.namespace_uri = std::string(kXmlnsNamespace);
      s.local_name = s.raw_name;
    } else if (std::string_view prefix = xml::name_prefix(a.name); !prefix.empty()) {
      // "xml" is bound by definition, declared or not.
      auto uri = scope.lookup(prefix);
      if (!uri && prefix == "xml") uri = kXmlNamespace;
      if (!uri) return std::unexpected(OpcError::invalid_relationship());
      s.namespace_uri = std::string(*uri);
      s.local_name = std::string(xml::local_name(a.name));
    } else {
      s.local_name = s.raw_name;
    }
    s.value_span = a.value_span();
    std::uint64_t from = a.name_pos;
    while (from > 0 && is_ascii_space(tag.text[from - 1])) --from;
    s.whole_span = {tag.offset + from, a.value_offset + a.raw_value.size() + 1};
    for (const SpannedAttribute& earlier : out) {
      if (earlier.namespace_uri == s.namespace_uri && earlier.local_name == s.local_name)
        return std::unexpected(OpcError::invalid_relationship());
    }
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

bool relationships_edit_is_rels_name(const xml::NamespaceScope& scope, std::string_view qname,
                  std::string_view local) {
  auto uri = xml::resolve_element_namespace(scope, qname);
  return uri && *uri == kRelationshipsNamespace && xml::local_name(qname) == local;
}

}  // namespace

std::shared_ptr<const RelationshipsLayout> layout_of(const RelationshipsSpanMap& map) {
  if (map.root_self_closing) return nullptr;
  return std::make_shared<const RelationshipsLayout>(RelationshipsLayout{
      map.root_name, map.root_attributes, map.root_start_tag_end, map.root_end_tag_start});
}

const SpannedAttribute* attribute_named(const SpannedElement& element,
                                        std::string_view raw_name) {
  for (const SpannedAttribute& a : element.attributes)
    if (a.raw_name == raw_name) return &a;
  return nullptr;
}

std::expected<RelationshipsSpanMap, OpcError> read_relationships_span_map(
    std::string_view input) {
  count_relationships_bytes_read(input.size());
  xml::Reader reader(input);  // skips a BOM; offsets still count it
  xml::NamespaceStack ns;
  std::string scratch;
  RelationshipsSpanMap map;
  bool have_root = false;
  // The child of the root that is open, until its end tag completes it.
  struct OpenChild {
    std::uint64_t start = 0;
    bool is_relationship = false;
    SpannedElement element;
  };
  std::optional<OpenChild> open_child;

  for (;;) {
    auto ev = reader.next();
    if (!ev) {
      if (ev.error().kind == xml::ReaderErrorKind::kUnmatchedEndTag)
        return std::unexpected(OpcError::invalid_relationship());
      return std::unexpected(xml_error(ev.error()));
    }
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      ns.pop();
      const std::size_t depth = ns.open_elements();
      if (depth == 1 && open_child) {
        const xml::ByteSpan span{open_child->start, ev->offset + ev->raw.size()};
        map.children.push_back(span);
        if (open_child->is_relationship) {
          open_child->element.span = span;
          map.elements.push_back(std::move(open_child->element));
        }
        open_child.reset();
      } else if (depth == 0) {
        map.root_end_tag_start = ev->offset;
      }
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
      continue;
    const bool empty = ev->kind == xml::EventKind::kEmpty;
    const xml::StartTag tag = ev->tag();
    const std::size_t depth = ns.open_elements();
    auto scope = enter_element(ns, *ev, reader.version());
    if (!scope) return std::unexpected(scope.error());
    auto attributes = spanned_attributes(tag, *scope, reader.version(), scratch);
    if (!attributes) return std::unexpected(attributes.error());
    const std::uint64_t tag_end = tag.offset + tag.text.size();
    if (depth == 0) {
      if (have_root || !relationships_edit_is_rels_name(*scope, tag.name(), "Relationships"))
        return std::unexpected(OpcError::invalid_relationship());
      have_root = true;
      map.root_name = std::string(tag.name());
      map.root_attributes = std::move(*attributes);
      map.root_start_tag_end = tag_end;
      map.root_end_tag_start = tag_end;
      map.root_self_closing = empty;
    } else if (depth == 1) {
      OpenChild child{tag.offset, relationships_edit_is_rels_name(*scope, tag.name(), "Relationship"),
                      SpannedElement{std::move(*attributes), {}, tag_end, empty}};
      if (empty) {
        const xml::ByteSpan span{tag.offset, tag_end};
        map.children.push_back(span);
        if (child.is_relationship) {
          child.element.span = span;
          map.elements.push_back(std::move(child.element));
        }
      } else {
        open_child = std::move(child);
      }
    }
  }
  if (!have_root || ns.open_elements() != 0)
    return std::unexpected(OpcError::invalid_relationship());
  return map;
}

namespace {

// A character no type or target may hold: C0 controls (TAB, LF and CR
// included), DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F).
bool has_control_character(std::string_view s) {
  // Eight bytes at a time while none is below 0x20, 0x7F or 0xC2 (each
  // test exact for whether any byte is one): an import checks every type
  // and target of a large deck's main list. From the first word holding
  // one, byte by byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  auto has_zero = [&](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    if (((w - kOnes * 0x20) & ~w & kHighs) | has_zero(w ^ (kOnes * 0x7F)) | has_zero(w ^ (kOnes * 0xC2))) break;
  }
  for (; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

// An empty target is a reference to the source part itself. Other
// programs write it for a link whose destination they lost; such a
// relationship may be carried into a new list (a copy of its part keeps
// it), but an edit never makes a new one.
bool carried_empty_target(const Relationship& rel, const RelationshipList& carried) {
  return std::ranges::any_of(carried, [&](const Relationship& r) {
    return r.target.empty() && r.rel_type == rel.rel_type && r.target_mode == rel.target_mode;
  });
}

bool acceptable(const Relationship& rel, const RelationshipList& carried) {
  if (rel.rel_type.empty() || has_control_character(rel.rel_type) ||
      has_control_character(rel.target))
    return false;
  if (rel.target.empty() && !carried_empty_target(rel, carried)) return false;
  return !rel.target_mode || *rel.target_mode == kTargetModeExternal ||
         *rel.target_mode == kTargetModeInternal;
}

std::string escaped(std::string_view value) {
  std::string out;
  xml::append_escaped_attr(out, value);
  return out;
}

// Edits that bring one kept element's four attributes to the wanted values;
// everything else in the element stays.
void edit_kept_element(const SpannedElement& element, const Relationship& wanted,
                       std::vector<RelationshipsEdit>& edits) {
  const std::uint64_t insert_at =
      element.start_tag_end - (element.self_closing ? 2 : 1);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"Id", &wanted.id},
      {"Type", &wanted.rel_type},
      {"Target", &wanted.target},
      {"TargetMode", wanted.target_mode ? &*wanted.target_mode : nullptr},
  };
  for (const auto& [name, value] : fields) {
    const SpannedAttribute* present = attribute_named(element, name);
    if (present && !value) {
      edits.push_back({present->whole_span.start, present->whole_span.end, {}});
    } else if (present && present->value != *value) {
      edits.push_back({present->value_span.start, present->value_span.end,
                       escaped(*value)});
    } else if (!present && value) {
      std::string text = " ";
      text += name;
      text += "=\"";
      xml::append_escaped_attr(text, *value);
      text += '"';
      edits.push_back({insert_at, insert_at, std::move(text)});
    }
  }
}

}  // namespace

namespace {

bool list_editable_from(const RelationshipList& list, const RelationshipList& carried) {
  return relationship_ids_unique(list) &&
         std::ranges::all_of(list, [&](const Relationship& r) { return acceptable(r, carried); });
}

}  // namespace

bool relationship_list_editable(const RelationshipList& list) {
  return list_editable_from(list, list);
}

std::expected<RelationshipSet, OpcError> replace_relationship_list(
    const RelationshipSet& set, const RelationshipList& list, const IdRemap& remap) {
  if (!relationship_ids_unique(set.relationships) || !list_editable_from(list, set.relationships))
    return std::unexpected(OpcError::invalid_relationship());
  // The list its bytes were read as: every element is kept as it stands,
  // so the edits are none and reading the bytes back gives the list. Where
  // the bytes' span map is known to read, they are not mapped again; a
  // large deck's main part lists hundreds of relationships.
  const bool as_read = remap.empty() && set.source && set.source->xml &&
                       list == set.source->relationships_as_read;
  auto kept_as_read = [&](std::shared_ptr<const RelationshipsSource> source) {
    RelationshipSet same;
    same.relationships = list;
    same.source = std::move(source);
    same.next_id = next_id_after(list);
    return same;
  };
  if (as_read && set.source->layout) return kept_as_read(set.source);

  std::shared_ptr<const std::string> base;
  if (set.source && set.source->xml) {
    base = set.source->xml.buffer();
  } else {
    auto fresh = write_relationships(set);
    if (!fresh) return std::unexpected(fresh.error());
    base = std::make_shared<const std::string>(std::move(*fresh));
  }
  auto map = read_relationships_span_map(*base);
  if (!map) return std::unexpected(map.error());

  std::unordered_map<std::string_view, std::size_t> by_id;
  by_id.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) by_id.emplace(list[i].id, i);
  std::vector<bool> matched(list.size(), false);
  std::unordered_set<std::string_view> element_ids;
  std::vector<RelationshipsEdit> edits;
  std::unordered_set<std::string_view> current_ids;
  for (const Relationship& r : set.relationships) current_ids.insert(r.id);
  // Ids the bytes were read with that an edit has since dropped from the
  // set: their elements are known, only gone.
  std::unordered_set<std::string_view> dropped_ids;
  if (set.source) {
    for (const Relationship& r : set.source->relationships_as_read) {
      if (!current_ids.contains(r.id) && !remap.contains(r.id)) dropped_ids.insert(r.id);
    }
  }

  for (const SpannedElement& element : map->elements) {
    const SpannedAttribute* id_attr = attribute_named(element, "Id");
    if (!id_attr || !element_ids.insert(id_attr->value).second)
      return std::unexpected(OpcError::invalid_relationship());
    std::string_view key = id_attr->value;
    if (auto renamed = remap.find(key); renamed != remap.end()) {
      key = renamed->second;
    } else if (dropped_ids.contains(key)) {
      // Matched by its Id, a dropped element would take the place of the
      // relationship that the remap renamed to that Id.
      edits.push_back({element.span.start, element.span.end, {}});
      continue;
    }
    auto hit = by_id.find(key);
    if (hit == by_id.end()) {
      edits.push_back({element.span.start, element.span.end, {}});
      continue;
    }
    if (matched[hit->second]) return std::unexpected(OpcError::invalid_relationship());
    matched[hit->second] = true;
    edit_kept_element(element, list[hit->second], edits);
  }

  // A remap must name relationships that exist, and elements the model
  // does not know about may not be mixed with new relationships: either
  // would let an Id be attached to the wrong element.
  for (const auto& [old_id, new_id] : remap) {
    if (!current_ids.contains(old_id) && !element_ids.contains(old_id))
      return std::unexpected(OpcError::invalid_relationship());
  }
  const bool stray_element = std::ranges::any_of(element_ids, [&](std::string_view id) {
    return !current_ids.contains(id) && !remap.contains(id) && !dropped_ids.contains(id);
  });
  const bool unmatched_new = std::ranges::find(matched, false) != matched.end();
  if (stray_element && unmatched_new)
    return std::unexpected(OpcError::invalid_relationship());

  std::string added;
  {
    std::string element_name;
    if (std::size_t colon = map->root_name.rfind(':'); colon != std::string::npos)
      element_name = map->root_name.substr(0, colon + 1);
    element_name += "Relationship";
    xml::Writer w(added);
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (matched[i]) continue;
      const Relationship& rel = list[i];
      w.start(element_name);
      w.attr("Id", rel.id);
      w.attr("Type", rel.rel_type);
      w.attr("Target", rel.target);
      if (rel.target_mode) w.attr("TargetMode", *rel.target_mode);
      w.end(element_name);
    }
  }
  if (map->root_self_closing) {
    // A self-closing root always comes out as a start and an end tag.
    std::string replacement = ">" + added + "</" + map->root_name + ">";
    edits.push_back({map->root_start_tag_end - 2, map->root_start_tag_end,
                     std::move(replacement)});
  } else if (!added.empty()) {
    edits.push_back({map->root_end_tag_start, map->root_end_tag_start, std::move(added)});
  }

  if (as_read && edits.empty()) {
    // Self-closing roots always take an edit, so the map gives the layout.
    return kept_as_read(std::make_shared<const RelationshipsSource>(RelationshipsSource{
        set.source->xml, set.source->relationships_as_read, layout_of(*map)}));
  }
  auto edited = apply_relationships_edits(*base, std::move(edits));
  if (!edited) return std::unexpected(edited.error());
  auto result = parse_relationships_part(std::make_shared<const std::string>(std::move(*edited)));
  if (!result) return std::unexpected(result.error());
  if (result->relationships != list) return std::unexpected(OpcError::invalid_relationship());
  return result;
}

}  // namespace quarn::opc
