// Paragraph spacing, indents, bullets and numbering: each a paragraph
// property read and a paragraph property edit over one field.
#include <cmath>
#include <cstdlib>

#include "dml/text_paragraph_properties.hh"
#include "py/classes/text_members.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"
#include "xml/conformance.hh"

namespace quarn::py {

std::optional<double> parse_decimal(std::string_view text) {
  // Without this test an empty text would parse as 0: strtod consumes nothing, and its end pointer
  // would then equal the end of the empty copy.
  if (text.empty()) return std::nullopt;
  // strtod needs a terminating NUL, which a string_view does not promise, hence the copy.
  std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed. "1.5pt" stops at the p and is refused, and so is a text with
  // a NUL inside it, since strtod stops there while size() counts on.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  // strtod also reads hexadecimal floats; a decimal text has no x.
  if (copy.find_first_of("xX") != std::string::npos) return std::nullopt;
  return value;
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast to unsigned matters where char is signed: bytes of 0x80 and above would be
        // negative and count as control characters. With it, UTF-8 sequences pass through
        // unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

PyResult<Ref> new_rgb_color(uint8_t red, uint8_t green, uint8_t blue) {
  // These three Python calls return new references, so Ref::steal takes each over without another
  // increment. After a null result the Python exception is already pending, and fetch_error passes
  // it on.
  Ref module = Ref::steal(PyImport_ImportModule("quarn.dml.color"));
  if (!module) return fetch_error();
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "RGBColor"));
  if (!cls) return fetch_error();
  Ref color = Ref::steal(PyObject_CallFunction(cls.get(), "iii", int(red), int(green), int(blue)));
  if (!color) return fetch_error();
  return color;
}

PyResult<std::optional<dml::TextFont>> font_typeface_from_argument(
    const std::optional<std::string>& name) {
  // An empty optional inside a successful result means "no typeface" and lets the caller clear its
  // slot; it is not the error case that follows.
  if (!name) return std::optional<dml::TextFont>();
  if (name->empty() || !xml::check_xml_chars("font typeface", *name)) {
    return std::unexpected(value_error("font name must not be empty"));
  }
  dml::TextFont font;
  font.typeface = *name;
  return std::optional<dml::TextFont>(std::move(font));
}

