/*
 * Scans a part from its beginning to the wanted element, tracking the namespace bindings and
 * compatibility attributes in force, then writes that element with the inherited ones added to its
 * start tag. The scan cannot begin at the element, because what it inherits is known only from the
 * tags around it. Bindings and records sit on two stacks that move in step with the namespace
 * scopes, and each tag works on copies of its parent's lists. Extracting the theme schemes repeats
 * the whole scan for each scheme and fails as soon as one of them fails.
 */
#include "core/compat_copy.hh"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/theme_part_edit.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"
#include "xml/writer.hh"

namespace quarn::core {
namespace {

constexpr const char* kCompatCopyOperation = "apply theme";
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

PresentationError compat_copy_refused(std::string reason) {
  return PresentationError::shape_mutation(kCompatCopyOperation, std::move(reason));
}

// (declaration name as written, namespace name)
using Bindings = std::vector<std::pair<std::string, std::string>>;

struct CompatRecord {
  std::string name;  // qualified, as written
  std::string value;
  Bindings bindings;  // in scope where it was written
};
using Records = std::vector<CompatRecord>;

// An attribute of the compatibility namespace with any other local name refuses the copy.
bool accepted_compat_name(std::string_view local) {
  return local == "Ignorable" || local == "MustUnderstand" || local == "ProcessContent" ||
         local == "PreserveElements" || local == "PreserveAttributes";
}

// Length of the Unicode White_Space character at `i`, or 0.
size_t white_space_at(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  // Every remaining candidate takes three bytes, so this check must come before the two reads that
  // follow.
  if (i + 2 >= s.size()) return 0;
  uint32_t cp = 0;
  if ((c & 0xF0) == 0xE0) cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
  // For E2 80 89 the code point is 0x2009, inside the 0x2000 to 0x200A range, so the width is 3. A
  // byte that does not open a three-byte sequence leaves `cp` at 0, which matches nothing.
  const bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? 3 : 0;
}

// Runs of white space yield no empty tokens: " a  b " gives "a" and "b". The views point into `s`,
// which must outlive them.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> tokens;
  size_t i = 0, token = 0;
  while (i < s.size()) {
    if (size_t w = white_space_at(s, i)) {
      if (i > token) tokens.push_back(s.substr(token, i - token));
      i += w;
      token = i;
    } else {
      ++i;
    }
  }
  if (s.size() > token) tokens.push_back(s.substr(token));
  return tokens;
}

// The lookup takes the full declaration name, such as "xmlns:a". A name occurs at most once,
// because read_tag_lists drops the older entry when a tag declares it again.
const std::string* bound(const Bindings& bindings, std::string_view declaration) {
  for (const auto& [name, uri] : bindings) {
    if (name == declaration) return &uri;
  }
  return nullptr;
}

// What one start tag contributes: its declarations and compatibility
// attributes, applied to copies of its parent's lists.
struct TagLists {
  Bindings bindings;
  Records records;    // inherited, then the new own ones
  Records inherited;  // before the own ones were added
  // Holds every compatibility attribute of the tag, including one that merely repeats an inherited
  // record and so is not added to `records`.
  std::vector<std::pair<std::string, std::string>> own_compat;
  std::vector<std::string> own_declarations;
};

// Works in two passes. A declaration may stand after the attribute that uses its prefix in the
// same tag, so records are formed only once all the tag's bindings are known.
Result<TagLists> read_tag_lists(const xml::StartTag& tag, const xml::NamespaceScope& scope,
                                xml::XmlVersion version, const Bindings& parent_bindings,
                                const Records& parent_records) {
  TagLists lists{parent_bindings, parent_records, {}, {}, {}};
  std::string scratch;
  for (xml::Attributes it(tag);;) {
    auto next = it.next();
    if (!next) return std::unexpected(compat_copy_refused(xml::to_string(next.error())));
    if (!*next) break;
    const xml::Attribute& a = **next;
    auto uri = xml::resolve_attribute_namespace(scope, a.name);
    const bool compat = uri && *uri == kCompatibilityNamespace;
    const bool declaration = a.name == "xmlns" || a.name.starts_with("xmlns:");
    if (!compat && !declaration) continue;
    // This runs for each tag ahead of the wanted element, siblings that have already closed
    // included, so an unsupported attribute there refuses the copy as well.
    if (compat && !accepted_compat_name(xml::local_name_of(a.name))) {
      return std::unexpected(compat_copy_refused("unsupported inherited markup compatibility policy"));
    }
    auto value = xml::decode_attribute(a.raw_value, scratch, version, a.value_offset);
    if (!value) return std::unexpected(compat_copy_refused(xml::to_string(value.error())));
    if (compat) {
      lists.own_compat.emplace_back(std::string(a.name), std::string(*value));
    } else {
      // An inner declaration hides the outer one, so the old entry goes before the new one is
      // appended.
      std::erase_if(lists.bindings, [&](const auto& b) { return b.first == a.name; });
      lists.bindings.emplace_back(std::string(a.name), std::string(*value));
      lists.own_declarations.emplace_back(a.name);
    }
  }
  // Taken before the tag's own records are added: the tag's source text already holds those, and
  // the copy has to add only what came from outside.
  lists.inherited = lists.records;
  for (const auto& [name, value] : lists.own_compat) {
    const CompatRecord* same_kind = nullptr;
    for (const CompatRecord& r : lists.records) {
      // Compares local names, so two prefixes bound to the compatibility namespace still count as
      // the same kind of attribute.
      if (xml::local_name_of(r.name) == xml::local_name_of(name)) {
        same_kind = &r;
        break;
      }
    }
    if (same_kind) {
      // No merging is attempted. A repeated attribute passes only with the same name, value and
      // complete list of bindings, so a tag that repeats it and also declares a new prefix is
      // refused.
      if (same_kind->name != name || same_kind->value != value ||
          same_kind->bindings != lists.bindings) {
        return std::unexpected(compat_copy_refused("nested markup compatibility policy needs an unsupported merge"));
      }
      continue;
    }
    lists.records.push_back(CompatRecord{name, value, lists.bindings});
  }
  return lists;
}

// The prefixes one inherited record depends on: its own and those its
// value names.
Result<std::vector<std::string_view>> record_prefixes(const CompatRecord& record) {
  std::vector<std::string_view> prefixes;
  prefixes.push_back(std::string_view(record.name).substr(0, record.name.find(':')));
  const std::string_view local = xml::local_name_of(record.name);
  const bool prefix_list = local == "Ignorable" || local == "MustUnderstand";
  for (std::string_view token : split_white_space(record.value)) {
    if (prefix_list) {
      prefixes.push_back(token);
      continue;
    }
    size_t colon = token.find(':');
    if (colon == std::string_view::npos) return std::unexpected(inherited_compat_qname_error());
    prefixes.push_back(token.substr(0, colon));
  }
  return prefixes;
}

Result<std::string> self_contained_copy(std::string_view xml, const xml::StartTag& tag,
                                        uint64_t end, const TagLists& lists) {
  // New attributes go just before the closing ">" or "/>". For `<a:x/>` at offset 10 that is 10 +
  // 6 - 2 = 14, the position of the slash.
  const uint64_t insertion = tag.offset + tag.text.size() - (tag.empty ? 2 : 1);
  std::string out(xml.substr(tag.offset, insertion - tag.offset));
  for (const CompatRecord& record : lists.inherited) {
    auto prefixes = record_prefixes(record);
    if (!prefixes) return std::unexpected(std::move(prefixes.error()));
    for (std::string_view prefix : *prefixes) {
      const std::string declaration = "xmlns:" + std::string(prefix);
      const std::string* then = bound(record.bindings, declaration);
      const std::string* now = bound(lists.bindings, declaration);
      // The copy declares the bindings in force at the element, while the record was written under
      // its own. If a prefix changed its namespace in between, the same attribute text would mean
      // something else in the copy.
      if (!then || !now || *then != *now) {
        return std::unexpected(compat_copy_refused("inherited compatibility prefix was rebound or undeclared"));
      }
    }
    const bool own = std::ranges::any_of(lists.own_compat, [&](const auto& a) {
      return xml::local_name_of(a.first) == xml::local_name_of(record.name);
    });
    // The tag's text already carries this attribute, and read_tag_lists let it through only as
    // identical. Writing it again would give the tag a duplicate attribute, which is not
    // well-formed XML.
    if (own) continue;
    out += ' ';
    out += record.name;
    out += "=\"";
    xml::append_escaped_attr(out, record.value);
    out += '"';
  }
  for (const auto& [name, uri] : lists.bindings) {
    // The same holds for declarations: those in the tag's own text are skipped, and every other
    // one in scope is written out, used or not.
    if (std::ranges::find(lists.own_declarations, name) != lists.own_declarations.end()) continue;
    out += ' ';
    out += name;
    out += "=\"";
    xml::append_escaped_attr(out, uri);
    out += '"';
  }
  out.append(xml.substr(insertion, end - insertion));
  return out;
}

}  // namespace

