// One time node: the dispatcher that picks the reader of its kind, the
// opaque fallback, and the two containers `p:par` and `p:seq`.

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {

// Set and anim nodes keep it inside their behaviour, audio and video inside their media part, the
// rest directly. A new kind falls into the last branch, so it needs a member named common or a
// branch of its own. The pointer aims into the variant and dangles once value takes another kind.
const CommonTimeNode* TimeNode::common() const {
  return std::visit(
      [](const auto& node) -> const CommonTimeNode* {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, SetNode> || std::is_same_v<T, AnimNode>) {
          return &node.behaviour.common;
        } else if constexpr (std::is_same_v<T, AudioNode> || std::is_same_v<T, VideoNode>) {
          return &node.media.common;
        } else if constexpr (std::is_same_v<T, OpaqueNode>) {
          return nullptr;
        } else {
          return &node.common;
        }
      },
      value);
}

// std::as_const selects the const overload; without it this would call itself without end. Casting
// const away is allowed because *this is not const here.
CommonTimeNode* TimeNode::common() {
  return const_cast<CommonTimeNode*>(std::as_const(*this).common());
}

// The span covers the given text from 0 to its size, and unread_target starts empty.
// read_time_node_list later points source and span at the list it walks, since the text given here
// may lack nested nodes.
TimeNode new_opaque_time_node(std::string_view local, const SharedBytes& text) {
  return TimeNode{OpaqueNode{xml::lossy_utf8(local), text, 0, text.size(), {}}};
}

// Neither the root's name nor its namespace is checked here; read_modelled_time_node settles both
// before it calls. An empty element cannot hold a p:cTn and ends in the same error as text with no
// element.
Result<CommonTimeNode> read_par_node(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return std::unexpected(missing_common_time_node_error());
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  bool other_before = false;
  std::optional<CommonTimeNode> common;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return std::unexpected(missing_common_time_node_error());
    if (event->kind == EventKind::End) {
      if (!common) return std::unexpected(missing_common_time_node_error());
      return std::move(*common);
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;
    // child->scope is used so that a prefix declared on the child itself resolves. Children of
    // other namespaces are dropped before the order check: a foreign element ahead of p:cTn is
    // accepted, a presentation element there is not.
    if (!element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) continue;
    if (local_name(event->tag.qname) != "cTn") {
      other_before = true;
      continue;
    }
    // other_before stays set, so in cTn, x, cTn the second cTn fails here as out of order, whereas
    // in cTn, cTn it gets as far as set_common_time_node_once.
    if (other_before) {
      return std::unexpected(xml::invalid_value_error("p:cTn is out of schema order"));
    }
    auto node = read_common_time_node(captured, *scope);
    if (!node) return std::unexpected(node.error());
    if (auto ok = set_common_time_node_once(common, std::move(*node)); !ok) {
      return std::unexpected(ok.error());
    }
  }
}

