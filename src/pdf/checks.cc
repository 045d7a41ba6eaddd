// What archival output may not hold: colours outside 0..1 or not finite,
// tile paints, and links to anything but web, mail and telephone addresses.
#include <cmath>

#include "opc/link_scheme.hh"
#include "pdf/writer.hh"

namespace quarn::pdf {

namespace {

// Both ends count, so 0 and 1 pass, while -0.01, 1.5, NaN and the infinities fail.
bool unit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }
// Alpha is held to the same range as the colour channels, so a transparent colour passes.
bool colour_ok(const dml::Rgba& c) { return unit(c.red) && unit(c.green) && unit(c.blue) && unit(c.alpha); }

PdfResult<void> check_colour(const dml::Rgba& c) {
  // The error names no channel, so every bad component reads alike to the caller.
  if (!colour_ok(c)) return std::unexpected(PdfError::unsupported_color());
  return {};
}

// A target without a scheme is relative and passes.
PdfResult<void> check_link(const std::string& uri) {
  const std::optional<std::string> scheme = opc::link_scheme(uri);
  // The scheme alone decides; the rest of the target is not looked at. A refusal hands the whole
  // target back in the error.
  if (!scheme || opc::is_plain_link_scheme(*scheme)) return {};
  return std::unexpected(PdfError::forbidden_action(uri));
}

}  // namespace

PdfResult<void> check_pdfa_paint(const dml::Paint& paint) {
  return std::visit(
      [](const auto& p) -> PdfResult<void> {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, dml::SolidPaint>) {
          return check_colour(p.color);
        } else if constexpr (std::is_same_v<T, dml::GridPatternPaint>) {
          for (const auto& c : p.cells) {
            if (auto r = check_colour(c); !r) return r;
          }
          return {};
        } else {
          // Every paint that is neither solid nor a grid pattern lands here, so it must offer
          // `stops` with `offset` and `color`. A new kind without them fails to compile until it
          // gets a branch of its own above.
          for (const auto& s : p.stops) {
            if (!unit(s.offset)) return std::unexpected(PdfError::unsupported_color());
            if (auto r = check_colour(s.color); !r) return r;
          }
          return {};
        }
      },
      paint);
}

PdfResult<void> check_pdfa_items(std::span<const scene::DisplayItem> items) {
  for (const scene::DisplayItem& item : items) {
    // Starts as success, so an item that matches no branch below passes.
    PdfResult<void> r{};
    if (const auto* g = std::get_if<scene::GlyphRunItem>(&item)) {
      r = check_colour(g->color);
    } else if (const auto* s = std::get_if<scene::ShapedRunItem>(&item)) {
      r = check_colour(s->run.piece.color);
    } else if (const auto* line = std::get_if<scene::LineSegmentItem>(&item)) {
      r = check_colour(line->color);
    } else if (const auto* rect = std::get_if<scene::RectItem>(&item)) {
      r = check_colour(rect->color);
    } else if (const auto* link = std::get_if<scene::LinkAreaItem>(&item)) {
      r = check_link(link->target);
    } else if (const auto* path = std::get_if<scene::PathItem>(&item)) {
      if (path->fill) r = check_pdfa_paint(*path->fill);
      // `r` is tested first so that a good stroke cannot overwrite the failure of a bad fill.
      if (r && path->stroke && path->stroke->paint) r = check_pdfa_paint(*path->stroke->paint);
    } else if (const auto* group = std::get_if<scene::GroupItem>(&item)) {
      if (!unit(group->opacity)) return std::unexpected(PdfError::unsupported_color());
      for (const auto& shadow : group->shadows) {
        if (auto c = check_colour(shadow.colour); !c) return c;
      }
      // Children go through this same function, so the first failure at any depth ends the whole
      // walk.
      r = check_pdfa_items(group->children);
    } else if (const auto* list = std::get_if<scene::ItemList>(&item)) {
      r = check_pdfa_items(list->children);
    }
    if (!r) return r;
  }
  return {};
}

PdfResult<void> check_pdfa_document(const scene::RenderDocument& document) {
  // The first refusal is the one returned, taking pages in order and the background before the
  // items; later ones are not gathered.
  for (const auto& page : document.pages) {
    if (page->background) {
      if (auto r = check_pdfa_paint(*page->background); !r) return r;
    }
    if (auto r = check_pdfa_items(page->items); !r) return r;
  }
  return {};
}

}  // namespace quarn::pdf
