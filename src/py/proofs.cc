/*
 * Decides which owners of the registry outlive an edit and where each will stand afterwards. An
 * owner that survives gets a SurvivalProof with its scope id, its destination path or index, and
 * flags for what is to be renewed; an owner left out of the list has none. Most builders start
 * from proofs in place, made by proofs_in_place, then drop, re-address or flag them through retain
 * and retain_checked. footer_proofs_over instead matches the owners of changed parts by identity
 * against an inventory of the edited model. Failures come back as PyError, and a half-changed list
 * is not returned with them.
 */
#include "py/proofs.hh"

#include <limits>
#include <functional>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "dml/text_eq.hh"
#include "py/resolve.hh"

namespace quarn::py {

namespace {

PyError proofs_value_error(const char* message) { return PyError::builtin(PyExc_ValueError, message); }

PyError allocation_failure() {
  return PyError::builtin(PyExc_MemoryError, "owner proofs allocation failed");
}

// The record a proof speaks for. Proofs built here come from the same
// registry, so a miss is a broken invariant.
PyResult<const OwnerRecord*> record_of(const DocumentLedger& ledger, const SurvivalProof& proof) {
  const OwnerRecord* record = ledger.record_by_owner_id(proof.owner_scope_id);
  if (record == nullptr) return std::unexpected(PyError::internal("unchanged owner proof"));
  return record;
}

// Index of the proof of owner `id`, or none.
std::optional<size_t> proof_index(const ProofList& proofs, uint64_t id) {
  for (size_t i = 0; i < proofs.size(); ++i) {
    if (proofs[i].owner_scope_id == id) return i;
  }
  return std::nullopt;
}

// A shape child of `parent`: a proof without index whose path extends the
// parent with a Shape segment right after it. Its position is that
// segment's index in the path.
std::optional<size_t> child_position(const SurvivalProof& proof, const OwnerPath& parent) {
  if (proof.destination_index) return std::nullopt;
  const OwnerPath& path = proof.destination_path;
  // The path must be strictly longer than the parent's: the parent itself is no child of its own,
  // and the segment read next must exist. Descendants at every depth pass, so with parent Slide(0)
  // both Slide(0)/Shape(2) and Slide(0)/Shape(2)/Paragraph(1) give 1.
  if (path.size() <= parent.size() || !path_begins_with(path, parent)) return std::nullopt;
  if (!is_kind(path.segments()[parent.size()], SegmentKind::kShape)) return std::nullopt;
  return parent.size();
}

// `path` with segment `at` given `value`.
PyResult<OwnerPath> with_value(const OwnerPath& path, size_t at, uint64_t value) {
  OwnerPath out;
  auto segments = path.segments();
  for (size_t i = 0; i < segments.size(); ++i) {
    PathSegment segment = segments[i];
    if (i == at) segment.value = value;
    if (!out.try_push(segment)) {
      return std::unexpected(allocation_failure());
    }
  }
  return out;
}

// Keeps the proofs `keep` accepts, in order.
template <class Keep>
void retain(ProofList& proofs, Keep&& keep) {
  // Compacts in place: `out` is the next free slot and never passes `i`, so a kept proof is moved
  // over one already dropped or moved away. `keep` sees each proof once, in order, and may change
  // it before it is moved.
  size_t out = 0;
  for (size_t i = 0; i < proofs.size(); ++i) {
    if (keep(proofs[i])) {
      if (out != i) proofs[out] = std::move(proofs[i]);
      ++out;
    }
  }
  proofs.resize(out);
}

// `retain` for a `keep` that may fail (it returns PyResult<bool>): the first
// failure is the result.
template <class Keep>
PyResult<ProofList> retain_checked(ProofList proofs, Keep&& keep) {
  // retain cannot stop early, so after the first failure the remaining proofs are kept without
  // calling `keep` again. The list is by then partly re-addressed; it is owned here and goes away
  // with the error.
  std::optional<PyError> failure;
  retain(proofs, [&](SurvivalProof& proof) {
    if (failure) return true;
    PyResult<bool> kept = keep(proof);
    if (!kept) {
      failure = std::move(kept.error());
      return true;
    }
    return *kept;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return proofs;
}

// Gives segment `at` of the proof's path `value`; the proof stays.
PyResult<bool> readdress(SurvivalProof& proof, size_t at, uint64_t value) {
  auto path = with_value(proof.destination_path, at, value);
  if (!path) return std::unexpected(std::move(path.error()));
  proof.destination_path = std::move(*path);
  return true;
}

// Position rules for a child at `i`: none when it is dropped.
std::optional<uint64_t> moved(uint64_t i, uint64_t from, uint64_t to) {
  // `to` is the position the child ends up at, and those between close up by one. Moving 1 to 3
  // sends 1 to 3, 2 to 1 and 3 to 2; moving 3 to 1 sends 3 to 1, 1 to 2 and 2 to 3. The three
  // tests exclude one another, and with `from` equal to `to` every position stays.
  if (i == from) return to;
  if (from < i && i <= to) return i - 1;
  if (to <= i && i < from) return i + 1;
  return i;
}

// Closes the gap at `at`: with 2 removed, 1 stays, 3 becomes 2, and 2 itself gets no position,
// which makes the callers drop the proof.
std::optional<uint64_t> removed(uint64_t i, uint64_t at) {
  if (i == at) return std::nullopt;
  return i > at ? i - 1 : i;
}

// Re-addresses every shape child of `parent` by `rule`; a child the rule
// drops loses its proof, and so does everything beneath it.
template <class Rule>
PyResult<ProofList> readdress_children(PyResult<ProofList> proofs, const OwnerPath& parent,
                                       Rule&& rule) {
  if (!proofs) return proofs;
  return retain_checked(std::move(*proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    auto at = child_position(proof, parent);
    if (!at) return true;
    // An owner deeper down carries the same segment in its own path, so the rule gives it the same
    // new position as the child above it. Removing Shape(1) turns Shape(3)/Shape(0) into
    // Shape(2)/Shape(0).
    auto position = rule(proof.destination_path.segments()[*at].value);
    if (!position) return false;
    return readdress(proof, *at, *position);
  });
}

bool is_text_owner(const OwnerKind& kind) {
  return kind.is(OwnerKind::Tag::kParagraph) || kind.is(OwnerKind::Tag::kRun);
}

// The path of the table (graphic frame) an owner inside it belongs to: its
// part and shape segments, without row, cell and text segments.
OwnerPath table_path(const OwnerPath& path) {
  OwnerPath table;
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kSlide) || is_kind(segment, SegmentKind::kLayout) ||
        is_kind(segment, SegmentKind::kMaster) || is_kind(segment, SegmentKind::kShape)) {
      (void)table.try_push(segment);
    }
  }
  return table;
}

bool has_segment(const OwnerPath& path, SegmentKind kind) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, kind)) return true;
  }
  return false;
}

