/*
 * Reads one chart family element, such as c:barChart, into its typed values and a payload that
 * holds what is needed to write it back. read_plot_family sends each child to the handler for bar,
 * line or the remaining kinds, and the handlers fill one shared builder. The builder numbers the
 * places between known children, so that an unknown child is kept with the place it stood in.
 * After the walk, required children are checked, defaults filled in and the tokens sorted by
 * place. validate_typed_plot holds the rules for a finished family, whether read or built in
 * memory.
 */
#include "chart/plot_family.hh"

#include <algorithm>
#include <charconv>

namespace quarn::chart {

namespace {

// The position in this table is the FamilyKind value, used for lookups in both directions, so the
// order must follow the enum.
constexpr std::array<std::string_view, 7> kFamilyNames{
    "barChart", "lineChart", "pieChart", "doughnutChart", "areaChart", "scatterChart", "radarChart"};

// A number option: digits with an optional "+" (and "-" when signed),
// within [lo, hi].
std::optional<int64_t> parse_option_number(std::string_view text, int64_t lo, int64_t hi,
                                           bool is_signed) {
  std::string_view s = text;
  bool negative = false;
  // One sign at most is removed; in "+-5" the minus is then not a digit, and the text is refused.
  if (!s.empty() && (s[0] == '+' || (is_signed && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Catches the empty text and a sign standing alone.
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Stops long digit strings before the sum can overflow. The cap lies far above the largest
    // bound used here, 500, and leading zeros do not count towards it.
    if (v > 100000) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// State shared by the child handlers during one walk. `name` is a view into the fragment being
// read. The builder is filled by position in read_plot_family, so a field added or moved here must
// be matched there.
struct FamilyBuilder {
  FamilyKind kind;
  std::string_view name;
  PlotFamily family;
  PlotFamilyPayload payload;
  OpaqueTokens tokens;
  // Slot reached so far in the family's child order; an unknown child is stored at this slot.
  uint64_t progress = 0;
  // These are optional so that a second occurrence can be told from a first, and an absent option
  // can get its default after the walk.
  std::optional<BarDirection> bar_direction;
  std::optional<BarGrouping> bar_grouping;
  std::optional<LineGrouping> line_grouping;
  std::optional<uint16_t> gap_width, first_slice_angle;
  std::optional<int8_t> overlap;
  std::optional<uint8_t> hole_size;
  std::optional<bool> marker, smooth;
  std::optional<ScatterStyle> scatter_style;
  std::optional<RadarStyle> radar_style;
  std::optional<DataLabelSettings> data_labels;

  // Series read so far. Handlers call it after adding a series, so the first one already counts as
  // 1.
  uint64_t n() const { return family.series_records.size(); }
  uint64_t a() const { return payload.axis_id_elements.size(); }
  // Takes the larger value, so a known child that appears late in the element does not move the
  // slot back.
  void raise(uint64_t to) { progress = std::max(progress, to); }
  // Stores a child at a given slot, which may differ from the current progress, then makes sure
  // that later unknown children are not placed before it.
  void keep(std::string_view bytes, uint64_t at) {
    xml::push_opaque_token(tokens, at, std::string(bytes));
    raise(at);
  }
};

// Reads an option's val, parses it (nullopt: invalid) and stores it once.
template <class T, class Parse>
Result<void> read_option(FamilyBuilder& b, std::string_view bytes, std::string_view local,
                         ScalarIndex index, std::optional<T>& slot, Parse&& parse) {
  auto s = read_text_val_element(bytes, local);
  if (!s) return std::unexpected(s.error());
  // The value is judged before the duplicate test, so a second element with a bad value is
  // reported as invalid and not as a duplicate.
  std::optional<T> value = parse(s->value);
  if (!value) return std::unexpected(invalid_attribute(local, "val", s->value));
  if (slot) return std::unexpected(duplicate_element("c:" + std::string(local)));
  slot = *value;
  // The stored parts also record that the element was there: a gapWidth of 150 that was written
  // out stays distinct from one left out, though both read as 150.
  b.payload.scalar_parts[index] = std::move(s->parts);
  return {};
}

Result<void> read_bool_option(FamilyBuilder& b, std::string_view bytes, std::string_view local,
                              ScalarIndex index, std::optional<bool>& slot) {
  auto s = read_bool_val_element(bytes, local);
  if (!s) return std::unexpected(s.error());
  // As in read_option, a repeated element is an error and does not replace the first value.
  if (slot) return std::unexpected(duplicate_element("c:" + std::string(local)));
  slot = s->value;
  b.payload.scalar_parts[index] = std::move(s->parts);
  return {};
}

template <class T>
auto number_parser(int64_t lo, int64_t hi, bool is_signed = false) {
  // Captures the bounds by value, so the parser can outlive this call. T must be able to hold lo
  // to hi, since the cast does not check: -100 to 100 fits int8_t.
  return [=](std::string_view t) -> std::optional<T> {
    auto v = parse_option_number(t, lo, hi, is_signed);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
  };
}

Result<void> read_series_into(FamilyBuilder& b, std::string_view bytes, const Bindings& scope) {
  auto s = read_series_element(bytes, scope);
  if (!s) return std::unexpected(s.error());
  // The identity must be copied out before the next line moves the series away.
  b.payload.series_identities.emplace_back(s->idx, s->order);
  b.family.series_records.push_back(std::move(*s));
  return {};
}

Result<void> read_axis_id_into(FamilyBuilder& b, std::string_view bytes) {
  // Refuses a third axis id; having fewer than two is found after the walk. The id list and the
  // element list grow together, so either gives the count.
  if (b.a() >= 2) return std::unexpected(duplicate_element("c:axId"));
  auto id = read_axis_id_value(bytes, "axId");
  if (!id) return std::unexpected(id.error());
  // Taken first, because the next line moves the element.
  b.family.axis_ids.push_back(id->value);
  b.payload.axis_id_elements.push_back(std::move(*id));
  return {};
}

Result<void> read_labels_into(FamilyBuilder& b, std::string_view bytes, const Bindings& scope) {
  auto d = read_data_labels_element(bytes, scope);
  if (!d) return std::unexpected(d.error());
  return set_once(b.data_labels, std::move(*d), "c:dLbls");
}

// Slots in order: barDir 1, grouping 2, then one for each series, labels, gapWidth, overlap and
// the two axis ids. With two series these are 3 and 4, 5, 6, 7, then 8 and 9. An option left out
// still keeps its slot, so the numbering does not depend on what is present.
Result<void> bar_child(FamilyBuilder& b, std::string_view name, std::string_view bytes,
                       const Bindings& scope) {
  if (name == "barDir") {
    if (auto r = read_option(b, bytes, name, kBarDir, b.bar_direction, parse_bar_direction); !r) return r;
    b.raise(1);
  } else if (name == "grouping") {
    if (auto r = read_option(b, bytes, name, kGrouping, b.bar_grouping, parse_bar_grouping); !r) return r;
    b.raise(2);
  } else if (name == "ser") {
    if (auto r = read_series_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + 2);
  } else if (name == "dLbls") {
    if (auto r = read_labels_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + 3);
  } else if (name == "gapWidth") {
    if (auto r = read_option(b, bytes, name, kGapWidth, b.gap_width, number_parser<uint16_t>(0, 500)); !r)
      return r;
    b.raise(b.n() + 4);
  } else if (name == "overlap") {
    if (auto r = read_option(b, bytes, name, kOverlap, b.overlap, number_parser<int8_t>(-100, 100, true));
        !r)
      return r;
    b.raise(b.n() + 5);
  } else if (name == "axId") {
    if (auto r = read_axis_id_into(b, bytes); !r) return r;
    // The id just read is already counted, so the first lands on n + 6 and the second on n + 7.
    b.raise(b.n() + b.a() + 5);
  } else {
    // A child without a typed field, or from another namespace, stays after the last known child.
    // A varyColors that follows grouping is kept at slot 2.
    b.keep(bytes, b.progress);
  }
  return {};
}

// Here the series start right after grouping at slot 1. With one series the order is ser 2, dLbls
// 3, marker 4, smooth 5, and axis ids 6 and 7.
Result<void> line_child(FamilyBuilder& b, std::string_view name, std::string_view bytes,
                        const Bindings& scope) {
  if (name == "grouping") {
    if (auto r = read_option(b, bytes, name, kGrouping, b.line_grouping, parse_line_grouping); !r) return r;
    b.raise(1);
  } else if (name == "ser") {
    if (auto r = read_series_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + 1);
  } else if (name == "dLbls") {
    if (auto r = read_labels_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + 2);
  } else if (name == "marker") {
    if (auto r = read_bool_option(b, bytes, name, kMarker, b.marker); !r) return r;
    b.raise(b.n() + 3);
  } else if (name == "smooth") {
    if (auto r = read_bool_option(b, bytes, name, kSmooth, b.smooth); !r) return r;
    b.raise(b.n() + 4);
  } else if (name == "axId") {
    if (auto r = read_axis_id_into(b, bytes); !r) return r;
    b.raise(b.n() + 4 + b.a());
  } else {
    b.keep(bytes, b.progress);
  }
  return {};
}

Result<void> other_child(FamilyBuilder& b, std::string_view name, std::string_view bytes,
                         const Bindings& scope) {
  const bool owns = family_owns_axes(b.kind);
  // Kinds with axes have a style or grouping element in slot 1 ahead of the series; pie and
  // doughnut have none, so their slots start one lower.
  const uint64_t s = owns ? 1 : 0;
  const bool pie_like = b.kind == FamilyKind::Pie || b.kind == FamilyKind::Doughnut;
  if (name == "ser") {
    if (auto r = read_series_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + s);
  } else if (name == "axId") {
    // An error, and not kept as an unknown child, because a pie or doughnut has no axes to refer
    // to.
    if (!owns)
      return std::unexpected(invalid_value("c:axId", "axis-free plot contains axis reference"));
    if (auto r = read_axis_id_into(b, bytes); !r) return r;
    // Follows labels at n + 2: the two ids take n + 3 and n + 4.
    b.raise(b.n() + b.a() + 2);
  } else if (name == "dLbls") {
    if (auto r = read_labels_into(b, bytes, scope); !r) return r;
    b.raise(b.n() + s + 1);
  } else if (name == "scatterStyle" && b.kind == FamilyKind::Scatter) {
    if (auto r = read_option(b, bytes, name, kStyle, b.scatter_style, parse_scatter_style); !r) return r;
    b.raise(1);
  } else if (name == "radarStyle" && b.kind == FamilyKind::Radar) {
    if (auto r = read_option(b, bytes, name, kStyle, b.radar_style, parse_radar_style); !r) return r;
    b.raise(1);
  } else if (name == "grouping" && b.kind == FamilyKind::Area) {
    if (auto r = read_option(b, bytes, name, kGrouping, b.line_grouping, parse_line_grouping); !r) return r;
    b.raise(1);
  } else if (name == "firstSliceAng" && pie_like) {
    if (auto r = read_option(b, bytes, name, kFirstSliceAng, b.first_slice_angle,
                             number_parser<uint16_t>(0, 360));
        !r)
      return r;
    b.raise(b.n() + 2);
  } else if (name == "holeSize" && b.kind == FamilyKind::Doughnut) {
    if (auto r = read_option(b, bytes, name, kHoleSize, b.hole_size, number_parser<uint8_t>(10, 90)); !r)
      return r;
    b.raise(b.n() + 3);
  } else if (name == "varyColors") {
    // Goes to a fixed slot, before the series, wherever it was found: 0 for pie and doughnut, 1
    // for the others. new_family places its own varyColors token at 0 in the same way.
    b.keep(bytes, s);
  } else if (name == "dropLines" && owns) {
    // Shares the slot of the labels, which puts it behind them and ahead of the axis ids.
    b.keep(bytes, b.n() + s + 1);
  } else if (name == "extLst") {
    // Placed in the last slot of the kind: the slice angle's for pie, the hole size's for
    // doughnut, the second axis id's for the rest.
    b.keep(bytes, b.kind == FamilyKind::Pie ? b.n() + 2
                  : b.kind == FamilyKind::Doughnut ? b.n() + 3
                                                    : b.n() + s + 3);
  } else {
    b.keep(bytes, b.progress);
  }
  return {};
}

ChartError axis_count_error(std::string_view family, uint64_t count) {
  return invalid_value("c:" + std::string(family) + "/c:axId", "expected 2, found " + std::to_string(count));
}

}  // namespace

bool family_owns_axes(FamilyKind kind) {
  return kind != FamilyKind::Pie && kind != FamilyKind::Doughnut;
}

// Knows the seven typed families alone. For others, such as bubbleChart, it returns nothing, and
// the plot area reader then keeps the area opaque.
std::optional<FamilyKind> parse_family_kind(std::string_view local) {
  for (size_t i = 0; i < kFamilyNames.size(); ++i)
    if (kFamilyNames[i] == local) return static_cast<FamilyKind>(i);
  return std::nullopt;
}

std::string_view family_element_name(FamilyKind kind) {
  return kFamilyNames[static_cast<size_t>(kind)];
}

// Expects a fragment whose first element is the family; `bindings` are the prefixes in force
// around it.
Result<PlotFamilyRead> read_plot_family(std::string_view fragment, const Bindings& bindings) {
  xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(unexpected_element("(empty plot family)"));
  const xml::StartTag tag = (*root)->tag();
  const std::string_view local = xml::local_name(tag.name());
  const auto kind = parse_family_kind(local);
  if (!kind) return std::unexpected(unexpected_element(tag.name()));
  const std::string qname = "c:" + std::string(local);
  // An element with no content cannot hold its required children, so it is refused here with the
  // first one its kind needs.
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(missing_element(*kind == FamilyKind::Bar    ? "c:barDir"
                                           : *kind == FamilyKind::Line ? "c:grouping"
                                                                       : "c:ser"));
  auto scope = enter_chart_child(tag, bindings);
  if (!scope) return std::unexpected(scope.error());
  auto split = split_element_attributes(tag);
  if (!split) return std::unexpected(split.error());
  FamilyBuilder b{*kind, local, {}, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  b.family.kind = *kind;
  // Namespace declarations come first and ordinary attributes after them, each group in its own
  // order.
  b.payload.preserved.attributes = std::move(split->declarations);
  for (auto& a : split->ordinary) b.payload.preserved.attributes.push_back(std::move(a));
  auto walked = walk_children(
      reader, **root, *scope, qname,
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        // A child outside ChartML has no name and becomes the empty string, which matches no
        // branch and so ends up kept as text.
        const std::string_view n = name.value_or(std::string_view());
        if (*kind == FamilyKind::Bar) return bar_child(b, n, child, *scope);
        if (*kind == FamilyKind::Line) return line_child(b, n, child, *scope);
        return other_child(b, n, child, *scope);
      },
      [&](std::string_view node) { xml::push_opaque_token(b.tokens, b.progress, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());

  PlotFamily& f = b.family;
  // Turns the optionals into plain values: a missing required child is an error, a missing option
  // gets its default, such as 150 for the gap width or 50 for the hole.
  switch (*kind) {
    case FamilyKind::Bar:
      if (!b.bar_direction) return std::unexpected(missing_element("c:barDir"));
      if (!b.bar_grouping) return std::unexpected(missing_element("c:grouping"));
      if (b.a() != 2) return std::unexpected(axis_count_error(local, b.a()));
      f.bar_direction = *b.bar_direction;
      f.bar_grouping = *b.bar_grouping;
      f.gap_width = b.gap_width.value_or(150);
      f.overlap = b.overlap.value_or(0);
      break;
    case FamilyKind::Line:
      if (!b.line_grouping) return std::unexpected(missing_element("c:grouping"));
      if (b.a() != 2) return std::unexpected(axis_count_error(local, b.a()));
      f.line_grouping = *b.line_grouping;
      f.marker = b.marker.value_or(false);
      f.smooth = b.smooth.value_or(false);
      break;
    case FamilyKind::Pie:
    case FamilyKind::Doughnut:
      f.first_slice_angle = b.first_slice_angle.value_or(0);
      f.doughnut_hole_size = b.hole_size.value_or(50);
      break;
    case FamilyKind::Area:
      // Exactly two axis ids are needed. A third was refused during the walk, so this finds none
      // or one.
      if (b.a() != 2) return std::unexpected(axis_count_error(local, b.a()));
      if (!b.line_grouping) return std::unexpected(missing_element("c:grouping"));
      f.line_grouping = *b.line_grouping;
      break;
    case FamilyKind::Scatter:
      if (b.a() != 2) return std::unexpected(axis_count_error(local, b.a()));
      if (!b.scatter_style) return std::unexpected(missing_element("c:scatterStyle"));
      f.scatter_style = *b.scatter_style;
      break;
    case FamilyKind::Radar:
      if (b.a() != 2) return std::unexpected(axis_count_error(local, b.a()));
      if (!b.radar_style) return std::unexpected(missing_element("c:radarStyle"));
      f.radar_style = *b.radar_style;
      break;
  }
  f.data_labels = std::move(b.data_labels);
  if (auto v = validate_typed_plot(f); !v) return std::unexpected(v.error());

  // The last slot a token can have. For two series the second axis id is at 9 in a bar chart and 8
  // in a line chart, which is n + 7 and n + 6.
  const uint64_t bound = *kind == FamilyKind::Bar    ? b.n() + 7
                         : *kind == FamilyKind::Line ? b.n() + 6
                                                     : std::max(b.progress, b.n() + 6);
  // Sorting is needed because varyColors, dropLines and extLst are given fixed slots and may have
  // been met in another order.
  b.payload.preserved.tokens = order_tokens_by_position(std::move(b.tokens), bound);
  b.payload.axis_ids = f.axis_ids;
  if (*kind == FamilyKind::Bar) {
    b.payload.element_kind.tag = FamilyElementKind::Tag::Bar;
  } else if (*kind == FamilyKind::Line) {
    b.payload.element_kind.tag = FamilyElementKind::Tag::Line;
  } else {
    b.payload.element_kind.name = std::string(local);
  }
  return PlotFamilyRead{std::move(b.family), std::move(b.payload)};
}

// Repeats the range limits of the reader, because a family built in memory has not been through
// read_option.
Result<void> validate_typed_plot(const PlotFamily& f) {
  switch (f.kind) {
    case FamilyKind::Bar:
      if (f.gap_width > 500) return std::unexpected(invalid_value("c:gapWidth", std::to_string(f.gap_width)));
      if (f.overlap < -100 || f.overlap > 100)
        return std::unexpected(invalid_value("c:overlap", std::to_string(int{f.overlap})));
      break;
    case FamilyKind::Pie:
    case FamilyKind::Doughnut:
      if (f.first_slice_angle > 360)
        return std::unexpected(invalid_value("c:firstSliceAng", std::to_string(f.first_slice_angle)));
      // A pie carries the default hole size as well, but the limits apply to a doughnut alone.
      if (f.kind == FamilyKind::Doughnut && (f.doughnut_hole_size < 10 || f.doughnut_hole_size > 90))
        return std::unexpected(invalid_value("c:holeSize", std::to_string(f.doughnut_hole_size)));
      break;
    case FamilyKind::Scatter:
      // Text X values are kept as read: a series built in memory must bring
      // numbers, one read from a part may hold the texts it was written with.
      for (const ChartSeriesRecord& s : f.series_records)
        if (!s.wrappers_as_read &&
            (!s.category_source || s.category_source->index() != 1))
          return std::unexpected(invalid_value("c:xVal", "scatter series requires numeric x values"));
      break;
    default:
      break;
  }
  // Comes after the switch, so a value out of range is reported before a missing series.
  if (f.series_records.empty()) return std::unexpected(missing_element("c:ser"));
  for (const ChartSeriesRecord& s : f.series_records) {
    if (s.bubble_size_source || s.bubble_sizes_kept_whole)
      return std::unexpected(
          invalid_value("c:bubbleSize", "bubble size is only valid in an opaque bubble plot"));
    if (f.kind == FamilyKind::Scatter) {
      // A series read from a part must have used the x/y wrappers if it stands in a scatter plot;
      // a series of another kind must not have them, whatever its source.
      if (!s.uses_xy_wrappers && s.wrappers_as_read)
        return std::unexpected(invalid_value("c:ser", "scatter plots require xVal/yVal wrappers"));
    } else if (s.uses_xy_wrappers) {
      return std::unexpected(invalid_value("c:ser", "x/y wrappers are only valid in scatter plots"));
    }
  }
  // Compares ids only when both are there; the count itself is checked by read_plot_family.
  if (family_owns_axes(f.kind) && f.axis_ids.size() == 2) {
    if (f.axis_ids[0] == f.axis_ids[1])
      return std::unexpected(duplicate_element("c:axId " + i64_to_decimal_string(f.axis_ids[0])));
    // Accepts what fits either a signed or an unsigned 32-bit number: -2147483648 and 4294967295
    // pass, 4294967296 does not.
    for (int64_t id : f.axis_ids)
      if (id < -2147483648LL || id > 4294967295LL)
        return std::unexpected(invalid_value("c:axId", i64_to_decimal_string(id)));
  }
  // Format code and separator are free text that ends up in XML, so their characters are checked
  // before anything is written.
  if (f.data_labels) {
    if (f.data_labels->number_format)
      if (auto c = check_number_format_code(f.data_labels->number_format->format_code); !c) return c;
    if (f.data_labels->separator)
      if (auto c = check_chart_xml_text(*f.data_labels->separator, "c:separator"); !c) return c;
  }
  // Runs over the series values last, once the structure of the family is known to be right.
  for (const ChartSeriesRecord& s : f.series_records)
    if (auto v = validate_num_ref(s.value_source); !v) return v;
  return {};
}

}  // namespace quarn::chart