namespace {

// ------------------------------------------------------------ spacing

PyResult<Ref> spacing_to_python(const std::optional<dml::TextSpacing>& spacing) {
  if (!spacing) return Ref::borrow(Py_None);
  if (const auto* points = std::get_if<dml::TextSpacingPoints>(&*spacing)) {
    // Points are stored in hundredths, and a point is 12700 EMU, so one unit is 127 EMU: 1800
    // gives 228600 EMU, which is 18 points. The value is widened first so that the product cannot
    // overflow 32 bits.
    return length_from_emu(int64_t(points->value) * 127);
  }
  // std::get throws when the variant holds something else, so a further spacing kind would need a
  // branch of its own before this line.
  std::string_view text = std::get<dml::TextSpacingPercent>(*spacing).text;
  // A percentage is stored in one of two spellings, a count of thousandths of a percent or a
  // number with a percent sign. "90000" is divided by 100000 and "90%" by 100, and both read as
  // 0.9.
  double divisor = 100000.0;
  if (!text.empty() && text.back() == '%') {
    text.remove_suffix(1);
    divisor = 100.0;
  }
  auto number = parse_decimal(text);
  if (!number) return std::unexpected(value_error("spacing is not a number"));
  return to_python(*number / divisor);
}

using SpacingSlot = std::optional<dml::TextSpacing> dml::TextParagraphProperties::*;

// The member pointer selects the field, so line spacing, space before and space after share this
// function. Missing properties and an empty field both read as None.
PyResult<Ref> read_spacing(HandleObject& self, SpacingSlot slot) {
  return read_paragraph_properties(
      self, [&](const dml::TextParagraphProperties* properties) -> PyResult<Ref> {
        return spacing_to_python(properties ? properties->*slot : std::nullopt);
      });
}

PyResult<void> write_spacing(HandleObject& self, SpacingSlot slot, const char* member,
                             std::optional<dml::TextSpacing> spacing) {
  return edit_paragraph_properties(self, member,
                                   [&](dml::TextParagraphProperties& p) -> PyResult<void> {
                                     // An empty `spacing` clears the field. The value was
                                     // converted and range-checked by the setter beforehand, so
                                     // this change has no failure of its own.
                                     p.*slot = spacing;
                                     return {};
                                   });
}

PyResult<dml::TextSpacing> line_multiple_to_spacing(double lines) {
  // Written as a negated range so that NaN is refused too; a comparison with NaN is false, and
  // `lines < 0.0 || lines > 132.0` would let it through.
  if (!(lines >= 0.0 && lines <= 132.0)) {
    return std::unexpected(value_error("spacing must be from 0 to 132 lines"));
  }
  // Stored in thousandths of a percent and rounded to the nearest whole: 1.5 lines becomes
  // "150000". Rounding absorbs the small binary error of values such as 1.1.
  return dml::TextSpacing{dml::TextSpacingPercent{decimal(int64_t(std::llround(lines * 100000.0)))}};
}

PyResult<dml::TextSpacing> emu_to_spacing_points(int64_t emu) {
  // The cast turns a negative amount into a very large unsigned one, so a single comparison covers
  // both ends. The limit is 1584 points times 12700 EMU.
  if (uint64_t(emu) > 20116800) {
    return std::unexpected(value_error("spacing must be from 0 to 1584 points"));
  }
  // Amounts from 1 to 126 EMU are less than one storage unit and would be cut to 0 by the division
  // below. They are refused instead, while 0 itself passes.
  if (emu >= 1 && emu <= 126) {
    return std::unexpected(value_error(
        "spacing bare int is EMU; storage is 0.01 point; use quarn.util.Pt(6) or an explicit "
        "float line multiple"));
  }
  // The division drops the remainder: 76200 EMU, or 6 points, gives 600, and 200 EMU gives 1. The
  // largest result is 158400, well within 32 bits.
  return dml::TextSpacing{dml::TextSpacingPoints{int32_t(emu / 127)}};
}

PyResult<bool> is_length(PyObject* value) {
  Ref module = Ref::steal(PyImport_ImportModule("quarn"));
  if (!module) return fetch_error();
  Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), "Length"));
  if (!cls) return fetch_error();
  // The answer is 1, 0 or -1, where -1 means the check itself raised. Instances of a subclass of
  // Length count as lengths.
  const int is = PyObject_IsInstance(value, cls.get());
  if (is < 0) return fetch_error();
  return is == 1;
}

PyResult<double> float_of(PyObject* value) {
  const double number = PyFloat_AsDouble(value);
  // -1.0 is both a valid number and the error signal of PyFloat_AsDouble, so a pending exception
  // has to be checked to tell them apart.
  if (number == -1.0 && PyErr_Occurred() != nullptr) return fetch_error();
  return number;
}

// Turns a line_spacing argument into a stored spacing. A Length becomes points and any other
// number is a line multiple, so the plain int 2 means two lines here, whereas spacing_from_python
// takes it as 2 EMU and refuses it.
PyResult<std::optional<dml::TextSpacing>> line_spacing_from_python(PyObject* value) {
  using Result = std::optional<dml::TextSpacing>;
  if (value == Py_None) return Result();
  // bool is a subclass of int in Python, so True would otherwise pass through float_of as 1.0 and
  // set single spacing.
  if (PyBool_Check(value)) {
    return std::unexpected(PyError::builtin(
        PyExc_TypeError,
        "line_spacing rejects bool; use a positive line multiple such as 1.5 or quarn.util.Pt(18)"));
  }
  auto length = is_length(value);
  if (!length) return std::unexpected(std::move(length.error()));
  // A placeholder that gives the result a value to start with; both branches below either
  // overwrite it or return.
  PyResult<dml::TextSpacing> spacing = std::unexpected(PyError::internal("unset spacing"));
  if (*length) {
    auto emu = to_int64(value);
    if (!emu) return std::unexpected(std::move(emu.error()));
    spacing = emu_to_spacing_points(*emu);
  } else {
    auto lines = float_of(value);
    if (!lines) return std::unexpected(std::move(lines.error()));
    spacing = line_multiple_to_spacing(*lines);
  }
  if (!spacing) return std::unexpected(std::move(spacing.error()));
  const auto* points = std::get_if<dml::TextSpacingPoints>(&*spacing);
  const auto* percent = std::get_if<dml::TextSpacingPercent>(&*spacing);
  // Zero is tested on the converted value, so it also catches an input that rounds down to it:
  // 0.000001 lines gives the text "0" and is refused like a plain 0.
  if ((points && points->value == 0) || (percent && percent->text == "0")) {
    return std::unexpected(value_error(
        "line_spacing must store a positive value; use a positive line multiple such as 1.5 or "
        "quarn.util.Pt(18)"));
  }
  return Result(std::move(*spacing));
}

