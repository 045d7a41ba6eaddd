// Bounds of the text engine, each with its reason. Caches and the trace
// overflow or stop growing at these sizes instead of failing; installing a
// package's embedded fonts is refused past the source limits, checked
// before anything is parsed for use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::text {

// Shaping cache: enough for every distinct word of a large deck, bounded in
// memory. An entry is charged its text, its arrays and a fixed overhead.
inline constexpr size_t kShapingCacheEntries = 2048;
inline constexpr uint64_t kShapingCacheBytes = 16u << 20;
inline constexpr uint64_t kShapingEntryOverhead = 112;
// Segments remembered per database for multilingual shaping (words, as line
// breaking cuts them): at most this many, each of at most this many bytes;
// a full memo starts again empty.
inline constexpr size_t kShapedSegmentEntries = 4096;
inline constexpr size_t kShapedSegmentBytes = 64;

// Resolve cache: past this many requests faces are reused by face and
// style, so the loaded-face list stops growing with new family names.
inline constexpr size_t kResolveCacheEntries = 256;

// Script fallback: faces remembered per style. Characters it found no
// face for, and those a bound below stopped it before, are kept one bit
// per code point, so they need no bound.
inline constexpr size_t kFallbackFacesPerStyle = 256;
// Answers of the script fallback remembered per database, and the
// characters their requests hold in all: a request asked again is answered
// without searching.
inline constexpr size_t kFallbackAnswers = 4096;
inline constexpr size_t kFallbackAnswerCharacters = 65536;

// System fonts, the script fallback's last candidates. Per database: the
// bytes of the files it reads (all of a system's fonts together come to
// less on most systems; a file is read only for a face that is drawn
// with); one file is refused past the size of an embedded source. Per
// process: the answers remembered, one per set of fonts that map a
// character and style (a system has a few hundred such sets; past the
// bound an answer is worked out again), and the bytes of the files kept
// for every render to share.
inline constexpr uint64_t kSystemFontFileBytes = 64u << 20;
inline constexpr uint64_t kSystemFontBytes = 128u << 20;
inline constexpr size_t kSystemFontSignatures = 4096;
inline constexpr uint64_t kSystemFontsKeptBytes = 64u << 20;

// Embedded font sources of one package.
inline constexpr size_t kMaxSources = 4096;
inline constexpr uint64_t kMaxSourceBytes = 64u << 20;
inline constexpr uint64_t kMaxAllSourceBytes = 256u << 20;
inline constexpr size_t kMaxSourceNames = 16384;
inline constexpr size_t kMaxNameBytes = 4096;
// Name bytes are charged four times: the name, its lower-cased key and
// the copies kept for the unchanged-request check.
inline constexpr uint64_t kMaxChargedNameBytes = 4u << 20;
inline constexpr uint32_t kMaxFacesPerCollection = 256;
inline constexpr size_t kMaxSourceFaces = 4096;
inline constexpr uint64_t kMaxAliases = 262144;
inline constexpr size_t kMaxNameRecordsPerFace = 1024;
inline constexpr uint64_t kMaxNameStringBytes = 4u << 20;

// Font contribution trace.
inline constexpr size_t kTraceEntries = 4096;
inline constexpr uint64_t kTraceBytes = 16u << 20;
inline constexpr uint64_t kTraceSlotBytes = 32;

// A word of cursive script split between runs joins across the split when
// the letters nearest it on both sides join, each past at most this many
// marks. The shaper is handed the neighbour's letter with its marks as
// context, and HarfBuzz keeps five characters of context, so a letter
// further off could not join what is drawn; spacing reads the same letters.
inline constexpr int kJoiningEdgeMarks = 4;

// Bidirectional levels: explicit embeddings reach 125, implicit ones 126.
inline constexpr uint8_t kMaxBidiLevel = 126;

}  // namespace quarn::text
