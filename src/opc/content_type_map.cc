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

namespace {

// Exact entry of `key` in one table's group; `last` for none.
template <class It>
It exact_in(std::pair<It, It> group, std::string_view key) {
  auto [it, last] = group;
  while (it != last && it->first != key) ++it;
  return it;
}

}  // namespace

ContentTypeMap::ContentTypeMap(std::initializer_list<value_type> entries) {
  *this = entries;
}

ContentTypeMap& ContentTypeMap::operator=(std::initializer_list<value_type> entries) {
  clear();
  reserve(entries.size());
  for (const value_type& e : entries) emplace(e.first, e.second);
  settle();
  return *this;
}

ContentTypeMap::const_iterator ContentTypeMap::cbegin() const noexcept {
  if (!base_) return const_iterator(&hidden_, {}, {}, own_.cbegin());
  return const_iterator(&hidden_, base_->cbegin(), base_->cend(), own_.cbegin());
}

ContentTypeMap::iterator ContentTypeMap::begin() {
  if (base_) {
    // Every base entry becomes the map's own: a mutable walk may change any.
    for (const value_type& e : *base_)
      if (!hidden_.contains(std::string_view(e.first))) own_.insert(e);
    base_.reset();
    hidden_.clear();
  }
  return own_.begin();
}

const ContentTypeMap::value_type* ContentTypeMap::base_entry(std::string_view key) const {
  if (!base_ || hidden_.contains(key)) return nullptr;
  auto group = base_->equal_range(key);
  auto it = exact_in(group, key);
  return it == group.second ? nullptr : &*it;
}

ContentTypeMap::iterator ContentTypeMap::find(std::string_view key) {
  auto group = own_.equal_range(key);
  if (auto it = exact_in(group, key); it != group.second) return it;
  const value_type* shared = base_entry(key);
  if (shared == nullptr) return own_.end();
  hidden_.emplace(key);
  return own_.insert(*shared);
}

ContentTypeMap::const_iterator ContentTypeMap::find(std::string_view key) const {
  auto group = own_.equal_range(key);
  if (auto it = exact_in(group, key); it != group.second) return const_iterator(&hidden_, {}, {}, it);
  if (!base_ || hidden_.contains(key)) return end();
  auto base_group = base_->equal_range(key);
  auto it = exact_in(base_group, key);
  if (it == base_group.second) return end();
  return const_iterator(&hidden_, it, std::next(it), own_end());
}

void ContentTypeMap::own_matches(std::string_view key) {
  if (!base_) return;
  for (auto [it, last] = base_->equal_range(key); it != last; ++it) {
    if (hidden_.emplace(it->first).second) own_.insert(*it);
  }
}

std::pair<ContentTypeMap::iterator, ContentTypeMap::iterator> ContentTypeMap::matches(
    std::string_view key) {
  own_matches(key);
  return own_.equal_range(key);
}

std::pair<ContentTypeMap::const_iterator, ContentTypeMap::const_iterator> ContentTypeMap::matches(
    std::string_view key) const {
  auto [own_first, own_last] = own_.equal_range(key);
  if (!base_) return {const_iterator(&hidden_, {}, {}, own_first), const_iterator(&hidden_, {}, {}, own_last)};
  auto [base_first, base_last] = base_->equal_range(key);
  return {const_iterator(&hidden_, base_first, base_last, own_first),
          const_iterator(&hidden_, base_last, base_last, own_last)};
}

ContentTypeMap::size_type ContentTypeMap::visible_matches(std::string_view key) const {
  auto [it, last] = matches(key);
  return size_type(std::distance(it, last));
}

std::string& ContentTypeMap::operator[](std::string_view key) {
  if (auto it = find(key); it != end()) return it->second;
  return emplace(std::string(key), std::string()).first->second;
}

