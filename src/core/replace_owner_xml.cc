/*
 * Replaces the XML of one addressed element, from a whole part down to a single text run, and
 * reports whether anything changed. The new text is first compared with the current one for its
 * root, its relationship references and its canonical form. It is then applied to a copy of the
 * presentation, where the part's shape ids and table merges are checked. Relationships that lost
 * their last reference are dropped, the part is committed, and the copy is moved over the original
 * as the last step.
 */
#include "core/replace_owner_xml.hh"

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "core/build.hh"
#include "core/connectors.hh"
#include "core/owned_references.hh"
#include "core/part_xml_commit.hh"
#include "core/replace_xml_scan.hh"
#include "core/replacement_references.hh"
#include "core/replacement_structure.hh"
#include "dml/table.hh"
#include "dml/table_grid.hh"
#include "dml/text_error.hh"
#include "dml/text_reader.hh"
#include "opc/relationships_edit.hh"
#include "pml/namespaces.hh"
#include "pml/shape_id.hh"
#include "pml/shape_tree.hh"
#include "pml/slide_reader.hh"
#include "xml/payload.hh"

namespace quarn::core {
namespace {

PresentationError replace_owner_xml_refuse(std::string reason) {
  return PresentationError::shape_mutation("replace XML", std::move(reason));
}

// The namespace and local name that the root of a replacement must have. The views refer to
// constants and literals, so they outlive the address they were derived from.
struct ExpectedRoot {
  std::string_view ns;
  std::string_view local;
};

std::string_view shape_local_name(const pml::ShapeElement& shape) {
  using K = pml::ShapeElement::Kind;
  switch (shape.kind()) {
    case K::Sp: return "sp";
    case K::Pic: return "pic";
    case K::GraphicFrame: return "graphicFrame";
    case K::Group: return "grpSp";
    case K::CxnSp: return "cxnSp";
    case K::AlternateContent: break;
  }
  // Alternate content is turned away by expected_root before it asks for a name, so for that
  // caller this return only completes the function.
  return "AlternateContent";
}

Result<ExpectedRoot> expected_root(const Presentation& p, const ElementAddress& address) {
  constexpr std::string_view kP = pml::kPresentationMlNs;
  constexpr std::string_view kA = pml::kDrawingMlNs;
  if (const auto* part = std::get_if<PartOwner>(&address)) {
    switch (part->part.type) {
      case PartOwnerType::kSlide: return ExpectedRoot{kP, "sld"};
      case PartOwnerType::kLayout: return ExpectedRoot{kP, "sldLayout"};
      case PartOwnerType::kMaster: return ExpectedRoot{kP, "sldMaster"};
    }
  }
  if (const auto* shape = std::get_if<ShapeOwner>(&address)) {
    // The shape has to be looked up because its element name follows from its kind. A picture
    // therefore takes only a pic element, and a replacement cannot turn one kind of shape into
    // another.
    auto found = resolve_shape_path(p, shape->part, shape->shape);
    if (!found) return std::unexpected(std::move(found.error()));
    if ((*found)->alternate()) return std::unexpected(replace_owner_xml_refuse("raw alternate shape owner is read only"));
    return ExpectedRoot{kP, shape_local_name(**found)};
  }
  if (std::holds_alternative<TableOwner>(address)) return ExpectedRoot{kA, "tbl"};
  if (std::holds_alternative<CellOwner>(address)) return ExpectedRoot{kA, "tc"};
  if (const auto* text = std::get_if<TextBodyOwner>(&address)) {
    // Both kinds of text body are called txBody, but that of a shape is in the PresentationML
    // namespace and that of a table cell in the DrawingML one.
    return ExpectedRoot{std::holds_alternative<ShapeText>(text->body) ? kP : kA, "txBody"};
  }
  if (std::holds_alternative<ParagraphOwner>(address)) return ExpectedRoot{kA, "p"};
  // What remains is a run. The last branch of apply() relies on the same thing, so a new kind of
  // address needs a case in both places.
  return ExpectedRoot{kA, "r"};
}

// ------------------------------------------------------------ apply steps

Result<void> replace_part_owner(Presentation& p, PartOwnerKind part, std::string_view text) {
  // The text is a view of the caller's memory, so the bytes handed to the part readers are a copy
  // of it.
  const pml::SharedBytes bytes{std::string(text)};
  auto reader_error = [](const xml::OxmlError& e) { return replace_owner_xml_refuse(xml::to_string(e)); };
  switch (part.type) {
    case PartOwnerType::kSlide: {
      // The model is parsed before the entry is opened for change, so text that does not read
      // leaves the entry as it was. The layout and master cases keep the same order.
      auto model = pml::parse_slide_part(bytes);
      if (!model) return std::unexpected(reader_error(model.error()));
      auto entry = slide_entry_mut(p, part.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      (*entry)->slide.edit() = std::move(*model);
      return {};
    }
    case PartOwnerType::kLayout: {
      auto model = pml::parse_layout_part(bytes);
      if (!model) return std::unexpected(reader_error(model.error()));
      auto entry = layout_entry_mut(p, part.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      (*entry)->layout.edit() = std::move(*model);
      return {};
    }
    case PartOwnerType::kMaster: {
      auto model = pml::parse_master_part(bytes);
      if (!model) return std::unexpected(reader_error(model.error()));
      auto entry = master_entry_mut(p, part.index);
      if (!entry) return std::unexpected(std::move(entry.error()));
      std::get<0>((*entry)->master).edit() = std::move(*model);
      return {};
    }
  }
  return {};
}

// The reader is chosen by the kind of the shape being replaced, not by what the text contains. It
// gets no namespace bindings from the surrounding part, so the text must itself declare the
// prefixes it uses.
Result<pml::ShapeElement> read_shape_as(const pml::ShapeElement& current, std::string_view text) {
  auto wrap = [](auto read) -> Result<pml::ShapeElement> {
    if (!read) return std::unexpected(replace_owner_xml_refuse(xml::to_string(read.error())));
    return pml::ShapeElement{std::move(*read)};
  };
  const pml::NamespaceBindings none;
  using K = pml::ShapeElement::Kind;
  switch (current.kind()) {
    case K::Sp: return wrap(pml::read_sp_element(text, none));
    case K::Pic: return wrap(pml::read_pic_element(text, none));
    case K::GraphicFrame: {
      auto read = pml::read_graphic_frame(text, none);
      if (!read) return std::unexpected(replace_owner_xml_refuse(xml::to_string(read.error())));
      return pml::ShapeElement{pml::Boxed<pml::GraphicFrameShape>(std::move(*read))};
    }
    case K::Group: {
      auto read = pml::read_shape_tree_fragment(text);
      if (!read) return std::unexpected(replace_owner_xml_refuse(xml::to_string(read.error())));
      return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(*read))};
    }
    case K::CxnSp: return wrap(pml::read_connector(text, none));
    case K::AlternateContent: break;
  }
  return std::unexpected(replace_owner_xml_refuse("raw alternate shape owner is read only"));
}

// The shape at the path through groups only, on the session's tree.
Result<pml::ShapeElement*> physical_shape(ShapeTreeSession& trees, PartOwnerKind part,
                                          const IndexPath& path, const char* absent) {
  auto at = validate_shape_path(trees, part, path);
  if (!at) {
    // A path that does not lead to a shape is reported in the caller's own words, passed as
    // absent. Errors of other kinds go on unchanged.
    if (at.error().get<error_fields::Mutation<PresentationErrorCode::kInvalidShapeMutation>>()) {
      return std::unexpected(replace_owner_xml_refuse(absent));
    }
    return std::unexpected(std::move(at.error()));
  }
  auto shape = validated_shape_mut_by_owner(*at);
  if (!shape) return std::unexpected(replace_owner_xml_refuse(absent));
  return *shape;
}

Result<void> replace_shape_owner(ShapeTreeSession& trees, const ShapeOwner& owner,
                                 std::string_view text) {
  auto shape = physical_shape(trees, owner.part, owner.shape, "shape owner is absent");
  if (!shape) return std::unexpected(std::move(shape.error()));
  auto replacement = read_shape_as(**shape, text);
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  // Connectors and animations name shapes by this id, so a shape with id 5 cannot be replaced by
  // one with id 6.
  if (pml::parse_shape_id_attribute(**shape) != pml::parse_shape_id_attribute(*replacement)) {
    return std::unexpected(replace_owner_xml_refuse("shape identity cannot change"));
  }
  **shape = std::move(*replacement);
  return {};
}

// The pointer leads into the session's own tree. It is good only until the shape that holds the
// table is replaced.
Result<dml::TableModel*> physical_table(ShapeTreeSession& trees, PartOwnerKind part,
                                        const IndexPath& path) {
  auto shape = physical_shape(trees, part, path, "physical shape owner is absent");
  if (!shape) return std::unexpected(std::move(shape.error()));
  pml::GraphicFrameShape* frame = (*shape)->frame();
  if (frame == nullptr || frame->graphic.data.payload.kind != pml::GraphicPayload::Kind::Table ||
      !frame->graphic.data.payload.table) {
    return std::unexpected(PresentationError::shape_mutation("element XML", "shape owner is not a table"));
  }
  return &**frame->graphic.data.payload.table;
}

// Whether a shape replacement writes back exactly as the shape it replaces:
// the part would then be written as it is, so the copy, its checks and the
// comparison of the part's XML can be spared (the checks on the document
// as it is have passed). A big part's shape tree is then neither copied
// nor written and read again for each such replacement.
Result<bool> reads_back_unchanged(const Presentation& p, const ShapeOwner& owner, std::string_view text) {
  auto tree = read_owner_shape_tree(p, owner.part);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const pml::ShapeElement* current = shape_at_path((*tree)->children, owner.shape);
  if (current == nullptr) return false;  // the apply step reports it
  auto replacement = read_shape_as(*current, text);
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  // The same rule as in replace_shape_owner, applied here so that a changed id ends the call
  // before the presentation is copied.
  if (pml::parse_shape_id_attribute(*current) != pml::parse_shape_id_attribute(*replacement)) {
    return std::unexpected(replace_owner_xml_refuse("shape identity cannot change"));
  }
  auto before = pml::shape_element_to_xml(*current);
  auto after = pml::shape_element_to_xml(*replacement);
  // If either shape cannot be written the answer is false, and the replacement takes the full path
  // with its checks.
  return before && after && *before == *after;
}

// The merge structure of a table is checked when a replacement changes it.
// A table whose rows, cells, spans and flags stay as they were keeps what
// the file held: decks carry rows shorter or longer than their grid, which
// their clients open, and a change of text or formatting must not be
// refused over them.
Result<void> check_changed_table_merges(const dml::TableModel& table,
                                        std::span<const dml::TableModel* const> before) {
  // One equal table among the earlier ones is enough. When a whole part is replaced nothing ties a
  // new table to an old one, so a table that moved to another place still finds its match. With an
  // empty list every table is validated.
  for (const dml::TableModel* old : before) {
    if (dml::same_merge_structure(*old, table)) return {};
  }
  if (auto merges = dml::validate_table_merges(table); !merges) {
    return std::unexpected(replace_owner_xml_refuse(xml::to_string(merges.error())));
  }
  return {};
}

// The tables of a shape tree, in groups and in the modelled branch of
// alternate content too.
std::vector<const dml::TableModel*> part_tables(const pml::GroupShape& tree) {
  std::vector<const dml::TableModel*> out;
  // Lists still to be walked, kept as pointers into the tree, which must not change meanwhile.
  // Groups are walked late, so the tables do not come out in document order; the merge check only
  // searches them and does not mind.
  std::vector<const std::vector<pml::ShapeElement>*> lists{&tree.children};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const pml::ShapeElement& shape : *list) {
      if (const auto* alternate = shape.alternate()) {
        // Alternate content without a modelled branch contributes no table.
        if (alternate->fallback) lists.push_back(&*alternate->fallback);
        continue;
      }
      if (const auto* group = shape.group()) lists.push_back(&group->children);
      if (const dml::TableModel* table = shape_table(shape)) out.push_back(table);
    }
  }
  return out;
}

