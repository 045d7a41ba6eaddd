/*
 * Reads an effect list into a model and writes it back. The first outerShdw is parsed into fields;
 * other child elements are captured as raw bytes with a position, 0 for before the modelled item
 * and 1 for after it, which the writer uses to put them back. Reading and writing share
 * validate_outer_shadow, so a shadow built in code meets the same range limits as a parsed one.
 * The remaining helpers inspect captured bytes for colours or an effectDag and turn errors into
 * text.
 */
#include <array>

#include "dml/effect.hh"
#include "dml/fill.hh"
#include "dml/fill_attributes.hh"
#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

template <class T>
using EffectResult = std::expected<T, EffectError>;

// The largest coordinate the format allows, in EMU.
constexpr std::int64_t kMaxCoordinate = 27273042316900;

// Indexed by RectAlignment in both directions, so the order must match the enumerators: ctr is
// entry 4, as is kCtr.
constexpr std::array<std::string_view, 9> kAlignmentNames = {"tl", "t",  "tr", "l", "ctr",
                                                             "r",  "bl", "b",  "br"};

EffectError effect_invalid(std::string element, std::string attribute, std::string value) {
  EffectError e;
  e.kind = EffectError::Kind::kInvalidAttribute;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}

EffectError missing_colour() {
  EffectError e;
  e.kind = EffectError::Kind::kMissingShadowColor;
  return e;
}

// An absent attribute is a success that leaves the field empty; text that does not parse as T
// fails with the element, attribute and raw value in the error.
template <class T>
EffectResult<void> read_integer(const xml::StartTag& tag, std::string_view name,
                                std::optional<T>& field) {
  const auto raw = raw_attribute_by_local_name(tag, name);
  if (!raw) return {};
  auto v = xml::parse_integer<T>(*raw);
  if (!v) return std::unexpected(effect_invalid(element_local_name(tag), std::string(name),
                                         xml::lossy_utf8(*raw)));
  field = *v;
  return {};
}

