/*
 * Checks that a slide's layout and master can be brought along with it, and writes the source's
 * default text style into the copied parts so that text keeps its look.
 * source_formatting_preflight finds layout and master, merges the style into a master when it is
 * first seen, then walks both and refuses relationships it cannot carry. The slide itself is
 * handled separately: default_text_style_to_carry yields the style as XML, and
 * carry_default_text_style_into_slide merges it under the list styles of text boxes. Memos passed
 * in by the caller spare repeated parsing and merging.
 */
#include "core/source_formatting_preflight.hh"

#include <mutex>
#include <utility>
#include <vector>

#include "core/content_types.hh"
#include "core/inherited_text_styles.hh"
#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/part_copy_relationships.hh"
#include "core/part_owners.hh"
#include "core/related_part_copy.hh"
#include "core/source_style_references.hh"
#include "dml/text_body_model.hh"
#include "dml/text_inherit.hh"
#include "dml/theme.hh"
#include "dml/text_error.hh"
#include "dml/text_list_style.hh"
#include "dml/text_writer.hh"
#include "opc/part_name.hh"
#include "pml/shape_search.hh"
#include "pml/slide_part_shape_tree.hh"
#include "pml/slide_part_text_styles.hh"
#include "pml/slide_reader.hh"
#include "pml/slide_writer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kSourceFormattingPreflightOperation = "import slide";

PresentationError source_formatting_preflight_refused(std::string reason) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kSourceFormattingPreflightOperation),
                                     std::move(reason));
}

PresentationError source_formatting_preflight_not_carried(std::string_view part, std::string_view type) {
  return source_formatting_preflight_refused(std::string(part) + " has an internal relationship of type " + std::string(type) +
                 ", which is not carried");
}

// One part waiting on the stack of walk_owners. The flag decides which content type the part must
// have and which relationships it may hold: a theme is accepted only under a master, and only a
// layout leads on to a master.
struct Owner {
  std::string part;
  bool master = false;
};

// Walks from the layout to its master. The set owners is both the result and the record of what
// was visited; it belongs to the caller, so a master already in it is not walked again. Content
// type and bytes are checked before the insert, so a part that fails either is not added here.
// After a failure owners keeps what was added so far.
Result<void> walk_owners(const opc::OpcPackage& package, const std::string& layout, PartNameSet& owners) {
  std::vector<Owner> stack = {{layout, false}};
  while (!stack.empty()) {
    const Owner owner = std::move(stack.back());
    stack.pop_back();
    const std::string_view expected = owner.master ? kSlideMasterContentType : kSlideLayoutContentType;
    if (opc::content_type_of(package.content_types, owner.part) != expected) {
      return std::unexpected(PresentationError::malformed_part(
          owner.part, "formatting owner must have content type " + std::string(expected)));
    }
    if (!opc::part_bytes(package, owner.part)) return std::unexpected(PresentationError::missing_part(owner.part));
    if (!owners.insert(owner.part).second) continue;
    const opc::RelationshipSet* set = opc::part_relationships(package, owner.part);
    if (set == nullptr) continue;
    for (const opc::Relationship& r : set->relationships) {
      // An external target names no part of the package, so there is nothing to check.
      if (opc::relationship_is_external(r)) continue;
      const std::string target = opc::resolve_relationship_target(owner.part, r.target);
      Result<void> checked;
      if (r.rel_type == rel_type::kTags || r.rel_type == rel_type::kVmlDrawing ||
          is_embedded_object_relationship(r.rel_type)) {
        checked = check_linked_part_closure(package, target, r.rel_type, owners);
      } else if (is_picture_relationship(r.rel_type)) {
        checked = leaf_part_for_copy(package, target, std::string(kSourceFormattingPreflightOperation));
      } else if (owner.master && r.rel_type == rel_type::kTheme) {
        if (opc::content_type_of(package.content_types, target) != kThemeContentType) {
          return std::unexpected(
              PresentationError::malformed_part(target, "master theme has an incompatible content type"));
        }
        checked = check_linked_part_closure(package, target, r.rel_type, owners);
      } else if (!owner.master && r.rel_type == rel_type::kSlideMaster) {
        // The master is queued, not checked on the spot, because it has relationships of its own
        // to go through.
        stack.push_back({target, true});
      } else if (owner.master && r.rel_type == rel_type::kSlideLayout) {
        // A master lists its layouts, so following them would pull in the siblings of the slide's
        // layout. They only have to be present in the package.
        if (!opc::part_bytes(package, target)) return std::unexpected(PresentationError::missing_part(target));
      } else {
        // A relationship that no branch accepts is refused, not skipped; a theme directly under a
        // layout ends here too.
        return std::unexpected(source_formatting_preflight_not_carried(owner.part, r.rel_type));
      }
      if (!checked) return checked;
    }
  }
  return {};
}


