// Part and relationship-set lookups of one package by folded part name,
// built once so that opening and building a deck of n parts looks names up
// in constant time instead of scanning every key. Answers as the package
// layer does: among keys that fold alike the smallest wins. Valid while the
// package's maps are not changed.
//
// The folded names are held apart from the package and own their strings,
// so a package with exactly the same keys (a commit's read-back that added
// and removed no part) can share them instead of folding every name again.
// A package that added or removed a few keys layers the changed names over
// the names it descends from: lookups try the layer first, then fall
// through. Layers are merged into one over a shared base, and the names are
// folded afresh once that layer grows large.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "opc/package.hh"
#include "opc/part_name.hh"

namespace quarn::core {

// Hashes names as views, so a name already folded is looked up as it
// stands, without a folded copy.
struct FoldedNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
using FoldedNameMap = std::unordered_map<std::string, std::string, FoldedNameHash, std::equal_to<>>;

// The part and relationship-set names that indexes built from a whole
// package folded, over the process: what tests read to see that an edit
// folds no name per part of the deck.
inline std::atomic<std::uint64_t> part_names_folded{0};
[[nodiscard]] inline std::uint64_t part_names_folded_by_indexes() {
  return part_names_folded.load(std::memory_order_relaxed);
}

// Folded name -> the stored key it reaches, for parts and for sets. In a
// layer over `base`, an empty key says that no key folds so any more.
struct PartNames {
  FoldedNameMap parts;
  FoldedNameMap relationships;
  std::shared_ptr<const PartNames> base;
};

class PartIndex {
 public:
  explicit PartIndex(const opc::OpcPackage& package)
      : package_(package), names_(std::make_shared<PartNames>(fold_names(package))) {}
  // `names` must have been built from a package with exactly the keys of
  // `package`.
  PartIndex(const opc::OpcPackage& package, std::shared_ptr<const PartNames> names)
      : package_(package), names_(std::move(names)) {}

  // The names of `package`, which differs from the package `names` were
  // built for only in the keys `parts` and `sets` list (sorted or not, each
  // changed, added or removed); null when the layer cannot tell a name's
  // key (two keys folding alike, or a hash collision) or has grown large.
  [[nodiscard]] static std::shared_ptr<const PartNames> layered(
      const std::shared_ptr<const PartNames>& names, const opc::OpcPackage& package,
      const std::vector<std::string>& parts, const std::vector<std::string>& sets) {
    if (!names) return nullptr;
    auto out = std::make_shared<PartNames>();
    if (names->base) {
      out->parts = names->parts;
      out->relationships = names->relationships;
      out->base = names->base;
    } else {
      out->base = names;
    }
    if (!layer(out->parts, out->base->parts, package.parts, parts) ||
        !layer(out->relationships, out->base->relationships, package.part_relationship_sets, sets)) {
      return nullptr;
    }
    const size_t base_size = out->base->parts.size() + out->base->relationships.size();
    if (out->parts.size() + out->relationships.size() > 64 + base_size / 8) return nullptr;
    return out;
  }

  [[nodiscard]] const opc::OpcPackage& package() const { return package_; }
  [[nodiscard]] const std::shared_ptr<const PartNames>& names() const { return names_; }

  // The stored key a part name reaches, or null.
  [[nodiscard]] const std::string* key(std::string_view name) const {
    return find(*names_, &PartNames::parts, name);
  }
  [[nodiscard]] opc::SharedBytes bytes(std::string_view name) const {
    const std::string* key = find(*names_, &PartNames::parts, name);
    if (key == nullptr) return opc::SharedBytes();
    auto it = package_.parts.find(*key);
    return it == package_.parts.end() ? opc::SharedBytes() : it->second;
  }
  [[nodiscard]] const opc::RelationshipSet* relationships(std::string_view name) const {
    const std::string* key = find(*names_, &PartNames::relationships, name);
    if (key == nullptr) return nullptr;
    auto it = package_.part_relationship_sets.find(*key);
    return it == package_.part_relationship_sets.end() ? nullptr : &*it->second;
  }

 private:
  using Index = FoldedNameMap;

  // Normal form ("/" then non-empty segments, none "." or "..") with no
  // upper-case letter: its own folded form, as most names asked for are.
  static bool is_folded(std::string_view name) {
    if (name.empty() || name.front() != '/') return false;
    char previous = '/';
    for (size_t i = 1; i < name.size(); ++i) {
      char c = name[i];
      if ((c >= 'A' && c <= 'Z') || c == '%') return false;
      if (c == '/' && previous == '/') return false;
      if (c == '.' && previous == '/') return false;  // "." and ".." segments, and more
      previous = c;
    }
    return previous != '/' || name.size() == 1;
  }

  static PartNames fold_names(const opc::OpcPackage& package) {
    part_names_folded.fetch_add(package.parts.size() + package.part_relationship_sets.size(),
                                std::memory_order_relaxed);
    PartNames names;
    index(package.parts, names.parts);
    index(package.part_relationship_sets, names.relationships);
    return names;
  }
  template <class Map>
  static void index(const Map& map, Index& out) {
    out.reserve(map.size());
    for (const auto& [key, value] : map) {
      auto [it, inserted] = out.try_emplace(opc::folded_part_name(key), key);
      if (!inserted && key < it->second) it->second = key;
    }
  }
  static const std::string* find(const PartNames& names, Index PartNames::* which,
                                 std::string_view name) {
    std::string folded;
    if (!is_folded(name)) {
      folded = opc::folded_part_name(name);
      name = folded;
    }
    const Index& index = names.*which;
    auto it = index.find(name);
    if (it != index.end()) return it->second.empty() ? nullptr : &it->second;
    if (!names.base) return nullptr;
    const Index& below = (*names.base).*which;
    it = below.find(name);
    return it == below.end() ? nullptr : &it->second;
  }

  // Records in `over` the key each changed key's folded name now reaches,
  // when the package's fold counts make it certain.
  template <class Map>
  static bool layer(Index& over, const Index& base, const Map& map,
                    const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      std::string folded = opc::folded_part_name(key);
      const size_t count = map.fold_count(folded);
      const bool present = map.contains(key);
      if (count > 1 || (count == 1 && !present)) return false;
      std::string reached = present ? key : std::string();
      auto it = over.find(folded);
      if (it != over.end()) {
        it->second = std::move(reached);
        continue;
      }
      auto below = base.find(folded);
      const std::string none;
      if ((below == base.end() ? none : below->second) == reached) continue;
      over.emplace(std::move(folded), std::move(reached));
    }
    return true;
  }

  const opc::OpcPackage& package_;
  std::shared_ptr<const PartNames> names_;
};

}  // namespace quarn::core
