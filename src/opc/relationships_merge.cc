// Merging relationship sets and comparing relationships' extra content.
#include "opc/relationships_merge.hh"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "opc/xml_errors.hh"
#include "xml/tokenizer.hh"

namespace quarn::opc {

namespace {

// A set's relationships part brought up to date with its list by in-place
// edits, with its span map.
struct Normalised {
  std::string bytes;
  RelationshipsSpanMap map;
  // The map holds the root alone, taken from the bytes' known layout.
  bool root_only = false;
};

// `root_only`: the caller reads only the root of the map, which a known
// layout of the bytes gives without mapping every element.
std::expected<Normalised, OpcError> normalise(const RelationshipSet& set, bool root_only = false) {
  // A set whose list is the one its bytes were read as is up to date: the
  // edits would change nothing, and the main part of a large deck lists
  // hundreds of relationships. A self-closing root is the exception, since
  // the edits always give it an end tag, and so is a list they refuse.
  if (set.source && set.source->xml && set.relationships == set.source->relationships_as_read &&
      relationship_list_editable(set.relationships)) {
    std::string bytes = *set.source->xml;
    if (root_only && set.source->layout) {
      const RelationshipsLayout& layout = *set.source->layout;
      Normalised known{std::move(bytes), {}, true};
      known.map.root_name = layout.root_name;
      known.map.root_attributes = layout.root_attributes;
      known.map.root_start_tag_end = layout.root_start_tag_end;
      known.map.root_end_tag_start = layout.root_end_tag_start;
      return known;
    }
    auto map = read_relationships_span_map(bytes);
    if (!map) return std::unexpected(map.error());
    if (!map->root_self_closing) return Normalised{std::move(bytes), std::move(*map)};
  }
  auto current = replace_relationship_list(set, set.relationships, {});
  if (!current) return std::unexpected(current.error());
  auto bytes = write_relationships(*current);
  if (!bytes) return std::unexpected(bytes.error());
  auto map = read_relationships_span_map(*bytes);
  if (!map) return std::unexpected(map.error());
  return Normalised{std::move(*bytes), std::move(*map)};
}

std::string_view text_of(std::string_view bytes, ByteSpan span) {
  return bytes.substr(span.start, span.end - span.start);
}

bool is_declaration(std::string_view raw_name) {
  return raw_name == "xmlns" || raw_name.starts_with("xmlns:");
}

// The destination root's attribute that stands for the same thing as a
// source root attribute: declarations by raw name, others by namespace and
// local name.
const SpannedAttribute* counterpart(const std::vector<SpannedAttribute>& attrs,
                                    const SpannedAttribute& wanted) {
  for (const SpannedAttribute& a : attrs) {
    if (is_declaration(wanted.raw_name)) {
      if (a.raw_name == wanted.raw_name) return &a;
    } else if (!is_declaration(a.raw_name) && a.namespace_uri == wanted.namespace_uri &&
               a.local_name == wanted.local_name) {
      return &a;
    }
  }
  return nullptr;
}

// The source root's content with each child made to stand on its own: the
// root's namespace declarations it relies on are repeated on the child's
// start tag, so moving it under another root changes no name's meaning.
std::expected<std::string, OpcError> portable_content(std::string_view bytes,
                                                      const RelationshipsSpanMap& map) {
  if (map.root_self_closing) return std::string();
  const std::uint64_t base = map.root_start_tag_end;
  const std::string_view content =
      bytes.substr(base, map.root_end_tag_start - map.root_start_tag_end);
  const bool root_has_default = std::ranges::any_of(
      map.root_attributes, [](const SpannedAttribute& a) { return a.raw_name == "xmlns"; });
  std::vector<RelationshipsEdit> edits;
  for (const ByteSpan& child : map.children) {
    xml::Reader reader(text_of(bytes, child));
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml_error(ev.error()));
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
      return std::unexpected(OpcError::invalid_relationship());
    const xml::StartTag tag = ev->tag();
    std::unordered_set<std::string_view> carried;
    xml::Attributes attrs(tag);
    for (;;) {
      auto next = attrs.next();
      if (!next) return std::unexpected(xml_attr_error(next.error()));
      if (!*next) break;
      carried.insert((*next)->name);
    }
    std::string inserted;
    for (const SpannedAttribute& a : map.root_attributes) {
      if (is_declaration(a.raw_name) && !carried.contains(a.raw_name))
        inserted += text_of(bytes, a.whole_span);
    }
    if (!carried.contains("xmlns") && !root_has_default) {
      // Unprefixed names inside stay in no namespace under any new root.
      inserted += " xmlns=\"\"";
    }
    if (inserted.empty()) continue;
    const std::uint64_t at =
        child.start + tag.text.size() - (tag.empty ? 2 : 1) - base;
    edits.push_back({at, at, std::move(inserted)});
  }
  return apply_relationships_edits(content, std::move(edits));
}

// The set the merged bytes read as, and their layout, told from what was
// appended alone: the destination's bytes up to the end of its root's start
// tag, unchanged, then the appended content and the end tag read as a part
// of their own. Nothing when that part does not read as the appended list,
// for the caller to read the whole bytes instead.
std::optional<RelationshipSet> read_appended(std::shared_ptr<const std::string> bytes,
                                             const RelationshipsSpanMap& dm, std::size_t content_size,
                                             const RelationshipList& merged, std::size_t kept) {
  const std::string_view all = *bytes;
  std::string own(all.substr(0, dm.root_start_tag_end));
  own += all.substr(dm.root_end_tag_start, content_size);
  own += "</";
  own += dm.root_name;
  own += '>';
  auto appended = parse_relationships_part(own);
  if (!appended || appended->relationships.size() != merged.size() - kept) return std::nullopt;
  for (std::size_t i = 0; i < appended->relationships.size(); ++i) {
    if (!(appended->relationships[i] == merged[kept + i])) return std::nullopt;
  }
  std::shared_ptr<const RelationshipsLayout> layout;
  if (auto map = read_relationships_span_map(own); map && !map->root_self_closing) {
    // The head is the merged bytes' own, so are its offsets.
    layout = std::make_shared<const RelationshipsLayout>(RelationshipsLayout{
        dm.root_name, std::move(map->root_attributes), dm.root_start_tag_end,
        dm.root_end_tag_start + content_size});
  }
  RelationshipSet set;
  set.relationships = merged;
  set.next_id = next_id_after(merged);
  set.source = std::make_shared<const RelationshipsSource>(
      RelationshipsSource{SharedText(std::move(bytes)), merged, std::move(layout)});
  return set;
}

}  // namespace

