#pragma once
// The slide id list of the presentation part, held in shared immutable
// chunks: a copy of the part shares every chunk, and an edit copies only the
// chunk it changes. Two lists that share a chunk at the same place hold the
// same entries there, so a comparison or a splice steps over it whole.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

struct SlideIdEntry {
  std::uint32_t id = 0;
  std::string relationship_id;
  AttributePairs attributes;
  xml::OpaqueTokens tokens;
  bool operator==(const SlideIdEntry&) const = default;
};

// An entry's plain form, `<p:sldId id="N" r:id="V"/>`: these pieces around
// its id and relationship id.
inline constexpr std::string_view kPlainSlideEntryOpen = "<p:sldId id=\"";
inline constexpr std::string_view kPlainSlideEntryRelationship = "\" r:id=\"";
inline constexpr std::string_view kPlainSlideEntryClose = "\"/>";

// The bytes of an entry written in its plain form.
[[nodiscard]] std::size_t plain_slide_entry_size(const SlideIdEntry& slide);
// Whether the entry is written in its plain form: nothing but an id and a
// relationship id of letters and digits (every one a deck of ours holds),
// which needs no escaping.
[[nodiscard]] bool plain_slide_entry(const SlideIdEntry& slide);

struct SlideIdChunk {
  std::vector<SlideIdEntry> entries;
  // The entries' sizes in their plain form, summed, and how many are
  // written in it; kUncounted after an edit in place.
  std::size_t plain_bytes = 0;
  std::size_t plain_entries = 0;
  static constexpr std::size_t kUncounted = ~std::size_t(0);
  [[nodiscard]] std::size_t plain_size() const;
  [[nodiscard]] std::size_t plain_count() const;
};

class SlideIdList {
 public:
  using value_type = SlideIdEntry;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const SlideIdEntry&;
  using const_reference = const SlideIdEntry&;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = SlideIdEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const SlideIdEntry*;
    using reference = const SlideIdEntry&;

    const_iterator() = default;
    reference operator*() const { return list_->chunks_[chunk_]->entries[offset_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() {
      if (++offset_ == list_->chunks_[chunk_]->entries.size()) {
        ++chunk_;
        offset_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++*this;
      return old;
    }
    const_iterator& operator--() { return *this = list_->at_index(index() - 1); }
    const_iterator operator--(int) {
      auto old = *this;
      --*this;
      return old;
    }
    const_iterator& operator+=(difference_type n) {
      return *this = list_->at_index(static_cast<std::size_t>(static_cast<difference_type>(index()) + n));
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index()) - static_cast<difference_type>(b.index());
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.chunk_ == b.chunk_ && a.offset_ == b.offset_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index() <=> b.index(); }
    // The place in the list.
    [[nodiscard]] std::size_t index() const {
      return chunk_ < list_->starts_.size() ? list_->starts_[chunk_] + offset_ : list_->size_;
    }

   private:
    friend class SlideIdList;
    const_iterator(const SlideIdList* list, std::size_t chunk, std::size_t offset)
        : list_(list), chunk_(chunk), offset_(offset) {}
    const SlideIdList* list_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t offset_ = 0;
  };
  using iterator = const_iterator;

  SlideIdList() = default;
  SlideIdList(const SlideIdList&) = default;
  SlideIdList& operator=(const SlideIdList&) = default;
  SlideIdList(SlideIdList&& other) noexcept
      : chunks_(std::move(other.chunks_)), starts_(std::move(other.starts_)), size_(std::exchange(other.size_, 0)) {}
  SlideIdList& operator=(SlideIdList&& other) noexcept {
    if (this == &other) return *this;
    chunks_ = std::move(other.chunks_);
    starts_ = std::move(other.starts_);
    size_ = std::exchange(other.size_, 0);
    other.chunks_.clear();
    other.starts_.clear();
    return *this;
  }
  SlideIdList(std::vector<SlideIdEntry> entries);  // NOLINT: a list is made from its entries
  SlideIdList(std::initializer_list<SlideIdEntry> entries) : SlideIdList(std::vector<SlideIdEntry>(entries)) {}
  SlideIdList& operator=(std::vector<SlideIdEntry> entries) { return *this = SlideIdList(std::move(entries)); }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  const SlideIdEntry& operator[](std::size_t i) const;
  const SlideIdEntry& front() const { return chunks_.front()->entries.front(); }
  const SlideIdEntry& back() const { return chunks_.back()->entries.back(); }
  [[nodiscard]] const_iterator begin() const { return {this, 0, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, chunks_.size(), 0}; }
  [[nodiscard]] const_iterator at_index(std::size_t i) const;
  [[nodiscard]] std::vector<SlideIdEntry> to_vector() const;

  // Replaces the entry at i: its chunk is copied first unless this list
  // holds it alone.
  void set(std::size_t i, SlideIdEntry entry);
  // The entry at i, for an edit in place; its chunk's plain size is then
  // counted again when asked.
  SlideIdEntry& edit(std::size_t i);
  void push_back(SlideIdEntry entry) { insert(size_, std::move(entry)); }
  void insert(std::size_t i, SlideIdEntry entry);
  void insert(const_iterator at, SlideIdEntry entry) { insert(at.index(), std::move(entry)); }
  void erase(std::size_t i);
  void erase(const_iterator at) { erase(at.index()); }
  void pop_back() { erase(size_ - 1); }
  // The entry at from put at to, the ones between shifted by one.
  void move_entry(std::size_t from, std::size_t to);
  void clear() {
    chunks_.clear();
    starts_.clear();
    size_ = 0;
  }

  // The chunks in order, and where each starts; what a splice compares by
  // identity.
  [[nodiscard]] std::size_t chunk_count() const { return chunks_.size(); }
  [[nodiscard]] const std::shared_ptr<const SlideIdChunk>& chunk(std::size_t c) const { return chunks_[c]; }
  [[nodiscard]] std::size_t chunk_start(std::size_t c) const { return starts_[c]; }
  // The chunk holding the entry at i.
  [[nodiscard]] std::size_t chunk_index(std::size_t i) const { return chunk_of(i); }
  // The chunk that starts at entry i here and at entry j of `other`, when
  // the two lists share it; else null. Its entries are equal in both.
  [[nodiscard]] const SlideIdChunk* shared_chunk_at(std::size_t i, const SlideIdList& other, std::size_t j) const;

  // Whether every entry is written in its plain form, told from the
  // chunks' counts.
  [[nodiscard]] bool all_plain() const;

  friend bool operator==(const SlideIdList& a, const SlideIdList& b);

 private:
  [[nodiscard]] std::size_t chunk_of(std::size_t i) const;
  // The chunk c, copied unless this list holds it alone.
  SlideIdChunk& own(std::size_t c);
  void renumber(std::size_t from_chunk);

  std::vector<std::shared_ptr<const SlideIdChunk>> chunks_;
  std::vector<std::size_t> starts_;
  std::size_t size_ = 0;
};

// Chunks copied, or whose entries were compared one by one (by a splice or
// an equality), in this process so far: what a test compares across list
// sizes.
[[nodiscard]] std::uint64_t slide_id_chunks_handled();
void count_slide_id_chunks_handled(std::size_t chunks);

}  // namespace quarn::pml
