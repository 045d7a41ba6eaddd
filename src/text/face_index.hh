// The ordered face index of a font database: one record per face of every
// font data added, with its family names, style, weight and stretch, and a
// match query that follows the CSS Fonts Level 3 matching steps (stretch,
// then style, then weight), the earliest face winning among equals.
// Records are immutable and shared, so cloning an index copies pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_bytes.hh"

namespace quarn::text {

struct SfntFace;

enum class FontStyle : uint8_t { Normal, Italic, Oblique };

// Slot and generation within one index; valid in its clones too.
struct FaceId {
  uint32_t slot = 0;
  uint32_t generation = 0;
  bool operator==(const FaceId&) const = default;
};

struct FaceIdHash {
  size_t operator()(FaceId id) const noexcept {
    return std::hash<uint64_t>()(uint64_t(id.slot) << 32 | id.generation);
  }
};

struct FamilyName {
  std::string name;
  uint16_t language = 0;
};

// Stretch runs 1 (ultra-condensed) to 9 (ultra-expanded); 5 is normal.
inline constexpr uint16_t kNormalStretch = 5;

struct FaceRecord {
  FaceId id;
  // Typographic family names when the font has any, else family names;
  // the English (United States) one first.
  std::vector<FamilyName> families;
  std::string post_script_name;
  FontStyle style = FontStyle::Normal;
  uint16_t weight = 400;
  uint16_t stretch = kNormalStretch;
  bool monospaced = false;
  uint32_t index = 0;
  FontBytes data;

  [[nodiscard]] bool has_family(std::string_view name) const;
};

// The record of one parsed face, id unset.
FaceRecord describe_face(const SfntFace& face, FontBytes data);

class FaceIndex {
 public:
  // One record per face the data holds, in face order; faces that do not
  // parse are skipped. Answers the ids added (none for data that is not a
  // font).
  std::vector<FaceId> add_font_data(const FontBytes& data);
  // Appends a record as given (its id replaced by the new slot's).
  FaceId add_record(FaceRecord record);

  [[nodiscard]] const FaceRecord* face(FaceId id) const;
  [[nodiscard]] std::span<const std::shared_ptr<const FaceRecord>> faces() const {
    return faces_;
  }
  [[nodiscard]] size_t size() const { return faces_.size(); }

  // The best face carrying the first of the names that any face carries.
  [[nodiscard]] std::optional<FaceId> query(std::span<const std::string_view> families,
                                            uint16_t weight, uint16_t stretch,
                                            FontStyle style) const;

 private:
  std::vector<std::shared_ptr<const FaceRecord>> faces_;
};

// The CSS matching steps over a candidate list, in index order; answers the
// position of the chosen candidate.
std::optional<size_t> match_font_style(std::span<const FaceRecord* const> candidates,
                                       uint16_t weight, uint16_t stretch, FontStyle style);

}  // namespace quarn::text
