/*
 * Turns owner paths, lists of typed segments, into shapes, table cells and text bodies of a
 * presentation model. A path's root segment picks the part, its Shape segments give the way down
 * that part's shape tree, and Row and Column segments pick a cell. Read results carry the tree
 * next to a raw pointer into it, so the pointer stays good while the result is held. The in-place
 * edit functions first probe by reading and only then take the model for writing. build_owner_path
 * comes before all this for a stored handle: it swaps a stale prefix for the place the ledger now
 * records.
 */
#include "py/resolve.hh"

#include "dml/text_ops.hh"

namespace quarn::py {

namespace {

// The reading walk from the part's (cached) tree.
std::optional<ResolvedShape> walk(const core::Presentation& model, const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return std::nullopt;
  std::vector<uint64_t> chain = path_shape_indices(path);
  if (chain.empty()) return std::nullopt;
  // Success can still carry a null tree, so both the result and the pointer in it are tested
  // before the children are read.
  auto tree = part_shape_tree(model, root->type, root->index);
  if (!tree || *tree == nullptr) return std::nullopt;
  const pml::ShapeElement* shape = core::reading_walk((*tree)->children, chain);
  if (shape == nullptr) return std::nullopt;
  // Moving the tree moves only the reference to it; the nodes stay where they are, so `shape`
  // remains valid inside the result.
  return ResolvedShape{std::move(*tree), shape};
}

// The first Row is kept while a later Column overwrites an earlier one, so Row 2, Column 1, Column
// 4 gives (2, 4). A path lacking either one has no cell address.
std::optional<std::pair<uint64_t, uint64_t>> cell_of_path(const OwnerPath& path) {
  std::optional<uint64_t> row, column;
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kRow) && !row) row = segment.value;
    if (is_kind(segment, SegmentKind::kColumn)) column = segment.value;
  }
  if (!row || !column) return std::nullopt;
  return std::pair{*row, *column};
}

// The column is checked against its own row, as rows need not be equally long: in a row of two
// cells, column 2 gives null. The row test must come first, since the second test indexes with it.
const dml::TableCell* cell_at(const dml::TableModel& table, uint64_t row, uint64_t column) {
  if (row >= table.rows.size() || column >= table.rows[row].cells.size()) return nullptr;
  return &table.rows[row].cells[column];
}

}  // namespace

// Path order decides, not kind: a Layout segment ahead of a Master one gives the layout. The error
// is returned as a value, and the resolvers here drop it and answer absent.
PyResult<core::PartOwnerKind> owner_path_root(const OwnerPath& path) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kSlide)) {
      return core::PartOwnerKind{core::PartOwnerType::kSlide, segment.value};
    }
    if (is_kind(segment, SegmentKind::kLayout)) {
      return core::PartOwnerKind{core::PartOwnerType::kLayout, segment.value};
    }
    if (is_kind(segment, SegmentKind::kMaster)) {
      return core::PartOwnerKind{core::PartOwnerType::kMaster, segment.value};
    }
  }
  return std::unexpected(PyError::builtin(PyExc_IndexError, "shape part owner is missing"));
}

PyResult<uint64_t> owner_path_slide_index(const OwnerPath& path) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kSlide)) return segment.value;
  }
  return std::unexpected(PyError::builtin(PyExc_IndexError, "slide index is missing"));
}

// Segments of other kinds are skipped. Slide 0, Shape 2, Shape 5, Paragraph 1 gives {2, 5}: the
// part's shape 2, then shape 5 within it.
std::vector<uint64_t> path_shape_indices(const OwnerPath& path) {
  std::vector<uint64_t> chain;
  chain.reserve(4);
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kShape)) chain.push_back(segment.value);
  }
  return chain;
}

std::optional<ResolvedShape> resolve_owner_path(const core::Presentation& model,
                                                const OwnerPath& path) {
  return walk(model, path);
}

// Both a missing root and a failed validation become a plain absence. The result stays tied to
// `trees`, so the session must outlive it.
std::optional<core::ValidatedShapePath> resolve_owner_path_mut(core::ShapeTreeSession& trees,
                                                               const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return std::nullopt;
  auto checked = core::validate_shape_path(trees, *root, path_shape_indices(path));
  if (!checked) return std::nullopt;
  return std::move(*checked);
}

