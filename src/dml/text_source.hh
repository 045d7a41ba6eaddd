// The text a property element was read from, kept with the model as it was
// read, so a writer can put the element back byte for byte while the model
// still writes the same.
//
// The record is immutable and shared: copying a model copies one pointer, and
// an edit changes the model's own fields, never the record. Whether the model
// still writes as read is decided at write time: a model equal to its as-read
// copy writes the same by construction, so the writer reaches the source
// without writing anything; only a model that differs is written twice (now
// and as read) and compared, so a change that leaves the output alone still
// brings the source back.
//
// `Fields` is every member the writer reads; a model type derives from it and
// adds a TextSource<Fields>. `canonical_source_text(const Fields&)` must be
// declared, findable by argument-dependent lookup, wherever two sources are
// compared: the as-read model written under one name in its own bindings.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace quarn::dml {

template <class Fields>
class TextSource {
 public:
  TextSource() = default;
  TextSource(std::string xml, Fields as_read)
      : record_(std::make_shared<const Record>(Record{std::move(xml), std::move(as_read)})) {}

  [[nodiscard]] explicit operator bool() const { return record_ != nullptr; }
  [[nodiscard]] bool has_value() const { return record_ != nullptr; }
  // Only with a record.
  [[nodiscard]] const std::string& xml() const { return record_->xml; }
  [[nodiscard]] const Fields& as_read() const { return record_->as_read; }
  // True when `now` equals the model as read; false without a record.
  [[nodiscard]] bool unchanged(const Fields& now) const {
    return record_ != nullptr && now == record_->as_read;
  }
  [[nodiscard]] bool shares_record_with(const TextSource& other) const {
    return record_ == other.record_;
  }
  void reset() { record_.reset(); }

  // Two sources are equal when they hold the same text and their as-read
  // models write the same: the as-read models need not be equal (bindings
  // the output does not use, for one), so unequal ones are written and
  // compared. An as-read model that cannot be written equals nothing else.
  friend bool operator==(const TextSource& a, const TextSource& b) {
    if (a.record_ == b.record_) return true;
    if (!a.record_ || !b.record_) return false;
    if (a.record_->xml != b.record_->xml) return false;
    if (a.record_->as_read == b.record_->as_read) return true;
    auto left = canonical_source_text(a.record_->as_read);
    auto right = canonical_source_text(b.record_->as_read);
    return left && right && *left == *right;
  }

 private:
  struct Record {
    std::string xml;
    Fields as_read;
  };
  std::shared_ptr<const Record> record_;
};

}  // namespace quarn::dml
