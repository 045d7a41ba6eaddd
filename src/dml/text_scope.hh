// Namespace scopes of DrawingML text elements, preserved start tags and the
// attribute checks every text reader and writer shares.
//
// A reader carries a TextElementScope from element to element: the bindings
// really in force in the document (source_bindings, used to work out which
// declarations preserved content needs) and the bindings by which child names
// are interpreted (reading_bindings; for a fragment read on its own they start
// from the writer defaults, so "a:" resolves). Writers emit typed elements
// under the fixed prefix "a" and pass each through ensure_fixed_a_declaration
// with the bindings in force where it lands, so no written element ever uses
// an unbound or foreign "a".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/shared_list.hh"
#include "dml/text_error.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

inline constexpr std::string_view kDrawingMlMainUri =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kOfficeRelationshipsUri =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kPresentationMlMainUri =
    "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kDiagramMlUri =
    "http://schemas.openxmlformats.org/drawingml/2006/diagram";

struct NamespaceBinding {
  std::string prefix;  // "" = the default namespace
  std::string uri;     // "" for an undeclaration (xmlns="")
  bool operator==(const NamespaceBinding&) const = default;
};
// At most one entry per prefix; inherited entries first, then new prefixes in
// declaration order; a redeclaration replaces the URI in place.
using BindingList = std::vector<NamespaceBinding>;

[[nodiscard]] std::optional<std::string_view> binding_uri(const BindingList& list,
                                                          std::string_view prefix);
void set_binding(BindingList& list, std::string_view prefix, std::string_view uri);
[[nodiscard]] bool contains_binding(const BindingList& list, std::string_view prefix,
                                    std::string_view uri);

// One immutable binding list, shared by every scope and record that sees
// the same bindings: a new list is made only where an element declares one.
using SharedBindings = SharedList<BindingList>;

struct TextElementScope {
  SharedBindings source_bindings;
  SharedBindings reading_bindings;
  bool operator==(const TextElementScope&) const = default;
};
// The first scope of a reader: both lists copies of the surroundings' bindings.
[[nodiscard]] TextElementScope scope_from_bindings(const BindingList& bindings);

// Qualified names.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>> split_prefixed_name(
    std::string_view qname);
[[nodiscard]] std::string_view qname_prefix(std::string_view qname);  // "" without a colon
[[nodiscard]] std::string_view qname_local(std::string_view qname);   // whole name without one

[[nodiscard]] TextResult<BindingList> scope_with_element_bindings(const xml::StartTag& tag,
                                                                  const BindingList& inherited);
// Refuses an element that declares its own prefix as a foreign namespace.
[[nodiscard]] TextResult<void> check_drawingml_element_namespace(const xml::StartTag& tag);
[[nodiscard]] TextResult<TextElementScope> text_element_scope(const xml::StartTag& tag,
                                                              const TextElementScope& parent);
// The child's local name when it is a DrawingML main element, else "".
[[nodiscard]] TextResult<std::string> drawingml_child_name(const xml::StartTag& child,
                                                           const TextElementScope& parent);
// The event's bytes as written back (its raw source bytes).
[[nodiscard]] std::string event_to_bytes(const xml::Event& ev);
// Only blank text, comments and processing instructions may follow.
[[nodiscard]] TextResult<void> expect_end_of_content(xml::Reader& reader);

// The qualified name a writer uses: the read prefix when it is bound to the
// default name's canonical namespace, else the default name.
[[nodiscard]] std::string writer_element_name(std::string_view default_name,
                                              std::string_view read_name,
                                              const BindingList& bindings);

// Records keep these for the document's life: the name is read off the
// text rather than held beside it.
struct SourceAttributeToken {
  std::string text;  // leading white space through the closing quote, as written
  // The attribute's qualified name: the text from its first non-white
  // character up to white space or "=".
  [[nodiscard]] std::string_view name() const;
  bool operator==(const SourceAttributeToken&) const = default;
};
[[nodiscard]] TextResult<std::vector<SourceAttributeToken>> source_attribute_tokens(
    const xml::StartTag& tag);

// A signed 32-bit decimal within [min, max]; InvalidAttribute with the text.
[[nodiscard]] TextResult<std::int32_t> parse_integer_attribute(std::string_view element,
                                                               std::string_view attribute,
                                                               std::string_view value,
                                                               std::int32_t min,
                                                               std::int32_t max);
