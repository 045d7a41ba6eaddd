// Reading and writing `[Content_Types].xml`.
#include <algorithm>
#include <vector>

#include "opc/content_types.hh"
#include "opc/element_scope.hh"
#include "opc/xml_errors.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::opc {

namespace {

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// One Default or Override element. Attributes are matched by their exact
// raw name; prefixed ones and declarations are someone else's.
std::expected<void, OpcError> read_content_type_entry(const xml::StartTag& tag,
                                                      xml::XmlVersion version,
                                                      ContentTypes& types,
                                                      std::string& scratch) {
  const std::string_view local = xml::local_name(tag.name());
  const bool is_default = local == "Default";
  if (!is_default && local != "Override") return {};
  const std::string_view key_name = is_default ? "Extension" : "PartName";
  std::optional<std::string> key, content_type;
  xml::Attributes attrs(tag);
  for (;;) {
    auto next = attrs.next();
    if (!next) return std::unexpected(xml_attr_error(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    std::optional<std::string>* slot = a.name == key_name        ? &key
                                       : a.name == "ContentType" ? &content_type
                                                                 : nullptr;
    if (!slot) continue;
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(xml_error(value.error()));
    *slot = std::string(*value);
  }
  if (!key || !content_type) return std::unexpected(OpcError::invalid_content_types());
  // Two entries whose keys differ only in ASCII case make the document
  // ambiguous.
  auto& map = is_default ? types.defaults : types.overrides;
  if (auto [first, last] = map.matches(*key); first != last)
    return std::unexpected(OpcError::invalid_content_types());
  map.emplace(std::move(*key), std::move(*content_type));
  return {};
}

std::vector<const ContentTypeMap::value_type*> sorted_entries(const ContentTypeMap& map) {
  std::vector<const ContentTypeMap::value_type*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  std::ranges::sort(entries, {}, [](const auto* e) { return std::string_view(e->first); });
  return entries;
}

}  // namespace

std::expected<ContentTypes, OpcError> parse_content_types_part(std::string_view input) {
  xml::Reader reader(input);
  xml::NamespaceStack ns;
  ContentTypes types;
  std::string scratch;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      ns.pop();
      continue;
    }
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty)
      continue;
    const xml::StartTag tag = ev->tag();
    auto scope = enter_element(ns, *ev, reader.version());
    if (!scope) return std::unexpected(scope.error());
    auto uri = xml::resolve_element_namespace(*scope, tag.name());
    const std::string_view local = xml::local_name(tag.name());
    const bool entry = uri && *uri == kContentTypesNamespace &&
                       (local == "Default" || local == "Override");
    if (!entry) continue;
    if (auto read = read_content_type_entry(tag, reader.version(), types, scratch);
        !read)
      return std::unexpected(read.error());
    if (ev->kind == xml::EventKind::kStart) {
      // An entry's content means nothing; read past it, end tag included.
      ns.pop();
      xml::SubReader content(reader, *ev);
      if (auto skipped = content.skip(); !skipped)
        return std::unexpected(xml_error(skipped.error()));
      if (!content.closed()) return std::unexpected(OpcError::invalid_content_types());
    }
  }
  // A document cut short would silently lose the entries after the cut.
  if (ns.open_elements() != 0) return std::unexpected(OpcError::invalid_content_types());
  // Shared from here on: a package's copies and edits copy only what they change.
  types.defaults.settle();
  types.overrides.settle();
  return types;
}

std::expected<ContentTypesSource, OpcError> read_content_types_source(
    std::shared_ptr<const std::string> xml) {
  auto types = parse_content_types_part(xml ? std::string_view(*xml) : std::string_view());
  if (!types) return std::unexpected(types.error());
  return ContentTypesSource{std::move(xml),
                            std::make_shared<const ContentTypes>(std::move(*types))};
}

std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types, const std::optional<ContentTypesSource>& source) {
  return write_content_types(types, source ? &*source : nullptr);
}

std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types, const ContentTypesSource* source) {
  if (types.defaults.has_case_variants() || types.overrides.has_case_variants())
    return std::unexpected(OpcError::invalid_content_types());
  if (const ContentTypes* kept = source ? source->types.get() : nullptr;
      kept != nullptr && (&types == kept || types == *kept))
    return source->xml ? *source->xml : std::string();

  std::string out(kDeclaration);
  out += '\n';
  xml::Writer w(out);
  w.start("Types");
  w.attr("xmlns", kContentTypesNamespace);
  for (const auto* entry : sorted_entries(types.defaults)) {
    w.text("\n  ");
    w.start("Default");
    w.attr("Extension", entry->first);
    w.attr("ContentType", entry->second);
    w.end("Default");
  }
  for (const auto* entry : sorted_entries(types.overrides)) {
    w.text("\n  ");
    w.start("Override");
    w.attr("PartName", entry->first);
    w.attr("ContentType", entry->second);
    w.end("Override");
  }
  w.text("\n");
  w.end("Types");
  return out;
}

}  // namespace quarn::opc
