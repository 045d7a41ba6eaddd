/*
 * Turns the bytes of one `ln` element into LineProperties, or into a LineError for the first
 * failure met. read_line_properties first tries a plain scan that accepts just the simple shapes
 * of a line and answers no to the rest without saying why. After a no, an XML reader starts again
 * from the first byte, and it is this second pass that names errors and keeps content the model
 * has no field for. Both passes draw on the same name tables, cap lookup and width limit, so a
 * change to what a line may hold has to be made in both. The model is filled in document order
 * while a slot number records where each kept piece stood among the typed children.
 */
#include <array>

#include "dml/fill_attributes.hh"
#include "dml/line.hh"
#include "dml/plain_property_children.hh"
#include "xml/attribute_facts.hh"

namespace quarn::dml {
namespace {

template <class T>
using LineResult = std::expected<T, LineError>;

// The position found is cast straight to an enum by the callers, so each table must list its names
// in the enum's order: "sysDash" is found at 4, and 4 is kSysDash. The match is on exact bytes, so
// "Solid" finds nothing.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

// `element` is a local name without its prefix, such as "ds" or "miter". Callers holding raw bytes
// pass `value` through xml::lossy_utf8 first, since those bytes have not been checked as UTF-8.
LineError line_reader_invalid(std::string element, std::string attribute, std::string value) {
  LineError e;
  e.kind = LineError::Kind::kInvalidAttribute;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}

LineError from_fill(FillError e) {
  // Children kept verbatim report their XML failures as the line's own.
  if (e.kind == FillError::Kind::kXml && e.xml) return LineError(*e.xml);
  // Other failures travel whole in the error's `fill` field, under kind kFill.
  return LineError(std::move(e));
}

// Calls `visit` for each child element of `start`; an element left open
// fails as "missing closing a:{closing}".
template <class Visit>
LineResult<void> for_each_line_child(xml::Reader& reader, const xml::Event& start,
                                     std::string_view closing, Visit visit) {
  return walk_child_elements<LineError>(reader, start, visit,
                                        [&] { return missing_closing(closing); });
}

// Keeps the children of an element whose own meaning lies in its attributes. The element readers
// call this after their attributes have passed, so a bad attribute is reported ahead of a fault in
// the content.
LineResult<OpaqueTokens> children_as_tokens(xml::Reader& reader, const xml::Event& ev) {
  auto tokens = read_opaque_children(reader, ev);
  if (!tokens) return std::unexpected(from_fill(tokens.error()));
  return std::move(*tokens);
}

// An absent `val` is not an error: the dash keeps its default, kSolid. A `val` outside the table
// fails with the text that was found. The plain scan declines a dash without `val`, so that case
// is settled here.
LineResult<PresetDash> read_preset_dash(xml::Reader& reader, const xml::Event& ev) {
  PresetDash dash;
  const xml::StartTag tag = ev.tag();
  if (const auto raw = raw_attribute_by_local_name(tag, "val")) {
    const auto i = index_of(kPresetLineDashNames, *raw);
    if (!i) return std::unexpected(line_reader_invalid("prstDash", "val", xml::lossy_utf8(*raw)));
    dash.value = static_cast<PresetLineDash>(*i);
  }
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  dash.tokens = std::move(*tokens);
  return dash;
}

// Tells an absent attribute (kMissingAttribute) from one that is not a 32-bit integer
// (kInvalidAttribute). The sign is not looked at here; read_dash_stop does that once it has both
// numbers.
LineResult<std::int32_t> dash_stop_value(const xml::StartTag& tag, std::string_view name) {
  const auto raw = raw_attribute_by_local_name(tag, name);
  if (!raw) {
    LineError e;
    e.kind = LineError::Kind::kMissingAttribute;
    e.element = "ds";
    e.attribute = std::string(name);
    return std::unexpected(std::move(e));
  }
  auto v = xml::parse_integer<std::int32_t>(*raw);
  if (!v) return std::unexpected(line_reader_invalid("ds", std::string(name), xml::lossy_utf8(*raw)));
  return *v;
}

LineResult<DashStop> read_dash_stop(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  auto d = dash_stop_value(tag, "d");
  if (!d) return std::unexpected(d.error());
  auto sp = dash_stop_value(tag, "sp");
  if (!sp) return std::unexpected(sp.error());
  // Ranges are checked after both values have parsed, so the order of errors is fixed: d="0" with
  // no `sp` reports the missing `sp`, while d="0" sp="3" reports `d` with the value "0".
  if (auto ok = require_positive_line_value("ds", "d", *d); !ok) return std::unexpected(ok.error());
  if (auto ok = require_positive_line_value("ds", "sp", *sp); !ok) {
    return std::unexpected(ok.error());
  }
  DashStop stop{*d, *sp, {}};
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  stop.tokens = std::move(*tokens);
  return stop;
}

LineResult<CustomDash> read_custom_dash(xml::Reader& reader, const xml::Event& start) {
  CustomDash dash;
  // An empty tag has no children and no end tag to walk to, so it gives a dash without stops.
  if (start.kind == xml::EventKind::kEmpty) return dash;
  auto walked = for_each_line_child(
      reader, start, "custDash", [&](const xml::Event& ev) -> LineResult<void> {
        if (local_name(ev.name()) == "ds") {
          auto stop = read_dash_stop(reader, ev);
          if (!stop) return std::unexpected(stop.error());
          dash.stops.push_back(std::move(*stop));
          return {};
        }
        auto bytes = capture_element(reader, ev);
        if (!bytes) return std::unexpected(LineError(bytes.error()));
        // The count of stops read so far is the token's position. For a stop, an unknown element
        // and another stop, the unknown one is kept with position 1, between the two.
        dash.tokens.push_back({std::move(*bytes), dash.stops.size()});
        return {};
      });
  if (!walked) return std::unexpected(walked.error());
  return dash;
}

// `local` must be round, bevel or miter, as the caller has checked; whatever is not one of the
// first two is read as a miter.
LineResult<LineJoin> read_join(xml::Reader& reader, const xml::Event& ev,
                               std::string_view local) {
  LineJoin join;
  if (local == "round") {
    join.kind = LineJoinKind::kRound;
  } else if (local == "bevel") {
    join.kind = LineJoinKind::kBevel;
  } else {
    join.kind = LineJoinKind::kMiter;
    // The limit is optional. Without it `lim` stays empty, while a limit that is present must be
    // positive, so lim="0" fails and does not count as absent.
    if (const auto raw = raw_attribute_by_local_name(ev.tag(), "lim")) {
      auto v = xml::parse_integer<std::int32_t>(*raw);
      if (!v) return std::unexpected(line_reader_invalid("miter", "lim", xml::lossy_utf8(*raw)));
      if (auto ok = require_positive_line_value("miter", "lim", *v); !ok) {
        return std::unexpected(ok.error());
      }
      join.lim = *v;
    }
  }
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  join.tokens = std::move(*tokens);
  return join;
}

LineResult<LineEnd> read_line_end(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  // One function serves both ends of the line, so errors take the element's own name to show
  // whether headEnd or tailEnd was at fault.
  const std::string element = element_local_name(tag);
  LineEnd end;
  // An absent type leaves the field empty, which differs from type="none", stored as kNone. The
  // two sizes below keep the same distinction.
  if (const auto raw = raw_attribute_by_local_name(tag, "type")) {
    const auto i = index_of(kLineEndTypeNames, *raw);
    if (!i) return std::unexpected(line_reader_invalid(element, "type", xml::lossy_utf8(*raw)));
    end.type = static_cast<LineEndType>(*i);
  }
  // Width and length share one set of size names, so a single loop fills both through a pointer to
  // the field.
  for (auto [field, name] : {std::pair{&end.w, "w"}, std::pair{&end.len, "len"}}) {
    if (const auto raw = raw_attribute_by_local_name(tag, name)) {
      const auto i = index_of(kLineEndSizeNames, *raw);
      if (!i) return std::unexpected(line_reader_invalid(element, name, xml::lossy_utf8(*raw)));
      *field = static_cast<LineEndSize>(*i);
    }
  }
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  end.tokens = std::move(*tokens);
  return end;
}

// The cap a line's cap attribute names; none for any other value.
std::optional<LineCap> line_cap_named(std::string_view value) {
  if (value == "rnd") return LineCap::kRnd;
  if (value == "sq") return LineCap::kSq;
  if (value == "flat") return LineCap::kFlat;
  return std::nullopt;
}

// Fills `line` as it goes and stops at the first bad attribute, so on failure the caller must drop
// what was read.
LineResult<void> read_line_attributes(const xml::StartTag& tag, LineProperties& line) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(LineError(OxmlError(a.error())));
    if (!*a) break;
    const std::string_view name = (*a)->name;
    // The name is checked before it is used, because an attribute other than `w` and `cap` is
    // copied into the model under that name.
    if (auto ok = xml::check_utf8(name); !ok) {
      return std::unexpected(LineError(OxmlError(ok.error())));
    }
    auto value = decode_value((*a)->raw_value);
    if (!value) return std::unexpected(LineError(value.error()));
    // Names are compared in full, prefix included. An attribute such as x:w is therefore kept as a
    // pair and not taken for the width.
    if (name == "w") {
      auto v = xml::parse_integer<std::uint32_t>(*value);
      if (!v) return std::unexpected(line_reader_invalid("ln", "w", *value));
      // The limit itself is allowed: 20116800 is stored, and 20116801 fails with the number in the
      // error's `width`. Text that is no unsigned 32-bit integer has already failed as an invalid
      // attribute.
      if (*v > kMaxLineWidth) {
        LineError e;
        e.kind = LineError::Kind::kWidthOutOfRange;
        e.width = *v;
        return std::unexpected(std::move(e));
      }
      line.w = *v;
    } else if (name == "cap") {
      line.cap = line_cap_named(*value);
      if (!line.cap) return std::unexpected(line_reader_invalid("ln", "cap", *value));
    } else {
      line.attributes.push_back({std::string(name), std::move(*value)});
    }
  }
  return {};
}

