#include "xml/attribute_facts.hh"

#include <cstring>

namespace quarn::xml {

namespace {

thread_local bool facts_off = false;

// Longer tags are walked each time they are asked about, not copied.
constexpr size_t kLongestRemembered = 512;
// A few tags: a reader asks about an element's tag, then its children's,
// then the element's again.
constexpr size_t kRemembered = 8;

// Plain bytes and sizes, so the memory needs no set-up on first use.
struct Memory {
  uint32_t size[kRemembered];  // 0: nothing held there
  uint32_t name_len[kRemembered];
  bool empty[kRemembered];
  AttributeFacts facts[kRemembered];
  size_t next;
  char bytes[kRemembered][kLongestRemembered];
};

thread_local Memory memory;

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

AttributeFactsOffWhileAlive::AttributeFactsOffWhileAlive() : ThreadSwitch(facts_off) {}

AttributeFacts attribute_facts(const StartTag& tag) {
  if (facts_off) return {};
  // A tag of its name alone has no attribute to walk.
  if (tag.name_len > 0 && tag.content().size() == tag.name_len) {
    return AttributeFacts{.clean = true, .declares = false};
  }
  const std::string_view text = tag.text;
  if (text.size() > kLongestRemembered) return walk(tag);
  if (text.empty()) return walk(tag);
  // The latest first: a reader mostly asks again about the tag it just did.
  for (size_t n = 0, k = memory.next; n < kRemembered; ++n) {
    k = (k == 0 ? kRemembered : k) - 1;
    if (memory.size[k] == text.size() && memory.name_len[k] == tag.name_len &&
        memory.empty[k] == tag.empty &&
        std::memcmp(memory.bytes[k], text.data(), text.size()) == 0) {
      return memory.facts[k];
    }
  }
  const size_t k = memory.next;
  memory.next = (k + 1) % kRemembered;
  std::memcpy(memory.bytes[k], text.data(), text.size());
  memory.size[k] = static_cast<uint32_t>(text.size());
  memory.name_len[k] = tag.name_len;
  memory.empty[k] = tag.empty;
  memory.facts[k] = walk(tag);
  return memory.facts[k];
}

}  // namespace quarn::xml
