/*
 * Turns the attributes and untyped children of fill elements into model values, and writes
 * relative rectangles back out. The attribute readers look names up by local name and keep three
 * outcomes apart: an empty optional for an absent attribute, a value for accepted text, an error
 * for the rest. Failures of the prefix check, the attribute collector and the tokenizer are
 * wrapped in FillError here, so callers pass on one error type. Untyped child elements are
 * captured as bytes.
 */
#include "dml/fill_attributes.hh"

#include <algorithm>

#include "dml/opaque_slots.hh"

namespace quarn::dml {

FillResult<void> check_fill_prefix(const xml::StartTag& tag) {
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(FillError(ok.error()));
  }
  return {};
}

FillError fill_reader_error(const xml::ReaderError& e) { return FillError(OxmlError(e)); }

FillError invalid_attribute_error(const xml::StartTag& tag, std::string_view attribute,
                                  std::string_view raw_value) {
  return FillError::invalid_attribute(element_local_name(tag), std::string(attribute),
                                      xml::lossy_utf8(raw_value));
}

// The "a:" is literal, so an unclosed gsLst is reported as "closing a:gsLst" whatever prefix the
// document used.
OxmlError missing_closing(std::string_view local) {
  return OxmlError(xml::MissingElement{"closing a:" + xml::lossy_utf8(local)});
}

std::string format_i32(std::int32_t value) { return std::to_string(value); }

// The match is exact and case-sensitive: "on" or "True" is an error, not false.
FillResult<std::optional<bool>> read_optional_bool_attribute(const xml::StartTag& tag,
                                                             std::string_view local) {
  const auto raw = raw_attribute_by_local_name(tag, local);
  if (!raw) return std::optional<bool>();
  if (*raw == "true" || *raw == "1") return std::optional<bool>(true);
  if (*raw == "false" || *raw == "0") return std::optional<bool>(false);
  return std::unexpected(invalid_attribute_error(tag, local, *raw));
}

// One body for both widths. T decides what can be held: 3000000000 needs the 64-bit reader.
template <class T>
static FillResult<std::optional<T>> read_optional_integer(const xml::StartTag& tag,
                                                          std::string_view local) {
  const auto raw = raw_attribute_by_local_name(tag, local);
  if (!raw) return std::optional<T>();
  auto v = xml::parse_integer<T>(*raw);
  if (!v) return std::unexpected(invalid_attribute_error(tag, local, *raw));
  return std::optional<T>(*v);
}

FillResult<std::optional<std::int32_t>> read_optional_int_attribute(
    const xml::StartTag& tag, std::string_view local) {
  return read_optional_integer<std::int32_t>(tag, local);
}

FillResult<std::optional<std::int64_t>> read_optional_i64_attribute(
    const xml::StartTag& tag, std::string_view local) {
  return read_optional_integer<std::int64_t>(tag, local);
}

FillResult<std::optional<std::string>> read_enumerated_attribute(
    const xml::StartTag& tag, std::string_view local,
    std::initializer_list<std::string_view> allowed) {
  const auto raw = raw_attribute_by_local_name(tag, local);
  if (!raw) return std::optional<std::string>();
  // The raw text is compared without decoding, so an accepted value is always one of the listed
  // spellings.
  if (std::find(allowed.begin(), allowed.end(), *raw) == allowed.end()) {
    return std::unexpected(invalid_attribute_error(tag, local, *raw));
  }
  return std::optional<std::string>(std::string(*raw));
}

FillResult<AttributePairs> collect_unmodelled_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> excluded) {
  // The predicate picks the attributes to leave out. With "dpi" excluded, dpi is dropped here
  // because the caller models it, while x:dpi stays because of its colon.
  auto pairs = collect_attributes(tag, [&](std::string_view name) {
    return name.find(':') == std::string_view::npos &&
           std::find(excluded.begin(), excluded.end(), name) != excluded.end();
  });
  if (!pairs) return std::unexpected(FillError(pairs.error()));
  return std::move(*pairs);
}

FillResult<RelativeRect> relative_rect_from_attributes(const xml::StartTag& tag) {
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(FillError(ok.error()));
  }
  RelativeRect rect;
  // Both arrays are matched by index and must keep the same order; write_relative_rect repeats the
  // pair. An absent edge stays an empty optional.
  std::optional<std::int32_t>* edges[] = {&rect.l, &rect.t, &rect.r, &rect.b};
  const std::string_view names[] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    auto v = read_optional_int_attribute(tag, names[i]);
    if (!v) return std::unexpected(v.error());
    *edges[i] = *v;
  }
  return rect;
}

FillResult<RelativeRect> read_relative_rect(xml::Reader& reader, const xml::Event& start) {
  // A bad edge returns here, before any child is consumed.
  auto rect = relative_rect_from_attributes(start.tag());
  if (!rect) return rect;
  auto children = read_opaque_children(reader, start);
  if (!children) return std::unexpected(children.error());
  rect->opaque = std::move(*children);
  return rect;
}

FillResult<OpaqueTokens> read_opaque_children(xml::Reader& reader, const xml::Event& start) {
  OpaqueTokens out;
  // An empty element has no end tag to walk to.
  if (start.kind == xml::EventKind::kEmpty) return out;
  auto walked = for_each_fill_child(
      reader, start, local_name(start.name()), [&](const xml::Event& ev) -> FillResult<void> {
        auto bytes = capture_element(reader, ev);
        if (!bytes) return std::unexpected(FillError(bytes.error()));
        // Position 0 suits elements whose children are all untyped, since there is no typed child
        // to stand before or after.
        out.push_back({std::move(*bytes), 0});
        return {};
      });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

void write_relative_rect(xml::Writer& w, std::string_view name, const RelativeRect& rect) {
  w.start(name);
  const std::optional<std::int32_t>* edges[] = {&rect.l, &rect.t, &rect.r, &rect.b};
  const std::string_view names[] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    // Absent edges are left out, so they do not come back as explicit zeros: a rect with just r =
    // -5000 is written with r="-5000" alone.
    if (*edges[i]) w.attr(names[i], format_i32(**edges[i]));
  }
  // Tokens are element content, so they must follow the last attribute.
  write_all_tokens(w, rect.opaque);
  w.end(name);
}

}  // namespace quarn::dml
