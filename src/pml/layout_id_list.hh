#pragma once
// A master's p:sldLayoutIdLst: listing its entries, and adding or removing
// one by splicing the master part's stored bytes, so every byte outside the
// entry stays as it was. The master model keeps the list as an opaque child;
// after an edit the model is read again from the new bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shared_bytes.hh"
#include "pml/slide_part.hh"

namespace quarn::pml {

struct LayoutIdEntry {
  std::uint32_t id = 0;
  std::string relationship_id;
  bool operator==(const LayoutIdEntry&) const = default;
};

// The entries as the written master holds them; none without a list.
[[nodiscard]] Result<std::vector<LayoutIdEntry>> master_layout_entries(const MasterPart& master);

// Adds an entry (id at least 2147483648, a non-empty relationship id of XML
// characters, neither listed yet) right after the last entry. On success
// `master` becomes the model of the returned bytes.
[[nodiscard]] Result<std::string> add_master_layout_entry(MasterPart& master,
                                                          const SharedBytes& stored,
                                                          std::uint32_t id,
                                                          std::string_view relationship_id);

// Removes the entry naming `relationship_id`; white space around it stays.
[[nodiscard]] Result<std::string> remove_master_layout_entry(MasterPart& master,
                                                             const SharedBytes& stored,
                                                             std::string_view relationship_id);

}  // namespace quarn::pml
