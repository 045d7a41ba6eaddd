/*
 * Puts a new fill on a shape, a table cell or a background. The transactions edit a copy of the
 * presentation and hand it to the commit only after the earlier steps have succeeded. The kinds of
 * fill owner are first flattened into one record of part, path and cell position, which decides
 * where the fill is written. A picture fill or a copied background needs its image relationships
 * on the copy first, because the fill's XML names them by id. The commit step then compares with
 * the unedited presentation to find image relationships that fell out of use.
 */
#include "core/fill_edit.hh"

#include <utility>

#include "core/build.hh"
#include "core/compat_copy.hh"
#include "core/connectors.hh"
#include "core/owned_references.hh"
#include "core/part_owners.hh"
#include "core/picture_insert.hh"
#include "core/shape_edit.hh"
#include "core/shape_path.hh"
#include "dml/namespaces.hh"
#include "opc/package.hh"
#include "opc/part_name.hh"
#include "pml/background.hh"
#include "xml/payload.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

namespace fo = fill_owners;

// A null `path` means the owner is the background of `owner`. Otherwise it points into the
// `FillOwner` it was read from, so that object must outlive this record. `row` and `column` count
// only when `cell` is true.
struct FillEditLocated {
  PartOwnerKind owner;
  const IndexPath* path = nullptr;  // shapes and cells
  bool cell = false;
  uint64_t row = 0, column = 0;
};

// The visitor takes the alternative by reference, so `&o.path` is the address inside `owner`
// itself. Taking `o` by value would leave the returned pointer dangling.
FillEditLocated locate(const FillOwner& owner) {
  return std::visit(
      [](const auto& o) -> FillEditLocated {
        using O = std::decay_t<decltype(o)>;
        const PartOwnerKind slide{PartOwnerType::kSlide, 0};
        if constexpr (std::is_same_v<O, fo::SlideBackground>) return {{PartOwnerType::kSlide, o.slide}};
        if constexpr (std::is_same_v<O, fo::SlideShape>) return {{PartOwnerType::kSlide, o.slide}, &o.path};
        if constexpr (std::is_same_v<O, fo::SlideTableCell>) {
          return {{PartOwnerType::kSlide, o.slide}, &o.path, true, o.row, o.column};
        }
        if constexpr (std::is_same_v<O, fo::OwnerBackground>) return {o.owner};
        if constexpr (std::is_same_v<O, fo::OwnerShape>) return {o.owner, &o.path};
        if constexpr (std::is_same_v<O, fo::OwnerTableCell>) return {o.owner, &o.path, true, o.row, o.column};
        return {slide};
      },
      owner);
}

// `p` must still hold the state before the edit: the image references read from it tell the
// pruning which ones the owner had. `clone` carries the edit and is consumed by the commit.
Result<void> commit_fill(Presentation& p, Presentation clone, PartOwnerKind owner) {
  auto before = owned_image_references(p, owner);
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto pruned = prune_unused_image_relationships(clone, owner, *before); !pruned) return pruned;
  return commit_staged_edit(p, std::move(clone));
}

}  // namespace

PartOwnerKind fill_owner_part(const FillOwner& owner) { return locate(owner).owner; }

