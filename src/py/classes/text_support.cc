/*
 * Finds the text body an owner path leads to, in a shape or in a table cell, and reads, edits or
 * replaces it. Reading goes through resolve_text_body. Writing takes one of two routes:
 * TextBodyWrite edits within a shape tree session and must be ended with `finish`, while
 * copy_text_body hands out a separate copy that install_text_body later puts back under the same
 * path. Handles are checked against the ledger before their paths are trusted, and new ones are
 * captured either from the present ledger or from a prepared transaction.
 */
#include "py/classes/text_support.hh"

#include "dml/text_ops.hh"
#include "dml/text_run_properties.hh"
#include "xml/writer.hh"

namespace quarn::py {

PyError index_error(const char* message) { return PyError::builtin(PyExc_IndexError, message); }
PyError value_error(std::string message) {
  return PyError::builtin(PyExc_ValueError, std::move(message));
}
PyError no_text_frame_error() { return value_error("shape has no text frame"); }
PyError paragraph_range_error() { return index_error("paragraph index out of range"); }
PyError path_memory_error() {
  return PyError::builtin(PyExc_MemoryError, "captured owner path allocation failed");
}

// A path is in a cell only if it has both a row and a column; one alone gives the default site.
// Row 2 with column 1 gives {true, 2, 1}. The first row segment counts, but the last column
// segment.
TextSite text_site_of(const OwnerPath& path) {
  std::optional<uint64_t> row, column;
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, SegmentKind::kRow) && !row) row = segment.value;
    if (is_kind(segment, SegmentKind::kColumn)) column = segment.value;
  }
  if (!row || !column) return TextSite{};
  return TextSite{true, *row, *column};
}

// The first segment of the kind wins. Callers need the empty result to tell an absent segment from
// one whose value is 0.
std::optional<uint64_t> segment_value(const OwnerPath& path, SegmentKind kind) {
  for (const PathSegment& segment : path.segments()) {
    if (is_kind(segment, kind)) return segment.value;
  }
  return std::nullopt;
}

// Extends a clone, so the given path stays as it was even when the push fails. Either failure
// becomes the same MemoryError.
PyResult<OwnerPath> path_with(const OwnerPath& path, SegmentKind kind, uint64_t value) {
  auto copy = path.try_clone();
  if (!copy || !copy->try_push(kind, value)) return std::unexpected(path_memory_error());
  return std::move(*copy);
}

std::optional<ResolvedTextBody> resolve_text_body(const core::Presentation& model,
                                                  const OwnerPath& path) {
  return resolve_shown_text_body(model, path, text_site_of(path));
}

// Looks for a master, then a text style, then a paragraph, in that order, passing over other
// segments between them. Master 1, style 0, paragraph 2 gives the title style of master 1 at level
// 3. If one of the three is missing, the path is not a master level and the result is empty.
std::optional<MasterLevel> master_level_of_path(const OwnerPath& path) {
  static constexpr const char* kStyles[] = {"title", "body", "other"};
  auto segments = path.segments();
  size_t i = 0;
  while (i < segments.size() && !is_kind(segments[i], SegmentKind::kMaster)) ++i;
  if (i == segments.size()) return std::nullopt;
  const uint64_t master = segments[i].value;
  // A style value of 3 or more is passed over like an unrelated segment, which keeps the index
  // into kStyles within its three names.
  while (i < segments.size() &&
         !(is_kind(segments[i], SegmentKind::kTextStyles) && segments[i].value < 3)) {
    ++i;
  }
  if (i == segments.size()) return std::nullopt;
  const char* style = kStyles[segments[i].value];
  while (i < segments.size() && !is_kind(segments[i], SegmentKind::kParagraph)) ++i;
  if (i == segments.size()) return std::nullopt;
  const uint64_t level = segments[i].value;
  // Paragraphs 0 to 8 become levels 1 to 9. Anything larger is turned into 10 before the narrowing
  // below, which could otherwise wrap a huge value round to a valid level.
  if (level >= 9) return MasterLevel{style, master, 10};  // refused by the core as out of range
  return MasterLevel{style, master, uint32_t(level + 1)};
}

