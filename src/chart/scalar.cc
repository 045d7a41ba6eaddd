/*
 * Turns the small leaf elements of a chart part into typed values and keeps what surrounds each
 * value, so that a writer can put both back. An element reader takes the bytes of one element,
 * checks its root, pulls out the attributes or text it wants and stores the remaining attributes
 * and inner nodes beside them. The unsigned, boolean and text variants go through
 * read_scalar_element and differ in how they convert val and in what a missing val means. The
 * number parsers and the formatter hold no state and work on plain text.
 */
#include "chart/scalar.hh"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "xml/decode.hh"

namespace quarn::chart {

namespace {

// Collects the nodes inside a leaf; a child element fails with
// UnexpectedElement `subject`.
Result<std::vector<std::string>> read_leaf_content(xml::Reader& reader, const xml::Event& root,
                                                   std::string_view subject,
                                                   std::string_view closing) {
  // Nodes are stored undecoded and in document order, so the writers can append them again without
  // escaping. A self-closing root has nothing inside and gives an empty list.
  std::vector<std::string> content;
  if (root.kind == xml::EventKind::kEmpty) return content;
  xml::SubReader sub(reader, root);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        // Input can also run out before the end tag arrives. closed() tells the two cases apart,
        // so a truncated element fails instead of passing as a short one.
        if (!sub.closed()) return std::unexpected(closing_error(closing));
        return content;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
      case xml::EventKind::kDecl:
      case xml::EventKind::kDocType:
        return std::unexpected(unexpected_element(subject));
      case xml::EventKind::kEnd:
        break;
      default:
        content.emplace_back(ev->raw);
    }
  }
}

// The index of a token is its DataLabelPosition value, so "outEnd" at index 6 is OutEnd. The enum,
// this table and the one in series_writer.cc must keep the same order.
constexpr std::array<std::string_view, 9> kLabelPositions{"bestFit", "b",      "ctr", "inBase", "inEnd",
                                                          "l",       "outEnd", "r",   "t"};

}  // namespace

// Leading zeros are accepted, while a lone "+", a minus sign, spaces and an empty text give
// nullopt.
std::optional<uint32_t> parse_u32_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps v below 2^32 before the next multiplication, so the 64-bit
    // sum cannot wrap however long the text is. "4294967295" passes and "4294967296" stops at its
    // last digit.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// The sign is taken off first and applied to the finished value, which makes "-0" a negative zero.
// The text is then scanned against the accepted grammar before any conversion, so the conversion
// only ever sees a complete number.
std::optional<double> parse_chart_double(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  auto iequals = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Setting bit 0x20 lowers an ASCII letter, so `b` has to be given in lower case.
    for (size_t i = 0; i < a.size(); ++i)
      if ((a[i] | 0x20) != b[i]) return false;
    return true;
  };
  if (iequals(s, "inf") || iequals(s, "infinity"))
    return negative ? -HUGE_VAL : HUGE_VAL;
  if (iequals(s, "nan")) return std::nan("");
  size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point count together: "5." and ".5" pass, "." does not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over, such as a trailing space or unit, rejects the whole text. This is also why
  // the end pointer of from_chars needs no check below.
  if (i != s.size()) return std::nullopt;
  // from_chars takes no leading "+", and gives the nearest double; out of
  // range it reports an error instead of inf or 0, so strtod settles those.
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // "1e400" becomes infinity here and "1e-400" becomes zero, so a number that is merely too large
  // or too small still parses. The copy supplies the terminating null that strtod needs and a
  // string_view may lack.
  if (r.ec == std::errc::result_out_of_range) {
    std::string copy(s);
    v = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::string format_chart_double(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Fixed notation can be long: the largest double has 309 integer digits and the smallest
  // subnormal 324 decimals. Both fit in 512 characters, so the conversion has room for every
  // finite value.
  std::array<char, 512> buf{};
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  std::string out(buf.data(), r.ptr);
  return out;
}

Result<ScalarElement> read_scalar_element(std::string_view fragment, std::string_view local) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, local, local);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
    return std::unexpected(c.error());
  ScalarElement out;
  // An absent val stays nullopt and is no error at this level; each typed reader below decides
  // what absence means.
  auto val = find_chart_attribute(tag, "val");
  if (!val) return std::unexpected(val.error());
  out.val = std::move(*val);
  auto attrs = collect_chart_attributes_except(tag, "val");
  if (!attrs) return std::unexpected(attrs.error());
  out.parts.attributes = std::move(*attrs);
  auto content = read_leaf_content(reader, *root, local, local);
  if (!content) return std::unexpected(content.error());
  out.parts.content = std::move(*content);
  return out;
}

Result<Scalar<uint32_t>> read_unsigned_val_element(std::string_view fragment,
                                                   std::string_view local) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute(local, "val", kMissingValue));
  auto v = parse_u32_decimal(*s->val);
  // The error carries the rejected text, while an absent val is reported with kMissingValue, so
  // the two failures can be told apart.
  if (!v) return std::unexpected(invalid_attribute(local, "val", *s->val));
  return Scalar<uint32_t>{*v, std::move(s->parts)};
}

