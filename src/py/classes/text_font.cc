// Font: the character properties of a run (a:rPr), of a paragraph
// (a:pPr/a:defRPr) or of a master text-style level (its a:defRPr).
#include <cmath>
#include <cstdio>

#include "dml/text_character_edits.hh"
#include "py/classes/text_font_color.hh"
#include "py/classes/text_members.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"
#include "xml/conformance.hh"

namespace quarn::py {

using Record = std::optional<dml::TextCharacterProperties>;

// Two layers of result: the outer one carries a failed read of the Font, the inner optional is
// empty when there is simply no colour to report. Callers must test the outer layer first.
PyResult<std::optional<dml::Color>> read_font_color(HandleObject& font) {
  auto record = read_font_properties(font);
  if (!record) return std::unexpected(std::move(record.error()));
  if (!*record || !(*record)->fill) return std::optional<dml::Color>();
  // get_if gives null for any fill that isn't solid, so a gradient, say, reads as no colour
  // instead of throwing.
  const auto* solid = std::get_if<dml::SolidFill>(&*(*record)->fill);
  if (solid == nullptr || !solid->color) return std::optional<dml::Color>();
  return solid->color;
}

PyResult<std::optional<dml::Color>> read_font_highlight(HandleObject& font) {
  auto record = read_font_properties(font);
  if (!record) return std::unexpected(std::move(record.error()));
  if (!*record) return std::optional<dml::Color>();
  return (*record)->highlight;
}

// An empty colour goes to set_character_fill_color like any other value, so clearing and setting
// share one path. The callback has no failure of its own to report.
PyResult<void> write_font_color(HandleObject& font, const std::optional<dml::Color>& color) {
  return edit_font_properties(font, "Font.color", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    dml::set_character_fill_color(r, color);
    return {};
  });
}

PyResult<void> write_font_highlight(HandleObject& font, const std::optional<dml::Color>& color) {
  return edit_font_properties(font, "Font.highlight",
                              [&](dml::TextCharacterProperties& r) -> PyResult<void> {
                                // Unlike the fill colour, this setter can refuse. The refusal is
                                // turned into a ValueError and returned from the callback in place
                                // of success.
                                if (auto set = dml::set_character_highlight(r, color); !set) {
                                  return std::unexpected(
                                      value_error("Font.highlight: " + dml::to_string(set.error())));
                                }
                                return {};
                              });
}

// Builds the view from the Font's identity and a clone of its presentation handle. No colour is
// read here, so creating a view works the same whether or not the owner has a colour.
PyResult<Ref> new_font_color_view(HandleObject& font, FontColorView kind) {
  auto access = Access::begin(font, kFontHandle);
  if (!access) return std::unexpected(std::move(access.error()));
  // The clone is what gets changed below; the Font keeps its own identity and index. A failed
  // clone is reported as a memory error.
  auto identity = font.value.identity.try_clone();
  if (!identity) return std::unexpected(path_memory_error());
  // The index tells the two views of one Font apart: 0 for the colour, 1 for the highlight. The
  // values of FontColorView are therefore part of the view's identity.
  identity->index = uint64_t(kind);
  return make_instance(kColorFormatClass, HandlePayload{std::move(*identity), font.value.presentation.clone()});
}

namespace {

// The Font read steps: `read(const dml::TextCharacterProperties&)` on the
// owner's record; None without one.
template <class Read>
PyResult<Ref> read_font(HandleObject& self, Read&& read) {
  // A failed read is returned before the missing record is looked at, so None means only that
  // nothing is set, not that the Font could not be read.
  auto record = read_font_properties(self);
  if (!record) return std::unexpected(std::move(record.error()));
  if (!*record) return Ref::borrow(Py_None);
  return read(**record);
}

// Keeps three states apart: None for a property that isn't set here, and False for one explicitly
// turned off. Folding the two together would hide an override of an inherited True.
PyResult<Ref> optional_bool(std::optional<bool> value) {
  if (!value) return Ref::borrow(Py_None);
  return Ref::borrow(*value ? Py_True : Py_False);
}

// The flag is a template argument, so one body serves several properties and each instantiation is
// a plain function whose address the member table can hold.
template <std::optional<bool> dml::TextCharacterProperties::*Flag>
PyResult<Ref> font_flag(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) { return optional_bool(r.*Flag); });
}

