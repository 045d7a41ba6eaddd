/*
 * Turns the XML of one chart axis into a ChartAxis and checks the result, both for a single axis
 * and across a list of them. read_chart_axes walks the children of the root once, passes each
 * child it knows to a reader for that element, and keeps everything else as opaque tokens tagged
 * with a slot that records how far the walk had got. Fields that need a default or must be present
 * are gathered in local optionals and settled after the walk. The first error ends the read and is
 * returned. The pairing of axes through their crossing ids needs the full list, so reading one
 * axis does not check it; check_unique_axis_ids does.
 */
#include "chart/axis.hh"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace quarn::chart {

namespace {

// A missing val and an unusable one both fail, with the first reported through kMissingValue. The
// finite test is separate from the parse, so infinity or NaN cannot enter an AxisScaling by this
// route.
Result<Scalar<double>> read_scaling_number(std::string_view fragment, std::string_view local) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute(local, "val", kMissingValue));
  auto v = parse_chart_double(*s->val);
  if (!v || !std::isfinite(*v)) return std::unexpected(invalid_attribute(local, "val", *s->val));
  return Scalar<double>{*v, std::move(s->parts)};
}

// The position of the matching token is cast straight to the enum, so each table must list its
// tokens in the enumerator order. For axPos, "r" is found at index 2 and becomes AxisPosition::R.
// The match is exact, including case, and an unlisted token is an error rather than a default.
template <class E, size_t N>
Result<Scalar<E>> read_token_scalar(std::string_view fragment, std::string_view local,
                                    const std::array<std::string_view, N>& tokens) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute(local, "val", kMissingValue));
  for (size_t i = 0; i < N; ++i)
    if (tokens[i] == *s->val) return Scalar<E>{static_cast<E>(i), std::move(s->parts)};
  return std::unexpected(invalid_attribute(local, "val", *s->val));
}

// These tables are the token side of the enums in axis.hh. Adding or moving an entry in one
// without the other would compile and silently map tokens to the wrong values.
constexpr std::array<std::string_view, 2> kOrientations{"minMax", "maxMin"};
constexpr std::array<std::string_view, 4> kAxisPositions{"b", "l", "r", "t"};
constexpr std::array<std::string_view, 4> kTickMarks{"cross", "in", "none", "out"};
constexpr std::array<std::string_view, 4> kTickLabelPositions{"high", "low", "nextTo", "none"};
// Used in both directions: parse_axis_kind turns a name into an index, and axis_kind_name turns
// the kind back into the name.
constexpr std::array<std::string_view, 4> kAxisKinds{"catAx", "valAx", "dateAx", "serAx"};

// The range joins signed and unsigned 32-bit integers, so an id written either way is accepted.
// Values are not wrapped: -1 and 4294967295 stay two different ids.
bool in_axis_id_range(int64_t v) { return v >= -2147483648LL && v <= 4294967295LL; }

// Stores a scalar that may appear once. The parts serve as the "already seen" mark, since every
// successful store fills them. The test comes before both assignments, so a duplicate leaves the
// first value and its parts untouched.
template <class T>
Result<void> store_scalar(std::optional<T>& value, std::optional<PreservedScalarParts>& parts,
                          Scalar<T>&& s, std::string_view name) {
  if (parts) return std::unexpected(duplicate_element(name));
  value = s.value;
  parts = std::move(s.parts);
  return {};
}

// Reads either kind of gridlines, with local giving the element name to expect. Content other than
// spPr is kept as tokens at position 0 until spPr has been read and at position 1 afterwards,
// which preserves the side of spPr it stood on.
Result<ChartGridlines> read_gridlines(std::string_view fragment, std::string_view local,
                                      const Bindings& bindings) {
  const std::string qname = "c:" + std::string(local);
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, local, qname);
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  auto scope = enter_chart_child(tag, bindings);
  if (!scope) return std::unexpected(scope.error());
  ChartGridlines out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.preserved.attributes = std::move(*attrs);
  uint64_t position = 0;
  auto walked = walk_children(
      reader, *root, *scope, qname,
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        if (name && *name == "spPr") {
          if (auto r = read_chart_shape_properties(child, *scope, out.sp_pr); !r) return r;
          position = 1;
          return {};
        }
        xml::push_opaque_token(out.preserved.tokens, position, std::string(child));
        return {};
      },
      [&](std::string_view node) {
        xml::push_opaque_token(out.preserved.tokens, position, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  // The 1 is the highest position handed out above; it must grow if another child becomes typed
  // here.
  out.preserved.tokens = order_tokens_by_position(std::move(out.preserved.tokens), 1);
  return out;
}

}  // namespace