Result<void> replace_table_owner(ShapeTreeSession& trees, const TableOwner& owner,
                                 std::string_view text) {
  auto table = dml::read_table(text, {});
  if (!table) return std::unexpected(replace_owner_xml_refuse(xml::to_string(table.error())));
  auto target = physical_table(trees, owner.part, owner.shape);
  if (!target) return std::unexpected(std::move(target.error()));
  // The only earlier table to compare with is the one being replaced, so its irregular structure
  // may stay but may not be exchanged for another irregular one.
  const dml::TableModel* current = *target;
  // This must come before the assignment, since current points at the very table that is
  // overwritten.
  if (auto merges = check_changed_table_merges(*table, {&current, 1}); !merges) return merges;
  **target = std::move(*table);
  return {};
}

Result<void> replace_cell_owner(ShapeTreeSession& trees, const CellOwner& owner,
                                std::string_view text) {
  auto cell = dml::read_table_cell(text, {});
  if (!cell) return std::unexpected(replace_owner_xml_refuse(xml::to_string(cell.error())));
  auto table = physical_table(trees, owner.part, owner.shape);
  if (!table) return std::unexpected(std::move(table.error()));
  auto& rows = (*table)->rows;
  // Rows can differ in length, so the column is checked against its own row. A row of three cells
  // takes columns 0 to 2, even if the row above has five.
  if (owner.row >= rows.size() || owner.column >= rows[owner.row].cells.size()) {
    return std::unexpected(replace_owner_xml_refuse("cell owner is absent"));
  }
  dml::TableCell& old = rows[owner.row].cells[owner.column];
  // Compared before the move below, after which old already holds the new values and the parsed
  // cell has been emptied.
  const bool same_merge = old.row_span == cell->row_span && old.grid_span == cell->grid_span &&
                          old.h_merge == cell->h_merge && old.v_merge == cell->v_merge;
  old = std::move(*cell);
  if (same_merge) return {};
  // A span concerns the neighbouring cells too, so the whole table is validated with the new cell
  // in place. On refusal the changed cell stays in the session's tree, but apply() then returns
  // without storing it.
  if (auto merges = dml::validate_table_merges(**table); !merges) {
    return std::unexpected(replace_owner_xml_refuse(xml::to_string(merges.error())));
  }
  return {};
}

