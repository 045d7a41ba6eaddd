// Hyperlink: the click hyperlink (a:hlinkClick) of one run. The setters
// hand the change to the core's run-link edit, which works on copies of
// the slide's model and relationships and installs them only when every
// step succeeded; no revision is published.
#include "core/click_hyperlink.hh"
#include "core/run_hyperlink.hh"
#include "opc/package.hh"
#include "pml/shape_id.hh"
#include "py/classes/text_support.hh"

namespace quarn::py {
namespace {

// Reads and sets where a run's click link leads, either an address or another slide. Each member
// resolves its handle afresh into a HyperlinkRun, which gathers the indices, the shape id and a
// copy of the run's properties. All but the address getter then pass through slide_and_shape,
// which refuses runs the core calls cannot address. Setters open a mutation before they resolve,
// so the indices they hand to the core belong to the state being edited.
struct HyperlinkRun {
  HandleIdentity owner;  // rebased
  uint64_t paragraph = 0;
  uint64_t run = 0;
  // A copy, empty when the run has no properties of its own, so the address getter needs no
  // pointer to the run.
  std::optional<dml::TextCharacterProperties> properties;
  std::optional<uint32_t> shape_id;  // none: no valid id on the shape
};

// The run a Hyperlink addresses, in `model`; the handle is already live.
PyResult<HyperlinkRun> resolve_hyperlink_run(const core::Presentation& model,
                                             const DocumentLedger& ledger,
                                             const HandleIdentity& identity) {
  // The path is built against the model passed in, so the indices read from it below fit that
  // model. Getters pass the model of their access, setters the mutation's current one.
  auto owner = build_owner_path(model, ledger, identity);
  if (!owner) return std::unexpected(index_error("run owner is absent"));
  auto paragraph = segment_value(owner->path, SegmentKind::kParagraph);
  if (!paragraph) return std::unexpected(index_error("paragraph index is missing"));
  auto run = segment_value(owner->path, SegmentKind::kRun);
  if (!run) return std::unexpected(index_error("run index is missing"));
  auto shape = resolve_owner_path(model, owner->path);
  if (!shape) return std::unexpected(index_error("shape owner is absent"));
  auto body = resolve_text_body(model, owner->path);
  // A missing body, a paragraph index past the end and a run index past the end all collapse into
  // a null item, so the three cases share one error.
  const dml::TextParagraph* found = body ? paragraph_at(*body->body, *paragraph) : nullptr;
  const dml::TextRun* item = found ? core::nth_run_item(found->run_elements, *run) : nullptr;
  if (item == nullptr) return std::unexpected(run_index_out_of_range_error());
  // Moving owner is fine here because the item and shape pointers refer to the model, not to the
  // path.
  HyperlinkRun result{std::move(*owner), *paragraph, *run, std::nullopt,
                      pml::parse_shape_id_attribute(**shape)};
  if (item->properties) result.properties = *item->properties;
  return result;
}

bool in_cell(const OwnerPath& path) { return text_site_of(path).in_cell; }

PyError cell_refusal() { return value_error("cell hyperlink assignment is not supported"); }

// Steps shared by every member but the address getter: no cell, a shape
// id, a slide index.
PyResult<std::pair<uint64_t, uint32_t>> slide_and_shape(const HyperlinkRun& run) {
  // The cell test comes first, so a run in a table cell gets the cell message even when its shape
  // also lacks an id.
  if (in_cell(run.owner.path)) return std::unexpected(cell_refusal());
  if (!run.shape_id) return std::unexpected(value_error("shape has no id"));
  auto slide = owner_path_slide_index(run.owner.path);
  if (!slide) return std::unexpected(std::move(slide.error()));
  return std::pair{*slide, *run.shape_id};
}

// Looks the link up in two steps: the run holds only a relationship id, and the slide's
// relationships hold the target. It skips slide_and_shape, so it also works for a run in a cell or
// in a shape without an id.
PyResult<std::optional<std::string>> text_hyperlink_hyperlink_address(HandleObject& self) {
  using Result = std::optional<std::string>;
  auto access = Access::begin(self, kHyperlinkHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  const core::Presentation& model = access->model();
  auto run = resolve_hyperlink_run(model, access->ledger(), self.value.identity);
  if (!run) return std::unexpected(std::move(run.error()));
  if (!run->properties || !run->properties->hlink_click) return Result();
  const auto& id = run->properties->hlink_click->relationship_id;
  // A click link can exist without a relationship, for instance when it carries only an action.
  // That reads as no address.
  if (!id || id->empty()) return Result();
  auto slide = owner_path_slide_index(run->owner.path);
  if (!slide) return std::unexpected(std::move(slide.error()));
  if (*slide >= model.slides.size()) return Result();
  // Relationship ids are unique only within one part, so the id must be looked up in the set of
  // the slide that holds the run. The same id on another slide may name something else.
  const opc::RelationshipSet* relationships =
      opc::part_relationships(model.package, model.slides[*slide].part_name);
  if (relationships == nullptr) return Result();
  for (const opc::Relationship& relationship : relationships->relationships) {
    if (relationship.id == *id) return Result(relationship.target);
  }
  // An id that matches no relationship gives None and not an error.
  return Result();
}

PyResult<void> text_hyperlink_set_hyperlink_address(HandleObject& self, std::optional<std::string> value) {
  // From here on an empty string and None are the same request, to remove the link.
  if (value && value->empty()) value.reset();
  auto begun = Mutation::begin(self, kHyperlinkHandle, nullptr,
                               AbsentOwner{PyExc_IndexError, "run owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto run = resolve_hyperlink_run(m.current(), m.ledger(), self.value.identity);
  if (!run) return std::unexpected(std::move(run.error()));
  auto where = slide_and_shape(*run);
  if (!where) return std::unexpected(std::move(where.error()));
  // The view points into value, which lives until the function returns and so outlasts the core
  // call. An empty optional asks for removal.
  std::optional<std::string_view> address;
  if (value) address = *value;
  auto done = core::set_run_hyperlink(m.live_model(), where->first,
                                      core::RunAddress{where->second, run->paragraph, run->run},
                                      address);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// Returns a slide handle, or None when the core finds no slide target. Unlike the address getter,
// it raises for a run in a cell or in a shape without an id.
PyResult<Ref> hyperlink_target_slide(HandleObject& self) {
  std::optional<uint64_t> target;
  {
    auto access = Access::begin(self, kHyperlinkHandle);
    if (!access) return std::unexpected(std::move(access.error()));
    const core::Presentation& model = access->model();
    auto run = resolve_hyperlink_run(model, access->ledger(), self.value.identity);
    if (!run) return std::unexpected(std::move(run.error()));
    auto where = slide_and_shape(*run);
    if (!where) return std::unexpected(std::move(where.error()));
    auto read = core::read_run_target_slide(model, where->first, where->second, run->paragraph,
                                            run->run);
    if (!read) return std::unexpected(map_core_error(std::move(read.error())));
    target = *read;
  }
  if (!target) return Ref::borrow(Py_None);
  return new_slide_handle(self.value.presentation.get(), *target);
}

PyResult<void> set_hyperlink_target_slide(HandleObject& self, Arg value) {
  std::optional<uint64_t> target;
  // None skips the block and leaves target empty, which clears the link. The slide is checked and
  // turned into an index before the mutation begins.
  if (value.object != Py_None) {
    auto slide = FromPython<SlideArgument>::convert(value.object);
    if (!slide) {
      slide.error().note_argument("slide");
      return std::unexpected(std::move(slide.error()));
    }
    // The borrow covers the comparison and the index lookup, and ends with this block, before
    // Mutation::begin.
    auto held = Borrow::shared(self);
    if (!held) return std::unexpected(std::move(held.error()));
    // Compares object identity, so a slide from a second presentation opened from the same file is
    // refused too. Its index would mean nothing here.
    if (slide->presentation() != self.value.presentation.get()) {
      return std::unexpected(value_error("slide is not in this presentation"));
    }
    // The index is asked for at assignment time, and it is this number that the core receives, not
    // the handle.
    auto index = current_slide_index(slide->object, slide->handle());
    if (!index) return std::unexpected(std::move(index.error()));
    target = *index;
  }
  auto begun = Mutation::begin(self, kHyperlinkHandle, nullptr,
                               AbsentOwner{PyExc_IndexError, "run owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  // The run is resolved inside the mutation, after the slide argument has been handled, so the
  // paragraph and run indices are the latest ones.
  auto run = resolve_hyperlink_run(m.current(), m.ledger(), self.value.identity);
  if (!run) return std::unexpected(std::move(run.error()));
  auto where = slide_and_shape(*run);
  if (!where) return std::unexpected(std::move(where.error()));
  auto done = core::set_run_target_slide(m.live_model(), where->first,
                                         core::RunAddress{where->second, run->paragraph, run->run},
                                         target);
  if (!done) return std::unexpected(map_core_error(std::move(done.error())));
  return {};
}

// Both properties act on the same click link of the run, so assigning one replaces what the other
// had set.
constexpr Member kHyperlinkMembers[] = {
    prop<&text_hyperlink_hyperlink_address, &text_hyperlink_set_hyperlink_address>(
        "address",
        "The address the run's click hyperlink opens, or `None` without one.\n"
        "Assigning points the link at the value, or removes it for `None` or an\n"
        "empty string; the old link's relationship goes when nothing else on the\n"
        "slide uses it."),
    prop<&hyperlink_target_slide, &set_hyperlink_target_slide>(
        "target_slide",
        "The checked named slide-jump target, or None for another click action.\n"
        "Replaces the click target with an owned slide, or clears it for None."),
};

}  // namespace

constinit ClassDef kHyperlinkClass =
    handle_class("Hyperlink", "The click hyperlink of one run.", kHyperlinkMembers);

}  // namespace quarn::py
