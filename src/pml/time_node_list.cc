// The time-node list reader. Time nodes nest (`p:par` > `p:cTn` >
// `p:childTnLst` > `p:par` ...); this reader walks a list once with two
// explicit stacks instead of recursing: open elements, and one frame per time
// node whose end has not come yet. Each frame collects its node's own text
// with nested nodes cut out; at the node's end tag the node reader reads that
// small flat text and the frame's nested nodes become its children.

#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// These nine names match the branches of read_modelled_time_node and must change with them. A
// modelled kind left out here would be read whole in one go, and nodes nested in it would not be
// gathered as its children.
bool is_time_node_kind(std::string_view local) {
  return local == "par" || local == "seq" || local == "cmd" || local == "set" ||
         local == "anim" || local == "audio" || local == "video" ||
         local == "animMotion" || local == "animEffect";
}

// is_node_common marks the p:cTn that belongs to an open time node; below the top level, only
// lists directly under such a p:cTn hold nodes.
struct ElementFrame {
  std::string local_name;
  NamespaceScope scope;
  bool is_node_common = false;
};

// Offsets count bytes in the list. depth is the size of the element stack while the node's own
// element is on top, copied_to is the point up to which the list has been copied into text or cut
// out, and keep says whether the enclosing node takes this one as a child.
struct TimingFrame {
  std::string text;
  std::vector<TimeNode> children;
  NamespaceScope parent_scope;
  NamespaceScope element_scope;
  std::size_t depth = 0;
  std::size_t start = 0;
  std::size_t copied_to = 0;
  bool keep = false;
};

std::string nesting_error_text(std::size_t depth) {
  return "time node nesting exceeds limit " + std::to_string(kMaxTimeNodeNesting) +
         ", offending depth " + std::to_string(depth);
}

}  // namespace

// Allows just the steps that can lead down to a nested node, such as par > cTn > childTnLst > par.
// It compares local names only, so the caller must check the namespace.
bool is_structural_step(std::string_view parent, std::string_view child) {
  if (parent == "timing") return child == "tnLst";
  if (parent == "tnLst" || parent == "childTnLst" || parent == "subTnLst") {
    return is_time_node_kind(child);
  }
  if (parent == "par" || parent == "seq" || parent == "cBhvr" || parent == "cMediaNode") {
    return child == "cTn";
  }
  if (parent == "cmd" || parent == "set" || parent == "anim" || parent == "animMotion" ||
      parent == "animEffect") {
    return child == "cBhvr";
  }
  if (parent == "audio" || parent == "video") return child == "cMediaNode";
  if (parent == "cTn") return child == "childTnLst" || child == "subTnLst";
  return false;
}

