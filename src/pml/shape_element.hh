#pragma once
// The records of a parsed shape tree (`p:spTree`, `p:grpSp` and their
// children). Each record types what the system works with and keeps every
// other attribute, child and comment so that the tree writer emits the
// element again without loss. Records are values: copying a ShapeElement
// copies it deeply, except the source text of alternate contents, which all
// copies share read-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dml/fill.hh"
#include "dml/shape_properties.hh"
#include "dml/style_reference.hh"
#include "dml/text_body_model.hh"
#include "dml/transform.hh"
#include "pml/xml_support.hh"
#include "xml/attributes.hh"
#include "xml/namespace_scope.hh"
#include "xml/opaque.hh"
#include "xml/raw_tag.hh"

namespace quarn::dml {
struct TableModel;
}

namespace quarn::pml {

using ShapeAttributes = xml::AttributePairs;
using xml::OpaqueToken;
using xml::OpaqueTokens;
using xml::RawElement;

// A value held through an owning pointer and copied deeply: for the large or
// recursive kinds of the shape union. A reader may hand one value read once
// to many boxes (`shared`, as dml::OptionalBox::shared): they read it in
// common, and a box written through takes a value of its own first.
template <class T>
class Boxed {
 public:
  Boxed() : box_(T()) {}
  Boxed(T value) : box_(std::move(value)) {}  // NOLINT: implicit by design
  // The value of a box that may share it, which must hold one.
  static Boxed shared(dml::OptionalBox<T> value) {
    Boxed boxed(Unset{});
    boxed.box_ = std::move(value);
    return boxed;
  }
  T& operator*() { return *box_; }
  const T& operator*() const { return *box_; }
  T* operator->() { return &*box_; }
  const T* operator->() const { return &*box_; }
  bool operator==(const Boxed& o) const { return box_ == o.box_; }
  // Whether the value is shared with other boxes (for tests and measurement).
  [[nodiscard]] bool shares() const { return box_.shares(); }
  // From now on copies share the value and a write through any of them
  // copies it first.
  void share() { box_.share(); }

 private:
  struct Unset {};
  explicit Boxed(Unset) {}
  dml::OptionalBox<T> box_;
};

// A table model held through an owning pointer. Out of line, so that this
// header does not pull the table layer's headers into every user of the
// shape records.
class TableBox {
 public:
  explicit TableBox(dml::TableModel table);
  TableBox(const TableBox& o);
  TableBox(TableBox&&) noexcept;
  TableBox& operator=(const TableBox& o);
  TableBox& operator=(TableBox&&) noexcept;
  ~TableBox();
  dml::TableModel& operator*() { return *p_; }
  const dml::TableModel& operator*() const { return *p_; }
  bool operator==(const TableBox& o) const;

