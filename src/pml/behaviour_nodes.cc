// Behaviour time nodes (`p:set`, `p:anim`, `p:animEffect`, `p:animMotion`,
// `p:cmd`): their common behaviour and the media command grammar.

#include <charconv>
#include <climits>
#include <cmath>

#include "opc/ascii_case.hh"
#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// Turns the XML of behaviour time nodes into typed values. read_common_behaviour finds a node's
// p:cBhvr and hands its bytes to read_behaviour_body, which collects the time node, target and
// attribute name; read_set_to_value does the same for p:to through read_to_value. read_cmd_node
// adds the media command, which parse_media_command interprets, using offset_ms to turn seconds
// into milliseconds. The XML readers tokenize their own slice afresh and build its namespace scope
// from the parent scope, so callers pass the scope outside the element. XML errors travel up as
// unexpected results, while an unrecognised command is kept as text.
Result<CommonBehaviour> read_behaviour_body(std::string_view text,
                                            const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) {
    return std::unexpected(missing_common_time_node_error());
  }
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  // Largest schema position met so far; positions may repeat but not fall. An equal position
  // passes the order check, so a second p:cTn or p:tgtEl reaches its own duplicate error instead.
  unsigned highest = 0;
  std::optional<CommonTimeNode> common;
  std::optional<TimeTarget> target;
  // The outer optional records that a p:attrNameLst was seen, the inner one whether it gave a
  // name. An empty list therefore still counts as the first when a second one turns up.
  std::optional<std::optional<std::string>> attribute_name;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:cBhvr"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) != "cBhvr") continue;
      if (!common) return std::unexpected(missing_common_time_node_error());
      // Only the time node is mandatory here. A missing p:tgtEl reads as TimeTarget::other(), the
      // same as an empty one.
      return CommonBehaviour{std::move(*common),
                             attribute_name ? std::move(*attribute_name)
                                            : std::optional<std::string>{},
                             target.value_or(TimeTarget::other())};
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    const Tag& tag = event->tag;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;
    // Elements from other namespaces are skipped before the order check, so they may stand
    // anywhere among the children.
    if (!element_in_namespace(child->scope, tag.qname, kPresentationMlNs)) continue;
    const std::string_view local = local_name(tag.qname);
    const unsigned position = behaviour_child_position(local);
    // Position 0 stands for a name without a rank: it is never out of order and never raises the
    // mark.
    if (position != 0 && position < highest) {
      return std::unexpected(xml::invalid_value_error(
          "p:" + xml::lossy_utf8(local) + " is out of schema order"));
    }
    if (position > highest) highest = position;
    if (local == "cTn") {
      // Gets the scope of p:cBhvr, not child->scope, since the bytes passed on include the child's
      // own start tag with its declarations.
      auto node = read_common_time_node(captured, *scope);
      if (!node) return std::unexpected(node.error());
      if (auto ok = set_common_time_node_once(common, std::move(*node)); !ok) {
        return std::unexpected(ok.error());
      }
    } else if (local == "tgtEl") {
      TimeTarget read = TimeTarget::other();
      if (event->kind == EventKind::Start) {
        auto found = read_target_element(captured, *scope);
        if (!found) return std::unexpected(found.error());
        read = *found;
      }
      if (target) return std::unexpected(xml::invalid_value_error("duplicate p:tgtEl"));
      target = read;
    } else if (local == "attrNameLst") {
      std::optional<std::string> name;
      if (event->kind == EventKind::Start) {
        auto found = read_attribute_name_list(captured, *scope);
        if (!found) return std::unexpected(found.error());
        name = std::move(*found);
      }
      if (auto ok = set_attribute_name_list_once(attribute_name, std::move(name)); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
}

// Value of one `p:to`: the `val` of its single animation value.
Result<std::optional<std::string>> read_to_value(std::string_view text,
                                                 const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return std::optional<std::string>{};
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  bool found = false;
  std::optional<std::string> value;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    // Children with content are captured whole further down, so the first End met here closes the
    // root itself.
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return value;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    const bool is_value =
        is_variant_value_element(local_name(event->tag.qname)) &&
        element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs);
    std::optional<AttributePairs> attrs;
    // Attributes are collected for a value element and for any child with content, so attrs is
    // always set when is_value holds and can be dereferenced below.
    if (event->kind == EventKind::Start || is_value) {
      auto collected = collect_attributes(event->tag);
      if (!collected) return std::unexpected(collected.error());
      attrs = std::move(*collected);
    }
    if (event->kind == EventKind::Start) {
      auto skipped = reader.capture(*event);
      if (!skipped) return std::unexpected(skipped.error());
    }
    if (!is_value) continue;
    if (found) {
      return std::unexpected(xml::invalid_value_error("duplicate p:animation variant"));
    }
    // Tracked apart from value, because a variant without a val attribute leaves value empty yet
    // must still make a second variant a duplicate.
    found = true;
    if (const std::string* val = find_attribute(*attrs, "val")) value = *val;
  }
}

