#pragma once
// Reading and writing shape trees: the entry points the slide, layout,
// master and notes readers and writers, and the shape edits, call.
//
//   auto tree = read_slide_shape_tree(sp_tree_bytes, bindings_at_sp_tree);
//   if (!tree) return std::unexpected(tree.error());
//   ...
//   std::string out;
//   xml::Writer w(out);
//   auto ok = write_group_shape(w, GroupRootKind::SpTree, *tree, true);
//
// Readers take the captured bytes of one element and the namespace bindings
// in force where it stands (prefixes in byte order, the default namespace
// last; empty for a standalone fragment that declares its own). Writers
// append to an XML writer; a standalone fragment declares xmlns:p, xmlns:a,
// xmlns:r and xmlns:mc on its root.

#include <optional>
#include <string>
#include <string_view>

#include "pml/shape_element.hh"
#include "pml/written_shape_spans.hh"
#include "pml/xml_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {

// ------------------------------------------------------------------ readers

// A `p:spTree` element; the root stands at depth 0. `spans`, when given,
// gets where the root's children lie in `xml`.
[[nodiscard]] Result<GroupShape> read_slide_shape_tree(std::string_view xml,
                                                       const NamespaceBindings& inherited,
                                                       ReadShapeSpans* spans = nullptr);
// A `p:grpSp` element; the root stands at depth 1.
[[nodiscard]] Result<GroupShape> read_group_element(std::string_view xml,
                                                    const NamespaceBindings& inherited);
// An `mc:AlternateContent` element; the root stands at depth 1.
[[nodiscard]] Result<AlternateContentShape> read_alternate_content_element(
    std::string_view xml, const NamespaceBindings& inherited);
// A standalone `p:grpSp` that declares every prefix it uses.
[[nodiscard]] Result<GroupShape> read_shape_tree_fragment(std::string_view xml);

// One captured child element: the shape element it is, none when it is no
// shape element, or the kind reader's error.
[[nodiscard]] Result<std::optional<ShapeElement>> read_shape_tree_child(
    std::string_view local, std::optional<std::string_view> ns, std::string_view xml,
    const NamespaceScope& scope);

[[nodiscard]] Result<SpShape> read_sp_element(std::string_view xml,
                                              const NamespaceBindings& inherited);
[[nodiscard]] Result<PictureShape> read_pic_element(std::string_view xml,
                                                    const NamespaceBindings& inherited);
[[nodiscard]] Result<GraphicFrameShape> read_graphic_frame(std::string_view xml,
                                                           const NamespaceBindings& inherited);
[[nodiscard]] Result<ConnectorShape> read_connector(std::string_view xml,
                                                    const NamespaceBindings& inherited);
[[nodiscard]] Result<ShapeStyle> read_shape_style(std::string_view xml,
                                                  const NamespaceScope& scope);

// ------------------------------------------------------------------ writers

enum class GroupRootKind : std::uint8_t { SpTree, GrpSp };

[[nodiscard]] Result<void> write_group_shape(xml::Writer& out, GroupRootKind kind,
                                             const GroupShape& group, bool declare_namespaces);
// A tree root as write_group_shape writes it (declaring its prefixes), with
// the bytes of each child whose shared record `previous` lists copied from
// `previous_bytes`, which that record was written into under a root of
// equal attributes. `made` gets this write's spans, in its own bytes.
[[nodiscard]] Result<void> write_shape_tree_reusing(xml::Writer& out, const GroupShape& root,
                                                    std::string_view previous_bytes,
                                                    const WrittenShapeSpans* previous,
                                                    WrittenShapeSpans& made);
[[nodiscard]] Result<void> write_sp_shape(xml::Writer& out, const SpShape& shape,
                                          bool declare_namespaces);
[[nodiscard]] Result<void> write_pic_shape(xml::Writer& out, const PictureShape& picture,
                                           bool declare_namespaces);
[[nodiscard]] Result<void> write_graphic_frame(xml::Writer& out, const GraphicFrameShape& frame,
                                               bool declare_namespaces);
[[nodiscard]] Result<void> write_connector(xml::Writer& out, const ConnectorShape& connector,
                                           bool declare_namespaces);
[[nodiscard]] Result<void> write_shape_style(xml::Writer& out, const ShapeStyle& style);
// One child of a tree, by its kind.
[[nodiscard]] Result<void> write_shape_element(xml::Writer& out, const ShapeElement& element,
                                               bool declare_namespaces);
// `p:nvSpPr` from a shape's block; with `kind_properties` given, `p:nvPicPr`
// with those bytes in place of the shape's `p:cNvSpPr`.
[[nodiscard]] Result<void> write_non_visual_props(
    xml::Writer& out, const NonVisualProperties& block,
    std::optional<std::string_view> kind_properties = std::nullopt);
void write_placeholder_ref(xml::Writer& out, const PlaceholderRef& ref);

// Standalone fragments.
[[nodiscard]] Result<std::string> shape_to_xml(const SpShape& shape);
[[nodiscard]] Result<std::string> picture_to_xml(const PictureShape& picture);
[[nodiscard]] Result<std::string> graphic_frame_to_xml(const GraphicFrameShape& frame);
[[nodiscard]] Result<std::string> connector_to_xml(const ConnectorShape& connector);
[[nodiscard]] Result<std::string> group_to_xml(const GroupShape& group);
[[nodiscard]] Result<std::string> shape_tree_to_xml(const GroupShape& root);
[[nodiscard]] Result<std::string> shape_style_to_xml(const ShapeStyle& style);
[[nodiscard]] Result<std::string> shape_element_to_xml(const ShapeElement& element);

}  // namespace quarn::pml
