// A set of Unicode scalar values, one bit each. Whatever text it is fed, it
// never holds more than the 136 KiB of one bit per code point, allocated
// when the first character enters, so it needs no bound on its members and
// never forgets one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn::text {

class CharacterSet {
 public:
  [[nodiscard]] bool contains(char32_t c) const {
    const size_t word = size_t(c) / 64;
    return word < words_.size() && (words_[word] >> (c % 64) & 1) != 0;
  }

  // Characters past U+10FFFF are no characters, and are not taken.
  void insert(char32_t c) {
    if (c > kLast) return;
    if (words_.empty()) words_.assign(kWords, 0);
    uint64_t& word = words_[size_t(c) / 64];
    const uint64_t bit = uint64_t(1) << (c % 64);
    if ((word & bit) == 0) ++size_;
    word |= bit;
  }

  [[nodiscard]] size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  void clear() {
    words_.clear();
    words_.shrink_to_fit();
    size_ = 0;
  }

 private:
  static constexpr char32_t kLast = 0x10FFFF;
  static constexpr size_t kWords = (size_t(kLast) + 1) / 64;
  std::vector<uint64_t> words_;
  size_t size_ = 0;
};

}  // namespace quarn::text
