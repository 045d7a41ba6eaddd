/*
 * Moves embedded font XML from one namespace context to another while keeping what its names
 * resolve to. One shared walk derives the scope of each element and hands it to a visitor, which
 * records either resolved names or complete bindings. A transfer records the names under the old
 * scope, adds the declarations the target lacks to the root tag, records again under the target
 * and accepts the text only if both records are equal.
 */
#include "pml/embedded_font_transfer.hh"

#include <algorithm>

#include "dml/namespaces.hh"
#include "xml/raw_tag.hh"

namespace quarn::pml {
namespace {

// Calls `visit(event, scope)` for every element of `fragment` in document
// order, with the scope it sees under `parent`. The scope stack grows with
// the fragment's own nesting, which the tokenizer bounds.
template <class Visit>
Result<void> for_each_scoped_element(std::string_view fragment, const NamespaceScope& parent,
                                     Visit visit) {
  EventReader reader(fragment);
  // The top of the stack is the scope of the innermost open element, with `parent` at the bottom.
  // In <a><b/><c/></a>, both b and c derive from the scope pushed for a.
  std::vector<NamespaceScope> stack{parent};
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return {};
    if (event->kind == EventKind::End) {
      // A surplus end tag can pop `parent` too; an element after that meets the empty stack and
      // gets the error below.
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    if (stack.empty()) {
      return std::unexpected(xml::invalid_value_error("missing embedded font namespace scope"));
    }
    auto scope = child_namespace_scope(stack.back(), event->tag);
    if (!scope) return std::unexpected(scope.error());
    if (auto visited = visit(*event, *scope); !visited) return visited;
    // An empty element has no end event to pop its scope, so only start tags push.
    if (event->kind == EventKind::Start) stack.push_back(std::move(*scope));
  }
}

}  // namespace

Result<NamespaceUsage> collect_namespace_usage(std::string_view fragment,
                                               const NamespaceScope& parent) {
  NamespaceUsage usage;
  auto walk = for_each_scoped_element(
      fragment, parent, [&](const Event& event, const NamespaceScope& scope) -> Result<void> {
        const auto resolved = [](std::optional<std::string_view> ns) {
          // An empty namespace counts as none, so xmlns="" and no default at all give equal
          // records.
          return ns && !ns->empty() ? std::optional<std::string>(*ns) : std::nullopt;
        };
        usage.emplace_back(std::string(event.tag.qname),
                           resolved(resolve_element_namespace(scope, event.tag.qname)));
        auto attributes = collect_attributes_exact(event.tag);
        if (!attributes) return std::unexpected(attributes.error());
        for (const auto& [name, value] : *attributes) {
          // Declarations are left out because a transfer adds some, which would make the two
          // records differ even when no name changed its meaning.
          if (dml::is_namespace_declaration(name)) continue;
          usage.emplace_back(name, resolved(resolve_attribute_namespace(scope, name)));
        }
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  return usage;
}

Result<ElementBindings> collect_element_bindings(std::string_view fragment,
                                                 const NamespaceScope& parent) {
  ElementBindings out;
  auto walk = for_each_scoped_element(
      fragment, parent, [&](const Event&, const NamespaceScope& scope) -> Result<void> {
        NamespaceBindings bindings = snapshot_namespace_scope(scope);
        bool has_default = false;
        for (const auto& [prefix, uri] : bindings) has_default = has_default || prefix.empty();
        // The explicit empty pair and the sort make lists comparable with ==, whatever order the
        // snapshot gave and whether or not it named an absent default.
        if (!has_default) bindings.emplace_back("", "");
        std::sort(bindings.begin(), bindings.end());
        out.push_back(std::move(bindings));
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  return out;
}

Result<std::string> strip_root_namespace_declarations(std::string_view fragment) {
  EventReader reader(fragment);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  std::string out(fragment);
  if (first->kind != EventKind::Start && first->kind != EventKind::Empty) return out;
  auto attributes = collect_attributes(first->tag);
  if (!attributes) return std::unexpected(attributes.error());
  // Names come from the first tag of the input while the removals go to the copy. Declarations on
  // descendants stay.
  for (const auto& [name, value] : *attributes) {
    if (!dml::is_namespace_declaration(name)) continue;
    if (auto removed = xml::set_raw_tag_attribute(out, name, std::nullopt); !removed) {
      return std::unexpected(removed.error());
    }
  }
  return out;
}

Result<EmbeddedFontEntry> transfer_embedded_font_entry(EmbeddedFontEntry entry,
                                                       const NamespaceScope& target) {
  const NamespaceScope own = entry_scope(entry);
  auto before = collect_namespace_usage(entry.xml, own);
  if (!before) return std::unexpected(before.error());
  EventReader reader(entry.xml);
  auto first = reader.next();
  if (!first) return std::unexpected(first.error());
  auto attributes = collect_attributes(first->tag);
  if (!attributes) return std::unexpected(attributes.error());
  const NamespaceBindings target_pairs = snapshot_namespace_scope(target);
  NamespaceBindings own_pairs = entry.namespaces;
  bool has_default = false;
  for (const auto& [prefix, uri] : own_pairs) has_default = has_default || prefix.empty();
  // An entry without a default namespace must say so, or its unprefixed elements would take on the
  // target's default. The empty pair leads to xmlns="" when the target has one.
  if (!has_default) own_pairs.emplace_back("", "");
  std::string text = entry.xml;
  for (const auto& [prefix, uri] : own_pairs) {
    const std::string name = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // A declaration already on the entry's root overrides the target, so that prefix needs
    // nothing.
    if (find_attribute(*attributes, name)) continue;
    std::optional<std::string> bound;
    for (const auto& [p, u] : target_pairs) {
      if (p == prefix) bound = u;
    }
    // If the entry binds r to "u1", a target with the same binding adds nothing, while one that
    // binds r to "u2" or not at all gets xmlns:r="u1" on the root.
    if (bound && *bound == uri) continue;
    if (!bound && prefix.empty() && uri.empty()) continue;
    if (auto set = xml::set_raw_tag_attribute(text, name, uri); !set) {
      return std::unexpected(set.error());
    }
  }
  auto after = collect_namespace_usage(text, target);
  if (!after) return std::unexpected(after.error());
  // Added declarations cannot cover a prefix the entry itself leaves unbound. If the target binds
  // it, the name goes from no namespace to one, and the move is refused.
  if (*after != *before) {
    return std::unexpected(
        xml::invalid_value_error("embedded font transfer would change opaque namespace ownership"));
  }
  // Parsing the new text under the target makes the returned entry reflect the added declarations,
  // not the old context.
  return read_embedded_font_entry(text, target);
}

}  // namespace quarn::pml
