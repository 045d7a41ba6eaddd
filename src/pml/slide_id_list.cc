/*
 * Stores the entries in chunks of at most 64, with a parallel array of start indexes, so a lookup
 * is a binary search and a step inside one chunk. An edit inside a chunk first gets a chunk that
 * no other list holds, then keeps its plain-form totals in step, and start indexes are recomputed
 * wherever entries shift between places. No chunk is ever left empty, which the lookup and the
 * iterators rely on. Comparisons skip chunks that both lists share, and a process-wide counter
 * tallies the chunks copied, split off or compared by entry.
 */
#include "pml/slide_id_list.hh"

#include <algorithm>
#include <atomic>

namespace quarn::pml {

namespace {

// A mere tally that orders no other memory, so relaxed atomic access is enough.
std::atomic<std::uint64_t> slide_id_chunks_counted{0};

// A chunk is made of this many entries, and split in two when an insertion
// takes it past twice that.
constexpr std::size_t kSlideIdChunk = 32;

// The bound is 64 bits wide because it must pass the largest id: for 4294967295 it climbs to
// 10000000000, which would wrap in 32 bits.
constexpr std::size_t slide_id_digit_count(std::uint32_t id) {
  std::size_t digits = 1;
  for (std::uint64_t bound = 10; id >= bound; bound *= 10) ++digits;
  return digits;
}
static_assert(slide_id_digit_count(0) == 1 && slide_id_digit_count(9) == 1 && slide_id_digit_count(10) == 2 &&
              slide_id_digit_count(256) == 3 && slide_id_digit_count(4294967295u) == 10);

constexpr std::size_t kPlainSlideEntryFixed =
    kPlainSlideEntryOpen.size() + kPlainSlideEntryRelationship.size() + kPlainSlideEntryClose.size();

std::size_t plain_bytes_of(const std::vector<SlideIdEntry>& entries) {
  std::size_t bytes = 0;
  for (const auto& entry : entries) bytes += plain_slide_entry_size(entry);
  return bytes;
}

std::size_t plain_entries_of(const std::vector<SlideIdEntry>& entries) {
  return std::size_t(std::ranges::count_if(entries, plain_slide_entry));
}

std::shared_ptr<const SlideIdChunk> sealed_chunk(std::vector<SlideIdEntry> entries) {
  auto chunk = std::make_shared<SlideIdChunk>();
  // Both totals are taken before the entries are moved into the chunk, since the move empties the
  // vector they are counted from.
  chunk->plain_bytes = plain_bytes_of(entries);
  chunk->plain_entries = plain_entries_of(entries);
  chunk->entries = std::move(entries);
  return chunk;
}

}  // namespace

// The fixed pieces take 13 + 8 + 3 = 24 bytes, so id 256 with rId2 gives 24 + 3 + 4 = 31. The sum
// is formed for an entry that is not plain too, so it is its written size only when
// plain_slide_entry holds.
std::size_t plain_slide_entry_size(const SlideIdEntry& slide) {
  return kPlainSlideEntryFixed + slide_id_digit_count(slide.id) + slide.relationship_id.size();
}

bool plain_slide_entry(const SlideIdEntry& slide) {
  return slide.attributes.empty() && slide.tokens.empty() &&
         std::ranges::all_of(slide.relationship_id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// After an edit in place this counts afresh on each call; the result is not stored, as the chunk
// may be shared.
std::size_t SlideIdChunk::plain_size() const {
  return plain_bytes == kUncounted ? plain_bytes_of(entries) : plain_bytes;
}

std::size_t SlideIdChunk::plain_count() const {
  return plain_entries == kUncounted ? plain_entries_of(entries) : plain_entries;
}

bool SlideIdList::all_plain() const {
  return std::ranges::all_of(chunks_, [](const auto& chunk) { return chunk->plain_count() == chunk->entries.size(); });
}

std::uint64_t slide_id_chunks_handled() { return slide_id_chunks_counted.load(std::memory_order_relaxed); }

void count_slide_id_chunks_handled(std::size_t chunks) {
  slide_id_chunks_counted.fetch_add(chunks, std::memory_order_relaxed);
}

SlideIdList::SlideIdList(std::vector<SlideIdEntry> entries) : size_(entries.size()) {
  // Up to 64 entries stay in one chunk; 100 entries become chunks of 32, 32, 32 and 4.
  if (entries.size() <= 2 * kSlideIdChunk) {
    if (!entries.empty()) {
      starts_.push_back(0);
      chunks_.push_back(sealed_chunk(std::move(entries)));
    }
    return;
  }
  chunks_.reserve(entries.size() / kSlideIdChunk + 1);
  for (std::size_t at = 0; at < entries.size(); at += kSlideIdChunk) {
    const std::size_t end = std::min(entries.size(), at + kSlideIdChunk);
    starts_.push_back(at);
    chunks_.push_back(sealed_chunk({std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(at)),
                                    std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(end))}));
  }
}

std::size_t SlideIdList::chunk_of(std::size_t i) const {
  // The last chunk starting at or before i.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), i);
  // With starts 0, 32 and 64, index 40 finds the 64 at position 2 and gives chunk 1. The list must
  // not be empty, or the subtraction would wrap.
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

const SlideIdEntry& SlideIdList::operator[](std::size_t i) const {
  const std::size_t c = chunk_of(i);
  return chunks_[c]->entries[i - starts_[c]];
}

const SlideIdChunk* SlideIdList::shared_chunk_at(std::size_t i, const SlideIdList& other, std::size_t j) const {
  // Checked before chunk_of, which needs a non-empty list. Chunks are then compared by pointer, so
  // equal entries in separate chunks give null.
  if (i >= size_ || j >= other.size_) return nullptr;
  const std::size_t c = chunk_of(i), d = other.chunk_of(j);
  return starts_[c] == i && other.starts_[d] == j && chunks_[c] == other.chunks_[d] ? chunks_[c].get() : nullptr;
}

SlideIdList::const_iterator SlideIdList::at_index(std::size_t i) const {
  if (i >= size_) return end();
  const std::size_t c = chunk_of(i);
  return {this, c, i - starts_[c]};
}

std::vector<SlideIdEntry> SlideIdList::to_vector() const {
  std::vector<SlideIdEntry> out;
  out.reserve(size_);
  for (const auto& chunk : chunks_) out.insert(out.end(), chunk->entries.begin(), chunk->entries.end());
  return out;
}

SlideIdChunk& SlideIdList::own(std::size_t c) {
  // Held by this list alone, the chunk is edited in place; it was made
  // mutable and only sealed by the type of its pointer.
  if (chunks_[c].use_count() != 1) {
    count_slide_id_chunks_handled(1);
    // Only this list's pointer is replaced; other holders keep the old chunk untouched.
    chunks_[c] = std::make_shared<SlideIdChunk>(*chunks_[c]);
  }
  return const_cast<SlideIdChunk&>(*chunks_[c]);
}

void SlideIdList::renumber(std::size_t from_chunk) {
  // Relies on the start of the chunk before from_chunk being right already.
  std::size_t at = from_chunk == 0 ? 0 : starts_[from_chunk - 1] + chunks_[from_chunk - 1]->entries.size();
  for (std::size_t c = from_chunk; c < chunks_.size(); ++c) {
    starts_[c] = at;
    at += chunks_[c]->entries.size();
  }
}

void SlideIdList::set(std::size_t i, SlideIdEntry entry) {
  const std::size_t c = chunk_of(i);
  SlideIdChunk& chunk = own(c);
  SlideIdEntry& slot = chunk.entries[i - starts_[c]];
  // The old entry's share is taken off while the slot still holds it, and the new one's added
  // before it is moved away.
  if (chunk.plain_bytes != SlideIdChunk::kUncounted) {
    chunk.plain_bytes = chunk.plain_bytes - plain_slide_entry_size(slot) + plain_slide_entry_size(entry);
  }
  if (chunk.plain_entries != SlideIdChunk::kUncounted) {
    chunk.plain_entries = chunk.plain_entries - (plain_slide_entry(slot) ? 1 : 0) + (plain_slide_entry(entry) ? 1 : 0);
  }
  slot = std::move(entry);
}

// The caller changes the entry after this returns, so the totals cannot be adjusted here and are
// marked uncounted. Finish with the reference before copying the list: the copy would share the
// chunk being written.
SlideIdEntry& SlideIdList::edit(std::size_t i) {
  const std::size_t c = chunk_of(i);
  SlideIdChunk& chunk = own(c);
  chunk.plain_bytes = SlideIdChunk::kUncounted;
  chunk.plain_entries = SlideIdChunk::kUncounted;
  return chunk.entries[i - starts_[c]];
}

void SlideIdList::insert(std::size_t i, SlideIdEntry entry) {
  if (chunks_.empty()) {
    starts_.push_back(0);
    chunks_.push_back(sealed_chunk({std::move(entry)}));
    size_ = 1;
    return;
  }
  // At the end, into the last chunk; elsewhere into the one holding i.
  const std::size_t c = i >= size_ ? chunks_.size() - 1 : chunk_of(i);
  SlideIdChunk& chunk = own(c);
  // The totals are updated first, because the insertion below moves the entry away.
  if (chunk.plain_bytes != SlideIdChunk::kUncounted) chunk.plain_bytes += plain_slide_entry_size(entry);
  if (chunk.plain_entries != SlideIdChunk::kUncounted && plain_slide_entry(entry)) ++chunk.plain_entries;
  chunk.entries.insert(chunk.entries.begin() + static_cast<std::ptrdiff_t>(i - starts_[c]), std::move(entry));
  ++size_;
  // Reached at 65 entries: 32 stay and 33 go to the new chunk. Both halves are counted anew, which
  // also ends an uncounted state.
  if (chunk.entries.size() > 2 * kSlideIdChunk) {
    // Split in two halves.
    std::vector<SlideIdEntry> back(std::make_move_iterator(chunk.entries.begin() + kSlideIdChunk),
                                   std::make_move_iterator(chunk.entries.end()));
    chunk.entries.resize(kSlideIdChunk);
    chunk.plain_bytes = plain_bytes_of(chunk.entries);
    chunk.plain_entries = plain_entries_of(chunk.entries);
    count_slide_id_chunks_handled(1);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c + 1), sealed_chunk(std::move(back)));
    // The 0 only holds the place; renumber below fills in the real start.
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(c + 1), 0);
  }
  renumber(c + 1);
}

