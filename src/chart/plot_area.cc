#include "chart/chart_space.hh"

#include <array>

namespace quarn::chart {

namespace {

constexpr std::array<std::string_view, 9> kUntypedFamilies{
    "bar3DChart", "line3DChart", "pie3DChart", "area3DChart", "ofPieChart",
    "stockChart", "bubbleChart", "surfaceChart", "surface3DChart"};

bool is_family_name(std::string_view name) {
  if (parse_family_kind(name)) return true;
  for (auto n : kUntypedFamilies)
    if (n == name) return true;
  return false;
}

}  // namespace

Result<PlotArea> read_plot_area(std::string_view fragment, const Bindings& inherited) {
  auto payload = read_opaque_element(fragment, "plotArea", "c:plotArea");
  if (!payload) return std::unexpected(payload.error());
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
  names.reserve(payload->tokens.size());
  std::vector<std::string_view> families;
  for (const OpaqueToken& t : payload->tokens) {
    auto name = parse_chart_fragment(t.xml, area.child_bindings);
    if (!name) return std::unexpected(name.error());
    names.push_back(name->value_or(std::string()));
  }
  for (const std::string& n : names)
    if (is_family_name(n)) families.push_back(n);
  if (families.size() != 1 || !parse_family_kind(families[0])) {
    area.preserved = std::move(*payload);
    return area;
  }
  const std::string family_name(families[0]);
  uint64_t position = 0;
  std::vector<PlotFamily> typed;
  for (size_t i = 0; i < payload->tokens.size(); ++i) {
    OpaqueToken& t = payload->tokens[i];
    if (names[i] == family_name) {
      auto f = read_plot_family(t.xml, area.child_bindings);
      if (!f) return std::unexpected(f.error());
      typed.push_back(std::move(f->family));
      area.family_payloads.push_back(std::move(f->payload));
      position = 1;
    } else if (parse_axis_kind(names[i])) {
      auto axis = read_chart_axes(t.xml, area.child_bindings);
      if (!axis) return std::unexpected(axis.error());
      area.axes.push_back(std::move(*axis));
      position = area.axes.size() + 1;
    } else {
      xml::push_opaque_token(area.preserved.tokens, position, std::move(t.xml));
    }
  }
  area.preserved.attributes = std::move(payload->attributes);
  area.families = std::move(typed);
  if (auto v = validate_plot_area_view(area); !v) return std::unexpected(v.error());
  return area;
}

Result<void> validate_plot_area_view(const PlotArea& area) {
  if (!area.families)
    return std::unexpected(invalid_value("c:plotArea", "opaque plot area has no typed validation view"));
  if (area.families->size() != 1)
    return std::unexpected(
        invalid_value("c:plotArea", "typed plot area requires exactly one plot family"));
  if (auto c = check_unique_axis_ids(area.axes); !c) return c;
  const PlotFamily& f = area.families->front();
  if (auto v = validate_typed_plot(f); !v) return v;
  if (family_owns_axes(f.kind)) {
    for (int64_t id : f.axis_ids) {
      bool found = false;
      for (const ChartAxis& a : area.axes) found = found || a.ax_id == id;
      if (!found)
        return std::unexpected(
            invalid_value("c:axId", "plot references missing axis " + i64_to_decimal_string(id)));
    }
    if (area.axes.size() != 2)
      return std::unexpected(invalid_value(
          "c:plotArea", "axis-owned plot requires exactly 2 axes, found " + std::to_string(area.axes.size())));
  } else if (!area.axes.empty()) {
    return std::unexpected(invalid_value("c:plotArea", "pie and doughnut plot areas must not own axes"));
  }
  return {};
}

}  // namespace quarn::chart
