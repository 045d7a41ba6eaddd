#include "core/export/output_writer.hh"

#include <atomic>
#include <cerrno>
#include <limits>
#include <string>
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

// ".quarn-semantic-{pid}-{counter}-{entry}"
constexpr std::string_view kStagingStem = ".quarn-semantic-";

std::string staging_stem(long pid, uint64_t counter) {
  return std::string(kStagingStem) + std::to_string(pid) + "-" + std::to_string(counter) + "-";
}

// The process id in `name` when it is exactly a staging name this writer
// forms, for whichever output.
std::optional<long> export_staging_pid(std::string_view name) {
  if (!name.starts_with(kStagingStem)) return std::nullopt;
  name.remove_prefix(kStagingStem.size());
  const size_t pid_end = name.find('-');
  if (pid_end == std::string_view::npos) return std::nullopt;
  const size_t counter_end = name.find('-', pid_end + 1);
  if (counter_end == std::string_view::npos) return std::nullopt;
  constexpr uint64_t kAny = std::numeric_limits<uint64_t>::max();
  if (!opc::read_staging_number(name.substr(pid_end + 1, counter_end - pid_end - 1), kAny) ||
      !opc::read_staging_number(name.substr(counter_end + 1), kAny)) {
    return std::nullopt;
  }
  return opc::read_staging_pid(name.substr(0, pid_end));
}

struct OutputEntry {
  fs::path target;
  std::string_view bytes;
  std::optional<fs::path> staged;
  int lock = -1;  // held until the staging file is removed
};

// The system's error on saving `named`, a file as the caller would know it.
PresentationError io_error(int err, const fs::path& named) {
  return PresentationError::package(opc::OpcError::io(opc::IoError::from_errno(err).about_path("save", named.native())));
}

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

// `created` tells the caller the file is ours to remove, also on failure;
// with `lock` set the file stays locked through `lock_fd` until the caller
// closes it.
Result<void> stage_file(const fs::path& path, const fs::path& named, std::string_view bytes, bool lock, bool& created,
                        int& lock_fd) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(io_error(errno, named));
  created = true;
  if (lock) lock_fd = opc::hold_staging_lock(fd);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(io_error(err, named));
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(err, named));
  }
  if (::close(fd) != 0) return std::unexpected(io_error(errno, named));
  return {};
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
  opc::remove_stale_staging_files(directory, export_staging_pid, pid);
  const std::string stem = staging_stem(pid, g_export_staging_counter.fetch_add(1));
  // A failure names the document by the path the caller gave, an asset by its own.
  const auto named = [&](size_t i) -> const fs::path& { return i == 0 ? output : entries[i].target; };
  std::vector<fs::path> published;
  Result<void> outcome;
  for (size_t i = 0; i < entries.size() && outcome; ++i) {
    const fs::path staged = directory / (stem + std::to_string(i));
    bool created = false;
    outcome = stage_file(staged, named(i), entries[i].bytes, i < kMaxLockedExportStagingFiles, created, entries[i].lock);
    if (created) entries[i].staged = staged;
  }
  if (outcome) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const OutputEntry& entry = entries[i];
      if (::link(entry.staged->c_str(), entry.target.c_str()) != 0) {
        outcome = std::unexpected(io_error(errno, named(i)));
        for (const fs::path& done : published) ::unlink(done.c_str());
        break;
      }
      published.push_back(entry.target);
    }
  }
  for (const OutputEntry& entry : entries) {
    if (entry.staged) ::unlink(entry.staged->c_str());
    if (entry.lock >= 0) ::close(entry.lock);
  }
  return outcome;
}

}  // namespace quarn::core
