#include "pml/slide_part_text_styles.hh"

#include "dml/text_error.hh"
#include "dml/text_inherit.hh"

namespace quarn::pml {

Result<void> merge_master_text_styles(MasterPart& master, const dml::TextListStyle& inherited) {
  MasterTextStyleSet merged = master.text_styles ? *master.text_styles : MasterTextStyleSet{};
  for (dml::TextListStyle* style : {&merged.title_style, &merged.body_style, &merged.other_style}) {
    auto result = dml::merge_inherited_list_style(*style, inherited);
    if (!result) return std::unexpected(dml::text_error_into_parse_error(result.error()));
    *style = std::move(*result);
  }
  master.text_styles = std::make_shared<const MasterTextStyleSet>(std::move(merged));
  return {};
}

}  // namespace quarn::pml
