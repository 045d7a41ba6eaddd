/*
 * Finds or makes the destination counterpart of a source layout, copying only when no existing
 * part compares as equivalent. copy_master_layout_closure drives the work: it settles the layout's
 * master first, by map, match or copy_master, then writes the layout and has attach_layout list it
 * in that master. A copied master starts with an empty layout list and gains one entry per
 * attached layout. Package parts and the Presentation's in-memory records change together, and a
 * failure midway leaves the destination partly changed. BakedDestinationMasters supplies a second
 * package to compare against, built only after a first mismatch.
 */
#include "core/master_layout_closure.hh"

#include <map>
#include <mutex>
#include <vector>

#include "core/content_types.hh"
#include "core/master_layout_ids.hh"
#include "core/master_lookup.hh"
#include "core/media_store.hh"
#include "core/package_relations.hh"
#include "core/part_equivalence.hh"
#include "core/source_formatting_preflight.hh"
#include "opc/part_name.hh"
#include "opc/relationships_edit.hh"
#include "pml/layout_id_list.hh"
#include "pml/slide_reader.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kMasterLayoutClosureOperation = "import slide";

PresentationError master_layout_closure_not_carried(std::string_view part, std::string_view type) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidPresentationMutation, std::string(kMasterLayoutClosureOperation),
                                     std::string(part) + " has an internal relationship of type " +
                                         std::string(type) + ", which is not carried");
}

// Compares with the destination as stored, and asks for the baked package only on a mismatch,
// because the first call to package() does the baking. An error from the first comparison is
// returned at once, without trying the second.
Result<bool> equivalent(const opc::OpcPackage& source, std::string_view part, const Presentation& destination,
                        std::string_view candidate, const ClosureComparison& comparison) {
  EquivalenceAssumptions assumptions;
  auto same = parts_equivalent(source, part, destination.package, candidate, assumptions);
  if (!same || *same || comparison.baked == nullptr) return same;
  const opc::OpcPackage* baked = comparison.baked->package();
  if (baked == nullptr) return false;
  // What was assumed against the stored package need not hold for the baked one, so the second
  // comparison starts with no assumptions.
  assumptions.clear();
  return parts_equivalent(source, part, *baked, candidate, assumptions);
}

// Reads the size through the pointer, so callers check the result of part_buffer for null before
// coming here.
pml::SharedBytes view_all(const opc::SharedBytes& bytes) { return pml::SharedBytes(bytes, 0, bytes->size()); }

// The source master copied with an empty layout list and registered in the
// presentation part.
Result<std::string> copy_master(Presentation& destination, const opc::OpcPackage& source,
                                const std::string& master, PartNamer& namer) {
  opc::SharedBytes stored = opc::part_buffer(source, master);
  if (!stored) return std::unexpected(PresentationError::missing_part(master));
  auto model = pml::parse_master_part(view_all(stored));
  if (!model) return std::unexpected(malformed_part_error_from_xml(master, model.error()));
  auto entries = pml::master_layout_entries(*model);
  if (!entries) return std::unexpected(malformed_part_error_from_xml(master, entries.error()));
  // Each removal works on the bytes the previous one produced, so `stored` is replaced every
  // round: a list of three goes to two, one, none. The entries have to go because the
  // relationships they name are dropped from the copy below.
  for (const pml::LayoutIdEntry& entry : *entries) {
    auto removed = pml::remove_master_layout_entry(*model, view_all(stored), entry.relationship_id);
    if (!removed) return std::unexpected(malformed_part_error_from_xml(master, removed.error()));
    stored = opc::make_shared_bytes(std::move(*removed));
  }
  const std::string copy = namer.like(destination.package, master);
  opc::set_part_bytes(destination.package, copy, stored);
  opc::set_override_content_type(destination.package.content_types, copy, kSlideMasterContentType);
  // Passing no master marks this as a master's own relationship set, so layout links are dropped
  // and a theme link is followed and copied.
  auto relationships = copy_layout_relationships(destination, source, master, copy, std::nullopt, namer);
  if (!relationships) return std::unexpected(std::move(relationships.error()));
  opc::set_part_relationships(destination.package, copy, std::move(*relationships));
  // Taken before the master is registered; once it is, next_master_layout_id counts it and the
  // layout attached next gets a higher id. If the largest id so far is 2147483660, the master gets
  // 2147483661 and its first layout 2147483662.
  auto id = next_master_layout_id(destination);
  if (!id) return std::unexpected(std::move(id.error()));
  opc::RelationshipSet& main = opc::part_relationships_entry(destination.package, destination.main_part_name);
  const std::string rid =
      opc::add_relationship(main, rel_type::kSlideMaster, relative_part_reference(destination.main_part_name, copy));
  pml::MasterIdEntry listed;
  listed.id = *id;
  listed.relationship_id = rid;
  // Masters are found through this list together with the main part's relationship, so both must
  // be in place before attach_layout runs. Otherwise the ids in the new master's layout list would
  // go uncounted and could be handed out twice.
  destination.presentation_part.edit().slide_masters.push_back(std::move(listed));
  MasterEntry entry;
  ModelSlot<pml::MasterPart> slot;
  slot.model = std::make_shared<pml::MasterPart>(std::move(*model));
  slot.source = stored;
  entry.master = std::move(slot);
  entry.part_name = copy;
  entry.master_id = *id;
  destination.masters.push_back(std::move(entry));
  return copy;
}

