// A list whose entries copies of the list share: copying the list copies a
// pointer per entry, and changing an entry copies only that entry when
// another list still holds it. A deck's slide list is copied by every edit
// that adds, removes or moves a slide, while the edit changes one entry or
// none; the entries themselves (part names, model slots) stay where they
// are.
//
// Reading goes through the const members. A writable access (`operator[]`,
// `back()`, a writable iterator's `*`) makes that entry this list's own
// first, so a change never shows in another list. Inserting, erasing and
// moving entries moves pointers only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <compare>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarn::core {

template <class T>
class SharedEntries {
  // Entries are allocated non-const, so the sole holder may write through.
  using Slot = std::shared_ptr<T>;

  static T& own(Slot& slot) {
    if (slot.use_count() > 1) slot = std::make_shared<T>(std::as_const(*slot));
    return *slot;
  }

  template <bool kConst>
  class Iterator {
    using SlotPointer = std::conditional_t<kConst, const Slot*, Slot*>;

   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using pointer = std::conditional_t<kConst, const T*, T*>;

    Iterator() = default;
    explicit Iterator(SlotPointer at) : at_(at) {}
    // A writable iterator reads as a const one.
    operator Iterator<true>() const  // NOLINT(google-explicit-constructor)
      requires(!kConst)
    {
      return Iterator<true>(at_);
    }

    reference operator*() const {
      if constexpr (kConst) {
        return **at_;
      } else {
        return own(*at_);
      }
    }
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
      at_ += n;
      return *this;
    }
    Iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

    [[nodiscard]] SlotPointer slot() const { return at_; }

   private:
    SlotPointer at_ = nullptr;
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
    slots_.reserve(values.size());
    for (T& value : values) slots_.push_back(std::make_shared<T>(std::move(value)));
  }

  [[nodiscard]] size_type size() const { return slots_.size(); }
  [[nodiscard]] bool empty() const { return slots_.empty(); }
  void reserve(size_type n) { slots_.reserve(n); }
  void clear() { slots_.clear(); }

  const T& operator[](size_type i) const { return *slots_[i]; }
  T& operator[](size_type i) { return own(slots_[i]); }
  const T& front() const { return *slots_.front(); }
  const T& back() const { return *slots_.back(); }
  T& front() { return own(slots_.front()); }
  T& back() { return own(slots_.back()); }

  const_iterator begin() const { return const_iterator(slots_.data()); }
  const_iterator end() const { return const_iterator(slots_.data() + slots_.size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  // Dereferencing makes each entry reached this list's own.
  iterator begin() { return iterator(slots_.data()); }
  iterator end() { return iterator(slots_.data() + slots_.size()); }

  void push_back(T value) { slots_.push_back(std::make_shared<T>(std::move(value))); }
  void pop_back() { slots_.pop_back(); }
  iterator insert(const_iterator at, T value) {
    auto it = slots_.insert(slots_.begin() + (at - cbegin()), std::make_shared<T>(std::move(value)));
    return iterator(&*it);
  }
  iterator erase(const_iterator at) {
    const difference_type i = at - cbegin();
    slots_.erase(slots_.begin() + i);
    return iterator(slots_.data() + i);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const difference_type i = first - cbegin();
    slots_.erase(slots_.begin() + i, slots_.begin() + (last - cbegin()));
    return iterator(slots_.data() + i);
  }

  // Appends entry `i` of `other`, shared.
  void push_back_shared(const SharedEntries& other, size_type i) { slots_.push_back(other.slots_[i]); }
  // Appends the `count` entries of `other` from `first` on, shared.
  void append_shared(const SharedEntries& other, size_type first, size_type count) {
    const auto from = other.slots_.begin() + difference_type(first);
    slots_.insert(slots_.end(), from, from + difference_type(count));
  }
  // Moves the entry at `from` to `to`, the entries between shifting by one.
  void move_entry(size_type from, size_type to) {
    if (from < to) {
      std::rotate(slots_.begin() + difference_type(from), slots_.begin() + difference_type(from) + 1,
                  slots_.begin() + difference_type(to) + 1);
    } else if (to < from) {
      std::rotate(slots_.begin() + difference_type(to), slots_.begin() + difference_type(from),
                  slots_.begin() + difference_type(from) + 1);
    }
  }
  // Whether entry `i` is the very entry `j` of `other` (not a copy): then
  // neither list has changed it since they shared it.
  [[nodiscard]] bool same_entry(size_type i, const SharedEntries& other, size_type j) const {
    return slots_[i] == other.slots_[j];
  }

 private:
  std::vector<Slot> slots_;
};

}  // namespace quarn::core