// Prepares one of two forms. For a cell, `copy_` holds a body of its own that reaches the table
// only in `finish`; for a shape, `shape_body_` points into the session's tree and edits land there
// at once. Either way the caller must call `finish` after the edit.
std::optional<TextBodyWrite> TextBodyWrite::resolve(core::ShapeTreeSession& trees,
                                                    const OwnerPath& path) {
  TextBodyWrite write;
  const TextSite site = text_site_of(path);
  if (site.in_cell) {
    auto cell = resolve_table_cell_mut(trees, path);
    if (!cell) return std::nullopt;
    // Read the cell through a const walk: taking it for writing marks the
    // owner changed, which only `finish` may decide.
    auto frame = core::validated_shape(cell->frame);
    if (!frame) return std::nullopt;
    const dml::TableModel* table = frame_table(**frame);
    if (table == nullptr) return std::nullopt;
    // Row and column are used without a bounds check, so this relies on resolve_table_cell_mut
    // returning only positions that exist in the table.
    const dml::TableCell& current = table->rows[cell->row].cells[cell->column];
    if (current.text_body) {
      write.copy_ = current.text_body->body();
    } else {
      // A cell may lack a text body, so it starts from a new one and `created_` records that. A
      // shape without a body gets no such help and resolves to nothing below.
      write.copy_ = dml::new_text_body();
      write.created_ = true;
    }
    write.cell_ = std::move(*cell);
    return write;
  }
  auto at = resolve_owner_path_mut(trees, path);
  if (!at) return std::nullopt;
  auto shape = core::validated_shape(*at);
  if (!shape || (*shape)->sp() == nullptr || !(*shape)->sp()->text_body) return std::nullopt;
  write.at_ = std::move(*at);
  // The tree is the session's own copy; writing through it is safe, and the
  // owner is marked for storing only by `finish`. The body is reached through
  // the element's writable records: a shape or body shared with others (the
  // same bytes read elsewhere) is copied first, so they stay as they were.
  pml::ShapeElement& element = const_cast<pml::ShapeElement&>(**shape);
  // Valid only while the session's tree keeps this body in place; replacing the shape or its body
  // would leave the pointer dangling.
  write.shape_body_ = &**element.sp()->text_body;
  return write;
}

// Call once, after the last edit: the cell branch moves the copy out, so a second call would store
// a moved-from body. The shape branch has nothing to store, since its edits are already in the
// tree, and only marks the owner as changed.
void TextBodyWrite::finish() {
  if (cell_) {
    if (dml::TableCell* cell = table_cell_mut(*cell_)) {
      cell->text_body = dml::CellTextBody::from_model(std::move(*copy_));
    }
    return;
  }
  (void)core::validated_shape_mut_by_owner(at_);
}

// Reads from the model without a session and returns a full copy, so edits to it stay out of the
// document until install_text_body is called. The flag beside the body is true when the cell had
// none and a new one was made.
std::optional<TextBodyCopy> copy_text_body(const core::Presentation& model, const OwnerPath& path) {
  auto root = owner_path_root(path);
  if (!root) return std::nullopt;
  auto tree = core::read_owner_shape_tree(model, *root);
  if (!tree) return std::nullopt;
  // The shape indices are followed down from the root's children. An empty chain names no shape at
  // all, so there is no body to copy.
  const std::vector<uint64_t> chain = path_shape_indices(path);
  if (chain.empty()) return std::nullopt;
  const pml::ShapeElement* shape = core::shape_at_path((*tree)->children, chain);
  if (shape == nullptr) return std::nullopt;
  const TextSite site = text_site_of(path);
  if (site.in_cell) {
    const dml::TableModel* table = frame_table(*shape);
    // The row is tested before the column because the column test already indexes into that row.
    if (table == nullptr || site.row >= table->rows.size() ||
        site.column >= table->rows[site.row].cells.size()) {
      return std::nullopt;
    }
    const dml::TableCell& cell = table->rows[site.row].cells[site.column];
    if (!cell.text_body) return TextBodyCopy{dml::new_text_body(), true};
    return TextBodyCopy{cell.text_body->body(), false};
  }
  const pml::SpShape* sp = shape->sp();
  if (sp == nullptr || !sp->text_body) return std::nullopt;
  // The first dereference opens the optional and the second reaches the body behind it, which is
  // copied whole.
  return TextBodyCopy{**sp->text_body, false};
}

