// Storing finished bytes under a path so that the target is never left
// half-written: the bytes go into a staging file beside the final target
// (after symbolic links are followed), are flushed, and replace the target
// in one rename. A failed save leaves the target as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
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

// Staging files that killed writers left behind. Every writer that stages
// files beside its targets (this save, the HTML and Markdown export) holds
// each of its staging files locked while it runs and judges leftovers by
// one rule, here.

// The process id a directory entry's name carries when the name is
// exactly one its writer forms; nothing for any other name.
using StagingNamePid = std::function<std::optional<long>(std::string_view name)>;

// Removes from `dir` the staging files of writers that were killed: names
// `staging_pid` accepts, whose process is gone and is not `own_pid`,
// regular files (never a link) of this user that nobody holds locked. The
// lock also keeps a live writer's files from a process that cannot see its
// id. Best effort: a file that cannot be judged or removed stays, and the
// writer goes on.
void remove_stale_staging_files(const std::filesystem::path& dir, const StagingNamePid& staging_pid,
                                long own_pid);

// Locks the staging file open at `fd` through a descriptor of its own that
// outlives closing `fd`; closing that one releases it. -1 where the file
// system has no locks or no descriptor is left: the writer goes on without.
[[nodiscard]] int hold_staging_lock(int fd);

// A decimal number as std::to_string writes it (no sign, no leading zero),
// at most `max`; and one that can be a process id.
[[nodiscard]] std::optional<uint64_t> read_staging_number(std::string_view digits, uint64_t max);
[[nodiscard]] std::optional<long> read_staging_pid(std::string_view digits);

}  // namespace quarn::opc
