// Where each element of a part ends, found in one tokenizer pass.
//
// Readers that hand each child element's bytes to another reader tokenize
// every element once per level above it: once to find where it ends, then
// again in its own reader. With an index of the part's element ends, a
// reader walking an element the index knows steps over each child by its
// known end instead:
//
//   auto ends = ElementEnds::build(bytes, limit);   // also counts elements
//   if (ends.exceeded()) return fail(...);
//   ScopedElementEnds active(ends);                  // this thread, this scope
//   ... readers of fragments of `bytes` consult active_element_ends() ...
//
// What they read and every failure stay those of reading without the index:
// an element is known only when the pass read it through its end tag with
// no failure, and a reader whose input ends before the element, or that
// stands deeper in the tree than the pass did there, reads it without it.
// The pass reads with default options, so only readers with default options
// may consult the index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "xml/tokenizer.hh"

namespace quarn::xml {

class ElementEnds {
 public:
  // Reads `bytes` once with default reader options. Counts start and
  // empty-element tags up to the first failure or the end, stopping once
  // the count passes `max_elements` (exceeded() then tells).
  static ElementEnds build(std::string_view bytes, uint64_t max_elements);

  uint64_t elements() const { return elements_; }
  bool exceeded() const { return exceeded_; }

  // The end (just past the end tag) of the element whose start tag the
  // reader just returned as `start`, when the index may stand for reading
  // it with that reader; nullptr otherwise.
  const char* find(const Reader& reader, const Event& start) const;
  // The end of a child of an element find() gave: its start tag begins at
  // `tag`. nullptr when unknown.
  const char* end_of(const char* tag) const;

 private:
  struct Entry {
    const char* start;
    const char* end;  // nullptr: not closed cleanly
    uint32_t depth;   // open elements once the start tag was read
  };
  std::string_view bytes_;
  std::vector<Entry> entries_;  // by start, in document order
  uint64_t elements_ = 0;
  bool exceeded_ = false;
  // Captures mostly come in document order: the next lookup is usually the
  // entry after the last one found.
  mutable size_t hint_ = 0;
};

// Makes `ends` the index active on this thread while the object lives; the
// previous one comes back afterwards.
class ScopedElementEnds {
 public:
  explicit ScopedElementEnds(const ElementEnds& ends);
  ~ScopedElementEnds();
  ScopedElementEnds(const ScopedElementEnds&) = delete;
  ScopedElementEnds& operator=(const ScopedElementEnds&) = delete;

 private:
  const ElementEnds* previous_;
};

// The index active on this thread, or nullptr.
const ElementEnds* active_element_ends();

}  // namespace quarn::xml