// read_line_properties handles every name in this list, and its last branch takes what the others
// leave as a line end. A name added here needs a branch of its own there, or it would be read as a
// tailEnd.
bool is_typed_line_child(std::string_view local) {
  static constexpr std::string_view kNames[] = {
      "noFill", "solidFill", "gradFill", "pattFill", "prstDash", "custDash",
      "round",  "bevel",     "miter",    "headEnd",  "tailEnd"};
  for (std::string_view n : kNames) {
    if (n == local) return true;
  }
  return false;
}

// The attributes of a plain line start tag, as read_line_attributes reads
// them; false where it would refuse them or a declaration could change the
// bindings.
bool plain_line_attributes(PlainTagScan& scan, LineProperties& line) {
  while (auto a = scan.attribute()) {
    if (a->name == "xmlns" || a->name.starts_with("xmlns:")) return false;
    // A repeated name is left to the full reader. This loop cannot see `w` or `cap`, which are
    // never put in the list, so each of them tests its own field below.
    for (const AttributePair& kept : line.attributes) {
      if (kept.name == a->name) return false;
    }
    if (a->name == "w") {
      if (line.w) return false;
      auto v = xml::parse_integer<std::uint32_t>(a->value);
      if (!v || *v > kMaxLineWidth) return false;
      line.w = *v;
    } else if (a->name == "cap") {
      if (line.cap) return false;
      line.cap = line_cap_named(a->value);
      if (!line.cap) return false;
    } else {
      line.attributes.push_back({std::string(a->name), std::string(a->value)});
    }
  }
  return true;
}

