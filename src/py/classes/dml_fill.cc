// FillFormat: the fill of a shape, a background, a table cell or a line.
#include <cmath>

#include "core/fill_edit.hh"
#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/shape_support.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"
#include "py/core_error.hh"
#include "py/proofs.hh"
#include "py/resolve.hh"

namespace quarn::py {
namespace {

using OptionalFill = std::optional<dml::Fill>;

// The position is the MSO_PATTERN_TYPE number less one: "pct5" is 1 and "diagCross" is 54. The
// pattern getter searches the table and the setter indexes it, so moving an entry changes the
// meaning of both.
constexpr std::string_view kPatterns[] = {
    "pct5",     "pct10",     "pct20",     "pct25",     "pct30",      "pct40",      "pct50",     "pct60",
    "pct70",    "pct75",     "pct80",     "pct90",     "dkHorz",     "dkVert",     "dkDnDiag",  "dkUpDiag",
    "smCheck",  "trellis",   "ltHorz",    "ltVert",    "ltDnDiag",   "ltUpDiag",   "smGrid",    "dotDmnd",
    "wdDnDiag", "wdUpDiag",  "dashUpDiag", "dashDnDiag", "narVert",  "narHorz",    "dashVert",  "dashHorz",
    "lgConfetti", "lgGrid",  "horzBrick", "lgCheck",   "smConfetti", "zigZag",     "solidDmnd", "diagBrick",
    "openDmnd", "plaid",     "sphere",    "weave",     "dotGrid",    "divot",      "shingle",   "wave",
    "horz",     "vert",      "cross",     "dnDiag",    "upDiag",     "diagCross"};
// Ties the length to the bound 54 in set_fill_pattern, which indexes without a further check. It
// notices a lost or added entry but not two that were swapped.
static_assert(std::size(kPatterns) == 54);

// Declares its own namespace because it is parsed on its own. Its angle of 16200000 is 270 degrees
// clockwise, so gradient_angle reads 90 on a fresh gradient.
constexpr std::string_view kBuiltinGradient =
    "<a:gradFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" rotWithShape=\"1\">"
    "<a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"accent1\"><a:tint val=\"100000\"/><a:shade val=\"100000\"/>"
    "<a:satMod val=\"130000\"/></a:schemeClr></a:gs>"
    "<a:gs pos=\"100000\"><a:schemeClr val=\"accent1\"><a:tint val=\"50000\"/><a:shade val=\"100000\"/>"
    "<a:satMod val=\"350000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill>";
constexpr std::string_view kBuiltinPattern =
    "<a:pattFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" prst=\"pct5\">"
    "<a:fgClr><a:srgbClr val=\"000000\"/></a:fgClr><a:bgClr><a:srgbClr val=\"FFFFFF\"/></a:bgClr>"
    "</a:pattFill>";

// Meant only for text put together in this file, which is why a parse failure is an internal error
// and not blamed on the caller's argument.
PyResult<dml::Fill> builtin_fill(std::string_view text) {
  auto fill = dml::read_fill(text);
  if (!fill) return std::unexpected(PyError::internal("built-in fill XML is valid"));
  return std::move(*fill);
}

PyResult<FillOwnerKind> kind_of(HandleObject& self) {
  auto kind = fill_owner_kind_of(self);
  if (!kind) return std::unexpected(internal_kind_error());
  return *kind;
}

// The kind and the current fill after the liveness check.
struct Current {
  FillOwnerKind kind;
  OptionalFill fill;
};
// Most accessors begin here. The fill returned is held by value, so changing it does nothing to
// the document until it is passed to set_owner_fill or replace_view_fill. An empty fill means that
// none is recorded, which differs from an explicit a:noFill.
PyResult<Current> current(HandleObject& self) {
  auto kind = kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto fill = checked_current_fill(self, *kind, fill_handle_kind(*kind));
  if (!fill) return std::unexpected(std::move(fill.error()));
  return Current{*kind, std::move(*fill)};
}

// An absent fill holds no type, so callers need no separate test for emptiness.
template <class T>
bool holds(const OptionalFill& fill) {
  return fill && std::holds_alternative<T>(*fill);
}

PyResult<Ref> fill_type(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (!now->fill) return Ref::borrow(Py_None);
  // Indexed by the position of the alternative in the dml::Fill variant, so reordering or
  // extending that variant requires the same change here.
  static constexpr int32_t kValues[] = {5, 1, 3, 2, 6};
  return dml_enum_member("MSO_FILL_TYPE", kValues[now->fill->index()]);
}

// Returning early keeps the colour of a fill that is already solid. A new solid fill starts
// without a colour, so its fore_color can be fetched at once but reads None until it is set.
PyResult<void> fill_solid(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (holds<dml::SolidFill>(now->fill)) return {};
  return replace_view_fill(self, now->kind, dml::SolidFill{});
}

// Stores a:noFill even if the fill was absent: no fill recorded reads as type None, while this
// state reads as an enum member.
PyResult<void> fill_background(HandleObject& self) {
  auto kind = kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  return replace_view_fill(self, *kind, dml::NoFill{});
}

// Calling it on a gradient must not reset the stops, angle or path, hence the early return. Any
// other fill is replaced whole and its colours are not carried over.
PyResult<void> fill_gradient(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (holds<dml::GradientFill>(now->fill)) return {};
  auto fill = builtin_fill(kBuiltinGradient);
  if (!fill) return std::unexpected(std::move(fill.error()));
  return replace_view_fill(self, now->kind, std::move(*fill));
}

PyResult<void> fill_patterned(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (holds<dml::PatternFill>(now->fill)) return {};
  auto fill = builtin_fill(kBuiltinPattern);
  if (!fill) return std::unexpected(std::move(fill.error()));
  return replace_view_fill(self, now->kind, std::move(*fill));
}

// Works in a fixed order: refuse lines, check that the view is live, read the image, and only then
// begin the mutation. A dead view therefore fails before a stream is consumed, and a stream's own
// Python code has finished running before the mutation starts.
PyResult<void> fill_picture(HandleObject& self, Arg image_file) {
  auto kind = kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (is_line_kind(*kind)) {
    return std::unexpected(PyError::builtin(PyExc_TypeError, "a line cannot take a picture fill"));
  }
  if (auto now = current(self); !now) return std::unexpected(std::move(now.error()));
  auto image = read_binary_argument(image_file.object);
  if (!image) {
    // Adds the parameter name to the error, since the reader of the bytes does not know which
    // argument they came from.
    image.error().note_argument("image_file");
    return std::unexpected(std::move(image.error()));
  }
  auto begun = Mutation::begin(self, fill_handle_kind(*kind), "FillFormat.picture",
                               AbsentOwner{nullptr, "fill owner is absent"});
  if (!begun) return std::unexpected(std::move(begun.error()));
  Mutation& m = *begun;
  auto root = owner_path_root(m.owner().path);
  if (!root) return std::unexpected(std::move(root.error()));
  // Background is the starting choice, and a shape or a cell overrides it. Lines were refused
  // above, so a further kind of fill owner would be treated as a background unless it gets a
  // branch here.
  core::FillOwner owner = core::fill_owners::OwnerBackground{*root};
  if (*kind == FillOwnerKind::kShapeFill) {
    owner = core::fill_owners::OwnerShape{*root, path_shape_indices(m.owner().path)};
  } else if (*kind == FillOwnerKind::kCellFill) {
    // A cell is addressed by its table's shape indices plus row and column, all taken from the
    // owner path that the mutation resolved. A path without either segment is refused, so the
    // picture cannot land in another cell.
    auto row = segment_value(m.owner().path, SegmentKind::kRow);
    if (!row) return std::unexpected(value_error("cell row is absent"));
    auto column = segment_value(m.owner().path, SegmentKind::kColumn);
    if (!column) return std::unexpected(value_error("cell column is absent"));
    owner = core::fill_owners::OwnerTableCell{*root, path_shape_indices(m.owner().path), *row, *column};
  }
  if (auto done = core::set_picture_fill(m.edited(), owner, opc::make_shared_bytes(std::move(image->data)), image->name); !done) {
    return std::unexpected(map_core_error(std::move(done.error())));
  }
  if (auto published = m.commit_unchanged(); !published) return published;
  // The stop records of this owner describe a gradient that the picture has replaced. They are
  // dropped only after the commit succeeds, so a failed commit leaves them matching the unchanged
  // document.
  drop_fill_owner_entries(document_of(self.value).ledger.gradient_ownership, self.value.identity, uint8_t(*kind));
  return {};
}

// Checks the fill now but hands out a view that stores only the slot and the owner kind, packed
// into an index. The view reads the fill again on each access, so if the fill later becomes a
// gradient, its rgb gives None.
PyResult<Ref> fill_fore_color(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (!holds<dml::SolidFill>(now->fill) && !holds<dml::PatternFill>(now->fill)) {
    return std::unexpected(no_foreground_error(now->fill));
  }
  return derived_view(self, kColorFormatClass, color_owner_index({ColorOwnerVariant::kFill, now->kind}));
}

// Stricter than fore_color, because only a pattern has a second colour. The resulting view also
// fails on later reads once the pattern is gone.
PyResult<Ref> fill_back_color(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  if (!holds<dml::PatternFill>(now->fill)) return std::unexpected(no_pattern_error(now->fill));
  return derived_view(self, kColorFormatClass, color_owner_index({ColorOwnerVariant::kBackColor, now->kind}));
}

// A pattern without a preset and one whose preset is not in the table both read as None; a fill
// that is no pattern raises an error instead.
PyResult<Ref> fill_pattern(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  const auto* pattern = now->fill ? std::get_if<dml::PatternFill>(&*now->fill) : nullptr;
  if (pattern == nullptr) return std::unexpected(no_pattern_error(now->fill));
  if (!pattern->prst) return Ref::borrow(Py_None);
  for (size_t i = 0; i < std::size(kPatterns); ++i) {
    if (kPatterns[i] == *pattern->prst) return dml_enum_member("MSO_PATTERN_TYPE", int32_t(i + 1));
  }
  return Ref::borrow(Py_None);
}

// Edits an existing pattern and does not create one, so patterned() has to come first for other
// fills. The range is checked before the document is read and keeps value - 1 inside the table;
// both colours are retained.
PyResult<void> set_fill_pattern(HandleObject& self, int32_t value) {
  if (value < 1 || value > 54) {
    return std::unexpected(value_error("pattern must be an MSO_PATTERN_TYPE member other than MIXED"));
  }
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  auto* pattern = now->fill ? std::get_if<dml::PatternFill>(&*now->fill) : nullptr;
  if (pattern == nullptr) return std::unexpected(no_pattern_error(now->fill));
  pattern->prst = std::string(kPatterns[value - 1]);
  return replace_view_fill(self, now->kind, std::move(*now->fill));
}

bool is_alpha(const dml::ColorTransform& t) {
  return t.kind == dml::ColorTransformKind::kAlpha || t.kind == dml::ColorTransformKind::kAlphaOff ||
         t.kind == dml::ColorTransformKind::kAlphaMod;
}

// Only a solid fill has a transparency here, and one without a colour reads 0.0. Transforms apply
// in stored order: alpha sets, alphaOff adds and alphaMod multiplies. Alpha 80000 followed by
// alphaMod 50000 gives 0.4, so the result is 0.6.
PyResult<Ref> fill_transparency(HandleObject& self) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  const auto* solid = now->fill ? std::get_if<dml::SolidFill>(&*now->fill) : nullptr;
  if (solid == nullptr) return Ref::borrow(Py_None);
  double alpha = 1.0;
  if (solid->color) {
    for (const auto& t : solid->color->transforms) {
      if (t.kind == dml::ColorTransformKind::kAlpha) alpha = t.value / 100000.0;
      if (t.kind == dml::ColorTransformKind::kAlphaOff) alpha += t.value / 100000.0;
      if (t.kind == dml::ColorTransformKind::kAlphaMod) alpha *= t.value / 100000.0;
    }
  }
  // Offsets can leave the range: alpha 50000 with alphaOff 70000 makes 1.2, which is cut to 1.0
  // and reads as fully opaque.
  alpha = std::clamp(alpha, 0.0, 1.0);
  Ref result = Ref::steal(PyFloat_FromDouble(1.0 - alpha));
  if (!result) return fetch_error();
  return result;
}

PyResult<void> set_fill_transparency(HandleObject& self, double value) {
  if (!std::isfinite(value) || value < 0.0 || value > 1.0) {
    return std::unexpected(value_error("transparency must be finite and from zero to one"));
  }
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  auto* solid = now->fill ? std::get_if<dml::SolidFill>(&*now->fill) : nullptr;
  if (solid == nullptr) {
    return std::unexpected(PyError::builtin(PyExc_TypeError, "transparency requires a solid fill"));
  }
  // Alpha is stored as a transform of a colour, so a solid fill without one needs a colour first,
  // and black is used.
  if (!solid->color) {
    // A colour the model keeps only as preserved content would stand
    // beside the black one written here.
    if (dml::opaque_tokens_contain_color(solid->opaque)) {
      return std::unexpected(value_error(
          "fill colour is an a:scrgbClr or a:hslClr, which quarn does not model, set fore_color.rgb first"));
    }
    solid->color = dml::Color::srgb(dml::Rgb{0, 0, 0});
  }
  // All three alpha kinds must go, since a remaining alphaOff or alphaMod would shift the new
  // value when it is read. Luminance and other transforms stay.
  std::erase_if(solid->color->transforms, is_alpha);
  // Halves go to even, as every other stored fraction does.
  const int32_t alpha = int32_t(std::nearbyint((1.0 - value) * 100000.0));
  // Opaque is expressed by having no alpha at all. A transparency of 0.25 stores 75000, while 0.0
  // stores nothing.
  if (alpha != 100000) solid->color->transforms.push_back({dml::ColorTransformKind::kAlpha, alpha});
  return set_owner_fill(self, now->kind, fill_handle_kind(now->kind), std::move(*now->fill));
}

// ------------------------------------------------------------- gradients

PyResult<dml::GradientFill> current_gradient_of(HandleObject& self, FillOwnerKind& kind) {
  auto now = current(self);
  if (!now) return std::unexpected(std::move(now.error()));
  // Passed back for the later write, so that a setter stores the gradient to the same owner kind
  // it was read from.
  kind = now->kind;
  if (!holds<dml::GradientFill>(now->fill)) return std::unexpected(not_gradient_error(now->fill));
  return std::get<dml::GradientFill>(std::move(*now->fill));
}

PyError not_linear_error() { return value_error("not a linear gradient"); }

// A gradient with a path shade or with no shade has no angle and raises ValueError, as does a fill
// that is not a gradient.
PyResult<double> fill_gradient_angle(HandleObject& self) {
  FillOwnerKind kind{};
  auto gradient = current_gradient_of(self, kind);
  if (!gradient) return std::unexpected(std::move(gradient.error()));
  const auto* linear = gradient->shade ? std::get_if<dml::LinearShade>(&*gradient->shade) : nullptr;
  if (linear == nullptr) return std::unexpected(not_linear_error());
  // DrawingML turns clockwise, Python counter-clockwise.
  const double degrees = linear->ang / 60000.0;
  // 2700000 is 45 degrees clockwise and reads as 315. Zero is kept apart because 360 - 0 would
  // give 360, which lies outside the range from 0 up to 360.
  return degrees == 0.0 ? 0.0 : 360.0 - degrees;
}

PyResult<void> set_fill_gradient_angle(HandleObject& self, double value) {
  if (!std::isfinite(value)) {
    return std::unexpected(value_error("gradient angle must be a finite number of degrees"));
  }
  // fmod keeps the sign of its argument, so negative angles are lifted by a full turn: -90 becomes
  // 270. That gives -16200000 below, and the wrap makes it 5400000, or 90 degrees clockwise, which
  // reads back as 270.
  double turned = std::fmod(value, 360.0);
  if (turned < 0.0) turned += 360.0;
  const double clockwise = std::nearbyint(turned * -60000.0);
  int64_t ang = clockwise >= 9.2e18 ? INT64_MAX : clockwise <= -9.2e18 ? INT64_MIN : int64_t(clockwise);
  // Wrapping the integer also covers an angle that reached exactly 360 after rounding, as a tiny
  // negative input does; it ends as 0. The remainder can be negative in C++, hence the added turn.
  ang %= 21600000;
  if (ang < 0) ang += 21600000;
  FillOwnerKind kind{};
  auto gradient = current_gradient_of(self, kind);
  if (!gradient) return std::unexpected(std::move(gradient.error()));
  auto* linear = gradient->shade ? std::get_if<dml::LinearShade>(&*gradient->shade) : nullptr;
  if (linear == nullptr) return std::unexpected(not_linear_error());
  linear->ang = int32_t(ang);
  // The shade remembers that the attribute was missing, and this no longer holds once an angle has
  // been assigned.
  linear->ang_absent = false;
  // The stops keep their tokens: only the shade changed.
  return set_owner_fill(self, kind, fill_handle_kind(kind), std::move(*gradient));
}

// Indexed by the path value of PathShade, so the order follows that enum and not the order of the
// names in messages.
constexpr std::string_view kPathNames[] = {"shape", "circle", "rect"};

// None stands for a linear gradient and also for one without any shade, so it does not promise
// that gradient_angle can be read.
PyResult<Ref> fill_gradient_path(HandleObject& self) {
  FillOwnerKind kind{};
  auto gradient = current_gradient_of(self, kind);
  if (!gradient) return std::unexpected(std::move(gradient.error()));
  const auto* path = gradient->shade ? std::get_if<dml::PathShade>(&*gradient->shade) : nullptr;
  if (path == nullptr) return Ref::borrow(Py_None);
  return to_python(std::string(kPathNames[uint8_t(path->path)]));
}

// The shade of a fixed fragment, read through a wrapper gradient.
PyResult<dml::GradientShade> builtin_shade(std::string_view fragment) {
  // The fragment uses the prefix "a", which only this wrapper declares, so it could not be parsed
  // alone. The two empty stops merely complete the gradient and are thrown away with it.
  std::string text =
      "<a:gradFill xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:gsLst>"
      "<a:gs pos=\"0\"/><a:gs pos=\"100000\"/></a:gsLst>";
  text.append(fragment);
  text += "</a:gradFill>";
  auto fill = builtin_fill(text);
  if (!fill) return std::unexpected(std::move(fill.error()));
  auto* gradient = std::get_if<dml::GradientFill>(&*fill);
  if (gradient == nullptr || !gradient->shade) {
    return std::unexpected(
        PyError::internal("internal error: entered unreachable code: a gradFill parses as a gradient"));
  }
  return std::move(*gradient->shade);
}

// A double-quoted literal of the text for the message, with quotes,
// backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      // The unsigned cast matters where char is signed: bytes of 0x80 and above would be negative
      // and count as control characters. With it they pass unchanged, so UTF-8 text stays whole.
      // Byte 0x1f comes out as \x1f.
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

PyResult<void> set_fill_gradient_path(HandleObject& self, std::optional<std::string> value) {
  std::string_view fragment = "<a:lin ang=\"0\" scaled=\"0\"/>";
  // Must outlive the if block, because fragment is only a view into this string when builtin_shade
  // reads it.
  std::string path;
  if (value) {
    // The value is pasted into XML below, so it must be one of these exact names; no escaping
    // takes place.
    if (*value != "circle" && *value != "rect" && *value != "shape") {
      return std::unexpected(
          value_error("gradient path must be circle, rect, shape, or None, got " + quoted(*value)));
    }
    path = "<a:path path=\"" + *value + "\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>";
    fragment = path;
  }
  auto shade = builtin_shade(fragment);
  if (!shade) return std::unexpected(std::move(shade.error()));
  FillOwnerKind kind{};
  auto gradient = current_gradient_of(self, kind);
  if (!gradient) return std::unexpected(std::move(gradient.error()));
  // Only the shade changes and the stops are kept. The old shade is not consulted, so assigning
  // None to a gradient that is already linear turns its angle back to 0.
  gradient->shade = std::move(*shade);
  return set_owner_fill(self, kind, fill_handle_kind(kind), std::move(*gradient));
}

PyResult<Ref> fill_gradient_stops(HandleObject& self) {
  auto kind = kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  // The tokens are fetched only for the error they may report, so a failure surfaces when the
  // property is read. The view itself stores just the owner kind and finds its stops later.
  if (auto tokens = gradient_stop_tokens(self, *kind); !tokens) return std::unexpected(std::move(tokens.error()));
  return derived_view(self, kGradientStopsClass, uint64_t(*kind));
}

// An entry with one function is read-only. fore_color and back_color are such entries: a colour is
// changed through the view they return, not by assigning to them.
constexpr Member kFillFormatMembers[] = {
    prop<&fill_type>("type", "The kind of fill as an `MSO_FILL_TYPE` member, or `None` without one."),
    method<&fill_solid, "solid()">("Makes the fill a solid fill; a solid fill stays as it is."),
    method<&fill_background, "background()">("Makes the fill transparent (`a:noFill`)."),
    method<&fill_gradient, "gradient()">(
        "Makes the fill a two-stop linear gradient in the theme's first accent;\n"
        "a gradient stays as it is."),
    method<&fill_patterned, "patterned()">(
        "Makes the fill a 5% black-on-white pattern; a pattern stays as it is."),
    method<&fill_picture, "picture(image_file)">(
        "Fills with an image (bytes, a binary stream or a path), stretched\n"
        "over the owner. Lines cannot take a picture fill."),
    prop<&fill_fore_color>("fore_color", "The colour of a solid fill or the foreground of a pattern."),
    prop<&fill_back_color>("back_color", "The background colour of a pattern."),
    prop<&fill_pattern, &set_fill_pattern>("pattern", "The preset of a pattern as an `MSO_PATTERN_TYPE` member."),
    prop<&fill_gradient_angle, &set_fill_gradient_angle>(
        "gradient_angle",
        "The angle of a linear gradient in degrees counter-clockwise, from 0 up\n"
        "to 360."),
    prop<&fill_gradient_path, &set_fill_gradient_path>(
        "gradient_path", "\"circle\", \"rect\" or \"shape\" for a path gradient, `None` for a linear one."),
    prop<&fill_gradient_stops>("gradient_stops", "The stops of a gradient fill."),
    prop<&fill_transparency, &set_fill_transparency>(
        "transparency",
        "The transparency of a solid fill from 0.0 (opaque) to 1.0, or `None`\n"
        "for other fills."),
};

}  // namespace

// Constant-initialised, so it does not depend on the order in which source files set up their
// globals.
constinit ClassDef kFillFormatClass = handle_class(
    "FillFormat", "A live view of one shape fill, line fill, or slide background fill.", kFillFormatMembers);

}  // namespace quarn::py
