// Run and paragraph property records repeat all over a deck: the same few
// a:rPr, a:endParaRPr and a:pPr elements, byte for byte, on every slide and
// in every layout, and whole text bodies repeat among layouts. While a memo
// is in use on a thread, the text readers there keep each such record they
// read by its bytes and by all its reading depends on (the scope it stands
// in, the reader's depth and XML version, and the road it was read on), and
// hand a repeat the record read before, shared (OptionalBox::shared): the
// repeat is neither read again nor held twice. Only reads that succeed are
// kept, so bytes that fail are read, and fail, as without a memo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dml/table_box.hh"
#include "dml/text_error.hh"
#include "dml/text_paragraph_properties.hh"
#include "dml/text_run_properties.hh"
#include "dml/text_scope.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// One memo may be in use on several threads at once (those of one parallel
// read): it locks itself, so every thread shares a record the first of
// them read, held once.
class TextRecordMemo {
 public:
  TextRecordMemo();
  ~TextRecordMemo();
  TextRecordMemo(const TextRecordMemo&) = delete;
  TextRecordMemo& operator=(const TextRecordMemo&) = delete;

  // Records handed out again instead of read (for tests and measurement).
  [[nodiscard]] std::size_t repeats() const;

  struct Tables;
  [[nodiscard]] Tables& tables() { return *tables_; }
  // Keeps `owner` alive as long as this memo (see RecordBytesOwner).
  void hold(std::shared_ptr<const void> owner);

 private:
  std::unique_ptr<Tables> tables_;
};

// The memo in use on this thread, or nullptr.
[[nodiscard]] TextRecordMemo* text_record_memo_in_use();

// Puts `memo` in use on this thread while alive; the one in use before, if
// any, is back in use afterwards.
class UseTextRecordMemo {
 public:
  explicit UseTextRecordMemo(TextRecordMemo& memo) : UseTextRecordMemo(&memo) {}
  // nullptr: no memo is in use while alive.
  explicit UseTextRecordMemo(TextRecordMemo* memo);
  ~UseTextRecordMemo();
  UseTextRecordMemo(const UseTextRecordMemo&) = delete;
  UseTextRecordMemo& operator=(const UseTextRecordMemo&) = delete;

 private:
  TextRecordMemo* previous_;
};

// While alive, records kept from inside `bytes` are keyed by views of them
// rather than by copies: `owner`, which owns the bytes, is held by the memo
// in use for as long as that memo lives.
// Does nothing when no memo is in use.
class RecordBytesOwner {
 public:
  RecordBytesOwner(std::shared_ptr<const void> owner, std::string_view bytes);
  ~RecordBytesOwner();
  RecordBytesOwner(const RecordBytesOwner&) = delete;
  RecordBytesOwner& operator=(const RecordBytesOwner&) = delete;

 private:
  std::string_view previous_;
  const TextRecordMemo* previous_holder_;
};

namespace shape_records {
struct AnyRecord;
}

