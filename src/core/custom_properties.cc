/*
 * Reads and writes the custom properties part, keeping value types this code does not model as
 * their original XML. Reading takes two passes over the same bytes: the first proves nesting and
 * namespaces, which lets the second go by local names alone. Each property then becomes an entry
 * with one typed value. Writing puts back the root's extra namespace declarations, because kept
 * XML may use their prefixes. Doubles have their own parser and formatter, so infinities, NaN and
 * very large values survive the trip.
 */
#include "core/custom_properties.hh"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/property_xml.hh"
#include "opc/ascii_case.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {

namespace custom_value {
bool R8::operator==(const R8& other) const {
  // Comparing bits makes a NaN equal to the same NaN, which == would deny, and keeps 0 and -0
  // apart, as they are written differently.
  return std::bit_cast<uint64_t>(value) == std::bit_cast<uint64_t>(other.value);
}
}  // namespace custom_value

namespace {

using xml::EventKind;

// Every failure of the namespace pass gives this one error, including XML the reader cannot parse.
xml::OxmlError namespace_error() { return xml::UnexpectedElement{"custom properties namespace"}; }

bool is_tag(EventKind kind) { return kind == EventKind::kStart || kind == EventKind::kEmpty; }

// Every element sits where the part's schema puts it, in the right
// namespace: Properties, then property, then one variant-types value.
xml::Result<void> check_namespaces(std::string_view bytes) {
  xml::Reader reader(bytes);
  xml::NamespaceStack scopes;
  bool saw_root = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(namespace_error());
    if (event->kind == EventKind::kEof) break;
    if (event->kind == EventKind::kEnd) {
      scopes.pop();
      continue;
    }
    if (!is_tag(event->kind)) continue;
    // Taken before the tag is pushed, so the root has depth 0, a property 1 and its value 2.
    size_t depth = scopes.open_elements();
    xml::StartTag tag = event->tag();
    xml::NamespaceScope scope;
    if (event->kind == EventKind::kStart) {
      auto pushed = scopes.push(tag, reader.version());
      if (!pushed) return std::unexpected(namespace_error());
      scope = **pushed;
    } else {
      // An empty tag has no end event to pop it, so its scope is worked out without being left on
      // the stack. Pushing it would make every later depth too large by one.
      auto derived = scopes.derive(tag, reader.version());
      if (!derived) return std::unexpected(namespace_error());
      scope = std::move(*derived);
    }
    // Content inside a value, such as the items of a vector, is not checked, but its tags are
    // still pushed to keep the depth right.
    if (depth >= 3) continue;
    auto ns = xml::resolve_element_namespace(scope, tag.name());
    std::string_view local = xml::local_name(tag.name());
    if (depth == 0) {
      saw_root = true;
      if (local != "Properties" || ns != kCustomPropertiesNamespace) {
        return std::unexpected(namespace_error());
      }
    } else if (depth == 1) {
      if (local != "property" || ns != kCustomPropertiesNamespace) {
        return std::unexpected(namespace_error());
      }
      xml::Attributes attributes(tag);
      for (;;) {
        auto attribute = attributes.next();
        if (!attribute) return std::unexpected(namespace_error());
        if (!*attribute) break;
        std::string_view prefix = xml::name_prefix((*attribute)->name);
        bool prefixed = (*attribute)->name.find(':') != std::string_view::npos;
        // The later lookup of fmtid, pid and name ignores prefixes, so an attribute such as x:pid
        // is refused here before it could pass for pid. Namespace declarations are let through.
        if (prefixed && prefix != "xmlns") return std::unexpected(namespace_error());
      }
    } else if (ns != kVariantTypesNamespace) {
      return std::unexpected(namespace_error());
    }
  }
  // Catches input with no element at all and input that ends with elements still open. A second
  // root passes here and is refused by read_custom_properties.
  if (!saw_root || scopes.open_elements() != 0) return std::unexpected(namespace_error());
  return {};
}

// The first attribute with this local name, decoded.
const std::string* custom_properties_attribute_named(const xml::AttributePairs& pairs, std::string_view local) {
  for (const auto& pair : pairs) {
    if (xml::local_name(pair.name) == local) return &pair.value;
  }
  return nullptr;
}