std::string i64_to_decimal_string(int64_t v) { return std::to_string(v); }

// Takes the local name without a prefix. Any element other than the four axis kinds gives nullopt,
// which read_chart_axes turns into an unexpected element error.
std::optional<AxisKind> parse_axis_kind(std::string_view local) {
  for (size_t i = 0; i < kAxisKinds.size(); ++i)
    if (kAxisKinds[i] == local) return static_cast<AxisKind>(i);
  return std::nullopt;
}

// The index is not checked, so kind must be one of the declared enumerators.
std::string_view axis_kind_name(AxisKind kind) { return kAxisKinds[static_cast<size_t>(kind)]; }

// Slots number the typed children: 1 logBase, 2 orientation, 3 max, 4 min, with 0 for the start.
// An unknown child takes the slot of the furthest typed child before it. With logBase, an unknown
// element and then min, the unknown one is kept at slot 1.
Result<AxisScaling> read_axis_scaling(std::string_view fragment, const Bindings& bindings) {
  xml::Reader reader(fragment);
  auto root = expect_fragment_root(reader, "scaling", "c:scaling");
  if (!root) return std::unexpected(root.error());
  const xml::StartTag tag = root->tag();
  auto scope = enter_chart_child(tag, bindings);
  if (!scope) return std::unexpected(scope.error());
  AxisScaling out;
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  out.preserved.attributes = std::move(*attrs);
  uint64_t slot = 0;
  std::optional<ScalingOrientation> orientation;
  auto walked = walk_children(
      reader, *root, *scope, "c:scaling",
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        // A child that comes without a name becomes the empty string, which equals none of the
        // names below, so it ends up among the opaque tokens.
        const std::string_view n = name.value_or(std::string_view());
        uint64_t child_slot = 0;
        if (n == "logBase" || n == "max" || n == "min") {
          auto v = read_scaling_number(child, n);
          if (!v) return std::unexpected(v.error());
          // All three operands are lvalues of the same type, so the conditional yields a reference
          // to the chosen field and not a copy. Changing the type of one field would break this
          // selection.
          auto& value = n == "logBase" ? out.log_base : n == "max" ? out.max : out.min;
          auto& parts = n == "logBase" ? out.log_base_parts : n == "max" ? out.max_parts : out.min_parts;
          if (auto r = store_scalar(value, parts, std::move(*v), "c:" + std::string(n)); !r) return r;
          child_slot = n == "logBase" ? 1 : n == "max" ? 3 : 4;
        } else if (n == "orientation") {
          auto v = read_token_scalar<ScalingOrientation>(child, "orientation", kOrientations);
          if (!v) return std::unexpected(v.error());
          if (auto r = store_scalar(orientation, out.orientation_parts, std::move(*v), "c:orientation"); !r)
            return r;
          child_slot = 2;
        } else {
          xml::push_opaque_token(out.preserved.tokens, slot, std::string(child));
          return {};
        }
        // The maximum keeps the slot from moving backwards when children are out of order. If max
        // comes before logBase, the slot stays 3, and a later unknown child is kept at 3, not 1.
        slot = std::max(slot, child_slot);
        return {};
      },
      [&](std::string_view node) {
        xml::push_opaque_token(out.preserved.tokens, slot, std::string(node));
      });
  if (!walked) return std::unexpected(walked.error());
  // An absent orientation reads as MinMax. The value alone cannot tell this from an explicit
  // minMax, but orientation_parts is set only in the explicit case.
  out.orientation = orientation.value_or(ScalingOrientation::MinMax);
  out.preserved.tokens = order_tokens_by_position(std::move(out.preserved.tokens), 4);
  // Runs after the walk because min and max can arrive in either order, and comparing them needs
  // both.
  if (auto v = validate_axis_scaling(out); !v) return std::unexpected(v.error());
  return out;
}

