/*
 * Edits one run's click link on a copy of the presentation and assigns the copy back only when
 * every step has succeeded. The two setters check their input and hand a ClickTarget to
 * edit_click_hyperlink, which finds the run, changes the link in the slide's shape tree and picks
 * a relationship for it. Relationships are gathered in a local set that goes back into the package
 * after the tree is stored. Then the relationship the run used before is dropped if nothing on the
 * slide still needs it.
 */
#include "core/run_hyperlink.hh"

#include <set>
#include <string>
#include <utility>

#include "core/owned_references.hh"
#include "core/shape_path.hh"
#include "dml/text_body_model.hh"
#include "opc/package.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"
#include "pml/shape_search.hh"

namespace quarn::core {
namespace {

PresentationError run_hyperlink_refused(std::string_view operation, std::string reason) {
  return PresentationError::shape_mutation(std::string(operation), std::move(reason));
}

PresentationError unknown_slide(const Presentation& p, uint64_t index) {
  return PresentationError(error_fields::UnknownSlideIndex{index, p.slides->size()});
}

// Tests for an ordinary shape before comparing ids, so a picture or table frame with this id gives
// null rather than a wrong match.
pml::SpShape* run_hyperlink_find_sp_by_id(std::vector<pml::ShapeElement>& shapes, uint32_t id) {
  pml::ShapeElement* found = pml::find_in_groups_for_edit(shapes, [&](const pml::ShapeElement& shape) {
    return shape.sp() != nullptr && pml::parse_shape_id_attribute(shape) == id;
  });
  return found != nullptr ? found->sp() : nullptr;
}

// The run-th a:r of the paragraph; line breaks and fields are not counted.
dml::TextRun* find_run(pml::SpShape* sp, const RunAddress& at) {
  if (sp == nullptr || !sp->text_body || at.paragraph >= (*sp->text_body)->paragraphs.size()) return nullptr;
  uint64_t seen = 0;
  for (dml::TextRunElement& element : (*sp->text_body)->paragraphs[at.paragraph].run_elements) {
    auto* run = std::get_if<dml::TextRun>(&element);
    // The counter moves only when the item is a run: for the items r, br, fld, r, run 1 is the
    // fourth item.
    if (run != nullptr && seen++ == at.run) return run;
  }
  return nullptr;
}

}  // namespace

Result<void> edit_click_hyperlink(Presentation& p, std::string_view operation, uint64_t slide,
                                  const RunAddress& at, const ClickTarget& target) {
  const uint64_t count = p.slides->size();
  if (slide >= count) return std::unexpected(unknown_slide(p, slide));
  std::string target_part;
  if (target.kind == ClickTarget::Kind::kSlide) {
    if (target.slide >= count) return std::unexpected(unknown_slide(p, target.slide));
    target_part = (*p.slides)[target.slide].part_name;
  }
  const PartOwnerKind owner{PartOwnerType::kSlide, slide};
  auto tree = read_owner_shape_tree(p, owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // An id found twice would make the address ambiguous. An id found nowhere passes here and is
  // refused below, when find_run returns null.
  if (count_shape_id_in_groups((*tree)->children, at.shape_id) >= 2) {
    return std::unexpected(run_hyperlink_refused(operation, "shape id " + std::to_string(at.shape_id) + " is not unique on the slide"));
  }

  Presentation working = p;
  const std::string part = (*working.slides)[slide].part_name;
  const opc::RelationshipSet* stored = opc::part_relationships(working.package, part);
  // A separate copy, so relationships can be added or dropped without touching the package until
  // the edit is stored. A slide with none starts from an empty set.
  opc::RelationshipSet relationships = stored != nullptr ? *stored : opc::RelationshipSet{};
  std::string old_id;  // of the link the run had
  {
    ShapeTreeSession trees(working);
    auto edited_tree = trees.tree(owner);
    if (!edited_tree) return std::unexpected(std::move(edited_tree.error()));
    dml::TextRun* run = find_run(run_hyperlink_find_sp_by_id((*edited_tree)->children, at.shape_id), at);
    if (run == nullptr) {
      return std::unexpected(run_hyperlink_refused(operation, "shape id " + std::to_string(at.shape_id) +
                                                    " has no ordinary shape run " + std::to_string(at.run) +
                                                    " in paragraph " + std::to_string(at.paragraph)));
    }
    const dml::TextHyperlink* old =
        run->properties && run->properties->hlink_click ? &*run->properties->hlink_click : nullptr;
    // Copied out now, because clearing or replacing the link below destroys the object that old
    // points to.
    if (old != nullptr && old->relationship_id) old_id = *old->relationship_id;
    if (target.kind == ClickTarget::Kind::kClear) {
      // Nothing to clear, so the copy is thrown away and p stays as it was.
      if (old == nullptr) return {};
      run->properties->hlink_click.reset();
    } else {
      // Points into the local relationship set, so it has to be used before
      // choose_click_relationship, which may add to that set.
      const opc::Relationship* current = nullptr;
      if (old != nullptr && old->relationship_id && !old->relationship_id->empty()) {
        current = opc::find_relationship_by_id(relationships.relationships, *old->relationship_id);
      }
      std::optional<std::string_view> action;
      if (old != nullptr && old->action) action = *old->action;
      if (click_already_targets(current, action, part, target, target_part)) return {};
      // A copy keeps the tooltip, frame, history, highlight and sound.
      dml::TextHyperlink link = old != nullptr ? *old : dml::TextHyperlink{};
      link.relationship_id = choose_click_relationship(relationships, part, target, target_part);
      if (target.kind == ClickTarget::Kind::kSlide) {
        link.action = std::string(kSlideJumpAction);
      } else {
        // A run that used to jump to a slide would otherwise keep the jump action beside its new
        // address.
        link.action.reset();
      }
      // Created only when missing, so that existing run formatting survives.
      if (!run->properties) run->properties.emplace();
      run->properties->hlink_click = std::move(link);
    }
    trees.mark_changed(owner);
    // The edit has to reach the working copy before the scan below, which would otherwise still
    // find the old link in use.
    if (auto done = trees.store(); !done) return done;
  }

  // Only the relationship of the link the run had can be left unreferenced,
  // so the slide is scanned once, after the edit, and only when the run had
  // one: a run given its first link scans none of it.
  std::set<std::string> candidates;
  if (!old_id.empty()) {
    auto after = owned_image_references(working, owner);
    if (!after) return std::unexpected(std::move(after.error()));
    drop_orphaned_relationships(relationships, RelationshipIdSet{old_id}, *after, part, candidates);
  }
  // Put back before pruning, so that the parts are judged by the slide's new relationships. This
  // also runs without candidates, since a first link may have added a relationship.
  opc::set_part_relationships(working.package, part, std::move(relationships));
  prune_and_reindex(working, candidates);
  p = std::move(working);
  return {};
}

// An absent address clears the link, while an empty string counts as an address and goes through
// the check. The slide index is tested first, so a call with both wrong reports the slide.
Result<void> set_run_hyperlink(Presentation& p, uint64_t slide, const RunAddress& run,
                               std::optional<std::string_view> address) {
  constexpr std::string_view kOperation = "set run hyperlink";
  if (slide >= p.slides->size()) return std::unexpected(unknown_slide(p, slide));
  if (!address) return edit_click_hyperlink(p, kOperation, slide, run, ClickTarget::clear());
  if (auto ok = check_hyperlink_address(kOperation, *address); !ok) return ok;
  return edit_click_hyperlink(p, kOperation, slide, run, ClickTarget::to_address(std::string(*address)));
}

// Both indices are tested before the edit starts, the edited slide first. Clearing needs no
// target, so it skips the second test.
Result<void> set_run_target_slide(Presentation& p, uint64_t slide, const RunAddress& run,
                                  std::optional<uint64_t> target) {
  constexpr std::string_view kOperation = "set run target slide";
  if (slide >= p.slides->size()) return std::unexpected(unknown_slide(p, slide));
  if (!target) return edit_click_hyperlink(p, kOperation, slide, run, ClickTarget::clear());
  if (*target >= p.slides->size()) return std::unexpected(unknown_slide(p, *target));
  return edit_click_hyperlink(p, kOperation, slide, run, ClickTarget::to_slide(*target));
}

}  // namespace quarn::core
