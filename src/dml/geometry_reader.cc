#include "dml/geometry_reader.hh"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "dml/geometry_number.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/opaque.hh"
#include "xml/thread_cache.hh"

namespace quarn::dml {

namespace {

using xml::Event;
using xml::EventKind;

GeometryError geometry_reader_reader_error(const xml::ReaderError& e) {
  return GeometryError::xml(xml::to_string(e));
}

GeometryResult<Event> next_event(xml::Reader& reader) {
  auto ev = reader.next();
  if (!ev) return std::unexpected(geometry_reader_reader_error(ev.error()));
  return *ev;
}

GeometryError missing_closing(std::string_view local) {
  // The message names the element with the usual prefix, whatever the
  // source used.
  return GeometryError::xml("missing closing a:" + std::string(local));
}

thread_local bool read_geometry_stepwise = false;

// xml::local_name, inline: it is asked for every child of a path. Views
// are built from pointers here and below, the library's substr and
// comparison not being inlined in these loops.
std::string_view local_of(std::string_view qname) {
  const char* const end = qname.data() + qname.size();
  for (const char* p = qname.data(); p != end; ++p) {
    if (*p == ':') return {p + 1, static_cast<size_t>(end - p - 1)};
  }
  return qname;
}

bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Bytes a plain value may hold: printable ASCII but the quotes and '&'.
constexpr std::array<bool, 256> kPlainValueByte = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0x20; c < 0x7F; ++c) bytes[static_cast<size_t>(c)] = c != '"' && c != '\'' && c != '&';
  return bytes;
}();

// With `p` at a value's opening quote: past its closing quote, `value` set
// to the bytes between, when all are plain; null otherwise.
const char* plain_quoted(const char* p, const char* end, std::string_view& value) {
  if (p == end || (*p != '"' && *p != '\'')) return nullptr;
  const char quote = *p;
  const char* const from = ++p;
  while (p != end && kPlainValueByte[static_cast<unsigned char>(*p)]) ++p;
  if (p == end || *p != quote) return nullptr;
  value = std::string_view(from, static_cast<size_t>(p - from));
  return p + 1;
}

// With `p` at ` name="value"`: past it, `value` set; null when the bytes
// there are not that, plainly.
template <size_t Size>
const char* plain_named(const char* p, const char* end, const char (&name)[Size],
                        std::string_view& value) {
  constexpr std::ptrdiff_t n = Size - 1;
  if (end - p < n + 4 || p[0] != ' ' || std::memcmp(p + 1, name, n) != 0 || p[n + 1] != '=') {
    return nullptr;
  }
  return plain_quoted(p + n + 2, end, value);
}

// The values of attributes `first` and `second` when the attributes of a
// tag (its bytes after the name) are written ` first="..." second="..."`
// with one space before each, nothing after but spaces, and values of
// printable ASCII without quotes or references: then a walk for either
// name by local name meets these two first, decoding gives each value its
// own bytes, and the rest is never looked at. False for any other form,
// which goes that way.
template <size_t First, size_t Second>
bool plain_values(std::string_view attrs, const char (&first)[First], const char (&second)[Second],
                  std::string_view& first_value, std::string_view& second_value) {
  const char* const end = attrs.data() + attrs.size();
  const char* p = plain_named(attrs.data(), end, first, first_value);
  if (p) p = plain_named(p, end, second, second_value);
  if (!p) return false;
  while (p != end && *p == ' ') ++p;
  return p == end;
}

// The qualified name of a tag.
std::string_view name_of(const Event& ev) { return {ev.content.data(), ev.name_len}; }

// The attributes of a start tag: its bytes after the name.
std::string_view attributes_of(const Event& ev) {
  return {ev.content.data() + ev.name_len, ev.content.size() - ev.name_len};
}

// `parse_guide_operand` of `text` into `into`, with the usual coordinate,
// a short plain integer, read here as parse_geometry_number reads it.
GeometryResult<void> operand_into(std::string_view text, GuideOperand& into) {
  std::string_view body = text;
  const bool negative = !body.empty() && body[0] == '-';
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) body.remove_prefix(1);
  if (!body.empty() && body.size() <= 15) {
    std::uint64_t n = 0;
    size_t k = 0;
    while (k < body.size() && body[k] >= '0' && body[k] <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(body[k++] - '0');
    }
    if (k == body.size()) {
      const auto value = static_cast<double>(n);
      into = GuideOperand::literal(negative ? -value : value);
      return {};
    }
  }
  auto operand = parse_guide_operand(text);
  if (!operand) return std::unexpected(operand.error());
  into = std::move(*operand);
  return {};
}

// Attributes looked up the general way: each one asked for walks the tag
// and decodes its value.
class WalkedAttributes {
 public:
  explicit WalkedAttributes(const xml::StartTag& tag) : tag_(tag) {}
  const xml::StartTag& tag() const { return tag_; }
  std::optional<std::string> find(std::string_view local) const {
    return optional_attribute(tag_, local);
  }

 private:
  xml::StartTag tag_;
};

