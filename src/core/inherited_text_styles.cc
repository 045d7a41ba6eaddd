/*
 * Writes inherited text formatting into the text of shapes. The walk over the shape tree picks an
 * inherited list style for a shape with text, the body's own list style is laid over it, and
 * paragraphs then take the properties of their level. The run defaults that come out of this go
 * under the runs, line breaks, fields and paragraph ends. A failure stops the walk, and text baked
 * before it stays baked. Merged styles are shared through a memo that the walk passes down into
 * groups.
 */
#include "core/inherited_text_styles.hh"

#include <algorithm>

#include "dml/text_body_model.hh"
#include "dml/text_error.hh"
#include "dml/text_inherit.hh"
#include "pml/text_style_origin.hh"

namespace quarn::core {
namespace {

PresentationError text_error(std::string_view part, const dml::DrawingTextError& error) {
  return PresentationError::malformed_part(std::string(part), dml::to_string(error));
}

// Paragraph properties are settled first, because the runs take the defRPr of the merged result,
// not that of the level alone. In the other order, run defaults carried by the paragraph itself
// would be lost.
Result<void> bake_body(dml::TextBody& body, const dml::TextListStyle& inherited, std::string_view part,
                       EmptyListStyleMerges& merges) {
  auto over = merges.over(body, inherited, part);
  if (!over) return std::unexpected(std::move(over.error()));
  const dml::TextListStyle* merged = *over;
  for (dml::TextParagraph& paragraph : body.paragraphs) {
    // A missing lvl counts as 0. With lvl 2, levels[2] is used if it lies inside the array and
    // holds a value; otherwise the default properties stand in. With neither, the paragraph and
    // its runs stay as they are.
    const std::uint8_t level =
        paragraph.properties.has_value() && paragraph.properties->lvl ? *paragraph.properties->lvl : 0;
    const dml::OptionalBox<dml::TextParagraphProperties>* entry =
        level < merged->levels.size() && merged->levels[level] ? &merged->levels[level] : nullptr;
    if (entry == nullptr && merged->default_properties) entry = &merged->default_properties;
    if (entry == nullptr) continue;
    const dml::TextParagraphProperties& chosen = **entry;
    dml::TextParagraphProperties base;
    if (paragraph.properties.has_value()) {
      base = *paragraph.properties;
    } else {
      // A paragraph without properties starts empty but takes the bindings of the entry it
      // inherits from.
      base.bindings = chosen.bindings;
    }
    auto properties = dml::inherit_paragraph_properties(base, chosen);
    if (!properties) return std::unexpected(text_error(part, properties.error()));
    paragraph.properties.emplace(std::move(*properties));
    if (!paragraph.properties->defRPr.has_value()) continue;
    const dml::TextCharacterProperties runs = *paragraph.properties->defRPr;
    for (dml::TextRunElement& element : paragraph.run_elements) {
      // Stays a success for an element that is none of the three kinds below, so such an element
      // is passed over.
      Result<void> baked;
      if (auto* run = std::get_if<dml::TextRun>(&element)) {
        baked = bake_run_properties(run->properties, runs, part);
      } else if (auto* line_break = std::get_if<dml::TextLineBreak>(&element)) {
        baked = bake_run_properties(line_break->properties, runs, part);
      } else if (auto* field = std::get_if<dml::BoxedField>(&element)) {
        baked = bake_run_properties((*field)->properties, runs, part);
      }
      if (!baked) return baked;
    }
    if (auto baked = bake_run_properties(paragraph.end_paragraph_properties, runs, part); !baked) return baked;
  }
  return {};
}

// What the merge reads of a body's own style when it has no levels.
bool without_levels(const dml::TextListStyle& style) {
  return !style.default_properties &&
         std::none_of(style.levels.begin(), style.levels.end(), [](const auto& level) { return level.has_value(); });
}

}  // namespace

// A body with levels is merged anew into own_levels_; one without goes through the memo. Both
// kinds of result point into this object, and a later call may overwrite own_levels_ or move
// entries_, so use the pointer before calling again.
Result<const dml::TextListStyle*> EmptyListStyleMerges::over(const dml::TextBody& body,
                                                             const dml::TextListStyle& inherited,
                                                             std::string_view part) {
  const dml::TextListStyle* own = body.list_style.has_value() ? &*body.list_style : nullptr;
  if (own != nullptr && !without_levels(*own)) {
    auto merged = list_style_over_inherited(body, inherited, part);
    if (!merged) return std::unexpected(std::move(merged.error()));
    own_levels_ = std::move(*merged);
    return &own_levels_;
  }
  // Must match the scope list_style_over_inherited merges in, or the key would not describe the
  // merged style.
  const dml::BindingList& scope = own != nullptr ? own->root_bindings : inherited.root_bindings;
  // Stays empty when the body has no list style at all.
  std::string text;
  if (own != nullptr) {
    if (auto written = dml::write_list_style(*own, text, "a:lstStyle", scope); !written) {
      return std::unexpected(text_error(part, written.error()));
    }
  }
  // The inherited style is compared by address, not content: two equal styles at different
  // addresses get separate entries.
  for (const Entry& entry : entries_) {
    if (entry.inherited == &inherited && entry.own == text && entry.scope == scope) return &entry.merged;
  }
  auto merged = list_style_over_inherited(body, inherited, part);
  if (!merged) return std::unexpected(std::move(merged.error()));
  entries_.push_back(Entry{&inherited, scope, std::move(text), std::move(*merged)});
  return &entries_.back().merged;
}

Result<dml::TextListStyle> list_style_over_inherited(const dml::TextBody& body, const dml::TextListStyle& inherited,
                                                     std::string_view part) {
  dml::TextListStyle own;
  if (body.list_style.has_value()) {
    own = *body.list_style;
  } else {
    // Gives an absent list style the scope of the inherited one.
    own.root_bindings = inherited.root_bindings;
  }
  auto merged = dml::merge_inherited_list_style(own, inherited);
  if (!merged) return std::unexpected(text_error(part, merged.error()));
  return std::move(*merged);
}

Result<void> bake_run_properties(dml::OptionalBox<dml::TextCharacterProperties>& own,
                                 const dml::TextCharacterProperties& inherited, std::string_view part) {
  dml::TextCharacterProperties base;
  if (own.has_value()) {
    base = *own;
  } else {
    base.scope_bindings = inherited.scope_bindings;
  }
  auto merged = dml::inherit_character_properties(base, inherited);
  if (!merged) return std::unexpected(text_error(part, merged.error()));
  // Reached after a successful merge, so on failure the run keeps its own properties.
  own.emplace(std::move(*merged));
  return {};
}

Result<void> bake_inherited_text_styles(std::vector<pml::ShapeElement>& shapes, const dml::TextListStyle& inherited,
                                        std::string_view part, const dml::TextListStyle* titles_and_bodies,
                                        EmptyListStyleMerges* merges) {
  EmptyListStyleMerges own_memo;
  // A caller that passes no memo still gets one for the whole tree, since the recursion into
  // groups hands on this pointer.
  if (merges == nullptr) merges = &own_memo;
  for (pml::ShapeElement& shape : shapes) {
    if (pml::GroupShape* group = shape.group()) {
      if (auto baked = bake_inherited_text_styles(group->children, inherited, part, titles_and_bodies, merges);
          !baked) {
        return baked;
      }
    } else if (pml::SpShape* sp = shape.sp(); sp != nullptr && sp->text_body) {
      const dml::TextListStyle* style = &inherited;
      if (titles_and_bodies != nullptr && sp->non_visual.placeholder) {
        const pml::TextStyleOrigin origin = pml::text_style_origin(
            pml::placeholder_type_of(*sp->non_visual.placeholder).kind, false, true);
        // Placeholders whose text does not rest on the default style switch to the narrower style;
        // shapes that are no placeholder keep `inherited`.
        if (!origin.default_style) style = titles_and_bodies;
      }
      if (auto baked = bake_body(**sp->text_body, *style, part, *merges); !baked) return baked;
    }
  }
  return {};
}

// For example, a record with footer false and no header value gives true here and false from
// effective_footer_flag.
bool effective_header_flag(const std::optional<pml::HeaderFooterFlags>& flags) {
  return !flags || flags->header.value_or(true);
}
bool effective_footer_flag(const std::optional<pml::HeaderFooterFlags>& flags) {
  return !flags || flags->footer.value_or(true);
}
bool effective_date_flag(const std::optional<pml::HeaderFooterFlags>& flags) {
  return !flags || flags->date_time.value_or(true);
}
bool effective_slide_number_flag(const std::optional<pml::HeaderFooterFlags>& flags) {
  return !flags || flags->slide_number.value_or(true);
}

}  // namespace quarn::core
