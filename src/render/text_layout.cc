#include "render/text_layout.hh"

#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/bidi.hh"
#include "text/cluster_spacing.hh"
#include "text/shaping_cache.hh"
#include "text/unicode.hh"

namespace quarn::render {

namespace {

using text::LineItem;
using text::TextLayoutError;
using text::TextResult;

double item_width(const LineItem& item) {
  const LineItem* current = &item;
  while (const auto* wrapper = std::get_if<text::WrappedLineItem>(current)) {
    if (!wrapper->inner.has_value()) return 0;
    current = &*wrapper->inner;
  }
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, text::TextItem> || std::is_same_v<T, text::PlainTextItem>) {
          return v.text.width;
        } else if constexpr (std::is_same_v<T, text::ShapedRun>) {
          return v.piece.width;
        } else if constexpr (std::is_same_v<T, text::WrappedLineItem>) {
          return 0;
        } else {
          return v.width;
        }
      },
      *current);
}

void scale_piece(ShapedPiece& piece, double scale) {
  for (double& a : piece.advances) a *= scale;
  piece.size *= scale;
  piece.width *= scale;
  piece.ascent *= scale;
  piece.descent *= scale;
  piece.line_gap *= scale;
  piece.baseline_offset *= scale;
}

// The line breaker's items at a font scale (the shaping stays for the next
// scale an autofit tries).
// The breaker's items of a paragraph at the scale: copies of the shaped
// items, or, when `Take` is set, the shaped items themselves (the caller
// reads them no more).
template <bool Take>
TextResult<std::vector<text::ParagraphItem>> scaled_items(
    std::conditional_t<Take, ParagraphShaping&, const ParagraphShaping&> shaping, double scale,
    double indent) {
  auto own = [](auto& value) {
    if constexpr (Take) {
      return std::move(value);
    } else {
      return std::remove_cvref_t<decltype(value)>(value);
    }
  };
  std::vector<text::ParagraphItem> items;
  items.reserve(shaping.items.size());
  for (auto& item : shaping.items) {
    if (auto* piece = std::get_if<ShapedPiece>(&item)) {
      text::TextItem text{own(*piece)};
      scale_piece(text.text, scale);
      items.emplace_back(std::move(text));
    } else if (auto* bullet = std::get_if<InlineBullet>(&item)) {
      text::PlainTextItem text{own(bullet->piece)};
      const double width = text.text.width;
      scale_piece(text.text, scale);
      text.text.width = indent < 0 ? -indent : width * scale;
      items.emplace_back(std::move(text));
    } else if (auto* run = std::get_if<text::ShapedRun>(&item)) {
      text::ShapedRun r = own(*run);
      scale_piece(r.piece, scale);
      for (auto* list : {&r.x_advances, &r.y_advances, &r.x_offsets, &r.y_offsets}) {
        for (double& v : *list) v *= scale;
      }
      // The run passed the check when it was shaped. Scaling changes no
      // length, level or cluster, and a factor of at most 1 in size keeps
      // every finite value finite: only a larger one needs the check again.
      if (scale >= -1 && scale <= 1) {
        items.emplace_back(std::move(r));
        continue;
      }
      auto checked = text::new_shaped_run(
          std::move(r.piece), r.serial, std::move(r.language), r.script, r.direction, r.level,
          {std::move(r.x_advances), std::move(r.y_advances), std::move(r.x_offsets),
           std::move(r.y_offsets)},
          std::move(r.clusters), r.ends_at_boundary);
      if (!checked) return std::unexpected(std::move(checked.error()));
      items.emplace_back(std::move(*checked));
    } else if (std::holds_alternative<InlineBreak>(item)) {
      items.emplace_back(text::BreakItem{0});
    } else {
      items.emplace_back(text::TabItem{});
    }
  }
  return items;
}

double reference_size(const RichParagraph& paragraph) {
  for (const StyledRun& run : paragraph.runs) {
    if (const auto* t = std::get_if<TextRunItem>(&run)) return t->style.size.value_or(kDefaultTextSize);
    if (const auto* f = std::get_if<FieldRunItem>(&run)) return f->style.size.value_or(kDefaultTextSize);
  }
  return paragraph.paragraph_style.size.value_or(kDefaultTextSize);
}