 private:
  std::unique_ptr<dml::TableModel> p_;
};

// ---------------------------------------------------------------- placeholders

enum class PlaceholderKind : std::uint8_t {
  Title, Body, CenteredTitle, Subtitle, DateTime, SlideNumber, Footer, Header,
  Object, Chart, Table, ClipArt, Diagram, Media, SlideImage, Picture,
  VerticalTitle, VerticalBody, VerticalObject, Other,
};

// The `type` of a `p:ph`: a named kind, or any other token kept as text (the
// empty text included) and written back as read.
struct PlaceholderType {
  PlaceholderKind kind = PlaceholderKind::Body;
  std::string other;  // Other only
  bool operator==(const PlaceholderType&) const = default;
};

// The kind whose token is exactly `token` (case-sensitive), else Other.
[[nodiscard]] PlaceholderType placeholder_type_from_token(std::string_view token);
[[nodiscard]] std::string_view placeholder_type_token(const PlaceholderType& type);

struct PlaceholderRef {
  std::optional<PlaceholderType> ph_type;
  std::optional<std::uint32_t> idx;
  ShapeAttributes attributes;         // every other attribute, then inherited declarations
  std::vector<std::string> children;  // raw child elements
  bool operator==(const PlaceholderRef&) const = default;
};

// Matches placeholders across slide, layout and master.
struct PlaceholderKey {
  PlaceholderType ph_type;
  std::optional<std::uint32_t> idx;
  bool operator==(const PlaceholderKey&) const = default;
};
struct PlaceholderKeyHash {
  std::size_t operator()(const PlaceholderKey& key) const noexcept;
};

// ------------------------------------------------------------ non-visual blocks

// `p:nvSpPr` and `p:nvPicPr`.
struct NonVisualProperties {
  ShapeAttributes attributes;
  OpaqueTokens preserved;       // 0 before cNvPr, 1 after, 2 after the kind's element, 3 after nvPr
  // Whole p:cNvPr and p:cNvSpPr (or p:cNvPicPr): views of the part when read
  // from one, as every shape holds both.
  dml::KeptBytes cnvpr;
  dml::KeptBytes kind_properties;
  ShapeAttributes app_attributes;  // of p:nvPr
  OpaqueTokens app_preserved;      // 0 before p:ph, 1 after it
  std::optional<PlaceholderRef> placeholder;
  std::optional<std::string> name;
  bool operator==(const NonVisualProperties&) const = default;
};

// `p:nvGrpSpPr` and `p:nvGraphicFramePr`: children kept raw.
struct RawNonVisualProperties {
  ShapeAttributes attributes;
  std::vector<std::string> children;
  std::optional<std::size_t> cnvpr_index;
  std::optional<std::string> name;
  std::optional<std::uint32_t> id;
  bool operator==(const RawNonVisualProperties&) const = default;
};

// ------------------------------------------------------------------ shape style

struct ShapeStyle {
  dml::StyleMatrixReference ln_ref;
  dml::StyleMatrixReference fill_ref;
  dml::StyleMatrixReference effect_ref;
  dml::StyleMatrixReference font_ref;
  ShapeAttributes attributes;
  OpaqueTokens preserved;  // 0 before lnRef ... 4 after fontRef
  std::optional<std::string> source;
  NamespaceBindings namespaces;  // in force inside p:style
  // The model compares; the text it was read from and the bindings around
  // it do not take part (a rewrite normalises the text).
  bool operator==(const ShapeStyle& o) const {
    return ln_ref == o.ln_ref && fill_ref == o.fill_ref && effect_ref == o.effect_ref &&
           font_ref == o.font_ref && attributes == o.attributes && preserved == o.preserved;
  }
};

// ------------------------------------------------------------------- media

enum class MediaKind : std::uint8_t { Audio, Video };
enum class MediaLinkKind : std::uint8_t { Embed, Link };

struct MediaReference {
  MediaLinkKind relationship = MediaLinkKind::Link;
  std::string relationship_id;
  std::optional<std::string> poster_relationship_id;
  MediaKind kind = MediaKind::Video;
  bool operator==(const MediaReference&) const = default;
};

struct MediaAttachment {
  std::optional<std::uint64_t> trim_start_ms;
  std::optional<std::uint64_t> trim_end_ms;
  std::optional<MediaReference> reference;
  std::vector<std::string> extension_relationship_ids;
  std::optional<std::string> file_link;
  bool operator==(const MediaAttachment&) const = default;
};

// ------------------------------------------------------------------ the kinds

// `p:sp`. The text body is the typed model alone: the writer writes it
// back from the model, which gives the bytes read while it is unchanged and
// carries any edit of the text.
struct SpShape {
  ShapeAttributes attributes;
  NonVisualProperties non_visual;
  dml::ShapeProperties shape_properties;
  std::optional<Boxed<ShapeStyle>> style;
  std::optional<Boxed<dml::TextBody>> text_body;  // p:txBody
  OpaqueTokens preserved;  // 0..5, p:extLst at 4
  // Shape properties compare by their semantic equality.
  bool operator==(const SpShape&) const;
};

// `p:pic`.
struct PictureShape {
  ShapeAttributes attributes;
  NonVisualProperties non_visual;
  MediaAttachment media;
  std::optional<dml::BlipFill> blip_fill;  // absent when the choice is mc:AlternateContent
  dml::ShapeProperties shape_properties;
  OpaqueTokens preserved;  // 0..5; AC choice at 1, p:style at 3, p:extLst at 4
  // Shape properties compare by their semantic equality.
  bool operator==(const PictureShape&) const;
};

// `a:stCxn` / `a:endCxn`.
struct ConnectionReference {
  std::uint32_t id = 0;
  std::uint32_t idx = 0;
  ShapeAttributes attributes;
  std::string inner;
  bool operator==(const ConnectionReference&) const = default;
};

struct NonVisualConnectorProperties {
  ShapeAttributes attributes;
  std::optional<std::string> locks;
  std::optional<ConnectionReference> start_connection;
  std::optional<ConnectionReference> end_connection;
  std::optional<std::string> ext;
  OpaqueTokens preserved;  // 0..4
  bool operator==(const NonVisualConnectorProperties&) const = default;
};

struct ConnectorNonVisual {
  ShapeAttributes attributes;
  RawElement c_nv_pr;
  NonVisualConnectorProperties connector_properties;
  RawElement nv_pr;
  OpaqueTokens preserved;  // 0..3
  bool operator==(const ConnectorNonVisual&) const = default;
};

// `p:cxnSp`.
struct ConnectorShape {
  ShapeAttributes attributes;
  ConnectorNonVisual non_visual;
  dml::ShapeProperties shape_properties;
  std::optional<Boxed<ShapeStyle>> style;  // typed view; absent when unreadable
  std::optional<std::string> style_xml;    // what is written
  std::optional<std::string> ext;
  OpaqueTokens preserved;  // 0..4
  // Shape properties compare by their semantic equality.
  bool operator==(const ConnectorShape&) const;
};

struct GraphicFrameShape;
struct GroupShape;
struct AlternateContentShape;

// One child of a shape tree.
struct ShapeElement {
  enum class Kind : std::uint8_t { Sp, Pic, GraphicFrame, Group, CxnSp, AlternateContent };
  // Every kind is boxed: an element of a tree is a pointer, moved for
  // nothing, and a shape repeated byte for byte among the parts of a deck
  // may share one read-only record (Boxed::shared).
  using Value = std::variant<Boxed<SpShape>, Boxed<PictureShape>, Boxed<GraphicFrameShape>,
                             Boxed<GroupShape>, Boxed<ConnectorShape>,
                             Boxed<AlternateContentShape>>;
  Value value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  SpShape* sp();
  const SpShape* sp() const;
  PictureShape* pic();
  const PictureShape* pic() const;
  ConnectorShape* cxn();
  const ConnectorShape* cxn() const;
  GraphicFrameShape* frame();
  const GraphicFrameShape* frame() const;
  GroupShape* group();
  const GroupShape* group() const;
  AlternateContentShape* alternate();
  const AlternateContentShape* alternate() const;
  bool operator==(const ShapeElement&) const = default;

