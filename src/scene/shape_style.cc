/*
 * Turns a shape's theme references and its own properties into one fill, line, font reference and
 * effect style. Reference indices count from 1 and pick entries that are copied out of the theme;
 * the shape's own values go over the copies, and phClr is replaced last, once the entries that
 * carry it are in place. Effects take a separate step, in resolve_shape_effects, from the effect
 * style found here. Failures are returned as StyleResolutionError, but a shape's unresolved fill
 * is recorded in the result instead.
 */
#include "scene/shape_style.hh"

#include "dml/blip_duotone.hh"
#include "dml/effect.hh"
#include "scene/gradient.hh"

namespace quarn::scene {
namespace {

constexpr std::uint32_t kBackgroundStyleBase = 1000;

// Gradients the scene does not draw keep their phClr: nothing resolves it.
bool gradient_skips_placeholder(const dml::GradientFill& g) {
  return undrawn_gradient_form(g).has_value();
}

bool effect_dag_uses_placeholder(const dml::OpaqueTokens& tokens,
                                 const dml::NamespaceBindings& bindings) {
  for (const auto& token : tokens) {
    if (dml::fragment_has_effect_dag(token.xml, bindings) &&
        dml::fragment_uses_placeholder_color(token.xml))
      return true;
  }
  return false;
}

bool has_effect_dag(const dml::OpaqueTokens& tokens, const dml::NamespaceBindings& bindings) {
  for (const auto& token : tokens)
    if (dml::fragment_has_effect_dag(token.xml, bindings)) return true;
  return false;
}

bool tokens_use_placeholder(const dml::OpaqueTokens& tokens) {
  for (const auto& token : tokens)
    if (dml::fragment_uses_placeholder_color(token.xml)) return true;
  return false;
}

// The blip keeps its duotone as written, so the stand-in is written into the
// kept element. Without one the phClr stays, and the picture is drawn
// without its duotone rather than left out.
void substitute_duotone_placeholder(dml::Blip& blip, const std::optional<dml::Color>& replacement) {
  if (!replacement || is_placeholder_colour(*replacement)) return;
  const auto at = dml::find_duotone(blip);
  if (!at) return;
  dml::OpaqueToken& token = blip.opaque[*at];
  // A duotone without phClr returns here and keeps its text exactly as written.
  if (!dml::fragment_uses_placeholder_color(token.xml)) return;
  auto duotone = dml::read_duotone(token.xml);
  if (!duotone) return;
  for (dml::Color* c : {&duotone->dark, &duotone->light}) {
    // Cannot fail: the replacement is a colour other than phClr.
    (void)substitute_placeholder_colour(*c, replacement, "picture");
  }
  token.xml = dml::write_duotone(*duotone);
}

}  // namespace

// Transforms play no part in the test, so a phClr with a tint on it is still the placeholder.
bool is_placeholder_colour(const dml::Color& color) {
  return color.kind == dml::ColorKind::kScheme && color.val == "phClr";
}

// Keeps both sets of transforms, the replacement's first: phClr with a tint, replaced by accent1
// with a shade, gives accent1 with the shade, then the tint. The order matters because transforms
// build on one another. On failure the colour is left untouched; kind serves only the error.
std::expected<void, StyleResolutionError> substitute_placeholder_colour(
    dml::Color& color, const std::optional<dml::Color>& replacement, std::string_view kind) {
  if (!is_placeholder_colour(color)) return {};
  if (!replacement || is_placeholder_colour(*replacement))
    return std::unexpected(StyleResolutionError::unresolved_placeholder(kind));
  dml::Color out = *replacement;
  out.transforms.insert(out.transforms.end(), color.transforms.begin(), color.transforms.end());
  color = std::move(out);
  return {};
}

// One replacement serves all the colours: a usable one never fails, and without one nothing is
// changed before the error. A failed call therefore leaves the fill as it was.
std::expected<void, StyleResolutionError> substitute_fill_placeholder_colour(
    dml::Fill& fill, const std::optional<dml::Color>& replacement, std::string_view kind) {
  auto one = [&](std::optional<dml::Color>& c) -> std::expected<void, StyleResolutionError> {
    if (!c) return {};
    return substitute_placeholder_colour(*c, replacement, kind);
  };
  if (auto* solid = std::get_if<dml::SolidFill>(&fill)) return one(solid->color);
  if (auto* pattern = std::get_if<dml::PatternFill>(&fill)) {
    if (auto r = one(pattern->fg); !r) return r;
    return one(pattern->bg);
  }
  // Returns success even when the duotone keeps its phClr, so a missing reference colour does not
  // cost the shape its picture.
  if (auto* picture = std::get_if<dml::BlipFill>(&fill); picture && picture->blip) {
    substitute_duotone_placeholder(*picture->blip, replacement);
    return {};
  }
  if (auto* gradient = std::get_if<dml::GradientFill>(&fill)) {
    if (gradient_skips_placeholder(*gradient)) return {};
    for (auto& stop : gradient->stops) {
      if (!stop.color) break;
      if (auto r = one(stop.color); !r) return r;
    }
  }
  return {};
}

// A property set on the shape replaces the theme's whole, and an unset one leaves it alone. A
// shape that sets only w keeps the theme line's fill, phClr included, which resolve_shape_style
// then replaces with the line reference's colour.
void merge_line_properties(dml::LineProperties& theme_line, const dml::LineProperties& own) {
  if (own.w) theme_line.w = own.w;
  if (own.cap) theme_line.cap = own.cap;
  if (own.fill) theme_line.fill = own.fill;
  if (own.dash) theme_line.dash = own.dash;
  if (own.join) theme_line.join = own.join;
  if (own.head_end) theme_line.head_end = own.head_end;
  if (own.tail_end) theme_line.tail_end = own.tail_end;
}

std::expected<std::optional<dml::Fill>, StyleResolutionError> theme_fill_by_index(
    const dml::ThemeData& theme, std::uint32_t index) {
  const auto& scheme = theme.elements.format_scheme;
  if (index == 0) return std::optional<dml::Fill>{};
  // Index 2 reads fill_styles[1]. The base itself, 1000, still falls on this side, so the
  // subtraction below gives at least 1 and bg - 1 cannot wrap around.
  if (index <= kBackgroundStyleBase) {
    if (index > scheme.fill_styles.size())
      return std::unexpected(
          StyleResolutionError::index_out_of_range("fill", scheme.fill_styles.size(), index));
    return std::optional<dml::Fill>{scheme.fill_styles[index - 1]};
  }
  // Index 1002 becomes 2 and reads bg_fill_styles[1]; an error reports this rebased number, not
  // the original index.
  const std::uint32_t bg = index - kBackgroundStyleBase;
  if (bg > scheme.bg_fill_styles.size())
    return std::unexpected(StyleResolutionError::index_out_of_range(
        "background fill", scheme.bg_fill_styles.size(), bg));
  return std::optional<dml::Fill>{scheme.bg_fill_styles[bg - 1]};
}

std::expected<std::optional<dml::EffectStyle>, StyleResolutionError> resolve_effect_reference(
    const LayoutContext& context, const pml::ShapeStyle* style) {
  if (style == nullptr || style->effect_ref.idx == 0) return std::optional<dml::EffectStyle>{};
  const auto& list = context.theme->elements.format_scheme.effect_styles;
  const std::uint32_t i = style->effect_ref.idx;
  if (i > list.size())
    return std::unexpected(StyleResolutionError::index_out_of_range("effect", list.size(), i));
  return std::optional<dml::EffectStyle>{list[i - 1]};
}

// Takes its effects whole from one source: an effect DAG on the shape rules out everything else,
// then come the shape's own effects, then the theme style's. A DAG itself yields no effects, and
// one with phClr is an error.
std::expected<std::optional<dml::EffectList>, StyleResolutionError> resolve_shape_effects(
    const std::optional<dml::EffectStyle>& theme_style, const pml::ShapeStyle* style,
    const dml::ShapeProperties& properties) {
  using Result = std::optional<dml::EffectList>;
  const auto fail = [] { return std::unexpected(StyleResolutionError::unresolved_placeholder("effect")); };
  if (has_effect_dag(properties.opaque, properties.namespaces)) {
    if (effect_dag_uses_placeholder(properties.opaque, properties.namespaces)) return fail();
    return Result{};
  }
  const bool theme_dag = theme_style && has_effect_dag(theme_style->opaque, {});
  if (theme_dag && effect_dag_uses_placeholder(theme_style->opaque, {})) return fail();
  Result chosen;
  // Presence decides, not content: an own effect list without a shadow still displaces the theme's
  // shadow.
  if (properties.effects) {
    chosen = properties.effects;
  } else if (theme_style && !theme_dag) {
    chosen = theme_style->effects;
  }
  if (!chosen) return Result{};
  if (chosen->outer_shadow && chosen->outer_shadow->color) {
    std::optional<dml::Color> replacement;
    if (style != nullptr) replacement = dml::reference_color(style->effect_ref);
    if (auto r = substitute_placeholder_colour(*chosen->outer_shadow->color, replacement, "effect");
        !r)
      return std::unexpected(r.error());
  }
  // Tokens are kept as text and only the shadow's parsed colour was replaced above, so a phClr
  // still found here is reported as unresolved.
  if (tokens_use_placeholder(chosen->opaque) ||
      (chosen->outer_shadow && tokens_use_placeholder(chosen->outer_shadow->opaque)))
    return fail();
  return chosen;
}

// The effects field stays unset here. An index out of range in the effect, fill or line reference
// fails the whole call, even where the shape's own properties would have replaced that entry.
std::expected<ResolvedShapeStyle, StyleResolutionError> resolve_shape_style(
    const LayoutContext& context, const dml::ShapeProperties& properties,
    const pml::ShapeStyle* style, bool keep_unrotated_gradients) {
  ResolvedShapeStyle out;
  auto effect = resolve_effect_reference(context, style);
  if (!effect) return std::unexpected(effect.error());
  out.effect_style = std::move(*effect);
  std::optional<dml::Color> fill_colour, line_colour;
  if (style != nullptr) {
    auto fill = theme_fill_by_index(*context.theme, style->fill_ref.idx);
    if (!fill) return std::unexpected(fill.error());
    out.fill = std::move(*fill);
    const auto& lines = context.theme->elements.format_scheme.line_styles;
    const std::uint32_t i = style->ln_ref.idx;
    if (i != 0) {
      if (i > lines.size())
        return std::unexpected(StyleResolutionError::index_out_of_range("line", lines.size(), i));
      out.line = lines[i - 1];
    }
    out.font_ref = style->font_ref.font_idx;
    // Read even when the index is 0, because a fill or line of the shape's own may also contain
    // phClr.
    fill_colour = dml::reference_color(style->fill_ref);
    line_colour = dml::reference_color(style->ln_ref);
  }
  if (properties.fill) {
    // A gradient of the shape's own without stops (as PowerPoint writes one
    // when only its direction was chosen) runs through its style's stops.
    const auto* own = std::get_if<dml::GradientFill>(&*properties.fill);
    // The merged gradient keeps the shape's direction and other settings and borrows just the
    // stops; phClr in them is replaced further down.
    const auto* styled = out.fill ? std::get_if<dml::GradientFill>(&*out.fill) : nullptr;
    if (own != nullptr && own->stops.empty() && styled != nullptr && !styled->stops.empty()) {
      dml::GradientFill merged = *own;
      merged.stops = styled->stops;
      out.fill = dml::Fill(std::move(merged));
    } else {
      out.fill = properties.fill;
    }
  }
  if (properties.line) {
    // out.line is a copy of the theme's entry, so merging into it leaves the theme unchanged.
    if (out.line) {
      merge_line_properties(*out.line, *properties.line);
    } else {
      out.line = properties.line;
    }
  }
  if (out.fill) {
    const auto* g = std::get_if<dml::GradientFill>(&*out.fill);
    const bool keep = keep_unrotated_gradients && g && g->rot_with_shape == false;
    if (!keep) {
      if (auto r = substitute_fill_placeholder_colour(*out.fill, fill_colour, "fill"); !r) {
        out.unresolved_fill = r.error();
        out.fill.reset();
      }
    }
  }
  if (out.line && out.line->fill) {
    if (auto r = substitute_fill_placeholder_colour(*out.line->fill, line_colour, "line"); !r)
      return std::unexpected(r.error());
  }
  return out;
}

// No style means no reference colour, so phClr in the picture's line or shadow is an error. The
// fill is left unset even if the properties hold one.
std::expected<ResolvedShapeStyle, StyleResolutionError> resolve_picture_style(
    const dml::ShapeProperties& properties) {
  ResolvedShapeStyle out;
  out.line = properties.line;
  if (out.line && out.line->fill) {
    if (auto r = substitute_fill_placeholder_colour(*out.line->fill, std::nullopt, "line"); !r)
      return std::unexpected(r.error());
  }
  auto effects = resolve_shape_effects(std::nullopt, nullptr, properties);
  if (!effects) return std::unexpected(effects.error());
  out.effects = std::move(*effects);
  return out;
}

}  // namespace quarn::scene
