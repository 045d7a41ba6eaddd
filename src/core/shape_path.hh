// Addressing a shape inside the shape tree of a slide, layout or master by
// an index path, for reading and for editing.
//
// Reading (any caller, shared record):
//
//   auto shape = resolve_shape_path(p, {PartOwnerType::kSlide, 0}, {2, 0});
//   if (!shape) return std::unexpected(shape.error());  // "missing physical path"
//   use(**shape);                                        // a ResolvedShape
//
// Editing (on the working copy an edit holds exclusively):
//
//   ShapeTreeSession trees(working);
//   auto at = validate_shape_path(trees, owner, path);
//   if (!at) return std::unexpected(at.error());
//   auto shape = validated_shape_mut_by_owner(*at);      // BrokenInvariant only
//   ... change **shape ...
//   if (auto stored = trees.store(); !stored) return stored;  // before commit
//
// The parts hold their trees as bytes with the parsed tree beside them; a
// session copies each owner's parsed tree once, hands out the copy for
// editing, and writes back only the trees that were taken for writing, so
// an edit that changes one slide leaves every other model (and its parsed
// tree) shared with the record it was cloned from.
//
// Two walks follow a path. The reading walk steps into groups and into the
// modelled branch of an mc:AlternateContent; the editing walk into groups
// only, because alternate content is written back as read and an edit
// inside it would be lost.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hh"
#include "core/presentation.hh"
#include "dml/transform.hh"
#include "pml/shape_element.hh"
#include "pml/shape_id.hh"

namespace quarn::core {

// Child indices, root first: the first selects a child of the owner's
// tree, each further one a child of the element selected before it.
using IndexPath = std::vector<uint64_t>;

// "[0, 2]".
[[nodiscard]] std::string format_index_path(const IndexPath& path);

// A bookkeeping failure of an edit: a location it validated on its own
// working copy no longer resolves. Ordinary input cannot cause it; the
// Python layer raises it as an internal failure with `what` as message.
struct BrokenInvariant {
  const char* what;
};
inline constexpr const char* kValidatedOwner = "validated owner";
inline constexpr const char* kValidatedPath = "exclusively borrowed owner path remains present";

// ----------------------------------------------------------------- owners

// The common slide data (and so the shape tree) of a slide, layout or
// master. Errors: UnknownSlideIndex for a slide index out of range,
// InvalidShapeMutation "part owner" / "missing Layout(7)" for a layout or
// master out of range, MalformedPart for a master that failed to read.
[[nodiscard]] Result<const pml::CommonSlideData*> owner_slide_data(const Presentation& p,
                                                                   PartOwnerKind owner);
// The same, for writing; null where `owner_slide_data` fails.
[[nodiscard]] pml::CommonSlideData* owner_slide_data_mut(Presentation& p, PartOwnerKind owner);
// The shape ids in use in `tree`, the tree of `owner` an edit of `p` is
// changing, read from its text as the part's store will write it, so that
// the store copies what the edit leaves alone (pml::collect_used_shape_ids).
[[nodiscard]] pml::UsedShapeIds used_shape_ids(const Presentation& p, PartOwnerKind owner,
                                               pml::GroupShape& tree);
// The part name of the owner; the same errors.
[[nodiscard]] Result<std::string> owner_part_name(const Presentation& p, PartOwnerKind owner);
// The owner's shape tree as a model: the one its part model holds, parsed
// from the stored bytes on first use and shared by every reader and copy of
// that model. A tree that does not read gives MalformedPart with the
// owner's part name.
[[nodiscard]] Result<std::shared_ptr<const pml::GroupShape>> read_owner_shape_tree(
    const Presentation& p, PartOwnerKind owner);

// ------------------------------------------------------------------ walks

// The reading walk over a shape list; nullptr when the path is empty, an
// index is past its list, or a further index stands below an element with
// no children (a group's children, the shapes of an alternate content's
// modelled branch).
[[nodiscard]] const pml::ShapeElement* reading_walk(const std::vector<pml::ShapeElement>& shapes,
                                                    const IndexPath& path);
// The editing walk: every index but the last must select a group.
[[nodiscard]] const pml::ShapeElement* shape_at_path(const std::vector<pml::ShapeElement>& shapes,
                                                     const IndexPath& path);
[[nodiscard]] pml::ShapeElement* shape_at_path(std::vector<pml::ShapeElement>& shapes,
                                               const IndexPath& path);

// -------------------------------------------------------------- reading

// A shape found for reading, with the tree that holds it (the part model's
// shared tree, kept alive here should the model be replaced meanwhile).
struct ResolvedShape {
  std::shared_ptr<const pml::GroupShape> tree;
  const pml::ShapeElement* shape = nullptr;

