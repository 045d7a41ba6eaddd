// Bounds on what a package read may hold. Archives come from users and from
// the network, so every size the file declares is checked against one of
// these before it is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quarn::opc {

// A limit that holds this value is not checked.
inline constexpr std::uint64_t kUnchecked = std::numeric_limits<std::uint64_t>::max();

struct PackageLimits {
  std::uint64_t entry_count = kUnchecked;  // entries, directory entries included
  std::uint64_t part_size = kUnchecked;    // uncompressed bytes of one entry
  std::uint64_t total_uncompressed_size = kUnchecked;  // sum over file entries

  friend bool operator==(const PackageLimits&, const PackageLimits&) = default;
};

// Our own bytes read straight back after a write: they were produced by the
// writer a moment ago, so there is nothing to bound.
inline constexpr PackageLimits kUncheckedLimits{};

// Decks and theme sources opened from a path or from bytes. A part larger
// than 4 GiB - 1 cannot be held in a classic ZIP entry by the writer either,
// and 8 GiB of parts is far beyond any real deck while still refusing a zip
// bomb long before it exhausts memory. The entry count stays unchecked: the
// count pre-scan refuses archives with trailing bytes, which real tools make.
inline constexpr PackageLimits kUntrustedLimits{
    kUnchecked, 4'294'967'295ull, 8ull * 1024 * 1024 * 1024};

// The workbook embedded behind a chart: a spreadsheet of a chart's data is
// small, so tight bounds cost nothing and keep a hostile deck cheap to open.
inline constexpr PackageLimits kWorkbookLimits{4096, 67'108'864ull, 268'435'456ull};

// Under a finite total limit, a package may not inflate to more than this
// many times the archive's size, nor past the floor, whichever is larger.
// Real decks are mostly pictures (about 1:1) and XML (5-20:1); a deflate
// bomb reaches 1000:1. Without this a 10 MB archive could make us hold the
// whole 8 GiB budget before any limit fired.
inline constexpr std::uint64_t kMaxInflateRatio = 200;
inline constexpr std::uint64_t kInflateFloor = 512ull * 1024 * 1024;

// Limit kinds as printed in "OPC package exceeds {} limit of {}".
inline constexpr const char* kLimitEntryCount = "entry count";
inline constexpr const char* kLimitPartSize = "part size";
inline constexpr const char* kLimitTotalSize = "total uncompressed size";

// Largest stored entry-name length the writer accepts (a local header, the
// name and extra fields must fit in 64 KiB).
inline constexpr std::size_t kMaxEntryNameBytes = 65'504;

// Classic ZIP fields are 16 and 32 bits wide; past these the writer switches
// to ZIP64 records.
inline constexpr std::uint64_t kZip16Max = 0xFFFF;
inline constexpr std::uint64_t kZip32Max = 0xFFFF'FFFF;

// Symbolic links a save follows before it gives up.
inline constexpr int kMaxSymlinkHops = 40;

// Staging names a save tries (counter 0 to 127) before it gives up.
inline constexpr int kStagingAttempts = 128;

}  // namespace quarn::opc

// Open elements a signature part may nest. Signature documents nest about
// ten levels; the tree reader, the canonical writer and the lookups walk the
// tree by recursion, so a hostile part must not reach the stack's end (it is
// also verified while a deck opens, with the interpreter lock held).
inline constexpr std::size_t kMaxSignatureDepth = 256;

// Largest key or certificate the caller may hand to a signing call; real
// ones are a few KiB, and the bound keeps decoding them cheap.
inline constexpr std::size_t kMaxSigningMaterialBytes = 1024 * 1024;
