/*
 * Converts colour maps between XML and tables of theme slot indices, and carries what it does not
 * interpret along as opaque attributes and tokens. Reading an override walks its children, picks
 * the one mapping choice and hands its bytes to the reader for that kind. Writing mirrors this,
 * with each opaque token's position telling whether it goes before or after the choice. The
 * readers report bad input through Result, and the results they return are their only output.
 */
#include "pml/color_map.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

void color_map_write_attributes(xml::Writer& out, const AttributePairs& attributes) {
  for (const auto& [name, value] : attributes) out.attr(name, value);
}

// Emits the tokens recorded for one position, in stored order. For tokens at 0, 0 and 1, a call
// with 0 writes the first two and a call with 1 the last.
void write_children(xml::Writer& out, const OpaqueTokens& tokens, uint64_t position) {
  for (const auto& token : tokens) {
    if (token.position == position) out.raw_span(token.xml);
  }
}

}  // namespace

// `scope` must be the one in effect inside the element, its own declarations included, since the
// prefix check looks at nothing else.
Result<ColorMapElement> read_color_map_element(std::string_view element,
                                               const NamespaceScope& scope) {
  if (auto fixed = check_fixed_prefixes_bound(scope); !fixed) {
    return std::unexpected(fixed.error());
  }
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("colour map"));
  const Event& start = **first;
  auto all = collect_attributes(start.tag);
  if (!all) return std::unexpected(all.error());
  ColorMapElement out;
  // Every scheme colour name must be present as an attribute. Its value becomes an index: if it
  // equals kThemeSlotNames[4], slots[i] is 4.
  for (std::size_t i = 0; i < dml::kSchemeColorNames.size(); ++i) {
    const std::string* value = find_attribute(*all, dml::kSchemeColorNames[i]);
    if (!value) {
      return std::unexpected(xml::missing_element_error(
          "colour map requires @" + std::string(dml::kSchemeColorNames[i])));
    }
    std::size_t slot = 0;
    while (slot < dml::kThemeSlotNames.size() && dml::kThemeSlotNames[slot] != *value) ++slot;
    // The search ran off the table, so the value names no known slot.
    if (slot == dml::kThemeSlotNames.size()) {
      return std::unexpected(xml::invalid_value_error("invalid colour-map slot " + *value));
    }
    out.map.slots[i] = static_cast<std::uint8_t>(slot);
  }
  for (auto& pair : *all) {
    // Declarations of the three fixed prefixes are dropped from the kept attributes, as are the
    // colour names already stored as slots. Anything else is kept in its order for writing back.
    bool mapped = pair.first == "xmlns:a" || pair.first == "xmlns:p" || pair.first == "xmlns:r";
    for (auto name : dml::kSchemeColorNames) mapped = mapped || pair.first == name;
    if (!mapped) out.attributes.push_back(std::move(pair));
  }
  // A self-closing element has no content, so there is nothing further to read from it.
  if (start.kind == EventKind::Start) {
    auto children = read_element_children_verbatim(reader, local_name(start.tag.qname));
    if (!children) return std::unexpected(children.error());
    out.children = std::move(*children);
  }
  return out;
}

// Nothing here is interpreted; attributes and children are kept for writing back. The prefix check
// is left to read_color_map_override, which makes it before calling.
Result<MasterColorMapping> read_master_color_mapping(std::string_view element) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(xml::missing_element_error("mapping element"));
  MasterColorMapping out;
  auto attributes = collect_opaque_attributes((*first)->tag);
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  if ((*first)->kind == EventKind::Start) {
    auto children = read_element_children_verbatim(reader, local_name((*first)->tag.qname));
    if (!children) return std::unexpected(children.error());
    out.children = std::move(*children);
  }
  return out;
}

Result<ColorMapOverride> read_color_map_override(std::string_view element,
                                                 const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  // A self-closing override is refused at once, as it cannot hold the required choice.
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p:clrMapOvr"));
  }
  // `scope` is the one outside the element, so its own declarations are added before any child is
  // resolved.
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (auto fixed = check_fixed_prefixes_bound(*own); !fixed) return std::unexpected(fixed.error());
  ColorMapOverride out;
  auto attributes = collect_opaque_attributes((*first)->tag);
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  // Position given to opaque children: 0 until the mapping choice is read, 1 after it.
  uint64_t counter = 0;
  bool chosen = false;
  auto walk = for_each_copied_child(
      reader, *own, "p:clrMapOvr", [&](const CopiedChild& child) -> Result<void> {
        // Decided by namespace and not by prefix. An element with the right local name in another
        // namespace is kept as an opaque token.
        const bool drawing =
            element_in_namespace(child.scope, child.event.tag.qname, kDrawingMlNs);
        const std::string_view local = child.local;
        if (!drawing || (local != "overrideClrMapping" && local != "masterClrMapping")) {
          xml::push_opaque_token(out.opaque, counter, std::string(child.copy));
          return {};
        }
        if (auto fixed = check_fixed_prefixes_bound(child.scope); !fixed) return fixed;
        // A second choice is an error even when it is of the same kind as the first.
        if (chosen) return std::unexpected(duplicate_error("colour-map override choice"));
        if (local == "overrideClrMapping") {
          auto map = read_color_map_element(child.copy, child.scope);
          if (!map) return std::unexpected(map.error());
          out.override_mapping = std::move(*map);
        } else {
          auto mapping = read_master_color_mapping(child.copy);
          if (!mapping) return std::unexpected(mapping.error());
          out.master_mapping = std::move(*mapping);
        }
        chosen = true;
        counter = 1;
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (!chosen) {
    return std::unexpected(
        xml::missing_element_error("a:masterClrMapping or a:overrideClrMapping"));
  }
  return out;
}

void write_color_map_element(xml::Writer& out, std::string_view name,
                             const ColorMapElement& element) {
  out.start(name);
  for (std::size_t i = 0; i < dml::kSchemeColorNames.size(); ++i) {
    const std::uint8_t slot = element.map.slots[i];
    out.attr(dml::kSchemeColorNames[i],
             slot < dml::kThemeSlotNames.size() ? dml::kThemeSlotNames[slot] : "");
  }
  color_map_write_attributes(out, element.attributes);
  write_children(out, element.children, 0);
  out.end(name);
}

void write_color_map_override(xml::Writer& out, const ColorMapOverride& override_map) {
  out.start("p:clrMapOvr");
  color_map_write_attributes(out, override_map.attributes);
  write_children(out, override_map.opaque, 0);
  // One choice is written in any case. The override wins if both are set, and with neither set a
  // bare master mapping is written, so the output has the choice the reader insists on.
  if (override_map.override_mapping) {
    write_color_map_element(out, "a:overrideClrMapping", *override_map.override_mapping);
  } else {
    out.start("a:masterClrMapping");
    if (override_map.master_mapping) {
      color_map_write_attributes(out, override_map.master_mapping->attributes);
      write_children(out, override_map.master_mapping->children, 0);
    }
    out.end("a:masterClrMapping");
  }
  write_children(out, override_map.opaque, 1);
  out.end("p:clrMapOvr");
}

}  // namespace quarn::pml