void SlideIdList::erase(std::size_t i) {
  const std::size_t c = chunk_of(i);
  // A chunk's last entry takes the whole chunk with it, so none stays behind empty and nothing is
  // copied.
  if (chunks_[c]->entries.size() == 1) {
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(c));
  } else {
    SlideIdChunk& chunk = own(c);
    const auto at = chunk.entries.begin() + static_cast<std::ptrdiff_t>(i - starts_[c]);
    if (chunk.plain_bytes != SlideIdChunk::kUncounted) chunk.plain_bytes -= plain_slide_entry_size(*at);
    if (chunk.plain_entries != SlideIdChunk::kUncounted && plain_slide_entry(*at)) --chunk.plain_entries;
    chunk.entries.erase(at);
  }
  --size_;
  // Starts at c, not c + 1, because after a dropped chunk the next one now sits at c.
  renumber(c);
}

void SlideIdList::move_entry(std::size_t from, std::size_t to) {
  if (from == to) return;
  const std::size_t cf = chunk_of(from), ct = chunk_of(to);
  if (cf == ct) {
    // Within one chunk, nothing else shifts.
    SlideIdChunk& chunk = own(cf);
    const auto at = [&](std::size_t i) { return chunk.entries.begin() + static_cast<std::ptrdiff_t>(i - starts_[cf]); };
    // Moving 1 to 3 turns A B C D into A C D B; the other branch is the mirror case. The chunk
    // keeps the same entries, so its totals still hold.
    if (from < to) {
      std::rotate(at(from), at(from + 1), at(to + 1));
    } else {
      std::rotate(at(to), at(from), at(from + 1));
    }
    return;
  }
  // Across chunks: taken out of one and put into the other; the chunks
  // between keep their entries and only start one place over.
  SlideIdEntry moved = (*this)[from];
  erase(from);
  insert(to, std::move(moved));
}