// The second half of copy_text_body: walks to the same place by the same path and replaces the
// body as a whole. Anything not found on the way is an internal error and not a user's mistake.
PyResult<void> install_text_body(core::Presentation& model, const OwnerPath& path,
                                 dml::TextBody body) {
  // The copy came from this very model under the same exclusive borrow, so
  // every step below finds what copy_text_body found.
  auto broken = [] { return PyError::internal("text body owner changed under an exclusive borrow"); };
  pml::ShapeElement* shape = live_shape_mut(model, path);
  if (shape == nullptr) return std::unexpected(broken());
  const TextSite site = text_site_of(path);
  if (site.in_cell) {
    pml::GraphicFrameShape* frame = shape->frame();
    auto* payload = frame != nullptr ? &frame->graphic.data.payload : nullptr;
    // Each condition guards the next, and the table may be dereferenced only after all of them:
    // the frame must exist, its payload must be a table, and that table must be present.
    if (payload == nullptr || payload->kind != pml::GraphicPayload::Kind::Table || !payload->table) {
      return std::unexpected(broken());
    }
    dml::TableModel& table = **payload->table;
    if (site.row >= table.rows.size() || site.column >= table.rows[site.row].cells.size()) {
      return std::unexpected(broken());
    }
    // Also gives a body to a cell that had none, which is the case copy_text_body flags as new.
    // The shape branch below replaces only a body that already exists.
    table.rows[site.row].cells[site.column].text_body = dml::CellTextBody::from_model(std::move(body));
    return {};
  }
  pml::SpShape* sp = shape->sp();
  if (sp == nullptr || !sp->text_body) return std::unexpected(broken());
  **sp->text_body = std::move(body);
  return {};
}

// The two callbacks produce the same kind of proofs from different sources, a span of records or a
// registry part. Both must branch on `append` alike, or the result would depend on which one gets
// called.
PyResult<PreparedTransaction> prepare_text_transaction(Mutation& m, const HandleIdentity& handle,
                                                       bool append) {
  // Every owner a text proof retires or renews lies in the part of the
  // handle's owner, and in its table cell when it has one.
  return m.prepare_in_cell(
      innermost_owner_scope_id(handle),
      [&](std::span<const OwnerRecord> records) {
        return append ? text_append_proofs(m.ledger(), handle, records)
                      : text_replacement_proofs(m.current(), m.ledger(), handle, records);
      },
      [&](const RegistryPart* part) {
        return append ? text_append_proofs(m.ledger(), handle, part)
                      : text_replacement_proofs(m.current(), m.ledger(), handle, part);
      });
}

PyResult<void> drop_unlinked_relationships(Mutation& m, const core::RelationshipIdSet& linked) {
  // Leaves before the trees are stored, so an edit with no relationship ids to look at keeps its
  // trees open.
  if (linked.empty()) return {};
  auto owner = owner_path_root(m.owner().path);
  if (!owner) return {};  // text outside a slide, layout or master part
  // The edit is done with its trees: they move into their parts, which the
  // publication then finds stored, instead of being copied there and kept.
  if (auto stored = m.store_trees(); !stored) return stored;
  if (auto dropped = core::drop_relationships_text_left(m.edited(), *owner, linked); !dropped) {
    return std::unexpected(map_core_error(std::move(dropped.error())));
  }
  return {};
}

// For callers that hold a payload but no handle object of the right class, such as an iterator.
// The handle is checked first and only then is its owner path built. An absent owner is not an
// error here; callers must test for it.
PyResult<HeldHandleRead> begin_held_handle_read(const HandlePayload& handle, HandleKind kind) {
  PyObject* presentation = handle.presentation.get();
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  if (auto stale = handle_error_for(presentation, access->ledger(), handle, kind.kind, kind.suffix)) {
    return std::unexpected(std::move(*stale));
  }
  auto owner = build_owner_path(access->model(), access->ledger(), handle.identity);
  // The access moves into the result, so it lasts as long as the caller keeps the result, and
  // pointers read from the model should not outlive it.
  return HeldHandleRead{std::move(*access), std::move(owner)};
}

// The number is the one stored in the handle's path. Whether the body still has that many
// paragraphs is not checked, so callers must look it up with paragraph_at or compare it
// themselves.
PyResult<uint64_t> paragraph_index_of_handle(Object<HandlePayload>& self) {
  {
    auto access = Access::begin(self, kParagraphHandle);
    if (!access) return std::unexpected(std::move(access.error()));
  }
  auto index = segment_value(self.value.identity.path, SegmentKind::kParagraph);
  if (!index) return std::unexpected(index_error("paragraph index is missing"));
  return *index;
}

// Captures the path under the ledger's present scope and revision, in an access of its own. For a
// handle returned from an edit still in progress, use new_prepared_text_handle.
PyResult<Ref> new_text_handle(ClassDef& def, PyObject* presentation, const OwnerPath& path,
                              CaptureOptions options) {
  auto access = Access::begin(presentation);
  if (!access) return std::unexpected(std::move(access.error()));
  const DocumentLedger& ledger = access->ledger();
  auto identity = capture_handle_identity(capture_source(ledger), ledger.generation_scope,
                                          ledger.revision, path, options);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(def, HandlePayload{std::move(*identity), Ref::borrow(presentation)});
}

