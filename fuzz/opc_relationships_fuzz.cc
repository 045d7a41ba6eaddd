// Relationships parts from arbitrary bytes: the reader, the writer, the span
// map, in-place replacement and merging must never crash, and what they
// accept must hold their promises (unchanged sets write their bytes back,
// edits read back to the list they were given).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "opc/relationships.hh"
#include "opc/relationships_edit.hh"
#include "opc/relationships_merge.hh"

using namespace quarn::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  (void)read_relationships_span_map(input);
  auto set = parse_relationships_part(input);
  if (!set) return 0;
  auto written = write_relationships(*set);
  if (!written || *written != input) std::abort();

  auto same = replace_relationship_list(*set, set->relationships, {});
  if (same) {
    if (same->relationships != set->relationships) std::abort();
    // Drop the first relationship and add one: the edit must read back.
    std::vector<Relationship> list = same->relationships;
    if (!list.empty()) list.erase(list.begin());
    RelationshipSet probe = *same;
    probe.relationships = list;
    list.push_back({next_relationship_id(probe), "t", "x&y", std::string("External")});
    auto edited = replace_relationship_list(*same, list, {});
    if (edited && edited->relationships != list) std::abort();
    auto merged = merge_relationships(*same, *same);
    if (merged && merged->set.relationships.size() != 2 * same->relationships.size())
      std::abort();
  }

  // A changed set writes the fresh form, which must read back to the list.
  add_external_relationship(*set, "t\n", "a\tb\rc");
  auto fresh = write_relationships(*set);
  if (fresh) {
    auto back = parse_relationships_part(*fresh);
    if (!back || back->relationships != set->relationships) std::abort();
  }
  return 0;
}
