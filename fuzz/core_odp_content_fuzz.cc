// ODP content from arbitrary bytes: the XML tree reader and the page reader
// never crash, and every page read stays within the object limit. The
// whole importer runs on the bytes as an archive too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/odp/odp_import.hh"
#include "core/odp/odp_page.hh"
#include "core/odp/odp_xml.hh"

using namespace quarn::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto root = parse_odp_xml_tree("content.xml", bytes);
  if (root) {
    // Any element may stand for office:presentation: the reader skips what
    // is not a page.
    auto pages = read_odp_pages(**root, [](std::string_view) { return std::nullopt; });
    if (pages) {
      for (const OdpPage& page : *pages) {
        if (page.objects.size() > kOdpPageObjectLimit) std::abort();
      }
    }
  }
  (void)read_odp(bytes);
  return 0;
}
