#include "render/text_fit.hh"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace quarn::render {

namespace {

RenderError layout_failure(const text::TextLayoutError& error) {
  return RenderError::text_layout(error.display());
}

// One side of the inset box: where it starts and its length, never
// negative. Insets that overlap leave no room; the empty box then sits
// midway between the edges they set, so that text centred in a box
// smaller than its insets stays centred on it rather than dropping to
// the far side of the first inset.
std::pair<double, double> inset_span(double start, double length, double before, double after) {
  const double room = length - before - after;
  if (room > 0) return {start + before, room};
  if (room < 0) return {start + before + room / 2, 0.0};
  return {start + before, 0.0};  // no room, or NaN
}

// The inset box: the text rectangle less the insets.
FrameRect inset_box(const TextRect& r, const TextFrameInput& input) {
  const auto [x, width] = inset_span(r.x, r.width, input.inset_left, input.inset_right);
  const auto [y, height] = inset_span(r.y, r.height, input.inset_top, input.inset_bottom);
  return {x, y, width, height};
}

double turn_angle(uint8_t vertical_text) {
  switch (vertical_text) {
    case 1: case 3: case 5: return std::numbers::pi / 2;
    case 2: case 4: case 6: return -std::numbers::pi / 2;
    default: return 0;
  }
}

// How far a face's glyphs reach below their baseline at `size`: its
// descent, but no more than a line of that size keeps below the baseline,
// nor than `kept`, since the line sets text of every face on that share.
double glyph_descent(const text::LoadedFace& face, double size, double kept) {
  return std::min({-double(face.descender) * size / face.units_per_em, kLineDescentShare * size, kept});
}

double first_run_size(const RichParagraph& paragraph) {
  for (const StyledRun& run : paragraph.runs) {
    if (const auto* t = std::get_if<TextRunItem>(&run)) return t->style.size.value_or(kDefaultTextSize);
    if (const auto* f = std::get_if<FieldRunItem>(&run)) return f->style.size.value_or(kDefaultTextSize);
  }
  return paragraph.paragraph_style.size.value_or(kDefaultTextSize);
}

}  // namespace

