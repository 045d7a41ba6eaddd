/*
 * Reads a slide's p:bg element into a model that keeps the original text, and replaces its fill by
 * changing only the bytes concerned. read_background parses the choice inside p:bg, then goes over
 * the same text again to record the byte range of the reference or the fill. edit_background works
 * from those ranges: a reference gives way to a new p:bgPr, a direct fill is overwritten in place,
 * and the range is updated so that a further edit still fits. The text, the choice and the ranges
 * therefore have to change together. write_background_fill builds a new background with its range
 * already set.
 */
#include "pml/background.hh"

#include <vector>

#include "dml/color_transform.hh"
#include "dml/fill_error.hh"
#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Compares the local name and the bound namespace, so any prefix will do. The scope must already
// include the tag's own declarations.
bool background_is_pml(const NamespaceScope& scope, const Tag& tag, std::string_view local) {
  return local_name(tag.qname) == local &&
         element_in_namespace(scope, tag.qname, kPresentationMlNs);
}
bool is_dml(const NamespaceScope& scope, const Tag& tag) {
  return element_in_namespace(scope, tag.qname, kDrawingMlNs);
}

Result<std::uint32_t> parse_idx(std::string_view value) {
  auto parsed = xml::parse_integer<std::uint32_t>(value);
  if (!parsed) return std::unexpected(Error(parsed.error()));
  return *parsed;
}

// The attribute must be present: a missing idx is an error, not a default of 0.
Result<std::uint32_t> required_idx_attribute(const Tag& tag) {
  auto attributes = collect_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  const std::string* idx = find_attribute(*attributes, "idx");
  if (!idx) return std::unexpected(xml::missing_attribute_error(tag.qname, "idx"));
  return parse_idx(*idx);
}

// One modelled colour element read on its own.
Result<dml::Color> read_color_copy(std::string_view element) {
  xml::Reader reader(element);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(Error(event.error()));
    if (event->kind == xml::EventKind::kEof) {
      return std::unexpected(xml::missing_element_error("colour"));
    }
    // A colour with content is read through the reader, which still has its children to come; an
    // empty one is complete in its tag alone.
    if (event->kind == xml::EventKind::kStart) {
      auto color = dml::read_color_element(reader, *event);
      if (!color) return std::unexpected(color_error_to_invalid_value(color.error()));
      return std::move(*color);
    }
    if (event->kind == xml::EventKind::kEmpty) {
      auto color = dml::read_color_for_import(event->tag());
      if (!color) return std::unexpected(color_error_to_invalid_value(color.error()));
      return std::move(*color);
    }
  }
}

