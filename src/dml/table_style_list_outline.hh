#pragma once
// A table style list part seen as bytes: enough to merge one list into
// another without rebuilding either, so whatever no reader understands in
// them survives byte for byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/error.hh"
#include "xml/fragment_namespaces.hh"

namespace quarn::dml {

// A root attribute other than `def` and the namespace declarations.
struct ListRootAttribute {
  std::string local_name;
  std::string namespace_uri;  // empty without a prefix or with an unbound one
  std::string value;          // unescaped
  std::string source_text;    // name through closing quote, as written
  bool operator==(const ListRootAttribute&) const = default;
};

struct TableStyleEntry {
  std::string style_id;  // unescaped, letter case kept
  std::string text;      // the whole a:tblStyle element as written
  bool operator==(const TableStyleEntry&) const = default;
};

// Positions are byte offsets into the bytes read, a byte-order mark counted.
struct TableStyleListOutline {
  std::vector<ListRootAttribute> root_attributes;
  std::vector<std::string> other_children;
  std::vector<TableStyleEntry> styles;
  std::vector<xml::NamespaceDeclaration> namespace_declarations;
  std::optional<std::string> def;
  std::string root_name;
  std::size_t end_position = 0;        // "<" of the root end tag, or after an empty root
  std::size_t insertion_position = 0;  // first a:extLst child, else the end position
  std::size_t after_root_start = 0;
  bool root_was_empty = false;
};

// Refuses a list whose style ids repeat ignoring ASCII case ("duplicate
// table style id"), a style without styleId, and a root that is not
// tblStyleLst in the DrawingML namespace.
[[nodiscard]] xml::Result<TableStyleListOutline> read_table_style_list_outline(std::string_view bytes);

// Carries the source root's attributes the destination lacks (with the
// declarations they may need) and its non-style children into the
// destination bytes. Conflicting root values or bindings are refused
// before anything is written.
[[nodiscard]] xml::Result<std::string> merge_table_style_list_root(
    std::string_view destination, const TableStyleListOutline& source);

}  // namespace quarn::dml
