// The cycle1, CircleRelationship and pyramid1 families.

#include <cmath>

#include "smartart/evaluation.hh"
#include "smartart/families.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;

// A point in the path's own square, which `custom_geometry` declares as 100000 by 100000. It is
// independent of where the shape lies or how large it is.
struct PathPoint {
  long x, y;
};

std::string point(PathPoint p) {
  return "<a:pt x=\"" + std::to_string(p.x) + "\" y=\"" + std::to_string(p.y) + "\"/>";
}
std::string move_to(PathPoint p) { return "<a:moveTo>" + point(p) + "</a:moveTo>"; }
std::string line_to(PathPoint p) { return "<a:lnTo>" + point(p) + "</a:lnTo>"; }
std::string curve_to(PathPoint a, PathPoint b, PathPoint c) {
  return "<a:cubicBezTo>" + point(a) + point(b) + point(c) + "</a:cubicBezTo>";
}

// The path's declared size makes a consumer scale its points to the shape's extent, so one set of
// points serves whatever frame size is used. The namespace is declared on the root element because
// the fragment is handed on as a string by itself.
std::string custom_geometry(const std::string& commands) {
  return R"(<a:custGeom xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="l" t="t" r="r" b="b"/><a:pathLst><a:path w="100000" h="100000">)" +
         commands + "</a:path></a:pathLst></a:custGeom>";
}

// A rectangle in layout units, before `canvas_rect` maps it into the real frame. The code below
// works with a width of 576 and a height of 360.
struct CanvasBox {
  double x, y, w, h;
};

// Rows of this table, `kCycleArrow` and `kArrowPoints` share one index, the data node's position.
// Row 1 is the bottom text box: 216 plus 144 reaches 360.
constexpr CanvasBox kCycleText[3] = {{326, 18, 168, 144}, {212, 216, 168, 144}, {98, 18, 168, 144}};
constexpr CanvasBox kCycleArrow[3] = {{354.714844, 162.070312, 76.035156, 123.066407},
                                      {129.750001, 162.269614, 98.347706, 120.429749},
                                      {237.890681, 4.234377, 95.574267, 57.816436}};
constexpr PathPoint kArrowPoints[3][11] = {
    {{100000, 324}, {99178, 34210}, {74410, 66180}, {32207, 87831}, {44043, 100000}, {0, 88805},
     {2219, 56994}, {14025, 69135}, {45995, 51532}, {64562, 26456}, {65204, 0}},
    {{86142, 100000}, {49791, 82163}, {24808, 52235}, {17762, 18086}, {0, 18304}, {29209, 0},
     {62772, 17532}, {45049, 17749}, {51690, 44239}, {71621, 67240}, {100000, 81164}},
    {{0, 38754}, {26534, 22309}, {55352, 18681}, {83087, 28295}, {89504, 0}, {100000, 60178},
     {66829, 100000}, {73229, 71772}, {51907, 65651}, {29983, 69049}, {9719, 81609}}};

// The position in the array fixes each point's role: 0 starts, 1 to 3 form a curve, 4 to 7 are
// straight corners, 8 to 10 curve back before the path closes. Taking the array by reference makes
// a row of another length a compile error.
std::string arrow_path(const PathPoint (&p)[11]) {
  return move_to(p[0]) + curve_to(p[1], p[2], p[3]) + line_to(p[4]) + line_to(p[5]) + line_to(p[6]) + line_to(p[7]) +
         curve_to(p[8], p[9], p[10]) + "<a:close/>";
}

// Sets only what these families share; text and custom geometry stay unset until a caller fills
// them. The colour index may exceed the number of colours, since emission wraps it.
SmartArtNodePlan plan(std::string preset, std::string style, uint64_t color, PlanRect rect) {
  SmartArtNodePlan p;
  p.preset = std::move(preset);
  p.style_label = std::move(style);
  p.color_index = color;
  p.rect = rect;
  return p;
}

}  // namespace

LayoutResult render_cycle1(Nodes nodes, const FrameRect& frame) {
  // The tables have three rows, so this check also keeps the indexing of `nodes` and the tables in
  // range.
  if (nodes.size() != 3) {
    return std::unexpected("PowerPoint 16.104 cycle1 compatibility profile requires exactly three data nodes");
  }
  SmartArtLayout out;
  for (uint64_t k = 0; k < 3; ++k) {
    const CanvasBox& t = kCycleText[k];
    SmartArtNodePlan box = plan("rect", "revTx", k, canvas_rect(frame, t.x, t.y, t.w, t.h));
    auto text = write_smartart_text_runs(nodes[k].text, 4600, true, {7.2, 13.2, 7.2, 1.2}, true, 4900);
    if (!text) return std::unexpected(std::move(text.error()));
    box.text = std::move(*text);
    out.nodes.push_back(std::move(box));
    const CanvasBox& a = kCycleArrow[k];
    SmartArtNodePlan arrow = plan("circularArrow", "node1", k, canvas_rect(frame, a.x, a.y, a.w, a.h));
    // The preset name is still needed to create the shape; emission then replaces that geometry
    // with this path.
    arrow.custom_geometry = custom_geometry(arrow_path(kArrowPoints[k]));
    out.nodes.push_back(std::move(arrow));
  }
  return out;
}

