/*
 * Edits property parts by splicing their stored bytes, so content the edit does not concern
 * survives as written. set_core_property checks the values, works on a staged copy of the
 * presentation, and either splices the stored part or writes a new one before handing the copy to
 * the commit. A splice opens the root, replaces the text of changed elements, inserts new ones
 * before the end tag, and reads the result back to prove that it holds the wanted values. The
 * remaining functions do not depend on the core properties and serve other property parts as well.
 */
#include "core/property_edit.hh"

#include <array>

#include "core/build.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/property_xml.hh"
#include "xml/attributes.hh"
#include "xml/conformance.hh"
#include "xml/namespace_scope.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kCoreOperation = "core properties";

PresentationError properties_error(std::string message) {
  return PresentationError::shape_mutation("properties", std::move(message));
}

// Used for failures specific to core properties; the general helpers report under "properties"
// instead.
PresentationError core_error(std::string message) {
  return PresentationError::shape_mutation(std::string(kCoreOperation), std::move(message));
}

// Accepts exactly the four characters XML counts as white space; empty text is blank too.
bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Stored elements are matched by namespace_uri and local name, so a file using other prefixes is
// still recognised. `prefix` matters only when a new element is written.
struct CoreSlot {
  CoreProperty property;
  std::string_view namespace_uri;
  std::string_view prefix;
};

// The order in which changed elements are looked for and new ones written.
constexpr std::array<CoreSlot, kCorePropertyCount> kEditOrder{{
    {CoreProperty::kTitle, kDublinCoreNamespace, "dc"},
    {CoreProperty::kSubject, kDublinCoreNamespace, "dc"},
    {CoreProperty::kCreator, kDublinCoreNamespace, "dc"},
    {CoreProperty::kDescription, kDublinCoreNamespace, "dc"},
    {CoreProperty::kIdentifier, kDublinCoreNamespace, "dc"},
    {CoreProperty::kLanguage, kDublinCoreNamespace, "dc"},
    {CoreProperty::kKeywords, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kLastModifiedBy, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kRevision, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kLastPrinted, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kCategory, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kContentStatus, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kVersion, kCorePropertiesNamespace, "cp"},
    {CoreProperty::kCreated, kDublinCoreTermsNamespace, "dcterms"},
    {CoreProperty::kModified, kDublinCoreTermsNamespace, "dcterms"},
}};

// <prefix:local xmlns:prefix="uri" ...>escaped</prefix:local>; each new
// element declares what it needs instead of trusting the root.
void append_new_core_element(std::string& out, const CoreSlot& slot, std::string_view text) {
  std::string qname = std::string(slot.prefix) + ":" +
                      std::string(core_property_local_name(slot.property));
  out += '<';
  out += qname;
  out += " xmlns:";
  out += slot.prefix;
  out += "=\"";
  out += slot.namespace_uri;
  out += '"';
  // The xsi:type value is itself a prefixed name. It resolves because these slots use the literal
  // prefix dcterms, declared on this same element just above.
  if (slot.namespace_uri == kDublinCoreTermsNamespace) {
    out += " xmlns:xsi=\"";
    out += kXsiNamespace;
    out += "\" xsi:type=\"dcterms:W3CDTF\"";
  }
  out += '>';
  out += escape_property_value(text);
  out += "</";
  out += qname;
  out += '>';
}

bool has_relationship_of_type(const opc::OpcPackage& package, std::string_view type) {
  return opc::find_relationship_by_type(package.package_relationships.relationships, type) !=
         nullptr;
}

// Turns a part name such as /docProps/core.xml into the target docProps/core.xml. The result is a
// view into `name` and must not outlive it.
std::string_view without_leading_slashes(std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  return name;
}