// The attributes of a tag written plainly, read in one pass: each
// ` name="value"` with one space before it, a name of ASCII letters, digits,
// '_', '-' or '.', nothing after the last but spaces, and values as in
// plain_values. Then the first attribute of a name is what a walk for that
// local name finds, with its bytes as the value.
class PlainAttributes {
 public:
  // False when the tag is written otherwise (or holds more attributes than
  // kept here).
  bool read(const Event& ev) {
    tag_ = ev.tag();
    const std::string_view attrs = attributes_of(ev);
    const char* p = attrs.data();
    const char* const end = p + attrs.size();
    for (;;) {
      const char* const spaces = p;
      while (p != end && *p == ' ') ++p;
      if (p == end) return true;
      if (p - spaces != 1 || size_ == kMost) return false;
      const char* const name = p;
      while (p != end && is_name_byte(*p)) ++p;
      if (p == name || p == end || *p != '=') return false;
      std::string_view value;
      const char* const after = plain_quoted(p + 1, end, value);
      if (!after) return false;
      items_[size_++] = {std::string_view(name, static_cast<size_t>(p - name)), value};
      p = after;
    }
  }
  const xml::StartTag& tag() const { return tag_; }
  std::optional<std::string_view> find(std::string_view local) const {
    for (size_t i = 0; i < size_; ++i) {
      if (same(items_[i].first, local)) return items_[i].second;
    }
    return std::nullopt;
  }

 private:
  static constexpr size_t kMost = 8;
  static bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
  }
  xml::StartTag tag_;
  std::pair<std::string_view, std::string_view> items_[kMost];
  size_t size_ = 0;
};

GeometryResult<void> keep_child(xml::Reader& reader, const Event& start,
                                xml::OpaqueTokens& into, uint64_t position) {
  auto sub = xml::capture_subtree(reader, start);
  if (!sub) return std::unexpected(GeometryError::xml(xml::to_string(sub.error())));
  xml::push_opaque_token(into, position, std::string(sub->xml));
  return {};
}

// Runs `on_child` for each child element of the element whose start tag was
// just read, through its end tag; other content is skipped. `local` names
// the element in the message for input that ends early.
// `step`, asked before each event, may read what follows from the input
// itself and step the reader over it (true), or leave it alone.
struct NoStep {
  bool operator()(xml::Reader&) const { return false; }
};

template <class OnChild, class Step = NoStep>
GeometryResult<void> geometry_reader_for_each_child(xml::Reader& reader, std::string_view local,
                                    OnChild&& on_child, Step step = {}) {
  for (;;) {
    if (step(reader)) continue;
    auto ev = reader.next();
    if (!ev) return std::unexpected(geometry_reader_reader_error(ev.error()));
    switch (ev->kind) {
      case EventKind::kEof:
        return std::unexpected(missing_closing(local));
      case EventKind::kEnd:
        // Children are consumed whole, and the reader matches end tags to
        // start tags, so this is the element's own end tag.
        return {};
      case EventKind::kStart:
      case EventKind::kEmpty:
        if (auto r = on_child(*ev); !r) return r;
        break;
      default:
        break;
    }
  }
}

// Keeps every child element at position 0.
GeometryResult<xml::OpaqueTokens> read_children_verbatim(xml::Reader& reader, std::string_view local) {
  xml::OpaqueTokens tokens;
  auto r = geometry_reader_for_each_child(reader, local, [&](const Event& child) {
    return keep_child(reader, child, tokens, 0);
  });
  if (!r) return std::unexpected(r.error());
  return tokens;
}

// The start tag's children verbatim, or none for an empty-element tag.
GeometryResult<xml::OpaqueTokens> leaf_children(xml::Reader& reader, const Event& ev) {
  if (ev.kind == EventKind::kEmpty) return xml::OpaqueTokens{};
  return read_children_verbatim(reader, geometry_local_name(ev.name()));
}

GeometryResult<void> skip_to_root(xml::Reader& reader, Event& root) {
  for (;;) {
    auto ev = next_event(reader);
    if (!ev) return std::unexpected(ev.error());
    if (ev->kind == EventKind::kEof) return std::unexpected(GeometryError::unexpected_element("EOF"));
    if (ev->is_element()) {
      root = *ev;
      return {};
    }
  }
}

bool is_formula_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

