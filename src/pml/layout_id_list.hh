#pragma once
// A master's p:sldLayoutIdLst: listing its entries, and adding or removing
// one by splicing the master part's stored bytes, so every byte outside the
// entry stays as it was. The master model keeps the list as an opaque child;
// after an edit the model is read again from the new bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shared_bytes.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

struct LayoutIdEntry {
  // None for an entry written without one, which the schema allows.
  std::optional<std::uint32_t> id;
  std::string relationship_id;
  bool operator==(const LayoutIdEntry&) const = default;
};

// The entries as the written master holds them; none without a list. An
// entry without an id is listed with none; ids that are written must read
// and be distinct.
[[nodiscard]] Result<std::vector<LayoutIdEntry>> master_layout_entries(const MasterPart& master);

// Adds an entry (id at least 2147483648, a non-empty relationship id of XML
// characters, neither listed yet) right after the last entry. On success
// `master` becomes the model of the returned bytes.
[[nodiscard]] Result<std::string> add_master_layout_entry(MasterPart& master,
                                                          const SharedBytes& stored,
                                                          std::uint32_t id,
                                                          std::string_view relationship_id);

// The list as a comparison or id allocation needs it, read in one pass of
// the stored bytes: the valid entries, and the byte span the list takes.
// Without a list the span is empty, just after p:clrMap, where a list
// would stand. Entries with a missing or unreadable id, or without r:id,
// are passed over: callers only need the ids and targets that do exist.
struct MasterLayoutIdList {
  std::vector<LayoutIdEntry> entries;
  std::size_t list_start = 0;
  std::size_t list_end = 0;
  bool operator==(const MasterLayoutIdList&) const = default;
};

// Fails with "missing required element: p:clrMap" when neither a list nor
// a colour map is a child of the root.
[[nodiscard]] Result<MasterLayoutIdList> read_master_layout_id_list(std::string_view xml);

// The master's bytes with the list cut out (unchanged without a list): the
// form in which two masters owning different layouts still compare equal.
[[nodiscard]] Result<std::string> strip_master_layout_id_list(std::string_view xml);

// Removes the entry naming `relationship_id`; white space around it stays.
[[nodiscard]] Result<std::string> remove_master_layout_entry(MasterPart& master,
                                                             const SharedBytes& stored,
                                                             std::string_view relationship_id);

}  // namespace quarn::pml