Result<std::vector<TimeNode>> read_time_node_list(const SharedBytes& text,
                                                  const NamespaceScope& parent,
                                                  std::string_view list_name) {
  const std::string_view list = text.view();
  EventReader reader(list);
  std::vector<TimeNode> result;
  std::vector<ElementFrame> elements;
  std::vector<TimingFrame> frames;

  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("closing timing list"));
  }
  {
    auto scope = child_namespace_scope(parent, root->tag);
    if (!scope) return std::unexpected(scope.error());
    if (auto ok = expect_presentation_element(root->tag, *scope, list_name); !ok) {
      return std::unexpected(ok.error());
    }
    if (root->kind == EventKind::Empty) return result;
    elements.push_back({std::string(list_name), std::move(*scope), false});
  }

  // Places a finished node: into the enclosing frame's children (when it
  // sits where children are kept) or into the result.
  auto place = [&](TimeNode node, std::size_t after, bool keep) {
    if (frames.empty()) {
      result.push_back(std::move(node));
      return;
    }
    // Moving copied_to past the node is what cuts it out of the enclosing text, so the bytes
    // before it must already be appended. A node under subTnLst is cut out too but not added to
    // the children.
    frames.back().copied_to = after;
    if (keep) frames.back().children.push_back(std::move(node));
  };

  // The frame is popped first so that place sees the enclosing one. For a node at 10..100 with a
  // nested one at 40..60, text already holds 10..40, copied_to is 60, and the append below adds
  // 60..100: 70 bytes in all.
  auto complete_frame = [&](std::size_t after) -> Result<void> {
    TimingFrame frame = std::move(frames.back());
    frames.pop_back();
    frame.text.append(list.substr(frame.copied_to, after - frame.copied_to));
    auto node = read_time_node(SharedBytes(std::move(frame.text)), frame.parent_scope,
                               frame.element_scope);
    if (!node) return std::unexpected(node.error());
    if (auto* opaque = std::get_if<OpaqueNode>(&node->value)) {
      // Kept whole as it stands in the list, nested nodes included.
      opaque->source = text;
      opaque->span_start = frame.start;
      opaque->span_end = after;
    } else {
      node->common()->children = std::move(frame.children);
    }
    place(std::move(*node), after, frame.keep);
    return {};
  };

  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing timing list"));
    }
    if (event->kind == EventKind::End) {
      // Tested before the pop, while the closing element still counts: a node directly in the list
      // has depth 2, and its end tag finds the list and the node on the stack.
      if (!frames.empty() && frames.back().depth == elements.size()) {
        if (auto ok = complete_frame(event->end); !ok) return std::unexpected(ok.error());
      }
      elements.pop_back();
      if (elements.empty()) return result;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;

    const Tag tag = event->tag;
    const ElementFrame& top = elements.back();
    auto scope = child_namespace_scope(top.scope, tag);
    if (!scope) return std::unexpected(scope.error());
    const std::string_view local = local_name(tag.qname);
    const bool in_pml = element_in_namespace(*scope, tag.qname, kPresentationMlNs);
    // Size 1 means the parent is the list itself. Deeper down, with tnLst, par, cTn, childTnLst
    // open, the entry before the last is the marked cTn, so a child here is a node.
    const bool at_node_position =
        elements.size() == 1 ||
        ((top.local_name == "subTnLst" || top.local_name == "childTnLst") &&
         elements.size() >= 2 && elements[elements.size() - 2].is_node_common);
    const bool is_kind = in_pml && is_time_node_kind(local);

    if (at_node_position && !is_kind) {
      // Not a node we read through frames: read it whole at once.
      std::size_t end = event->end;
      if (event->kind == EventKind::Start) {
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        end = event->begin + captured->size();
      }
      auto node = read_time_node(text.slice(event->begin, end), top.scope, *scope);
      if (!node) return std::unexpected(node.error());
      if (auto* opaque = std::get_if<OpaqueNode>(&node->value)) {
        // The span counted from the start of the slice; source and span must change together for
        // text() to yield the same bytes from the list.
        opaque->source = text;
        opaque->span_start = event->begin;
        opaque->span_end = end;
      }
      if (!frames.empty()) {
        TimingFrame& frame = frames.back();
        frame.text.append(list.substr(frame.copied_to, event->begin - frame.copied_to));
      }
      place(std::move(*node), end, top.local_name == "childTnLst");
      continue;
    }
    // The capture only moves the reader on. copied_to stays put, so inside a frame the skipped
    // bytes still reach its text with the next append.
    if (!in_pml || !is_structural_step(top.local_name, local)) {
      if (event->kind == EventKind::Start) {
        auto skipped = reader.capture(*event);
        if (!skipped) return std::unexpected(skipped.error());
      }
      continue;
    }
    if (at_node_position) {
      // Checked before the push: with a limit of 3 and three nodes open, a fourth is refused as
      // depth 4.
      if (frames.size() >= kMaxTimeNodeNesting) {
        return std::unexpected(xml::invalid_value_error(nesting_error_text(frames.size() + 1)));
      }
      if (!frames.empty()) {
        TimingFrame& frame = frames.back();
        frame.text.append(list.substr(frame.copied_to, event->begin - frame.copied_to));
      }
      TimingFrame frame;
      frame.parent_scope = top.scope;
      frame.element_scope = *scope;
      frame.depth = elements.size() + 1;
      frame.start = event->begin;
      frame.copied_to = event->begin;
      frame.keep = elements.size() == 1 || top.local_name == "childTnLst";
      frames.push_back(std::move(frame));
      // An Empty element gets no End event and is never put on the element stack, so its frame is
      // completed at once.
      if (event->kind == EventKind::Empty) {
        if (auto ok = complete_frame(event->end); !ok) return std::unexpected(ok.error());
        continue;
      }
    }
    if (event->kind == EventKind::Start) {
      bool node_common = false;
      if (local == "cTn" && !frames.empty()) {
        // A node's p:cTn sits right under par or seq (size equals depth) or one level lower inside
        // cBhvr or cMediaNode. For a set at depth 2, the open cBhvr makes the size 3.
        const std::size_t depth = frames.back().depth;
        node_common = elements.size() == depth ||
                      (elements.size() == depth + 1 &&
                       (top.local_name == "cBhvr" || top.local_name == "cMediaNode"));
      }
      // top refers into elements and this push may reallocate it, so top must not be used
      // afterwards. scope is moved from here, after the frame took its copy.
      elements.push_back({std::string(local), std::move(*scope), node_common});
    }
  }
}

}  // namespace quarn::pml
