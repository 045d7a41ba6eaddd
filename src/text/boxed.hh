// Owning pointers with value semantics: copying copies the pointee, so
// items that nest (wrappers) or carry a renderer payload stay plain values.
#pragma once

#include <memory>

namespace quarn::text {

template <typename T>
class Boxed {
 public:
  Boxed() = default;
  explicit Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  [[nodiscard]] bool has_value() const { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<T> value_;
};

// A payload this layer carries without knowing its type: the renderer's
// display group inside an inline drawing. Copies are deep (clone()).
class OpaquePayload {
 public:
  virtual ~OpaquePayload() = default;
  [[nodiscard]] virtual std::unique_ptr<OpaquePayload> clone() const = 0;
};

class OwnedPayload {
 public:
  OwnedPayload() = default;
  explicit OwnedPayload(std::unique_ptr<OpaquePayload> payload) : payload_(std::move(payload)) {}
  OwnedPayload(const OwnedPayload& other)
      : payload_(other.payload_ ? other.payload_->clone() : nullptr) {}
  OwnedPayload(OwnedPayload&&) noexcept = default;
  OwnedPayload& operator=(const OwnedPayload& other) {
    if (this != &other) payload_ = other.payload_ ? other.payload_->clone() : nullptr;
    return *this;
  }
  OwnedPayload& operator=(OwnedPayload&&) noexcept = default;
  ~OwnedPayload() = default;

  [[nodiscard]] const OpaquePayload* get() const { return payload_.get(); }
  OpaquePayload* get() { return payload_.get(); }

 private:
  std::unique_ptr<OpaquePayload> payload_;
};

}  // namespace quarn::text