// Must list exactly the attributes read_outer_shadow parses. A parsed name missing here would also
// be kept in s.attributes and be written twice; a listed name that is not parsed would be lost on
// rewrite.
bool is_modelled_shadow_attribute(std::string_view name) {
  static constexpr std::string_view kNames[] = {"blurRad", "dist", "dir", "sx", "sy",
                                                "kx",      "ky",   "algn", "rotWithShape"};
  for (std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

EffectResult<OuterShadow> read_outer_shadow(xml::Reader& reader, const xml::Event& start) {
  const xml::StartTag tag = start.tag();
  OuterShadow s;
  // These two fields are 64-bit and the five below 32-bit; one braced list can hold only one pair
  // type, hence two loops.
  for (auto [field, name] : {std::pair{&s.blur_rad, "blurRad"}, std::pair{&s.dist, "dist"}}) {
    if (auto ok = read_integer(tag, name, *field); !ok) return std::unexpected(ok.error());
  }
  for (auto [field, name] : {std::pair{&s.dir, "dir"}, std::pair{&s.sx, "sx"},
                             std::pair{&s.sy, "sy"}, std::pair{&s.kx, "kx"},
                             std::pair{&s.ky, "ky"}}) {
    if (auto ok = read_integer(tag, name, *field); !ok) return std::unexpected(ok.error());
  }
  if (const auto raw = raw_attribute_by_local_name(tag, "algn")) {
    s.algn = parse_rect_alignment(*raw);
    if (!s.algn) return std::unexpected(effect_invalid("outerShdw", "algn", xml::lossy_utf8(*raw)));
  }
  if (const auto raw = raw_attribute_by_local_name(tag, "rotWithShape")) {
    // Both spellings are accepted, but the writer emits only 1 or 0, so true comes back as 1.
    if (*raw == "true" || *raw == "1") {
      s.rot_with_shape = true;
    } else if (*raw == "false" || *raw == "0") {
      s.rot_with_shape = false;
    } else {
      return std::unexpected(effect_invalid("outerShdw", "rotWithShape", xml::lossy_utf8(*raw)));
    }
  }
  if (auto ok = validate_outer_shadow(s); !ok) return std::unexpected(ok.error());
  // Unmodelled attributes stay, so a rewrite loses nothing.
  auto kept = collect_attributes(tag, is_modelled_shadow_attribute);
  if (!kept) return std::unexpected(EffectError(kept.error()));
  s.attributes = std::move(*kept);

  // Splits the preserved children around the colour: 0 before it, 1 after.
  bool colour_read = false;
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(EffectError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (!ev->is_element()) continue;
    // Only the first modelled colour is parsed. A second one falls through to the capture below
    // and is kept at position 1.
    if (!s.color && is_modelled_color_tag(ev->name())) {
      // A colour with a start tag may have children, so it needs the reader; an empty element is
      // complete in its tag.
      auto c = ev->kind == xml::EventKind::kStart ? read_color_element(reader, *ev)
                                                  : read_color_for_import(ev->tag());
      if (!c) return std::unexpected(EffectError(c.error()));
      s.color = std::move(*c);
      colour_read = true;
      continue;
    }
    auto bytes = capture_element(reader, *ev);
    if (!bytes) return std::unexpected(EffectError(bytes.error()));
    s.opaque.push_back({std::move(*bytes), colour_read ? 1u : 0u});
  }
  // The loop also ends when the input runs out, so a missing end tag has to be detected here.
  if (!sub.closed()) return std::unexpected(EffectError(missing_closing("outerShdw")));
  // A preserved child is enough to pass without a modelled colour; only a shadow with neither is
  // rejected. write_effect_list applies the same test.
  if (!s.color && s.opaque.empty()) return std::unexpected(missing_colour());
  return s;
}

}  // namespace

std::optional<RectAlignment> parse_rect_alignment(std::string_view text) {
  for (std::size_t i = 0; i < kAlignmentNames.size(); ++i) {
    if (kAlignmentNames[i] == text) return static_cast<RectAlignment>(i);
  }
  return std::nullopt;
}

// Indexes without a bounds check, so the argument must be one of the nine enumerators.
std::string_view rect_alignment_name(RectAlignment a) {
  return kAlignmentNames[static_cast<std::size_t>(a)];
}

int effect_slot(std::string_view qname) {
  const std::string_view local = local_name(qname);
  // The conditional applies to the whole chain of comparisons. An unknown name gets 0 and so goes
  // ahead of the shadow.
  return local == "prstShdw" || local == "reflection" || local == "softEdge" ? 1 : 0;
}

// Absent fields pass. The first field out of range is reported with its number as text.
std::expected<void, EffectError> validate_outer_shadow(const OuterShadow& s) {
  for (auto [field, name] : {std::pair{&s.blur_rad, "blurRad"}, std::pair{&s.dist, "dist"}}) {
    if (*field && (**field < 0 || **field > kMaxCoordinate)) {
      return std::unexpected(effect_invalid("outerShdw", name, std::to_string(**field)));
    }
  }
  // A full turn is 360 * 60000 = 21600000 and is itself excluded: 21599999 passes, 21600000 fails.
  if (s.dir && (*s.dir < 0 || *s.dir >= 21600000)) {
    return std::unexpected(effect_invalid("outerShdw", "dir", std::to_string(*s.dir)));
  }
  for (auto [field, name] : {std::pair{&s.kx, "kx"}, std::pair{&s.ky, "ky"}}) {
    // From -90 degrees up to but not including +90: -5400000 passes, 5400000 fails.
    if (*field && (**field < -5400000 || **field >= 5400000)) {
      return std::unexpected(effect_invalid("outerShdw", name, std::to_string(**field)));
    }
  }
  return {};
}

std::expected<EffectList, EffectError> read_effect_list(std::string_view fragment) {
  xml::Reader reader(fragment);
  std::optional<xml::Event> root;
  // Skips whatever comes before the first element, such as a comment; input with no element at all
  // is an error.
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(EffectError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) {
      return std::unexpected(EffectError(OxmlError(xml::MissingElement{"DrawingML effect list"})));
    }
    if (ev->is_element()) root = *ev;
  }
  const xml::StartTag tag = root->tag();
  if (local_name(tag.name()) != "effectLst") {
    EffectError e;
    e.kind = EffectError::Kind::kUnexpectedElement;
    e.element = xml::lossy_utf8(tag.name());
    return std::unexpected(std::move(e));
  }
  EffectList list;
  // An empty effectLst skips the child loop but still has its attributes collected below.
  if (root->kind == xml::EventKind::kStart) {
    std::uint32_t position = 0;
    xml::SubReader sub(reader, *root);
    while (true) {
      auto ev = sub.next();
      if (!ev) return std::unexpected(EffectError(OxmlError(ev.error())));
      if (ev->kind == xml::EventKind::kEof) break;
      if (!ev->is_element()) continue;
      // Once a shadow is stored, a further outerShdw is captured verbatim like the other effects.
      if (!list.outer_shadow && local_name(ev->name()) == "outerShdw") {
        // An empty element can hold neither a colour nor a preserved child, so it fails without
        // being parsed.
        if (ev->kind == xml::EventKind::kEmpty) return std::unexpected(missing_colour());
        auto shadow = read_outer_shadow(reader, *ev);
        if (!shadow) return std::unexpected(shadow.error());
        list.outer_shadow = std::move(*shadow);
        // Everything after the shadow now belongs behind it.
        position = 1;
        continue;
      }
      auto bytes = capture_element(reader, *ev);
      if (!bytes) return std::unexpected(EffectError(bytes.error()));
      // The position never goes back: after a softEdge has raised it to 1, an element whose own
      // slot is 0 still gets 1. Document order among the preserved elements is kept that way. The
      // slot also matters without a shadow, as it leaves room for one added later ahead of
      // softEdge.
      position = std::max<std::uint32_t>(position, effect_slot(ev->name()));
      list.opaque.push_back({std::move(*bytes), position});
    }
    if (!sub.closed()) return std::unexpected(EffectError(missing_closing("effectLst")));
  }
  auto attrs = collect_all_attributes(tag);
  if (!attrs) return std::unexpected(EffectError(attrs.error()));
  list.attributes = std::move(*attrs);
  return list;
}

