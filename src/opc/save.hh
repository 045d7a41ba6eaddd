// Storing finished bytes under a path so that the target is never left
// half-written: the bytes go into a staging file beside the final target
// (after symbolic links are followed), are flushed, and replace the target
// in one rename. A failed save leaves the target as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "opc/error.hh"

namespace quarn::opc {

// What a caller names its staging files and how it words two failures.
struct SaveMessages {
  std::string_view staging_prefix;  // ".{file}.{prefix}-{pid}-{n}.tmp"
  std::string_view no_file_name;    // the path names no file
  std::string_view no_staging_name; // all staging names are taken
};

inline constexpr SaveMessages kPackageSaveMessages{
    "quarn", "invalid PowerPoint package file name",
    "could not allocate PowerPoint package save staging file"};
inline constexpr SaveMessages kOdpSaveMessages{"quarn-odp", "invalid ODP file name",
                                               "could not allocate ODP save staging file"};

// The staging file is created 0600, so nobody else can read the bytes while
// they are written; before the rename it takes the old target's permission
// bits, or for a new target 0666 less the umask, as a plain create would.
[[nodiscard]] std::expected<void, IoError> save_file_atomically(const std::filesystem::path& target,
                                                                std::string_view bytes,
                                                                const SaveMessages& messages);

// The staging file name for a target file name (cut, at a character
// boundary, so that the whole name stays within 255 bytes).
[[nodiscard]] std::string staging_file_name(std::string_view file_name, std::string_view prefix,
                                            long pid, int counter);

}  // namespace quarn::opc