// The innermost Owner scope of a bound handle.
std::optional<uint64_t> target_owner(const HandleIdentity& handle) {
  return innermost_owner_scope_id(handle);
}

bool bodies_differ(const std::optional<ResolvedTextBody>& a,
                   const std::optional<ResolvedTextBody>& b) {
  if (a.has_value() != b.has_value()) return true;
  // Slides an edit did not touch share their models, and so their bodies.
  return a && a->body != b->body && !dml::text_body_eq(*a->body, *b->body);
}

// Notes compare as a whole: the same model, or equal contents.
bool notes_equal(const core::NotesEntry& a, const core::NotesEntry& b) {
  if (a.notes.model == b.notes.model) return true;
  const pml::NotesSlidePart& x = a.notes.get();
  const pml::NotesSlidePart& y = b.notes.get();
  return x.common == y.common && x.color_map_override == y.color_map_override &&
         x.root_attributes == y.root_attributes && x.opaque == y.opaque;
}

// Sets of paths (held elsewhere), by value.
struct PathHash {
  size_t operator()(const OwnerPath* path) const noexcept {
    // Folds the segments in order, so equal paths hash alike. Different paths may collide: kind k
    // with value 31 and kind k + 1 with value 0 mix the same number. PathEqual then compares the
    // full paths.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const PathSegment& segment : path->segments()) {
      h = (h ^ (segment.kind * 31 + segment.value)) * 0x100000001b3ULL;
    }
    return size_t(h);
  }
};
struct PathEqual {
  bool operator()(const OwnerPath* a, const OwnerPath* b) const { return *a == *b; }
};
using PathSet = std::unordered_set<const OwnerPath*, PathHash, PathEqual>;

// Whether a paragraph or run owner lies in one of the listed text bodies:
// its path without the text segments is a body's path.
bool in_listed_body(const PathSet& bodies, const OwnerPath& path) {
  if (bodies.empty()) return false;
  OwnerPath body = without_text(path);
  return bodies.contains(&body);
}

// Owner kinds with all their data, for matching owners by identity.
struct KindHash {
  size_t operator()(const OwnerKind* kind) const noexcept {
    // Fields mixed here must take part in OwnerKind's equality: two kinds that compare equal but
    // hash apart would be missed by the identity lookup in footer_proofs_over.
    uint64_t h = uint64_t(kind->tag);
    auto mix = [&](uint64_t value) { h = (h ^ value) * 0x100000001b3ULL; };
    mix(kind->slide_id);
    // An absent id mixes as 0 and id 0 as 1, so the two stay distinct.
    mix(kind->shape_id ? *kind->shape_id + 1ULL : 0);
    mix(uint64_t(kind->part.kind));
    mix(kind->part.slide_id);
    mix(std::hash<std::string_view>()(kind->part.part_name.view()));
    mix(std::hash<std::string_view>()(kind->part_name.view()));
    mix(uint64_t(kind->element_kind));
    mix(kind->row);
    mix(kind->column);
    mix(kind->site.in_cell ? 1 : 0);
    mix(kind->site.row);
    mix(kind->site.column);
    mix(kind->paragraph);
    mix(kind->run);
    return size_t(h);
  }
};
struct KindEqual {
  bool operator()(const OwnerKind* a, const OwnerKind* b) const { return *a == *b; }
};

}  // namespace

// The path without its Paragraph and Run segments.
OwnerPath without_text(const OwnerPath& path) {
  // The remaining segments keep their order: Slide(0)/Shape(3)/Paragraph(2)/Run(1) becomes
  // Slide(0)/Shape(3), the path at which the text body is looked up.
  OwnerPath out;
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kParagraph) || is_kind(segment, SegmentKind::kRun)) continue;
    (void)out.try_push(segment);
  }
  return out;
}

