#include <array>

#include "dml/fill_attributes.hh"
#include "dml/line.hh"
#include "xml/attribute_facts.hh"

namespace quarn::dml {
namespace {

template <class T>
using LineResult = std::expected<T, LineError>;

template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return i;
  }
  return std::nullopt;
}

LineError invalid(std::string element, std::string attribute, std::string value) {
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

LineResult<OpaqueTokens> children_as_tokens(xml::Reader& reader, const xml::Event& ev) {
  auto tokens = read_opaque_children(reader, ev);
  if (!tokens) return std::unexpected(from_fill(tokens.error()));
  return std::move(*tokens);
}

LineResult<PresetDash> read_preset_dash(xml::Reader& reader, const xml::Event& ev) {
  PresetDash dash;
  const xml::StartTag tag = ev.tag();
  if (const auto raw = raw_attribute_by_local_name(tag, "val")) {
    const auto i = index_of(kPresetLineDashNames, *raw);
    if (!i) return std::unexpected(invalid("prstDash", "val", xml::lossy_utf8(*raw)));
    dash.value = static_cast<PresetLineDash>(*i);
  }
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  dash.tokens = std::move(*tokens);
  return dash;
}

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
  if (!v) return std::unexpected(invalid("ds", std::string(name), xml::lossy_utf8(*raw)));
  return *v;
}

LineResult<DashStop> read_dash_stop(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  auto d = dash_stop_value(tag, "d");
  if (!d) return std::unexpected(d.error());
  auto sp = dash_stop_value(tag, "sp");
  if (!sp) return std::unexpected(sp.error());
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
        dash.tokens.push_back({std::move(*bytes), dash.stops.size()});
        return {};
      });
  if (!walked) return std::unexpected(walked.error());
  return dash;
}

LineResult<LineJoin> read_join(xml::Reader& reader, const xml::Event& ev,
                               std::string_view local) {
  LineJoin join;
  if (local == "round") {
    join.kind = LineJoinKind::kRound;
  } else if (local == "bevel") {
    join.kind = LineJoinKind::kBevel;
  } else {
    join.kind = LineJoinKind::kMiter;
    if (const auto raw = raw_attribute_by_local_name(ev.tag(), "lim")) {
      auto v = xml::parse_integer<std::int32_t>(*raw);
      if (!v) return std::unexpected(invalid("miter", "lim", xml::lossy_utf8(*raw)));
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
  const std::string element = element_local_name(tag);
  LineEnd end;
  if (const auto raw = raw_attribute_by_local_name(tag, "type")) {
    const auto i = index_of(kLineEndTypeNames, *raw);
    if (!i) return std::unexpected(invalid(element, "type", xml::lossy_utf8(*raw)));
    end.type = static_cast<LineEndType>(*i);
  }
  for (auto [field, name] : {std::pair{&end.w, "w"}, std::pair{&end.len, "len"}}) {
    if (const auto raw = raw_attribute_by_local_name(tag, name)) {
      const auto i = index_of(kLineEndSizeNames, *raw);
      if (!i) return std::unexpected(invalid(element, name, xml::lossy_utf8(*raw)));
      *field = static_cast<LineEndSize>(*i);
    }
  }
  auto tokens = children_as_tokens(reader, ev);
  if (!tokens) return std::unexpected(tokens.error());
  end.tokens = std::move(*tokens);
  return end;
}

LineResult<void> read_line_attributes(const xml::StartTag& tag, LineProperties& line) {
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(LineError(OxmlError(a.error())));
    if (!*a) break;
    const std::string_view name = (*a)->name;
    if (auto ok = xml::check_utf8(name); !ok) {
      return std::unexpected(LineError(OxmlError(ok.error())));
    }
    auto value = decode_value((*a)->raw_value);
    if (!value) return std::unexpected(LineError(value.error()));
    if (name == "w") {
      auto v = xml::parse_integer<std::uint32_t>(*value);
      if (!v) return std::unexpected(invalid("ln", "w", *value));
      if (*v > kMaxLineWidth) {
        LineError e;
        e.kind = LineError::Kind::kWidthOutOfRange;
        e.width = *v;
        return std::unexpected(std::move(e));
      }
      line.w = *v;
    } else if (name == "cap") {
      if (*value == "rnd") {
        line.cap = LineCap::kRnd;
      } else if (*value == "sq") {
        line.cap = LineCap::kSq;
      } else if (*value == "flat") {
        line.cap = LineCap::kFlat;
      } else {
        return std::unexpected(invalid("ln", "cap", *value));
      }
    } else {
      line.attributes.push_back({std::string(name), std::move(*value)});
    }
  }
  return {};
}

bool is_typed_line_child(std::string_view local) {
  static constexpr std::string_view kNames[] = {
      "noFill", "solidFill", "gradFill", "pattFill", "prstDash", "custDash",
      "round",  "bevel",     "miter",    "headEnd",  "tailEnd"};
  for (std::string_view n : kNames) {
    if (n == local) return true;
  }
  return false;
}

}  // namespace

bool is_line_fill_name(std::string_view qname) {
  const std::string_view local = local_name(qname);
  return local == "noFill" || local == "solidFill" || local == "gradFill" ||
         local == "pattFill";
}

std::expected<void, LineError> require_positive_line_value(std::string_view element,
                                                           std::string_view attribute,
                                                           std::int32_t value) {
  if (value > 0) return {};
  return std::unexpected(
      invalid(std::string(element), std::string(attribute), format_i32(value)));
}

std::expected<LineProperties, LineError> read_line_properties(
    std::string_view fragment, const NamespaceBindings& parent) {
  xml::Reader reader(fragment);
  std::optional<xml::Event> root;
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
  auto bindings = element_namespace_bindings(tag, parent);
  if (!bindings) return std::unexpected(LineError(bindings.error()));
  if (auto ok = require_fixed_a_binding(*bindings); !ok) {
    return std::unexpected(LineError(ok.error()));
  }
  LineProperties line;
  if (auto ok = read_line_attributes(tag, line); !ok) return std::unexpected(ok.error());
  if (root->kind == xml::EventKind::kEmpty) return line;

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
      const std::uint32_t position = *drawingml && local == "extLst" ? 5 : slot;
      insert_opaque_token(line.tokens, std::move(*bytes), position);
      return {};
    }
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
