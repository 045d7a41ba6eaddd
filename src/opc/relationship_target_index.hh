// Which part relationship sets of a package may point at a part with a given
// last name segment. A slide removal asks it for the sets that may jump to
// the removed slide or reach the media it leaves, instead of reading every
// relationship of the package. The index describes one state of the sets
// map and is carried to a later state over the sets the two maps do not
// share, so keeping it costs what the edits in between changed.
//
// It answers with a superset: a set that has since lost its relationship
// to a segment, or is gone, may still be named; callers look at each set
// named. An entry is added for each internal relationship, under the last
// segment of its target ignoring ASCII case; a target whose last segment
// is empty, "." or ".." may resolve to any part and is named for every
// segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "opc/package.hh"

namespace quarn::opc {

class RelationshipTargetIndex {
 public:
  // The index of `sets`, carried from `before` (null: built from every set).
  [[nodiscard]] static std::shared_ptr<const RelationshipTargetIndex> of(const RelationshipSetMap& sets,
                                                                       const RelationshipTargetIndex* before);

  // Appends the stored keys of the sets that may hold an internal
  // relationship whose target's last segment is `last` ignoring ASCII
  // case; a key may come more than once.
  void candidates(std::string_view last, std::vector<std::string_view>& out) const;

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::string source;
  };
  using Chunk = std::vector<Entry>;  // by hash, then source

  void build(const RelationshipSetMap& sets, std::size_t chunks);
  void add_set(const std::string& source, const RelationshipList& list, std::size_t from, std::size_t to);
  void add(std::uint64_t hash, const std::string& source);
  [[nodiscard]] std::size_t chunk_of(std::uint64_t hash) const { return std::size_t(hash) & (chunks_.size() - 1); }

  // Held by copies until one adds to it; a chunk another index holds is
  // copied before it is written.
  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t entries_ = 0;
  // The state described: a copy shares the map's chunks.
  RelationshipSetMap described_;
};

// The index of the package's sets as they stand, carried from the one the
// package holds and left there for the next caller.
[[nodiscard]] std::shared_ptr<const RelationshipTargetIndex> current_target_index(OpcPackage& package);

// Relationships the index has read since the process started; tests read
// it to see that carrying the index reads only the sets changed.
[[nodiscard]] std::uint64_t target_index_relationships_read();

}  // namespace quarn::opc
