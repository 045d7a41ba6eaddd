/*
 * Turns the text attributes of layout instructions into values the acceptance checks can use, and
 * turns instructions back into text for their messages. Most readers go through one lookup that
 * separates an absent attribute from an empty one; number and count parsing build on it and report
 * bad input as a value instead of throwing their own errors. Owner names and paths are derived
 * step by step from parent to child, so a caller walking the tree has to pass down the result for
 * the enclosing instruction. The functions share no state.
 */
#include "smartart/instruction_attributes.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quarn::smartart {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;

// The first pair with the name wins if there are duplicates. The result is a view into the pair's
// own string, so the list must outlive it and stay unmodified.
OptionalText lookup_pair_value(std::span<const std::pair<std::string, std::string>> pairs,
                               std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

// Lists names only, sorted so that document order does not matter: `ptType` then `axis` gives
// "axis,ptType". Duplicates are kept, and an empty list gives an empty string.
std::string attribute_field_set(const AttributeList& attributes) {
  std::vector<std::string_view> names;
  names.reserve(attributes.size());
  for (const auto& [name, value] : attributes) names.push_back(name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += names[i];
  }
  return out;
}

namespace {

// Only `a` is folded, and only for ASCII letters, so `b` has to be passed in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the Unicode white space starting at `i`, 0 when none.
size_t white_space_at(std::string_view s, size_t i) {
  // Reads past the end yield 0, which matches none of the tested bytes, so a sequence cut off at
  // the end of the text is not taken for white space.
  const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  const unsigned c0 = b(0);
  if (c0 == ' ' || (c0 >= 0x09 && c0 <= 0x0d)) return 1;
  if (c0 == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
  if (c0 == 0xe1 && b(1) == 0x9a && b(2) == 0x80) return 3;  // U+1680
  if (c0 == 0xe2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8a) || b(2) == 0xa8 || b(2) == 0xa9 || b(2) == 0xaf))
    return 3;  // U+2000..200A, U+2028, U+2029, U+202F
  if (c0 == 0xe2 && b(1) == 0x81 && b(2) == 0x9f) return 3;  // U+205F
  if (c0 == 0xe3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Returns nullopt for empty or blank text. " 1 1 0" gives "1".
std::optional<std::string_view> first_word(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t w = white_space_at(s, i);
    if (w == 0) break;
    i += w;
  }
  if (i == s.size()) return std::nullopt;
  size_t end = i;
  while (end < s.size() && white_space_at(s, end) == 0) ++end;
  return s.substr(i, end - i);
}

std::optional<uint64_t> parse_unsigned_word(std::string_view word) {
  // std::from_chars does not accept a plus sign, so one is removed here. A minus sign fails the
  // digit check below.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  for (char c : word) {
    if (!is_digit(c)) return std::nullopt;
  }
  uint64_t value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The digits are already verified, so this catches overflow: 18446744073709551615 is still
  // accepted, one more is not.
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

// Checks the whole text against a decimal grammar before converting it. "5.", ".5" and "-1e3"
// pass; ".", "1e", "0x10" and text with spaces do not. Infinity and NaN are returned as values, so
// callers that need a finite number must test for it.
std::optional<double> parse_decimal_number(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (equals_ignoring_case(body, "nan")) return std::nan("");
  size_t i = 0, digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  // Digits are counted on both sides of the point together, which is what lets either side be
  // empty but not both.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Out of range still names a number: it is infinite or zero.
  if (ec == std::errc::result_out_of_range) {
    // The grammar check guarantees a character after the exponent letter, so the index is in
    // range.
    const bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                      body[body.find_first_of("eE") + 1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// An absent attribute is acceptable and gives no message. "inf", "nan" and "1e400" parse as
// numbers but are refused as not finite.
std::optional<std::string> check_numeric_attribute(const AttributeList& attributes, std::string_view name) {
  const auto value = lookup_pair_value(attributes, name);
  if (!value) return std::nullopt;
  const auto number = parse_decimal_number(*value);
  if (!number) return "SmartArt `" + std::string(name) + "` is not numeric";
  if (!std::isfinite(*number)) return "SmartArt `" + std::string(name) + "` is not finite";
  return std::nullopt;
}

bool attribute_value_in(const AttributeList& attributes, std::string_view name,
                        std::initializer_list<std::string_view> allowed) {
  const auto value = lookup_pair_value(attributes, name);
  // Absence is accepted; an attribute present with empty text still has to be in the list.
  if (!value) return true;
  return std::find(allowed.begin(), allowed.end(), *value) != allowed.end();
}

std::expected<uint64_t, std::string> iteration_axis_nodes(const AttributeList& attributes, uint64_t node_count) {
  // A reference counts as one node, and its axis and `cnt` are not examined.
  if (lookup_pair_value(attributes, "ref")) return 1;
  const std::string_view axis = lookup_pair_value(attributes, "axis").value_or("self");
  uint64_t count = 0;
  if (axis == "ch") {
    count = node_count;
  } else if (axis == "self" || axis == "ch ch" || axis == "par ch" || axis == "root des") {
    count = 1;
  } else if (axis == "followSib") {
    // The count is unsigned, so zero nodes must be handled apart or the subtraction would wrap
    // around.
    count = node_count == 0 ? 0 : node_count - 1;
  } else {
    return std::unexpected("unsupported SmartArt iteration axis `" + std::string(axis) + "`");
  }
  // Only the first word of `cnt` limits the count, and a blank one sets no limit. With 5 nodes,
  // `followSib` gives 4 and a `cnt` of "1" lowers that to 1.
  if (const auto cnt = lookup_pair_value(attributes, "cnt")) {
    if (const auto word = first_word(*cnt)) {
      const auto limit = parse_unsigned_word(*word);
      if (!limit) return std::unexpected("SmartArt iteration count is invalid");
      count = std::min(count, *limit);
    }
  }
  return count;
}

std::optional<std::string> instruction_owner(const DiagramRenderInstruction& instruction,
                                             const std::optional<std::string>& inherited) {
  // Only layout nodes start a new owner; everything else keeps the enclosing one. An unnamed
  // layout node is "#root" when nothing was inherited and "#anonymous" otherwise.
  if (instruction.kind != K::LayoutNode) return inherited;
  if (const auto name = lookup_pair_value(instruction.attributes, "name")) return std::string(*name);
  return std::string(inherited ? "#anonymous" : "#root");
}

std::string owner_text(const std::optional<std::string>& owner) { return owner.value_or("#none"); }

// Parent "layoutNode[0]", name "choose" and index 0 give "layoutNode[0]/choose[0]", the form that
// path prefixes in the acceptance checks are compared with.
std::string child_instruction_path(std::string_view parent, std::string_view name, size_t index) {
  std::string out(parent);
  out += '/';
  out += name;
  out += '[';
  out += std::to_string(index);
  out += ']';
  return out;
}

std::string debug_text(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // 0x100 lies above any byte value, so it cannot collide with a real control code, including 0.
    unsigned control = 0x100;  // none
    if (c < 0x20 || c == 0x7f) control = c;
    // C1 controls arrive as two UTF-8 bytes.
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        control = next;
        ++i;
      }
    }
    switch (control) {
      case 0x100:
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<char>(c);
        break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", control);
        out += buffer;
      }
    }
  }
  out += '"';
  return out;
}

std::string debug_optional(OptionalText text) {
  return text ? "Some(" + debug_text(*text) + ")" : std::string("None");
}

std::string debug_tuple(std::span<const OptionalText> members) {
  std::string out = "(";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out += ", ";
    out += debug_optional(members[i]);
  }
  out += ')';
  return out;
}

