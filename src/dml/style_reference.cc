/*
 * Reads a style reference element from its bytes into a StyleMatrixReference, writes one back, and
 * turns the errors of reading into text. The reader finds the root, takes its kind from the local
 * name and its idx in the form that kind needs, then walks the children. One child at most becomes
 * the typed colour; the others are captured as tokens whose position, 0 or 1, says which side of
 * the colour place they stood on. The writer relies on those positions to put the children back in
 * the order they were read.
 */
#include "dml/style_reference.hh"

#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

using ReferenceError = StyleReferenceError;

// Indexed by StyleReferenceKind, so the order must match the enumerators: the reader casts an
// index to the kind and the writer goes the other way. "effectRef" at index 2 is kEffectRef.
constexpr std::string_view kNames[] = {"lnRef", "fillRef", "effectRef", "fontRef"};
// Tied in the same way to the order of FontReferenceIndex.
constexpr std::string_view kFontIndexes[] = {"major", "minor", "none"};

ReferenceError attribute_error(ReferenceError::Kind kind, std::string element, std::string attribute,
                      std::string value = {}) {
  ReferenceError e;
  e.kind = kind;
  e.element = std::move(element);
  e.attribute = std::move(attribute);
  e.value = std::move(value);
  return e;
}

// Decides whether a child captured verbatim still takes the colour place.
bool is_colour_name(std::string_view local) {
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr" ||
         local == "prstClr" || local == "scrgbClr" || local == "hslClr";
}

}  // namespace

std::expected<StyleMatrixReference, StyleReferenceError> read_style_matrix_reference(
    std::string_view bytes) {
  xml::Reader reader(bytes);
  std::optional<xml::Event> root;
  // Passes over whatever precedes the root element; input that ends without one is reported as a
  // missing element.
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ReferenceError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) {
      return std::unexpected(ReferenceError(OxmlError(xml::MissingElement{"DrawingML style reference"})));
    }
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) root = *ev;
  }
  const xml::StartTag tag = root->tag();
  const std::string_view local = local_name(tag.name());
  StyleMatrixReference ref;
  bool known = false;
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == local) {
      ref.kind = static_cast<StyleReferenceKind>(i);
      known = true;
    }
  }
  if (!known) {
    ReferenceError e;
    e.kind = ReferenceError::Kind::kUnexpectedElement;
    e.element = xml::lossy_utf8(tag.name());
    return std::unexpected(std::move(e));
  }
  const std::string element(local);
  const auto raw = raw_attribute_by_local_name(tag, "idx");
  if (!raw) return std::unexpected(attribute_error(ReferenceError::Kind::kMissingAttribute, element, "idx"));
  // A fontRef names its index by word, matched exactly; the other kinds need an unsigned 32-bit
  // number. The field of the other form keeps its default.
  if (ref.kind == StyleReferenceKind::kFontRef) {
    bool found = false;
    for (std::size_t i = 0; i < std::size(kFontIndexes); ++i) {
      if (kFontIndexes[i] == *raw) {
        ref.font_idx = static_cast<FontReferenceIndex>(i);
        found = true;
      }
    }
    if (!found) {
      return std::unexpected(attribute_error(ReferenceError::Kind::kInvalidAttribute, element, "idx",
                                             xml::lossy_utf8(*raw)));
    }
  } else {
    auto v = xml::parse_integer<std::uint32_t>(*raw);
    if (!v) {
      return std::unexpected(attribute_error(ReferenceError::Kind::kInvalidAttribute, element, "idx",
                                             xml::lossy_utf8(*raw)));
    }
    ref.idx = *v;
  }
  if (root->kind == xml::EventKind::kEmpty) return ref;

  bool place_taken = false;
  xml::SubReader sub(reader, *root);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(ReferenceError(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    // Once the place is taken, even a colour that could be modelled falls through to the capture
    // below, so ref.color is set at most once.
    if (!place_taken && is_modelled_color_tag(ev->name())) {
      auto c = ev->kind == xml::EventKind::kStart ? read_color_element(reader, *ev)
                                                  : read_color_for_import(ev->tag());
      if (!c) return std::unexpected(ReferenceError(c.error()));
      ref.color = std::move(*c);
      place_taken = true;
      continue;
    }
    const bool colour = is_colour_name(local_name(ev->name()));
    auto bytes_or = capture_element(reader, *ev);
    if (!bytes_or) return std::unexpected(ReferenceError(bytes_or.error()));
    // With children ext, srgbClr, ext, the first ext gets position 0, the colour goes to
    // ref.color, and the second ext gets 1.
    ref.opaque.push_back({std::move(*bytes_or), place_taken ? 1u : 0u});
    // An unmodelled colour holds the colour place: a later colour stays verbatim.
    if (colour) place_taken = true;
  }
  // The loop also ends when the input runs out, so a root left open is told apart here.
  if (!sub.closed()) {
    return std::unexpected(
        ReferenceError(OxmlError(xml::MissingElement{"closing DrawingML " + element})));
  }
  return ref;
}

std::expected<void, StyleReferenceError> write_style_matrix_reference(
    xml::Writer& w, const StyleMatrixReference& ref) {
  std::string name = "a:";
  name += kNames[static_cast<std::size_t>(ref.kind)];
  w.start(name);
  if (ref.kind == StyleReferenceKind::kFontRef) {
    w.attr("idx", kFontIndexes[static_cast<std::size_t>(ref.font_idx)]);
  } else {
    w.attr("idx", std::to_string(ref.idx));
  }
  TokenSlots slots(ref.opaque);
  // With no typed colour, position 0 followed by the rest is still the order read.
  slots.write_at(w, 0);
  if (ref.color) write_color(w, *ref.color);
  slots.write_rest(w);
  w.end(name);
  return {};
}

std::optional<Color> reference_color(const StyleMatrixReference& ref) {
  return color_or_kept(ref.color, ref.opaque);
}

std::string fmt_style_reference_error(const StyleReferenceError& e) {
  using K = StyleReferenceError::Kind;
  switch (e.kind) {
    // A default-constructed error has this kind and no payload, and gives an empty string.
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kColor: return e.color ? fmt_color_error(*e.color) : std::string();
    case K::kUnexpectedElement:
      return "unexpected DrawingML style-reference element: " + e.element;
    case K::kMissingAttribute: return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kInvalidAttribute:
      return "DrawingML " + e.element + " has invalid @" + e.attribute + ": " + e.value;
    case K::kNotFillRef: return "style reference is not a fillRef";
  }
  return {};
}

}  // namespace quarn::dml
