// Line spacing and the space before and after a paragraph: a:lnSpc,
// a:spcBef, a:spcAft holding one a:spcPct or a:spcPts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "dml/text_error.hh"
#include "xml/writer.hh"

namespace quarn::dml {

// The val of a:spcPct as read: an integer 0..13200000 (thousandths of a
// percent) or a percentage text such as "150%".
struct TextSpacingPercent {
  std::string text;
  bool operator==(const TextSpacingPercent&) const = default;
};
// The val of a:spcPts: hundredths of a point, 0..158400.
struct TextSpacingPoints {
  std::int32_t value = 0;
  bool operator==(const TextSpacingPoints&) const = default;
};
using TextSpacing = std::variant<TextSpacingPercent, TextSpacingPoints>;

inline constexpr std::int32_t kMaxSpacingPercent = 13200000;
inline constexpr std::int32_t kMaxSpacingPoints = 158400;

// `local` is "lnSpc", "spcBef" or "spcAft".
[[nodiscard]] TextResult<TextSpacing> read_text_spacing(std::string_view xml,
                                                        std::string_view local);
// `qname` is "a:lnSpc", "a:spcBef" or "a:spcAft".
[[nodiscard]] TextResult<void> write_text_spacing(const TextSpacing& spacing, xml::Writer& w,
                                                  std::string_view qname);

}  // namespace quarn::dml
