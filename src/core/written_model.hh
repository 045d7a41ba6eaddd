// Whether bytes our writer made from a slide or notes slide model read as
// that very model, without reading them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::core {

enum class SlidePartRoot { kSlide, kNotes };

// `source` is what the model was read from, `written` the writer's output
// for it. True when the two differ at most in what reading ignores or
// reads alike: what precedes the root (nothing, white space, or an XML 1.0
// declaration), the order of the root's namespace declarations and of its
// show flags against its other attributes (slides), the flags' spelling, and
// white space after the root. Everything after the root's start tag must be
// the same bytes, and the root must bind the same namespaces and carry the
// same other attributes in the same order. Reading `written` then gives the
// model reading `source` gives, with every kept slice holding the same text.
[[nodiscard]] bool written_reads_as_source(std::string_view source, std::string_view written,
                                           SlidePartRoot root);

// The same test over many parts. The parts of one deck mostly open alike
// (the same declaration and root start tag in both forms), and a pair
// opening with the very bytes of a pair found alike before is alike as far
// as those bytes go: only the rest is compared.
class WrittenFormCheck {
 public:
  [[nodiscard]] bool operator()(std::string_view source, std::string_view written,
                                SlidePartRoot root);

 private:
  // What precedes the body (everything up to the end of the root's start
  // tag) of the last pair found alike, per root.
  struct Heads {
    std::string source;
    std::string written;
  };
  std::optional<Heads> alike_[2];
};

}  // namespace quarn::core
