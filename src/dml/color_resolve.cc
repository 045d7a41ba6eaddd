/*
 * Turns a colour description into 8-bit RGBA. The base RGB comes from the colour itself or from a
 * palette lookup, where scheme names first pass through the colour map. Transforms then run in
 * order over one State of gamma-encoded fractions, each step starting from the clamped result of
 * the one before. Rounding to bytes waits until the last step is done, so the steps in between
 * lose no precision to it.
 */
#include "dml/color_resolve.hh"

#include <algorithm>
#include <cmath>
#include <string>

namespace quarn::dml {
namespace {

// 2^-52: below this a difference of channels counts as none.
constexpr double kEpsilon = 2.220446049250313e-16;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// sRGB transfer curves.
double lin(double x) {
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
// Inverse of lin. A negative sum, as redOff can produce, takes the straight-line branch, so pow
// never sees a negative base.
double enc(double x) {
  return x <= 0.0031308 ? x * 12.92
                        : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
}

struct Hsl {
  double h = 0, s = 0, l = 0;
};

// HSL view of gamma-encoded channels.
Hsl to_hsl(double r, double g, double b) {
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  Hsl out;
  out.l = (mx + mn) * 0.5;
  const double d = mx - mn;
  if (std::fabs(d) <= kEpsilon) return out;  // achromatic: H = S = 0
  // d is above kEpsilon here, so with channels in 0..1 neither divisor can be zero.
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (std::fabs(mx - r) <= kEpsilon) {
    // Adding 6 when g < b keeps the hue from going negative: (1, 0, 0.5) gives (-0.5 + 6) / 6,
    // about 0.917.
    out.h = ((g - b) / d + (g < b ? 6.0 : 0.0)) / 6;
  } else if (std::fabs(mx - g) <= kEpsilon) {
    out.h = ((b - r) / d + 2) / 6;
  } else {
    out.h = ((r - g) / d + 4) / 6;
  }
  return out;
}

// fmod keeps the sign of its input, so negatives need the extra turn: -0.25 becomes 0.75.
double wrap_turn(double t) {
  t = std::fmod(t, 1.0);
  if (t < 0) t += 1;
  return t;
}

struct State {
  double r, g, b, a;

  // Hue wraps while saturation and lightness stop at 0 or 1, so apply_one can add and multiply
  // without range checks.
  void set_hsl(double h, double s, double l) {
    const RgbFraction c = hsl_to_rgb(wrap_turn(h), clamp01(s), clamp01(l));
    r = c.r;
    g = c.g;
    b = c.b;
  }
  template <class F>
  void each_channel(F f) {
    r = f(r);
    g = f(g);
    b = f(b);
  }
};

void apply_one(State& st, const ColorTransform& t) {
  const double v = t.value / 100000.0;
  // From 60000ths of a degree to turns: 5400000 is 90 degrees, or 0.25.
  const double w = t.value / 60000.0 / 360.0;
  using K = ColorTransformKind;
  switch (t.kind) {
    case K::kTint:
      // Mixes with white in linear light, v being the share of the old colour: black at v = 0.4
      // becomes enc(0.6), about 0.80.
      st.each_channel([v](double x) { return enc(lin(x) * v + 1 - v); });
      break;
    case K::kShade:
      st.each_channel([v](double x) { return enc(lin(x) * v); });
      break;
    case K::kComp: {
      const Hsl h = to_hsl(st.r, st.g, st.b);
      st.set_hsl(h.h + 0.5, h.s, h.l);
      break;
    }
    case K::kInv:
      st.each_channel([](double x) { return enc(1 - lin(x)); });
      break;
    case K::kGray: {
      const double y = 0.2126 * st.r + 0.7152 * st.g + 0.0722 * st.b;
      st.r = st.g = st.b = y;
      break;
    }
    case K::kAlpha: st.a = v; break;
    case K::kAlphaOff: st.a = st.a + v; break;
    case K::kAlphaMod: st.a = st.a * v; break;
    case K::kHue: case K::kHueOff: case K::kHueMod:
    case K::kSat: case K::kSatOff: case K::kSatMod:
    case K::kLum: case K::kLumOff: case K::kLumMod: {
      // State stores RGB only, so a hue set on a grey is lost: a sat step after it starts again
      // from hue 0.
      Hsl h = to_hsl(st.r, st.g, st.b);
      switch (t.kind) {
        case K::kHue: h.h = w; break;
        case K::kHueOff: h.h = h.h + w; break;
        // A plain factor, hence v rather than w.
        case K::kHueMod: h.h = h.h * v; break;
        case K::kSat: h.s = v; break;
        case K::kSatOff: h.s = h.s + v; break;
        case K::kSatMod: h.s = h.s * v; break;
        case K::kLum: h.l = v; break;
        case K::kLumOff: h.l = h.l + v; break;
        default: h.l = h.l * v; break;  // kLumMod
      }
      st.set_hsl(h.h, h.s, h.l);
      break;
    }
    // Values, offsets and factors for single channels count in linear light, so each result is
    // encoded again before it is stored.
    case K::kRed: st.r = enc(v); break;
    case K::kRedOff: st.r = enc(lin(st.r) + v); break;
    case K::kRedMod: st.r = enc(lin(st.r) * v); break;
    case K::kGreen: st.g = enc(v); break;
    case K::kGreenOff: st.g = enc(lin(st.g) + v); break;
    case K::kGreenMod: st.g = enc(lin(st.g) * v); break;
    case K::kBlue: st.b = enc(v); break;
    case K::kBlueOff: st.b = enc(lin(st.b) + v); break;
    case K::kBlueMod: st.b = enc(lin(st.b) * v); break;
    case K::kGamma: st.each_channel(enc); break;
    case K::kInvGamma: st.each_channel(lin); break;
  }
  // Clamp after every step so an offset past a bound stops there.
  st.r = clamp01(st.r);
  st.g = clamp01(st.g);
  st.b = clamp01(st.b);
  // Alpha 1.0 with alphaOff 50000 and then alphaOff -50000 ends at 0.5; an unclamped sum would
  // return to 1.0.
  st.a = clamp01(st.a);
}

std::uint8_t quantise(double x) {
  // The tiny addend lifts products that floating-point error left just under a half: 0.5 gives
  // 127.5 and rounds to 128.
  const double scaled = std::round(std::min(x, 1.0) * 255 + 0.000000001);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

const ThemePaletteEntry* find_entry(std::span<const ThemePaletteEntry> palette,
                                    std::string_view name) {
  // Names match exactly and the first of any duplicates wins. The result points into the caller's
  // palette.
  for (const ThemePaletteEntry& e : palette) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

ColorError unresolved(std::string_view name) {
  return ColorError::with_text(ColorError::Kind::kUnresolvedColor,
                               std::string(name));
}

}  // namespace

RgbFraction hsl_to_rgb(double h, double s, double l) {
  if (s <= kEpsilon) return {l, l, l};
  // q and p are the highest and lowest channel levels; f reads each channel off one curve, a third
  // of a turn apart. Hue 1/3, s = 1, l = 0.5 gives q = 1, p = 0 and so pure green.
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  auto f = [p, q](double t) {
    t = wrap_turn(t);
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  return {f(h + 1.0 / 3), f(h), f(h - 1.0 / 3)};
}

Rgba8 apply_colour_transforms(Rgb base, std::span<const ColorTransform> transforms) {
  State st{base.r / 255.0, base.g / 255.0, base.b / 255.0, 1.0};
  for (const ColorTransform& t : transforms) apply_one(st, t);

  const std::uint8_t alpha = transforms.empty() ? 255 : quantise(st.a);
  // Drops the colour of a fully transparent result, and keeps zero out of the division by a below.
  if (alpha == 0) return {0, 0, 0, 0};
  Rgba8 out{quantise(st.r), quantise(st.g), quantise(st.b), alpha};
  if (alpha == 255) return out;
  // Round-trip each channel through premultiplied 8-bit storage, as a
  // renderer holding premultiplied pixels would see it.
  const unsigned a = alpha;
  auto premultiplied = [a](std::uint8_t k) {
    // With a = 128, channel 200 is stored as 100 and comes back as 199. Low alpha is coarser: with
    // a = 1 only 0 and 255 survive.
    const unsigned p = (k * a + 127) / 255;
    return static_cast<std::uint8_t>((255 * p + a / 2) / a);
  };
  out.r = premultiplied(out.r);
  out.g = premultiplied(out.g);
  out.b = premultiplied(out.b);
  return out;
}

std::expected<Rgba8, ColorError> resolve_scheme_colour(
    const Color& color, const ColorMap& map,
    std::span<const ThemePaletteEntry> palette) {
  Rgb base;
  switch (color.kind) {
    case ColorKind::kSrgb:
      base = color.rgb;
      break;
    case ColorKind::kScheme: {
      std::string_view name = color.val;
      // A name outside this list, such as dk1, skips the map and is looked up unchanged.
      for (std::size_t i = 0; i < kSchemeColorNames.size(); ++i) {
        if (kSchemeColorNames[i] == name) {
          // Colour maps are built with every byte below 12; a larger byte
          // would name no slot, so it is looked up as written.
          const std::uint8_t slot = map.slots[i];
          if (slot < kThemeSlotNames.size()) name = kThemeSlotNames[slot];
          break;
        }
      }
      const ThemePaletteEntry* e = find_entry(palette, name);
      // After mapping, the error carries the slot name: bg1 under the standard map reports lt1.
      if (e == nullptr) return std::unexpected(unresolved(name));
      base = e->rgb;
      break;
    }
    case ColorKind::kSystem: {
      // A palette entry takes precedence over the colour's own last_color.
      if (const ThemePaletteEntry* e = find_entry(palette, color.val)) {
        base = e->rgb;
      } else if (color.last_color) {
        base = *color.last_color;
      } else {
        return std::unexpected(unresolved(color.val));
      }
      break;
    }
    case ColorKind::kPreset: {
      const ThemePaletteEntry* e = find_entry(palette, color.val);
      if (e == nullptr) return std::unexpected(unresolved(color.val));
      base = e->rgb;
      break;
    }
  }
  return apply_colour_transforms(base, color.transforms);
}

}  // namespace quarn::dml
