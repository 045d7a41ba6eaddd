// ColorFormat: one colour slot of a fill, a line, a pattern background, a
// shadow or a font, read from and written into the current document.
#include <cmath>

#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_font_color.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

using OptionalColor = std::optional<dml::Color>;

// The position in this table is the MSO_THEME_COLOR number less one: "dk1" is 1, "accent1" at
// index 4 is 5 and "bg2" is 16. The getter and the setter both rely on it, so an entry may not
// move, and a change in length also affects the literal 16 in theme_value and in the setter's
// range check.
constexpr const char* kThemeTokens[] = {"dk1",     "lt1",     "dk2",     "lt2",  "accent1",  "accent2",
                                        "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink",
                                        "tx1",     "bg1",     "tx2",     "bg2"};

// Gives the one-based enum number of a token, or nothing for a token outside the table. "phClr" is
// such a token: the theme_color setter admits it by name, and the getter reports it as one it
// cannot project.
std::optional<int32_t> theme_value(std::string_view token) {
  for (int32_t i = 0; i < 16; ++i) {
    if (token == kThemeTokens[i]) return i + 1;
  }
  return std::nullopt;
}

// Each accessor starts here, because the owner decides which slot is read and how messages name
// it. A handle that encodes no colour owner becomes an internal error, not a Python usage error.
PyResult<ColorOwner> owner_of(HandleObject& self) {
  auto owner = color_owner_of(self);
  if (!owner) return std::unexpected(internal_kind_error());
  return *owner;
}

// Font slots are the ones that accept None, which removes the colour; the setters test this before
// they refuse None for the other slots.
bool is_font(const ColorOwner& owner) {
  return owner.variant == ColorOwnerVariant::kFontColor || owner.variant == ColorOwnerVariant::kFontHighlight;
}

// The default branch serves plain fills and lines and goes by the owner kind, not the variant. A
// colour view reached through the fill of a line is therefore named "LineFormat.color" in
// messages.
std::string slot_name(const ColorOwner& owner) {
  switch (owner.variant) {
    case ColorOwnerVariant::kFontColor: return "Font.color";
    case ColorOwnerVariant::kFontHighlight: return "Font.highlight";
    case ColorOwnerVariant::kShadow: return "ShadowFormat.color";
    case ColorOwnerVariant::kBackColor: return "FillFormat.back_color";
    case ColorOwnerVariant::kGradientStop: return "GradientStop.color";
    default: return is_line_kind(owner.kind) ? "LineFormat.color" : "FillFormat.fore_color";
  }
}

std::string argument_name(const ColorOwner& owner, const char* attribute) {
  return slot_name(owner) + "." + attribute;
}

// The liveness words of a back colour's read: the fill suffix and
// ".back_color".
HandleKind back_color_read_kind(FillOwnerKind kind) {
  // Indexed by the numeric value of FillOwnerKind, so the entries must stay in the order of that
  // enum. Two kinds share the text ".fill.back_color", which is why it appears twice.
  static constexpr std::string_view kSuffixes[] = {
      ".border_left.fill.back_color", ".border_right.fill.back_color", ".border_top.fill.back_color",
      ".border_bottom.fill.back_color", ".fill.back_color", ".line.fill.back_color",
      ".background.fill.back_color", ".fill.back_color"};
  return {"color", kSuffixes[uint8_t(kind)]};
}

HandleKind color_kind(FillOwnerKind kind) { return {"color", fill_suffix(kind)}; }
constexpr HandleKind kShadowColorHandle{"color", ".shadow.color"};


