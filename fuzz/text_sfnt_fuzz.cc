// The sfnt reader over arbitrary bytes: every face of the data, its names,
// character map, variation axes and metrics tables, and the record the
// face index makes of it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/face_index.hh"
#include "text/sfnt.hh"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarn::text;
  std::span<const uint8_t> bytes(data, size);
  auto count = sfnt_face_count(bytes);
  if (!count) return 0;
  for (uint32_t i = 0; i < *count && i < 4; ++i) {
    auto face = parse_sfnt_face(bytes, i);
    if (!face) continue;
    for (const NameRecord& record : face->name_records()) (void)decode_name(record);
    (void)face->variation_axes();
    (void)read_os2(*face);
    CharacterMap map(*face);
    (void)map.covers(U'A');
    (void)describe_face(*face, FontBytes::view_static(bytes));
  }
  return 0;
}