namespace {

// One proof per record, in the order of `records`, with the present path or index as the
// destination. mark_changed_text pairs the two by position and depends on this order.
template <class Records>
PyResult<ProofList> proofs_in_place(const DocumentLedger& ledger, const Records& records) {
  ProofList proofs;
  ledger.work += records.size();
  try {
    proofs.reserve(records.size());
    for (const OwnerRecord& record : records) {
      SurvivalProof proof;
      auto path = record.entry.path.try_clone();
      if (!path) {
        return std::unexpected(allocation_failure());
      }
      proof.destination_path = std::move(*path);
      proof.destination_index = record.entry.index;
      proof.owner_scope_id = record.owner_id();
      proofs.push_back(std::move(proof));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure());
  }
  return proofs;
}

}  // namespace

PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger) {
  return proofs_in_place(ledger, ledger.owner_registry);
}

PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger, const RegistryPart& part) {
  std::span<const OwnerRecord> records = ledger.owner_registry.part_records(part);
  return proofs_in_place(ledger, records);
}

PyResult<ProofList> collect_owner_proofs(const DocumentLedger& ledger, const RegistryPart* part) {
  return part ? collect_owner_proofs(ledger, *part) : collect_owner_proofs(ledger);
}

// Shapes beneath `parent` are renumbered by `moved`; no proof is lost. With parent Slide(0), from
// 0 and to 2, Slide(0)/Shape(1)/Paragraph(4) becomes Slide(0)/Shape(0)/Paragraph(4), and owners
// outside the parent pass unchanged.
PyResult<ProofList> shape_move_proofs(const DocumentLedger& ledger, const OwnerPath& parent,
                                      uint64_t from, uint64_t to, const RegistryPart* part) {
  return readdress_children(collect_owner_proofs(ledger, part), parent,
                            [&](uint64_t i) { return moved(i, from, to); });
}

PyResult<ProofList> shape_removal_proofs(const DocumentLedger& ledger, const OwnerPath& parent,
                                         uint64_t at, const RegistryPart* part) {
  return readdress_children(collect_owner_proofs(ledger, part), parent, [&](uint64_t i) { return removed(i, at); });
}

// Dissolves the group at position `group` of `parent` into its `children` members. With group 2
// and 3 children, Shape(2)/Shape(1) becomes Shape(3), the sibling Shape(4) becomes Shape(6),
// Shape(1) stays, and the group's own proof goes.
PyResult<ProofList> ungroup_proofs(const DocumentLedger& ledger, const OwnerPath& parent,
                                   uint64_t group, uint64_t children, const RegistryPart* part) {
  auto proofs = collect_owner_proofs(ledger, part);
  if (!proofs) return proofs;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  return retain_checked(std::move(*proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    auto at = child_position(proof, parent);
    if (!at) return true;
    auto segments = proof.destination_path.segments();
    const uint64_t h = segments[*at].value;
    if (h == group && segments.size() == *at + 1) return false;  // the group itself
    if (h < group) return true;
    OwnerPath path;
    bool ok = true;
    if (h == group) {
      // An owner inside the group moves up one level.
      if (segments.size() <= *at + 1 || !is_kind(segments[*at + 1], SegmentKind::kShape)) {
        return std::unexpected(proofs_value_error("invalid group child proof"));
      }
      const uint64_t k = segments[*at + 1].value;
      // A member position at or above `children` would land on a slot given to a later sibling:
      // with group 2 and 3 children, position 3 would give 5, where Shape(3) goes.
      if (k >= children) {
        return std::unexpected(proofs_value_error("group child proof out of range"));
      }
      if (k > kMax - group) {
        return std::unexpected(PyError::builtin(PyExc_OverflowError, "ungroup index overflow"));
      }
      // Drops the member's segment and puts its new position in the group's, so
      // Shape(2)/Shape(1)/Paragraph(0) becomes Shape(3)/Paragraph(0). Deeper segments are copied
      // as they are.
      for (size_t i = 0; i < segments.size(); ++i) {
        if (i == *at + 1) continue;
        PathSegment segment = segments[i];
        if (i == *at) segment.value = group + k;
        ok &= path.try_push(segment);
      }
    } else {
      // Later siblings make room for the children (or close the gap of an
      // empty group).
      if (children > 0 && h > kMax - (children - 1)) {
        // The test needs `children > 0`: for an empty group `children - 1` wraps to the largest
        // value, the limit becomes 0, and each later sibling would be refused.
        return std::unexpected(PyError::builtin(PyExc_OverflowError, "ungroup index overflow"));
      }
      for (size_t i = 0; i < segments.size(); ++i) {
        PathSegment segment = segments[i];
        // For an empty group this is h - 1, which cannot fall below zero because h is greater than
        // `group` here.
        if (i == *at) segment.value = h + children - 1;
        ok &= path.try_push(segment);
      }
    }
    if (!ok) {
      return std::unexpected(allocation_failure());
    }
    proof.destination_path = std::move(path);
    return true;
  });
}

