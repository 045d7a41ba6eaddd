// Id numbers, Id allocation and the list operations on a relationship set.
// The part reader and writer are in relationships_xml.cc.
#include "opc/relationships.hh"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "opc/ascii_case.hh"

namespace quarn::opc {

namespace {

constexpr std::string_view kIdPrefix = "rId";
constexpr std::uint32_t kMaxIdNumber = std::numeric_limits<std::uint32_t>::max();

std::string numbered_id(std::string_view prefix, std::uint64_t n) {
  std::string id(prefix);
  id += std::to_string(n);
  return id;
}

}  // namespace

std::optional<std::uint32_t> relationship_id_number(std::string_view id) {
  if (!id.starts_with(kIdPrefix)) return std::nullopt;
  std::string_view digits = id.substr(kIdPrefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
    // Leading zeros never push the value up, so stopping here is exact.
    if (value > kMaxIdNumber) return std::nullopt;
  }
  return std::uint32_t(value);
}

std::uint32_t successor_id_number(std::uint32_t n) {
  return n == kMaxIdNumber ? 1 : n + 1;
}


namespace {

// The allocation walk over any test of "Id in use".
template <class InUse>
std::string allocate_id(RelationshipSet& set, InUse&& in_use) {
  std::uint32_t n = set.next_id;
  if (set.relationships.empty()) {
    set.next_id = successor_id_number(n);
    return numbered_id(kIdPrefix, n);
  }
  // The candidates are pairwise distinct (the successor walk visits every
  // value but 0 once), so with fewer relationships than candidates one of
  // them is free.
  std::uint64_t tries = std::min<std::uint64_t>(set.relationships.size(),
                                                kMaxIdNumber - 1) + 1;
  for (std::uint64_t i = 0; i < tries; ++i) {
    std::string candidate = numbered_id(kIdPrefix, n);
    std::uint32_t m = successor_id_number(n);
    if (!in_use(candidate)) {
      set.next_id = m;
      return candidate;
    }
    n = m;
  }
  // Only a set of more than 4294967294 relationships gets here.
  for (std::uint64_t k = 1;; ++k) {
    std::string candidate = numbered_id("rIdGenerated", k);
    if (!in_use(candidate)) return candidate;
  }
}

bool listed(const RelationshipList& list, std::string_view id) {
  return std::ranges::any_of(list, [&](const Relationship& r) { return r.id == id; });
}

}  // namespace

std::string next_relationship_id(RelationshipSet& set) {
  // The counter's candidate is almost always free: test it with a scan and
  // index the Ids only when the walk has to go on, so a crowded counter
  // costs one pass per candidate instead of one per candidate and Id.
  const std::string first = numbered_id(kIdPrefix, set.next_id);
  if (set.relationships.empty() || !listed(set.relationships, first))
    return allocate_id(set, [](const std::string&) { return false; });
  std::unordered_set<std::string> in_use;
  in_use.reserve(set.relationships.size());
  for (const Relationship& r : set.relationships) in_use.insert(r.id);
  return next_relationship_id(set, in_use);
}

std::string next_relationship_id(RelationshipSet& set,
                                  const std::unordered_set<std::string>& in_use) {
  return allocate_id(set, [&](const std::string& id) { return in_use.contains(id); });
}

std::string add_relationship(RelationshipSet& set, std::string_view rel_type,
                             std::string_view target) {
  std::string id = next_relationship_id(set);
  set.relationships.push_back(
      {id, std::string(rel_type), std::string(target), std::nullopt});
  return id;
}

std::string add_external_relationship(RelationshipSet& set,
                                      std::string_view rel_type,
                                      std::string_view target) {
  std::string id = next_relationship_id(set);
  set.relationships.push_back({id, std::string(rel_type), std::string(target),
                               std::string(kTargetModeExternal)});
  return id;
}

void replace_relationship_by_id(RelationshipSet& set, std::string_view id,
                                std::string_view rel_type,
                                std::string_view target) {
  set.relationships.erase_if([&](const Relationship& r) { return r.id == id; });
  set.relationships.push_back({std::string(id), std::string(rel_type),
                               std::string(target), std::nullopt});
  if (auto n = relationship_id_number(id); n && *n >= set.next_id)
    set.next_id = successor_id_number(*n);
}

bool relationship_is_external(const Relationship& rel) {
  return rel.target_mode && ascii_iequal(*rel.target_mode, kTargetModeExternal);
}

}  // namespace quarn::opc
