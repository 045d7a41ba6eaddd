/*
 * Parses the bytes of a chart part into the ChartSpace model. read_chart_space handles the root
 * and passes the c:chart child, with the namespace bindings in force, to read_chart_element, which
 * calls the readers for title, plot area and legend. Both walk their children once while a slot
 * counter records how far along the schema order they have come: typed children fill fields, the
 * rest is copied as tokens at slots. The writer prints typed children between the same slots, so
 * the numbers on both sides must change together.
 */
#include "chart/chart_space.hh"

#include <algorithm>
#include <array>

#include "chart/limits.hh"
#include "chart/preflight.hh"
#include "xml/element_ends.hh"

namespace quarn::chart {

namespace {

// slot is where the child itself is kept, and raise_to is the lowest slot for what follows it.
// view3D is kept at 3, so an unknown node right after it gets 4 and is written back behind it.
struct Slot {
  std::string_view name;
  uint64_t slot;
  uint64_t raise_to;
};

// Untyped children of c:chart that are put back at their schema place.
constexpr std::array<Slot, 7> kChartUntyped{{
    {"pivotFmts", 2, 3}, {"view3D", 3, 4}, {"floor", 4, 5}, {"sideWall", 5, 6},
    {"backWall", 6, 7}, {"showDLblsOverMax", 11, 11}, {"extLst", 11, 11},
}};

// The index of a name is its slot, so entries must not be reordered: lang is kept at 1. chart,
// spPr and txPr are handled before this table is searched, but they hold indexes 7 to 9 so that
// externalData falls on 10.
constexpr std::array<std::string_view, 14> kChartSpaceOrder{
    "date1904",  "lang",  "roundedCorners", "style",        "clrMapOvr",     "pivotSource",
    "protection", "chart", "spPr",           "txPr",         "externalData", "printSettings",
    "userShapes", "extLst"};

Result<Scalar<DisplayBlanksAs>> read_display_blanks_as(std::string_view fragment) {
  auto s = read_scalar_element(fragment, "dispBlanksAs");
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute("dispBlanksAs", "val", kMissingValue));
  // The index found is cast to the enum, so the tokens must stand in the order of DisplayBlanksAs:
  // "span" is index 2, which is Span.
  constexpr std::array<std::string_view, 3> kTokens{"gap", "zero", "span"};
  for (size_t i = 0; i < kTokens.size(); ++i)
    if (kTokens[i] == *s->val) return Scalar<DisplayBlanksAs>{static_cast<DisplayBlanksAs>(i), std::move(s->parts)};
  return std::unexpected(invalid_attribute("dispBlanksAs", "val", *s->val));
}

// parts doubles as the mark that the element was seen, so a repeat is refused even when both carry
// the same value. Keeping it in the model also lets the writer tell an element that spells out its
// default from an absent one.
template <class T>
Result<void> store_flag(std::optional<T>& value, std::optional<PreservedScalarParts>& parts,
                        Scalar<T>&& s, std::string_view name) {
  if (parts) return std::unexpected(duplicate_element(name));
  value = s.value;
  parts = std::move(s.parts);
  return {};
}

}  // namespace

