// Conventions every chart reader follows.
//
// A reader is handed one element as the exact bytes it occupies (a view of
// the part) and the bindings in force for it, and reads it with a fresh
// tokenizer; no tree is built. What it types goes into its record, what it
// does not is kept verbatim as tokens with a slot number: tokens of slot k
// are written back after the typed children of schema index below k and
// before the one of index k. The slot counter starts at 0 and only grows.
//
//   xml::Reader r(fragment);
//   auto root = find_fragment_root(r);              // first tag, or nullopt
//   ... check name and declarations ...
//   walk_children(r, *root, scope, "c:ser",
//       [&](std::optional<std::string_view> local, std::string_view bytes) {...},
//       [&](std::string_view node) { push_opaque_token(tokens, slot, ...); });
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/error.hh"
#include "chart/namespaces.hh"
#include "xml/attributes.hh"
#include "xml/element_ends.hh"
#include "xml/opaque.hh"
#include "xml/tokenizer.hh"

namespace quarn::chart {

using xml::AttributePairs;
using xml::OpaqueToken;
using xml::OpaqueTokens;

// What a reader keeps of an element beside its typed content.
struct PreservedPayload {
  AttributePairs attributes;
  OpaqueTokens tokens;
};

// The first start or empty-element tag; nullopt at end of input.
[[nodiscard]] Result<std::optional<xml::Event>> find_fragment_root(xml::Reader& reader);
// The fragment's first element, which must be named `local`: a fragment
// without one fails as missing `missing`, another name as unexpected.
[[nodiscard]] Result<xml::Event> expect_fragment_root(xml::Reader& reader, std::string_view local,
                                                      std::string_view missing);

[[nodiscard]] Result<std::optional<std::string>> find_chart_attribute(const xml::StartTag& tag,
                                                                      std::string_view qname);
[[nodiscard]] Result<AttributePairs> collect_all_attributes(const xml::StartTag& tag);
[[nodiscard]] Result<AttributePairs> collect_chart_attributes_except(const xml::StartTag& tag,
                                                               std::string_view qname);
// Ordinary attributes and namespace declarations; xmlns:c, xmlns:a and
// xmlns:r are dropped (the writer always declares them itself).
struct SplitAttributes {
  AttributePairs ordinary;
  AttributePairs declarations;
};
[[nodiscard]] Result<SplitAttributes> split_element_attributes(const xml::StartTag& tag);
// "true"/"1" and "false"/"0", byte for byte.
[[nodiscard]] Result<bool> parse_bool_attribute(std::string_view element,
                                                std::string_view attribute, std::string_view text);

// Checks a ChartML child's declarations and that it is ChartML under
// `scope`; returns the scope for its content, in which c must be ChartML.
[[nodiscard]] Result<Bindings> enter_chart_child(const xml::StartTag& tag, const Bindings& scope);
// The checks of enter_chart_child alone, for a reader that needs no scope.
[[nodiscard]] Result<void> check_chart_child(const xml::StartTag& tag, const Bindings& scope);

// enter_chart_child for the children of one element: every child that
// declares nothing gets one shared scope instead of a copy of its own.
class SiblingScopes {
 public:
  explicit SiblingScopes(const Bindings& parent) : parent_(parent) {}
  // The scope for the child's content, valid until the next call, or the
  // failure enter_chart_child gives.
  [[nodiscard]] Result<const Bindings*> enter(const xml::StartTag& tag);