// Stores the optional as it is: True and False are written explicitly, and None empties the field.
template <std::optional<bool> dml::TextCharacterProperties::*Flag>
PyResult<void> set_font_flag(HandleObject& self, std::optional<bool> value) {
  // The label is picked at compile time by comparing member pointers. Anything other than b is
  // labelled "Font.italic", so using this template for a third flag needs a new case here.
  static constexpr const char* kName =
      Flag == &dml::TextCharacterProperties::b ? "Font.bold" : "Font.italic";
  return edit_font_properties(self, kName, [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    r.*Flag = value;
    return {};
  });
}

// all_caps and small_caps: setting one to True or False unsets the other.
template <bool kAll>
PyResult<Ref> font_caps(HandleObject& self) {
  // kAll chooses the field to read; the other flag has no influence on the answer.
  return read_font(self, [](const dml::TextCharacterProperties& r) {
    return optional_bool(kAll ? r.all_caps : r.small_caps);
  });
}

template <bool kAll>
PyResult<void> set_font_caps(HandleObject& self, std::optional<bool> value) {
  return edit_font_properties(self, kAll ? "Font.all_caps" : "Font.small_caps",
                              [&](dml::TextCharacterProperties& r) -> PyResult<void> {
                                (kAll ? r.all_caps : r.small_caps) = value;
                                // The other flag is emptied, not set to False. With all_caps True,
                                // storing small_caps = False leaves small_caps False and all_caps
                                // unset. Storing None skips this step and leaves the other flag as
                                // it was.
                                if (value) (kAll ? r.small_caps : r.all_caps).reset();
                                return {};
                              });
}

// Single and double strike both read as True, so the getter alone can't tell them apart.
PyResult<Ref> font_strike(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!r.strike) return Ref::borrow(Py_None);
    return Ref::borrow(*r.strike == dml::TextStrike::kNoStrike ? Py_False : Py_True);
  });
}

// None empties the field, while False stores an explicit "no strike".
PyResult<void> set_font_strike(HandleObject& self, std::optional<bool> value) {
  return edit_font_properties(self, "Font.strike", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    if (!value) {
      r.strike.reset();
    } else if (!*value) {
      // An explicit value is stored here so that font_strike returns False afterwards and not
      // None.
      r.strike = dml::TextStrike::kNoStrike;
    } else if (r.strike != dml::TextStrike::kDblStrike) {
      // Reached for True unless the text is already struck twice. A double strike stays double, so
      // assigning back the True that font_strike returned loses nothing. An empty field compares
      // unequal to kDblStrike and becomes a single strike.
      r.strike = dml::TextStrike::kSngStrike;
    }
    return {};
  });
}

using FontSlot = dml::OptionalBox<dml::TextFont> dml::TextCharacterProperties::*;

// Slot selects one of the latin, ea and cs fonts. An empty box gives None, and must be tested
// before the typeface is read through it.
template <FontSlot Slot>
PyResult<Ref> font_typeface(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!(r.*Slot)) return Ref::borrow(Py_None);
    return to_python((r.*Slot)->typeface);
  });
}

template <FontSlot Slot>
PyResult<void> set_font_typeface(HandleObject& self, std::optional<std::string> value) {
  // The argument is converted before the edit begins, so a rejected typeface returns without
  // touching the record.
  auto font = font_typeface_from_argument(value);
  if (!font) return std::unexpected(std::move(font.error()));
  static constexpr const char* kName = Slot == &dml::TextCharacterProperties::latin ? "Font.name"
                                       : Slot == &dml::TextCharacterProperties::ea
                                           ? "Font.east_asian_name"
                                           : "Font.complex_script_name";
  return edit_font_properties(self, kName, [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    // Works on the existing slot in place instead of assigning a new font to it, and receives the
    // converted argument whether or not a name was given.
    assign_font_typeface(r.*Slot, *font);
    return {};
  });
}

// sz counts hundredths of a point and a point is 12700 EMU, hence 127 EMU per step: 1800 gives
// 228600 EMU, which is 18 points. Widening to 64 bits before multiplying avoids overflow.
PyResult<Ref> font_size(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!r.sz) return Ref::borrow(Py_None);
    return length_from_emu(int64_t(*r.sz) * 127);
  });
}

// C++ division truncates toward zero; this rounds down instead. For -1 and 127 the quotient is 0
// with a remainder and differing signs, so the result is -1. The divisor must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