LayoutResult render_circle_relationship(Nodes nodes, const FrameRect& frame, const DiagramRenderInstruction& program) {
  if (nodes.size() != 3) return std::unexpected("authentic SmartArt relationship requires exactly three data nodes");
  VariableMap variables;
  uint64_t work = 0;
  if (auto e = collect_variables(program, variables, 0, work)) return std::unexpected(std::move(*e));
  std::vector<double> ratios;
  // The variables must be gathered first, as the ratio search takes them as input. Exactly one
  // ratio has to remain: none and several are separate errors.
  if (auto e = collect_aspect_ratio_parameters(program, variables, ratios)) return std::unexpected(std::move(*e));
  if (ratios.empty()) return std::unexpected("SmartArt program is missing parameter `ar`");
  if (ratios.size() > 1) return std::unexpected("SmartArt program has duplicate selected parameter `ar`");
  // A ratio of 1.6 gives a width of 576 and an offset of 0. At 1.1477 the width is 413.172 and the
  // offset about 199.01; at 1.7557 the width is about 632.05 and the offset turns negative, about
  // -68.51.
  const double wide = ratios[0] * 360;
  const double offset = (576 - wide) * 1.2222222222222223;
  // Reads four facts for one named node as fractions: the callers multiply x and w by `wide`, y
  // and h by 360. The first fact that cannot be read ends the whole render.
  const auto read_box = [&](const std::string& name) -> std::expected<CanvasBox, std::string> {
    double v[4];
    const std::string_view types[4] = {"l", "t", "w", "h"};
    for (size_t i = 0; i < 4; ++i) {
      const auto value = select_program_value(program, types[i], name, "fact");
      if (!value) return std::unexpected(value.error());
      v[i] = *value;
    }
    return CanvasBox{v[0], v[1], v[2], v[3]};
  };
  SmartArtLayout out;
  const auto parent = read_box("Parent");
  if (!parent) return std::unexpected(parent.error());
  SmartArtNodePlan circle = plan("ellipse", "node0", 0,
                                 canvas_rect(frame, parent->x * wide + offset, parent->y * 360, parent->w * wide,
                                             parent->h * 360));
  auto text = write_smartart_text_runs(nodes[0].text, 4000, true, {12, 12, 12, 12}, true, 4500);
  if (!text) return std::unexpected(std::move(text.error()));
  circle.text = std::move(*text);
  out.nodes.push_back(std::move(circle));
  for (uint64_t i = 0; i < 6; ++i) {
    // Names count from 1 while `i` counts from 0, so Accent1 is `i` 0 and gets node1, Accent2 gets
    // node2, and so on in turn.
    const auto accent = read_box("Accent" + std::to_string(i + 1));
    if (!accent) return std::unexpected(accent.error());
    // Width and height scale by different amounts, so the smaller one is used for both sides to
    // keep the accent a circle. The top left corner stays where it was.
    const double side = std::min(accent->w * wide, accent->h * 360);
    out.nodes.push_back(plan("ellipse", i % 2 == 0 ? "node1" : "node2", i,
                             canvas_rect(frame, accent->x * wide + offset, accent->y * 360, side, side)));
  }
  return out;
}

LayoutResult render_pyramid1(Nodes nodes, const FrameRect& frame, const DiagramRenderInstruction& program) {
  if (nodes.size() != 3) return std::unexpected("authentic SmartArt pyramid requires exactly three data nodes");
  const auto level = find_owned_node(program, "level", std::nullopt);
  if (!level) return std::unexpected(level.error());
  std::optional<std::string_view> height;
  for (const auto& list : (*level)->children) {
    if (list.kind != K::ConstraintList) continue;
    for (const auto& constraint : list.children) {
      if (constraint.kind != K::Constraint) continue;
      const auto type = lookup_pair_value(constraint.attributes, "type");
      const auto value = lookup_pair_value(constraint.attributes, "val");
      // The first h constraint that has a value wins. This break leaves only the inner loop, which
      // is why the outer loop tests `height` again.
      if (type && *type == "h" && value) {
        height = value;
        break;
      }
    }
    if (height) break;
  }
  if (!height) return std::unexpected("SmartArt layout node `level` is missing `h` val");
  const auto parsed = parse_decimal_number(*height);
  if (!parsed) return std::unexpected("SmartArt layout node `level` constraint `h` is invalid");
  // A value of 500 gives 120 per level, so three levels stack to the full height of 360.
  const double level_height = *parsed * 120 / 500;
  constexpr TextInsets kInsets[3] = {{4.4, 7.0, 4.4, 1.0}, {96.0, 6.4, 96.0, 4.4}, {4.4, 6.5, 4.4, 2.3}};
  SmartArtLayout out;
  for (uint64_t k = 0; k < 3; ++k) {
    // Widths are 192, 384 and 576 from the top down, centred at x 192, 96 and 0.
    const double width = double(k + 1) * 576 / 3;
    const PlanRect rect = canvas_rect(frame, (576 - width) * 0.5, level_height * double(k), width, level_height);
    // The inset of the top edge is 50000, 25000 and 16667, so the top level is a triangle. Level 1
    // is 384 wide and loses 96 on each side, leaving a top edge of 192, the width of the level
    // above; that keeps the sloping sides continuous.
    const long a = std::lround(50000.0 / double(k + 1));
    SmartArtNodePlan shape = plan("trapezoid", "node1", k, rect);
    shape.custom_geometry = custom_geometry(move_to({0, 100000}) + line_to({a, 0}) + line_to({100000 - a, 0}) +
                                            line_to({100000, 100000}) + "<a:close/>");
    out.nodes.push_back(std::move(shape));
    // The label is a separate plan with the same rectangle, appended after the shape so that it
    // comes later in the group and is drawn over it.
    SmartArtNodePlan label = plan("rect", "revTx", k, rect);
    auto text = write_smartart_text_runs(nodes[k].text, 4400, true, kInsets[k], true, 4600);
    if (!text) return std::unexpected(std::move(text.error()));
    label.text = std::move(*text);
    out.nodes.push_back(std::move(label));
  }
  return out;
}

}  // namespace quarn::smartart
