#include "opc/save.hh"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "opc/limits.hh"

namespace quarn::opc {
namespace {

namespace fs = std::filesystem;

IoError last_os_error() { return IoError::from_errno(errno); }

// UTF-8 with each maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    }
    std::size_t good = len == 0 ? 0 : 1;  // bytes of a valid prefix
    if (len != 0 && i + 1 < n && p[i + 1] >= lo && p[i + 1] <= hi) {
      good = 2;
      while (good < len && i + good < n && p[i + good] >= 0x80 && p[i + good] <= 0xBF) ++good;
    }
    if (len != 0 && good == len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += good == 0 ? 1 : good;
    }
  }
  return out;
}

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error());
    }
    if (n == 0) {
      return std::unexpected(IoError::make(IoError::Kind::kWriteZero, "failed to write whole buffer"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The process umask, read without changing it where /proc allows, since
// flipping it would race with files other threads create meanwhile.
mode_t current_umask() {
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        std::fclose(f);
        return static_cast<mode_t>(value);
      }
    }
    std::fclose(f);
  }
  const mode_t old = ::umask(022);
  ::umask(old);
  return old;
}

// Follows symbolic links from `path` to the file they lead to; at most
// kMaxSymlinkHops links.
std::expected<fs::path, IoError> follow_links(fs::path path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == kMaxSymlinkHops) {
      return std::unexpected(
          IoError::make(IoError::Kind::kInvalidInput, "too many levels of symbolic links"));
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    while (true) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) return std::unexpected(last_os_error());
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link grew meanwhile
    }
    const fs::path link_target(target);
    path = link_target.is_absolute() ? link_target : path.parent_path() / link_target;
  }
}

// The process id in `name` when it is exactly a staging name this caller
// forms for `file_name`; nothing for any other name.
std::optional<long> staging_name_pid(std::string_view name, std::string_view file_name,
                                     std::string_view prefix) {
  if (!name.ends_with(".tmp")) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 4);
  const std::size_t counter_dash = rest.rfind('-');
  if (counter_dash == std::string_view::npos) return std::nullopt;
  const auto counter = read_staging_number(rest.substr(counter_dash + 1), kStagingAttempts - 1);
  rest = rest.substr(0, counter_dash);
  const std::size_t pid_dash = rest.rfind('-');
  if (!counter || pid_dash == std::string_view::npos) return std::nullopt;
  const auto pid = read_staging_pid(rest.substr(pid_dash + 1));
  if (!pid) return std::nullopt;
  // ".{file}.{prefix}" before the id; compared in place, as a folder may
  // hold many names, and formed again only where the file name was cut.
  const std::string_view head = rest.substr(0, pid_dash);
  if (head.size() < prefix.size() + 2 || head.front() != '.' || !head.ends_with(prefix) ||
      head[head.size() - prefix.size() - 1] != '.') {
    return std::nullopt;
  }
  const std::string_view kept = head.substr(1, head.size() - prefix.size() - 2);
  if (kept == file_name) return name.size() <= 255 ? pid : std::nullopt;
  // A cut name fills the 255 bytes but for the end of a character.
  if (kept.size() >= file_name.size() || name.size() < 252) return std::nullopt;
  if (staging_file_name(file_name, prefix, *pid, static_cast<int>(*counter)) != name) return std::nullopt;
  return pid;
}

// The entry `name` of `dir_fd` when it is a regular file of `user`; a link
// is never followed.
bool own_regular_file(int dir_fd, const char* name, uid_t user, struct stat& named) {
  return ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
         named.st_uid == user;
}

// 0 when this descriptor now holds the file's lock, else the reason:
// EWOULDBLOCK when someone else holds it, another error where the file
// system has no locks.
int try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `dir_fd` still names the file open at `fd`.
bool still_names(int dir_fd, const char* name, int fd) {
  struct stat named {}, opened {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(named, opened);
}

// Removes the staging file `name` (seen as `named`) unless someone holds it
// locked. The name is judged again once the lock is ours: a writer that
// created a file of that name after the first look holds a file of its own.
void remove_unless_held(int dir_fd, const char* name, const struct stat& named) {
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && same_file(opened, named) && try_lock(fd) == 0 && still_names(dir_fd, name, fd)) {
    ::unlinkat(dir_fd, name, 0);
  }
  ::close(fd);
}