// Runs the same steps as walk but descends with shape_at_path, so a shape that reads fine inside
// an alternate content is absent here. The in-place edit functions probe with this one because
// they descend the same way.
std::optional<ResolvedShape> resolve_owner_path_for_edit(const core::Presentation& model,
                                                         const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return std::nullopt;
  const std::vector<uint64_t> chain = path_shape_indices(path);
  if (chain.empty()) return std::nullopt;
  auto tree = core::read_owner_shape_tree(model, *root);
  if (!tree) return std::nullopt;
  const pml::ShapeElement* shape = core::shape_at_path((*tree)->children, chain);
  if (shape == nullptr) return std::nullopt;
  return ResolvedShape{std::move(*tree), shape};
}

pml::ShapeElement* live_shape_mut(core::Presentation& model, const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return nullptr;
  // Found on the shared tree first, so that a miss unshares nothing; the
  // reference is dropped before the tree is taken for writing, or it would
  // count as another reader and force a copy.
  if (!resolve_owner_path_for_edit(model, path)) return nullptr;
  const std::vector<uint64_t> chain = path_shape_indices(path);
  // From here on the model may have been changed, which is why the probe above had to succeed
  // first.
  pml::CommonSlideData* data = core::owner_slide_data_mut(model, *root);
  if (data == nullptr) return nullptr;
  auto tree = data->shape_tree.edit_tree();
  if (!tree) return nullptr;
  // The chain is walked again on the writable tree. A pointer kept from the probe could belong to
  // the shared tree that other readers still see.
  return core::shape_at_path((*tree)->children, chain);
}

const dml::TableCell* table_cell_for_edit(const core::Presentation& model, const OwnerPath& path) {
  auto address = cell_of_path(path);
  if (!address) return nullptr;
  // The model holds the tree, so the cell outlives the resolution.
  auto frame = resolve_owner_path_for_edit(model, path);
  // The first star opens the optional, the second gives the shape held by the ResolvedShape.
  const dml::TableModel* table = frame ? frame_table(**frame) : nullptr;
  return table != nullptr ? cell_at(*table, address->first, address->second) : nullptr;
}

dml::TableCell* live_table_cell_mut(core::Presentation& model, const OwnerPath& path) {
  auto address = cell_of_path(path);
  if (!address) return nullptr;
  // Probes the cell itself, not just its frame: with a valid frame and a row out of range,
  // live_shape_mut alone would unshare the part for nothing.
  if (table_cell_for_edit(model, path) == nullptr) return nullptr;
  pml::ShapeElement* shape = live_shape_mut(model, path);
  pml::GraphicFrameShape* frame = shape != nullptr ? shape->frame() : nullptr;
  if (frame == nullptr) return nullptr;
  auto& payload = frame->graphic.data.payload;
  // The payload is dereferenced twice below, so both its kind and the presence of a table are
  // checked first.
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  dml::TableModel& table = **payload.table;
  // The cast only removes the const that cell_at adds; `table` itself is reached through a mutable
  // frame.
  return const_cast<dml::TableCell*>(cell_at(table, address->first, address->second));
}

std::optional<ResolvedCell> resolve_table_cell(const core::Presentation& model,
                                               const DocumentLedger& ledger,
                                               const HandleIdentity& identity) {
  auto rebased = build_owner_path(model, ledger, identity);
  if (!rebased) return std::nullopt;
  // The rebased path finds the frame even after its shape has moved within the document.
  auto frame = resolve_owner_path(model, rebased->path);
  if (!frame) return std::nullopt;
  const dml::TableModel* table = frame_table(**frame);
  if (table == nullptr) return std::nullopt;
  // Row and column come from the handle's own path, not the rebased one. A handle at Shape 2, Row
  // 1, Column 3 whose owning shape is now Shape 4 reads cell (1, 3) of Shape 4.
  auto address = cell_of_path(identity.path);
  if (!address) return std::nullopt;
  const dml::TableCell* cell = cell_at(*table, address->first, address->second);
  if (cell == nullptr) return std::nullopt;
  return ResolvedCell{std::move(*frame), cell, address->first, address->second};
}

