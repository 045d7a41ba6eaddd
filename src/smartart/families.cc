// What every built-in family shares (the canvas, the owned layout nodes,
// the node text, the checks after a family) and the list1, hierarchy1 and
// matrix1 families.

#include "smartart/families.hh"

#include <cmath>
#include <limits>

#include "dml/text_ops.hh"
#include "smartart/evaluation.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;
using F = pml::SmartArtLayoutFamily::Kind;

// Every layout below computes in these canvas units and reaches frame points only through
// canvas_rect, so a coordinate that skips that mapping would have the wrong scale and origin.
constexpr double kCanvasWidth = 576, kCanvasHeight = 360;

// Converts an inset in points to EMU, so 7.2 becomes 91440. NaN becomes 0, and the limits are
// tested on the double because casting a value outside int32_t is undefined behaviour.
int32_t points_to_inset(double points) {
  if (std::isnan(points)) return 0;
  const double emu = std::round(points * 12700.0);  // halves away from zero
  if (emu <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (emu >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(emu);
}

// Forces the size on every run, end-of-paragraph and default run property
// that carries one; answers whether any did.
bool force_sizes(dml::TextBody& body, int32_t size) {
  // Stays false when the body holds no size at all, which tells write_smartart_text_runs that it
  // has to add one itself.
  bool any = false;
  const auto force = [&](dml::OptionalBox<dml::TextCharacterProperties>& p) {
    // Only an existing size is overwritten. With one run at 1800 and one without a size, forcing
    // 3400 changes the first and leaves the second unsized.
    if (p && p->sz) {
      p->sz = size;
      any = true;
    }
  };
  for (dml::TextParagraph& paragraph : body.paragraphs) {
    if (paragraph.properties) force(paragraph.properties->defRPr);
    for (dml::TextRunElement& element : paragraph.run_elements) {
      // Run elements that are not a TextRun are passed over and keep the size they had.
      if (auto* run = std::get_if<dml::TextRun>(&element)) force(run->properties);
    }
    force(paragraph.end_paragraph_properties);
  }
  return any;
}

// Finds the first regular run in document order, looking past paragraphs that have none. The
// pointer goes into the body's own storage, so it holds only while the paragraphs and run elements
// stay in place.
dml::TextRun* first_run(dml::TextBody& body) {
  for (dml::TextParagraph& paragraph : body.paragraphs) {
    for (dml::TextRunElement& element : paragraph.run_elements) {
      if (auto* run = std::get_if<dml::TextRun>(&element)) return run;
    }
  }
  return nullptr;
}

// An end-of-paragraph property alone is enough to make a paragraph count as not empty, so it still
// gets alignment and spacing.
bool completely_empty(const dml::TextParagraph& p) {
  return !p.properties && !p.end_paragraph_properties && p.run_elements.empty();
}

// Fills the four fields that every plan here needs. Text, adjust values and flips keep their
// defaults until the caller sets them on the result.
SmartArtNodePlan families_plan(std::string preset, std::string style, uint64_t color, PlanRect rect) {
  SmartArtNodePlan p;
  p.preset = std::move(preset);
  p.style_label = std::move(style);
  p.color_index = color;
  p.rect = rect;
  return p;
}

}  // namespace

// Scales each axis on its own and then shifts by the frame's corner, so a frame with other
// proportions than 576 x 360 stretches the layout. With the frame at x 100 and 288 wide, canvas x
// 288 maps to 100 + 288 * 288 / 576 = 244.
PlanRect canvas_rect(const FrameRect& frame, double x, double y, double width, double height) {
  return {frame.x + x * frame.width / kCanvasWidth, frame.y + y * frame.height / kCanvasHeight,
          width * frame.width / kCanvasWidth, height * frame.height / kCanvasHeight};
}

// The result holds spans, not copies. The tables are static so that those spans stay valid after
// the return; as plain locals they would dangle.
FamilyNodes family_nodes(const pml::SmartArtLayoutFamily& family) {
  static constexpr OwnedNodeRow kList1[] = {{"parentText", "node1"}, {"childText", "conFgAcc1"}};
  static constexpr OwnedNodeRow kHierarchy1[] = {{"background", "node0"}, {"text", "fgAcc0"}, {"text2", "fgAcc2"}};
  static constexpr OwnedNodeRow kCycle1[] = {{"node", "revTx"}, {"sibTrans", "node1"}};
  static constexpr OwnedNodeRow kCircle[] = {{"Parent", "node0"}, {"Child1", "node1"}, {"Accent2", "node1"}};
  static constexpr OwnedNodeRow kMatrix1[] = {{"tile1", "node1"}, {"centerTile", "fgShp"}};
  static constexpr OwnedNodeRow kPyramid1[] = {{"acctBkgd", "alignAcc1"}, {"levelTx", "revTx"}};
  static constexpr std::string_view kList1Text[] = {"parentText"};
  static constexpr std::string_view kHierarchy1Text[] = {"text", "text2", "text3", "text4"};
  static constexpr std::string_view kCycle1Text[] = {"node"};
  static constexpr std::string_view kCircleText[] = {"Parent", "Child1", "Child2", "Child3", "Child4", "Child5"};
  static constexpr std::string_view kMatrix1Text[] = {"centerTile", "tile1text", "tile2text", "tile3text",
                                                      "tile4text"};
  static constexpr std::string_view kPyramid1Text[] = {"levelTx"};
  switch (family.kind) {
    case F::List1: return {kList1, kList1Text};
    case F::Hierarchy1: return {kHierarchy1, kHierarchy1Text};
    case F::Cycle1: return {kCycle1, kCycle1Text};
    case F::CircleRelationship: return {kCircle, kCircleText};
    case F::Matrix1: return {kMatrix1, kMatrix1Text};
    case F::Pyramid1: return {kPyramid1, kPyramid1Text};
    case F::Other: break;
  }
  return {};
}

// Walks the tree depth first and lets the first layout node with this name decide. If that node
// has the wrong style label or no direct shape, the search ends with an error, even when a later
// node of the same name would fit.
std::expected<const DiagramRenderInstruction*, std::string> find_owned_node(
    const DiagramRenderInstruction& program, std::string_view name, std::optional<std::string_view> style_label) {
  // An explicit stack takes the place of recursion, so a deep tree costs heap memory rather than
  // call stack. The pointers lead into `program`, which must outlive the returned one.
  std::vector<const DiagramRenderInstruction*> stack{&program};
  while (!stack.empty()) {
    const DiagramRenderInstruction* at = stack.back();
    stack.pop_back();
    if (at->kind == K::LayoutNode) {
      const auto own = lookup_pair_value(at->attributes, "name");
      if (own && *own == name) {
        // Without a requested label the node's style is not looked at. With one, a node that has
        // no label fails just as one with a different label does.
        if (style_label) {
          const auto style = lookup_pair_value(at->attributes, "styleLbl");
          if (!style || *style != *style_label) {
            return std::unexpected("SmartArt layout node `" + std::string(name) + "` has unexpected style ownership");
          }
        }
        // Only immediate children count. A shape inside a nested layout node does not satisfy the
        // outer one.
        for (const auto& child : at->children) {
          if (child.kind == K::Shape) return at;
        }
        return std::unexpected("SmartArt layout node `" + std::string(name) + "` has no direct shape");
      }
    }
    // Children go on in reverse so that the first is popped first, which keeps the search in
    // document order. Pushed forwards, the last of two nodes with the same name would win.
    for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) stack.push_back(&*it);
  }
  return std::unexpected("SmartArt layout is missing owned node `" + std::string(name) + "`");
}