PyResult<void> set_font_size(HandleObject& self, std::optional<int64_t> value) {
  std::optional<int32_t> size;
  if (value) {
    // Sizes between two steps round down, and the limits apply to the rounded value. 12700 EMU
    // gives 100 and passes, 12699 gives 99 and is refused. The range check also makes the later
    // narrowing to 32 bits lossless.
    const int64_t hundredths = floor_div(*value, 127);
    if (hundredths < 100 || hundredths > 400000) {
      return std::unexpected(value_error("font size must be from 1 to 4000 points"));
    }
    size = int32_t(hundredths);
  }
  return edit_font_properties(self, "Font.size", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    r.sz = size;
    return {};
  });
}

// One accepted unit suffix and the number of EMU it stands for.
struct Unit {
  std::string_view name;
  double emu;
};
// Both "pc" and "pi" are picas of 12 points, so they share 12 * 12700 = 152400.
constexpr Unit kUnits[] = {{"mm", 36000}, {"cm", 360000}, {"in", 914400},
                           {"pt", 12700}, {"pc", 152400}, {"pi", 152400}};

// The stored spacing is either a count of hundredths of a point or a text with a unit; both come
// out as a Length in EMU.
PyResult<Ref> font_spacing(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!r.spc) return Ref::borrow(Py_None);
    if (const auto* points = std::get_if<dml::CharacterSpacingPoints>(&*r.spc)) {
      return length_from_emu(int64_t(points->value) * 127);
    }
    const std::string& text = std::get<dml::CharacterSpacingMeasure>(*r.spc).text;
    // The text is cut at its first letter: "0.5pt" splits into "0.5" and "pt", giving 0.5 * 12700
    // = 6350 EMU. A text without letters leaves an empty unit and is refused below.
    size_t split = 0;
    while (split < text.size() && !std::isalpha(static_cast<unsigned char>(text[split]))) ++split;
    std::string_view number(text.data(), split), unit(text.data() + split, text.size() - split);
    const Unit* found = nullptr;
    // The whole remainder must equal a unit name, with case counting, so "PT" or a unit followed
    // by a space isn't found.
    for (const Unit& u : kUnits) {
      if (u.name == unit) found = &u;
    }
    if (found == nullptr) {
      return std::unexpected(value_error("unsupported character spacing unit " + std::string(unit)));
    }
    auto parsed = parse_decimal(number);
    if (!parsed) return std::unexpected(value_error("invalid character spacing measure"));
    const double emu = *parsed * found->emu;
    // The upper bound is 2^63, one more than int64_t can hold, so equality is refused there; -2^63
    // does fit and is allowed. Without this test the cast below would be undefined for huge or
    // non-finite values.
    if (!std::isfinite(emu) || emu >= 9223372036854775808.0 || emu < -9223372036854775808.0) {
      return std::unexpected(value_error("character spacing measure is outside the Length range"));
    }
    return length_from_emu(int64_t(std::trunc(emu)));
  });
}

// Takes the raw Python object, not a converted integer, so that a bool can still be recognised.
PyResult<void> set_font_spacing(HandleObject& self, Arg value) {
  std::optional<int32_t> spacing;
  if (value.object != Py_None) {
    // bool is a subclass of int in Python, so without this test True would go on to the integer
    // path as 1 EMU.
    if (PyBool_Check(value.object)) {
      return std::unexpected(PyError::builtin(
          PyExc_TypeError, "character spacing rejects bool as EMU; use quarn.util.Pt(2)"));
    }
    auto emu = to_int64(value.object);
    if (!emu) return std::unexpected(std::move(emu.error()));
    // A non-zero value smaller than one storage step would become 0 in the division below. It
    // usually means points were passed as a bare number, such as 2, so it is refused; a real 0 is
    // accepted.
    if (*emu != 0 && *emu > -127 && *emu < 127) {
      return std::unexpected(value_error(
          "character spacing bare int is EMU; storage is 0.01 point; use quarn.util.Pt(2), with "
          "signed Length values supported"));
    }
    // The limit is 400000 steps of 127 EMU, which is 50800000, plus the 126 EMU that the division
    // drops. 50800126 still gives 400000, while 50800127 would give 400001.
    if (*emu < -50800126 || *emu > 50800126) {
      return std::unexpected(value_error("character spacing must be from -4000 to 4000 points"));
    }
    // Truncates toward zero, so expanding and condensing behave alike: 200 gives 1 and -200 gives
    // -1. Two points, 25400 EMU, are stored as 200.
    spacing = int32_t(*emu / 127);
  }
  return edit_font_properties(self, "Font.spacing", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    if (spacing) {
      // Replaces the whole variant, so a spacing held as a text with a unit turns into a count of
      // points.
      r.spc = dml::TextCharacterSpacing{dml::CharacterSpacingPoints{*spacing}};
    } else {
      r.spc.reset();
    }
    return {};
  });
}

