// Fitting the text of one slide text frame: the largest whole point size,
// from a maximum down, at which its text fits on every page that draws it,
// written into every run-property record of the frame with autofit off and
// wrapping on. Nothing else of the text changes.
#include <optional>
#include <string>
#include <utility>

#include "core/build.hh"
#include "core/fit_driver.hh"
#include "core/fit_services.hh"
#include "core/fit_xml_scan.hh"
#include "core/shape_path.hh"
#include "core/shape_readouts.hh"
#include "opc/package.hh"
#include "pml/slide_part_shape_tree.hh"

namespace quarn::core {

namespace {

PresentationError fit_text_render_failure(std::string message) {
  return PresentationError(error_fields::Render{std::move(message)});
}

AutofitUpdate target_label(const FitTextTarget& target) {
  AutofitUpdate label;
  label.owner_part = target.owner_part;
  label.child_path = target.child_path;
  label.cell = target.cell;
  return label;
}

}  // namespace

Result<FitTextTarget> fit_text_target(const Presentation& presentation, uint64_t slide_index,
                                      const std::vector<uint64_t>& shapes, std::optional<OwnerCell> cell) {
  auto entry = slide_entry(presentation, slide_index);
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto tree = pml::shared_shape_tree((*entry)->slide.get().common);
  if (!tree || !*tree || shapes.empty()) return std::unexpected(fit_text_render_failure("text frame path is stale"));
  const pml::ShapeElement* element = shape_at_path((*tree)->children, shapes);
  if (element == nullptr) return std::unexpected(fit_text_render_failure("text frame path is stale"));
  bool owns_body = false;
  if (!cell) {
    const pml::SpShape* sp = element->sp();
    owns_body = sp != nullptr && sp->text_body.has_value();
  } else if (const pml::GraphicFrameShape* frame = element->frame(); frame && frame->graphic.data.payload.table) {
    const dml::TableModel& table = **frame->graphic.data.payload.table;
    owns_body = cell->row < table.rows.size() && cell->column < table.rows[cell->row].cells.size() &&
                table.rows[cell->row].cells[cell->column].text_body.has_value();
  }
  if (!owns_body) return std::unexpected(fit_text_render_failure("content path does not own a text body"));
  FitTextTarget target;
  target.owner_part = (*entry)->part_name;
  target.child_path = shapes;
  target.cell = cell.value_or(OwnerCell{});
  return target;
}

Result<AutofitUpdate> fit_text(Presentation& presentation, const FitTextTarget& target, int64_t max_size,
                               const std::optional<std::string>& family,
                               const std::vector<text::FontInput>& inputs) {
  const AutofitUpdate label = target_label(target);
  if (max_size < 1 || max_size > 4000) {
    return std::unexpected(autofit_diagnostic(label, "max_size must be an integer from 1 through 4000"));
  }
  if (family && family->empty()) return std::unexpected(autofit_diagnostic(label, "font family must not be empty"));
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  const auto bytes = opc::part_bytes(*package, target.owner_part);
  if (!bytes) return std::unexpected(PresentationError::missing_part(target.owner_part));
  if (auto checked = preflight_autofit_namespaces(*bytes, target.owner_part); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The target is a slide's frame, drawn on that slide's page alone.
  auto owners = run_slide_text_fit(*package, target.owner_part);
  if (!owners) return std::unexpected(std::move(owners.error()));
  // The owners were measured from this package, so the one at the
  // target's part, path and cell is the target's shape as the package holds
  // it; a shape made in this session would serialise otherwise live (without
  // the declarations of a root that declares more than the writer does).
  TextOwner* owner = nullptr;
  for (TextOwner& candidate : *owners) {
    const AutofitUpdate& u = candidate.update;
    if (u.owner_part == target.owner_part && u.child_path == target.child_path && u.cell == target.cell) {
      owner = &candidate;
      break;
    }
  }
  if (owner == nullptr) return std::unexpected(autofit_diagnostic(label, "stale or foreign physical owner"));
  if (owner->contexts.empty()) {
    return std::unexpected(autofit_diagnostic(label, "physical owner has no measured context"));
  }
  auto fonts = setup_fit_fonts(*package, inputs);
  if (!fonts) return std::unexpected(std::move(fonts.error()));

  std::optional<uint16_t> chosen;
  for (int64_t size = max_size; size >= 1 && !chosen; --size) {
    bool all = true;
    for (const FitContext& context : owner->contexts) {
      scene::TextFrameInput input = context.input;
      apply_fit_text_trial(input, family, uint16_t(size));
      auto trial = render::measure_text_fit(context.rect, input, *fonts, context.slide_index + 1,
                                            context.directions());
      if (!trial) return std::unexpected(autofit_diagnostic(owner->update, trial.error().display()));
      if (!trial->fits) {
        all = false;
        break;
      }
    }
    if (all) chosen = uint16_t(size);
  }
  if (!chosen) return std::unexpected(autofit_diagnostic(owner->update, "text does not fit at one point"));

  FitEdit edit;
  edit.kind = FitEdit::Kind::FitText;
  edit.point_size = *chosen;
  edit.family = family;
  auto captured = capture_font_contributions(*owner, *fonts, &edit);
  if (!captured) return std::unexpected(std::move(captured.error()));
  AutofitUpdate update = owner->update;
  for (std::string& line : *captured) update.diagnostics.push_back(std::move(line));
  auto applied = apply_fit_update(*package, update, edit);
  if (!applied) return std::unexpected(std::move(applied.error()));
  update.point_size = int16_t(*chosen);
  update.mode = 0;
  update.changed = *applied;
  if (*applied) {
    update.status = "updated";
    if (auto committed = commit_fit_slide_edit(presentation, std::move(*package), target.owner_part); !committed) {
      return std::unexpected(std::move(committed.error()));
    }
  }
  return update;
}

}  // namespace quarn::core
