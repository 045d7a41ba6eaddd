#include "core/slide_part_index.hh"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "opc/ascii_case.hh"
#include "opc/part_name.hh"

namespace quarn::core {
namespace {

std::atomic<uint64_t> index_entries_written{0};
std::atomic<uint64_t> index_chunks_copied{0};

void count_index_entries(size_t entries) { index_entries_written.fetch_add(entries, std::memory_order_relaxed); }

// Eight bytes folded at once: a byte below 0x80 from A to Z gains 0x20,
// every other byte stays (as opc::ascii_lower does it byte by byte).
uint64_t fold_word(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const uint64_t low = x & kLow7;
  const uint64_t from_a = low + 0x3f3f3f3f3f3f3f3fULL;  // high bit: low >= 'A'
  const uint64_t past_z = low + 0x2525252525252525ULL;  // high bit: low > 'Z'
  const uint64_t upper = from_a & ~past_z & ~x & kHigh;
  return x | (upper >> 2);
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Calls `visit` with each part name of a slide entry and its kind.
template <class Visit>
void visit_part_names(const SlideEntry& slide, Visit visit) {
  visit(slide.part_name, SlidePartKind::kSlide);
  if (slide.notes) visit(slide.notes->part_name, SlidePartKind::kNotes);
  if (slide.comments) visit(slide.comments->part_name, SlidePartKind::kComments);
}

size_t name_count(const SlideEntries& slides) {
  size_t count = 0;
  for (const SlideEntry& slide : slides) count += 1 + size_t(bool(slide.notes)) + size_t(bool(slide.comments));
  return count;
}

// The last commit's index carried to a list that names the same parts at
// every place (as it stands), or that differs from the committed one in a
// few neighbouring entries (inserted, removed or replaced) or in one entry
// moved: the table copied, places shifted and the changed entries' names
// taken out and put in. `done` is false when the
// lists differ otherwise; the index is null, as a fresh one would be, when
// two names fold alike.
std::shared_ptr<const SlidePartIndex> shifted_slide_parts(const SlideList& slides, const CommitState& last,
                                                          bool& done) {
  constexpr size_t kFew = 4;
  done = false;
  const SlideEntries& old = *last.slides;
  const size_t n0 = old.size();
  const size_t n1 = slides.size();
  // Lists share the entries they did not change, and a shared entry names
  // the same parts.
  auto same_names = [](const SlideEntry& a, const SlideEntry& b) { return &a == &b || same_part_names(a, b); };
  // Entries both lists share are passed a block at a time.
  size_t start = std::min({n0, n1, slides->shared_front(old)});
  while (start < n0 && start < n1 && same_names(old[start], slides[start])) ++start;
  if (start == n0 && start == n1) {
    done = true;
    return last.slide_parts;
  }
  size_t end = slides->shared_back(old, std::min(n0, n1) - start);
  while (end < n0 - start && end < n1 - start && same_names(old[n0 - 1 - end], slides[n1 - 1 - end])) {
    ++end;
  }
  const size_t old_mid = n0 - start - end;
  const size_t new_mid = n1 - start - end;
  if (old_mid <= kFew && new_mid <= kFew) {
    auto index = std::make_shared<SlidePartIndex>(*last.slide_parts);
    for (size_t i = start; i < start + old_mid; ++i) {
      visit_part_names(old[i], [&](const std::string& name, SlidePartKind kind) {
        index->erase(folded_name_hash(name), i, kind);
      });
    }
    // The entries after the change shift by the difference, each to a
    // place its neighbour has already left (the last first when they move
    // up).
    if (old_mid != new_mid) {
      const size_t kept_from = start + old_mid;
      auto shift = [&](size_t from) {
        visit_part_names(old[from], [&](const std::string& name, SlidePartKind kind) {
          index->replace_place(folded_name_hash(name), from, from - old_mid + new_mid, kind);
        });
      };
      if (new_mid > old_mid) {
        for (size_t from = n0; from-- > kept_from;) shift(from);
      } else {
        for (size_t from = kept_from; from < n0; ++from) shift(from);
      }
    }
    done = true;
    for (size_t i = start; i < start + new_mid; ++i) {
      bool unique = true;
      visit_part_names(slides[i], [&](const std::string&, SlidePartKind kind) {
        unique = unique && index->insert(*slides, i, kind);
      });
      if (!unique) return nullptr;
    }
    return index;
  }
  if (old_mid != new_mid || old_mid < 2) return nullptr;
  const size_t m = old_mid;
  // One entry moved from the front of the changed run to its back, or from
  // the back to the front.
  bool to_back = same_part_names(slides[start + m - 1], old[start]);
  for (size_t i = 0; to_back && i + 1 < m; ++i) {
    to_back = same_part_names(slides[start + i], old[start + i + 1]);
  }
  bool to_front = !to_back && same_part_names(slides[start], old[start + m - 1]);
  for (size_t i = 0; to_front && i + 1 < m; ++i) {
    to_front = same_part_names(slides[start + i + 1], old[start + i]);
  }
  if (!to_back && !to_front) return nullptr;
  auto index = std::make_shared<SlidePartIndex>(*last.slide_parts);
  // The moved entry waits at a place no entry holds while the run between
  // shifts by one towards where it was, each to the place its neighbour has
  // just left.
  const size_t moved_from = to_back ? start : start + m - 1;
  const size_t moved_to = to_back ? start + m - 1 : start;
  const size_t aside = std::max(n0, n1);
  auto repoint = [&](size_t from, size_t via, size_t to) {
    visit_part_names(old[from], [&](const std::string& name, SlidePartKind kind) {
      index->replace_place(folded_name_hash(name), via, to, kind);
    });
  };
  repoint(moved_from, moved_from, aside);
  if (to_back) {
    for (size_t from = start + 1; from < start + m; ++from) repoint(from, from, from - 1);
  } else {
    for (size_t from = start + m - 1; from-- > start;) repoint(from, from, from + 1);
  }
  repoint(moved_from, aside, moved_to);
  done = true;
  return index;
}

}  // namespace

const std::string* slide_part_name(const SlideEntry& slide, SlidePartKind kind) {
  switch (kind) {
    case SlidePartKind::kSlide:
      return &slide.part_name;
    case SlidePartKind::kNotes:
      return slide.notes ? &slide.notes->part_name : nullptr;
    case SlidePartKind::kComments:
      return slide.comments ? &slide.comments->part_name : nullptr;
  }
  return nullptr;
}

uint64_t folded_name_hash(std::string_view name) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
  const char* p = name.data();
  size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word = 0;
    std::memcpy(&word, p, 8);
    h = std::rotl((h ^ fold_word(word)) * 0x9fb21c651e98df25ULL, 29);
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = std::rotl((h ^ fold_word(word)) * 0x9fb21c651e98df25ULL, 29);
  }
  return mix(h);
}