RenderResult<PlacedTextFrame> layout_shape_text(const TextRect& text_rect,
                                                const TextFrameInput& input,
                                                text::FontDatabase& fonts, uint64_t slide_number,
                                                const std::vector<uint8_t>* directions,
                                                double width_factor) {
  const FrameRect box = inset_box(text_rect, input);
  PlacedTextFrame placed;
  const double angle = turn_angle(input.vertical_text);
  if (angle == 0) {
    placed.frame = {box.x, box.y, box.width * width_factor, box.height};
  } else {
    const double cx = box.x + box.width / 2;
    const double cy = box.y + box.height / 2;
    placed.frame = {cx - box.height / 2, cy - box.width / 2, box.height * width_factor, box.width};
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    placed.rotated = true;
    placed.transform = {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  }
  auto layout = layout_text_frame(fonts, placed.frame, input, slide_number, directions);
  if (!layout) return std::unexpected(layout_failure(layout.error()));
  placed.layout = std::move(*layout);
  return placed;
}

text::TextResult<PhysicalExtent> measure_physical_extent(const LaidOutText& layout,
                                                         text::FontDatabase& fonts,
                                                         const TextFrameInput& input, double top,
                                                         double limit) {
  double bottom = top;
  const size_t count = std::min(layout.lines.size(), layout.line_items.size());
  auto lift = [](double& best, double candidate) {
    if (!std::isnan(candidate) && (std::isnan(best) || candidate > best)) best = candidate;
  };
  for (size_t l = 0; l < count; ++l) {
    const TextLine& line = layout.lines[l];
    // A line set tighter than single spacing holds its text in its height,
    // as the lines are anchored and as the office suites size a box to
    // them: its text reaches its bottom, where its glyphs' descents fall
    // short of it (down to 5/6 spacing) and where they reach past it.
    double line_bottom = std::numeric_limits<double>::quiet_NaN();
    double kept = std::numeric_limits<double>::infinity();
    if (line.tight) {
      line_bottom = line.top + line.height;
      kept = line_bottom - line.baseline;
    }
    bool any = false;
    for (uint64_t k = layout.line_items[l].first; k < layout.line_items[l].second; ++k) {
      const scene::DisplayItem& item = layout.items[k];
      if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
        const text::LoadedFace* face = fonts.loaded(g->font);
        if (face == nullptr) return std::unexpected(text::TextLayoutError::not_loaded(g->font));
        any = true;
        lift(line_bottom, g->baseline + glyph_descent(*face, g->size, kept));
      } else if (const auto* r = std::get_if<scene::ShapedRunItem>(&item)) {
        const text::LoadedFace* face = fonts.loaded(r->run.piece.font);
        if (face == nullptr) {
          return std::unexpected(text::TextLayoutError::not_loaded(r->run.piece.font));
        }
        any = true;
        const double descent = glyph_descent(*face, r->run.piece.size, kept);
        const size_t glyphs = std::min(r->run.y_advances.size(), r->run.y_offsets.size());
        double rise = 0;
        for (size_t j = 0; j < glyphs; ++j) {
          lift(line_bottom, r->baseline - rise - r->run.y_offsets[j] + descent);
          rise += r->run.y_advances[j];
        }
      }
    }
    if (!any) {
      const RichParagraph* paragraph =
          line.paragraph < input.paragraphs.size() ? &input.paragraphs[line.paragraph] : nullptr;
      std::optional<std::string_view> family;
      bool bold = false;
      bool italic = false;
      if (paragraph) {
        if (paragraph->paragraph_style.latin) family = *paragraph->paragraph_style.latin;
        bold = paragraph->paragraph_style.bold;
        italic = paragraph->paragraph_style.italic;
      }
      auto font = text::resolve_face(fonts, family, bold, italic, false);
      if (!font) return std::unexpected(std::move(font.error()));
      const text::LoadedFace* face = fonts.loaded(*font);
      if (face == nullptr) return std::unexpected(text::TextLayoutError::not_loaded(*font));
      lift(line_bottom, line.baseline + glyph_descent(*face, line.max_font_size, kept));
    }
    lift(bottom, line_bottom);
  }
  if (input.spc_first_last_para && count > 0) {
    const uint64_t last = layout.lines[count - 1].paragraph;
    if (last < input.paragraphs.size()) {
      const RichParagraph& paragraph = input.paragraphs[last];
      bottom += spacing_amount(paragraph.space_after, first_run_size(paragraph) * layout.font_scale);
    }
  }
  const double extent = std::max(0.0, bottom - top);
  if (!std::isfinite(extent) || !std::isfinite(bottom)) {
    return std::unexpected(text::TextLayoutError::layout("autofit physical extent is non-finite"));
  }
  return PhysicalExtent{extent, layout.width_fits && extent <= limit + kFitTolerance};
}

namespace {

// A trial of the input laid out under `autofit` at the top of its usable
// bounds; `lay_out` makes the layout in a frame, from shaping or from
// paragraphs shaped before.
template <typename LayOut>
RenderResult<FitTrial> fit_trial_with(const TextRect& text_rect, const TextFrameInput& input,
                                      text::FontDatabase& fonts, LayOut&& lay_out) {
  FrameRect usable = inset_box(text_rect, input);
  if (input.vertical_text != 0) {
    usable = {usable.x + usable.width / 2 - usable.height / 2,
              usable.y + usable.height / 2 - usable.width / 2, usable.height, usable.width};
  }
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!std::isfinite(usable.x) || !std::isfinite(usable.y) || !positive(usable.width) ||
      !positive(usable.height)) {
    return std::unexpected(
        RenderError::text_layout("autofit usable bounds must be finite and positive"));
  }
  text::TextResult<LaidOutText> layout = lay_out(FrameRect{0, 0, usable.width, usable.height});
  if (!layout) return std::unexpected(layout_failure(layout.error()));
  auto extent = measure_physical_extent(*layout, fonts, input, 0, usable.height);
  if (!extent) return std::unexpected(layout_failure(extent.error()));
  return FitTrial{usable,           extent->extent,      layout->text_height,
                  layout->font_scale, layout->width_fits, extent->fits};
}