// Runs `change` on a copy of the addressed text body and stores the copy.
template <class Change>
Result<void> edit_text_body(ShapeTreeSession& trees, PartOwnerKind part, const IndexPath& path,
                            const TextBodyLocator& locator, Change&& change) {
  auto shape = physical_shape(trees, part, path, "physical shape owner is absent");
  if (!shape) return std::unexpected(std::move(shape.error()));
  auto located = locate_text_body(**shape, locator);
  if (!located) return std::unexpected(std::move(located.error()));
  // The change works on a copy, so when it fails the body in the tree is still the old one.
  dml::TextBody body = **located;
  if (auto done = change(body); !done) return done;
  // The locator decides how the body is stored: a cell takes it wrapped as a cell text body, a
  // shape takes it boxed. The row and column index the table directly because locate_text_body has
  // already found a body there.
  if (const auto* cell = std::get_if<CellText>(&locator)) {
    auto table = physical_table(trees, part, path);
    if (!table) return std::unexpected(std::move(table.error()));
    (*table)->rows[cell->row].cells[cell->column].text_body =
        dml::CellTextBody::from_model(std::move(body));
  } else {
    *(*shape)->sp()->text_body = pml::Boxed<dml::TextBody>(std::move(body));
  }
  return {};
}

Result<void> apply(Presentation& copy, const ElementAddress& address, std::string_view text) {
  // A whole part replaces its model directly and needs no shape tree session. The other kinds of
  // address edit through the session and have to reach the store at the end.
  if (const auto* part = std::get_if<PartOwner>(&address)) return replace_part_owner(copy, part->part, text);
  ShapeTreeSession trees(copy);
  Result<void> done;
  if (const auto* shape = std::get_if<ShapeOwner>(&address)) {
    done = replace_shape_owner(trees, *shape, text);
  } else if (const auto* table = std::get_if<TableOwner>(&address)) {
    done = replace_table_owner(trees, *table, text);
  } else if (const auto* cell = std::get_if<CellOwner>(&address)) {
    done = replace_cell_owner(trees, *cell, text);
  } else if (const auto* owner = std::get_if<TextBodyOwner>(&address)) {
    // The text is read before the tree is touched, here and in the two branches below. The lambda
    // moves the result out, which is sound because edit_text_body calls it no more than once.
    auto body = dml::read_text_body(text, "txBody", {});
    if (!body) return std::unexpected(replace_owner_xml_refuse(dml::to_string(body.error())));
    done = edit_text_body(trees, owner->part, owner->shape, owner->body,
                          [&](dml::TextBody& b) -> Result<void> {
                            b = std::move(*body);
                            return {};
                          });
  } else if (const auto* para = std::get_if<ParagraphOwner>(&address)) {
    auto paragraph = dml::read_paragraph(text, dml::TextElementScope{});
    if (!paragraph) return std::unexpected(replace_owner_xml_refuse(dml::to_string(paragraph.error())));
    done = edit_text_body(trees, para->part, para->shape, para->body,
                          [&](dml::TextBody& b) -> Result<void> {
                            // The index is checked against the body as it is now: with two
                            // paragraphs, 0 and 1 are accepted and 2 is refused.
                            if (para->paragraph >= b.paragraphs.size()) {
                              return std::unexpected(replace_owner_xml_refuse("paragraph owner is absent"));
                            }
                            b.paragraphs[para->paragraph] = std::move(*paragraph);
                            return {};
                          });
  } else {
    const auto& run = std::get<RunOwner>(address);
    auto read = dml::read_run(text, dml::TextElementScope{});
    if (!read) return std::unexpected(replace_owner_xml_refuse(dml::to_string(read.error())));
    done = edit_text_body(trees, run.part, run.shape, run.body,
                          [&](dml::TextBody& b) -> Result<void> {
                            if (run.paragraph >= b.paragraphs.size()) {
                              return std::unexpected(replace_owner_xml_refuse("paragraph owner is absent"));
                            }
                            auto& paragraph = b.paragraphs[run.paragraph];
                            // The run number is not itself an index into run_elements. It has to
                            // be turned into a position there first, and there may be no such run.
                            auto at = regular_run_position(paragraph, run.run);
                            if (!at) return std::unexpected(replace_owner_xml_refuse("regular run owner is absent"));
                            paragraph.run_elements[*at] = std::move(*read);
                            return {};
                          });
  }
  if (!done) return done;
  // Reached only after a successful edit, so a refused change is not stored.
  return trees.store();
}

