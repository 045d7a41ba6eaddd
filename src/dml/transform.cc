/*
 * Turns the bytes of one xfrm element into a Transform2D and writes it back, keeping what the
 * model has no field for. read_transform2d first tries a strict scan, read_plain_transform2d,
 * which either fills the model or gives up without a reason; the general path then reads the same
 * bytes from the start and produces the precise error. Both paths must agree on whatever the scan
 * accepts, so a rule changed in one needs changing in the other. Unmodelled children carry a slot
 * number, by which write_transform2d puts them back between the modelled ones.
 */
#include "dml/transform.hh"

#include "dml/fill_attributes.hh"
#include "dml/opaque_slots.hh"
#include "dml/plain_property_children.hh"

namespace quarn::dml {
namespace {

template <class T>
using TransformResult = std::expected<T, TransformError>;

TransformError error(TransformError::Kind kind, std::string element,
                     std::string attribute = {}, std::string value = {}) {
  TransformError e;
  e.kind = kind;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}

// There are three outcomes: an error for text that does not parse as T, an empty optional for an
// absent attribute, and otherwise the number. Callers test the expected first and the optional
// inside it second.
template <class T>
TransformResult<std::optional<T>> optional_integer(const xml::StartTag& tag,
                                                   std::string_view name) {
  const auto raw = raw_attribute_by_local_name(tag, name);
  if (!raw) return std::optional<T>();
  auto v = xml::parse_integer<T>(*raw);
  if (!v) {
    return std::unexpected(error(TransformError::Kind::kInvalidAttribute,
                                 element_local_name(tag), std::string(name),
                                 xml::lossy_utf8(*raw)));
  }
  return std::optional<T>(*v);
}

TransformResult<std::int64_t> required_i64(const xml::StartTag& tag, std::string_view name) {
  auto v = optional_integer<std::int64_t>(tag, name);
  if (!v) return std::unexpected(v.error());
  // `v` holds a result by now, so this tests the optional inside it: absence is legal for
  // optional_integer and becomes an error only here.
  if (!*v) {
    return std::unexpected(error(TransformError::Kind::kMissingAttribute,
                                 element_local_name(tag), std::string(name)));
  }
  return **v;
}

// Only the four exact spellings count, so "TRUE" or " 1" is an invalid attribute, while an absent
// one reads as false.
TransformResult<bool> flag(const xml::StartTag& tag, std::string_view name) {
  const auto raw = raw_attribute_by_local_name(tag, name);
  if (!raw) return false;
  if (*raw == "true" || *raw == "1") return true;
  if (*raw == "false" || *raw == "0") return false;
  return std::unexpected(error(TransformError::Kind::kInvalidAttribute, element_local_name(tag),
                               std::string(name), xml::lossy_utf8(*raw)));
}

// Reads the coordinates of off, ext, chOff or chExt (kind 1 to 4).
TransformResult<void> read_part(const xml::StartTag& tag, int kind, Transform2D& t) {
  // The even kinds are sizes with cx and cy, the odd ones points with x and y.
  const bool extent = kind == 2 || kind == 4;
  auto a = required_i64(tag, extent ? "cx" : "x");
  if (!a) return std::unexpected(a.error());
  auto b = required_i64(tag, extent ? "cy" : "y");
  if (!b) return std::unexpected(b.error());
  if (extent) {
    // Zero passes. Both sign checks come before the assignment, so a refused part leaves `t` as it
    // was.
    if (*a < 0) {
      return std::unexpected(error(TransformError::Kind::kInvalidAttribute,
                                   element_local_name(tag), "cx", std::to_string(*a)));
    }
    if (*b < 0) {
      return std::unexpected(error(TransformError::Kind::kInvalidAttribute,
                                   element_local_name(tag), "cy", std::to_string(*b)));
    }
    (kind == 2 ? t.ext : t.ch_ext) = Size2D{*a, *b};
  } else {
    (kind == 1 ? t.off : t.ch_off) = Point2D{*a, *b};
  }
  return {};
}

// Kind 0 would land in the default and be answered for chExt, so the caller has to rule it out
// first.
bool is_set(const Transform2D& t, int kind) {
  switch (kind) {
    case 1: return t.off.has_value();
    case 2: return t.ext.has_value();
    case 3: return t.ch_off.has_value();
    default: return t.ch_ext.has_value();
  }
}

// The number names the part and is also the slot that follows it: once ext (2) is read, unmodelled
// children get position 2. 0 means no modelled part.
int part_kind(std::string_view local) {
  if (local == "off") return 1;
  if (local == "ext") return 2;
  if (local == "chOff") return 3;
  if (local == "chExt") return 4;
  return 0;
}

// One switch per thread. While it is true, read_transform2d skips the plain scan and takes the
// general path even for simple input.
thread_local bool copy_children = false;

// These three have fields of their own, from which the writer emits them; kept among the other
// attributes as well, they would be written twice.
bool transform_is_modelled_attribute(std::string_view name) {
  return name == "rot" || name == "flipH" || name == "flipV";
}

// The value of a plain rot, flipH or flipV as read_transform2d takes it;
// false when it would refuse it.
bool plain_root_attribute(const PlainTagScan::Attribute& a, Transform2D& t, int& seen) {
  // Each name owns one bit of `seen`: after rot and flipH it is 3, so a second flipH finds 3 & 2
  // set and is refused. Another name gives 0 and is refused too, because this path keeps no extra
  // attributes.
  const int bit = a.name == "rot" ? 1 : a.name == "flipH" ? 2 : a.name == "flipV" ? 4 : 0;
  if (bit == 0 || (seen & bit) != 0) return false;
  seen |= bit;
  if (bit == 1) {
    auto v = xml::parse_integer<std::int32_t>(a.value);
    if (!v) return false;
    t.rot = *v;
    return true;
  }
  // A "false" or "0" changes nothing here, which is right only because `t` starts with both flips
  // false.
  bool& flag = bit == 2 ? t.flip_h : t.flip_v;
  if (a.value == "true" || a.value == "1") {
    flag = true;
  } else if (a.value != "false" && a.value != "0") {
    return false;
  }
  return true;
}

// A plain empty off, ext, chOff or chExt (kind 1 to 4) holding its two
// coordinates and nothing else, as read_part reads it; false otherwise.
bool plain_part(PlainTagScan& scan, int kind, Transform2D& t) {
  const bool extent = kind == 2 || kind == 4;
  const std::string_view first = extent ? "cx" : "x";
  const std::string_view second = extent ? "cy" : "y";
  std::optional<std::int64_t> a, b;
  // The two coordinates may come in either order. A repeated name finds its slot filled and fails,
  // so after two rounds both `a` and `b` are set and can be dereferenced below.
  for (int i = 0; i < 2; ++i) {
    auto attr = scan.attribute();
    if (!attr) return false;
    const bool is_first = attr->name == first;
    if (!is_first && attr->name != second) return false;
    std::optional<std::int64_t>& slot = is_first ? a : b;
    if (slot) return false;
    auto v = xml::parse_integer<std::int64_t>(attr->value);
    if (!v || (extent && *v < 0)) return false;
    slot = *v;
  }
  // Only a self-closing tag passes. An off written with a separate end tag is left to the general
  // reader.
  if (scan.tag_close() != std::optional<bool>(true)) return false;
  if (extent) {
    (kind == 2 ? t.ext : t.ch_ext) = Size2D{*a, *b};
  } else {
    (kind == 1 ? t.off : t.ch_off) = Point2D{*a, *b};
  }
  return true;
}

}  // namespace

CopyPropertyChildrenWhileAlive::CopyPropertyChildrenWhileAlive() : ThreadSwitch(copy_children) {}

bool copy_property_children() { return copy_children; }

// `t` must be freshly constructed, since absent attributes and parts leave their fields untouched.
// When the result is false, `t` may be half filled and has to be thrown away.
bool read_plain_transform2d(std::string_view bytes, Transform2D& t) {
  PlainTagScan scan(bytes);
  const auto qname = scan.open_tag();
  if (!qname || local_name(*qname) != "xfrm") return false;
  // The prefix keeps its colon: "a:xfrm" gives "a:", and a bare "xfrm" gives an empty one.
  // Children must use the same prefix, so a p:xfrm holding a:off fails here and goes to the
  // general reader.
  const std::string_view prefix = qname->substr(0, qname->size() - 4);
  int seen = 0;
  while (auto a = scan.attribute()) {
    if (!plain_root_attribute(*a, t, seen)) return false;
  }
  const auto empty = scan.tag_close();
  if (!empty) return false;
  if (!*empty) {
    static constexpr std::string_view kParts[] = {"off", "ext", "chOff", "chExt"};
    int last = 0;
    for (;;) {
      scan.blank();
      if (scan.end_tag(*qname)) break;
      if (!scan.literal("<") || !scan.literal(prefix)) return false;
      int kind = 0;
      // Starting at `last` admits only parts that come later. After ext, `last` is 2 and the
      // search begins at chOff, so another off or ext matches nothing and `kind` stays 0.
      for (int k = last; k < 4 && kind == 0; ++k) {
        if (scan.literal(kParts[k])) kind = k + 1;
      }
      // Each part once, in order; a repeat or a later one first is kept.
      if (kind == 0 || !plain_part(scan, kind, t)) return false;
      last = kind;
    }
  }
  return scan.at_end();
}

std::expected<Transform2D, TransformError> read_transform2d(std::string_view bytes,
                                                            const NamespaceBindings&) {
  if (!copy_children) {
    // The scan fills a result local to this block, so a half-filled one vanishes and the general
    // path starts again from defaults.
    std::expected<Transform2D, TransformError> t(std::in_place);
    if (read_plain_transform2d(bytes, *t)) return t;
  }
  xml::Reader reader(bytes);
  std::optional<xml::Event> root;
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(TransformError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) {
      return std::unexpected(TransformError(OxmlError(xml::MissingElement{"a:xfrm"})));
    }
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) root = *ev;
  }
  const xml::StartTag tag = root->tag();
  if (local_name(tag.name()) != "xfrm") {
    TransformError e;
    e.kind = TransformError::Kind::kUnexpectedElement;
    e.element = xml::lossy_utf8(tag.name());
    return std::unexpected(std::move(e));
  }
  Transform2D t;
  auto rot = optional_integer<std::int32_t>(tag, "rot");
  if (!rot) return std::unexpected(rot.error());
  t.rot = rot->value_or(0);
  auto flip_h = flag(tag, "flipH");
  if (!flip_h) return std::unexpected(flip_h.error());
  t.flip_h = *flip_h;
  auto flip_v = flag(tag, "flipV");
  if (!flip_v) return std::unexpected(flip_v.error());
  t.flip_v = *flip_v;
  // Other attributes stay so that a rewrite loses nothing.
  auto kept = collect_attributes(tag, transform_is_modelled_attribute);
  if (!kept) return std::unexpected(TransformError(kept.error()));
  t.attributes = std::move(*kept);
  if (root->kind == xml::EventKind::kEmpty) return t;

  std::uint32_t position = 0;
  // `sub` and the capture below work on the same `reader`, so they share its position.
  xml::SubReader sub(reader, *root);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(TransformError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    const xml::StartTag child = ev->tag();
    const int kind = part_kind(local_name(child.name()));
    auto captured = capture_checking_blank(reader, *ev);
    if (!captured) return std::unexpected(TransformError(captured.error()));
    // Only the first blank, closed occurrence of a part is modelled. A second off, or an ext with
    // content, is kept as opaque XML instead of being refused.
    if (kind != 0 && captured->blank && captured->closed && !is_set(t, kind)) {
      if (auto ok = read_part(child, kind, t); !ok) return std::unexpected(ok.error());
      // Taking the maximum keeps positions from falling when parts come out of order: ext followed
      // by off leaves 2. The tokens therefore stay sorted in the order in which the writer asks
      // for them.
      position = std::max<std::uint32_t>(position, kind);
      continue;
    }
    t.opaque.push_back({std::move(captured->xml), position});
  }
  // The loop also ends when the input runs out, so a missing end tag shows up only here.
  if (!sub.closed()) {
    return std::unexpected(TransformError(OxmlError(xml::MissingElement{"closing a:xfrm"})));
  }
  return t;
}

