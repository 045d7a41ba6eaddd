// Writing an OpcPackage as a ZIP archive in one canonical layout:
// [Content_Types].xml, _rels/.rels, the relationship parts by source name,
// then the parts by name, each with the same header fields. Equal packages
// give equal bytes. The whole package is validated before anything is
// compressed, so a refused package produces no archive.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/error.hh"
#include "opc/package.hh"
#include "opc/xml_chars.hh"

namespace quarn::opc {

struct PackageEntries {
  std::string content_types;
  std::string package_relationships;
  // (entry name, bytes), by source part name.
  std::vector<std::pair<std::string, std::string>> relationship_parts;
  // (entry name, the package's own buffer), by part name; bytes not copied.
  std::vector<std::pair<std::string, SharedBytes>> parts;
};

[[nodiscard]] std::expected<std::string, OpcError> write_package_zip(const OpcPackage& package);
// The same writer for the workbook packages embedded behind charts.
[[nodiscard]] std::expected<std::string, OpcError> write_workbook_package_zip(
    const OpcPackage& package);

// Validation and serialisation of every entry, without compression.
[[nodiscard]] std::expected<PackageEntries, OpcError> prepare_package_entries(
    const OpcPackage& package);

// Part and source names that fold alike, content-type keys equal ignoring
// ASCII case, relationship Ids repeated within a set.
[[nodiscard]] std::expected<void, OpcError> validate_package_names(const OpcPackage& package);

// The XML 1.0 character test of one entry; an entry read with such
// characters passes while its bytes are unchanged.
[[nodiscard]] std::expected<void, OpcError> check_entry_xml_chars(const OpcPackage& package,
                                                                  std::string_view entry_name,
                                                                  std::string_view bytes);

}  // namespace quarn::opc
