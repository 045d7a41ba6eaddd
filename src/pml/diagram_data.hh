#pragma once
// The data part of a SmartArt graphic and the raw-element services its
// readers share.
//
//   auto model = read_diagram_data_model(bytes);        // typed + raw
//   write_diagram_data_model(*model) == bytes;           // always
//   rewrite_diagram_relationships(*model, {{"rId6", "rId2"}});
//
// The readers work on raw texts: each child node of an element is kept as
// the text it was written as, and re-read later with the scope of its
// parent. Elements are chosen by local name and namespace URI, never by
// prefix; attributes by their exact qualified name.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dml/text_body_model.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"  // kDiagramNs, kRelationshipsNs
#include "pml/xml_support.hh"

namespace quarn::pml {

inline constexpr std::string_view kDrawingMainNs =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kDiagramDrawingNs =
    "http://schemas.microsoft.com/office/drawing/2008/diagram";
inline constexpr std::string_view kDiagramDrawingRelationship =
    "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing";
// Some decks also relate a slide to the same drawing under this type.
inline constexpr std::string_view kDiagramDrawingOfficeRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramDrawing";

// A relationship of either type from a page to a diagram's stored drawing.
[[nodiscard]] constexpr bool is_diagram_drawing_relationship(std::string_view type) {
  return type == kDiagramDrawingRelationship || type == kDiagramDrawingOfficeRelationship;
}

// The shapes of a drawing part (a SmartArt's stored drawing, the legacy VML
// drawing that holds a control's picture) are drawn as shapes of the page
// that names the drawing, but their pictures are relationships of the
// drawing part: the page knows each of those under the page's id of the
// drawing and the drawing's id of the picture, joined by a colon (no
// relationship id of the page itself holds one).
inline constexpr std::string_view kVmlDrawingRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
[[nodiscard]] inline std::string drawing_part_relationship_id(std::string_view drawing_id,
                                                                std::string_view id) {
  std::string out;
  out.reserve(drawing_id.size() + 1 + id.size());
  out.append(drawing_id);
  out += ':';
  out.append(id);
  return out;
}

// ------------------------------------------------------ raw-element services

// A copy of the first attribute named exactly `qname`, or nothing.
[[nodiscard]] std::optional<std::string> attribute_value(const AttributePairs& attrs,
                                                         std::string_view qname);
// Attributes of a start tag held as text (as collect_diagram_elements keeps it).
[[nodiscard]] Result<AttributePairs> tag_attributes(std::string_view start_tag);
// What tag_attributes gives, with the same failures, keeping only the
// attributes whose qualified name `keep` takes (all without one).
[[nodiscard]] Result<AttributePairs> tag_attributes_if(std::string_view start_tag,
                                                       bool (*keep)(std::string_view name));
// What attribute_value(tag_attributes(start_tag), qname) gives, with the same
// failures in the same order, without copying the attributes not asked for.
[[nodiscard]] Result<std::optional<std::string>> tag_attribute(std::string_view start_tag,
                                                               std::string_view qname);
// The same for several names at once: `values[i]` receives `names[i]`.
[[nodiscard]] Result<void> tag_attribute_values(std::string_view start_tag,
                                                std::span<const std::string_view> names,
                                                std::span<std::optional<std::string>> values);
// A whole part whose root must be `local` in the diagram namespace, with
// children (an empty-element root is refused).
[[nodiscard]] Result<DiagramFragment> check_diagram_namespace(std::string_view bytes,
                                                              std::string_view local);
// Local name (after the last colon) of the text's first element, or nothing.
[[nodiscard]] Result<std::optional<std::string>> raw_element_local_name(std::string_view raw);
// The same as a view into `raw`.
[[nodiscard]] Result<std::optional<std::string_view>> raw_element_local_view(std::string_view raw);
// Namespace of the text's first element in `scope` with its own
// declarations, or nothing (no element, or an unbound prefix).
[[nodiscard]] Result<std::optional<std::string>> raw_element_namespace(
    std::string_view raw, const NamespaceScope& scope);
// Whether the text's first element is `local` in `ns` (one reading of its
// start tag); no element or an unbound prefix is not.
[[nodiscard]] Result<bool> first_element_is(std::string_view raw, const NamespaceScope& scope,
                                            std::string_view ns, std::string_view local);
// The local name of the text's first element (a view into `raw`) when that
// element is in `ns`: what raw_element_local_name and raw_element_namespace
// tell together, with the same failures, without copies. A name `accept`
// refuses is not resolved at all (nothing, and no failure of its scope).
[[nodiscard]] Result<std::optional<std::string_view>> raw_element_in(
    std::string_view raw, const NamespaceScope& scope, std::string_view ns,
    bool (*accept)(std::string_view local) = nullptr);
// The texts whose first element is `local` in `ns`, in order.
[[nodiscard]] Result<std::vector<std::string_view>> filter_diagram_elements(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view local);
// The first tags of child texts, read by the first filtering of those
// children and reused by the next ones (the texts must stay as they were).
struct DiagramChildTags {
  std::vector<std::optional<xml::StartTag>> tags;  // one per child once read
};
// filter_diagram_elements, with the same result and failures, reading each
// child's first tag only once across the filterings that share `seen`.
[[nodiscard]] Result<std::vector<std::string_view>> filter_diagram_elements(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view local, DiagramChildTags& seen);
// The attribute `attr` of the first child that is `local` in `ns`.
[[nodiscard]] Result<std::optional<std::string>> first_child_attribute(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view local, std::string_view attr);
// The same, sharing the children's first tags with other walks over them.
[[nodiscard]] Result<std::optional<std::string>> first_child_attribute(
    const std::vector<std::string_view>& children, const NamespaceScope& scope, std::string_view ns,
    std::string_view local, std::string_view attr, DiagramChildTags& seen);

// ------------------------------------------------------------- data model

struct DiagramPointType {
  enum class Kind : std::uint8_t { Node, Asst, Pres, Other };
  Kind kind = Kind::Node;
  std::string other;  // the value, for Other
  bool operator==(const DiagramPointType&) const = default;
};

struct DiagramConnectionType {
  enum class Kind : std::uint8_t { ParOf, PresOf, PresParOf, Other };
  Kind kind = Kind::ParOf;
  std::string other;
  bool operator==(const DiagramConnectionType&) const = default;
};

struct DiagramPoint {
  std::string model_id;
  DiagramPointType point_type;
  AttributePairs attributes;
  AttributePairs text_attributes;
  NamespaceBindings text_namespaces;
  std::vector<std::string> before_text;
  std::vector<std::string> after_text;
  std::optional<dml::TextBody> text;
  std::optional<std::string> text_raw;
  // The presName of the point's prSet: which layout node a presentation
  // point stands for. The prSet itself stays raw in before_text.
  std::optional<std::string> pres_name;
};

struct DiagramConnection {
  std::string model_id;
  DiagramConnectionType connection_type;
  std::string src_id;
  std::string dest_id;
  std::uint32_t src_ord = 0;
  std::uint32_t dest_ord = 0;
  std::string raw;
};

struct DiagramPoints {
  std::vector<DiagramPoint> points;
  AttributePairs attributes;
  std::vector<std::vector<std::string>> gaps;  // one more than points
};

struct DiagramConnections {
  std::vector<DiagramConnection> connections;
  AttributePairs attributes;
  std::vector<std::vector<std::string>> gaps;  // one more than connections
};

struct DiagramDataModel {
  std::vector<DiagramPoint> points;
  std::vector<DiagramConnection> connections;
  AttributePairs point_list_attributes;
  std::vector<std::vector<std::string>> point_gaps;
  AttributePairs connection_list_attributes;
  std::vector<std::vector<std::string>> connection_gaps;
  NamespaceBindings root_namespaces;
  std::string source;
  AttributePairs root_attributes;
  // Unmodelled root children by position: before ptLst, after ptLst, after
  // cxnLst (then bg), after bg (then whole), after whole (then extLst),
  // after extLst.
  std::vector<std::string> root_segments[6];
  std::optional<std::string> drawing_relationship_id;
};

[[nodiscard]] Result<DiagramDataModel> read_diagram_data_model(std::string_view bytes);
[[nodiscard]] Result<DiagramPoints> read_diagram_points(std::string_view raw,
                                                        const NamespaceScope& root_scope);
[[nodiscard]] Result<DiagramConnections> read_diagram_connections(
    std::string_view raw, const NamespaceScope& root_scope);
// The bytes the model was read from: no operation changes a model.
[[nodiscard]] std::string write_diagram_data_model(const DiagramDataModel& model);
// Whether a raw `dgm:t` is taken as a point's text: only DrawingML inside,
// and dgm, a and r never rebound.
[[nodiscard]] bool check_diagram_text(std::string_view raw, const NamespaceScope& scope);
[[nodiscard]] bool check_fixed_diagram_prefixes(const NamespaceScope& scope);
// A standalone element of local name `local`, any namespace, empty scope.
[[nodiscard]] Result<DiagramFragment> read_diagram_container(std::string_view raw,
                                                             std::string_view local);
// The same, refusing an empty-element tag.
[[nodiscard]] Result<DiagramFragment> read_diagram_nonempty_element(std::string_view raw,
                                                                    std::string_view local);
// An unsigned 32-bit decimal attribute ("+" allowed), nothing when absent.
[[nodiscard]] Result<std::optional<std::uint32_t>> read_diagram_ordinal(
    const AttributePairs& attrs, std::string_view name);

// Changes the drawing `relId` values of a copied data part through `ids`
// (old id to new id), splicing only their bytes, and re-reads the model.
// On failure the model is left as it was.
[[nodiscard]] Result<void> rewrite_diagram_relationships(
    DiagramDataModel& model, const std::map<std::string, std::string, std::less<>>& ids);

}  // namespace quarn::pml
