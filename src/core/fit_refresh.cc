// The autofit refresh: every normal-autofit owner gets the first admitted
// pair under which its text fits on every page, every shape-autofit owner
// the extent its text needs with its anchored edge kept in place. All
// edits go into one package built for the call; the presentation changes
// only when that package is committed.
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include "core/build.hh"
#include "core/fit_driver.hh"
#include "core/fit_extent.hh"
#include "core/fit_services.hh"
#include "core/fit_xml_scan.hh"
#include "core/limits.hh"
#include "core/open.hh"
#include "opc/content_types.hh"
#include "render/shape_transform.hh"
#include "render/text_layout.hh"
#include "text/trace.hh"

namespace quarn::core {

namespace {

constexpr double kEmuPerPoint = 12700;
// The coordinate range, for positions and extents measured in points.
constexpr double kLeastPosition = double(kMinPosition);
constexpr double kLargestCoordinate = double(kMaxCoordinate);
// A shape drawn at this near its stored size is in EMU; a group that turns
// its children leaves their scale a rounding away from 1.
constexpr double kUnitScaleTolerance = 1e-9;

struct Plan {
  size_t owner = 0;
  FitEdit edit;
};

bool authored_part(std::string_view type) {
  constexpr std::string_view kPml = "application/vnd.openxmlformats-officedocument.presentationml.";
  if (!type.starts_with(kPml)) return false;
  const std::string_view kind = type.substr(kPml.size());
  return kind == "slide+xml" || kind == "notesSlide+xml" || kind == "slideLayout+xml" ||
         kind == "slideMaster+xml" || kind == "notesMaster+xml";
}

Result<int64_t> anchored_coordinate_to_emu(const AutofitUpdate& owner, double value) {
  if (!std::isfinite(value) || value < kLeastPosition || value > kLargestCoordinate) {
    return std::unexpected(autofit_diagnostic(owner, "unrepresentable anchored coordinate"));
  }
  return int64_t(value);
}

// Turned by a positive quarter turn when laid out.
bool turned_positive(uint8_t vertical_text) {
  return vertical_text == 1 || vertical_text == 3 || vertical_text == 5;
}

// A resize the owner cannot have. The owner is then reported and left as
// it is: one text box must not stop the refresh of the whole deck.
struct ResizeFailure {
  PresentationError error;
  // Its text is wider than the box on some line, which a taller box
  // cannot mend: reported "unfit" rather than "unsupported".
  bool unfit = false;
};

// What the text needs along its block direction in a box anchored at
// fraction `a`. The text is anchored by its lines' advances, but a face can
// draw below them (the descent of an Arabic fallback face): a centred box
// then needs that overhang twice, and a bottom-anchored one can hold no more
// of it than the fit's tolerance.
std::expected<double, std::string_view> text_extent_of(const render::FitTrial& trial, double a) {
  double extent = trial.physical_height;
  const double overhang = trial.physical_height - trial.line_advance_height;
  if (a == 1 && overhang > render::kFitTolerance) return std::unexpected("bottom-anchored text draws below its lines");
  if (a == 0.5 && overhang > 0) extent += overhang;
  return extent;
}

// The resized axis of a shape whose outline gives its text part of its box:
// the text rectangle at each stored extent of that axis.
struct OutlineAxis {
  const dml::Geometry& outline;
  const render::ShapePlacement& place;
  const OwnerBounds& stored;
  bool vertical = false;
  double scale = 1;        // drawn points per stored point along the axis
  double insets = 0;       // the body insets along the axis
  double line_insets = 0;  // and across it