// Absent values pass. A log base must lie in 2 to 1000, both ends included. The explicit finite
// test matters for NaN, which would slip through the two range comparisons because both are false
// for it.
Result<void> validate_axis_scaling(const AxisScaling& s) {
  if (s.log_base && (!std::isfinite(*s.log_base) || *s.log_base < 2 || *s.log_base > 1000))
    return std::unexpected(invalid_value("c:logBase", format_chart_double(*s.log_base)));
  if (s.max && !std::isfinite(*s.max))
    return std::unexpected(invalid_value("c:max", format_chart_double(*s.max)));
  if (s.min && !std::isfinite(*s.min))
    return std::unexpected(invalid_value("c:min", format_chart_double(*s.min)));
  // Both ends are known to be finite here. Equal ends are allowed: 5 and 5 pass, while a minimum
  // of 5 with a maximum of 3 fails.
  if (s.min && s.max && *s.min > *s.max)
    return std::unexpected(invalid_value("c:scaling", "minimum " + format_chart_double(*s.min) +
                                                          " exceeds maximum " +
                                                          format_chart_double(*s.max)));
  return {};
}

// Reads the id as a whole decimal number and keeps the original text beside the value, so "+7"
// gives the value 7 and the text "+7".
Result<AxisIdElement> read_axis_id_value(std::string_view fragment, std::string_view local) {
  auto s = read_scalar_element(fragment, local);
  if (!s) return std::unexpected(s.error());
  if (!s->val) return std::unexpected(invalid_attribute(local, "val", kMissingValue));
  const std::string& text = *s->val;
  std::string_view digits = text;
  // std::from_chars does not accept a leading plus, so one is removed first. That would let "+-7"
  // through as -7, which bad_sign below rules out.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  int64_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  const bool bad_sign = text.starts_with('+') && digits.starts_with('-');
  // The end pointer test rejects trailing characters, as in "12a", and the error code covers text
  // with no number or one too large for int64_t. Leading spaces fail too, since from_chars does
  // not skip them.
  if (digits.empty() || bad_sign || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
      !in_axis_id_range(v))
    return std::unexpected(invalid_attribute(local, "val", text));
  return AxisIdElement{std::move(s->parts), text, v};
}

