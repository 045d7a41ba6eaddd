// What the scene needs of a page's relationships: which part a slide's,
// layout's or master's relationship id names, that part's content type and
// media key, and the external hyperlink targets of the three owners. Built
// once per page; the scene never copies media bytes, only their keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "opc/package.hh"

namespace quarn::scene {

// Owner codes: 0 none (a background has no relationships of its own), then
// the part whose relationships a shape's ids belong to. A fill a style
// reference takes from the theme has its ids in the theme's relationships.
inline constexpr std::uint8_t kOwnerNone = 0;
inline constexpr std::uint8_t kOwnerMaster = 1;
inline constexpr std::uint8_t kOwnerLayout = 2;
inline constexpr std::uint8_t kOwnerSlide = 3;
inline constexpr std::uint8_t kOwnerTheme = 4;

struct RelationshipIndex {
  using IdMap = std::unordered_map<std::string, std::uint64_t>;
  IdMap slide, layout, master, theme;
  std::unordered_map<std::uint64_t, std::string> content_types;
  // The media key of each image part: the 64-bit FNV-1a hash of its bytes,
  // under which the renderer's media map holds them.
  std::unordered_map<std::uint64_t, std::uint64_t> media_keys;
  // Part number to part name.
  std::vector<std::string> part_names;
  // External hyperlink targets by slide, layout and master (index owner - 1):
  // id to target. A theme's fills link nowhere.
  std::array<std::unordered_map<std::string, std::string>, 3> hyperlinks;
};

[[nodiscard]] std::optional<std::uint64_t> relationship_part_index(const RelationshipIndex& index,
                                                                   std::uint8_t owner,
                                                                   std::string_view id);
[[nodiscard]] std::optional<std::string_view> relationship_content_type(
    const RelationshipIndex& index, std::uint8_t owner, std::string_view id);
// The content type of the media an owner's relationship names.
[[nodiscard]] inline std::optional<std::string_view> relationship_media_type(
    const RelationshipIndex& index, std::uint8_t owner, std::string_view id) {
  return relationship_content_type(index, owner, id);
}
[[nodiscard]] std::optional<std::uint64_t> relationship_media_key(const RelationshipIndex& index,
                                                                  std::uint64_t part);

[[nodiscard]] std::uint64_t fnv1a64(std::string_view bytes);

// Media keys by part name, kept across the pages of one deck so that an
// image every slide shows through its master is hashed once.
using MediaKeyCache = std::unordered_map<std::string, std::uint64_t>;

// The index of one page from the package: the slide's (or other page's),
// its layout's, its master's and its theme's relationships. A part name may
// be empty when the page has no such owner.
[[nodiscard]] RelationshipIndex build_relationship_index(const opc::OpcPackage& package,
                                                         std::string_view slide_part,
                                                         std::string_view layout_part,
                                                         std::string_view master_part,
                                                         MediaKeyCache* keys = nullptr,
                                                         std::string_view theme_part = {});

}  // namespace quarn::scene
