/*
 * Keeps a text as one shared buffer or as runs of bytes in several buffers, and answers reads and
 * line feed searches alike over both forms. A splice slices the kept ranges into runs that share
 * their buffers, adds a run for each non-empty replacement, joins short runs in three passes and
 * hands the list to of_pieces, which builds the running offsets and line feed totals that lookups
 * binary-search. The whole bytes are joined only when a reader asks, and stored beside the pieces,
 * so copies of the text share the result.
 */
#include "opc/shared_text.hh"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quarn::opc {
namespace {

// Runs of pieces shorter than this next to each other are joined into one,
// copying them: the lines a splice brings stay in few pieces.
constexpr std::size_t kShortPiece = 512;
// A short piece left between longer ones is joined to the shorter of its
// neighbours when that is shorter than this: pieces next to a short one are
// then this long at least, so a text holds about one piece per this many
// bytes, and a splice copies no more than this of what it keeps.
constexpr std::size_t kJoinedPiece = 4096;
// Past this many pieces the two neighbours shortest together are joined
// until it holds again, so that finding a place stays cheap.
constexpr std::size_t kMostPieces = 64;

// Relaxed order is enough for both counters, as nothing is published through them; a reader may
// see one raised before the other.
std::atomic<std::uint64_t> text_kept_bytes_copied{0};
std::atomic<std::uint64_t> text_kept_pieces_copied{0};

// By memchr, which passes the bytes of a line many at a time: lines here
// run to tens of bytes or more.
std::size_t count_line_feeds(std::string_view bytes) {
  std::size_t count = 0;
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  // An empty view, whose data may be null, never reaches memchr.
  while (at != end) {
    const void* hit = std::memchr(at, '\n', std::size_t(end - at));
    if (hit == nullptr) break;
    ++count;
    at = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// operator* returns a reference even for a null text, so it needs a string that outlives the call.
const std::string& empty_text() {
  static const std::string empty;
  return empty;
}

}  // namespace

SharedTextWork shared_text_work() {
  return SharedTextWork{text_kept_bytes_copied.load(std::memory_order_relaxed),
                        text_kept_pieces_copied.load(std::memory_order_relaxed)};
}

const std::string& SharedText::operator*() const {
  if (buffer_) return *buffer_;
  if (!pieces_) return empty_text();
  // Copies of a text share one Pieces and may be read on several threads: one joins while the
  // others wait. If the joining throws, the flag stays unset and the next reader tries again.
  // `joined` is not written after that, so the reference returned lasts as long as a copy holds
  // the Pieces.
  std::call_once(pieces_->joined_once, [&] {
    std::string whole;
    whole.reserve(pieces_->size);
    for (const Piece& piece : pieces_->pieces) whole.append(piece.view());
    pieces_->joined = std::make_shared<const std::string>(std::move(whole));
  });
  return *pieces_->joined;
}

std::shared_ptr<const std::string> SharedText::buffer() const {
  // A null text gives a null buffer here, where operator* gives an empty string. The dereference
  // below is made for its effect alone: it fills `joined`.
  if (buffer_ || !pieces_) return buffer_;
  (void)**this;
  return pieces_->joined;
}

std::size_t SharedText::size() const {
  if (buffer_) return buffer_->size();
  return pieces_ ? pieces_->size : 0;
}

std::size_t SharedText::piece_count() const {
  if (pieces_) return pieces_->pieces.size();
  // An empty buffer counts as no piece, which keeps the rule that no piece is empty.
  return buffer_ && !buffer_->empty() ? 1 : 0;
}

std::string_view SharedText::piece(std::size_t i) const {
  if (pieces_) return pieces_->pieces[i].view();
  return *buffer_;
}

std::size_t SharedText::piece_start(std::size_t i) const { return pieces_ ? pieces_->starts[i] : 0; }

std::size_t SharedText::piece_at(std::size_t at) const {
  if (!pieces_) return 0;
  const auto& starts = pieces_->starts;
  // With starts {0, 10, 25}, byte 10 gives upper_bound index 2, so piece 1. The first start is 0,
  // so the subtraction cannot wrap.
  return std::size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
}

std::string_view SharedText::view(std::size_t from, std::size_t to, std::string& scratch) const {
  if (from >= to) return {};
  std::size_t i = piece_at(from);
  const std::size_t start = piece_start(i);
  std::string_view first = piece(i);
  // A view returned here points into the piece and leaves `scratch` alone; one returned below
  // lasts only until `scratch` changes. The caller keeps `to` within size().
  if (to - start <= first.size()) return first.substr(from - start, to - from);
  scratch.clear();
  // Only the first piece is entered midway. With pieces of 10 and 15 bytes, [8, 12) takes 2 bytes
  // after skipping 8, then 2 bytes from the start of the next.
  for (std::size_t at = from; at < to; ++i) {
    const std::size_t begins = piece_start(i);
    const std::string_view bytes = piece(i);
    const std::size_t skip = at - begins;
    const std::size_t take = std::min(bytes.size() - skip, to - at);
    scratch.append(bytes.substr(skip, take));
    at += take;
  }
  return scratch;
}

std::size_t SharedText::next_line_feed(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  if (from >= to) return to;
  for (std::size_t i = piece_at(from); i < piece_count(); ++i) {
    const std::size_t begins = piece_start(i);
    if (begins >= to) break;
    const std::string_view bytes = piece(i);
    const std::size_t lo = std::max(from, begins) - begins;
    const std::size_t hi = std::min(to - begins, bytes.size());
    if (lo < hi) {
      const void* hit = std::memchr(bytes.data() + lo, '\n', hi - lo);
      if (hit != nullptr) return begins + std::size_t(static_cast<const char*>(hit) - bytes.data());
    }
  }
  return to;
}

std::size_t SharedText::last_line_feed(std::size_t from, std::size_t to) const {
  // Saved before `to` is clamped, so a miss returns the very value the caller passed.
  const std::size_t none = to;
  to = std::min(to, size());
  if (from >= to) return none;
  // Starts one past the piece wanted because the test lowers `i` before the body runs; this also
  // lets the unsigned index stop after piece 0 without wrapping.
  for (std::size_t i = piece_at(to - 1) + 1; i-- > 0;) {
    const std::size_t begins = piece_start(i);
    const std::string_view bytes = piece(i);
    if (begins + bytes.size() <= from) break;
    const std::size_t lo = std::max(from, begins) - begins;
    const std::size_t hi = std::min(to - begins, bytes.size());
    if (lo < hi) {
      const void* hit = memrchr(bytes.data() + lo, '\n', hi - lo);
      if (hit != nullptr) return begins + std::size_t(static_cast<const char*>(hit) - bytes.data());
    }
    if (begins <= from) break;
  }
  return none;
}

std::optional<std::size_t> SharedText::line_feed(std::size_t k) const {
  // A single buffer has no stored counts, so its feeds are walked from the front. A null text has
  // size 0 and returns nothing on the first turn.
  if (!pieces_) {
    std::size_t at = 0;
    for (std::size_t seen = 0;; ++seen) {
      const std::size_t found = next_line_feed(at, size());
      if (found == size()) return std::nullopt;
      if (seen == k) return found;
      at = found + 1;
    }
  }
  // The totals never fall, and a piece without feeds repeats the one before. With totals {3, 3, 7}
  // and k = 3, upper_bound passes over both 3s to piece 2, where the rank is 3 - (7 - 4) = 0.
  const auto& through = pieces_->feeds_through;
  if (through.empty() || k >= through.back()) return std::nullopt;
  // The first piece whose end comes after feed k holds it.
  const std::size_t i = std::size_t(std::upper_bound(through.begin(), through.end(), k) - through.begin());
  const Piece& piece = pieces_->pieces[i];
  const std::string_view bytes = piece.view();
  std::size_t rank = k - (through[i] - piece.feeds);  // among the piece's feeds
  const char* data = bytes.data();
  // Scans from the nearer end: of 10 feeds, rank 8 is found as the second from the back. Neither
  // loop tests for a null hit, so `feeds` must be the exact count for the piece.
  if (rank < piece.feeds - rank) {
    const char* at = data;
    for (;; ++at) {
      at = static_cast<const char*>(std::memchr(at, '\n', bytes.size() - std::size_t(at - data)));
      if (rank-- == 0) return pieces_->starts[i] + std::size_t(at - data);
    }
  }
  std::size_t end = bytes.size();
  for (std::size_t from_back = piece.feeds - 1 - rank;; --from_back) {
    end = std::size_t(static_cast<const char*>(memrchr(data, '\n', end)) - data);
    if (from_back == 0) return pieces_->starts[i] + end;
  }
}

SharedText SharedText::of_pieces(std::vector<Piece> pieces) {
  auto made = std::make_shared<Pieces>();
  made->starts.reserve(pieces.size());
  made->feeds_through.reserve(pieces.size());
  std::size_t feeds = 0;
  for (const Piece& piece : pieces) {
    made->starts.push_back(made->size);
    made->size += piece.size;
    feeds += piece.feeds;
    made->feeds_through.push_back(feeds);
  }
  made->pieces = std::move(pieces);
  SharedText text;
  // A lone piece spanning its whole buffer becomes a plain buffer, so reading the whole needs no
  // copy, though its feed count is dropped. A lone piece covering part of a buffer stays in
  // pieces. With no pieces at all the text gets an empty buffer, so it still tests true.
  if (made->pieces.size() == 1 && made->pieces[0].offset == 0 && made->pieces[0].size == made->pieces[0].buffer->size()) {
    text.buffer_ = made->pieces[0].buffer;
  } else if (!made->pieces.empty()) {
    text.pieces_ = std::move(made);
  } else {
    text.buffer_ = std::make_shared<const std::string>();
  }
  return text;
}

SharedText SharedText::spliced(std::span<const Cut> cuts) const {
  // Each piece, and whether it is bytes kept from this text.
  struct Part {
    Piece piece;
    bool kept = true;
  };
  std::vector<Part> parts;
  // A cut can split one piece in two and add its own text, hence two more parts for each.
  parts.reserve(piece_count() + 2 * cuts.size() + 1);
  auto keep = [&](std::size_t from, std::size_t to) {
    // Touching cuts, or a cut at either end, leave an empty range here; returning early also keeps
    // a null text away from piece_at.
    if (from >= to) return;
    for (std::size_t i = piece_at(from); i < piece_count(); ++i) {
      const std::size_t begins = piece_start(i);
      if (begins >= to) break;
      // A plain buffer brings no feed count: `feeds` is left at 0 here, which is why the cases
      // below test `pieces_` before using it.
      const Piece whole = pieces_ ? pieces_->pieces[i] : Piece{buffer_, 0, buffer_->size()};
      const std::size_t lo = std::max(from, begins) - begins;
      const std::size_t hi = std::min(to - begins, whole.size);
      if (lo >= hi) continue;
      Piece kept{whole.buffer, whole.offset + lo, hi - lo};
      if (lo == 0 && hi == whole.size && pieces_) {
        kept.feeds = whole.feeds;
      } else if (pieces_ && 2 * (hi - lo) > whole.size) {
        // Counted over the shorter side: what the piece loses.
        const std::string_view all = whole.view();
        // When a piece of 1000 bytes keeps its first 900, only the 100 lost are scanned.
        kept.feeds = whole.feeds - count_line_feeds(all.substr(0, lo)) - count_line_feeds(all.substr(hi));
      } else {
        kept.feeds = count_line_feeds(kept.view());
      }
      parts.push_back(Part{std::move(kept), true});
    }
  };
  // `at` is where the last cut ended. For 20 bytes and one cut [5, 8) with text "ab", this keeps
  // [0, 5), adds "ab" and keeps [8, 20), 19 bytes in all.
  std::size_t at = 0;
  for (const Cut& cut : cuts) {
    keep(at, cut.from);
    // The text is copied, so the views in `cuts` need last only for this call. A cut that just
    // removes bytes adds no part.
    if (!cut.text.empty()) {
      parts.push_back(Part{
          Piece{std::make_shared<const std::string>(cut.text), 0, cut.text.size(), count_line_feeds(cut.text)}, false});
    }
    at = cut.to;
  }
  keep(at, size());

  // The result is marked as not kept, so kept bytes are counted the first time they are copied and
  // not again if a later pass joins them once more. Feed counts are summed without reading the
  // bytes.
  auto join = [](std::span<const Part> run) {
    std::string bytes;
    std::size_t total = 0;
    std::size_t feeds = 0;
    for (const Part& part : run) {
      total += part.piece.size;
      feeds += part.piece.feeds;
    }
    bytes.reserve(total);
    for (const Part& part : run) {
      bytes.append(part.piece.view());
      if (part.kept) {
        text_kept_bytes_copied.fetch_add(part.piece.size, std::memory_order_relaxed);
        text_kept_pieces_copied.fetch_add(1, std::memory_order_relaxed);
      }
    }
    const std::size_t size = bytes.size();
    return Part{Piece{std::make_shared<const std::string>(std::move(bytes)), 0, size, feeds}, false};
  };
  // Short neighbours joined.
  std::vector<Part> joined;
  joined.reserve(parts.size());
  // Sizes 300, 200, 600, 100 become 500, 600, 100: a joined run can itself still be short, and the
  // next pass takes it up.
  for (std::size_t i = 0; i < parts.size();) {
    std::size_t j = i + 1;
    if (parts[i].piece.size < kShortPiece) {
      while (j < parts.size() && parts[j].piece.size < kShortPiece) ++j;
    }
    if (j - i >= 2) {
      joined.push_back(join(std::span<const Part>(parts).subspan(i, j - i)));
    } else {
      joined.push_back(std::move(parts[i]));
    }
    i = j;
  }
  // A short piece left alone joins its shorter neighbour, when that is short
  // enough.
  for (std::size_t i = 0; i < joined.size() && joined.size() > 1;) {
    if (joined[i].piece.size >= kShortPiece) {
      ++i;
      continue;
    }
    const bool has_left = i > 0;
    const bool has_right = i + 1 < joined.size();
    // On equal sizes the left neighbour wins. The loop runs only with two or more parts, so one
    // neighbour exists.
    const bool left = has_left && (!has_right || joined[i - 1].piece.size <= joined[i + 1].piece.size);
    const std::size_t first = left ? i - 1 : i;
    if (joined[left ? i - 1 : i + 1].piece.size >= kJoinedPiece) {
      ++i;
      continue;
    }
    Part both = join(std::span<const Part>(joined).subspan(first, 2));
    joined[first] = std::move(both);
    joined.erase(joined.begin() + std::ptrdiff_t(first) + 1);
    // The first pass left no two short parts side by side, so the part just made has at least
    // kShortPiece bytes and needs no second look.
    i = first + 1;
  }
  // Then the shortest neighbours, while there are too many pieces.
  while (joined.size() > kMostPieces) {
    // There are more than kMostPieces parts here, so `best + 1` exists. Each turn removes one
    // part, and equal sums go to the earliest pair.
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < joined.size(); ++i) {
      if (joined[i].piece.size + joined[i + 1].piece.size < joined[best].piece.size + joined[best + 1].piece.size) {
        best = i;
      }
    }
    Part both = join(std::span<const Part>(joined).subspan(best, 2));
    joined[best] = std::move(both);
    joined.erase(joined.begin() + std::ptrdiff_t(best) + 1);
  }
  std::vector<Piece> pieces;
  pieces.reserve(joined.size());
  for (Part& part : joined) pieces.push_back(std::move(part.piece));
  return of_pieces(std::move(pieces));
}

}  // namespace quarn::opc
