// The pictures of a slide's ActiveX controls. A control is no shape of the
// tree: the slide lists it under p:controls and its picture is either a
// p:pic of its own or, as older files keep it, the image of the legacy VML
// shape its spid names, placed where that shape's style says. For a render
// the slide's tree is replaced by a copy with those pictures on top, as the
// authoring program shows a control above the slide's shapes. An OLE object
// of older files finds its preview the same way.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "opc/package.hh"
#include "pml/shape_element.hh"
#include "scene/deck_pages.hh"
#include "scene/layout_context.hh"

namespace quarn::core {

// The tree with the slide's control pictures appended, or `tree` itself
// when the slide shows none. A control whose picture cannot be found is
// left out.
[[nodiscard]] std::shared_ptr<const pml::GroupShape> add_control_previews(
    const opc::OpcPackage& package, const scene::PageSource& source,
    const std::shared_ptr<const pml::GroupShape>& tree);

// The tree with every OLE object that keeps no picture of its own given, as
// its preview, the image of the legacy VML shape its spid names (older
// files keep the preview only there); `tree` itself when none is found.
[[nodiscard]] std::shared_ptr<const pml::GroupShape> add_ole_previews(
    const opc::OpcPackage& package, const scene::PageSource& source,
    const std::shared_ptr<const pml::GroupShape>& tree);

// The VML shape style's box (left, top, width, height) in points, from a
// style text such as "position:absolute;left:292.25pt;top:145pt;width:2in;
// height:300px"; none unless all four are lengths in known units.
struct VmlBox {
  double left = 0, top = 0, width = 0, height = 0;
};
[[nodiscard]] std::optional<VmlBox> vml_style_box(std::string_view style);

}  // namespace quarn::core
