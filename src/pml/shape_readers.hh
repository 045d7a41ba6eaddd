#pragma once
// Inner readers the shape-kind readers share (machinery behind
// shape_tree.hh).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shape_element.hh"
#include "pml/xml_support.hh"
#include "xml/tokenizer.hh"

namespace quarn::pml {

struct AppNonVisual {
  ShapeAttributes attributes;
  OpaqueTokens preserved;
  std::optional<PlaceholderRef> placeholder;
};

// `p:nvPr` of a shape or picture, in the scope in force at it.
[[nodiscard]] Result<AppNonVisual> read_nv_pr(std::string_view xml, const NamespaceScope& scope);
// `p:nvGrpSpPr` (elements only) or `p:nvGraphicFramePr` (every node kept).
[[nodiscard]] Result<RawNonVisualProperties> read_raw_non_visual(
    std::string_view xml, const NamespaceScope& scope, std::string_view element,
    bool keep_every_node);
[[nodiscard]] Result<MediaAttachment> read_media_attachment(std::string_view xml,
                                                            const NamespaceScope& scope);
[[nodiscard]] Result<RawElement> read_raw_element(std::string_view xml);
[[nodiscard]] Result<ConnectionReference> read_connection_reference(std::string_view xml);
// Whether a frame's a:graphic holds an a:graphicData with the chart uri.
[[nodiscard]] Result<bool> graphic_frame_holds_chart(std::string_view xml,
                                                     const NamespaceScope& scope);

// The p:graphicFrame whose start tag `start` (with content) `reader` has
// just returned, read from its bytes ahead in the reader's input as
// read_graphic_frame reads them captured, the reader then stepping over
// them to just past the frame; nothing, the reader as it was, where those
// bytes meet a fault on the frame's scan, end first, or hold a comment or a
// declaration: such a frame is captured and read from the captured bytes.
[[nodiscard]] std::optional<Result<GraphicFrameShape>> read_graphic_frame_ahead(
    xml::Reader& reader, const xml::Event& start, const NamespaceBindings& inherited);
// Frames read_graphic_frame_ahead has read on this thread (for tests).
[[nodiscard]] std::size_t graphic_frames_read_ahead_on_thread();

// The inherited bindings a fragment uses without declaring them itself
// (prefixes of names, and of qualified-name tokens in attribute values).
[[nodiscard]] Result<NamespaceBindings> collect_needed_bindings(std::string_view fragment,
                                                                const NamespaceBindings& inherited);

// One diagram fragment: the root's start tag and scope, its child nodes raw.
// The texts are views into the text the fragment was read from, which must
// outlive it: children re-read later stay inside the part they came from.
struct DiagramFragment {
  std::string_view root;  // the start tag as written
  NamespaceScope scope;
  std::vector<std::string_view> children;
  bool self_closing = false;
};
// Reads a fragment whose root must be `root_name` in `ns` (any namespace
// when none).
[[nodiscard]] Result<DiagramFragment> collect_diagram_elements(std::string_view xml,
                                                               std::string_view root_name,
                                                               std::optional<std::string_view> ns,
                                                               const NamespaceScope& parent);

}  // namespace quarn::pml
