// Reader positions of an element read on from a larger input.
#pragma once

#include <cstdint>
#include <utility>

#include "xml/error.hh"

namespace quarn::xml {

// `fault` with its reader position counted from `origin`, where the
// element's bytes start in the larger input, so it reads as it would had
// the element been read alone. Other faults, and positions before the
// element, stay as they are.
inline OxmlError counted_from(OxmlError fault, std::uint64_t origin) {
  const auto* at = fault.get<ReaderError>();
  if (at == nullptr || origin == 0 || at->offset < origin) return fault;
  ReaderError moved = *at;
  moved.offset -= origin;
  return OxmlError(std::move(moved));
}

}  // namespace quarn::xml