size_t count_white_space(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) n += text::is_white_space(text::next_char(text, i)) ? 1 : 0;
  return n;
}

// Spreads a distributed line's gaps over one item's glyphs: `widen(g)` gives
// glyph g one gap while the line's budget lasts, each glyph that ends a
// cluster with a share (text::distributed_gap_count; empty: every glyph).
// The gaps taken.
template <class Widen>
size_t spread_gaps(size_t glyphs, std::span<const uint32_t> shares, size_t& budget, Widen widen) {
  size_t taken = 0;
  for (size_t g = 0; g < glyphs && budget > 0; ++g) {
    if (!shares.empty() && (g >= shares.size() || shares[g] == 0)) continue;
    widen(g);
    --budget;
    ++taken;
  }
  return taken;
}

// Widens a complex-script run of a justified or distributed line by its
// share of the slack: each whitespace character's cluster ends `extra`
// wider (justify), or each glyph that takes one of the line's gaps by its
// `shares` (empty: every glyph) by `extra` while the line's budget lasts
// (distributed). Returns the width added.
double widen_justified_run(text::ShapedRun& run, double extra, bool justify, size_t& budget,
                           std::span<const uint32_t> shares) {
  auto& advances = run.piece.advances;
  auto& x_advances = run.x_advances;
  const size_t glyphs = std::min(advances.size(), x_advances.size());
  double added = 0;
  auto widen = [&](size_t g, double by) {
    advances[g] += by;
    x_advances[g] += by;
    added += by;
  };
  if (justify) {
    std::vector<bool> white;
    const std::string_view s = run.piece.text;
    for (size_t c = 0; c < s.size();) white.push_back(text::is_white_space(text::next_char(s, c)));
    for (const text::GlyphCluster& cluster : run.clusters) {
      if (cluster.glyph_end <= cluster.glyph_start || cluster.glyph_end > glyphs) continue;
      size_t spaces = 0;
      for (size_t c = cluster.char_start; c < cluster.char_end && c < white.size(); ++c) spaces += white[c] ? 1 : 0;
      if (spaces > 0) widen(cluster.glyph_end - 1, extra * double(spaces));
    }
  } else {
    spread_gaps(glyphs, shares, budget, [&](size_t g) { widen(g, extra); });
  }
  run.piece.width += added;
  return added;
}


// Decorations shared by pieces and runs: highlight before the glyphs, then
// underline, strike-through and link after them.
struct Decorations {
  const text::CarriedAttributes& attributes;
  dml::Rgba color;
  double x, base, ascent, descent, size, width, line_height;
};

void emit_highlight(const Decorations& d, std::vector<scene::DisplayItem>& out) {
  if (d.attributes.highlight) {
    out.emplace_back(scene::RectItem{d.x, d.base - d.ascent, d.width, d.line_height,
                                     *d.attributes.highlight});
  }
}

void emit_lines_and_link(const Decorations& d, std::vector<scene::DisplayItem>& out) {
  if (d.attributes.underline.value_or(255) != 255) {
    const double y = d.base + 0.3 * d.descent;
    out.emplace_back(scene::LineSegmentItem{false, 0, 0, d.x, y, d.x + d.width, y, d.size / 18,
                                            d.color});
  }
  if (d.attributes.flag != 0) {
    const double y = d.base - 0.3 * d.ascent;
    out.emplace_back(scene::LineSegmentItem{false, 0, 0, d.x, y, d.x + d.width, y, d.size / 24,
                                            d.color});
  }
  if (d.attributes.link_target) {
    out.emplace_back(scene::LinkAreaItem{*d.attributes.link_target, d.x, d.base - d.ascent,
                                         d.width, d.line_height});
  }
}

}  // namespace

double spacing_amount(const SpacingValue& spacing, double scaled_size) {
  switch (spacing.kind) {
    case SpacingValue::Kind::Percent: return scaled_size * spacing.value;
    case SpacingValue::Kind::Points: return spacing.value;
    case SpacingValue::Kind::Unset: return 0;
  }
  return 0;
}