std::optional<TableCellMut> resolve_table_cell_mut(core::ShapeTreeSession& trees,
                                                   const OwnerPath& path) {
  auto address = cell_of_path(path);
  if (!address) return std::nullopt;
  auto frame = resolve_owner_path_mut(trees, path);
  if (!frame) return std::nullopt;
  auto shape = core::validated_shape(*frame);
  const dml::TableModel* table = shape ? frame_table(**shape) : nullptr;
  // The cell must exist now, but only its indices are kept; table_cell_mut looks it up again on
  // each call, so no pointer into a tree that may be replaced is stored.
  if (table == nullptr || cell_at(*table, address->first, address->second) == nullptr) {
    return std::nullopt;
  }
  return TableCellMut{std::move(*frame), address->first, address->second};
}

// Repeats the kind and bounds checks, since the table may have changed after the TableCellMut was
// made. The returned pointer should be used at once and not kept across further edits.
dml::TableCell* table_cell_mut(TableCellMut& cell) {
  auto shape = core::validated_shape_mut_by_owner(cell.frame);
  if (!shape) return nullptr;
  pml::GraphicFrameShape* frame = (*shape)->frame();
  if (frame == nullptr) return nullptr;
  auto& payload = frame->graphic.data.payload;
  if (payload.kind != pml::GraphicPayload::Kind::Table || !payload.table) return nullptr;
  dml::TableModel& table = **payload.table;
  if (cell.row >= table.rows.size() || cell.column >= table.rows[cell.row].cells.size()) {
    return nullptr;
  }
  return &table.rows[cell.row].cells[cell.column];
}

std::optional<ResolvedTextBody> resolve_text_body(const core::Presentation& model,
                                                  const OwnerPath& path, const TextSite& site) {
  auto holder = resolve_owner_path(model, path);
  if (!holder) return std::nullopt;
  const dml::TextBody* body = nullptr;
  // The path only reaches the frame; which cell is meant comes from the site's row and column, not
  // from Row or Column segments in the path.
  if (site.in_cell) {
    const dml::TableModel* table = frame_table(**holder);
    if (table == nullptr) return std::nullopt;
    const dml::TableCell* cell = cell_at(*table, site.row, site.column);
    if (cell == nullptr || !cell->text_body) return std::nullopt;
    body = &cell->text_body->body();
  } else {
    const pml::SpShape* sp = (*holder)->sp();
    if (sp == nullptr || !sp->text_body) return std::nullopt;
    body = &**sp->text_body;
  }
  return ResolvedTextBody{std::move(*holder), body};
}

std::optional<ResolvedTextBody> resolve_shown_text_body(const core::Presentation& model,
                                                        const OwnerPath& path, const TextSite& site) {
  auto body = resolve_text_body(model, path, site);
  // Outside a cell a miss is final. Within one, it may mean a missing cell or a cell without a
  // body, and the steps below tell these apart.
  if (body || !site.in_cell) return body;
  auto holder = resolve_owner_path(model, path);
  if (!holder) return std::nullopt;
  const dml::TableModel* table = frame_table(**holder);
  if (table == nullptr || cell_at(*table, site.row, site.column) == nullptr) return std::nullopt;
  // One constant body serves all such cells and lives until the program ends, so the pointer never
  // dangles. It is not part of the holder's tree, and writing must not go through it.
  static const dml::TextBody kEmpty = dml::new_text_body();
  return ResolvedTextBody{std::move(*holder), &kEmpty};
}