// element is a copy of the whole p:bgRef, and scope is the one around it. The tag's own
// declarations are applied here, on reading it again.
Result<BackgroundChoice> read_background_reference(std::string_view element,
                                                   const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("p:bgRef"));
  const Event& start = **first;
  // The name is not checked on this path; read_background_choice has already matched it as bgRef
  // before calling.
  if (start.kind == EventKind::Empty) {
    auto idx = required_idx_attribute(start.tag);
    if (!idx) return std::unexpected(idx.error());
    return BackgroundReference{*idx, std::nullopt};
  }
  auto own = child_namespace_scope(scope, start.tag);
  if (!own) return std::unexpected(own.error());
  if (!background_is_pml(*own, start.tag, "bgRef")) {
    return std::unexpected(xml::unexpected_element_error(start.tag.qname));
  }
  auto idx = required_idx_attribute(start.tag);
  if (!idx) return std::unexpected(idx.error());
  std::optional<dml::Color> color;
  bool unmodelled = false;
  auto walk = for_each_copied_child(
      reader, *own, "p:bgRef", [&](const CopiedChild& child) -> Result<void> {
        // Children outside the DrawingML namespace are skipped, not refused.
        if (!is_dml(child.scope, child.event.tag)) return {};
        if (is_modelled_color_name(child.local)) {
          auto read = read_color_copy(child.copy);
          if (!read) return std::unexpected(read.error());
          // The second colour is parsed before it is refused, so a malformed one reports its own
          // error and not the duplicate.
          if (color) return std::unexpected(duplicate_error("background reference colour"));
          color = std::move(*read);
        } else if (child.local == "hslClr" || child.local == "scrgbClr") {
          // Only noted, so that the walk still reaches errors in later children. Once it is set,
          // the whole reference is reported as unsupported, even if a modelled colour stands
          // beside it.
          unmodelled = true;
        }
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (unmodelled) return BackgroundUnsupported{"reference colour"};
  return BackgroundReference{*idx, std::move(color)};
}

Result<BackgroundChoice> read_background_properties(EventReader& reader,
                                                    const NamespaceScope& scope) {
  std::optional<dml::Fill> fill;
  bool group = false;
  auto walk = for_each_copied_child(
      reader, scope, "p:bgPr", [&](const CopiedChild& child) -> Result<void> {
        if (!is_dml(child.scope, child.event.tag)) return {};
        // fill_choice_kind also decides what locate_background_ranges finds. Both must accept the
        // same names, or a fill could be read without a range to edit it by.
        if (fill_choice_kind(child.local)) {
          auto read = dml::read_fill(child.copy);
          if (!read) return std::unexpected(fill_error_to_invalid_value(read.error()));
          if (fill) return std::unexpected(duplicate_error("background fill"));
          fill = std::move(*read);
        } else if (child.local == "grpFill") {
          // A group fill wins over a direct fill in the same p:bgPr: the result is then
          // unsupported and the fill that was read is dropped.
          group = true;
        }
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (group) return BackgroundUnsupported{"group fill"};
  // The fill may be absent. That is a valid result, but it gets no fill range, so edit_background
  // refuses it.
  return BackgroundProperties{std::move(fill)};
}

// A p:bgPr child of p:bg, read from its copy.
Result<BackgroundChoice> read_background_properties_copy(const CopiedChild& child,
                                                         const NamespaceScope& scope) {
  // An empty p:bgPr has no children to walk and means properties without a fill.
  if (child.event.kind == EventKind::Empty) return BackgroundProperties{};
  EventReader inner(child.copy);
  auto first = first_part_element(inner);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("p:bgPr"));
  if ((*first)->kind == EventKind::Empty) return BackgroundProperties{};
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (!background_is_pml(*own, (*first)->tag, "bgPr")) {
    return std::unexpected(xml::unexpected_element_error((*first)->tag.qname));
  }
  return read_background_properties(inner, *own);
}

Result<BackgroundChoice> read_background_choice(EventReader& reader,
                                                const NamespaceScope& scope) {
  std::optional<BackgroundChoice> choice;
  auto walk = for_each_copied_child(
      reader, scope, "p:bg", [&](const CopiedChild& child) -> Result<void> {
        const Tag& tag = child.event.tag;
        std::optional<BackgroundChoice> read;
        if (background_is_pml(child.scope, tag, "bgRef")) {
          // Passes the scope of p:bg, not child.scope: the copy includes the child's own tag,
          // whose declarations are applied when it is read again.
          auto reference = read_background_reference(child.copy, scope);
          if (!reference) return std::unexpected(reference.error());
          read = std::move(*reference);
        } else if (background_is_pml(child.scope, tag, "bgPr")) {
          auto properties = read_background_properties_copy(child, scope);
          if (!properties) return std::unexpected(properties.error());
          read = std::move(*properties);
        } else {
          // Anything else inside p:bg is ignored and does not count as a choice.
          return {};
        }
        // Exactly one p:bgRef or p:bgPr is allowed, so two of a kind are refused just like one of
        // each.
        if (choice) return std::unexpected(duplicate_error("background choice"));
        choice = std::move(read);
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (!choice) return std::unexpected(xml::missing_element_error("p:bgPr or p:bgRef"));
  return std::move(*choice);
}

enum class RangeMode { kFill, kReference };

// Finds the first matching element and gives its span in element, or nullopt. Depth 0 is p:bg,
// depth 1 its choice and depth 2 a fill. With both prefixes bound in start, the fill of
// <p:bg><p:bgPr><a:noFill/></p:bgPr></p:bg> begins after 6 + 8 bytes and is 11 long, so the span
// is 14 to 25.
Result<std::optional<xml::ByteSpan>> locate_background_ranges(std::string_view element,
                                                              const NamespaceScope& start,
                                                              RangeMode mode) {
  EventReader reader(element);
  // Holds one scope more than depth, starting with the scope around p:bg, so back() is always the
  // scope of the next tag's parent.
  std::vector<NamespaceScope> stack{start};
  std::size_t depth = 0;
  bool in_properties = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::optional<xml::ByteSpan>();
      case EventKind::Start:
      case EventKind::Empty: {
        if (stack.empty()) {
          return std::unexpected(xml::invalid_value_error("missing background namespace scope"));
        }
        auto scope = child_namespace_scope(stack.back(), event->tag);
        if (!scope) return std::unexpected(scope.error());
        const bool hit =
            (mode == RangeMode::kReference && depth == 1 && background_is_pml(*scope, event->tag, "bgRef")) ||
            (in_properties && depth == 2 && is_dml(*scope, event->tag) &&
             fill_choice_kind(local_name(event->tag.qname)));
        if (hit) {
          auto copy = copy_element(reader, *event);
          if (!copy) return std::unexpected(copy.error());
          // The end comes from the length of the copy, which therefore has to match the source
          // text byte for byte in size.
          return std::optional<xml::ByteSpan>(
              xml::ByteSpan{event->begin, event->begin + copy->size()});
        }
        if (event->kind == EventKind::Start) {
          // Set after the hit test, so that p:bgPr opens the search for its children without being
          // tested as a fill itself.
          if (depth == 1 && background_is_pml(*scope, event->tag, "bgPr")) in_properties = true;
          stack.push_back(std::move(*scope));
          ++depth;
        }
        break;
      }
      case EventKind::End:
        // Inside p:bgPr the depth is 2, so its closing tag arrives at 2. An element of the same
        // name nested deeper closes at 3 or more and leaves the flag alone.
        if (in_properties && depth == 2 && local_name(event->name) == "bgPr") {
          in_properties = false;
        }
        // Checked before popping, which keeps the outer scope on the stack and depth from wrapping
        // below zero.
        if (depth == 0) {
          return std::unexpected(
              xml::invalid_value_error("background XML has an unmatched closing tag"));
        }
        stack.pop_back();
        --depth;
        break;
      default:
        break;
    }
  }
}

// Depth 0 is p:bgRef, depth 1 its colour and depth 2 a colour transform. sysClr may also carry
// lastClr; a transform that takes no value may not carry val.
bool allowed_attribute(std::size_t depth, std::string_view local, std::string_view name) {
  if (name == "xmlns" || name.starts_with("xmlns:")) return true;
  if (depth == 0) return name == "idx";
  if (depth == 1) {
    if (local == "sysClr") return name == "val" || name == "lastClr";
    return name == "val";
  }
  auto kind = dml::color_transform_kind_from_name(local);
  return kind && dml::color_transform_has_value(*kind) && name == "val";
}

// True when the reference holds nothing but modelled content: idx, at most one known colour and
// known transforms with their expected attributes. edit_background replaces a reference only then,
// as anything further would be lost with it.
Result<bool> reference_is_plain(std::string_view element, const NamespaceScope& scope) {
  EventReader reader(element);
  std::vector<NamespaceScope> stack{scope};
  std::size_t depth = 0;
  std::size_t colors = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return true;
      case EventKind::Start:
      case EventKind::Empty: {
        auto own = child_namespace_scope(stack.back(), event->tag);
        if (!own) return std::unexpected(own.error());
        const std::string_view local = local_name(event->tag.qname);
        if (depth == 0 && !background_is_pml(*own, event->tag, "bgRef")) return false;
        // The order of the tests matters: colors is raised only for a modelled DrawingML colour,
        // and the second one makes the result false.
        if (depth == 1 && (!is_dml(*own, event->tag) || !is_modelled_color_name(local) ||
                           ++colors > 1)) {
          return false;
        }
        if (depth == 2 &&
            (!is_dml(*own, event->tag) || !dml::color_transform_kind_from_name(local))) {
          return false;
        }
        // Transforms have no child elements, so anything nested deeper is unknown content.
        if (depth >= 3) return false;
        auto attributes = collect_attributes(event->tag);
        if (!attributes) return std::unexpected(attributes.error());
        for (const auto& pair : *attributes) {
          if (!allowed_attribute(depth, local, pair.first)) return false;
        }
        if (event->kind == EventKind::Start) {
          stack.push_back(std::move(*own));
          ++depth;
        }
        break;
      }
      case EventKind::End:
        if (stack.size() > 1) stack.pop_back();
        if (depth > 0) --depth;
        break;
      case EventKind::Text:
        // White space from indentation is accepted; any other text counts as content that would be
        // lost.
        if (event->raw.find_first_not_of(" \t\n\r\f") != std::string_view::npos) return false;
        break;
      default:
        // Every other kind of event is treated as content the model does not hold.
        return false;
    }
  }
}

