// The methods of ShapeCollection that add a shape at the end of the
// collection: auto shapes, text boxes, connectors and empty groups. They
// share one transaction: check the collection and the lengths, take the
// next free shape id of the part, build the element, check the nesting,
// append it (refitting the groups on the way) and publish, returning a
// handle on the new shape.
#include "py/classes/shape_adding.hh"

#include <algorithm>
#include <limits>

#include "core/connectors.hh"
#include "core/picture_insert.hh"
#include "opc/bytes.hh"
#include "core/shape_authoring.hh"
#include "core/shape_insert.hh"
#include "pml/limits.hh"
#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_edit.hh"
#include "pml/slide_part_shape_tree.hh"
#include "py/core_error.hh"
#include "py/liveness.hh"
#include "py/proofs.hh"

namespace quarn::py {
namespace {

// The theme style references of a new auto shape and of a new connector.
constexpr std::string_view kAutoShapeStyle =
    "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
    "<a:fillRef idx=\"3\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
    "<a:effectRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>";
constexpr std::string_view kConnectorStyle =
    "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
    "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
    "<a:effectRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></a:fontRef></p:style>";

// Turns an XML-level error into the Python error for a shape mutation; the operation text says
// which step failed.
PyError shape_failure(std::string_view operation, const xml::OxmlError& error) {
  return map_core_error(core::PresentationError::shape_mutation(std::string(operation), xml::to_string(error)));
}

// The nesting refusal is reported with its own text, without the
// invalid-value lead-in of other builder failures.
PyError nesting_failure(const xml::OxmlError& error) {
  // Only an InvalidValue carries a bare message to show; any other error falls back to its full
  // text.
  const auto* invalid = error.get<xml::InvalidValue>();
  return map_core_error(core::PresentationError::shape_mutation(
      "append shape", invalid ? invalid->message : xml::to_string(error)));
}

// Parses one of the style constants above. The canonical prefix scope supplies the p and a
// bindings the fragment lacks. It is parsed anew for each shape, so the caller gets a value it can
// move into the element.
PyResult<pml::ShapeStyle> default_style(std::string_view text, std::string_view operation) {
  const pml::AttributePairs none;
  auto style = pml::read_shape_style(text, xml::scope_with_canonical_prefixes({}, {}));
  if (!style) return std::unexpected(shape_failure(operation, style.error()));
  return std::move(*style);
}

// The group a chain of child indices reaches through groups only.
pml::GroupShape* group_at(pml::GroupShape& root, const core::IndexPath& chain) {
  // An empty chain returns the root itself. For the chain {2, 0}, child 2 of the root must be a
  // group and child 0 of that group must be one too; an index past the end or a child of another
  // kind gives null. The pointer refers into the tree and owns nothing.
  pml::GroupShape* group = &root;
  for (uint64_t index : chain) {
    if (index >= group->children.size()) return nullptr;
    group = group->children[index].group();
    if (group == nullptr) return nullptr;
  }
  return group;
}

}  // namespace

// Reads the current model without opening a mutation, so a collection that cannot take shapes is
// refused before any copy is edited. The result is plain data that the later steps use to find the
// place again in the mutation's own tree.
PyResult<AddTarget> resolve_collection_group(HandleObject& self) {
  auto access = Access::begin(self, kShapeCollectionHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const HandleIdentity* owner = access->owner();
  if (owner == nullptr) return std::unexpected(builtin_error(PyExc_IndexError, "owner is absent"));
  auto where = part_and_chain(owner->path);
  if (!where) return std::unexpected(std::move(where.error()));
  // An empty chain means the collection is the part's own shape tree, which needs no group check.
  if (!where->chain.empty()) {
    // A tree that cannot be read and a path that leads nowhere both end as a null shape here, so
    // they share the refusal below.
    auto tree = core::read_owner_shape_tree(access->model(), where->owner);
    const pml::ShapeElement* shape = tree ? core::shape_at_path((*tree)->children, where->chain) : nullptr;
    if (shape == nullptr || shape->group() == nullptr) {
      // The plain child path found no group, so the owner path is resolved a second way. If that
      // does reach a group, it exists but lies outside the plain children, and the more precise
      // message is given.
      auto read = resolve_owner_path(access->model(), owner->path);
      if (read && read->shape->group()) {
        return std::unexpected(builtin_error(
            PyExc_ValueError, "a group inside an mc:AlternateContent fallback cannot take new shapes"));
      }
      return std::unexpected(builtin_error(PyExc_ValueError, "shape is not a group"));
    }
  }
  // The count is taken before anything is added. It is therefore the index the appended shape will
  // have.
  return AddTarget{where->owner, std::move(where->chain), members_at(access->model(), owner->path)};
}

PyResult<Ref> add_shape_transaction(HandleObject& self, const char* operation, const AddTarget& target,
                                    const std::function<PyResult<pml::ShapeElement>(uint32_t)>& build) {
  // From here on the work is done on the mutation. Each error below returns before
  // publish_with_shape_handle is reached, so a failed add hands out no handle.
  auto begun = Mutation::begin(self, kShapeCollectionHandle, operation);
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto root = m.trees().tree(target.owner);
  if (!root) return std::unexpected(map_core_error(std::move(root.error())));
  const char* phrase = "append shape";
  // The existing tree is checked first, before the steps below walk it and before the new element
  // adds its own levels.
  if (auto depth = pml::check_shape_tree_depth((*root)->children); !depth) {
    return std::unexpected(nesting_failure(depth.error()));
  }
  // The chain was checked against the model that was current earlier; it is checked again on the
  // tree about to be edited, because the insertion follows the same indices.
  if (group_at(**root, target.chain) == nullptr) return std::unexpected(builtin_error(PyExc_ValueError, "shape is not a group"));
  // Ids are collected for the whole part, not just for the target collection, since a shape in
  // another group may already hold the next number.
  pml::UsedShapeIds used = core::used_shape_ids(m.edited(), target.owner, **root);
  auto id = pml::draw_shape_id(used);
  if (!id) return std::unexpected(shape_failure(phrase, id.error()));
  // The id has to be drawn first because the builders put it in the element and most also in the
  // default name, as in "Connector 7" for id 7. A builder's error is passed on unchanged.
  auto element = build(*id);
  if (!element) return std::unexpected(std::move(element.error()));
  // The depth check takes a list of siblings, so the new element is put in a list of one and moved
  // out again for the insertion.
  std::vector<pml::ShapeElement> alone;
  alone.push_back(std::move(*element));
  auto own_depth = pml::check_shape_tree_depth(alone);
  if (!own_depth) return std::unexpected(nesting_failure(own_depth.error()));
  // The groups above the new element count as well: an element of own depth 1 added through a
  // chain of three groups gives 4. A sum equal to kMaxShapeNesting is still accepted.
  const uint64_t depth = *own_depth + target.chain.size();
  if (depth > kMaxShapeNesting) {
    return std::unexpected(nesting_failure(pml::shape_nesting_error(depth)));
  }
  core::insert_shape_at_group_path(**root, target.chain, std::move(alone.front()));
  // The insertion went straight through the tree reference, so the change has to be recorded
  // separately.
  m.trees().mark_changed(target.owner);
  // This must follow the insertion: refitting the groups can move what connectors are glued to.
  // The current model is passed along beside the edited trees.
  if (auto rerouted = core::reroute_attached_connectors(m.trees(), target.owner, m.current(), {});
      !rerouted) {
    return std::unexpected(map_core_error(std::move(rerouted.error())));
  }

  auto prepared = m.prepare_in_place();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // The new handle's path is built before publishing, so running out of memory here leaves the
  // document as it was.
  auto path = m.owner().path.try_clone();
  // The appended shape takes the old length as its index: in a collection of four shapes, numbered
  // 0 to 3, the new one is 4.
  if (!path || !path->try_push(SegmentKind::kShape, target.count)) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return publish_with_shape_handle(m, std::move(*prepared), *path);
}

namespace {

// Sets only the offset and the extent. Flips and the child frame stay at their defaults, and the
// callers that need them fill them in.
dml::Transform2D frame(int64_t left, int64_t top, int64_t width, int64_t height) {
  dml::Transform2D xfrm;
  xfrm.off = dml::Point2D{left, top};
  xfrm.ext = dml::Size2D{width, height};
  return xfrm;
}

// The lengths of a new shape stay inside the format's coordinate range;
// checked before the collection is looked at.
PyResult<void> check_frame(int64_t left, int64_t top, int64_t width, int64_t height) {
  // Positions and sizes have different lower bounds, kMinPosition and kMinSize. The checks stop at
  // the first failure, so with several bad lengths the error names the earliest in the order left,
  // top, width, height.
  if (auto ok = check_coordinate("left", left, kMinPosition); !ok) return ok;
  if (auto ok = check_coordinate("top", top, kMinPosition); !ok) return ok;
  if (auto ok = check_coordinate("width", width, kMinSize); !ok) return ok;
  return check_coordinate("height", height, kMinSize);
}

// The operation names the mutation, while the phrase goes into error messages. The builder
// captures its arguments by reference, which works because add_shape_transaction calls it before
// returning.
PyResult<Ref> add_sp(HandleObject& self, const char* operation, const char* phrase, std::string preset,
                     dml::Transform2D xfrm) {
  const bool text_box = false;
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  return add_shape_transaction(
      self, operation, *target, [&](uint32_t id) -> PyResult<pml::ShapeElement> {
        const std::string name = (text_box ? "TextBox " : "Shape ") + std::to_string(id);
        auto sp = pml::new_shape_from_template(id, name, preset, xfrm, text_box);
        if (!sp) return std::unexpected(shape_failure(phrase, sp.error()));
        if (!text_box) {
          auto style = default_style(kAutoShapeStyle, phrase);
          if (!style) return std::unexpected(std::move(style.error()));
          sp->style = pml::Boxed<pml::ShapeStyle>(std::move(*style));
        }
        return pml::ShapeElement{std::move(*sp)};
      });
}

}  // namespace

// Arguments are judged before the collection: a length out of range is reported first, then an
// unknown shape type, and only then a collection that cannot take shapes.
PyResult<Ref> add_shape(HandleObject& self, Arg shape_type, int64_t left, int64_t top, int64_t width,
                        int64_t height) {
  if (auto ok = check_frame(left, top, width, height); !ok) return std::unexpected(std::move(ok.error()));
  auto token = mso_shape_token(shape_type.object);
  if (!token) return std::unexpected(std::move(token.error()));
  return add_sp(self, "ShapeCollection.add_shape", "add shape", std::move(*token),
                frame(left, top, width, height));
}

// The core builder takes the raw lengths and reports a core error, so failures are mapped directly
// instead of going through shape_failure.
PyResult<Ref> add_textbox(HandleObject& self, int64_t left, int64_t top, int64_t width, int64_t height) {
  if (auto ok = check_frame(left, top, width, height); !ok) return std::unexpected(std::move(ok.error()));
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  return add_shape_transaction(
      self, "ShapeCollection.add_textbox", *target, [&](uint32_t id) -> PyResult<pml::ShapeElement> {
        auto box = core::add_textbox_shape(id, left, top, width, height);
        if (!box) return std::unexpected(map_core_error(std::move(box.error())));
        return pml::ShapeElement{std::move(*box)};
      });
}

// A picture of the image, sized from it unless both sides are given, its
// bytes stored once however often they are added.
PyResult<Ref> add_picture(HandleObject& self, Arg image_file, int64_t left, int64_t top,
                          std::optional<int64_t> width, std::optional<int64_t> height) {
  if (auto ok = check_coordinate("left", left, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_coordinate("top", top, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  // An omitted side is not checked here; it is passed on empty, for the core to work out from the
  // image.
  if (width) {
    if (auto ok = check_coordinate("width", *width, kMinSize); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (height) {
    if (auto ok = check_coordinate("height", *height, kMinSize); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  // The image is read before the mutation begins, so an unreadable argument fails without one
  // having been opened.
  auto image = read_binary_argument(image_file.object);
  if (!image) return std::unexpected(std::move(image.error()));
  // Does not go through add_shape_transaction: add_picture_shape places the image data and the
  // shape together and reports where the shape went.
  auto begun = Mutation::begin(self, kShapeCollectionHandle, "ShapeCollection.add_picture");
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // Placed on the Mutation's copy and published as it stands, as a frame
  // edit is: the part's new bytes are written at the next build, beside the
  // media part and relationship placed in the package now.
  auto placed = core::add_picture_shape(m.edited(), target->owner, target->chain,
                                        opc::make_shared_bytes(std::move(image->data)), image->name,
                                        left, top, width, height);
  if (!placed) return std::unexpected(map_core_error(std::move(placed.error())));
  if (auto written = core::write_owner_part_xml(m.edited(), target->owner); !written) {
    return std::unexpected(map_core_error(std::move(written.error())));
  }
  auto prepared = m.prepare_in_place();
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  auto path = m.owner().path.try_clone();
  // The core returns the index path of the new picture, and its last entry is the index within the
  // collection. Emptiness is tested first because back() needs an element; it is reported with the
  // same error as a failed allocation.
  if (placed->empty() || !path || !path->try_push(SegmentKind::kShape, placed->back())) {
    return std::unexpected(builtin_error(PyExc_MemoryError, "captured owner path allocation failed"));
  }
  return publish_with_shape_handle(m, std::move(*prepared), *path);
}

// A graphic frame holding an empty rows x cols table spread over the
// frame; goes into any collection, also a group's.
PyResult<Ref> add_table(HandleObject& self, uint64_t rows, uint64_t cols, int64_t left, int64_t top,
                        int64_t width, int64_t height) {
  // Only the frame is checked here. The row and column counts go as they are to add_table_core,
  // whose refusal comes back as the mapped error.
  if (auto ok = check_frame(left, top, width, height); !ok) return std::unexpected(std::move(ok.error()));
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  return add_shape_transaction(
      self, "ShapeCollection.add_table", *target, [&](uint32_t id) -> PyResult<pml::ShapeElement> {
        auto table = core::add_table_core(id, rows, cols, left, top, width, height);
        if (!table) return std::unexpected(map_core_error(std::move(table.error())));
        return pml::ShapeElement{pml::Boxed<pml::GraphicFrameShape>(std::move(*table))};
      });
}

// Stores two points as a frame with flips, since a transform has no direction of its own. From
// (500, 100) to (200, 400) the offset is (200, 100), the extent 300 by 300, flip_h is true and
// flip_v false.
PyResult<Ref> add_connector(HandleObject& self, int64_t connector_type, int64_t begin_x, int64_t begin_y,
                            int64_t end_x, int64_t end_y) {
  static constexpr const char* kPresets[] = {"line", "bentConnector3", "curvedConnector3"};
  if (auto ok = check_coordinate("begin_x", begin_x, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_coordinate("begin_y", begin_y, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_coordinate("end_x", end_x, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_coordinate("end_y", end_y, kMinPosition); !ok) return std::unexpected(std::move(ok.error()));
  // This range guards the array access below, where type 1 selects "line" and type 3
  // "curvedConnector3".
  if (connector_type < 1 || connector_type > 3) {
    return std::unexpected(builtin_error(PyExc_ValueError, "unsupported MSO_CONNECTOR value"));
  }
  // Within the coordinate range both spans fit in 64 bits.
  dml::Transform2D xfrm = frame(std::min(begin_x, end_x), std::min(begin_y, end_y),
                                begin_x > end_x ? begin_x - end_x : end_x - begin_x,
                                begin_y > end_y ? begin_y - end_y : end_y - begin_y);
  // The comparison is strict, so equal coordinates give no flip: a vertical connector has width 0
  // and flip_h false.
  xfrm.flip_h = end_x < begin_x;
  xfrm.flip_v = end_y < begin_y;
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  const char* phrase = "add connector";
  return add_shape_transaction(
      self, "ShapeCollection.add_connector", *target, [&](uint32_t id) -> PyResult<pml::ShapeElement> {
        auto connector = pml::new_connector_shape(id, "Connector " + std::to_string(id),
                                                  kPresets[connector_type - 1], xfrm);
        if (!connector) return std::unexpected(shape_failure(phrase, connector.error()));
        auto style = default_style(kConnectorStyle, phrase);
        if (!style) return std::unexpected(std::move(style.error()));
        connector->style = pml::Boxed<pml::ShapeStyle>(std::move(*style));
        // The verbatim text is kept beside the parsed style. Both have to come from the same
        // constant, or the two would describe different styles.
        connector->style_xml = std::string(kConnectorStyle);
        return pml::ShapeElement{std::move(*connector)};
      });
}

PyResult<Ref> add_group_shape(HandleObject& self) {
  auto target = resolve_collection_group(self);
  if (!target) return std::unexpected(std::move(target.error()));
  // A non-empty chain means the collection belongs to a group, so the new group will lie inside
  // another one.
  const bool nested = !target->chain.empty();
  return add_shape_transaction(
      self, "ShapeCollection.add_group_shape", *target, [&](uint32_t id) -> PyResult<pml::ShapeElement> {
        pml::GroupShape group = pml::new_group_shape(id, "Group " + std::to_string(id));
        // A nested group gets an explicit transform whose own frame and child frame are both zero,
        // as it has no members yet to span. A group placed directly in the part's tree keeps the
        // properties new_group_shape gave it.
        if (nested) {
          dml::Transform2D zero = frame(0, 0, 0, 0);
          zero.ch_off = dml::Point2D{0, 0};
          zero.ch_ext = dml::Size2D{0, 0};
          group.group_properties.xfrm = std::move(zero);
        }
        return pml::ShapeElement{pml::Boxed<pml::GroupShape>(std::move(group))};
      });
}

}  // namespace quarn::py
