// A map by part name that also knows, for each folded form of its keys, how
// many keys share it (counted by hash), so a lookup whose name is stored as
// it stands and shares its fold with no other key is answered without
// scanning every key.
//
// Every edit of a document copies its package and then compares the result
// with the last committed one, so copying and comparing must not grow with
// the number of parts. The entries therefore live in buckets by key hash,
// each held through a shared pointer to const: a copy of the map shares
// every bucket, a change copies only the bucket it touches (when another
// map still holds it), and two maps that descend from one another differ
// only in the buckets they no longer share, which `visit_unshared` walks.
// The bucket pointers are themselves held in shared chunks, so a copy takes
// one reference per chunk, not one per bucket (each on a cache line of its
// own), and a walk passes over a shared chunk whole.
// The fold counts are shared the same way, in parts: a key that comes or
// goes copies the part its fold falls in.
//
// Readers iterate and look up as with a standard map (iteration is const:
// a writable iterator would have to unshare every bucket); every change goes
// through the members below. A pointer or reference into the map (a key, a
// value, `find_mut`'s result) holds until the map next changes. An iterator
// also survives `find_mut` and `insert_or_assign` of a stored key, which
// move no entry, so a loop may change values as it goes. The order of
// iteration depends only on the history of changes.
//
// The counts are hashes in sorted vectors: a hash collision can only make
// a count larger, which sends the lookup down the full scan, never to a
// wrong key.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/part_name.hh"

namespace quarn::opc {

template <class Value>
class FoldedKeyMap {
 public:
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = std::pair<std::string, Value>;
  using size_type = std::size_t;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = FoldedKeyMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;

    reference operator*() const { return map_->slot(bucket_)->entries[pos_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      ++pos_;
      settle();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return map_ == other.map_ && bucket_ == other.bucket_ && pos_ == other.pos_;
    }

   private:
    friend class FoldedKeyMap;
    const_iterator(const FoldedKeyMap* map, std::size_t bucket, std::size_t pos)
        : map_(map), bucket_(bucket), pos_(pos) {
      settle();
    }
    // Moves past the end of the current bucket to the next entry, or to the
    // end position (one past the last bucket, position 0).
    void settle() {
      const std::size_t count = map_->bucket_count_;
      while (bucket_ < count) {
        const Bucket* bucket = map_->slot(bucket_).get();
        if (bucket != nullptr && pos_ < bucket->entries.size()) return;
        ++bucket_;
        pos_ = 0;
      }
    }

    const FoldedKeyMap* map_ = nullptr;
    std::size_t bucket_ = 0;
    std::size_t pos_ = 0;
  };
  using iterator = const_iterator;

  FoldedKeyMap() = default;

  // Readers.