// The master `layout` relates to inside the package, when it does.
std::optional<std::string> layout_master_for_slide_style(const opc::OpcPackage& package, std::string_view layout) {
  const opc::RelationshipSet* set = opc::part_relationships(package, std::string(layout));
  const opc::Relationship* to_master =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (to_master == nullptr || opc::relationship_is_external(*to_master)) return std::nullopt;
  return opc::resolve_relationship_target(std::string(layout), to_master->target);
}

// The theme of `master`, when it reads.
std::optional<dml::ThemeData> master_theme_for_slide_style(const opc::OpcPackage& package, const std::string& master) {
  const opc::RelationshipSet* master_set = opc::part_relationships(package, master);
  const opc::Relationship* to_theme =
      master_set ? opc::find_relationship_by_type(master_set->relationships, rel_type::kTheme) : nullptr;
  if (to_theme == nullptr || opc::relationship_is_external(*to_theme)) return std::nullopt;
  const auto bytes = opc::part_bytes(package, opc::resolve_relationship_target(master, to_theme->target));
  if (!bytes) return std::nullopt;
  // A theme that is missing or does not read gives nothing instead of an error, because
  // carry_style_into_text_box can then leave the shape as it is.
  auto theme = dml::parse_theme(*bytes);
  if (!theme) return std::nullopt;
  return std::move(*theme);
}

// Placeholders take their text defaults from layout and master, so the presentation's default
// style is carried only into other shapes with text. carry_style_into_text_box relies on this test
// when it dereferences the text body.
bool slide_style_takes_default(const pml::SpShape& sp) { return !sp.non_visual.placeholder && sp.text_body; }

bool takes_slide_style(const pml::ShapeElement& shape) {
  const pml::SpShape* sp = shape.sp();
  return sp != nullptr && slide_style_takes_default(*sp);
}

// What a font reference gives goes over every level the style sets, since
// the reference sat above the default style and below the shape's own.
Result<void> overlay_font_reference_on_slide_style(dml::TextListStyle& style, const dml::TextCharacterProperties& font,
                                                   std::string_view part) {
  // A level the style does not set stays unset, and one without run defaults takes the font as it
  // is. Otherwise the merge starts from the font and the level's own properties are baked in
  // second, so the font's values go over them. The merge is built aside because the level is still
  // being read, and a failure leaves the level as it was.
  auto over = [&](dml::OptionalBox<dml::TextParagraphProperties>& level) -> Result<void> {
    if (!level.has_value()) return {};
    if (!level->defRPr.has_value()) {
      level->defRPr.emplace(font);
      return {};
    }
    dml::OptionalBox<dml::TextCharacterProperties> merged;
    merged.emplace(font);
    if (auto baked = bake_run_properties(merged, *level->defRPr, part); !baked) return baked;
    level->defRPr = std::move(merged);
    return {};
  };
  if (auto ok = over(style.default_properties); !ok) return ok;
  for (auto& level : style.levels) {
    if (auto ok = over(level); !ok) return ok;
  }
  return {};
}

// What is needed to carry the style into one slide. The references are borrowed, so the objects
// behind them must outlive this one. The inherited style is the same for the whole slide, which is
// why Merged does not hold it as part of its key.
struct SlideStyleCarry {
  const dml::TextListStyle& inherited;
  const opc::OpcPackage& package;
  std::string_view layout;
  std::string_view part;
  SourceThemeMemo& themes;
  BakedMasterMemo* kept;                       // the source's, if any
  std::optional<const dml::ThemeData*> theme;  // looked up on first need

  // Read once per master for the whole import.
  const dml::ThemeData* source_theme() {
    // There are three states: unset before the first call, null once a search has found nothing,
    // and otherwise a pointer into the themes memo, whose entry must stay in place while this
    // object is used. Null is set up front so that the return without a master is remembered as
    // well.
    if (theme) return *theme;
    theme = nullptr;
    const std::optional<std::string> master = layout_master_for_slide_style(package, layout);
    if (!master) return nullptr;
    auto found = themes.find(*master);
    if (found == themes.end()) {
      // A theme that does not read is stored as an empty entry, so the next slide under the same
      // master does not try to parse it again.
      found = themes.emplace(*master, master_theme_for_slide_style(package, *master)).first;
    }
    if (found->second) theme = &*found->second;
    return *theme;
  }