// Gives destination master `master` a layout list entry and a relationship
// for the new layout.
Result<void> attach_layout(Presentation& destination, const std::string& master, const std::string& layout) {
  auto id = next_master_layout_id(destination);
  if (!id) return std::unexpected(std::move(id.error()));
  const opc::RelationshipSet* current = opc::part_relationships(destination.package, master);
  // The additions go into a copy because the current set is still needed unchanged below, as the
  // base given to replace_relationship_list. A master without relationships starts from an empty
  // set.
  opc::RelationshipSet set = current ? *current : opc::RelationshipSet{};
  const std::string rid = opc::add_relationship(set, rel_type::kSlideLayout, relative_part_reference(master, layout));
  auto validated = opc::replace_relationship_list(current ? *current : opc::RelationshipSet{}, set.relationships, {});
  if (!validated) return std::unexpected(PresentationError::package(std::move(validated.error())));
  opc::set_part_relationships(destination.package, master, std::move(*validated));
  // Read from the destination rather than the source, so entries added for earlier layouts are
  // still in the list when this one joins it.
  opc::SharedBytes stored = opc::part_buffer(destination.package, master);
  if (!stored) return std::unexpected(PresentationError::missing_part(master));
  auto model = pml::parse_master_part(view_all(stored));
  if (!model) return std::unexpected(malformed_part_error_from_xml(master, model.error()));
  auto added = pml::add_master_layout_entry(*model, view_all(stored), *id, rid);
  if (!added) return std::unexpected(malformed_part_error_from_xml(master, added.error()));
  opc::SharedBytes bytes = opc::make_shared_bytes(std::move(*added));
  opc::set_part_bytes(destination.package, master, bytes);
  // The record follows the bytes, so a later build keeps them.
  for (MasterEntry& entry : destination.masters) {
    if (entry.part_name != master || entry.failed()) continue;
    ModelSlot<pml::MasterPart> slot;
    slot.model = std::make_shared<pml::MasterPart>(std::move(*model));
    slot.source = bytes;
    entry.master = std::move(slot);
    entry.modified = false;
    break;
  }
  return {};
}

}  // namespace

