#pragma once
// Reading `spPr` on from the reader that walks its parent, so its bytes are
// not captured first and read again.

#include <cstdint>

#include "dml/shape_properties.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// The shape properties whose start tag `start` (a start or empty tag)
// `reader` just returned, read through their end tag, with `parent` the
// bindings in force at the element. The kept source is the element's bytes
// in the reader's input. Reader positions in the faults it reports itself
// count from the element's start, as in a capture of the element read
// alone; a tokenizer fault is left for the caller, who reads on to the end
// of the enclosing element to report the first one.
[[nodiscard]] ShapePropertiesResult<ShapeProperties> read_shape_properties_in(
    xml::Reader& reader, const xml::Event& start, const NamespaceBindings& parent);

// While one lives, shape properties on this thread copy their custom
// geometry out and read the copy again instead of reading it on: the way it
// was read before, kept so tests can hold both ways to the same records and
// faults.
class CopyCustomGeometryWhileAlive : xml::ThreadSwitch {
 public:
  CopyCustomGeometryWhileAlive();
};

}  // namespace quarn::dml