// An error is returned after a:effectLst has been started, so the writer then holds an unfinished
// element.
std::expected<void, EffectError> write_effect_list(xml::Writer& w, const EffectList& list) {
  w.start("a:effectLst");
  for (const AttributePair& p : list.attributes) w.attr(p.name, p.value);
  TokenSlots slots(list.opaque);
  slots.write_at(w, 0);
  if (list.outer_shadow) {
    const OuterShadow& s = *list.outer_shadow;
    if (auto ok = validate_outer_shadow(s); !ok) return ok;
    if (!s.color && s.opaque.empty()) return std::unexpected(missing_colour());
    w.start("a:outerShdw");
    if (s.blur_rad) w.attr("blurRad", std::to_string(*s.blur_rad));
    if (s.dist) w.attr("dist", std::to_string(*s.dist));
    for (auto [field, name] : {std::pair{&s.dir, "dir"}, std::pair{&s.sx, "sx"},
                               std::pair{&s.sy, "sy"}, std::pair{&s.kx, "kx"},
                               std::pair{&s.ky, "ky"}}) {
      if (*field) w.attr(name, format_i32(**field));
    }
    if (s.algn) w.attr("algn", rect_alignment_name(*s.algn));
    if (s.rot_with_shape) w.attr("rotWithShape", *s.rot_with_shape ? "1" : "0");
    // Kept attributes follow the modelled ones, whatever their order in the source. Attributes
    // must all be written before the first child.
    for (const AttributePair& p : s.attributes) w.attr(p.name, p.value);
    TokenSlots shadow_slots(s.opaque);
    shadow_slots.write_at(w, 0);
    if (s.color) write_color(w, *s.color);
    shadow_slots.write_rest(w);
    w.end("a:outerShdw");
  }
  // Writes the tokens that belong after the shadow, also when there is no shadow.
  slots.write_rest(w);
  w.end("a:effectLst");
  return {};
}

// Looks only at the name right after the opening bracket, up to white space, a slash or a closing
// bracket. For "<a:srgbClr val" the name ends at index 10 and its local part matches. An end tag
// gives an empty name and returns false, as does text with anything ahead of the bracket.
bool is_color_element_tag(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != '<') return false;
  const std::size_t end = bytes.find_first_of("\t\n\f\r /> ", 1);
  const std::string_view name = bytes.substr(1, end == std::string_view::npos ? end : end - 1);
  if (name.empty()) return false;
  const std::string_view local = local_name(name);
  return local == "srgbClr" || local == "scrgbClr" || local == "schemeClr" ||
         local == "sysClr" || local == "prstClr" || local == "hslClr";
}

bool opaque_tokens_contain_color(std::span<const OpaqueToken> tokens) {
  for (const OpaqueToken& t : tokens) {
    // Covers both positions read_outer_shadow assigns; tokens with a higher position are ignored.
    if (t.position <= 1 && is_color_element_tag(t.xml)) return true;
  }
  return false;
}

// The first element decides: the loop skips other events until it meets one, and a read error or
// the end of input counts as no.
bool fragment_has_effect_dag(std::string_view bytes, const NamespaceBindings& bindings) {
  FragmentReader reader(bytes);
  while (true) {
    auto ev = reader.next_fragment_event();
    if (!ev) return false;
    const xml::EventKind kind = ev->event.kind;
    if (kind == xml::EventKind::kEof) return false;
    if (kind != xml::EventKind::kStart && kind != xml::EventKind::kEmpty) continue;
    if (ev->local != "effectDag") return false;
    // A declaration inside the fragment takes precedence over the bindings passed in.
    if (ev->resolution == NameResolution::kBound) {
      return ev->namespace_name == kDrawingMlNamespace;
    }
    // Not declared inside the fragment: the scope where it stands decides,
    // and without one only the conventional prefix a counts.
    if (const std::string* uri = find_binding(bindings, ev->prefix)) {
      return *uri == kDrawingMlNamespace;
    }
    // Reached only when neither the fragment nor the bindings supply a namespace.
    return ev->resolution == NameResolution::kUndeclaredPrefix && ev->prefix == "a";
  }
}

std::string fmt_effect_error(const EffectError& e) {
  using K = EffectError::Kind;
  switch (e.kind) {
    // Nested errors are formatted by their own functions; an error of this kind without its
    // payload gives an empty string.
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kColor: return e.color ? fmt_color_error(*e.color) : std::string();
    case K::kUnexpectedElement: return "unexpected DrawingML effect element: " + e.element;
    case K::kMissingShadowColor: return "DrawingML outerShdw requires a colour child";
    case K::kInvalidAttribute:
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
  }
  return {};
}

}  // namespace quarn::dml