// Works on a copy, so the data node's own text is never changed. A null text is no error: it gives
// an empty optional, and the shape is planned without text.
std::expected<std::optional<dml::TextBody>, std::string> write_smartart_text_runs(
    const dml::TextBody* text, uint32_t size, bool centred, const TextInsets& insets, bool set_spacing,
    uint32_t line_spacing) {
  if (text == nullptr) return std::optional<dml::TextBody>{};
  dml::TextBody body = *text;
  body.body_properties.left_inset = dml::BodyInsetEmu{points_to_inset(insets.left)};
  body.body_properties.top_inset = dml::BodyInsetEmu{points_to_inset(insets.top)};
  body.body_properties.right_inset = dml::BodyInsetEmu{points_to_inset(insets.right)};
  body.body_properties.bottom_inset = dml::BodyInsetEmu{points_to_inset(insets.bottom)};
  // The size goes on the properties themselves, never into run text, and a
  // run that has properties without a size gains it there.
  if (!force_sizes(body, int32_t(size))) {
    // Reached only when nothing in the body had a size. The size then goes to the first regular
    // run alone, and a body without such a run is refused. A body whose only size sits in default
    // run properties never gets here and passes without a run.
    dml::TextRun* run = first_run(body);
    if (run == nullptr) return std::unexpected("SmartArt owned text has no regular DrawingML run");
    if (!run->properties) run->properties.emplace();
    run->properties->sz = int32_t(size);
  }
  // The body was read by the text reader and only typed values changed, so
  // it is drawn as it stands: no writing out and reading back.
  if (centred) {
    // Alignment and line spacing are defaults, not overrides: a paragraph that already has either
    // keeps it. Spacing is applied only inside this branch, so `set_spacing` has no effect when
    // `centred` is false.
    for (dml::TextParagraph& paragraph : body.paragraphs) {
      if (completely_empty(paragraph)) continue;
      dml::TextParagraphProperties& p = dml::paragraph_properties_mut(paragraph);
      if (!p.algn) p.algn = dml::TextAlignment::kCenter;
      if (set_spacing && !p.lnSpc) p.lnSpc = dml::TextSpacingPoints{int32_t(line_spacing)};
    }
  }
  return std::optional<dml::TextBody>(std::move(body));
}

