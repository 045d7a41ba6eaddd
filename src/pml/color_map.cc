#include "pml/color_map.hh"

#include "pml/namespaces.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

void write_attributes(xml::Writer& out, const AttributePairs& attributes) {
  for (const auto& [name, value] : attributes) out.attr(name, value);
}

void write_children(xml::Writer& out, const OpaqueTokens& tokens, uint64_t position) {
  for (const auto& token : tokens) {
    if (token.position == position) out.raw_span(token.xml);
  }
}

}  // namespace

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
  for (std::size_t i = 0; i < dml::kSchemeColorNames.size(); ++i) {
    const std::string* value = find_attribute(*all, dml::kSchemeColorNames[i]);
    if (!value) {
      return std::unexpected(xml::missing_element_error(
          "colour map requires @" + std::string(dml::kSchemeColorNames[i])));
    }
    std::size_t slot = 0;
    while (slot < dml::kThemeSlotNames.size() && dml::kThemeSlotNames[slot] != *value) ++slot;
    if (slot == dml::kThemeSlotNames.size()) {
      return std::unexpected(xml::invalid_value_error("invalid colour-map slot " + *value));
    }
    out.map.slots[i] = static_cast<std::uint8_t>(slot);
  }
  for (auto& pair : *all) {
    bool mapped = pair.first == "xmlns:a" || pair.first == "xmlns:p" || pair.first == "xmlns:r";
    for (auto name : dml::kSchemeColorNames) mapped = mapped || pair.first == name;
    if (!mapped) out.attributes.push_back(std::move(pair));
  }
  if (start.kind == EventKind::Start) {
    auto children = read_element_children_verbatim(reader, local_name(start.tag.qname));
    if (!children) return std::unexpected(children.error());
    out.children = std::move(*children);
  }
  return out;
}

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
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p:clrMapOvr"));
  }
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (auto fixed = check_fixed_prefixes_bound(*own); !fixed) return std::unexpected(fixed.error());
  ColorMapOverride out;
  auto attributes = collect_opaque_attributes((*first)->tag);
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  uint64_t counter = 0;
  bool chosen = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:clrMapOvr"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) == "clrMapOvr") break;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*own, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    auto copy = copy_element(reader, *event);
    if (!copy) return std::unexpected(copy.error());
    const std::string_view local = local_name(event->tag.qname);
    const bool drawing = element_in_namespace(*child_scope, event->tag.qname, kDrawingMlNs);
    if (drawing && (local == "overrideClrMapping" || local == "masterClrMapping")) {
      if (auto fixed = check_fixed_prefixes_bound(*child_scope); !fixed) {
        return std::unexpected(fixed.error());
      }
      if (chosen) return std::unexpected(duplicate_error("colour-map override choice"));
      if (local == "overrideClrMapping") {
        auto map = read_color_map_element(*copy, *child_scope);
        if (!map) return std::unexpected(map.error());
        out.override_mapping = std::move(*map);
      } else {
        auto mapping = read_master_color_mapping(*copy);
        if (!mapping) return std::unexpected(mapping.error());
        out.master_mapping = std::move(*mapping);
      }
      chosen = true;
      counter = 1;
      continue;
    }
    xml::push_opaque_token(out.opaque, counter, std::string(*copy));
  }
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
  write_attributes(out, element.attributes);
  write_children(out, element.children, 0);
  out.end(name);
}

void write_color_map_override(xml::Writer& out, const ColorMapOverride& override_map) {
  out.start("p:clrMapOvr");
  write_attributes(out, override_map.attributes);
  write_children(out, override_map.opaque, 0);
  if (override_map.override_mapping) {
    write_color_map_element(out, "a:overrideClrMapping", *override_map.override_mapping);
  } else {
    out.start("a:masterClrMapping");
    if (override_map.master_mapping) {
      write_attributes(out, override_map.master_mapping->attributes);
      write_children(out, override_map.master_mapping->children, 0);
    }
    out.end("a:masterClrMapping");
  }
  write_children(out, override_map.opaque, 1);
  out.end("p:clrMapOvr");
}

}  // namespace quarn::pml
