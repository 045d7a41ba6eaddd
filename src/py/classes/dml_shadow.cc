// ShadowFormat: the outer shadow in a shape's own effect list, edited in
// place.
#include <charconv>
#include <cmath>

#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_members.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

using Effects = std::optional<dml::EffectList>;

PyResult<Effects> read(HandleObject& self) { return current_shape_effects(self, kShadowHandle); }

const dml::OuterShadow* shadow_of(const Effects& effects) {
  return effects && effects->outer_shadow ? &*effects->outer_shadow : nullptr;
}

// The shared write steps: the list (an empty one without), the shadow (the
// default one without), the change, then the in-place store.
template <class Change>
PyResult<void> write(HandleObject& self, Change&& change) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  dml::EffectList list = *effects ? std::move(**effects) : dml::EffectList{};
  if (!list.outer_shadow) list.outer_shadow = default_outer_shadow();
  change(*list.outer_shadow);
  return set_shape_effects(self, kShadowHandle, std::move(list));
}

PyResult<Ref> boolean(bool value) { return Ref::borrow(value ? Py_True : Py_False); }

PyResult<Ref> shadow_inherit(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  return boolean(!effects->has_value());
}

PyResult<void> set_shadow_inherit(HandleObject& self, bool value) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  if (value == !effects->has_value()) return {};
  return set_shape_effects(self, kShadowHandle, value ? Effects() : Effects(dml::EffectList{}));
}

PyResult<Ref> shadow_visible(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  return boolean(shadow_of(*effects) != nullptr);
}

PyResult<void> set_shadow_visible(HandleObject& self, bool value) {
  if (value) return write(self, [](dml::OuterShadow&) {});
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  if (shadow_of(*effects) == nullptr) return {};
  (*effects)->outer_shadow.reset();
  return set_shape_effects(self, kShadowHandle, std::move(*effects));
}

PyResult<Ref> shadow_color(HandleObject& self) {
  if (auto effects = read(self); !effects) return std::unexpected(std::move(effects.error()));
  return derived_view(self, kColorFormatClass, color_owner_index({ColorOwnerVariant::kShadow}));
}

bool keeps_preserved_color(const dml::OuterShadow& shadow) {
  return dml::opaque_tokens_contain_color(shadow.opaque);
}

PyResult<Ref> shadow_alpha(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  const dml::OuterShadow* shadow = shadow_of(*effects);
  if (shadow == nullptr || keeps_preserved_color(*shadow)) return Ref::borrow(Py_None);
  double alpha = 1.0;
  if (shadow->color) {
    for (auto it = shadow->color->transforms.rbegin(); it != shadow->color->transforms.rend(); ++it) {
      if (it->kind == dml::ColorTransformKind::kAlpha) {
        alpha = it->value / 100000.0;
        break;
      }
    }
  }
  return Ref::steal(PyFloat_FromDouble(alpha));
}

