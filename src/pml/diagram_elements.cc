// The raw-element services of the diagram readers: each child node is a text
// of its own, and its first element is looked at without reading the rest.
#include <string>

#include "pml/diagram_data.hh"
#include "pml/diagram_index.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::pml {

namespace {

// The first start or empty-element tag of `raw`, or nothing when the text
// holds none (character data, a comment, a processing instruction).
Result<std::optional<xml::StartTag>> first_tag(std::string_view raw) {
  // On this road nothing is tokenized: when `raw` spans exactly one element of the indexed part,
  // its tag is the first `tag_size` bytes. The offset is 0 because it counts from the start of
  // `raw`, not of the part. For `<a x="1"/>` the tag size is 10 and the name length 1.
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* node = index->element_at(raw))
      return std::optional<xml::StartTag>(
          xml::StartTag{raw.substr(0, node->tag_size), 0, node->name_len, node->kind == xml::EventKind::kEmpty});
  }
  // Reading stops at the first element, so a fault before it is returned, while a fault further on
  // in `raw` goes unseen here.
  xml::Reader reader(raw);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::optional<xml::StartTag>();
    if (ev->is_element()) return std::optional<xml::StartTag>(ev->tag());
  }
}

// The start tag held as text, from the active index when it holds that tag
// (as it read it), else read again; and whether every attribute of it has
// been read already (a tag of the index that declares nothing).
std::optional<xml::StartTag> held_start_tag(std::string_view start_tag, bool& read_before) {
  // Cleared first, so that a tag read again below, or one that declares a namespace, gets the full
  // checks from the caller.
  read_before = false;
  if (const DiagramPartIndex* index = active_diagram_index()) {
    if (const auto* node = index->element_of_tag(start_tag)) {
      // The answer is worked out once per node and kept there. It is false for a tag with an
      // `xmlns` declaration or an attribute that does not read; the tag itself still comes from
      // the index then.
      read_before = index->declares_nothing(*node);
      return xml::StartTag{start_tag, 0, node->name_len, node->kind == xml::EventKind::kEmpty};
    }
  }
  return xml::parse_start_tag(start_tag);
}

}  // namespace

// An attribute that is present but empty gives an empty string, and an absent one gives nothing,
// so callers can tell the two apart.
std::optional<std::string> attribute_value(const AttributePairs& attrs, std::string_view qname) {
  if (const std::string* v = find_attribute(attrs, qname)) return *v;
  return std::nullopt;
}

// A null `keep` keeps every attribute. On a tag not read before, the refused attributes are still
// checked and decoded, so one that does not decode fails the call even when `keep` would have
// dropped it.
Result<AttributePairs> tag_attributes_if(std::string_view start_tag, bool (*keep)(std::string_view name)) {
  // Attributes read before are only decoded again when kept, and were
  // checked for repeats then.
  bool read_before = false;
  auto tag = held_start_tag(start_tag, read_before);
  if (!tag) return std::unexpected(xml::invalid_value_error("diagram start tag does not read"));
  AttributePairs out;
  std::string scratch;
  xml::Attributes it(*tag, !read_before);
  for (;;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return out;
    const xml::Attribute& at = **a;
    const bool kept = !keep || keep(at.name);
    // Skipping is allowed here because a bad value would already have made `read_before` false.
    if (read_before && !kept) continue;
    if (!read_before) {
      if (auto u = xml::check_utf8(at.name); !u) return std::unexpected(Error(u.error()));
    }
    auto v = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10, at.value_offset);
    if (!v) return std::unexpected(Error(v.error()));
    // `scratch` is used again for the next attribute, so the value is copied into its own string
    // before the walk goes on.
    if (kept) out.emplace_back(std::string(at.name), std::string(*v));
  }
}

Result<AttributePairs> tag_attributes(std::string_view start_tag) { return tag_attributes_if(start_tag, nullptr); }

