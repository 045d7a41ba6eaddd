/*
 * Reads XML tags for the DrawingML layer: finds and decodes attributes, captures elements as text
 * and resolves namespace prefixes. Bindings travel as lists of prefix and URI pairs; callers copy
 * the parent's list, apply_declarations lays the tag's own xmlns attributes over it, and
 * find_binding looks prefixes up. FragmentReader keeps a stack of such lists, one for each open
 * element. Lookups by local name treat malformed input as absent, while attribute_by_name and
 * apply_declarations report it as an error.
 */
#include "dml/namespaces.hh"

#include "xml/attribute_facts.hh"
#include "xml/decode.hh"

namespace quarn::dml {

std::string element_local_name(const xml::StartTag& tag) {
  return xml::lossy_utf8(local_name(tag.name()));
}

std::optional<std::string_view> raw_attribute_by_local_name(const xml::StartTag& tag,
                                                        std::string_view local) {
  // With the duplicate check off, the first match wins. Only local names are compared, so a search
  // for id takes r:id or id, whichever stands first.
  for (xml::Attributes it(tag, /*check_duplicates=*/false);;) {
    auto a = it.next();
    if (!a || !*a) return std::nullopt;
    if (local_name((*a)->name) != local) continue;
    // A value that is not UTF-8 ends the search; a later attribute with the same local name is not
    // tried.
    if (!xml::check_utf8((*a)->raw_value)) return std::nullopt;
    return (*a)->raw_value;
  }
}

xml::Result<std::string> decode_value(std::string_view raw) {
  std::string scratch;
  auto v = xml::decode_attribute(raw, scratch);
  if (!v) return std::unexpected(OxmlError(v.error()));
  // The decoded view may point into scratch, which dies with this call, so the result is an owned
  // copy.
  return std::string(*v);
}

std::optional<std::string> decoded_attribute_by_local_name(const xml::StartTag& tag,
                                                           std::string_view local) {
  const auto raw = raw_attribute_by_local_name(tag, local);
  if (!raw) return std::nullopt;
  auto decoded = decode_value(*raw);
  return decoded ? std::move(*decoded) : std::string(*raw);
}

xml::Result<std::optional<std::string>> attribute_by_name(const xml::StartTag& tag,
                                                          std::string_view name) {
  // The loop returns at the match, so attributes after it are not read here; an error met before
  // it fails the lookup.
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(OxmlError(a.error()));
    if (!*a) return std::optional<std::string>();
    if ((*a)->name != name) continue;
    auto v = decode_value((*a)->raw_value);
    if (!v) return std::unexpected(v.error());
    return std::optional<std::string>(std::move(*v));
  }
}

xml::Result<AttributePairs> collect_all_attributes(const xml::StartTag& tag) {
  // Nothing is skipped, so xmlns declarations are collected along with the other attributes.
  return collect_attributes(tag, [](std::string_view) { return false; });
}

bool is_xml_blank(std::string_view text) {
  // These four characters are all that XML counts as white space; a no-break space is not blank,
  // and empty text is.
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

xml::Result<CapturedElement> capture_checking_blank(xml::Reader& reader,
                                                    const xml::Event& start) {
  CapturedElement out;
  // An empty tag has no content to read, so blank and closed keep their default of true.
  if (start.kind == xml::EventKind::kEmpty) {
    out.xml = std::string(start.raw);
    return out;
  }
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    // The sub-reader ends this way both at the end tag and when the input runs out; sub.closed()
    // tells the two apart below.
    if (ev->kind == xml::EventKind::kEof) break;
    switch (ev->kind) {
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
        if (!is_xml_blank(ev->content)) out.blank = false;
        break;
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        break;
      default:
        out.blank = false;
        break;
    }
  }
  // Event offsets count from the start of the whole stream, while input() is indexed from base.
  // With base 100, a start at 130 and an end at 180, the capture is 50 bytes from index 30.
  const std::uint64_t base = reader.base_offset();
  const std::uint64_t begin = start.offset - base;
  out.closed = sub.closed();
  // An element left open is captured up to the end of the input.
  const std::uint64_t end = out.closed ? sub.end_offset() - base : reader.input().size();
  out.xml = std::string(reader.input().substr(begin, end - begin));
  return out;
}