// The attributes of a plain empty headEnd or tailEnd through its "/>".
bool plain_line_end(PlainTagScan& scan, LineEnd& end) {
  // Accepts `type`, `w` and `len` in any order, each at most once; an already filled field marks a
  // repeat.
  while (auto a = scan.attribute()) {
    if (a->name == "type") {
      const auto i = index_of(kLineEndTypeNames, a->value);
      if (end.type || !i) return false;
      end.type = static_cast<LineEndType>(*i);
    } else if (a->name == "w" || a->name == "len") {
      auto& field = a->name == "w" ? end.w : end.len;
      const auto i = index_of(kLineEndSizeNames, a->value);
      if (field || !i) return false;
      field = static_cast<LineEndSize>(*i);
    } else {
      return false;
    }
  }
  // tag_close has three answers: true for an empty tag, false for a tag with content to follow,
  // and nothing when the tag does not close here. Just the first is accepted, so a line end with
  // content goes to the full reader, which keeps its children.
  return scan.tag_close() == std::optional<bool>(true);
}

// One plain child of a line, under `prefix` and named `local`, read into
// `line` from just after its name; false for any other child.
bool plain_line_child(PlainTagScan& scan, std::string_view prefix, std::string_view local,
                      LineProperties& line) {
  // The fill is built in place inside `line`, so a refusal can leave it half read. A second fill
  // replaces the first, as it does in the full reader.
  if (local == "noFill" || local == "solidFill") {
    return read_plain_fill_in(scan, prefix, local, line.fill.emplace());
  }
  if (local == "round" || local == "bevel") {
    if (scan.tag_close() != std::optional<bool>(true)) return false;
    line.join = LineJoin{local == "round" ? LineJoinKind::kRound : LineJoinKind::kBevel, {}, {}};
    return true;
  }
  if (local == "miter") {
    LineJoin join{LineJoinKind::kMiter, {}, {}};
    // At most one attribute is taken, and it must be `lim`. A limit of 0 or less is refused here
    // without an error; the full reader then meets it again and reports it.
    if (auto a = scan.attribute()) {
      if (a->name != "lim") return false;
      auto v = xml::parse_integer<std::int32_t>(a->value);
      if (!v || *v <= 0) return false;
      join.lim = *v;
    }
    if (scan.tag_close() != std::optional<bool>(true)) return false;
    line.join = std::move(join);
    return true;
  }
  if (local == "prstDash") {
    auto a = scan.attribute();
    if (!a || a->name != "val") return false;
    const auto i = index_of(kPresetLineDashNames, a->value);
    if (!i || scan.tag_close() != std::optional<bool>(true)) return false;
    line.dash = PresetDash{static_cast<PresetLineDash>(*i), {}};
    return true;
  }
  if (local == "headEnd" || local == "tailEnd") {
    LineEnd end;
    if (!plain_line_end(scan, end)) return false;
    (local == "headEnd" ? line.head_end : line.tail_end) = std::move(end);
    return true;
  }
  // gradFill, pattFill, custDash and extLst end up here along with unknown names, which sends the
  // whole line to the full reader.
  return false;
}

