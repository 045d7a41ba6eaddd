// Font faces and Embedded OpenType containers from arbitrary bytes: the
// checks never crash; a face that passes wraps into a container that reads
// back to exactly that face and classifies as a decoded "eot".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/embedded_font_inventory.hh"
#include "core/eot_container.hh"
#include "core/font_face_check.hh"

using namespace quarn::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)classify_font_part(bytes);
  for (uint16_t id : {1, 2, 4, 5}) (void)eot_name_string(bytes, id);
  auto tables = validate_font_face_bytes(bytes);
  if (!tables) return 0;
  auto container = write_eot_container(*tables);
  if (!container) std::abort();
  auto read = read_eot_container(*container);
  if (!read || read->flags != 0 || read->font_data != bytes) std::abort();
  FontPartClass found = classify_font_part(*container);
  if (found.format != EmbeddedFaceFormat::kEot || !found.face ||
      std::string_view(*container).substr(found.face->first, found.face->second) != bytes) {
    std::abort();
  }
  return 0;
}