PyResult<Ref> font_baseline(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!r.baseline) return Ref::borrow(Py_None);
    std::string_view text = *r.baseline;
    // A bare number is in thousandths of a percent and a number with "%" is in percent: "30000"
    // and "30%" both give 0.3.
    double divisor = 100000.0;
    if (!text.empty() && text.back() == '%') {
      text.remove_suffix(1);
      divisor = 100.0;
    }
    auto number = parse_decimal(text);
    // The message quotes the stored text in full, including a "%" that was cut off for parsing.
    if (!number) return std::unexpected(value_error("baseline " + *r.baseline + " is not a number"));
    return to_python(*number / divisor);
  });
}

// The shortest text that reads back as `value`, without an exponent.
std::string shortest_decimal(double value) {
  // NaN must be handled first: it never equals itself, so the round-trip test below could not
  // succeed for it.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];
  // Adds decimals until the text parses back to the same double. For 1.5, no decimals gives "2",
  // which fails, and one decimal gives "1.5". The largest doubles have 309 integer digits, which
  // fit the buffer with sign and terminator.
  for (int precision = 0; precision < 340; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    if (std::strtod(buffer, nullptr) == value) return buffer;
  }
  return buffer;
}

PyResult<void> set_font_baseline(HandleObject& self, std::optional<double> value) {
  std::optional<std::string> baseline;
  if (value) {
    // Written as a negated "in range" test so that NaN, for which every comparison is false, is
    // refused as well.
    if (!(*value >= -1.0 && *value <= 1.0)) {
      return std::unexpected(value_error("baseline must be from -1.0 to 1.0, got " + shortest_decimal(*value)));
    }
    // Stored as a whole number of thousandths of a percent: -0.25 becomes "-25000". The range
    // check above keeps the product within 100000 either way, so the cast to 32 bits can't
    // overflow.
    baseline = decimal(int64_t(int32_t(std::trunc(*value * 100000.0))));
  }
  return edit_font_properties(self, "Font.baseline", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    r.baseline = baseline;
    return {};
  });
}

// --------------------------------------------------- colour and highlight

PyResult<Ref> font_color(HandleObject& self) { return new_font_color_view(self, FontColorView::kColor); }
PyResult<Ref> font_highlight(HandleObject& self) {
  return new_font_color_view(self, FontColorView::kHighlight);
}

// The new colour: the channels of `rgb` in the current sRGB colour (its
// transforms and verbatim content kept), or a bare sRGB colour.
dml::Color recoloured(const std::optional<dml::Color>& current, dml::Rgb rgb) {
  // Only an sRGB colour is edited in place. A theme colour, for example, is replaced entirely, and
  // its transforms go with it.
  if (current && current->kind == dml::ColorKind::kSrgb) {
    dml::Color color = *current;
    color.rgb = rgb;
    // val is emptied together with the channel change so that nothing it held for the old colour
    // stays beside the new rgb.
    color.val.clear();
    return color;
  }
  return dml::Color::srgb(rgb);
}

// Shared by the colour and highlight setters. It parses the argument, reads the current colour,
// and writes the merged result. name is used only for parsing errors; the write functions carry
// their own labels.
PyResult<void> set_font_color_value(HandleObject& self, Arg value, const char* name, bool highlight) {
  // Held until the function returns, so the borrow covers both the read of the current colour and
  // the write that depends on it.
  auto held = Borrow::shared(self);
  if (!held) return std::unexpected(std::move(held.error()));
  std::optional<dml::Rgb> rgb;
  if (value.object != Py_None) {
    auto parsed = parse_color_argument(value.object, name);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    rgb = dml::Rgb{parsed->red, parsed->green, parsed->blue};
  }
  auto current = highlight ? read_font_highlight(self) : read_font_color(self);
  if (!current) return std::unexpected(std::move(current.error()));
  std::optional<dml::Color> color;
  // With None as the argument, color stays empty, which the write functions take as a request to
  // remove the colour or highlight.
  if (rgb) color = recoloured(*current, *rgb);
  return highlight ? write_font_highlight(self, color) : write_font_color(self, color);
}

PyResult<void> set_font_color(HandleObject& self, Arg value) {
  return set_font_color_value(self, value, "Font.color", false);
}
PyResult<void> set_font_highlight(HandleObject& self, Arg value) {
  return set_font_color_value(self, value, "Font.highlight", true);
}
// Differs from set_font_highlight only in the name passed for argument errors; both write the same
// property.
PyResult<void> set_font_highlight_color(HandleObject& self, Arg value) {
  return set_font_color_value(self, value, "Font.highlight_color", true);
}

