// Text records read back from the sources they were read from, for the
// writers' check of whether a record changed since: one record is written
// for text body after text body, and each write would otherwise read its
// source again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dml/recent_results.hh"
#include "dml/text_error.hh"
#include "dml/text_scope.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

// A source read back, with what it was read from, and that record as the
// writer's model rules write it once asked for. The record is read from
// the entry's own copy of the bytes, so that nothing in it holds or views
// the part they came from.
template <class Record>
struct ReadBack {
  std::string source;
  TextElementScope scope;
  Record read;
  std::optional<std::string> written;
};

// `source` read in `scope` by `read(bytes, scope)`; the last `Capacity`
// are kept on the thread, each call site keeping its own.
template <class Record, std::size_t Capacity, class Read>
TextResult<ReadBack<Record>*> read_back(std::string_view source, const TextElementScope& scope, Read read) {
  thread_local xml::ThreadCache<RecentResults<ReadBack<Record>, Capacity>> kept_cache;
  RecentResults<ReadBack<Record>, Capacity>& kept = kept_cache.get();
  if (ReadBack<Record>* known = kept.find([&](const ReadBack<Record>& e) {
        return e.source == source && e.scope == scope;
      })) {
    return known;
  }
  ReadBack<Record> entry{std::string(source), scope, {}, std::nullopt};
  auto record = read(std::string_view(entry.source), entry.scope);
  if (!record) return std::unexpected(record.error());
  entry.read = std::move(*record);
  return &kept.keep(std::move(entry));
}

// The entry's record as `write(record)` writes it, written on the first ask.
template <class Record, class Write>
TextResult<const std::string*> written_form(ReadBack<Record>& back, Write write) {
  if (!back.written) {
    auto written = write(back.read);
    if (!written) return std::unexpected(written.error());
    back.written = std::move(*written);
  }
  return &*back.written;
}

}  // namespace quarn::dml
