/*
 * Turns tokens from an xml::Reader into the checked names, attribute values and child walks that
 * the table readers are built on. A reader opens its root through open_root_element, hands the
 * children out with for_each_child_element and closes with expect_only_blank_after; all three move
 * the same reader forward, so they must run in that order. Element names are resolved under a set
 * of namespace bindings that is copied before a tag's own declarations are added. Failures travel
 * back as std::unexpected values, many of them built by invalid and missing.
 */
#include "dml/table_reading.hh"

#include "xml/attribute_facts.hh"
#include "xml/attributes.hh"

namespace quarn::dml::table_detail {

// Works on a copy, so declarations made on one element do not leak to its siblings through the
// caller's bindings.
xml::Result<NamespaceBindings> extend_namespace_bindings(const NamespaceBindings& bindings,
                                                         const xml::StartTag& tag) {
  NamespaceBindings out = bindings;
  if (auto ok = apply_declarations(tag, out); !ok) return std::unexpected(ok.error());
  return out;
}

xml::Result<std::string_view> drawingml_local_name(const xml::StartTag& tag,
                                                   const NamespaceBindings& bindings) {
  const std::string_view qname = tag.name();
  const std::string* uri = nullptr;
  // Declared outside the branches because `uri` may point into it and is still read after the else
  // block ends.
  NamespaceBindings own;
  // A clean tag that declares nothing is looked up in the bindings as they
  // are, with no copy of them.
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) {
    uri = find_binding(bindings, name_prefix(qname));
  } else {
    // A tag whose attributes are not clean also comes this way, declaring or not, so that a fault
    // found by apply_declarations is returned rather than passed over.
    auto scope = extend_namespace_bindings(bindings, tag);
    if (!scope) return std::unexpected(scope.error());
    own = std::move(*scope);
    uri = find_binding(own, name_prefix(qname));
  }
  // An unbound prefix and a foreign namespace both give the empty text, not an error, so callers
  // must compare the result with the name they want.
  if (uri == nullptr || *uri != kDrawingMlNamespace) return std::string_view();
  return local_name(qname);
}

// The match is exact: "TRUE", " 1" and the empty text all fail.
xml::Result<bool> parse_table_bool(std::string_view element, std::string_view name,
                                   std::string_view value) {
  if (value == "1" || value == "true" || value == "on") return true;
  if (value == "0" || value == "false" || value == "off") return false;
  return std::unexpected(invalid("invalid " + std::string(element) + "@" + std::string(name) +
                                 " boolean: " + std::string(value)));
}

xml::Result<std::optional<bool>> read_bool_attribute(const xml::StartTag& tag,
                                                     std::string_view element,
                                                     std::string_view name) {
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  // An absent attribute is a success holding nullopt, which keeps it apart from an explicit false.
  if (!*value) return std::optional<bool>();
  auto flag = parse_table_bool(element, name, **value);
  if (!flag) return std::unexpected(flag.error());
  return std::optional<bool>(*flag);
}

xml::Result<std::int64_t> required_int64_attribute(const xml::StartTag& tag,
                                                   std::string_view element,
                                                   std::string_view name) {
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(missing(std::string(element) + "@" + std::string(name)));
  auto n = xml::parse_integer<std::int64_t>(**value);
  if (!n) {
    return std::unexpected(invalid("invalid " + std::string(element) + "@" + std::string(name) +
                                   " " + **value + ": " + xml::to_string(n.error())));
  }
  return *n;
}

// Leaves the reader just after the returned tag, so the caller can walk that element's children
// next.
xml::Result<std::optional<xml::Event>> first_element(xml::Reader& reader) {
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::Event>();
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      return std::optional<xml::Event>(*ev);
    }
  }
}

xml::Result<xml::Event> open_root_element(xml::Reader& reader, std::string_view local,
                                          std::string_view missing_name,
                                          const NamespaceBindings* bindings,
                                          bool check_prefix) {
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(missing(std::string(missing_name)));
  const xml::StartTag tag = (*first)->tag();
  std::string_view found = local_name(tag.name());
  // Without bindings only the part after the prefix is compared, so x:tbl passes for tbl here.
  // With them an element outside DrawingML resolves to the empty text and fails the comparison
  // below.
  if (bindings != nullptr) {
    auto resolved = drawingml_local_name(tag, *bindings);
    if (!resolved) return std::unexpected(resolved.error());
    found = *resolved;
  }
  if (found != local) return std::unexpected(xml::unexpected_element_error(tag.name()));
  if (check_prefix) {
    if (auto ok = check_drawingml_prefix_binding(tag); !ok) return std::unexpected(ok.error());
  }
  return **first;
}

xml::Result<void> for_each_child_element(xml::Reader& reader, const xml::Event& start,
                                         std::string_view closing, const ChildVisitor& visit) {
  // The error is handed over as a callable, so its message is built only if the walk asks for it.
  return walk_child_elements<OxmlError>(reader, start, visit,
                                        [&] { return missing(std::string(closing)); });
}

xml::Result<void> expect_only_blank_after(xml::Reader& reader, std::string_view message) {
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof: return {};
      case xml::EventKind::kComment:
      case xml::EventKind::kPi: break;
      case xml::EventKind::kText:
        if (!is_xml_blank(ev->raw)) return std::unexpected(invalid(std::string(message)));
        break;
      // Another element or a stray end tag lands here, as does every kind not listed above.
      default: return std::unexpected(invalid(std::string(message)));
    }
  }
}

namespace {
// One flag for each thread, so a switch alive in one test thread leaves readers on other threads
// alone.
thread_local bool copy_table_cells = false;
}  // namespace

CopyTableCellsWhileAlive::CopyTableCellsWhileAlive() : ThreadSwitch(copy_table_cells) {}

bool copying_table_cells() { return copy_table_cells; }

OxmlError invalid(std::string message) { return OxmlError(xml::InvalidValue{std::move(message)}); }
OxmlError missing(std::string message) { return OxmlError(xml::MissingElement{std::move(message)}); }

}  // namespace quarn::dml::table_detail
