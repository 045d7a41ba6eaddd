// insert_media_timing: the playback nodes of a new media shape spliced into
// the bytes of `p:timing`. Every offset used is a position in the timing's
// own bytes (captures are raw slices), so nothing but the inserted text
// changes; the result must read again before it replaces the timing.

#include "pml/media_timing.hh"

#include <limits>

#include "pml/namespaces.hh"
#include "pml/timing_values.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// A timing with nothing in it but a self-closing p:tnLst, which splice_media_nodes opens up to
// take the new nodes. It declares p itself, so it does not depend on a surrounding scope.
constexpr std::string_view kEmptyTiming =
    "<p:timing xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
    "<p:tnLst/></p:timing>";

// Elements the id pass treats as nodes of a list. A name that is not here is skipped with
// everything inside it, and ids in there do not count towards the maximum.
bool is_time_node_name(std::string_view local) {
  static constexpr std::string_view kNames[] = {
      "par", "seq", "excl", "set", "cmd", "anim", "animClr", "animRot",
      "animScale", "animEffect", "animMotion", "audio", "video"};
  for (auto name : kNames) {
    if (local == name) return true;
  }
  return false;
}

// The child holding a node's `p:cTn`: the node itself for containers, its
// behaviour or media wrapper otherwise.
std::string_view time_node_wrapper(std::string_view local) {
  // An empty result means that p:cTn is a direct child. Names not tested here fall through to
  // cBhvr, so a name added to is_time_node_name needs a look here too.
  if (local == "par" || local == "seq" || local == "excl") return {};
  if (local == "audio" || local == "video") return "cMediaNode";
  return "cBhvr";
}

// One pending text of the id pass: a node list or a `p:cTn`, with the scope
// its element sits in. Views point into the timing's bytes.
struct IdWork {
  // Picks the scanner in collect_ids: scan_list when true, scan_common_time_node when false.
  bool list = true;
  std::string_view text;
  NamespaceScope parent;
};

// Matches local name and namespace, so an element under a prefix other than p still counts.
bool presentation_child(const CapturedChild& child, const Event& event,
                        std::string_view local) {
  return local_name(event.tag.qname) == local &&
         element_in_namespace(child.scope, event.tag.qname, kPresentationMlNs);
}

// The `p:cTn` children of one element (a container node, a `p:cBhvr` or a
// `p:cMediaNode`), queued for the id pass.
Result<void> queue_common_time_nodes(std::string_view text,
                                     const NamespaceScope& parent,
                                     std::string_view wrapper,
                                     std::vector<IdWork>& work) {
  // With a wrapper name, this goes down one level and calls itself without one, and that call
  // queues the p:cTn children. For p:audio it enters p:cMediaNode first and finds p:cTn there. The
  // recursion is never more than two calls deep, whatever the input.
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return {};
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    // Children are captured whole, so the first end tag met here is the root's own.
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return {};
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    if (!wrapper.empty()) {
      if (event->kind == EventKind::Start && presentation_child(*child, *event, wrapper)) {
        if (auto ok = queue_common_time_nodes(child->bytes, *scope, {}, work); !ok) {
          return ok;
        }
      }
    } else if (presentation_child(*child, *event, "cTn")) {
      // An empty p:cTn is queued too, as it can still carry an id. The scope stored is the one
      // around it, because scan_common_time_node adds the element's own declarations.
      work.push_back({false, child->bytes, *scope});
    }
  }
}