  [[nodiscard]] render::TextRect rect_at(int64_t extent) const {
    const double drawn = double(extent) / kEmuPerPoint * scale;
    if (vertical) return outline_text_rect(outline, drawn, place.height, {double(extent), double(stored.cy)});
    return outline_text_rect(outline, place.width, drawn, {double(stored.cx), double(extent)});
  }
  // The text's room along the axis, and the length of its lines.
  [[nodiscard]] double block(const render::TextRect& r) const { return vertical ? r.width : r.height; }
  [[nodiscard]] double line(const render::TextRect& r) const { return vertical ? r.height : r.width; }
  // Whether the rectangle spans the whole box along the axis, as a box's own
  // does: the text's room is then the shape's extent.
  [[nodiscard]] bool spans(const render::TextRect& r, double drawn) const { return block(r) == drawn; }
  [[nodiscard]] bool holds_lines(const render::TextRect& r) const { return line(r) > line_insets; }
};

// The extent a box takes for text that needs `text` along the axis, with
// `insets` and drawn at `scale` (drawn points per stored point). Stored
// units are whole: truncated, unless that leaves the text short, as it can
// where a group's child unit is a thousand EMU or more; then one unit more.
std::expected<int64_t, std::string_view> box_extent(double text, double insets, double scale) {
  const double needed = text + insets;
  const double extent = needed / scale * kEmuPerPoint;
  if (!std::isfinite(extent) || extent < 0 || extent > kLargestCoordinate) {
    return std::unexpected("unrepresentable measured extent");
  }
  int64_t out = int64_t(extent);
  if (double(out) / kEmuPerPoint * scale + render::kFitTolerance < needed && double(out) < kLargestCoordinate) ++out;
  if (out <= 0) return std::unexpected("nonpositive resized extent");
  return out;
}

// What the text needs along its block direction laid out in `rect`, the
// text rectangle of another extent of its shape.
std::expected<double, ResizeFailure> text_extent_in(const TextOwner& owner, const FitContext& context,
                                                    const render::TextRect& rect, double a,
                                                    text::FontDatabase& fonts) {
  const AutofitUpdate& u = owner.update;
  render::ContextTrials trials(rect, context.input, context.slide_index + 1, context.directions());
  auto trial = trials.measure(fonts, {});
  if (!trial) return std::unexpected(ResizeFailure{autofit_diagnostic(u, trial.error().display())});
  if (!trial->width_fits) {
    return std::unexpected(ResizeFailure{autofit_diagnostic(u, "shape text exceeds its fixed usable width"), true});
  }
  auto extent = text_extent_of(*trial, a);
  if (!extent) return std::unexpected(ResizeFailure{autofit_diagnostic(u, extent.error())});
  return *extent;
}

// An extent of the shape, and what its text needs in the lines it has at
// that extent (measured in lines `line` long).
struct SizedText {
  int64_t extent = 0;
  double text = 0;
  double line = 0;
};

// The extent a box would take for the sized text, where the outline's text
// rectangle spans the shape along the axis there too and its lines need no
// more: a box's rounding, so that a shape sized once is sized alike again.
std::optional<int64_t> box_like_extent(const TextOwner& owner, const FitContext& context, const OutlineAxis& axis,
                                       const SizedText& sized, double a, text::FontDatabase& fonts) {
  auto extent = box_extent(sized.text, axis.insets, axis.scale);
  if (!extent) return std::nullopt;
  const render::TextRect rect = axis.rect_at(*extent);
  if (!axis.spans(rect, double(*extent) / kEmuPerPoint * axis.scale)) return std::nullopt;
  if (axis.line(rect) == sized.line) return *extent;
  // The lines change length with the extent (a rounded corner follows the
  // shorter side): they must need no more.
  auto again = text_extent_in(owner, context, rect, a, fonts);
  if (again && *again == sized.text) return *extent;
  return std::nullopt;
}

// The least stored extent at which the outline's text rectangle holds the
// text, found from the rectangle's share of the shape, which most presets
// keep at every size, and otherwise by a search over the extent. Where the
// lines change length with the extent (a rounded corner follows the shorter
// side, an arrow's head the longer), the text is laid out at each extent the
// search tries.
std::expected<SizedText, ResizeFailure> solved_outline_extent(const TextOwner& owner, const FitContext& context,
                                                              const OutlineAxis& axis, double text_extent,
                                                              double a, text::FontDatabase& fonts) {
  const AutofitUpdate& u = owner.update;
  const int64_t stored = axis.vertical ? u.old_bounds.cx : u.old_bounds.cy;
  const double needed = text_extent + axis.insets;
  const double share = axis.block(context.rect) / double(stored);
  const double estimate = share > 0 ? std::ceil(needed / share) : double(stored);
  const std::function<double(int64_t)> room = [&](int64_t extent) { return axis.block(axis.rect_at(extent)); };
  auto extent = least_extent_with_room(
      room, needed, std::isfinite(estimate) && estimate < kLargestCoordinate ? int64_t(estimate) : stored);
  const double line = axis.line(context.rect);
  if (extent && axis.line(axis.rect_at(*extent)) == line) return SizedText{*extent, text_extent, line};

  const std::function<double(int64_t)> holds = [&](int64_t e) {
    const render::TextRect rect = axis.rect_at(e);
    if (!axis.holds_lines(rect)) return 0.0;
    auto text = text_extent_in(owner, context, rect, a, fonts);
    return text && axis.block(rect) >= *text + axis.insets ? 1.0 : 0.0;
  };
  extent = least_extent_with_room(holds, 1, extent.value_or(stored));
  if (!extent) {
    return std::unexpected(ResizeFailure{autofit_diagnostic(u, "no extent of its outline gives the text room"), true});
  }
  const render::TextRect rect = axis.rect_at(*extent);
  auto text = text_extent_in(owner, context, rect, a, fonts);
  if (!text) return std::unexpected(std::move(text.error()));
  return SizedText{*extent, *text, axis.line(rect)};
}

// The bounds one context asks for: the extent along the text's block
// direction that its text needs, the offset moved so the anchored point
// stays where the page draws it.
std::expected<OwnerBounds, ResizeFailure> resized_bounds(const TextOwner& owner,
                                                         const FitContext& context,
                                                         render::ContextTrials& trials,
                                                         text::FontDatabase& fonts) {
  const AutofitUpdate& u = owner.update;
  const auto refuse = [&](std::string_view message) {
    return std::unexpected(ResizeFailure{autofit_diagnostic(u, message)});
  };
  const scene::TextFrameInput& input = context.input;
  auto trial = trials.measure(fonts, {});
  if (!trial) return std::unexpected(ResizeFailure{autofit_diagnostic(u, trial.error().display())});
  if (!trial->width_fits) {
    return std::unexpected(ResizeFailure{autofit_diagnostic(u, "shape text exceeds its fixed usable width"), true});
  }

  double a = 0;
  switch (input.vertical_anchor) {
    case 0: a = 0; break;
    case 1: a = 0.5; break;
    case 2: a = 1; break;
    default:
      return refuse("distributed or justified shape anchor has no single preserved anchor");
  }
  auto text_extent = text_extent_of(*trial, a);
  if (!text_extent) return refuse(text_extent.error());

  const bool vertical = input.vertical_text != 0;
  const render::ShapePlacement& old_place = context.placement;
  const double drawn = vertical ? old_place.width : old_place.height;
  const int64_t stored = vertical ? u.old_bounds.cx : u.old_bounds.cy;
  if (!(drawn > 0) || stored < 1) return refuse("missing direct shape extent");
  const double insets = vertical ? input.inset_left + input.inset_right : input.inset_top + input.inset_bottom;
  const double scale = drawn / (double(stored) / kEmuPerPoint);
  std::optional<int64_t> new_extent;
  if (!context.outline) {
    auto extent = box_extent(*text_extent, insets, scale);
    if (!extent) return refuse(extent.error());
    new_extent = *extent;
  } else {
    const double line_insets =
        vertical ? input.inset_top + input.inset_bottom : input.inset_left + input.inset_right;
    const OutlineAxis axis{*context.outline, old_place, u.old_bounds, vertical, scale, insets, line_insets};
    // An outline whose text rectangle spans the shape along the axis (a
    // rectangle's, a chevron's) grows as a box does, where it still spans
    // at the new extent with lines that need no more.
    if (axis.spans(context.rect, drawn)) {
      auto extent = box_extent(*text_extent, insets, scale);
      if (!extent) return refuse(extent.error());
      new_extent = box_like_extent(owner, context, axis, {*extent, *text_extent, axis.line(context.rect)}, a, fonts);
    }
    if (!new_extent) {
      auto solved = solved_outline_extent(owner, context, axis, *text_extent, a, fonts);
      if (!solved) return std::unexpected(std::move(solved.error()));
      new_extent = box_like_extent(owner, context, axis, *solved, a, fonts).value_or(solved->extent);
    }
  }

  render::ShapePlacement new_place = old_place;
  if (vertical) {
    new_place.width = double(*new_extent) / kEmuPerPoint * scale;
  } else {
    new_place.height = double(*new_extent) / kEmuPerPoint * scale;
  }
  auto fixed_point = [&](const render::ShapePlacement& p) {
    if (!vertical) return dml::ScenePoint{0.5 * p.width, a * p.height};
    const double s = turned_positive(input.vertical_text) ? -1 : 1;
    return dml::ScenePoint{((a - 0.5) * s + 0.5) * p.width, 0.5 * p.height};
  };
  const dml::ScenePoint before = render::shape_transform(old_place).apply(fixed_point(old_place));
  const dml::ScenePoint after = render::shape_transform(new_place).apply(fixed_point(new_place));
  // The page difference taken back through the enclosing groups' map.
  const scene::ItemTransform& parent = old_place.parent;
  const double det = parent.sx * parent.sy - parent.kx * parent.ky;
  const double dx = before.x - after.x;
  const double dy = before.y - after.y;
  const double lx = (parent.sy * dx - parent.kx * dy) / det;
  const double ly = (-parent.ky * dx + parent.sx * dy) / det;
  if (!std::isfinite(det) || det == 0 || !std::isfinite(lx) || !std::isfinite(ly)) {
    return refuse("noninvertible painted anchor mapping");
  }
  const double x_scale = u.old_bounds.cx > 0 ? old_place.width / (double(u.old_bounds.cx) / kEmuPerPoint) : 1;
  const double y_scale = u.old_bounds.cy > 0 ? old_place.height / (double(u.old_bounds.cy) / kEmuPerPoint) : 1;
  // An offset in EMU is truncated, which moves the edge by less than one.
  // A group's child unit can be a thousand times coarser: there the nearest
  // unit keeps the anchored edge within half a unit of its place.
  const auto offset = [](double from, double moved, double unit_scale) {
    const double value = from + moved / (unit_scale > 0 ? unit_scale : 1) * kEmuPerPoint;
    return std::fabs(unit_scale - 1) > kUnitScaleTolerance ? std::round(value) : value;
  };
  auto x = anchored_coordinate_to_emu(u, offset(double(u.old_bounds.x), lx, x_scale));
  if (!x) return std::unexpected(ResizeFailure{std::move(x.error())});
  auto y = anchored_coordinate_to_emu(u, offset(double(u.old_bounds.y), ly, y_scale));
  if (!y) return std::unexpected(ResizeFailure{std::move(y.error())});
  OwnerBounds out = u.old_bounds;
  out.x = *x;
  out.y = *y;
  (vertical ? out.cx : out.cy) = *new_extent;
  return out;
}

// Each resized owner read again from the edited package: still there with
// the same pages, and its text inside its new bounds on each.
Result<void> verify_resizes(const opc::OpcPackage& package, const std::vector<TextOwner>& owners,
                            const std::vector<Plan>& plans, text::FontDatabase& fonts) {
  auto bytes = write_package_stored(package);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto proposed = open_presentation_bytes(*bytes);
  if (!proposed) return std::unexpected(std::move(proposed.error()));
  auto again = run_text_fit(proposed->package);
  if (!again) return std::unexpected(std::move(again.error()));
  for (const Plan& plan : plans) {
    if (plan.edit.kind != FitEdit::Kind::Resize) continue;
    const TextOwner& planned = owners[plan.owner];
    const AutofitUpdate& u = planned.update;
    const TextOwner* found = nullptr;
    for (const TextOwner& candidate : *again) {
      if (candidate.update.owner_part == u.owner_part && candidate.update.child_path == u.child_path &&
          candidate.update.cell == u.cell) {
        found = &candidate;
        break;
      }
    }
    if (found == nullptr) return std::unexpected(autofit_diagnostic(u, "proposed physical owner is missing"));
    bool same = !found->reason && found->contexts.size() == planned.contexts.size();
    for (size_t i = 0; same && i < planned.contexts.size(); ++i) {
      same = found->contexts[i].page_name == planned.contexts[i].page_name;
    }
    if (!same) return std::unexpected(autofit_diagnostic(u, "proposed owner contexts changed"));
    for (const FitContext& context : found->contexts) {
      auto fits = render::text_fits_shape(context.rect, context.input, fonts, context.slide_index + 1,
                                          context.directions());
      if (!fits) return std::unexpected(autofit_diagnostic(u, fits.error().display()));
      if (!*fits) {
        return std::unexpected(autofit_diagnostic(u, "proposed shape bounds do not contain the physical text"));
      }
    }
  }
  return {};
}

// Reports an owner that planning leaves as it is, with the reason:
// "unfit" when its text fits no admitted size, else "unsupported".
void leave_owner(TextOwner& owner, const PresentationError& reason, bool unfit) {
  mark_unsupported(owner, reason);
  note_unsupported(owner);
  if (unfit) owner.update.status = "unfit";
}

// The edit one owner gets, with its font diagnostics; none when the owner
// is left as it is, which it then reports.
std::optional<FitEdit> plan_owner(TextOwner& owner, text::FontDatabase& fonts) {
  AutofitUpdate& u = owner.update;
  FitEdit edit;
  std::vector<render::ContextTrials> memory = owner_trials(owner);
  if (u.mode == 1) {
    auto pair = choose_autofit_pair(owner, fonts, nullptr, &memory);
    if (!pair) {
      leave_owner(owner, pair.error(), false);
      return std::nullopt;
    }
    if (!*pair) {
      leave_owner(owner, autofit_diagnostic(u, "text does not fit at the admitted floor"), true);
      return std::nullopt;
    }
    edit.kind = FitEdit::Kind::AutofitValues;
    edit.pair = **pair;
  } else {
    std::optional<OwnerBounds> common;
    for (size_t c = 0; c < owner.contexts.size(); ++c) {
      auto bounds = resized_bounds(owner, owner.contexts[c], memory[c], fonts);
      if (!bounds) {
        leave_owner(owner, bounds.error().error, bounds.error().unfit);
        return std::nullopt;
      }
      if (common && *common != *bounds) {
        leave_owner(owner, autofit_diagnostic(u, "shared contexts require different local bounds"), false);
        return std::nullopt;
      }
      common = *bounds;
    }
    edit.kind = FitEdit::Kind::Resize;
    edit.bounds = *common;
  }
  auto captured = capture_font_contributions(owner, fonts, &edit, &memory);
  if (!captured) {
    leave_owner(owner, captured.error(), false);
    return std::nullopt;
  }
  if (u.mode == 1) {
    u.font_scale = edit.pair.font_scale;
    u.line_spacing_reduction = edit.pair.line_spacing_reduction;
  } else {
    u.new_bounds = edit.bounds;
  }
  for (std::string& line : *captured) u.diagnostics.push_back(std::move(line));
  return edit;
}

}  // namespace

Result<AutofitRefreshResult> refresh_autofit(Presentation& presentation,
                                             const std::vector<text::FontInput>& inputs) {
  auto package = build_package(presentation, true);
  if (!package) return std::unexpected(std::move(package.error()));
  for (const auto& entry : package->parts) {
    const auto type = opc::content_type_of(package->content_types, entry.first);
    if (!type || !authored_part(*type)) continue;
    const auto bytes = opc::part_bytes(*package, entry.first);
    if (!bytes) continue;
    if (auto checked = preflight_autofit_namespaces(*bytes, entry.first); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  auto owners = run_text_fit(*package);
  if (!owners) return std::unexpected(std::move(owners.error()));
  auto fonts = setup_fit_fonts(*package, inputs);
  if (!fonts) return std::unexpected(std::move(fonts.error()));

  std::vector<Plan> plans;
  for (size_t i = 0; i < owners->size(); ++i) {
    TextOwner& owner = (*owners)[i];
    AutofitUpdate& u = owner.update;
    if (u.mode == 0 || owner.text_empty) continue;
    // Owners the run could not measure (shared text no slide draws, text
    // behind an unusable group transform, opaque text, text whose
    // measurement fails) are reported, not written.
    if (owner.reason || owner.contexts.empty()) {
      note_unsupported(owner);
      continue;
    }
    if (auto plan = plan_owner(owner, *fonts)) {
      plans.push_back({i, std::move(*plan)});
    } else {
      text::reset_font_trace(*fonts);
    }
  }

  bool changed = false;
  bool resized = false;
  for (const Plan& plan : plans) {
    AutofitUpdate& u = (*owners)[plan.owner].update;
    auto applied = apply_fit_update(*package, u, plan.edit);
    if (!applied) return std::unexpected(std::move(applied.error()));
    u.changed = *applied;
    if (*applied) {
      u.status = "updated";
      changed = true;
    }
    resized = resized || plan.edit.kind == FitEdit::Kind::Resize;
  }
  if (resized) {
    if (auto verified = verify_resizes(*package, *owners, plans, *fonts); !verified) {
      return std::unexpected(std::move(verified.error()));
    }
  }
  if (changed) {
    if (auto committed = commit_fit_transaction(presentation, std::move(*package)); !committed) {
      return std::unexpected(std::move(committed.error()));
    }
  }
  AutofitRefreshResult out;
  out.updates.reserve(owners->size());
  std::vector<std::string> lines;
  for (TextOwner& owner : *owners) {
    for (const std::string& line : owner.update.diagnostics) lines.push_back(line);
    out.updates.push_back(std::move(owner.update));
  }
  out.diagnostics = reduce_font_notes(std::move(lines));
  out.changed = changed;
  return out;
}

}  // namespace quarn::core