void emit_piece_items(ShapedPiece piece, std::vector<double> advances, double width,
                      double x, double baseline, double line_height,
                      std::vector<scene::DisplayItem>& out) {
  if (piece.text.empty()) return;
  const double base = baseline - piece.baseline_offset;
  const Decorations d{piece.attributes, piece.color, x, base, piece.ascent, piece.descent,
                      piece.size, width, line_height};
  emit_highlight(d, out);
  scene::GlyphRunItem glyphs;
  glyphs.glyphs = std::move(piece.glyphs);
  glyphs.advances = std::move(advances);
  glyphs.text = std::move(piece.text);
  glyphs.value = piece.attributes.value;
  glyphs.x = x;
  glyphs.baseline = base;
  glyphs.size = piece.size;
  glyphs.color = piece.color;
  glyphs.first_word = piece.attributes.first_word;
  glyphs.font = piece.font;
  glyphs.second_word = piece.attributes.second_word;
  glyphs.third_word = piece.attributes.third_word;
  glyphs.outline = piece.attributes.outline;
  out.emplace_back(std::move(glyphs));
  emit_lines_and_link(d, out);
}

scene::DisplayItem picture_bullet_item(uint64_t media_key, const ShapedPiece& stand_in, double x,
                                       double width, double baseline, bool right_to_left) {
  // The picture stands on the baseline, about as tall as a capital of the
  // bullet's size; its bytes are the media's, put in when the page is drawn.
  const double side = stand_in.size * kPictureBulletHeight;
  scene::ImageItem image;
  image.x = right_to_left ? x + width - side : x;
  image.y = baseline - stand_in.baseline_offset - side;
  image.width = side;
  image.height = side;
  image.media_key = media_key;
  return image;
}

void emit_run_items(text::ShapedRun run, double x, double baseline, double line_height,
                    std::vector<scene::DisplayItem>& out) {
  if (run.piece.text.empty()) return;
  const double base = baseline - run.piece.baseline_offset;
  const text::CarriedAttributes attributes = run.piece.attributes;
  const Decorations d{attributes, run.piece.color, x, base, run.piece.ascent,
                      run.piece.descent, run.piece.size, run.piece.width, line_height};
  emit_highlight(d, out);
  scene::ShapedRunItem item;
  item.x = x;
  item.baseline = base;
  item.first_word = attributes.first_word;
  item.second_word = attributes.second_word;
  item.run = std::move(run);
  out.emplace_back(std::move(item));
  emit_lines_and_link(d, out);
}

