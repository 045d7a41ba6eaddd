#pragma once
// Before an import that keeps the source formatting writes anything: the
// source layout of each slide, its master and everything they reach must be
// parts the import knows how to carry, and each master receives the source
// presentation's default text style once, since in the destination it will
// sit under another presentation's default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/baked_master_memo.hh"
#include "core/error.hh"
#include "core/import_closure.hh"
#include "core/presentation.hh"
#include "dml/theme.hh"
#include "opc/package.hh"

namespace quarn::core {

// The source layout part name of slide `slide`. Masters met for the first
// time (recorded in `seen_masters`) get the default text style carried in
// `package`; every owner walked and every part reached from one is added to
// `owners`.
// `carried`, when given, keeps the source masters with the style carried
// in for later imports out of the same source.
[[nodiscard]] Result<std::string> source_formatting_preflight(const Presentation& source,
                                                              opc::OpcPackage& package, uint64_t slide,
                                                              PartNameSet& seen_masters, PartNameSet& owners,
                                                              BakedMasterMemo* carried = nullptr);

// Gives each of the master's three text styles `style` as inherited
// properties, in `package`; relationships the style references are carried
// from `owner_part` (the presentation part the style belongs to). Nothing is
// done without a style.
[[nodiscard]] Result<void> carry_text_style_into_master(opc::OpcPackage& package, std::string_view owner_part,
                                                        const std::optional<dml::TextListStyle>& style,
                                                        std::string_view master);

// The same with the source presentation's default text style.
[[nodiscard]] Result<void> carry_default_text_style_into_master(const Presentation& source,
                                                                opc::OpcPackage& package,
                                                                std::string_view master,
                                                                BakedMasterMemo* carried = nullptr);

// A slide's own text boxes and shapes (not its placeholders) are drawn in
// the presentation's default text style alone, which the master cannot
// carry. The source's default style as written, when it differs from
// `destination_style` and so must be carried into the imported slides.
[[nodiscard]] Result<std::optional<std::string>> default_text_style_to_carry(
    const Presentation& source, const std::optional<dml::TextListStyle>& destination_style);
// The themes of source masters as one import read them, by master part
// name; nothing for a master whose theme is missing or does not read. The
// import never changes a theme part, so each is read once.
using SourceThemeMemo = std::map<std::string, std::optional<dml::ThemeData>, std::less<>>;

// Writes the source's default style (`fragment`, from
// default_text_style_to_carry) under each such shape's own list style in
// `package` (a shape style's font reference between the two, as the source
// drew it), with the relationships its bullets use. Whether the slide part
// changed; `layout` is the slide's source layout, `themes` the import's,
// `memo` the source's, if any.
[[nodiscard]] Result<bool> carry_default_text_style_into_slide(const Presentation& source,
                                                               opc::OpcPackage& package, std::string_view slide,
                                                               std::string_view layout, const std::string& fragment,
                                                               SourceThemeMemo& themes, BakedMasterMemo* memo);

}  // namespace quarn::core
