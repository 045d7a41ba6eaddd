// read_timing_in_one_pass: one event reader walks the whole `p:timing` and
// every element is read where it stands, instead of being captured and read
// again by a reader of its own at each level (the node text, its `p:cTn`,
// its condition lists, their conditions) and once more by the condition
// trigger pass. Each reader below follows its stepwise twin child by child,
// with the same scopes and the same checks; where the twin would refuse, or
// where the outcome hangs on more than this road follows (an empty node
// element, a `p:cmd` that would be kept opaque, nesting at the bound, an XML
// declaration), it gives up and read_timing takes the stepwise road.
//
// The stepwise readers see slices of these same bytes and the node texts
// with their nested nodes cut out; once the whole element tokenises without
// fault, every slice does too and yields the same events, so following them
// on the one reader gives the same values.

#include "pml/timing_one_pass.hh"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

thread_local bool read_stepwise = false;

bool is_node_kind(std::string_view local) {
  return local == "par" || local == "seq" || local == "cmd" || local == "set" ||
         local == "anim" || local == "audio" || local == "video" ||
         local == "animMotion" || local == "animEffect";
}

bool timing_one_pass_is_element(const Event& event) {
  return event.kind == EventKind::Start || event.kind == EventKind::Empty;
}

bool in_pml(const NamespaceScope& scope, const Tag& tag) {
  return element_in_namespace(scope, tag.qname, kPresentationMlNs);
}

class OnePass {
 public:
  explicit OnePass(const SharedBytes& text) : text_(text), reader_(text.view()) {}

  std::optional<Timing> run(const NamespaceScope& parent);

 private:
  // The next event; none on a reader fault or at the end of input (every
  // caller is inside an element whose end has not come).
  std::optional<Event> next() {
    auto event = reader_.next();
    if (!event || event->kind == EventKind::Eof) return std::nullopt;
    return std::move(*event);
  }
  // Consumes the rest of a child met while walking its parent.
  bool skip(const Event& child) {
    if (child.kind != EventKind::Start) return true;
    return bool(reader_.capture(child));
  }
  std::optional<std::string_view> capture(const Event& child) {
    auto bytes = reader_.capture(child);
    if (!bytes) return std::nullopt;
    return *bytes;
  }
  std::optional<NamespaceScope> scope_of(const NamespaceScope& parent, const Tag& tag) {
    auto scope = child_namespace_scope(parent, tag);
    if (!scope) return std::nullopt;
    return std::move(*scope);
  }

  // Walks the children of the element whose start tag was just read,
  // through its end tag, passing over other content: `on_child` is given
  // each child's event and namespace scope and says whether to go on.
  // False on a reader fault, a scope that cannot be made or a child that
  // failed.
  template <class OnChild>
  bool each_child(const NamespaceScope& parent, OnChild&& on_child) {
    for (;;) {
      const std::optional<Event> event = next();
      if (!event) return false;
      if (event->kind == EventKind::End) return true;
      if (!timing_one_pass_is_element(*event)) continue;
      const std::optional<NamespaceScope> scope = scope_of(parent, event->tag);
      if (!scope || !on_child(event, scope)) return false;
    }
  }

  bool read_node_list(const NamespaceScope& list_scope, std::vector<TimeNode>* kept);
  // Readers of records fill them in place (a node's record is large): each
  // gives whether it read.
  bool read_node(const Event& start, std::string_view local, const NamespaceScope& own,
                 TimeNode& node);
  bool read_common(const Event& start, const NamespaceScope& own, CommonTimeNode& node);
  std::optional<std::vector<TimeCondition>> read_conditions(
      const NamespaceScope& list_scope, std::optional<std::uint32_t> indexed_as, bool end_list);
  std::optional<TimeCondition> read_condition(const Event& start, const NamespaceScope& own,
                                              bool& trigger);
  std::optional<TimeTarget> read_target(const Event& child, const NamespaceScope& own);
  std::optional<std::optional<std::string>> read_attribute_names(const NamespaceScope& own);
  std::optional<std::optional<std::string>> read_attribute_name_text();
  bool read_par(const NamespaceScope& own, ParNode& par);
  bool read_seq(const Event& start, const NamespaceScope& own, SeqNode& seq);
  bool read_behaviour_node(const Event& start, std::string_view local,
                           const NamespaceScope& own, TimeNode& node);
  bool read_behaviour_body(const NamespaceScope& own, CommonBehaviour& behaviour);
  std::optional<std::optional<std::string>> read_to_value(const NamespaceScope& own);
  bool read_media(const Event& start, const NamespaceScope& own, MediaNode& media);
  bool read_common_media(const Event& start, const NamespaceScope& own, MediaNode& media);