// A staging group as one listing of its folder saw it.
struct SeenGroup {
  long pid = 0;
  std::vector<std::string> files;  // all but the guard
};

// Judges one group and removes it when its writer is gone. The guard is
// looked up by name whether the listing showed it or not, as a listing may
// miss a name created while it runs.
void sweep_group(int dir_fd, const std::string& guard, const SeenGroup& group, long own_pid,
                 const ProcessGone& gone, uid_t user) {
  int fd = ::openat(dir_fd, guard.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const bool guarded = fd >= 0;
  if (guarded) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user) {
      ::close(fd);
      return;
    }
  } else {
    // No guard: a live writer of this process always has one, so files of
    // this process id were left by an earlier process that had it. The
    // sweep guards the group itself, so that no writer takes its name while
    // the files go.
    if (errno != ENOENT || group.files.empty() || (group.pid != own_pid && !gone(group.pid))) return;
    fd = ::openat(dir_fd, guard.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a writer took the group meanwhile, or the folder refuses
  }
  if (const int refused = try_lock(fd); refused != 0) {
    // Held: a live writer's, or that of another sweep, which decides the
    // group. Where the file system has no locks no staging file is ever
    // removed, as none can be told from a live writer's.
    if (!guarded && refused != EWOULDBLOCK) ::unlinkat(dir_fd, guard.c_str(), 0);
    ::close(fd);
    return;
  }
  if (still_names(dir_fd, guard.c_str(), fd)) {
    for (const std::string& file : group.files) {
      struct stat named {};
      if (own_regular_file(dir_fd, file.c_str(), user, named)) remove_unless_held(dir_fd, file.c_str(), named);
    }
    ::unlinkat(dir_fd, guard.c_str(), 0);
  }
  ::close(fd);
}

// The folder's listing, read through the descriptor the sweeps judge its
// entries by (`dirfd`); nothing when it cannot be opened.
DIR* open_listing(const fs::path& dir) {
  const int dir_fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd < 0) return nullptr;
  DIR* listing = ::fdopendir(dir_fd);
  if (listing == nullptr) ::close(dir_fd);
  return listing;
}

}  // namespace

bool staging_process_gone(long pid) {
  // Only ESRCH says a process is gone; EPERM is a live process of another user.
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::optional<uint64_t> read_staging_number(std::string_view digits, uint64_t max) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
  return value;
}

std::optional<long> read_staging_pid(std::string_view digits) {
  const auto pid = read_staging_number(digits, static_cast<uint64_t>(std::numeric_limits<pid_t>::max()));
  if (!pid || *pid == 0) return std::nullopt;
  return static_cast<long>(*pid);
}

NewStagingLock lock_new_staging_file(int fd, const fs::path& path) {
  NewStagingLock state = NewStagingLock::kHeld;
  if (const int refused = try_lock(fd); refused != 0) {
    if (refused == EWOULDBLOCK) return NewStagingLock::kLost;
    state = NewStagingLock::kNoLocks;
  }
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || !same_file(opened, named)) {
    return NewStagingLock::kLost;
  }
  return state;
}

void remove_stale_staging_files(const fs::path& dir, const StagingNamePid& staging_pid, long own_pid,
                                const ProcessGone& gone) {
  DIR* listing = open_listing(dir);
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] != '.') continue;
    const auto pid = staging_pid(name);
    if (!pid || *pid == own_pid) continue;
    struct stat named {};
    if (own_regular_file(dir_fd, name, user, named) && gone(*pid)) remove_unless_held(dir_fd, name, named);
  }
  ::closedir(listing);
}

StagingGuard::StagingGuard(StagingGuard&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

StagingGuard& StagingGuard::operator=(StagingGuard&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::expected<std::optional<StagingGuard>, IoError> StagingGuard::create(const fs::path& path) {
  const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return std::optional<StagingGuard>{};
    return std::unexpected(last_os_error());
  }
  // A guard a sweep took first is that sweep's to remove.
  if (lock_new_staging_file(fd, path) == NewStagingLock::kLost) {
    ::close(fd);
    return std::optional<StagingGuard>{};
  }
  std::optional<StagingGuard> guard(std::in_place);
  guard->path_ = path;
  guard->fd_ = fd;
  return guard;
}

void StagingGuard::release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

void remove_stale_staging_groups(const fs::path& dir, const GroupStagingNameOf& name_of, long own_pid,
                                 const ProcessGone& gone) {
  DIR* listing = open_listing(dir);
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  // The whole listing first: a group's files are judged together.
  std::map<std::string, SeenGroup> groups;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') continue;
    auto name = name_of(entry->d_name);
    if (!name) continue;
    SeenGroup& group = groups[std::move(name->guard)];
    group.pid = name->pid;
    if (!name->is_guard) group.files.emplace_back(entry->d_name);
  }
  const uid_t user = ::geteuid();
  for (const auto& [guard, group] : groups) sweep_group(dir_fd, guard, group, own_pid, gone, user);
  ::closedir(listing);
}