// Works from the difference between old and new values: a property equal in both is never looked
// up, so its element keeps its exact bytes, and even a duplicate of it raises no error.
Result<std::string> splice_core_changes(std::string_view stored, const CorePropertiesData& old_values,
                                        const CorePropertiesData& new_values) {
  auto root = open_properties_root(stored, kCorePropertiesNamespace, "coreProperties");
  if (!root) return std::unexpected(std::move(root.error()));
  // The owner's offsets count in these bytes, not in `stored`, which is shorter when an empty root
  // had to be expanded.
  const std::string& bytes = root->bytes;
  const PropertiesOwner* owner = &root->owner;
  xml::ReplacementList edits;
  std::string inserted;
  for (const CoreSlot& slot : kEditOrder) {
    const auto& wanted = new_values.get(slot.property);
    if (wanted == old_values.get(slot.property)) continue;
    std::string_view local = core_property_local_name(slot.property);
    const OwnerChild* match = nullptr;
    for (const OwnerChild& child : owner->children) {
      if (child.local_name != local || child.namespace_uri != slot.namespace_uri) continue;
      // The scan goes on after the first match to find a second one. With two candidates there is
      // no telling which holds the value, so the edit is refused.
      if (match) return std::unexpected(core_error("duplicate owned " + std::string(local)));
      match = &child;
    }
    // Clearing a property empties its element but keeps the tags and attributes. A cleared
    // property that has no element needs no edit at all.
    if (match) {
      auto element = replace_property_text(
          std::string_view(bytes).substr(match->start, match->end - match->start),
          wanted ? std::optional<std::string_view>(*wanted) : std::nullopt);
      if (!element) return std::unexpected(std::move(element.error()));
      edits.push_back({std::move(*element), match->start, match->end});
    } else if (wanted) {
      append_new_core_element(inserted, slot, *wanted);
    }
  }
  // New elements share one zero-width replacement at the owner's end tag. With closing_tag_start
  // 25 the range is 25 to 25, so nothing is removed and they follow the last child in kEditOrder.
  if (!inserted.empty()) {
    edits.push_back({std::move(inserted), owner->closing_tag_start, owner->closing_tag_start});
  }
  // Edits were collected in kEditOrder, which need not be the order of the elements in the file.
  xml::sort_replacements(edits);
  auto spliced = xml::apply_replacements(bytes, edits, "property replacement ranges overlap");
  if (!spliced) return std::unexpected(core_error(xml::to_string(spliced.error())));
  auto reread = read_core_properties(*spliced);
  if (!reread) return std::unexpected(core_error(xml::to_string(reread.error())));
  // The final guard on the splice: whatever the stored XML contained, the edit counts only if the
  // reader now sees every value exactly as requested, including the ones left alone.
  if (*reread != new_values) {
    return std::unexpected(core_error("retained foreign owner prevents exact typed update"));
  }
  return std::move(*spliced);
}

}  // namespace

// Escaping cannot rescue a character that XML 1.0 forbids, such as U+0001, so text is checked
// before it is written.
Result<void> check_property_chars(std::string_view operation, std::string_view label,
                                  std::string_view text) {
  auto checked = xml::check_xml_chars(label, text);
  if (!checked) {
    return std::unexpected(
        PresentationError::shape_mutation(std::string(operation), xml::to_string(checked.error())));
  }
  return {};
}

// Keeps the start tag with its attributes, and any comments and processing instructions; only
// character data is exchanged. Replacing the text of <a>x<!--c-->y</a> by z gives
// <a>z<!--c--></a>. No text and empty text give the same result, and a nested element is refused.
Result<std::string> replace_property_text(std::string_view element,
                                          std::optional<std::string_view> text) {
  std::string escaped = escape_property_value(text.value_or(std::string_view()));
  xml::Reader reader(element);
  auto first = reader.next();
  if (!first) return std::unexpected(properties_error(xml::to_string(first.error())));
  if (first->kind == xml::EventKind::kEmpty) {
    // Cuts the "/>" off and adds a separate end tag: <a b="1"/> with z becomes <a b="1">z</a>.
    std::string out(first->raw.substr(0, first->raw.size() - 2));
    out += '>';
    out += escaped;
    out += "</";
    out += first->name();
    out += '>';
    return out;
  }
  if (first->kind != xml::EventKind::kStart) {
    return std::unexpected(
        properties_error("opaque nested property value cannot be changed safely"));
  }
  std::string out(first->raw);
  bool written = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(properties_error(xml::to_string(event.error())));
    switch (event->kind) {
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
      case xml::EventKind::kReference:
        // One value may arrive as several text, CDATA and reference events. The first is replaced
        // by the whole new value and the rest are dropped.
        if (!written) out += escaped;
        written = true;
        break;
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        out += event->raw;
        break;
      // This is the element's own end tag, since a nested tag would already have been refused. An
      // element without text, such as <a></a>, receives its value here.
      case xml::EventKind::kEnd:
        if (!written) out += escaped;
        out += event->raw;
        return out;
      case xml::EventKind::kEof:
        // The element was not closed: nothing safe to return.
        return std::unexpected(properties_error("missing core closing owner"));
      default:
        return std::unexpected(
            properties_error("opaque nested property value cannot be changed safely"));
    }
  }
}

// Expansion comes first because find_properties_owner needs an end tag to locate. Bytes and
// offsets are returned together, as the offsets are valid only for these bytes.
Result<OpenedPropertiesRoot> open_properties_root(std::string_view stored,
                                                  std::string_view namespace_uri,
                                                  std::string_view local_name) {
  auto expanded = expand_empty_properties_root(stored, namespace_uri, local_name);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  auto owner = find_properties_owner(*expanded, namespace_uri, local_name);
  if (!owner) return std::unexpected(std::move(owner.error()));
  return OpenedPropertiesRoot{std::move(*expanded), std::move(*owner)};
}

