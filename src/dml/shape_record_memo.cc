#include "dml/shape_record_memo.hh"

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace quarn::dml {

namespace {

// Bytes kept as keys, all tables together: beyond this the memo keeps no
// more records (those kept are still handed out).
constexpr std::size_t kShapeRecordMemoMaxKeptBytes = std::size_t{1} << 20;
// Longer elements seldom repeat and are costly to compare.
constexpr std::size_t kShapeRecordMemoMaxRecordBytes = 4096;

template <class T>
struct ShapeRecordMemoKept {
  std::string bytes;
  NamespaceBindings bindings;  // lines only
  OptionalBox<T> record;
};

// Records by the hash of their bytes, hashed once per question.
struct ShapeRecordMemoHashIsKey {
  std::size_t operator()(std::size_t hash) const { return hash; }
};
template <class T>
using ShapeRecordMemoTable = std::unordered_multimap<std::size_t, ShapeRecordMemoKept<T>, ShapeRecordMemoHashIsKey>;

thread_local ShapeRecordMemo* shape_record_memo_t_memo = nullptr;

}  // namespace

struct KeptAny {
  const void* kind;
  std::string bytes;
  NamespaceBindings bindings;
  std::unique_ptr<shape_records::AnyRecord> record;
};

struct ShapeRecordMemo::Tables {
  ShapeRecordMemoTable<Fill> fills;
  ShapeRecordMemoTable<Geometry> geometries;
  ShapeRecordMemoTable<LineProperties> lines;
  std::unordered_multimap<std::size_t, KeptAny, ShapeRecordMemoHashIsKey> others;
  // Held while a table is asked or grown: the threads of one read share
  // the memo, so a record one of them read is held once.
  std::mutex lock;
  std::size_t kept_bytes = 0;
  std::size_t repeats = 0;

  template <class T>
  ShapeRecordMemoTable<T>& of() {
    if constexpr (std::is_same_v<T, Fill>) {
      return fills;
    } else if constexpr (std::is_same_v<T, Geometry>) {
      return geometries;
    } else {
      static_assert(std::is_same_v<T, LineProperties>);
      return lines;
    }
  }
};

ShapeRecordMemo::ShapeRecordMemo() : tables_(std::make_unique<Tables>()) {}
ShapeRecordMemo::~ShapeRecordMemo() = default;
std::size_t ShapeRecordMemo::repeats() const {
  const std::lock_guard held(tables_->lock);
  return tables_->repeats;
}

ShapeRecordMemo* shape_record_memo_in_use() { return shape_record_memo_t_memo; }

UseShapeRecordMemo::UseShapeRecordMemo(ShapeRecordMemo* memo)
    : previous_(std::exchange(shape_record_memo_t_memo, memo)) {}
UseShapeRecordMemo::~UseShapeRecordMemo() { shape_record_memo_t_memo = previous_; }

namespace shape_records {
namespace {

// The entry kept for `bytes` (read in `bindings`; nullptr for a kind whose
// reading depends on its bytes alone), or nullptr. The memo is locked.
template <class T>
const ShapeRecordMemoKept<T>* shape_record_memo_kept_in(ShapeRecordMemo::Tables& tables, std::size_t hash, std::string_view bytes,
                       const NamespaceBindings* bindings) {
  auto [first, last] = tables.of<T>().equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second.bytes == bytes && (bindings == nullptr || it->second.bindings == *bindings)) {
      ++tables.repeats;
      return &it->second;
    }
  }
  return nullptr;
}

template <class T>
OptionalBox<T> find(std::string_view bytes, const NamespaceBindings* bindings) {
  if (shape_record_memo_t_memo == nullptr || bytes.size() > kShapeRecordMemoMaxRecordBytes) return {};
  ShapeRecordMemo::Tables& tables = shape_record_memo_t_memo->tables();
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const std::lock_guard held(tables.lock);
  const ShapeRecordMemoKept<T>* kept = shape_record_memo_kept_in<T>(tables, hash, bytes, bindings);
  return kept != nullptr ? kept->record : OptionalBox<T>();
}

// Another thread may have kept the same record since this one found none:
// that one is handed out and `value` dropped, so the record is held once.
template <class T>
OptionalBox<T> keep(std::string_view bytes, const NamespaceBindings* bindings, T value) {
  if (shape_record_memo_t_memo == nullptr || bytes.size() > kShapeRecordMemoMaxRecordBytes) return OptionalBox<T>(std::move(value));
  ShapeRecordMemo::Tables& tables = shape_record_memo_t_memo->tables();
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const std::lock_guard held(tables.lock);
  if (const ShapeRecordMemoKept<T>* kept = shape_record_memo_kept_in<T>(tables, hash, bytes, bindings)) return kept->record;
  if (tables.kept_bytes + bytes.size() > kShapeRecordMemoMaxKeptBytes) return OptionalBox<T>(std::move(value));
  tables.kept_bytes += bytes.size();
  OptionalBox<T> record = OptionalBox<T>::shared(std::move(value));
  tables.of<T>().emplace(
      hash,
      ShapeRecordMemoKept<T>{std::string(bytes), bindings != nullptr ? *bindings : NamespaceBindings(), record});
  return record;
}

// The other record kept for these bytes, or nullptr. The memo is locked.
const KeptAny* kept_any_in(ShapeRecordMemo::Tables& tables, const void* kind, std::size_t hash,
                           std::string_view bytes, const NamespaceBindings& bindings) {
  auto [first, last] = tables.others.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const KeptAny& kept = it->second;
    if (kept.kind == kind && kept.bytes == bytes && kept.bindings == bindings) {
      ++tables.repeats;
      return &kept;
    }
  }
  return nullptr;
}

}  // namespace

