// Text fields (a:fld) with ids unique across the whole package: the ids in
// use, a fresh one, and a new field record of an accepted type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/text_body_model.hh"
#include "opc/package.hh"

namespace quarn::core {

struct FieldIdCounts;  // how many parts of a package hold each id (field_ids.cc)

// The ids of one operation: those of a package, asked of its counts (shared
// with the record's last commit, never copied into a set), and those given
// or minted since. Ids are only ever added, so every counter below
// `free_from` is known to be taken and the next fresh id is sought from
// there: an operation minting thousands of fields stays linear.
class FieldIds {
 public:
  FieldIds() = default;
  FieldIds(std::initializer_list<std::string> ids) : own_(ids) {}  // NOLINT(google-explicit-constructor)
  explicit FieldIds(std::shared_ptr<const FieldIdCounts> counted) : counted_(std::move(counted)) {}

  [[nodiscard]] bool contains(const std::string& id) const;
  // Adds an id; false when it was in use already.
  bool insert(std::string id);
  void insert(std::initializer_list<std::string> ids) {
    for (const std::string& id : ids) insert(id);
  }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(std::string(*first));
  }

  // Every id, gathered on each call: for callers that list them.
  [[nodiscard]] std::unordered_set<std::string> all() const;
  [[nodiscard]] size_t size() const { return all().size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  // The same ids, however held.
  bool operator==(const FieldIds& other) const { return all() == other.all(); }

  uint64_t free_from = 1;

 private:
  std::shared_ptr<const FieldIdCounts> counted_;
  std::unordered_set<std::string> own_;
};

// Every a:fld id of every ".xml" part of the package as it would be saved.
// A part that does not read gives MalformedPart with its name.
[[nodiscard]] Result<FieldIds> collect_field_ids(const Presentation& p);
// The same over a package as it stands.
[[nodiscard]] Result<FieldIds> collect_package_field_ids(const opc::OpcPackage& package);

// "{8C1E7A2B-5F3D-4B6E-9A40-" + counter as 12 upper-case hex digits + "}".
[[nodiscard]] std::string format_field_id(uint64_t counter);
// The id of the lowest free counter from 1, recorded in `ids`.
// InvalidSlideMutation "add a field" / "field identity exhausted" past the
// 48-bit counter.
[[nodiscard]] Result<std::string> fresh_field_id(FieldIds& ids);

// Whether the type is "slidenum", "datetime" or "datetime1".."datetime13".
[[nodiscard]] bool is_accepted_field_type(std::string_view type);

// A new field of the type with a fresh id and the text (no a:t without
// text, an empty one for empty text). Refusals are InvalidSlideMutation
// "add a field".
[[nodiscard]] Result<dml::TextField> insert_field(std::string_view type,
                                                  std::optional<std::string_view> text,
                                                  FieldIds& ids);

}  // namespace quarn::core
