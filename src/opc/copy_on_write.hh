// A value that copies of a package share until one of them changes it: an
// edit's clone then costs a reference instead of a deep copy. Reading goes
// through `*`, `->` and the conversion (and, for a container, its const
// range members); `mut()` makes the value this holder's own first, so a
// change never shows in a copy.
#pragma once

#include <cstddef>
#include <memory>
#include <ranges>
#include <utility>

namespace quarn::opc {

template <class T>
class CopyOnWrite {
 public:
  CopyOnWrite() : value_(std::make_shared<T>()) {}
  // Implicit, so values are stored as they were before sharing.
  CopyOnWrite(T value)  // NOLINT(google-explicit-constructor)
      : value_(std::make_shared<T>(std::move(value))) {}

  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  operator const T&() const { return *value_; }  // NOLINT(google-explicit-constructor)
  T& mut() {
    if (value_.use_count() > 1) value_ = std::make_shared<T>(*value_);
    return *value_;
  }
  // The value itself, for a caller that takes it over; this holder is left
  // with an empty value.
  T take() {
    T out = std::move(mut());
    *value_ = T{};
    return out;
  }
  bool operator==(const CopyOnWrite& other) const {
    return value_ == other.value_ || *value_ == *other.value_;
  }

  // A reference that keeps the current value alive and shared: while it is
  // held, `mut()` on any holder copies first, so `shares` tells whether a
  // holder still has exactly this value.
  [[nodiscard]] std::shared_ptr<const T> share() const { return value_; }
  [[nodiscard]] bool shares(const std::shared_ptr<const T>& kept) const {
    return value_ == kept;
  }
  [[nodiscard]] bool shares(const CopyOnWrite& other) const { return value_ == other.value_; }
  // Whether no other holder or reference has the value: `mut()` will not copy.
  [[nodiscard]] bool unique() const { return value_.use_count() == 1; }

  // Read access to a container value without spelling out `->`.
  auto begin() const
    requires std::ranges::range<const T>
  {
    return std::ranges::begin(std::as_const(*value_));
  }
  auto end() const
    requires std::ranges::range<const T>
  {
    return std::ranges::end(std::as_const(*value_));
  }
  [[nodiscard]] std::size_t size() const
    requires std::ranges::sized_range<const T>
  {
    return std::ranges::size(*value_);
  }
  [[nodiscard]] bool empty() const
    requires std::ranges::range<const T>
  {
    return std::ranges::empty(*value_);
  }
  decltype(auto) operator[](std::size_t i) const
    requires std::ranges::random_access_range<const T>
  {
    return std::as_const(*value_)[i];
  }

 private:
  std::shared_ptr<T> value_;  // never null
};

}  // namespace quarn::opc
