// Reading a ZIP archive into an OpcPackage within limits: every entry is
// read through two bounds (its declared size and the remaining budget), so a
// zip bomb fails fast instead of exhausting memory.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "opc/byte_source.hh"
#include "opc/error.hh"
#include "opc/limits.hh"
#include "opc/package.hh"

namespace quarn::opc {

// The one reading algorithm, over any seekable source.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_package_with_limits(
    const ByteSource& source, const PackageLimits& limits);
// The same over bytes in memory, borrowed for the call.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_package_with_limits(
    std::string_view bytes, const PackageLimits& limits);

// A deck handed over as bytes by a caller (from_bytes and the like), read
// with the untrusted-input limits. Our own bytes read straight back after a
// write (the commits) use read_package_with_limits with kUncheckedLimits.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_package_from_bytes(std::string_view bytes);

// A deck from an open file descriptor, which the reader owns and closes on
// every path; read with the untrusted-input limits.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_package_from_file(int fd);
// Opens the path for reading (a failure is the Io variant), then as above.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_package_from_path(
    const std::filesystem::path& path);
// The source presentation of a theme import, read with the untrusted-input
// limits; the buffer is released when the reader returns.
[[nodiscard]] std::expected<OpcPackage, OpcError> read_theme_source_package(std::string bytes);

// Stored name bytes as text: as they stand when valid UTF-8, else each byte
// from 0x80 up as its code page 437 character; a "\\" as "/". Never fails.
[[nodiscard]] std::string decode_entry_name(std::string_view stored);

// Relationship-part entry names other than the package's own _rels/.rels.
[[nodiscard]] std::vector<std::string> list_part_rels(const std::vector<std::string>& entry_names);

}  // namespace quarn::opc