// Whether the line whose bytes start `fragment` is read under bindings in
// which its prefix is DrawingML's and a is nothing else, so that its plain
// children, declaring nothing, are typed DrawingML children and the fixed
// prefix check passes; with none, the reader takes both as so.
bool plain_line_bindings(std::string_view fragment, const NamespaceBindings& parent) {
  if (parent.empty()) return true;
  // Finds the end of the root's name without parsing the tag: for `<a:ln w="1">` the first space
  // is at 5, which gives the name `a:ln`.
  const std::size_t end = fragment.find_first_of(" />", 1);
  if (!fragment.starts_with('<') || end == std::string_view::npos) return false;
  const std::string_view prefix = name_prefix(fragment.substr(1, end - 1));
  const std::string* own = find_binding(parent, prefix);
  // A line under another prefix is still accepted when `a` is not bound at all; `a` bound to a
  // different namespace is not.
  const std::string* a = prefix == "a" ? own : find_binding(parent, "a");
  return own != nullptr && *own == kDrawingMlNamespace && (a == nullptr || *a == kDrawingMlNamespace);
}

}  // namespace

// Expects a fresh `line`, because a width or cap that is already set counts as a repeat. On false,
// `line` may be partly filled and must be thrown away.
bool read_plain_line_properties(std::string_view bytes, LineProperties& line) {
  PlainTagScan scan(bytes);
  const auto qname = scan.open_tag();
  if (!qname || local_name(*qname) != "ln") return false;
  // Cuts the two letters of "ln" and keeps the colon: `a:ln` gives `a:`, and a bare `ln` gives an
  // empty prefix.
  const std::string_view prefix = qname->substr(0, qname->size() - 2);
  if (!plain_line_attributes(scan, line)) return false;
  const auto empty = scan.tag_close();
  if (!empty) return false;
  if (!*empty) {
    for (;;) {
      scan.blank();
      // The end tag is tried before a child on each round, so a line with no children between its
      // tags is accepted too.
      if (scan.end_tag(*qname)) break;
      // Children under the line's own prefix, which declares nothing, are
      // DrawingML's as the line is.
      const auto local = scan.open_child(prefix);
      if (!local || !plain_line_child(scan, prefix, *local, line)) return false;
    }
  }
  return scan.at_end();
}

bool is_line_fill_name(std::string_view qname) {
  const std::string_view local = local_name(qname);
  return local == "noFill" || local == "solidFill" || local == "gradFill" ||
         local == "pattFill";
}

// Zero fails along with negative numbers, and the number goes into the error as text: 1 passes, 0
// is reported as "0".
std::expected<void, LineError> require_positive_line_value(std::string_view element,
                                                           std::string_view attribute,
                                                           std::int32_t value) {
  if (value > 0) return {};
  return std::unexpected(
      line_reader_invalid(std::string(element), std::string(attribute), format_i32(value)));
}

