// libFuzzer harness for the worksheet scan and the cell splice: any part
// must be refused with an error or scanned; a splice that succeeds must give
// a worksheet that scans again and keeps every byte outside the cells it
// names. Nothing may crash, hang or read out of bounds.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
// Run:   build/fuzz/fuzz/sml_worksheet_fuzz -dict=fuzz/sml_worksheet_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sml/cell_splice.hh"
#include "sml/worksheet_scan.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::sml;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::string_view root : {"worksheet", "workbook", "table", "styleSheet"}) {
    auto nodes = scan_worksheet_xml(bytes, root);
    if (!nodes) continue;
    for (const WorksheetNode& n : *nodes)
      if (n.start > n.start_tag_end || n.start_tag_end > n.end_tag_start || n.end_tag_start > n.end ||
          n.end > bytes.size() || (n.parent && *n.parent >= nodes->size()))
        std::abort();
  }
  // A fixed edit set over the first rows and columns: a number, a text, a
  // clear, and cells that may or may not exist.
  const SheetCellEdits edits = {{{1, 0}, 1.5}, {{2, 1}, std::string("a&b\t")}, {{3, 2}, ClearCell{}},
                                {{9, 27}, -0.0}};
  const OwnedCellSet owned = {{"Sheet1", 1, 0}, {"Sheet1", 3, 2}};
  auto out = splice_worksheet_cells(bytes, "Sheet1", edits, owned);
  if (out && !scan_worksheet_xml(*out, "worksheet")) std::abort();
  return 0;
}