// A decimal floating-point number in seconds: optional sign, digits with an
// optional point and fraction, optional exponent; or inf, infinity, nan in
// any case. Nothing else.
bool is_float_text(std::string_view t) {
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  if (opc::ascii_iequal(t, "inf") || opc::ascii_iequal(t, "infinity") || opc::ascii_iequal(t, "nan")) {
    return true;
  }
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, while "." and an empty text
  // fail.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

// Roughly the decimal exponent of a number written as checked above.
long long decimal_magnitude(std::string_view t) {
  std::size_t i = 0;
  long long leading = 0;  // position of the first non-zero digit
  long long int_digits = 0;
  bool found = false;
  bool in_fraction = false;
  long long fraction_zeros = 0;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!found && t[i] == '0') {
      if (in_fraction) ++fraction_zeros;
      continue;
    }
    if (!found) {
      found = true;
      // For 0.005 two zeros follow the point before the 5, which gives -(2 + 1) = -3, the exponent
      // of 5e-3.
      leading = in_fraction ? -(fraction_zeros + 1) : 0;
    }
    if (!in_fraction) ++int_digits;
  }
  // Without a non-zero digit the number is zero whatever its exponent, so the result is far below
  // any real magnitude.
  if (!found) return LLONG_MIN / 2;
  // Leading zeros were never counted, so 0012.5 has two integer digits and magnitude 1.
  if (int_digits > 0) leading = int_digits - 1;
  long long exponent = 0;
  if (i < t.size()) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    for (; i < t.size(); ++i) {
      // Digits are dropped once the exponent reaches a thousand million. It stays below 1e10, so a
      // very long exponent cannot overflow, and its sign still decides the outcome.
      if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return leading + exponent;
}

// Converts seconds to whole milliseconds, so "1.5" gives 1500. Text outside the grammar, negative
// times, infinities, nan and results above 2^64 give nullopt.
std::optional<std::uint64_t> offset_ms(std::string_view t) {
  if (!is_float_text(t)) return std::nullopt;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    // The sign has to come off first, because std::from_chars rejects a leading plus. It is
    // applied again after the conversion.
    t.remove_prefix(1);
  }
  double seconds = 0;
  if (opc::ascii_iequal(t, "nan")) return std::nullopt;
  if (opc::ascii_iequal(t, "inf") || opc::ascii_iequal(t, "infinity")) return std::nullopt;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), seconds,
                                   std::chars_format::general);
  // from_chars moves end past the whole number even when the value is out of range, so this test
  // can come before the look at ec.
  if (end != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // The converter leaves the value alone when it does not fit; tell
    // overflow (infinite) from underflow (zero) by the decimal magnitude.
    seconds = decimal_magnitude(t) > 0 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  if (negative) seconds = -seconds;
  const double product = seconds * 1000.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // The sign is tested before rounding, so -0.0001 is refused rather than rounded to zero.
  // Negative zero is not below 0.0 and passes as 0.
  if (std::isnan(product) || std::isinf(product) || product < 0.0 ||
      product > kTwoTo64) {
    return std::nullopt;
  }
  // For example, 0.0625 seconds is 62.5 and becomes 63.
  const double rounded = std::round(product);  // halves away from zero
  // Exactly 2^64 gets past the range check but does not fit the integer type. Converting it would
  // be undefined behaviour, so it becomes the largest value.
  if (rounded >= kTwoTo64) return UINT64_MAX;
  return static_cast<std::uint64_t>(rounded);
}

}  // namespace