// Edits `working` directly, with no copy and no commit, so callers that need a transaction pass a
// clone. A background is changed in the slide data itself, while shapes and cells go through a
// shape tree session that is stored at the end.
Result<void> set_owned_fill(Presentation& working, const FillOwner& owner, dml::Fill fill) {
  const FillEditLocated at = locate(owner);
  if (at.path == nullptr) {
    pml::CommonSlideData* data = owner_slide_data_mut(working, at.owner);
    if (data == nullptr) {
      // The mutable lookup signals failure only by null, so the read-only lookup is made again for
      // the error that explains it.
      auto found = owner_slide_data(working, at.owner);
      return std::unexpected(found ? PresentationError::shape_mutation("set background", kValidatedOwner)
                                   : std::move(found.error()));
    }
    // Without an own background a new one is written around the fill. An existing one is edited in
    // place instead of being replaced.
    if (!data->background) {
      auto written = pml::write_background_fill(std::move(fill));
      if (!written) return std::unexpected(PresentationError::shape_mutation("set background", xml::to_string(written.error())));
      data->background = std::move(*written);
    } else if (auto edited = pml::edit_background(*data->background, std::move(fill)); !edited) {
      return std::unexpected(PresentationError::shape_mutation("set background", xml::to_string(edited.error())));
    }
    return {};
  }
  if (auto data = owner_slide_data(working, at.owner); !data) return std::unexpected(std::move(data.error()));
  ShapeTreeSession session(working);
  auto tree = session.tree(at.owner);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // An empty path names no shape, so it is reported as a missing path and not taken for the root
  // of the tree.
  pml::ShapeElement* shape = at.path->empty() ? nullptr : shape_at_path((*tree)->children, *at.path);
  if (shape == nullptr) return std::unexpected(PresentationError::shape_mutation("shape owner", "missing physical path"));
  if (at.cell) {
    dml::TableModel* table = frame_table(*shape);
    // The tests run left to right, so the row is known to exist before its cells are counted. In a
    // table of two rows, row 2 is refused before `rows[2]` is touched. Cells are counted in the
    // chosen row itself, so rows of unequal length are handled.
    if (table == nullptr || at.row >= table->rows.size() || at.column >= table->rows[at.row].cells.size()) {
      return std::unexpected(PresentationError::shape_mutation("set owned fill", "fill owner is absent or unsupported"));
    }
    dml::TableCell& cell = table->rows[at.row].cells[at.column];
    if (!cell.properties) cell.properties.emplace();
    cell.properties->fill = std::move(fill);
  } else {
    // Shapes, pictures and connectors keep their fill in shape properties. For another kind of
    // element `props` stays null, and the error names that kind.
    dml::ShapeProperties* props = nullptr;
    if (auto* sp = shape->sp()) props = &sp->shape_properties;
    if (auto* pic = shape->pic()) props = &pic->shape_properties;
    if (auto* cxn = shape->cxn()) props = &cxn->shape_properties;
    if (props == nullptr) {
      return std::unexpected(PresentationError(error_fields::UnsupportedShapeMutation{"set fill", element_kind(*shape)}));
    }
    props->fill = std::move(fill);
  }
  // The owner is marked before the store, so the session knows which tree was edited.
  session.mark_changed(at.owner);
  return session.store();
}

// An error while setting the fill returns before the commit, and the half-edited clone is simply
// dropped.
Result<void> set_fill_core(Presentation& p, const FillOwner& owner, dml::Fill fill) {
  Presentation clone = p;
  if (auto done = set_owned_fill(clone, owner, std::move(fill)); !done) return done;
  return commit_fill(p, std::move(clone), fill_owner_part(owner));
}

Result<void> set_picture_fill(Presentation& p, const FillOwner& owner, const opc::SharedBytes& bytes,
                              const std::string& file_name) {
  const PartOwnerKind part = fill_owner_part(owner);
  if (auto data = owner_slide_data(p, part); !data) return std::unexpected(std::move(data.error()));
  // The extent is computed only as a test that the image can be recognised and measured. Its value
  // is not used, since the picture is stretched over the owner.
  if (auto extent = picture_extent(opc::view_of(bytes), file_name, std::nullopt, std::nullopt); !extent) {
    return std::unexpected(std::move(extent.error()));
  }
  Presentation clone = p;
  auto part_name = owner_part_name(clone, part);
  if (!part_name) return std::unexpected(std::move(part_name.error()));
  // The order matters: the media part gives the relationship its target, and the relationship
  // gives the id that the XML below embeds. Both are made on the clone, so a later failure leaves
  // no stray media in `p`.
  const std::string media = intern_media_part(clone, bytes, file_name);
  const std::string rel_id = image_relationship(clone, *part_name, media);
  // The fill is written as XML and read back, so it becomes the same model as a fill loaded from a
  // file. The fragment is parsed alone and must therefore declare both namespace prefixes itself.
  std::string text;
  xml::Writer w(text);
  w.start("a:blipFill");
  w.attr("xmlns:a", dml::kDrawingMlNamespace);
  w.attr("xmlns:r", dml::kRelationshipsNamespace);
  w.attr("rotWithShape", "1");
  w.start("a:blip");
  w.attr("r:embed", rel_id);
  w.end("a:blip");
  w.start("a:stretch");
  w.empty("a:fillRect");
  w.end("a:stretch");
  w.end("a:blipFill");
  auto fill = dml::read_fill(text);
  if (!fill) return std::unexpected(PresentationError::shape_mutation("set picture fill", dml::fmt_fill_error(fill.error())));
  if (auto done = set_owned_fill(clone, owner, std::move(*fill)); !done) return done;
  return commit_fill(p, std::move(clone), part);
}