SlidePartIndex::SlidePartIndex(size_t names) {
  capacity_ = 16;
  while (capacity_ < names * 2) capacity_ *= 2;
  chunks_.resize((capacity_ + kChunkSlots - 1) / kChunkSlots);
  for (auto& chunk : chunks_) chunk = std::make_shared<Chunk>();
}

std::shared_ptr<SlidePartIndex> SlidePartIndex::build(const SlideEntries& slides) {
  auto index = std::make_shared<SlidePartIndex>(name_count(slides));
  for (size_t i = 0; i < slides.size(); ++i) {
    bool unique = true;
    visit_part_names(slides[i], [&](const std::string&, SlidePartKind kind) {
      unique = unique && index->insert(slides, i, kind);
    });
    if (!unique) return nullptr;
  }
  return index;
}

std::optional<size_t> SlidePartIndex::find(std::string_view part_name, const SlideEntries& slides) const {
  return find_hashed(folded_name_hash(part_name), part_name, slides);
}

std::optional<size_t> SlidePartIndex::find_hashed(uint64_t hash, std::string_view part_name,
                                                  const SlideEntries& slides) const {
  const size_t mask = capacity_ - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& found = slot(at);
    if (found.tag == kEmpty) return std::nullopt;
    if (found.hash != hash) continue;
    const size_t place = place_of(found.tag);
    if (place >= slides.size()) continue;
    const std::string* name = slide_part_name(slides[place], kind_of(found.tag));
    if (name != nullptr && opc::ascii_iequal(*name, part_name)) return place;
  }
}