GeometryResult<GeometryGuide> read_guide(const xml::StartTag& tag) {
  auto name = required_attribute(tag, "name");
  if (!name) return std::unexpected(name.error());
  auto fmla = required_attribute(tag, "fmla");
  if (!fmla) return std::unexpected(fmla.error());

  std::string_view rest = *fmla;
  std::vector<std::string_view> pieces;
  while (!rest.empty()) {
    size_t i = 0;
    while (i < rest.size() && is_formula_space(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !is_formula_space(rest[j])) ++j;
    if (j > i) pieces.push_back(rest.substr(i, j - i));
    rest.remove_prefix(j);
  }
  if (pieces.empty()) return std::unexpected(GeometryError::empty_formula());
  auto op = guide_operation_from_token(pieces[0]);
  if (!op) return std::unexpected(GeometryError::unknown_operation(std::string(pieces[0])));
  GeometryGuide guide;
  guide.name = std::move(*name);
  guide.operation = *op;
  for (size_t i = 1; i < pieces.size(); ++i) {
    auto operand = parse_guide_operand(pieces[i]);
    if (!operand) return std::unexpected(operand.error());
    guide.operands.push_back(std::move(*operand));
  }
  const auto arity = static_cast<uint64_t>(guide_operation_arity(*op));
  if (guide.operands.size() != arity) {
    return std::unexpected(
        GeometryError::operation_arity(std::string(pieces[0]), arity, guide.operands.size()));
  }
  return guide;
}

// `required_attribute` then `parse_guide_operand`, into `into`.
template <class Attrs>
GeometryResult<void> operand_attribute(const Attrs& attrs, std::string_view local,
                                       GuideOperand& into) {
  auto text = attrs.find(local);
  if (!text) {
    return std::unexpected(GeometryError::missing_attribute(
        xml::owned_utf8_from_bytes(geometry_local_name(attrs.tag().name())), std::string(local)));
  }
  return operand_into(*text, into);
}

template <class Attrs>
GeometryResult<TextRectangle> read_text_rectangle(const Attrs& attrs) {
  TextRectangle rect;
  GuideOperand* edges[] = {&rect.l, &rect.t, &rect.r, &rect.b};
  const char* names[] = {"l", "t", "r", "b"};
  for (int i = 0; i < 4; ++i) {
    if (auto r = operand_attribute(attrs, names[i], *edges[i]); !r) return std::unexpected(r.error());
  }
  return rect;
}

// The x and y of a point in one walk over its attributes, each as
// `operand_attribute` would read it: the first attribute of that local name
// whatever its prefix, none when its value cannot be decoded or when a
// malformed attribute comes first; x is judged before y.
GeometryResult<std::pair<GuideOperand, GuideOperand>> point_operands(const xml::StartTag& tag) {
  struct Found {
    bool seen = false;
    std::optional<std::string_view> value;
    std::string scratch;
  };
  Found found[2];
  xml::Attributes it(tag, false);
  while (!found[0].seen || !found[1].seen) {
    auto a = it.next();
    if (!a || !*a) break;
    const std::string_view name = (*a)->name;
    if (name.empty()) continue;
    const std::string_view local = xml::local_name(name);
    const int k = local == "x" ? 0 : local == "y" ? 1 : -1;
    if (k < 0 || found[k].seen) continue;
    found[k].seen = true;
    auto v = xml::decode_attribute((*a)->raw_value, found[k].scratch);
    if (v) found[k].value = *v;
  }
  GuideOperand operands[2];
  const char* names[] = {"x", "y"};
  for (int k = 0; k < 2; ++k) {
    if (!found[k].value) {
      return std::unexpected(GeometryError::missing_attribute(
          xml::owned_utf8_from_bytes(geometry_local_name(tag.name())), names[k]));
    }
    auto operand = parse_guide_operand(*found[k].value);
    if (!operand) return std::unexpected(operand.error());
    operands[k] = std::move(*operand);
  }
  return std::pair<GuideOperand, GuideOperand>{std::move(operands[0]), std::move(operands[1])};
}

GeometryResult<PathPoint> read_path_point(xml::Reader& reader, const Event& ev) {
  PathPoint point;
  auto xy = point_operands(ev.tag());
  if (!xy) return std::unexpected(xy.error());
  point.x = std::move(xy->first);
  point.y = std::move(xy->second);
  auto children = leaf_children(reader, ev);
  if (!children) return std::unexpected(children.error());
  point.preserved = std::move(*children);
  return point;
}

// The points of `a:moveTo`, `a:lnTo`, `a:cubicBezTo` (and of a preserved
// `a:quadBezTo`): the first `count` `a:pt` children; other children and
// surplus points are kept at the number of points read before them.
GeometryResult<void> read_points(xml::Reader& reader, std::string_view local, size_t count,
                                 std::vector<PathPoint>& points, xml::OpaqueTokens& preserved) {
  points.reserve(count);
  auto r = geometry_reader_for_each_child(reader, local, [&](const Event& child) -> GeometryResult<void> {
    if (points.size() < count && geometry_local_name(child.name()) == "pt") {
      auto p = read_path_point(reader, child);
      if (!p) return std::unexpected(p.error());
      points.push_back(std::move(*p));
      return {};
    }
    return keep_child(reader, child, preserved, points.size());
  });
  if (!r) return r;
  if (points.size() != count) {
    return std::unexpected(GeometryError::xml("DrawingML " + std::string(local) + " requires " +
                                              std::to_string(count) + " point children"));
  }
  return {};
}

template <class Attrs>
GeometryResult<std::optional<double>> read_nonnegative_attribute(const Attrs& attrs,
                                                                 std::string_view local) {
  auto text = attrs.find(local);
  if (!text) return std::optional<double>{};
  auto v = parse_geometry_number(*text);
  // -0 is not below zero and is kept.
  if (!v || !std::isfinite(*v) || *v < 0) {
    return std::unexpected(
        GeometryError::invalid_attribute("path", std::string(local), std::string(*text)));
  }
  return std::optional<double>{*v};
}

template <class Attrs>
GeometryResult<std::optional<bool>> read_boolean_attribute(const Attrs& attrs,
                                                           std::string_view local) {
  auto text = attrs.find(local);
  if (!text) return std::optional<bool>{};
  const std::string_view value = *text;
  if (value == "true" || value == "1") return std::optional<bool>{true};
  if (value == "false" || value == "0") return std::optional<bool>{false};
  return std::unexpected(
      GeometryError::invalid_attribute("path", std::string(local), std::string(value)));
}

template <class Attrs>
GeometryResult<GeometryPath> read_path_attributes(const Attrs& attrs) {
  GeometryPath path;
  auto w = read_nonnegative_attribute(attrs, "w");
  if (!w) return std::unexpected(w.error());
  auto h = read_nonnegative_attribute(attrs, "h");
  if (!h) return std::unexpected(h.error());
  auto fill = attrs.find("fill");
  auto stroke = read_boolean_attribute(attrs, "stroke");
  if (!stroke) return std::unexpected(stroke.error());
  auto extrusion = read_boolean_attribute(attrs, "extrusionOk");
  if (!extrusion) return std::unexpected(extrusion.error());
  path.w = *w;
  path.h = *h;
  if (fill) path.fill = std::string(std::move(*fill));
  path.stroke = *stroke;
  path.extrusion_ok = *extrusion;
  return path;
}

GeometryResult<void> read_command(xml::Reader& reader, const Event& child, GeometryPath& path) {
  const std::string_view local = geometry_local_name(child.name());
  const bool start = child.kind == EventKind::kStart;
  size_t points = 0;
  PathCommandKind kind{};
  if (local == "moveTo") {
    points = 1, kind = PathCommandKind::MoveTo;
  } else if (local == "lnTo") {
    points = 1, kind = PathCommandKind::LnTo;
  } else if (local == "cubicBezTo") {
    points = 3, kind = PathCommandKind::CubicBezTo;
  } else if (local == "arcTo") {
    PathCommand command = PathCommand::arc_to({}, {}, {}, {});
    GuideOperand* values[] = {&command.arc->w_r, &command.arc->h_r, &command.arc->st_ang,
                              &command.arc->sw_ang};
    const char* names[] = {"wR", "hR", "stAng", "swAng"};
    PlainAttributes plain;
    const bool is_plain = !read_geometry_stepwise && plain.read(child);
    for (int i = 0; i < 4; ++i) {
      auto r = is_plain ? operand_attribute(plain, names[i], *values[i])
                        : operand_attribute(WalkedAttributes(child.tag()), names[i], *values[i]);
      if (!r) return std::unexpected(r.error());
    }
    auto children = leaf_children(reader, child);
    if (!children) return std::unexpected(children.error());
    command.preserved = std::move(*children);
    path.commands.push_back(std::move(command));
    return {};
  } else if (local == "close") {
    PathCommand command = PathCommand::close();
    auto children = leaf_children(reader, child);
    if (!children) return std::unexpected(children.error());
    command.preserved = std::move(*children);
    path.commands.push_back(std::move(command));
    return {};
  } else {
    return keep_child(reader, child, path.preserved, path.commands.size());
  }
  if (!start) {
    return std::unexpected(
        GeometryError::xml("DrawingML " + std::string(local) + " requires point children"));
  }
  PathCommand command;
  command.kind = kind;
  if (auto r = read_points(reader, local, points, command.points, command.preserved); !r) return r;
  path.commands.push_back(std::move(command));
  return {};
}

// A coordinate's value as `plain_values` accepts it, and what `operand_into`
// makes of it when that is a short plain integer, found on the way.
struct PlainCoordinate {
  std::string_view text;
  bool integer = false;  // a sign or none, then 1 to 15 digits and nothing else
  double value = 0;      // then: the number, sign applied
};

// `plain_named` for the one-letter attribute `name`, noting on the way
// whether the value is what operand_into reads as a short integer.
// Inlined: it runs twice for each of the many points of a path.
template <char Name>
[[gnu::always_inline]] inline const char* plain_coordinate(const char* p, const char* end,
                                                           PlainCoordinate& out) {
  // ` x="` or ` x='`, as four bytes in memory order.
  constexpr auto head = [](char quote) {
    return std::array<char, 4>{' ', Name, '=', quote};
  };
  if (end - p < 5) return nullptr;
  std::array<char, 4> at;
  std::memcpy(at.data(), p, 4);
  if (at != head('"') && at != head('\'')) return nullptr;
  const char quote = p[3];
  // At least one byte follows the quote: the size was checked.
  const char* const from = p + 4;
  const char* q = from;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  const char* const digits = q;
  // Wraps past 19 digits, where it is not used.
  std::uint64_t n = 0;
  for (unsigned d; q != end && (d = static_cast<unsigned char>(*q) - unsigned{'0'}) <= 9; ++q) {
    n = n * 10 + d;
  }
  const char* const digits_end = q;
  while (q != end && kPlainValueByte[static_cast<unsigned char>(*q)]) ++q;
  if (q == end || *q != quote) return nullptr;
  out.text = std::string_view(from, static_cast<size_t>(q - from));
  const auto count = digits_end - digits;
  out.integer = digits_end == q && count != 0 && count <= 15;
  const auto value = static_cast<double>(n);
  out.value = negative ? -value : value;
  return q + 1;
}

// With `p` at a point's attributes: ` x=".." y=".."` as plain_values takes
// them, each value noted as by plain_coordinate, then any spaces; past
// them, or null when the bytes there are not that.
const char* plain_point_at(const char* p, const char* end, PlainCoordinate& x,
                           PlainCoordinate& y) {
  p = plain_coordinate<'x'>(p, end, x);
  if (p) p = plain_coordinate<'y'>(p, end, y);
  if (!p) return nullptr;
  while (p != end && *p == ' ') ++p;
  return p;
}

// `plain_values(attrs, "x", "y", ...)`, each value noted as by plain_coordinate.
bool plain_point(std::string_view attrs, PlainCoordinate& x, PlainCoordinate& y) {
  const char* const end = attrs.data() + attrs.size();
  return plain_point_at(attrs.data(), end, x, y) == end;
}

// `operand_into` of a coordinate's text.
GeometryResult<void> coordinate_into(const PlainCoordinate& c, GuideOperand& into) {
  if (c.integer) {
    into = GuideOperand::literal(c.value);
    return {};
  }
  return operand_into(c.text, into);
}

// Whether the qualified name `qname` has the local name that `prefixed`
// names after its "a:": that name first, as nearly every part writes it,
// then under any prefix.
template <size_t Size>
bool geometry_reader_named(std::string_view qname, const char (&prefixed)[Size]) {
  constexpr size_t n = Size - 1;
  if (qname.size() == n) {
    size_t i = 0;
    while (i < n && qname[i] == prefixed[i]) ++i;
    if (i == n) return true;
  }
  return same(local_of(qname), std::string_view(prefixed + 2, n - 2));
}

// `read_points` for a command built in place: a plain empty `a:pt` is read
// from its tag's bytes; every other child, and every other form of a
// point, is read as there, in the same order of checks.
GeometryResult<void> read_points_direct(xml::Reader& reader, std::string_view local, size_t count,
                                        PathCommand& command) {
  std::vector<PathPoint>& points = command.points;
  points.reserve(count);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(geometry_reader_reader_error(ev.error()));
    if (ev->kind == EventKind::kEnd) break;
    if (ev->kind == EventKind::kEof) return std::unexpected(missing_closing(local));
    if (!ev->is_element()) continue;
    if (points.size() < count && geometry_reader_named(name_of(*ev), "a:pt")) {
      PlainCoordinate x, y;
      if (ev->kind == EventKind::kEmpty && plain_point(attributes_of(*ev), x, y)) {
        PathPoint& point = points.emplace_back();
        if (auto r = coordinate_into(x, point.x); !r) return r;
        if (auto r = coordinate_into(y, point.y); !r) return r;
        continue;
      }
      auto p = read_path_point(reader, *ev);
      if (!p) return std::unexpected(p.error());
      points.push_back(std::move(*p));
      continue;
    }
    if (auto r = keep_child(reader, *ev, command.preserved, points.size()); !r) return r;
  }
  if (points.size() != count) {
    return std::unexpected(GeometryError::xml("DrawingML " + std::string(local) + " requires " +
                                              std::to_string(count) + " point children"));
  }
  return {};
}