Result<void> scan_list(const IdWork& item, std::vector<IdWork>& work) {
  EventReader reader(item.text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return {};
  auto scope = child_namespace_scope(item.parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return {};
    // A time node without content cannot hold a p:cTn, so empty elements are left out.
    if (event->kind != EventKind::Start) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view local = local_name(event->tag.qname);
    if (!is_time_node_name(local) ||
        !element_in_namespace(child->scope, event->tag.qname, kPresentationMlNs)) {
      continue;
    }
    if (auto ok = queue_common_time_nodes(child->bytes, *scope, time_node_wrapper(local), work);
        !ok) {
      return ok;
    }
  }
}

// Counts this node's id and queues its nested lists. `max` only ever grows, so the order in which
// the work is done does not change the result.
Result<void> scan_common_time_node(const IdWork& item, std::uint32_t& max,
                                   std::vector<IdWork>& work) {
  EventReader reader(item.text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) return {};
  auto attrs = collect_attributes(root->tag);
  if (!attrs) return std::unexpected(attrs.error());
  if (const std::string* id = find_attribute(*attrs, "id")) {
    // An id for which parse_decimal gives no value is passed over and does not fail the pass.
    if (auto value = parse_decimal(*id, std::numeric_limits<std::uint32_t>::max())) {
      if (*value > max) max = static_cast<std::uint32_t>(*value);
    }
  }
  // An empty p:cTn ends here and not earlier, so that its id has been counted.
  if (root->kind != EventKind::Start) return {};
  auto scope = child_namespace_scope(item.parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return {};
    if (event->kind != EventKind::Start) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    // Both kinds of list hold nodes with ids of their own. Leaving one out could give a new node
    // an id that is already taken.
    if (presentation_child(*child, *event, "childTnLst") ||
        presentation_child(*child, *event, "subTnLst")) {
      work.push_back({true, child->bytes, *scope});
    }
  }
}

// Lists and `p:cTn` elements nest through each other to any depth, opaque
// nodes included (the tree reader's nesting bound does not reach inside
// those), so the walk keeps its own work list instead of recursing.
Result<void> collect_ids(IdWork first, std::uint32_t& max) {
  std::vector<IdWork> work;
  work.push_back(std::move(first));
  while (!work.empty()) {
    // The item is moved out and popped before it is scanned, because the scanners push onto `work`
    // and a reference into the vector could be left dangling.
    IdWork item = std::move(work.back());
    work.pop_back();
    auto ok = item.list ? scan_list(item, work) : scan_common_time_node(item, max, work);
    if (!ok) return ok;
  }
  return {};
}

// The largest `p:cTn` id in the node lists of the whole timing.
Result<std::uint32_t> largest_node_id(std::string_view source, const NamespaceScope& outer) {
  // Stays zero when no usable id is found, and the first new node then gets id 1.
  std::uint32_t max = 0;
  EventReader reader(source);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return max;
  auto scope = child_namespace_scope(outer, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return max;
    if (event->kind != EventKind::Start) continue;
    auto child = capture_child(reader, *event, *scope);
    if (!child) return std::unexpected(child.error());
    // The same running maximum is passed on for each list found directly under the root.
    if (presentation_child(*child, *event, "tnLst")) {
      if (auto ok = collect_max_node_id(child->bytes, *scope, max); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
}

std::string decimal(std::uint32_t value) { return std::to_string(value); }

struct MediaTexts {
  std::string fragment;  // media node, then its command
  std::string new_list;  // the fragment inside a node list of its own
};

// Writes the media node and the command that plays it as siblings, aimed at the same shape but
// with an id each.
MediaTexts media_texts(const MediaTimingRequest& request, std::uint32_t media_id,
                       std::uint32_t command_id) {
  const std::string shape = decimal(request.shape_id);
  const std::string_view kind = request.video ? "p:video" : "p:audio";
  MediaTexts texts;
  xml::Writer w(texts.fragment);
  auto shape_target = [&] {
    w.start("p:tgtEl");
    w.start("p:spTgt");
    w.attr("spid", shape);
    w.end("p:spTgt");
    w.end("p:tgtEl");
  };
  w.start(kind);
  // Both top-level elements declare p themselves, because the timing they are spliced into may use
  // another prefix for this namespace.
  w.attr("xmlns:p", kPresentationMlNs);
  w.start("p:cMediaNode");
  w.attr("vol", decimal(request.volume));
  w.attr("showWhenStopped", request.shown_when_stopped ? "1" : "0");
  w.start("p:cTn");
  w.attr("id", decimal(media_id));
  w.attr("dur", "indefinite");
  // read_common_media_node turns exactly this value into `repeats_indefinitely`; without looping
  // the attribute is left out.
  if (request.looped) w.attr("repeatCount", "indefinite");
  w.end("p:cTn");
  shape_target();
  w.end("p:cMediaNode");
  w.end(kind);

  w.start("p:cmd");
  w.attr("xmlns:p", kPresentationMlNs);
  w.attr("type", "call");
  w.attr("cmd", "playFrom(0.0)");
  w.start("p:cBhvr");
  w.start("p:cTn");
  w.attr("id", decimal(command_id));
  w.attr("dur", "1");
  w.attr("fill", "hold");
  // Automatic gets a plain condition with delay 0 and no nodeType. InClickSequence adds
  // clickEffect. OnClick adds clickEffect and also the onClick event with the shape as its target.
  if (request.trigger != PlaybackTrigger::Automatic) w.attr("nodeType", "clickEffect");
  w.start("p:stCondLst");
  w.start("p:cond");
  if (request.trigger == PlaybackTrigger::OnClick) w.attr("evt", "onClick");
  w.attr("delay", "0");
  // The target inside the condition ties the trigger to a click on this shape; the one after p:cTn
  // names what the command acts on.
  if (request.trigger == PlaybackTrigger::OnClick) shape_target();
  w.end("p:cond");
  w.end("p:stCondLst");
  w.end("p:cTn");
  shape_target();
  w.end("p:cBhvr");
  w.end("p:cmd");

  // Copies the fragment, so this must come after the last end call above. The wrapped form serves
  // a timing without a p:tnLst, the bare fragment one that has it.
  xml::Writer list(texts.new_list);
  list.start("p:tnLst");
  list.attr("xmlns:p", kPresentationMlNs);
  list.raw_span(texts.fragment);
  list.end("p:tnLst");
  return texts;
}

// The schema places p:tnLst ahead of these two, so a new list has to go in front of whichever
// comes first.
bool is_anchor_child(const NamespaceScope& scope, const Tag& tag) {
  const std::string_view local = local_name(tag.qname);
  return (local == "bldLst" || local == "extLst") &&
         element_in_namespace(scope, tag.qname, kPresentationMlNs);
}

// The timing's bytes with the texts inserted at their place.
Result<std::string> splice_media_nodes(std::string_view source, const NamespaceScope& outer,
                                       const MediaTexts& texts) {
  EventReader reader(source);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("closing p:timing"));
  }
  auto scope = child_namespace_scope(outer, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (auto ok = expect_presentation_element(root->tag, *scope, "timing"); !ok) {
    return std::unexpected(ok.error());
  }
  // A self-closing p:timing has no inside to insert into, so it is opened up around a complete
  // list.
  if (root->kind == EventKind::Empty) {
    return expand_empty_element(source, root->tag.begin, root->tag.end, root->tag.qname,
                                texts.new_list);
  }
  // Start of the first p:bldLst or p:extLst, used only if no p:tnLst turns up before the closing
  // tag.
  std::optional<std::size_t> anchor;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return std::unexpected(xml::missing_element_error("closing p:timing"));
      case EventKind::End:
        if (local_name(event->name) == "timing") {
          // No p:tnLst was found: the new list goes before the anchor, or right before the closing
          // tag if there is none.
          return insert_at_offset(source, anchor.value_or(event->begin), texts.new_list);
        }
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        const bool empty = event->kind == EventKind::Empty;
        auto child = capture_child(reader, *event, *scope);
        if (!child) return std::unexpected(child.error());
        if (presentation_child(*child, *event, "tnLst")) {
          if (empty) {
            return expand_empty_element(source, event->tag.begin, event->tag.end,
                                        event->tag.qname, texts.fragment);
          }
          auto end = find_list_end_tag(child->bytes);
          if (!end) return std::unexpected(end.error());
          // The end tag's position is relative to the captured list, which begins at its start
          // tag: a list at 120 with its end tag at 300 gives 420. Inserting there puts the new
          // nodes after the existing ones.
          return insert_at_offset(source, event->tag.begin + *end, texts.fragment);
        }
        if (!anchor && is_anchor_child(child->scope, event->tag)) anchor = event->tag.begin;
        break;
      }
      default:
        break;
    }
  }
}