std::expected<MergedRelationships, OpcError> merge_relationships(
    const RelationshipSet& destination, const RelationshipSet& source) {
  auto dest = normalise(destination, true);
  if (!dest) return std::unexpected(dest.error());
  auto src = normalise(source);
  if (!src) return std::unexpected(src.error());

  std::string extra_root_attributes;
  for (const SpannedAttribute& a : src->map.root_attributes) {
    if (const SpannedAttribute* there = counterpart(dest->map.root_attributes, a)) {
      if (there->value != a.value) return std::unexpected(OpcError::invalid_relationship());
    } else {
      extra_root_attributes += text_of(src->bytes, a.whole_span);
    }
  }

  RelationshipSet merged = destination;
  IdRemap remap;
  std::unordered_set<std::string> taken;
  for (const Relationship& r : merged.relationships) taken.insert(r.id);
  std::vector<Relationship> renamed_source;
  renamed_source.reserve(source.relationships.size());
  for (const Relationship& rel : source.relationships) {
    Relationship moved = rel;
    if (taken.contains(rel.id)) moved.id = next_relationship_id(merged, taken);
    remap.emplace(rel.id, moved.id);
    taken.insert(moved.id);
    merged.relationships.push_back(moved);
    renamed_source.push_back(std::move(moved));
  }

  auto renamed = replace_relationship_list(source, std::move(renamed_source), remap);
  if (!renamed) return std::unexpected(renamed.error());
  auto s2 = write_relationships(*renamed);
  if (!s2) return std::unexpected(s2.error());
  auto s2_map = read_relationships_span_map(*s2);
  if (!s2_map) return std::unexpected(s2_map.error());
  auto content = portable_content(*s2, *s2_map);
  if (!content) return std::unexpected(content.error());

  const RelationshipsSpanMap& dm = dest->map;
  // With the root's start tag as it was, the destination's elements read as
  // before, and only the appended content needs reading.
  const bool root_kept = !dm.root_self_closing && extra_root_attributes.empty();
  const std::size_t content_size = content->size();
  std::vector<RelationshipsEdit> edits;
  if (dm.root_self_closing) {
    edits.push_back({dm.root_start_tag_end - 2, dm.root_start_tag_end,
                     extra_root_attributes + ">" + *content + "</" + dm.root_name + ">"});
  } else {
    edits.push_back({dm.root_start_tag_end - 1, dm.root_start_tag_end - 1,
                     std::move(extra_root_attributes)});
    edits.push_back({dm.root_end_tag_start, dm.root_end_tag_start, std::move(*content)});
  }
  auto bytes = apply_relationships_edits(dest->bytes, std::move(edits));
  if (!bytes) return std::unexpected(bytes.error());
  auto shared = std::make_shared<const std::string>(std::move(*bytes));
  if (root_kept && dest->root_only) {
    if (auto read = read_appended(shared, dm, content_size, merged.relationships,
                                  destination.relationships.size())) {
      return MergedRelationships{std::move(*read), std::move(remap)};
    }
  }
  auto result = parse_relationships_part(shared);
  if (!result) return std::unexpected(result.error());
  if (result->relationships != merged.relationships)
    return std::unexpected(OpcError::invalid_relationship());
  if (root_kept && !dest->root_only && !result->source->layout) {
    // The whole map of the destination read, and the merged bytes not plain
    // enough for their reading to tell their layout: it is their root's,
    // told from the appended content's own map.
    if (auto read = read_appended(shared, dm, content_size, merged.relationships,
                                  destination.relationships.size())) {
      if (read->source->layout) {
        RelationshipsSource with_layout = *result->source;
        with_layout.layout = read->source->layout;
        result->source = std::make_shared<const RelationshipsSource>(std::move(with_layout));
      }
    }
  }
  return MergedRelationships{std::move(*result), std::move(remap)};
}

