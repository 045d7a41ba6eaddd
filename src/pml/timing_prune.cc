#include "pml/timing_prune.hh"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"

namespace quarn::pml {
namespace {

// What a piece of the timing is searched for.
enum class Step : std::uint8_t {
  kNodeList,    // p:tnLst, p:childTnLst: nodes to cut or to enter
  kNodeContent, // one time node: its p:cTn, p:cBhvr or p:cMediaNode
  kCommonNode,  // p:cTn: its p:childTnLst
  kBehaviour,   // p:cBhvr, p:cMediaNode: their p:cTn
};

struct Work {
  Step step;
  std::string_view text;  // a slice of the timing's source
  NamespaceScope parent;
};

using Span = std::pair<std::size_t, std::size_t>;

bool presentation_ml(const NamespaceScope& scope, std::string_view qname) {
  return element_in_namespace(scope, qname, kPresentationMlNs);
}

bool targets(const TimeTarget& target, std::uint32_t shape_id) {
  return target.kind == TimeTarget::Kind::ShapeTarget && target.id == shape_id;
}

// The node's media or command target aims at the shape.
bool cut(const TimeNode& node, std::uint32_t shape_id) {
  if (const auto* audio = std::get_if<AudioNode>(&node.value)) return targets(audio->media.target, shape_id);
  if (const auto* video = std::get_if<VideoNode>(&node.value)) return targets(video->media.target, shape_id);
  if (const auto* cmd = std::get_if<CmdNode>(&node.value)) return targets(cmd->target, shape_id);
  return false;
}

// The children of a node that lead further down, by the node's name.
std::optional<Step> next_step(std::string_view node, std::string_view child) {
  if ((node == "par" || node == "seq") && child == "cTn") return Step::kCommonNode;
  if ((node == "anim" || node == "animEffect" || node == "animMotion" || node == "cmd" || node == "set") &&
      child == "cBhvr") {
    return Step::kBehaviour;
  }
  if ((node == "audio" || node == "video") && child == "cMediaNode") return Step::kBehaviour;
  return std::nullopt;
}

// One piece: reads its element's children, queueing what leads further
// and recording the spans of nodes to cut.
Result<void> search(const Work& work, const SharedBytes& source, std::uint32_t shape_id,
                    std::vector<Work>& queue, std::vector<Span>& spans) {
  EventReader reader(work.text);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (first->kind != EventKind::Start) return {};  // an empty element has no children
  auto own = child_namespace_scope(work.parent, first->tag);
  if (!own) return std::unexpected(own.error());
  const std::string_view own_local = local_name(first->tag.qname);
  const char* base = source.view().data();
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(ev.error());
    if (ev->kind == EventKind::Eof || ev->kind == EventKind::End) return {};
    if (ev->kind != EventKind::Start) continue;  // self-closing children hold nothing
    auto child = capture_child(reader, *ev, *own);
    if (!child) return std::unexpected(child.error());
    if (!presentation_ml(child->scope, ev->tag.qname)) continue;
    const std::string_view local = local_name(ev->tag.qname);
    switch (work.step) {
      case Step::kNodeList: {
        const std::size_t start = static_cast<std::size_t>(child->bytes.data() - base);
        auto node = read_time_node(source.slice(start, start + child->bytes.size()), *own, child->scope);
        if (!node) return std::unexpected(node.error());
        if (cut(*node, shape_id)) {
          spans.emplace_back(start, start + child->bytes.size());
        } else if (!std::holds_alternative<OpaqueNode>(node->value)) {
          queue.push_back({Step::kNodeContent, child->bytes, *own});
        }
        break;
      }
      case Step::kNodeContent:
        if (auto step = next_step(own_local, local)) queue.push_back({*step, child->bytes, *own});
        break;
      case Step::kCommonNode:
        if (local == "childTnLst") queue.push_back({Step::kNodeList, child->bytes, *own});
        break;
      case Step::kBehaviour:
        if (local == "cTn") queue.push_back({Step::kCommonNode, child->bytes, *own});
        break;
    }
  }
}

// Unsigned 32-bit decimal: an optional "+", then digits, no overflow.
std::optional<std::uint32_t> spid_value(std::string_view text) {
  text = trim_unicode_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<void> prune_timing_for_shape(Timing& timing, std::uint32_t shape_id) {
  const NamespaceScope outer = new_namespace_scope(timing.namespaces);
  const SharedBytes& source = timing.source;
  std::vector<Span> spans;
  // The timing root's own children: only its p:tnLst leads anywhere.
  {
    EventReader reader(source.view());
    auto first = first_element(reader);
    if (!first) return std::unexpected(first.error());
    if (first->kind == EventKind::Start) {
      auto root = child_namespace_scope(outer, first->tag);
      if (!root) return std::unexpected(root.error());
      // A queue, not recursion: nesting depth comes from the file.
      std::vector<Work> queue;
      for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(ev.error());
        if (ev->kind == EventKind::Eof || ev->kind == EventKind::End) break;
        if (ev->kind != EventKind::Start) continue;
        auto child = capture_child(reader, *ev, *root);
        if (!child) return std::unexpected(child.error());
        if (presentation_ml(child->scope, ev->tag.qname) && local_name(ev->tag.qname) == "tnLst") {
          queue.push_back({Step::kNodeList, child->bytes, *root});
        }
      }
      while (!queue.empty()) {
        Work work = std::move(queue.back());
        queue.pop_back();
        if (auto done = search(work, source, shape_id, queue, spans); !done) return done;
      }
    }
  }
  std::sort(spans.begin(), spans.end());
  std::string text(source.view());
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) text.erase(it->first, it->second - it->first);
  auto reread = read_timing(SharedBytes(std::move(text)), outer);
  if (!reread) return std::unexpected(reread.error());
  timing = std::move(*reread);
  return {};
}

bool timing_targets_shape_id(std::string_view text, std::uint32_t shape_id) {
  EventReader reader(text);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return true;  // unreadable timing counts as still naming it
    if (ev->kind == EventKind::Eof) return false;
    if (ev->kind != EventKind::Start && ev->kind != EventKind::Empty) continue;
    auto attributes = collect_attributes(ev->tag);
    if (!attributes) continue;
    for (const auto& [name, value] : *attributes) {
      if (local_name(name) == "spid" && spid_value(value) == shape_id) return true;
    }
  }
}

}  // namespace quarn::pml
