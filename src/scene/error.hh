// The one error of page resolution: a theme style index past its list, a
// phClr that has nothing to stand for, or a value that does not resolve
// (a colour, a universal measure, a geometry, a nesting limit). Only these
// make a shape unresolved or a page fail; everything else degrades the node
// and is reported in words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quarn::scene {

struct StyleResolutionError {
  struct IndexOutOfRange {
    std::string kind;  // "fill", "background fill", "line", "effect", ...
    std::uint64_t available = 0;
    std::uint32_t index = 0;
    bool operator==(const IndexOutOfRange&) const = default;
  };
  struct UnresolvedPlaceholderColour {
    std::string kind;
    bool operator==(const UnresolvedPlaceholderColour&) const = default;
  };
  struct Unresolvable {
    std::string message;
    std::string what;  // the construct: "colour", "universal measure", ...
    bool operator==(const Unresolvable&) const = default;
  };
  std::variant<IndexOutOfRange, UnresolvedPlaceholderColour, Unresolvable> value;

  [[nodiscard]] static StyleResolutionError index_out_of_range(std::string_view kind,
                                                               std::uint64_t available,
                                                               std::uint32_t index) {
    return {IndexOutOfRange{std::string(kind), available, index}};
  }
  [[nodiscard]] static StyleResolutionError unresolved_placeholder(std::string_view kind) {
    return {UnresolvedPlaceholderColour{std::string(kind)}};
  }
  [[nodiscard]] static StyleResolutionError unresolvable(std::string message,
                                                         std::string_view what) {
    return {Unresolvable{std::move(message), std::string(what)}};
  }
  bool operator==(const StyleResolutionError&) const = default;
};

// The other names the error goes by where a step fails.
using SceneError = StyleResolutionError;
using ThemeStyleError = StyleResolutionError;

[[nodiscard]] std::string describe_style_error(const StyleResolutionError& error);

}  // namespace quarn::scene
