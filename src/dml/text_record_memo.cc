#include "dml/text_record_memo.hh"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "dml/shape_record_memo.hh"
#include "dml/table.hh"
#include "dml/text_body_model.hh"
#include "dml/text_reader_support.hh"

namespace quarn::dml {

namespace {

// Bytes kept as keys, all tables together: beyond this the memo keeps no
// more records (those kept are still handed out).
constexpr std::size_t kTextRecordMemoMaxKeptBytes = std::size_t{16} << 20;
// Elements longer than this are seldom repeated and costly to compare.
constexpr std::size_t kTextRecordMemoMaxRecordBytes = std::size_t{64} << 10;

// A record a layer above keeps, with the kind that tells its type apart.
struct OtherRecord {
  const void* kind = nullptr;
  std::unique_ptr<shape_records::AnyRecord> record;
};

template <class R>
struct KeptAs {
  std::string owned;       // the bytes, when they lie outside every owner held
  std::string_view bytes;  // `owned`, or bytes an owner held by the memo owns
  TextElementScope scope;
  std::uint64_t context;
  R record;

  // Whether this is the record kept for these bytes, read in this scope and context.
  bool is_for(std::string_view b, const TextElementScope& s, std::uint64_t c) const {
    return bytes == b && context == c && scope == s;
  }
};
template <class T>
using TextRecordMemoKept = KeptAs<OptionalBox<T>>;
using KeptOther = KeptAs<OtherRecord>;

// Records by the hash of their bytes, which picks the shard too: the bytes
// are hashed once per question.
struct TextRecordMemoHashIsKey {
  std::size_t operator()(std::size_t hash) const { return hash; }
};
template <class R>
using TableAs = std::unordered_multimap<std::size_t, KeptAs<R>, TextRecordMemoHashIsKey>;
template <class T>
using TextRecordMemoTable = TableAs<OptionalBox<T>>;

thread_local TextRecordMemo* text_record_memo_t_memo = nullptr;
// The bytes of the innermost live RecordBytesOwner on this thread, and the
// memo holding their owner.
thread_local std::string_view t_owned_bytes;
thread_local const TextRecordMemo* t_owned_by = nullptr;

// Whether `bytes` outlive the memo in use without a copy.
bool inside_owned_bytes(std::string_view bytes) {
  const char* begin = t_owned_bytes.data();
  return !t_owned_bytes.empty() && t_owned_by == text_record_memo_t_memo &&
         std::less_equal<>()(begin, bytes.data()) &&
         std::less_equal<>()(bytes.data() + bytes.size(), begin + t_owned_bytes.size());
}

// The threads sharing a memo each lock only the shard of the bytes they
// ask about, so they seldom wait for one another.
constexpr std::size_t kShards = 16;

// One table of each record type.
template <template <class> class Of>
struct TablesOf {
  Of<TextCharacterProperties> character;
  Of<TextParagraphProperties> paragraph;
  Of<TextBody> body;
  // Table cells hold their bodies as shared models of their own.
  Of<CellTextBody> cell_body;

  template <class T>
  Of<T>& of() {
    if constexpr (std::is_same_v<T, TextCharacterProperties>) {
      return character;
    } else if constexpr (std::is_same_v<T, TextParagraphProperties>) {
      return paragraph;
    } else if constexpr (std::is_same_v<T, CellTextBody>) {
      return cell_body;
    } else {
      static_assert(std::is_same_v<T, TextBody>);
      return body;
    }
  }
};

struct Shard : TablesOf<TextRecordMemoTable> {
  TableAs<OtherRecord> others;
  std::mutex lock;
  // Counted under the lock: one count for all threads would be a cache
  // line they all write on every record found.
  std::size_t repeats = 0;
};

}  // namespace

struct TextRecordMemo::Tables {
  std::unique_ptr<std::array<Shard, kShards>> shards;
  std::mutex owners_lock;
  std::vector<std::shared_ptr<const void>> owners;
  std::atomic<std::size_t> kept_bytes{0};

