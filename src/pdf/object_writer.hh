// The file being written: indirect objects appended once each under numbers
// settled in advance, their offsets recorded for the cross-reference table,
// and the trailer. Dictionaries keep their keys in the order added.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/error.hh"

namespace quarn::pdf {

// "5 0 R"
[[nodiscard]] std::string reference(int32_t number);

class Dict {
 public:
  Dict& name(std::string_view key, std::string_view value);
  Dict& integer(std::string_view key, int64_t value);
  Dict& real(std::string_view key, double value);
  Dict& ref(std::string_view key, int32_t number);
  Dict& boolean(std::string_view key, bool value);
  Dict& text(std::string_view key, std::string_view utf8);        // text string
  Dict& bytes(std::string_view key, std::string_view bytes);      // byte string
  Dict& raw(std::string_view key, std::string_view value);        // formatted value
  [[nodiscard]] std::string str() const;

 private:
  void key(std::string_view key);
  std::string entries_;
};

// "[a b c]" from formatted elements.
[[nodiscard]] std::string array(std::span<const std::string> elements);
[[nodiscard]] std::string real_array(std::span<const double> values);

// zlib format at level 6.
[[nodiscard]] std::string deflate_bytes(std::string_view data);

class ObjectWriter {
 public:
  ObjectWriter();

  void object(int32_t number, std::string_view body);
  // "Length" first, then the dictionary's own entries.
  void stream(int32_t number, const Dict& dict, std::string_view data);

  // Cross-reference table and trailer; the buffer is handed over.
  [[nodiscard]] std::string finish(int32_t root, std::optional<int32_t> info,
                                   std::optional<std::string_view> id);
  [[nodiscard]] const std::string& bytes() const { return out_; }

 private:
  void begin(int32_t number);
  std::string out_;
  std::vector<int64_t> offsets_;  // by number; -1 never begun
};

}  // namespace quarn::pdf