xml::Result<std::string> capture_element(xml::Reader& reader, const xml::Event& ev) {
  if (ev.kind == xml::EventKind::kEmpty) return serialize_empty_tag(ev.tag());
  auto sub = xml::capture_subtree(reader, ev);
  if (!sub) return std::unexpected(sub.error());
  return std::string(sub->xml);
}

bool is_namespace_declaration(std::string_view name) {
  // The colon matters: an attribute named xmlnsfoo declares nothing.
  return name == "xmlns" || name.starts_with("xmlns:");
}

xml::Result<void> check_drawingml_prefix_binding(const xml::StartTag& tag) {
  // Without declarations the tag cannot rebind a, so the scan is skipped. When facts.clean is
  // false the loop still runs, so that a malformed attribute is reported.
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) return {};
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(OxmlError(a.error()));
    if (!*a) return {};
    if ((*a)->name != "xmlns:a") continue;
    auto v = decode_value((*a)->raw_value);
    if (!v) return std::unexpected(v.error());
    if (*v != kDrawingMlNamespace) {
      return std::unexpected(xml::invalid_value_error(
          "xmlns:a conflicts with the fixed DrawingML writer namespace"));
    }
  }
}

// The pointer refers into the list and must not be used after the list changes or is destroyed.
const std::string* find_binding(const NamespaceBindings& bindings,
                                std::string_view prefix) {
  for (const auto& [p, uri] : bindings) {
    if (p == prefix) return &uri;
  }
  return nullptr;
}

namespace {

// Overwriting an existing entry keeps each prefix unique, so the first hit in find_binding is the
// innermost declaration.
void bind(NamespaceBindings& bindings, std::string_view prefix, std::string uri) {
  for (auto& [p, u] : bindings) {
    if (p == prefix) {
      u = std::move(uri);
      return;
    }
  }
  bindings.emplace_back(std::string(prefix), std::move(uri));
}

}  // namespace

// Changes the list in place, and may have applied some declarations before it fails, so the list
// should be dropped on error. An empty URI is stored like any other rather than removing the
// entry.
xml::Result<void> apply_declarations(const xml::StartTag& tag,
                                     NamespaceBindings& bindings) {
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) return {};
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(OxmlError(a.error()));
    if (!*a) return {};
    const std::string_view name = (*a)->name;
    if (!is_namespace_declaration(name)) continue;
    // Skips the six characters of "xmlns:", so xmlns:r gives r; a plain xmlns has five and gives
    // the empty prefix.
    const std::string_view prefix = name.size() > 5 ? name.substr(6) : std::string_view();
    if (auto ok = xml::check_utf8(prefix); !ok) return std::unexpected(OxmlError(ok.error()));
    auto v = decode_value((*a)->raw_value);
    if (!v) return std::unexpected(v.error());
    bind(bindings, prefix, std::move(*v));
  }
}

xml::Result<NamespaceBindings> element_namespace_bindings(const xml::StartTag& tag,
                                                          const NamespaceBindings& parent) {
  NamespaceBindings out = parent;
  if (parent.empty()) {
    const std::string_view qname = tag.name();
    if (auto ok = xml::check_utf8(qname); !ok) return std::unexpected(OxmlError(ok.error()));
    out.emplace_back("a", std::string(kDrawingMlNamespace));
    const std::string_view prefix = name_prefix(qname);
    if (find_binding(out, prefix) == nullptr) {
      out.emplace_back(std::string(prefix), std::string(kDrawingMlNamespace));
    }
  }
  // Must come after the assumed bindings so that the tag's own declarations replace them: a root
  // p:ln starts with p as DrawingML, but an xmlns:p on it wins.
  if (auto ok = apply_declarations(tag, out); !ok) return std::unexpected(ok.error());
  return out;
}