// An empty result means the slot exists but has no modelled colour, and it is not an error. A back
// colour without a pattern fill is an error, whereas a foreground read on a gradient or a missing
// fill is just empty. Each call looks the slot up again, so a view follows later edits of the
// document.
PyResult<OptionalColor> read_color_format(HandleObject& self, const ColorOwner& owner) {
  switch (owner.variant) {
    case ColorOwnerVariant::kFontColor: return read_font_color(self);
    case ColorOwnerVariant::kFontHighlight: return read_font_highlight(self);
    case ColorOwnerVariant::kShadow: {
      auto effects = current_shape_effects(self, kShadowColorHandle);
      if (!effects) return std::unexpected(std::move(effects.error()));
      if (!*effects || !(*effects)->outer_shadow) return OptionalColor();
      return (*effects)->outer_shadow->color;
    }
    case ColorOwnerVariant::kGradientStop: {
      auto at = resolve_gradient_stop(self, owner.kind, owner.token);
      if (!at) return std::unexpected(std::move(at.error()));
      // The unchecked get and index rest on resolve_gradient_stop having found the stop in a
      // gradient fill; its failure must be returned before this line.
      return std::get<dml::GradientFill>(at->fill).stops[at->index].color;
    }
    case ColorOwnerVariant::kBackColor: {
      auto fill = checked_current_fill(self, owner.kind, back_color_read_kind(owner.kind));
      if (!fill) return std::unexpected(std::move(fill.error()));
      const auto* pattern = *fill ? std::get_if<dml::PatternFill>(&**fill) : nullptr;
      if (pattern == nullptr) return std::unexpected(no_pattern_error(*fill));
      return pattern->bg;
    }
    default: {
      auto fill = checked_current_fill(self, owner.kind, color_kind(owner.kind));
      if (!fill) return std::unexpected(std::move(fill.error()));
      if (!*fill) return OptionalColor();
      if (const auto* solid = std::get_if<dml::SolidFill>(&**fill)) return solid->color;
      if (const auto* pattern = std::get_if<dml::PatternFill>(&**fill)) return pattern->fg;
      return OptionalColor();
    }
  }
}

// Supplies the setters with the colour whose transforms they may carry over. For a shape without
// an outer shadow that is the default shadow's colour, since write_shadow_color creates this same
// shadow and then overwrites its colour; with a plain read the default's alpha would be lost.
PyResult<OptionalColor> read_color_format_or_default(HandleObject& self, const ColorOwner& owner) {
  if (owner.variant != ColorOwnerVariant::kShadow) return read_color_format(self, owner);
  auto effects = current_shape_effects(self, kShadowColorHandle);
  if (!effects) return std::unexpected(std::move(effects.error()));
  if (!*effects || !(*effects)->outer_shadow) return default_outer_shadow().color;
  return (*effects)->outer_shadow->color;
}

}  // namespace

// Edits a local effect list and stores it whole, so the other effects of the shape survive. A
// missing list or outer shadow is created first, which means that setting a colour also gives the
// shape a shadow. Preserved colour content is dropped before the new colour goes in, so that the
// shadow does not hold two.
PyResult<void> write_shadow_color(HandleObject& self, HandleKind handle_kind, dml::Color color) {
  auto effects = current_shape_effects(self, handle_kind);
  if (!effects) return std::unexpected(std::move(effects.error()));
  dml::EffectList list = *effects ? std::move(**effects) : dml::EffectList{};
  if (!list.outer_shadow) list.outer_shadow = default_outer_shadow();
  drop_preserved_colors(list.outer_shadow->opaque);
  list.outer_shadow->color = std::move(color);
  return set_shape_effects(self, handle_kind, std::move(list));
}