// Walks both lists with a chunk cursor each, as equal lists may be cut into chunks at different
// places.
bool operator==(const SlideIdList& a, const SlideIdList& b) {
  if (a.size_ != b.size_) return false;
  std::size_t ca = 0, cb = 0;  // the chunks holding entry i
  // Starts at a value no chunk index has, so the first chunk entered is counted too.
  std::size_t entered = a.chunks_.size();  // the last chunk of a compared by entry
  for (std::size_t i = 0; i < a.size_;) {
    // Both at the start of the same shared chunk: equal over it.
    if (a.starts_[ca] == i && b.starts_[cb] == i && a.chunks_[ca] == b.chunks_[cb]) {
      i += a.chunks_[ca++]->entries.size();
      ++cb;
      continue;
    }
    if (entered != ca) {
      entered = ca;
      count_slide_id_chunks_handled(1);
    }
    const SlideIdEntry& x = a.chunks_[ca]->entries[i - a.starts_[ca]];
    const SlideIdEntry& y = b.chunks_[cb]->entries[i - b.starts_[cb]];
    if (!(x == y)) return false;
    ++i;
    // Each cursor moves on at its own chunk's end, so either may advance without the other.
    if (i == a.starts_[ca] + a.chunks_[ca]->entries.size()) ++ca;
    if (i == b.starts_[cb] + b.chunks_[cb]->entries.size()) ++cb;
  }
  return true;
}

}  // namespace quarn::pml
