/*
 * Changes the name, a typeface or a colour of a master's theme by splicing the part's XML text, so
 * bytes outside the edited spot stay as they were. Each setter hands a text-to-text edit to one
 * shared routine, which finds the theme part, copies its bytes, runs the edit and commits the
 * result if it differs. The edits locate one element by its path from the root and use the byte
 * offsets recorded for it and its attributes. Those offsets hold just for the text they were read
 * from, so an edit in two steps has to scan its intermediate text again. Before the commit the new
 * text must parse as a theme, and it is placed in a staged copy of the presentation.
 */
#include "core/theme_part_edit.hh"

#include <algorithm>
#include <cstdio>

#include "core/build.hh"
#include "core/master_lookup.hh"
#include "core/package_relations.hh"
#include "xml/attributes.hh"
#include "xml/conformance.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kEditTheme = "edit theme";
constexpr const char* kEditThemeColor = "edit theme color";

PresentationError theme_part_edit_refused(const char* operation, std::string reason) {
  return PresentationError::shape_mutation(operation, std::move(reason));
}

// The attributes of one tag with their decoded values and raw value spans.
xml::Result<std::vector<OwnerAttribute>> owner_attributes(const xml::StartTag& tag,
                                                          xml::XmlVersion version) {
  // Values are decoded so they can be compared with plain strings, while the spans cover the raw
  // text, escapes included, so a replacement removes exactly what was written. Each value is
  // copied out before scratch is used for the next attribute.
  std::vector<OwnerAttribute> out;
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(xml::OxmlError(next.error()));
    if (!*next) break;
    const xml::Attribute& a = **next;
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(xml::OxmlError(value.error()));
    out.push_back(OwnerAttribute{std::string(a.name), std::string(*value), a.value_span().start,
                                 a.value_span().end});
  }
  return out;
}

// Names are compared as written, prefix included, so a prefixed attribute is not found by its
// local name. The pointer looks into the caller's list.
const OwnerAttribute* find_attribute(std::span<const OwnerAttribute> attributes,
                                     std::string_view name) {
  for (const OwnerAttribute& a : attributes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

// The mask drops the top byte and the format pads with zeros: 0xFF00AB12 gives "00AB12". Six
// digits and the terminator fit the buffer.
std::string theme_part_edit_hex_rgb(uint32_t rgb) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06X", unsigned(rgb & 0xFFFFFFu));
  return digits;
}

// Where an attribute goes into a start tag: before its ">" or "/>".
Result<uint64_t> start_tag_insertion_point(std::string_view xml, uint64_t start) {
  auto tag = xml::parse_start_tag(xml.substr(start), start);
  if (!tag) return std::unexpected(theme_part_edit_refused(kEditTheme, "theme root start tag is unreadable"));
  // The tag text includes its brackets. A tag that starts at 40 and is 30 bytes long ends at 70,
  // so the point is 69, or 68 when it closes itself.
  return start + tag->text.size() - (tag->empty ? 2 : 1);
}

// Returns a copy, so the edit and the later comparison do not depend on the bytes held by the
// package.
Result<std::string> theme_part_bytes(const Presentation& p, const std::string& theme) {
  auto bytes = part_bytes_or_missing(p.package, theme);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::string(*bytes);
}

// Runs `edit` over the theme of master `master` and commits a change.
template <class Edit>
Result<void> edit_master_theme(Presentation& p, uint64_t master, Edit&& edit) {
  auto theme = master_theme_part(p, master);
  if (!theme) return std::unexpected(std::move(theme.error()));
  auto old_bytes = theme_part_bytes(p, *theme);
  if (!old_bytes) return std::unexpected(std::move(old_bytes.error()));
  auto new_bytes = edit(std::string_view(*old_bytes));
  if (!new_bytes) return std::unexpected(std::move(new_bytes.error()));
  // An edit that yields the same text succeeds without parsing, staging or committing anything.
  if (*new_bytes == *old_bytes) return {};
  return commit_theme_bytes(p, *theme, std::move(*new_bytes));
}

}  // namespace

Result<std::optional<ThemeOwner>> locate_theme_owner(std::string_view xml,
                                                     std::initializer_list<std::string_view> path) {
  // The span borrows the list's array, which lives until the caller's full expression ends; the
  // result holds no part of the path.
  return locate_theme_owner(xml, std::span<const std::string_view>(path.begin(), path.size()));
}

