#pragma once
// Giving a master's title, body and other text styles the properties of one
// inherited list style (slide import that keeps the source formatting).

#include "pml/slide_part.hh"

namespace quarn::pml {

// Merges `inherited` into each of the three styles (a master without
// p:txStyles gains one); on failure the master keeps its old styles.
[[nodiscard]] Result<void> merge_master_text_styles(MasterPart& master,
                                                    const dml::TextListStyle& inherited);

}  // namespace quarn::pml
