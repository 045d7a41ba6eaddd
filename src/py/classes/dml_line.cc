// LineFormat and LineEndFormat: a shape's outline or a cell border, and one
// end of it, edited in place.
#include "py/classes.hh"
#include "py/classes/format_support.hh"
#include "py/classes/text_support.hh"
#include "py/convert.hh"

namespace quarn::py {
namespace {

using Line = std::optional<dml::LineProperties>;

PyResult<FillOwnerKind> line_kind_of(HandleObject& self) {
  const auto& index = self.value.identity.index;
  if (!index || !is_line_kind(FillOwnerKind(*index & 0xff)) || (*index & 0xff) > 7) {
    return std::unexpected(internal_kind_error());
  }
  return FillOwnerKind(*index & 0xff);
}

// ------------------------------------------------------------ LineFormat

// The dash table: MSO_LINE_DASH_STYLE value by preset index.
constexpr int32_t kDashValues[] = {1, 13, 3, 4, 2, 7, 5, 12, 8, 6, 14};

std::optional<dml::PresetLineDash> preset_of_value(int32_t value) {
  for (size_t i = 0; i < std::size(kDashValues); ++i) {
    if (kDashValues[i] == value) return dml::PresetLineDash(i);
  }
  return std::nullopt;
}

// The shared write steps: the line (or an empty one; none with `removes`
// leaves a missing line missing), the change, the in-place store.
template <class Change>
PyResult<void> edit_line(HandleObject& self, FillOwnerKind kind, HandleKind handle_kind, bool removes,
                         Change&& change) {
  auto line = checked_current_line(self, kind);
  if (!line) return std::unexpected(std::move(line.error()));
  if (!*line && removes) return {};
  dml::LineProperties edited = *line ? std::move(**line) : dml::LineProperties{};
  change(edited);
  return set_owner_line(self, kind, handle_kind, std::move(edited));
}

PyResult<Ref> line_fill(HandleObject& self) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto line = checked_current_line(self, *kind); !line) return std::unexpected(std::move(line.error()));
  return new_fill_view(self, *kind);
}

PyResult<Ref> line_color(HandleObject& self) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto line = checked_current_line(self, *kind); !line) return std::unexpected(std::move(line.error()));
  return derived_view(self, kColorFormatClass, color_owner_index({ColorOwnerVariant::kLineColor, *kind}));
}

PyResult<Ref> line_width(HandleObject& self) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto line = checked_current_line(self, *kind);
  if (!line) return std::unexpected(std::move(line.error()));
  return length_from_emu(*line && (*line)->w ? int64_t(*(*line)->w) : 0);
}

PyResult<void> set_line_width(HandleObject& self, std::optional<int64_t> value) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  const int64_t width = value.value_or(0);
  if (auto line = checked_current_line(self, *kind); !line) return std::unexpected(std::move(line.error()));
  if (width < 0 || width > int64_t(dml::kMaxLineWidth)) {
    return std::unexpected(value_error("line width must be between 0 and " + std::to_string(dml::kMaxLineWidth) +
                                       " EMU, got " + std::to_string(width)));
  }
  return edit_line(self, *kind, line_handle_kind(*kind), false,
                   [&](dml::LineProperties& line) { line.w = uint32_t(width); });
}

PyResult<Ref> line_dash_style(HandleObject& self) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto line = checked_current_line(self, *kind);
  if (!line) return std::unexpected(std::move(line.error()));
  if (!*line || !(*line)->dash) return Ref::borrow(Py_None);
  const auto* preset = std::get_if<dml::PresetDash>(&*(*line)->dash);
  if (preset == nullptr) return Ref::borrow(Py_None);
  return dml_enum_member("MSO_LINE_DASH_STYLE", kDashValues[uint8_t(preset->value)]);
}