  const pml::ShapeElement& operator*() const { return *shape; }
  const pml::ShapeElement* operator->() const { return shape; }
};

// The reading walk from an owner's tree. An empty path or a failed walk
// gives InvalidShapeMutation "shape owner" / "missing physical path"; the
// owner's own errors (see owner_slide_data) pass unchanged.
[[nodiscard]] Result<ResolvedShape> resolve_shape_path(const Presentation& p, PartOwnerKind owner,
                                                       const IndexPath& path);
// The same for a slide, with the caller's operation in the message: an
// index out of range gives UnknownSlideIndex, a failed walk
// InvalidShapeMutation `operation` / "slide 0 has no shape at path [3]".
[[nodiscard]] Result<ResolvedShape> resolve_slide_shape_path(const Presentation& p, uint64_t slide,
                                                             const IndexPath& path,
                                                             const std::string& operation);

// -------------------------------------------------------------- editing

// The shape trees one edit works on, over the working copy it holds
// exclusively. Not copyable: locations point into it.
class ShapeTreeSession {
 public:
  explicit ShapeTreeSession(Presentation& working) : p_(&working) {}
  ShapeTreeSession(const ShapeTreeSession&) = delete;
  ShapeTreeSession& operator=(const ShapeTreeSession&) = delete;

  [[nodiscard]] Presentation& presentation() { return *p_; }
  // The owner's tree, read on first use; the owner errors as above.
  [[nodiscard]] Result<pml::GroupShape*> tree(PartOwnerKind owner);
  // Records that the owner's tree (already read) is to be written back.
  void mark_changed(PartOwnerKind owner);
  // Whether a tree marked changed differs from the owner's tree in
  // `original`, the presentation the working copy was copied from. The two
  // hold records of one lineage, so equal ones compare equal; a committed
  // copy read back from the bytes does not (caches of the text as read).
  [[nodiscard]] bool changes(const Presentation& original) const;
  // Writes every changed tree into its part model; the model is unshared
  // first and a layout or master is marked modified. A tree the writer
  // refuses gives MalformedPart; the trees stored before it stay stored,
  // so on failure the caller drops the working copy as a whole.
  [[nodiscard]] Result<void> store();
  // As store, for an edit done with its trees: each changed tree moves into
  // its part model as the parsed tree there, and the session holds nothing
  // afterwards (locations into it are void).
  [[nodiscard]] Result<void> store_and_release();

 private:
  struct Held {
    PartOwnerKind owner;
    pml::GroupShape tree;
    bool changed = false;
  };
  Held* find(PartOwnerKind owner);
  Result<void> store_held(bool release);

  Presentation* p_;
  std::vector<std::unique_ptr<Held>> held_;  // stable addresses for locations
};

// The trees stores have copied into their parts (ShapeTreeSession::store,
// which keeps the session's copy) since the process started; tests read it
// to see that an edit done with its trees moves them there instead.
[[nodiscard]] std::uint64_t shape_trees_copied_by_stores();

// A shape an edit has found on its working copy: the owner, an owned copy
// of the path, and the session whose tree it was checked against. Valid
// while the session lives.
struct ValidatedShapePath {
  PartOwnerKind owner;
  IndexPath path;
  ShapeTreeSession* session = nullptr;
  pml::GroupShape* tree = nullptr;
};

// The owner first (its errors pass unchanged), then the editing walk; an
// empty path or a failed walk gives InvalidShapeMutation "shape owner" /
// "missing physical path".
[[nodiscard]] Result<ValidatedShapePath> validate_shape_path(ShapeTreeSession& session,
                                                             PartOwnerKind owner,
                                                             const IndexPath& path);
// The shape again, without checks that could fail on input.
[[nodiscard]] std::expected<const pml::ShapeElement*, BrokenInvariant> validated_shape(
    const ValidatedShapePath& at);
// The same for writing; the owner's tree will be stored by the session.
[[nodiscard]] std::expected<pml::ShapeElement*, BrokenInvariant> validated_shape_mut_by_owner(
    ValidatedShapePath& at);

// ------------------------------------------------------------ transforms

// The transform record of a shape: a:xfrm of the shape properties (sp, pic,
// cxnSp) or of the group properties, p:xfrm of a graphic frame, that of an
// alternate content's modelled frame; nullptr when there is none.
[[nodiscard]] const dml::Transform2D* shape_xfrm(const pml::ShapeElement& shape);
// The same record for writing in place, nullptr when there is none; one the
// shape shares with others is copied first, so they stay as they were.
[[nodiscard]] dml::Transform2D* writable_shape_xfrm(pml::ShapeElement& shape);
// The shape properties of an sp, pic or cxnSp; nullptr for other kinds.
[[nodiscard]] const dml::ShapeProperties* shape_properties_of(const pml::ShapeElement& shape);
// The same record for writing in place; one the shape shares with others is
// copied first.
[[nodiscard]] dml::ShapeProperties* writable_shape_properties(pml::ShapeElement& shape);
// The record for writing, created empty when absent. Alternate content is
// written back as read, so asking for its transform fails with
// UnsupportedShapeMutation (`operation`, AlternateContent).
[[nodiscard]] Result<dml::Transform2D*> shape_properties_mut(ValidatedShapePath& at,
                                                             const std::string& operation);

// ------------------------------------------------------------ shape ids

// Elements of the list and, through groups, of their children whose id is
// `id`; an alternate content counts as one element with its own id, the
// shapes inside it are not visited. Elements without a readable id never
// count.
[[nodiscard]] uint64_t count_shape_id_in_groups(const std::vector<pml::ShapeElement>& shapes,
                                                uint32_t id);
// The path of the first element with the id in document order, an element
// before its children; nothing when none has it.
[[nodiscard]] std::optional<IndexPath> find_shape_path_by_id(
    const std::vector<pml::ShapeElement>& shapes, uint32_t id);

}  // namespace quarn::core