  void point_opaque_nodes(std::vector<TimeNode>& nodes, const SharedBytes& list);

  SharedBytes text_;
  EventReader reader_;
  std::size_t list_begin_ = 0;
  std::size_t nesting_ = 0;
  ConditionTriggers triggers_;
};

std::optional<Timing> OnePass::run(const NamespaceScope& parent) {
  std::optional<Event> root;
  for (;;) {
    auto event = reader_.next();
    if (!event || event->kind == EventKind::Eof) return std::nullopt;
    // A declaration may name another XML version than the slices read in.
    if (event->kind == EventKind::Declaration || event->kind == EventKind::Doctype) {
      return std::nullopt;
    }
    if (timing_one_pass_is_element(*event)) {
      root = std::move(*event);
      break;
    }
  }
  // An empty root skips the trigger pass, which reads to the end of input.
  if (root->kind != EventKind::Start) return std::nullopt;
  auto scope = scope_of(parent, root->tag);
  if (!scope) return std::nullopt;
  if (!expect_presentation_element(root->tag, *scope, "timing")) return std::nullopt;

  Timing timing;
  bool seen_nodes = false;
  bool seen_builds = false;
  const bool walked = each_child(*scope, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const std::string_view local = local_name(event->tag.qname);
    if (!in_pml(*child, event->tag) || (local != "tnLst" && local != "bldLst")) {
      return skip(*event);
    }
    if (local == "tnLst") {
      if (seen_nodes || seen_builds) return false;
      seen_nodes = true;
      if (event->kind != EventKind::Start) return true;
      list_begin_ = event->begin;
      if (!read_node_list(*child, &timing.time_nodes)) return false;
      point_opaque_nodes(timing.time_nodes, text_.slice(list_begin_, reader_.position()));
    } else {
      if (seen_builds) return false;
      seen_builds = true;
      if (event->kind != EventKind::Start) return true;
      auto bytes = capture(*event);
      if (!bytes) return false;
      auto entries = read_build_list(*bytes, *scope);
      if (!entries) return false;
      timing.build_entries = std::move(*entries);
    }
    return true;
  });
  if (!walked) return std::nullopt;
  // The trigger pass reads on to the end of input; anything after the root
  // is left to it.
  auto after = reader_.next();
  if (!after || after->kind != EventKind::Eof) return std::nullopt;
  timing.condition_triggers = std::move(triggers_);
  timing.source = text_;
  timing.namespaces = snapshot_namespace_scope(parent);
  return timing;
}

// Opaque nodes are spans of the node list's own bytes, which are known
// once its end tag is read.
void OnePass::point_opaque_nodes(std::vector<TimeNode>& nodes, const SharedBytes& list) {
  for (TimeNode& node : nodes) {
    if (auto* opaque = std::get_if<OpaqueNode>(&node.value)) {
      opaque->source = list;
    } else {
      point_opaque_nodes(node.common()->children, list);
    }
  }
}

// After the start tag of a `p:tnLst`, `p:childTnLst` or `p:subTnLst`: its
// nodes, into `kept` (none: read and dropped, as a `p:subTnLst`'s are).
bool OnePass::read_node_list(const NamespaceScope& list_scope, std::vector<TimeNode>* kept) {
  const bool walked = each_child(list_scope, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& own) {
    const std::string_view local = local_name(event->tag.qname);
    if (!in_pml(*own, event->tag) || !is_node_kind(local)) {
      const std::size_t begin = event->begin;
      std::size_t end = event->end;
      if (event->kind == EventKind::Start) {
        auto bytes = capture(*event);
        if (!bytes) return false;
        end = begin + bytes->size();
      }
      if (kept) {
        kept->push_back(TimeNode{OpaqueNode{xml::lossy_utf8(local), {},
                                            begin - list_begin_, end - list_begin_, {}}});
      }
      return true;
    }
    if (event->kind != EventKind::Start || nesting_ >= kMaxTimeNodeNesting) return false;
    TimeNode dropped;
    TimeNode& node = kept ? kept->emplace_back() : dropped;
    ++nesting_;
    const bool read = read_node(*event, local, *own, node);
    --nesting_;
    if (!read) return false;
    return true;
  });
  if (!walked) return false;
  return true;
}

