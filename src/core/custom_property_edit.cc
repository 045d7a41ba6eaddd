/*
 * Sets or deletes one named custom property, keeping the parsed entries and the stored part's XML
 * in step. A set or delete first looks the name up in the parsed entries, then works on a staged
 * copy of the presentation and commits it as the last step, so an error before that leaves the
 * caller's object as it was. An existing part is patched by splicing only the byte range of the
 * affected property element; the whole part is written from the entries only when the package has
 * none. Values pass through one conversion to element name and text, which also decides which
 * kinds can be written at all.
 */
#include "core/custom_property_edit.hh"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/build.hh"
#include "core/package_relations.hh"
#include "core/properties_owner.hh"
#include "core/property_edit.hh"
#include "core/property_xml.hh"
#include "core/xml_error_text.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/splice.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

// Names the operation in the errors built here and in the character checks done by the shared
// helper.
constexpr std::string_view kCustomPropertyEditOperation = "custom properties";

PresentationError custom_error(std::string message) {
  return PresentationError::shape_mutation(std::string(kCustomPropertyEditOperation), std::move(message));
}

// The value's element name and text; nothing for a kind without text.
struct ValueText {
  std::string_view local_name;
  std::optional<std::string> text;
};

// Two kinds of absence are kept apart: no result at all means the value cannot be written, while a
// result without text means an element with no content. So Empty gives "empty" with no text, and
// an Lpstr holding "" gives "lpstr" with empty text.
std::optional<ValueText> custom_property_edit_value_text(const CustomValue& value) {
  using namespace custom_value;
  if (auto* v = std::get_if<Lpstr>(&value)) return ValueText{"lpstr", v->text};
  if (auto* v = std::get_if<Lpwstr>(&value)) return ValueText{"lpwstr", v->text};
  if (auto* v = std::get_if<Filetime>(&value)) return ValueText{"filetime", v->text};
  if (auto* v = std::get_if<I4>(&value)) return ValueText{"i4", format_i32(v->value)};
  if (auto* v = std::get_if<Bool>(&value)) {
    return ValueText{"bool", std::string(v->value ? "true" : "false")};
  }
  if (auto* v = std::get_if<R8>(&value)) {
    // NaN and the infinities are refused here although format_r8 has spellings for them; callers
    // turn the missing result into the "supported finite custom type" error.
    if (!std::isfinite(v->value)) return std::nullopt;
    return ValueText{"r8", format_r8(v->value)};
  }
  if (std::holds_alternative<Empty>(value)) return ValueText{"empty", std::nullopt};
  // Raw ends up here, since its XML text has no single element name and text to return.
  return std::nullopt;
}

// <vt:kind xmlns:vt="...">text</vt:kind>, or the self-closing vt:empty.
std::string value_fragment(const ValueText& value) {
  std::string out = "<vt:";
  out += value.local_name;
  // The fragment declares its own prefix, so it stays valid wherever it is spliced in, whatever
  // prefixes the surrounding document binds.
  out += " xmlns:vt=\"";
  out += kVariantTypesNamespace;
  out += '"';
  if (!value.text) {
    out += "/>";
    return out;
  }
  out += '>';
  out += escape_property_value(*value.text);
  out += "</vt:";
  out += value.local_name;
  out += '>';
  return out;
}

// The decoded value of the first attribute named exactly `wanted`; a
// malformed attribute ends the search.
Result<std::optional<std::string>> custom_property_edit_attribute_named(const xml::StartTag& tag,
                                                   std::string_view wanted,
                                                   xml::XmlVersion version) {
  xml::Attributes attributes(tag, false);
  for (;;) {
    auto attribute = attributes.next();
    if (!attribute || !*attribute) return std::nullopt;
    if ((*attribute)->name != wanted) continue;
    std::string scratch;
    // Unlike a malformed attribute earlier in the tag, a value that fails to decode is reported as
    // an error, because the wanted attribute was found but its content cannot be known.
    auto decoded = xml::decode_attribute((*attribute)->raw_value, scratch, version);
    if (!decoded) return std::unexpected(custom_error(xml::to_string(decoded.error())));
    return std::string(*decoded);
  }
}

// A half-open byte range, start included and end excluded, counted from the start of the property
// element's text and not from the start of the part.
struct Span {
  uint64_t start = 0;
  uint64_t end = 0;
  bool empty = false;  // written as an empty-element tag
};

