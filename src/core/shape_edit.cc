/*
 * Applies one edit to one shape, given either as a bare record or as a place in a presentation.
 * The setters at the end wrap their arguments in a ShapeEdit, apply_shape_edit picks the route
 * from the kind of target, and the routes meet in edit_shape, which hands the edit to the helper
 * for its kind. With a presentation, the geometry is materialized first; afterwards attached
 * connectors are rerouted, the tree is stored and relationships released by removed table cells
 * are dropped. Table edits work on a copy of the table that replaces the original once its sums
 * and its written form have been accepted.
 */
#include "core/shape_edit.hh"

#include <cmath>
#include <optional>
#include <utility>

#include "core/affine.hh"
#include "core/geometry_materialize.hh"
#include "core/limits.hh"
#include "core/owned_references.hh"
#include "dml/geometry_error.hh"
#include "dml/preset_catalogue.hh"
#include "dml/table_grid.hh"
#include "pml/shape_new.hh"

namespace quarn::core {
namespace {

using pml::ShapeElement;
namespace se = shape_edits;

PresentationError unsupported(const std::string& operation, const ShapeElement& shape) {
  return PresentationError(error_fields::UnsupportedShapeMutation{operation, element_kind(shape)});
}
// Bad sizes, indices and sums carry the table error code. A shape that holds no table is reported
// as a shape mutation instead.
PresentationError shape_edit_table_error(const std::string& operation, std::string message) {
  return PresentationError::mutation(PresentationErrorCode::kInvalidTableMutation, operation,
                                     std::move(message));
}

// The transform an edit writes: created empty when absent; nullptr for
// alternate content, which is written back as read.
dml::Transform2D* transform_slot(ShapeElement& shape) {
  // A transform created here has neither offset nor extent. The edit fills in just its own fields,
  // so rotating a picture without a transform still leaves its position and size unset.
  auto slot = [](std::optional<dml::Transform2D>& x) {
    if (!x) x.emplace();
    return &*x;
  };
  switch (shape.kind()) {
    case ShapeElement::Kind::Sp: return slot(shape.sp()->shape_properties.xfrm);
    case ShapeElement::Kind::Pic: return slot(shape.pic()->shape_properties.xfrm);
    case ShapeElement::Kind::GraphicFrame: return &shape.frame()->transform;
    case ShapeElement::Kind::Group: return slot(shape.group()->group_properties.xfrm);
    case ShapeElement::Kind::CxnSp: return slot(shape.cxn()->shape_properties.xfrm);
    case ShapeElement::Kind::AlternateContent: return nullptr;
  }
  return nullptr;
}

// A connector stores a box and flips, not its end points. The current ends are therefore worked
// out from the transform, one is replaced, and the transform is made anew from the pair: with ends
// (0,0) and (100,50), moving the end to (40,80) keeps (0,0) as the beginning.
Result<void> edit_connector_end(ShapeElement& shape, const se::SetConnectorEndpoint& edit) {
  const std::string operation = "set connector endpoint";
  auto* cxn = shape.cxn();
  if (cxn == nullptr) return std::unexpected(unsupported(operation, shape));
  const PointF point{static_cast<double>(edit.x), static_cast<double>(edit.y)};
  // Both ends start at the given point. Without a usable offset and extent the connector thus
  // becomes a line of no length there, and a second call for the other end gives it its shape.
  PointF begin = point;
  PointF finish = point;
  if (const auto& x = cxn->shape_properties.xfrm; x && x->off && x->ext) {
    if (auto ends = transform_end_points(*x)) {
      begin = ends->first;
      finish = ends->second;
    }
  }
  (edit.end ? finish : begin) = point;
  if (auto set = set_transform_from_points(cxn->shape_properties.xfrm, begin, finish); !set) return set;
  // The moved end is now placed by coordinates, so its attachment to a shape is removed; the
  // opposite end keeps its own. This comes after the transform was accepted, so a refused move
  // does not detach anything.
  auto& props = cxn->non_visual.connector_properties;
  (edit.end ? props.end_connection : props.start_connection).reset();
  return {};
}

Result<void> edit_adjustment(ShapeElement& shape, const se::SetAdjustment& edit) {
  const std::string operation = "set adjustment";
  // Infinities and NaN are refused before the shape is looked at, so they give this error even on
  // an element that has no adjustments.
  if (!std::isfinite(edit.value)) {
    return std::unexpected(PresentationError(error_fields::NonFiniteAdjustmentValue{edit.name}));
  }
  dml::ShapeProperties* props = writable_shape_properties(shape);
  dml::PresetGeometry* preset = nullptr;
  // preset stays null for an element without shape properties, for one without geometry and for
  // custom geometry. All three are answered as unsupported.
  if (props != nullptr && props->geometry) preset = std::get_if<dml::PresetGeometry>(&*props->geometry);
  if (preset == nullptr) return std::unexpected(unsupported(operation, shape));
  if (auto set = dml::set_adjust_value(*preset, edit.name, edit.value); !set) {
    return std::unexpected(PresentationError::shape_mutation(operation, dml::fmt_geometry_error(set.error())));
  }
  return {};
}

Result<void> edit_auto_shape_type(ShapeElement& shape, const se::SetAutoShapeType& edit) {
  const std::string operation = "set auto shape type";
  // What marks a text box is in the non-visual properties, not in its geometry. Judged by its
  // preset alone, a text box would pass for an ordinary rectangle.
  if (const auto* sp = shape.sp(); sp && pml::fragment_is_text_box(sp->non_visual.kind_properties.view())) {
    return std::unexpected(PresentationError::shape_mutation(operation, "a text box is not an auto shape"));
  }
  if (shape.sp() == nullptr && shape.pic() == nullptr) return std::unexpected(unsupported(operation, shape));
  // The preset is built before the shape is written to, so a name that is refused leaves the old
  // geometry in place.
  auto preset = dml::new_preset_geometry(edit.preset);
  if (!preset) {
    return std::unexpected(PresentationError::shape_mutation(operation, dml::fmt_geometry_error(preset.error())));
  }
  // Replaces the geometry whole: a custom path or adjustment values set earlier are gone. The
  // pointer needs no test, because shapes other than sp and pic were turned away above.
  writable_shape_properties(shape)->geometry = dml::Geometry(std::move(*preset));
  return {};
}

// Checks that a table edit leaves a table the writer accepts, with both
// sums positive and in range; (width, height) of the edited copy.
Result<std::pair<int64_t, int64_t>> checked_copy(const dml::TableModel& copy, const std::string& operation) {
  auto extent = table_extent(copy, operation);
  if (!extent) return extent;
  // The written text is thrown away. The point is to learn that the writer accepts the table while
  // the original can still be kept.
  if (auto written = dml::write_table(copy); !written) {
    return std::unexpected(shape_edit_table_error(operation, xml::to_string(written.error())));
  }
  return extent;
}

// Setting a width or height makes that side of the frame equal to the new sum. Inserting or
// removing shifts the frame by the change in the sums, so a frame larger than its table keeps the
// surplus. In both branches the table and the frame are assigned together after the last check,
// and an error before that changes neither.
template <class Edit>
Result<void> edit_table(ShapeElement& shape, const Edit& edit, const std::string& operation) {
  dml::TableModel* table = frame_table(shape);
  if (table == nullptr) return std::unexpected(PresentationError::shape_mutation(operation, "not a table"));
  // frame_table returns a table only for a graphic frame, so frame() cannot be null here.
  dml::Transform2D& frame = shape.frame()->transform;
  if constexpr (std::is_same_v<Edit, se::SetColumnWidth> || std::is_same_v<Edit, se::SetRowHeight>) {
    constexpr bool kColumn = std::is_same_v<Edit, se::SetColumnWidth>;
    dml::TableModel copy = *table;
    if constexpr (kColumn) {
      if (edit.width < 1) return std::unexpected(shape_edit_table_error(operation, "column width must be positive"));
      if (edit.column >= table->grid.column_widths.size()) {
        return std::unexpected(shape_edit_table_error(operation, "column index " + std::to_string(edit.column) +
                                                          " is out of range"));
      }
      if (auto set = dml::table_model_set_column_width(copy, edit.column, edit.width); !set) {
        return std::unexpected(shape_edit_table_error(operation, xml::to_string(set.error())));
      }
    } else {
      if (edit.height < 1) return std::unexpected(shape_edit_table_error(operation, "row height must be positive"));
      // This check protects the plain indexing of copy.rows below, which does no range check of
      // its own.
      if (edit.row >= table->rows.size()) {
        return std::unexpected(shape_edit_table_error(operation, "row index " + std::to_string(edit.row) +
                                                          " is out of range"));
      }
      copy.rows[edit.row].height = edit.height;
    }
    auto extent = checked_copy(copy, operation);
    if (!extent) return std::unexpected(std::move(extent.error()));
    // Only the edited side is overwritten. A 600 × 400 frame whose columns now add up to 650
    // becomes 650 × 400, even if its rows add up to 300. A frame without an extent takes both
    // sides from the table.
    dml::Size2D size = frame.ext.value_or(dml::Size2D{extent->first, extent->second});
    if constexpr (kColumn) {
      size.cx = extent->first;
    } else {
      size.cy = extent->second;
    }
    *table = std::move(copy);
    frame.ext = size;
    return {};
  } else {
    // The old sums are needed for the difference, and they are held to the same limits: a table
    // already outside them is refused even when the removal would bring it back in range.
    auto before = table_extent(*table, operation);
    if (!before) return std::unexpected(std::move(before.error()));
    dml::TableModel copy = *table;
    xml::Result<void> changed;
    // One of these four lines is compiled in for each edit type. The range of the index is left to
    // the table functions, whose refusal comes back in changed.
    if constexpr (std::is_same_v<Edit, se::InsertRow>) changed = dml::table_model_insert_row(copy, edit.index);
    if constexpr (std::is_same_v<Edit, se::RemoveRow>) changed = dml::table_model_remove_row(copy, edit.index);
    if constexpr (std::is_same_v<Edit, se::InsertColumn>) changed = dml::table_model_insert_column(copy, edit.index);
    if constexpr (std::is_same_v<Edit, se::RemoveColumn>) changed = dml::table_model_remove_column(copy, edit.index);
    if (!changed) return std::unexpected(shape_edit_table_error(operation, xml::to_string(changed.error())));
    auto after = checked_copy(copy, operation);
    if (!after) return std::unexpected(std::move(after.error()));
    // A frame without an extent starts from the old sums, so after the shift it matches the new
    // sums exactly.
    const dml::Size2D size = frame.ext.value_or(dml::Size2D{before->first, before->second});
    auto cx = resize_table_frame_extent(size.cx, before->first, after->first, operation);
    if (!cx) return std::unexpected(std::move(cx.error()));
    // Both sides are computed before either is stored, so a height out of range does not leave a
    // frame with only its width changed.
    auto cy = resize_table_frame_extent(size.cy, before->second, after->second, operation);
    if (!cy) return std::unexpected(std::move(cy.error()));
    *table = std::move(copy);
    frame.ext = dml::Size2D{*cx, *cy};
    return {};
  }
}

}  // namespace

// The name is looked up by the variant's index, so the list must keep the order of the
// alternatives in ShapeEdit. The static_assert compares only the counts; two names swapped would
// compile and put the wrong phrase in errors.
const char* shape_edit_operation(const ShapeEdit& edit) {
  static constexpr const char* kNames[] = {
      "set position",  "set size",         "set rotation",   "set flips",  "set connector endpoint",
      "set adjustment", "set auto shape type", "set column width", "set row height", "insert row",
      "remove row",    "insert column",    "remove column"};
  static_assert(std::size(kNames) == std::variant_size_v<ShapeEdit>);
  return kNames[edit.index()];
}

namespace {

// Through the accessors of the element's constness: the non-const ones copy
// a record shared read-only before handing it out, which a read must never
// do to a tree other models and threads hold.
template <class Element>
auto* frame_table_of(Element& shape) {
  auto* frame = shape.frame();
  // decltype does not evaluate its operand, so frame is not dereferenced before the null test
  // below. The type comes out as a pointer to const or non-const according to Element.
  decltype(&**frame->graphic.data.payload.table) table = nullptr;
  if (frame == nullptr) return table;
  auto& payload = frame->graphic.data.payload;
  // Both conditions count: the kind must say table and the record must be present, or the pointer
  // would be taken from an empty optional.
  if (payload.kind == pml::GraphicPayload::Kind::Table && payload.table) table = &**payload.table;
  return table;
}

}  // namespace

dml::TableModel* frame_table(ShapeElement& shape) { return frame_table_of(shape); }
const dml::TableModel* frame_table(const ShapeElement& shape) { return frame_table_of(shape); }

Result<std::pair<int64_t, int64_t>> table_extent(const dml::TableModel& table, const std::string& operation) {
  // The frame takes the table's extent, so the sums stay within the
  // coordinate range a frame may have.
  int64_t width = 0;
  for (int64_t w : table.grid.column_widths) {
    // The overflow test comes first, since a wrapped sum could fall below the limit and pass.
    // Checking after each addition also ends the loop at the first column that goes too far.
    if (__builtin_add_overflow(width, w, &width) || width > kMaxCoordinate) {
      return std::unexpected(shape_edit_table_error(operation, "table width exceeds the EMU range"));
    }
  }
  int64_t height = 0;
  for (const dml::TableRow& row : table.rows) {
    if (__builtin_add_overflow(height, row.height, &height) || height > kMaxCoordinate) {
      return std::unexpected(shape_edit_table_error(operation, "table height exceeds the EMU range"));
    }
  }
  // Rows may all be stored 0 high: a row's height is a minimum and its
  // text sets the height drawn, as decks from some programs rely on.
  if (width <= 0 || height < 0) {
    return std::unexpected(shape_edit_table_error(operation, "table width and height must remain positive"));
  }
  // Two columns of 914400 over three rows stored at 0 give (1828800, 0).
  return std::pair{width, height};
}

// Adds the change in the table's sum to the frame. With a frame of 700 and a sum going from 600 to
// 800, the result is 900. With a frame of 100 and a sum going from 600 to 400 it would be -100,
// which is refused.
Result<int64_t> resize_table_frame_extent(int64_t extent, int64_t old_sum, int64_t new_sum,
                                          const std::string& operation) {
  int64_t delta = 0;
  int64_t out = 0;
  if (__builtin_sub_overflow(new_sum, old_sum, &delta) || __builtin_add_overflow(extent, delta, &out) ||
      out <= 0 || out > kMaxCoordinate) {
    return std::unexpected(shape_edit_table_error(operation, "table frame size must remain positive and within the EMU range"));
  }
  return out;
}

// Changes just the record it is given. It knows neither owner nor presentation, so rerouting
// connectors and releasing relationships are up to the code around it.
Result<void> edit_shape(ShapeElement& shape, const ShapeEdit& edit) {
  const std::string operation = shape_edit_operation(edit);
  return std::visit(
      [&](const auto& e) -> Result<void> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, se::SetPosition> || std::is_same_v<E, se::SetSize> ||
                      std::is_same_v<E, se::SetRotation> || std::is_same_v<E, se::SetFlips>) {
          dml::Transform2D* xfrm = transform_slot(shape);
          if (xfrm == nullptr) return std::unexpected(unsupported(operation, shape));
          // Position and size are written apart from each other: a new offset leaves the extent as
          // it was, and the other way round.
          if constexpr (std::is_same_v<E, se::SetPosition>) xfrm->off = dml::Point2D{e.x, e.y};
          if constexpr (std::is_same_v<E, se::SetSize>) xfrm->ext = dml::Size2D{e.cx, e.cy};
          if constexpr (std::is_same_v<E, se::SetRotation>) xfrm->rot = e.rotation;
          if constexpr (std::is_same_v<E, se::SetFlips>) {
            // Both flips are replaced by one edit, so a caller that wants to change one has to
            // pass the present value of the other.
            xfrm->flip_h = e.flip_h;
            xfrm->flip_v = e.flip_v;
          }
          return {};
        } else if constexpr (std::is_same_v<E, se::SetConnectorEndpoint>) {
          return edit_connector_end(shape, e);
        } else if constexpr (std::is_same_v<E, se::SetAdjustment>) {
          return edit_adjustment(shape, e);
        } else if constexpr (std::is_same_v<E, se::SetAutoShapeType>) {
          return edit_auto_shape_type(shape, e);
        } else {
          // The row and column edits end up here. A new kind of edit needs its own branch above,
          // or it is compiled as a table edit and, matching none of the insert and remove types,
          // changes nothing.
          return edit_table(shape, e, operation);
        }
      },
      edit);
}

