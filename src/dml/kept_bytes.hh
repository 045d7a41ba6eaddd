// Bytes a model keeps from what it was read from, to splice them back
// unchanged on write. A part's bytes outlive its reading in a shared buffer;
// kept bytes that lie inside the buffer being read on this thread are held
// as a view with a share of that buffer rather than as a copy, so a deck's
// shapes do not hold their part twice. Bytes from anywhere else (a fragment
// read alone, a string made in code) are copied, as they must be.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quarn::dml {

class KeptBytes {
 public:
  // None kept (a model built in code).
  KeptBytes() = default;
  // A copy of `bytes`, held alone.
  explicit KeptBytes(std::string bytes);
  KeptBytes(const KeptBytes&) = default;
  KeptBytes& operator=(const KeptBytes&) = default;
  // A moved-from value keeps none: its view must not outlive the owner.
  KeptBytes(KeptBytes&& other) noexcept
      : owner_(std::move(other.owner_)), view_(std::exchange(other.view_, {})) {}
  KeptBytes& operator=(KeptBytes&& other) noexcept {
    owner_ = std::move(other.owner_);
    view_ = std::exchange(other.view_, {});
    return *this;
  }
  ~KeptBytes() = default;
  // `bytes` viewed inside the buffer being read on this thread when they lie
  // in it, else copied.
  [[nodiscard]] static KeptBytes keep(std::string_view bytes);

  [[nodiscard]] bool has_value() const { return owner_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The bytes; empty when none are kept.
  [[nodiscard]] std::string_view view() const { return view_; }
  [[nodiscard]] std::string_view operator*() const { return view_; }
  [[nodiscard]] std::string value_or(std::string_view fallback) const {
    return std::string(has_value() ? view_ : fallback);
  }
  void reset() {
    owner_.reset();
    view_ = {};
  }

  // Equal when both keep none, or both keep the same bytes, however held.
  friend bool operator==(const KeptBytes& a, const KeptBytes& b) {
    return a.has_value() == b.has_value() && a.view_ == b.view_;
  }
  friend bool operator==(const KeptBytes& a, std::string_view b) {
    return a.has_value() && a.view_ == b;
  }
  friend std::ostream& operator<<(std::ostream& out, const KeptBytes& kept);

 private:
  KeptBytes(std::shared_ptr<const void> owner, std::string_view view)
      : owner_(std::move(owner)), view_(view) {}

  // Owns the bytes `view_` shows: the shared buffer or a copy's own string.
  std::shared_ptr<const void> owner_;
  std::string_view view_;
};

// While alive, KeptBytes::keep on this thread views bytes inside `bytes`,
// which `owner` owns, instead of copying them; the range in force before is
// back afterwards. A null owner or empty bytes put no range in force.
class KeptBytesOwner {
 public:
  KeptBytesOwner(std::shared_ptr<const void> owner, std::string_view bytes);
  ~KeptBytesOwner();
  KeptBytesOwner(const KeptBytesOwner&) = delete;
  KeptBytesOwner& operator=(const KeptBytesOwner&) = delete;

 private:
  std::shared_ptr<const void> owner_;
  std::string_view bytes_;
  const KeptBytesOwner* previous_;

  friend class KeptBytes;
};

// Applies `edit(std::string&)` to a copy of the bytes and, when what it
// returns tests true, keeps the edited copy, held alone; otherwise `kept` is
// left as it was. Returns what `edit` returned.
template <class Edit>
auto edit_kept_bytes(KeptBytes& kept, Edit&& edit) {
  std::string copy(kept.view());
  auto done = edit(copy);
  if (done) kept = KeptBytes(std::move(copy));
  return done;
}

}  // namespace quarn::dml