namespace {

const SpannedElement* element_with_id(const RelationshipsSpanMap& map, std::string_view id) {
  for (const SpannedElement& e : map.elements) {
    for (const SpannedAttribute& a : e.attributes) {
      if (!a.namespace_uri && a.raw_name == "Id" && a.value == id) return &e;
    }
  }
  return nullptr;
}

std::vector<const SpannedAttribute*> extra_attributes(const SpannedElement& e) {
  std::vector<const SpannedAttribute*> extras;
  for (const SpannedAttribute& a : e.attributes) {
    if (is_declaration(a.raw_name)) continue;
    if (!a.namespace_uri && (a.raw_name == "Id" || a.raw_name == "Type" ||
                             a.raw_name == "Target" || a.raw_name == "TargetMode"))
      continue;
    extras.push_back(&a);
  }
  return extras;
}

std::string_view element_content(std::string_view bytes, const SpannedElement& e) {
  if (e.self_closing) return {};
  const std::string_view span = text_of(bytes, e.span);
  const std::size_t end_tag = span.rfind('<');
  const std::size_t from = e.start_tag_end - e.span.start;
  return span.substr(from, end_tag - from);
}

std::map<std::string, std::string> declarations_in_scope(const RelationshipsSpanMap& map,
                                                         const SpannedElement& e) {
  std::map<std::string, std::string> in_scope;
  for (const auto* attrs : {&map.root_attributes, &e.attributes}) {
    for (const SpannedAttribute& a : *attrs)
      if (is_declaration(a.raw_name)) in_scope[a.raw_name] = a.value;
  }
  return in_scope;
}

}  // namespace

std::expected<bool, OpcError> relationship_extras_equal(const RelationshipSet& first,
                                                        std::string_view first_id,
                                                        const RelationshipSet& second,
                                                        std::string_view second_id) {
  auto a = normalise(first);
  if (!a) return std::unexpected(a.error());
  auto b = normalise(second);
  if (!b) return std::unexpected(b.error());
  const SpannedElement* ea = element_with_id(a->map, first_id);
  const SpannedElement* eb = element_with_id(b->map, second_id);
  if (!ea || !eb) return std::unexpected(OpcError::invalid_relationship());

  const auto extras_a = extra_attributes(*ea);
  const auto extras_b = extra_attributes(*eb);
  const std::string_view content_a = element_content(a->bytes, *ea);
  const std::string_view content_b = element_content(b->bytes, *eb);
  if (extras_a.empty() && extras_b.empty() && content_a.empty() && content_b.empty())
    return true;

  if (declarations_in_scope(a->map, *ea) != declarations_in_scope(b->map, *eb)) return false;
  if (extras_a.size() != extras_b.size()) return false;
  for (std::size_t i = 0; i < extras_a.size(); ++i) {
    const SpannedAttribute& x = *extras_a[i];
    const SpannedAttribute& y = *extras_b[i];
    if (x.namespace_uri != y.namespace_uri || x.local_name != y.local_name ||
        text_of(a->bytes, x.whole_span) != text_of(b->bytes, y.whole_span))
      return false;
  }
  return content_a == content_b;
}

}  // namespace quarn::opc
