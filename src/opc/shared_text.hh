// The bytes of a relationships part or of [Content_Types].xml as last read
// or written: one shared buffer, or, after a commit spliced a few lines into
// a long document, pieces of the buffers it was made from. A splice shares
// the bytes it keeps with the document it came from instead of copying
// them, so a commit that adds a line to a part of a large deck costs the
// line. The whole bytes are put together once, when a reader first asks for
// them (writing the package, say).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::opc {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so a whole buffer is kept as one piece wherever a buffer is given.
  SharedText(std::shared_ptr<const std::string> buffer)  // NOLINT(google-explicit-constructor)
      : buffer_(std::move(buffer)) {}
  SharedText(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] explicit operator bool() const { return buffer_ || pieces_; }
  // The whole bytes; a text in pieces puts them together the first time.
  [[nodiscard]] const std::string& operator*() const;
  [[nodiscard]] const std::string* operator->() const { return &**this; }
  // The same, as a buffer of its own that a reader may keep.
  [[nodiscard]] std::shared_ptr<const std::string> buffer() const;
  [[nodiscard]] std::size_t size() const;
  // Whether both are the very same bytes, as a copy is (never compares the
  // bytes).
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.buffer_ == b.buffer_ && a.pieces_ == b.pieces_;
  }

  // The pieces in order: each a run of the bytes, none empty.
  [[nodiscard]] std::size_t piece_count() const;
  [[nodiscard]] std::string_view piece(std::size_t i) const;
  // Where piece i begins in the bytes.
  [[nodiscard]] std::size_t piece_start(std::size_t i) const;
  // The piece holding byte `at` (< size()).
  [[nodiscard]] std::size_t piece_at(std::size_t at) const;

  // Bytes [from, to), viewed where one piece holds them all, else copied
  // into `scratch`.
  [[nodiscard]] std::string_view view(std::size_t from, std::size_t to, std::string& scratch) const;
  // The first line feed in [from, to), or `to` when there is none.
  [[nodiscard]] std::size_t next_line_feed(std::size_t from, std::size_t to) const;
  // The last line feed in [from, to), or `to` when there is none.
  [[nodiscard]] std::size_t last_line_feed(std::size_t from, std::size_t to) const;
  // Whether the text knows how many line feeds each piece holds, as a text
  // in pieces does: `line_feed` then reads only the piece holding the feed.
  [[nodiscard]] bool counts_line_feeds() const { return pieces_ != nullptr; }
  // Line feed `k` (0-based); nothing when the text holds fewer.
  [[nodiscard]] std::optional<std::size_t> line_feed(std::size_t k) const;

  // These bytes with each cut's range [from, to) replaced by its text; the
  // cuts are in order and do not overlap. The bytes kept are shared, not
  // copied, but for short runs next to a cut, which are joined to the new
  // text so that the pieces stay few.
  struct Cut {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string_view text;
  };
  [[nodiscard]] SharedText spliced(std::span<const Cut> cuts) const;

 private:
  struct Piece {
    std::shared_ptr<const std::string> buffer;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t feeds = 0;  // line feeds among the bytes
    [[nodiscard]] std::string_view view() const { return std::string_view(*buffer).substr(offset, size); }
  };
  struct Pieces {
    std::vector<Piece> pieces;
    std::vector<std::size_t> starts;  // where each piece begins
    std::vector<std::size_t> feeds_through;  // line feeds up to each piece's end
    std::size_t size = 0;
    mutable std::once_flag joined_once;
    mutable std::shared_ptr<const std::string> joined;
  };
  static SharedText of_pieces(std::vector<Piece> pieces);

  std::shared_ptr<const std::string> buffer_;  // one buffer, the whole bytes
  std::shared_ptr<const Pieces> pieces_;       // or the pieces
};

// The bytes splices have copied from what they kept (joined to the new text
// next to them), and the kept pieces they copied so, since the process
// started; tests read it to see that a splice does not copy the document.
struct SharedTextWork {
  std::uint64_t kept_bytes_copied = 0;
  std::uint64_t kept_pieces_copied = 0;
};
[[nodiscard]] SharedTextWork shared_text_work();

}  // namespace quarn::opc