bool SlidePartIndex::insert(const SlideEntries& slides, size_t place, SlidePartKind kind) {
  const std::string* name = slide_part_name(slides[place], kind);
  if (name == nullptr) return true;
  const uint64_t hash = folded_name_hash(*name);
  if (find_hashed(hash, *name, slides)) return false;
  if ((count_ + 1) * 2 > capacity_) grow();
  put(Slot{hash, tag_of(place, kind)});
  ++count_;
  normal_ = normal_ && opc::is_normal_form(*name);
  count_index_entries(1);
  return true;
}

SlidePartIndex::Slot& SlidePartIndex::own_slot(size_t at) {
  std::shared_ptr<Chunk>& chunk = chunks_[at / kChunkSlots];
  if (chunk.use_count() != 1) {
    chunk = std::make_shared<Chunk>(*chunk);
    index_chunks_copied.fetch_add(1, std::memory_order_relaxed);
  }
  return (*chunk)[at % kChunkSlots];
}

size_t SlidePartIndex::slot_of(uint64_t hash, size_t place, SlidePartKind kind) const {
  const size_t mask = capacity_ - 1;
  const uint64_t tag = tag_of(place, kind);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& found = slot(at);
    if (found.tag == tag && found.hash == hash) return at;
    if (found.tag == kEmpty) return capacity_;
  }
}

void SlidePartIndex::erase(uint64_t hash, size_t place, SlidePartKind kind) {
  const size_t mask = capacity_ - 1;
  const size_t at = slot_of(hash, place, kind);
  if (at == capacity_) return;
  count_index_entries(1);
  // Pull later slots of the run back over the hole, each as far as its
  // home allows, so no run is cut short.
  size_t hole = at;
  for (size_t next = (hole + 1) & mask; slot(next).tag != kEmpty; next = (next + 1) & mask) {
    const size_t home = slot(next).hash & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      own_slot(hole) = slot(next);
      hole = next;
    }
  }
  own_slot(hole) = Slot{};
  --count_;
}

void SlidePartIndex::replace_place(uint64_t hash, size_t from, size_t to, SlidePartKind kind) {
  const size_t at = slot_of(hash, from, kind);
  if (at == capacity_) return;
  own_slot(at).tag = tag_of(to, kind);
  count_index_entries(1);
}

void SlidePartIndex::grow() {
  std::vector<std::shared_ptr<Chunk>> old;
  old.swap(chunks_);
  const size_t old_capacity = capacity_;
  capacity_ *= 2;
  chunks_.resize((capacity_ + kChunkSlots - 1) / kChunkSlots);
  for (auto& chunk : chunks_) chunk = std::make_shared<Chunk>();
  for (size_t at = 0; at < old_capacity; ++at) {
    const Slot& moved = (*old[at / kChunkSlots])[at % kChunkSlots];
    if (moved.tag != kEmpty) put(moved);
  }
}

void SlidePartIndex::put(const Slot& slot) {
  const size_t mask = capacity_ - 1;
  size_t at = slot.hash & mask;
  while (this->slot(at).tag != kEmpty) at = (at + 1) & mask;
  own_slot(at) = slot;
}

std::shared_ptr<const SlidePartIndex> index_slide_parts(const SlideList& slides, const CommitState* last) {
  if (last != nullptr && last->slide_parts && last->slides) {
    bool done = false;
    auto shifted = shifted_slide_parts(slides, *last, done);
    if (done) return shifted;
  }
  return SlidePartIndex::build(*slides);
}

uint64_t slide_part_index_entries_written() { return index_entries_written.load(std::memory_order_relaxed); }

uint64_t slide_part_index_chunks_copied() { return index_chunks_copied.load(std::memory_order_relaxed); }

}  // namespace quarn::core
