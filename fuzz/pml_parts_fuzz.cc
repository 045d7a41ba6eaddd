// libFuzzer harness for the slide-type part readers and the presentation
// part reader: any input is read or refused with an error, never a crash,
// hang or out-of-bounds read; a part that reads and writes must read back,
// and writing it again must give the same bytes. (Equality with the first
// model holds for well-formed parts, which the corpus tests check; an input
// that uses p, a or r without declaring them gains the declarations the
// writers always make, and then reads with them.)
//
// Build and run as fuzz/pml_readers_fuzz.cc says, with this harness and
// -dict=fuzz/pml_parts_fuzz.dict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pml/presentation_part.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace {

using namespace quarn::pml;

template <class Parse, class Write>
void check(const SharedBytes& input, Parse parse, Write write) {
  auto model = parse(input);
  if (!model) return;
  auto written = write(*model);
  if (!written) return;  // e.g. a list style the writer refuses
  auto reread = parse(SharedBytes(*written));
  if (!reread) std::abort();
  auto rewritten = write(*reread);
  if (!rewritten || *rewritten != *written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SharedBytes input(std::string(reinterpret_cast<const char*>(data), size));
  check(input, parse_slide_part, write_parsed_slide);
  check(input, parse_layout_part, write_layout_part);
  check(input, parse_master_part, write_master_part);
  check(input, parse_notes_slide, write_notes_slide);
  check(input, parse_notes_master, write_notes_master);
  check(input, parse_handout_master, write_handout_master);
  check(
      input, [](const SharedBytes& bytes) { return read_presentation(bytes.view()); },
      write_presentation);
  return 0;
}
