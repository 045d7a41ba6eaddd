#pragma once
// Reading steps the slide-type part readers share: the fixed-prefix check,
// kept attributes, verbatim children, boolean flags and the first element
// of a copied child. Every element reader works on the copied bytes of its
// element and the scope in force at it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dml/text_scope.hh"
#include "pml/shape_reading.hh"  // kRelationshipsNs
#include "pml/xml_support.hh"
#include "xml/opaque.hh"

namespace quarn::pml {

// Fails with "xmlns:{} conflicts with the fixed writer namespace" when p, a
// or r is bound in `scope` to another namespace than the one every writer
// declares for it.
[[nodiscard]] Result<void> check_fixed_prefixes_bound(const NamespaceScope& scope);

// The tag's attributes in document order without the declarations of p, a
// and r, which the writers emit themselves.
[[nodiscard]] Result<AttributePairs> collect_opaque_attributes(const Tag& tag);

// The first start or empty-element tag, every event before it skipped;
// nullopt at the end of input.
[[nodiscard]] Result<std::optional<Event>> first_part_element(EventReader& reader);

// The root of a slide-type part (slide, layout, master, notes slide, notes
// or handout master) as its reader opens it.
struct PartRoot {
  Event event;
  NamespaceScope scope;        // the scope its children see
  AttributePairs attributes;   // as collect_opaque_attributes gives them
};
// The first element of the reader's input, which must be the PresentationML
// element `qname` ("{qname} requires p:cSld" when it is empty) with p, a and
// r bound as the writers bind them.
[[nodiscard]] Result<PartRoot> open_slide_part_root(EventReader& reader, std::string_view qname);

// The whole element a Start or Empty event opens, as a slice of the input.
[[nodiscard]] Result<std::string_view> copy_element(EventReader& reader, const Event& event);

// A child element met while walking its parent's content.
struct CopiedChild {
  const Event& event;      // its start or empty-element tag
  std::string_view local;  // its local name
  NamespaceScope scope;    // the scope it and its content see (empty where
                           // the walk keeps no scope)
  std::string_view copy;   // the whole element, a slice of the reader's input
};

// Takes no notice of the content between child elements.
struct SkipContent {
  Result<void> operator()(const Event&) const { return {}; }
};

// Copies every child by capturing it from its events.
struct CaptureEachChild {
  std::optional<std::string_view> operator()(EventReader&, const Event&,
                                             const NamespaceScope&) const {
    return std::nullopt;
  }
};

namespace detail {

// The one loop behind the walks below. `parent` null: no scopes kept.
// `ahead` may give a child's copy itself, the reader stepped past it.
template <class OnChild, class OnContent, class Ahead = CaptureEachChild>
Result<std::string_view> walk_copied_children(EventReader& reader, std::string_view local,
                                              std::string_view unclosed,
                                              const NamespaceScope* parent, OnChild& on_child,
                                              OnContent& on_content, Ahead ahead = {}) {
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        if (unclosed.empty()) return std::string_view();
        return std::unexpected(xml::missing_element_error("closing " + std::string(unclosed)));
      case EventKind::End:
        if (local_name(event->name) == local) return event->raw;
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        // The scope first, so a bad declaration on the child is reported
        // before anything inside it.
        NamespaceScope scope;
        if (parent) {
          auto own = child_namespace_scope(*parent, event->tag);
          if (!own) return std::unexpected(own.error());
          scope = std::move(*own);
        }
        Result<std::string_view> copy;
        if (auto stepped = ahead(reader, *event, scope)) {
          copy = *stepped;
        } else {
          copy = copy_element(reader, *event);
          if (!copy) return std::unexpected(copy.error());
        }
        const CopiedChild child{*event, local_name(event->tag.qname), std::move(scope), *copy};
        if (auto done = on_child(child); !done) return std::unexpected(done.error());
        break;
      }
      case EventKind::Declaration:
      case EventKind::Reference:
        break;
      case EventKind::Text:
      case EventKind::CData:
      case EventKind::Comment:
      case EventKind::ProcessingInstruction:
      case EventKind::Doctype:
        if (auto done = on_content(*event); !done) return std::unexpected(done.error());
        break;
    }
  }
}

}  // namespace detail

// With `reader` just after the start tag of the element `qname`, whose
// content sees `scope`: gives each child element, with its own scope and
// copied whole, to `on_child`, and the text, CDATA, comments, processing
// instructions and document types between them to `on_content`, up to the
// element's end tag, which it returns as written. The end of input first
// fails with "closing {qname}"; a callback's failure ends the walk with it.
template <class OnChild, class OnContent = SkipContent>
[[nodiscard]] Result<std::string_view> for_each_copied_child(EventReader& reader,
                                                             const NamespaceScope& scope,
                                                             std::string_view qname,
                                                             OnChild&& on_child,
                                                             OnContent&& on_content = {}) {
  return detail::walk_copied_children(reader, local_name(qname), qname, &scope, on_child,
                                      on_content);
}

// As for_each_copied_child, but `ahead(reader, event, scope)` sees each
// child's start tag first and may step the reader over the child itself,
// giving its whole element; nullopt has it captured as usual.
template <class Ahead, class OnChild>
[[nodiscard]] Result<std::string_view> for_each_copied_child_ahead(EventReader& reader,
                                                                   const NamespaceScope& scope,
                                                                   std::string_view qname,
                                                                   Ahead&& ahead,
                                                                   OnChild&& on_child) {
  SkipContent skip;
  return detail::walk_copied_children(reader, local_name(qname), qname, &scope, on_child, skip,
                                      std::ref(ahead));
}

// As for_each_copied_child for an element named `local`, keeping no scopes.
// The end of input fails with "closing {unclosed}", or, with `unclosed`
// empty, ends the walk as the end tag would (returning an empty view).
template <class OnChild, class OnContent = SkipContent>
[[nodiscard]] Result<std::string_view> for_each_copied_element(EventReader& reader,
                                                               std::string_view local,
                                                               std::string_view unclosed,
                                                               OnChild&& on_child,
                                                               OnContent&& on_content = {}) {
  return detail::walk_copied_children(reader, local, unclosed, nullptr, on_child, on_content);
}

// With the reader after the start tag of an element named `local`: its
// content up to its end tag as tokens at position 0 (elements, text,
// comments, CDATA, processing instructions and document types as written).
[[nodiscard]] Result<xml::OpaqueTokens> read_element_children_verbatim(EventReader& reader,
                                                                       std::string_view local);

// The first attribute named exactly `name`: "1"/"true" true, "0"/"false"
// false, absent none; anything else "invalid boolean @{} value {}".
[[nodiscard]] Result<std::optional<bool>> read_bool_attribute(const AttributePairs& attributes,
                                                              std::string_view name);

// Removes every pair named exactly `name`.
void remove_attribute(AttributePairs& attributes, std::string_view name);

// The bindings of `scope` in the form the list-style reader takes.
[[nodiscard]] dml::BindingList binding_list(const NamespaceScope& scope);
// The bindings a written root puts in force: p, a and r, then the xmlns
// declarations among `root_attributes`.
[[nodiscard]] dml::BindingList written_root_bindings(const AttributePairs& root_attributes);

// "duplicate PresentationML {}".
[[nodiscard]] Error duplicate_error(std::string_view what);

}  // namespace quarn::pml
