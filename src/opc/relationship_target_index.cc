#include "opc/relationship_target_index.hh"

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>

#include "opc/part_name.hh"
#include "opc/relationships.hh"

namespace quarn::opc {
namespace {

std::atomic<std::uint64_t> relationships_read{0};

// Stands for a last segment that may resolve to any part.
constexpr std::uint64_t kAnySegment = 0;
// Entries per chunk, on average, when the index is laid out; past eight
// times as many the index is laid out again.
constexpr std::size_t kChunkEntries = 32;

std::uint64_t segment_hash(std::string_view last) {
  if (names_any_part(last)) return kAnySegment;
  // A segment hashes as its folded part name does: escaped or not.
  std::string unescaped;
  if (last.find('%') != std::string_view::npos) {
    unescaped = unescape_part_name(last);
    last = unescaped;
  }
  std::uint64_t h = 1469598103934665603ull;
  for (char c : last) {
    const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    h = (h ^ std::uint8_t(lower)) * 1099511628211ull;
  }
  // Mixed so the low bits, which pick the chunk, depend on every byte.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h == kAnySegment ? 1 : h;
}

// The hash a relationship is indexed under; external targets are not indexed.
std::optional<std::uint64_t> indexed_hash(const Relationship& r) {
  if (relationship_is_external(r)) return std::nullopt;
  return segment_hash(target_last_segment(r.target));
}

bool entry_less(std::uint64_t hash, std::string_view source, std::uint64_t h2, std::string_view s2) {
  return hash != h2 ? hash < h2 : source < s2;
}

}  // namespace

std::uint64_t target_index_relationships_read() { return relationships_read.load(std::memory_order_relaxed); }

void RelationshipTargetIndex::add(std::uint64_t hash, const std::string& source) {
  std::shared_ptr<Chunk>& held = chunks_[chunk_of(hash)];
  auto at = std::lower_bound(held->begin(), held->end(), hash, [&](const Entry& e, std::uint64_t h) {
    return entry_less(e.hash, e.source, h, source);
  });
  if (at != held->end() && at->hash == hash && at->source == source) return;
  const std::ptrdiff_t pos = at - held->begin();
  if (held.use_count() > 1) held = std::make_shared<Chunk>(*held);
  held->insert(held->begin() + pos, Entry{hash, source});
  ++entries_;
}

void RelationshipTargetIndex::add_set(const std::string& source, const RelationshipList& list, std::size_t from,
                                      std::size_t to) {
  relationships_read.fetch_add(to - from, std::memory_order_relaxed);
  for (std::size_t i = from; i < to; ++i) {
    if (auto hash = indexed_hash(list[i])) add(*hash, source);
  }
}

void RelationshipTargetIndex::build(const RelationshipSetMap& sets, std::size_t chunks) {
  chunks_.assign(std::bit_ceil(std::max<std::size_t>(chunks, 1)), nullptr);
  for (auto& chunk : chunks_) chunk = std::make_shared<Chunk>();
  // Appended as read and put in order once per chunk: inserting each entry
  // in its place would move the chunk's tail every time.
  std::uint64_t read = 0;
  for (const auto& [source, set] : sets) {
    const RelationshipList& list = set->relationships;
    read += list.size();
    for (const Relationship& r : list) {
      if (auto hash = indexed_hash(r)) chunks_[chunk_of(*hash)]->push_back(Entry{*hash, source});
    }
  }
  relationships_read.fetch_add(read, std::memory_order_relaxed);
  entries_ = 0;
  for (auto& chunk : chunks_) {
    std::ranges::sort(*chunk, [](const Entry& a, const Entry& b) {
      return entry_less(a.hash, a.source, b.hash, b.source);
    });
    const auto repeated = std::ranges::unique(
        *chunk, [](const Entry& a, const Entry& b) { return a.hash == b.hash && a.source == b.source; });
    chunk->erase(repeated.begin(), repeated.end());
    entries_ += chunk->size();
  }
  described_ = sets;
}

std::shared_ptr<const RelationshipTargetIndex> current_target_index(OpcPackage& package) {
  package.target_index = RelationshipTargetIndex::of(package.part_relationship_sets, package.target_index.get());
  return package.target_index;
}

std::shared_ptr<const RelationshipTargetIndex> RelationshipTargetIndex::of(const RelationshipSetMap& sets,
                                                                         const RelationshipTargetIndex* before) {
  auto index = std::make_shared<RelationshipTargetIndex>();
  if (before == nullptr) {
    // About one entry per set to begin with: most sets point at a few parts.
    index->build(sets, (2 * sets.size()) / kChunkEntries);
    return index;
  }
  *index = *before;
  sets.visit_unshared(before->described_, [&](const std::string& key, const SharedRelationshipSet* here,
                                              const SharedRelationshipSet* there) {
    // A set gone leaves entries that callers pass over.
    if (here == nullptr) return;
    if (there != nullptr && here->shares(*there)) return;
    const RelationshipList& now = (*here)->relationships;
    std::size_t from = 0;
    std::size_t to = now.size();
    // The entries both lists hold at their ends are indexed already.
    if (there != nullptr) {
      const auto ends = RelationshipList::shared_ends((*there)->relationships, now);
      from = ends.front;
      to = now.size() - std::min(ends.back, now.size() - from);
    }
    index->add_set(key, now, from, to);
  });
  index->described_ = sets;
  // Kept entries only grow in number: laid out again, from the sets as
  // they are, once the chunks run long.
  if (index->entries_ > 8 * kChunkEntries * index->chunks_.size()) {
    index->build(sets, index->entries_ / kChunkEntries);
  }
  return index;
}

void RelationshipTargetIndex::candidates(std::string_view last, std::vector<std::string_view>& out) const {
  auto take = [&](std::uint64_t hash) {
    const Chunk& chunk = *chunks_[chunk_of(hash)];
    auto first = std::lower_bound(chunk.begin(), chunk.end(), hash,
                                  [](const Entry& e, std::uint64_t h) { return e.hash < h; });
    for (; first != chunk.end() && first->hash == hash; ++first) out.push_back(first->source);
  };
  const std::uint64_t hash = segment_hash(last);
  take(hash);
  if (hash != kAnySegment) take(kAnySegment);
}

}  // namespace quarn::opc