// The order of the checks decides which fault is reported: unreadable attributes come before a
// wrong element name, and a wrong name before the missing p:cTn of an empty element. Only a Start
// root reaches the loop, so root_attrs is always filled where it is dereferenced.
Result<SeqNode> read_seq_node(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) return std::unexpected(missing_common_time_node_error());
  std::optional<AttributePairs> root_attrs;
  if (root->kind == EventKind::Start) {
    auto attrs = collect_attributes(root->tag);
    if (!attrs) return std::unexpected(attrs.error());
    root_attrs = std::move(*attrs);
  }
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = expect_presentation_element(root->tag, *scope, "seq"); !ok) {
    return std::unexpected(ok.error());
  }
  if (root->kind == EventKind::Empty) return std::unexpected(missing_common_time_node_error());

  // The largest child position met so far. Positions may repeat or rise but not fall: 1, 3, 2
  // fails at the last child because 2 < 3. Equal positions pass that test and are left to the
  // set-once helpers.
  unsigned highest = 0;
  std::optional<CommonTimeNode> common;
  std::optional<std::vector<TimeCondition>> prev, next;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:seq"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) != "seq") continue;
      if (!common) return std::unexpected(missing_common_time_node_error());
      SeqNode seq;
      // Attributes are interpreted only at the end tag, so a fault in a child or a missing p:cTn
      // is reported ahead of a bad @concurrent. Absence leaves seq.concurrent unset, which differs
      // from false; a value such as "True" is refused.
      if (const std::string* concurrent = find_attribute(*root_attrs, "concurrent")) {
        if (*concurrent == "true" || *concurrent == "1") {
          seq.concurrent = true;
        } else if (*concurrent == "false" || *concurrent == "0") {
          seq.concurrent = false;
        } else {
          return std::unexpected(
              xml::invalid_value_error("invalid @concurrent value " + *concurrent));
        }
      }
      if (const std::string* next_action = find_attribute(*root_attrs, "nextAc")) {
        seq.next_action = *next_action;
      }
      seq.common = std::move(*common);
      // From here on an absent list and an empty one look alike: both give an empty vector.
      if (prev) seq.prev_conditions = std::move(*prev);
      if (next) seq.next_conditions = std::move(*next);
      return seq;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;
    if (!element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) continue;
    const std::string_view local = local_name(event->tag.qname);
    const unsigned position = sequence_child_position(local);
    // A name with position 0 is skipped before it is compared with highest, so it cannot disturb
    // the order check.
    if (position == 0) continue;
    if (position < highest) {
      return std::unexpected(xml::invalid_value_error(
          "p:" + std::string(local) + " is out of schema order"));
    }
    highest = position;
    if (position == 1) {
      auto node = read_common_time_node(captured, *scope);
      if (!node) return std::unexpected(node.error());
      if (auto ok = set_common_time_node_once(common, std::move(*node)); !ok) {
        return std::unexpected(ok.error());
      }
      continue;
    }
    // An Empty element is not handed to read_condition_list, yet its empty list still goes into
    // the slot and counts as the list of that name.
    std::vector<TimeCondition> list;
    if (event->kind == EventKind::Start) {
      auto read = read_condition_list(captured, *scope, local);
      if (!read) return std::unexpected(read.error());
      list = std::move(*read);
    }
    auto& slot = position == 2 ? prev : next;
    if (auto ok = set_condition_list_once(slot, std::move(list), local); !ok) {
      return std::unexpected(ok.error());
    }
  }
}

