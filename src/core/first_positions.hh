// The first position of each text in a list, found by value: one table of
// positions (open addressing, at least twice the list's length), so a
// deck's hundreds of relationship Ids cost one allocation instead of a
// node each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quarn::core {

// `TextAt(i)` gives the list's i-th text; the list must not change while
// the table is used.
template <class TextAt>
class FirstPositions {
 public:
  FirstPositions(std::size_t size, TextAt text_at) : text_at_(std::move(text_at)) {
    std::size_t capacity = 16;
    while (capacity < 2 * size) capacity *= 2;
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < size; ++i) {
      const std::string_view text = text_at_(i);
      for (std::size_t s = slot_of(text);; s = (s + 1) & mask_) {
        if (slots_[s] == kEmpty) {
          slots_[s] = i;
          break;
        }
        if (text_at_(slots_[s]) == text) {  // the first stays
          repeated_ = true;
          break;
        }
      }
    }
  }

  // The lowest position holding `text`.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view text) const {
    for (std::size_t s = slot_of(text);; s = (s + 1) & mask_) {
      if (slots_[s] == kEmpty) return std::nullopt;
      if (text_at_(slots_[s]) == text) return slots_[s];
    }
  }
  // Whether some text stands at two positions.
  [[nodiscard]] bool repeated() const { return repeated_; }

 private:
  static constexpr std::size_t kEmpty = SIZE_MAX;
  [[nodiscard]] std::size_t slot_of(std::string_view text) const {
    return std::hash<std::string_view>()(text) & mask_;
  }

  TextAt text_at_;
  std::vector<std::size_t> slots_;
  std::size_t mask_ = 0;
  bool repeated_ = false;
};

}  // namespace quarn::core
