// Replacement XML from arbitrary bytes: the structure check, the reference
// scan and the text-markup signature never crash, and a text whose
// signature exists is equivalent to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/element_xml.hh"
#include "core/replace_xml_scan.hh"
#include "core/replacement_structure.hh"

using namespace quarn::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
  constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
  for (std::string_view local : {"sld", "sp", "grpSp", "graphicFrame"}) {
    (void)parse_replacement_xml(bytes, kP, local);
  }
  for (std::string_view local : {"tbl", "tc", "p", "r", "txBody"}) (void)parse_replacement_xml(bytes, kA, local);
  (void)collect_relationship_references(bytes);
  (void)complete_root_namespaces(bytes);
  auto signature = text_markup_signature(bytes);
  if (signature && *signature) {
    auto same = owner_xml_canonically_equal(bytes, bytes);
    if (!same || !*same) std::abort();
  }
  return 0;
}
