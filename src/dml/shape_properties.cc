/*
 * Turns a shape-properties element into typed fields plus children kept verbatim, and writes the
 * model back. Both ways of reading end in read_shape_properties_from, which resolves the bindings,
 * walks the children and passes most DrawingML ones to read_shape_properties_child. Reading leaves
 * the parent's bindings, encoded, in baseline_xml; shape_properties_baseline decodes them and
 * reads the source again to learn what an unchanged model writes. shape_properties_bytes_for_write
 * compares that with a write of the present model and gives the source back on a match. Slot
 * numbers tie the two directions together: the reader files a kept child under the slot it
 * follows, and the writer puts it out after that slot's typed field.
 */
#include "dml/shape_properties.hh"

#include <algorithm>
#include <iterator>
#include <optional>

#include "dml/geometry_reader.hh"
#include "dml/geometry_writer.hh"
#include "dml/opaque_slots.hh"
#include "dml/plain_property_children.hh"
#include "dml/shape_properties_baseline.hh"
#include "dml/shape_properties_reading.hh"
#include "dml/shape_record_memo.hh"
#include "xml/attribute_facts.hh"
#include "xml/fault_origin.hh"

namespace quarn::dml {
namespace {

// Made baselines start with '<'; kept bindings start with one of these
// bytes, which no XML text can. Long form: the count, ';', then each prefix
// and URI ended by NUL. Short form, for bindings whose URIs are all common
// ones or start with no control byte: each prefix ended by NUL, then the
// common URI's code (1 + its index below) or the URI ended by NUL. A shape
// record keeps these for the document's life, and the short form of the
// usual bindings fits a string's inline room.
constexpr char kDeferredMark = '\x01';
constexpr char kShortDeferredMark = '\x02';

// Position is meaning here: the encoder and the decoder both index this list, so its 16 entries
// take the codes 1 to 16. Code 0 is left out because a NUL in that place is the end of an empty
// URI.
constexpr std::string_view kCommonUris[] = {
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/presentationml/2006/main",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "http://schemas.microsoft.com/office/powerpoint/2010/main",
    "http://schemas.microsoft.com/office/powerpoint/2012/main",
    "http://schemas.microsoft.com/office/drawing/2010/main",
    "http://schemas.microsoft.com/office/drawing/2014/main",
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://schemas.openxmlformats.org/drawingml/2006/picture",
    "urn:schemas-microsoft-com:vml",
    "urn:schemas-microsoft-com:office:office",
    "urn:schemas-microsoft-com:office:excel",
    "urn:schemas-microsoft-com:office:word",
    "http://www.w3.org/XML/1998/namespace",
};
// The decoder takes a first byte below 0x20 for a code. With 31 entries the last code would be
// 0x1F; a 32nd would be written as a space and read back as the start of a URI.
static_assert(std::size(kCommonUris) < 0x20, "codes are control bytes");

// Gives nothing when a URI could be mistaken for a code, and the caller then takes the long form.
// A single binding of a to the first common URI becomes four bytes: the mark, 'a', NUL and 1. An
// empty list becomes the mark alone, which decodes to an empty list and not to nothing.
std::optional<std::string> short_deferred_baseline(const NamespaceBindings& parent) {
  std::string out(1, kShortDeferredMark);
  for (const auto& [prefix, uri] : parent) {
    out += prefix;
    out += '\0';
    const auto* common = std::find(std::begin(kCommonUris), std::end(kCommonUris), uri);
    if (common != std::end(kCommonUris)) {
      out += static_cast<char>(1 + (common - std::begin(kCommonUris)));
      continue;
    }
    // A code would be read where the URI starts with such a byte.
    if (!uri.empty() && static_cast<unsigned char>(uri[0]) < 0x20) return std::nullopt;
    out += uri;
    out += '\0';
  }
  return out;
}

// The long form needs no test on a URI's first byte, since its fields are told apart by their NULs
// alone. Both forms rely on prefixes and URIs holding no NUL, a character XML does not allow.
std::string deferred_baseline(const NamespaceBindings& parent) {
  if (auto short_form = short_deferred_baseline(parent)) return std::move(*short_form);
  std::string out(1, kDeferredMark);
  out += std::to_string(parent.size());
  out += ';';
  for (const auto& [prefix, uri] : parent) {
    out += prefix;
    out += '\0';
    out += uri;
    out += '\0';
  }
  return out;
}

// Expects the text after the mark. There is no count, so the pairs run until the text is used up,
// and a pair cut short makes the whole result nothing.
std::optional<NamespaceBindings> short_deferred_bindings(std::string_view text) {
  NamespaceBindings out;
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    // At least one byte must follow the prefix's NUL, be it a code or the end of an empty URI.
    // This also keeps the read of text[0] below in range.
    if (end == std::string_view::npos || end + 1 >= text.size()) return std::nullopt;
    std::string prefix(text.substr(0, end));
    text.remove_prefix(end + 1);
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 1 && first < 0x20) {
      // Refuses codes past the end of the list, here 17 to 31, before the list is indexed.
      if (first > std::size(kCommonUris)) return std::nullopt;
      out.emplace_back(std::move(prefix), std::string(kCommonUris[first - 1]));
      text.remove_prefix(1);
      continue;
    }
    // An empty URI comes here with NUL as its first byte: uri_end is 0, the URI is empty and one
    // byte is consumed.
    const std::size_t uri_end = text.find('\0');
    if (uri_end == std::string_view::npos) return std::nullopt;
    out.emplace_back(std::move(prefix), std::string(text.substr(0, uri_end)));
    text.remove_prefix(uri_end + 1);
  }
  return out;
}