  // The text boxes of a slide mostly hold one list style (often none) and
  // one font reference: each such pair is merged once.
  struct Merged {
    dml::SharedBox<dml::TextListStyle> own;
    std::optional<dml::StyleMatrixReference> font;
    dml::TextListStyle style;
  };
  std::vector<Merged> merged;
};

// The text box's list style over `under`, from the source's memo when an
// earlier import merged the same two.
Result<dml::TextListStyle> kept_list_style_over(const dml::TextBody& body, const dml::TextListStyle& under,
                                                SlideStyleCarry& carry) {
  if (carry.kept == nullptr) return list_style_over_inherited(body, under, carry.part);
  // A text box without a list style matches only entries merged without one; an absent style and
  // an empty one are kept apart.
  const auto same_own = [&](const std::optional<dml::TextListStyle>& own) {
    return body.list_style.has_value() ? own && *own == *body.list_style : !own;
  };
  {
    // The lock covers both the search and the copying of the result, since another thread may
    // erase entries from the same vector.
    std::lock_guard held(carry.kept->lock);
    for (const CarriedListStyle& known : carry.kept->list_styles) {
      if (same_own(known.own) && known.under == under) return known.merged;
    }
  }
  // The merge runs without the lock, so threads sharing the memo do not wait for each other's
  // merges. Two of them may merge the same pair and both store it, at the cost of a duplicate
  // entry.
  auto merged = list_style_over_inherited(body, under, carry.part);
  if (!merged) return merged;
  std::optional<dml::TextListStyle> own;
  if (body.list_style.has_value()) own = *body.list_style;
  std::lock_guard held(carry.kept->lock);
  std::vector<CarriedListStyle>& kept = carry.kept->list_styles;
  // The memo works as a queue: once it holds kCarriedListStyles entries, the oldest goes before
  // the new one is added.
  if (kept.size() == kCarriedListStyles) kept.erase(kept.begin());
  kept.push_back({std::move(own), under, *merged});
  return merged;
}

// The default style carried under one text box's own list style.
// `shape` is opened for writing only once it is sure to take the style.
Result<void> carry_style_into_text_box(pml::ShapeElement& shape, SlideStyleCarry& carry) {
  // Read through const, because the non-const accessor opens the shape for writing. The shape must
  // have passed takes_slide_style, which is what ensures that this pointer and the text body are
  // there.
  const pml::SpShape* seen = std::as_const(shape).sp();
  std::optional<dml::StyleMatrixReference> font_reference;
  if (seen->style) {
    const dml::StyleMatrixReference& reference = (*seen->style)->font_ref;
    // A reference with neither a font index nor a colour adds nothing, so it is treated like a
    // missing one and can share that merged style.
    if (reference.font_idx != dml::FontReferenceIndex::kNone || reference.color) font_reference = reference;
  }
  const dml::SharedBox<dml::TextListStyle>& own = (**seen->text_body).list_style;
  auto same = [&](const SlideStyleCarry::Merged& m) { return m.own == own && m.font == font_reference; };
  // Three boxes without a list style and with the same font reference cost one merge: the first
  // adds it to carry.merged and the other two find it there.
  auto done = std::ranges::find_if(carry.merged, same);
  if (done == carry.merged.end()) {
    dml::TextListStyle under = carry.inherited;
    if (font_reference) {
      // Without the theme the reference cannot be placed between the
      // two, and the style over it would hide it: the shape stays.
      const dml::ThemeData* theme = carry.source_theme();
      if (theme == nullptr) return {};
      auto font = theme_font_properties(*font_reference, *theme, carry.part);
      // A font that cannot be worked out is handled like a missing theme: the call succeeds and
      // the shape is untouched. A failing overlay or merge, by contrast, is reported.
      if (!font) return {};
      if (auto ok = overlay_font_reference_on_slide_style(under, *font, carry.part); !ok) return ok;
    }
    auto merged = kept_list_style_over(**seen->text_body, under, carry);
    if (!merged) return std::unexpected(std::move(merged.error()));
    // The reference own points into the shape, so its value is stored before the shape's list
    // style is replaced below. push_back may move the elements, so done is set anew afterwards.
    carry.merged.push_back({own, font_reference, std::move(*merged)});
    done = std::prev(carry.merged.end());
  }
  (**shape.sp()->text_body).list_style.emplace(done->style);
  return {};
}

