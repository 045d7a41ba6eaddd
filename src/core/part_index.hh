// Part and relationship-set lookups of one package by folded part name,
// built once so that opening and building a deck of n parts looks names up
// in constant time instead of scanning every key. Answers as the package
// layer does: among keys that fold alike the smallest wins. Valid while the
// package's maps are not changed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "opc/package.hh"
#include "opc/part_name.hh"

namespace quarn::core {

class PartIndex {
 public:
  explicit PartIndex(const opc::OpcPackage& package) : package_(package) {
    index(package.parts, parts_);
    index(package.part_relationship_sets, relationships_);
  }

  [[nodiscard]] const opc::OpcPackage& package() const { return package_; }
  // The stored key a part name reaches, or null.
  [[nodiscard]] const std::string* key(std::string_view name) const { return find(parts_, name); }
  [[nodiscard]] opc::SharedBytes bytes(std::string_view name) const {
    const std::string* key = find(parts_, name);
    return key ? package_.parts.find(*key)->second : opc::SharedBytes();
  }
  [[nodiscard]] const opc::RelationshipSet* relationships(std::string_view name) const {
    const std::string* key = find(relationships_, name);
    return key ? &package_.part_relationship_sets.find(*key)->second : nullptr;
  }

 private:
  using Index = std::unordered_map<std::string, const std::string*>;

  template <class Map>
  static void index(const Map& map, Index& out) {
    out.reserve(map.size());
    for (const auto& [key, value] : map) {
      auto [it, inserted] = out.try_emplace(opc::folded_part_name(key), &key);
      if (!inserted && key < *it->second) it->second = &key;
    }
  }
  static const std::string* find(const Index& index, std::string_view name) {
    auto it = index.find(opc::folded_part_name(name));
    return it == index.end() ? nullptr : it->second;
  }

  const opc::OpcPackage& package_;
  Index parts_;
  Index relationships_;
};

}  // namespace quarn::core
