// Putting preserved tokens back between the typed children of an element.
//
// A writer walks its typed slots in ascending order and calls write_at(i)
// just before typed slot i; write_rest() after the last slot emits every
// token left, so a token whose position lies past the last slot (a model
// whose typed list was shortened by an edit) is written at the end rather
// than lost. The tokens are ordered by position once per element, so
// re-emission is linear in their number, not a scan per slot.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dml/namespaces.hh"
#include "xml/writer.hh"

namespace quarn::dml {

class TokenSlots {
 public:
  explicit TokenSlots(std::span<const OpaqueToken> tokens) : tokens_(tokens) {
    const auto by_position = [](const OpaqueToken& a, const OpaqueToken& b) {
      return a.position < b.position;
    };
    // Readers append in ascending position almost always; sort only when not.
    if (!std::is_sorted(tokens.begin(), tokens.end(), by_position)) {
      order_.reserve(tokens.size());
      for (const OpaqueToken& t : tokens) order_.push_back(&t);
      std::stable_sort(order_.begin(), order_.end(),
                       [](const OpaqueToken* a, const OpaqueToken* b) {
                         return a->position < b->position;
                       });
    }
  }

  // Emits every token not yet written whose position is at most `slot`.
  void write_at(xml::Writer& w, std::uint32_t slot) {
    while (next_ < tokens_.size() && at(next_).position <= slot) {
      w.raw_span(at(next_).xml);
      ++next_;
    }
  }
  // Emits every token not yet written.
  void write_rest(xml::Writer& w) {
    while (next_ < tokens_.size()) w.raw_span(at(next_++).xml);
  }
  [[nodiscard]] bool empty() const { return tokens_.empty(); }

 private:
  const OpaqueToken& at(std::size_t i) const {
    return order_.empty() ? tokens_[i] : *order_[i];
  }

  std::span<const OpaqueToken> tokens_;
  std::vector<const OpaqueToken*> order_;
  std::size_t next_ = 0;
};

// Writes the tokens at exactly one slot of an element that has no other
// slot structure (all tokens at position 0 by construction): everything.
inline void write_all_tokens(xml::Writer& w, std::span<const OpaqueToken> tokens) {
  TokenSlots(tokens).write_rest(w);
}

}  // namespace quarn::dml