PyResult<void> set_line_dash_style(HandleObject& self, std::optional<int32_t> value) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto line = checked_current_line(self, *kind); !line) return std::unexpected(std::move(line.error()));
  std::optional<dml::PresetLineDash> preset;
  if (value) {
    preset = preset_of_value(*value);
    if (!preset) {
      return std::unexpected(value_error("dash style must be an MSO_LINE_DASH_STYLE member other than DASH_STYLE_MIXED"));
    }
  }
  return edit_line(self, *kind, line_handle_kind(*kind), !value, [&](dml::LineProperties& line) {
    if (!preset) {
      line.dash.reset();
    } else if (auto* current = line.dash ? std::get_if<dml::PresetDash>(&*line.dash) : nullptr) {
      current->value = *preset;
    } else {
      line.dash = dml::PresetDash{*preset, {}};
    }
  });
}

enum class EndKind : uint64_t { kHead = 0, kTail = 1 };

PyResult<Ref> new_line_end(HandleObject& self, EndKind end) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto line = checked_current_line(self, *kind); !line) return std::unexpected(std::move(line.error()));
  return derived_view(self, kLineEndFormatClass, (uint64_t(end) << 8) | uint64_t(*kind));
}

PyResult<Ref> line_head_end(HandleObject& self) { return new_line_end(self, EndKind::kHead); }
PyResult<Ref> line_tail_end(HandleObject& self) { return new_line_end(self, EndKind::kTail); }

constexpr Member kLineFormatMembers[] = {
    prop<&line_fill>("fill"),
    prop<&line_color>("color", "Returns the line colour. Setting its `rgb` makes the line fill solid."),
    prop<&line_width, &set_line_width>("width"),
    prop<&line_dash_style, &set_line_dash_style>(
        "dash_style",
        "Returns the preset dash, or `None` without one or with a custom dash.\n"
        "Writes `a:prstDash`. `None` removes a preset or custom dash."),
    prop<&line_head_end>("head_end", "Returns the `a:headEnd`, the end at the first point of the line."),
    prop<&line_tail_end>("tail_end", "Returns the `a:tailEnd`, the end at the last point of the line."),
};

// --------------------------------------------------------- LineEndFormat

struct EndView {
  FillOwnerKind kind;
  EndKind end;
};

PyResult<EndView> end_of(HandleObject& self) {
  auto kind = line_kind_of(self);
  if (!kind) return std::unexpected(std::move(kind.error()));
  const uint64_t end = *self.value.identity.index >> 8;
  if (end > 1) return std::unexpected(internal_kind_error());
  return EndView{*kind, EndKind(end)};
}

HandleKind end_handle_kind(const EndView& view) {
  static constexpr std::string_view kSuffixes[2][8] = {
      {".border_left.head_end", ".border_right.head_end", ".border_top.head_end", ".border_bottom.head_end", "",
       ".line.head_end", "", ""},
      {".border_left.tail_end", ".border_right.tail_end", ".border_top.tail_end", ".border_bottom.tail_end", "",
       ".line.tail_end", "", ""}};
  return {"line end", kSuffixes[uint64_t(view.end)][uint8_t(view.kind)]};
}

std::optional<dml::LineEnd> dml::LineProperties::* end_member(EndKind end) {
  return end == EndKind::kHead ? &dml::LineProperties::head_end : &dml::LineProperties::tail_end;
}

// The line of the end's owner after the line end's liveness check.
PyResult<Line> read_line_end(HandleObject& self, const EndView& view) {
  auto access = Access::begin(self, end_handle_kind(view));
  if (!access) return std::unexpected(std::move(access.error()));
  return current_owner_line(access->model(), access->ledger(), self.value.identity, access->owner(), view.kind);
}

// MSO_ARROWHEAD_STYLE value by type index, and back.
constexpr int32_t kArrowheadValues[] = {1, 2, 4, 5, 6, 3};

enum class EndAttribute { kType, kWidth, kLength };