xml::Result<bool> is_drawingml_element(const xml::StartTag& tag,
                                       const NamespaceBindings& parent) {
  // A clean tag that declares nothing is judged by the parent's bindings
  // as they are; with none, its own prefix counts as DrawingML.
  if (const auto facts = xml::attribute_facts(tag); facts.clean && !facts.declares) {
    const std::string_view qname = tag.name();
    // Both outcomes equal what the longer path below would give, without copying the parent's
    // list.
    if (parent.empty()) {
      if (auto ok = xml::check_utf8(qname); !ok) return std::unexpected(OxmlError(ok.error()));
      return true;
    }
    const std::string* uri = find_binding(parent, name_prefix(qname));
    return uri != nullptr && *uri == kDrawingMlNamespace;
  }
  auto bindings = element_namespace_bindings(tag, parent);
  if (!bindings) return std::unexpected(bindings.error());
  const std::string* uri = find_binding(*bindings, name_prefix(tag.name()));
  return uri != nullptr && *uri == kDrawingMlNamespace;
}

// A list with no entry for a passes; only a different URI under that prefix is refused.
xml::Result<void> require_fixed_a_binding(const NamespaceBindings& bindings) {
  const std::string* uri = find_binding(bindings, "a");
  if (uri != nullptr && *uri != kDrawingMlNamespace) {
    return std::unexpected(xml::invalid_value_error(
        "unsupported typed property binding: in-scope a namespace conflicts "
        "with the fixed DrawingML writer"));
  }
  return {};
}

xml::Result<std::optional<std::string>> find_namespace_declaration(
    const xml::StartTag& tag, std::string_view prefix) {
  std::string name = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  return attribute_by_name(tag, name);
}

xml::Result<FragmentEvent> FragmentReader::next_fragment_event() {
  // Scopes are popped one call late, so an element's scope stays on the stack while its last event
  // is handed out. For a root holding one empty child, the depth goes 1, 2, back to 1 for the
  // root's end tag, then 0.
  if (pop_after_) {
    scopes_.pop_back();
    pop_after_ = false;
  }
  auto ev = reader_.next();
  if (!ev) return std::unexpected(OxmlError(ev.error()));
  FragmentEvent out;
  out.event = *ev;
  switch (ev->kind) {
    case xml::EventKind::kStart:
    case xml::EventKind::kEmpty: {
      // Working on a copy keeps one child's declarations from reaching its siblings. Unlike
      // element_namespace_bindings, a root starts with no assumed prefixes.
      NamespaceBindings bindings = scopes_.empty() ? NamespaceBindings() : scopes_.back();
      const xml::StartTag tag = ev->tag();
      if (auto ok = apply_declarations(tag, bindings); !ok) {
        return std::unexpected(ok.error());
      }
      out.prefix = name_prefix(tag.name());
      out.local = local_name(tag.name());
      // An empty URI does not count as bound: after xmlns="" an unprefixed name is kUnbound, while
      // a prefix with an empty URI is kUndeclaredPrefix. The xml prefix needs no declaration.
      if (const std::string* uri = find_binding(bindings, out.prefix);
          uri != nullptr && !uri->empty()) {
        out.resolution = NameResolution::kBound;
        out.namespace_name = *uri;
      } else if (out.prefix.empty() || out.prefix == "xml") {
        if (out.prefix == "xml") {
          out.resolution = NameResolution::kBound;
          out.namespace_name = std::string(kXmlNamespace);
        } else {
          out.resolution = NameResolution::kUnbound;
        }
      } else {
        out.resolution = NameResolution::kUndeclaredPrefix;
      }
      scopes_.push_back(std::move(bindings));
      // An empty element's declarations end with it.
      if (ev->kind == xml::EventKind::kEmpty) pop_after_ = true;
      break;
    }
    case xml::EventKind::kEnd:
      // A stray end tag with no open scope must not set the flag, or the next call would pop an
      // empty vector.
      if (!scopes_.empty()) pop_after_ = true;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace quarn::dml
