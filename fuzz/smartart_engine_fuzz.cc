// libFuzzer harness for the SmartArt engine: any bytes as a layout
// definition, with a fixed three-node data model, through loading and the
// whole engine. Nothing may crash or run unbounded; every input ends with a
// layout or one message.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/smartart_engine_fuzz -dict=fuzz/smartart_engine_fuzz.dict -timeout=1 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "smartart/engine.hh"

namespace {

const char kModel[] =
    R"(<dgm:dataModel xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><dgm:ptLst>)"
    R"(<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>)"
    R"(<dgm:pt modelId="1"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>A</a:t></a:r></a:p></dgm:t></dgm:pt>)"
    R"(<dgm:pt modelId="2"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>B</a:t></a:r></a:p></dgm:t></dgm:pt>)"
    R"(<dgm:pt modelId="3"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>C</a:t></a:r></a:p></dgm:t></dgm:pt>)"
    R"(</dgm:ptLst><dgm:cxnLst><dgm:cxn modelId="c1" srcId="0" destId="1"/>)"
    R"(<dgm:cxn modelId="c2" srcId="1" destId="2" srcOrd="0"/><dgm:cxn modelId="c3" srcId="1" destId="3" srcOrd="1"/>)"
    R"(</dgm:cxnLst></dgm:dataModel>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn;
  static const auto model = pml::read_diagram_data_model(kModel);
  // A model that does not read would leave every input untried.
  if (!model) std::abort();
  const std::string input(reinterpret_cast<const char*>(data), size);
  auto layout = smartart::read_smartart_layout(input);
  if (!layout) return 0;
  // Every label name the families use, each with a style and colours.
  static const std::vector<smartart::QuickStyleLabel> styles = [] {
    std::vector<smartart::QuickStyleLabel> out;
    for (const char* name : {"node0", "node1", "node2", "conFgAcc1", "fgAcc0", "fgAcc2", "revTx", "fgShp",
                             "alignAcc1", "parChTrans1D1"}) {
      out.push_back({name, smartart::StyleLabelRefs{1, 1, 0, std::string("minor"), std::nullopt}});
    }
    return out;
  }();
  static const std::vector<pml::StyleLabelColors> colors = [] {
    std::vector<pml::StyleLabelColors> out;
    for (const auto& s : styles) {
      out.push_back({s.name, {dml::Color::srgb({1, 2, 3})}, {dml::Color::srgb({4, 5, 6})}, {}, {}});
    }
    return out;
  }();
  (void)smartart::lay_out_smartart(*model, *layout, styles, colors, smartart::FrameRect{0, 0, 576, 360});
  return 0;
}