// ------------------------------------------------------------ pruning

Result<void> prune_relationships(Presentation& copy, PartOwnerKind part, std::string_view current_xml) {
  // These ids come from the old XML of the addressed element alone, while the later set is
  // gathered from the whole changed part. An image used by the replaced picture and by another one
  // on the same slide therefore keeps its relationship.
  auto before_ids = xml::referenced_relationship_ids(current_xml);
  if (!before_ids) return std::unexpected(replace_owner_xml_refuse(xml::to_string(before_ids.error())));
  const std::set<std::string> before(before_ids->begin(), before_ids->end());
  auto after = owned_image_references(copy, part);
  if (!after) return std::unexpected(std::move(after.error()));
  auto name = owner_part_name(copy, part);
  if (!name) return std::unexpected(std::move(name.error()));
  const opc::RelationshipSet* set = opc::part_relationships(copy.package, *name);
  // A part without relationships has nothing to drop.
  if (set == nullptr) return {};
  auto retained = retain_referenced_relationships(set->relationships, before, *after, *name);
  if (!retained.dropped) return {};
  auto replaced = opc::replace_relationship_list(*set, std::move(retained.kept), {});
  if (!replaced) return std::unexpected(PresentationError::package(std::move(replaced.error())));
  // The shortened set is stored before the pruning call, which thus works on a package that no
  // longer holds the dropped relationships.
  opc::set_part_relationships(copy.package, *name, std::move(*replaced));
  prune_and_reindex(copy, retained.dropped_targets);
  return {};
}

}  // namespace