bool OnePass::read_node(const Event& start, std::string_view local, const NamespaceScope& own,
                        TimeNode& node) {
  if (local == "par") return read_par(own, node.value.emplace<ParNode>());
  if (local == "seq") return read_seq(start, own, node.value.emplace<SeqNode>());
  if (local == "audio") return read_media(start, own, node.value.emplace<AudioNode>().media);
  if (local == "video") return read_media(start, own, node.value.emplace<VideoNode>().media);
  return read_behaviour_node(start, local, own, node);
}

bool OnePass::read_par(const NamespaceScope& own, ParNode& par) {
  bool other_before = false;
  bool common = false;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    if (!in_pml(*child, event->tag) || local_name(event->tag.qname) != "cTn") {
      if (in_pml(*child, event->tag)) other_before = true;
      return skip(*event);
    }
    if (other_before || common || !read_common(*event, *child, par.common)) return false;
    common = true;
    return true;
  });
  if (!walked) return false;
  return common;
}

bool OnePass::read_seq(const Event& start, const NamespaceScope& own, SeqNode& seq) {
  auto attrs = collect_attributes(start.tag);
  if (!attrs) return false;
  unsigned highest = 0;
  bool common = false;
  std::optional<std::vector<TimeCondition>> prev, next_list;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const std::string_view local = local_name(event->tag.qname);
    const unsigned position = in_pml(*child, event->tag) ? sequence_child_position(local) : 0;
    if (position == 0) {
      return skip(*event);
    }
    if (position < highest) return false;
    highest = position;
    if (position == 1) {
      if (common || !read_common(*event, *child, seq.common)) return false;
      common = true;
      return true;
    }
    auto& slot = position == 2 ? prev : next_list;
    if (slot) return false;
    if (event->kind == EventKind::Start) {
      slot = read_conditions(*child, std::nullopt, false);
      if (!slot) return false;
    } else {
      slot.emplace();
    }
    return true;
  });
  if (!walked) return false;
  if (!common) return false;
  if (const std::string* concurrent = find_attribute(*attrs, "concurrent")) {
    if (*concurrent == "true" || *concurrent == "1") {
      seq.concurrent = true;
    } else if (*concurrent == "false" || *concurrent == "0") {
      seq.concurrent = false;
    } else {
      return false;
    }
  }
  if (const std::string* next_action = find_attribute(*attrs, "nextAc")) {
    seq.next_action = *next_action;
  }
  if (prev) seq.prev_conditions = std::move(*prev);
  if (next_list) seq.next_conditions = std::move(*next_list);
  return true;
}

// A `p:cTn` (start or empty tag) with its own scope; its condition lists
// go into the trigger index under its id, as the trigger pass files them.
bool OnePass::read_common(const Event& start, const NamespaceScope& own,
                          CommonTimeNode& node) {
  auto read = read_common_time_node_attributes(start.tag);
  if (!read) return false;
  node = std::move(*read);
  if (start.kind == EventKind::Empty) return true;
  bool seen[7] = {};
  unsigned highest = 0;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    if (!in_pml(*child, event->tag)) {
      return skip(*event);
    }
    const std::string_view local = local_name(event->tag.qname);
    if (!check_child_order(seen, highest, common_time_node_child_position(local), local)) {
      return false;
    }
    if (event->kind == EventKind::Empty) return true;
    if (local == "stCondLst" || local == "endCondLst") {
      const bool end_list = local == "endCondLst";
      auto list = read_conditions(*child, node.id, end_list);
      if (!list) return false;
      (end_list ? node.end_conditions : node.start_conditions) = std::move(*list);
    } else if (local == "childTnLst" || local == "subTnLst") {
      if (!read_node_list(*child, local == "childTnLst" ? &node.children : nullptr)) {
        return false;
      }
    } else if (!skip(*event)) {
      return false;
    }
    return true;
  });
  if (!walked) return false;
  return true;
}