Result<std::optional<ThemeOwner>> locate_theme_owner(std::string_view xml,
                                                     std::span<const std::string_view> path) {
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  // Local names of the open elements; "" for one outside DrawingML, so no
  // path runs through a foreign element of the same name.
  std::vector<std::string_view> names;
  std::optional<ThemeOwner> owner;
  bool waiting = false;
  auto read_failed = [](const auto& error) { return theme_part_edit_refused(kEditTheme, xml::to_string(error)); };
  for (;;) {
    // Read before next(), so it marks the first byte of the coming tag and can serve as the
    // owner's start.
    const uint64_t before = reader.offset();
    auto event = reader.next();
    if (!event) return std::unexpected(read_failed(event.error()));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      const xml::StartTag tag = event->tag();
      const bool empty = event->kind == xml::EventKind::kEmpty;
      xml::Result<xml::NamespaceScope> scope = scopes.enter(tag, empty, reader.version());
      if (!scope) return std::unexpected(read_failed(scope.error()));
      auto uri = xml::resolve_element_namespace(*scope, tag.name());
      const bool drawing = uri && *uri == kDrawingMlNamespace;
      const std::string_view local = xml::local_name_of(tag.name());
      // With no element open, this is the root. Another root, or one named theme outside
      // DrawingML, fails the call rather than giving an empty result.
      if (names.empty() && (!drawing || local != "theme")) {
        return std::unexpected(theme_part_edit_refused(kEditTheme, "qualified DrawingML theme root is required"));
      }
      // Self-closing elements are pushed as well, so that they can match the path, and are popped
      // again at the end of this branch.
      names.push_back(drawing ? local : std::string_view());
      if (std::ranges::equal(names, path)) {
        // Scanning goes on after a match to detect a second one: with two candidates, an edit
        // could not tell which to change.
        if (owner || waiting) return std::unexpected(theme_part_edit_refused(kEditTheme, "duplicate selected theme owner"));
        auto attributes = owner_attributes(tag, reader.version());
        if (!attributes) return std::unexpected(read_failed(attributes.error()));
        ThemeOwner found;
        found.attributes = std::move(*attributes);
        found.start = before;
        if (empty) {
          found.end = reader.offset();
          found.empty = true;
          owner = std::move(found);
        } else {
          owner = std::move(found);
          waiting = true;
        }
      }
      if (empty) names.pop_back();
    } else if (event->kind == xml::EventKind::kEnd) {
      // While the owner is open its descendants make the stack longer than the path, so an end tag
      // at equal length is the owner's own. The test has to come before the pop below.
      if (waiting && names.size() == path.size()) {
        owner->end = reader.offset();
        waiting = false;
      }
      scopes.pop();
      if (!names.empty()) names.pop_back();
    }
  }
  // An owner whose end tag never came is no element of the document.
  if (waiting) return std::optional<ThemeOwner>();
  return owner;
}

// Expects attributes located in this very text, as their offsets are used to cut it. A missing
// attribute is an error and is not added; a caller that wants it added must do so itself.
Result<std::string> replace_owner_attribute_value(std::string_view xml,
                                                  std::span<const OwnerAttribute> attributes,
                                                  std::string_view name, std::string_view value) {
  const OwnerAttribute* found = find_attribute(attributes, name);
  if (found == nullptr) return std::unexpected(theme_part_edit_refused(kEditTheme, "selected schema attribute is absent"));
  // Compares decoded values, so an equal value written with other escapes keeps its spelling and
  // the text comes back byte for byte.
  if (found->value == value) return std::string(xml);
  std::string out;
  out.reserve(xml.size() + value.size() + 16);
  out.append(xml.substr(0, found->value_start));
  // The writer's escaper: TAB, LF and CR as references, which a reader
  // would otherwise turn into blanks.
  xml::append_escaped_attr(out, value);
  out.append(xml.substr(found->value_end));
  return out;
}

