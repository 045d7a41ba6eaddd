// Bounds the media layer sets on picture bytes it decodes, each with its
// reason. A decode compares them with an image's header before it
// allocates the image's pixels.
#pragma once

#include <cstdint>

namespace quarn::media {

// Largest picture input probed: far above real slide pictures, and a bound
// on what one part can make a probe read.
inline constexpr uint64_t kMaxProbedPictureBytes = 134217728;  // 128 MiB
// Width and height of one image or frame, each from 1 up to this.
inline constexpr uint32_t kMaxRasterSide = 16384;
// Pixels of one image or frame: 4 bytes each, at most 64 MiB of RGBA.
inline constexpr uint64_t kMaxRasterPixels = 16777216;
// GIF frames and TIFF images of one input.
inline constexpr uint32_t kMaxRasterFrames = 1024;
// RGBA bytes of all GIF frames together.
inline constexpr uint64_t kMaxRasterTotalBytes = 67108864;
// One allocation inside a decoder (JPEG working memory, TIFF buffers).
inline constexpr uint64_t kMaxDecoderAllocation = 67108864;

}  // namespace quarn::media
