/*
 * Converts the core properties part to and from a fixed array of optional texts indexed by
 * CoreProperty. One name table serves both directions: reading matches the local name, so the
 * file's prefixes do not matter, and writing uses the qualified name with prefixes declared on the
 * root. A second table sets the order of output, so the enum can keep its own.
 */
#include "core/core_properties.hh"

#include "core/property_xml.hh"
#include "xml/attributes.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

struct CoreName {
  std::string_view local;
  std::string_view qualified;
};

// Indexed by the enum's value, so the rows must stay in the order of CoreProperty; a row out of
// place would read and write one property as another.
constexpr CoreName kNames[kCorePropertyCount] = {
    {"title", "dc:title"},
    {"creator", "dc:creator"},
    {"subject", "dc:subject"},
    {"description", "dc:description"},
    {"keywords", "cp:keywords"},
    {"lastModifiedBy", "cp:lastModifiedBy"},
    {"created", "dcterms:created"},
    {"modified", "dcterms:modified"},
    {"category", "cp:category"},
    {"contentStatus", "cp:contentStatus"},
    {"identifier", "dc:identifier"},
    {"language", "dc:language"},
    {"lastPrinted", "cp:lastPrinted"},
    {"revision", "cp:revision"},
    {"version", "cp:version"},
};

// The order elements are written in.
constexpr CoreProperty kWriteOrder[kCorePropertyCount] = {
    CoreProperty::kTitle,         CoreProperty::kSubject,     CoreProperty::kCreator,
    CoreProperty::kKeywords,      CoreProperty::kDescription, CoreProperty::kLastModifiedBy,
    CoreProperty::kRevision,      CoreProperty::kLastPrinted, CoreProperty::kCreated,
    CoreProperty::kModified,      CoreProperty::kCategory,    CoreProperty::kContentStatus,
    CoreProperty::kIdentifier,    CoreProperty::kLanguage,    CoreProperty::kVersion,
};

std::optional<CoreProperty> property_by_local_name(std::string_view local) {
  for (size_t i = 0; i < kCorePropertyCount; ++i) {
    if (kNames[i].local == local) return CoreProperty(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view core_property_local_name(CoreProperty p) { return kNames[size_t(p)].local; }
std::string_view core_property_qualified_name(CoreProperty p) {
  return kNames[size_t(p)].qualified;
}

xml::Result<CorePropertiesData> read_core_properties(std::string_view bytes) {
  CorePropertiesData data;
  xml::Reader reader(bytes);
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(xml::OxmlError(event.error()));
    if (event->kind == xml::EventKind::kEof) return data;
    // An empty-element tag carries no text and so leaves its property as it was.
    if (event->kind != xml::EventKind::kStart) continue;
    auto property = property_by_local_name(xml::local_name(event->name()));
    // Unknown elements are passed over, and so is the root, whose children then arrive as further
    // events of this same loop.
    if (!property) continue;
    auto text = collect_element_text(reader, *event);
    if (!text) return std::unexpected(std::move(text.error()));
    // Among repeated elements the last one with text wins, and an element without text does not
    // erase an earlier value.
    if (!text->empty()) data.get(*property) = std::move(*text);
  }
}

xml::Result<std::string> write_core_properties(const CorePropertiesData& data) {
  std::string out;
  xml::Writer writer(out);
  writer.raw_span(kXmlDeclaration);
  writer.raw_span("\n");
  writer.start("cp:coreProperties");
  writer.attr("xmlns:cp", kCorePropertiesNamespace);
  writer.attr("xmlns:dc", kDublinCoreNamespace);
  writer.attr("xmlns:dcterms", kDublinCoreTermsNamespace);
  writer.attr("xmlns:dcmitype", kDcmiTypeNamespace);
  writer.attr("xmlns:xsi", kXsiNamespace);
  writer.raw_span("");
  for (CoreProperty p : kWriteOrder) {
    const auto& value = data.get(p);
    // Only an unset property is left out; one set to an empty text still gets its element.
    if (!value) continue;
    writer.raw_span("\n  ");
    std::string_view qname = core_property_qualified_name(p);
    writer.start(qname);
    // The schema types these two dcterms dates through xsi:type. The lastPrinted date belongs to
    // the cp namespace and carries no such attribute.
    if (p == CoreProperty::kCreated || p == CoreProperty::kModified) {
      writer.attr("xsi:type", "dcterms:W3CDTF");
    }
    writer.raw_span(escape_property_value(*value));
    writer.end(qname);
  }
  writer.raw_span("\n");
  writer.end("cp:coreProperties");
  if (!writer.ok()) return std::unexpected(xml::invalid_value_error("core properties writer"));
  return out;
}

}  // namespace quarn::core