// Tells whether replacing a colour element would drop an attribute that this code does not know
// for its kind. A sysClr with val and lastClr passes, while one further attribute makes the answer
// true. Namespace declarations do not count, and a kind not listed has no known attributes besides
// them.
bool has_opaque_color_attribute(std::span<const OwnerAttribute> attributes, std::string_view kind) {
  auto modelled = [&](std::string_view name) {
    if (name == "xmlns" || name.starts_with("xmlns:")) return true;
    if (kind == "sysClr") return name == "val" || name == "lastClr";
    if (kind == "prstClr" || kind == "schemeClr") return name == "val";
    if (kind == "hslClr") return name == "hue" || name == "sat" || name == "lum";
    if (kind == "scrgbClr") return name == "r" || name == "g" || name == "b";
    return false;
  };
  return std::ranges::any_of(attributes, [&](const OwnerAttribute& a) { return !modelled(a.name); });
}

PresentationError theme_font_owner_absent_error() {
  return theme_part_edit_refused("edit theme font", "qualified typeface owner is absent");
}

PresentationError theme_color_owner_absent_error() {
  return theme_part_edit_refused(kEditThemeColor, "qualified color owner is absent");
}

PresentationError malformed_part_error_from_theme(std::string_view part_name,
                                                  dml::ThemeError&& error) {
  dml::ThemeError taken = std::move(error);
  return PresentationError::malformed_part(std::string(part_name), dml::fmt_theme_error(taken));
}

// The order is fixed: Latin, East Asian, complex script.
std::array<std::string, 3> copy_font_collection_typefaces(const dml::FontCollection& collection) {
  return {collection.latin.typeface, collection.ea.typeface, collection.cs.typeface};
}

Result<std::string> theme_name_xml(std::string_view xml, std::string_view name) {
  // Checked up front because escaping cannot make a character legal that XML forbids.
  if (auto chars = xml::check_xml_chars("theme name", name); !chars) {
    return std::unexpected(theme_part_edit_refused("edit theme name", xml::to_string(chars.error())));
  }
  auto root = locate_theme_owner(xml, {"theme"});
  if (!root) return std::unexpected(std::move(root.error()));
  if (!*root) return std::unexpected(theme_part_edit_refused("edit theme name", "theme root is absent"));
  // An existing name is replaced where it stands; a root without one gets the attribute appended
  // as the last in its start tag.
  if (find_attribute((*root)->attributes, "name")) {
    return replace_owner_attribute_value(xml, (*root)->attributes, "name", name);
  }
  auto at = start_tag_insertion_point(xml, (*root)->start);
  if (!at) return std::unexpected(std::move(at.error()));
  std::string out(xml.substr(0, *at));
  out += " name=\"";
  xml::append_escaped_attr(out, name);
  out += '"';
  out.append(xml.substr(*at));
  return out;
}

