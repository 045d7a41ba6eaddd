#pragma once
// Imported notes end up under another notes master and presentation, whose
// text styles differ from the ones their text inherited. Baking writes the
// inherited style into the text itself: each paragraph and run takes, under
// its own properties, what its level inherited. A body's own a:lstStyle is
// left as it was.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "dml/text_body_model.hh"
#include "dml/text_list_style.hh"
#include "pml/shape_element.hh"
#include "pml/slide_part.hh"

namespace quarn::core {

// The merged styles of bodies without list levels of their own. Those
// depend only on what the body's list style writes, its scope and the
// inherited style, and most bodies of a tree are such, so each is merged
// once. Keyed by the inherited style's address: a memo lives no longer than
// the styles it was given.
class EmptyListStyleMerges {
 public:
  // `body`'s list style over `inherited`, as `list_style_over_inherited`
  // makes it; valid until the next call.
  [[nodiscard]] Result<const dml::TextListStyle*> over(const dml::TextBody& body, const dml::TextListStyle& inherited,
                                                       std::string_view part);

 private:
  struct Entry {
    const dml::TextListStyle* inherited;
    dml::BindingList scope;
    std::string own;
    dml::TextListStyle merged;
  };
  std::vector<Entry> entries_;
  // A body with levels of its own is merged each time, into this.
  dml::TextListStyle own_levels_;
};

// Through groups at any depth; pictures, connectors, graphic frames
// (tables too) and alternate content are left alone. Errors name `part`.
// Title and body placeholders take `titles_and_bodies` instead when given:
// the master's style without the default text style, which never lies under
// them.
[[nodiscard]] Result<void> bake_inherited_text_styles(std::vector<pml::ShapeElement>& shapes,
                                                      const dml::TextListStyle& inherited, std::string_view part,
                                                      const dml::TextListStyle* titles_and_bodies = nullptr,
                                                      EmptyListStyleMerges* merges = nullptr);

// `body`'s own list style (none: empty) with what it lacks taken from
// `inherited`; a merge failure names `part`.
[[nodiscard]] Result<dml::TextListStyle> list_style_over_inherited(const dml::TextBody& body,
                                                                   const dml::TextListStyle& inherited,
                                                                   std::string_view part);

// A header and footer flag counts as on when absent; so does every flag of
// a missing record.
// A run's own properties (none: empty, in the inherited scope) merged over
// `inherited`, in place; a merge failure names `part`.
[[nodiscard]] Result<void> bake_run_properties(dml::OptionalBox<dml::TextCharacterProperties>& own,
                                               const dml::TextCharacterProperties& inherited,
                                               std::string_view part);

[[nodiscard]] bool effective_header_flag(const std::optional<pml::HeaderFooterFlags>& flags);
[[nodiscard]] bool effective_footer_flag(const std::optional<pml::HeaderFooterFlags>& flags);
[[nodiscard]] bool effective_date_flag(const std::optional<pml::HeaderFooterFlags>& flags);
[[nodiscard]] bool effective_slide_number_flag(const std::optional<pml::HeaderFooterFlags>& flags);

}  // namespace quarn::core
