// Buffers that carry the verdict of the scan for characters XML 1.0 cannot
// carry, so bytes read clean are not scanned again when written back.
#pragma once

#include <memory>
#include <string>

#include "opc/bytes.hh"

namespace quarn::opc {

// The mark is the buffer's deleter type: it lives in the buffer's own
// control block, travels with every copy of the handle, costs no table, and
// cannot outlive the bytes it speaks for (a table of addresses would be
// fooled by an address reused after a free).
struct XmlCleanBuffer {
  void operator()(const std::string* bytes) const noexcept { delete bytes; }
};

// A buffer for bytes the caller has found clean with find_illegal_xml_char.
[[nodiscard]] inline SharedBytes make_xml_clean_bytes(std::string bytes) {
  return SharedBytes(new const std::string(std::move(bytes)), XmlCleanBuffer{});
}

// Whether the buffer was marked clean when it was made. Bytes are never
// changed in place, so the mark holds for as long as the buffer does.
[[nodiscard]] inline bool is_xml_clean(const SharedBytes& bytes) {
  return bytes != nullptr && std::get_deleter<XmlCleanBuffer>(bytes) != nullptr;
}

}  // namespace quarn::opc
