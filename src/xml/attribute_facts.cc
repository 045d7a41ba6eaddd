#include "xml/attribute_facts.hh"

#include <array>
#include <cstring>
#include <string>

namespace quarn::xml {

namespace {

thread_local bool facts_off = false;

// Longer tags are walked each time they are asked about, not copied.
constexpr size_t kLongestRemembered = 512;

struct Remembered {
  std::string text;  // the tag's bytes, "<" through ">"
  uint32_t name_len = 0;
  bool empty = false;
  AttributeFacts facts;
};

// A few tags: a reader asks about an element's tag, then its children's,
// then the element's again.
struct Memory {
  std::array<Remembered, 8> tags;
  size_t next = 0;
  size_t used = 0;
};

AttributeFacts walk(const StartTag& tag) {
  AttributeFacts facts;
  facts.clean = true;
  for (Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return {};
    if (!*a) return facts;
    std::string_view name = (*a)->name;
    if (name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':')) facts.declares = true;
  }
}

}  // namespace

AttributeFactsOffWhileAlive::AttributeFactsOffWhileAlive() : previous_(facts_off) {
  facts_off = true;
}
AttributeFactsOffWhileAlive::~AttributeFactsOffWhileAlive() { facts_off = previous_; }

AttributeFacts attribute_facts(const StartTag& tag) {
  if (facts_off) return {};
  const std::string_view text = tag.text;
  if (text.size() > kLongestRemembered) return walk(tag);
  thread_local Memory memory;
  // The latest first: a reader mostly asks again about the tag it just did.
  for (size_t n = 0, k = memory.next; n < memory.used; ++n) {
    k = (k == 0 ? memory.tags.size() : k) - 1;
    const Remembered& r = memory.tags[k];
    if (r.text.size() == text.size() && r.name_len == tag.name_len && r.empty == tag.empty &&
        std::memcmp(r.text.data(), text.data(), text.size()) == 0) {
      return r.facts;
    }
  }
  Remembered& r = memory.tags[memory.next];
  memory.next = (memory.next + 1) % memory.tags.size();
  if (memory.used < memory.tags.size()) ++memory.used;
  r.text.assign(text);
  r.name_len = tag.name_len;
  r.empty = tag.empty;
  r.facts = walk(tag);
  return r.facts;
}

}  // namespace quarn::xml
