// Searches of a timing tree for the playback nodes of one media shape. They
// recurse once per nesting level, which the list reader bounds.

#include <type_traits>

#include "pml/media_timing.hh"

namespace quarn::pml {
namespace {

// The kind is tested as well as the number, so a target of another kind that happens to carry the
// same id is not taken for the shape.
bool targets_shape(const TimeTarget& target, std::uint32_t shape_id) {
  return target.kind == TimeTarget::Kind::ShapeTarget && target.id == shape_id;
}

// The pointer leads into the variant held by `node`, so it lasts only as long as that node stays
// in place and keeps its alternative. Null means the node is neither audio nor video.
const MediaNode* media_of(const TimeNode& node) {
  if (const auto* audio = std::get_if<AudioNode>(&node.value)) return &audio->media;
  if (const auto* video = std::get_if<VideoNode>(&node.value)) return &video->media;
  return nullptr;
}

// The optional and `is_text` are tested before `kind`: a missing event or one held as text never
// counts as a click.
bool is_click_event(const TimeCondition& condition) {
  return condition.event && !condition.event->is_text &&
         (condition.event->kind == TriggerEventKind::OnClick ||
          condition.event->kind == TriggerEventKind::OnNext);
}

// `out` is shared by the whole recursion, and a command is pushed before its children are visited,
// which gives document order.
void collect_commands(const std::vector<TimeNode>& nodes, std::uint32_t shape_id,
                      std::vector<const CmdNode*>& out) {
  for (const TimeNode& node : nodes) {
    const auto* cmd = std::get_if<CmdNode>(&node.value);
    if (cmd && targets_shape(cmd->target, shape_id)) out.push_back(cmd);
    if (const CommonTimeNode* common = node.common()) {
      collect_commands(common->children, shape_id, out);
    }
  }
}

// `click` and `effect` say what the ancestors have already established. They are passed by value,
// so a click condition on one node reaches its descendants but not its siblings. An empty result
// tells the caller to go on with the next sibling.
std::optional<PlaybackTrigger> trigger_below(const std::vector<TimeNode>& nodes,
                                             std::uint32_t shape_id, bool click,
                                             bool effect) {
  for (const TimeNode& node : nodes) {
    const CommonTimeNode* common = node.common();
    if (common == nullptr) continue;  // opaque: no command, not searched
    bool node_click = click;
    for (const TimeCondition& condition : common->start_conditions) {
      node_click = node_click || is_click_event(condition);
    }
    // Unlike the click test, this looks at a single optional value; a node type held as text does
    // not count.
    const bool node_effect =
        effect || (common->node_type && !common->node_type->is_text &&
                   common->node_type->kind == TimeNodeTypeKind::ClickEffect);
    const auto* cmd = std::get_if<CmdNode>(&node.value);
    if (cmd && targets_shape(cmd->target, shape_id)) {
      // Click is tested first, so it wins wherever it sits: a click-effect parent around a command
      // with an `onClick` start condition gives OnClick, not InClickSequence.
      if (node_click) return PlaybackTrigger::OnClick;
      if (node_effect) return PlaybackTrigger::InClickSequence;
      return PlaybackTrigger::Automatic;
    }
    if (auto found = trigger_below(common->children, shape_id, node_click, node_effect)) {
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

const MediaNode* find_media_node_for_shape(const std::vector<TimeNode>& nodes,
                                           std::uint32_t shape_id) {
  for (const TimeNode& node : nodes) {
    if (const MediaNode* media = media_of(node); media && targets_shape(media->target, shape_id)) {
      return media;
    }
    // Children are searched only after the node itself failed to match, and the first hit ends the
    // search at every level.
    if (const CommonTimeNode* common = node.common()) {
      if (const MediaNode* found = find_media_node_for_shape(common->children, shape_id)) {
        return found;
      }
    }
  }
  return nullptr;
}

std::vector<const CmdNode*> collect_command_nodes_for_shape(const std::vector<TimeNode>& nodes,
                                                            std::uint32_t shape_id) {
  std::vector<const CmdNode*> out;
  collect_commands(nodes, shape_id, out);
  return out;
}

std::optional<PlaybackTrigger> find_playback_trigger(const std::vector<TimeNode>& nodes,
                                                     std::uint32_t shape_id) {
  // Nothing lies above the top-level nodes, so both inherited flags start false.
  return trigger_below(nodes, shape_id, false, false);
}

}  // namespace quarn::pml
