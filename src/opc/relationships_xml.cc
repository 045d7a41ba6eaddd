// Reading and writing relationships parts.
#include <atomic>
#include <functional>
#include <unordered_set>
#include <vector>

#include "opc/element_scope.hh"
#include "opc/relationships.hh"
#include "opc/relationships_edit.hh"
#include "opc/xml_errors.hh"
#include "xml/attribute_text.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::opc {

namespace {

std::atomic<std::uint64_t> relationships_bytes{0};

constexpr std::string_view kRelationshipsXmlDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

bool is_rels_element(const xml::NamespaceScope& scope, std::string_view qname,
                     std::string_view local) {
  auto uri = xml::resolve_element_namespace(scope, qname);
  return uri && *uri == kRelationshipsNamespace && xml::local_name(qname) == local;
}

// One Relationship element: its four attributes by exact raw name. Prefixed
// attributes (r:Id too) are not the model's and stay in the source bytes.
// `plain` is cleared unless the tag holds those four names alone, each at
// most once: all the span map of the part reads of such a tag is what
// reading it here reads.
std::expected<Relationship, OpcError> read_relationship(const xml::StartTag& tag,
                                                        xml::XmlVersion version,
                                                        std::string& scratch, bool& plain) {
  std::optional<std::string> id, type, target, mode;
  xml::Attributes attrs(tag);
  for (;;) {
    auto next = attrs.next();
    if (!next) return std::unexpected(xml_attr_error(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    std::optional<std::string>* slot = a.name == "Id"           ? &id
                                       : a.name == "Type"       ? &type
                                       : a.name == "Target"     ? &target
                                       : a.name == "TargetMode" ? &mode
                                                                : nullptr;
    if (!slot || slot->has_value()) plain = false;
    if (!slot) continue;
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(xml_error(value.error()));
    *slot = std::string(*value);
  }
  if (!id || !type || !target)
    return std::unexpected(OpcError::invalid_relationship());
  return Relationship{std::move(*id), std::move(*type), std::move(*target),
                      std::move(mode)};
}

}  // namespace

// Open addressing over the Ids' bytes in one allocation: a set of nodes
// would allocate one per relationship, and the main part of a large deck
// lists hundreds.
bool relationship_ids_unique(const RelationshipList& list) {
  size_t room = 8;
  while (room < 2 * list.size()) room *= 2;
  std::vector<const std::string*> slots(room, nullptr);
  for (const Relationship& r : list) {
    for (size_t i = std::hash<std::string_view>{}(r.id) & (room - 1);; i = (i + 1) & (room - 1)) {
      if (slots[i] == nullptr) {
        slots[i] = &r.id;
        break;
      }
      if (*slots[i] == r.id) return false;
    }
  }
  return true;
}

std::uint64_t relationships_bytes_read() { return relationships_bytes.load(std::memory_order_relaxed); }

void count_relationships_bytes_read(std::uint64_t bytes) {
  relationships_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::expected<RelationshipSet, OpcError> parse_relationships_part(
    std::shared_ptr<const std::string> bytes) {
  const std::string_view input = bytes ? std::string_view(*bytes) : std::string_view();
  count_relationships_bytes_read(input.size());
  xml::Reader reader(input);  // skips a leading byte-order mark
  xml::NamespaceStack ns;
  std::string scratch;
  std::vector<Relationship> list;
  std::unordered_set<std::string> seen_ids;
  bool root_valid = false;
  // The root's layout, kept while every child read is a plain Relationship
  // element: then the span map of the bytes reads without fail and gives
  // this layout, and a later merge into the part need not map it (the main
  // part of a large deck lists hundreds of relationships).
  std::optional<RelationshipsLayout> layout;
  bool plain = true;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      ns.pop();  // the reader refuses an end tag that closes nothing
      if (ns.open_elements() == 0 && layout) layout->root_end_tag_start = ev->offset;
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
      continue;
    const bool empty = ev->kind == xml::EventKind::kEmpty;
    const xml::StartTag tag = ev->tag();
    const std::size_t depth = ns.open_elements();
    auto scope = enter_element(ns, *ev, reader.version());
    if (!scope) return std::unexpected(scope.error());
    if (depth == 0) {
      // Only the latest top-level element counts as the root.
      root_valid = is_rels_element(*scope, tag.name(), "Relationships");
      // The span map takes one top-level element, not self-closing.
      plain = plain && root_valid && !empty && !layout;
      if (plain) {
        auto attributes = spanned_attributes(tag, *scope, reader.version(), scratch);
        plain = attributes.has_value();
        if (plain) {
          const std::uint64_t end = tag.offset + tag.text.size();
          layout = RelationshipsLayout{std::string(tag.name()), std::move(*attributes), end, end};
        }
      }
    } else if (depth == 1 && root_valid &&
               is_rels_element(*scope, tag.name(), "Relationship")) {
      auto rel = read_relationship(tag, reader.version(), scratch, plain);
      if (!rel) return std::unexpected(rel.error());
      if (!seen_ids.insert(rel->id).second)
        return std::unexpected(OpcError::invalid_relationship());
      list.push_back(std::move(*rel));
      if (!empty) {
        plain = false;
        // Nothing inside a Relationship is the model's; it only has to be
        // well-formed. The sub-reader consumes the end tag too.
        ns.pop();
        xml::SubReader content(reader, *ev);
        if (auto skipped = content.skip(); !skipped)
          return std::unexpected(xml_error(skipped.error()));
        if (!content.closed()) return std::unexpected(OpcError::invalid_relationship());
      }
    } else {
      plain = false;
    }
  }
  if (ns.open_elements() != 0) return std::unexpected(OpcError::invalid_relationship());

  RelationshipSet set;
  set.next_id = next_id_after(list);
  set.relationships = RelationshipList(std::move(list));
  std::shared_ptr<const RelationshipsLayout> known;
  if (plain && layout) known = std::make_shared<const RelationshipsLayout>(std::move(*layout));
  set.source = std::make_shared<const RelationshipsSource>(
      RelationshipsSource{std::move(bytes), set.relationships, std::move(known)});
  return set;
}

std::expected<RelationshipSet, OpcError> parse_relationships_part(
    std::string_view xml) {
  return parse_relationships_part(std::make_shared<const std::string>(xml));
}

std::expected<std::string, OpcError> write_relationships(const RelationshipSet& set) {
  if (!relationship_ids_unique(set.relationships))
    return std::unexpected(OpcError::invalid_relationship());
  if (set.source && set.relationships == set.source->relationships_as_read)
    return set.source->xml ? *set.source->xml : std::string();

  // Room for the whole document up front (values that need escaping
  // aside): a large set grown step by step would copy its bytes at every
  // step and hand each outgrown buffer back to the allocator.
  size_t room = kRelationshipsXmlDeclaration.size() + kRelationshipsNamespace.size() + 64;
  for (const Relationship& rel : set.relationships) {
    room += 48 + rel.id.size() + rel.rel_type.size() + rel.target.size() +
            (rel.target_mode ? 14 + rel.target_mode->size() : 0);
  }
  // Put together as xml::Writer would write it, element by element, with
  // the same escaping of every value, without its bookkeeping per call.
  std::string out;
  out.reserve(room);
  out += kRelationshipsXmlDeclaration;
  out += "\n<Relationships";
  xml::append_attribute(out, "xmlns", kRelationshipsNamespace);
  out += '>';
  for (const Relationship& rel : set.relationships) {
    out += "\n  <Relationship";
    xml::append_attribute(out, "Id", rel.id);
    xml::append_attribute(out, "Type", rel.rel_type);
    xml::append_attribute(out, "Target", rel.target);
    if (rel.target_mode) xml::append_attribute(out, "TargetMode", *rel.target_mode);
    out += "/>";
  }
  out += "\n</Relationships>";
  return out;
}

}  // namespace quarn::opc