Result<std::string> theme_typeface_xml(std::string_view xml, bool major, ThemeFontScript script,
                                       std::string_view typeface) {
  if (auto chars = xml::check_xml_chars("theme typeface", typeface); !chars) {
    return std::unexpected(theme_part_edit_refused("edit theme font", xml::to_string(chars.error())));
  }
  // Control characters pass the XML check (TAB, LF, CR) or are refused by
  // it; none names a font.
  for (size_t i = 0; i < typeface.size(); ++i) {
    auto c = static_cast<unsigned char>(typeface[i]);
    // C1 controls take two bytes in UTF-8, C2 followed by 80 to 9F. So C2 85 is refused, while C2
    // A0, the no-break space, passes. Testing single bytes for the other controls is sound, since
    // bytes of longer sequences are all 80 or above.
    bool c1 = c == 0xC2 && i + 1 < typeface.size() &&
              static_cast<unsigned char>(typeface[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(typeface[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      return std::unexpected(theme_part_edit_refused("edit theme font", "typeface contains a control character"));
    }
  }
  std::string_view element = script == ThemeFontScript::kLatin       ? "latin"
                             : script == ThemeFontScript::kEastAsian ? "ea"
                                                                     : "cs";
  auto owner = locate_theme_owner(
      xml, {"theme", "themeElements", "fontScheme", major ? "majorFont" : "minorFont", element});
  if (!owner) return std::unexpected(std::move(owner.error()));
  // A missing element is an error, not a reason to insert one: the position and attributes of a
  // new element are not worked out here.
  if (!*owner) return std::unexpected(theme_font_owner_absent_error());
  return replace_owner_attribute_value(xml, (*owner)->attributes, "typeface", typeface);
}

Result<std::string> theme_color_xml(std::string_view xml, std::string_view slot, uint32_t rgb) {
  // The slot becomes a step of the element path, so it must be one of the known slot names before
  // any search.
  if (std::ranges::find(kThemeColorSlots, slot) == kThemeColorSlots.end()) {
    return std::unexpected(theme_part_edit_refused(kEditThemeColor, "unknown theme color slot"));
  }
  static constexpr std::string_view kKinds[] = {"srgbClr",  "scrgbClr",  "hslClr",
                                                "sysClr",   "schemeClr", "prstClr"};
  std::optional<ThemeOwner> found;
  std::string_view found_kind;
  // All six kinds are tried even after a hit. locate_theme_owner refuses two elements of the same
  // kind, and this loop refuses two of different kinds, so one element at most is left.
  for (std::string_view kind : kKinds) {
    auto owner = locate_theme_owner(xml, {"theme", "themeElements", "clrScheme", slot, kind});
    if (!owner) return std::unexpected(std::move(owner.error()));
    if (!*owner) continue;
    if (found) return std::unexpected(theme_part_edit_refused(kEditThemeColor, "ambiguous theme color choice"));
    found = std::move(*owner);
    found_kind = kind;
  }
  if (!found) return std::unexpected(theme_color_owner_absent_error());
  const std::string digits = theme_part_edit_hex_rgb(rgb);
  // The element stays and takes the new val, then loses its colour transforms, which would
  // otherwise alter the requested colour. The stripping runs even when val was already right, and
  // it reads the new text afresh because the offsets in found belong to the old one.
  if (found_kind == "srgbClr") {
    auto set = replace_owner_attribute_value(xml, found->attributes, "val", digits);
    if (!set) return set;
    return strip_theme_color_transforms(*set, slot);
  }
  // The other kinds are replaced whole, so nothing unknown may be inside. A sysClr with a child
  // such as a tint is refused, and so is one written with separate start and end tags, even with
  // nothing between them.
  if (!found->empty || has_opaque_color_attribute(found->attributes, found_kind)) {
    return std::unexpected(theme_part_edit_refused(kEditThemeColor, "changing the color type would discard opaque source"));
  }
  std::string out(xml.substr(0, found->start));
  xml::Writer writer(out);
  writer.start("a:srgbClr");
  // Declared on the element itself because the theme may bind the DrawingML namespace to another
  // prefix, or leave a: unbound at this spot.
  writer.attr("xmlns:a", kDrawingMlNamespace);
  writer.attr("val", digits);
  writer.end("a:srgbClr");
  out.append(xml.substr(found->end));
  return out;
}

Result<void> commit_theme_bytes(Presentation& p, const std::string& theme_part, std::string bytes) {
  // The parsed theme is thrown away; this is a check that keeps text the theme parser rejects out
  // of the package.
  if (auto parsed = dml::parse_theme(bytes); !parsed) {
    return std::unexpected(malformed_part_error_from_theme(theme_part, std::move(parsed.error())));
  }
  // The new bytes go into a copy, and p is first handed over for change in commit_staged_edit, so
  // up to that call it is as it was.
  Presentation staged = p;
  opc::set_part_bytes(staged.package, theme_part, opc::make_shared_bytes(std::move(bytes)));
  return commit_staged_edit(p, std::move(staged));
}

Result<void> set_theme_name(Presentation& p, uint64_t master, std::string_view name) {
  // The lambda may capture by reference because edit_master_theme runs it before returning.
  return edit_master_theme(p, master, [&](std::string_view xml) { return theme_name_xml(xml, name); });
}

Result<void> set_theme_typeface(Presentation& p, uint64_t master, bool major,
                                ThemeFontScript script, std::string_view typeface) {
  return edit_master_theme(p, master, [&](std::string_view xml) {
    return theme_typeface_xml(xml, major, script, typeface);
  });
}

Result<void> set_theme_color(Presentation& p, uint64_t master, std::string_view slot,
                             uint32_t rgb) {
  // Just the low 24 bits of rgb count, read as RRGGBB: 0x0000FF is stored as "0000FF".
  return edit_master_theme(p, master,
                           [&](std::string_view xml) { return theme_color_xml(xml, slot, rgb); });
}

}  // namespace quarn::core
