// libFuzzer harness for the SmartArt part readers (data model, layout
// definition, style labels, colour lists) and the drawing-id rewrite: any
// input is read or refused; nothing may crash, recurse without bound or read
// out of bounds. A data model that reads writes back as its input, and a
// rewrite that succeeds leaves a part that reads again. Each reader gives
// the same result with the part index and without it.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/pml_diagram_fuzz -dict=fuzz/pml_diagram_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "pml/diagram_data.hh"
#include "pml/diagram_index.hh"
#include "pml/layout_definition.hh"
#include "pml/style_labels.hh"

namespace {

using namespace quarn::pml;

std::string outcome_text(const Error& e) { return quarn::xml::to_string(e); }

// What the readers make of the input, as text, for comparing the two roads.
std::string reading(const std::string& input) {
  std::string out;
  if (auto m = read_diagram_data_model(input)) {
    out += "data " + m->drawing_relationship_id.value_or("-");
    for (const auto& p : m->points) {
      out += "|" + p.model_id + (p.text ? " text " : " raw ") + p.text_raw.value_or("");
      for (const auto& b : p.before_text) out += "<" + b;
      for (const auto& a : p.after_text) out += ">" + a;
    }
    for (const auto& c : m->connections) out += "|" + c.raw;
    for (const auto& s : m->root_segments)
      for (const auto& r : s) out += "#" + r;
  } else {
    out += "data error " + outcome_text(m.error());
  }
  if (auto d = read_layout_definition(input)) {
    out += "\nlayout " + d->unique_id.value_or("-") + " " + d->title.value_or("-");
    for (const auto& c : d->categories) out += " " + c;
    for (const auto& a : d->layout.algorithm_types) out += " alg " + a;
    for (const auto& c : d->layout.constraint_types) out += " constr " + c;
    for (const auto& a : d->render.algorithms) {
      out += " ralg " + a.type;
      for (const auto& [k, v] : a.parameters) out += " " + k + "=" + v;
    }
  } else {
    out += "\nlayout error " + outcome_text(d.error());
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    const std::string indexed = reading(input);
    DiagramIndexBypass bypass;
    if (reading(input) != indexed) std::abort();
  }
  {
    // The root and labels of a style part read alike with the index active.
    std::string roads[2];
    for (int road = 0; road < 2; ++road) {
      std::optional<ActiveDiagramIndex> index;
      if (road) index.emplace(input);
      for (std::string_view root : {"styleDef", "colorsDef"}) {
        auto r = check_diagram_namespace(input, root);
        roads[road] += r ? std::string(r->root) : outcome_text(r.error());
        if (!r) continue;
        auto labels = read_quick_style(r->children, r->scope);
        if (!labels) {
          roads[road] += outcome_text(labels.error());
          continue;
        }
        for (const auto& l : *labels) {
          auto forms = read_color_label_forms(l);
          roads[road] += "|" + l.name + (forms ? "" : outcome_text(forms.error()));
          if (!forms) continue;
          for (const auto& v : forms->values)
            for (const auto& x : v) roads[road] += " " + x;
        }
      }
    }
    if (roads[0] != roads[1]) std::abort();
  }
  if (auto model = read_diagram_data_model(input)) {
    if (write_diagram_data_model(*model) != input) std::abort();
    std::map<std::string, std::string, std::less<>> ids;
    if (model->drawing_relationship_id) ids.emplace(*model->drawing_relationship_id, "rId&1");
    if (rewrite_diagram_relationships(*model, ids) && !read_diagram_data_model(model->source)) std::abort();
  }
  (void)read_layout_definition(input);
  for (std::string_view root : {"styleDef", "colorsDef"}) {
    auto r = check_diagram_namespace(input, root);
    if (!r) continue;
    auto labels = read_quick_style(r->children, r->scope);
    if (!labels) continue;
    for (const auto& l : *labels) {
      for (auto list : kColorListNames) (void)read_color_list_values(l.raw, l.namespaces, list);
      auto label = collect_diagram_elements(l.raw, "styleLbl", kDiagramNs, new_namespace_scope(l.namespaces));
      if (label) (void)read_style_label_refs(label->children, label->scope);
    }
    (void)read_colors_definition(std::move(*labels));
  }
  return 0;
}