namespace {

template <bool Take>
TextResult<LaidOutText> lay_out_lines(
    const FrameRect& frame, const TextFrameInput& input,
    std::conditional_t<Take, std::vector<ParagraphShaping>&, const std::vector<ParagraphShaping>&>
        paragraphs,
    const text::FontDatabase& fonts, double font_scale, std::optional<double> line_reduction,
    uint8_t vertical_anchor) {
  LaidOutText out;
  out.font_scale = font_scale;
  const double reduction = line_reduction.value_or(0);
  const double default_factor = std::max(1 - reduction, 0.0) * kLineHeightFactor;
  double y = frame.y;
  const size_t count = std::min(paragraphs.size(), input.paragraphs.size());
  for (size_t i = 0; i < count; ++i) {
    const RichParagraph& paragraph = input.paragraphs[i];
    const double scaled_size = reference_size(paragraph) * font_scale;
    if (i > 0 || input.spc_first_last_para) y += spacing_amount(paragraph.space_before, scaled_size);

    text::LineLayoutOptions options;
    switch (paragraph.line_spacing.kind) {
      case SpacingValue::Kind::Percent:
        options.spacing = text::LineSpacing::Proportional;
        options.spacing_value =
            std::max(paragraph.line_spacing.value - reduction, 0.0) * kLineHeightFactor;
        break;
      case SpacingValue::Kind::Points:
        options.spacing = text::LineSpacing::Exact;
        options.spacing_value = paragraph.line_spacing.value;
        break;
      case SpacingValue::Kind::Unset:
        options.spacing = text::LineSpacing::Proportional;
        options.spacing_value = default_factor;
        break;
    }
    options.wrap_width = frame.width;
    options.left_margin = paragraph.margin_left;
    options.right_margin = paragraph.margin_right;
    options.first_line_indent = paragraph.indent >= 0 ? paragraph.indent : 0;
    options.hanging_indent = paragraph.indent < 0 ? -paragraph.indent : 0;
    // Default tab stops follow the paragraph's defTabSz, else every inch,
    // as the authoring program sets them.
    options.default_tab_interval = paragraph.default_tab > 0 ? paragraph.default_tab : 72;
    for (const scene::ParagraphTab& tab : paragraph.tabs) {
      options.tab_stops.push_back(text::TabStop{tab.position, 0, tab.alignment});
    }
    options.wrap = input.wrap != 0;

    // The sizes of the paragraph's breaks, in order, for the lines without
    // text that they end.
    std::vector<std::optional<double>> break_sizes;
    for (const InlineItem& item : paragraphs[i].items) {
      if (const auto* b = std::get_if<InlineBreak>(&item)) break_sizes.push_back(b->size);
    }
    // Read before the items are taken: only the bullet's piece moves out.
    std::optional<std::string> bullet_reading;
    if (!paragraphs[i].items.empty()) {
      if (const auto* b = std::get_if<InlineBullet>(&paragraphs[i].items.front())) {
        bullet_reading = b->read_as;
      }
    }
    auto items = scaled_items<Take>(paragraphs[i], font_scale, paragraph.indent);
    if (!items) return std::unexpected(std::move(items.error()));
    auto lines = text::layout_lines(std::move(*items), options, fonts);
    if (!lines) return std::unexpected(std::move(lines.error()));
    const uint8_t direction = paragraphs[i].direction;
    // A right-to-left paragraph starts at the right: its start margin and
    // indent count from the right edge, the end margin from the left.
    if (direction == 2) {
      for (text::LaidOutLine& line : *lines) line.x = options.wrap_width - (line.x + line.available_width);
    }
    const text::BaseDirection base = direction == 1   ? text::BaseDirection::LeftToRight
                                     : direction == 2 ? text::BaseDirection::RightToLeft
                                                      : text::BaseDirection::Auto;
    if (auto ordered = text::order_lines_visually(*lines, base); !ordered) {
      return std::unexpected(std::move(ordered.error()));
    }

    size_t breaks_passed = 0;
    for (text::LaidOutLine& line : *lines) {
      const size_t n = line.items.size();
      // Every break ends one line, in order.
      const size_t own_break = line.break_kind == 0 ? breaks_passed++ : break_sizes.size();
      const auto [lead, trail_count] = text::trailing_space_runs(line.items);
      const size_t trail = std::min(trail_count, n - std::min(lead, n));
      double lead_width = 0;
      double trail_width = 0;
      for (size_t k = 0; k < lead && k < n; ++k) lead_width += item_width(line.items[k]);
      for (size_t k = n - trail; k < n; ++k) trail_width += item_width(line.items[k]);
      const double content = line.width - lead_width - trail_width;
      if (content > line.available_width + kFitTolerance) out.width_fits = false;

      double largest = 0;
      bool any_text = false;
      for (const LineItem& item : line.items) {
        if (const auto* t = std::get_if<text::TextItem>(&item)) {
          largest = any_text ? std::max(largest, t->text.size) : t->text.size;
          any_text = true;
        } else if (const auto* r = std::get_if<text::ShapedRun>(&item)) {
          largest = any_text ? std::max(largest, r->piece.size) : r->piece.size;
          any_text = true;
        }
      }
      if (!any_text) {
        // A line that holds no text, as between two breaks or after a
        // closing one, is as tall as the break that ends it, and a last line
        // as the paragraph's end; the breaker knows no size for it and would
        // make it 12 points high. Without a size of their own they take the
        // paragraph's text size.
        std::optional<double> own;
        if (own_break < break_sizes.size()) {
          own = break_sizes[own_break];
        } else if (line.ends_paragraph != 0) {
          own = paragraph.paragraph_style.size;
        }
        largest = own ? *own * font_scale : scaled_size;
        if (options.spacing == text::LineSpacing::Proportional) {
          line.height = options.spacing_value * largest;
        }
      }

      const bool hard_end = line.ends_paragraph != 0 || line.break_kind != 255;
      // Spaces typed before the paragraph's end or a line break are part of
      // the line and move centred and right-aligned text over; only those
      // where a line wrapped hang outside it. The lead holds such spaces of
      // a right-to-left line, which stand at its left.
      const double kept = hard_end ? trail_width + lead_width : 0.0;
      const double hanging_lead = hard_end ? 0.0 : lead_width;
      const double slack = line.available_width - content - kept;
      double shift = 0;
      const uint8_t alignment = paragraph.alignment;
      if (alignment == 1) shift = slack * 0.5;
      if (alignment == 2) shift = slack;
      double extra = 0;
      size_t budget = 0;
      bool justify = false;
      bool distribute = false;
      const size_t inner_end = n - trail;
      if (alignment == 3 && !hard_end) {
        size_t spaces = 0;
        for (size_t k = lead; k < inner_end; ++k) {
          if (const auto* t = std::get_if<text::TextItem>(&line.items[k])) {
            spaces += count_white_space(t->text.text);
          } else if (const auto* r = std::get_if<text::ShapedRun>(&line.items[k])) {
            spaces += count_white_space(r->piece.text);
          }
        }
        if (spaces > 0) {
          extra = std::max(slack, 0.0) / double(spaces);
          justify = true;
        }
      }
      // A justified line that is not spread (a paragraph's last line, or one
      // without spaces) keeps to the paragraph's start side, the right in
      // right-to-left text.
      if (alignment == 3 && !justify && direction == 2) shift = slack;
      // A distributed line spreads one gap after each of its clusters that
      // spacing spaces, never between the glyphs of one or between joined
      // letters, each item's told by its shares (empty: one a glyph); the gap
      // after the line's last cluster takes nothing, so the line fills its
      // room from edge to edge. A line of fewer than two gaps is not spread.
      std::vector<std::vector<uint32_t>> gap_shares;
      if (alignment == 4) {
        gap_shares.resize(n);
        size_t gaps = 0;
        for (size_t k = lead; k < inner_end; ++k) {
          if (const auto* t = std::get_if<text::TextItem>(&line.items[k])) {
            auto shaped = text::shape_cached(fonts, t->text.font, t->text.text, t->text.size);
            if (!shaped) return std::unexpected(std::move(shaped.error()));
            if (shaped->glyphs.size() == t->text.advances.size()) gap_shares[k] = std::move(shaped->shares);
            gaps += text::distributed_gap_count(gap_shares[k], t->text.advances.size());
          } else if (const auto* r = std::get_if<text::ShapedRun>(&line.items[k])) {
            const size_t glyphs = std::min(r->piece.advances.size(), r->x_advances.size());
            // A word split between runs (of two faces, say) joins across the
            // split: the runs next to it in reading order stand next to it.
            std::string_view before, after;
            for (size_t other : {k - 1, k + 1}) {
              if (other >= n) continue;
              if (const auto* o = std::get_if<text::ShapedRun>(&line.items[other])) {
                if (o->serial + 1 == r->serial) before = o->piece.text;
                if (o->serial == r->serial + 1) after = o->piece.text;
              }
            }
            gap_shares[k] =
                text::spacing_shares(r->piece.text, r->clusters, glyphs, r->level % 2 == 1, before, after);
            gaps += text::distributed_gap_count(gap_shares[k], glyphs);
          }
        }
        if (gaps >= 2) {
          extra = std::max(slack, 0.0) / double(gaps - 1);
          budget = gaps - 1;
          distribute = true;
        }
      }
      // Nor is a distributed line that is not spread: it keeps to the
      // paragraph's start side too.
      if (alignment == 4 && !distribute && direction == 2) shift = slack;
      const double start = line.x + frame.x + shift;

      // The baseline follows the line's largest size, not its faces'
      // metrics, so that text in any face stands where the office suites
      // put it: a fifth of that size below the baseline and the rest of the
      // line, a spaced line's extra height included, above it. A line set
      // tighter than single spacing keeps four fifths of its height above.
      const double top = y;
      const bool tight = options.spacing == text::LineSpacing::Proportional &&
                         line.height < kLineHeightFactor * largest;
      const double drop = tight ? kTightLineAscentShare * line.height
                                : line.height - kLineDescentShare * largest;
      const double baseline = top + (std::isfinite(drop) ? drop : line.height);

      const size_t first_item = out.items.size();
      double x = start - hanging_lead;
      // The line's texts joined in item order, each with its sort key and
      // its place in `joined`: put in key order only when not already so.
      std::string joined;
      std::vector<std::tuple<uint64_t, size_t, size_t>> texts;
      auto add_text = [&](uint64_t key, const std::string& t) {
        texts.emplace_back(key, joined.size(), t.size());
        joined += t;
      };
      // The line's items are not read again: their glyphs move into the
      // display items.
      for (size_t k = 0; k < n; ++k) {
        LineItem& item = line.items[k];
        if (auto* t = std::get_if<text::TextItem>(&item)) {
          std::vector<double> advances = std::move(t->text.advances);
          double width = t->text.width;
          if ((justify || distribute) && k >= lead && k < inner_end) {
            size_t adjusted = 0;
            if (justify) {
              const std::string_view s = t->text.text;
              std::vector<bool> white;
              for (size_t c = 0; c < s.size();) white.push_back(text::is_white_space(text::next_char(s, c)));
              if (white.size() == advances.size()) {
                for (size_t g = 0; g < advances.size(); ++g) {
                  if (white[g]) {
                    advances[g] += extra;
                    ++adjusted;
                  }
                }
              } else if (!advances.empty()) {
                adjusted = size_t(std::ranges::count(white, true));
                advances.back() += extra * double(adjusted);
              }
            } else {
              adjusted = spread_gaps(advances.size(), gap_shares[k], budget, [&](size_t g) { advances[g] += extra; });
            }
            width += extra * double(adjusted);
          }
          add_text(k, t->text.text);
          emit_piece_items(std::move(t->text), std::move(advances), width, x, baseline,
                           line.height, out.items);
          x += width;
        } else if (auto* r = std::get_if<text::ShapedRun>(&item)) {
          add_text(r->serial, r->piece.text);
          // Complex-script runs take their share of a justified line's
          // slack like the pieces, or a line of runs alone (any paragraph
          // with a direction) would not be justified at all.
          if ((justify || distribute) && k >= lead && k < inner_end) {
            widen_justified_run(*r, extra, justify, budget,
                                distribute ? std::span<const uint32_t>(gap_shares[k]) : std::span<const uint32_t>());
            if (distribute) r->piece.attributes.spread = true;
          }
          const double width = r->piece.width;
          emit_run_items(std::move(*r), x, baseline, line.height, out.items);
          x += width;
        } else if (auto* bullet = std::get_if<text::PlainTextItem>(&item)) {
          const double width = bullet->text.width;
          if (paragraph.bullet && paragraph.bullet->kind == scene::Bullet::Kind::Picture) {
            // Ordered visually, a bullet after other items starts a
            // right-to-left line.
            out.items.emplace_back(picture_bullet_item(paragraph.bullet->media_key, bullet->text, x, width,
                                                       baseline, k > 0));
          } else {
            // Ordered visually, a bullet after other items starts a
            // right-to-left line: it stands at the right of its room.
            double mark = 0;
            for (double advance : bullet->text.advances) mark += advance;
            const bool at_right = k > 0 && mark < width;
            std::vector<double> advances = std::move(bullet->text.advances);
            const size_t emitted = out.items.size();
            emit_piece_items(std::move(bullet->text), std::move(advances), at_right ? mark : width,
                             at_right ? x + width - mark : x, baseline, line.height, out.items);
            if (bullet_reading) {
              for (size_t e = emitted; e < out.items.size(); ++e) {
                if (auto* glyphs = std::get_if<scene::GlyphRunItem>(&out.items[e])) {
                  glyphs->read_as = bullet_reading;
                }
              }
            }
          }
          x += width;
        } else if (auto* tab = std::get_if<text::LineTab>(&item)) {
          if (tab->leader) {
            std::vector<double> advances = std::move(tab->leader->advances);
            emit_piece_items(std::move(*tab->leader), std::move(advances), tab->width, x,
                             baseline, line.height, out.items);
          }
          x += tab->width;
        } else {
          x += item_width(item);
        }
      }
      // Shaped runs go back into logical order among their own places; a
      // line whose runs are already in that order (any line without
      // right-to-left text) is left as it is.
      std::vector<size_t> places;
      bool in_order = true;
      for (size_t k = first_item; k < out.items.size(); ++k) {
        if (const auto* r = std::get_if<scene::ShapedRunItem>(&out.items[k])) {
          if (!places.empty() &&
              r->run.serial < std::get<scene::ShapedRunItem>(out.items[places.back()]).run.serial) {
            in_order = false;
          }
          places.push_back(k);
        }
      }
      if (!in_order) {
        // Sorted by position, then each item moved once (not once per
        // exchange of the sort).
        std::vector<size_t> order(places.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::ranges::stable_sort(order, {}, [&](size_t k) {
          return std::get<scene::ShapedRunItem>(out.items[places[k]]).run.serial;
        });
        std::vector<scene::DisplayItem> runs;
        runs.reserve(places.size());
        for (size_t k : order) runs.push_back(std::move(out.items[places[k]]));
        for (size_t k = 0; k < places.size(); ++k) out.items[places[k]] = std::move(runs[k]);
      }

      TextLine record;
      const auto key = [](const std::tuple<uint64_t, size_t, size_t>& t) { return std::get<0>(t); };
      if (std::ranges::is_sorted(texts, {}, key)) {
        record.text = std::move(joined);
      } else {
        std::ranges::stable_sort(texts, {}, key);
        for (const auto& [k, from, length] : texts) record.text.append(joined, from, length);
      }
      record.paragraph = i;
      record.x = start - hanging_lead;
      record.top = top;
      record.width = x - record.x;
      record.height = line.height;
      record.baseline = baseline;
      record.max_font_size = largest;
      record.tight = tight;
      out.line_items.emplace_back(first_item, out.items.size());
      if (record.width > out.max_line_width) out.max_line_width = record.width;
      out.lines.push_back(std::move(record));
      y = top + line.height;
    }
    if (i + 1 < input.paragraphs.size() || input.spc_first_last_para) {
      y += spacing_amount(paragraph.space_after, scaled_size);
    }
  }

  const double used = y - frame.y;
  out.text_height = used;
  const double free = frame.height - used;
  const size_t n = out.lines.size();
  auto offset = [&](size_t i) -> double {
    switch (vertical_anchor) {
      case 1: return free * 0.5;
      case 2: return free;
      case 3:
      case 4:
        if (free <= 0 || n < 2) return free > 0 ? free * 0.5 : 0;
        return vertical_anchor == 3 ? double(i) * free / double(n - 1)
                                          : (double(i) + 0.5) * free / double(n);
      default: return 0;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    const double d = offset(i);
    if (d == 0) continue;
    out.lines[i].top += d;
    out.lines[i].baseline += d;
    for (uint64_t k = out.line_items[i].first; k < out.line_items[i].second; ++k) {
      move_laid_out_item(out.items[k], d);
    }
  }
  return out;
}

}  // namespace

void move_laid_out_item(scene::DisplayItem& item, double dy) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, scene::GlyphRunItem> ||
                      std::is_same_v<T, scene::ShapedRunItem>) {
          v.baseline += dy;
        } else if constexpr (std::is_same_v<T, scene::LineSegmentItem>) {
          v.y0 += dy;
          v.y1 += dy;
        } else if constexpr (std::is_same_v<T, scene::RectItem> ||
                             std::is_same_v<T, scene::LinkAreaItem> ||
                             std::is_same_v<T, scene::ImageItem>) {
          v.y += dy;
        }
      },
      item);
}