PyResult<std::optional<dml::TextSpacing>> spacing_from_python(PyObject* value) {
  using Result = std::optional<dml::TextSpacing>;
  if (value == Py_None) return Result();
  if (PyBool_Check(value)) {
    return std::unexpected(PyError::builtin(
        PyExc_TypeError,
        "spacing rejects bool as EMU; use quarn.util.Pt(6) or an explicit float line multiple"));
  }
  PyResult<dml::TextSpacing> spacing = std::unexpected(PyError::internal("unset spacing"));
  // The Python type alone decides the unit: the float 1.0 is one line, while the int 12700 is an
  // EMU amount of one point. Unlike line_spacing, a zero is accepted here.
  if (PyFloat_Check(value)) {
    auto lines = float_of(value);
    if (!lines) return std::unexpected(std::move(lines.error()));
    spacing = line_multiple_to_spacing(*lines);
  } else {
    auto emu = to_int64(value);
    if (!emu) return std::unexpected(std::move(emu.error()));
    spacing = emu_to_spacing_points(*emu);
  }
  if (!spacing) return std::unexpected(std::move(spacing.error()));
  return Result(std::move(*spacing));
}

// ------------------------------------------------------------ indents

using IndentSlot = std::optional<int32_t> dml::TextParagraphProperties::*;

PyResult<Ref> read_indent(HandleObject& self, IndentSlot slot) {
  auto value = read_paragraph_properties(
      self, [&](const dml::TextParagraphProperties* properties) -> PyResult<std::optional<int64_t>> {
        // The optional result keeps an indent that is not set apart from a stored 0; the first
        // reads as None and the second as a zero length.
        if (properties == nullptr || !(properties->*slot)) return std::nullopt;
        return int64_t(*(properties->*slot));
      });
  if (!value) return std::unexpected(std::move(value.error()));
  return optional_length_from_emu(*value);
}

PyResult<void> write_indent(HandleObject& self, IndentSlot slot, const char* name,
                            const char* member, int64_t minimum, std::optional<int64_t> value) {
  // `minimum` differs by caller: 0 for the left and right margins, the negated maximum for the
  // first line. The test runs before the cast to 32 bits below, which relies on the value being in
  // range.
  if (value && (*value < minimum || *value > dml::kMaxParagraphMargin)) {
    return std::unexpected(value_error(std::string(name) + " must be from " + decimal(minimum) +
                                       " to " + decimal(int64_t(dml::kMaxParagraphMargin)) + " EMU"));
  }
  std::optional<int32_t> stored;
  // For None `stored` stays empty, and the edit then clears the field instead of writing 0.
  if (value) stored = int32_t(*value);
  return edit_paragraph_properties(self, member,
                                   [&](dml::TextParagraphProperties& p) -> PyResult<void> {
                                     p.*slot = stored;
                                     return {};
                                   });
}

// ------------------------------------------------------------ bullets

// The bullet group of a properties record, read by `read`.
template <class T, class Read>
PyResult<T> read_bullets(HandleObject& self, Read&& read) {
  // Hands the properties on as they come, null included when the paragraph has none, so a reader
  // passed to this function must test the pointer first.
  return read_paragraph_properties(
      self, [&](const dml::TextParagraphProperties* properties) -> PyResult<T> {
        return read(properties);
      });
}

