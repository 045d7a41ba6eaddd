// Namespace names and the XML reading helpers that every DrawingML reader of
// this layer shares: local names, raw attribute lookup, verbatim capture of
// unmodelled children, the fixed-prefix guard, namespace bindings and the
// namespace-resolving fragment reader.
#pragma once

#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/attributes.hh"
#include "xml/error.hh"
#include "xml/opaque.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

using xml::OxmlError;

inline constexpr std::string_view kDrawingMlNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kXmlNamespace =
    "http://www.w3.org/XML/1998/namespace";

// Unmodelled children and attributes, as the XML core keeps them.
using OpaqueToken = xml::OpaqueToken;
using OpaqueTokens = xml::OpaqueTokens;
using AttributePair = xml::AttributePair;
using AttributePairs = xml::AttributePairs;

// Adds a token after every token of the same or a lower position: readers
// whose slot counter can move back (a typed child read out of schema order)
// keep their list in the order the writer emits it, so a model reads back
// equal from its own output.
inline void insert_opaque_token(OpaqueTokens& tokens, std::string xml, std::uint64_t position) {
  auto at = tokens.end();
  while (at != tokens.begin() && std::prev(at)->position > position) --at;
  tokens.insert(at, OpaqueToken{std::move(xml), position});
}

// (prefix, namespace name) pairs in scope at an element, each prefix at most
// once; the empty prefix is the default namespace.
using NamespaceBindings = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] inline std::string fmt_oxml_error(const OxmlError& e) {
  return xml::to_string(e);
}

using xml::local_name;
using xml::name_prefix;
using xml::serialize_empty_tag;
// Local name of a tag as owned text, invalid UTF-8 replaced.
[[nodiscard]] std::string element_local_name(const xml::StartTag& tag);

// The first attribute whose local name is `local`, raw as written. Malformed
// attributes end the search; a value that is not UTF-8 counts as absent.
[[nodiscard]] std::optional<std::string_view> raw_attribute_by_local_name(
    const xml::StartTag& tag, std::string_view local);

// The value with references resolved and XML 1.0 normalisation applied.
[[nodiscard]] xml::Result<std::string> decode_value(std::string_view raw);

// Like raw_attribute_by_local_name, decoded; a value that fails to decode is kept
// raw, so a lookup never fails.
[[nodiscard]] std::optional<std::string> decoded_attribute_by_local_name(
    const xml::StartTag& tag, std::string_view local);

// The value of the attribute named exactly `name`, decoded. Fails on a
// malformed attribute list or an undecodable value.
[[nodiscard]] xml::Result<std::optional<std::string>> attribute_by_name(
    const xml::StartTag& tag, std::string_view name);

// Every attribute in document order, values decoded, except those for which
// `skip(name)` is true. Malformed or repeated attributes fail with XmlAttr.
template <class Skip>
[[nodiscard]] xml::Result<AttributePairs> collect_attributes(const xml::StartTag& tag,
                                                             Skip skip);
[[nodiscard]] xml::Result<AttributePairs> collect_all_attributes(const xml::StartTag& tag);

// The exact source bytes of the element `start` opened (through its end tag,
// which the reader is then past), or the empty-element tag.
[[nodiscard]] xml::Result<std::string> capture_element(xml::Reader& reader,
                                                      const xml::Event& ev);

// The one child walk of this layer's readers: calls `visit` for each child
// element of `start`, just read from `reader`. `visit` consumes the element
// (capture_element or a reader of its own) and returns std::expected<void,
// Error>; its failure ends the walk. Text, comments and processing
// instructions between children are passed over. A reader failure fails as
// Error(OxmlError); the input ending before `start`'s end tag as
// Error(unclosed()), built only then.
template <class Error, class Visit, class Unclosed>
[[nodiscard]] std::expected<void, Error> walk_child_elements(xml::Reader& reader,
                                                             const xml::Event& start,
                                                             Visit&& visit,
                                                             Unclosed&& unclosed) {
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(Error(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (!ev->is_element()) continue;
    if (auto ok = visit(*ev); !ok) return std::unexpected(Error(std::move(ok.error())));
  }
  if (!sub.closed()) return std::unexpected(Error(unclosed()));
  return {};
}

// A captured element and whether its content holds nothing but white space
// (also inside CDATA), comments and processing instructions.
struct CapturedElement {
  std::string xml;
  bool blank = true;
  bool closed = true;  // false when the input ended inside the element
};
[[nodiscard]] xml::Result<CapturedElement> capture_checking_blank(
    xml::Reader& reader, const xml::Event& start);
[[nodiscard]] bool is_xml_blank(std::string_view text);

// Fails when the tag itself declares xmlns:a as anything but the DrawingML
// main namespace: writers put every typed element under the fixed prefix a.
[[nodiscard]] xml::Result<void> check_drawingml_prefix_binding(const xml::StartTag& tag);

// The bindings at an element from its parent's; with no parent bindings (a
// standalone fragment) a and the element's own prefix count as DrawingML.
[[nodiscard]] xml::Result<NamespaceBindings> element_namespace_bindings(
    const xml::StartTag& tag, const NamespaceBindings& parent);
[[nodiscard]] xml::Result<bool> is_drawingml_element(const xml::StartTag& tag,
                                                     const NamespaceBindings& parent);
[[nodiscard]] xml::Result<void> require_fixed_a_binding(const NamespaceBindings& bindings);
// The URI bound to `prefix`, if any.
[[nodiscard]] const std::string* find_binding(const NamespaceBindings& bindings,
                                              std::string_view prefix);
// Applies the tag's own xmlns declarations to `bindings`.
[[nodiscard]] xml::Result<void> apply_declarations(const xml::StartTag& tag,
                                                   NamespaceBindings& bindings);
// The decoded value of the tag's declaration of `prefix` (xmlns for none).
[[nodiscard]] xml::Result<std::optional<std::string>> find_namespace_declaration(
    const xml::StartTag& tag, std::string_view prefix);
[[nodiscard]] bool is_namespace_declaration(std::string_view attribute_name);

// A namespace-resolving reader over a byte fragment.
enum class NameResolution : std::uint8_t { kBound, kUnbound, kUndeclaredPrefix };

struct FragmentEvent {
  xml::Event event;
  // For start and empty tags only.
  NameResolution resolution = NameResolution::kUnbound;
  std::string namespace_name;  // kBound
  std::string_view prefix;     // the prefix as written
  std::string_view local;
};

class FragmentReader {
 public:
  explicit FragmentReader(std::string_view fragment) : reader_(fragment) {}
  // The next event; declarations of a start tag apply until its end tag.
  [[nodiscard]] xml::Result<FragmentEvent> next_fragment_event();

 private:
  xml::Reader reader_;
  std::vector<NamespaceBindings> scopes_;
  bool pop_after_ = false;
};

// Implementation of the template above.
template <class Skip>
xml::Result<AttributePairs> collect_attributes(const xml::StartTag& tag, Skip skip) {
  AttributePairs out;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(OxmlError(a.error()));
    if (!*a) break;
    const xml::Attribute& attr = **a;
    if (skip(attr.name)) continue;
    if (auto ok = xml::check_utf8(attr.name); !ok) {
      return std::unexpected(OxmlError(ok.error()));
    }
    auto value = decode_value(attr.raw_value);
    if (!value) return std::unexpected(value.error());
    out.push_back({std::string(attr.name), std::move(*value)});
  }
  return out;
}

}  // namespace quarn::dml
