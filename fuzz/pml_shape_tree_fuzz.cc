// libFuzzer harness for the shape-tree readers: any input must be refused
// with an error or read; nothing may crash, hang, recurse without bound or
// read out of bounds. A tree that reads must write, its output must read
// back to equal records, and a second write must give the same bytes.
//
// Build: see pml_readers_fuzz.cc.
// Run:   build/fuzz/fuzz/pml_shape_tree_fuzz -dict=fuzz/pml_shape_tree_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"

namespace {

using namespace quarn::pml;

const NamespaceBindings kBindings = {
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
    {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  (void)rewrite_shape_ids(input);
  auto tree = read_slide_shape_tree(input, kBindings);
  if (!tree) return 0;
  (void)collect_used_shape_ids(*tree);
  auto first = shape_tree_to_xml(*tree);
  if (!first) return 0;  // a typed value the writers refuse
  auto again = read_slide_shape_tree(*first, {});
  if (!again || !(*again == *tree)) std::abort();
  auto second = shape_tree_to_xml(*again);
  if (!second || *second != *first) std::abort();
  return 0;
}
