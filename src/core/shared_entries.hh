// A list whose entries copies of the list share: copying the list copies a
// pointer per block of entries, and changing an entry copies only that
// entry's block (a pointer per entry) and the entry itself when another
// list still holds them. A deck's slide list is copied by every edit that
// takes a slide for writing, while the edit changes one entry or none; the
// entries themselves (part names, model slots) stay where they are, and so
// do the blocks it leaves alone: an edit touches no reference count of the
// other slides' entries, whose memory may long have left the caches.
//
// Reading goes through the const members. A writable access (`operator[]`,
// `back()`, a writable iterator's `*`) makes that entry this list's own
// first, so a change never shows in another list. Inserting, erasing and
// moving entries moves pointers only, in the blocks from the first place
// they change.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarn::core {

// Blocks of entry pointers that lists have copied because another list
// still held them, over the process: one writable access copies at most
// one. For tests that tell whether an edit's work grows with the list.
inline std::atomic<std::uint64_t> g_shared_entry_blocks_copied{0};
[[nodiscard]] inline std::uint64_t shared_entry_blocks_copied() {
  return g_shared_entry_blocks_copied.load(std::memory_order_relaxed);
}

template <class T, std::size_t kBlock = 32>
class SharedEntries {
  static_assert(kBlock > 0);
  // Entries are allocated non-const, so the sole holder may write through.
  using Slot = std::shared_ptr<T>;
  // Every block holds kBlock entries but the last, which holds 1 to kBlock:
  // entry i is in block i / kBlock in every list. The pointers live in the
  // block itself, one allocation per block.
  struct Block {
    std::array<Slot, kBlock> slots;
    std::size_t count = 0;

    [[nodiscard]] std::size_t size() const { return count; }
    [[nodiscard]] bool empty() const { return count == 0; }
    Slot& operator[](std::size_t k) { return slots[k]; }
    const Slot& operator[](std::size_t k) const { return slots[k]; }
    void push_back(Slot slot) { slots[count++] = std::move(slot); }
    void pop_back() { slots[--count].reset(); }
  };
  using BlockPtr = std::shared_ptr<Block>;

  static T& own(Slot& slot) {
    if (slot.use_count() > 1) slot = std::make_shared<T>(std::as_const(*slot));
    return *slot;
  }

  template <bool kConst>
  class Iterator {
    using List = std::conditional_t<kConst, const SharedEntries, SharedEntries>;

   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using pointer = std::conditional_t<kConst, const T*, T*>;

    Iterator() = default;
    Iterator(List* list, std::size_t at) : list_(list), at_(at) {}
    // A writable iterator reads as a const one.
    operator Iterator<true>() const  // NOLINT(google-explicit-constructor)
      requires(!kConst)
    {
      return Iterator<true>(list_, at_);
    }

    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --at_;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

    [[nodiscard]] std::size_t index() const { return at_; }

   private:
    List* list_ = nullptr;
    std::size_t at_ = 0;
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  SharedEntries() = default;
  SharedEntries(std::vector<T> values) {  // NOLINT(google-explicit-constructor)
    reserve(values.size());
    for (T& value : values) push_slot(std::make_shared<T>(std::move(value)));
  }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void reserve(size_type n) { blocks_.reserve((n + kBlock - 1) / kBlock); }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

  const T& operator[](size_type i) const { return *slot(i); }
  const T& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("shared entry index out of range");
    return (*this)[i];
  }
  T& operator[](size_type i) { return own(own_slot(i)); }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  T& front() { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // Dereferencing makes each entry reached this list's own.
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }

  void push_back(T value) { push_slot(std::make_shared<T>(std::move(value))); }
  void pop_back() {
    own_block(blocks_.size() - 1).pop_back();
    if (blocks_.back()->empty()) blocks_.pop_back();
    --size_;
  }
  iterator insert(const_iterator at, T value) {
    const size_type i = at.index();
    std::vector<Slot> inserted;
    inserted.push_back(std::make_shared<T>(std::move(value)));
    replace(i, i, std::move(inserted));
    return iterator(this, i);
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    replace(first.index(), last.index(), {});
    return iterator(this, first.index());
  }