namespace {

// An empty colour may come only with a font slot, as the shadow case dereferences it without a
// test; the rgb and theme_color setters pass nullopt only after is_font. Fill cases change a local
// fill and store it at the end, so an early error leaves the document as it was.
PyResult<void> write_color_format(HandleObject& self, const ColorOwner& owner, OptionalColor color) {
  switch (owner.variant) {
    case ColorOwnerVariant::kFontColor: return write_font_color(self, color);
    case ColorOwnerVariant::kFontHighlight: return write_font_highlight(self, color);
    case ColorOwnerVariant::kShadow: return write_shadow_color(self, kShadowColorHandle, std::move(*color));
    case ColorOwnerVariant::kGradientStop: {
      auto at = resolve_gradient_stop(self, owner.kind, owner.token);
      if (!at) return std::unexpected(std::move(at.error()));
      dml::GradientStopSpec& stop = std::get<dml::GradientFill>(at->fill).stops[at->index];
      // An unmodelled colour kept in the stop would stand beside the new one.
      drop_preserved_colors(stop.opaque);
      stop.color = std::move(color);
      return set_owner_fill(self, owner.kind, fill_handle_kind(owner.kind), std::move(at->fill));
    }
    case ColorOwnerVariant::kBackColor: {
      auto fill = checked_current_fill(self, owner.kind, fill_handle_kind(owner.kind));
      if (!fill) return std::unexpected(std::move(fill.error()));
      auto* pattern = *fill ? std::get_if<dml::PatternFill>(&**fill) : nullptr;
      if (pattern == nullptr) return std::unexpected(no_pattern_error(*fill));
      drop_preserved_colors(pattern->bg_opaque);
      pattern->bg = std::move(color);
      return set_owner_fill(self, owner.kind, fill_handle_kind(owner.kind), std::move(**fill));
    }
    default: {
      auto fill = checked_current_fill(self, owner.kind, color_kind(owner.kind));
      if (!fill) return std::unexpected(std::move(fill.error()));
      dml::Fill edited;
      bool replaced = false;
      // Solid and pattern fills are edited in place, which keeps the rest of the fill, such as a
      // pattern's preset and background colour.
      if (*fill && std::holds_alternative<dml::SolidFill>(**fill)) {
        auto& solid = std::get<dml::SolidFill>(**fill);
        drop_preserved_colors(solid.opaque);
        solid.color = std::move(color);
        edited = std::move(**fill);
      } else if (*fill && std::holds_alternative<dml::PatternFill>(**fill)) {
        auto& pattern = std::get<dml::PatternFill>(**fill);
        drop_preserved_colors(pattern.fg_opaque);
        pattern.fg = std::move(color);
        edited = std::move(**fill);
      } else if (owner.variant == ColorOwnerVariant::kLineColor) {
        // Only a colour slot of the line itself may replace a fill that has no foreground, be it
        // absent, a:noFill or a gradient. Through a plain fill view the same state is an error,
        // even when the fill belongs to a line.
        edited = dml::SolidFill{std::move(color), {}};
        replaced = true;
      } else {
        return std::unexpected(no_foreground_error(*fill));
      }
      if (replaced) return replace_view_fill(self, owner.kind, std::move(edited), color_kind(owner.kind));
      return set_owner_fill(self, owner.kind, color_kind(owner.kind), std::move(edited));
    }
  }
}

// Gives an RGBColor only for a colour stored as sRGB. A theme colour yields None as an absent one
// does, because it is not resolved against the theme here, and transforms such as brightness are
// not applied to the channels.
PyResult<Ref> color_rgb(HandleObject& self) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto color = read_color_format(self, *owner);
  if (!color) return std::unexpected(std::move(color.error()));
  if (!*color || (*color)->kind != dml::ColorKind::kSrgb) return Ref::borrow(Py_None);
  Ref module = Ref::steal(PyImport_ImportModule("quarn.dml.color"));
  if (!module) return fetch_error();
  Ref type = Ref::steal(PyObject_GetAttrString(module.get(), "RGBColor"));
  if (!type) return fetch_error();
  const dml::Rgb rgb = (*color)->rgb;
  Ref result = Ref::steal(PyObject_CallFunction(type.get(), "iii", int(rgb.r), int(rgb.g), int(rgb.b)));
  if (!result) return fetch_error();
  return result;
}

PyError dml_color_type_error(std::string message) { return PyError::builtin(PyExc_TypeError, std::move(message)); }

// A colour of the current one's kind keeps its transforms; a shadow colour
// of another kind keeps at least the current alpha, so the shadow does not
// turn opaque.
template <class Current>
void keep_current_transforms(dml::Color& color, const Current& current, ColorOwnerVariant variant) {
  if (!current) return;
  // A red with alpha 50000 replaced by an sRGB blue keeps alpha 50000. A theme colour with lumMod
  // 75000 and alpha 40000 replaced by an sRGB one keeps nothing in a fill, but keeps alpha 40000
  // in a shadow. Preserved content follows only a colour of the same kind.
  if (current->kind == color.kind) {
    color.transforms = current->transforms;
    color.opaque = current->opaque;
  } else if (variant == ColorOwnerVariant::kShadow) {
    for (const auto& t : current->transforms) {
      if (t.kind == dml::ColorTransformKind::kAlpha || t.kind == dml::ColorTransformKind::kAlphaOff ||
          t.kind == dml::ColorTransformKind::kAlphaMod) {
        color.transforms.push_back(t);
      }
    }
  }
}

