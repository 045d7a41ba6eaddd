// libFuzzer harness for the SmartArt part readers (data model, layout
// definition, style labels, colour lists) and the drawing-id rewrite: any
// input is read or refused; nothing may crash, recurse without bound or read
// out of bounds. A data model that reads writes back as its input, and a
// rewrite that succeeds leaves a part that reads again.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/pml_diagram_fuzz -dict=fuzz/pml_diagram_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "pml/diagram_data.hh"
#include "pml/layout_definition.hh"
#include "pml/style_labels.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::pml;
  const std::string input(reinterpret_cast<const char*>(data), size);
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