// The fragment must have one of the four axis elements as its root, in the chart namespace. The
// namespaces in inherited are those in force around the fragment, needed because a prefix may be
// declared outside it.
Result<ChartAxis> read_chart_axes(std::string_view fragment, const Bindings& inherited) {
  xml::Reader reader(fragment);
  auto root = find_fragment_root(reader);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(missing_element("ChartML axis"));
  const xml::StartTag tag = (*root)->tag();
  const auto kind = parse_axis_kind(xml::local_name(tag.name()));
  if (!kind) return std::unexpected(unexpected_element(tag.name()));
  // A self-closed axis cannot hold its required children, so it is reported at once as lacking
  // axId, the first one that is checked after the walk.
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(missing_element("c:axId"));
  if (auto d = check_chart_element_declarations(tag); !d) return std::unexpected(d.error());
  auto in = element_in_namespace(tag, kChartNs, inherited);
  if (!in) return std::unexpected(in.error());
  if (!*in) return std::unexpected(unexpected_element(tag.name()));

  if (auto c = check_standard_prefix_declaration(tag, "a", kDrawingNs); !c)
    return std::unexpected(c.error());
  if (auto c = check_standard_prefix_declaration(tag, "r", kRelationshipsNs); !c)
    return std::unexpected(c.error());
  // The declarations of the root are added to the inherited ones before the c, a and r bindings
  // are checked, so a binding may come from either place. The children are then read with this
  // combined scope.
  auto scope = extend_namespace_scope(inherited, tag);
  if (!scope) return std::unexpected(scope.error());
  for (auto [letter, uri] : {std::pair{"c", kChartNs}, std::pair{"a", kDrawingNs},
                             std::pair{"r", kRelationshipsNs}})
    if (auto c = require_prefix_binding(*scope, letter, uri, tag); !c)
      return std::unexpected(c.error());
  ChartAxis axis;
  auto split = split_element_attributes(tag);
  if (!split) return std::unexpected(split.error());
  axis.attributes = std::move(split->ordinary);
  auto extra = collect_extra_chart_namespaces(*scope);
  if (!extra) return std::unexpected(extra.error());
  axis.namespace_declarations = std::move(*extra);

  // Locals stand in for ChartAxis fields that are not optional, so an absent element can be told
  // from one that holds the default value.
  std::optional<AxisIdElement> ax_id, cross_ax;
  std::optional<AxisScaling> scaling;
  std::optional<bool> deleted;
  std::optional<AxisPosition> ax_pos;
  std::optional<PreservedScalarParts> ax_pos_parts;
  std::optional<TickMark> major, minor;
  std::optional<TickLabelPosition> label_pos;
  // Slots run from 1 for axId to 14 for crossAx, by the numbers assigned below. An unknown child
  // between axPos (4) and numFmt (8) is kept at 4.
  uint64_t slot = 0;
  const std::string qname = "c:" + std::string(axis_kind_name(*kind));
  auto walked = walk_children(
      reader, **root, *scope, qname,
      [&](std::optional<std::string_view> name, std::string_view child) -> Result<void> {
        const std::string_view n = name.value_or(std::string_view());
        uint64_t child_slot = 0;
        // Each typed branch leaves the outcome of its store here, so the single test after the
        // chain catches a duplicate from any of them before the slot moves on.
        Result<void> stored;
        if (n == "axId" || n == "crossAx") {
          auto id = read_axis_id_value(child, n);
          if (!id) return std::unexpected(id.error());
          stored = set_once(n == "axId" ? ax_id : cross_ax, std::move(*id), "c:" + std::string(n));
          child_slot = n == "axId" ? 1 : 14;
        } else if (n == "scaling") {
          auto s = read_axis_scaling(child, *scope);
          if (!s) return std::unexpected(s.error());
          stored = set_once(scaling, std::move(*s), "c:scaling");
          child_slot = 2;
        } else if (n == "delete") {
          auto b = read_bool_val_element(child, "delete");
          if (!b) return std::unexpected(b.error());
          stored = store_scalar(deleted, axis.delete_parts, std::move(*b), "c:delete");
          child_slot = 3;
        } else if (n == "axPos") {
          auto p = read_token_scalar<AxisPosition>(child, "axPos", kAxisPositions);
          if (!p) return std::unexpected(p.error());
          stored = store_scalar(ax_pos, ax_pos_parts, std::move(*p), "c:axPos");
          child_slot = 4;
        } else if (n == "majorGridlines" || n == "minorGridlines") {
          auto g = read_gridlines(child, n, *scope);
          if (!g) return std::unexpected(g.error());
          const bool is_major = n == "majorGridlines";
          stored = set_once(is_major ? axis.major_gridlines : axis.minor_gridlines, std::move(*g),
                            "c:" + std::string(n));
          child_slot = is_major ? 5 : 6;
        } else if (n == "title") {
          auto t = read_chart_title(child);
          if (!t) return std::unexpected(t.error());
          stored = set_once(axis.title, std::move(*t), "c:title");
          child_slot = 7;
        } else if (n == "numFmt") {
          auto f = read_number_format_element(child);
          if (!f) return std::unexpected(f.error());
          stored = set_once(axis.num_fmt, std::move(*f), "c:numFmt");
          child_slot = 8;
        } else if (n == "majorTickMark" || n == "minorTickMark") {
          auto t = read_token_scalar<TickMark>(child, n, kTickMarks);
          if (!t) return std::unexpected(t.error());
          const bool is_major = n == "majorTickMark";
          stored = store_scalar(is_major ? major : minor,
                                is_major ? axis.major_tick_mark_parts : axis.minor_tick_mark_parts,
                                std::move(*t), "c:" + std::string(n));
          child_slot = is_major ? 9 : 10;
        } else if (n == "tickLblPos") {
          auto t = read_token_scalar<TickLabelPosition>(child, "tickLblPos", kTickLabelPositions);
          if (!t) return std::unexpected(t.error());
          stored = store_scalar(label_pos, axis.tick_lbl_pos_parts, std::move(*t), "c:tickLblPos");
          child_slot = 11;
        } else if (n == "spPr") {
          stored = read_chart_shape_properties(child, *scope, axis.sp_pr);
          child_slot = 12;
        } else if (n == "txPr") {
          stored = read_chart_text_properties(child, *scope, axis.tx_pr);
          child_slot = 13;
        } else {
          // Returns without touching the slot, so several unknown children in a row share one
          // slot.
          xml::push_opaque_token(axis.children, slot, std::string(child));
          return {};
        }
        if (!stored) return stored;
        slot = std::max(slot, child_slot);
        return {};
      },
      [&](std::string_view node) { xml::push_opaque_token(axis.children, slot, std::string(node)); });
  if (!walked) return std::unexpected(walked.error());
  // Presence is tested only after the walk, as the children may come in any order. If several are
  // missing, the error names the first in the order tested here.
  if (!ax_id) return std::unexpected(missing_element("c:axId"));
  if (!scaling) return std::unexpected(missing_element("c:scaling"));
  if (!ax_pos) return std::unexpected(missing_element("c:axPos"));
  if (!cross_ax) return std::unexpected(missing_element("c:crossAx"));
  axis.kind = *kind;
  // Remembers the element actually read, so that validate_axis can notice if kind is changed
  // afterwards.
  axis.parsed_kind = *kind;
  axis.ax_id = ax_id->value;
  axis.ax_id_element = std::move(*ax_id);
  axis.cross_ax = cross_ax->value;
  axis.cross_ax_element = std::move(*cross_ax);
  axis.scaling = std::move(*scaling);
  axis.delete_axis = deleted.value_or(false);
  axis.ax_pos = *ax_pos;
  axis.ax_pos_parts = std::move(*ax_pos_parts);
  // Absent tick marks read as None and an absent label position as NextTo; their parts stay empty,
  // which marks the value as a default.
  axis.major_tick_mark = major.value_or(TickMark::None);
  axis.minor_tick_mark = minor.value_or(TickMark::None);
  axis.tick_lbl_pos = label_pos.value_or(TickLabelPosition::NextTo);
  axis.children = order_tokens_by_position(std::move(axis.children), 14);
  // The scaling was already checked when it was read; validate_axis checks it again because it
  // also has to work for an axis changed in memory.
  if (auto v = validate_axis(axis); !v) return std::unexpected(v.error());
  return axis;
}