// Nothing means that the text holds no kept bindings. That is so for a baseline already made,
// which starts with '<', and for the empty baseline_xml of a model built in code.
std::optional<NamespaceBindings> deferred_bindings(std::string_view text) {
  if (!text.empty() && text[0] == kShortDeferredMark) return short_deferred_bindings(text.substr(1));
  if (text.empty() || text[0] != kDeferredMark) return std::nullopt;
  text.remove_prefix(1);
  const std::size_t semi = text.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  auto count = xml::parse_integer<std::uint32_t>(text.substr(0, semi));
  if (!count) return std::nullopt;
  text.remove_prefix(semi + 1);
  // Takes the text up to the next NUL and moves `text` past it. Each call consumes input, so the
  // prefix has to be asked for before its URI.
  const auto field = [&text]() -> std::optional<std::string> {
    const std::size_t end = text.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string out(text.substr(0, end));
    text.remove_prefix(end + 1);
    return out;
  };
  NamespaceBindings out;
  out.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto prefix = field();
    if (!prefix) return std::nullopt;
    auto uri = field();
    if (!uri) return std::nullopt;
    out.emplace_back(std::move(*prefix), std::move(*uri));
  }
  return out;
}

// While true, a custGeom child is copied out and read through read_shape_properties_child rather
// than in place from the reader. It is held per thread, so switching it leaves reads on other
// threads as they were.
thread_local bool copy_custom_geometry = false;

// The names for which read_shape_properties_child insists on the fixed a binding. grpFill and
// effectDag share slots with names listed here but are not listed themselves, so they do not bring
// on that check.
bool is_typed_name(std::string_view local) {
  static constexpr std::string_view kNames[] = {
      "xfrm",     "custGeom", "prstGeom", "noFill", "solidFill",
      "gradFill", "blipFill", "pattFill", "ln",     "effectLst"};
  return std::find(std::begin(kNames), std::end(kNames), local) != std::end(kNames);
}

}  // namespace

CopyCustomGeometryWhileAlive::CopyCustomGeometryWhileAlive() : ThreadSwitch(copy_custom_geometry) {}

// Names that exclude one another share a slot. 0 stands for an unknown name, which the reader
// places by the children before it alone. The numbers have to agree with the write_at calls in
// write_shape_properties.
std::uint32_t shape_properties_child_slot(std::string_view local) {
  if (local == "xfrm") return 1;
  if (local == "custGeom" || local == "prstGeom") return 2;
  if (local == "noFill" || local == "solidFill" || local == "gradFill" ||
      local == "blipFill" || local == "pattFill" || local == "grpFill") {
    return 3;
  }
  if (local == "ln") return 4;
  if (local == "effectLst" || local == "effectDag") return 5;
  if (local == "scene3d") return 6;
  if (local == "sp3d") return 7;
  if (local == "extLst") return 8;
  return 0;
}

xml::Result<AttributePairs> collect_start_tag_attributes(const xml::StartTag& tag) {
  return collect_all_attributes(tag);
}