// The value is parsed before the current colour is read, so a bad argument is reported first. The
// current colour is needed even though it is being replaced, because its transforms may move to
// the new one.
PyResult<void> set_color_rgb(HandleObject& self, Arg value) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  if (value.object == Py_None && is_font(*owner)) return write_color_format(self, *owner, std::nullopt);
  const std::string name = argument_name(*owner, "rgb");
  if (value.object == Py_None) {
    return std::unexpected(dml_color_type_error(
        name + " accepts RGBColor, a legacy triple of integer channels, or six ASCII hexadecimal digits with "
               "optional #, got NoneType"));
  }
  auto parsed = parse_color_argument(value.object, name);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto current = read_color_format_or_default(self, *owner);
  if (!current) return std::unexpected(std::move(current.error()));
  dml::Color color = dml::Color::srgb(dml::Rgb{parsed->red, parsed->green, parsed->blue});
  keep_current_transforms(color, *current, owner->variant);
  return write_color_format(self, *owner, std::move(color));
}

PyResult<Ref> color_type(HandleObject& self) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto color = read_color_format(self, *owner);
  if (!color) return std::unexpected(std::move(color.error()));
  if (!*color) return Ref::borrow(Py_None);
  // Enum numbers indexed by dml::ColorKind, so their order is tied to that enum: the third kind
  // reports 104 and the fourth 102.
  static constexpr int32_t kValues[] = {1, 2, 104, 102};
  return dml_enum_member("MSO_COLOR_TYPE", kValues[uint8_t((*color)->kind)]);
}

// An absent colour raises AttributeError here, although rgb, type and brightness answer None. A
// colour that is no scheme reference gives the member numbered 0, and a scheme token outside the
// table raises NotImplementedError, so that it is not mistaken for another colour.
PyResult<Ref> color_theme_color(HandleObject& self) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto color = read_color_format(self, *owner);
  if (!color) return std::unexpected(std::move(color.error()));
  const std::string name = argument_name(*owner, "theme_color");
  if (!*color) {
    return std::unexpected(PyError::builtin(
        PyExc_AttributeError,
        name + " has no direct color; assign a theme reference before reading theme_color"));
  }
  if ((*color)->kind != dml::ColorKind::kScheme) return dml_enum_member("MSO_THEME_COLOR", 0);
  auto value = theme_value((*color)->val);
  if (!value) {
    return std::unexpected(PyError::builtin(
        PyExc_NotImplementedError,
        name + " cannot project scheme token " + (*color)->val +
            "; inspect preserved source through the owning element.xml or assign a supported theme_color "
            "string"));
  }
  return dml_enum_member("MSO_THEME_COLOR", *value);
}

// Takes a token string or anything that converts to an integer index, and reduces both to a token
// before the document is read. None clears a font colour and is a type error for the other slots.
PyResult<void> set_color_theme_color(HandleObject& self, Arg value) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  if (value.object == Py_None && is_font(*owner)) return write_color_format(self, *owner, std::nullopt);
  const std::string name = argument_name(*owner, "theme_color");
  auto refuse_type = [&] {
    return std::unexpected(
        dml_color_type_error(name + " accepts a supported theme string or MSO_THEME_COLOR, got " + type_name(value.object)));
  };
  std::string token;
  if (PyUnicode_Check(value.object)) {
    auto text = FromPython<std::string>::convert(value.object);
    if (!text) return std::unexpected(std::move(text.error()));
    token = std::move(*text);
  } else {
    // In Python bool is a kind of int, so without this test True would pass as 1 and select "dk1".
    if (PyBool_Check(value.object)) return refuse_type();
    Ref index = Ref::steal(PyNumber_Index(value.object));
    if (!index) {
      // The pending Python error must be cleared, because a different one is reported in its
      // place.
      PyErr_Clear();
      return refuse_type();
    }
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    // A number outside 32 bits is a type error, while one that fits but names no theme colour is a
    // value error: 3000000000 fails here and 17 fails below. The member 0 that the getter gives
    // for other colours cannot be assigned either.
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) return refuse_type();
    if (number < 1 || number > 16) {
      return std::unexpected(value_error(name + " is not a supported MSO_THEME_COLOR"));
    }
    token = kThemeTokens[number - 1];
  }
  if (!theme_value(token) && token != "phClr") {
    return std::unexpected(value_error(name + " is not a supported theme token"));
  }
  auto current = read_color_format_or_default(self, *owner);
  if (!current) return std::unexpected(std::move(current.error()));
  dml::Color color = dml::Color::named(dml::ColorKind::kScheme, token);
  keep_current_transforms(color, *current, owner->variant);
  return write_color_format(self, *owner, std::move(color));
}