RetainedRelationships retain_referenced_relationships(const opc::RelationshipList& relationships,
                                                      const std::set<std::string>& before,
                                                      const std::set<std::string>& after,
                                                      std::string_view owner_part) {
  RetainedRelationships out;
  for (const opc::Relationship& rel : relationships) {
    // Dropping needs all three: the old element used the id, the part no longer does, and the type
    // is an owned one. With before {rId2, rId3} and after {rId3}, rId2 goes if its type is owned,
    // and rId3 stays. An unreferenced rId4 stays too, since this edit did not orphan it.
    if (before.contains(rel.id) && !after.contains(rel.id) && owned_relationship_type(rel.rel_type)) {
      out.dropped = true;
      // An external target names no part of the package, so there is nothing to hand on for
      // pruning, though the relationship itself is still dropped.
      if (!opc::relationship_is_external(rel)) {
        out.dropped_targets.insert(opc::resolve_relationship_target(owner_part, rel.target));
      }
      continue;
    }
    out.kept.push_back(rel);
  }
  return out;
}

namespace {

// Every shape of the tree once, groups descended; an alternate-content
// shape stands for itself only when it models no branch, whose shapes then
// stand for it (their ids are its own).
template <class Visit>
Result<void> visit_part_shapes(const pml::GroupShape& tree, Visit&& visit) {
  // An explicit stack: nesting comes from the file.
  std::vector<const std::vector<pml::ShapeElement>*> lists{&tree.children};
  // The list added last is walked first, so a visitor must not count on document order.
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const pml::ShapeElement& shape : *list) {
      if (const auto* alternate = shape.alternate(); alternate && alternate->fallback) {
        lists.push_back(&*alternate->fallback);
        continue;
      }
      // An error from the visitor ends the walk at once. A group is visited as a shape of its own
      // before its children are queued.
      if (auto visited = visit(shape); !visited) return visited;
      if (const auto* group = shape.group()) lists.push_back(&group->children);
    }
  }
  return {};
}