PyResult<Ref> new_collection_item_handle(ClassDef& def, const HandlePayload& handle,
                                         HandleKind collection, SegmentKind segment,
                                         uint64_t index) {
  OwnerPath path;
  {
    auto read = begin_held_handle_read(handle, collection);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!read->owner) return std::unexpected(index_error("owner is absent"));
    // Extends the owner path built from the ledger and not the one stored in the handle. The index
    // is appended as given, so its range is the caller's concern.
    auto extended = path_with(read->owner->path, segment, index);
    if (!extended) return std::unexpected(std::move(extended.error()));
    path = std::move(*extended);
  }
  // Reached only after the block has ended the held read, because new_text_handle begins another
  // access on the same presentation.
  return new_text_handle(def, handle.presentation.get(), path);
}

// Takes scope and revision from the prepared transaction, not from the ledger: the handle is meant
// for the document as it will be once committed, and one captured at the earlier revision would
// describe the state before the edit.
PyResult<Ref> new_prepared_text_handle(ClassDef& def, Mutation& m,
                                       const PreparedTransaction& prepared, const OwnerPath& path,
                                       CaptureOptions options) {
  const CaptureSource source = capture_source(prepared, path);
  auto identity = capture_handle_identity(source, source.generation_scope,
                                          prepared.committed_revision(), path, options);
  if (!identity) return std::unexpected(std::move(identity.error()));
  return make_instance(def, HandlePayload{std::move(*identity), Ref::borrow(m.presentation())});
}

// Null past the end: with three paragraphs, indexes 0 to 2 give a pointer and 3 gives null. The
// pointer lasts only until the paragraph list is resized.
const dml::TextParagraph* paragraph_at(const dml::TextBody& body, uint64_t index) {
  return index < body.paragraphs.size() ? &body.paragraphs[index] : nullptr;
}
dml::TextParagraph* paragraph_at(dml::TextBody& body, uint64_t index) {
  return index < body.paragraphs.size() ? &body.paragraphs[index] : nullptr;
}

// A trial write whose bytes are thrown away. Values the writer refuses become a ValueError that
// starts with the member's name, so the caller can reject them before touching the document.
PyResult<void> check_paragraph_properties_write(const dml::TextParagraphProperties& properties,
                                                std::string_view member) {
  auto written = dml::write_paragraph_properties_to_bytes(properties);
  if (!written) return std::unexpected(value_error(std::string(member) + ": " + dml::to_string(written.error())));
  return {};
}

PyResult<void> check_character_properties_write(const dml::TextCharacterProperties& properties,
                                                std::string_view member) {
  std::string scratch;
  xml::Writer out(scratch);
  // The element name matters only to this scratch output, which is dropped. The properties' own
  // scope bindings are passed along, as the writer takes them separately.
  auto written = dml::write_character_properties(properties, out, "a:rPr", properties.scope_bindings);
  if (!written) return std::unexpected(value_error(std::string(member) + ": " + dml::to_string(written.error())));
  return {};
}

PyError run_index_out_of_range_error() { return index_error("run index out of range"); }

// Looks in one of three places: a master style level, a run, or a paragraph's default run
// properties. Whatever is missing on the way gives an empty record, so only a failed access is
// raised as an error.
PyResult<std::optional<dml::TextCharacterProperties>> read_font_properties(
    Object<HandlePayload>& self) {
  using Record = std::optional<dml::TextCharacterProperties>;
  auto access = Access::begin(self, kFontHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return Record();
  // Tested first because a master style path also has a paragraph segment, which there means a
  // level and would be misread below as a position in a text body.
  if (auto level = master_level_of_path(owner->path)) {
    auto properties =
        core::select_master_text_level(access->model(), level->master, level->style, level->level);
    if (!properties || *properties == nullptr || !(*properties)->defRPr) return Record();
    return Record(*(*properties)->defRPr);
  }
  auto index = segment_value(owner->path, SegmentKind::kParagraph);
  if (!index) return Record();
  auto body = resolve_text_body(access->model(), owner->path);
  const dml::TextParagraph* paragraph = body ? paragraph_at(*body->body, *index) : nullptr;
  if (paragraph == nullptr) return Record();
  // A run segment decides the source. A run without properties of its own gives an empty record
  // and does not fall back to the paragraph's defaults.
  if (auto run = segment_value(owner->path, SegmentKind::kRun)) {
    const dml::TextRun* found = core::nth_run_item(paragraph->run_elements, *run);
    if (found == nullptr || !found->properties) return Record();
    // Returned by value, since the run belongs to the model and the access ends with this
    // function.
    return Record(*found->properties);
  }
  if (!paragraph->properties || !paragraph->properties->defRPr) return Record();
  return Record(*paragraph->properties->defRPr);
}

}  // namespace quarn::py
