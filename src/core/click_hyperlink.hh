// Click actions of shapes and runs: where a shape's a:hlinkClick sits in its
// part's XML, which slide a click jumps to, the check every new address
// passes, and the relationship a new click target uses.
//
//   auto at = read_click_hyperlink(p, "shape hyperlink", {kSlide, 0}, 4);
//   if (!at) return std::unexpected(at.error());
//   auto slide = read_click_target_slide(p, 0, at->action, at->relationship_id);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hh"
#include "core/presentation.hh"
#include "opc/relationships.hh"

namespace quarn::core {

inline constexpr std::string_view kSlideJumpAction = "ppaction://hlinksldjump";
inline constexpr std::string_view kShowJumpAction = "ppaction://hlinkshowjump";
inline constexpr std::string_view kHyperlinkAddressRefusal =
    "a hyperlink address must be non-empty text without control characters";

// What a setter asks for: no click action, an address, or a jump to the
// slide at an index of the slide list.
struct ClickTarget {
  enum class Kind : uint8_t { kClear, kAddress, kSlide };
  Kind kind = Kind::kClear;
  std::string address;
  uint64_t slide = 0;

  [[nodiscard]] static ClickTarget clear() { return {}; }
  [[nodiscard]] static ClickTarget to_address(std::string text) {
    return {Kind::kAddress, std::move(text), 0};
  }
  [[nodiscard]] static ClickTarget to_slide(uint64_t index) { return {Kind::kSlide, {}, index}; }
};

enum class ClickState : uint8_t { kNone, kStartTag, kEmpty };

// A shape's p:cNvPr and its a:hlinkClick child, located in the owner part's
// XML as its model writes it now; every offset is into `part_xml`.
struct ClickHyperlinkLocation {
  std::string part_xml;
  std::string properties_name;      // the p:cNvPr qualified name as written
  uint64_t properties_begin = 0;    // its start tag
  uint64_t properties_end = 0;
  bool properties_empty = false;    // written <p:cNvPr .../>
  ClickState click_state = ClickState::kNone;
  uint64_t click_begin = 0;         // where a:hlinkClick begins
  uint64_t click_start_tag_end = 0;
  uint64_t click_end = 0;           // after its end tag (the start tag's end when empty)
  std::optional<std::string> relationship_attribute_name;  // e.g. "r:id"
  std::optional<std::string> relationship_id;              // unescaped
  std::optional<std::string> action;                       // unescaped
};

// Non-empty, and free of U+0000 to U+001F, U+007F to U+009F, U+FFFE and
// U+FFFF. Nothing else about the text is judged.
[[nodiscard]] bool is_acceptable_hyperlink_address(std::string_view address);
// The same as a refusal under the caller's operation phrase.
[[nodiscard]] Result<void> check_hyperlink_address(std::string_view operation,
                                                   std::string_view address);

// The click action of the shape with `shape_id` on the owner. The id must
// name exactly one element of the owner's tree (groups searched).
[[nodiscard]] Result<ClickHyperlinkLocation> read_click_hyperlink(const Presentation& p,
                                                                  std::string_view operation,
                                                                  PartOwnerKind owner,
                                                                  uint32_t shape_id);

// The slide a click on slide `slide` jumps to: a slide jump through its
// relationship, or a show jump to the first, last, next or previous slide.
// Nothing for any other action or a jump that lands nowhere.
[[nodiscard]] std::optional<uint64_t> read_click_target_slide(
    const Presentation& p, uint64_t slide, std::optional<std::string_view> action,
    std::optional<std::string_view> relationship_id);

// The slide jump of one run of a slide's p:sp (runs counted among a:r only).
[[nodiscard]] Result<std::optional<uint64_t>> read_run_target_slide(const Presentation& p,
                                                                   uint64_t slide,
                                                                   uint32_t shape_id,
                                                                   uint64_t paragraph,
                                                                   uint64_t run);

// Whether the click, with `action` and its relationship `current` (null when
// none), already asks for `target`; `target_part` is the target slide's part
// name for a slide target.
[[nodiscard]] bool click_already_targets(const opc::Relationship* current,
                                         std::optional<std::string_view> action,
                                         std::string_view source_part, const ClickTarget& target,
                                         std::string_view target_part);

// The relationship Id a click on `source_part` uses for an address or a
// slide target: the first matching relationship of the set, else a new one
// appended to it.
[[nodiscard]] std::string choose_click_relationship(opc::RelationshipSet& set,
                                                    std::string_view source_part,
                                                    const ClickTarget& target,
                                                    std::string_view target_part);

}  // namespace quarn::core