PresentationError inherited_compat_qname_error() {
  return compat_copy_refused("unqualified inherited compatibility QName is unsupported");
}

// `start` must be the exact offset at which the reader meets the element's tag. The scan stops at
// that tag, so `end` is taken from the caller and has to be the element's own end.
Result<std::string> apply_compatibility_policy(std::string_view xml, uint64_t start, uint64_t end) {
  if (start > end || end > xml.size()) return std::unexpected(compat_copy_refused("selected scheme source is incomplete"));
  xml::Reader reader(xml);
  xml::NamespaceStack scopes;
  std::vector<Bindings> binding_stack;
  std::vector<Records> record_stack;
  const Bindings no_bindings;
  const Records no_records;
  for (;;) {
    // The offset is read before advancing, because afterwards the reader already stands past the
    // tag.
    const uint64_t before = reader.offset();
    auto event = reader.next();
    if (!event) return std::unexpected(compat_copy_refused(xml::to_string(event.error())));
    if (event->kind == xml::EventKind::kEof) break;
    if (event->is_element()) {
      const xml::StartTag tag = event->tag();
      const bool empty = event->kind == xml::EventKind::kEmpty;
      // The scope is entered first, so that attribute names resolve with the declarations made on
      // this same tag.
      xml::Result<xml::NamespaceScope> scope = scopes.enter(tag, empty, reader.version());
      if (!scope) return std::unexpected(compat_copy_refused(xml::to_string(scope.error())));
      auto lists = read_tag_lists(tag, *scope, reader.version(),
                                  binding_stack.empty() ? no_bindings : binding_stack.back(),
                                  record_stack.empty() ? no_records : record_stack.back());
      if (!lists) return std::unexpected(std::move(lists.error()));
      if (before == start) return self_contained_copy(xml, tag, end, *lists);
      // An empty element has no end event to pop its lists, so pushing them would leave them in
      // force for the elements that follow.
      if (!empty) {
        binding_stack.push_back(std::move(lists->bindings));
        record_stack.push_back(std::move(lists->records));
      }
    } else if (event->kind == xml::EventKind::kEnd) {
      scopes.pop();
      if (!binding_stack.empty()) binding_stack.pop_back();
      if (!record_stack.empty()) record_stack.pop_back();
    }
  }
  // Reached when no tag begins at `start`, for instance when the offset falls inside text or in
  // the middle of a tag.
  return std::unexpected(compat_copy_refused("selected scheme source is incomplete"));
}

Result<std::array<std::string, 3>> extract_theme_schemes(std::string_view xml) {
  static constexpr std::string_view kSchemes[] = {"clrScheme", "fontScheme", "fmtScheme"};
  std::array<std::string, 3> copies;
  for (size_t i = 0; i < 3; ++i) {
    auto owner = locate_theme_owner(xml, {"theme", "themeElements", kSchemes[i]});
    if (!owner) return std::unexpected(std::move(owner.error()));
    if (!*owner) return std::unexpected(compat_copy_refused("qualified " + std::string(kSchemes[i]) + " is absent"));
    auto copy = apply_compatibility_policy(xml, (*owner)->start, (*owner)->end);
    if (!copy) return std::unexpected(std::move(copy.error()));
    copies[i] = std::move(*copy);
  }
  return copies;
}

}  // namespace quarn::core