// After the start tag of a condition list: its conditions, and when the
// list belongs to a `p:cTn`, whether each names a trigger.
std::optional<std::vector<TimeCondition>> OnePass::read_conditions(
    const NamespaceScope& list_scope, std::optional<std::uint32_t> indexed_as, bool end_list) {
  std::vector<TimeCondition> list;
  const bool walked = each_child(list_scope, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    if (local_name(event->tag.qname) != "cond" || !in_pml(*child, event->tag)) {
      return skip(*event);
    }
    bool trigger = false;
    if (event->kind == EventKind::Empty) {
      auto cond = build_time_condition(event->tag, TimeTarget::other());
      if (!cond) return false;
      list.push_back(std::move(*cond));
    } else {
      auto cond = read_condition(*event, *child, trigger);
      if (!cond) return false;
      list.push_back(std::move(*cond));
    }
    if (indexed_as) {
      triggers_.insert_or_assign(ConditionTriggerKey{*indexed_as, end_list, list.size() - 1},
                                 trigger);
    }
    return true;
  });
  if (!walked) return std::nullopt;
  return list;
}

std::optional<TimeCondition> OnePass::read_condition(const Event& start,
                                                     const NamespaceScope& own, bool& trigger) {
  std::optional<TimeTarget> target;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    std::optional<TimeTarget> found;
    if (local_name(event->tag.qname) == "tgtEl" && in_pml(*child, event->tag)) {
      auto read = read_target(*event, *child);
      if (!read) return false;
      found = *read;
    } else {
      auto classified = classify_condition_child(event->tag, *child);
      if (!classified || !skip(*event)) return false;
      found = *classified;
    }
    if (!found) return true;
    if (target) return false;
    target = *found;
    return true;
  });
  if (!walked) return std::nullopt;
  // The trigger pass asks whether some child is a target or a node
  // reference: exactly the children that set the target.
  trigger = target.has_value();
  auto cond = build_time_condition(start.tag, target.value_or(TimeTarget::other()));
  if (!cond) return std::nullopt;
  return std::move(*cond);
}

// A `p:tgtEl` met as a child, with its own scope, as read_target_element
// reads it.
std::optional<TimeTarget> OnePass::read_target(const Event& child, const NamespaceScope& own) {
  if (child.kind != EventKind::Start) return TimeTarget::other();
  std::optional<TimeTarget> target;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& scope) {
    auto found = classify_target_child(event->tag, *scope);
    if (!found || !skip(*event)) return false;
    if (!*found) return true;
    if (target) return false;
    target = **found;
    return true;
  });
  if (!walked) return std::nullopt;
  return target.value_or(TimeTarget::other());
}

// After the start tag of a `p:attrNameLst`, with its own scope, as
// read_attribute_name_list reads it: the first name (none when it is empty
// or blank).
std::optional<std::optional<std::string>> OnePass::read_attribute_names(
    const NamespaceScope& own) {
  bool seen = false;
  std::optional<std::string> name;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& scope) {
    const bool is_name =
        local_name(event->tag.qname) == "attrName" && in_pml(*scope, event->tag);
    std::optional<std::string> text;
    if (!is_name) {
      return skip(*event);
    }
    if (event->kind == EventKind::Start) {
      auto read = read_attribute_name_text();
      if (!read) return false;
      text = std::move(*read);
    }
    if (seen) return true;
    seen = true;
    name = std::move(text);
    return true;
  });
  if (!walked) return std::nullopt;
  return name;
}

