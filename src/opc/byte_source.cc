/*
 * Reads exact ranges from memory or from a file descriptor, and a range the source cannot fill is
 * an error in both. File reads use pread, which leaves the descriptor's own offset alone, so
 * read_at calls do not depend on one another's order.
 */
#include "opc/byte_source.hh"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace quarn::opc {

std::expected<void, IoError> MemorySource::read_at(std::uint64_t offset,
                                                   std::span<char> out) const {
  // Subtracting after the first test avoids the wrap that offset + size could have.
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return std::unexpected(IoError::make(IoError::Kind::kOther, "failed to fill whole buffer"));
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

std::expected<FileSource, IoError> FileSource::adopt(int fd) {
  struct stat st {};
  // The error is chosen before close, which may overwrite errno.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A directory opens for reading but reads as no bytes at all.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(err));
  }
  return FileSource(fd, st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size));
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, IoError> FileSource::read_at(std::uint64_t offset,
                                                 std::span<char> out) const {
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop continues after them; zero means the file
  // ended first.
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (n == 0) {
      return std::unexpected(IoError::make(IoError::Kind::kOther, "failed to fill whole buffer"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace quarn::opc