namespace {

// What is refused before anything is copied or changed: a missing owner and
// a negative size.
Result<void> check_shape_edit(const Presentation& p, PartOwnerKind owner, const ShapeEdit& edit) {
  if (auto data = owner_slide_data(p, owner); !data) return std::unexpected(std::move(data.error()));
  // Zero is accepted, because a horizontal line has a height of 0.
  if (const auto* size = std::get_if<se::SetSize>(&edit); size && (size->cx < 0 || size->cy < 0)) {
    return std::unexpected(PresentationError::shape_mutation("set size", "negative extent"));
  }
  return {};
}

}  // namespace

// Edits working in place, while before stays the document as it was ahead of the edit, for the
// rerouting to compare with. An error can come after working has already changed, so the caller
// must be ready to discard it, as edit_shape_on_copy does with its clone.
Result<void> edit_shape_in_working_copy(Presentation& working, const Presentation& before,
                                        PartOwnerKind owner, const IndexPath& path, const ShapeEdit& edit) {
  if (auto ok = check_shape_edit(working, owner, edit); !ok) return ok;
  // Done before the session opens, so that the session takes its tree from the document with the
  // geometry already in it.
  if (auto done = materialize_geometry(working, owner, path); !done) return done;
  ShapeTreeSession session(working);
  auto tree = session.tree(owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // An empty path names no shape, so it is refused along with a path that yields none.
  ShapeElement* shape = path.empty() ? nullptr : shape_at_path((*tree)->children, path);
  if (shape == nullptr) {
    return std::unexpected(PresentationError::shape_mutation("shape geometry", "missing physical owner"));
  }
  // A removed row or column takes its cells' links and picture fills with
  // it; what the table named before and names no more may fall out of use.
  const bool removes_cells =
      std::holds_alternative<se::RemoveRow>(edit) || std::holds_alternative<se::RemoveColumn>(edit);
  RelationshipIdSet released;
  if (removes_cells) {
    // Has to be read before the edit, since the cells of a removed row or column can no longer be
    // asked afterwards.
    if (auto named = relationships_named(**tree, *shape)) released = std::move(*named);
  }
  if (auto done = edit_shape(*shape, edit); !done) return done;
  if (!released.empty()) {
    if (auto still = relationships_named(**tree, *shape)) {
      // What the table still names is taken out again. If it named rId3 and rId5 and only the
      // removed row used rId5, released ends as rId5 alone; if another cell shares rId5, it ends
      // empty.
      std::erase_if(released, [&](const std::string& id) { return still->contains(id); });
    }
  }
  // The shape was changed directly through its pointer, so the session has to be told. Rerouting
  // then works in the same session, and one store covers the shape and its connectors.
  session.mark_changed(owner);
  if (auto routed = reroute_attached_connectors(session, owner, before, {}); !routed) return routed;
  if (auto stored = session.store(); !stored) return stored;
  // Works on the presentation, not on the session, so it must follow the store to see the tree
  // without the removed cells.
  return drop_relationships_text_left(working, owner, released);
}

Result<void> edit_shape_on_copy(Presentation& p, PartOwnerKind owner, const IndexPath& path,
                                const ShapeEdit& edit) {
  // The working-copy function makes this check too, but here it saves copying the document for an
  // edit that is refused anyway.
  if (auto ok = check_shape_edit(p, owner, edit); !ok) return ok;
  Presentation clone = p;
  // p itself serves as the state before the edit, since only the clone is being changed.
  if (auto done = edit_shape_in_working_copy(clone, p, owner, path, edit); !done) return done;
  // Shows that the edited part can be written while p still holds the old document. A failure here
  // discards the clone.
  if (auto written = write_owner_part_xml(clone, owner); !written) return written;
  // The clone takes the record's place: the edited part is written from its
  // model at the next build, so its model and its kept cell bytes carry on
  // instead of being read again from a package rebuilt for one attribute.
  p = std::move(clone);
  return {};
}

// The kind of target decides how much happens around the edit. A bare record is only edited; a
// working shape also gets the steps that follow an edit, in a copy the caller manages; an address
// has its presentation replaced, and only on success.
Result<void> apply_shape_edit(const ShapeTarget& target, const ShapeEdit& edit) {
  if (const auto* record = std::get_if<ShapeElement*>(&target)) return edit_shape(**record, edit);
  if (const auto* working = std::get_if<WorkingShape>(&target)) {
    return edit_shape_in_working_copy(*working->working, *working->before, working->owner, working->path, edit);
  }
  const ShapeAddress& at = std::get<ShapeAddress>(target);
  return edit_shape_on_copy(*at.presentation, at.owner, at.path, edit);
}

Result<void> set_shape_position(const ShapeTarget& t, int64_t x, int64_t y) {
  return apply_shape_edit(t, se::SetPosition{x, y});
}
Result<void> set_shape_size(const ShapeTarget& t, int64_t cx, int64_t cy) {
  return apply_shape_edit(t, se::SetSize{cx, cy});
}
// The value is stored unchanged. DrawingML counts rotation in 60000ths of a degree, so a quarter
// turn is 5400000.
Result<void> set_shape_rotation(const ShapeTarget& t, int32_t rotation) {
  return apply_shape_edit(t, se::SetRotation{rotation});
}
Result<void> set_shape_flips(const ShapeTarget& t, bool flip_h, bool flip_v) {
  return apply_shape_edit(t, se::SetFlips{flip_h, flip_v});
}
Result<void> set_auto_shape_type(const ShapeTarget& t, std::string preset) {
  return apply_shape_edit(t, se::SetAutoShapeType{std::move(preset)});
}
Result<void> set_adjustment_value(const ShapeTarget& t, std::string name, double value) {
  return apply_shape_edit(t, se::SetAdjustment{std::move(name), value});
}
// The enum is folded into a flag: kEnd moves the end, and other values move the beginning.
Result<void> set_connector_endpoint(const ShapeTarget& t, ConnectorEnd end, int64_t x, int64_t y) {
  return apply_shape_edit(t, se::SetConnectorEndpoint{x, y, end == ConnectorEnd::kEnd});
}
Result<void> insert_table_row(const ShapeTarget& t, uint64_t index) {
  return apply_shape_edit(t, se::InsertRow{index});
}
// On the routes with a presentation this can also drop relationships that only the removed cells
// named.
Result<void> remove_table_row(const ShapeTarget& t, uint64_t index) {
  return apply_shape_edit(t, se::RemoveRow{index});
}
Result<void> insert_table_column(const ShapeTarget& t, uint64_t index) {
  return apply_shape_edit(t, se::InsertColumn{index});
}
Result<void> remove_table_column(const ShapeTarget& t, uint64_t index) {
  return apply_shape_edit(t, se::RemoveColumn{index});
}
// The least height accepted is 1, although tables read with rows of height 0 are tolerated. The
// frame's height becomes the sum of all rows.
Result<void> set_row_height(const ShapeTarget& t, uint64_t row, int64_t height) {
  return apply_shape_edit(t, se::SetRowHeight{row, height});
}
Result<void> set_column_width(const ShapeTarget& t, uint64_t column, int64_t width) {
  return apply_shape_edit(t, se::SetColumnWidth{column, width});
}

}  // namespace quarn::core
