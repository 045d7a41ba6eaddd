// Audio and video time nodes: `p:audio` / `p:video` holding one
// `p:cMediaNode` with its `p:cTn` and the `p:tgtEl` naming the media shape.

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// Inclusive upper bound for vol: 100000 is accepted and 100001 fails the read. A missing vol stays
// unset and is not checked against it.
constexpr std::uint32_t kMaxMediaVolume = 100000;

// Gathers the p:cTn and p:tgtEl children and builds the MediaNode only at the closing tag, when
// both have had their chance to appear. `parent` is the scope around the element; the element's
// own declarations are added here. An empty or absent root fails at once, since the p:cTn it must
// hold cannot be there.
Result<MediaNode> read_common_media_node(std::string_view text,
                                         const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) {
    return std::unexpected(missing_common_time_node_error());
  }
  auto media_attrs = collect_attributes(root->tag);
  if (!media_attrs) return std::unexpected(media_attrs.error());
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());

  // Rank of the children met so far: p:cTn is 1 and p:tgtEl is 2. A p:cTn with content that
  // follows a p:tgtEl with content gives 1 < 2 and is refused.
  unsigned highest = 0;
  std::optional<CommonTimeNode> common;
  AttributePairs common_attrs;
  std::optional<TimeTarget> target;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:cMediaNode"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) != "cMediaNode") continue;
      if (!common) return std::unexpected(missing_common_time_node_error());
      MediaNode node;
      auto volume = parse_optional_u32_attribute(find_attribute(*media_attrs, "vol"), "vol");
      if (!volume) return std::unexpected(volume.error());
      if (*volume && **volume > kMaxMediaVolume) {
        return std::unexpected(
            xml::invalid_value_error("media volume must be between 0 and 100000"));
      }
      node.volume = *volume;
      auto shown = parse_optional_bool_attribute(
          find_attribute(*media_attrs, "showWhenStopped"), "showWhenStopped");
      if (!shown) return std::unexpected(shown.error());
      // Only the exact word counts as endless looping; a number such as 3000 or a missing
      // attribute gives false.
      const std::string* repeat = find_attribute(common_attrs, "repeatCount");
      node.repeats_indefinitely = repeat != nullptr && *repeat == "indefinite";
      auto display = parse_optional_bool_attribute(find_attribute(common_attrs, "display"),
                                                   "display");
      if (!display) return std::unexpected(display.error());
      // showWhenStopped wins whenever it is written: "0" there gives false even if p:cTn has
      // display="1". display counts only when showWhenStopped is absent, and without either the
      // field stays unset.
      node.shown_when_stopped = *shown ? *shown : *display;
      node.common = std::move(*common);
      // A node without p:tgtEl is accepted and gets the same target as one whose p:tgtEl is empty.
      node.target = target.value_or(TimeTarget::other());
      return node;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    const Tag& tag = event->tag;
    // The whole child is taken off the reader even if it is then ignored. This keeps deeper
    // elements from passing for children and leaves the closing p:cMediaNode as the end tag this
    // loop meets.
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view local = local_name(tag.qname);
    const std::string_view captured = child->bytes;
    if (!element_in_namespace(child->scope, tag.qname, kPresentationMlNs)) continue;
    const unsigned position = local == "cTn" ? 1 : local == "tgtEl" ? 2 : 0;
    if (position == 0) continue;
    if (event->kind == EventKind::Start && position < highest) {
      return std::unexpected(xml::invalid_value_error(
          "p:" + std::string(local) + " is out of schema order"));
    }
    if (event->kind == EventKind::Start) {
      if (position > highest) highest = position;
    } else {
      highest = position;  // an empty child is placed without an order check
    }
    if (position == 1) {
      auto node = read_common_time_node(captured, *scope);
      if (!node) return std::unexpected(node.error());
      if (auto ok = set_common_time_node_once(common, std::move(*node)); !ok) {
        return std::unexpected(ok.error());
      }
      // repeatCount and display are written on p:cTn but decide fields of MediaNode, so the
      // attributes are set aside until the closing tag.
      auto attrs = collect_attributes(tag);
      if (!attrs) return std::unexpected(attrs.error());
      common_attrs = std::move(*attrs);
    } else {
      TimeTarget read = TimeTarget::other();
      if (event->kind == EventKind::Start) {
        auto found = read_target_element(captured, *scope);
        if (!found) return std::unexpected(found.error());
        read = *found;
      }
      if (target) return std::unexpected(xml::invalid_value_error("duplicate p:tgtEl"));
      target = read;
    }
  }
}

}  // namespace

Result<MediaNode> read_media_node(std::string_view text, const NamespaceScope& parent,
                                  bool is_video) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("closing media node"));
  }
  auto attrs = collect_attributes(root->tag);
  if (!attrs) return std::unexpected(attrs.error());
  // Parsed before the children are looked at, so an unreadable fullScrn is reported ahead of a
  // missing p:cMediaNode.
  auto full_screen = parse_optional_bool_attribute(find_attribute(*attrs, "fullScrn"),
                                                   "fullScrn");
  if (!full_screen) return std::unexpected(full_screen.error());
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (root->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p:cMediaNode"));
  }
  // `is_video` has to match the element: with the wrong flag the real closing tag is passed over
  // and the read ends in the error for a missing one.
  const std::string_view closing = is_video ? "video" : "audio";
  std::optional<MediaNode> media;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing media node"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) != closing) continue;
      if (!media) return std::unexpected(xml::missing_element_error("p:cMediaNode"));
      media->full_screen = *full_screen;
      return std::move(*media);
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    const bool is_media_node =
        local_name(event->tag.qname) == "cMediaNode" &&
        element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs);
    if (event->kind == EventKind::Empty) {
      if (is_media_node) return std::unexpected(missing_common_time_node_error());
      continue;
    }
    // Other children are captured as well, so a p:cMediaNode deeper inside one of them is not
    // taken for this node's own.
    auto captured = reader.capture(*event);
    if (!captured) return std::unexpected(captured.error());
    if (!is_media_node) continue;
    // The scope passed is the one around p:cMediaNode, because read_common_media_node adds that
    // element's declarations itself.
    auto node = read_common_media_node(*captured, *scope);
    if (!node) return std::unexpected(node.error());
    if (media) return std::unexpected(xml::invalid_value_error("duplicate p:cMediaNode"));
    media = std::move(*node);
  }
}

}  // namespace quarn::pml