Result<ChartElement> read_chart_element(std::string_view fragment, const Bindings& parent_bindings) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "chart", "c:chart");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (root->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:plotArea"));
  // The writer prints names with a literal c: prefix, so this element must not give c another
  // meaning.
  if (auto c = check_standard_prefix_declaration(tag, "c", kChartNs); !c)
    return std::unexpected(c.error());
  auto scope = child_namespace_bindings(parent_bindings, tag);
  if (!scope) return std::unexpected(scope.error());
  ChartElement out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.preserved.attributes = std::move(*attrs);
  // Held as an optional so that a missing plot area can be told from an empty one after the walk.
  std::optional<PlotArea> plot_area;
  std::optional<bool> auto_title_deleted, plot_vis_only;
  std::optional<DisplayBlanksAs> blanks;
  uint64_t slot = 0;
  auto walked = walk_children(
      reader, *root, *scope, "c:chart",
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        const std::string_view n = name.value_or(std::string_view());
        // The slot only rises, so a child out of schema order cannot pull later unknown content
        // back. A title met after the legend leaves the slot at 9.
        auto raise = [&](uint64_t to) { slot = std::max(slot, to); };
        if (n == "title") {
          auto t = read_chart_title(child);
          if (!t) return std::unexpected(t.error());
          if (auto r = set_once(out.title, std::move(*t), "c:title"); !r) return r;
          raise(1);
        } else if (n == "autoTitleDeleted" || n == "plotVisOnly") {
          auto b = read_bool_val_element(child, n);
          if (!b) return std::unexpected(b.error());
          const bool atd = n == "autoTitleDeleted";
          if (auto r = store_flag(atd ? auto_title_deleted : plot_vis_only,
                                  atd ? out.auto_title_deleted_element : out.plot_vis_only_element,
                                  std::move(*b), "c:" + std::string(n));
              !r)
            return r;
          raise(atd ? 2 : 10);
        } else if (n == "plotArea") {
          auto p = read_plot_area(child, *scope);
          if (!p) return std::unexpected(p.error());
          if (auto r = set_once(plot_area, std::move(*p), "c:plotArea"); !r) return r;
          raise(8);
        } else if (n == "legend") {
          auto l = read_legend(child, *scope);
          if (!l) return std::unexpected(l.error());
          if (auto r = set_once(out.legend, std::move(*l), "c:legend"); !r) return r;
          raise(9);
        } else if (n == "dispBlanksAs") {
          auto d = read_display_blanks_as(child);
          if (!d) return std::unexpected(d.error());
          if (auto r = store_flag(blanks, out.disp_blanks_as_element, std::move(*d), "c:dispBlanksAs"); !r)
            return r;
          raise(11);
        } else {
          for (const Slot& s : kChartUntyped) {
            if (s.name != n) continue;
            // The child goes to its own slot, not the current one: a view3D met after plotArea is
            // still kept at 3 and so written before it. The string copy is needed because child is
            // a view and the model must own its text.
            xml::push_opaque_token(out.preserved.tokens, s.slot, std::string(child));
            raise(s.raise_to);
            return {};
          }
          // An unknown child has no schema place, so it stays where it was met: directly after
          // plotArea that is slot 8.
          xml::push_opaque_token(out.preserved.tokens, slot, std::string(child));
        }
        return {};
      },
      [&](std::string_view node) { xml::push_opaque_token(out.preserved.tokens, slot, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());
  if (!plot_area) return std::unexpected(missing_element("c:plotArea"));
  out.plot_area = std::move(*plot_area);
  // An absent element gets its default value here while its parts stay unset, and that pair is
  // what makes the writer leave it out again.
  out.auto_title_deleted = auto_title_deleted.value_or(false);
  out.plot_vis_only = plot_vis_only.value_or(true);
  out.disp_blanks_as = blanks.value_or(DisplayBlanksAs::Gap);
  // Pushes to fixed slots can leave the list out of slot order, so it is ordered once the walk is
  // over.
  out.preserved.tokens = order_tokens_by_position(std::move(out.preserved.tokens), 13);
  return out;
}

Result<ChartSpace> read_chart_space(std::string_view bytes) {
  // Bound the work before anything is captured: the model holds a few
  // records per element. The same pass finds where each element ends, so
  // that each level of readers below skips its children's bytes instead of
  // tokenizing them again.
  const xml::ElementEnds ends = xml::ElementEnds::build(bytes, kMaxChartElements);
  if (ends.exceeded()) return std::unexpected(chart_authoring_error("chart XML node limit"));
  // Declared after ends, so it is destroyed first, and it stays alive until the return so that the
  // nested readers below run under it.
  const xml::ScopedElementEnds active(ends);
  xml::Reader reader(bytes);
  auto root = expect_fragment_root(reader, "chartSpace", "c:chartSpace");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  if (auto c = check_chart_space_namespaces(tag); !c) return std::unexpected(c.error());
  if (root->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:chart"));
  auto declared = collect_namespace_declarations(tag);
  if (!declared) return std::unexpected(declared.error());
  Bindings scope;
  for (auto& [p, u] : *declared) bind_namespace_prefix(scope, p, u);
  ChartSpace out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  for (auto& a : *attrs) {
    // These prefixes are not stored because the writer adds standard declarations of its own, and
    // a second declaration of a prefix on one element would be malformed XML.
    if (a.name == "xmlns:c" || a.name == "xmlns:a" || a.name == "xmlns:r") continue;
    if (a.name == "xmlns" || a.name.starts_with("xmlns:"))
      out.namespace_declarations.push_back(std::move(a));
    else
      out.preserved.attributes.push_back(std::move(a));
  }
  std::optional<ChartElement> chart;
  uint64_t slot = 0;
  auto walked = walk_children(
      reader, *root, scope, "c:chartSpace",
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        const std::string_view n = name.value_or(std::string_view());
        if (n == "chart") {
          auto c = read_chart_element(child, scope);
          if (!c) return std::unexpected(c.error());
          if (auto r = set_once(chart, std::move(*c), "c:chart"); !r) return r;
          slot = std::max<uint64_t>(slot, 8);
        } else if (n == "spPr") {
          if (auto r = read_chart_shape_properties(child, scope, out.shape_properties); !r) return r;
          slot = std::max<uint64_t>(slot, 9);
        } else if (n == "txPr") {
          if (auto r = read_chart_text_properties(child, scope, out.text_properties); !r) return r;
          slot = std::max<uint64_t>(slot, 10);
        } else {
          auto at = std::find(kChartSpaceOrder.begin(), kChartSpaceOrder.end(), n);
          if (!n.empty() && at != kChartSpaceOrder.end()) {
            // A lang met after chart has index 1: it is kept at 1, while the slot stays at 8. A
            // userShapes has index 12 and moves the slot to 13.
            const uint64_t s = static_cast<uint64_t>(at - kChartSpaceOrder.begin());
            xml::push_opaque_token(out.preserved.tokens, s, std::string(child));
            slot = std::max(slot, s + 1);
          } else {
            xml::push_opaque_token(out.preserved.tokens, slot, std::string(child));
          }
        }
        return {};
      },
      [&](std::string_view node) { xml::push_opaque_token(out.preserved.tokens, slot, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());
  if (!chart) return std::unexpected(missing_element("c:chart"));
  out.chart = std::move(*chart);
  out.preserved.tokens = order_tokens_by_position(std::move(out.preserved.tokens), 14);
  return out;
}

}  // namespace quarn::chart
