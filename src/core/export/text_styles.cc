/*
 * Works out the text style of each of the nine list levels, and from those the style of a single
 * paragraph. resolve_export_level_styles starts from cleared defaults and lays each source over
 * the last, from the general to the specific, so the order of its steps decides which value wins.
 * The apply functions write only the properties that are present, which lets an absent one inherit
 * and an explicit false switch an inherited one off. paragraph_style then picks a level and adds
 * the paragraph's own properties.
 */
#include "core/export/text_styles.hh"

#include <charconv>
#include <string>

#include "core/export/export_state.hh"
#include "core/part_owners.hh"
#include "core/shape_path.hh"
#include "pml/text_style_origin.hh"

namespace quarn::core {
namespace {

// Null means there is nothing to inherit: no element, one that is not an sp, no text body or no
// list style. The pointer leads into the element, so the element's tree must outlive it.
const dml::TextListStyle* placeholder_list_style(const pml::ShapeElement* element) {
  if (!element) return nullptr;
  const pml::SpShape* sp = element->sp();
  if (!sp || !sp->text_body) return nullptr;
  const auto& list = (*sp->text_body)->list_style;
  return list ? &*list : nullptr;
}

}  // namespace

void apply_run_style_flags(ExportRunStyle& style, const dml::TextCharacterProperties& properties) {
  if (properties.b) style.bold = *properties.b;
  if (properties.i) style.italic = *properties.i;
  if (properties.u) style.underline = *properties.u != dml::TextUnderline::kNone;
  if (properties.strike) style.strike = *properties.strike != dml::TextStrike::kNoStrike;
  if (properties.baseline) {
    std::string_view text = *properties.baseline;
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    // A decimal number may carry its sign, "+" included.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    double value = 0;
    // from_chars takes no leading plus, hence the trim above. The whole text must be a number: 30x
    // changes nothing and the inherited baseline stays.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size()) {
      // Only the sign counts: 30% gives 1, -25000 gives -1, and 0 clears an inherited shift.
      style.baseline = value > 0 ? 1 : (value < 0 ? -1 : 0);
    }
  }
}

void apply_paragraph_style(ExportRunStyle& style, const dml::TextParagraphProperties& properties) {
  // A bullets record without a bullet leaves the inherited one in place.
  if (properties.bullets && properties.bullets->bullet) style.bullet = properties.bullets->bullet;
  if (properties.rtl) style.rtl = *properties.rtl;
  if (properties.defRPr) apply_run_style_flags(style, *properties.defRPr);
}

ExportRunStyle paragraph_style(const dml::TextParagraph& paragraph, const ExportLevelStyles& styles) {
  const uint8_t level = paragraph.properties && paragraph.properties->lvl ? *paragraph.properties->lvl : uint8_t{0};
  // The index is clamped to the array, so a level of 12 reads entry 8.
  ExportRunStyle style = styles[level > 8 ? 8 : level];
  if (paragraph.properties) apply_paragraph_style(style, *paragraph.properties);
  return style;
}

// The list's defaults go on a level before that level's own entry. If the defaults set bold and
// levels[2] unsets it, styles[2] ends up not bold while levels without an entry are bold.
void resolve_export_run_style(ExportLevelStyles& styles, const dml::TextListStyle& list_style) {
  for (size_t i = 0; i < styles.size(); ++i) {
    if (list_style.default_properties) apply_paragraph_style(styles[i], *list_style.default_properties);
    if (list_style.levels[i]) apply_paragraph_style(styles[i], *list_style.levels[i]);
  }
}

Result<ExportLevelStyles> resolve_export_level_styles(const Presentation& p, uint64_t slide,
                                                      std::optional<ExportShapeStyleSource> shape) {
  ExportLevelStyles styles{};
  const std::optional<uint64_t> layout = slide_layout_index(p, slide);
  // The slide is named: in a long deck the reason alone does not lead to it.
  const std::string where = "slide " + std::to_string(slide + 1) + "/inheritance";
  if (!layout) return std::unexpected(html_error(where, "slide layout is missing"));
  auto master = layout_and_master(p, *layout);
  if (!master) return std::unexpected(std::move(master.error()));
  const MasterEntry& entry = p.masters[*master];
  if (const auto* failed = std::get_if<std::string>(&entry.master)) {
    return std::unexpected(html_error(where, *failed));
  }
  // The text alternative was returned as an error above, so the master part is present here.
  const pml::MasterPart& master_part = std::get<0>(entry.master).get();
  const pml::PlaceholderRef* placeholder = shape ? shape->placeholder : nullptr;
  // Where the styles begin is decided as the drawn slide decides it; a
  // table (no shape) keeps the master's other style.
  const pml::TextStyleOrigin origin = pml::text_style_origin(
      placeholder ? std::optional<pml::PlaceholderKind>(pml::placeholder_type_of(*placeholder).kind) : std::nullopt,
      shape && !placeholder, master_part.text_styles != nullptr);
  if (const auto& defaults = p.presentation_part.get().default_text_style; defaults && origin.default_style) {
    resolve_export_run_style(styles, *defaults);
  }
  if (master_part.text_styles) {
    if (const dml::TextListStyle* master_style = pml::master_text_style(*master_part.text_styles, origin.master)) {
      resolve_export_run_style(styles, *master_style);
    }
  }
  if (placeholder) {
    auto layout_tree = read_owner_shape_tree(p, {PartOwnerType::kLayout, *layout});
    if (!layout_tree) return std::unexpected(std::move(layout_tree.error()));
    const pml::ShapeElement* layout_match =
        find_matching_placeholder((*layout_tree)->children, pml::placeholder_key_of(*placeholder));
    if (layout_match) {
      const pml::SpShape* layout_sp = layout_match->sp();
      if (layout_sp && layout_sp->non_visual.placeholder) {
        auto master_tree = read_owner_shape_tree(p, {PartOwnerType::kMaster, *master});
        if (!master_tree) return std::unexpected(std::move(master_tree.error()));
        // The master is searched with the key of the layout's placeholder, not the shape's, so the
        // chain runs from shape to layout to master. Without a layout match, neither placeholder
        // list is applied.
        const pml::ShapeElement* master_match = pml::find_master_placeholder(
            (*master_tree)->children, pml::placeholder_key_of(*layout_sp->non_visual.placeholder));
        // The master's list goes on before the layout's, which is the closer source and must win.
        if (const dml::TextListStyle* list = placeholder_list_style(master_match)) {
          resolve_export_run_style(styles, *list);
        }
      }
      if (const dml::TextListStyle* list = placeholder_list_style(layout_match)) {
        resolve_export_run_style(styles, *list);
      }
    }
  }
  // Applied last so that the shape's own list overrides what was inherited; this also covers
  // shapes without a placeholder.
  if (shape && shape->text_body && shape->text_body->list_style) {
    resolve_export_run_style(styles, *shape->text_body->list_style);
  }
  return styles;
}

}  // namespace quarn::core