// After the start tag of a `p:attrName`: its character data, trimmed.
std::optional<std::optional<std::string>> OnePass::read_attribute_name_text() {
  std::string collected;
  for (;;) {
    auto event = next();
    if (!event) return std::nullopt;
    if (event->kind == EventKind::End) break;
    if (event->kind == EventKind::Start) {
      if (!skip(*event)) return std::nullopt;
      continue;
    }
    if (event->kind != EventKind::Text && event->kind != EventKind::CData &&
        event->kind != EventKind::Reference) {
      continue;
    }
    if (event->kind != EventKind::Reference && !xml::check_utf8(event->raw)) return std::nullopt;
    auto decoded = decode_text(*event);
    if (!decoded) return std::nullopt;
    collected += *decoded;
  }
  const std::string_view trimmed = trim_unicode_white_space(collected);
  if (trimmed.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::string(trimmed)};
}

bool OnePass::read_behaviour_node(const Event& start, std::string_view local,
                                  const NamespaceScope& own, TimeNode& node) {
  const bool is_set = local == "set";
  bool other_before = false;
  bool stored = false;
  CommonBehaviour behaviour;
  bool seen_to = false;
  std::optional<std::string> to;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    if (!in_pml(*child, event->tag)) {
      return skip(*event);
    }
    const std::string_view name = local_name(event->tag.qname);
    if (name == "cBhvr") {
      if (event->kind == EventKind::Empty || other_before || stored) return false;
      if (!read_behaviour_body(*child, behaviour)) return false;
      stored = true;
      return true;
    }
    other_before = true;
    if (is_set && name == "to") {
      if (seen_to) return false;
      seen_to = true;
      if (event->kind == EventKind::Start) {
        auto value = read_to_value(*child);
        if (!value) return false;
        to = std::move(*value);
      }
      return true;
    }
    return skip(*event);
  });
  if (!walked) return false;
  if (!stored) return false;
  if (is_set) {
    node.value.emplace<SetNode>(SetNode{std::move(behaviour), std::move(to)});
    return true;
  }
  auto attrs = collect_attributes(start.tag);
  if (!attrs) return false;
  auto get = [&](std::string_view name) -> std::optional<std::string> {
    if (const std::string* v = find_attribute(*attrs, name)) return *v;
    return std::nullopt;
  };
  if (local == "anim") {
    node.value.emplace<AnimNode>(
        AnimNode{std::move(behaviour), get("from"), get("to"), get("by")});
  } else if (local == "animEffect") {
    node.value.emplace<AnimEffectNode>(AnimEffectNode{
        std::move(behaviour.common), behaviour.target, get("transition"), get("filter")});
  } else if (local == "animMotion") {
    node.value.emplace<AnimMotionNode>(AnimMotionNode{
        std::move(behaviour.common), behaviour.target, get("path"), get("origin")});
  } else {
    const std::string* cmd = find_attribute(*attrs, "cmd");
    node.value.emplace<CmdNode>(
        CmdNode{std::move(behaviour.common), behaviour.target,
                parse_media_command(cmd ? std::string_view(*cmd) : std::string_view{})});
  }
  return true;
}

bool OnePass::read_behaviour_body(const NamespaceScope& own, CommonBehaviour& behaviour) {
  unsigned highest = 0;
  bool common = false;
  std::optional<TimeTarget> target;
  std::optional<std::optional<std::string>> attribute_name;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const std::string_view local = local_name(event->tag.qname);
    const unsigned position = in_pml(*child, event->tag) ? behaviour_child_position(local) : 0;
    if (position == 0) {
      return skip(*event);
    }
    if (position < highest) return false;
    highest = position;
    if (position == 1) {
      if (common || !read_common(*event, *child, behaviour.common)) return false;
      common = true;
    } else if (position == 2) {
      if (target) return false;
      target = read_target(*event, *child);
      if (!target) return false;
    } else {
      if (attribute_name) return false;
      std::optional<std::string> name;
      if (event->kind == EventKind::Start) {
        auto found = read_attribute_names(*child);
        if (!found) return false;
        name = std::move(*found);
      }
      attribute_name = std::move(name);
    }
    return true;
  });
  if (!walked) return false;
  if (!common) return false;
  if (attribute_name) behaviour.attribute_name = std::move(*attribute_name);
  behaviour.target = target.value_or(TimeTarget::other());
  return true;
}