// Changes a copy of the group (an empty one when absent) and puts it back.
// `emptied_drops` says whether a group left with no slot takes the
// unmodelled bullet children with it (only the removal of the whole bullet
// does); otherwise only the children a filled slot conflicts with go.
template <class Change>
PyResult<void> edit_bullets(HandleObject& self, const char* member, Change&& change) {
  return edit_paragraph_properties(self, member, [&](dml::TextParagraphProperties& p) -> PyResult<void> {
    dml::TextParagraphBullets group = p.bullets ? *p.bullets : dml::TextParagraphBullets{};
    // The change works on the copy, so an error returned from it leaves the stored properties
    // untouched.
    if (auto changed = change(group); !changed) return changed;
    // Emptiness has to be noted now, as the next line moves the group away.
    const bool empty = !group.color && !group.size && !group.typeface && !group.bullet;
    dml::replace_bullet_properties(p, std::move(group));
    // A group with no slot left is dropped after the replacement, so that an absent group, not an
    // empty record, stands for no bullet settings.
    if (empty) p.bullets.reset();
    return {};
  });
}

}  // namespace

// Reads back in the form that is stored: points come out as a length and a percentage as a float
// multiple, so 1.5 and 18 points stay distinguishable.
PyResult<Ref> paragraph_line_spacing(HandleObject& self) {
  return read_spacing(self, &dml::TextParagraphProperties::lnSpc);
}
PyResult<void> set_paragraph_line_spacing(HandleObject& self, Arg value) {
  // Conversion comes before the edit, so a bad value raises without a paragraph edit being
  // started.
  auto spacing = line_spacing_from_python(value.object);
  if (!spacing) return std::unexpected(std::move(spacing.error()));
  return write_spacing(self, &dml::TextParagraphProperties::lnSpc, "Paragraph.line_spacing",
                       std::move(*spacing));
}
PyResult<Ref> paragraph_space_before(HandleObject& self) {
  return read_spacing(self, &dml::TextParagraphProperties::spcBef);
}
PyResult<void> set_paragraph_space_before(HandleObject& self, Arg value) {
  // Goes through spacing_from_python, the converter it shares with space_after, so a bare int is
  // EMU and 0 is a valid amount here, unlike in line_spacing.
  auto spacing = spacing_from_python(value.object);
  if (!spacing) return std::unexpected(std::move(spacing.error()));
  return write_spacing(self, &dml::TextParagraphProperties::spcBef, "Paragraph.space_before",
                       std::move(*spacing));
}
PyResult<Ref> paragraph_space_after(HandleObject& self) {
  return read_spacing(self, &dml::TextParagraphProperties::spcAft);
}
PyResult<void> set_paragraph_space_after(HandleObject& self, Arg value) {
  auto spacing = spacing_from_python(value.object);
  if (!spacing) return std::unexpected(std::move(spacing.error()));
  return write_spacing(self, &dml::TextParagraphProperties::spcAft, "Paragraph.space_after",
                       std::move(*spacing));
}

PyResult<Ref> paragraph_left_indent(HandleObject& self) {
  return read_indent(self, &dml::TextParagraphProperties::marL);
}
PyResult<void> set_paragraph_left_indent(HandleObject& self, std::optional<int64_t> value) {
  // The lower bound of 0 rules out a negative margin; set_paragraph_right_indent uses the same
  // bound.
  return write_indent(self, &dml::TextParagraphProperties::marL, "left indent",
                      "Paragraph.left_indent", 0, value);
}
PyResult<Ref> paragraph_right_indent(HandleObject& self) {
  return read_indent(self, &dml::TextParagraphProperties::marR);
}
PyResult<void> set_paragraph_right_indent(HandleObject& self, std::optional<int64_t> value) {
  return write_indent(self, &dml::TextParagraphProperties::marR, "right indent",
                      "Paragraph.right_indent", 0, value);
}
PyResult<Ref> paragraph_first_line_indent(HandleObject& self) {
  return read_indent(self, &dml::TextParagraphProperties::indent);
}
PyResult<void> set_paragraph_first_line_indent(HandleObject& self, std::optional<int64_t> value) {
  // This is the one indent that may be negative: a negative value hangs the first line to the left
  // of the lines that follow it.
  return write_indent(self, &dml::TextParagraphProperties::indent, "first line indent",
                      "Paragraph.first_line_indent", -int64_t(dml::kMaxParagraphMargin), value);
}