// The reverse of ungroup_proofs: `count` siblings from `first` go into a new group at `first`.
// With first 1 and count 3, Shape(2) becomes Shape(1)/Shape(1), Shape(4) becomes Shape(2) and
// Shape(0) stays. The new group gets no proof here, since proofs come from registered owners only.
PyResult<ProofList> group_proofs(const DocumentLedger& ledger, const OwnerPath& parent,
                                 uint64_t first, uint64_t count, const RegistryPart* part) {
  auto proofs = collect_owner_proofs(ledger, part);
  // With no members there is nothing to move, and `count - 1` below would wrap.
  if (!proofs || count == 0) return proofs;
  return retain_checked(std::move(*proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    auto at = child_position(proof, parent);
    if (!at) return true;
    auto segments = proof.destination_path.segments();
    const uint64_t h = segments[*at].value;
    if (h < first) return true;
    OwnerPath path;
    bool ok = true;
    for (size_t i = 0; i < segments.size(); ++i) {
      PathSegment segment = segments[i];
      if (i == *at) {
        if (h < first + count) {
          // Into the new group at `first`, one level down.
          ok &= path.try_push(SegmentKind::kShape, first);
          segment.value = h - first;
        } else {
          segment.value = h - (count - 1);
        }
      }
      ok &= path.try_push(segment);
    }
    if (!ok) {
      return std::unexpected(allocation_failure());
    }
    proof.destination_path = std::move(path);
    return true;
  });
}

// Renumbers the leading Slide segment of every path, so a slide and all that lies on it move or
// retire together. It starts from the whole registry, because a change in the slide list can shift
// slides other than the one named.
PyResult<ProofList> slide_inventory_proofs(const DocumentLedger& ledger, SlideListChange change) {
  auto proofs = collect_owner_proofs(ledger);
  if (!proofs) return proofs;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  return retain_checked(std::move(*proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    if (proof.destination_path.empty()) return true;
    const PathSegment head = proof.destination_path.segments()[0];
    if (!is_kind(head, SegmentKind::kSlide)) return true;
    const uint64_t i = head.value;
    std::optional<uint64_t> position;
    switch (change.kind) {
      case SlideListChange::Kind::kInsert:
      case SlideListChange::Kind::kInsertMany: {
        // A single insertion counts as 1 whatever `change.count` holds. Inserting 3 slides at 2
        // moves slide 2 to 5 and leaves slide 1.
        const uint64_t n = change.kind == SlideListChange::Kind::kInsert ? 1 : change.count;
        if (i >= change.index && i > kMax - n) {
          return std::unexpected(PyError::internal("native slide count was checked"));
        }
        position = i >= change.index ? i + n : i;
        break;
      }
      case SlideListChange::Kind::kRemove: position = removed(i, change.index); break;
      case SlideListChange::Kind::kMove: position = moved(i, change.index, change.to); break;
    }
    if (!position) return false;
    return readdress(proof, 0, *position);
  });
}

namespace {

// Re-addresses every layout owner of `proofs` (by its index, or the
// leading layout segment of its path) through `place`; a layout without a
// place retires its owners.
template <class Place>
PyResult<ProofList> relocate_layout_proofs(ProofList proofs, Place place) {
  return retain_checked(std::move(proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    if (proof.destination_index) {
      std::optional<uint64_t> at = place(*proof.destination_index);
      if (!at) return false;
      proof.destination_index = *at;
      return true;
    }
    if (proof.destination_path.empty()) return true;
    const PathSegment head = proof.destination_path.segments()[0];
    if (!is_kind(head, SegmentKind::kLayout)) return true;
    std::optional<uint64_t> at = place(head.value);
    if (!at) return false;
    if (*at == head.value) return true;
    return readdress(proof, 0, *at);
  });
}

template <class Place>
PyResult<ProofList> layout_list_proofs(const DocumentLedger& ledger, Place place) {
  auto proofs = collect_owner_proofs(ledger);
  if (!proofs) return proofs;
  return relocate_layout_proofs(std::move(*proofs), place);
}

}  // namespace

// Matches layouts by part name between the two models. With layouts A, B, C before and A, C after,
// an owner on layout 2 moves to 1 and those on layout 1 retire. The proofs must still number
// layouts as `before` does, so this has to run before anything else renumbers them.
PyResult<ProofList> follow_moved_layouts(ProofList proofs, const core::Presentation& before,
                                         const core::Presentation& after) {
  const auto& was = before.layouts;
  const auto& now = after.layouts;
  bool moved = was.size() != now.size();
  for (size_t l = 0; !moved && l < was.size(); ++l) moved = was[l].part_name != now[l].part_name;
  if (!moved) return proofs;
  try {
    std::unordered_map<std::string_view, uint64_t> places;
    places.reserve(now.size());
    // The keys are views of the names in `after`, which outlives the map. emplace keeps the first
    // position if a name occurs twice.
    for (size_t l = 0; l < now.size(); ++l) places.emplace(now[l].part_name, l);
    return relocate_layout_proofs(std::move(proofs), [&](uint64_t i) -> std::optional<uint64_t> {
      if (i >= was.size()) return std::nullopt;
      auto found = places.find(was[i].part_name);
      if (found == places.end()) return std::nullopt;
      return found->second;
    });
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure());
  }
}

PyResult<ProofList> layout_removal_proofs(const DocumentLedger& ledger, uint64_t d) {
  return layout_list_proofs(ledger, [d](uint64_t i) -> std::optional<uint64_t> {
    if (i == d) return std::nullopt;
    return i > d ? i - 1 : i;
  });
}

