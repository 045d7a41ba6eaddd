#pragma once
// The common forms of a:xfrm, a:ln and the simple fills, read straight from
// their bytes: a start tag of plain attributes and empty children of the
// usual kinds, nothing else. Anything past that form, every fault included,
// is left to the general readers, so a plain read gives what they give or
// nothing.

#include <optional>
#include <string_view>

#include "dml/fill.hh"
#include "dml/line.hh"
#include "dml/transform.hh"
#include "xml/thread_switch.hh"

namespace quarn::dml {

// Each reads into a record as default-constructed and is true when `bytes`
// (an element's bytes, from its start tag through its end tag, or an empty
// tag) take the plain form and the record is then what the general reader
// gives; false otherwise, the record then to be dropped.

// The transform, as read_transform2d reads it.
[[nodiscard]] bool read_plain_transform2d(std::string_view bytes, Transform2D& transform);

// The line, as read_line_properties reads it with bindings in which the
// element's prefix is DrawingML's and a is not bound to anything else.
[[nodiscard]] bool read_plain_line_properties(std::string_view bytes, LineProperties& line);

// The fill (an empty noFill, or a solidFill empty or holding one colour
// element with its plain attributes and empty transforms), as read_fill
// reads it.
[[nodiscard]] bool read_plain_fill(std::string_view bytes, Fill& fill);

class PlainTagScan;
// The same for a noFill or solidFill inside another element, whose tag the
// scan has passed through "<", `prefix` and the name `local`: read on
// through its end.
[[nodiscard]] bool read_plain_fill_in(PlainTagScan& scan, std::string_view prefix,
                                      std::string_view local, Fill& fill);

// While one lives, read_transform2d, read_line_properties and read_fill on
// this thread read every element with their general readers, and shape
// properties copy their a:xfrm, a:ln and fill children out before reading
// them: the ways they were read before, kept so tests can hold both ways to
// the same records and faults.
class CopyPropertyChildrenWhileAlive : xml::ThreadSwitch {
 public:
  CopyPropertyChildrenWhileAlive();
};
// True while a CopyPropertyChildrenWhileAlive lives on this thread.
[[nodiscard]] bool copy_property_children();

// A cursor over an element's bytes that accepts only a narrow, plain
// spelling of tags: names of ASCII letters and digits (with one prefix),
// one space before each attribute, values in double quotes holding no
// reference, markup or white space but the space. Each step either matches
// and moves on or fails and leaves the cursor where it was.
class PlainTagScan {
 public:
  explicit PlainTagScan(std::string_view bytes) : text_(bytes) {}

  [[nodiscard]] bool at_end() const { return at_ == text_.size(); }

  // A name of letters and digits, starting with a letter; `prefixed` lets
  // it hold one colon (between two such names).
  [[nodiscard]] std::optional<std::string_view> name(bool prefixed) {
    const std::size_t from = at_;
    if (!word()) return std::nullopt;
    if (prefixed && at_ < text_.size() && text_[at_] == ':') {
      ++at_;
      if (!word()) {
        at_ = from;
        return std::nullopt;
      }
    }
    return text_.substr(from, at_ - from);
  }

  // "<" and a tag name; gives the name.
  [[nodiscard]] std::optional<std::string_view> open_tag() {
    if (!literal("<")) return std::nullopt;
    auto n = name(true);
    if (!n) --at_;
    return n;
  }

  // " name=\"value\""; gives both, the value raw (which is also its
  // decoded form, by what it may hold).
  struct Attribute {
    std::string_view name, value;
  };
  [[nodiscard]] std::optional<Attribute> attribute() {
    const std::size_t from = at_;
    Attribute out;
    if (!literal(" ")) return std::nullopt;
    auto n = name(true);
    if (!n || !literal("=\"")) {
      at_ = from;
      return std::nullopt;
    }
    out.name = *n;
    const std::size_t value_from = at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c < 0x20 || c > 0x7e || c == '&' || c == '<') {
        at_ = from;
        return std::nullopt;
      }
      ++at_;
    }
    if (at_ == text_.size()) {
      at_ = from;
      return std::nullopt;
    }
    out.value = text_.substr(value_from, at_ - value_from);
    ++at_;
    return out;
  }

  // The end of a start tag: true for "/>" (empty), false for ">".
  [[nodiscard]] std::optional<bool> tag_close() {
    if (literal("/>")) return true;
    if (literal(">")) return false;
    return std::nullopt;
  }

  // "<", `prefix` (the parent's, colon included) and a name without one;
  // gives the name.
  [[nodiscard]] std::optional<std::string_view> open_child(std::string_view prefix) {
    const std::size_t from = at_;
    if (literal("<") && literal(prefix)) {
      if (auto n = name(false)) return n;
    }
    at_ = from;
    return std::nullopt;
  }

  // "</", `prefix`, `local` and ">".
  [[nodiscard]] bool end_tag(std::string_view prefix, std::string_view local) {
    const std::size_t from = at_;
    if (literal("</") && literal(prefix) && literal(local) && literal(">")) return true;
    at_ = from;
    return false;
  }
  [[nodiscard]] bool end_tag(std::string_view qname) { return end_tag({}, qname); }

  // Passes over white space between children.
  void blank() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  [[nodiscard]] bool literal(std::string_view s) {
    if (!text_.substr(at_).starts_with(s)) return false;
    at_ += s.size();
    return true;
  }

 private:
  static bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool word() {
    if (at_ >= text_.size() || !letter(text_[at_])) return false;
    while (at_ < text_.size() && (letter(text_[at_]) || digit(text_[at_]))) ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace quarn::dml
