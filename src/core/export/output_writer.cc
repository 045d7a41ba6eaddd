#include "core/export/output_writer.hh"

#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/limits.hh"
#include "opc/error.hh"
#include "opc/save.hh"

namespace quarn::core {
namespace {

namespace fs = std::filesystem;

// Shared by every call of the process so concurrent exports stage apart.
std::atomic<uint64_t> g_export_staging_counter{0};

// ".quarn-semantic-{pid}-{counter}-{entry}", and the group's guard
// ".quarn-semantic-{pid}-{counter}-guard", which a save holds locked while
// any other file of its group exists.
constexpr std::string_view kStagingStem = ".quarn-semantic-";
constexpr std::string_view kGuardWord = "guard";

std::string staging_stem(long pid, uint64_t counter) {
  return std::string(kStagingStem) + std::to_string(pid) + "-" + std::to_string(counter) + "-";
}

// The group of `name` when it is exactly a staging name this writer forms,
// for whichever output, or the guard of a group.
std::optional<opc::GroupStagingName> export_staging_name(std::string_view name) {
  if (!name.starts_with(kStagingStem)) return std::nullopt;
  const std::string_view rest = name.substr(kStagingStem.size());
  const size_t pid_end = rest.find('-');
  if (pid_end == std::string_view::npos) return std::nullopt;
  const size_t counter_end = rest.find('-', pid_end + 1);
  if (counter_end == std::string_view::npos) return std::nullopt;
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  const std::string_view last = rest.substr(counter_end + 1);
  const bool is_guard = last == kGuardWord;
  if (!opc::read_staging_number(rest.substr(pid_end + 1, counter_end - pid_end - 1), kAny) ||
      (!is_guard && !opc::read_staging_number(last, kAny))) {
    return std::nullopt;
  }
  const auto pid = opc::read_staging_pid(rest.substr(0, pid_end));
  if (!pid) return std::nullopt;
  std::string guard(name.substr(0, kStagingStem.size() + counter_end + 1));
  guard += kGuardWord;
  return opc::GroupStagingName{*pid, std::move(guard), is_guard};
}

struct OutputEntry {
  fs::path target;
  std::string_view bytes;
  std::optional<fs::path> staged;
};

// The system's error on saving `named`: the document by the caller's path,
// an asset by its target, or the staging file that failed.
PresentationError io_error(opc::IoError error, const fs::path& named) {
  return PresentationError::package(opc::OpcError::io(std::move(error).about_path("save", named.native())));
}
PresentationError io_error(int err, const fs::path& named) { return io_error(opc::IoError::from_errno(err), named); }

// Components split at "/" and "\", "." dropped: the test of two targets
// naming one file.
std::vector<std::string> path_components(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  const auto flush = [&] {
    if (!piece.empty() && piece != ".") out.push_back(piece);
    piece.clear();
  };
  for (char c : text) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  return out;
}

bool path_exists_no_follow(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Writes `bytes` to the new file `path` and closes it: a save holds no
// descriptor of a staging file but the one it writes. `created` tells the
// caller the file is ours to remove, also on failure; `taken` that the name
// exists already, which is no error: the caller passes over to another name.
Result<void> stage_file(const fs::path& path, std::string_view bytes, bool& created, bool& taken) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    taken = errno == EEXIST;
    if (taken) return {};
    return std::unexpected(io_error(errno, path));
  }
  created = true;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(io_error(err, path));
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(err, path));
  }
  if (::close(fd) != 0) return std::unexpected(io_error(errno, path));
  return {};
}

// Stages every entry under the group `stem`, whose guard the caller holds,
// and links each target to its staging file; the staging files are removed
// in every case. A staging name that is taken ends the attempt with
// nothing published and `taken` set to that name.
Result<void> stage_and_publish(const fs::path& output, const fs::path& directory, const std::string& stem,
                               std::vector<OutputEntry>& entries, std::optional<fs::path>& taken) {
  Result<void> outcome;
  for (size_t i = 0; i < entries.size() && outcome && !taken; ++i) {
    const fs::path staged = directory / (stem + std::to_string(i));
    bool created = false;
    bool exists = false;
    outcome = stage_file(staged, entries[i].bytes, created, exists);
    if (created) entries[i].staged = staged;
    if (exists) taken = staged;
  }
  if (outcome && !taken) {
    std::vector<fs::path> published;
    for (size_t i = 0; i < entries.size(); ++i) {
      const OutputEntry& entry = entries[i];
      if (::link(entry.staged->c_str(), entry.target.c_str()) != 0) {
        outcome = std::unexpected(io_error(errno, i == 0 ? output : entry.target));
        for (const fs::path& done : published) ::unlink(done.c_str());
        break;
      }
      published.push_back(entry.target);
    }
  }
  for (OutputEntry& entry : entries) {
    if (entry.staged) ::unlink(entry.staged->c_str());
    entry.staged.reset();
  }
  return outcome;
}

}  // namespace

Result<void> write_export_output(const fs::path& output, const SemanticExport& exported) {
  const fs::path file_name = output.filename();
  const std::string name_text = file_name.string();
  if (name_text.empty() || name_text == "." || name_text == "..") {
    return std::unexpected(html_error("save", "output has no filename"));
  }
  fs::path directory = output.parent_path();
  if (directory.empty()) directory = ".";
  std::vector<OutputEntry> entries;
  entries.push_back({directory / file_name, exported.text, std::nullopt});
  for (const ExportAsset& asset : exported.assets) {
    const bool one_component = asset.name.find('/') == std::string::npos &&
                               asset.name.find('\\') == std::string::npos && asset.name != "." &&
                               asset.name != "..";
    if (!one_component || asset.name.size() < 6 || !asset.name.starts_with("image-")) {
      return std::unexpected(html_error("save", "unsafe asset name"));
    }
    entries.push_back({directory / asset.name, asset.bytes, std::nullopt});
  }
  std::vector<std::vector<std::string>> seen;
  for (const OutputEntry& entry : entries) {
    std::vector<std::string> components = path_components(entry.target.string());
    for (const auto& earlier : seen) {
      if (earlier == components) return std::unexpected(html_error("save", "output collision"));
    }
    if (path_exists_no_follow(entry.target)) return std::unexpected(html_error("save", "output collision"));
    seen.push_back(std::move(components));
  }

  // What killed saves left here goes first; their names hold no output
  // name, so any save into the directory finds them.
  const long pid = static_cast<long>(::getpid());
  opc::remove_stale_staging_groups(directory, export_staging_name, pid);

  // Each attempt stages under a group of its own, behind the group's
  // guard; a name that is taken (a leftover no sweep may remove, or a file
  // of a writer elsewhere with this process id) is passed over.
  std::optional<fs::path> taken;
  for (int attempt = 0; attempt < kExportStagingAttempts; ++attempt) {
    const std::string stem = staging_stem(pid, g_export_staging_counter.fetch_add(1));
    const fs::path guard_path = directory / (stem + std::string(kGuardWord));
    auto guard = opc::StagingGuard::create(guard_path);
    // The guard is the save's first file in the directory: a directory that
    // refuses it refuses the save, which the caller knows by its path.
    if (!guard) return std::unexpected(io_error(std::move(guard.error()), output));
    if (!*guard) {
      taken = guard_path;
      continue;
    }
    taken.reset();
    Result<void> outcome = stage_and_publish(output, directory, stem, entries, taken);
    (*guard)->release();  // last, once the group's other files are gone
    if (!taken) return outcome;
  }
  return std::unexpected(io_error(EEXIST, *taken));
}

}  // namespace quarn::core