Error outside_source() {
  return xml::invalid_value_error("timing insertion point is outside the source");
}

}  // namespace

std::string_view playback_trigger_name(PlaybackTrigger trigger) {
  switch (trigger) {
    case PlaybackTrigger::Automatic: return "automatic";
    case PlaybackTrigger::OnClick: return "on_click";
    case PlaybackTrigger::InClickSequence: return "in_click_sequence";
  }
  // A value that matches no case above is named like OnClick.
  return "on_click";
}

// Compares with playback_trigger_name, so the spellings are kept in one place. The match is exact:
// "on_click" is found, "OnClick" gives nothing. A trigger has to be in this list to be parsed.
std::optional<PlaybackTrigger> parse_playback_trigger(std::string_view name) {
  for (auto trigger : {PlaybackTrigger::Automatic, PlaybackTrigger::OnClick,
                       PlaybackTrigger::InClickSequence}) {
    if (playback_trigger_name(trigger) == name) return trigger;
  }
  return std::nullopt;
}

std::string_view empty_media_timing_text() { return kEmptyTiming; }

// `max` is input as well as output: the caller's value stays unless a larger id is found, so
// several calls can share one maximum.
Result<void> collect_max_node_id(std::string_view list, const NamespaceScope& parent,
                                 std::uint32_t& max) {
  return collect_ids({true, list, parent}, max);
}

