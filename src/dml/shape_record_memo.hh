// The fills, lines and preset geometries of shape properties repeat byte for
// byte all over a deck: the same a:ln, a:solidFill and a:prstGeom in shape
// after shape, slide after slide. While a memo is in use on a thread, the
// shape-properties reader there keeps each such record it reads by its
// bytes (and, for a line, the bindings it is read in, all its reading
// depends on besides them) and hands a repeat the record read before,
// shared (OptionalBox::shared): the repeat is neither read again nor held
// twice. Only reads that succeed are kept, so bytes that fail are read, and
// fail, as without a memo. One memo may be in use on several threads at
// once (those of one parallel read): it locks itself.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "dml/fill.hh"
#include "dml/geometry.hh"
#include "dml/line.hh"
#include "dml/namespaces.hh"
#include "dml/table_box.hh"

namespace quarn::dml {

class ShapeRecordMemo {
 public:
  ShapeRecordMemo();
  ~ShapeRecordMemo();
  ShapeRecordMemo(const ShapeRecordMemo&) = delete;
  ShapeRecordMemo& operator=(const ShapeRecordMemo&) = delete;

  // Records handed out again instead of read (for tests and measurement).
  [[nodiscard]] std::size_t repeats() const;

  struct Tables;
  [[nodiscard]] Tables& tables() { return *tables_; }

 private:
  std::unique_ptr<Tables> tables_;
};

// The memo in use on this thread, or nullptr.
[[nodiscard]] ShapeRecordMemo* shape_record_memo_in_use();

// Puts `memo` (nullptr: none) in use on this thread while alive; the one in
// use before, if any, is back in use afterwards.
class UseShapeRecordMemo {
 public:
  explicit UseShapeRecordMemo(ShapeRecordMemo* memo);
  ~UseShapeRecordMemo();
  UseShapeRecordMemo(const UseShapeRecordMemo&) = delete;
  UseShapeRecordMemo& operator=(const UseShapeRecordMemo&) = delete;

 private:
  ShapeRecordMemo* previous_;
};

namespace shape_records {

// The record the memo in use keeps for `bytes` (read in `bindings`, for a
// line), shared; an empty box when it keeps none or no memo is in use.
[[nodiscard]] OptionalBox<Fill> find_fill(std::string_view bytes);
[[nodiscard]] OptionalBox<Geometry> find_geometry(std::string_view bytes);
[[nodiscard]] OptionalBox<LineProperties> find_line(std::string_view bytes,
                                                    const NamespaceBindings& bindings);

// `value`, just read from `bytes`, boxed: shared and kept by the memo in
// use, or a box of its own when there is none (or it keeps no more).
[[nodiscard]] OptionalBox<Fill> keep_fill(std::string_view bytes, Fill value);
[[nodiscard]] OptionalBox<Geometry> keep_geometry(std::string_view bytes, Geometry value);
[[nodiscard]] OptionalBox<LineProperties> keep_line(std::string_view bytes,
                                                    const NamespaceBindings& bindings,
                                                    LineProperties value);

// Records of the layers above (a shape's p:style, ...), kept the same way
// by their bytes and the bindings they were read in, whatever their type.
struct AnyRecord {
  virtual ~AnyRecord() = default;
};
template <class T>
struct RecordOf final : AnyRecord {
  explicit RecordOf(OptionalBox<T> kept) : box(std::move(kept)) {}
  OptionalBox<T> box;
};
// One address per type, to tell the types' records apart.
template <class T>
[[nodiscard]] const void* record_kind() {
  static const char kind = 0;
  return &kind;
}
[[nodiscard]] const AnyRecord* find_any(const void* kind, std::string_view bytes,
                                        const NamespaceBindings& bindings);
// Keeps `record` in the memo in use, if any (and it keeps more). Gives back
// the record to hold: the one another thread kept for the same bytes since
// this one looked, when there is one, else `record` as kept; nullptr when
// nothing is kept.
[[nodiscard]] const AnyRecord* keep_any(const void* kind, std::string_view bytes,
                                        const NamespaceBindings& bindings,
                                        std::unique_ptr<AnyRecord> record);

template <class T>
[[nodiscard]] OptionalBox<T> find_other(std::string_view bytes, const NamespaceBindings& bindings) {
  const AnyRecord* kept = find_any(record_kind<T>(), bytes, bindings);
  return kept != nullptr ? static_cast<const RecordOf<T>*>(kept)->box : OptionalBox<T>();
}
// `value`, just read from `bytes` in `bindings`, as a shared box; one not
// kept is its box's alone, which takes it over on a write.
template <class T>
[[nodiscard]] OptionalBox<T> keep_other(std::string_view bytes, const NamespaceBindings& bindings,
                                        T value) {
  OptionalBox<T> box = OptionalBox<T>::shared(std::move(value));
  const AnyRecord* kept =
      keep_any(record_kind<T>(), bytes, bindings, std::make_unique<RecordOf<T>>(box));
  return kept != nullptr ? static_cast<const RecordOf<T>*>(kept)->box : box;
}

}  // namespace shape_records
}  // namespace quarn::dml
