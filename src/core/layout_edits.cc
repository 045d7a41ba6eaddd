/*
 * Edits a presentation's layouts by staging the change on a copy, committing that copy and
 * replacing the caller's record last. Removal and duplication check the relationships first, then
 * splice the master's stored bytes and its relationships so that both name the same relationship
 * id. The flag and name setters change a layout's or slide's model instead and return early when
 * nothing would change. The lookups at the end of a duplication run on the reopened record,
 * because the commit reads the package back and decides the final layout order. Errors leave the
 * caller's record as it was.
 */
#include "core/layout_edits.hh"

#include <algorithm>
#include <set>
#include <string>

#include "core/build.hh"
#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "core/part_owners.hh"
#include "core/properties_owner.hh"
#include "core/prune.hh"
#include "core/relationship_splice.hh"
#include "opc/part_name.hh"
#include "pml/layout_id_list.hh"
#include "xml/conformance.hh"

namespace quarn::core {
namespace {

constexpr const char* kLayoutEditsRemove = "remove layout";
constexpr const char* kDuplicate = "duplicate layout";
// Equal to 2^31, the lowest id next_layout_id hands out.
constexpr uint32_t kFirstLayoutId = 2147483648u;

PresentationError layout_edits_refused(const char* operation, const char* reason) {
  return PresentationError::shape_mutation(operation, reason);
}

// Writes `staged` out, reads it back and hands over the record read.
Result<Presentation> committed(Presentation staged) {
  // The commit fills a fresh record, so a failure here cannot reach the record the caller still
  // holds.
  Presentation result;
  if (auto done = commit_staged_edit(result, std::move(staged)); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return result;
}

// The master entry's list of (layout id, relationship id) pairs.
Result<std::vector<pml::LayoutIdEntry>> layout_ids_of(const MasterEntry& master) {
  // Both a model that cannot be had and a malformed list are errors, so callers can't mistake
  // either for a master without layouts.
  auto model = master_model(master);
  if (!model) return std::unexpected(std::move(model.error()));
  auto entries = pml::master_layout_entries(**model);
  if (!entries) return std::unexpected(malformed_part_error_from_parse(master.part_name, std::move(entries.error())));
  return std::move(*entries);
}

// Splices the master part's stored bytes with `edit` and keeps the edited
// model beside them, unmodified, so the commit takes the bytes as they are.
template <class Edit>
Result<void> splice_master_part(Presentation& clone, const opc::OpcPackage& built,
                                uint64_t master_index, Edit&& edit) {
  MasterEntry& master = clone.masters[master_index];
  auto bytes = part_bytes_or_missing(built, master.part_name);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = master_model(master);
  if (!model) return std::unexpected(std::move(model.error()));
  // The edit works on a copy, which enters the clone once the splice has succeeded.
  pml::MasterPart edited = **model;
  auto spliced = edit(edited, pml::SharedBytes(std::string(*bytes)));
  if (!spliced) {
    return std::unexpected(malformed_part_error_from_parse(master.part_name, std::move(spliced.error())));
  }
  // One buffer serves as both the package's part and the slot's source, so the two agree.
  opc::SharedBytes stored = opc::make_shared_bytes(std::move(*spliced));
  opc::set_part_bytes(clone.package, master.part_name, stored);
  ModelSlot<pml::MasterPart> slot;
  slot.model = std::make_shared<pml::MasterPart>(std::move(edited));
  slot.source = std::move(stored);
  master.master = std::move(slot);
  master.modified = false;
  return {};
}

// The master's relationships part with one relationship spliced in or out.
Result<void> splice_master_relationships(Presentation& clone, const std::string& master,
                                         const opc::Relationship& relationship, SpliceMode mode) {
  const opc::RelationshipSet* set = opc::part_relationships(clone.package, master);
  if (set == nullptr) {
    return std::unexpected(malformed_part_error_from_str(master, "master relationships are absent"));
  }
  auto xml = opc::write_relationships(*set);
  if (!xml) return std::unexpected(PresentationError::package(std::move(xml.error())));
  auto spliced = splice_layout_relationship(*xml, relationship, mode);
  if (!spliced) return std::unexpected(std::move(spliced.error()));
  opc::set_part_relationships(clone.package, master, std::move(*spliced));
  return {};
}

// The one relationship allowed to reach a removed layout: its own master's,
// listed in the master's layout list. Anything else reaching it refuses.
Result<opc::Relationship> sole_master_relationship(const Presentation& p,
                                                   const std::string& layout,
                                                   const std::string& master,
                                                   const std::vector<pml::LayoutIdEntry>& listed) {
  std::optional<opc::Relationship> allowed;
  for (const auto& [source, shared] : p.package.part_relationship_sets) {
    for (const opc::Relationship& r : shared->relationships) {
      // An external target is no part of the package, so it can't hold the layout.
      if (opc::relationship_is_external(r)) continue;
      if (opc::resolve_relationship_target(source, r.target) != layout) continue;
      const bool own = source == master && r.rel_type == rel_type::kSlideLayout &&
                       std::ranges::any_of(listed, [&](const pml::LayoutIdEntry& e) {
                         return e.relationship_id == r.id;
                       });
      // A second listed relationship from the master refuses too: the caller takes out a single
      // entry and a single relationship, and another would be left pointing at a missing part.
      if (!own || allowed) {
        return std::unexpected(
            layout_edits_refused(kLayoutEditsRemove, "layout is used or has an unsupported inbound relationship"));
      }
      allowed = r;
    }
  }
  // Package-level relationships are kept apart from the part sets walked above, so they need their
  // own test.
  if (package_root_targets_part(p.package.package_relationships, layout)) {
    return std::unexpected(layout_edits_refused(kLayoutEditsRemove, "layout has an unsupported package-root relationship"));
  }
  // Nothing reached the layout, not even its master, so there is no entry to take out.
  if (!allowed) return std::unexpected(qualified_master_absent_error());
  return std::move(*allowed);
}

// One past the largest master or layout id in use: both kinds share one id
// space in the package, so a layout id must not repeat a master's either.
Result<uint32_t> next_layout_id(const Presentation& p) {
  uint32_t largest = kFirstLayoutId - 1;
  for (const pml::MasterIdEntry& master : p.presentation_part.get().slide_masters) {
    if (master.id) largest = std::max(largest, *master.id);
  }
  for (const MasterEntry& master : p.masters) {
    // The ids of a master that failed to load are unknown, and a new id could repeat one of them,
    // so the search refuses.
    if (master.failed()) {
      return std::unexpected(malformed_part_error_from_str(master.part_name, std::get<1>(master.master)));
    }
    auto listed = layout_ids_of(master);
    if (!listed) return std::unexpected(std::move(listed.error()));
    for (const pml::LayoutIdEntry& entry : *listed) largest = std::max(largest, entry.id.value_or(0));
  }
  // Adding one to UINT32_MAX would wrap round to 0. This refuses even if smaller ids are free.
  if (largest == UINT32_MAX) return std::unexpected(layout_ids_exhausted_error());
  return largest + 1;
}

// The layout's relationships as a copy may take them: images (standing
// alone), its master, and external hyperlinks.
Result<void> check_copyable_relationships(const opc::OpcPackage& built, const std::string& layout,
                                          const opc::RelationshipSet& set) {
  for (const opc::Relationship& r : set.relationships) {
    if (opc::relationship_is_external(r)) {
      if (r.rel_type != rel_type::kHyperlink) {
        return std::unexpected(layout_edits_refused(kDuplicate, "unsupported external relationship in selected layout"));
      }
      continue;
    }
    std::string target = opc::resolve_relationship_target(layout, r.target);
    if (r.rel_type == rel_type::kImage) {
      // The copy will point at the same image part, so the helper must accept that part first.
      if (auto leaf = leaf_part_for_copy(built, target, kDuplicate); !leaf) return leaf;
    } else if (r.rel_type == rel_type::kSlideMaster) {
      if (!opc::part_bytes(built, target)) return std::unexpected(PresentationError::missing_part(target));
    } else {
      return std::unexpected(layout_edits_refused(kDuplicate, "unsupported selected layout dependency"));
    }
  }
  return {};
}

}  // namespace

// Returned when no listed relationship from the layout's master is found during removal.
PresentationError qualified_master_absent_error() {
  return layout_edits_refused(kLayoutEditsRemove, "qualified master ownership is absent");
}

PresentationError layout_ids_exhausted_error() {
  return layout_edits_refused(kDuplicate, "master layout IDs are exhausted");
}

// Targets are resolved from the package root, not from a part's folder.
bool package_root_targets_part(const opc::RelationshipSet& package_relationships,
                               std::string_view part_name) {
  return std::ranges::any_of(package_relationships.relationships, [&](const opc::Relationship& r) {
    return !opc::relationship_is_external(r) &&
           opc::resolve_relationship_target(kPackageSource, r.target) == part_name;
  });
}

// Compares the names as they are, without normalizing them.
std::optional<uint64_t> layout_position_by_part_name(const SharedEntries<LayoutEntry>& layouts,
                                                     std::string_view part_name) {
  for (uint64_t i = 0; i < layouts.size(); ++i) {
    if (layouts[i].part_name == part_name) return i;
  }
  return std::nullopt;
}

// The order matters: usage is checked on `p`, media targets are noted, the master is spliced, then
// the layout's own part and relationships go, and pruning comes last.
Result<void> remove_layout_core(Presentation& p, uint64_t index) {
  if (index >= p.layouts.size()) return std::unexpected(layout_edits_refused(kLayoutEditsRemove, "layout index is out of range"));
  auto master_index = layout_and_master(p, index);
  if (!master_index) return std::unexpected(std::move(master_index.error()));
  const std::string& master = p.masters[*master_index].part_name;
  auto listed = layout_ids_of(p.masters[*master_index]);
  if (!listed) return std::unexpected(std::move(listed.error()));
  // A copy of the name, needed after the layout's entry has been erased from the clone.
  const std::string layout = p.layouts[index].part_name;
  auto owned = sole_master_relationship(p, layout, master, *listed);
  if (!owned) return std::unexpected(std::move(owned.error()));

  Presentation clone = p;
  // Must run while the clone still has the layout's relationships, which are removed further down;
  // afterwards its media could not be found.
  std::set<std::string> candidates;
  collect_media_targets(clone.package, layout, candidates);
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  // Takes out the list entry with the id of the relationship just found; the same relationship is
  // removed next, so neither is left without the other.
  auto entry = splice_master_part(clone, *built, *master_index,
                                  [&](pml::MasterPart& model, const pml::SharedBytes& stored) {
                                    return pml::remove_master_layout_entry(model, stored, owned->id);
                                  });
  if (!entry) return entry;
  if (auto rels = splice_master_relationships(clone, master, *owned, SpliceMode::kRemove); !rels) {
    return rels;
  }
  (void)opc::remove_part_bytes(clone.package, layout);
  (void)opc::remove_part_relationships(clone.package, layout);
  (void)opc::remove_override_content_type(clone.package.content_types, layout);
  // Keeps the layout list in step with the package; the entry would otherwise name a part that is
  // gone.
  clone.layouts.erase(clone.layouts.begin() + std::ptrdiff_t(index));
  // Looks at the noted media once the layout's relationships are gone, so that these no longer
  // count as references. Media that another part still uses stays.
  prune_unreferenced_parts(clone.package, candidates);
  // Rebuilt after the pruning, so that the index doesn't list parts that were just dropped.
  clone.media = build_media_index(clone.package);
  auto result = committed(std::move(clone));
  if (!result) return std::unexpected(std::move(result.error()));
  p = std::move(*result);
  return {};
}

// Checks and the new id come from `p`, bytes and content type from the built package, and changes
// go to the clone. The new part is stored before the master is made to list it.
Result<uint64_t> duplicate_layout_core(Presentation& p, uint64_t index) {
  if (index >= p.layouts.size()) {
    return std::unexpected(layout_edits_refused(kDuplicate, "layout index is out of range"));
  }
  auto master_index = layout_and_master(p, index);
  if (!master_index) return std::unexpected(std::move(master_index.error()));
  auto siblings = master_layout_list(p, *master_index);
  if (!siblings) return std::unexpected(std::move(siblings.error()));
  // A layout that points at a master which does not list it is refused, as its copy would be
  // listed where the source is not.
  if (std::ranges::find(*siblings, index) == siblings->end()) {
    return std::unexpected(layout_edits_refused(kDuplicate, "layout is absent from its master's qualified ID list"));
  }
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::string old_name = p.layouts[index].part_name;
  const opc::RelationshipSet* own = opc::part_relationships(*built, old_name);
  // A layout without a relationships part is treated as having an empty set.
  opc::RelationshipSet relationships = own ? *own : opc::RelationshipSet{};
  if (auto ok = check_copyable_relationships(*built, old_name, relationships); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto new_id = next_layout_id(p);
  if (!new_id) return std::unexpected(std::move(new_id.error()));

  Presentation clone = p;
  // The name is picked against the clone's package, so it can't be one already taken there.
  const std::string new_name = fresh_part_name_like(clone.package, old_name);
  // The copy shares the source's images and master: the same parts, named
  // from the new part's place.
  for (std::size_t i = 0; i < relationships.relationships.size(); ++i) {
    // External targets don't depend on where the part lies and stay as written.
    if (opc::relationship_is_external(relationships.relationships[i])) continue;
    opc::Relationship& r = relationships.relationships.edit(i);
    // The target is resolved from the old part and then written relative to the new one. For
    // example, "../media/image1.png" in /ppt/slideLayouts/slideLayout2.xml means
    // /ppt/media/image1.png, and the copy's reference leads to that same part.
    r.target = relative_part_reference(new_name, opc::resolve_relationship_target(old_name, r.target));
  }
  // The copy gets the source's bytes unchanged; its relationship ids stay valid because the set
  // above keeps them and alters targets alone.
  opc::SharedBytes layout_bytes = opc::part_buffer(*built, old_name);
  if (!layout_bytes) return std::unexpected(PresentationError::missing_part(old_name));
  opc::set_part_bytes(clone.package, new_name, layout_bytes);
  opc::set_part_relationships(clone.package, new_name, std::move(relationships));
  // The new part gets its own override with the source's type.
  auto content_type = opc::content_type_of(*built->content_types, old_name);
  if (!content_type) {
    return std::unexpected(malformed_part_error_from_str(old_name, "layout content type is absent"));
  }
  opc::set_override_content_type(clone.package.content_types, new_name, *content_type);

  const std::string& master = clone.masters[*master_index].part_name;
  const opc::RelationshipSet* master_set = opc::part_relationships(clone.package, master);
  if (master_set == nullptr) {
    return std::unexpected(malformed_part_error_from_str(master, "master relationships are absent"));
  }
  // A scratch copy that serves to allocate an unused relationship id. The clone's set is changed
  // by the splice below, with the one relationship added here.
  opc::RelationshipSet allocation = *master_set;
  const std::string relationship_id = opc::add_relationship(
      allocation, rel_type::kSlideLayout, relative_part_reference(master, new_name));
  const opc::Relationship added = allocation.relationships.back();
  if (auto rels = splice_master_relationships(clone, master, added, SpliceMode::kAdd); !rels) {
    return std::unexpected(std::move(rels.error()));
  }
  // The list entry joins the new layout id to the relationship id spliced in above; the two ids
  // are separate, one unique across the package and the other within the master's relationships.
  auto entry = splice_master_part(clone, *built, *master_index,
                                  [&](pml::MasterPart& model, const pml::SharedBytes& stored) {
                                    return pml::add_master_layout_entry(model, stored, *new_id,
                                                                        relationship_id);
                                  });
  if (!entry) return std::unexpected(std::move(entry.error()));
  // Starts from the source's entry, then takes the new name and the stored bytes as its source. It
  // is marked unmodified because those bytes are already in the package.
  LayoutEntry copy = p.layouts[index];
  copy.part_name = new_name;
  copy.layout.source = layout_bytes;
  copy.modified = false;
  clone.layouts.push_back(std::move(copy));

  auto result = committed(std::move(clone));
  if (!result) return std::unexpected(std::move(result.error()));
  // The index is looked up by name in the record read back, as the appended position need not
  // survive the reopening.
  auto position = layout_position_by_part_name(result->layouts, new_name);
  if (!position) {
    return std::unexpected(
        malformed_part_error_from_str(new_name, "duplicated layout was not admitted on reopen"));
  }
  p = std::move(*result);
  return *position;
}

Result<std::vector<uint64_t>> layouts_used_by_slides(const Presentation& p, uint64_t layout) {
  const std::string& name = p.layouts.at(layout).part_name;
  std::vector<uint64_t> users;
  for (uint64_t i = 0; i < p.slides.size(); ++i) {
    const std::string& slide = p.slides[i].part_name;
    const opc::RelationshipSet* set = opc::part_relationships(p.package, slide);
    // A slide without relationships, or without a layout relationship, is skipped and not reported
    // as an error.
    if (set == nullptr) continue;
    const opc::Relationship* r = opc::find_relationship_by_type(set->relationships, rel_type::kSlideLayout);
    if (r == nullptr) continue;
    // An external target can't be resolved to a part name, so the whole query fails instead of
    // leaving the slide out.
    if (auto internal = require_internal_relationship(slide, *r); !internal) {
      return std::unexpected(std::move(internal.error()));
    }
    if (opc::resolve_relationship_target(slide, r->target) == name) users.push_back(i);
  }
  return users;
}

// An owner that is not a slide is handled as a layout. The lookup on `p` comes first, so a bad
// index is reported before the record is copied.
Result<void> apply_show_master_shapes(Presentation& p, PartOwnerKind owner,
                                      std::optional<bool> value) {
  if (owner.type == PartOwnerType::kSlide) {
    auto slide = slide_entry(p, owner.index);
    if (!slide) return std::unexpected(std::move(slide.error()));
    // Absent and true count as different values: setting true where the flag is absent does
    // commit.
    if ((*slide)->slide.get().show_master_shapes == value) return {};
  } else {
    auto layout = layout_entry(p, owner.index);
    if (!layout) return std::unexpected(std::move(layout.error()));
    if ((*layout)->layout.get().show_master_shapes == value) return {};
  }
  // The clone has the same entries as `p`, so the lookups below rely on the index check already
  // made.
  Presentation clone = p;
  if (owner.type == PartOwnerType::kSlide) {
    (*slide_entry_mut(clone, owner.index))->slide.edit().show_master_shapes = value;
  } else {
    (*layout_entry_mut(clone, owner.index))->layout.edit().show_master_shapes = value;
  }
  auto result = committed(std::move(clone));
  if (!result) return std::unexpected(std::move(result.error()));
  p = std::move(*result);
  return {};
}

Result<void> set_layout_name(Presentation& p, uint64_t index, std::optional<std::string_view> name) {
  auto layout = layout_entry(p, index);
  if (!layout) return std::unexpected(std::move(layout.error()));
  const std::optional<std::string>& current = (*layout)->layout.get().common.name;
  // Equal means both absent, or both present with the same text. "Title" over "Title" returns
  // here; "Title" over an absent name, or absent over "Title", goes on to commit.
  if (current.has_value() == name.has_value() && (!name || *current == *name)) return {};
  if (name) {
    // Checked before the copy is made, so a refused name costs no staging.
    if (auto ok = xml::check_xml_chars("layout name", *name); !ok) {
      return std::unexpected(layout_edits_refused("set layout name", xml::to_string(ok.error()).c_str()));
    }
  }
  Presentation clone = p;
  auto& model = (*layout_entry_mut(clone, index))->layout.edit();
  // The view is copied into an owned string, so the model doesn't depend on the caller's buffer.
  model.common.name = name ? std::optional<std::string>(*name) : std::nullopt;
  auto result = committed(std::move(clone));
  if (!result) return std::unexpected(std::move(result.error()));
  p = std::move(*result);
  return {};
}

}  // namespace quarn::core