namespace {

// The fault of the first shape target of a node's own text (nested nodes
// are cut out of it) that does not read, or none: what reading the node
// fails with when that target is its first fault.
std::optional<Error> shape_target_fault(std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  // The first entries stand for the surroundings of the text and are never popped, so back() is
  // valid even after a surplus end tag. Both vectors grow and shrink together; an Empty element
  // goes on neither, as no End event follows it.
  std::vector<NamespaceScope> scopes{parent};
  std::vector<bool> in_target{false};  // per open element: it is a p:tgtEl
  for (;;) {
    auto event = reader.next();
    // Text that does not read gives none, so read_time_node reports the error it already has.
    if (!event || event->kind == EventKind::Eof) return std::nullopt;
    if (event->kind == EventKind::End) {
      if (scopes.size() > 1) {
        scopes.pop_back();
        in_target.pop_back();
      }
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto scope = child_namespace_scope(scopes.back(), event->tag);
    if (!scope) return std::nullopt;
    // back() still describes the parent, as the element itself is pushed below. Only direct
    // children of p:tgtEl are classified: in tgtEl > a > b, a is and b is not.
    if (in_target.back()) {
      auto found = classify_target_child(event->tag, *scope);
      if (!found) return found.error();
    }
    if (event->kind == EventKind::Start) {
      in_target.push_back(local_name(event->tag.qname) == "tgtEl" &&
                          element_in_namespace(*scope, event->tag.qname, kPresentationMlNs));
      scopes.push_back(std::move(*scope));
    }
  }
}

// own includes the element's own declarations and decides the namespace check. parent goes to the
// readers of each kind: read_par_node and read_seq_node start again from the root tag and add
// those declarations themselves.
Result<TimeNode> read_modelled_time_node(const SharedBytes& text, const NamespaceScope& parent,
                                         const NamespaceScope& own) {
  const std::string_view bytes = text.view();
  EventReader reader(bytes);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("timing node"));
  }
  const std::string_view local = local_name(root->tag.qname);
  if (!element_in_namespace(own, root->tag.qname, kPresentationMlNs)) {
    return new_opaque_time_node(local, text);
  }
  // Called only after the behaviour has been read, so a behaviour fault is reported ahead of an
  // attribute fault.
  auto attributes = [&]() { return collect_attributes(root->tag); };
  if (local == "par") {
    auto common = read_par_node(bytes, parent);
    if (!common) return std::unexpected(common.error());
    return TimeNode{ParNode{std::move(*common)}};
  }
  if (local == "seq") {
    auto seq = read_seq_node(bytes, parent);
    if (!seq) return std::unexpected(seq.error());
    return TimeNode{std::move(*seq)};
  }
  if (local == "set") {
    auto behaviour = read_common_behaviour(bytes, parent);
    if (!behaviour) return std::unexpected(behaviour.error());
    auto to = read_set_to_value(bytes, parent);
    if (!to) return std::unexpected(to.error());
    return TimeNode{SetNode{std::move(*behaviour), std::move(*to)}};
  }
  if (local == "anim" || local == "animEffect" || local == "animMotion") {
    auto behaviour = read_common_behaviour(bytes, parent);
    if (!behaviour) return std::unexpected(behaviour.error());
    auto attrs = attributes();
    if (!attrs) return std::unexpected(attrs.error());
    auto get = [&](std::string_view name) -> std::optional<std::string> {
      if (const std::string* v = find_attribute(*attrs, name)) return *v;
      return std::nullopt;
    };
    if (local == "anim") {
      return TimeNode{AnimNode{std::move(*behaviour), get("from"), get("to"), get("by")}};
    }
    if (local == "animEffect") {
      // Moving common out leaves target intact for the next argument. The behaviour's
      // attribute_name has no field in this node or in AnimMotionNode and is dropped.
      return TimeNode{AnimEffectNode{std::move(behaviour->common), behaviour->target,
                                     get("transition"), get("filter")}};
    }
    return TimeNode{AnimMotionNode{std::move(behaviour->common), behaviour->target,
                                   get("path"), get("origin")}};
  }
  if (local == "audio" || local == "video") {
    const bool is_video = local == "video";
    auto media = read_media_node(bytes, parent, is_video);
    if (!media) return std::unexpected(media.error());
    if (is_video) return TimeNode{VideoNode{std::move(*media)}};
    return TimeNode{AudioNode{std::move(*media)}};
  }
  if (local == "cmd") {
    auto cmd = read_cmd_node(bytes, parent);
    if (!cmd) {
      // A command we cannot model is kept whole rather than refused.
      if (cmd.error().kind() == Error::Kind::MissingElement) {
        return new_opaque_time_node("cmd", text);
      }
      return std::unexpected(cmd.error());
    }
    return TimeNode{CmdNode{std::move(cmd->common), cmd->target, std::move(cmd->command)}};
  }
  return new_opaque_time_node(local, text);
}

}  // namespace

// The search for a target fault runs only after the modelled read has failed, so a node that reads
// is walked for it at no time.
Result<TimeNode> read_time_node(const SharedBytes& text, const NamespaceScope& parent,
                                const NamespaceScope& own) {
  auto node = read_modelled_time_node(text, parent, own);
  if (node) return node;
  // Some writers name a shape they could not map by an id no shape has
  // ("-1"). Such a node is kept whole, as written, rather than refusing the
  // timing and with it the part; the error stays with it for validation.
  auto fault = shape_target_fault(text.view(), parent);
  // Equal errors show that the target is what stopped the read. If the p:cTn is missing and a
  // target is bad as well, the errors can differ, and then the node's own error is returned.
  if (!fault || !(*fault == node.error())) return node;
  EventReader reader(text.view());
  auto root = first_element(reader);
  if (!root || root->kind == EventKind::Eof) return node;
  TimeNode kept = new_opaque_time_node(local_name(root->tag.qname), text);
  std::get<OpaqueNode>(kept.value).unread_target = xml::to_string(node.error());
  return kept;
}

}  // namespace quarn::pml