Result<Scalar<bool>> read_bool_val_element(std::string_view fragment, std::string_view local) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  // Nothing in the parts records that val was absent, so write_flag_element spells such a flag out
  // as val="1".
  if (!s->val) return Scalar<bool>{true, std::move(s->parts)};
  auto b = parse_bool_attribute(local, "val", *s->val);
  if (!b) return std::unexpected(b.error());
  return Scalar<bool>{*b, std::move(s->parts)};
}

Result<Scalar<std::string>> read_text_val_element(std::string_view fragment,
                                                  std::string_view local) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  // Only an absent val fails; an empty one is returned as an empty string.
  if (!s->val) return std::unexpected(invalid_attribute(local, "val", kMissingValue));
  return Scalar<std::string>{std::move(*s->val), std::move(s->parts)};
}

// Matching is exact and case-sensitive. The "not a position" result lies outside the nine table
// entries, so test for it before using the result as an enum value or an index.
uint8_t parse_data_label_position(std::string_view token) {
  for (size_t i = 0; i < kLabelPositions.size(); ++i)
    if (kLabelPositions[i] == token) return static_cast<uint8_t>(i);
  return kNoDataLabelPosition;
}

Result<ChartNumberFormat> read_number_format_element(std::string_view fragment) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "numFmt", "c:numFmt");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  // Content is read before the attributes are examined, so a nested element is reported ahead of a
  // missing formatCode or sourceLinked.
  auto content = read_leaf_content(reader, *root, "c:numFmt", "c:numFmt");
  if (!content) return std::unexpected(content.error());
  if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
    return std::unexpected(c.error());
  auto code = find_chart_attribute(tag, "formatCode");
  if (!code) return std::unexpected(code.error());
  if (!*code) return std::unexpected(invalid_attribute("numFmt", "formatCode", kMissingValue));
  auto linked = find_chart_attribute(tag, "sourceLinked");
  if (!linked) return std::unexpected(linked.error());
  if (!*linked) return std::unexpected(invalid_attribute("numFmt", "sourceLinked", kMissingValue));
  auto source_linked = parse_bool_attribute("numFmt", "sourceLinked", **linked);
  if (!source_linked) return std::unexpected(source_linked.error());
  auto all = collect_all_attributes(tag);
  if (!all) return std::unexpected(all.error());
  ChartNumberFormat out;
  // The two typed attributes are left out of the preserved list because write_number_format writes
  // them itself; keeping them would put the same attribute on the element twice.
  for (auto& a : *all)
    if (a.name != "formatCode" && a.name != "sourceLinked") out.attributes.push_back(std::move(a));
  if (auto c = check_number_format_code(**code); !c) return std::unexpected(c.error());
  out.format_code = std::move(**code);
  out.source_linked = *source_linked;
  out.content = std::move(*content);
  return out;
}

// Character data from all text, CDATA and reference nodes is joined into one string, and comments
// and processing instructions keep only their side of it. With "ab", a comment and "cd", the text
// is "abcd" and the comment gets position 1, so it is written after the whole text.
Result<TextElement> read_text_element(std::string_view fragment, std::string_view local,
                                      const Bindings& scope) {
  const std::string qname = "c:" + std::string(local);
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, local, qname);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (auto e = check_chart_child(tag, scope); !e) return std::unexpected(e.error());
  TextElement out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.payload.attributes = std::move(*attrs);
  if (root->kind == xml::EventKind::kEmpty) return out;
  bool seen_text = false;
  xml::SubReader sub(reader, *root);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        if (!sub.closed()) return std::unexpected(closing_error(qname));
        out.payload.tokens = order_tokens_by_position(std::move(out.payload.tokens), 1);
        return out;
      case xml::EventKind::kText:
        // Text that is not UTF-8 adds nothing; the part's conformance is
        // the payload layer's concern.
        if (xml::check_utf8(ev->raw)) out.text.append(ev->raw);
        // Set even when nothing was appended: the position depends on a character node having been
        // met, not on the text being non-empty.
        seen_text = true;
        break;
      case xml::EventKind::kCData:
        if (auto ok = xml::check_utf8(ev->content); !ok)
          return std::unexpected(invalid_value(
              qname, "cannot decode input using UTF-8: " + xml::to_string(ok.error())));
        out.text.append(ev->content);
        seen_text = true;
        break;
      case xml::EventKind::kReference: {
        std::string decoded;
        // A reference that cannot be resolved stays in the text in its written form, ampersand and
        // semicolon included, provided its name is valid UTF-8.
        if (xml::append_reference(ev->name(), decoded)) {
          out.text += decoded;
        } else if (xml::check_utf8(ev->name())) {
          out.text.append(ev->raw);
        }
        seen_text = true;
        break;
      }
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        xml::push_opaque_token(out.payload.tokens, seen_text ? 1 : 0, std::string(ev->raw));
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        return std::unexpected(unexpected_element(ev->tag().name()));
      default:
        break;
    }
  }
}

}  // namespace quarn::chart