Result<void> collect_common_time_node_id(std::string_view common,
                                         const NamespaceScope& parent, std::uint32_t& max) {
  return collect_ids({false, common, parent}, max);
}

// Gives the media node base + 1 and the command base + 2, so 7 leads to 8 and 9. The test comes
// before the additions because they would wrap: 4294967293 is the last base accepted, giving
// 4294967294 and 4294967295.
Result<std::pair<std::uint32_t, std::uint32_t>> allocate_node_ids(std::uint32_t base) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (base > kMax - 2) return std::unexpected(xml::invalid_value_error("timing ids are exhausted"));
  return std::pair{base + 1, base + 2};
}

// Returns where the end tag of the outermost element starts. Empty elements do not change the
// depth. For an a holding a b, with one-letter tags and no spaces, the depth goes 1, 2, 1 and the
// closing a is found at offset 10.
Result<std::size_t> find_list_end_tag(std::string_view list) {
  EventReader reader(list);
  std::size_t depth = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:tnLst"));
    }
    if (event->kind == EventKind::Start) {
      ++depth;
    } else if (event->kind == EventKind::End) {
      if (depth == 0) {
        return std::unexpected(xml::invalid_value_error("timing list has an unmatched end tag"));
      }
      if (depth == 1) return event->begin;
      --depth;
    }
  }
}

Result<std::string> insert_at_offset(std::string_view source, std::size_t offset,
                                     std::string_view text) {
  // An offset equal to the size is valid and appends the text.
  if (offset > source.size()) return std::unexpected(outside_source());
  std::string out;
  out.reserve(source.size() + text.size());
  out.append(source.substr(0, offset));
  out.append(text);
  out.append(source.substr(offset));
  return out;
}

// Replaces the slash and what follows it in the tag with a closing bracket, the content and an end
// tag. A bare p:tnLst of 10 bytes at 0 has its slash at 8, so bytes 0 to 7 are kept, attributes
// would be kept too, and `qname` supplies the same prefix for the end tag.
Result<std::string> expand_empty_element(std::string_view source, std::size_t start,
                                         std::size_t end, std::string_view qname,
                                         std::string_view content) {
  if (start > end || end > source.size()) return std::unexpected(outside_source());
  // `end` stands for not found, as a real hit is at most end - 1. The search runs backwards
  // because attribute values, such as namespace URIs, may contain slashes of their own.
  std::size_t slash = end;
  for (std::size_t i = end; i > start; --i) {
    if (source[i - 1] == '/') {
      slash = i - 1;
      break;
    }
  }
  if (slash == end) {
    return std::unexpected(xml::invalid_value_error("empty timing element lacks slash"));
  }
  std::string out;
  out.reserve(source.size() + content.size() + qname.size() + 3);
  out.append(source.substr(0, slash));
  out += '>';
  out.append(content);
  out.append("</").append(qname).append(">");
  out.append(source.substr(end));
  return out;
}

// Works on a new string and assigns `timing` last, so an error return leaves it as it was.
// `source` is a view of the old bytes and must not be used after that assignment.
Result<void> insert_media_timing(Timing& timing, const MediaTimingRequest& request) {
  // The id pass, the splice and the second reading share this scope, so prefixes declared outside
  // p:timing resolve alike in all three.
  const NamespaceScope outer = new_namespace_scope(timing.namespaces);
  const std::string_view source = timing.source.view();
  auto base = largest_node_id(source, outer);
  if (!base) return std::unexpected(base.error());
  auto ids = allocate_node_ids(*base);
  if (!ids) return std::unexpected(ids.error());
  const MediaTexts texts = media_texts(request, ids->first, ids->second);
  auto edited = splice_media_nodes(source, outer, texts);
  if (!edited) return std::unexpected(edited.error());
  auto reread = read_timing(SharedBytes(std::move(*edited)), outer);
  if (!reread) return std::unexpected(reread.error());
  timing = std::move(*reread);
  return {};
}

}  // namespace quarn::pml