// Only the text boxes that take the style and the groups that hold them
// are opened for writing: opening a shared record copies it, and the slide
// would then be written from those copies instead of keeping the other
// shapes' bytes.
Result<void> carry_style_into_slide_shapes(std::vector<pml::ShapeElement>& shapes, SlideStyleCarry& carry) {
  Result<void> result;
  // The visitor's answer tells the search whether to go on, so that a first error is not
  // overwritten by a later success. A slide with no matching shape leaves the result a success.
  pml::for_each_in_groups_for_edit(shapes, takes_slide_style, [&](pml::ShapeElement& shape) {
    result = carry_style_into_text_box(shape, carry);
    return result.has_value();
  });
  return result;
}

}  // namespace

// Gives nothing when the source has no default style or when the destination's style writes out to
// the same text, since there is then no difference to carry. A destination style that cannot be
// written counts as different.
Result<std::optional<std::string>> default_text_style_to_carry(
    const Presentation& source, const std::optional<dml::TextListStyle>& destination_style) {
  const auto& style = source.presentation_part.get().default_text_style;
  if (!style) return std::nullopt;
  auto fragment = dml::list_style_to_xml(*style, {});
  if (!fragment) return std::unexpected(PresentationError::malformed_part(source.main_part_name, dml::to_string(fragment.error())));
  if (destination_style) {
    auto other = dml::list_style_to_xml(*destination_style, {});
    if (other && *other == *fragment) return std::nullopt;
  }
  return std::move(*fragment);
}

// Returns whether the slide was rewritten. The source must have a default style, because it is
// dereferenced without a test; a fragment from default_text_style_to_carry implies one. The new
// slide bytes are set only after the earlier steps have succeeded.
Result<bool> carry_default_text_style_into_slide(const Presentation& source, opc::OpcPackage& package,
                                                 std::string_view slide, std::string_view layout,
                                                 const std::string& fragment, SourceThemeMemo& themes,
                                                 BakedMasterMemo* memo) {
  const dml::TextListStyle& style = *source.presentation_part.get().default_text_style;
  const std::string part(slide);
  opc::SharedBytes stored = opc::part_buffer(package, part);
  if (!stored) return std::unexpected(PresentationError::missing_part(part));
  auto parsed = pml::parse_slide_part(pml::SharedBytes(stored, 0, stored->size()));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(part, parsed.error()));
  auto tree = pml::read_shape_tree(parsed->common);
  if (!tree) return std::unexpected(malformed_part_error_from_xml(part, tree.error()));
  // Asked before the style's relationships are imported, so a slide that holds only placeholders
  // and pictures keeps its bytes and takes on nothing.
  if (pml::find_in_groups(tree->children, takes_slide_style) == nullptr) return false;
  auto carried = import_part_with_relationships(package, source.main_part_name, part, fragment);
  if (!carried) return std::unexpected(std::move(carried.error()));
  dml::TextListStyle inherited = style;
  // The import returns the fragment with ids that hold for the slide. The style is read again only
  // if that changed the text; otherwise the copy above already says the same.
  if (*carried != fragment) {
    auto reread = dml::read_list_style_from_source(*carried, {});
    if (!reread) return std::unexpected(PresentationError::malformed_part(part, dml::to_string(reread.error())));
    inherited = std::move(*reread);
  }
  SlideStyleCarry carry{inherited, package, layout, part, themes, memo, std::nullopt, {}};
  if (auto ok = carry_style_into_slide_shapes(tree->children, carry); !ok) return std::unexpected(std::move(ok.error()));
  // The edited tree has to go back into the parsed slide first, because write_parsed_slide writes
  // from there.
  if (auto kept = pml::store_edited_shape_tree(parsed->common, std::move(*tree)); !kept) {
    return std::unexpected(malformed_part_error_from_xml(part, kept.error()));
  }
  auto written = pml::write_parsed_slide(*parsed);
  if (!written) return std::unexpected(malformed_part_error_from_xml(part, written.error()));
  opc::set_part_bytes(package, part, std::move(*written));
  return true;
}