// A label passes when it has both a shape style and a colour entry; an empty Refusal means it
// passed. The first quick style of that name decides, so a later duplicate cannot make up for a
// first one without a style.
Refusal check_style_labels(std::string_view label, std::span<const QuickStyleLabel> quick_style,
                           std::span<const pml::StyleLabelColors> colors) {
  const QuickStyleLabel* style = nullptr;
  for (const auto& q : quick_style) {
    if (q.name == label) {
      style = &q;
      break;
    }
  }
  if (style == nullptr || !style->style) return "SmartArt style label `" + std::string(label) + "` has no shape style";
  for (const auto& c : colors) {
    if (c.name == label) return std::nullopt;
  }
  return "SmartArt colour label `" + std::string(label) + "` is missing";
}

// Keeps the order of the nodes and takes their rectangles only; connectors are not part of what
// check_plan_bounds gets from here.
std::vector<PlanRect> collect_plan_bounds(std::span<const SmartArtNodePlan> nodes) {
  std::vector<PlanRect> out;
  out.reserve(nodes.size());
  for (const auto& n : nodes) out.push_back(n.rect);
  return out;
}

// Accepts a layout only if each rectangle is finite, has a positive size and lies inside the
// frame. An empty list is refused, so a layout that drew nothing cannot pass.
Refusal check_plan_bounds(std::span<const PlanRect> rects, const FrameRect& frame) {
  // Absorbs rounding from the canvas mapping, in points: an edge 5e-8 past the frame passes, one
  // 1e-6 past it does not.
  constexpr double kTolerance = 1e-7;
  const std::string outside = "SmartArt layout produced geometry outside authoritative bounds";
  if (rects.empty()) return outside;
  for (const PlanRect& r : rects) {
    const bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || !(r.width > 0) || !(r.height > 0)) return outside;
    // The comparisons are written as negated passes so that NaN in the frame refuses too; turned
    // round into plain > tests, they would let NaN through.
    if (!(frame.x <= r.x + kTolerance) || !(frame.y <= r.y + kTolerance) ||
        !(r.x + r.width <= frame.x + frame.width + kTolerance) ||
        !(r.y + r.height <= frame.y + frame.height + kTolerance)) {
      return outside;
    }
  }
  return std::nullopt;
}

// Lays out three rows, each a full-width bar followed by a card that holds the node's text. The
// program gives only the card's left margin and width, as fractions of the canvas width; the
// vertical positions are fixed here.
LayoutResult render_list1(Nodes nodes, const FrameRect& frame, const DiagramRenderInstruction& program) {
  if (nodes.size() != 3) return std::unexpected("authentic SmartArt list requires exactly three data nodes");
  const auto m = program_constraint_factor(program, "w", "parentLeftMargin");
  if (!m) return std::unexpected(m.error());
  const auto e = program_constraint_factor(program, "w", "parentText");
  if (!e) return std::unexpected(e.error());
  // Keeps the card inside the canvas: 0.05 and 0.7 give a card from 28.8 to 432 of 576. A NaN
  // factor fails the comparisons and is refused as well.
  if (!(*m >= 0 && *m <= 1 && *e >= 0 && *e <= 1 && *m + *e <= 1)) {
    return std::unexpected("SmartArt list width constraints exceed the parent bounds");
  }
  SmartArtLayout out;
  for (uint64_t k = 0; k < 3; ++k) {
    // `base` is the top of the bar and the middle of the card, whose 79.032 height starts 39.516
    // above it. For k = 0 the card spans 5.074 to 84.106 and the bar 44.59 to 112.055; for k = 2
    // the bar ends at 354.921, still within 360.
    const double base = 44.59 + 121.433 * double(k);
    out.nodes.push_back(families_plan("rect", "conFgAcc1", k, canvas_rect(frame, 0, base, kCanvasWidth, 67.465)));
    SmartArtNodePlan card =
        families_plan("roundRect", "node1", k, canvas_rect(frame, kCanvasWidth * *m, base - 39.516, kCanvasWidth * *e, 79.032));
    auto text = write_smartart_text_runs(nodes[k].text, 3400, false, {15.3, 3.0, 15.3, 1.0}, false, 0);
    if (!text) return std::unexpected(std::move(text.error()));
    card.text = std::move(*text);
    out.nodes.push_back(std::move(card));
  }
  return out;
}