std::map<uint32_t, uint32_t> shape_id_uses(const pml::GroupShape& tree) {
  std::map<uint32_t, uint32_t> uses;
  // The walk starts at the children, so the id of the tree itself is counted here. A child with
  // the same id brings the count to 2.
  if (tree.non_visual.id) ++uses[*tree.non_visual.id];
  (void)visit_part_shapes(tree, [&](const pml::ShapeElement& shape) -> Result<void> {
    if (auto id = pml::parse_shape_id_attribute(shape)) ++uses[*id];
    return {};
  });
  return uses;
}

}  // namespace

// replace_owner_xml calls this twice: first with the same presentation on both sides, which leaves
// mainly the depth check and the trial write, then with the changed copy against the original.
// Only the second call can find ids that the edit brought in.
Result<void> check_part_shape_identities(const Presentation& p, PartOwnerKind part,
                                         const Presentation& before) {
  auto tree = read_owner_shape_tree(p, part);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The addresses are compared, not the contents; for one and the same object the tree already
  // read is used again.
  auto before_tree = &before == &p ? tree : read_owner_shape_tree(before, part);
  if (!before_tree) return std::unexpected(std::move(before_tree.error()));
  const std::vector<const dml::TableModel*> tables_before = part_tables(**before_tree);
  if (auto depth = pml::check_shape_tree_depth((*tree)->children); !depth) {
    return std::unexpected(replace_owner_xml_refuse(xml::to_string(depth.error())));
  }
  // An id 0 or an id used twice is refused when the change brings it: a
  // part that already held one (other writers number a SmartArt frame as
  // its tree) still takes edits that leave it as it was. Checked against
  // itself, a part brings none.
  if (&before != &p) {
    const std::map<uint32_t, uint32_t> uses = shape_id_uses(**tree);
    const std::map<uint32_t, uint32_t> uses_before = shape_id_uses(**before_tree);
    for (const auto& [id, count] : uses) {
      if (id != 0 && count < 2) continue;
      const auto was = uses_before.find(id);
      // Only a rise in use is refused. An id used twice before and twice now passes, since 2 is
      // not greater than 2, while a third use fails. An id 0 that the part did not have gives 1
      // against 0 and is refused.
      if (count > (was == uses_before.end() ? 0 : was->second)) {
        return std::unexpected(replace_owner_xml_refuse("duplicate or zero shape identity"));
      }
    }
  }
  auto tables = visit_part_shapes(**tree, [&](const pml::ShapeElement& shape) -> Result<void> {
    // The tables are compared with all those the part held before, so an irregular table that was
    // already there passes.
    if (const dml::TableModel* table = shape_table(shape)) return check_changed_table_merges(*table, tables_before);
    return {};
  });
  if (!tables) return tables;
  // Writing the part is the last check: a model that cannot be written is refused even if its ids
  // and tables are in order.
  return write_owner_part_xml(p, part);
}