std::optional<double> parse_r8(std::string_view text) {
  // The schema's own spellings come first; the looser forms, such as "+Infinity", are handled
  // further down.
  if (text == "INF") return std::numeric_limits<double>::infinity();
  if (text == "-INF") return -std::numeric_limits<double>::infinity();
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  std::string_view body = text;
  bool negative = false;
  // from_chars takes no leading plus, so the sign is removed here and applied to the result at the
  // end.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // A second sign is refused explicitly, because from_chars would accept the minus left over from
  // "+-5".
  if (body.empty() || body[0] == '+' || body[0] == '-') return std::nullopt;
  // Words in any letter case; from_chars would also take "nan(...)".
  const std::string lower = opc::ascii_lowercase(body);
  if (lower == "inf" || lower == "infinity") {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  for (char c : body) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                   std::chars_format::general);
  // Out of range reads as the infinity or zero it rounds to.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value untouched when it is out of range, so the sign of the exponent
    // tells which way it went: "1e400" becomes infinity and "1e-400" becomes 0.
    bool exponent_negative = body.find("e-") != std::string_view::npos ||
                             body.find("E-") != std::string_view::npos;
    value = exponent_negative ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The whole text must be used up: "1.5.2" parses as 1.5 with ".2" left over and is refused.
  if (end != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

xml::OxmlError typed_value_error(std::string_view element, std::string_view what,
                                 std::optional<std::string_view> text) {
  // No text stands for an empty-element tag, so <vt:i4/> is reported as "vt:i4 must be an integer,
  // got an empty value".
  std::string message = std::string(element) + " must be " + std::string(what) + ", got ";
  message += text ? std::string(*text) : std::string("an empty value");
  return xml::invalid_value_error(message);
}

xml::Result<CustomValue> read_value(xml::Reader& reader, const xml::Event& start,
                                    std::string_view input) {
  std::string_view local = xml::local_name(start.name());
  bool empty = start.kind == EventKind::kEmpty;
  // A lambda, so the element is consumed only by the branch that wants its text. Each branch must
  // consume it exactly once, by collecting or by skipping, to leave the reader just past the
  // value.
  auto text = [&]() { return collect_element_text(reader, start); };
  if (local == "lpstr" || local == "lpwstr" || local == "filetime") {
    auto t = text();
    if (!t) return std::unexpected(std::move(t.error()));
    if (local == "lpstr") return custom_value::Lpstr{std::move(*t)};
    if (local == "lpwstr") return custom_value::Lpwstr{std::move(*t)};
    return custom_value::Filetime{std::move(*t)};
  }
  if (local == "i4" || local == "r8" || local == "bool") {
    auto t = text();
    if (!t) return std::unexpected(std::move(t.error()));
    std::optional<std::string_view> shown;
    // Keeps the untrimmed text for the message, so an error shows what the part really holds.
    if (!empty) shown = *t;
    std::string_view trimmed = trim_unicode_space(*t);
    if (local == "i4") {
      auto v = parse_i32(trimmed);
      if (!v || empty) return std::unexpected(typed_value_error("vt:i4", "an integer", shown));
      return custom_value::I4{*v};
    }
    if (local == "r8") {
      auto v = parse_r8(trimmed);
      if (!v || empty) return std::unexpected(typed_value_error("vt:r8", "a number", shown));
      return custom_value::R8{*v};
    }
    auto v = parse_xsd_bool(trimmed);
    if (!v || empty) return std::unexpected(typed_value_error("vt:bool", "a Boolean", shown));
    return custom_value::Bool{*v};
  }
  if (local == "empty") {
    // Whatever a vt:empty contains is skipped and not kept.
    auto skipped = skip_element(reader, start);
    if (!skipped) return std::unexpected(std::move(skipped.error()));
    return custom_value::Empty{};
  }
  // A kind without a case of its own, such as a vector, is copied byte for byte from its opening
  // bracket to the end of its element. The offsets count from the start of the part, so input must
  // be the same bytes the reader was given.
  uint64_t begin = start.offset;
  auto end = skip_element(reader, start);
  if (!end) return std::unexpected(std::move(end.error()));
  return custom_value::Raw{std::string(input.substr(begin, *end - begin))};
}

xml::Result<CustomPropertyEntry> read_property(xml::Reader& reader, const xml::Event& start,
                                               std::string_view input) {
  if (start.kind == EventKind::kEmpty) {
    return std::unexpected(xml::MissingElement{"custom property value"});
  }
  auto attributes = xml::collect_attributes(start.tag(), reader.version());
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  CustomPropertyEntry entry;
  // fmtid and pid are required, while a missing name is kept as unset, so the writer leaves the
  // attribute out again.
  const std::string* fmtid = custom_properties_attribute_named(*attributes, "fmtid");
  if (fmtid == nullptr) return std::unexpected(xml::MissingElement{"custom property fmtid attribute"});
  const std::string* pid = custom_properties_attribute_named(*attributes, "pid");
  if (pid == nullptr) return std::unexpected(xml::MissingElement{"custom property pid attribute"});
  auto pid_value = parse_i32(*pid);
  if (!pid_value) {
    return std::unexpected(
        xml::invalid_value_error("custom property pid must be an integer, got " + *pid));
  }
  entry.fmtid = *fmtid;
  entry.pid = *pid_value;
  if (const std::string* name = custom_properties_attribute_named(*attributes, "name")) entry.name = *name;

  std::optional<CustomValue> value;
  // Limits the loop to this property: its kEof means the property's end, not the end of the part.
  // read_value advances the underlying reader past the value, so the next event here is whatever
  // follows it.
  xml::SubReader sub(reader, start);
  for (;;) {
    auto event = sub.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    if (event->kind == EventKind::kEof) break;
    if (!is_tag(event->kind)) continue;
    // Two values are an error and not a case of the last one winning, since an entry can hold only
    // one and the other would be lost.
    if (value) {
      return std::unexpected(xml::invalid_value_error("custom property has more than one value"));
    }
    auto read = read_value(reader, *event, input);
    if (!read) return std::unexpected(std::move(read.error()));
    value = std::move(*read);
  }
  if (!value) return std::unexpected(xml::MissingElement{"custom property value"});
  entry.value = std::move(*value);
  return entry;
}

xml::Result<void> collect_root_declarations(const xml::StartTag& tag, xml::XmlVersion version,
                                            CustomPropertiesData& data) {
  auto attributes = xml::collect_attributes(tag, version);
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  for (auto& pair : *attributes) {
    // Declarations of a prefix are kept for the sake of raw values that use it. The default
    // namespace and vt are left out because the writer declares both itself, and a repeated
    // attribute would make the XML ill-formed.
    if (pair.name.starts_with("xmlns:") && pair.name.size() > 6 && pair.name != "xmlns:vt") {
      data.namespace_declarations.emplace_back(std::move(pair.name), std::move(pair.value));
    }
  }
  return {};
}

void write_r8(xml::Writer& writer, double value) {
  writer.start("vt:r8");
  writer.raw_span(format_r8(value));
  writer.end("vt:r8");
}

}  // namespace

std::string_view custom_value_kind(const CustomValue& value) {
  // Indexed by the variant's position, so the names must follow the order of CustomValue's
  // alternatives, and a new alternative needs its name here.
  constexpr std::string_view kKinds[] = {"lpstr", "lpwstr",   "i4",    "r8",
                                         "bool",  "filetime", "empty", "raw"};
  return kKinds[value.index()];
}

std::string format_r8(double value) {
  // The special values use the spellings parse_r8 matches first; to_chars would print "inf" and
  // "nan".
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The shortest round-trip digits come from the scientific form; fixed
  // form would print every digit of a large value's exact binary expansion
  // (1e300 as 301 digits of noise), so the digits are placed by hand.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";  // cannot happen: the buffer holds any double
  std::string_view text(buffer, size_t(end - buffer));
  std::string out;
  if (text.starts_with('-')) {
    out += '-';
    text.remove_prefix(1);
  }
  // Splits the scientific form: 12.5 arrives as "1.25e+01", giving the digits "125" and the
  // exponent 1.
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view power = text.substr(e + 1);
  // from_chars refuses a leading plus but reads a minus, so only the plus is removed.
  if (power.starts_with('+')) power.remove_prefix(1);
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  int count = int(digits.size());
  // The digits end at or before the units place, so zeros fill the gap: 1500 is "1.5e+03", digits
  // "15", and 3 - 1 = 2 zeros follow.
  if (exponent >= count - 1) {
    out += digits;
    out.append(size_t(exponent - (count - 1)), '0');
  } else if (exponent >= 0) {
    // The point falls inside the digits, after exponent + 1 of them: "125" with exponent 1 becomes
    // "12.5".
    out += digits.substr(0, size_t(exponent + 1));
    out += '.';
    out += digits.substr(size_t(exponent + 1));
  } else {
    out += "0.";
    // Below 1 the first digit stands at place -exponent after the point: 0.005 is "5e-03", so two
    // zeros come before the 5.
    out.append(size_t(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

xml::Result<CustomPropertiesData> read_custom_properties(std::string_view bytes) {
  // Must come first: everything below matches local names and relies on the namespaces being
  // right.
  if (auto checked = check_namespaces(bytes); !checked) return std::unexpected(checked.error());
  enum class State { kBefore, kInside, kAfter } state = State::kBefore;
  CustomPropertiesData data;
  xml::Reader reader(bytes);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    if (event->kind == EventKind::kEof) break;
    if (event->kind == EventKind::kEnd) {
      // read_property consumes its own end tag, so the end seen at depth 0 is the root's.
      if (state == State::kInside && reader.depth() == 0) state = State::kAfter;
      continue;
    }
    if (!is_tag(event->kind)) continue;
    std::string_view local = xml::local_name(event->name());
    if (state == State::kBefore && local == "Properties") {
      // An empty root still keeps its declarations: nothing read is dropped.
      auto declared = collect_root_declarations(event->tag(), reader.version(), data);
      if (!declared) return std::unexpected(std::move(declared.error()));
      state = event->kind == EventKind::kEmpty ? State::kAfter : State::kInside;
      continue;
    }
    // Refuses any other child of the root and anything after it, including a second Properties
    // element. Dropping such an element quietly would lose it at the next write.
    if (state != State::kInside || local != "property") {
      return std::unexpected(xml::UnexpectedElement{std::string(local)});
    }
    auto entry = read_property(reader, *event, bytes);
    if (!entry) return std::unexpected(std::move(entry.error()));
    data.entries.push_back(std::move(*entry));
  }
  // No check for a missing root is needed, as the namespace pass has already refused that.
  if (state == State::kInside) return std::unexpected(xml::MissingElement{"Properties root"});
  return data;
}

xml::Result<std::string> write_custom_properties(const CustomPropertiesData& data) {
  std::string out;
  xml::Writer writer(out);
  writer.raw_span(kXmlDeclaration);
  writer.start("Properties");
  writer.attr("xmlns", kCustomPropertiesNamespace);
  writer.attr("xmlns:vt", kVariantTypesNamespace);
  // Written on the root, where they were read, so prefixes inside raw values still resolve.
  for (const auto& [name, value] : data.namespace_declarations) {
    write_escaped_property_attr(writer, name, value);
  }
  for (const CustomPropertyEntry& entry : data.entries) {
    writer.start("property");
    write_escaped_property_attr(writer, "fmtid", entry.fmtid);
    writer.attr("pid", format_i32(entry.pid));
    if (entry.name) write_escaped_property_attr(writer, "name", *entry.name);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, custom_value::Lpstr>) {
            write_text_element(writer, "vt:lpstr", v.text);
          } else if constexpr (std::is_same_v<T, custom_value::Lpwstr>) {
            write_text_element(writer, "vt:lpwstr", v.text);
          } else if constexpr (std::is_same_v<T, custom_value::Filetime>) {
            write_text_element(writer, "vt:filetime", v.text);
          } else if constexpr (std::is_same_v<T, custom_value::I4>) {
            write_text_element(writer, "vt:i4", format_i32(v.value));
          } else if constexpr (std::is_same_v<T, custom_value::Bool>) {
            write_text_element(writer, "vt:bool", v.value ? "true" : "false");
          } else if constexpr (std::is_same_v<T, custom_value::R8>) {
            write_r8(writer, v.value);
          } else if constexpr (std::is_same_v<T, custom_value::Empty>) {
            writer.empty("vt:empty");
          } else {
            // Already complete markup, so it goes out as it was read; escaping it would turn its
            // tags into text.
            writer.raw_span(v.xml);
          }
        },
        entry.value);
    writer.end("property");
  }
  writer.raw_span("");
  writer.end("Properties");
  if (!writer.ok()) return std::unexpected(xml::invalid_value_error("custom properties writer"));
  return out;
}

}  // namespace quarn::core