  // Makes the record read-only for every holder: a write through any of
  // them copies it first.
  void share_record() {
    std::visit([](auto& box) { box.share(); }, value);
  }
  // The record while it is shared read-only, which nothing can change in
  // place; nullptr for a record of the element's own.
  [[nodiscard]] const void* shared_record() const {
    return std::visit(
        [](const auto& box) { return box.shares() ? static_cast<const void*>(&*box) : nullptr; }, value);
  }

 private:
  // The record of kind T, through the box's accessor of the element's
  // constness (a shared record is copied before a write); nullptr for any
  // other kind.
  template <class T, class Self>
  static auto* held(Self& self) {
    auto* box = std::get_if<Boxed<T>>(&self.value);
    return box ? &**box : nullptr;
  }
};

// ------------------------------------------------------------ graphic frames

struct DiagramReference {
  std::string dm, lo, qs, cs;
  std::string payload;
  NamespaceBindings bindings;
  bool operator==(const DiagramReference&) const = default;
};

// The payload of `a:graphicData`, typed by its `uri`. A table is rebuilt
// from its model when written; every other kind is written back as read.
struct GraphicPayload {
  enum class Kind : std::uint8_t { Table, Chart, Diagram, Ole, Other };
  Kind kind = Kind::Other;
  std::string xml;  // the payload element as read; empty for a table
  std::optional<TableBox> table;  // Table
  std::optional<Boxed<DiagramReference>> diagram;
  std::optional<Boxed<ShapeElement>> fallback_picture;  // Ole
  // Tables compare by their model, every other kind by its bytes.
  bool operator==(const GraphicPayload&) const;
};

struct GraphicData {
  std::string uri;
  ShapeAttributes attributes;
  OpaqueTokens preserved;  // 0 before the payload, 1 after
  std::optional<std::string> chart_relationship_id;
  GraphicPayload payload;
  bool operator==(const GraphicData&) const = default;
};

struct GraphicElement {
  GraphicData data;
  ShapeAttributes attributes;
  OpaqueTokens preserved;  // 0 before a:graphicData, 1 after
  bool operator==(const GraphicElement&) const = default;
};

// `p:graphicFrame`.
struct GraphicFrameShape {
  dml::Transform2D transform;
  RawNonVisualProperties non_visual;
  GraphicElement graphic;
  ShapeAttributes root_attributes;
  OpaqueTokens preserved;  // 0..4
  std::optional<std::string> ext_list;
  bool operator==(const GraphicFrameShape&) const = default;
};

// ------------------------------------------------------------------- groups

struct GroupShapeProperties {
  std::optional<dml::Transform2D> xfrm;
  std::optional<dml::EffectList> effects;
  ShapeAttributes attributes;
  struct Child {
    std::string xml;
    bool after_effects = false;
    bool operator==(const Child&) const = default;
  };
  std::vector<Child> preserved;
  bool operator==(const GroupShapeProperties&) const = default;
};

// `p:grpSp`, and the tree root `p:spTree`.
struct GroupShape {
  RawNonVisualProperties non_visual;
  GroupShapeProperties group_properties;
  std::vector<ShapeElement> children;
  ShapeAttributes attributes;
  OpaqueTokens preserved;  // position = index of the child it precedes
  std::vector<std::string> before_non_visual;
  std::vector<std::string> before_group_properties;
  bool operator==(const GroupShape&) const = default;
};

// `mc:AlternateContent`: written back byte for byte from the shared source.
struct AlternateContentShape {
  // The shapes it offers: its mc:Fallback's or, when it has none, those of
  // its first mc:Choice that requires only a14 (compatibility_choice.hh).
  std::optional<std::vector<ShapeElement>> fallback;
  std::optional<Boxed<GraphicFrameShape>> choice;  // a chart frame of an mc:Choice
  // Of shapes taken from such a choice: the a14 elements no reader models
  // ("a14:m"), which drawing and export leave out.
  std::vector<std::string> omitted;
  std::shared_ptr<const std::string> source;
  std::size_t start = 0;
  std::size_t end = 0;

