#pragma once
// Reading conventions every shape-tree reader shares: elements matched by
// namespace URI and local name, never by prefix; each child captured whole
// and read again by its own reader with the bindings in force at it; the
// fixed writer prefixes checked where content is modelled; kept start-tag
// attributes that carry the declarations an element relies on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/fill_error.hh"
#include "dml/kept_bytes.hh"
#include "dml/shape_properties.hh"
#include "dml/text_scope.hh"
#include "pml/shape_element.hh"
#include "pml/xml_support.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::pml {

inline constexpr std::string_view kRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view kTableNs = "http://schemas.openxmlformats.org/drawingml/2006/table";
inline constexpr std::string_view kDiagramNs =
    "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr std::string_view kOleNs = "http://schemas.openxmlformats.org/presentationml/2006/ole";

// The prefix lists the readers check and leave out of kept attributes.
extern const std::vector<std::string_view> kFixedPrefixesPAMc;
extern const std::vector<std::string_view> kFixedPrefixesPARMc;

// Fails with "xmlns:{} conflicts with the fixed writer namespace" when one of
// `prefixes` is bound in `scope` to anything but its canonical URI.
[[nodiscard]] Result<void> check_fixed_prefixes_bound(const NamespaceScope& scope,
                                                      const std::vector<std::string_view>& prefixes);

// The tag's attributes without the fixed-prefix declarations, then one
// declaration for each inherited binding that is neither fixed nor already
// declared, so the element can be written or read again on its own.
[[nodiscard]] Result<ShapeAttributes> collect_root_attributes(
    const xml::StartTag& tag, const std::vector<std::string_view>& fixed_prefixes,
    const NamespaceBindings& inherited);

// The unprefixed `name` of a p:cNvPr start tag, normalised.
[[nodiscard]] Result<std::optional<std::string>> read_cnvpr_name(const xml::StartTag& tag);

[[nodiscard]] Error shape_properties_error_to_invalid_value(const dml::ShapePropertiesError& e);
[[nodiscard]] Error fill_error_to_invalid_value(const dml::FillError& e);
// "group and alternate content nesting exceeds limit 32, offending depth {}".
[[nodiscard]] Error shape_nesting_error(std::uint64_t depth);

// The unprefixed `id` of the first tag of `xml` as an unsigned 32-bit
// decimal (one leading "+" allowed), or none.
[[nodiscard]] std::optional<std::uint32_t> find_raw_attribute_value(std::string_view xml);
// An unsigned 32-bit decimal with one optional leading "+".
[[nodiscard]] std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

// xmlns:p, xmlns:a, xmlns:r (unless `attributes` declare their own r) and
// xmlns:mc, for the root of a standalone fragment.
void write_fixed_declarations(xml::Writer& out, const ShapeAttributes& attributes);

// The bindings in force inside a written shape element: the fixed prefixes,
// which the fragment root or the part around the tree declares, overridden
// by the declarations among the shape's kept attributes (its own, and those
// the reader added for what it inherited).
[[nodiscard]] dml::BindingList bindings_inside_shape(const ShapeAttributes& attributes);

// The bytes of one child: a view of the walked input where they stand there
// as read (no copy while a reader only reads them), or held here where the
// walker made them (an empty tag written again). Converts to a view, and to
// a string where a record keeps the bytes.
class ChildBytes {
 public:
  ChildBytes() = default;
  explicit ChildBytes(std::string_view input) : view_(input) {}
  explicit ChildBytes(std::string made) : made_(std::move(made)), held_(true) {}
  ChildBytes(const ChildBytes& o) : view_(o.view_), made_(o.made_), held_(o.held_) {}
  ChildBytes(ChildBytes&& o) noexcept
      : view_(o.view_), made_(std::move(o.made_)), held_(o.held_) {}
  ChildBytes& operator=(const ChildBytes& o) {
    view_ = o.view_;
    made_ = o.made_;
    held_ = o.held_;
    return *this;
  }
  ChildBytes& operator=(ChildBytes&& o) noexcept {
    view_ = o.view_;
    made_ = std::move(o.made_);
    held_ = o.held_;
    return *this;
  }

  [[nodiscard]] std::string_view view() const { return held_ ? std::string_view(made_) : view_; }
  operator std::string_view() const { return view(); }  // NOLINT: read as bytes
  operator std::string() const& { return std::string(view()); }  // NOLINT
  operator std::string() && {  // NOLINT: kept by a record
    return held_ ? std::move(made_) : std::string(view_);
  }
  [[nodiscard]] std::size_t size() const { return view().size(); }
  [[nodiscard]] bool empty() const { return view().empty(); }
  // Kept by a record: a view of the part being read where they stand in it.
  [[nodiscard]] dml::KeptBytes kept() && {
    return held_ ? dml::KeptBytes(std::move(made_)) : dml::KeptBytes::keep(view_);
  }

 private:
  std::string_view view_;
  std::string made_;
  bool held_ = false;
};

// One element of a fragment being read child by child.
struct ChildNode {
  enum class Kind : std::uint8_t { Element, Other, End };
  Kind kind = Kind::End;
  xml::Event event;             // Element: the start or empty tag; Other: the node
  std::string_view local;       // Element
  std::optional<std::string_view> ns;
  NamespaceScope scope;         // Element: in force at the child
  ChildBytes xml;               // Element: captured whole; Other: the node's bytes

  bool is(std::string_view uri, std::string_view name) const {
    return kind == Kind::Element && ns && *ns == uri && local == name;
  }
};

// Reads one captured element: its root, then its children one at a time,
// each captured whole (an empty child re-serialised).
class FragmentWalker {
 public:
  explicit FragmentWalker(std::string_view bytes) : reader_(bytes) {}

  // The first start or empty tag (earlier events skipped); none at the end
  // of input. Its scope is derived from `parent`.
  [[nodiscard]] Result<std::optional<xml::Event>> root(const NamespaceScope& parent);
  const NamespaceScope& root_scope() const { return root_scope_; }
  std::string_view root_local() const { return root_local_; }
  std::optional<std::string_view> root_ns() const { return root_ns_; }
  bool root_is(std::string_view uri, std::string_view name) const {
    return root_ns_ && *root_ns_ == uri && root_local_ == name;
  }

  // The next child of the root; End at the root's end tag. End of input
  // first fails with MissingElement `closing`.
  [[nodiscard]] Result<ChildNode> next(std::string_view closing);
  xml::Reader& reader() { return reader_; }

 private:
  xml::Reader reader_;
  NamespaceScope root_scope_;
  std::string_view root_local_;
  std::optional<std::string_view> root_ns_;
};

}  // namespace quarn::pml
