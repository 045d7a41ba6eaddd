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
#include <string>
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
// a lock over its staging files while it runs and judges leftovers by one
// rule, here.

// Whether the process a staging name carries the id of is gone. The sweeps
// take it as a parameter so that their tests can stand for processes that
// cannot be seen, as in another PID namespace.
using ProcessGone = std::function<bool(long pid)>;
[[nodiscard]] bool staging_process_gone(long pid);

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
                                long own_pid, const ProcessGone& gone = staging_process_gone);

// How taking the lock of a staging file just created went.
enum class NewStagingLock : std::uint8_t {
  kHeld,     // locked through the descriptor, and the name still names it
  kNoLocks,  // the file system has no locks; the name still names it
  kLost,     // a sweeper took it first, or the name no longer names it: the
             // writer leaves the name to that sweeper and takes another
};

// Locks the file open at `fd` that the writer has just created as `path`,
// and checks that the name still names it, as a sweeper may have judged
// the file between its creation and the lock.
[[nodiscard]] NewStagingLock lock_new_staging_file(int fd, const std::filesystem::path& path);

// A writer that stages many files at once guards them as one group: one
// empty guard file beside them, created and locked before any of them
// exists and removed after all of them are gone, so that a save holds one
// lock descriptor however many files it stages, and a sweeper in any
// process namespace leaves a group alone while its guard is locked.
class StagingGuard {
 public:
  StagingGuard() = default;
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;
  StagingGuard(StagingGuard&& other) noexcept;
  StagingGuard& operator=(StagingGuard&& other) noexcept;
  ~StagingGuard() { release(); }

  // Creates `path` as a new file and locks it. Nothing when the name is
  // taken or a sweeper took the new file first: the writer passes over to
  // another group name.
  [[nodiscard]] static std::expected<std::optional<StagingGuard>, IoError> create(
      const std::filesystem::path& path);

  // Removes the guard and then drops its lock; the group's other files are
  // gone by then.
  void release();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// A name of a guarded staging group: its process id, the name of its guard,
// and whether it is the guard itself.
struct GroupStagingName {
  long pid = 0;
  std::string guard;
  bool is_guard = false;
};
using GroupStagingNameOf = std::function<std::optional<GroupStagingName>(std::string_view name)>;

// Removes from `dir` the staging groups of writers that were killed, by
// their guard whatever its process id: a group whose guard nobody holds
// locked is removed, its other files first and the guard last, all while
// this sweep holds the guard's lock. Files without a guard are a killed
// writer's (or one's that staged without guards) when their process is
// gone or is `own_pid`, as a live writer of this process always has its
// guard; this sweep guards them itself while it removes those that nobody
// holds locked. Only regular files of this user, never a link; nothing
// where the file system has no locks. Best effort, as above.
void remove_stale_staging_groups(const std::filesystem::path& dir, const GroupStagingNameOf& name_of,
                                 long own_pid, const ProcessGone& gone = staging_process_gone);

// A decimal number as std::to_string writes it (no sign, no leading zero),
// at most `max`; and one that can be a process id.
[[nodiscard]] std::optional<uint64_t> read_staging_number(std::string_view digits, uint64_t max);
[[nodiscard]] std::optional<long> read_staging_pid(std::string_view digits);

}  // namespace quarn::opc