RenderResult<FitTrial> fit_trial(const TextRect& text_rect, const TextFrameInput& input,
                                 text::FontDatabase& fonts, uint64_t slide_number,
                                 const std::vector<uint8_t>* directions, const AutofitPolicy& autofit) {
  return fit_trial_with(text_rect, input, fonts, [&](const FrameRect& frame) {
    return layout_text_frame(fonts, frame, input, slide_number, directions, autofit, 0);
  });
}

// Adds what `part` recorded to `whole`, as if `whole` had recorded that
// work itself: each face and note once, in order, and the scopes taken.
void merge_recording(text::TraceRecording& whole, const text::TraceRecording& part) {
  for (text::FontId font : part.contributed) {
    if (std::ranges::find(whole.contributed, font) == whole.contributed.end()) {
      whole.contributed.push_back(font);
    }
  }
  for (const auto& note : part.approximations) {
    if (std::ranges::find(whole.approximations, note) == whole.approximations.end()) {
      whole.approximations.push_back(note);
    }
  }
  whole.scopes += part.scopes;
}

// What of an autofit policy the layout reads: the shrink search, or one
// scale with a line spacing reduction (absent reads as none), bit for bit.
std::array<uint64_t, 3> autofit_key(const AutofitPolicy& autofit) {
  using Tag = AutofitPolicy::Tag;
  if (autofit.tag == Tag::ShrinkOnOverflow && !autofit.line_reduction) return {1, 0, 0};
  const double scale = autofit.tag == Tag::StoredScale ? autofit.font_scale : 1.0;
  const bool reduced = autofit.tag == Tag::StoredScale || autofit.tag == Tag::ShrinkOnOverflow;
  const double reduction = reduced ? autofit.line_reduction.value_or(0) : 0;
  return {0, std::bit_cast<uint64_t>(scale), std::bit_cast<uint64_t>(reduction)};
}

// Clears the recording pointer however the trial ends.
struct RecordingGuard {
  text::FontDatabase& fonts;
  ~RecordingGuard() { fonts.trace.recording = nullptr; }
};

}  // namespace

RenderResult<FitTrial> measure_text_fit(const TextRect& text_rect, const TextFrameInput& input,
                                        text::FontDatabase& fonts, uint64_t slide_number,
                                        const std::vector<uint8_t>* directions) {
  return fit_trial(text_rect, input, fonts, slide_number, directions, input.autofit);
}

ContextTrials::ContextTrials(const TextRect& text_rect, const TextFrameInput& input,
                             uint64_t slide_number, const std::vector<uint8_t>* directions)
    : rect_(text_rect), input_(&input), slide_number_(slide_number), directions_(directions) {}

RenderResult<FitTrial> ContextTrials::measure(text::FontDatabase& fonts, const AutofitPolicy& autofit) {
  return trial(fonts, 0, *input_, autofit);
}

