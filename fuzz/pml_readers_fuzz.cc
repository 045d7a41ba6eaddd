// libFuzzer harness for the transition, timing and modern comment readers:
// any input must be refused with an error or read; nothing may crash, hang,
// recurse without bound or read out of bounds. Comment parts that read must
// also write, and what we write must read back, also with every text body
// written from its model.
//
// Build: CC=clang CXX=clang++ cmake -B build/fuzz -DQUARN_FUZZ=ON
//   -DQUARN_BUILD_PYTHON=OFF -DQUARN_BUILD_TESTS=OFF
//   -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
// Run:   build/fuzz/fuzz/pml_readers_fuzz -dict=fuzz/pml_readers_fuzz.dict corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pml/alternate_content.hh"
#include "pml/comment_authors.hh"
#include "pml/modern_comments.hh"
#include "pml/timing.hh"
#include "pml/transition.hh"

namespace {

using namespace quarn::pml;

NamespaceScope part_root_scope() {
  return new_namespace_scope({
      {"p", "http://schemas.openxmlformats.org/presentationml/2006/main"},
      {"p14", "http://schemas.microsoft.com/office/powerpoint/2010/main"},
      {"p159", "http://schemas.microsoft.com/office/powerpoint/2015/09/main"},
      {"mc", "http://schemas.openxmlformats.org/markup-compatibility/2006"},
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SharedBytes input(std::string(reinterpret_cast<const char*>(data), size));
  static const NamespaceScope scope = part_root_scope();
  (void)read_timing(input, scope);
  (void)read_transition(input.view(), input, scope, scope);
  (void)read_alternate_transition(input, scope);

  if (auto comments = read_modern_comment_list(input.view())) {
    if (auto written = write_modern_comment_list(*comments)) {
      if (!read_modern_comment_list(*written)) std::abort();
    }
    for (ModernComment& comment : comments->comments) {
      comment.text_body_edited = true;
      for (ModernCommentReply& reply : comment.replies) reply.text_body_edited = true;
    }
    if (auto written = write_modern_comment_list(*comments)) {
      if (!read_modern_comment_list(*written)) std::abort();
    }
  }
  if (auto authors = read_authors_part(input.view())) {
    if (auto written = write_authors_part(*authors)) {
      if (!read_authors_part(*written)) std::abort();
    }
  }
  return 0;
}