// An axis read from XML cannot become another kind, but one with no parsed_kind may have any kind.
// Ids get the same range test as in reading, since the fields can be set directly.
Result<void> validate_axis(const ChartAxis& axis) {
  if (axis.parsed_kind && *axis.parsed_kind != axis.kind)
    return std::unexpected(invalid_value(
        "ChartML axis root", "parsed c:" + std::string(axis_kind_name(*axis.parsed_kind)) +
                                 " cannot be relabelled c:" + std::string(axis_kind_name(axis.kind))));
  if (!in_axis_id_range(axis.ax_id))
    return std::unexpected(invalid_value("c:axId", i64_to_decimal_string(axis.ax_id)));
  if (!in_axis_id_range(axis.cross_ax))
    return std::unexpected(invalid_value("c:axId", i64_to_decimal_string(axis.cross_ax)));
  if (auto s = validate_axis_scaling(axis.scaling); !s) return s;
  if (axis.num_fmt) return check_number_format_code(axis.num_fmt->format_code);
  return {};
}

// An empty list passes. Otherwise the axes must form pairs that cross each other: 10 and 20 may
// cross each other, but a third axis crossing 10 fails because 10 points back to 20. A single axis
// can never pass.
Result<void> check_unique_axis_ids(const std::vector<ChartAxis>& axes) {
  // First position of each id: a later equal id is the first duplicate pair
  // in list order, as a pairwise scan would find it.
  std::unordered_map<int64_t, size_t> first;
  first.reserve(axes.size());
  for (size_t i = 0; i < axes.size(); ++i) {
    if (!first.emplace(axes[i].ax_id, i).second)
      return std::unexpected(duplicate_element("c:axId " + i64_to_decimal_string(axes[i].ax_id)));
  }
  // A second pass, because an axis may cross one that comes later in the list, and the map is
  // complete only now.
  for (const ChartAxis& a : axes) {
    const int64_t id = a.ax_id, crossed = a.cross_ax;
    // Must come before the check on the way back, which an axis crossing itself would satisfy.
    if (crossed == id)
      return std::unexpected(
          invalid_value("c:crossAx", "axis " + i64_to_decimal_string(id) + " crosses itself"));
    auto it = first.find(crossed);
    if (it == first.end())
      return std::unexpected(invalid_value("c:crossAx", "axis " + i64_to_decimal_string(id) +
                                                            " references missing axis " +
                                                            i64_to_decimal_string(crossed)));
    const int64_t back = axes[it->second].cross_ax;
    if (back != id)
      return std::unexpected(invalid_value(
          "c:crossAx", "axis " + i64_to_decimal_string(id) + " references " +
                           i64_to_decimal_string(crossed) + ", which references " +
                           i64_to_decimal_string(back)));
  }
  return {};
}

}  // namespace quarn::chart
