// Whether a picture's bytes are a sound raster image that decodes within
// fixed limits, before they leave the system or a replacement keeps them.
// The container structure is walked here (PNG chunks, JPEG markers, the
// whole BMP layout); every image or frame is then decoded in full by the
// bounded decoders, whose limits are compared with the headers before any
// pixel buffer exists. The pixels are never kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "media/media_type.hh"

namespace quarn::media {

inline constexpr uint64_t kMaxProbedPictureBytes = 134217728;  // 128 MiB

inline constexpr std::string_view kPictureTooLarge = "picture exceeds the compressed byte limit";
inline constexpr std::string_view kPictureDimensions =
    "picture dimensions exceed the bounded decode limit";
inline constexpr std::string_view kAnimatedPng = "animated PNG body is unsupported";
inline constexpr std::string_view kCompressedBmp = "compressed BMP body is unsupported";
inline constexpr std::string_view kBadBmp = "invalid or unsupported BMP pixel body";
inline constexpr std::string_view kBadPicture = "invalid or unsupported picture body";

// Nothing when the bytes are accepted as `format`, else one of the fixed
// messages above. WebP, SVG, EMF and WMF are never accepted.
[[nodiscard]] std::optional<std::string_view> probe_picture(std::string_view data, ImageFormat format);

}  // namespace quarn::media
