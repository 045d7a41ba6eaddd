#include "pml/slide_part_text_styles.hh"

#include <vector>

#include "dml/text_error.hh"
#include "dml/text_inherit.hh"

namespace quarn::pml {

Result<void> merge_master_text_styles(MasterPart& master, const dml::TextListStyle& inherited) {
  // The styles take what lies under them where they are read
  // (text_style_origin): under a master's other style lies the default
  // text style; under its title and body styles nothing does, so giving
  // them the default style would change how the master's titles and bodies
  // look (an italic default would set every body italic). A master without
  // styles lays all its text out in the default style alone, so each of
  // its new styles takes the whole of it.
  const bool had_styles = master.text_styles != nullptr;
  MasterTextStyleSet merged = had_styles ? *master.text_styles : MasterTextStyleSet{};
  std::vector<dml::TextListStyle*> takers{&merged.other_style};
  if (!had_styles) takers = {&merged.title_style, &merged.body_style, &merged.other_style};
  for (dml::TextListStyle* style : takers) {
    auto result = dml::merge_inherited_list_style(*style, inherited);
    if (!result) return std::unexpected(dml::text_error_into_parse_error(result.error()));
    *style = std::move(*result);
  }
  master.text_styles = std::make_shared<const MasterTextStyleSet>(std::move(merged));
  return {};
}

}  // namespace quarn::pml