// Has four kinds of answer: the character as a string, False for an explicit "no bullet", True for
// a bullet that is not a character, such as a number, and None when the paragraph says nothing
// about it.
PyResult<Ref> paragraph_bullet(HandleObject& self) {
  return read_bullets<Ref>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Ref> {
    if (p == nullptr) return Ref::borrow(Py_None);
    if (p->bullets && p->bullets->bullet) {
      const dml::TextBullet& bullet = *p->bullets->bullet;
      if (const auto* character = std::get_if<dml::TextBulletCharacter>(&bullet)) {
        return to_python(character->character);
      }
      return Ref::borrow(std::holds_alternative<dml::TextBulletNone>(bullet) ? Py_False : Py_True);
    }
    // A picture bullet may be kept among the preserved children with no entry in the bullet group,
    // so it is looked for separately before the answer falls back to None.
    if (dml::has_preserved_picture_bullet(p->children)) return Ref::borrow(Py_True);
    return Ref::borrow(Py_None);
  });
}

PyResult<void> set_paragraph_bullet(HandleObject& self, Arg value) {
  enum class Choice : uint8_t { kRemove, kNone, kCharacter };
  Choice choice = Choice::kRemove;
  std::string character;
  // True can be read but not assigned, since it does not say which bullet is meant. Copying the
  // property from a numbered paragraph to another one therefore raises this error.
  if (value.object == Py_True) {
    return std::unexpected(value_error("assign a bullet character, False for no bullet, or None"));
  }
  // The comparison is by identity with the False object, so an int 0 does not count as "no
  // bullet"; it goes on to the string conversion below.
  if (value.object == Py_False) {
    choice = Choice::kNone;
  } else if (value.object != Py_None) {
    auto text = FromPython<std::string>::convert(value.object);
    if (!text) return std::unexpected(std::move(text.error()));
    if (text->empty()) return std::unexpected(value_error("bullet character must not be empty"));
    // The character is written as an attribute: one XML cannot carry would
    // make the part unreadable.
    if (auto checked = xml::check_xml_chars("bullet character", *text); !checked) {
      std::string message = xml::to_string(checked.error());
      // Cuts the error text's general prefix, when it is there, so that the ValueError starts with
      // the actual complaint.
      constexpr std::string_view kPrefix = "invalid value: ";
      if (message.starts_with(kPrefix)) message.erase(0, kPrefix.size());
      return std::unexpected(value_error(std::move(message)));
    }
    choice = Choice::kCharacter;
    character = std::move(*text);
  }
  return edit_paragraph_properties(self, "Paragraph.bullet",
                                   [&](dml::TextParagraphProperties& p) -> PyResult<void> {
    if (choice == Choice::kRemove) {
      // Passing no group at all removes the whole bullet, colour, size and typeface included. This
      // is why the setter does not go through edit_bullets, which passes a group even when it is
      // empty.
      dml::replace_bullet_properties(p, std::nullopt);
      return {};
    }
    dml::TextParagraphBullets group = p.bullets ? *p.bullets : dml::TextParagraphBullets{};
    if (choice == Choice::kNone) {
      // Only the bullet slot changes for False, so a colour, size or typeface already in the group
      // survives, and assigning a character later picks them up again.
      group.bullet = dml::TextBullet{dml::TextBulletNone{}};
    } else if (group.bullet && std::holds_alternative<dml::TextBulletCharacter>(*group.bullet)) {
      // An existing character bullet is changed in place, which keeps whatever else its record
      // holds. Any other kind is replaced by a new record in the branch below.
      std::get<dml::TextBulletCharacter>(*group.bullet).character = character;
    } else {
      group.bullet = dml::TextBullet{dml::TextBulletCharacter{character, {}}};
    }
    dml::replace_bullet_properties(p, std::move(group));
    return {};
  });
}

PyResult<std::optional<std::string>> paragraph_auto_number(HandleObject& self) {
  using Result = std::optional<std::string>;
  return read_bullets<Result>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Result> {
    if (p == nullptr || !p->bullets || !p->bullets->bullet) return Result();
    const auto* number = std::get_if<dml::TextBulletAutoNumber>(&*p->bullets->bullet);
    // A character bullet, an explicit "no bullet" and a missing one all read as None here, so None
    // does not mean that the paragraph has no bullet.
    if (number == nullptr) return Result();
    return Result(std::string(dml::autonumber_scheme_name(number->scheme)));
  });
}