std::optional<HandleIdentity> build_owner_path(const core::Presentation& model,
                                               const DocumentLedger& ledger,
                                               const HandleIdentity& identity) {
  if (!identity.binding) return identity.try_clone();
  // Compares document identity, not contents, so a handle from another document with equal
  // contents is refused.
  if (!identity.binding->document.same(ledger.document)) return std::nullopt;
  std::optional<uint64_t> owner = innermost_owner_scope_id(identity);
  if (!owner) return identity.try_clone();
  const OwnerRecord* record = ledger.record_by_owner_id(*owner);
  if (record == nullptr) return std::nullopt;
  const OwnerKind& kind = record->entry.kind;
  auto segments = identity.path.segments();

  // For a layout owner only the index in the Layout segment is renewed and the rest is copied:
  // with recorded index 3, Layout 1, Shape 2 becomes Layout 3, Shape 2. Without a recorded index
  // the path stays as it is.
  if (kind.is(OwnerKind::Tag::kLayout)) {
    auto copy = identity.try_clone();
    if (!copy) return std::nullopt;
    if (!record->entry.index) return copy;
    OwnerPath path;
    for (PathSegment segment : segments) {
      if (is_kind(segment, SegmentKind::kLayout)) segment.value = *record->entry.index;
      if (!path.try_push(segment)) return std::nullopt;
    }
    copy->path = std::move(path);
    return copy;
  }

  // The graft segment: where the owner's current path replaces the
  // handle's own prefix.
  auto first_of = [&](SegmentKind k) -> std::optional<size_t> {
    for (size_t i = 0; i < segments.size(); ++i) {
      if (is_kind(segments[i], k)) return i;
    }
    return std::nullopt;
  };
  auto last_of = [&](SegmentKind k) -> std::optional<size_t> {
    // Counts from size() down to 1 and reads i - 1, because an unsigned index could not go below
    // zero to end the loop.
    for (size_t i = segments.size(); i > 0; --i) {
      if (is_kind(segments[i - 1], k)) return i - 1;
    }
    return std::nullopt;
  };
  std::optional<size_t> graft;
  // Masters and slides are looked for from the front, nested owners from the back. In Slide 0,
  // Shape 2, Shape 5, Paragraph 1 a shape owner grafts at Shape 5; taking Shape 2 would leave
  // Shape 5 in the tail, added after a path that already ends in the owner's shape.
  switch (kind.tag) {
    case OwnerKind::Tag::kMaster: graft = first_of(SegmentKind::kMaster); break;
    case OwnerKind::Tag::kSlide: graft = first_of(SegmentKind::kSlide); break;
    case OwnerKind::Tag::kShape: graft = last_of(SegmentKind::kShape); break;
    case OwnerKind::Tag::kCell: graft = last_of(SegmentKind::kColumn); break;
    case OwnerKind::Tag::kParagraph: graft = last_of(SegmentKind::kParagraph); break;
    case OwnerKind::Tag::kRun: graft = last_of(SegmentKind::kRun); break;
    case OwnerKind::Tag::kTextBody: {
      // A text body owner counts as gone once its recorded path and site no longer lead to a body.
      if (!resolve_text_body(model, record->entry.path, kind.site)) return std::nullopt;
      auto column = last_of(SegmentKind::kColumn);
      auto shape = last_of(SegmentKind::kShape);
      // A text body has no segment of its own, so the later of the last Column and last Shape
      // stands for its holder. In Slide, Shape, Row, Column, Paragraph these sit at 3 and 1; the
      // graft is 3 and the Paragraph survives.
      if (column && shape) {
        graft = std::max(*column, *shape);
      } else {
        graft = column ? column : shape;
      }
      break;
    }
    case OwnerKind::Tag::kLayout: break;
  }
  // Without a segment of the owner's kind there is nowhere to join the two paths.
  if (!graft) return std::nullopt;

  auto copy = identity.try_clone();
  if (!copy) return std::nullopt;
  auto path = record->entry.path.try_clone();
  if (!path) return std::nullopt;
  // Appends what follows the graft. With the owner now at Slide 0, Shape 4, a handle at Slide 1,
  // Shape 2, Paragraph 0 becomes Slide 0, Shape 4, Paragraph 0.
  for (size_t i = *graft + 1; i < segments.size(); ++i) {
    if (!path->try_push(segments[i])) return std::nullopt;
  }
  // Only the path is replaced; the binding and the rest of the identity stay as cloned.
  copy->path = std::move(*path);
  return copy;
}

}  // namespace quarn::py