Result<std::string> serialised_fill(const dml::Fill& fill) {
  auto bytes = dml::fill_to_xml(fill);
  if (!bytes) return std::unexpected(fill_error_to_invalid_value(bytes.error()));
  return std::move(*bytes);
}

}  // namespace

// grpFill is left out on purpose of this list's callers: read_background_properties reports it as
// unsupported instead of reading it as a fill.
bool fill_choice_kind(std::string_view local) {
  return local == "noFill" || local == "solidFill" || local == "gradFill" ||
         local == "blipFill" || local == "pattFill";
}

// DrawingML colours outside this list make a reference fail reference_is_plain; two of them,
// hslClr and scrgbClr, also make it unsupported on reading.
bool is_modelled_color_name(std::string_view local) {
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr" || local == "prstClr";
}

Error color_error_to_invalid_value(const dml::ColorError& error) {
  return xml::invalid_value_error(dml::fmt_color_error(error));
}

Result<SlideBackground> read_background(std::string_view element, const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("p:bg"));
  const Event& start = **first;
  // An empty p:bg is refused at once, since it cannot hold the required choice.
  if (start.kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error(std::string(start.tag.qname) +
                                                      " requires p:bgPr or p:bgRef"));
  }
  auto own = child_namespace_scope(scope, start.tag);
  if (!own) return std::unexpected(own.error());
  if (!background_is_pml(*own, start.tag, "bg")) {
    return std::unexpected(xml::unexpected_element_error(start.tag.qname));
  }
  auto choice = read_background_choice(reader, *own);
  if (!choice) return std::unexpected(choice.error());
  SlideBackground out;
  out.choice = std::move(*choice);
  // Only a fill that was read or a reference gets a range. Unsupported backgrounds and properties
  // without a fill get none, and so cannot be edited later.
  if (auto* properties = std::get_if<BackgroundProperties>(&out.choice);
      properties && properties->fill) {
    // Takes the outer scope because element starts with the p:bg tag, whose declarations the pass
    // applies itself.
    auto range = locate_background_ranges(element, scope, RangeMode::kFill);
    if (!range) return std::unexpected(range.error());
    out.fill_range = *range;
  } else if (std::holds_alternative<BackgroundReference>(out.choice)) {
    auto range = locate_background_ranges(element, scope, RangeMode::kReference);
    if (!range) return std::unexpected(range.error());
    out.reference_range = *range;
    if (*range) {
      // The slice starts inside p:bg, so this call needs *own; the outer scope would miss prefixes
      // declared on p:bg.
      auto plain = reference_is_plain(element.substr((*range)->start, (*range)->size()), *own);
      if (!plain) return std::unexpected(plain.error());
      out.reference_plain = *plain;
    }
  }
  // The ranges are offsets into element and stay valid for this copy, as the text is taken over
  // unchanged.
  out.xml = std::string(element);
  return out;
}