std::pair<ContentTypeMap::iterator, bool> ContentTypeMap::emplace(std::string key,
                                                                  std::string value) {
  // An insertion may invalidate iterators in any case, so this is where
  // the own entries are folded into the base when they have grown.
  maybe_settle();
  auto group = own_.equal_range(key);
  if (auto it = exact_in(group, key); it != group.second) return {it, false};
  if (base_entry(key) != nullptr) return {find(key), false};
  const bool new_fold = visible_matches(key) == 0;
  auto added = own_.emplace(std::move(key), std::move(value));
  ++size_;
  if (new_fold) ++folds_;
  return {added, true};
}

ContentTypeMap::size_type ContentTypeMap::erase(std::string_view key) {
  auto group = own_.equal_range(key);
  if (auto it = exact_in(group, key); it != group.second) {
    erase(it);
    return 1;
  }
  if (base_entry(key) == nullptr) return 0;
  hidden_.emplace(key);
  --size_;
  if (visible_matches(key) == 0) --folds_;
  return 1;
}

ContentTypeMap::iterator ContentTypeMap::erase(iterator it) {
  // A base entry this one shadowed stays hidden: the key is gone.
  const std::string key = it->first;
  auto next = own_.erase(it);
  --size_;
  if (visible_matches(key) == 0) --folds_;
  return next;
}

void ContentTypeMap::clear() noexcept {
  base_.reset();
  own_.clear();
  hidden_.clear();
  size_ = 0;
  folds_ = 0;
}

ContentTypeMap::iterator ContentTypeMap::smallest_match(std::string_view key) {
  auto [it, last] = matches(key);
  auto best = it == last ? own_.end() : it;
  for (; it != last; ++it)
    if (it->first < best->first) best = it;
  return best;
}

ContentTypeMap::const_iterator ContentTypeMap::smallest_match(std::string_view key) const {
  auto [it, last] = matches(key);
  auto best = it == last ? end() : it;
  for (; it != last; ++it)
    if (it->first < best->first) best = it;
  return best;
}

ContentTypeMap::size_type ContentTypeMap::erase_matches(std::string_view key) {
  const size_type n = visible_matches(key);
  if (n == 0) return 0;
  if (base_) {
    for (auto [it, last] = base_->equal_range(key); it != last; ++it) hidden_.emplace(it->first);
  }
  auto [first, last] = own_.equal_range(key);
  own_.erase(first, last);
  size_ -= n;
  --folds_;
  return n;
}

bool ContentTypeMap::operator==(const ContentTypeMap& other) const {
  if (size_ != other.size_) return false;
  if (base_ && base_ == other.base_) {
    // Outside the keys either holds of its own or hides, both see the same
    // base entries.
    auto same_at = [&](std::string_view key) {
      auto a = find(key);
      auto b = other.find(key);
      if (a == end() || b == other.end()) return a == end() && b == other.end();
      return a->second == b->second;
    };
    for (const value_type& e : own_)
      if (!same_at(e.first)) return false;
    for (const value_type& e : other.own_)
      if (!same_at(e.first)) return false;
    for (const std::string& key : hidden_)
      if (!same_at(key)) return false;
    for (const std::string& key : other.hidden_)
      if (!same_at(key)) return false;
    return true;
  }
  for (const value_type& e : *this) {
    auto it = other.find(e.first);
    if (it == other.end() || it->second != e.second) return false;
  }
  return true;
}

void ContentTypeMap::settle() {
  if (own_.empty() && hidden_.empty()) return;
  auto merged = std::make_shared<Table>();
  merged->reserve(size_);
  for (const value_type& e : std::as_const(*this)) merged->insert(e);
  base_ = std::move(merged);
  // Fresh tables, not cleared ones: a cleared table keeps the buckets it
  // grew to, and every copy of the map would copy them.
  own_ = Table();
  hidden_ = Hidden();
}

void ContentTypeMap::maybe_settle() {
  // Past this the own entries cost a copy more than a fold now costs, paid
  // once; a map with no base (one being built) waits for `settle`.
  if (base_ && own_.size() + hidden_.size() > 16 + base_->size() / 4) settle();
}

}  // namespace quarn::opc