// ------------------------------------------------------------ underline

PyResult<Ref> font_underline(HandleObject& self) {
  return read_font(self, [](const dml::TextCharacterProperties& r) -> PyResult<Ref> {
    if (!r.u) return Ref::borrow(Py_None);
    // The two commonest kinds are given as plain bools, mirroring what the setter accepts. Other
    // kinds come back as enum members, so callers must be ready for either type.
    if (*r.u == dml::TextUnderline::kNone) return Ref::borrow(Py_False);
    if (*r.u == dml::TextUnderline::kSng) return Ref::borrow(Py_True);
    return text_enum_member("MSO_TEXT_UNDERLINE_TYPE", int32_t(*r.u));
  });
}

PyResult<void> set_font_underline(HandleObject& self, Arg value) {
  std::optional<dml::TextUnderline> underline;
  // The bools are matched by identity before any integer conversion. Since they are also Python
  // ints, they would otherwise be read as the codes 1 and 0.
  if (value.object == Py_True) {
    underline = dml::TextUnderline::kSng;
  } else if (value.object == Py_False) {
    underline = dml::TextUnderline::kNone;
  } else if (value.object != Py_None) {
    auto code = FromPython<int32_t>::convert(value.object);
    if (!code) return std::unexpected(std::move(code.error()));
    // The cast below doesn't check its input, so the code is bounded here. This relies on kWavyDbl
    // having the highest value in the enumeration.
    if (*code < 0 || *code > int32_t(dml::TextUnderline::kWavyDbl)) {
      return std::unexpected(value_error("underline must be True, False, None, or an MSO_UNDERLINE member"));
    }
    underline = dml::TextUnderline(*code);
  }
  return edit_font_properties(self, "Font.underline", [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    r.u = underline;
    return {};
  });
}

// ------------------------------------------------------------ language

std::optional<std::string> language_of(const dml::TextCharacterProperties& r) {
  // The language has no field of its own in the record; it is looked up among the attributes by
  // name, and the first match wins.
  for (const auto& [name, value] : r.attributes) {
    if (name == "lang") return value;
  }
  return std::nullopt;
}

// Both language getters start here. No record and a record without a language give the same empty
// result.
PyResult<std::optional<std::string>> read_font_language(HandleObject& self) {
  auto record = read_font_properties(self);
  if (!record) return std::unexpected(std::move(record.error()));
  if (!*record) return std::optional<std::string>();
  return language_of(**record);
}

PyResult<std::optional<std::string>> font_language(HandleObject& self) { return read_font_language(self); }

PyResult<void> store_language(HandleObject& self, const std::optional<std::string>& tag,
                              const char* member) {
  return edit_font_properties(self, member, [&](dml::TextCharacterProperties& r) -> PyResult<void> {
    // Comparing the optionals covers the unset case too: removing a language that isn't there, or
    // storing the same tag again, leaves the record as it is.
    if (language_of(r) == tag) return {};
    dml::set_run_language(r, tag);
    return {};
  });
}

PyResult<void> set_font_language(HandleObject& self, std::optional<std::string> value) {
  if (value) {
    // Accepts ASCII letters, digits and hyphens without depending on the locale. "en-US" passes;
    // "en_US" and the empty string are refused. None skips the check and removes the language.
    const bool ok = !value->empty() && std::all_of(value->begin(), value->end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!ok) {
      return std::unexpected(value_error("language must be a tag such as \"en-US\", got " + quoted_text(*value)));
    }
  }
  return store_language(self, value, "Font.language");
}

// Fetches a helper from the Python module on each call; after the first import Python serves it
// from its module cache. The returned reference keeps the function alive after the module
// reference is dropped.
PyResult<Ref> lang_function(const char* name) {
  Ref module = Ref::steal(PyImport_ImportModule("quarn.enum.lang"));
  if (!module) return fetch_error();
  Ref function = Ref::steal(PyObject_GetAttrString(module.get(), name));
  if (!function) return fetch_error();
  return function;
}

PyResult<Ref> font_language_id(HandleObject& self) {
  auto tag = read_font_language(self);
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto from_tag = lang_function("_from_tag");
  if (!from_tag) return std::unexpected(std::move(from_tag.error()));
  // A missing tag is passed on too, so the Python helper decides what an unset language looks like
  // to the caller.
  auto argument = to_python(std::optional<std::string>(*tag));
  if (!argument) return std::unexpected(std::move(argument.error()));
  Ref result = Ref::steal(PyObject_CallFunctionObjArgs(from_tag->get(), argument->get(), nullptr));
  if (!result) return fetch_error();
  return result;
}

