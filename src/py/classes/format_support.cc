// The owner reads and the two edit roads of the format views.
#include "py/classes/format_support.hh"

#include "core/build.hh"
#include "core/fill_edit.hh"
#include "core/owned_references.hh"
#include "core/shape_path.hh"
#include "pml/background.hh"
#include "py/classes.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/text_support.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"
#include "xml/writer.hh"

namespace quarn::py {

// Reads and writes the fill, line and effects behind Python format views, and encodes which
// property a view stands for in its identity index. Reads open an Access, resolve the owner path
// against the model and return values; an absent property is an empty optional, an unresolvable
// owner an error. Fill edits of shapes, backgrounds and cells go through the mutation's clone and
// a commit, while lines, borders and effects change the live model in place, so their checks must
// come before the write. Ledger tokens let a view find its gradient stop after others are removed.
std::string_view fill_suffix(FillOwnerKind kind) {
  switch (kind) {
    case FillOwnerKind::kBorderLeft: return ".border_left.fill";
    case FillOwnerKind::kBorderRight: return ".border_right.fill";
    case FillOwnerKind::kBorderTop: return ".border_top.fill";
    case FillOwnerKind::kBorderBottom: return ".border_bottom.fill";
    case FillOwnerKind::kShapeFill: return ".fill";
    case FillOwnerKind::kShapeLine: return ".line.fill";
    case FillOwnerKind::kBackground: return ".background.fill";
    case FillOwnerKind::kCellFill: return ".fill";
  }
  return ".fill";
}

// Cuts the trailing ".fill" from the fill suffix, so ".border_left.fill" becomes ".border_left"
// and ".line.fill" becomes ".line". This needs the suffix of every line kind to end in ".fill";
// other kinds come back uncut.
std::string_view line_suffix(FillOwnerKind kind) {
  std::string_view suffix = fill_suffix(kind);
  if (!is_line_kind(kind)) return suffix;
  return suffix.substr(0, suffix.size() - std::string_view(".fill").size());
}

// Reverses new_fill_view, which stores the kind as the identity index. The bound of 7 is tested
// before the cast, so a number outside the eight kinds never becomes an enumerator.
std::optional<FillOwnerKind> fill_owner_kind_of(const HandleObject& view) {
  const auto& index = view.value.identity.index;
  if (!index || *index > 7) return std::nullopt;
  return FillOwnerKind(*index);
}

PyError internal_kind_error() { return PyError::internal("format view carries no owner kind"); }

const char* fill_type_name(const std::optional<dml::Fill>& fill) {
  if (!fill) return "_NoneFill";
  // Indexed by the variant's alternative number, so the names must stay in the order of the
  // alternatives of dml::Fill. An absent fill is "_NoneFill", which is distinct from the explicit
  // "_NoFill" at index 0.
  static constexpr const char* kNames[] = {"_NoFill", "_SolidFill", "_GradFill", "_PattFill", "_BlipFill"};
  return kNames[fill->index()];
}

PyError no_foreground_error(const std::optional<dml::Fill>& fill) {
  return PyError::builtin(PyExc_TypeError, std::string("fill type ") + fill_type_name(fill) +
                                               " has no foreground color, call .solid() or .patterned() first");
}
PyError no_pattern_error(const std::optional<dml::Fill>& fill) {
  return PyError::builtin(PyExc_TypeError,
                          std::string("fill type ") + fill_type_name(fill) + " has no pattern, call .patterned() first");
}
PyError not_gradient_error(const std::optional<dml::Fill>& fill) {
  return PyError::builtin(PyExc_TypeError, std::string("fill type ") + fill_type_name(fill) +
                                               " is not a gradient, call .gradient() first");
}

namespace {

using FillRead = PyResult<std::optional<dml::Fill>>;
using LineRead = PyResult<std::optional<dml::LineProperties>>;

// Gives current_owner_line and store_line the same kind-to-field mapping. Any kind not named here
// selects the bottom border, so callers must rule out non-border kinds first.
dml::OptionalBox<dml::LineProperties> dml::TableCellProperties::* border_member(FillOwnerKind kind) {
  switch (kind) {
    case FillOwnerKind::kBorderLeft: return &dml::TableCellProperties::border_left;
    case FillOwnerKind::kBorderRight: return &dml::TableCellProperties::border_right;
    case FillOwnerKind::kBorderTop: return &dml::TableCellProperties::border_top;
    default: return &dml::TableCellProperties::border_bottom;
  }
}

PyError cell_index_error() { return PyError::builtin(PyExc_IndexError, "cell index out of range"); }

core::PresentationError format_support_unsupported(const char* operation, const pml::ShapeElement& shape) {
  // The kind is carried over by its number, which requires both enumerations to number the shape
  // kinds alike.
  return core::PresentationError(core::error_fields::UnsupportedShapeMutation{
      operation, core::ShapeElementKind(uint8_t(shape.kind()))});
}

// Translates a view's path into the owner record that the core fill edit takes. Line and border
// kinds have no such record: set_owner_fill sends them to store_line before this point, so
// arriving here with one is an internal error.
PyResult<core::FillOwner> resolve_fill_owner(const HandleIdentity* owner, FillOwnerKind kind) {
  if (owner == nullptr) return std::unexpected(PyError::builtin(PyExc_IndexError, "fill owner is absent"));
  auto root = owner_path_root(owner->path);
  if (!root) return std::unexpected(std::move(root.error()));
  switch (kind) {
    case FillOwnerKind::kShapeFill:
      return core::FillOwner(core::fill_owners::OwnerShape{*root, path_shape_indices(owner->path)});
    case FillOwnerKind::kBackground:
      return core::FillOwner(core::fill_owners::OwnerBackground{*root});
    case FillOwnerKind::kCellFill: {
      auto row = segment_value(owner->path, SegmentKind::kRow);
      if (!row) return std::unexpected(value_error("cell row is absent"));
      auto column = segment_value(owner->path, SegmentKind::kColumn);
      if (!column) return std::unexpected(value_error("cell column is absent"));
      return core::FillOwner(
          core::fill_owners::OwnerTableCell{*root, path_shape_indices(owner->path), *row, *column});
    }
    default:
      return std::unexpected(
          PyError::internal("internal error: entered unreachable code: line refused before allocation"));
  }
}

// A record is written once before it is stored, so a line or effect list
// the writer refuses never reaches the model.
template <class Write>
PyResult<void> check_writes(Write&& write, const char* operation) {
  // The text is thrown away; only the writer's success or its error message counts.
  std::string text;
  xml::Writer writer(text);
  auto written = write(writer);
  if (!written) {
    return std::unexpected(map_core_error(core::PresentationError::shape_mutation(operation, written.error())));
  }
  return {};
}

}  // namespace

// The outer result fails when the owner cannot be found, and the inner optional is empty when the
// owner exists but sets no fill. Callers rely on that difference to tell a stale view from an
// unset property.
FillRead current_owner_fill(const core::Presentation& model, const DocumentLedger& ledger,
                            const HandleIdentity& identity, const HandleIdentity* owner, FillOwnerKind kind) {
  switch (kind) {
    case FillOwnerKind::kShapeFill: {
      std::optional<ResolvedShape> shape;
      if (owner != nullptr) shape = resolve_owner_path(model, owner->path);
      if (!shape) return std::unexpected(shape_index_error());
      const auto* properties = core::shape_properties_of(*shape->shape);
      // A shape of a kind without shape properties reads as having no fill instead of failing.
      if (properties == nullptr) return std::optional<dml::Fill>();
      return properties->fill;
    }
    case FillOwnerKind::kBackground: {
      if (owner == nullptr) return std::unexpected(PyError::builtin(PyExc_IndexError, "background owner is absent"));
      auto root = owner_path_root(owner->path);
      if (!root) return std::unexpected(std::move(root.error()));
      auto data = core::owner_slide_data(model, *root);
      if (!data) return std::unexpected(value_error(data.error().message()));
      const auto& background = (*data)->background;
      if (!background) return std::optional<dml::Fill>();
      // A background can hold another alternative than explicit properties; that one has no fill
      // record to return, so it reads as unset.
      const auto* properties = std::get_if<pml::BackgroundProperties>(&background->choice);
      if (properties == nullptr) return std::optional<dml::Fill>();
      return properties->fill;
    }
    case FillOwnerKind::kCellFill: {
      auto cell = resolve_table_cell(model, ledger, identity);
      if (!cell || cell->cell == nullptr) return std::unexpected(cell_index_error());
      if (!cell->cell->properties) return std::optional<dml::Fill>();
      return cell->cell->properties->fill;
    }
    default: {
      // The remaining kinds are lines, whose fill is a field of the line record. An absent line
      // therefore means an absent fill.
      auto line = current_owner_line(model, ledger, identity, owner, kind);
      if (!line) return std::unexpected(std::move(line.error()));
      if (!*line) return std::optional<dml::Fill>();
      return std::move((*line)->fill);
    }
  }
}

// Serves the shape outline and the four cell borders. The shape is found through the owner path,
// the cell through the view's own identity and the ledger.
LineRead current_owner_line(const core::Presentation& model, const DocumentLedger& ledger,
                            const HandleIdentity& identity, const HandleIdentity* owner, FillOwnerKind kind) {
  if (kind == FillOwnerKind::kShapeLine) {
    std::optional<ResolvedShape> shape;
    if (owner != nullptr) shape = resolve_owner_path(model, owner->path);
    if (!shape) return std::unexpected(shape_index_error());
    const auto* properties = core::shape_properties_of(*shape->shape);
    if (properties == nullptr) return std::optional<dml::LineProperties>();
    return properties->line;
  }
  // Must precede border_member, which would otherwise answer a cell or background fill with the
  // bottom border.
  if (!is_border_kind(kind)) return std::unexpected(internal_kind_error());
  auto cell = resolve_table_cell(model, ledger, identity);
  if (!cell || cell->cell == nullptr) return std::unexpected(cell_index_error());
  if (!cell->cell->properties) return std::optional<dml::LineProperties>();
  return (*cell->cell->properties).*border_member(kind);
}

// The access stays open until the value has been built, so the caller receives a result that no
// longer depends on it.
FillRead checked_current_fill(HandleObject& view, FillOwnerKind kind, HandleKind handle_kind) {
  auto access = Access::begin(view, handle_kind);
  if (!access) return std::unexpected(std::move(access.error()));
  return current_owner_fill(access->model(), access->ledger(), view.value.identity, access->owner(), kind);
}

LineRead checked_current_line(HandleObject& view, FillOwnerKind kind) {
  auto access = Access::begin(view, line_handle_kind(kind));
  if (!access) return std::unexpected(std::move(access.error()));
  return current_owner_line(access->model(), access->ledger(), view.value.identity, access->owner(), kind);
}

namespace {

// The in-place store of a line into the live model under `m`.
PyResult<void> store_line(Mutation& m, const HandleIdentity& identity, FillOwnerKind kind,
                          std::optional<dml::LineProperties> line) {
  // An empty line means removal and has nothing for the writer to check.
  if (line) {
    if (auto ok = check_writes([&](xml::Writer& w) -> std::expected<void, std::string> {
          auto done = dml::write_line_properties(w, *line);
          if (!done) return std::unexpected(dml::fmt_line_error(done.error()));
          return {};
        }, "set line");
        !ok) {
      return ok;
    }
  }
  if (kind == FillOwnerKind::kShapeLine) {
    // Refused before the owner is taken for writing, so that a refusal
    // changes nothing.
    {
      // The block ends the life of the read result before the shape is taken for writing below.
      auto read = resolve_owner_path_for_edit(m.live_model(), m.owner().path);
      if (!read) return std::unexpected(shape_index_error());
      if (core::shape_properties_of(**read) == nullptr) {
        return std::unexpected(map_core_error(format_support_unsupported("set line", **read)));
      }
    }
    pml::ShapeElement* shape = live_shape_mut(m.live_model(), m.owner().path);
    if (shape == nullptr) return std::unexpected(shape_index_error());
    // The pointer can be followed without a test because the block above has refused shapes that
    // have no properties.
    core::writable_shape_properties(*shape)->line = std::move(line);
    return {};
  }
  (void)identity;
  dml::TableCell* target = live_table_cell_mut(m.live_model(), m.owner().path);
  if (target == nullptr) return std::unexpected(cell_index_error());
  // A cell without properties gets a default record to hold the border. Both callers return early
  // when an empty line meets an absent one, so clearing a border does not create this record.
  if (!target->properties) target->properties = dml::TableCellProperties{};
  (*target->properties).*border_member(kind) = std::move(line);
  return {};
}

// The fill set and committed on the mutation's clone, as core::set_fill_core
// does, without a second whole-model copy: the clone is the staged record,
// and the commit's result takes its place.
// `pictures`: the fill replaced, or the new one, may reference a part.
core::Result<void> commit_owner_fill(Mutation& m, const core::FillOwner& owner, dml::Fill fill,
                                     bool pictures) {
  // The part that holds the owner is the one whose relationships are compared and pruned below.
  const core::PartOwnerKind part = core::fill_owner_part(owner);
  core::Presentation& working = m.edited();
  if (auto done = core::set_owned_fill(working, owner, std::move(fill)); !done) return done;
  // Only a picture fill names a relationship: replacing any other fill
  // leaves every relationship of the part as used as it was.
  if (!pictures) return {};
  // The image references the part held before the change: the clone was
  // made from the current model, untouched until now.
  auto before = core::owned_image_references(m.current(), part);
  if (!before) return std::unexpected(std::move(before.error()));
  // Pruning runs after the new fill is in place, so an image that the new fill still uses counts
  // as used. The earlier references limit the work to images this part named before the edit.
  if (auto pruned = core::prune_unused_image_relationships(working, part, *before); !pruned) {
    return pruned;
  }
  // The working model is in a moved-from state until the commit fills it again. If the commit
  // fails, set_owner_fill returns the error and never reaches commit_unchanged.
  core::Presentation staged = std::move(working);
  return core::commit_staged_edit(working, std::move(staged));
}

}  // namespace

// Line kinds replace the fill inside the line record and store it in the live model; the other
// kinds edit the clone and commit it. On both roads an equal fill returns before anything is
// written.
PyResult<void> set_owner_fill(HandleObject& view, FillOwnerKind kind, HandleKind handle_kind, dml::Fill fill) {
  auto begun = Mutation::begin(view, handle_kind, "FillFormat.fill", AbsentOwner{nullptr, "fill owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  if (is_line_kind(kind)) {
    auto line = current_owner_line(m.current(), m.ledger(), view.value.identity, &m.owner(), kind);
    if (!line) return std::unexpected(std::move(line.error()));
    if (*line && (*line)->fill == fill) return {};
    // Starting from the current line keeps its other settings, and only the fill is replaced.
    // Without a current line, a default one is created to carry the fill.
    dml::LineProperties edited = *line ? std::move(**line) : dml::LineProperties{};
    edited.fill = std::move(fill);
    return store_line(m, view.value.identity, kind, std::move(edited));
  }
  auto current = current_owner_fill(m.current(), m.ledger(), view.value.identity, &m.owner(), kind);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current && **current == fill) return {};
  auto owner = resolve_fill_owner(&m.owner(), kind);
  if (!owner) return std::unexpected(std::move(owner.error()));
  // A background's other properties are rewritten with its fill.
  const bool pictures = kind == FillOwnerKind::kBackground || std::holds_alternative<dml::BlipFill>(fill) ||
                        (*current && std::holds_alternative<dml::BlipFill>(**current));
  if (auto done = commit_owner_fill(m, *owner, std::move(fill), pictures); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  return m.commit_unchanged();
}

// Sets the fill and then discards the stop tokens recorded for this owner and kind. Token lists
// describe one particular gradient, so keeping them would let an old stop view address a stop of
// the new fill.
PyResult<void> replace_view_fill(HandleObject& view, FillOwnerKind kind, dml::Fill fill,
                                 std::optional<HandleKind> handle_kind) {
  if (auto done = set_owner_fill(view, kind, handle_kind.value_or(fill_handle_kind(kind)), std::move(fill)); !done) {
    // On failure the old fill is still in the model, so its tokens are kept.
    return done;
  }
  drop_fill_owner_entries(document_of(view.value).ledger.gradient_ownership, view.value.identity, uint8_t(kind));
  return {};
}

// An empty line removes the current one. Reading the current line first also rejects kinds that
// are neither the shape line nor a border, which store_line itself does not test.
PyResult<void> set_owner_line(HandleObject& view, FillOwnerKind kind, HandleKind handle_kind,
                              std::optional<dml::LineProperties> line) {
  auto begun = Mutation::begin(view, handle_kind, nullptr, AbsentOwner{nullptr, "line owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  auto current = current_owner_line(begun->current(), begun->ledger(), view.value.identity, &begun->owner(), kind);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current == line) {
    // An unchanged line still refuses owners that cannot carry one.
    if (kind == FillOwnerKind::kShapeLine) {
      // A shape without properties reads as having no line, so removing its line would look like
      // an unchanged value and succeed silently without this test.
      auto shape = resolve_owner_path(begun->current(), begun->owner().path);
      if (shape && core::shape_properties_of(*shape->shape) == nullptr) {
        return std::unexpected(map_core_error(format_support_unsupported("set line", *shape->shape)));
      }
    }
    return {};
  }
  return store_line(*begun, view.value.identity, kind, std::move(line));
}

// Ordinary shapes keep effects in their shape properties and groups in their group properties. A
// shape with neither reads as having no effects, although set_shape_effects refuses to write to
// it.
PyResult<std::optional<dml::EffectList>> current_shape_effects(HandleObject& view, HandleKind handle_kind) {
  auto access = Access::begin(view, handle_kind);
  if (!access) return std::unexpected(std::move(access.error()));
  std::optional<ResolvedShape> shape;
  if (access->owner() != nullptr) shape = resolve_owner_path(access->model(), access->owner()->path);
  if (!shape) return std::unexpected(shape_index_error());
  if (const auto* properties = core::shape_properties_of(*shape->shape)) return properties->effects;
  if (const auto* group = shape->shape->group()) return group->group_properties.effects;
  return std::optional<dml::EffectList>();
}

// The steps run in a fixed order: resolve the shape, test that the effects can be written, reject
// conflicting content, compare with the current value, and only then take the shape for writing. A
// refusal or an equal value thus leaves the model alone.
PyResult<void> set_shape_effects(HandleObject& view, HandleKind handle_kind,
                                 std::optional<dml::EffectList> effects) {
  auto begun = Mutation::begin(view, handle_kind, nullptr, AbsentOwner{nullptr, "shape owner absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // Read and checked first; the shape is taken for writing only to change.
  auto read = resolve_owner_path_for_edit(m.live_model(), m.owner().path);
  if (!read) return std::unexpected(shape_index_error());
  if (effects) {
    if (auto ok = check_writes([&](xml::Writer& w) -> std::expected<void, std::string> {
          auto done = dml::write_effect_list(w, *effects);
          if (!done) return std::unexpected(dml::fmt_effect_error(done.error()));
          return {};
        }, "set effects");
        !ok) {
      return ok;
    }
  }
  const pml::ShapeElement& current = **read;
  if (const auto* group = current.group()) {
    // The two effect containers exclude each other only when a list is being added, so removing
    // effects is allowed even if an a:effectDag is present.
    if (effects) {
      for (const auto& child : group->group_properties.preserved) {
        if (dml::fragment_has_effect_dag(child.xml)) {
          return std::unexpected(map_core_error(core::PresentationError::shape_mutation(
              "set effects", "invalid value: p:grpSpPr carries an a:effectDag, which excludes an a:effectLst")));
        }
      }
    }
    if (group->group_properties.effects == effects) return {};
  } else if (const auto* properties = core::shape_properties_of(current)) {
    if (effects && dml::opaque_tokens_contain_effect_dag(*properties)) {
      return std::unexpected(map_core_error(core::PresentationError::shape_mutation(
          "set effects", "the shape carries an a:effectDag, which excludes an a:effectLst")));
    }
    if (properties->effects == effects) return {};
  } else {
    return std::unexpected(map_core_error(format_support_unsupported("set effects", current)));
  }
  // The references obtained through the read result are not used past this point; the shape is
  // looked up afresh for writing.
  read.reset();
  pml::ShapeElement* shape = live_shape_mut(m.live_model(), m.owner().path);
  // The same path resolved a moment ago, so a null here is reported as an internal error and not
  // as a bad index.
  if (shape == nullptr) return std::unexpected(PyError::internal(core::kValidatedPath));
  if (auto* group = shape->group()) {
    group->group_properties.effects = std::move(effects);
  } else {
    core::writable_shape_properties(*shape)->effects = std::move(effects);
  }
  return {};
}

// The numbers are in DrawingML units. At 12700 EMU to the point, the blur of 50800 is 4 points and
// the distance of 38100 is 3 points; at 60000 to the degree, the direction is 45 degrees; alpha
// 40000 is 40 percent opacity.
dml::OuterShadow default_outer_shadow() {
  dml::OuterShadow shadow;
  shadow.blur_rad = 50800;
  shadow.dist = 38100;
  shadow.dir = 2700000;
  shadow.algn = dml::RectAlignment::kTl;
  shadow.rot_with_shape = false;
  dml::Color color = dml::Color::named(dml::ColorKind::kPreset, "black");
  color.transforms.push_back(dml::ColorTransform{dml::ColorTransformKind::kAlpha, 40000});
  shadow.color = std::move(color);
  return shadow;
}

// Rebuilds the list without its color elements, keeping the others in order and leaving their XML
// as it was.
void drop_preserved_colors(dml::OpaqueTokens& tokens) {
  bool dropped = false;
  dml::OpaqueTokens kept;
  for (auto& token : tokens) {
    if (dml::is_color_element_tag(token.xml)) {
      dropped = true;
      continue;
    }
    // What followed a dropped color must not share position 0 with what preceded it. With A, a
    // color and B all at 0, A stays at 0 and B moves to 1; tokens already at other positions keep
    // them.
    if (dropped && token.position == 0) token.position = 1;
    kept.push_back(std::move(token));
  }
  tokens = std::move(kept);
}

// Makes a view of another class on the same owner and the same presentation. The identity is
// cloned because the source view keeps its own, and a failed clone is reported as a memory error.
PyResult<Ref> derived_view(HandleObject& view, ClassDef& def, uint64_t index) {
  auto identity = view.value.identity.try_clone();
  if (!identity) return std::unexpected(path_memory_error());
  // Overwrites the index copied from the source view, which would otherwise be decoded under the
  // new class's meaning.
  identity->index = index;
  return make_instance(def, HandlePayload{std::move(*identity), view.value.presentation.clone()});
}

PyResult<Ref> new_fill_view(HandleObject& owner, FillOwnerKind kind) {
  return derived_view(owner, kFillFormatClass, uint64_t(kind));
}

}  // namespace quarn::py

namespace quarn::py {

// Packs the owner into one number: token from bit 16 up, variant in bits 8 to 15, kind in the low
// 8 bits. Token 5, variant 2 and kind 3 give 327680 + 512 + 3 = 328195. The token has 48 bits of
// room; higher bits would be shifted out. The two font variants are stored bare, without a kind.
uint64_t color_owner_index(ColorOwner owner) {
  if (owner.variant == ColorOwnerVariant::kFontColor || owner.variant == ColorOwnerVariant::kFontHighlight) {
    return uint64_t(owner.variant);
  }
  return (owner.token << 16) | (uint64_t(owner.variant) << 8) | uint64_t(owner.kind);
}

// Undoes color_owner_index and returns nothing for numbers it could not have produced. Packed
// variants start at 2, so the smallest packed value is 512 and cannot be confused with the bare
// font values 0 and 1.
std::optional<ColorOwner> color_owner_of(const HandleObject& view) {
  const auto& index = view.value.identity.index;
  if (!index) return std::nullopt;
  // Font colors have no fill kind, so the one filled in here carries no information.
  if (*index <= 1) return ColorOwner{ColorOwnerVariant(*index), FillOwnerKind::kShapeFill};
  const uint64_t token = *index >> 16;
  const uint64_t variant = (*index >> 8) & 0xff;
  const uint64_t kind = *index & 0xff;
  if (variant < 2 || variant > 6 || kind > 7) return std::nullopt;
  // Only a gradient stop has a token; with any other variant, a nonzero token marks a malformed
  // index.
  if (token != 0 && variant != uint64_t(ColorOwnerVariant::kGradientStop)) return std::nullopt;
  return ColorOwner{ColorOwnerVariant(variant), FillOwnerKind(kind), token};
}

namespace {

// Ledger entries are keyed by this scope id, so a view without a binding, or without an owner
// scope, cannot have stop tokens.
PyResult<uint64_t> owner_scope_of(const HandleObject& view) {
  auto scope = view.value.identity.binding ? innermost_owner_scope_id(view.value.identity) : std::nullopt;
  if (!scope) return std::unexpected(value_error("gradient owner has no checked generation"));
  return *scope;
}

// Matches on scope and kind together, since one owner can have several gradients, such as a
// shape's fill and its line. The pointer leads into the ledger's own list, so it must be used
// before entries are added or dropped.
GradientOwnership* stop_entry(DocumentLedger& ledger, uint64_t scope, FillOwnerKind kind) {
  for (auto& entry : ledger.gradient_ownership) {
    if (entry.owner_scope_id == scope && entry.fill_slot == uint8_t(kind)) return &entry;
  }
  return nullptr;
}

// The owner's current fill, which must be a gradient.
PyResult<dml::Fill> current_gradient(HandleObject& view, FillOwnerKind kind) {
  auto fill = checked_current_fill(view, kind, fill_handle_kind(kind));
  if (!fill) return std::unexpected(std::move(fill.error()));
  if (!*fill || !std::holds_alternative<dml::GradientFill>(**fill)) {
    return std::unexpected(not_gradient_error(*fill));
  }
  return std::move(**fill);
}

PyError ownership_mismatch() { return value_error("gradient stop ownership does not match source"); }

}  // namespace

// Returns one token per stop, in stop order. The first call for an owner and kind hands out fresh
// numbers and records them; later calls return the recorded list. With the counter at 7 and three
// stops, the tokens are 7, 8 and 9 and the counter moves to 10.
PyResult<std::vector<uint64_t>> gradient_stop_tokens(HandleObject& view, FillOwnerKind kind) {
  auto fill = current_gradient(view, kind);
  if (!fill) return std::unexpected(std::move(fill.error()));
  const uint64_t stops = std::get<dml::GradientFill>(*fill).stops.size();
  auto scope = owner_scope_of(view);
  if (!scope) return std::unexpected(std::move(scope.error()));
  auto held = Borrow::exclusive(*object_cast<DocumentState>(view.value.presentation.get()));
  if (!held) return std::unexpected(std::move(held.error()));
  DocumentLedger& ledger = document_of(view.value).ledger;
  if (const GradientOwnership* entry = stop_entry(ledger, *scope, kind)) {
    // Tokens pair with stops by position, so lists of different length cannot be matched.
    if (entry->stop_ids.size() != stops) return std::unexpected(ownership_mismatch());
    return entry->stop_ids;
  }
  const uint64_t first = ledger.gradient_stop_counter;
  // Comparing against the remaining room avoids the overflow that first + stops could cause. It
  // relies on the counter never having passed the limit.
  if (stops > kStopTokenLimit - first) {
    return std::unexpected(PyError::builtin(PyExc_OverflowError, "gradient stop generation exhausted"));
  }
  GradientOwnership entry;
  entry.owner_scope_id = *scope;
  entry.fill_slot = uint8_t(kind);
  entry.stop_ids.resize(stops);
  for (uint64_t i = 0; i < stops; ++i) entry.stop_ids[i] = first + i;
  // Stored as a copy, because the local list is moved out as the return value below.
  ledger.gradient_ownership.push_back(entry);
  ledger.gradient_stop_counter = first + stops;
  return std::move(entry.stop_ids);
}

// Finds where a token's stop is now. If the recorded tokens 7, 8, 9 became 7, 9 after a deletion,
// token 9 resolves to index 1 and token 8 is reported as stale. The returned fill is a copy, so
// changes to it reach the model only when it is set again.
PyResult<GradientStopAt> resolve_gradient_stop(HandleObject& view, FillOwnerKind kind, uint64_t token) {
  auto fill = current_gradient(view, kind);
  if (!fill) return std::unexpected(std::move(fill.error()));
  const GradientOwnership* entry = nullptr;
  // A missing scope is not reported by itself; it leaves the entry null and ends in the stale
  // error below.
  if (auto scope = owner_scope_of(view)) entry = stop_entry(document_of(view.value).ledger, *scope, kind);
  std::optional<size_t> index;
  if (entry != nullptr) {
    auto at = std::find(entry->stop_ids.begin(), entry->stop_ids.end(), token);
    if (at != entry->stop_ids.end()) index = size_t(at - entry->stop_ids.begin());
  }
  if (!index) return std::unexpected(value_error("gradient stop is stale after deletion or fill replacement"));
  // Guards the caller's indexing when the recorded list is longer than the gradient's stops.
  if (*index >= std::get<dml::GradientFill>(*fill).stops.size()) return std::unexpected(ownership_mismatch());
  return GradientStopAt{std::move(*fill), *index};
}

// Replaces the whole token list after stops were added, removed or reordered. The new list must
// follow the order and number of the stops in the model; nothing here compares them, and a wrong
// count surfaces at a later read.
PyResult<void> store_stop_tokens(HandleObject& view, FillOwnerKind kind, std::vector<uint64_t> tokens,
                                 std::optional<uint64_t> next_token) {
  auto scope = owner_scope_of(view);
  if (!scope) return std::unexpected(std::move(scope.error()));
  auto held = Borrow::exclusive(*object_cast<DocumentState>(view.value.presentation.get()));
  if (!held) return std::unexpected(std::move(held.error()));
  DocumentLedger& ledger = document_of(view.value).ledger;
  GradientOwnership* entry = stop_entry(ledger, *scope, kind);
  // The entry is created by gradient_stop_tokens, which must have run for this owner and kind
  // beforehand.
  if (entry == nullptr) return std::unexpected(PyError::internal("checked gradient tokens"));
  entry->stop_ids = std::move(tokens);
  // The given value must lie above every token already handed out, or a later stop could receive
  // the number of an old one.
  if (next_token) ledger.gradient_stop_counter = *next_token;
  return {};
}

// Only looks at the counter and reserves nothing: repeated calls give the same number until
// store_stop_tokens or gradient_stop_tokens advances it.
uint64_t next_stop_token(HandleObject& view) { return document_of(view.value).ledger.gradient_stop_counter; }

}  // namespace quarn::py