// `read_command`, with the commands that hold points built in place in the
// path and read through `read_points_direct`; the others are read there.
GeometryResult<void> read_command_direct(xml::Reader& reader, const Event& child,
                                         GeometryPath& path) {
  if (child.kind == EventKind::kStart) {
    const std::string_view name = name_of(child);
    size_t count = 0;
    PathCommandKind kind{};
    std::string_view local;
    if (geometry_reader_named(name, "a:lnTo")) {
      count = 1, kind = PathCommandKind::LnTo, local = "lnTo";
    } else if (geometry_reader_named(name, "a:moveTo")) {
      count = 1, kind = PathCommandKind::MoveTo, local = "moveTo";
    } else if (geometry_reader_named(name, "a:cubicBezTo")) {
      count = 3, kind = PathCommandKind::CubicBezTo, local = "cubicBezTo";
    }
    if (count != 0) {
      PathCommand& command = path.commands.emplace_back();
      command.kind = kind;
      auto r = read_points_direct(reader, local, count, command);
      if (!r) path.commands.pop_back();
      return r;
    }
  }
  return read_command(reader, child, path);
}

thread_local std::size_t plain_commands_stepped = 0;

// Whether the bytes at `p` begin with `text`.
bool at_text(const char* p, const char* end, std::string_view text) {
  return static_cast<size_t>(end - p) >= text.size() &&
         std::memcmp(p, text.data(), text.size()) == 0;
}
// The same for a literal, whose size the compiler then knows.
template <size_t Size>
bool at_text(const char* p, const char* end, const char (&text)[Size]) {
  return at_text(p, end, std::string_view(text, Size - 1));
}