// `g` is the position of the new layout: with g 1, layout 1 becomes 2 and layout 0 stays. Nothing
// retires.
PyResult<ProofList> layout_insertion_proofs(const DocumentLedger& ledger, uint64_t g) {
  return layout_list_proofs(ledger, [g](uint64_t i) -> std::optional<uint64_t> {
    return i >= g ? i + 1 : i;
  });
}

// Retires every owner beneath a Row segment of the table, while the table's own proof stays with
// renew_grid set. The handle may point to the table or to something inside it, since table_path
// cuts the path back to the frame.
PyResult<ProofList> grid_change_proofs(const core::Presentation& model,
                                       const DocumentLedger& ledger,
                                       const HandleIdentity& handle, const RegistryPart* within) {
  auto proofs = collect_owner_proofs(ledger, within);
  if (!proofs) return proofs;
  auto current = build_owner_path(model, ledger, handle);
  if (!current) return std::unexpected(proofs_value_error("grid owner is absent"));
  const OwnerPath table = table_path(current->path);
  const OwnerRecord* owner = ledger.record_at(table, false);
  if (owner == nullptr) return std::unexpected(proofs_value_error("table owner is absent"));
  retain(*proofs, [&](const SurvivalProof& proof) {
    const OwnerPath& path = proof.destination_path;
    return !(path.size() > table.size() && path_begins_with(path, table) &&
             is_kind(path.segments()[table.size()], SegmentKind::kRow));
  });
  // Looked up after the dropping, which shifts proofs. A `within` that does not cover the table
  // ends in the internal error below.
  auto at = proof_index(*proofs, owner->owner_id());
  if (!at) return std::unexpected(PyError::internal("table inventory supplied survival proof"));
  (*proofs)[*at].renew_grid = true;
  return proofs;
}

// The range includes its last row and column. For rows 0 to 1 and columns 0 to 1, cell (1, 1) gets
// renew_text and its paragraphs and runs lose their proofs, while cell (1, 2) is left alone. No
// path is changed.
PyResult<ProofList> cell_merge_proofs(const DocumentLedger& ledger, const OwnerPath& cell_path,
                                      MergeRange range, const RegistryPart* within) {
  auto proofs = collect_owner_proofs(ledger, within);
  if (!proofs) return proofs;
  const OwnerPath table = table_path(cell_path);
  return retain_checked(std::move(*proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    auto record = record_of(ledger, proof);
    if (!record) return std::unexpected(std::move(record.error()));
    const InventoryEntry& entry = (*record)->entry;
    if (entry.index || !path_begins_with(entry.path, table)) return true;
    auto address = entry.kind.cell_address();
    if (!address) return true;
    auto [row, column] = *address;
    if (row < range.first_row || row > range.last_row || column < range.first_column ||
        column > range.last_column) {
      return true;
    }
    if (is_text_owner(entry.kind)) return false;
    proof.renew_text = true;  // the cell or its text body
    return true;
  });
}

namespace {

// text_replacement_proofs over `proofs`, those of some owners in place.
PyResult<ProofList> mark_text_replacement(const core::Presentation& model, const DocumentLedger& ledger,
                                          const HandleIdentity& handle, PyResult<ProofList> proofs) {
  if (!proofs) return proofs;
  auto current = build_owner_path(model, ledger, handle);
  if (!current) return std::unexpected(proofs_value_error("text mutation owner is absent"));
  auto target = target_owner(handle);
  if (!target) return std::unexpected(proofs_value_error("text mutation needs a bound owner"));
  const OwnerRecord* record = ledger.record_by_owner_id(*target);
  auto target_proof = proof_index(*proofs, *target);
  // A slide target drops nothing: its own proof is flagged and the rest stay as they are. The list
  // must contain that proof, so a miss is an internal error.
  if (record != nullptr && record->entry.kind.is(OwnerKind::Tag::kSlide)) {
    if (!target_proof) return std::unexpected(PyError::internal("unchanged slide proof"));
    (*proofs)[*target_proof].renew_text = true;
    return proofs;
  }
  const OwnerPath& p = current->path;
  const OwnerPath body_path = without_text(p);
  const OwnerRecord* body = ledger.record_at(body_path, true);
  // A target in a paragraph puts only runs at risk, those under its own path; any other target
  // puts all paragraphs and runs under the body path at risk. For target Shape(1)/Paragraph(2),
  // its runs go and Paragraph(0) stays; for target Shape(1), all text owners in it go.
  const bool paragraph_target = has_segment(p, SegmentKind::kParagraph);
  const OwnerPath& scope = paragraph_target ? p : body_path;
  retain(*proofs, [&](const SurvivalProof& proof) {
    // Owners are judged by their registry record. One that has no record or is a layout by index
    // is kept, since no path ties it to the text.
    const OwnerRecord* owner = ledger.record_by_owner_id(proof.owner_scope_id);
    if (owner == nullptr || owner->entry.index) return true;
    const OwnerKind& kind = owner->entry.kind;
    const bool drop = paragraph_target ? kind.is(OwnerKind::Tag::kRun) : is_text_owner(kind);
    // The target survives even where its own kind is being dropped. For a run as target, the scope
    // is the run's own path, so its sibling runs survive too.
    return !(drop && path_begins_with(owner->entry.path, scope) && owner->owner_id() != *target);
  });
  if (auto at = proof_index(*proofs, *target)) (*proofs)[*at].renew_text = true;
  // A paragraph or run target leaves the body unflagged; otherwise the body is renewed along with
  // the target, which may be a separate owner at the same path.
  if (!paragraph_target && body != nullptr) {
    if (auto at = proof_index(*proofs, body->owner_id())) (*proofs)[*at].renew_text = true;
  }
  return proofs;
}

}  // namespace

