// A value that copies of a package share until one of them changes it: an
// edit's clone then costs a reference instead of a deep copy. Reading goes
// through `*`, `->` and the conversion; `mut()` makes the value this
// holder's own first, so a change never shows in a copy.
#pragma once

#include <memory>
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

 private:
  std::shared_ptr<T> value_;  // never null
};

}  // namespace quarn::opc