  [[nodiscard]] const_iterator begin() const { return const_iterator(this, 0, 0); }
  [[nodiscard]] const_iterator end() const { return const_iterator(this, bucket_count_, 0); }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }
  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  [[nodiscard]] const_iterator find(std::string_view key) const {
    return find_hashed(key, key_hash(key));
  }
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != end(); }
  [[nodiscard]] size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // The key must be present: asking for another is a fault of the caller.
  [[nodiscard]] const Value& at(std::string_view key) const {
    const_iterator it = find(key);
    if (it == end()) std::abort();
    return it->second;
  }

  // How many keys fold to `folded` (a folded part name), or more on a hash
  // collision; 0 means none does.
  [[nodiscard]] std::size_t fold_count(std::string_view folded) const {
    const std::uint64_t h = fold_hash(folded);
    const FoldPart* part = fold_part(h);
    if (part == nullptr) return 0;
    auto [first, last] = std::equal_range(part->begin(), part->end(), h);
    return std::size_t(last - first);
  }

  bool operator==(const FoldedKeyMap& other) const {
    if (size_ != other.size_) return false;
    bool equal = true;
    visit_unshared(other, [&](const std::string&, const Value* here, const Value* there) {
      if (equal && (here == nullptr || there == nullptr || !(*here == *there))) equal = false;
    });
    return equal;
  }

  // Calls visit(key, here, there) once for every key of either map stored in
  // a bucket the two maps do not share (`here`/`there`: the value in this
  // map / in `other`, null where the key is absent). Keys in shared buckets
  // are equal in both maps with identical values. When the two maps are laid
  // out differently (different bucket counts), every key of both is visited.
  template <class Visit>
  void visit_unshared(const FoldedKeyMap& other, Visit&& visit) const {
    if (bucket_count_ == other.bucket_count_) {
      for (std::size_t c = 0; c < chunks_.size(); ++c) {
        if (chunks_[c] == other.chunks_[c]) continue;
        const std::size_t last = std::min(bucket_count_, (c + 1) * kChunk);
        for (std::size_t b = c * kChunk; b < last; ++b) {
          const Bucket* mine = slot(b).get();
          const Bucket* theirs = other.slot(b).get();
          if (mine != theirs) visit_pair(mine, theirs, visit);
        }
      }
      return;
    }
    for (const auto& [key, value] : *this) {
      const_iterator it = other.find(key);
      visit(key, &value, it == other.end() ? nullptr : &it->second);
    }
    for (const auto& [key, value] : other) {
      if (!contains(key)) visit(key, static_cast<const Value*>(nullptr), &value);
    }
  }

  // Writers.

  // Room for `n` keys without a change of layout. Never shrinks.
  void reserve(size_type n) {
    const std::size_t wanted = buckets_for(n);
    if (wanted > bucket_count_) rehash(wanted);
    if (!folds_ || folds_.use_count() == 1) {
      for (std::size_t p = 0; p < kFoldParts; ++p) own_fold_part(p).reserve(n / kFoldParts + 1);
    }
  }

  template <class K, class... Args>
  std::pair<const_iterator, bool> emplace(K&& key, Args&&... args) {
    return try_emplace(std::string(std::forward<K>(key)), std::forward<Args>(args)...);
  }
  template <class... Args>
  std::pair<const_iterator, bool> try_emplace(std::string key, Args&&... args) {
    const std::size_t h = key_hash(key);
    if (const_iterator it = find_hashed(key, h); it != end()) return {it, false};
    return {add(std::move(key), h, Value(std::forward<Args>(args)...)), true};
  }
  template <class V>
  std::pair<const_iterator, bool> insert_or_assign(std::string key, V&& value) {
    const std::size_t h = key_hash(key);
    if (const_iterator it = find_hashed(key, h); it != end()) {
      own(it.bucket_).entries[it.pos_].second = std::forward<V>(value);
      return {it, false};
    }
    return {add(std::move(key), h, Value(std::forward<V>(value))), true};
  }

  // The value under `key` for change in place, or null; unshares only the
  // bucket holding it.
  [[nodiscard]] Value* find_mut(std::string_view key) {
    const_iterator it = find(key);
    if (it == end()) return nullptr;
    return &own(it.bucket_).entries[it.pos_].second;
  }

  // Returns the position after the erased entry, so a loop may erase as it
  // iterates.
  const_iterator erase(const_iterator it) {
    remove_fold(it->first);
    const std::size_t b = it.bucket_;
    Bucket& bucket = own(b);
    bucket.entries.erase(bucket.entries.begin() + std::ptrdiff_t(it.pos_));
    bucket.hashes.erase(bucket.hashes.begin() + std::ptrdiff_t(it.pos_));
    --size_;
    // An emptied bucket is dropped, so it is shared again with a map that
    // never had the key.
    if (bucket.entries.empty()) own_slot(b).reset();
    return const_iterator(this, b, it.pos_);
  }
  size_type erase(std::string_view key) {
    const_iterator it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }
  void clear() {
    chunks_.clear();
    bucket_count_ = 0;
    folds_.reset();
    size_ = 0;
  }

 private:
  // The fold hashes, one per key, sorted in parts by their top bits, so a
  // key that comes or goes copies one part, not a hash per key.
  static constexpr std::size_t kFoldBits = 4;
  static constexpr std::size_t kFoldParts = std::size_t(1) << kFoldBits;
  using FoldPart = std::vector<std::uint64_t>;
  using Folds = std::array<std::shared_ptr<const FoldPart>, kFoldParts>;

  struct Bucket {
    std::vector<std::size_t> hashes;  // key_hash of each entry, in step
    std::vector<value_type> entries;
  };
  using BucketPtr = std::shared_ptr<const Bucket>;
  // Bucket pointers, this many to a chunk.
  static constexpr std::size_t kChunk = 32;
  struct Chunk {
    std::array<BucketPtr, kChunk> slots;
  };
  using ChunkPtr = std::shared_ptr<const Chunk>;

  // Average keys per bucket stays between half this and this; a bucket is
  // then a few cache lines of hashes to scan, and a copy of the map costs
  // one reference per this many keys.
  static constexpr std::size_t kMaxLoad = 16;
  static constexpr std::size_t kAbsent = std::size_t(-1);

  static std::size_t key_hash(std::string_view key) { return std::hash<std::string_view>()(key); }
  static std::uint64_t fold_hash(std::string_view folded) {
    return std::hash<std::string_view>()(folded);
  }
  static std::size_t buckets_for(size_type n) {
    std::size_t count = 1;
    while (count * kMaxLoad < n) count *= 2;
    return count;
  }
  std::size_t bucket_of(std::size_t h) const { return h & (bucket_count_ - 1); }

  // The bucket at `b` (null when empty); a null chunk holds empty buckets.
  const BucketPtr& slot(std::size_t b) const {
    static const BucketPtr empty;
    const ChunkPtr& chunk = chunks_[b / kChunk];
    return chunk ? chunk->slots[b % kChunk] : empty;
  }
  // The slot at `b` for change: its chunk made this map's own first, as
  // `own` does for a bucket. Chunks are always allocated non-const.
  BucketPtr& own_slot(std::size_t b) {
    ChunkPtr& chunk = chunks_[b / kChunk];
    if (!chunk) {
      chunk = std::make_shared<Chunk>();
    } else if (chunk.use_count() > 1) {
      chunk = std::make_shared<Chunk>(*chunk);
    }
    return const_cast<Chunk&>(*chunk).slots[b % kChunk];
  }

  static std::size_t position(const Bucket* bucket, std::string_view key, std::size_t h) {
    if (bucket == nullptr) return kAbsent;
    for (std::size_t i = 0; i < bucket->hashes.size(); ++i) {
      if (bucket->hashes[i] == h && bucket->entries[i].first == key) return i;
    }
    return kAbsent;
  }
  const_iterator find_hashed(std::string_view key, std::size_t h) const {
    if (bucket_count_ == 0) return end();
    const std::size_t b = bucket_of(h);
    const std::size_t pos = position(slot(b).get(), key, h);
    return pos == kAbsent ? end() : const_iterator(this, b, pos);
  }

  // The bucket made this map's own: created when empty, copied when another
  // map still shares it. Buckets are always allocated non-const, so the
  // sole holder may write through its pointer.
  Bucket& own(std::size_t b) {
    BucketPtr& held = own_slot(b);
    if (!held) {
      held = std::make_shared<Bucket>();
    } else if (held.use_count() > 1) {
      held = std::make_shared<Bucket>(*held);
    }
    return const_cast<Bucket&>(*held);
  }

  const_iterator add(std::string key, std::size_t h, Value value) {
    if (size_ + 1 > bucket_count_ * kMaxLoad) {
      rehash(bucket_count_ == 0 ? 1 : bucket_count_ * 2);
    }
    add_fold(key);
    const std::size_t b = bucket_of(h);
    Bucket& bucket = own(b);
    bucket.hashes.push_back(h);
    bucket.entries.emplace_back(std::move(key), std::move(value));
    ++size_;
    return const_iterator(this, b, bucket.entries.size() - 1);
  }

  // Spreads the entries over `count` buckets, old buckets in order and each
  // in its own order, so the layout follows from the history alone. Entries
  // of a bucket no other map holds are moved, not copied: a value reached
  // through `find_mut` before stays this map's own.
  void rehash(std::size_t count) {
    std::vector<BucketPtr> old;
    old.reserve(bucket_count_);
    for (std::size_t b = 0; b < bucket_count_; ++b) old.push_back(slot(b));
    // The old chunks go first, so that a bucket this map alone held is
    // seen as such below.
    chunks_.assign((count + kChunk - 1) / kChunk, nullptr);
    bucket_count_ = count;
    for (BucketPtr& held : old) {
      if (!held) continue;
      const bool sole = held.use_count() == 1;
      for (std::size_t i = 0; i < held->entries.size(); ++i) {
        const std::size_t h = held->hashes[i];
        Bucket& target = own(bucket_of(h));
        target.hashes.push_back(h);
        if (sole) {
          target.entries.push_back(std::move(const_cast<Bucket&>(*held).entries[i]));
        } else {
          target.entries.push_back(held->entries[i]);
        }
      }
      held.reset();
    }
  }

  static std::size_t fold_part_of(std::uint64_t h) { return std::size_t(h >> (64 - kFoldBits)); }
  // The part of the fold counts hash h falls in; null when there is none.
  [[nodiscard]] const FoldPart* fold_part(std::uint64_t h) const {
    return folds_ ? (*folds_)[fold_part_of(h)].get() : nullptr;
  }
  // Part p of the fold counts made this map's own: the parts' table and
  // then the part are copied first when another map holds them.
  FoldPart& own_fold_part(std::size_t p) {
    if (!folds_) {
      folds_ = std::make_shared<Folds>();
    } else if (folds_.use_count() > 1) {
      folds_ = std::make_shared<Folds>(*folds_);
    }
    auto& part = const_cast<Folds&>(*folds_)[p];
    if (!part) {
      part = std::make_shared<FoldPart>();
    } else if (part.use_count() > 1) {
      part = std::make_shared<FoldPart>(*part);
    }
    return const_cast<FoldPart&>(*part);
  }
  void add_fold(std::string_view key) {
    const std::uint64_t h = fold_hash(folded_part_name(key));
    FoldPart& folds = own_fold_part(fold_part_of(h));
    folds.insert(std::upper_bound(folds.begin(), folds.end(), h), h);
  }
  void remove_fold(std::string_view key) {
    const std::uint64_t h = fold_hash(folded_part_name(key));
    const FoldPart* part = fold_part(h);
    if (part == nullptr || !std::binary_search(part->begin(), part->end(), h)) return;
    FoldPart& folds = own_fold_part(fold_part_of(h));
    folds.erase(std::lower_bound(folds.begin(), folds.end(), h));
  }

  // Both buckets sit at one index of equally laid out maps, so a key of
  // either can only be in the other one.
  template <class Visit>
  static void visit_pair(const Bucket* mine, const Bucket* theirs, Visit& visit) {
    if (mine != nullptr) {
      for (std::size_t i = 0; i < mine->entries.size(); ++i) {
        const auto& [key, value] = mine->entries[i];
        const std::size_t pos = position(theirs, key, mine->hashes[i]);
        visit(key, &value, pos == kAbsent ? nullptr : &theirs->entries[pos].second);
      }
    }
    if (theirs != nullptr) {
      for (std::size_t i = 0; i < theirs->entries.size(); ++i) {
        const auto& [key, value] = theirs->entries[i];
        if (position(mine, key, theirs->hashes[i]) == kAbsent) {
          visit(key, static_cast<const Value*>(nullptr), &value);
        }
      }
    }
  }

  std::vector<ChunkPtr> chunks_;  // the buckets, kChunk to a chunk; null: all empty
  std::size_t bucket_count_ = 0;  // a power of two, or none
  std::shared_ptr<const Folds> folds_;  // null: none
  size_type size_ = 0;
};

}  // namespace quarn::opc