// A command in its plainest form at `p`: `<a:lnTo><a:pt x=".." y=".."/></a:lnTo>`
// (or moveTo, or cubicBezTo with three points), with no other bytes between
// its tags, each point's values as plain_point takes them and read without
// fault. Appended to `commands`, giving the end of its bytes; nullptr, and
// nothing appended, for any other form.
const char* plain_command(const char* p, const char* end, std::vector<PathCommand>& commands) {
  size_t count = 1;
  PathCommandKind kind{};
  std::string_view close;
  if (at_text(p, end, "<a:lnTo>")) {
    p += 8, kind = PathCommandKind::LnTo, close = "</a:lnTo>";
  } else if (at_text(p, end, "<a:cubicBezTo>")) {
    p += 14, count = 3, kind = PathCommandKind::CubicBezTo, close = "</a:cubicBezTo>";
  } else if (at_text(p, end, "<a:moveTo>")) {
    p += 10, kind = PathCommandKind::MoveTo, close = "</a:moveTo>";
  } else {
    return nullptr;
  }
  PathPoint points[3];
  for (size_t i = 0; i < count; ++i) {
    if (!at_text(p, end, "<a:pt")) return nullptr;
    // What plain_point takes of the tag's attributes, then the tag's end.
    PlainCoordinate x, y;
    p = plain_point_at(p + 5, end, x, y);
    if (!p || !at_text(p, end, "/>")) return nullptr;
    p += 2;
    if (!coordinate_into(x, points[i].x) || !coordinate_into(y, points[i].y)) return nullptr;
  }
  if (!at_text(p, end, close)) return nullptr;
  PathCommand& command = commands.emplace_back();
  command.kind = kind;
  command.points.assign(std::make_move_iterator(points), std::make_move_iterator(points + count));
  return p + close.size();
}

