// `[Content_Types].xml` from arbitrary bytes: the reader never crashes, an
// unchanged document writes back byte for byte, and a generated one reads
// back to the maps it was written from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "opc/content_types.hh"

using namespace quarn::opc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto xml = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  auto source = read_content_types_source(xml);
  if (!source) return 0;
  ContentTypes types{source->defaults, source->overrides};
  auto same = write_content_types(types, *source);
  if (!same || *same != *xml) std::abort();
  set_override_content_type(types, "/a\tb.xml", "x\"y\n");
  auto fresh = write_content_types(types, *source);
  if (!fresh) std::abort();
  auto back = parse_content_types_part(*fresh);
  if (!back || !(*back == types)) std::abort();
  return 0;
}
