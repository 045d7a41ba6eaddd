// Applying header and footer settings: to one slide's shape tree, to the
// footer and date placeholders of a layout or master, to one slide of a
// record (the HeaderFooter setters) and to the whole deck.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hh"
#include "core/field_ids.hh"
#include "core/header_footer_settings.hh"
#include "core/owned_references.hh"
#include "core/presentation.hh"
#include "pml/shape_element.hh"

namespace quarn::core {

// The package's field ids, collected from `source` the first time a field
// is minted: most header and footer edits only set plain text, and a deck
// scan is the dearest step of such an edit. `source` must not change while
// this lives; ids handed out are recorded, so they stay unique.
class LazyFieldIds {
 public:
  explicit LazyFieldIds(const Presentation& source) : source_(&source) {}
  explicit LazyFieldIds(FieldIds ids) : ids_(std::move(ids)) {}
  [[nodiscard]] Result<FieldIds*> get();
  [[nodiscard]] bool collected() const { return ids_.has_value(); }

 private:
  const Presentation* source_ = nullptr;
  std::optional<FieldIds> ids_;
};

// Which of the three footer kinds an edit handles; a HeaderFooter setter
// names only its own, so the other two stay as they are.
enum FooterKindMask : uint8_t {
  kFooterDate = 1,
  kFooterText = 2,
  kFooterSlideNumber = 4,
  kAllFooterKinds = 7,
};

// What the footer edits of one call read once: the part a slide tree was
// read from, whose held bytes the tree's shape ids are read from, and the
// template placeholders already found to name no relationship.
struct FooterEditContext {
  const pml::CommonSlideData* slide_source = nullptr;
  std::vector<const pml::SpShape*> clean_templates;
  // The relationship ids the placeholders removed or refilled named: once
  // the tree is stored, those the part names no more are to go.
  RelationshipIdSet released;
};

// Makes the slide's own date, footer and slide-number placeholders show
// the settings (for the kinds in `kinds`): an unwanted kind is removed, a
// missing wanted one is copied from the layout (else the master) and
// appended, and every wanted one is filled. `layout_name` only serves the
// message about a missing template. Refusals are InvalidSlideMutation "set
// the header and footer"; on failure the tree may be half edited. A
// `context` with the slide's part must have read `slide_tree` from it,
// unchanged.
[[nodiscard]] Result<void> apply_header_footer(pml::GroupShape& slide_tree,
                                               const std::vector<pml::ShapeElement>& layout,
                                               const std::vector<pml::ShapeElement>* master,
                                               std::string_view layout_name,
                                               const HeaderFooterSettings& settings,
                                               LazyFieldIds& fields,
                                               uint8_t kinds = kAllFooterKinds,
                                               FooterEditContext* context = nullptr);

// Fills the tree's own footer and date placeholders with a given footer
// text and date; a kind not given, a missing placeholder and the slide
// number are left alone.
[[nodiscard]] Result<void> apply_footer_to_tree(pml::GroupShape& tree,
                                                const HeaderFooterSettings& settings,
                                                LazyFieldIds& fields, RelationshipIdSet& released);

// Removes every p:sp placeholder of the type, inside groups too (groups
// stay, even emptied). Returns how many went.
uint64_t remove_placeholders_of_type(std::vector<pml::ShapeElement>& shapes,
                                     const pml::PlaceholderType& type);

// MalformedPart: "slide layout is not reached from a slide master".
[[nodiscard]] PresentationError layout_not_reached_error(std::string slide_part_name);

// Applies the settings (the kinds in `kinds`) to one slide and commits
// when the slide changed; answers whether it did. Layouts and masters are
// not touched. UnknownSlideIndex for a slide no layout reaches.
[[nodiscard]] Result<bool> edit_header_footer_setting(Presentation& p, uint64_t slide,
                                                      const HeaderFooterSettings& settings,
                                                      uint8_t kinds = kAllFooterKinds);

// The deck-wide edit: every slide (the empty setting on title layouts when
// `hide_on_title`), the p:hf flags and footer texts of every layout and
// master, and the presentation's title-slide flag. Commits once, and only
// when something changed; answers whether it did.
[[nodiscard]] Result<bool> set_header_footer_core(Presentation& p,
                                                  const HeaderFooterSettings& settings,
                                                  bool hide_on_title);

}  // namespace quarn::core
