// A reference-counted pointer with an atomic count kept in the object, made
// fallibly: creation reports exhausted memory instead of throwing, which the
// handle bookkeeping needs to raise MemoryError with its own message.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace quarn::py {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  template <class T>
  friend class Shared;
  mutable std::atomic<uint64_t> refs_{1};
};

template <class T>
class Shared {
 public:
  Shared() = default;
  // Null when the object cannot be allocated.
  template <class... A>
  [[nodiscard]] static Shared try_make(A&&... args) {
    return Shared(new (std::nothrow) T(std::forward<A>(args)...));
  }

  Shared(const Shared& other) : object_(other.object_) {
    if (object_ != nullptr) object_->refs_.fetch_add(1, std::memory_order_relaxed);
  }
  Shared(Shared&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Shared& operator=(const Shared& other) noexcept {
    Shared copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  // Without a temporary: moving records along a registry assigns to
  // moved-from (null) references, and then nothing is released.
  Shared& operator=(Shared&& other) noexcept {
    T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
    if (old != nullptr) release(old);
    return *this;
  }
  ~Shared() {
    if (object_ != nullptr) release(object_);
  }

  [[nodiscard]] T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Identity: the same object, not equal contents.
  [[nodiscard]] bool same(const Shared& other) const { return object_ == other.object_; }
  [[nodiscard]] uint64_t use_count() const {
    return object_ != nullptr ? object_->refs_.load(std::memory_order_relaxed) : 0;
  }

 private:
  explicit Shared(T* object) : object_(object) {}
  static void release(T* object) noexcept {
    if (object->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
  }
  T* object_ = nullptr;
};

}  // namespace quarn::py
