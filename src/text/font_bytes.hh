// Font data shared by reference: the face index, the loaded faces, the
// face descriptors of a finished render and the shaper all view one buffer.
// Built-in faces view static memory and own nothing, so cloning an index of
// them never copies or allocates font bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarn::text {

class FontBytes {
 public:
  FontBytes() = default;
  // Takes the bytes over into one new shared buffer.
  static FontBytes own(std::vector<uint8_t> bytes) {
    auto buffer = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    FontBytes result;
    result.view_ = std::span<const uint8_t>(buffer->data(), buffer->size());
    result.owner_ = std::move(buffer);
    return result;
  }
  static FontBytes own(std::string_view bytes) {
    return own(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // A view into a buffer some other owner keeps alive (a package part).
  static FontBytes share(std::shared_ptr<const void> owner, std::span<const uint8_t> bytes) {
    FontBytes result;
    result.view_ = bytes;
    result.owner_ = std::move(owner);
    return result;
  }
  // Static storage that outlives every user (the embedded faces).
  static FontBytes view_static(std::span<const uint8_t> bytes) {
    FontBytes result;
    result.view_ = bytes;
    result.static_ = true;
    return result;
  }

  [[nodiscard]] std::span<const uint8_t> bytes() const { return view_; }
  [[nodiscard]] const uint8_t* data() const { return view_.data(); }
  [[nodiscard]] size_t size() const { return view_.size(); }
  [[nodiscard]] bool empty() const { return view_.empty(); }
  // The same buffer (not merely equal bytes).
  [[nodiscard]] bool same_buffer(const FontBytes& other) const {
    return view_.data() == other.view_.data() && view_.size() == other.view_.size();
  }
  [[nodiscard]] long use_count() const { return owner_.use_count(); }
  // Static storage: the bytes never change and never go away, so whatever
  // is derived from them may be kept for the whole process.
  [[nodiscard]] bool is_static() const { return static_ && !view_.empty(); }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> view_;
  bool static_ = false;
};

}  // namespace quarn::text
