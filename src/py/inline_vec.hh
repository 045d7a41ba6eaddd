// A list that keeps its first N elements inline and grows on the heap only
// past them, with fallible growth: a failed allocation is reported, never
// thrown, because the handle bookkeeping must turn it into MemoryError.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace quarn::py {

template <class T, size_t N>
class InlineVec {
 public:
  InlineVec() = default;
  InlineVec(InlineVec&& other) noexcept { take(std::move(other)); }
  InlineVec& operator=(InlineVec&& other) noexcept {
    if (this != &other) {
      clear_storage();
      take(std::move(other));
    }
    return *this;
  }
  // Copies are explicit and fallible: see try_clone.
  InlineVec(const InlineVec&) = delete;
  InlineVec& operator=(const InlineVec&) = delete;
  ~InlineVec() { clear_storage(); }

  [[nodiscard]] bool try_push_back(T value) {
    if (size_ == capacity_ && !grow()) return false;
    new (data() + size_) T(std::move(value));
    ++size_;
    return true;
  }

  // A copy of every element, or nothing when storage cannot be had.
  [[nodiscard]] bool try_clone_into(InlineVec& out) const {
    out.clear();
    for (const T& value : *this) {
      if (!out.try_push_back(value)) return false;
    }
    return true;
  }

  void clear() {
    std::destroy_n(data(), size_);
    size_ = 0;
  }

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] bool is_inline() const { return heap_ == nullptr; }
  T* data() { return heap_ != nullptr ? heap_ : inline_data(); }
  const T* data() const { return heap_ != nullptr ? heap_ : inline_data(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  [[nodiscard]] std::span<const T> span() const { return {data(), size_}; }

 private:
  T* inline_data() { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inline_data() const { return std::launder(reinterpret_cast<const T*>(inline_)); }

  bool grow() {
    size_t capacity = capacity_ * 2;
    if (capacity > size_t(-1) / sizeof(T)) return false;
    T* grown = static_cast<T*>(::operator new(capacity * sizeof(T), std::align_val_t(alignof(T)),
                                              std::nothrow));
    if (grown == nullptr) return false;
    T* old = data();
    for (size_t i = 0; i < size_; ++i) {
      new (grown + i) T(std::move(old[i]));
      old[i].~T();
    }
    release_heap();
    heap_ = grown;
    capacity_ = capacity;
    return true;
  }

  void release_heap() {
    if (heap_ != nullptr) ::operator delete(heap_, std::align_val_t(alignof(T)));
    heap_ = nullptr;
  }

  void clear_storage() {
    clear();
    release_heap();
    capacity_ = N;
  }

  void take(InlineVec&& other) {
    if (other.heap_ != nullptr) {
      heap_ = std::exchange(other.heap_, nullptr);
      capacity_ = std::exchange(other.capacity_, N);
      size_ = std::exchange(other.size_, 0);
      return;
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      // The whole inline buffer at its fixed size: no loop over the
      // elements, which registry splices pay for every record they move.
      std::memcpy(inline_, other.inline_, sizeof inline_);
      size_ = std::exchange(other.size_, 0);
      return;
    }
    for (size_t i = 0; i < other.size_; ++i) {
      new (inline_data() + i) T(std::move(other.inline_data()[i]));
    }
    size_ = other.size_;
    other.clear();
  }

  // Zeroed, so that moving an empty list copies defined bytes.
  alignas(T) unsigned char inline_[N * sizeof(T)] = {};
  T* heap_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = N;
};

}  // namespace quarn::py