// The one element directly inside the property element.
Result<Span> find_value_element(std::string_view property) {
  xml::Reader reader(property);
  auto root = reader.next();
  if (!root) return std::unexpected(custom_error(xml::to_string(root.error())));
  std::optional<Span> found;
  if (root->kind == xml::EventKind::kStart) {
    xml::SubReader content(reader, *root);
    for (;;) {
      auto event = content.next();
      if (!event) return std::unexpected(custom_error(xml::to_string(event.error())));
      if (event->kind == xml::EventKind::kEof) break;
      if (event->kind == xml::EventKind::kEnd) {
        return std::unexpected(custom_error("unsupported custom value owner"));
      }
      if (!event->is_element()) continue;
      if (found) return std::unexpected(custom_error("ambiguous custom value"));
      // Moves the shared reader past the whole value element and yields its end offset. Without
      // this, elements nested in the value would be met by the loop and counted as a second value.
      auto end = skip_element(reader, *event);
      if (!end) return std::unexpected(custom_error(xml::to_string(end.error())));
      found = Span{event->offset, *end, event->kind == xml::EventKind::kEmpty};
    }
  }
  if (!found) return std::unexpected(custom_error("custom value is absent"));
  return *found;
}

// Only namespace declarations may go with a value element that is replaced.
Result<void> check_replaceable_value(std::string_view element) {
  auto tag = xml::parse_start_tag(element);
  if (!tag) return std::unexpected(custom_error("unsupported custom value owner"));
  xml::Attributes attributes(*tag, false);
  for (;;) {
    auto attribute = attributes.next();
    if (!attribute) return std::unexpected(custom_error(xml_error_text(attribute.error())));
    if (!*attribute) break;
    std::string_view name = (*attribute)->name;
    if (name != "xmlns" && !name.starts_with("xmlns:")) {
      return std::unexpected(
          custom_error("changing the value type would discard an opaque attribute"));
    }
  }
  // The same nested-element test a text change makes.
  auto probe = replace_property_text(element, std::nullopt);
  // Only success or failure matters here; the rewritten text is dropped.
  if (!probe) return std::unexpected(std::move(probe.error()));
  return {};
}

// Returns the property element with its value changed and all else as stored, including its fmtid,
// pid and name attributes, which are not rewritten from the entry. Storing Lpwstr "b" over
// <vt:lpwstr>a</vt:lpwstr> changes only the text, so the old tag and its attributes survive;
// storing I4 5 there swaps in the fragment <vt:i4 ...>5</vt:i4>.
Result<std::string> new_property_value(std::string_view property, const CustomPropertyEntry& entry,
                                       std::string_view fragment) {
  auto span = find_value_element(property);
  if (!span) return std::unexpected(std::move(span.error()));
  std::string_view old_value = property.substr(span->start, span->end - span->start);
  auto old_tag = xml::parse_start_tag(old_value);
  if (!old_tag) return std::unexpected(custom_error("unsupported custom value owner"));
  auto text = custom_property_edit_value_text(entry.value);
  if (!text) return std::unexpected(custom_error("new value must be a supported finite custom type"));
  std::string replacement;
  // Text is replaced in place only when the kind stays the same and the old element has separate
  // start and end tags. A self-closing value has no content range to fill, so it is swapped whole,
  // as is a change to Empty, which has no text. The prefix of the old tag plays no part in the
  // comparison.
  if (!span->empty && text->text && xml::local_name_of(old_tag->name()) == text->local_name) {
    auto replaced = replace_property_text(old_value, std::string_view(*text->text));
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    replacement = std::move(*replaced);
  } else {
    if (auto ok = check_replaceable_value(old_value); !ok) return std::unexpected(ok.error());
    replacement = std::string(fragment);
  }
  std::string out(property.substr(0, span->start));
  out += replacement;
  out += property.substr(span->end);
  return out;
}

// Declares the default namespace on the element itself, so the new property lands in the custom
// properties namespace even if the root binds it to a prefix.
void append_new_property(std::string& out, const CustomPropertyEntry& entry,
                         std::string_view fragment) {
  out += "<property xmlns=\"";
  out += kCustomPropertiesNamespace;
  out += "\" fmtid=\"";
  out += escape_property_value(entry.fmtid);
  out += "\" pid=\"";
  out += format_i32(entry.pid);
  out += "\" name=\"";
  out += escape_property_value(entry.name.value_or(""));
  out += "\">";
  out += fragment;
  out += "</property>";
}

}  // namespace

PresentationError custom_properties_error_from_xml(const xml::OxmlError& error) {
  return custom_error(xml::to_string(error));
}

// The match is exact and case-sensitive, entries without a name never match, and the first of
// several equal names wins. The pointer refers into the presentation's own entries, so it must not
// be used after those are replaced.
const CustomPropertyEntry* find_custom_property(const Presentation& p, std::string_view name) {
  if (!p.custom_properties) return nullptr;
  for (const CustomPropertyEntry& entry : p.custom_properties->entries) {
    if (entry.name && *entry.name == name) return &entry;
  }
  return nullptr;
}

