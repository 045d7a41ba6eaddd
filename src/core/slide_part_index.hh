// The committed slide list's part name index: which entry holds the slide,
// notes or comments part that a name folds to. Every commit that inserts,
// removes or moves a slide carries it to the new list, so carrying it must
// cost what the edit changed: the index is an open-addressed table of (hash
// of the folded name, place) pairs held in chunks that copies share, so a
// carry copies the chunk pointers and then only the chunks holding the
// entries it writes, and it writes only the entries whose place changed.
// The names themselves stay in the slide entries; a lookup checks a
// candidate's name there, so two names hashing alike never answer for each
// other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/presentation.hh"

namespace quarn::core {

// Which of an entry's part names a place in the index stands for.
enum class SlidePartKind : uint8_t { kSlide, kNotes, kComments };

// The entry's part name of that kind; null when it has no such part.
[[nodiscard]] const std::string* slide_part_name(const SlideEntry& slide, SlidePartKind kind);

// A 64-bit hash of the name as opc::ascii_lowercase folds it, computed
// without folding a copy.
[[nodiscard]] uint64_t folded_name_hash(std::string_view name);

class SlidePartIndex {
 public:
  // Room for `names` names before the table grows.
  explicit SlidePartIndex(size_t names);

  // Null when two of the entries' names fold alike (the index could not
  // name both).
  [[nodiscard]] static std::shared_ptr<SlidePartIndex> build(const SlideEntries& slides);

  // The place of the entry in `slides` (the list the index describes)
  // holding a part whose name folds as `part_name` does.
  [[nodiscard]] std::optional<size_t> find(std::string_view part_name, const SlideEntries& slides) const;

  // Adds the name of the part of that kind at `place` of `slides`; false,
  // adding nothing, when a name already indexed folds alike.
  [[nodiscard]] bool insert(const SlideEntries& slides, size_t place, SlidePartKind kind);
  // Takes out the name of that kind at `place`, whose hash is `hash`.
  void erase(uint64_t hash, size_t place, SlidePartKind kind);
  // Gives the name of that kind at `from`, whose hash is `hash`, the place
  // `to`; no other name may stand at `to` in that kind.
  void replace_place(uint64_t hash, size_t from, size_t to, SlidePartKind kind);

  [[nodiscard]] size_t size() const { return count_; }
  // Whether every name put in was in normal form (names taken out since
  // may have been the ones that were not).
  [[nodiscard]] bool names_in_normal_form() const { return normal_; }

 private:
  // Place and kind in one word: place * 4 + kind.
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  struct Slot {
    uint64_t hash = 0;
    uint64_t tag = kEmpty;
  };
  static constexpr size_t kChunkSlots = 64;
  using Chunk = std::array<Slot, kChunkSlots>;
  static uint64_t tag_of(size_t place, SlidePartKind kind) { return (uint64_t(place) << 2) | uint64_t(kind); }
  static size_t place_of(uint64_t tag) { return size_t(tag >> 2); }
  static SlidePartKind kind_of(uint64_t tag) { return SlidePartKind(tag & 3); }

  // `find` given the hash of `part_name`, which `insert` needs as well.
  [[nodiscard]] std::optional<size_t> find_hashed(uint64_t hash, std::string_view part_name,
                                                  const SlideEntries& slides) const;
  void grow();
  void put(const Slot& slot);
  [[nodiscard]] const Slot& slot(size_t at) const { return (*chunks_[at / kChunkSlots])[at % kChunkSlots]; }
  // The slot made this table's own to write: its chunk is copied first when
  // another table shares it.
  Slot& own_slot(size_t at);
  // The slot holding the name of that kind at `place`; the table's size
  // when there is none.
  [[nodiscard]] size_t slot_of(uint64_t hash, size_t place, SlidePartKind kind) const;

  size_t capacity_ = 0;  // a power of two, at most half full
  // capacity_ slots in chunks (the one chunk of a small table only partly
  // used), shared with the tables copied from this one until written.
  std::vector<std::shared_ptr<Chunk>> chunks_;
  size_t count_ = 0;
  bool normal_ = true;
};

// The index of `slides`; `last` (null for none) is the index of the list
// committed before, carried over where the lists differ in a few
// neighbouring entries or in one entry moved. Null when two names fold
// alike.
[[nodiscard]] std::shared_ptr<const SlidePartIndex> index_slide_parts(const SlideList& slides,
                                                                      const CommitState* last);

// Names put into, taken out of or given a new place in an index, since the
// process started; tests read it to see that carrying the index to a new
// list writes only the entries whose place the edit changed.
[[nodiscard]] uint64_t slide_part_index_entries_written();
// Chunks of a table copied because the table written shared them.
[[nodiscard]] uint64_t slide_part_index_chunks_copied();

}  // namespace quarn::core