TextResult<LaidOutText> layout_text_lines(const FrameRect& frame, const TextFrameInput& input,
                                          const std::vector<ParagraphShaping>& paragraphs,
                                          const text::FontDatabase& fonts, double font_scale,
                                          std::optional<double> line_reduction) {
  return lay_out_lines<false>(frame, input, paragraphs, fonts, font_scale, line_reduction,
                              input.vertical_anchor);
}

TextResult<LaidOutText> layout_text_lines(const FrameRect& frame, const TextFrameInput& input,
                                          std::vector<ParagraphShaping>&& paragraphs,
                                          const text::FontDatabase& fonts, double font_scale,
                                          std::optional<double> line_reduction) {
  return lay_out_lines<true>(frame, input, paragraphs, fonts, font_scale, line_reduction,
                             input.vertical_anchor);
}

TextResult<LaidOutText> layout_text_frame(text::FontDatabase& fonts, const FrameRect& frame,
                                          const TextFrameInput& input, uint64_t slide_number,
                                          const std::vector<uint8_t>* directions) {
  return layout_text_frame(fonts, frame, input, slide_number, directions, input.autofit,
                           input.vertical_anchor);
}

TextResult<ShapedBody> shape_text_body(text::FontDatabase& fonts, const TextFrameInput& input,
                                       uint64_t slide_number, const std::vector<uint8_t>* directions) {
  ShapingContext context;
  context.directions = directions;
  context.fonts = &fonts;
  context.slide_number = slide_number;
  ShapedBody body;
  body.paragraphs.reserve(input.paragraphs.size());
  for (size_t i = 0; i < input.paragraphs.size(); ++i) {
    auto paragraph = shape_text_runs(input.paragraphs[i], i, context);
    if (!paragraph) return std::unexpected(std::move(paragraph.error()));
    body.paragraphs.push_back(std::move(*paragraph));
  }
  body.diagnostics = std::move(context.diagnostics);
  return body;
}

