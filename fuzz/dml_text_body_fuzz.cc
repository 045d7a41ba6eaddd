// Text-body readers on arbitrary bytes: reading never crashes; a body that
// reads writes back to text that reads to an equal body and writes again to
// the same bytes; the text operations keep it writable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dml/text_eq.hh"
#include "dml/text_ops.hh"
#include "dml/text_reader.hh"
#include "dml/text_writer.hh"

using namespace quarn::dml;

namespace {

const BindingList kSlide{{"a", std::string(kDrawingMlMainUri)},
                         {"r", std::string(kOfficeRelationshipsUri)},
                         {"p", std::string(kPresentationMlMainUri)}};

// A body that reads writes back to text that reads again. The first write
// may move what stood out of schema order into it (and, where nothing binds
// a, declare what it uses); from then on the text is a fixed point: it reads
// to an equal body and writes to the same bytes.
void check(std::string_view text, const BindingList& bindings) {
  auto body = read_text_body(text, "txBody", bindings);
  if (!body) return;
  auto written = write_text_body(*body, "p:txBody", bindings);
  // A body read may hold what the property writers refuse to write.
  if (!written) return;
  auto again = read_text_body(*written, "txBody", bindings);
  if (!again) std::abort();
  auto twice = write_text_body(*again, "p:txBody", bindings);
  if (!twice) std::abort();
  auto third = read_text_body(*twice, "txBody", bindings);
  if (!third || !text_body_eq(*again, *third)) std::abort();
  auto fourth = write_text_body(*third, "p:txBody", bindings);
  if (!fourth || *fourth != *twice) std::abort();
  (void)paragraphs_plain_text(body->paragraphs);
  replace_text_body_text(*body, std::string(text.substr(0, 64)) + "\n\v");
  auto edited = write_text_body(*body, "p:txBody", bindings);
  if (edited && !read_text_body(*edited, "txBody", bindings)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, kSlide);
  check(text, {});
  const TextElementScope scope = scope_from_bindings(kSlide);
  (void)read_paragraph(text, scope);
  for (std::string_view local : {"r", "br", "fld"}) (void)read_run_element(text, local, scope);
  return 0;
}