// `master` selects the mode: with a value `part` is handled as a layout, without one as a master.
// A layout's link to a theme or to another layout, and a master's link to a master, therefore
// reach the last branch and are refused. External relationships pass through with their target
// unchanged. Internal targets are resolved against `part` in the source and written relative to
// `copy`, whose name may differ.
Result<opc::RelationshipSet> copy_layout_relationships(Presentation& destination, const opc::OpcPackage& source,
                                                       const std::string& part, std::string_view copy,
                                                       const std::optional<std::string>& master,
                                                       PartNamer& namer) {
  const opc::RelationshipSet* found = opc::part_relationships(source, part);
  const opc::RelationshipSet set = found ? *found : opc::RelationshipSet{};
  std::vector<opc::Relationship> list;
  PartNameMap memo;
  for (const opc::Relationship& r : set.relationships) {
    opc::Relationship carried = r;
    if (!opc::relationship_is_external(r)) {
      const std::string target = opc::resolve_relationship_target(part, r.target);
      std::string new_target;
      if (r.rel_type == rel_type::kSlideMaster && master) {
        new_target = *master;
      } else if (r.rel_type == rel_type::kSlideLayout && !master) {
        continue;
      } else if (is_picture_relationship(r.rel_type)) {
        if (auto leaf = leaf_part_for_copy(source, target, std::string(kMasterLayoutClosureOperation)); !leaf) {
          return std::unexpected(std::move(leaf.error()));
        }
        auto picture = intern_declared_picture(source, destination, target, "application/octet-stream");
        if (!picture) return std::unexpected(std::move(picture.error()));
        new_target = std::move(*picture);
      } else if (r.rel_type == rel_type::kTags || r.rel_type == rel_type::kVmlDrawing ||
                 is_embedded_object_relationship(r.rel_type) || (r.rel_type == rel_type::kTheme && !master)) {
        PartNameSet visited;
        // The closure of the linked part is checked before copying starts, so a refusal comes
        // before any of it is written to the destination.
        if (auto closed = check_linked_part_closure(source, target, r.rel_type, visited); !closed) {
          return std::unexpected(std::move(closed.error()));
        }
        auto linked = copy_linked_part(source, destination, target, memo, namer, LinkedPictures::kDeclared);
        if (!linked) return std::unexpected(std::move(linked.error()));
        new_target = std::move(*linked);
      } else {
        return std::unexpected(master_layout_closure_not_carried(part, r.rel_type));
      }
      // Only the target is rewritten. The Id stays because the copied XML refers to its
      // relationships by Id.
      carried.target = relative_part_reference(copy, new_target);
    }
    list.push_back(std::move(carried));
  }
  auto replaced = opc::replace_relationship_list(set, std::move(list), {});
  if (!replaced) return std::unexpected(PresentationError::package(std::move(replaced.error())));
  return std::move(*replaced);
}

// The map holds layouts and masters alike, keyed by source part name. A layout enters it only once
// it has matched or been fully attached, so a failed copy is not remembered as a result.
Result<std::string> copy_master_layout_closure(Presentation& destination, const opc::OpcPackage& source,
                                               const std::string& layout, LayoutMap& map,
                                               const ClosureComparison& comparison, PartNamer& namer) {
  if (auto known = map.find(layout); known != map.end()) return known->second;
  // A layout with the same part name is tried first, then the others in destination order. Looking
  // for layout2 among layout1, layout2 and layout3 gives layout2, layout1, layout3.
  std::vector<std::string> candidates;
  for (const LayoutEntry& entry : destination.layouts) {
    if (entry.part_name == layout) candidates.push_back(entry.part_name);
  }
  for (const LayoutEntry& entry : destination.layouts) {
    if (entry.part_name != layout) candidates.push_back(entry.part_name);
  }
  for (const std::string& candidate : candidates) {
    auto same = equivalent(source, layout, destination, candidate, comparison);
    if (!same) return std::unexpected(std::move(same.error()));
    if (*same) {
      map.emplace(layout, candidate);
      return candidate;
    }
  }

  const opc::RelationshipSet* set = opc::part_relationships(source, layout);
  const opc::Relationship* to_master =
      set ? opc::find_relationship_by_type(set->relationships, rel_type::kSlideMaster) : nullptr;
  if (to_master == nullptr) {
    return std::unexpected(PresentationError::malformed_part(layout, "layout has no slide master relationship"));
  }
  if (auto internal = require_internal_relationship(layout, *to_master); !internal) {
    return std::unexpected(std::move(internal.error()));
  }
  const std::string master = opc::resolve_relationship_target(layout, to_master->target);
  // Empty means no master has been settled yet; only then, after the map and the comparisons, is
  // the source master copied.
  std::string destination_master;
  if (auto known = map.find(master); known != map.end()) {
    destination_master = known->second;
  } else {
    for (const std::string& candidate : destination_master_part_names(destination)) {
      auto same = equivalent(source, master, destination, candidate, comparison);
      if (!same) return std::unexpected(std::move(same.error()));
      if (*same) {
        destination_master = candidate;
        break;
      }
    }
    if (destination_master.empty()) {
      auto copied = copy_master(destination, source, master, namer);
      if (!copied) return std::unexpected(std::move(copied.error()));
      destination_master = std::move(*copied);
    }
    // Recorded before the layout is copied, so the next layout of this source master joins the
    // same one. Two unmatched layouts under one unmatched master give a single master copy with
    // two list entries.
    map.emplace(master, destination_master);
  }

  opc::SharedBytes stored = opc::part_buffer(source, layout);
  if (!stored) return std::unexpected(PresentationError::missing_part(layout));
  // Parsed before any of the layout is written, so an unreadable layout adds no part of its own,
  // though its master may already have been copied.
  auto model = pml::parse_layout_part(view_all(stored));
  if (!model) return std::unexpected(malformed_part_error_from_xml(layout, model.error()));
  const std::string copy = namer.like(destination.package, layout);
  opc::set_part_bytes(destination.package, copy, stored);
  opc::set_override_content_type(destination.package.content_types, copy, kSlideLayoutContentType);
  auto relationships = copy_layout_relationships(destination, source, layout, copy, destination_master, namer);
  if (!relationships) return std::unexpected(std::move(relationships.error()));
  opc::set_part_relationships(destination.package, copy, std::move(*relationships));
  if (auto attached = attach_layout(destination, destination_master, copy); !attached) {
    return std::unexpected(std::move(attached.error()));
  }
  LayoutEntry entry;
  entry.layout.model = std::make_shared<pml::SlidePart>(std::move(*model));
  entry.layout.source = stored;
  entry.part_name = copy;
  destination.layouts.push_back(std::move(entry));
  map.emplace(layout, copy);
  return copy;
}