// The run of plain commands (see plain_command) just ahead of the reader,
// read straight from its input; the reader then steps over them, their
// events being certain. Paths are mostly such runs. False, nothing read and
// the reader as it was, when none is ahead: what follows is then read from
// its events.
bool step_plain_commands(xml::Reader& reader, GeometryPath& path) {
  const std::string_view input = reader.input();
  const char* const from = input.data() + (reader.offset() - reader.base_offset());
  const char* const end = input.data() + input.size();
  if (end - from < 2 || from[0] != '<' || from[1] != 'a') return false;
  // A command's own tag opens the one level below the path; its points
  // are empty tags, which open none.
  if (!reader.step_over_checked(0, 1)) return false;
  const size_t before = path.commands.size();
  const char* p = from;
  while (const char* next = plain_command(p, end, path.commands)) p = next;
  if (p == from || !reader.step_over_checked(static_cast<size_t>(p - from), 1)) {
    path.commands.resize(before);
    return false;
  }
  plain_commands_stepped += path.commands.size() - before;
  return true;
}

thread_local std::size_t plain_connection_lists_stepped = 0;

// A connection site in its plainest form at `p`:
// `<a:cxn ang=".."><a:pos x=".." y=".."/></a:cxn>`, each value as
// plain_quoted takes it and no other bytes between its tags. The reader
// reads those bytes without fault, as one element holding one empty one.
// The end of its bytes, or nullptr for any other form.
const char* plain_connection(const char* p, const char* end) {
  std::string_view value;
  if (!at_text(p, end, "<a:cxn ang=")) return nullptr;
  p = plain_quoted(p + 11, end, value);
  if (!p || !at_text(p, end, "><a:pos x=")) return nullptr;
  p = plain_quoted(p + 10, end, value);
  if (!p || !at_text(p, end, " y=")) return nullptr;
  p = plain_quoted(p + 3, end, value);
  if (!p || !at_text(p, end, "/></a:cxn>")) return nullptr;
  return p + 10;
}

// keep_child of an `a:cxnLst` whose start tag the reader has just read,
// when its content is a run of plain connection sites (see
// plain_connection) and its end tag follows as written: the reader steps
// over the run, their events being certain, then reads the end tag. False,
// the reader as it was, for any other content, which keep_child reads from
// its events. Sites are kept whole as bytes, so nothing else is read here.
bool keep_plain_connections(xml::Reader& reader, const Event& start, xml::OpaqueTokens& into,
                            uint64_t position) {
  if (read_geometry_stepwise || start.kind != EventKind::kStart ||
      !same(name_of(start), "a:cxnLst")) {
    return false;
  }
  const std::string_view input = reader.input();
  const char* const from = input.data() + (reader.offset() - reader.base_offset());
  const char* const end = input.data() + input.size();
  const char* p = from;
  while (const char* next = plain_connection(p, end)) p = next;
  if (!at_text(p, end, "</a:cxnLst>")) return false;
  // Each site opens one level below the list; its point opens none.
  if (!reader.step_over_checked(static_cast<size_t>(p - from), p == from ? 0 : 1)) return false;
  // The list's end tag, in the form the reader matches at once: it cannot
  // fail, and closes the list in the reader.
  auto close = reader.next();
  if (!close || close->kind != EventKind::kEnd) return false;
  const char* const after = close->raw.data() + close->raw.size();
  xml::push_opaque_token(into, position,
                         std::string(start.raw.data(), static_cast<size_t>(after - start.raw.data())));
  ++plain_connection_lists_stepped;
  return true;
}

// Room for the commands of the paths read on this thread: a path's commands
// are gathered here and then moved into a vector of their exact count,
// instead of growing a vector of their own and shrinking it. Room for more
// commands than kCommandRoomKept is let go after the path that needed it.
thread_local xml::ThreadCache<std::vector<PathCommand>> command_room;
constexpr size_t kCommandRoomKept = 4096;

// The commands of a path whose start tag was just read, through its end
// tag, the direct way.
GeometryResult<void> read_commands_direct(xml::Reader& reader, GeometryPath& path) {
  // Taken, not borrowed: a read that came back here would start empty.
  std::vector<PathCommand> gathered = std::move(command_room.get());
  gathered.clear();
  std::swap(gathered, path.commands);
  auto r = geometry_reader_for_each_child(
      reader, "path",
      [&](const Event& command) { return read_command_direct(reader, command, path); },
      [&](xml::Reader& at) { return step_plain_commands(at, path); });
  std::swap(gathered, path.commands);
  if (r) {
    path.commands.assign(std::make_move_iterator(gathered.begin()),
                         std::make_move_iterator(gathered.end()));
  }
  gathered.clear();
  if (gathered.capacity() <= kCommandRoomKept) command_room.get() = std::move(gathered);
  return r;
}

