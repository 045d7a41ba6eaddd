// A value-semantic optional kept on the heap, for the large optional parts
// of the models (cell properties hold four lines and a fill, a style region
// a cell style with six lines, run properties some dozens of optional
// fields, a list style ten levels of them). Absent, it costs one pointer
// where a std::optional would cost the whole value in every run, paragraph
// and text body. Copies are deep.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quarn::dml {

template <class T>
class OptionalBox {
  template <class U>
  static constexpr bool kMakesValue =
      !std::is_same_v<std::remove_cvref_t<U>, OptionalBox> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U&&>;

 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}  // NOLINT: reads like std::optional
  OptionalBox(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  // From anything the value is made from (one choice of a variant, ...).
  template <class U>
    requires kMakesValue<U>
  OptionalBox(U&& value) : p_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT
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
  template <class U>
    requires kMakesValue<U>
  OptionalBox& operator=(U&& value) {
    p_ = std::make_unique<T>(std::forward<U>(value));
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }
  void reset() { p_.reset(); }
  [[nodiscard]] T value_or(T fallback) const { return p_ ? *p_ : std::move(fallback); }
  // Callers check has_value() first, as with std::optional.
  T& value() { return *p_; }
  const T& value() const { return *p_; }
  // A copy as a plain optional, for code that hands optionals around.
  operator std::optional<T>() const {  // NOLINT: reads like std::optional
    return p_ ? std::optional<T>(*p_) : std::nullopt;
  }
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
  friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.p_; }
  friend bool operator==(const OptionalBox& a, const T& b) { return a.p_ && *a.p_ == b; }
  friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
    if (!a.p_ || !b) return !a.p_ && !b;
    return *a.p_ == *b;
  }

 private:
  std::unique_ptr<T> p_;
};

// An OptionalBox whose value may be shared, read-only, with other boxes:
// a reader hands many records one value read once (a list style repeated in
// every layout of a deck). Reading through a const box never copies; the
// first access through a non-const box gives that box a value of its own,
// and a box holding a value of its own copies it deeply, so a reference
// taken for writing is never seen through another box.
template <class T>
class SharedBox {
 public:
  SharedBox() = default;
  SharedBox(std::nullopt_t) {}  // NOLINT: reads like std::optional
  SharedBox(T value) { own(std::make_shared<T>(std::move(value))); }  // NOLINT
  // Shares `value`, which no one may change while any holder reads it.
  static SharedBox shared(std::shared_ptr<const T> value) {
    SharedBox box;
    box.p_ = std::move(value);
    return box;
  }
  SharedBox(const SharedBox& o) {
    if (o.own_) own(std::make_shared<T>(*o.own_));
    else p_ = o.p_;
  }
  SharedBox(SharedBox&& o) noexcept : p_(std::move(o.p_)), own_(o.own_) { o.own_ = nullptr; }
  SharedBox& operator=(const SharedBox& o) {
    if (this != &o) *this = SharedBox(o);
    return *this;
  }
  SharedBox& operator=(SharedBox&& o) noexcept {
    p_ = std::move(o.p_);
    own_ = o.own_;
    o.own_ = nullptr;
    return *this;
  }
  SharedBox& operator=(std::nullopt_t) {
    reset();
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    own(std::make_shared<T>(std::forward<Args>(args)...));
    return *own_;
  }
  void reset() {
    p_.reset();
    own_ = nullptr;
  }
  [[nodiscard]] bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *writable(); }
  const T& operator*() const { return *p_; }
  T* operator->() { return writable(); }
  const T* operator->() const { return p_.get(); }
  // Whether this box reads a value it shares (for tests and measurement).
  [[nodiscard]] bool shares() const { return p_ != nullptr && own_ == nullptr; }

  friend bool operator==(const SharedBox& a, const SharedBox& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }

 private:
  void own(std::shared_ptr<T> value) {
    own_ = value.get();
    p_ = std::move(value);
  }
  T* writable() {
    if (p_ && !own_) own(std::make_shared<T>(*p_));
    return own_;
  }

  std::shared_ptr<const T> p_;
  T* own_ = nullptr;  // p_ when it is this box's own value
};

}  // namespace quarn::dml