// `values` runs parallel to `names`, must be at least as long, and should come in empty: a slot
// already filled is passed over. On failure, some slots may already have been filled.
Result<void> tag_attribute_values(std::string_view start_tag, std::span<const std::string_view> names,
                                  std::span<std::optional<std::string>> values) {
  // With every attribute read before, nothing can fail, and the walk may
  // stop once all are found.
  bool read_before = false;
  auto tag = held_start_tag(start_tag, read_before);
  if (!tag) return std::unexpected(xml::invalid_value_error("diagram start tag does not read"));
  size_t wanted = names.size();
  std::string scratch;
  xml::Attributes it(*tag, !read_before);
  for (;;) {
    // A tag not read before is walked to its end even when every name is found, so that a fault in
    // a later attribute is still returned.
    if (read_before && wanted == 0) return {};
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return {};
    const xml::Attribute& at = **a;
    // Finds the first slot that is still empty and asks for this name. With names `a` and `b`,
    // attribute `b` stops at 1 and `wanted` goes from 2 to 1; an attribute nobody asked for ends
    // at 2. If a name is listed twice, the first slot takes the value.
    size_t i = 0;
    while (i < names.size() && (values[i] || at.name != names[i])) ++i;
    if (read_before && i == names.size()) continue;
    if (auto u = xml::check_utf8(at.name); !u) return std::unexpected(Error(u.error()));
    auto v = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10, at.value_offset);
    if (!v) return std::unexpected(Error(v.error()));
    if (i < names.size()) {
      values[i] = std::string(*v);
      --wanted;
    }
  }
}

// The single name and result are passed as spans of length one. A missing attribute is a success
// holding nothing, not an error.
Result<std::optional<std::string>> tag_attribute(std::string_view start_tag, std::string_view qname) {
  std::optional<std::string> value;
  if (auto ok = tag_attribute_values(start_tag, std::span(&qname, 1), std::span(&value, 1)); !ok)
    return std::unexpected(ok.error());
  return value;
}

// The scope starts empty, so the root has to resolve from declarations inside `bytes`; a prefix
// bound only by some outer element is unknown here.
Result<DiagramFragment> check_diagram_namespace(std::string_view bytes, std::string_view local) {
  auto root = collect_diagram_elements(bytes, local, kDiagramNs, NamespaceScope{});
  if (!root) return std::unexpected(root.error());
  if (root->self_closing)
    return std::unexpected(xml::missing_element_error("children of " + std::string(local)));
  return root;
}

// The name is a view, so the bytes behind `raw` must outlive the result. Text without any element
// is a success holding nothing.
Result<std::optional<std::string_view>> raw_element_local_view(std::string_view raw) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag) return std::optional<std::string_view>();
  return std::optional<std::string_view>(local_name((*tag)->name()));
}

Result<std::optional<std::string>> raw_element_local_name(std::string_view raw) {
  auto local = raw_element_local_view(raw);
  if (!local) return std::unexpected(local.error());
  if (!*local) return std::optional<std::string>();
  return std::optional<std::string>(std::string(**local));
}

// Nothing comes back both when there is no element and when its name resolves to no namespace.
// Declarations on the tag itself count: `<a:x xmlns:a="u">` gives `u` even if `scope` does not
// know `a`.
Result<std::optional<std::string>> raw_element_namespace(std::string_view raw,
                                                         const NamespaceScope& scope) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag) return std::optional<std::string>();
  auto own = diagram_tag_scope(scope, **tag);
  if (!own) return std::unexpected(own.error());
  auto uri = resolve_element_namespace(*own, (*tag)->name());
  if (!uri) return std::optional<std::string>();
  // Copied because the URI may point into `own`, which ends with this function.
  return std::optional<std::string>(std::string(*uri));
}

namespace {

// Whether `tag` is `local` in `ns`: the name first, the namespace only when
// the name matches.
Result<bool> tag_is(const std::optional<xml::StartTag>& tag, const NamespaceScope& scope, std::string_view ns,
                    std::string_view local) {
  // A tag with another name is answered before its attributes are looked at, so a fault in them is
  // not returned for it.
  if (!tag || pml::local_name(tag->name()) != local) return false;
  return diagram_tag_in_namespace(scope, *tag, ns);
}

}  // namespace

// Text without an element answers false; an error means that the text or the tag's scope did not
// read.
Result<bool> first_element_is(std::string_view raw, const NamespaceScope& scope,
                              std::string_view ns, std::string_view local) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  return tag_is(*tag, scope, ns, local);
}

