#include "opc/content_type_map.hh"

#include <cstring>
#include <iterator>

namespace quarn::opc {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight bytes with A to Z turned to a to z, all at once: a byte is upper
// case when its high bit is clear and its low seven bits reach 'A' but not
// past 'Z'. No sum below carries out of its byte.
constexpr std::uint64_t fold8(std::uint64_t x) {
  const std::uint64_t low7 = x & (0x7F * kOnes);
  const std::uint64_t from_a = low7 + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low7 + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = from_a & ~past_z & ~x & (0x80 * kOnes);
  return x | (upper >> 2);
}

static_assert(fold8(0x5A41405B7A617E00ull) == 0x7A61405B7A617E00ull);  // Z A @ [ z a ~ NUL
static_assert(fold8(0xC1DA8141C15A0000ull) == 0xC1DA8161C17A0000ull);  // high bytes stay

constexpr std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

std::uint64_t load8(const char* p, std::size_t n) {
  std::uint64_t x = 0;
  std::memcpy(&x, p, n);
  return x;
}

}  // namespace

// Multiply-rotate mixing of the folded chunks (the tail zero-padded), the
// length folded into a final avalanche so keys that differ only in trailing
// NUL bytes still hash apart.
std::size_t AsciiFoldHash::operator()(std::string_view key) const noexcept {
  constexpr std::uint64_t kC1 = 0x87c37b91114253d5ull;
  constexpr std::uint64_t kC2 = 0x4cf5ad432745937full;
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  const char* p = key.data();
  std::size_t left = key.size();
  while (left > 0) {
    const std::size_t n = left < 8 ? left : 8;
    std::uint64_t k = fold8(load8(p, n));
    p += n;
    left -= n;
    k *= kC1;
    k = rotl(k, 31);
    k *= kC2;
    h ^= k;
    h = rotl(h, 27) * 5 + 0x52dce729;
  }
  h ^= key.size();
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return std::size_t(h);
}

ContentTypeMap::ContentTypeMap(std::initializer_list<value_type> entries) {
  *this = entries;
}

ContentTypeMap& ContentTypeMap::operator=(std::initializer_list<value_type> entries) {
  clear();
  reserve(entries.size());
  for (const value_type& e : entries) emplace(e.first, e.second);
  return *this;
}

ContentTypeMap::iterator ContentTypeMap::find(std::string_view key) {
  auto [it, last] = table_.equal_range(key);
  while (it != last && it->first != key) ++it;
  return it == last ? table_.end() : it;
}

ContentTypeMap::const_iterator ContentTypeMap::find(std::string_view key) const {
  auto [it, last] = table_.equal_range(key);
  while (it != last && it->first != key) ++it;
  return it == last ? table_.end() : it;
}

std::string& ContentTypeMap::operator[](std::string_view key) {
  if (auto it = find(key); it != end()) return it->second;
  return emplace(std::string(key), std::string()).first->second;
}

std::pair<ContentTypeMap::iterator, bool> ContentTypeMap::emplace(std::string key,
                                                                  std::string value) {
  auto [it, last] = table_.equal_range(key);
  const bool new_fold = it == last;
  for (; it != last; ++it)
    if (it->first == key) return {it, false};
  auto added = table_.emplace(std::move(key), std::move(value));
  if (new_fold) ++folds_;
  return {added, true};
}

ContentTypeMap::size_type ContentTypeMap::erase(std::string_view key) {
  auto it = find(key);
  if (it == end()) return 0;
  erase(it);
  return 1;
}

ContentTypeMap::iterator ContentTypeMap::erase(const_iterator it) {
  auto [first, last] = table_.equal_range(it->first);
  const bool alone = std::next(first) == last;
  auto next = table_.erase(it);
  if (alone) --folds_;
  return next;
}

void ContentTypeMap::clear() noexcept {
  table_.clear();
  folds_ = 0;
}

ContentTypeMap::iterator ContentTypeMap::smallest_match(std::string_view key) {
  auto [it, last] = table_.equal_range(key);
  auto best = it == last ? table_.end() : it;
  for (; it != last; ++it)
    if (it->first < best->first) best = it;
  return best;
}

ContentTypeMap::const_iterator ContentTypeMap::smallest_match(std::string_view key) const {
  auto [it, last] = table_.equal_range(key);
  auto best = it == last ? table_.end() : it;
  for (; it != last; ++it)
    if (it->first < best->first) best = it;
  return best;
}

ContentTypeMap::size_type ContentTypeMap::erase_matches(std::string_view key) {
  auto [first, last] = table_.equal_range(key);
  if (first == last) return 0;
  const auto n = size_type(std::distance(first, last));
  table_.erase(first, last);
  --folds_;
  return n;
}

}  // namespace quarn::opc