// `read_guide` of an `a:gd` whose name and formula were written plainly
// (see plain_values): the formula's only white space is then the space,
// and its pieces are read one by one as there, in the same order of checks.
GeometryResult<GeometryGuide> read_plain_guide(std::string_view name, std::string_view fmla) {
  const char* p = fmla.data();
  const char* const end = p + fmla.size();
  const auto next_piece = [&] {
    while (p != end && *p == ' ') ++p;
    const char* const from = p;
    while (p != end && *p != ' ') ++p;
    return std::string_view(from, static_cast<size_t>(p - from));
  };
  const std::string_view token = next_piece();
  if (token.empty()) return std::unexpected(GeometryError::empty_formula());
  auto op = guide_operation_from_token(token);
  if (!op) return std::unexpected(GeometryError::unknown_operation(std::string(token)));
  GeometryGuide guide;
  guide.name = std::string(name);
  guide.operation = *op;
  const auto arity = static_cast<uint64_t>(guide_operation_arity(*op));
  guide.operands.reserve(arity);
  for (std::string_view piece = next_piece(); !piece.empty(); piece = next_piece()) {
    if (auto r = operand_into(piece, guide.operands.emplace_back()); !r) {
      return std::unexpected(r.error());
    }
  }
  if (guide.operands.size() != arity) {
    return std::unexpected(
        GeometryError::operation_arity(std::string(token), arity, guide.operands.size()));
  }
  return guide;
}