 private:
  const Bindings& parent_;
  std::optional<Bindings> plain_;  // children declaring nothing
  Bindings own_;                   // the last child declaring something
};

using xml::order_tokens_by_position;

// An element kept as its attributes and every child node at position 0.
[[nodiscard]] Result<PreservedPayload> read_opaque_element(std::string_view fragment,
                                                           std::string_view local,
                                                           std::string_view qname);

// One event of an element's content, handed on as both walks below hand
// it: a child element to on_child with its ChartML local name (nullopt
// outside ChartML) and its bytes, which `child_bytes` gives for a start tag
// (an empty element is its tag); text, CDATA, comments, processing
// instructions and references to on_node as written; declarations and end
// tags dropped. The end of input is the caller's.
template <class ChildBytes, class OnChild, class OnNode>
[[nodiscard]] Result<void> hand_on_content_event(const xml::Event& ev, const Bindings& scope,
                                                 ChildBytes&& child_bytes, OnChild&& on_child,
                                                 OnNode&& on_node) {
  switch (ev.kind) {
    case xml::EventKind::kStart:
    case xml::EventKind::kEmpty: {
      auto local = chart_local_name(ev.tag(), scope);
      if (!local) return std::unexpected(local.error());
      std::string_view bytes = ev.raw;
      if (ev.kind == xml::EventKind::kStart) {
        Result<std::string_view> whole = child_bytes(ev);
        if (!whole) return std::unexpected(whole.error());
        bytes = *whole;
      }
      if (auto r = on_child(*local, bytes); !r) return std::unexpected(r.error());
      return {};
    }
    case xml::EventKind::kDecl:
    case xml::EventKind::kDocType:
    case xml::EventKind::kEnd:
      return {};
    default:
      on_node(ev.raw);
      return {};
  }
}

// Walks the content of the element whose start tag the reader just
// returned. Child elements go to on_child with their ChartML local name
// (nullopt outside ChartML) and their bytes: a view of the reader's input,
// or the tag itself for an empty element. Text, CDATA, comments, processing
// instructions and references go to on_node as written; declarations are
// dropped. Input ending inside the element fails with "closing {qname}".
//
// Under an active xml::ElementEnds index that knows the element, its
// content is read piecewise instead: each child is stepped over by its known
// end, not tokenized, and `reader` is left where it was (the readers here
// read nothing after the walk).
template <class OnChild, class OnNode>
[[nodiscard]] Result<void> walk_known_children(const xml::ElementEnds& ends, const char* content,
                                               const char* stop, uint64_t base,
                                               const Bindings& scope, OnChild&& on_child,
                                               OnNode&& on_node) {
  const char* origin = content;
  while (content < stop) {
    xml::ReaderOptions options;
    options.base_offset = base + static_cast<uint64_t>(content - origin);
    xml::Reader piece(std::string_view(content, static_cast<size_t>(stop - content)), options);
    const char* next = nullptr;  // set when a child is stepped over
    // A child whose end is known within the content is stepped over, and the
    // piece ends there; any other is read through by the piece's reader.
    auto child_bytes = [&](const xml::Event& start) -> Result<std::string_view> {
      const char* end = ends.end_of(start.raw.data());
      if (end && end <= stop) {
        next = end;
        return std::string_view(start.raw.data(), static_cast<size_t>(end - start.raw.data()));
      }
      auto sub_tree = xml::capture_subtree(piece, start);
      if (!sub_tree) return std::unexpected(ooxml_error(sub_tree.error()));
      return std::string_view(sub_tree->xml);
    };
    while (!next) {
      auto ev = piece.next();
      if (!ev) return std::unexpected(reader_error(ev.error()));
      if (ev->kind == xml::EventKind::kEof) return {};
      if (auto r = hand_on_content_event(*ev, scope, child_bytes, on_child, on_node); !r) return r;
    }
    content = next;
  }
  return {};
}

template <class OnChild, class OnNode>
[[nodiscard]] Result<void> walk_children(xml::Reader& reader, const xml::Event& start,
                                         const Bindings& scope, std::string_view qname,
                                         OnChild&& on_child, OnNode&& on_node) {
  if (start.kind == xml::EventKind::kEmpty) return {};
  if (const xml::ElementEnds* ends = xml::active_element_ends()) {
    if (const char* end = ends->find(reader, start)) {
      // The content runs from the start tag to the end tag, the last "<".
      const char* content = start.raw.data() + start.raw.size();
      const char* stop = end - 1;
      while (stop > content && *stop != '<') --stop;
      return walk_known_children(*ends, content, stop, start.offset + start.raw.size(), scope,
                                 on_child, on_node);
    }
  }
  auto child_bytes = [&](const xml::Event& child) -> Result<std::string_view> {
    auto sub_tree = xml::capture_subtree(reader, child);
    if (!sub_tree) return std::unexpected(ooxml_error(sub_tree.error()));
    return std::string_view(sub_tree->xml);
  };
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) {
      if (!sub.closed()) return std::unexpected(closing_error(qname));
      return {};
    }
    if (auto r = hand_on_content_event(*ev, scope, child_bytes, on_child, on_node); !r) return r;
  }
}

// Stores into an empty slot, else DuplicateElement `name` (the first stays).
template <class T, class V>
[[nodiscard]] Result<void> set_once(std::optional<T>& slot, V&& value, std::string_view name) {
  if (slot) return std::unexpected(duplicate_element(name));
  slot.emplace(std::forward<V>(value));
  return {};
}

}  // namespace quarn::chart