Result<void> set_follow_master_background(Presentation& p, PartOwnerKind owner, bool follow) {
  constexpr const char* kFollow = "follow master background";
  auto data = owner_slide_data(p, owner);
  if (!data) return std::unexpected(std::move(data.error()));
  // Nothing to do when the state already matches. With `follow` true and no own background this
  // compares true with true and returns; with `follow` true and an own background it compares true
  // with false and goes on.
  if (follow == !(*data)->background.has_value()) return {};
  Presentation clone = p;
  // The inherited background is later searched for in part bytes, so the clone gets a package
  // built from the present state of `p`.
  auto built = build_package(p, true);
  if (!built) return std::unexpected(std::move(built.error()));
  clone.package = std::move(*built);
  if (follow) {
    owner_slide_data_mut(clone, owner)->background.reset();
    return commit_fill(p, std::move(clone), owner);
  }
  // The nearest inherited background: a slide's layout, then its master.
  std::vector<PartOwnerKind> sources;
  if (owner.type == PartOwnerType::kSlide) {
    if (auto layout = slide_layout_index(p, owner.index)) {
      sources.push_back({PartOwnerType::kLayout, *layout});
      auto master = layout_and_master(p, *layout);
      if (!master) return std::unexpected(std::move(master.error()));
      sources.push_back({PartOwnerType::kMaster, *master});
    }
  } else if (owner.type == PartOwnerType::kLayout) {
    auto master = layout_and_master(p, owner.index);
    if (!master) return std::unexpected(std::move(master.error()));
    sources.push_back({PartOwnerType::kMaster, *master});
  }
  // Points into `p`, not into the clone, so changes to the clone leave it valid.
  const pml::SlideBackground* source = nullptr;
  PartOwnerKind source_owner{};
  for (const PartOwnerKind& candidate : sources) {
    auto found = owner_slide_data(p, candidate);
    if (found && (*found)->background) {
      source = &*(*found)->background;
      source_owner = candidate;
      break;
    }
  }
  std::optional<pml::SlideBackground> copy;
  if (source == nullptr) {
    // With nothing to inherit, an explicit background with no fill is written, since leaving it
    // out would mean following again.
    auto written = pml::write_background_fill(dml::Fill(dml::NoFill{}));
    if (!written) return std::unexpected(PresentationError::shape_mutation(kFollow, xml::to_string(written.error())));
    copy = std::move(*written);
  } else {
    auto source_name = owner_part_name(clone, source_owner);
    if (!source_name) return std::unexpected(std::move(source_name.error()));
    auto bytes = opc::part_bytes(clone.package, *source_name);
    if (!bytes) return std::unexpected(PresentationError::missing_part(*source_name));
    // The background's XML must occur exactly once, otherwise its place in the part is unknown.
    // The second search starts one byte after the first hit. A hit at 500 with 120 bytes of XML
    // gives the range 500 to 620 below.
    const size_t at = bytes->find(source->xml);
    if (source->xml.empty() || at == std::string_view::npos || bytes->find(source->xml, at + 1) != std::string_view::npos) {
      return std::unexpected(PresentationError::shape_mutation(kFollow, "background source is absent or ambiguous"));
    }
    auto text = apply_compatibility_policy(*bytes, at, at + source->xml.size());
    if (!text) return std::unexpected(std::move(text.error()));
    auto ids = xml::referenced_relationship_ids(*text);
    if (!ids) return std::unexpected(PresentationError::shape_mutation(kFollow, xml::to_string(ids.error())));
    auto owner_name = owner_part_name(clone, owner);
    if (!owner_name) return std::unexpected(std::move(owner_name.error()));
    // Relationship ids count only within their own part: `rId2` of a master may name something
    // else in the slide. Each id used by the background therefore gets a counterpart in the owner
    // part.
    xml::IdMap map;
    const opc::RelationshipSet* source_rels = opc::part_relationships(clone.package, *source_name);
    for (const std::string& id : *ids) {
      const opc::Relationship* rel =
          source_rels ? opc::find_relationship_by_id(source_rels->relationships, id) : nullptr;
      if (rel == nullptr) {
        return std::unexpected(PresentationError::malformed_part(*source_name, "background relationship " + id + " is absent"));
      }
      if (opc::relationship_is_external(*rel) ||
          rel->rel_type != "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image") {
        return std::unexpected(PresentationError::malformed_part(*source_name, "unsupported background relationship " + id));
      }
      // Targets are relative to the part that holds the relationship, so they are resolved against
      // the source part. The new relationship then points to the same media part, and the image is
      // not duplicated.
      const std::string target = opc::resolve_relationship_target(*source_name, rel->target);
      if (!opc::part_bytes(clone.package, target)) return std::unexpected(PresentationError::missing_part(target));
      map[id] = image_relationship(clone, *owner_name, target);
    }
    auto remapped = xml::remap_relationship_ids(*text, map, false);
    if (!remapped) return std::unexpected(PresentationError::shape_mutation(kFollow, xml::to_string(remapped.error())));
    auto read = pml::read_background_unscoped(*remapped);
    if (!read) return std::unexpected(PresentationError::shape_mutation(kFollow, xml::to_string(read.error())));
    copy = std::move(*read);
  }
  owner_slide_data_mut(clone, owner)->background = std::move(copy);
  return commit_fill(p, std::move(clone), owner);
}

}  // namespace quarn::core