namespace {

// The path runs down, across and down again in a 100000 x 100000 box that is stretched to the
// connector's size. The bend lies at 68.148% of the height, so a connector 100 points tall turns
// 68.148 points down.
constexpr std::string_view kElbowGeometry =
    R"(<a:custGeom xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="l" t="t" r="r" b="b"/><a:pathLst><a:path w="100000" h="100000"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="0" y="68148"/></a:lnTo><a:lnTo><a:pt x="100000" y="68148"/></a:lnTo><a:lnTo><a:pt x="100000" y="100000"/></a:lnTo></a:path></a:pathLst></a:custGeom>)";

// Returns a position rather than a pointer because the caller uses it to index `backgrounds`,
// which is parallel to `nodes`. The first of two equal ids wins.
std::optional<size_t> node_index(Nodes nodes, std::string_view id) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].id == id) return i;
  }
  return std::nullopt;
}

}  // namespace

// Places the first node centred on top and the other two side by side below, each as a background
// and an offset text card of the same size. Connectors follow from the edges once all backgrounds
// are placed.
LayoutResult render_hierarchy1(Nodes nodes, std::span<const SmartArtTopologyEdge> edges, const FrameRect& frame,
                               const DiagramRenderInstruction& program) {
  if (nodes.size() != 3 || edges.size() != 2) {
    return std::unexpected("authentic SmartArt hierarchy requires one root and two children");
  }
  // The slots must match the names unpacked further down: five factors in the order of `factors`,
  // then the global value, then the spacing of hierRoot1. Reordering one side alone would silently
  // swap dimensions.
  double values[7];
  const std::pair<std::string_view, std::string_view> factors[] = {
      {"w", "background"}, {"h", "background"}, {"l", "text"}, {"t", "text"}, {"h", "composite"}};
  for (size_t i = 0; i < 5; ++i) {
    const auto v = program_constraint_factor(program, factors[i].first, factors[i].second);
    if (!v) return std::unexpected(v.error());
    values[i] = *v;
  }
  const auto sibling = program_global_value(program);
  if (!sibling) return std::unexpected(sibling.error());
  values[5] = *sibling;
  const auto space = program_constraint_factor(program, "sp", "hierRoot1");
  if (!space) return std::unexpected(space.error());
  values[6] = *space;
  const auto [bw, bh, tl, tt, ch, s, sp] = values;
  // One column is `u` wide. Two columns, a gap of s * u and a margin of 0.1504 * u on each side
  // fill the canvas. With s = 0.6992, u is 576 / 3 = 192, the children start at 28.8768 and
  // 355.1232, and the second column ends 28.8768 short of 576.
  const double u = kCanvasWidth / (s + 2 + 0.3008);
  // The height factor applies to the background's width, not to the column, hence `bw` in both
  // products.
  const double w = bw * u, h = bh * bw * u;
  const double child_y = (sp + 1) * ch * u;
  const std::pair<double, double> origins[3] = {
      {(kCanvasWidth - u) * 0.5, 0}, {0.1504 * u, child_y}, {(s + 1) * u + 0.1504 * u, child_y}};
  SmartArtLayout out;
  std::vector<PlanRect> backgrounds;
  for (uint64_t k = 0; k < 3; ++k) {
    const auto [x, y] = origins[k];
    SmartArtNodePlan background = families_plan("roundRect", "node0", k, canvas_rect(frame, x, y, w, h));
    background.adjust_values = {{"adj", 10000}};
    // Saved before the plan is moved away, because the connectors need the rectangles by node
    // position.
    backgrounds.push_back(background.rect);
    out.nodes.push_back(std::move(background));
    SmartArtNodePlan card = families_plan("roundRect", k == 0 ? "fgAcc0" : "fgAcc2", k, canvas_rect(frame, x + tl * u, y + tt * u, w, h));
    card.adjust_values = {{"adj", 10000}};
    auto text = write_smartart_text_runs(nodes[k].text, 4000, true, {7.2, 8.3, 7.2, 6.1}, true, 4300);
    if (!text) return std::unexpected(std::move(text.error()));
    card.text = std::move(*text);
    out.nodes.push_back(std::move(card));
  }
  // Edge ends are matched by id, so the order of the edges does not matter; an id that names no
  // node refuses the whole layout.
  for (const SmartArtTopologyEdge& edge : edges) {
    const auto parent = node_index(nodes, edge.parent);
    if (!parent) return std::unexpected("missing hierarchy source `" + edge.parent + "`");
    const auto child = node_index(nodes, edge.child);
    if (!child) return std::unexpected("missing hierarchy destination `" + edge.child + "`");
    const PlanRect& from = backgrounds[*parent];
    const PlanRect& to = backgrounds[*child];
    SmartArtConnectorPlan connector;
    connector.preset = "bentConnector3";
    connector.style_label = "parChTrans1D1";
    // Runs from the middle of the parent's bottom edge to the middle of the child's top edge. Both
    // rectangles are already in frame points and must not go through canvas_rect again.
    connector.x1 = from.x + from.width * 0.5;
    connector.y1 = from.y + from.height * 1.0;
    connector.x2 = to.x + to.width * 0.5;
    connector.y2 = to.y;
    connector.custom_geometry = std::string(kElbowGeometry);
    out.connectors.push_back(std::move(connector));
  }
  return out;
}