RenderResult<FitTrial> ContextTrials::trial(text::FontDatabase& fonts, uint32_t sizes,
                                            const TextFrameInput& input, const AutofitPolicy& autofit) {
  if (fonts.trace.recording != nullptr) {
    return fit_trial(rect_, input, fonts, slide_number_, directions_, autofit);
  }
  const std::array<uint64_t, 3> key = autofit_key(autofit);
  const text::DatabaseRevision before = text::database_revision(fonts);
  // Only work that finds no trace open may be remembered or replayed: its
  // lasting effect on the trace is then what its recording holds. Under an
  // open trace the text is shaped as ever, for the entries that shaping
  // adds; but the lines and the extent add none, so when the same trial
  // is remembered and the shaping left the database at its revision, the
  // answer is the remembered one.
  if (fonts.trace.trace) {
    const auto known = std::ranges::find_if(entries_, [&](const Entry& entry) {
      return entry.sizes == sizes && entry.autofit == key && entry.revision == before;
    });
    if (known == entries_.end()) return fit_trial(rect_, input, fonts, slide_number_, directions_, autofit);
    auto body = shape_text_body(fonts, input, slide_number_, directions_);
    if (!body) return std::unexpected(layout_failure(body.error()));
    if (text::database_revision(fonts) == before) return known->trial;
    return fit_trial_with(rect_, input, fonts, [&](const FrameRect& frame) {
      return layout_shaped_text(fonts, frame, input, *body, autofit, 0);
    });
  }
  for (const Entry& entry : entries_) {
    if (entry.sizes != sizes || entry.autofit != key || entry.revision != before ||
        text::scope_serials_left() < entry.recording.scopes) {
      continue;
    }
    text::replay_trace_recording(fonts, entry.recording);
    return entry.trial;
  }
  Entry entry{sizes, key, before, {}, {}};
  RenderResult<FitTrial> measured;
  {
    const RecordingGuard guard{fonts};
    fonts.trace.recording = &entry.recording;
    measured = fit_trial_with(rect_, input, fonts, [&](const FrameRect& frame) -> text::TextResult<LaidOutText> {
      auto body = shaped(fonts, sizes, input, entry.recording);
      if (!body) return std::unexpected(std::move(body.error()));
      return layout_shaped_text(fonts, frame, input, **body, autofit, 0);
    });
  }
  // Kept only when the trial left the database as it found it: the same
  // trial at the same revision then gives the same answer and leaves the
  // same state again.
  if (measured && !fonts.trace.trace && text::database_revision(fonts) == before &&
      text::scope_serials_left() > 0 && entries_.size() < kRememberedTrials) {
    entry.trial = *measured;
    entries_.push_back(std::move(entry));
  }
  return measured;
}

text::TextResult<const ShapedBody*> ContextTrials::shaped(text::FontDatabase& fonts, uint32_t sizes,
                                                          const TextFrameInput& input,
                                                          text::TraceRecording& trial_recording) {
  // Taken again under the rule the trials follow: no trace open (the
  // caller made sure), the database as the shaping found and left it.
  const text::DatabaseRevision before = text::database_revision(fonts);
  for (const Shaping& shaping : shapings_) {
    if (shaping.sizes != sizes || shaping.revision != before ||
        text::scope_serials_left() < shaping.recording.scopes) {
      continue;
    }
    text::replay_trace_recording(fonts, shaping.recording);
    trial_recording.scopes += shaping.recording.scopes;
    return &shaping.body;
  }
  Shaping shaping{sizes, before, {}, {}};
  text::TextResult<ShapedBody> body;
  {
    fonts.trace.recording = &shaping.recording;
    body = shape_text_body(fonts, input, slide_number_, directions_);
    fonts.trace.recording = &trial_recording;
  }
  merge_recording(trial_recording, shaping.recording);
  if (!body) return std::unexpected(std::move(body.error()));
  ++shaped_bodies_;
  shaping.body = std::move(*body);
  const bool keep = !fonts.trace.trace && text::database_revision(fonts) == before &&
                    text::scope_serials_left() > 0;
  if (keep) {
    // The text as stored serves every persisted trial; a quantized copy
    // only the pairs of its scale, which the ladder tries one after the
    // other: it replaces the copy of the scale before.
    std::erase_if(shapings_, [&](const Shaping& s) { return s.sizes != 0 && sizes != 0; });
    shapings_.push_back(std::move(shaping));
    return &shapings_.back().body;
  }
  scratch_ = std::move(shaping.body);
  return &*scratch_;
}