// Finds the lowest free pid from 2 upwards. With pids 5, 2, 3, 3 the sorted walk takes the
// candidate from 2 to 3 to 4, skips the repeated 3, and stops at 5, giving 4. Pids below 2 are
// skipped in the same way.
std::optional<int32_t> next_custom_property_pid(const Presentation& p) {
  std::vector<int32_t> used;
  if (p.custom_properties) {
    for (const auto& entry : p.custom_properties->entries) used.push_back(entry.pid);
  }
  std::sort(used.begin(), used.end());
  // Wider than a pid so that stepping past INT32_MAX cannot overflow; that case then returns
  // nothing.
  int64_t candidate = 2;
  for (int32_t pid : used) {
    if (pid < candidate) continue;
    if (pid > candidate) break;
    ++candidate;
  }
  if (candidate > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(candidate);
}

// Doubles are compared by number here, not by bits as in R8's own operator. So 0.0 equals -0.0,
// and setting one over the other counts as no change, while NaN differs from itself and goes on to
// be refused as non-finite.
bool custom_values_equal(const CustomValue& a, const CustomValue& b) {
  if (a.index() != b.index()) return false;
  if (auto* x = std::get_if<custom_value::R8>(&a)) {
    return x->value == std::get<custom_value::R8>(b).value;
  }
  return a == b;
}

// A null entry means delete. A matched property is replaced or removed, an unmatched one is
// appended, and deleting a name that is not there returns the stored bytes untouched. The child
// offsets are positions in root->bytes, so all slicing and splicing must use that text and not
// `stored`.
Result<std::string> edit_custom_properties(std::string_view stored, std::string_view name,
                                           const CustomPropertyEntry* entry,
                                           std::string_view fragment) {
  auto root = open_properties_root(stored, kCustomPropertiesNamespace, "Properties");
  if (!root) return std::unexpected(std::move(root.error()));
  const std::string& bytes = root->bytes;
  const PropertiesOwner* owner = &root->owner;
  const OwnerChild* match = nullptr;
  // Every child is checked before any edit is planned, so one foreign child under the root stops a
  // set or a delete of any property.
  for (const OwnerChild& child : owner->children) {
    if (child.local_name != "property" || child.namespace_uri != kCustomPropertiesNamespace) {
      return std::unexpected(custom_error("unqualified custom owner"));
    }
  }
  // Supplies the XML version for decoding attributes; it is built on the whole document because a
  // single element's slice carries no XML declaration.
  xml::Reader version_probe(bytes);
  for (const OwnerChild& child : owner->children) {
    std::string_view element = std::string_view(bytes).substr(child.start, child.end - child.start);
    auto tag = xml::parse_start_tag(element, child.start);
    if (!tag) continue;
    auto found = custom_property_edit_attribute_named(*tag, "name", version_probe.version());
    if (!found) return std::unexpected(std::move(found.error()));
    // Names are compared after decoding, so a stored A&amp;B matches the name A&B.
    if (!*found || **found != name) continue;
    // With two elements of the same name there is no telling which one the entry stands for, so
    // the edit is refused instead of changing the first.
    if (match) return std::unexpected(custom_error("duplicate property name"));
    match = &child;
  }
  xml::ReplacementList edits;
  if (match) {
    if (entry) {
      std::string_view element =
          std::string_view(bytes).substr(match->start, match->end - match->start);
      auto changed = new_property_value(element, *entry, fragment);
      if (!changed) return std::unexpected(std::move(changed.error()));
      edits.push_back({std::move(*changed), match->start, match->end});
    } else {
      edits.push_back({std::string(), match->start, match->end});
    }
  } else if (entry) {
    std::string added;
    append_new_property(added, *entry, fragment);
    // Start and end are the same offset, which makes this a pure insertion just before the root's
    // closing tag, after the existing properties.
    edits.push_back({std::move(added), owner->closing_tag_start, owner->closing_tag_start});
  } else {
    return std::string(stored);
  }
  auto spliced = xml::apply_replacements(bytes, edits, "property replacement ranges overlap");
  if (!spliced) return std::unexpected(custom_properties_error_from_xml(spliced.error()));
  if (match) {
    // Parses the result again after an existing element was changed or removed; the parsed data is
    // dropped, and a failure keeps the bytes from reaching the package.
    auto reread = read_custom_properties(*spliced);
    if (!reread) return std::unexpected(custom_properties_error_from_xml(reread.error()));
  }
  return std::move(*spliced);
}

// Updates the named property or adds it. `new_pid` counts only when the name is new; an existing
// property keeps its fmtid and pid.
Result<void> set_custom_property(Presentation& p, std::string_view name, CustomValue value,
                                 int32_t new_pid) {
  if (auto read = require_property_part_read(p.custom_properties_unread); !read) return read;
  const CustomPropertyEntry* existing = find_custom_property(p, name);
  CustomPropertyEntry entry;
  entry.name = std::string(name);
  entry.value = std::move(value);
  if (existing) {
    entry.fmtid = existing->fmtid;
    entry.pid = existing->pid;
  } else {
    entry.fmtid = std::string(kNewCustomPropertyFmtid);
    entry.pid = new_pid;
  }
  if (name.empty()) return std::unexpected(custom_error("property name must not be empty"));
  if (auto ok = check_property_chars(kCustomPropertyEditOperation, "custom property name", name); !ok) return ok;
  if (existing) {
    // Tested before the equality check, so even setting a raw value to itself is an error and not
    // a silent success.
    if (std::holds_alternative<custom_value::Raw>(existing->value)) {
      return std::unexpected(custom_error("unsupported retained custom values are read-only"));
    }
    // An equal value succeeds at once, with nothing staged or committed.
    if (custom_values_equal(existing->value, entry.value)) return {};
  } else if (entry.pid < 2 || (p.custom_properties &&
                               std::any_of(p.custom_properties->entries.begin(),
                                           p.custom_properties->entries.end(),
                                           [&](const auto& e) { return e.pid == entry.pid; }))) {
    return std::unexpected(custom_error("custom property PID must be unique and at least 2"));
  }
  if (auto ok = check_property_chars(kCustomPropertyEditOperation, "custom property fmtid", entry.fmtid); !ok) {
    return ok;
  }
  auto text = custom_property_edit_value_text(entry.value);
  if (!text) return std::unexpected(custom_error("new value must be a supported finite custom type"));
  if (text->text) {
    if (auto ok = check_property_chars(kCustomPropertyEditOperation, "custom property value", *text->text); !ok) {
      return ok;
    }
  }
  std::string fragment = value_fragment(*text);

  // From here on changes go to the copy only, so each error return below leaves `p` as it was.
  Presentation staged = p;
  CustomPropertiesData custom = staged.custom_properties ? *staged.custom_properties : CustomPropertiesData{};
  auto& entries = custom.entries;
  auto same_name = std::find_if(entries.begin(), entries.end(),
                                [&](const auto& e) { return e.name && *e.name == name; });
  // Replacing in place or appending at the end mirrors what the splice does to the XML, so entry
  // order and element order stay alike.
  if (same_name != entries.end()) {
    *same_name = entry;
  } else {
    entries.push_back(entry);
  }
  auto part = property_part_of_type(staged.package, kCustomPropertiesRelationshipType,
                                    kCustomPropertiesContentType);
  if (!part) return std::unexpected(std::move(part.error()));
  std::string bytes;
  // Without a part there are no stored bytes to preserve, so the whole document is generated.
  // Otherwise the stored text is patched, which keeps markup that the entries do not model.
  if (!*part) {
    auto written = write_custom_properties(custom);
    if (!written) return std::unexpected(custom_properties_error_from_xml(written.error()));
    bytes = std::move(*written);
  } else {
    auto stored = part_bytes_or_missing(staged.package, **part);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto edited = edit_custom_properties(*stored, name, &entry, fragment);
    if (!edited) return std::unexpected(std::move(edited.error()));
    bytes = std::move(*edited);
  }
  if (auto stored = ensure_property_part(staged.package, kCustomPropertiesRelationshipType,
                                         kCustomPropertiesContentType, kCustomPropertiesPartName,
                                         std::move(bytes));
      !stored) {
    return stored;
  }
  // The entries are held as shared const data, so the changed set is published as a new object
  // instead of altering the one that `p` refers to.
  staged.custom_properties = std::make_shared<const CustomPropertiesData>(std::move(custom));
  return commit_staged_edit(p, std::move(staged));
}

// Deleting an unknown name is a success without any change. If the name is known but the package
// has no such part, entries and package disagree and an error is returned.
Result<void> delete_custom_property(Presentation& p, std::string_view name) {
  if (auto read = require_property_part_read(p.custom_properties_unread); !read) return read;
  if (!find_custom_property(p, name)) return {};
  Presentation staged = p;
  auto part = property_part_of_type(staged.package, kCustomPropertiesRelationshipType,
                                    kCustomPropertiesContentType);
  if (!part) return std::unexpected(std::move(part.error()));
  if (!*part) return std::unexpected(custom_error("property bundle is absent"));
  auto stored = part_bytes_or_missing(staged.package, **part);
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto edited = edit_custom_properties(*stored, name, nullptr, {});
  if (!edited) return std::unexpected(std::move(edited.error()));
  opc::set_part_bytes(staged.package, **part, std::move(*edited));
  // The dereference relies on the lookup above, which finds a name only when the entries are
  // present.
  CustomPropertiesData custom = *staged.custom_properties;
  std::erase_if(custom.entries, [&](const auto& e) { return e.name && *e.name == name; });
  staged.custom_properties = std::make_shared<const CustomPropertiesData>(std::move(custom));
  return commit_staged_edit(p, std::move(staged));
}

}  // namespace quarn::core