// Goes by the local name alone, so the caller must have found the element to be DrawingML first.
// The first of a kind wins: a second solidFill finds model.fill set, gets false, and the caller
// keeps its bytes. A failed read leaves the field empty.
ShapePropertiesResult<bool> read_shape_properties_child(ShapeProperties& model,
                                                        std::string_view local,
                                                        std::string_view bytes,
                                                        const NamespaceBindings& bindings) {
  if (is_typed_name(local)) {
    // Checked even for a repeat kept verbatim: the writer's fixed prefix a
    // must mean DrawingML wherever a typed name stands.
    if (auto ok = require_fixed_a_binding(bindings); !ok) {
      return std::unexpected(ShapePropertiesError(ok.error()));
    }
  }
  if (local == "xfrm" && !model.xfrm) {
    auto t = read_transform2d(bytes, bindings);
    if (!t) return std::unexpected(ShapePropertiesError(t.error()));
    model.xfrm = std::move(*t);
    return true;
  }
  // Both kinds go into one field, so a prstGeom after a custGeom is a repeat and is left to the
  // caller. Presets are looked up in the shape records by their bytes; custom geometries are read
  // each time.
  if ((local == "custGeom" || local == "prstGeom") && !model.geometry) {
    if (local == "custGeom") {
      auto g = read_custom_geometry(bytes);
      if (!g) return std::unexpected(ShapePropertiesError(g.error()));
      model.geometry = std::move(*g);
    } else if (auto kept = shape_records::find_geometry(bytes)) {
      model.geometry = std::move(kept);
    } else {
      auto g = read_preset_geometry(bytes);
      if (!g) return std::unexpected(ShapePropertiesError(g.error()));
      model.geometry = shape_records::keep_geometry(bytes, std::move(*g));
    }
    return true;
  }
  if (is_fill_name(local) && !model.fill) {
    if (auto kept = shape_records::find_fill(bytes)) {
      model.fill = std::move(kept);
      return true;
    }
    auto f = read_fill(bytes);
    if (!f) return std::unexpected(ShapePropertiesError(f.error()));
    model.fill = shape_records::keep_fill(bytes, std::move(*f));
    return true;
  }
  if (local == "ln" && !model.line) {
    // The lookup takes the bindings as well as the bytes, as read_line_properties does. Fills and
    // preset geometries are read and looked up from their bytes alone.
    if (auto kept = shape_records::find_line(bytes, bindings)) {
      model.line = std::move(kept);
      return true;
    }
    auto l = read_line_properties(bytes, bindings);
    if (!l) return std::unexpected(ShapePropertiesError(l.error()));
    model.line = shape_records::keep_line(bytes, bindings, std::move(*l));
    return true;
  }
  if (local == "effectLst" && !model.effects) {
    auto e = read_effect_list(bytes);
    if (!e) return std::unexpected(ShapePropertiesError(e.error()));
    model.effects = std::move(*e);
    return true;
  }
  return false;
}

