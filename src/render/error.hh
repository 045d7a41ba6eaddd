// The error of the renderer. Message-style failures (text layout, group
// nesting, slide number overflow) are TextLayout and get position prefixes
// as they travel up; the others pass through unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quarn::render {

enum class RenderErrorCode : uint8_t {
  MissingRelationship,
  MissingMediaTarget,
  SlideIndexOutOfBounds,
  MissingPictureMedia,
  InvalidPictureMedia,
  TextLayout,
};

enum class OwnerKind : uint8_t { Slide, Layout, Master };
[[nodiscard]] std::string_view owner_kind_word(OwnerKind kind);

struct RenderError {
  RenderErrorCode code = RenderErrorCode::TextLayout;
  std::string id;       // relationship id
  std::string target;   // media target
  std::string message;  // TextLayout message or InvalidPictureMedia reason
  OwnerKind owner = OwnerKind::Slide;
  uint64_t key = 0;    // media key
  uint64_t first = 0;   // index
  uint64_t second = 0;  // count

  static RenderError missing_relationship(std::string id, OwnerKind owner);
  static RenderError missing_media_target(std::string id, std::string target, OwnerKind owner);
  static RenderError slide_index_out_of_bounds(uint64_t index, uint64_t count);
  static RenderError missing_picture_media(uint64_t key);
  static RenderError invalid_picture_media(uint64_t key, std::string reason);
  static RenderError text_layout(std::string message);

  // Puts `prefix` before a TextLayout message; other codes stay as they are.
  [[nodiscard]] RenderError prefixed(std::string_view prefix) &&;
  [[nodiscard]] std::string display() const;
  bool operator==(const RenderError&) const = default;
};

template <typename T>
using RenderResult = std::expected<T, RenderError>;

}  // namespace quarn::render