RenderResult<AutofitTrials> ContextTrials::autofit(text::FontDatabase& fonts, uint32_t font_scale,
                                                   int32_t line_reduction) {
  if (std::ranges::find(kAutofitPairs, std::pair{font_scale, line_reduction}) ==
      kAutofitPairs.end()) {
    return std::unexpected(RenderError::text_layout("autofit pair is outside the admitted policy"));
  }
  const double t = font_scale / 100000.0;
  const double r = line_reduction / 100000.0;
  auto quantized = std::ranges::find(quantized_, font_scale, &Quantized::font_scale);
  if (quantized == quantized_.end()) {
    const RenderError bad_size =
        RenderError::text_layout("autofit quantized point size is not positive and representable");
    bool changed = false;
    // Sizes rounded to whole points the way a stored scale is applied.
    auto quantize = [&](std::optional<double>& size) -> bool {
      const double s = size.value_or(kDefaultTextSize);
      if (!std::isfinite(s) || !(s > 0)) return false;
      const double q = std::floor(s * t + 0.5);
      if (!(q > 0)) return false;
      if (!size || std::bit_cast<uint64_t>(q) != std::bit_cast<uint64_t>(*size)) changed = true;
      size = q;
      return true;
    };
    TextFrameInput input = *input_;
    for (RichParagraph& paragraph : input.paragraphs) {
      // The layout reads the paragraph's own size only as its value, 18
      // points when absent, so only that value counts as a change.
      const bool had_changed = changed;
      const double stated = paragraph.paragraph_style.size.value_or(kDefaultTextSize);
      if (!quantize(paragraph.paragraph_style.size)) return std::unexpected(bad_size);
      changed = had_changed || std::bit_cast<uint64_t>(*paragraph.paragraph_style.size) !=
                                   std::bit_cast<uint64_t>(stated);
      for (StyledRun& run : paragraph.runs) {
        RunStyle* style = nullptr;
        if (auto* text_run = std::get_if<TextRunItem>(&run)) style = &text_run->style;
        if (auto* field = std::get_if<FieldRunItem>(&run)) style = &field->style;
        if (style && !quantize(style->size)) return std::unexpected(bad_size);
      }
      if (paragraph.bullet && paragraph.bullet->size.kind == BulletSize::Kind::Points) {
        std::optional<double> points = paragraph.bullet->size.value;
        if (!quantize(points)) return std::unexpected(bad_size);
        if (std::bit_cast<uint64_t>(*points) != std::bit_cast<uint64_t>(paragraph.bullet->size.value)) {
          changed = true;
        }
        paragraph.bullet->size.value = *points;
      }
    }
    // Whole sizes quantize to themselves: the trial is then the input's own.
    quantized_.push_back({font_scale, changed ? std::optional<TextFrameInput>(std::move(input)) : std::nullopt});
    quantized = quantized_.end() - 1;
  }
  const TextFrameInput& sized = quantized->input ? *quantized->input : *input_;
  auto quantized_trial = trial(fonts, quantized->input ? font_scale : 0, sized,
                               {AutofitPolicy::Tag::StoredScale, 1.0, r});
  if (!quantized_trial) return std::unexpected(std::move(quantized_trial.error()));
  auto persisted_trial = trial(fonts, 0, *input_, {AutofitPolicy::Tag::StoredScale, t, r});
  if (!persisted_trial) return std::unexpected(std::move(persisted_trial.error()));
  return AutofitTrials{*quantized_trial, *persisted_trial};
}

RenderResult<AutofitTrials> autofit_text(const TextRect& text_rect, const TextFrameInput& input,
                                         text::FontDatabase& fonts, uint64_t slide_number,
                                         const std::vector<uint8_t>* directions,
                                         uint32_t font_scale, int32_t line_reduction) {
  ContextTrials trials(text_rect, input, slide_number, directions);
  return trials.autofit(fonts, font_scale, line_reduction);
}

RenderResult<bool> text_fits_shape(const TextRect& text_rect, const TextFrameInput& input,
                                   text::FontDatabase& fonts, uint64_t slide_number,
                                   const std::vector<uint8_t>* directions) {
  auto placed = layout_shape_text(text_rect, input, fonts, slide_number, directions, 1.0);
  if (!placed) return std::unexpected(std::move(placed.error()));
  // Text taller than a frame anchored below its top rises above it: it is
  // measured from where its first line starts, or it would seem to fit.
  double top = placed->frame.y;
  if (!placed->layout.lines.empty()) top = std::min(top, placed->layout.lines.front().top);
  auto extent = measure_physical_extent(placed->layout, fonts, input, top, placed->frame.height);
  if (!extent) return std::unexpected(layout_failure(extent.error()));
  const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(placed->frame.width) || !positive(placed->frame.height)) return false;
  return extent->fits;
}

}  // namespace quarn::render