namespace {

// The lines of a shaped body under `autofit`; with `Take`, a single
// layout takes the shaped glyphs instead of copying them.
template <bool Take>
TextResult<LaidOutText> lay_out_body(const text::FontDatabase& fonts, const FrameRect& frame,
                                     const TextFrameInput& input,
                                     std::conditional_t<Take, ShapedBody&, const ShapedBody&> body,
                                     const AutofitPolicy& autofit, uint8_t vertical_anchor) {
  TextResult<LaidOutText> result;
  if (autofit.tag == AutofitPolicy::Tag::ShrinkOnOverflow && !autofit.line_reduction) {
    for (int k = 0; k <= kShrinkSteps; ++k) {
      const double scale = 1 - kShrinkStep * k;
      result = lay_out_lines<false>(frame, input, body.paragraphs, fonts, scale, std::nullopt,
                                    vertical_anchor);
      if (!result) return result;
      if (result->width_fits && result->text_height <= frame.height + kFitTolerance) break;
    }
  } else {
    double scale = 1;
    std::optional<double> reduction;
    if (autofit.tag == AutofitPolicy::Tag::StoredScale) {
      scale = autofit.font_scale;
      reduction = autofit.line_reduction;
    } else if (autofit.tag == AutofitPolicy::Tag::ShrinkOnOverflow) {
      reduction = autofit.line_reduction;
    }
    result = lay_out_lines<Take>(frame, input, body.paragraphs, fonts, scale, reduction,
                                 vertical_anchor);
    if (!result) return result;
  }
  if constexpr (Take) {
    result->diagnostics = std::move(body.diagnostics);
  } else {
    result->diagnostics = body.diagnostics;
  }
  return result;
}

}  // namespace

TextResult<LaidOutText> layout_shaped_text(const text::FontDatabase& fonts, const FrameRect& frame,
                                           const TextFrameInput& input, const ShapedBody& body,
                                           const AutofitPolicy& autofit, uint8_t vertical_anchor) {
  return lay_out_body<false>(fonts, frame, input, body, autofit, vertical_anchor);
}

TextResult<LaidOutText> layout_text_frame(text::FontDatabase& fonts, const FrameRect& frame,
                                          const TextFrameInput& input, uint64_t slide_number,
                                          const std::vector<uint8_t>* directions,
                                          const AutofitPolicy& autofit, uint8_t vertical_anchor) {
  auto body = shape_text_body(fonts, input, slide_number, directions);
  if (!body) return std::unexpected(std::move(body.error()));
  // The shaped paragraphs are read by no other layout.
  return lay_out_body<true>(fonts, frame, input, *body, autofit, vertical_anchor);
}

}  // namespace quarn::render
