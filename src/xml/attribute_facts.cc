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
  uint64_t key[kRemembered];  // key_of the tag held there; 0: nothing held
  AttributeFacts facts[kRemembered];
  size_t next;
  char bytes[kRemembered][kLongestRemembered];
};

// A tag's size, name length and form in one word, so a slot is passed over
// with one comparison. Never 0: the tags held are not empty.
uint64_t key_of(const StartTag& tag) {
  return static_cast<uint64_t>(tag.text.size()) | (static_cast<uint64_t>(tag.name_len) << 32) |
         (static_cast<uint64_t>(tag.empty) << 63);
}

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
  // The tag is at most kLongestRemembered bytes: its size fits in 32 bits.
  static_assert(kLongestRemembered <= UINT32_MAX);
  Memory& m = memory;
  const uint64_t key = key_of(tag);
  // The latest first: a reader mostly asks again about the tag it just did.
  for (size_t n = 0, k = m.next; n < kRemembered; ++n) {
    k = (k == 0 ? kRemembered : k) - 1;
    if (m.key[k] == key && std::memcmp(m.bytes[k], text.data(), text.size()) == 0)
      return m.facts[k];
  }
  const size_t k = m.next;
  m.next = (k + 1) % kRemembered;
  std::memcpy(m.bytes[k], text.data(), text.size());
  m.key[k] = key;
  m.facts[k] = walk(tag);
  return m.facts[k];
}

}  // namespace quarn::xml