// True means that the edit was committed. False is returned at four points where the replacement
// turns out to change nothing, and p is then left alone.
Result<bool> replace_owner_xml(Presentation& p, const ElementAddress& address,
                               std::string_view replacement) {
  auto current = read_owner_xml(p, address);
  if (!current) return std::unexpected(std::move(current.error()));
  auto root = expected_root(p, address);
  if (!root) return std::unexpected(std::move(root.error()));
  // Handing back exactly what was read changes nothing, whatever the
  // checks below would say of references the owner already holds.
  if (replacement == *current) return false;
  // Only the verdict is used here; the apply step reads the text again with the reader for its
  // kind of element.
  if (auto shape = parse_replacement_xml(replacement, root->ns, root->local); !shape) {
    return std::unexpected(std::move(shape.error()));
  }

  const PartOwnerKind part = element_part(address);
  auto part_name = owner_part_name(p, part);
  if (!part_name) return std::unexpected(std::move(part_name.error()));
  auto current_refs = collect_relationship_references(*current);
  if (!current_refs) return std::unexpected(std::move(current_refs.error()));
  auto new_refs = collect_relationship_references(replacement);
  if (!new_refs) return std::unexpected(std::move(new_refs.error()));
  // Holds the package built for the reference check. It is built at most once, and only if the
  // check asks for it. The pointer handed out leads into this variable, which lives until the
  // function returns.
  std::optional<opc::OpcPackage> built;
  const BuiltPackage build = [&]() -> Result<const opc::OpcPackage*> {
    if (!built) {
      auto made = build_package(p, true);
      if (!made) return std::unexpected(std::move(made.error()));
      built = std::move(*made);
    }
    return &*built;
  };
  // The baseline package stands for the stored state when there is one, otherwise the current
  // package does.
  const opc::OpcPackage& stored = p.baseline ? *p.baseline : p.package;
  if (auto refs = check_replacement_references(*current_refs, *new_refs, p.package, build, *part_name,
                                               opc::part_relationships(p.package, *part_name), stored);
      !refs) {
    return std::unexpected(std::move(refs.error()));
  }
  // This follows the reference check, so text that differs from the current one only in form still
  // has its references checked before it counts as no change.
  auto same = owner_xml_canonically_equal(*current, replacement);
  if (!same) return std::unexpected(std::move(same.error()));
  if (*same) return false;

  // The part is checked as it stands before the shortcut for shapes below, which depends on that
  // check having passed.
  if (auto ids = check_part_shape_identities(p, part, p); !ids) return std::unexpected(std::move(ids.error()));
  if (const auto* shape = std::get_if<ShapeOwner>(&address)) {
    auto same_shape = reads_back_unchanged(p, *shape, replacement);
    if (!same_shape) return std::unexpected(std::move(same_shape.error()));
    if (*same_shape) return false;
  }
  // From here on every change goes to the copy, so an error in a later step returns with p not yet
  // assigned.
  Presentation copy = p;
  if (auto applied = apply(copy, address, replacement); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  if (auto ids = check_part_shape_identities(copy, part, p); !ids) return std::unexpected(std::move(ids.error()));
  auto after = read_owner_xml(copy, address);
  if (!after) return std::unexpected(std::move(after.error()));
  // Both sides are the element as written out by read_owner_xml. A replacement whose differences
  // the reader does not keep ends here, without pruning or commit.
  if (*after == *current) return false;
  // Takes the old XML, since the ids that were in use can no longer be read from the changed copy.
  // It runs before the commit, so the part is committed with its relationships already reduced.
  if (auto pruned = prune_relationships(copy, part, *current); !pruned) {
    return std::unexpected(std::move(pruned.error()));
  }
  if (auto committed = commit_part_xml_edit(copy, part); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  p = std::move(copy);
  return true;
}

}  // namespace quarn::core