  // Appends entry `i` of `other`, shared.
  void push_back_shared(const SharedEntries& other, size_type i) { push_slot(other.slot(i)); }
  // Appends the `count` entries of `other` from `first` on, shared: a whole
  // block of `other` at once wherever the two lists' blocks line up.
  void append_shared(const SharedEntries& other, size_type first, size_type count) {
    while (count > 0) {
      const BlockPtr& block = other.blocks_[first / kBlock];
      if (size_ % kBlock == 0 && first % kBlock == 0 && count >= block->size()) {
        blocks_.push_back(block);
        size_ += block->size();
        first += block->size();
        count -= block->size();
      } else {
        push_slot(other.slot(first));
        ++first;
        --count;
      }
    }
  }
  // Moves the entry at `from` to `to`, the entries between shifting by one.
  void move_entry(size_type from, size_type to) {
    if (from == to) return;
    const size_type low = std::min(from, to);
    const size_type high = std::max(from, to);
    std::vector<Slot> span;
    span.reserve(high - low + 1);
    for (size_type i = low; i <= high; ++i) span.push_back(std::move(own_slot(i)));
    if (from < to) {
      std::rotate(span.begin(), span.begin() + 1, span.end());
    } else {
      std::rotate(span.begin(), span.end() - 1, span.end());
    }
    for (size_type i = low; i <= high; ++i) own_slot(i) = std::move(span[i - low]);
  }
  // Whether entry `i` is the very entry `j` of `other` (not a copy): then
  // neither list has changed it since they shared it.
  [[nodiscard]] bool same_entry(size_type i, const SharedEntries& other, size_type j) const {
    return slot(i) == other.slot(j);
  }
  // How many entries from `i` on are the very entries of `other` at the
  // same places, as far as one look tells: the rest of a block the two
  // lists share, else 1 for an entry they share alone, else 0. Passing a
  // shared block reads none of its entries.
  [[nodiscard]] size_type same_entries_from(size_type i, const SharedEntries& other) const {
    if (i >= size_ || i >= other.size_) return 0;
    const size_type b = i / kBlock;
    if (blocks_[b] == other.blocks_[b]) return blocks_[b]->size() - i % kBlock;
    return same_entry(i, other, i) ? 1 : 0;
  }
  // How many entries at the front of the two lists are the very same
  // entries; a block both hold is passed without reading its entries.
  [[nodiscard]] size_type shared_front(const SharedEntries& other) const {
    size_type i = 0;
    while (const size_type run = same_entries_from(i, other)) i += run;
    return i;
  }
  // How many entries at the backs of the two lists, at most `limit`, are
  // the very same entries. Lists of one length pass a block both hold
  // without reading its entries; lists of different lengths compare one
  // entry after another, as their blocks do not line up.
  [[nodiscard]] size_type shared_back(const SharedEntries& other, size_type limit) const {
    size_type back = 0;
    while (back < limit) {
      const size_type i = size_ - 1 - back;
      const size_type j = other.size_ - 1 - back;
      if (i == j && blocks_[i / kBlock] == other.blocks_[i / kBlock]) {
        back = std::min(limit, back + i % kBlock + 1);
      } else if (same_entry(i, other, j)) {
        ++back;
      } else {
        break;
      }
    }
    return back;
  }

 private:
  [[nodiscard]] const Slot& slot(size_type i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
  // Block `b`, this list's own: copied first (its pointers) when another
  // list holds it too.
  Block& own_block(size_type b) {
    BlockPtr& block = blocks_[b];
    if (block.use_count() > 1) {
      block = std::make_shared<Block>(std::as_const(*block));
      g_shared_entry_blocks_copied.fetch_add(1, std::memory_order_relaxed);
    }
    return *block;
  }
  Slot& own_slot(size_type i) { return own_block(i / kBlock)[i % kBlock]; }
  void push_slot(Slot slot) {
    // Every block is full but the last: a new block starts at each multiple
    // of kBlock.
    if (size_ % kBlock == 0) {
      blocks_.push_back(std::make_shared<Block>());
    } else if (blocks_.back().use_count() > 1) {
      own_block(blocks_.size() - 1);
    }
    blocks_.back()->push_back(std::move(slot));
    ++size_;
  }
  // Entries [first, last) become `inserted`. The blocks before the one
  // holding `first` stay shared; the later entries are laid out in blocks
  // afresh (a block this list holds alone gives its pointers up, a shared
  // one is copied).
  void replace(size_type first, size_type last, std::vector<Slot> inserted) {
    const size_type kept_blocks = first / kBlock;
    std::vector<Slot> tail;
    tail.reserve(size_ - kept_blocks * kBlock - (last - first) + inserted.size());
    for (size_type b = kept_blocks; b < blocks_.size(); ++b) {
      const bool alone = blocks_[b].use_count() == 1;
      if (!alone) g_shared_entry_blocks_copied.fetch_add(1, std::memory_order_relaxed);
      const size_type start = b * kBlock;
      Block& block = *blocks_[b];
      for (size_type k = 0; k < block.size(); ++k) {
        const size_type i = start + k;
        if (i == first) {
          for (Slot& s : inserted) tail.push_back(std::move(s));
        }
        if (i >= first && i < last) continue;
        tail.push_back(alone ? std::move(block[k]) : block[k]);
      }
    }
    if (first == size_) {
      for (Slot& s : inserted) tail.push_back(std::move(s));
    }
    blocks_.resize(kept_blocks);
    size_ = kept_blocks * kBlock;
    for (Slot& s : tail) push_slot(std::move(s));
  }

  std::vector<BlockPtr> blocks_;
  size_type size_ = 0;
};

}  // namespace quarn::core