PyResult<ProofList> text_replacement_proofs(const core::Presentation& model,
                                            const DocumentLedger& ledger,
                                            const HandleIdentity& handle,
                                            const RegistryPart* within) {
  return mark_text_replacement(model, ledger, handle, collect_owner_proofs(ledger, within));
}

PyResult<ProofList> text_replacement_proofs(const core::Presentation& model,
                                            const DocumentLedger& ledger,
                                            const HandleIdentity& handle,
                                            std::span<const OwnerRecord> records) {
  return mark_text_replacement(model, ledger, handle, proofs_in_place(ledger, records));
}

namespace {

// text_append_proofs over `proofs`, those of some owners in place.
PyResult<ProofList> mark_text_append(const DocumentLedger& ledger, const HandleIdentity& handle,
                                     PyResult<ProofList> proofs) {
  if (!proofs) return proofs;
  auto target = target_owner(handle);
  if (!target) return std::unexpected(proofs_value_error("text append needs a bound owner"));
  const OwnerRecord* record = ledger.record_by_owner_id(*target);
  // The base path is read from the registry, not from a model as in mark_text_replacement, so a
  // target without a record is an error here.
  if (record == nullptr) return std::unexpected(proofs_value_error("text append owner is absent"));
  const OwnerPath& base = record->entry.path;
  // Drops paragraph and run owners beneath the target's path, except the target itself. Only the
  // target is flagged; a text body that is a separate owner keeps its proof unflagged.
  retain(*proofs, [&](const SurvivalProof& proof) {
    if (proof.owner_scope_id == *target) return true;
    const OwnerRecord* owner = ledger.record_by_owner_id(proof.owner_scope_id);
    if (owner == nullptr || owner->entry.index) return true;
    return !(is_text_owner(owner->entry.kind) && path_begins_with(owner->entry.path, base));
  });
  if (auto at = proof_index(*proofs, *target)) (*proofs)[*at].renew_text = true;
  return proofs;
}

}  // namespace

PyResult<ProofList> text_append_proofs(const DocumentLedger& ledger, const HandleIdentity& handle,
                                       const RegistryPart* within) {
  return mark_text_append(ledger, handle, collect_owner_proofs(ledger, within));
}

PyResult<ProofList> text_append_proofs(const DocumentLedger& ledger, const HandleIdentity& handle,
                                       std::span<const OwnerRecord> records) {
  return mark_text_append(ledger, handle, proofs_in_place(ledger, records));
}

namespace {

// changed_text_proofs over `records`, whose proofs in place are `proofs`,
// one per record and in the same order.
template <class Records>
PyResult<ProofList> mark_changed_text(const core::Presentation& model, const DocumentLedger& ledger,
                                      const core::Presentation& edited, const Records& records,
                                      PyResult<ProofList> proofs) {
  if (!proofs) return proofs;
  PathSet changed;
  try {
    size_t i = 0;
    // Walks records and proofs in step, relying on one proof per record in the same order; the
    // loop ends with the proofs.
    for (auto it = records.begin(); i < proofs->size(); ++it, ++i) {
      const OwnerRecord& record = *it;
      const OwnerKind& kind = record.entry.kind;
      if (kind.is_text_body()) {
        // Both models are read at the record's present path, so this suits edits that leave owners
        // where they are. header_footer_proofs copes with moved ones by matching identities.
        auto before = resolve_text_body(model, record.entry.path, kind.site);
        auto after = resolve_text_body(edited, record.entry.path, kind.site);
        if (bodies_differ(before, after)) {
          (*proofs)[i].renew_text = true;
          changed.insert(&record.entry.path);
        }
      } else if (kind.is(OwnerKind::Tag::kSlide)) {
        // The slide's own flag follows its notes, not the text of its shapes, which their own body
        // records cover.
        auto slide = owner_path_slide_index(record.entry.path);
        if (!slide) return std::unexpected(std::move(slide.error()));
        const bool in_before = *slide < model.slides.size();
        const bool in_after = *slide < edited.slides.size();
        bool differs = in_before != in_after;
        if (in_before && in_after) {
          const auto& a = model.slides[*slide].notes;
          const auto& b = edited.slides[*slide].notes;
          differs = a.has_value() != b.has_value() || (a && !notes_equal(*a, *b));
        }
        if (differs) (*proofs)[i].renew_text = true;
      }
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        PyError::builtin(PyExc_MemoryError, "changed text inventory allocation failed"));
  }
  // A second pass, once every changed body is known, so paragraphs and runs retire whatever the
  // order of the records.
  retain(*proofs, [&](const SurvivalProof& proof) {
    const OwnerRecord* owner = ledger.record_by_owner_id(proof.owner_scope_id);
    if (owner == nullptr || !is_text_owner(owner->entry.kind)) return true;
    return !in_listed_body(changed, owner->entry.path);
  });
  return proofs;
}

}  // namespace

