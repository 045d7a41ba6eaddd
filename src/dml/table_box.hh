// A value-semantic optional kept on the heap, for the large optional parts
// of the models (cell properties hold four lines and a fill, a style region
// a cell style with six lines, run properties some dozens of optional
// fields, a list style ten levels of them). Absent, it costs one pointer
// where a std::optional would cost the whole value in every run, paragraph
// and text body. Copies are deep.
//
// A reader that meets the same record again (run properties repeat all over
// a deck) may hand out one value to many boxes: `shared` makes a box whose
// value is read-only and shared by its copies. Reading through such a box
// never copies; the first access through a non-const box gives it a value
// of its own (the shared one itself when no other box holds it), so a
// reference taken for writing is never seen through another box.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quarn::dml {

template <class T>
class OptionalBox {
  // A conjunction, so that copying a box of a type not yet complete (a
  // shape holding its own kind) never asks whether that type is made from it.
  template <class U>
  static constexpr bool kMakesValue =
      std::conjunction_v<std::negation<std::is_same<std::remove_cvref_t<U>, OptionalBox>>,
                         std::negation<std::is_same<std::remove_cvref_t<U>, std::optional<T>>>,
                         std::negation<std::is_same<std::remove_cvref_t<U>, std::nullopt_t>>,
                         std::is_constructible<T, U&&>>;

  struct Node {
    template <class... Args>
    explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<std::uint32_t> holders{1};  // counted only while shared
    T value;
  };
  static constexpr std::uintptr_t kShared = 1;

 public:
  OptionalBox() = default;
  OptionalBox(std::nullopt_t) {}  // NOLINT: reads like std::optional
  OptionalBox(T value) : bits_(own(new Node(std::move(value)))) {}  // NOLINT
  // From anything the value is made from (one choice of a variant, ...).
  template <class U>
    requires kMakesValue<U>
  OptionalBox(U&& value) : bits_(own(new Node(std::forward<U>(value)))) {}  // NOLINT
  OptionalBox(std::optional<T> value)  // NOLINT: takes what readers return
      : bits_(value ? own(new Node(std::move(*value))) : 0) {}
  OptionalBox(const OptionalBox& o) : bits_(o.copied()) {}
  OptionalBox(OptionalBox&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
  OptionalBox& operator=(const OptionalBox& o) {
    if (this != &o) replace(o.copied());
    return *this;
  }
  OptionalBox& operator=(OptionalBox&& o) noexcept {
    if (this != &o) replace(std::exchange(o.bits_, 0));
    return *this;
  }
  OptionalBox& operator=(std::nullopt_t) {
    reset();
    return *this;
  }
  template <class U>
    requires kMakesValue<U>
  OptionalBox& operator=(U&& value) {
    replace(own(new Node(std::forward<U>(value))));
    return *this;
  }
  ~OptionalBox() { release(bits_); }

  // A box whose value its copies share, read-only.
  static OptionalBox shared(T value) {
    OptionalBox box(std::move(value));
    box.bits_ |= kShared;
    return box;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    replace(own(new Node(std::forward<Args>(args)...)));
    return node()->value;
  }
  void reset() { replace(0); }
  [[nodiscard]] T value_or(T fallback) const { return bits_ ? node()->value : std::move(fallback); }
  // Callers check has_value() first, as with std::optional.
  T& value() { return *writable(); }
  const T& value() const { return node()->value; }
  // A copy as a plain optional, for code that hands optionals around.
  operator std::optional<T>() const {  // NOLINT: reads like std::optional
    return bits_ ? std::optional<T>(node()->value) : std::nullopt;
  }
  [[nodiscard]] bool has_value() const { return bits_ != 0; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *writable(); }
  const T& operator*() const { return node()->value; }
  T* operator->() { return writable(); }
  const T* operator->() const { return bits_ ? &node()->value : nullptr; }
  // Whether this box reads a value it may share with others (for tests and
  // measurement).
  [[nodiscard]] bool shares() const { return (bits_ & kShared) != 0; }
  // Turns a value of this box's own into one its copies share read-only.
  void share() {
    if (bits_ != 0) bits_ |= kShared;
  }
  void swap(OptionalBox& o) noexcept { std::swap(bits_, o.bits_); }
  friend void swap(OptionalBox& a, OptionalBox& b) noexcept { a.swap(b); }

  friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
    if (!a.bits_ || !b.bits_) return !a.bits_ && !b.bits_;
    return a.node() == b.node() || a.node()->value == b.node()->value;
  }
  friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.bits_; }
  friend bool operator==(const OptionalBox& a, const T& b) { return a.bits_ && a.node()->value == b; }
  friend bool operator==(const OptionalBox& a, const std::optional<T>& b) {
    if (!a.bits_ || !b) return !a.bits_ && !b;
    return a.node()->value == *b;
  }

 private:
  static std::uintptr_t own(Node* n) {
    static_assert(alignof(Node) >= 2, "the low bit of a node's address marks sharing");
    return reinterpret_cast<std::uintptr_t>(n);
  }
  static Node* node_of(std::uintptr_t bits) { return reinterpret_cast<Node*>(bits & ~kShared); }
  [[nodiscard]] Node* node() const { return node_of(bits_); }
  static void release(std::uintptr_t bits) {
    if (bits == 0) return;
    Node* n = node_of(bits);
    if ((bits & kShared) == 0 || n->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete n;
  }
  void replace(std::uintptr_t bits) { release(std::exchange(bits_, bits)); }
  // What a copy of this box holds: the same shared node, or a deep copy.
  [[nodiscard]] std::uintptr_t copied() const {
    if (bits_ == 0) return 0;
    if ((bits_ & kShared) != 0) {
      node()->holders.fetch_add(1, std::memory_order_relaxed);
      return bits_;
    }
    return own(new Node(node()->value));
  }
  // The value for writing: a shared one is taken over when no other box
  // holds it, copied otherwise.
  T* writable() {
    if ((bits_ & kShared) != 0) {
      Node* n = node();
      if (n->holders.load(std::memory_order_acquire) == 1) {
        bits_ = own(n);
      } else {
        replace(own(new Node(n->value)));
      }
    }
    return bits_ ? &node()->value : nullptr;
  }

  std::uintptr_t bits_ = 0;  // a Node*, its low bit kShared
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
