#pragma once
// Masters as an import keeping the source formatting reads them: each with
// its presentation's default text style carried into it. Kept by the
// caller across the imports into one presentation (its masters, as the
// comparisons read them) or out of one (its masters, as they are copied),
// so that a script importing slide after slide carries each master once,
// not once per call and master. An entry serves again only for the same
// master bytes and the same style; a style that names relationships is not
// kept, since carrying it also reads and changes relationship parts.
// The memo of a source also keeps the list styles its slides' text boxes
// took from its default style.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/text_list_style.hh"
#include "opc/package.hh"

namespace quarn::core {

struct BakedMaster {
  opc::SharedBytes master;  // as the carry read it
  std::string style;        // the default text style as written
  // Null for a master that could not take the style.
  opc::SharedBytes baked;
};

// A text box's own list style (if any) merged over the style carried
// under it.
struct CarriedListStyle {
  std::optional<dml::TextListStyle> own;
  dml::TextListStyle under;
  dml::TextListStyle merged;
};
// The source's slides mostly hold one or two such pairs: the last few are
// kept for the next imports.
inline constexpr std::size_t kCarriedListStyles = 8;

struct BakedMasterMemo {
  std::mutex lock;
  std::map<std::string, BakedMaster, std::less<>> masters;  // by part name
  std::vector<CarriedListStyle> list_styles;                 // oldest first
};

// `style` as the memo keys it, or nothing when it cannot be kept.
[[nodiscard]] std::optional<std::string> memo_style_key(const dml::TextListStyle& style);

// The entry of `memo` for `master` stored as `stored` under the style
// keyed `style`, or null.
[[nodiscard]] BakedMaster* kept_bake(BakedMasterMemo& memo, std::string_view master, const opc::SharedBytes& stored,
                                     std::string_view style);

}  // namespace quarn::core