GeometryResult<PathList> read_path_list(xml::Reader& reader) {
  PathList list;
  const bool stepwise = read_geometry_stepwise;
  auto r = geometry_reader_for_each_child(reader, "pathLst", [&](const Event& child) -> GeometryResult<void> {
    if (geometry_local_name(child.name()) != "path") {
      return keep_child(reader, child, list.preserved, list.paths.size());
    }
    PlainAttributes plain;
    auto path = !stepwise && plain.read(child) ? read_path_attributes(plain)
                                               : read_path_attributes(WalkedAttributes(child.tag()));
    if (!path) return std::unexpected(path.error());
    if (child.kind == EventKind::kStart) {
      if (!stepwise) {
        if (auto read = read_commands_direct(reader, *path); !read) return read;
      } else {
        auto commands = geometry_reader_for_each_child(reader, "path", [&](const Event& command) {
          return read_command(reader, command, *path);
        });
        if (!commands) return commands;
        // Kept for the document's life: no growth slack.
        path->commands.shrink_to_fit();
      }
    }
    list.paths.push_back(std::move(*path));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return list;
}

GeometryResult<GuideList> guide_list_child(xml::Reader& reader, const Event& ev,
                                           std::string_view local) {
  if (ev.kind == EventKind::kEmpty) return GuideList{};
  return read_guide_list(reader, local);
}

}  // namespace

ReadGeometryStepwiseWhileAlive::ReadGeometryStepwiseWhileAlive() : ThreadSwitch(read_geometry_stepwise) {}

namespace detail {
std::size_t plain_commands_stepped_on_thread() { return plain_commands_stepped; }
std::size_t plain_connection_lists_stepped_on_thread() { return plain_connection_lists_stepped; }
}  // namespace detail

std::string_view geometry_local_name(std::string_view qname) { return xml::local_name(qname); }

std::optional<std::string> optional_attribute(const xml::StartTag& tag,
                                              std::string_view local_name) {
  return xml::attribute_by_local_name(tag, local_name);
}

GeometryResult<std::string> required_attribute(const xml::StartTag& tag,
                                                std::string_view local_name) {
  auto value = optional_attribute(tag, local_name);
  if (!value) {
    return std::unexpected(GeometryError::missing_attribute(
        xml::owned_utf8_from_bytes(geometry_local_name(tag.name())), std::string(local_name)));
  }
  return std::move(*value);
}

GeometryResult<GuideOperand> parse_guide_operand(std::string_view text) {
  if (text.empty()) return std::unexpected(GeometryError::empty_operand());
  if (auto v = parse_geometry_number(text)) {
    if (!std::isfinite(*v)) return std::unexpected(GeometryError::non_finite_value(std::string(text)));
    return GuideOperand::literal(*v);
  }
  return GuideOperand::guide(text);
}

GeometryResult<GuideList> read_guide_list(xml::Reader& reader, std::string_view local_name) {
  GuideList list;
  const bool stepwise = read_geometry_stepwise;
  auto r = geometry_reader_for_each_child(reader, local_name, [&](const Event& child) -> GeometryResult<void> {
    if (geometry_local_name(child.name()) != "gd") {
      return keep_child(reader, child, list.preserved, list.guides.size());
    }
    std::string_view name, fmla;
    if (!stepwise && child.kind == EventKind::kEmpty &&
        plain_values(attributes_of(child), "name", "fmla", name, fmla)) {
      auto guide = read_plain_guide(name, fmla);
      if (!guide) return std::unexpected(guide.error());
      list.guides.push_back(std::move(*guide));
      list.guide_children.emplace_back();
      return {};
    }
    auto guide = read_guide(child.tag());
    if (!guide) return std::unexpected(guide.error());
    auto children = leaf_children(reader, child);
    if (!children) return std::unexpected(children.error());
    list.guides.push_back(std::move(*guide));
    list.guide_children.push_back(std::move(*children));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return list;
}

GeometryResult<CustomGeometry> read_custom_geometry(std::string_view text) {
  xml::Reader reader(text);
  Event root;
  if (auto r = skip_to_root(reader, root); !r) return std::unexpected(r.error());
  return read_custom_geometry_in(reader, root);
}

GeometryResult<CustomGeometry> read_custom_geometry_in(xml::Reader& reader, const xml::Event& root) {
  if (geometry_local_name(root.name()) != "custGeom") {
    return std::unexpected(GeometryError::unexpected_element(std::string(root.name())));
  }
  if (root.kind == EventKind::kEmpty) return std::unexpected(GeometryError::missing_path_list());

  CustomGeometry geometry;
  std::optional<PathList> path_list;
  uint64_t slot = kSlotStart;
  auto r = geometry_reader_for_each_child(reader, "custGeom", [&](const Event& child) -> GeometryResult<void> {
    const std::string_view local = geometry_local_name(child.name());
    if (local == "avLst" && !geometry.adjust_guides) {
      auto list = guide_list_child(reader, child, "avLst");
      if (!list) return std::unexpected(list.error());
      geometry.adjust_guides = std::move(*list);
      slot = std::max<uint64_t>(slot, kSlotAdjustGuides);
    } else if (local == "gdLst" && !geometry.formula_guides) {
      auto list = guide_list_child(reader, child, "gdLst");
      if (!list) return std::unexpected(list.error());
      geometry.formula_guides = std::move(*list);
      slot = std::max<uint64_t>(slot, kSlotFormulaGuides);
    } else if (local == "rect" && !geometry.text_rectangle) {
      PlainAttributes plain;
      auto rect = !read_geometry_stepwise && plain.read(child)
                      ? read_text_rectangle(plain)
                      : read_text_rectangle(WalkedAttributes(child.tag()));
      if (!rect) return std::unexpected(rect.error());
      auto children = leaf_children(reader, child);
      if (!children) return std::unexpected(children.error());
      rect->preserved = std::move(*children);
      geometry.text_rectangle = std::move(*rect);
      slot = std::max<uint64_t>(slot, kSlotTextRectangle);
    } else if (local == "pathLst" && !path_list) {
      if (child.kind == EventKind::kEmpty) {
        path_list = PathList{};
      } else {
        auto list = read_path_list(reader);
        if (!list) return std::unexpected(list.error());
        path_list = std::move(*list);
      }
      slot = kSlotPathList;
    } else if (!keep_plain_connections(reader, child, geometry.preserved, slot)) {
      return keep_child(reader, child, geometry.preserved, slot);
    }
    return {};
  });
  if (!r) return std::unexpected(r.error());
  if (!path_list) return std::unexpected(GeometryError::missing_path_list());
  geometry.path_list = std::move(*path_list);
  return geometry;
}

GeometryResult<PresetGeometry> read_preset_geometry(std::string_view text) {
  xml::Reader reader(text);
  Event root;
  if (auto r = skip_to_root(reader, root); !r) return std::unexpected(r.error());
  const std::string_view local = geometry_local_name(root.name());
  if (local != "prstGeom") return std::unexpected(GeometryError::unexpected_element(std::string(local)));
  auto prst = required_attribute(root.tag(), "prst");
  if (!prst) return std::unexpected(prst.error());
  PresetGeometry geometry;
  geometry.preset = std::move(*prst);
  if (root.kind == EventKind::kEmpty) return geometry;
  uint64_t position = 0;
  auto r = geometry_reader_for_each_child(reader, "prstGeom", [&](const Event& child) -> GeometryResult<void> {
    if (geometry_local_name(child.name()) == "avLst" && !geometry.adjust_list) {
      auto list = guide_list_child(reader, child, "avLst");
      if (!list) return std::unexpected(list.error());
      geometry.adjust_list = std::move(*list);
      position = 1;
      return {};
    }
    return keep_child(reader, child, geometry.preserved, position);
  });
  if (!r) return std::unexpected(r.error());
  return geometry;
}

GeometryResult<std::optional<std::array<PathPoint, 2>>> read_quad_bezier_token(
    std::string_view text) {
  using Result = std::optional<std::array<PathPoint, 2>>;
  xml::Reader reader(text);
  Event root;
  if (auto r = skip_to_root(reader, root); !r) return std::unexpected(r.error());
  if (geometry_local_name(root.name()) != "quadBezTo") return Result{};
  if (root.kind == EventKind::kEmpty) {
    return std::unexpected(GeometryError::xml("DrawingML quadBezTo requires point children"));
  }
  std::vector<PathPoint> points;
  xml::OpaqueTokens ignored;
  if (auto r = read_points(reader, "quadBezTo", 2, points, ignored); !r) {
    return std::unexpected(r.error());
  }
  return Result{std::array<PathPoint, 2>{std::move(points[0]), std::move(points[1])}};
}

}  // namespace quarn::dml