// After the start tag of a `p:set`'s `p:to`: the `val` of its one value.
std::optional<std::optional<std::string>> OnePass::read_to_value(const NamespaceScope& own) {
  bool found = false;
  std::optional<std::string> value;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const bool is_value = is_variant_value_element(local_name(event->tag.qname)) &&
                          in_pml(*child, event->tag);
    std::optional<AttributePairs> attrs;
    if (event->kind == EventKind::Start || is_value) {
      auto collected = collect_attributes(event->tag);
      if (!collected) return false;
      attrs = std::move(*collected);
    }
    if (!skip(*event)) return false;
    if (!is_value) return true;
    if (found) return false;
    found = true;
    if (const std::string* val = find_attribute(*attrs, "val")) value = *val;
    return true;
  });
  if (!walked) return std::nullopt;
  return value;
}

bool OnePass::read_media(const Event& start, const NamespaceScope& own, MediaNode& media) {
  auto attrs = collect_attributes(start.tag);
  if (!attrs) return false;
  auto full_screen =
      parse_optional_bool_attribute(find_attribute(*attrs, "fullScrn"), "fullScrn");
  if (!full_screen) return false;
  bool read = false;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const bool is_media_node = local_name(event->tag.qname) == "cMediaNode" &&
                               in_pml(*child, event->tag);
    if (!is_media_node) {
      return skip(*event);
    }
    if (event->kind == EventKind::Empty || read) return false;
    if (!read_common_media(*event, *child, media)) return false;
    read = true;
    return true;
  });
  if (!walked) return false;
  if (!read) return false;
  media.full_screen = *full_screen;
  return true;
}

bool OnePass::read_common_media(const Event& start, const NamespaceScope& own,
                                MediaNode& media) {
  constexpr std::uint32_t kMaxMediaVolume = 100000;
  auto media_attrs = collect_attributes(start.tag);
  if (!media_attrs) return false;
  unsigned highest = 0;
  bool common = false;
  AttributePairs common_attrs;
  std::optional<TimeTarget> target;
  const bool walked = each_child(own, [&](const std::optional<Event>& event,
                                       const std::optional<NamespaceScope>& child) {
    const std::string_view local = local_name(event->tag.qname);
    const unsigned position =
        !in_pml(*child, event->tag) ? 0 : local == "cTn" ? 1 : local == "tgtEl" ? 2 : 0;
    if (position == 0) {
      return skip(*event);
    }
    if (event->kind == EventKind::Start) {
      if (position < highest) return false;
      highest = position;
    } else {
      highest = position;  // an empty child is placed without an order check
    }
    if (position == 1) {
      if (common || !read_common(*event, *child, media.common)) return false;
      common = true;
      auto attrs = collect_attributes(event->tag);
      if (!attrs) return false;
      common_attrs = std::move(*attrs);
    } else {
      if (target) return false;
      target = read_target(*event, *child);
      if (!target) return false;
    }
    return true;
  });
  if (!walked) return false;
  if (!common) return false;
  auto volume = parse_optional_u32_attribute(find_attribute(*media_attrs, "vol"), "vol");
  if (!volume || (*volume && **volume > kMaxMediaVolume)) return false;
  media.volume = *volume;
  auto shown = parse_optional_bool_attribute(find_attribute(*media_attrs, "showWhenStopped"),
                                             "showWhenStopped");
  if (!shown) return false;
  const std::string* repeat = find_attribute(common_attrs, "repeatCount");
  media.repeats_indefinitely = repeat != nullptr && *repeat == "indefinite";
  auto display =
      parse_optional_bool_attribute(find_attribute(common_attrs, "display"), "display");
  if (!display) return false;
  media.shown_when_stopped = *shown ? *shown : *display;
  media.target = target.value_or(TimeTarget::other());
  return true;
}

}  // namespace

ReadTimingStepwiseWhileAlive::ReadTimingStepwiseWhileAlive() : ThreadSwitch(read_stepwise) {}

bool timing_read_stepwise() { return read_stepwise; }

std::optional<Timing> read_timing_in_one_pass(const SharedBytes& text,
                                              const NamespaceScope& parent) {
  return OnePass(text).run(parent);
}

}  // namespace quarn::pml