namespace {

// The element read from `root` on, its faults' reader positions counted from
// `origin`; `source` the element's bytes once read (from the reader's input).
ShapePropertiesResult<ShapeProperties> read_shape_properties_from(
    xml::Reader& reader, const xml::Event& root, const NamespaceBindings& parent,
    std::uint64_t origin) {
  using Error = ShapePropertiesError;
  const auto rebased = [origin](OxmlError e) -> Error { return xml::counted_from(std::move(e), origin); };
  const xml::StartTag tag = root.tag();
  // Compares the local name only, so a:spPr, p:spPr and c:spPr all pass and the prefix is not
  // resolved here.
  if (local_name(tag.name()) != "spPr") {
    Error e;
    e.kind = Error::Kind::kUnexpectedElement;
    e.element = xml::lossy_utf8(tag.name());
    return std::unexpected(std::move(e));
  }
  // A clean tag that declares nothing is in its parent's bindings as they
  // are (the parent's list, not a copy of it); any other is worked out.
  const xml::AttributeFacts tag_facts = xml::attribute_facts(tag);
  // An empty parent list is not taken over even for a plain tag; it goes through
  // element_namespace_bindings like a tag with declarations.
  const bool inherits = tag_facts.clean && !tag_facts.declares && !parent.empty();
  NamespaceBindings own;
  if (!inherits) {
    auto bindings = element_namespace_bindings(tag, parent);
    if (!bindings) return std::unexpected(rebased(bindings.error()));
    own = std::move(*bindings);
  }
  if (auto ok = require_fixed_a_binding(inherits ? parent : own); !ok) {
    return std::unexpected(rebased(ok.error()));
  }

  ShapeProperties model;
  auto attrs = collect_start_tag_attributes(tag);
  if (!attrs) return std::unexpected(rebased(attrs.error()));
  model.attributes = std::move(*attrs);
  // Kept in the record, and read from there: nothing below changes them.
  // Records in equal bindings hold one list between them.
  model.namespaces =
      inherits ? share_namespace_bindings(parent) : share_namespace_bindings(std::move(own));
  // Use `scope` from here on: when the tag did not inherit, `own` was given up to the shared list
  // above and may be empty.
  const NamespaceBindings& scope = model.namespaces;

  if (root.kind == xml::EventKind::kStart) {
    // The highest slot passed so far. It does not go down: an xfrm that comes after ln leaves it
    // at 4, so children kept later are still written behind the line.
    std::uint32_t last = 0;
    xml::SubReader sub(reader, root);
    while (true) {
      auto ev = sub.next();
      if (!ev) return std::unexpected(rebased(OxmlError(ev.error())));
      if (ev->kind == xml::EventKind::kEof) break;
      // Text and comments between the children do not enter the model. They survive only when the
      // source bytes are given back whole.
      if (!ev->is_element()) continue;
      const xml::StartTag child = ev->tag();
      // A clean child that declares nothing is in the bindings as they are.
      const NamespaceBindings* child_bindings = &scope;
      // Declared outside the `if` because child_bindings may point at it for the rest of this turn
      // of the loop.
      NamespaceBindings own_bindings;
      if (const auto facts = xml::attribute_facts(child);
          !facts.clean || facts.declares || scope.empty()) {
        auto declared = element_namespace_bindings(child, scope);
        if (!declared) return std::unexpected(rebased(declared.error()));
        own_bindings = std::move(*declared);
        child_bindings = &own_bindings;
      }
      // A prefix with no binding is no error here: `uri` is null, and the child is kept verbatim
      // like one from a foreign namespace.
      const std::string* uri = find_binding(*child_bindings, name_prefix(child.name()));
      const bool drawingml = uri != nullptr && *uri == kDrawingMlNamespace;
      if (drawingml && !model.geometry && !copy_custom_geometry &&
          local_name(child.name()) == "custGeom") {
        // Read on from this reader rather than copied out and read again.
        // A copy would have met a fault in the element's bytes before
        // anything was read: on a failure the element is read to its end,
        // and the first such fault wins.
        const std::size_t depth = reader.depth();
        // Reads on until the depth falls below that of the open element, which is when its end tag
        // has been read. An empty tag has nothing left to read, so `e` comes straight back.
        const auto fault_first = [&](Error e) -> Error {
          while (ev->kind == xml::EventKind::kStart && reader.depth() >= depth) {
            auto rest = reader.next();
            if (!rest) return rebased(OxmlError(rest.error()));
            if (rest->kind == xml::EventKind::kEof) break;
          }
          return e;
        };
        // The check read_shape_properties_child makes for typed names, repeated because this
        // branch goes round that method.
        if (auto ok = require_fixed_a_binding(*child_bindings); !ok) {
          return std::unexpected(fault_first(Error(ok.error())));
        }
        auto g = read_custom_geometry_in(reader, *ev);
        if (!g) return std::unexpected(fault_first(Error(g.error())));
        model.geometry = std::move(*g);
        last = std::max(last, shape_properties_child_slot("custGeom"));
        continue;
      }
      const std::string_view local = local_name(child.name());
      // A DrawingML child read from `bytes`; one its reader leaves is kept
      // as written (`owned`, when the bytes were copied out already), after
      // the slot before its own.
      const auto read_drawingml_child = [&](std::string_view bytes,
                                            std::string* owned) -> ShapePropertiesResult<void> {
        const std::uint32_t slot = shape_properties_child_slot(local);
        auto handled = read_shape_properties_child(model, local, bytes, *child_bindings);
        if (!handled) return std::unexpected(handled.error());
        if (!*handled) {
          // The position is the slot before the child's own, or `last` if that is higher. An
          // effectDag (slot 5) right after xfrm gets max(1, 4) = 4, so a fill or line set later is
          // still written before it. A second solidFill (slot 3) after ln gets max(4, 2) = 4 and
          // stays behind the line.
          model.opaque.push_back({owned != nullptr ? std::move(*owned) : std::string(bytes),
                                  std::max(last, slot == 0 ? 0 : slot - 1)});
        }
        // Raised only after the position is worked out, and for typed children too, so that the
        // next kept child follows this one.
        last = std::max(last, slot);
        return {};
      };
      if (drawingml && !copy_property_children() &&
          ((local == "xfrm" && !model.xfrm) || (local == "ln" && !model.line) ||
           (is_fill_name(local) && !model.fill))) {
        // Read from the element's bytes in the input rather than from a
        // copy: a first transform, line or fill is always read, never kept.
        // An empty tag's bytes are the "<", its content and "/>" that a
        // copy would hold.
        std::string_view bytes = ev->raw;
        if (ev->kind == xml::EventKind::kStart) {
          auto subtree = xml::capture_subtree(reader, *ev);
          if (!subtree) return std::unexpected(rebased(subtree.error()));
          bytes = subtree->xml;
        }
        if (auto read = read_drawingml_child(bytes, nullptr); !read) {
          return std::unexpected(read.error());
        }
        continue;
      }
      auto captured = capture_element(reader, *ev);
      if (!captured) return std::unexpected(rebased(captured.error()));
      // A foreign child has no slot of its own. It takes `last` and leaves it unchanged: found
      // right after xfrm it gets position 1 and is written between the transform and the geometry.
      if (!drawingml) {
        model.opaque.push_back({std::move(*captured), last});
        continue;
      }
      // The string goes in twice, as bytes to read and as the buffer to move into model.opaque if
      // the child is left. The move comes after the last use of the view, and `captured` is not
      // used afterwards.
      if (auto read = read_drawingml_child(*captured, &*captured); !read) {
        return std::unexpected(read.error());
      }
    }
    // The loop also stops on kEof, so this tells an element that reached its end tag from input
    // that ran out before it.
    if (!sub.closed()) {
      return std::unexpected(
          Error(OxmlError(xml::MissingElement{"closing DrawingML shape properties"})));
    }
  }
  // Holds the parent's bindings and not the element's own: the source includes the start tag, so
  // reading it again works out its declarations afresh.
  model.baseline_xml = deferred_baseline(parent);
  return model;
}

}  // namespace