OptionalBox<Fill> find_fill(std::string_view bytes) { return find<Fill>(bytes, nullptr); }
OptionalBox<Geometry> find_geometry(std::string_view bytes) {
  return find<Geometry>(bytes, nullptr);
}
OptionalBox<LineProperties> find_line(std::string_view bytes, const NamespaceBindings& bindings) {
  return find<LineProperties>(bytes, &bindings);
}

OptionalBox<Fill> keep_fill(std::string_view bytes, Fill value) {
  return keep<Fill>(bytes, nullptr, std::move(value));
}
OptionalBox<Geometry> keep_geometry(std::string_view bytes, Geometry value) {
  return keep<Geometry>(bytes, nullptr, std::move(value));
}
OptionalBox<LineProperties> keep_line(std::string_view bytes, const NamespaceBindings& bindings,
                                      LineProperties value) {
  return keep<LineProperties>(bytes, &bindings, std::move(value));
}

const AnyRecord* find_any(const void* kind, std::string_view bytes,
                          const NamespaceBindings& bindings) {
  if (shape_record_memo_t_memo == nullptr || bytes.size() > kShapeRecordMemoMaxRecordBytes) return nullptr;
  ShapeRecordMemo::Tables& tables = shape_record_memo_t_memo->tables();
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  // The record found is never changed once kept and outlives the lock.
  const std::lock_guard held(tables.lock);
  const KeptAny* kept = kept_any_in(tables, kind, hash, bytes, bindings);
  return kept != nullptr ? kept->record.get() : nullptr;
}

const AnyRecord* keep_any(const void* kind, std::string_view bytes,
                          const NamespaceBindings& bindings, std::unique_ptr<AnyRecord> record) {
  if (shape_record_memo_t_memo == nullptr || bytes.size() > kShapeRecordMemoMaxRecordBytes) return nullptr;
  ShapeRecordMemo::Tables& tables = shape_record_memo_t_memo->tables();
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const std::lock_guard held(tables.lock);
  if (const KeptAny* kept = kept_any_in(tables, kind, hash, bytes, bindings)) {
    return kept->record.get();
  }
  if (tables.kept_bytes + bytes.size() > kShapeRecordMemoMaxKeptBytes) return nullptr;
  tables.kept_bytes += bytes.size();
  auto at = tables.others.emplace(hash,
                                  KeptAny{kind, std::string(bytes), bindings, std::move(record)});
  return at->second.record.get();
}

}  // namespace shape_records
}  // namespace quarn::dml