std::string staging_file_name(std::string_view file_name, std::string_view prefix, long pid,
                              int counter) {
  std::string suffix = ".";
  suffix.append(prefix).append("-").append(std::to_string(pid)).append("-");
  suffix.append(std::to_string(counter)).append(".tmp");
  const std::size_t bound = suffix.size() > 254 ? 0 : 254 - suffix.size();
  std::string name;
  if (file_name.size() <= bound) {
    name.assign(file_name);
  } else {
    name = utf8_lossy(file_name);
    std::size_t cut = std::min(bound, name.size());
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    name.resize(cut);
  }
  return "." + name + suffix;
}

std::expected<void, IoError> save_file_atomically(const fs::path& target, std::string_view bytes,
                                                  const SaveMessages& messages) {
  // Devices, pipes and the like cannot be replaced by a rename: write into
  // them directly.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    const int fd = open_retrying(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return std::unexpected(last_os_error());
    auto written = write_all(fd, bytes);
    ::close(fd);
    return written;
  }

  auto final_target = follow_links(target);
  if (!final_target) return std::unexpected(final_target.error());
  // A trailing "/" is not a file name of its own: "a/" names "a".
  std::string text = final_target->native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path path(text);
  const std::string file_name = path.filename().native();
  if (file_name.empty() || file_name == "." || file_name == ".." || text == "/") {
    return std::unexpected(IoError::make(IoError::Kind::kInvalidInput, std::string(messages.no_file_name)));
  }
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");

  // A target we may not write fails here, before any staging file exists.
  mode_t mode = 0666 & ~current_umask();
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    const int fd = open_retrying(path.c_str(), O_WRONLY);
    if (fd < 0) return std::unexpected(last_os_error());
    ::close(fd);
    mode = st.st_mode & 0777;
  }

  const long pid = static_cast<long>(::getpid());
  remove_stale_staging_files(
      dir, [&](std::string_view name) { return staging_name_pid(name, file_name, messages.staging_prefix); },
      pid);
  // The staging file is locked until it is renamed, through a second
  // descriptor that outlives the close: a later save elsewhere leaves a
  // locked staging file alone. Where the file system has no locks the save
  // goes on without.
  fs::path staging;
  int fd = -1;
  int lock_fd = -1;
  for (int counter = 0; counter < kStagingAttempts && fd < 0; ++counter) {
    staging = dir / staging_file_name(file_name, messages.staging_prefix, pid, counter);
    fd = open_retrying(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return std::unexpected(last_os_error());
      continue;
    }
    const NewStagingLock lock = lock_new_staging_file(fd, staging);
    if (lock == NewStagingLock::kLost) {
      ::close(fd);
      fd = -1;
    } else if (lock == NewStagingLock::kHeld) {
      lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
  }
  if (fd < 0) {
    return std::unexpected(
        IoError::make(IoError::Kind::kAlreadyExists, std::string(messages.no_staging_name)));
  }

  std::expected<void, IoError> result = write_all(fd, bytes);
  if (result && ::fsync(fd) != 0) result = std::unexpected(last_os_error());
  if (result && ::fchmod(fd, mode) != 0) result = std::unexpected(last_os_error());
  if (::close(fd) != 0 && result) result = std::unexpected(last_os_error());
  if (result && ::rename(staging.c_str(), path.c_str()) != 0) result = std::unexpected(last_os_error());
  if (!result) ::unlink(staging.c_str());
  if (lock_fd >= 0) ::close(lock_fd);
  if (!result) return result;
  // Make the rename itself durable; a failure here cannot undo the save.
  const int dir_fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace quarn::opc