// Draws four tiles without text and then a centre shape with the first node's text. The other two
// nodes are required by the count but their text is not drawn.
LayoutResult render_matrix1(Nodes nodes, const FrameRect& frame, const DiagramRenderInstruction& program) {
  if (nodes.size() != 3) return std::unexpected("authentic SmartArt matrix requires exactly three data nodes");
  const auto cw = select_program_value(program, "w", "centerTile", "fact");
  if (!cw) return std::unexpected(cw.error());
  const auto chh = select_program_value(program, "h", "centerTile", "fact");
  if (!chh) return std::unexpected(chh.error());
  SmartArtLayout out;
  for (uint64_t i = 0; i < 4; ++i) {
    const std::string tile = "tile" + std::to_string(i + 1);
    double edge[4];
    const std::string_view types[4] = {"l", "t", "r", "b"};
    for (size_t j = 0; j < 4; ++j) {
      auto v = select_program_value(program, types[j], tile, "fact");
      // An edge may be given as a factor or as a plain value, and both are read as a fraction of
      // the canvas. If neither is found, the error of this second lookup is the one reported.
      if (!v) v = select_program_value(program, types[j], tile, "val");
      if (!v) return std::unexpected(std::move(v.error()));
      edge[j] = *v;
    }
    const auto [l, t, r, b] = edge;
    SmartArtNodePlan p = families_plan("round1Rect", "node1", i,
                              canvas_rect(frame, kCanvasWidth * l, kCanvasHeight * t, kCanvasWidth * r - kCanvasWidth * l,
                                          kCanvasHeight * b - kCanvasHeight * t));
    // round1Rect rounds its top right corner. The flips move that corner to the top left for
    // tile1, leave it for tile2, and put it at the bottom left for tile3 and the bottom right for
    // tile4.
    p.flip_h = i == 0 || i == 2;
    p.flip_v = i == 2 || i == 3;
    out.nodes.push_back(std::move(p));
  }
  // Centred by halving what the shape leaves free: a width factor of 0.3 gives 172.8 wide,
  // starting at 201.6.
  SmartArtNodePlan centre = families_plan("roundRect", "fgShp", 0,
                                 canvas_rect(frame, (kCanvasWidth - *cw * kCanvasWidth) * 0.5,
                                             (kCanvasHeight - *chh * kCanvasHeight) * 0.5, *cw * kCanvasWidth,
                                             *chh * kCanvasHeight));
  auto text = write_smartart_text_runs(nodes[0].text, 2900, true, {8.7, 10.7, 8.7, 10.7}, true, 3200);
  if (!text) return std::unexpected(std::move(text.error()));
  centre.text = std::move(*text);
  out.nodes.push_back(std::move(centre));
  return out;
}

}  // namespace quarn::smartart