std::string debug_pairs(std::span<const std::pair<std::string, std::string>> pairs) {
  std::string out = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ", ";
    out += '(' + debug_text(pairs[i].first) + ", " + debug_text(pairs[i].second) + ')';
  }
  out += ']';
  return out;
}

namespace {

// Variable and Unsupported also print `held_name`, since the kind alone would not tell which one
// was met.
std::string debug_kind(const DiagramRenderInstruction& instruction) {
  switch (instruction.kind) {
    case K::LayoutNode: return "LayoutNode";
    case K::Algorithm: return "Algorithm";
    case K::Parameter: return "Parameter";
    case K::ConstraintList: return "ConstraintList";
    case K::Constraint: return "Constraint";
    case K::RuleList: return "RuleList";
    case K::Rule: return "Rule";
    case K::ForEach: return "ForEach";
    case K::Choose: return "Choose";
    case K::Condition: return "Condition";
    case K::Else: return "Else";
    case K::Shape: return "Shape";
    case K::PresentationOf: return "PresentationOf";
    case K::VariableList: return "VariableList";
    case K::Variable: return "Variable(" + debug_text(instruction.held_name) + ")";
    case K::AdjustmentList: return "AdjustmentList";
    case K::Adjustment: return "Adjustment";
    case K::Unsupported: return "Unsupported(" + debug_text(instruction.held_name) + ")";
  }
  return "Unsupported";
}

}  // namespace

// Recurses through the children in order, so the text covers the whole subtree and grows with it.
std::string debug_instruction(const DiagramRenderInstruction& instruction) {
  std::string out = "DiagramRenderInstruction { kind: " + debug_kind(instruction) +
                    ", attributes: " + debug_pairs(instruction.attributes) + ", children: [";
  for (size_t i = 0; i < instruction.children.size(); ++i) {
    if (i) out += ", ";
    out += debug_instruction(instruction.children[i]);
  }
  out += "] }";
  return out;
}

}  // namespace quarn::smartart