// Changes the input only when its root is the named element in empty form. A different root, or
// none, comes back unchanged and is left for find_properties_owner to reject.
Result<std::string> expand_empty_properties_root(std::string_view bytes,
                                                 std::string_view namespace_uri,
                                                 std::string_view local_name) {
  xml::Reader reader(bytes);
  xml::NamespaceStack scopes;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(properties_error(xml::to_string(event.error())));
    // Inside this switch `continue` moves on to the next event, while `break` falls through to the
    // error below the switch.
    switch (event->kind) {
      case xml::EventKind::kDecl:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        continue;
      case xml::EventKind::kText:
        if (is_blank(event->content)) continue;
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEof:
        return std::string(bytes);
      case xml::EventKind::kEmpty: {
        xml::StartTag tag = event->tag();
        auto scope = scopes.derive(tag, reader.version());
        if (!scope) return std::unexpected(properties_error(xml::to_string(scope.error())));
        auto uri = xml::resolve_element_namespace(*scope, tag.name());
        std::string_view name = tag.name();
        std::string_view local = xml::local_name_of(name);
        if (!uri || *uri != namespace_uri || local != local_name) return std::string(bytes);
        // For <r xmlns="u"/> at offset 0 the raw size is 14, so close is 12. The output is the
        // first 12 bytes, then ></r>, then whatever followed byte 14.
        size_t close = event->offset + event->raw.size() - 2;  // the "/>"
        std::string out(bytes.substr(0, close));
        out += "></";
        out += name;
        out += '>';
        out += bytes.substr(close + 2);
        return out;
      }
      default:
        break;
    }
    return std::unexpected(
        properties_error("unsupported property root at " + std::to_string(reader.offset())));
  }
}

// An existing part of the type keeps its name; default_name serves only when none is found. The
// lookup and the collision test precede the first change, so either failure leaves the package as
// it was.
Result<void> ensure_property_part(opc::OpcPackage& package, std::string_view relationship_type,
                                  std::string_view content_type, std::string_view default_name,
                                  std::string bytes) {
  auto found = property_part_of_type(package, relationship_type, content_type);
  if (!found) return std::unexpected(std::move(found.error()));
  std::string name = found->value_or(std::string(default_name));
  if (!has_relationship_of_type(package, relationship_type)) {
    // Without a relationship of this type, a part already stored under the name belongs to
    // something else and must not be overwritten.
    if (opc::resolve_part_data_key(package, name)) {
      return std::unexpected(properties_error("unowned property part collision"));
    }
    opc::add_relationship(package.package_relationships, relationship_type,
                          without_leading_slashes(name));
  }
  opc::set_override_content_type(package.content_types, name, content_type);
  opc::set_part_bytes(package, name, std::move(bytes));
  return {};
}

// Called before an edit, so that a part which opened unread is not overwritten; the caller gets a
// copy of the stored refusal.
Result<void> require_property_part_read(const std::optional<PresentationError>& unread) {
  if (unread) return std::unexpected(*unread);
  return {};
}

// `values` is the complete new set, not a patch: a property left empty in it is cleared. `p` is
// not written before the final call, so each earlier failure leaves it unchanged.
Result<void> set_core_property(Presentation& p, const CorePropertiesData& values) {
  if (auto read = require_property_part_read(p.core_properties_unread); !read) return read;
  for (const auto& value : values.values) {
    if (!value) continue;
    if (auto ok = check_property_chars(kCoreOperation, "core property", *value); !ok) return ok;
  }
  // Runs before the equality test, so values the writer rejects fail even when they equal the
  // current ones. The bytes themselves are used only when there is no stored part to splice.
  auto written = write_core_properties(values);
  if (!written) return std::unexpected(core_error(xml::to_string(written.error())));
  // Equal values end here without a commit. A presentation that has no core properties yet goes
  // on, even if every value is empty.
  if (p.core_properties && *p.core_properties == values) return {};

  Presentation staged = p;
  const std::string& name = staged.core_properties_part_name;
  auto stored = opc::part_bytes(staged.package, name);
  std::string bytes;
  // Splicing needs both the old values to compare with and the bytes to cut. Lacking either, the
  // part is written whole.
  if (staged.core_properties && stored) {
    auto spliced = splice_core_changes(*stored, *staged.core_properties, values);
    if (!spliced) return std::unexpected(std::move(spliced.error()));
    bytes = std::move(*spliced);
  } else {
    // Data found under the name at this point was not read as core properties, so writing would
    // destroy it.
    if (opc::resolve_part_data_key(staged.package, name)) {
      return std::unexpected(
          PresentationError(error_fields::CorePropertiesPartCollision{name}));
    }
    bytes = std::move(*written);
  }
  opc::set_part_bytes(staged.package, name, std::move(bytes));
  opc::set_override_content_type(staged.package.content_types, name, kCorePropertiesContentType);
  // Added only when absent, so repeated edits do not pile up relationships.
  if (find_core_properties_relationship(staged.package) == nullptr) {
    opc::add_relationship(staged.package.package_relationships, rel_type::kCoreProperties,
                          without_leading_slashes(name));
  }
  // Must follow the splice, which compares against the old values held here.
  staged.core_properties = values;
  // The spliced bytes are final; building must not write the part again.
  staged.core_properties_modified = false;
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
