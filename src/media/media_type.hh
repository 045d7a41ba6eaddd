// Media formats by their bytes and by their names: image format sniffing,
// extensions, header-only pixel sizes, explicit MIME values and audio/video
// signature checks. Stateless; never reads past the given bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn::media {

enum class ImageFormat : uint8_t { kPng, kJpeg, kGif, kBmp, kTiff, kWebp, kSvg, kEmf, kWmf };

[[nodiscard]] std::string_view image_content_type(ImageFormat format);
// The extension a new media part of this format gets.
[[nodiscard]] std::string_view image_canonical_extension(ImageFormat format);

struct ImageInfo {
  std::optional<double> dpi_x;
  std::optional<double> dpi_y;
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_alpha = false;
  ImageFormat format = ImageFormat::kPng;
  uint8_t bits_per_component = 0;
  uint8_t components = 0;  // colour components including alpha
};

enum class MediaSignatureCheck : uint8_t { kMismatch = 0, kMatch = 1, kUnknownType = 2 };

[[nodiscard]] std::optional<ImageFormat> sniff_image_type(std::string_view data);
// Without the dot; ASCII case ignored.
[[nodiscard]] std::optional<ImageFormat> image_format_from_extension(std::string_view extension);
// PNG, JPEG, GIF, BMP, TIFF (its first image) and WebP headers only.
[[nodiscard]] std::optional<ImageInfo> image_pixel_size(std::string_view data);
// type "/" subtype of token characters, nothing else (no parameters).
[[nodiscard]] bool is_explicit_mime_value(std::string_view content_type);
[[nodiscard]] MediaSignatureCheck check_media_signature(std::string_view data,
                                                        std::string_view content_type);

// Whether a content type (ASCII case ignored) names an audio or video
// format this system knows, and whether the bytes carry its signature.
enum class MediaMimeVerdict : uint8_t { kSupportedMatch, kSignatureMismatch, kUnsupportedType };
[[nodiscard]] MediaMimeVerdict classify_media_mime_type(std::string_view data,
                                                        std::string_view content_type);

}  // namespace quarn::media
