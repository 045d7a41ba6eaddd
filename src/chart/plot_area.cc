/*
 * Reads a c:plotArea element into a typed plot area when it holds exactly one chart family of a
 * known kind, and otherwise keeps its children as opaque text. The fragment is first split into
 * views of its children, whose names decide between the two forms; the family and axes then go to
 * their own readers, and what is left becomes tokens with a position. An empty `families` optional
 * marks the opaque form. validate_plot_area_view checks the typed form, both at the end of a read
 * and for areas built in memory.
 */
#include "chart/chart_space.hh"

#include <array>

#include "chart/reading.hh"

namespace quarn::chart {

namespace {

// Chart families with no typed reader. They still count as families, so one of them beside a
// barChart makes two and turns the whole area opaque, instead of passing as a leftover child.
constexpr std::array<std::string_view, 9> kUntypedFamilies{
    "bar3DChart", "line3DChart", "pie3DChart", "area3DChart", "ofPieChart",
    "stockChart", "bubbleChart", "surfaceChart", "surface3DChart"};

bool is_family_name(std::string_view name) {
  if (parse_family_kind(name)) return true;
  for (auto n : kUntypedFamilies)
    if (n == name) return true;
  return false;
}

// read_opaque_element's reading of the plot area, with each child node
// left a view of the fragment: the typed children are read from the part's
// own bytes (whose element ends the reader may know), and only what is
// kept is copied.
struct PlotAreaNodes {
  AttributePairs attributes;
  std::vector<std::string_view> nodes;
};

Result<PlotAreaNodes> read_plot_area_nodes(std::string_view fragment) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "plotArea", "c:plotArea");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  // Runs before the children are walked, so a tag that binds c to something other than ChartML
  // fails at once.
  if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
    return std::unexpected(c.error());
  PlotAreaNodes out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.attributes = std::move(*attrs);
  // Children are kept whatever their namespace, so no binding is consulted.
  static const Bindings kNone;
  // Child elements and the other nodes go into one list, which keeps them in document order. They
  // are views, so the fragment's bytes must outlive the result.
  auto walked = walk_children(
      reader, *root, kNone, "c:plotArea",
      [&](std::optional<std::string_view>, std::string_view bytes) -> Result<void> {
        out.nodes.push_back(bytes);
        return {};
      },
      [&](std::string_view node) { out.nodes.push_back(node); });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

}  // namespace

// Goes through the start tag twice: once inside read_plot_area_nodes for the children, and here to
// resolve its namespace and build the scope they are read in.
Result<PlotArea> read_plot_area(std::string_view fragment, const Bindings& inherited) {
  auto read = read_plot_area_nodes(fragment);
  if (!read) return std::unexpected(read.error());
  const std::vector<std::string_view>& nodes = read->nodes;
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "plotArea", "c:plotArea");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  auto in = element_in_namespace(tag, kChartNs, inherited);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::unexpected(unexpected_element(tag.name()));
  PlotArea area;
  auto bindings = extend_namespace_scope(inherited, tag);
  if (!bindings) return std::unexpected(bindings.error());
  area.child_bindings = std::move(*bindings);

  // Local names of the ChartML children, one per token (empty otherwise).
  std::vector<std::string> names;
  names.reserve(nodes.size());
  std::vector<std::string_view> families;
  // Adds exactly one name for each node, so that names[i] belongs to nodes[i] in the loops below.
  // An empty name matches no family or axis.
  for (std::string_view node : nodes) {
    auto name = parse_chart_fragment(node, area.child_bindings);
    if (!name) return std::unexpected(name.error());
    names.push_back(name->value_or(std::string()));
  }
  // The entries in `families` are views of the strings in `names`, which must not be changed after
  // this.
  for (const std::string& n : names)
    if (is_family_name(n)) families.push_back(n);
  // No family, two families or one untyped family lead here: barChart with lineChart, or a lone
  // bubbleChart. Axes are kept as text too, in order at position 0, and `families` stays unset.
  if (families.size() != 1 || !parse_family_kind(families[0])) {
    area.preserved.attributes = std::move(read->attributes);
    for (std::string_view node : nodes) xml::push_opaque_token(area.preserved.tokens, 0, std::string(node));
    return area;
  }
  const std::string family_name(families[0]);
  // Counts the typed children a token comes after: 0 before the family, 1 after it, then one more
  // per axis. For layout, barChart, catAx, valAx, spPr the layout is kept at 0 and spPr at 3.
  uint64_t position = 0;
  std::vector<PlotFamily> typed;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string_view node = nodes[i];
    if (names[i] == family_name) {
      auto f = read_plot_family(node, area.child_bindings);
      if (!f) return std::unexpected(f.error());
      typed.push_back(std::move(f->family));
      area.family_payloads.push_back(std::move(f->payload));
      position = 1;
    } else if (parse_axis_kind(names[i])) {
      auto axis = read_chart_axes(node, area.child_bindings);
      if (!axis) return std::unexpected(axis.error());
      area.axes.push_back(std::move(*axis));
      position = area.axes.size() + 1;
    } else {
      xml::push_opaque_token(area.preserved.tokens, position, std::string(node));
    }
  }
  area.preserved.attributes = std::move(read->attributes);
  area.families = std::move(typed);
  // A fault such as a missing axis fails the read; it does not fall back to the opaque form.
  if (auto v = validate_plot_area_view(area); !v) return std::unexpected(v.error());
  return area;
}

Result<void> validate_plot_area_view(const PlotArea& area) {
  if (!area.families)
    return std::unexpected(invalid_value("c:plotArea", "opaque plot area has no typed validation view"));
  if (area.families->size() != 1)
    return std::unexpected(
        invalid_value("c:plotArea", "typed plot area requires exactly one plot family"));
  // Ids must be unique before the lookup below, or one reference could match two axes.
  if (auto c = check_unique_axis_ids(area.axes); !c) return c;
  const PlotFamily& f = area.families->front();
  if (auto v = validate_typed_plot(f); !v) return v;
  if (family_owns_axes(f.kind)) {
    // Runs before the count test, so a family naming axes 1 and 2 with just axis 1 present is told
    // that axis 2 is missing.
    for (int64_t id : f.axis_ids) {
      bool found = false;
      for (const ChartAxis& a : area.axes) found = found || a.ax_id == id;
      if (!found)
        return std::unexpected(
            invalid_value("c:axId", "plot references missing axis " + i64_to_decimal_string(id)));
    }
    // With two distinct ids both found, a count of exactly two means that no axis is left without
    // a reference.
    if (area.axes.size() != 2)
      return std::unexpected(invalid_value(
          "c:plotArea", "axis-owned plot requires exactly 2 axes, found " + std::to_string(area.axes.size())));
  } else if (!area.axes.empty()) {
    return std::unexpected(invalid_value("c:plotArea", "pie and doughnut plot areas must not own axes"));
  }
  return {};
}

}  // namespace quarn::chart