ShapePropertiesResult<ShapeProperties> read_shape_properties(std::string_view bytes,
                                                             const NamespaceBindings& parent) {
  using Error = ShapePropertiesError;
  xml::Reader reader(bytes);
  std::optional<xml::Event> root;
  // Passes over whatever stands before the first element, such as a comment. Input with no element
  // at all is a MissingElement error.
  while (!root) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(OxmlError(ev.error())));
    if (ev->kind == xml::EventKind::kEof) {
      return std::unexpected(Error(OxmlError(xml::MissingElement{"DrawingML shape properties"})));
    }
    if (ev->is_element()) root = *ev;
  }
  auto model = read_shape_properties_from(reader, *root, parent, 0);
  // Keeps all of `bytes`, with anything around the element, since the caller gets exactly this
  // back for an unchanged model.
  if (model) model->source_xml = KeptBytes::keep(bytes);
  return model;
}

// `start` must be the event the reader has just given, as the children are read on from there.
// Fault positions are counted from the start of the element.
ShapePropertiesResult<ShapeProperties> read_shape_properties_in(xml::Reader& reader,
                                                                const xml::Event& start,
                                                                const NamespaceBindings& parent) {
  auto model = read_shape_properties_from(reader, start, parent, start.offset);
  if (!model) return model;
  // Event offsets count from the reader's base, while the input view starts at 0. With base 1000,
  // start 1200 and end 1500 the element is substr(200, 300).
  const std::uint64_t base = reader.base_offset();
  // An element with content ends where the reader now stands, behind its end tag; an empty tag
  // ends with its own span.
  const std::uint64_t end = start.kind == xml::EventKind::kStart ? reader.offset() : start.span().end;
  model->source_xml = KeptBytes::keep(reader.input().substr(start.offset - base, end - start.offset));
  return model;
}

std::optional<NamespaceBindings> shape_properties_parent_bindings(const ShapeProperties& m) {
  return deferred_bindings(m.baseline_xml);
}

// The result is not stored in the model, so each call on a model with kept bindings reads and
// writes the source again. Without a source, baseline_xml comes back as it is.
ShapePropertiesResult<std::string> shape_properties_baseline(const ShapeProperties& m) {
  if (!m.source_xml) return m.baseline_xml;
  auto parent = deferred_bindings(m.baseline_xml);
  if (!parent) return m.baseline_xml;  // a baseline made already
  auto read = read_shape_properties(*m.source_xml, *parent);
  if (!read) return std::unexpected(read.error());
  return shape_properties_to_xml(*read, "a:spPr");
}