PyResult<void> set_font_language_id(HandleObject& self, Arg value) {
  {
    // Checks the Font before any Python code runs, so an unusable Font is reported ahead of a bad
    // argument. The inner block ends the access at once, so it isn't held while _to_tag runs.
    auto access = Access::begin(self, kFontHandle);
    if (!access) return std::unexpected(std::move(access.error()));
  }
  auto to_tag = lang_function("_to_tag");
  if (!to_tag) return std::unexpected(std::move(to_tag.error()));
  Ref result = Ref::steal(PyObject_CallFunctionObjArgs(to_tag->get(), value.object, nullptr));
  if (!result) return fetch_error();
  // The helper may return a string or None; None leaves the tag empty, skips the character check,
  // and removes the language.
  auto tag = FromPython<std::optional<std::string>>::convert(result.get());
  if (!tag) return std::unexpected(std::move(tag.error()));
  if (*tag) {
    // The tag is written as an attribute: refuse what XML cannot carry.
    if (auto checked = xml::check_xml_chars("language tag", **tag); !checked) {
      // The prefix is cut from the message, if present, before the text is put into the
      // ValueError.
      std::string message = xml::to_string(checked.error());
      constexpr std::string_view kPrefix = "invalid value: ";
      if (message.starts_with(kPrefix)) message.erase(0, kPrefix.size());
      return std::unexpected(value_error(std::move(message)));
    }
  }
  return store_language(self, *tag, "Font.language_id");
}

// Binds each Python attribute to a getter and setter pair. "highlight" and "highlight_color" share
// a getter, and "language" and "language_id" are two views of the same stored tag, so a change
// through one shows in the other.
constexpr Member kFontMembers[] = {
    prop<&font_flag<&dml::TextCharacterProperties::b>, &set_font_flag<&dml::TextCharacterProperties::b>>("bold"),
    prop<&font_flag<&dml::TextCharacterProperties::i>, &set_font_flag<&dml::TextCharacterProperties::i>>("italic"),
    prop<&font_caps<true>, &set_font_caps<true>>("all_caps"),
    prop<&font_caps<false>, &set_font_caps<false>>("small_caps"),
    prop<&font_strike, &set_font_strike>("strike"),
    prop<&font_typeface<&dml::TextCharacterProperties::latin>,
         &set_font_typeface<&dml::TextCharacterProperties::latin>>("name"),
    prop<&font_size, &set_font_size>("size"),
    prop<&font_spacing, &set_font_spacing>(
        "spacing",
        "The character spacing as a `Length`, positive to expand and negative\n"
        "to condense, or `None` to inherit."),
    prop<&font_baseline, &set_font_baseline>(
        "baseline",
        "The vertical offset as a fraction of the font size: positive raises\n"
        "the text (0.3 is PowerPoint's superscript), negative lowers it (-0.25\n"
        "is its subscript), and `None` inherits."),
    prop<&font_color, &set_font_color>("color"),
    prop<&font_highlight, &set_font_highlight>("highlight"),
    prop<&font_highlight, &set_font_highlight_color>("highlight_color"),
    prop<&font_underline, &set_font_underline>("underline"),
    prop<&font_language, &set_font_language>(
        "language",
        "The language tag of the text, such as `en-US` or `fr-FR`, which\n"
        "proofing and hyphenation use, or `None` to inherit."),
    prop<&font_language_id, &set_font_language_id>("language_id"),
    prop<&font_typeface<&dml::TextCharacterProperties::ea>,
         &set_font_typeface<&dml::TextCharacterProperties::ea>>(
        "east_asian_name", "The East Asian typeface (`a:ea`), or `None` to inherit."),
    prop<&font_typeface<&dml::TextCharacterProperties::cs>,
         &set_font_typeface<&dml::TextCharacterProperties::cs>>(
        "complex_script_name",
        "The complex-script typeface (`a:cs`), used for Arabic, Hebrew, Thai\n"
        "and other complex scripts, or `None` to inherit."),
};

}  // namespace

// constinit guarantees initialisation at compile time, so other source files can take this
// object's address or use it without depending on the order of static initialisation.
constinit ClassDef kFontClass = handle_class("Font", nullptr, kFontMembers);

}  // namespace quarn::py
