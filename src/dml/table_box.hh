// A value-semantic optional kept on the heap, for the large optional parts
// of the models (cell properties hold four lines and a fill, a style region
// a cell style with six lines, run properties some dozens of optional
// fields, a list style ten levels of them). Absent, it costs one pointer
// where a std::optional would cost the whole value in every run, paragraph
// and text body. Copies are deep.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace quarn::dml {

template <class T>
class OptionalBox {
 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}  // NOLINT: reads like std::optional
  OptionalBox(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  OptionalBox(std::optional<T> value)  // NOLINT: takes what readers return
      : p_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
  OptionalBox(const OptionalBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OptionalBox(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(const OptionalBox& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  OptionalBox& operator=(OptionalBox&&) noexcept = default;
  OptionalBox& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }
  [[nodiscard]] bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void swap(OptionalBox& o) noexcept { p_.swap(o.p_); }
  friend void swap(OptionalBox& a, OptionalBox& b) noexcept { a.swap(b); }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

}  // namespace quarn::dml