  std::string_view bytes() const {
    return source ? std::string_view(*source).substr(start, end - start) : std::string_view();
  }
  // Equal when the element's bytes are equal, wherever they are held.
  bool operator==(const AlternateContentShape& o) const {
    return fallback == o.fallback && choice == o.choice && bytes() == o.bytes();
  }
};

inline SpShape* ShapeElement::sp() { return held<SpShape>(*this); }
inline const SpShape* ShapeElement::sp() const { return held<SpShape>(*this); }
inline PictureShape* ShapeElement::pic() { return held<PictureShape>(*this); }
inline const PictureShape* ShapeElement::pic() const { return held<PictureShape>(*this); }
inline ConnectorShape* ShapeElement::cxn() { return held<ConnectorShape>(*this); }
inline const ConnectorShape* ShapeElement::cxn() const { return held<ConnectorShape>(*this); }
inline GraphicFrameShape* ShapeElement::frame() { return held<GraphicFrameShape>(*this); }
inline const GraphicFrameShape* ShapeElement::frame() const { return held<GraphicFrameShape>(*this); }
inline GroupShape* ShapeElement::group() { return held<GroupShape>(*this); }
inline const GroupShape* ShapeElement::group() const { return held<GroupShape>(*this); }
inline AlternateContentShape* ShapeElement::alternate() { return held<AlternateContentShape>(*this); }
inline const AlternateContentShape* ShapeElement::alternate() const {
  return held<AlternateContentShape>(*this);
}

// ----------------------------------------------------------- small accessors

// The element's name (the `name` of its p:cNvPr); an alternate content's is
// that of its chart choice.
[[nodiscard]] std::optional<std::string> shape_element_name(const ShapeElement& element);
// The p:ph of an auto shape, or nothing.
[[nodiscard]] const PlaceholderRef* sp_placeholder(const ShapeElement& element);
// The p:ph of an auto shape or a picture, or nothing.
[[nodiscard]] const PlaceholderRef* shape_placeholder(const ShapeElement& element);
// Body when the p:ph has no type.
[[nodiscard]] PlaceholderType placeholder_type_of(const PlaceholderRef& ref);
[[nodiscard]] PlaceholderKey placeholder_key_of(const PlaceholderRef& ref);
// Whether the picture's p:cNvPr has hidden "1" or "true".
[[nodiscard]] bool shape_is_hidden(const PictureShape& picture);
// Whether the shape's useBgFill is "1" or "true": it is filled with its
// slide's background.
[[nodiscard]] bool shape_uses_background_fill(const SpShape& shape);
// Deepest group / alternate-content nesting below a container at depth 0, or
// the nesting error when a level exceeds kMaxShapeNesting.
[[nodiscard]] Result<std::uint32_t> check_shape_tree_depth(const std::vector<ShapeElement>& children);

}  // namespace quarn::pml
