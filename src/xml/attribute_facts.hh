// What one checking walk of a start tag's attributes finds, remembered for
// the last few tags asked about on this thread: readers ask the same tag
// several namespace questions in turn, and most tags declare nothing, which
// answers them all without a walk each.
//
//   auto facts = xml::attribute_facts(tag);
//   if (facts.clean && !facts.declares) return parent;   // nothing to bind
//   ... the full walk, which meets any fault where the tag holds it ...
#pragma once

#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::xml {

struct AttributeFacts {
  bool clean = false;     // well formed, no name written twice
  bool declares = false;  // an attribute is named "xmlns" or "xmlns:..."
};

// The facts of the tag: what a walk of Attributes(tag) meets. A tag that is
// not clean tells nothing about its declarations (`declares` is false): its
// readers take their full walk. Remembered by the tag's bytes, so a tag at
// a reused address is still told apart.
[[nodiscard]] AttributeFacts attribute_facts(const StartTag& tag);

// While one lives on this thread, attribute_facts proves nothing: every
// reader takes its full walk, as if no facts were asked. For the tests
// that hold the two roads to each other.
class AttributeFactsOffWhileAlive : ThreadSwitch {
 public:
  AttributeFactsOffWhileAlive();
};

}  // namespace quarn::xml