// As above, but an out-of-range number is reported in plain decimal form.
[[nodiscard]] TextResult<std::int32_t> parse_bounded_integer(std::string_view element,
                                                             std::string_view attribute,
                                                             std::string_view value,
                                                             std::int32_t min,
                                                             std::int32_t max);
// "-"? digits ("." digits)?
[[nodiscard]] bool is_decimal_text(std::string_view text);
// Space, TAB, LF, CR only (also the empty text).
[[nodiscard]] bool is_blank_text(std::string_view text);

// Prefixes used by the element and attribute names of a fragment (xmlns
// excluded), each once, in order of first use.
[[nodiscard]] TextResult<std::vector<std::string>> used_prefixes(std::string_view fragment);
[[nodiscard]] TextResult<BindingList> needed_namespace_declarations(std::string_view fragment,
                                                                    const BindingList& bindings);
// " xmlns:p=\"uri\"" (" xmlns=..." for the empty prefix).
[[nodiscard]] std::string declaration_token(std::string_view prefix, std::string_view uri);
[[nodiscard]] std::string declaration_name(std::string_view prefix);
[[nodiscard]] TextResult<std::vector<std::string>> start_tag_tokens_with_declarations(
    const xml::StartTag& tag, const TextElementScope& parent, std::string_view element_xml);
// With `in_force` (the bindings where the element lands), declarations that
// are already in force there are not repeated, so an unchanged element
// written back where it was read is byte for byte the same.
[[nodiscard]] TextResult<std::string> reemit_source_element(
    std::string_view source, const BindingList& bindings, std::string_view default_name,
    const BindingList* in_force = nullptr);
// The bindings of `needed` that `in_force` does not already hold.
[[nodiscard]] BindingList bindings_not_in_force(const BindingList& needed,
                                                const BindingList& in_force);
// Adds xmlns:a for DrawingML main to the root of an element written under
// "a:" unless `bindings` (those in force where it lands) already bind a to it.
[[nodiscard]] TextResult<std::string> ensure_fixed_a_declaration(std::string text,
                                                                 const BindingList& bindings);
// One typed child written by `write(std::string&)` into a buffer of its
// own, then appended to `out` with xmlns:a where `scope` does not bind a to
// DrawingML. Nothing written, nothing appended.
template <class F>
[[nodiscard]] TextResult<void> append_child_declaring_a(std::string& out,
                                                        const BindingList& scope, F&& write) {
  std::string buffer;
  if (auto ok = write(buffer); !ok) return ok;
  if (buffer.empty()) return {};
  auto ensured = ensure_fixed_a_declaration(std::move(buffer), scope);
  if (!ensured) return std::unexpected(ensured.error());
  out += *ensured;
  return {};
}
// The names of a tag's attributes, for deciding which declarations it lacks.
[[nodiscard]] TextResult<std::vector<std::string>> tag_attribute_names(std::string_view tag_text);
// The first start or empty-element tag of a text, skipping what precedes it.
[[nodiscard]] TextResult<std::optional<xml::Event>> first_element_event(xml::Reader& reader);

// Builds one start tag: the name, then typed attributes (escaped by the XML
// core's escaper) and raw tokens kept from a source tag.
class TagBuilder {
 public:
  explicit TagBuilder(std::string_view name) : content_(name) {}
  void attr(std::string_view name, std::string_view value);
  void raw(std::string_view token) { content_ += token; }
  [[nodiscard]] const std::string& content() const { return content_; }
  [[nodiscard]] std::string start_tag() const { return "<" + content_ + ">"; }
  [[nodiscard]] std::string empty_tag() const { return "<" + content_ + "/>"; }

 private:
  std::string content_;
};

// A modelled attribute as the writer would put it: no value leaves it out.
struct TypedAttribute {
  std::string_view name;
  std::optional<std::string> value;
};

// Puts a changed element's attributes in its source order: a modelled
// attribute the source had takes the source's place (its source text kept
// while the value is the same), one the source lacked comes first, in the
// order given; every other source token stays as written. A token named in
// `typed` is never copied raw.
void append_attributes_in_source_order(TagBuilder& tag, const std::vector<TypedAttribute>& typed,
                                       const std::vector<SourceAttributeToken>& tokens);

// The bindings in force inside an element whose start tag was just written.
[[nodiscard]] TextResult<BindingList> bindings_inside_written_tag(std::string_view tag_text,
                                                                  const BindingList& outside);

// Appends each declaration of `needed` whose name the tag does not carry yet.
[[nodiscard]] TextResult<void> add_missing_declarations(TagBuilder& tag, const BindingList& needed);

}  // namespace quarn::dml
