// libFuzzer harness for the classic comment list scanner and the import
// operations over it: any input is refused with an error or scanned; every
// recorded range must lie inside the input, and what a scan accepts must
// survive appending and merging into a copy of itself without a crash.
//
// Build: as pml_readers_fuzz.cc.
// Run:   build/fuzz/fuzz/pml_classic_comments_fuzz -dict=fuzz/pml_classic_comments_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pml/classic_comments.hh"

namespace {

using namespace quarn::pml;

constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";

void check_ranges(const ClassicListScan& scan, std::string_view input) {
  if (scan.insertion_point > input.size()) std::abort();
  for (const ClassicElement& e : scan.elements) {
    if (e.start >= e.start_tag_end || e.start_tag_end > e.end || e.end > input.size()) {
      std::abort();
    }
    for (const auto& [name, attr] : e.attributes) {
      if (attr.raw_start > attr.raw_end || attr.raw_end > input.size()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (auto comments = scan_classic_list(input, "cmLst", "cm", kP, ClassicScanMode::Children)) {
    check_ranges(*comments, input);
    (void)append_classic_comment_elements(input, "<p:cm authorId=\"0\" idx=\"1\"/>");
    const std::vector<ClassicCommentPart> parts = {{"a", input}};
    (void)collect_classic_parent_closure(parts, parts);
  }
  if (auto links = read_classic_parent_links(input)) check_ranges(*links, input);
  if (auto authors = scan_classic_list(input, "cmAuthorLst", "cmAuthor", kP,
                                       ClassicScanMode::Children)) {
    check_ranges(*authors, input);
    (void)merge_classic_comments(input, input, {}, {});
  }
  return 0;
}