template <EndAttribute A>
PyResult<Ref> end_attribute(HandleObject& self) {
  auto view = end_of(self);
  if (!view) return std::unexpected(std::move(view.error()));
  auto line = read_line_end(self, *view);
  if (!line) return std::unexpected(std::move(line.error()));
  if (!*line) return Ref::borrow(Py_None);
  const auto& end = (**line).*end_member(view->end);
  if (!end) return Ref::borrow(Py_None);
  if constexpr (A == EndAttribute::kType) {
    if (!end->type) return Ref::borrow(Py_None);
    return dml_enum_member("MSO_ARROWHEAD_STYLE", kArrowheadValues[uint8_t(*end->type)]);
  } else if constexpr (A == EndAttribute::kWidth) {
    if (!end->w) return Ref::borrow(Py_None);
    return dml_enum_member("MSO_ARROWHEAD_WIDTH", int32_t(*end->w) + 1);
  } else {
    if (!end->len) return Ref::borrow(Py_None);
    return dml_enum_member("MSO_ARROWHEAD_LENGTH", int32_t(*end->len) + 1);
  }
}

template <EndAttribute A>
PyResult<void> set_end_attribute(HandleObject& self, std::optional<int32_t> value) {
  auto view = end_of(self);
  if (!view) return std::unexpected(std::move(view.error()));
  if (value) {
    if constexpr (A == EndAttribute::kType) {
      if (*value < 1 || *value > 6) {
        return std::unexpected(value_error("line end type must be an MSO_ARROWHEAD_STYLE member"));
      }
    } else if (*value < 1 || *value > 3) {
      return std::unexpected(value_error(std::string("line end size must be an ") +
                                         (A == EndAttribute::kWidth ? "MSO_ARROWHEAD_WIDTH" : "MSO_ARROWHEAD_LENGTH") +
                                         " member"));
    }
  }
  if (auto line = read_line_end(self, *view); !line) return std::unexpected(std::move(line.error()));
  return edit_line(self, view->kind, end_handle_kind(*view), !value, [&](dml::LineProperties& line) {
    auto& end = line.*end_member(view->end);
    if (!end) {
      if (!value) return;
      end = dml::LineEnd{};
    }
    if constexpr (A == EndAttribute::kType) {
      end->type.reset();
      if (value) {
        for (size_t i = 0; i < std::size(kArrowheadValues); ++i) {
          if (kArrowheadValues[i] == *value) end->type = dml::LineEndType(i);
        }
      }
    } else {
      auto& slot = A == EndAttribute::kWidth ? end->w : end->len;
      slot.reset();
      if (value) slot = dml::LineEndSize(*value - 1);
    }
    if (!end->type && !end->w && !end->len && end->tokens.empty()) end.reset();
  });
}

constexpr Member kLineEndFormatMembers[] = {
    prop<&end_attribute<EndAttribute::kType>, &set_end_attribute<EndAttribute::kType>>(
        "type", "The arrowhead; the member `NONE` writes the token `none`, as PowerPoint scripting does."),
    prop<&end_attribute<EndAttribute::kWidth>, &set_end_attribute<EndAttribute::kWidth>>("width"),
    prop<&end_attribute<EndAttribute::kLength>, &set_end_attribute<EndAttribute::kLength>>("length"),
};

}  // namespace

constinit ClassDef kLineFormatClass = handle_class(
    "LineFormat",
    "A live view of the outline of one shape, picture, or connector, or of one\n"
    "table cell border.",
    kLineFormatMembers);
constinit ClassDef kLineEndFormatClass = handle_class(
    "LineEndFormat",
    "A live view of one end of a line, its `a:headEnd` or `a:tailEnd`.\n\n"
    "Each property is `None` when its attribute is absent, and assigning `None`\n"
    "removes the attribute. An end left with no attribute is removed; an `a:ln`\n"
    "left empty is kept.",
    kLineEndFormatMembers);

}  // namespace quarn::py