// Starts from an empty scope, so the element has to declare the prefixes it uses itself.
Result<SlideBackground> read_background_unscoped(std::string_view element) {
  return read_background(element, NamespaceScope{});
}

// Writes no xmlns declarations, unlike the reference case of edit_background, so the p prefix must
// be bound where the text is placed.
Result<SlideBackground> write_background_fill(dml::Fill fill) {
  std::string out;
  xml::Writer writer(out);
  writer.start("p:bg");
  writer.start("p:bgPr");
  // An empty raw span makes the writer finish the pending start tag. Only then is out.size() the
  // offset of the fill's first byte.
  writer.raw_span({});
  const std::size_t begin = out.size();
  if (auto written = dml::write_fill(writer, fill); !written) {
    return std::unexpected(fill_error_to_invalid_value(written.error()));
  }
  const std::size_t end = out.size();
  writer.end("p:bgPr");
  writer.end("p:bg");
  SlideBackground background;
  background.xml = std::move(out);
  background.fill_range = xml::ByteSpan{begin, end};
  // The fill is moved last because write_fill still needs it above.
  background.choice = BackgroundProperties{std::move(fill)};
  return background;
}

// Changes background only after every check and the serialisation have succeeded, so an error
// leaves it as it was.
Result<void> edit_background(SlideBackground& background, dml::Fill fill) {
  // Ranges come from reading `xml`; one that no longer fits it is refused
  // rather than trusted.
  for (const auto& range : {background.reference_range, background.fill_range}) {
    if (range && (range->start > range->end || range->end > background.xml.size())) {
      return std::unexpected(
          xml::invalid_value_error("cannot replace a background that has no safe direct fill range"));
    }
  }
  // Tested before fill_range, so the conversion below has to clear reference_range or the next
  // edit would come back here.
  if (background.reference_range) {
    if (!background.reference_plain) {
      return std::unexpected(xml::invalid_value_error(
          "background reference has opaque source that cannot move to a fill"));
    }
    const xml::ByteSpan range = *background.reference_range;
    EventReader reader(std::string_view(background.xml).substr(range.start, range.size()));
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) {
      return std::unexpected(xml::invalid_value_error("background reference source is absent"));
    }
    auto attributes = collect_attributes(event->tag);
    if (!attributes) return std::unexpected(attributes.error());
    // Only idx and namespace declarations may disappear along with the reference.
    for (const auto& pair : *attributes) {
      if (pair.first != "xmlns" && !pair.first.starts_with("xmlns:") && pair.first != "idx") {
        return std::unexpected(xml::invalid_value_error(
            "background reference has opaque attributes that cannot move to a fill"));
      }
    }
    auto bytes = serialised_fill(fill);
    if (!bytes) return std::unexpected(bytes.error());
    std::string head;
    xml::Writer writer(head);
    writer.start("p:bgPr");
    // Declares both namespaces on the new tag, because the prefixes bound around the old reference
    // are not known here and may differ.
    writer.attr("xmlns:p", kPresentationMlNs);
    writer.attr("xmlns:a", kDrawingMlNs);
    writer.raw_span({});
    // The fill follows the new start tag: with the reference at 6, a head of 150 bytes and a fill
    // of 11, fill_start is 156 and the new range is 156 to 167.
    const std::size_t fill_start = range.start + head.size();
    // The new text is built separately because both the part before and the part after the
    // reference are still read from the old one.
    std::string xml = background.xml.substr(0, range.start);
    xml += head;
    xml += *bytes;
    xml += "</p:bgPr>";
    xml += std::string_view(background.xml).substr(range.end);
    background.xml = std::move(xml);
    background.fill_range = xml::ByteSpan{fill_start, fill_start + bytes->size()};
    // From here on the background is an ordinary direct fill, and the next edit takes the in-place
    // path below.
    background.reference_range.reset();
    background.reference_plain = false;
    background.choice = BackgroundProperties{std::move(fill)};
    return {};
  }
  if (background.fill_range) {
    auto bytes = serialised_fill(fill);
    if (!bytes) return std::unexpected(bytes.error());
    const xml::ByteSpan range = *background.fill_range;
    // The new fill may differ in length, so the end is worked out again while the start stays: 14
    // to 25 becomes 14 to 74 for a fill of 60 bytes.
    background.xml.replace(range.start, range.size(), *bytes);
    background.fill_range = xml::ByteSpan{range.start, range.start + bytes->size()};
    background.choice = BackgroundProperties{std::move(fill)};
    return {};
  }
  // Reached when neither range is set, as for an unsupported background or properties without a
  // fill.
  return std::unexpected(xml::invalid_value_error(
      "cannot replace a background that has no safe direct fill range"));
}

}  // namespace quarn::pml