// Takes the whole behaviour node and looks for p:cBhvr among its direct children. The loop runs on
// to the node's end tag even after a find, so duplicates and XML errors further on are still
// reported.
Result<CommonBehaviour> read_common_behaviour(std::string_view text,
                                              const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) {
    return std::unexpected(xml::missing_element_error("p:cBhvr"));
  }
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  // Set by any other presentation element, also one after p:cBhvr. A second p:cBhvr with content
  // is therefore a duplicate when it directly follows the first, but out of order when another
  // such element lies between.
  bool other_before = false;
  std::optional<CommonBehaviour> stored;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("p:cBhvr"));
    }
    if (event->kind == EventKind::End) {
      if (!stored) return std::unexpected(xml::missing_element_error("p:cBhvr"));
      return std::move(*stored);
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;
    if (!element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) {
      continue;
    }
    if (local_name(event->tag.qname) != "cBhvr") {
      other_before = true;
      continue;
    }
    if (event->kind == EventKind::Empty) {
      if (stored) return std::unexpected(xml::invalid_value_error("duplicate p:cBhvr"));
      // An empty p:cBhvr cannot hold the mandatory p:cTn, so it gets the same error as a body
      // without one.
      return std::unexpected(missing_common_time_node_error());
    }
    if (other_before) {
      return std::unexpected(xml::invalid_value_error("p:cBhvr is out of schema order"));
    }
    auto body = read_behaviour_body(captured, *scope);
    if (!body) return std::unexpected(body.error());
    if (stored) return std::unexpected(xml::invalid_value_error("duplicate p:cBhvr"));
    stored = std::move(*body);
  }
}

// Returns nullopt when the node is empty, has no p:to, or its p:to holds no value; callers cannot
// tell these cases apart. A second p:to is an error even if the first was empty, which is why seen
// is kept beside value.
Result<std::optional<std::string>> read_set_to_value(std::string_view text,
                                                     const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return std::optional<std::string>{};
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  bool seen = false;
  std::optional<std::string> value;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return value;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;
    if (local_name(event->tag.qname) != "to" ||
        !element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) {
      continue;
    }
    std::optional<std::string> read;
    if (event->kind == EventKind::Start) {
      auto to = read_to_value(captured, *scope);
      if (!to) return std::unexpected(to.error());
      read = std::move(*to);
    }
    if (seen) return std::unexpected(xml::invalid_value_error("duplicate p:to"));
    seen = true;
    value = std::move(read);
  }
}

// Reads the same text twice: first for the common behaviour among the children, then for the cmd
// attribute on the root tag. A command without a valid p:cBhvr fails before its attribute is
// looked at.
Result<CmdParts> read_cmd_node(std::string_view text, const NamespaceScope& parent) {
  auto behaviour = read_common_behaviour(text, parent);
  if (!behaviour) return std::unexpected(behaviour.error());
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("p:cmd"));
  }
  auto attrs = collect_attributes(root->tag);
  if (!attrs) return std::unexpected(attrs.error());
  const std::string* cmd = find_attribute(*attrs, "cmd");
  // A missing cmd attribute is no error; it is parsed as empty text and ends up as Kind::Text.
  return CmdParts{std::move(behaviour->common), behaviour->target,
                  parse_media_command(cmd ? std::string_view(*cmd) : std::string_view{})};
}

// Never fails: whatever matches no known form comes back as Kind::Text with its full wording.
// Matching is exact, including case and spaces.
MediaCommand parse_media_command(std::string_view text) {
  using Kind = MediaCommand::Kind;
  // Both spellings become Pause, and the result does not record which one was written.
  if (text == "togglePause" || text == "pause") return {Kind::Pause, {}, {}};
  if (text == "play") return {Kind::Play, {}, {}};
  if (text == "stop") return {Kind::Stop, {}, {}};
  auto argument = [&](std::string_view head) -> std::optional<std::string_view> {
    // Each head includes its opening bracket, so what is cut out lies strictly between the
    // brackets: "seek(2.5)" yields "2.5", and "seek()" yields an empty argument that offset_ms
    // refuses.
    if (text.size() > head.size() && text.starts_with(head) && text.ends_with(')')) {
      return text.substr(head.size(), text.size() - head.size() - 1);
    }
    return std::nullopt;
  };
  if (auto t = argument("playFrom(")) {
    // "playFrom(2.5)" becomes Play at 2500. With an unusable offset, such as "playFrom(-1)",
    // control falls through and the command is kept as text.
    if (auto ms = offset_ms(*t)) return {Kind::Play, *ms, {}};
  } else if (auto s = argument("seek(")) {
    if (auto ms = offset_ms(*s)) return {Kind::Seek, *ms, {}};
  }
  return {Kind::Text, {}, std::string(text)};
}

}  // namespace quarn::pml
