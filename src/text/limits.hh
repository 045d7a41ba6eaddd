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

// Script fallback: faces remembered per style, characters remembered as
// hopeless (no face covers them), and characters the search stopped
// before (a bound below was reached first).
inline constexpr size_t kFallbackFacesPerStyle = 256;
inline constexpr size_t kUncoveredCharacters = 4096;
inline constexpr size_t kUnsearchedCharacters = 4096;
// Answers of the script fallback remembered per database, and the
// characters their requests hold in all: a request asked again is answered
// without searching.
inline constexpr size_t kFallbackAnswers = 4096;
inline constexpr size_t kFallbackAnswerCharacters = 65536;

// System fonts, the script fallback's last candidates. Per database: the
// characters it asks the system about, each once (text of many characters
// no face has stops asking; one lookup takes a fraction of a millisecond),
// the files it reads and their bytes; one file is refused past the size of
// an embedded source. Per process: the answers remembered, and the bytes
// of the files kept for every render to share.
inline constexpr size_t kSystemFontCharacters = 4096;
inline constexpr size_t kSystemFontFiles = 16;
inline constexpr uint64_t kSystemFontFileBytes = 64u << 20;
inline constexpr uint64_t kSystemFontBytes = 128u << 20;
inline constexpr size_t kSystemFontAnswers = 4096;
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

// Bidirectional levels: explicit embeddings reach 125, implicit ones 126.
inline constexpr uint8_t kMaxBidiLevel = 126;

}  // namespace quarn::text