std::expected<void, TransformError> write_transform2d(xml::Writer& w, const Transform2D& t,
                                                      std::string_view name) {
  w.start(name);
  // Defaults are left out and flags have one spelling: rot="0" disappears and flipH="true" comes
  // back as "1". A round trip keeps the model, not the exact bytes.
  if (t.rot != 0) w.attr("rot", format_i32(t.rot));
  if (t.flip_h) w.attr("flipH", "1");
  if (t.flip_v) w.attr("flipV", "1");
  for (const AttributePair& p : t.attributes) w.attr(p.name, p.value);
  // Slots are requested in rising order, each before the part that would come next. write_rest
  // takes what remains, which includes position 4, after chExt.
  TokenSlots slots(t.opaque);
  slots.write_at(w, 0);
  if (t.off) {
    w.start("a:off");
    w.attr("x", std::to_string(t.off->x));
    w.attr("y", std::to_string(t.off->y));
    w.end("a:off");
  }
  slots.write_at(w, 1);
  if (t.ext) {
    w.start("a:ext");
    w.attr("cx", std::to_string(t.ext->cx));
    w.attr("cy", std::to_string(t.ext->cy));
    w.end("a:ext");
  }
  slots.write_at(w, 2);
  if (t.ch_off) {
    w.start("a:chOff");
    w.attr("x", std::to_string(t.ch_off->x));
    w.attr("y", std::to_string(t.ch_off->y));
    w.end("a:chOff");
  }
  slots.write_at(w, 3);
  if (t.ch_ext) {
    w.start("a:chExt");
    w.attr("cx", std::to_string(t.ch_ext->cx));
    w.attr("cy", std::to_string(t.ch_ext->cy));
    w.end("a:chExt");
  }
  slots.write_rest(w);
  w.end(name);
  return {};
}

std::expected<std::string, TransformError> transform_to_xml(const Transform2D& t) {
  std::string out;
  xml::Writer w(out);
  if (auto ok = write_transform2d(w, t, "a:xfrm"); !ok) return std::unexpected(ok.error());
  return out;
}

bool transform2d_equal(const Transform2D& a, const Transform2D& b) { return a == b; }

std::string fmt_transform_error(const TransformError& e) {
  using K = TransformError::Kind;
  switch (e.kind) {
    // A default-constructed error has this kind but no `xml`, hence the test before the
    // dereference.
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kUnexpectedElement: return "unexpected DrawingML transform element: " + e.element;
    case K::kMissingAttribute: return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kInvalidAttribute:
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
    case K::kZeroChildExtent: return "DrawingML child extent is zero on the " + e.value + " axis";
    case K::kNonFiniteMatrix: return "DrawingML transform matrix is not finite";
  }
  return {};
}

}  // namespace quarn::dml