// Ids inside the style belong to owner_part, so the import adapts them to the master before the
// style is merged into the master's own text styles. Without a style the call succeeds and leaves
// the package alone.
Result<void> carry_text_style_into_master(opc::OpcPackage& package, std::string_view owner_part,
                                          const std::optional<dml::TextListStyle>& style, std::string_view master) {
  if (!style) return {};
  auto fragment = dml::list_style_to_xml(*style, {});
  if (!fragment) return std::unexpected(PresentationError::malformed_part(std::string(master), dml::to_string(fragment.error())));
  auto carried = import_part_with_relationships(package, owner_part, master, *fragment);
  if (!carried) return std::unexpected(std::move(carried.error()));
  // Read back only when ids changed: the style as it stands is what the
  // fragment says otherwise.
  dml::TextListStyle inherited = *style;
  if (*carried != *fragment) {
    auto reread = dml::read_list_style_from_source(*carried, {});
    if (!reread) return std::unexpected(PresentationError::malformed_part(std::string(master), dml::to_string(reread.error())));
    inherited = std::move(*reread);
  }
  opc::SharedBytes stored = opc::part_buffer(package, master);
  if (!stored) return std::unexpected(PresentationError::missing_part(std::string(master)));
  auto parsed = pml::parse_master_part(pml::SharedBytes(stored, 0, stored->size()));
  if (!parsed) return std::unexpected(malformed_part_error_from_xml(master, parsed.error()));
  if (auto merged = pml::merge_master_text_styles(*parsed, inherited); !merged) {
    return std::unexpected(malformed_part_error_from_xml(master, merged.error()));
  }
  auto written = pml::write_master_part(*parsed);
  if (!written) return std::unexpected(malformed_part_error_from_xml(master, written.error()));
  opc::set_part_bytes(package, master, std::move(*written));
  return {};
}

Result<void> carry_default_text_style_into_master(const Presentation& source, opc::OpcPackage& package,
                                                  std::string_view master, BakedMasterMemo* carried) {
  const std::optional<dml::TextListStyle>& style = source.presentation_part.get().default_text_style;
  // The memo is used only when the caller passed one, the source has a style and memo_style_key
  // gives a key for it; otherwise the style is merged afresh.
  const std::optional<std::string> key = carried != nullptr && style ? memo_style_key(*style) : std::nullopt;
  if (!key) return carry_text_style_into_master(package, source.main_part_name, style, master);
  // Held through the whole merge, unlike in kept_list_style_over: an import that waits here can
  // then find the finished master instead of building it too.
  std::lock_guard held(carried->lock);
  // Taken before the merge replaces the part's bytes. The lookup and the new entry both need the
  // master as it was before the style went in, since the finished bytes are the outcome, not the
  // input.
  const opc::SharedBytes stored = opc::part_buffer(package, master);
  if (BakedMaster* known = kept_bake(*carried, master, stored, *key); known != nullptr && known->baked) {
    opc::set_part_bytes(package, master, known->baked);
    return {};
  }
  if (auto done = carry_text_style_into_master(package, source.main_part_name, style, master); !done) return done;
  // There is one entry per master, so a merge from other bytes or with another style replaces the
  // earlier one.
  if (stored) carried->masters.insert_or_assign(std::string(master), BakedMaster{stored, *key, opc::part_buffer(package, master)});
  return {};
}

// Returns the part name of the slide's layout once layout and master have passed. seen_masters and
// owners grow from call to call, so passing the same sets for several slides avoids repeating work
// on a shared master.
Result<std::string> source_formatting_preflight(const Presentation& source, opc::OpcPackage& package,
                                                uint64_t slide, PartNameSet& seen_masters, PartNameSet& owners,
                                                BakedMasterMemo* carried) {
  const std::optional<uint64_t> layout_index = slide_layout_index(source, slide);
  if (!layout_index) return std::unexpected(source_formatting_preflight_refused("the source slide's layout is not reached by its masters"));
  const std::string layout = source.layouts[*layout_index].part_name;
  const opc::RelationshipSet* set = opc::part_relationships(package, layout);
  const opc::Relationship* to_master =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (to_master == nullptr) return std::unexpected(PresentationError::malformed_part(layout, "source layout has no master"));
  const std::string master = opc::resolve_relationship_target(layout, to_master->target);
  // The style goes into a master once; a second slide under the same master would otherwise merge
  // it again into the part that already has it.
  if (seen_masters.insert(master).second) {
    if (auto done = carry_default_text_style_into_master(source, package, master, carried); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // The walk comes after the merge so that it checks the master's relationships as the merge
  // leaves them.
  if (auto walked = walk_owners(package, layout, owners); !walked) return std::unexpected(std::move(walked.error()));
  return layout;
}

}  // namespace quarn::core
