// Which entries the package treats as XML, and the scan for characters that
// XML 1.0 cannot carry (C0 controls other than TAB, LF and CR, U+FFFE and
// U+FFFF, and in UTF-16 text unpaired surrogates). Nothing else is judged:
// DEL, C1 controls and malformed UTF-8 pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "opc/content_types.hh"

namespace quarn::opc {

struct IllegalXmlChar {
  std::uint64_t line;
  std::uint32_t code_point;
  std::uint64_t column;

  bool operator==(const IllegalXmlChar&) const = default;
};

// .rels and [Content_Types].xml entries always; otherwise entries whose
// content type ends in "xml" ignoring ASCII case. `name` may carry a
// leading "/" or not.
[[nodiscard]] bool is_xml_entry(const ContentTypeLookup& types, std::string_view name);

// The first refused character with its 1-based line and column. The
// encoding (UTF-16 either order, else bytes) is guessed from the first bytes.
[[nodiscard]] std::optional<IllegalXmlChar> find_illegal_xml_char(std::string_view bytes);

}  // namespace quarn::opc