// `accept` sees the local name before the namespace is resolved, and a null one admits every name.
// No element, a refused name and a foreign namespace all give the same empty result.
Result<std::optional<std::string_view>> raw_element_in(std::string_view raw, const NamespaceScope& scope,
                                                       std::string_view ns, bool (*accept)(std::string_view)) {
  auto tag = first_tag(raw);
  if (!tag) return std::unexpected(tag.error());
  if (!*tag) return std::optional<std::string_view>();
  const std::string_view local = pml::local_name((*tag)->name());
  if (accept && !accept(local)) return std::optional<std::string_view>();
  auto in = diagram_tag_in_namespace(scope, **tag, ns);
  if (!in) return std::unexpected(in.error());
  return *in ? std::optional<std::string_view>(local) : std::optional<std::string_view>();
}

Result<std::vector<std::string_view>> filter_diagram_elements(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope,
                                                         std::string_view ns,
                                                         std::string_view local) {
  // This list of tags lasts for one call. A caller that walks the same children several times
  // passes its own, and each first tag is then read once.
  DiagramChildTags seen;
  return filter_diagram_elements(children, scope, ns, local, seen);
}

Result<std::optional<std::string>> first_child_attribute(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope,
                                                         std::string_view ns,
                                                         std::string_view local,
                                                         std::string_view attr) {
  DiagramChildTags seen;
  return first_child_attribute(children, scope, ns, local, attr, seen);
}

namespace {

// The first tag of child `i`, read now unless an earlier walk over the same
// children read it (children are always read in order).
Result<const std::optional<xml::StartTag>*> child_tag(const std::vector<std::string_view>& children, size_t i,
                                                      DiagramChildTags& seen) {
  // Tags are kept by position, and just the counts are compared here, so one `seen` must serve one
  // list of children.
  if (seen.tags.size() > children.size()) seen.tags.clear();
  if (i < seen.tags.size()) return &seen.tags[i];
  auto tag = first_tag(children[i]);
  if (!tag) return std::unexpected(tag.error());
  // Appending puts the tag at position `i` because the walks start at 0 and go up by one. If an
  // earlier walk stopped after child 2, three tags are held: the next walk takes 0 to 2 from
  // `seen` and reads child 3.
  seen.tags.push_back(*tag);
  // The pointer leads into `seen.tags`, so it is used up before the next child is read and the
  // list grows.
  return &seen.tags.back();
}

// Whether child `i` is `local` in `ns`, read in the order the plain
// filtering reads: its tag, then its namespace when the name matches.
Result<bool> child_named(const std::vector<std::string_view>& children, size_t i, const NamespaceScope& scope,
                         std::string_view ns, std::string_view local, DiagramChildTags& seen) {
  auto tag = child_tag(children, i, seen);
  if (!tag) return std::unexpected(tag.error());
  return tag_is(**tag, scope, ns, local);
}

}  // namespace

// Matches keep their document order and are the same views as in `children`. A child that fails to
// read ends the walk, and the matches found so far are dropped.
Result<std::vector<std::string_view>> filter_diagram_elements(const std::vector<std::string_view>& children,
                                                              const NamespaceScope& scope, std::string_view ns,
                                                              std::string_view local, DiagramChildTags& seen) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < children.size(); ++i) {
    auto named = child_named(children, i, scope, ns, local, seen);
    if (!named) return std::unexpected(named.error());
    if (*named) out.push_back(children[i]);
  }
  return out;
}

Result<std::optional<std::string>> first_child_attribute(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope, std::string_view ns,
                                                         std::string_view local, std::string_view attr,
                                                         DiagramChildTags& seen) {
  for (size_t i = 0; i < children.size(); ++i) {
    auto named = child_named(children, i, scope, ns, local, seen);
    if (!named) return std::unexpected(named.error());
    if (!*named) continue;
    // The first match decides: if it lacks `attr`, the result is empty even when a later sibling
    // has it. The element is collected before its attribute is read, so a failure there is
    // returned first.
    auto element = collect_diagram_elements(children[i], local, ns, scope);
    if (!element) return std::unexpected(element.error());
    return tag_attribute(element->root, attr);
  }
  return std::optional<std::string>();
}

}  // namespace quarn::pml