// The first lumOff decides, and lumMod counts only without one; later duplicates are ignored.
// lumMod 60000 with lumOff 40000 reads 0.4, and lumMod 75000 alone reads -0.25. A colour with
// neither reads 0.0.
PyResult<Ref> color_brightness(HandleObject& self) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  auto color = read_color_format(self, *owner);
  if (!color) return std::unexpected(std::move(color.error()));
  if (!*color) return Ref::borrow(Py_None);
  double brightness = 0.0;
  const dml::ColorTransform* lum_mod = nullptr;
  const dml::ColorTransform* lum_off = nullptr;
  for (const auto& t : (*color)->transforms) {
    if (t.kind == dml::ColorTransformKind::kLumOff && lum_off == nullptr) lum_off = &t;
    if (t.kind == dml::ColorTransformKind::kLumMod && lum_mod == nullptr) lum_mod = &t;
  }
  if (lum_off != nullptr) {
    brightness = lum_off->value / 100000.0;
  } else if (lum_mod != nullptr) {
    brightness = lum_mod->value / 100000.0 - 1.0;
  }
  Ref result = Ref::steal(PyFloat_FromDouble(brightness));
  if (!result) return fetch_error();
  return result;
}

// Clamps before the cast, since converting a double outside the range of int32_t is undefined. NaN
// would pass both comparisons, so a caller has to reject it first, as set_color_brightness does.
int32_t nearest_even(double value) {
  const double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  if (rounded >= 2147483647.0) return INT32_MAX;
  if (rounded <= -2147483648.0) return INT32_MIN;
  return int32_t(rounded);
}

PyResult<void> set_color_brightness(HandleObject& self, Arg value) {
  auto owner = owner_of(self);
  if (!owner) return std::unexpected(std::move(owner.error()));
  const std::string name = argument_name(*owner, "brightness");
  if (PyBool_Check(value.object)) {
    return std::unexpected(dml_color_type_error(name + " accepts a finite number from -1 to 1, got bool"));
  }
  const double b = PyFloat_AsDouble(value.object);
  // -1.0 is both a legal brightness and the error return of PyFloat_AsDouble, so only the pending
  // exception tells them apart.
  if (b == -1.0 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    return std::unexpected(
        dml_color_type_error(name + " accepts a finite number from -1 to 1, got " + type_name(value.object)));
  }
  if (!std::isfinite(b) || std::fabs(b) > 1.0) {
    return std::unexpected(value_error(name + " must be finite and from -1 to 1"));
  }
  // This is the plain read without the shadow default, so brightness cannot create a shadow: it
  // adjusts an existing colour or fails.
  auto current = read_color_format(self, *owner);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current) return std::unexpected(value_error(name + " requires a modeled explicit colour"));
  dml::Color color = std::move(**current);
  // Old luminance transforms go first, or repeated assignments would pile up and the getter would
  // still find the oldest. Other transforms, such as alpha, keep their order.
  std::erase_if(color.transforms, [](const dml::ColorTransform& t) {
    return t.kind == dml::ColorTransformKind::kLumMod || t.kind == dml::ColorTransformKind::kLumOff;
  });
  // 0.4 stores lumMod 60000 and lumOff 40000, and -0.25 stores lumMod 75000 alone, which the
  // getter turns back into the same numbers. Zero stores nothing, because a colour without these
  // transforms already reads 0.0.
  if (b != 0.0) {
    color.transforms.push_back({dml::ColorTransformKind::kLumMod, nearest_even((1.0 - std::fabs(b)) * 100000.0)});
    if (b > 0.0) color.transforms.push_back({dml::ColorTransformKind::kLumOff, nearest_even(b * 100000.0)});
  }
  return write_color_format(self, *owner, std::move(color));
}

constexpr Member kColorFormatMembers[] = {
    prop<&color_rgb, &set_color_rgb>("rgb"),
    prop<&color_type>("type"),
    prop<&color_theme_color, &set_color_theme_color>("theme_color"),
    prop<&color_brightness, &set_color_brightness>("brightness"),
};

}  // namespace

// Needs constant initialisation, so the definition is ready before any code runs;
// register_dml_classes takes its address to add the class to the module.
constinit ClassDef kColorFormatClass = handle_class(
    "ColorFormat", "A live view of the foreground colour of one fill, or of a shadow colour.",
    kColorFormatMembers);

}  // namespace quarn::py
