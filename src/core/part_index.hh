// Part and relationship-set lookups of one package by folded part name,
// built once so that opening and building a deck of n parts looks names up
// in constant time instead of scanning every key. Answers as the package
// layer does: among keys that fold alike the smallest wins. Valid while the
// package's maps are not changed.
//
// The folded names are held apart from the package and own their strings,
// so a package with exactly the same keys (a commit's read-back that added
// and removed no part) can share them instead of folding every name again.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Folded name -> the stored key it reaches, for parts and for sets.
struct PartNames {
  FoldedNameMap parts;
  FoldedNameMap relationships;
};

class PartIndex {
 public:
  explicit PartIndex(const opc::OpcPackage& package)
      : package_(package), names_(std::make_shared<PartNames>(fold_names(package))) {}
  // `names` must have been built from a package with exactly the keys of
  // `package`.
  PartIndex(const opc::OpcPackage& package, std::shared_ptr<const PartNames> names)
      : package_(package), names_(std::move(names)) {}

  [[nodiscard]] const opc::OpcPackage& package() const { return package_; }
  [[nodiscard]] const std::shared_ptr<const PartNames>& names() const { return names_; }

  // The stored key a part name reaches, or null.
  [[nodiscard]] const std::string* key(std::string_view name) const {
    return find(names_->parts, name);
  }
  [[nodiscard]] opc::SharedBytes bytes(std::string_view name) const {
    const std::string* key = find(names_->parts, name);
    if (key == nullptr) return opc::SharedBytes();
    auto it = package_.parts.find(*key);
    return it == package_.parts.end() ? opc::SharedBytes() : it->second;
  }
  [[nodiscard]] const opc::RelationshipSet* relationships(std::string_view name) const {
    const std::string* key = find(names_->relationships, name);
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
      if (c >= 'A' && c <= 'Z') return false;
      if (c == '/' && previous == '/') return false;
      if (c == '.' && previous == '/') return false;  // "." and ".." segments, and more
      previous = c;
    }
    return previous != '/' || name.size() == 1;
  }

  static PartNames fold_names(const opc::OpcPackage& package) {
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
  static const std::string* find(const Index& index, std::string_view name) {
    auto it = is_folded(name) ? index.find(name) : index.find(opc::folded_part_name(name));
    return it == index.end() ? nullptr : &it->second;
  }

  const opc::OpcPackage& package_;
  std::shared_ptr<const PartNames> names_;
};

}  // namespace quarn::core