std::expected<LineProperties, LineError> read_line_properties(
    std::string_view fragment, const NamespaceBindings& parent) {
  // The plain scan is tried when copying of property children is off and the bindings suit it. Its
  // result is a local of this block, so a half-filled line from a refused scan never reaches the
  // code below.
  if (!copy_property_children() && plain_line_bindings(fragment, parent)) {
    std::expected<LineProperties, LineError> line(std::in_place);
    if (read_plain_line_properties(fragment, *line)) return line;
  }
  xml::Reader reader(fragment);
  std::optional<xml::Event> root;
  // Steps over whatever precedes the first element; input that ends without one is reported as a
  // missing element.
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(LineError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) {
      return std::unexpected(
          LineError(OxmlError(xml::MissingElement{"DrawingML line properties"})));
    }
    if (ev->is_element()) root = *ev;
  }
  const xml::StartTag tag = root->tag();
  if (local_name(tag.name()) != "ln") {
    LineError e;
    e.kind = LineError::Kind::kUnexpectedElement;
    e.element = xml::lossy_utf8(tag.name());
    return std::unexpected(std::move(e));
  }
  // The root's own declarations are added to the parent's before anything else is judged, since
  // the children are read in the scope these make together.
  auto bindings = element_namespace_bindings(tag, parent);
  if (!bindings) return std::unexpected(LineError(bindings.error()));
  if (auto ok = require_fixed_a_binding(*bindings); !ok) {
    return std::unexpected(LineError(ok.error()));
  }
  LineProperties line;
  if (auto ok = read_line_attributes(tag, line); !ok) return std::unexpected(ok.error());
  // An empty tag has no end tag, and walking on would look for one.
  if (root->kind == xml::EventKind::kEmpty) return line;

  // The slot of the last typed child read. For solidFill, an unknown element, prstDash and another
  // unknown element, the two unknown ones are kept at slots 1 and 2.
  std::uint32_t slot = 0;
  auto walked = for_each_line_child(
      reader, *root, "ln", [&](const xml::Event& ev) -> LineResult<void> {
    const xml::StartTag child = ev.tag();
    auto drawingml = is_drawingml_element(child, *bindings);
    if (!drawingml) return std::unexpected(LineError(drawingml.error()));
    const std::string_view local = local_name(child.name());
    if (*drawingml && is_typed_line_child(local)) {
      // A clean child that declares nothing is in the bindings as they are.
      const auto facts = xml::attribute_facts(child);
      if (facts.clean && !facts.declares && !bindings->empty()) {
        if (auto ok = require_fixed_a_binding(*bindings); !ok) {
          return std::unexpected(LineError(ok.error()));
        }
      } else {
        // A child may rebind the prefix on its own tag, so its bindings are worked out and checked
        // before its content is read. The readers called below are given no bindings and could not
        // notice this themselves.
        auto child_bindings = element_namespace_bindings(child, *bindings);
        if (!child_bindings) return std::unexpected(LineError(child_bindings.error()));
        if (auto ok = require_fixed_a_binding(*child_bindings); !ok) {
          return std::unexpected(LineError(ok.error()));
        }
      }
    }
    if (!*drawingml || !is_typed_line_child(local)) {
      auto bytes = capture_element(reader, ev);
      if (!bytes) return std::unexpected(LineError(bytes.error()));
      // An extLst belongs behind the tail end wherever it was met: right after the fill it still
      // gets 5, not 1. Other kept elements take the current slot.
      const std::uint32_t position = *drawingml && local == "extLst" ? 5 : slot;
      insert_opaque_token(line.tokens, std::move(*bytes), position);
      return {};
    }
    // A later child of the same kind replaces the earlier one, for fills as for dashes, joins and
    // ends.
    if (is_line_fill_name(local)) {
      auto fill = read_fill_from_start(reader, ev);
      if (!fill) return std::unexpected(LineError(fill.error()));
      line.fill = std::move(*fill);
      slot = 1;
    } else if (local == "prstDash") {
      auto dash = read_preset_dash(reader, ev);
      if (!dash) return std::unexpected(dash.error());
      line.dash = std::move(*dash);
      slot = 2;
    } else if (local == "custDash") {
      auto dash = read_custom_dash(reader, ev);
      if (!dash) return std::unexpected(dash.error());
      line.dash = std::move(*dash);
      slot = 2;
    } else if (local == "round" || local == "bevel" || local == "miter") {
      auto join = read_join(reader, ev, local);
      if (!join) return std::unexpected(join.error());
      line.join = std::move(*join);
      slot = 3;
    } else {
      // Just headEnd and tailEnd can be left at this point, so one comparison picks both the field
      // and the slot.
      auto end = read_line_end(reader, ev);
      if (!end) return std::unexpected(end.error());
      const bool head = local == "headEnd";
      (head ? line.head_end : line.tail_end) = std::move(*end);
      slot = head ? 4 : 5;
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return line;
}

}  // namespace quarn::dml