std::string shortest(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

int64_t saturated_round(double value) {
  const double rounded = std::nearbyint(value);  // halves to even
  if (rounded >= 9223372036854775807.0) return INT64_MAX;
  if (rounded <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(rounded);
}

PyResult<void> set_shadow_alpha(HandleObject& self, double value) {
  if (!(value >= 0.0 && value <= 1.0)) {
    return std::unexpected(value_error("shadow alpha must be between 0.0 and 1.0, got " + shortest(value)));
  }
  {
    auto effects = read(self);
    if (!effects) return std::unexpected(std::move(effects.error()));
    if (const auto* shadow = shadow_of(*effects); shadow != nullptr && keeps_preserved_color(*shadow)) {
      return std::unexpected(value_error(
          "shadow colour is an a:scrgbClr or a:hslClr, which quarn does not model, set color.rgb first"));
    }
  }
  const int32_t alpha = int32_t(std::clamp<int64_t>(saturated_round(value * 100000.0), INT32_MIN, INT32_MAX));
  return write(self, [&](dml::OuterShadow& shadow) {
    if (!shadow.color) shadow.color = dml::Color::srgb({0, 0, 0});
    std::erase_if(shadow.color->transforms,
                  [](const dml::ColorTransform& t) { return t.kind == dml::ColorTransformKind::kAlpha; });
    if (alpha <= 99999) shadow.color->transforms.push_back({dml::ColorTransformKind::kAlpha, alpha});
  });
}

template <std::optional<int64_t> dml::OuterShadow::*Member>
PyResult<Ref> shadow_length(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  const dml::OuterShadow* shadow = shadow_of(*effects);
  if (shadow == nullptr) return Ref::borrow(Py_None);
  return length_from_emu((shadow->*Member).value_or(0));
}

constexpr int64_t kMaxShadowLength = 27273042316900;

template <std::optional<int64_t> dml::OuterShadow::*Member>
PyResult<void> set_shadow_length(HandleObject& self, int64_t value) {
  constexpr const char* kName = Member == &dml::OuterShadow::blur_rad ? "blur_radius" : "distance";
  if (uint64_t(value) > uint64_t(kMaxShadowLength)) {
    return std::unexpected(value_error(std::string("shadow ") + kName + " must be between 0 and " +
                                       std::to_string(kMaxShadowLength) + " EMU, got " + std::to_string(value)));
  }
  return write(self, [&](dml::OuterShadow& shadow) { shadow.*Member = value; });
}

PyResult<Ref> shadow_direction(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  const dml::OuterShadow* shadow = shadow_of(*effects);
  if (shadow == nullptr) return Ref::borrow(Py_None);
  return Ref::steal(PyFloat_FromDouble(shadow->dir.value_or(0) / 60000.0));
}

PyResult<void> set_shadow_direction(HandleObject& self, double value) {
  if (!std::isfinite(value)) return std::unexpected(value_error("shadow direction must be a finite number of degrees"));
  int64_t n = saturated_round(value * 60000.0) % 21600000;
  if (n < 0) n += 21600000;
  return write(self, [&](dml::OuterShadow& shadow) { shadow.dir = int32_t(n); });
}

PyResult<Ref> shadow_align(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  const dml::OuterShadow* shadow = shadow_of(*effects);
  if (shadow == nullptr) return Ref::borrow(Py_None);
  return to_python(std::string(dml::rect_alignment_name(shadow->algn.value_or(dml::RectAlignment::kB))));
}

PyResult<void> set_shadow_align(HandleObject& self, std::string value) {
  auto align = dml::parse_rect_alignment(value);
  if (!align) {
    return std::unexpected(
        value_error("shadow align must be one of tl, t, tr, l, ctr, r, bl, b, br, got " + quoted_text(value)));
  }
  return write(self, [&](dml::OuterShadow& shadow) { shadow.algn = *align; });
}

PyResult<Ref> shadow_rotate(HandleObject& self) {
  auto effects = read(self);
  if (!effects) return std::unexpected(std::move(effects.error()));
  const dml::OuterShadow* shadow = shadow_of(*effects);
  if (shadow == nullptr) return Ref::borrow(Py_None);
  return boolean(shadow->rot_with_shape.value_or(true));
}

PyResult<void> set_shadow_rotate(HandleObject& self, bool value) {
  return write(self, [&](dml::OuterShadow& shadow) { shadow.rot_with_shape = value; });
}

constexpr Member kShadowFormatMembers[] = {
    prop<&shadow_inherit, &set_shadow_inherit>(
        "inherit",
        "Whether the shape takes its effects from the theme (it has no\n"
        "`a:effectLst` of its own). Setting `True` removes the shape's effect\n"
        "list and every effect in it; setting `False` adds an empty one when\n"
        "absent, so that no effect shows."),
    prop<&shadow_visible, &set_shadow_visible>(
        "visible",
        "Whether the shape has an outer shadow of its own.\n\n"
        "A theme shadow reached through `inherit` is not reported. Setting\n"
        "`False` removes the outer shadow and keeps the effect list, so the\n"
        "theme shadow does not return either. On a shape without an outer\n"
        "shadow of its own it changes nothing."),
    prop<&shadow_color>("color"),
    prop<&shadow_alpha, &set_shadow_alpha>(
        "alpha",
        "The shadow opacity from 0.0, transparent, to 1.0, opaque.\n\n"
        "A colour quarn does not model, `a:scrgbClr` or `a:hslClr`, reads\n"
        "`None` and refuses a new opacity until `color.rgb` replaces it."),
    prop<&shadow_length<&dml::OuterShadow::blur_rad>, &set_shadow_length<&dml::OuterShadow::blur_rad>>(
        "blur_radius"),
    prop<&shadow_length<&dml::OuterShadow::dist>, &set_shadow_length<&dml::OuterShadow::dist>>("distance"),
    prop<&shadow_direction, &set_shadow_direction>(
        "direction",
        "The direction the shadow is cast in, in degrees clockwise from the\n"
        "positive x axis, normalized to `0.0 <= direction < 360.0`."),
    prop<&shadow_align, &set_shadow_align>(
        "align",
        "The `ST_RectAlignment` token the shadow is anchored at: `tl`, `t`,\n"
        "`tr`, `l`, `ctr`, `r`, `bl`, `b`, or `br`."),
    prop<&shadow_rotate, &set_shadow_rotate>("rotate_with_shape"),
};

}  // namespace

constinit ClassDef kShadowFormatClass = handle_class(
    "ShadowFormat",
    "A live view of the shadow of one shape, picture, connector, or group.\n\n"
    "`inherit` tells whether the shape has no `a:effectLst` of its own and so\n"
    "takes its theme effect. The other properties read and write the shape's own\n"
    "`a:outerShdw`: they read `None` when the shape has none, and read an\n"
    "attribute that the element omits as its schema default. Setting one on a\n"
    "shape without an outer shadow first adds the Offset Diagonal Bottom Right\n"
    "preset shadow: black at 40% opacity, 4 pt blur, 3 pt away at 45 degrees.",
    kShadowFormatMembers);

}  // namespace quarn::py
