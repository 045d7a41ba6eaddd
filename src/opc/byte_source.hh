// Seekable sources the ZIP reader reads from: a borrowed range in memory, an
// owned buffer, or an open file read with pread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "opc/error.hh"

namespace quarn::opc {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Fills all of `out` from `offset`; a short source is an error.
  [[nodiscard]] virtual std::expected<void, IoError> read_at(std::uint64_t offset,
                                                             std::span<char> out) const = 0;
  // The whole source when it lies in memory, so readers can skip the copy.
  [[nodiscard]] virtual std::optional<std::string_view> memory() const { return std::nullopt; }
};

// Borrows bytes that must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
  [[nodiscard]] std::expected<void, IoError> read_at(std::uint64_t offset,
                                                     std::span<char> out) const override;
  [[nodiscard]] std::optional<std::string_view> memory() const override { return bytes_; }

 private:
  std::string_view bytes_;
};

// Owns an open file descriptor and closes it on destruction.
class FileSource final : public ByteSource {
 public:
  // Takes ownership of fd; reads its size once.
  [[nodiscard]] static std::expected<FileSource, IoError> adopt(int fd);
  FileSource(FileSource&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  FileSource& operator=(FileSource&&) = delete;
  FileSource(const FileSource&) = delete;
  ~FileSource() override;

  [[nodiscard]] std::uint64_t size() const override { return size_; }
  [[nodiscard]] std::expected<void, IoError> read_at(std::uint64_t offset,
                                                     std::span<char> out) const override;

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::uint64_t size_;
};

}  // namespace quarn::opc