// The order of the blocks is the schema order the slots stand for, and each write_at(n) has to
// stay right behind the field of slot n. A failure returns at once and leaves what was written so
// far in `w`.
ShapePropertiesResult<void> write_shape_properties(const ShapeProperties& m,
                                                   std::string_view name, xml::Writer& w) {
  using Error = ShapePropertiesError;
  w.start(name);
  for (const AttributePair& p : m.attributes) w.attr(p.name, p.value);
  TokenSlots slots(m.opaque);
  slots.write_at(w, 0);
  if (m.xfrm) {
    if (auto ok = write_transform2d(w, *m.xfrm, "a:xfrm"); !ok) {
      return std::unexpected(Error(ok.error()));
    }
  }
  slots.write_at(w, 1);
  if (m.geometry) {
    // Geometry is made as a string of its own and spliced in raw; the other typed parts write
    // straight to `w`.
    auto bytes = write_geometry(*m.geometry);
    if (!bytes) return std::unexpected(Error(bytes.error()));
    w.raw_span(*bytes);
  }
  slots.write_at(w, 2);
  if (m.fill) {
    if (auto ok = write_fill(w, *m.fill); !ok) return std::unexpected(Error(ok.error()));
  }
  slots.write_at(w, 3);
  if (m.line) {
    if (auto ok = write_line_properties(w, *m.line); !ok) {
      return std::unexpected(Error(ok.error()));
    }
  }
  slots.write_at(w, 4);
  if (m.effects) {
    if (auto ok = write_effect_list(w, *m.effects); !ok) {
      return std::unexpected(Error(ok.error()));
    }
  }
  // Slots 5 to 8 have no typed field after them, so whatever is left goes out together.
  slots.write_rest(w);
  w.end(name);
  // Misuse of the writer is looked for once, after the end tag, so the steps above need not test
  // for it.
  if (!w.ok()) return std::unexpected(Error(xml::invalid_value_error("XML writer misuse")));
  return {};
}

ShapePropertiesResult<std::string> shape_properties_to_xml(const ShapeProperties& m,
                                                           std::string_view name) {
  std::string out;
  xml::Writer w(out);
  if (auto ok = write_shape_properties(m, name, w); !ok) return std::unexpected(ok.error());
  return out;
}

ShapePropertiesResult<std::string> shape_properties_bytes_for_write(const ShapeProperties& m,
                                                                   std::string_view name) {
  // Written as a:spPr whatever `name` is, because the baseline is made under that name and the two
  // are compared as text. A model that cannot be written fails here, even if its source is at
  // hand.
  auto now = shape_properties_to_xml(m, "a:spPr");
  if (!now) return now;
  if (m.source_xml) {
    auto baseline = shape_properties_baseline(m);
    if (!baseline) return baseline;
    if (*now == *baseline) {
      const auto tag = xml::parse_start_tag(*m.source_xml);
      // An unchanged model read from p:spPr but wanted as a:spPr does not get its source back; it
      // is written anew under the wanted name.
      if (tag && tag->name() == name) return std::string(*m.source_xml);
    }
  }
  return shape_properties_to_xml(m, name);
}

bool opaque_tokens_contain_effect_dag(std::span<const OpaqueToken> opaque,
                                      const NamespaceBindings& bindings) {
  // Any order of visiting gives the same answer to "is there one".
  return std::any_of(opaque.begin(), opaque.end(), [&](const OpaqueToken& t) {
    return fragment_has_effect_dag(t.xml, bindings);
  });
}

bool opaque_tokens_contain_effect_dag(const ShapeProperties& model) {
  return opaque_tokens_contain_effect_dag(model.opaque, model.namespaces);
}

std::string fmt_shape_properties_error(const ShapePropertiesError& e) {
  using K = ShapePropertiesError::Kind;
  // `kind` picks the member to format. If that member is unset, as in a default-made error (kXml
  // with no `xml`), the text is empty.
  switch (e.kind) {
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kTransform: return e.transform ? fmt_transform_error(*e.transform) : std::string();
    case K::kGeometry: return e.geometry ? fmt_geometry_error(*e.geometry) : std::string();
    case K::kFill: return e.fill ? fmt_fill_error(*e.fill) : std::string();
    case K::kLine: return e.line ? fmt_line_error(*e.line) : std::string();
    case K::kEffect: return e.effect ? fmt_effect_error(*e.effect) : std::string();
    case K::kUnexpectedElement:
      return "unexpected DrawingML shape-properties element: " + e.element;
  }
  // Reached only by a value outside the enumeration, as every kind returns above.
  return {};
}

}  // namespace quarn::dml