// Without a default text style nothing is copied and package() returns null. Otherwise the package
// is taken by value here, so masters and layouts the import adds later do not appear in it.
BakedDestinationMasters::BakedDestinationMasters(const Presentation& destination, BakedMasterMemo* memo)
    : memo_(memo), style_(destination.presentation_part.get().default_text_style) {
  if (!style_) return;
  found_ = destination.package;
  main_part_ = destination.main_part_name;
  masters_ = destination_master_part_names(destination);
}

const opc::OpcPackage* BakedDestinationMasters::package() {
  if (!style_) return nullptr;
  if (!made_) {
    bake();
    made_ = true;
  }
  return &found_;
}

// A kept bake is looked up by master name, stored bytes and style key. Without a key the memo is
// neither locked, read nor written, and each master is baked afresh.
void BakedDestinationMasters::bake() {
  const std::optional<std::string> style = memo_ != nullptr ? memo_style_key(*style_) : std::nullopt;
  std::unique_lock<std::mutex> held;
  // Held until the function returns, because entries are moved out of the memo's map during the
  // loop and the map is replaced at the end.
  if (style) held = std::unique_lock(memo_->lock);
  std::map<std::string, BakedMaster, std::less<>> baked;
  for (const std::string& master : masters_) {
    // Fetched before found_ changes: the memo remembers the unbaked bytes, while after the carry
    // the same name yields the baked ones.
    const opc::SharedBytes stored = opc::part_buffer(found_, master);
    if (style) {
      if (BakedMaster* known = kept_bake(*memo_, master, stored, *style)) {
        // A null bake records a carry that failed earlier, so the master stays as stored and the
        // carry is not tried again.
        if (known->baked) opc::set_part_bytes(found_, master, known->baked);
        baked.insert(memo_->masters.extract(master));
        continue;
      }
    }
    // The copy only serves comparisons: a master that cannot take the style
    // (unreadable, say) stays as it is there and is still compared as stored.
    opc::OpcPackage attempt = found_;
    // Runs on a copy that is adopted only on success, so a carry that fails partway leaves no
    // trace in found_, while successful ones build up from master to master.
    const bool carried = bool(carry_text_style_into_master(attempt, main_part_, style_, master));
    if (carried) found_ = std::move(attempt);
    if (style && stored) {
      baked.emplace(master, BakedMaster{stored, *style, carried ? opc::part_buffer(found_, master) : nullptr});
    }
  }
  // Masters gone from the destination leave the memo.
  if (style) memo_->masters = std::move(baked);
}

}  // namespace quarn::core