PyResult<void> set_paragraph_auto_number(HandleObject& self, std::optional<std::string> value) {
  std::optional<dml::TextAutonumberScheme> scheme;
  if (value) {
    // The name is resolved before the edit starts, so an unknown scheme leaves the paragraph
    // alone. The message quotes it through quoted_text, which keeps control characters readable.
    scheme = dml::autonumber_scheme_from_name(*value);
    if (!scheme) {
      return std::unexpected(value_error(
          "auto number scheme must be an ST_TextAutonumberScheme token such as \"arabicPeriod\", got " +
          quoted_text(*value)));
    }
  }
  return edit_bullets(self, "Paragraph.auto_number", [&](dml::TextParagraphBullets& group) -> PyResult<void> {
    auto* number = group.bullet ? std::get_if<dml::TextBulletAutoNumber>(&*group.bullet) : nullptr;
    if (!scheme) {
      // None removes numbering and nothing else: when the bullet is a character, `number` is null
      // and the bullet stays.
      if (number != nullptr) group.bullet.reset();
    } else if (number != nullptr) {
      // Only the scheme is overwritten, so a list starting at 5 still starts at 5 after a change
      // from one scheme to another.
      number->scheme = *scheme;
    } else {
      // Any other bullet is replaced by a new numbering record with no start value carried over,
      // while the group's colour, size and typeface remain.
      dml::TextBulletAutoNumber fresh;
      fresh.scheme = *scheme;
      group.bullet = dml::TextBullet{std::move(fresh)};
    }
    return {};
  });
}

PyResult<std::optional<uint16_t>> paragraph_auto_number_start(HandleObject& self) {
  using Result = std::optional<uint16_t>;
  return read_bullets<Result>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Result> {
    if (p == nullptr || !p->bullets || !p->bullets->bullet) return Result();
    const auto* number = std::get_if<dml::TextBulletAutoNumber>(&*p->bullets->bullet);
    // None covers two cases, a paragraph that is not numbered and a numbered one without a stored
    // start.
    return number ? number->start_at : Result();
  });
}

PyResult<void> set_paragraph_auto_number_start(HandleObject& self, std::optional<uint16_t> value) {
  if (value) {
    // The argument type admits values up to 65535, so the upper bound needs its own test: 40000
    // converts without trouble but is refused here.
    if (*value == 0 || *value > 32767) {
      return std::unexpected(value_error("auto number start must be from 1 to 32767"));
    }
    // A start value has no place to be stored without a numbering record, so the scheme is read
    // first. Clearing with None skips this test and is harmless on an unnumbered paragraph.
    auto numbered = paragraph_auto_number(self);
    if (!numbered) return std::unexpected(std::move(numbered.error()));
    if (!*numbered) return std::unexpected(value_error("the paragraph is not numbered, set auto_number first"));
  }
  return edit_bullets(self, "Paragraph.auto_number_start",
                      [&](dml::TextParagraphBullets& group) -> PyResult<void> {
                        auto* number =
                            group.bullet ? std::get_if<dml::TextBulletAutoNumber>(&*group.bullet) : nullptr;
                        // With None the paragraph may have no numbering, in which case `number` is
                        // null and the group goes back unchanged.
                        if (number != nullptr) number->start_at = value;
                        return {};
                      });
}

PyResult<Ref> paragraph_bullet_color(HandleObject& self) {
  using Rgb = std::optional<dml::Rgb>;
  auto rgb = read_bullets<Rgb>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Rgb> {
    if (p == nullptr || !p->bullets || !p->bullets->color) return Rgb();
    const dml::Color& color = p->bullets->color->color;
    // A colour of another kind, such as a theme colour, has no fixed RGB value to report, so it
    // reads as None, just like a missing one.
    if (color.kind != dml::ColorKind::kSrgb) return Rgb();
    return Rgb(color.rgb);
  });
  if (!rgb) return std::unexpected(std::move(rgb.error()));
  if (!*rgb) return Ref::borrow(Py_None);
  // The Python object is created after read_bullets has returned, from the RGB value it copied
  // out, so no Python code runs inside the read callback.
  return new_rgb_color((*rgb)->r, (*rgb)->g, (*rgb)->b);
}