namespace text_reading {

// How a record's element is read: on from the caller's reader, from a copy
// of its bytes, or on as a list style level or default run properties are
// (positions counted from the element). The roads give the same records but
// may fail apart, and keep an empty element's text differently.
enum class RecordRoad : std::uint8_t { kInPlace, kCopy, kListLevel, kDefaultRun };

[[nodiscard]] bool record_memo_in_use();
// Everything reading the element `start` depends on besides its bytes and
// scope, taken before it is read.
[[nodiscard]] std::uint64_t record_context(const xml::Reader& reader, RecordRoad road);
// The element `start` opens (its tag when empty), found ahead in the
// reader's input without reading it; nothing when its end cannot be told
// cheaply. May be cut short by a nested element of the same name, which
// then matches no kept record.
[[nodiscard]] std::optional<std::string_view> element_bytes_ahead(const xml::Reader& reader,
                                                                  const xml::Event& start);
// While one lives on this thread, element_bytes_ahead tries every "</" in
// turn and is not cut short by a nested start tag of the same name, as it
// did before: kept so tests can hold both ways to the same bytes.
class SearchEndTagsWhileAlive : xml::ThreadSwitch {
 public:
  SearchEndTagsWhileAlive();
};

// The record the memo in use keeps for these bytes, scope and context,
// shared; an empty box when it keeps none.
template <class T>
[[nodiscard]] OptionalBox<T> find_record(std::string_view bytes, const TextElementScope& scope,
                                         std::uint64_t context);
// Keeps a shared record for these bytes, scope and context in the memo in
// use; the memo holds at most so many, and then keeps no more. Gives back
// the record to hold: the one another thread kept for the same since this
// one looked, when there is one, else `record`.
template <class T>
[[nodiscard]] OptionalBox<T> keep_record(std::string_view bytes, const TextElementScope& scope,
                                         std::uint64_t context, OptionalBox<T> record);

// Records of the layers above (a whole shape, ...), kept as the text records
// are, by their bytes, scope and context and by `kind`, which tells their
// types apart (shape_records::record_kind). The record the memo in use keeps
// for them, or nullptr.
[[nodiscard]] const shape_records::AnyRecord* find_other_record(const void* kind,
                                                                std::string_view bytes,
                                                                const TextElementScope& scope,
                                                                std::uint64_t context);
// Keeps `record` in the memo in use, if any (and it keeps more). Gives back
// the record to hold: the one another thread kept for the same since this
// one looked, when there is one, else `record` as kept; nullptr when
// nothing is kept.
[[nodiscard]] const shape_records::AnyRecord* keep_other_record(
    const void* kind, std::string_view bytes, const TextElementScope& scope, std::uint64_t context,
    std::unique_ptr<shape_records::AnyRecord> record);

// Consumes the element `start` opens, which `reader` has just returned and
// whose bytes are `bytes`, as a read of them through its end tag on a reader
// at this depth and XML version found them: its content is stepped over
// rather than tokenised again, unless it holds a comment or a declaration.
[[nodiscard]] TextResult<void> consume_element(xml::Reader& reader, const xml::Event& start,
                                               std::string_view bytes);
// While one lives on this thread, consume_element tokenises every element
// it consumes instead of stepping over its content, so that tests can hold
// both roads alike.
class ConsumeKeptByTokensWhileAlive : xml::ThreadSwitch {
 public:
  ConsumeKeptByTokensWhileAlive();
};

// The record the memo in use keeps for the element `start` opens, which
// `reader` has just returned, read in `context`: the element is consumed.
// An empty box, the reader left as it was, when the memo keeps none.
template <class T>
[[nodiscard]] TextResult<OptionalBox<T>> take_kept_record(xml::Reader& reader,
                                                          const xml::Event& start,
                                                          const TextElementScope& scope,
                                                          std::uint64_t context) {
  auto ahead = element_bytes_ahead(reader, start);
  if (!ahead) return OptionalBox<T>();
  OptionalBox<T> kept = find_record<T>(*ahead, scope, context);
  if (!kept) return kept;
  if (auto consumed = consume_element(reader, start, *ahead); !consumed) {
    return std::unexpected(std::move(consumed.error()));
  }
  return kept;
}

// `value`, just read from the element `start` opens, as a shared record the
// memo in use keeps for the element's bytes.
template <class T>
[[nodiscard]] OptionalBox<T> keep_read_record(const xml::Reader& reader, const xml::Event& start,
                                              const TextElementScope& scope,
                                              std::uint64_t context, T value) {
  return keep_record<T>(start.kind == xml::EventKind::kEmpty ? start.raw
                                                             : xml::consumed_element(reader, start),
                        scope, context, OptionalBox<T>::shared(std::move(value)));
}

// The record of the element `start` opens, which `reader` has just
// returned: `read()` reads it (consuming it from `reader`) unless the memo
// in use holds a record read from the same bytes in the same context; then
// the element is consumed and that record shared.
template <class T, class Read>
[[nodiscard]] TextResult<OptionalBox<T>> read_record_once(xml::Reader& reader,
                                                          const xml::Event& start,
                                                          const TextElementScope& scope,
                                                          RecordRoad road, Read&& read) {
  if (!record_memo_in_use()) {
    TextResult<T> value = read();
    if (!value) return std::unexpected(std::move(value.error()));
    return OptionalBox<T>(std::move(*value));
  }
  const std::uint64_t context = record_context(reader, road);
  auto kept = take_kept_record<T>(reader, start, scope, context);
  if (!kept || *kept) return kept;
  TextResult<T> value = read();
  if (!value) return std::unexpected(std::move(value.error()));
  return keep_read_record<T>(reader, start, scope, context, std::move(*value));
}

// Run or end-of-paragraph properties (a:rPr, a:endParaRPr), empty or not,
// read on from `reader`, once per memo in use.
[[nodiscard]] TextResult<OptionalBox<TextCharacterProperties>> read_character_properties_once(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& scope);

}  // namespace text_reading
}  // namespace quarn::dml
