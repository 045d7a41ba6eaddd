#pragma once
// A view into an immutable, shared byte buffer. Models that keep XML for
// later splicing (transitions, timing, opaque time nodes) hold one of these
// instead of a copy, so the bytes they keep are exactly the bytes read and
// stay alive as long as any holder does.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quarn::pml {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes ownership of a fresh buffer and views all of it.
  explicit SharedBytes(std::string bytes)
      : buffer_(std::make_shared<const std::string>(std::move(bytes))),
        offset_(0),
        size_(buffer_->size()) {}
  SharedBytes(std::shared_ptr<const std::string> buffer, std::size_t offset,
              std::size_t size)
      : buffer_(std::move(buffer)), offset_(offset), size_(size) {}

  [[nodiscard]] std::string_view view() const {
    if (!buffer_) return {};
    return std::string_view(*buffer_).substr(offset_, size_);
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // Offset of this view inside the whole shared buffer.
  [[nodiscard]] std::size_t offset() const { return offset_; }
  [[nodiscard]] const std::shared_ptr<const std::string>& buffer() const {
    return buffer_;
  }

  // A narrower view sharing the same buffer; [begin, end) is relative to
  // this view and clamped to it.
  [[nodiscard]] SharedBytes slice(std::size_t begin, std::size_t end) const {
    if (end > size_) end = size_;
    if (begin > end) begin = end;
    return SharedBytes(buffer_, offset_ + begin, end - begin);
  }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.view() == b.view();
  }

 private:
  std::shared_ptr<const std::string> buffer_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quarn::pml