PyResult<void> set_paragraph_bullet_color(HandleObject& self, Arg value) {
  std::optional<dml::Rgb> rgb;
  if (value.object != Py_None) {
    // The argument is parsed ahead of the edit, and a value that is not a colour raises under the
    // name "bullet_color".
    auto parsed = parse_color_argument(value.object, "bullet_color");
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    rgb = dml::Rgb{parsed->red, parsed->green, parsed->blue};
  }
  return edit_bullets(self, "Paragraph.bullet_color", [&](dml::TextParagraphBullets& group) -> PyResult<void> {
    if (!rgb) {
      group.color.reset();
    } else if (group.color && group.color->color.kind == dml::ColorKind::kSrgb) {
      // A colour that is already sRGB keeps its record and gets new RGB values. A colour of
      // another kind is replaced as a whole in the branch below, since its record describes
      // something else.
      group.color->color.rgb = *rgb;
    } else {
      group.color = dml::TextBulletColor{{}, {}, dml::Color::srgb(*rgb)};
    }
    return {};
  });
}

PyResult<std::optional<double>> paragraph_bullet_size(HandleObject& self) {
  using Result = std::optional<double>;
  return read_bullets<Result>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Result> {
    if (p == nullptr || !p->bullets || !p->bullets->size) return Result();
    const auto* percent = std::get_if<dml::TextBulletSizePercent>(&p->bullets->size->value);
    // A size given in points has no fraction of the text size to report, so it reads as None,
    // although a size is stored.
    if (percent == nullptr) return Result();
    std::string_view text = percent->text;
    double divisor = 100000.0;
    // The same two spellings as in spacing_to_python: "75000" and "75%" both read as 0.75. The
    // suffix is cut from the view alone, so the error below can still quote the full stored text.
    if (!text.empty() && text.back() == '%') {
      text.remove_suffix(1);
      divisor = 100.0;
    }
    auto number = parse_decimal(text);
    if (!number) {
      return std::unexpected(value_error("bullet size " + quoted_text(percent->text) + " is not a number"));
    }
    return Result(*number / divisor);
  });
}

PyResult<void> set_paragraph_bullet_size(HandleObject& self, std::optional<double> value) {
  // The negated range refuses NaN along with values outside the bounds, which matters because the
  // result is cast to an integer below.
  if (value && !(*value >= 0.25 && *value <= 4.0)) {
    return std::unexpected(value_error("bullet size must be from 0.25 to 4.0"));
  }
  return edit_bullets(self, "Paragraph.bullet_size", [&](dml::TextParagraphBullets& group) -> PyResult<void> {
    if (!value) {
      group.size.reset();
    } else {
      dml::TextBulletSize size;
      // The part beyond a thousandth of a percent is cut off, not rounded as line multiples are:
      // 0.756789 becomes "75678". The lowest accepted value, 0.25, gives "25000".
      size.value = dml::TextBulletSizePercent{decimal(int64_t(std::trunc(*value * 100000.0)))};
      group.size = std::move(size);
    }
    return {};
  });
}

PyResult<std::optional<std::string>> paragraph_bullet_font(HandleObject& self) {
  using Result = std::optional<std::string>;
  return read_bullets<Result>(self, [](const dml::TextParagraphProperties* p) -> PyResult<Result> {
    if (p == nullptr || !p->bullets || !p->bullets->typeface) return Result();
    // Copies the name out, because the properties belong to the model and the result outlives the
    // read.
    return Result(p->bullets->typeface->typeface);
  });
}

PyResult<void> set_paragraph_bullet_font(HandleObject& self, std::optional<std::string> value) {
  // Validation happens before the edit, so an empty name raises without touching the paragraph.
  // None gives an empty optional, which assign_font_typeface takes as the order to clear the slot.
  auto font = font_typeface_from_argument(value);
  if (!font) return std::unexpected(std::move(font.error()));
  return edit_bullets(self, "Paragraph.bullet_font", [&](dml::TextParagraphBullets& group) -> PyResult<void> {
    // The font is moved out of the captured result, so this change must not count on finding the
    // name there a second time.
    assign_font_typeface(group.typeface, std::move(*font));
    return {};
  });
}

}  // namespace quarn::py