PyResult<ProofList> changed_text_proofs(const core::Presentation& model,
                                        const DocumentLedger& ledger,
                                        const core::Presentation& edited,
                                        const RegistryPart* within) {
  if (within != nullptr) {
    return mark_changed_text(model, ledger, edited, ledger.owner_registry.part_records(*within),
                             collect_owner_proofs(ledger, *within));
  }
  return mark_changed_text(model, ledger, edited, ledger.owner_registry, collect_owner_proofs(ledger));
}

PyResult<ProofList> header_footer_proofs(const core::Presentation& model,
                                         const DocumentLedger& ledger,
                                         const core::Presentation& edited) {
  auto inventory = take_owner_inventory(edited);
  if (!inventory) return std::unexpected(std::move(inventory.error()));
  return header_footer_proofs(model, ledger, edited, *inventory);
}

namespace {

// Whether the part an owner stands in (a slide with its notes, a layout, a
// master) may differ between the two models. Parts an edit did not touch
// share their models, so a shared model proves the part unchanged; anything
// else counts as changed.
bool owner_part_changed(const core::Presentation& model, const core::Presentation& edited,
                        const InventoryEntry& entry) {
  if (entry.index) {
    const uint64_t l = *entry.index;
    return l >= model.layouts.size() || l >= edited.layouts.size() ||
           model.layouts[l].layout.model != edited.layouts[l].layout.model;
  }
  if (entry.path.empty()) return true;
  const PathSegment first = entry.path.segments()[0];
  const uint64_t i = first.value;
  switch (SegmentKind(first.kind)) {
    case SegmentKind::kSlide: {
      if (i >= model.slides.size() || i >= edited.slides.size()) return true;
      const core::SlideEntry& a = model.slides[i];
      const core::SlideEntry& b = edited.slides[i];
      if (a.slide.model != b.slide.model || a.notes.has_value() != b.notes.has_value()) return true;
      return a.notes && a.notes->notes.model != b.notes->notes.model;
    }
    case SegmentKind::kLayout:
      return i >= model.layouts.size() || i >= edited.layouts.size() ||
             model.layouts[i].layout.model != edited.layouts[i].layout.model;
    case SegmentKind::kMaster: {
      if (i >= model.masters.size() || i >= edited.masters.size()) return true;
      // Only masters held as the first alternative are compared by model; a master held any other
      // way counts as changed.
      const auto* a = std::get_if<0>(&model.masters[i].master);
      const auto* b = std::get_if<0>(&edited.masters[i].master);
      return a == nullptr || b == nullptr || a->model != b->model;
    }
    default:
      return true;
  }
}

// header_footer_proofs for the owners `records` of the registry, matched
// against `edited_inventory`, the edited model's listing of their parts.
template <class Records>
PyResult<ProofList> footer_proofs_over(const core::Presentation& model, const core::Presentation& edited,
                                       const OwnerInventory& edited_inventory, const Records& records) {
  const OwnerInventory* inventory = &edited_inventory;
  ProofList proofs;
  PathSet changed;
  // Owners of untouched parts stay where they are; only those of changed
  // parts are matched by identity, so an edit of one slide costs that slide.
  const bool same_lists = model.slides.size() == edited.slides.size() &&
                          model.layouts.size() == edited.layouts.size() &&
                          model.masters.size() == edited.masters.size();
  // With list lengths unequal, a position may no longer name the same part in both models, so
  // every owner is matched by identity instead.
  auto in_changed_part = [&](const InventoryEntry& entry) {
    return !same_lists || owner_part_changed(model, edited, entry);
  };
  try {
    // Each identity of the changed parts of the edited model: its first
    // entry and how many share it.
    std::unordered_map<const OwnerKind*, std::pair<size_t, size_t>, KindHash, KindEqual> identities;
    // The keys point into the inventory, which must outlive the map. An identity at entries 4 and
    // 9 ends as {4, 2}; an entry is created with count 0 and raised in the same pass, so a unique
    // one ends at 1.
    for (size_t i = 0; i < inventory->size(); ++i) {
      if (!in_changed_part((*inventory)[i])) continue;
      auto [at, added] = identities.try_emplace(&(*inventory)[i].kind, i, 0);
      ++at->second.second;
    }
    proofs.reserve(records.size());
    for (const OwnerRecord& record : records) {
      const OwnerKind& kind = record.entry.kind;
      if (!in_changed_part(record.entry)) {
        SurvivalProof proof;
        auto path = record.entry.path.try_clone();
        if (!path) {
          return std::unexpected(PyError::builtin(PyExc_MemoryError, "footer owner allocation failed"));
        }
        proof.destination_path = std::move(*path);
        proof.destination_index = record.entry.index;
        proof.owner_scope_id = record.owner_id();
        proofs.push_back(std::move(proof));
        continue;
      }
      // Retires text of a body already found changed. It depends on the order of the records: a
      // body has to come before its paragraphs and runs, or `changed` does not yet hold its path.
      if (is_text_owner(kind) && in_listed_body(changed, record.entry.path)) continue;
      auto found = identities.find(&kind);
      if (found == identities.end()) continue;
      // Shapes that share an id (LibreOffice writes layouts so) cannot be
      // told apart: their owners retire and the edit stands.
      if (found->second.second > 1) continue;
      const InventoryEntry* match = &(*inventory)[found->second.first];
      SurvivalProof proof;
      auto path = match->path.try_clone();
      if (!path) {
        return std::unexpected(PyError::builtin(PyExc_MemoryError, "footer owner allocation failed"));
      }
      proof.destination_path = std::move(*path);
      proof.destination_index = match->index;
      proof.owner_scope_id = record.owner_id();
      // A shape is flagged by its own text body, read before at the old path and after at the new
      // one. `changed` is left to the body's own record.
      if (kind.is(OwnerKind::Tag::kShape)) {
        proof.renew_text = bodies_differ(resolve_text_body(model, record.entry.path, TextSite{}),
                                         resolve_text_body(edited, match->path, TextSite{}));
      } else if (kind.is_text_body()) {
        if (bodies_differ(resolve_text_body(model, record.entry.path, kind.site),
                          resolve_text_body(edited, match->path, kind.site))) {
          proof.renew_text = true;
          // Stored under the old path, because the test above compares the registry paths of
          // paragraphs and runs.
          changed.insert(&record.entry.path);
        }
      }
      proofs.push_back(std::move(proof));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(PyError::builtin(PyExc_MemoryError, "footer owner allocation failed"));
  }
  return proofs;
}

}  // namespace

PyResult<ProofList> header_footer_proofs(const core::Presentation& model,
                                         const DocumentLedger& ledger,
                                         const core::Presentation& edited,
                                         const OwnerInventory& edited_inventory) {
  return footer_proofs_over(model, edited, edited_inventory, ledger.owner_registry);
}

PyResult<ProofList> header_footer_proofs(const core::Presentation& model, const DocumentLedger& ledger,
                                         const core::Presentation& edited, const RegistryPart& part) {
  OwnerInventory inventory;
  if (auto listed = part_owner_inventory(edited, part, inventory); !listed) {
    return std::unexpected(std::move(listed.error()));
  }
  return footer_proofs_over(model, edited, inventory, ledger.owner_registry.part_records(part));
}

// Works on proofs that are already made, perhaps re-addressed, since all tests use registry
// records and not destination paths. The element's own owner survives with renewal flags, owners
// outside it stay as they are, and the kind of view decides what survives inside.
PyResult<ProofList> element_replacement_proofs(ProofList proofs, const DocumentLedger& ledger,
                                               const HandleIdentity& element,
                                               ElementViewKind kind) {
  auto target = target_owner(element);
  if (!target) return std::unexpected(proofs_value_error("Element owner is absent"));
  const OwnerRecord* target_record = ledger.record_by_owner_id(*target);
  if (target_record == nullptr) return std::unexpected(proofs_value_error("Element owner is absent"));
  // A layout owner stands at the one-segment path Layout(index).
  auto begins_with_element = [&](const OwnerRecord& record) {
    // Gives indexed owners the same form as paths, so that with Layout(2) as element, an owner at
    // Layout(2)/Shape(0) is recognised as lying inside it.
    OwnerPath own, element_path;
    if (record.entry.index) (void)own.try_push(SegmentKind::kLayout, *record.entry.index);
    if (target_record->entry.index) {
      (void)element_path.try_push(SegmentKind::kLayout, *target_record->entry.index);
    }
    return path_begins_with(record.entry.index ? own : record.entry.path,
                            target_record->entry.index ? element_path : target_record->entry.path);
  };
  return retain_checked(std::move(proofs), [&](SurvivalProof& proof) -> PyResult<bool> {
    auto record = record_of(ledger, proof);
    if (!record) return std::unexpected(std::move(record.error()));
    if ((*record)->owner_id() == *target) {
      // Each flag follows the view: a table view leaves renew_xml_child unset, a run view leaves
      // renew_text unset, and renew_grid depends on whether the record has a grid. Existing values
      // are overwritten, not added to.
      proof.renew_xml_child = kind != ElementViewKind::kTable;
      proof.renew_text = kind != ElementViewKind::kRun;
      proof.renew_grid = (*record)->entry.has_grid;
      return true;
    }
    if (!begins_with_element(**record)) return true;
    const OwnerKind& owner = (*record)->entry.kind;
    // A text frame view retires paragraphs and runs inside, a paragraph view only runs, a run view
    // nothing. Any other view, a table included, retires everything inside the element.
    switch (kind) {
      case ElementViewKind::kTextFrame: return !is_text_owner(owner);
      case ElementViewKind::kParagraph: return !owner.is(OwnerKind::Tag::kRun);
      case ElementViewKind::kRun: return true;
      default: return false;
    }
  });
}

// Tests where owners will stand after the edit, not where they stood, so `path` must be given in
// the edited numbering. Proofs with an index are kept whatever the path.
ProofList drop_proofs_under_path(ProofList proofs, const OwnerPath& path) {
  retain(proofs, [&](const SurvivalProof& proof) {
    return proof.destination_index || !path_begins_with(proof.destination_path, path);
  });
  return proofs;
}

// Removes the entries that name both the fill's innermost owner and this slot; the owner's other
// slots keep theirs. An unbound handle, or one without an owner scope, removes nothing.
void drop_fill_owner_entries(std::vector<GradientOwnership>& entries, const HandleIdentity& fill,
                             uint8_t fill_slot) {
  if (!fill.binding) return;
  auto owner = innermost_owner_scope_id(fill);
  if (!owner) return;
  std::erase_if(entries, [&](const GradientOwnership& entry) {
    return entry.owner_scope_id == *owner && entry.fill_slot == fill_slot;
  });
}

}  // namespace quarn::py