  Shard& shard_of(std::size_t hash) { return (*shards)[hash % kShards]; }
};

TextRecordMemo::TextRecordMemo() : tables_(std::make_unique<Tables>()) {
  tables_->shards = std::make_unique<std::array<Shard, kShards>>();
}
TextRecordMemo::~TextRecordMemo() = default;
std::size_t TextRecordMemo::repeats() const {
  std::size_t total = 0;
  for (Shard& shard : *tables_->shards) {
    const std::lock_guard held(shard.lock);
    total += shard.repeats;
  }
  return total;
}

void TextRecordMemo::hold(std::shared_ptr<const void> owner) {
  const std::lock_guard held(tables_->owners_lock);
  tables_->owners.push_back(std::move(owner));
}

RecordBytesOwner::RecordBytesOwner(std::shared_ptr<const void> owner, std::string_view bytes)
    : previous_(t_owned_bytes), previous_holder_(t_owned_by) {
  if (text_record_memo_t_memo == nullptr || !owner) return;
  text_record_memo_t_memo->hold(std::move(owner));
  t_owned_bytes = bytes;
  t_owned_by = text_record_memo_t_memo;
}
RecordBytesOwner::~RecordBytesOwner() {
  t_owned_bytes = previous_;
  t_owned_by = previous_holder_;
}

TextRecordMemo* text_record_memo_in_use() { return text_record_memo_t_memo; }

UseTextRecordMemo::UseTextRecordMemo(TextRecordMemo* memo)
    : previous_(std::exchange(text_record_memo_t_memo, memo)) {}
UseTextRecordMemo::~UseTextRecordMemo() { text_record_memo_t_memo = previous_; }

namespace text_reading {

bool record_memo_in_use() { return text_record_memo_t_memo != nullptr; }

std::uint64_t record_context(const xml::Reader& reader, RecordRoad road) {
  return static_cast<std::uint64_t>(reader.depth()) |
         static_cast<std::uint64_t>(reader.version()) << 32 |
         static_cast<std::uint64_t>(road) << 40;
}

namespace {

thread_local bool t_search_end_tags = false;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `name` (not empty) is written at `at` in `input`; `after` is
// then where it ends. Its last byte is asked first: the names met mostly
// share the first ones.
bool name_at(std::string_view input, std::size_t at, std::string_view name, std::size_t& after) {
  const std::size_t n = name.size();
  if (input.size() - at < n || input[at + n - 1] != name[n - 1] ||
      std::memcmp(input.data() + at, name.data(), n - 1) != 0) {
    return false;
  }
  after = at + n;
  return true;
}

// The road before element_bytes_ahead looked for '<': every "</" in turn.
std::optional<std::string_view> bytes_to_end_tag_by_search(std::string_view input,
                                                           std::size_t from,
                                                           std::size_t after_tag,
                                                           std::string_view name,
                                                           std::size_t limit) {
  for (std::size_t at = after_tag; at < limit;) {
    const void* hit = ::memmem(input.data() + at, limit - at, "</", 2);
    if (hit == nullptr) return std::nullopt;
    std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - input.data()) + 2;
    at = i;
    if (input.substr(i, name.size()) != name) continue;
    i += name.size();
    while (i < input.size() && blank(input[i])) ++i;
    if (i < input.size() && input[i] == '>') return input.substr(from, i + 1 - from);
  }
  return std::nullopt;
}

// Each '<' in turn: an end tag of `name` ends the element; a start tag of
// `name` would cut the search short at its own end tag, where the bytes
// could match no kept record (each is a whole element read), so the search
// gives up there instead. Either way no record is found by bytes the old
// road found none by.
std::optional<std::string_view> bytes_to_end_tag(std::string_view input, std::size_t from,
                                                 std::size_t after_tag, std::string_view name,
                                                 std::size_t limit) {
  const char* const data = input.data();
  for (std::size_t at = after_tag; at < limit;) {
    const void* hit = std::memchr(data + at, '<', limit - at);
    if (hit == nullptr) return std::nullopt;
    const auto lt = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    at = lt + 1;
    if (at >= limit) return std::nullopt;
    std::size_t i = 0;
    if (data[at] == '/') {
      // The old road went on two bytes after "</", where the next '<' is
      // found alike.
      if (!name_at(input, at + 1, name, i)) continue;
      while (i < input.size() && blank(data[i])) ++i;
      if (i < input.size() && data[i] == '>') return input.substr(from, i + 1 - from);
    } else if (name_at(input, at, name, i) &&
               (i == input.size() || blank(data[i]) || data[i] == '>' || data[i] == '/')) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

SearchEndTagsWhileAlive::SearchEndTagsWhileAlive() : ThreadSwitch(t_search_end_tags) {}

std::optional<std::string_view> element_bytes_ahead(const xml::Reader& reader,
                                                    const xml::Event& start) {
  if (start.kind == xml::EventKind::kEmpty) return start.raw;
  if (start.kind != xml::EventKind::kStart) return std::nullopt;
  const std::string_view input = reader.input();
  const auto from = static_cast<std::size_t>(start.offset - reader.base_offset());
  if (from > input.size() || input.substr(from, start.raw.size()) != start.raw) return std::nullopt;
  const std::string_view name = start.name();
  const std::size_t limit = std::min(input.size(), from + kTextRecordMemoMaxRecordBytes);
  const std::size_t after_tag = from + start.raw.size();
  // A reader gives no start tag without a name; were one to, the search
  // answers for it.
  return t_search_end_tags || name.empty()
             ? bytes_to_end_tag_by_search(input, from, after_tag, name, limit)
                           : bytes_to_end_tag(input, from, after_tag, name, limit);
}

namespace {

template <class R>
struct RecordType;
template <class T>
struct RecordType<OptionalBox<T>> {
  using type = T;
};

// The shard's table of records held as R.
template <class R>
TableAs<R>& table_in(Shard& shard) {
  if constexpr (std::is_same_v<R, OtherRecord>) {
    return shard.others;
  } else {
    return shard.of<typename RecordType<R>::type>();
  }
}

// Records of the text types are told apart by their tables alone.
template <class R>
bool of_kind(const R&, const void*) {
  return true;
}
bool of_kind(const OtherRecord& record, const void* kind) { return record.kind == kind; }

// The shard's record for these bytes, scope, context (and kind, for the
// records of other layers), or nullptr. The shard is locked.
template <class R>
const KeptAs<R>* text_record_memo_kept_in(Shard& shard, std::size_t hash, std::string_view bytes,
                         const TextElementScope& scope, std::uint64_t context, const void* kind) {
  auto [first, last] = table_in<R>(shard).equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second.is_for(bytes, scope, context) && of_kind(it->second.record, kind)) {
      ++shard.repeats;
      return &it->second;
    }
  }
  return nullptr;
}

// The memo's record for these bytes, scope and context, or nullptr.
// The shard is locked while asked: other threads may keep there meanwhile.
template <class R>
const KeptAs<R>* find_in(TextRecordMemo::Tables& tables, std::size_t hash, std::string_view bytes,
                         const TextElementScope& scope, std::uint64_t context,
                         const void* kind = nullptr) {
  Shard& shard = tables.shard_of(hash);
  const std::lock_guard held(shard.lock);
  return text_record_memo_kept_in<R>(shard, hash, bytes, scope, context, kind);
}

// The record kept for these bytes, scope and context: the one another
// thread kept since this one found none, when there is one, so concurrent
// reads of one record end up holding it once; else `record`, kept.
// nullptr once the memo keeps no more.
template <class R>
const KeptAs<R>* keep_in(TextRecordMemo::Tables& tables, std::size_t hash, std::string_view bytes,
                         const TextElementScope& scope, std::uint64_t context, R record,
                         const void* kind = nullptr) {
  Shard& shard = tables.shard_of(hash);
  const std::lock_guard held(shard.lock);
  if (const KeptAs<R>* kept = text_record_memo_kept_in<R>(shard, hash, bytes, scope, context, kind)) return kept;
  if (tables.kept_bytes.fetch_add(bytes.size(), std::memory_order_relaxed) + bytes.size() >
      kTextRecordMemoMaxKeptBytes) {
    return nullptr;
  }
  const bool owned = inside_owned_bytes(bytes);
  auto at = table_in<R>(shard).emplace(
      hash, KeptAs<R>{owned ? std::string() : std::string(bytes), bytes, scope, context,
                      std::move(record)});
  // The node does not move again, so a view of its own copy stays valid.
  if (!owned) at->second.bytes = at->second.owned;
  return &at->second;
}

}  // namespace

namespace {

// The bytes of a record of this type last asked about on this thread that
// found nothing, and their hash: the record read next is mostly kept by the
// same bytes, which then need no second hash. Records of one type do not
// nest, so reads of other records meanwhile leave it be. The bytes are a
// view of the reader's input, which stays as it is while the record is
// read; a hash taken wrongly would only keep a record where none finds it.
struct LastMiss {
  const char* data = nullptr;
  std::size_t size = 0;
  std::size_t hash = 0;
};
template <class T>
thread_local LastMiss t_last_miss{};

template <class T>
std::size_t hash_to_keep(std::string_view bytes) {
  const LastMiss last = std::exchange(t_last_miss<T>, LastMiss{});
  if (last.data != nullptr && last.data == bytes.data() && last.size == bytes.size()) {
    return last.hash;
  }
  return std::hash<std::string_view>{}(bytes);
}

}  // namespace

template <class T>
OptionalBox<T> find_record(std::string_view bytes, const TextElementScope& scope,
                           std::uint64_t context) {
  if (text_record_memo_t_memo == nullptr) return {};
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const TextRecordMemoKept<T>* kept = find_in<OptionalBox<T>>(text_record_memo_t_memo->tables(), hash, bytes, scope, context);
  OptionalBox<T> found = kept != nullptr ? kept->record : OptionalBox<T>();
  t_last_miss<T> = found ? LastMiss{} : LastMiss{bytes.data(), bytes.size(), hash};
  return found;
}

template <class T>
OptionalBox<T> keep_record(std::string_view bytes, const TextElementScope& scope,
                           std::uint64_t context, OptionalBox<T> record) {
  if (text_record_memo_t_memo == nullptr || bytes.size() > kTextRecordMemoMaxRecordBytes) return record;
  const std::size_t hash = hash_to_keep<T>(bytes);
  const TextRecordMemoKept<T>* kept =
      keep_in<OptionalBox<T>>(text_record_memo_t_memo->tables(), hash, bytes, scope, context, OptionalBox<T>(record));
  return kept != nullptr ? kept->record : record;
}

template OptionalBox<TextCharacterProperties> find_record(std::string_view,
                                                          const TextElementScope&, std::uint64_t);
template OptionalBox<TextParagraphProperties> find_record(std::string_view,
                                                          const TextElementScope&, std::uint64_t);
template OptionalBox<TextBody> find_record(std::string_view, const TextElementScope&,
                                           std::uint64_t);
template OptionalBox<CellTextBody> find_record(std::string_view, const TextElementScope&,
                                               std::uint64_t);
template OptionalBox<TextCharacterProperties> keep_record(
    std::string_view, const TextElementScope&, std::uint64_t, OptionalBox<TextCharacterProperties>);
template OptionalBox<TextBody> keep_record(
    std::string_view, const TextElementScope&, std::uint64_t, OptionalBox<TextBody>);
template OptionalBox<TextParagraphProperties> keep_record(
    std::string_view, const TextElementScope&, std::uint64_t, OptionalBox<TextParagraphProperties>);
template OptionalBox<CellTextBody> keep_record(
    std::string_view, const TextElementScope&, std::uint64_t, OptionalBox<CellTextBody>);

const shape_records::AnyRecord* find_other_record(const void* kind, std::string_view bytes,
                                                  const TextElementScope& scope,
                                                  std::uint64_t context) {
  if (text_record_memo_t_memo == nullptr || bytes.size() > kTextRecordMemoMaxRecordBytes) return nullptr;
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  // A record once kept is never changed and outlives the lock.
  const KeptOther* kept = find_in<OtherRecord>(text_record_memo_t_memo->tables(), hash, bytes, scope, context, kind);
  return kept != nullptr ? kept->record.record.get() : nullptr;
}

const shape_records::AnyRecord* keep_other_record(
    const void* kind, std::string_view bytes, const TextElementScope& scope, std::uint64_t context,
    std::unique_ptr<shape_records::AnyRecord> record) {
  if (text_record_memo_t_memo == nullptr || bytes.size() > kTextRecordMemoMaxRecordBytes) return nullptr;
  const std::size_t hash = std::hash<std::string_view>{}(bytes);
  const KeptOther* kept = keep_in<OtherRecord>(text_record_memo_t_memo->tables(), hash, bytes, scope, context,
                                               OtherRecord{kind, std::move(record)}, kind);
  return kept != nullptr ? kept->record.record.get() : nullptr;
}

TextResult<OptionalBox<TextCharacterProperties>> read_character_properties_once(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& scope) {
  return read_record_once<TextCharacterProperties>(reader, start, scope, RecordRoad::kInPlace, [&] {
    return start.kind == xml::EventKind::kEmpty ? read_empty_character_properties(start.tag(), scope)
                                                : read_character_properties(reader, start, scope);
  });
}

namespace {

thread_local bool t_consume_by_tokens = false;

// Whether `bytes` hold `"<" + next` anywhere. `next` is looked for, not
// '<': it is rare in records, where every tag opens with '<'.
bool holds_markup(std::string_view bytes, char next) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  for (const char* p = begin; p < end; ++p) {
    p = static_cast<const char*>(std::memchr(p, next, static_cast<std::size_t>(end - p)));
    if (p == nullptr) return false;
    if (p > begin && p[-1] == '<') return true;
  }
  return false;
}

// One element level takes at least "<x>" and "</x>".
constexpr std::size_t kFewestBytesPerLevel = 7;

}  // namespace

ConsumeKeptByTokensWhileAlive::ConsumeKeptByTokensWhileAlive()
    : ThreadSwitch(t_consume_by_tokens) {}

TextResult<void> consume_element(xml::Reader& reader, const xml::Event& start,
                                 std::string_view bytes) {
  if (start.kind != xml::EventKind::kStart) return {};
  // `bytes` are the element as a read through its end tag consumed them,
  // from a reader at this depth and XML version: tokenised again here they
  // meet no fault and end where they did, so the content is stepped over
  // and only the end tag read. Two things the bytes alone do not settle
  // keep the tokens: a comment, which a reader made to check comments may
  // refuse, and a declaration, which changes the reader's version. The
  // depth the content nests to is bounded by its size.
  const std::size_t end_tag = bytes.rfind('<');
  if (!t_consume_by_tokens && bytes.substr(0, start.raw.size()) == start.raw &&
      end_tag != std::string_view::npos && end_tag >= start.raw.size() &&
      !holds_markup(bytes, '!') && !holds_markup(bytes, '?')) {
    const std::size_t content = end_tag - start.raw.size();
    if (reader.step_over_checked(content, content / kFewestBytesPerLevel)) {
      auto end = reader.next();
      if (!end) return std::unexpected(text_xml_error(end.error()));
      return {};
    }
  }
  xml::SubReader sub(reader, start);
  if (auto skipped = sub.skip(); !skipped) return std::unexpected(text_xml_error(skipped.error()));
  return {};
}

}  // namespace text_reading
}  // namespace quarn::dml
