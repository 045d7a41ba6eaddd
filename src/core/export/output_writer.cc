#include "core/export/output_writer.hh"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "opc/error.hh"

namespace quarn::core {
namespace {

namespace fs = std::filesystem;

// Shared by every call of the process so concurrent exports stage apart.
std::atomic<uint64_t> g_export_staging_counter{0};

struct OutputEntry {
  fs::path target;
  std::string_view bytes;
  std::optional<fs::path> staged;
};

PresentationError io_error(int err) {
  return PresentationError::package(opc::OpcError::io(opc::IoError::from_errno(err)));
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

// `created` tells the caller the file is ours to remove, also on failure.
Result<void> stage_file(const fs::path& path, std::string_view bytes, bool& created) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(io_error(errno));
  created = true;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(io_error(err));
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(io_error(err));
  }
  if (::close(fd) != 0) return std::unexpected(io_error(errno));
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

  const uint64_t counter = g_export_staging_counter.fetch_add(1);
  const std::string stem = ".quarn-semantic-" + std::to_string(::getpid()) + "-" + std::to_string(counter) + "-";
  std::vector<fs::path> published;
  Result<void> outcome;
  for (size_t i = 0; i < entries.size() && outcome; ++i) {
    const fs::path staged = directory / (stem + std::to_string(i));
    bool created = false;
    outcome = stage_file(staged, entries[i].bytes, created);
    if (created) entries[i].staged = staged;
  }
  if (outcome) {
    for (const OutputEntry& entry : entries) {
      if (::link(entry.staged->c_str(), entry.target.c_str()) != 0) {
        outcome = std::unexpected(io_error(errno));
        for (const fs::path& done : published) ::unlink(done.c_str());
        break;
      }
      published.push_back(entry.target);
    }
  }
  for (const OutputEntry& entry : entries) {
    if (entry.staged) ::unlink(entry.staged->c_str());
  }
  return outcome;
}

}  // namespace quarn::core
