/*
 * Builds the tables that turn a page's relationship ids into part numbers, content types and media
 * keys, and answers queries on them. build_relationship_index goes through the slide, layout,
 * master and theme in turn and numbers an internal target once, however many owners name it. A
 * lookup goes from owner and id to a part number, and from that number to a content type or a
 * media key. Whatever the index does not hold comes back as nullopt, so an unknown id is not an
 * error.
 */
#include "scene/relationship_index.hh"

#include "opc/part_name.hh"
#include "pml/diagram_data.hh"

namespace quarn::scene {
namespace {

constexpr std::string_view kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

// Null for kOwnerNone and for codes outside the four owners, which relationship_part_index reports
// the same way as an absent id.
const RelationshipIndex::IdMap* owner_map(const RelationshipIndex& index, std::uint8_t owner) {
  switch (owner) {
    case kOwnerSlide: return &index.slide;
    case kOwnerLayout: return &index.layout;
    case kOwnerMaster: return &index.master;
    case kOwnerTheme: return &index.theme;
    default: return nullptr;
  }
}

bool is_image_type(std::string_view type) { return type.starts_with("image/"); }

bool external(const opc::Relationship& r) { return r.target_mode && *r.target_mode == "External"; }

}  // namespace

// FNV-1a xors the byte in first and then multiplies, the product wrapping modulo 2^64. Empty input
// returns the starting value unchanged. The renderer's media map uses the same keys, so the
// constants cannot change here alone.
std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::optional<std::uint64_t> relationship_part_index(const RelationshipIndex& index,
                                                     std::uint8_t owner, std::string_view id) {
  const auto* map = owner_map(index, owner);
  if (map == nullptr || map->empty()) return std::nullopt;
  auto it = map->find(std::string(id));
  if (it == map->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string_view> relationship_content_type(const RelationshipIndex& index,
                                                          std::uint8_t owner,
                                                          std::string_view id) {
  auto part = relationship_part_index(index, owner, id);
  if (!part || index.content_types.empty()) return std::nullopt;
  auto it = index.content_types.find(*part);
  if (it == index.content_types.end()) return std::nullopt;
  // The view points into the index's own string and must not outlive it.
  return std::string_view(it->second);
}

std::optional<std::uint64_t> relationship_media_key(const RelationshipIndex& index,
                                                    std::uint64_t part) {
  auto it = index.media_keys.find(part);
  if (it == index.media_keys.end()) return std::nullopt;
  return it->second;
}

RelationshipIndex build_relationship_index(const opc::OpcPackage& package,
                                           std::string_view slide_part,
                                           std::string_view layout_part,
                                           std::string_view master_part, MediaKeyCache* keys,
                                           std::string_view theme_part) {
  RelationshipIndex index;
  std::unordered_map<std::string, std::uint64_t> numbers;
  auto add_owner = [&](std::string_view source, RelationshipIndex::IdMap& ids,
                       std::unordered_map<std::string, std::string>* links) {
    if (source.empty()) return;
    const opc::RelationshipSet* set = opc::part_relationships(package, source);
    if (set == nullptr) return;
    auto add_target = [&](std::string id, std::string name) {
      // The candidate number is the next slot of part_names, and the push below runs only when
      // that number was taken, so numbers and slots stay in step. If slide and master both name
      // the first part added, both ids get 0.
      auto [it, fresh] = numbers.emplace(name, index.part_names.size());
      if (fresh) {
        index.part_names.push_back(name);
        if (auto type = opc::content_type_of(*package.content_types, name)) {
          index.content_types.emplace(it->second, std::string(*type));
          if (is_image_type(*type)) {
            // Without a cache this iterator is only a placeholder; the test of keys comes first
            // below, so it is never compared.
            const auto cached = keys ? keys->find(name) : MediaKeyCache::iterator{};
            if (keys && cached != keys->end()) {
              index.media_keys.emplace(it->second, cached->second);
            } else if (auto bytes = opc::part_bytes(package, name)) {
              const std::uint64_t key = fnv1a64(*bytes);
              index.media_keys.emplace(it->second, key);
              if (keys) keys->emplace(name, key);
            }
          }
        }
      }
      // emplace keeps the first entry when an id occurs twice.
      ids.emplace(std::move(id), it->second);
    };
    for (const opc::Relationship& r : set->relationships) {
      // External targets get no part number: hyperlinks of the slide, layout and master are
      // recorded, and other external relationships are passed over.
      if (external(r)) {
        if (links != nullptr && r.rel_type == kHyperlinkType) links->emplace(r.id, r.target);
        continue;
      }
      std::string name = opc::resolve_relationship_target(source, r.target);
      // The shapes of a SmartArt's stored drawing and the pictures of a
      // legacy drawing's controls are drawn as the page's own, and their
      // pictures are named through the drawing's relationships.
      if (pml::is_diagram_drawing_relationship(r.rel_type) || r.rel_type == pml::kVmlDrawingRelationship) {
        if (const opc::RelationshipSet* drawing = opc::part_relationships(package, name)) {
          for (const opc::Relationship& inner : drawing->relationships) {
            if (external(inner)) continue;
            add_target(pml::drawing_part_relationship_id(r.id, inner.id),
                       opc::resolve_relationship_target(name, inner.target));
          }
        }
      }
      add_target(r.id, std::move(name));
    }
  };
  add_owner(slide_part, index.slide, &index.hyperlinks[kOwnerSlide - 1]);
  add_owner(layout_part, index.layout, &index.hyperlinks[kOwnerLayout - 1]);
  add_owner(master_part, index.master, &index.hyperlinks[kOwnerMaster - 1]);
  add_owner(theme_part, index.theme, nullptr);
  return index;
}

}  // namespace quarn::scene
