#pragma once
// Playback timing of a movie or sound shape: the two time nodes that make a
// media shape play (a media node and a "playFrom" command), spliced into the
// bytes of a slide's `p:timing`, and the searches that find such nodes again
// for one shape, whoever wrote them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pml/timing.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// What starts playback. The numbers are stable: they are stored.
enum class PlaybackTrigger : std::uint8_t {
  Automatic = 0,        // no click needed
  OnClick = 1,          // a click on the media shape itself
  InClickSequence = 2,  // one step of the slide's click sequence
};

// "automatic", "on_click", "in_click_sequence".
[[nodiscard]] std::string_view playback_trigger_name(PlaybackTrigger trigger);
[[nodiscard]] std::optional<PlaybackTrigger> parse_playback_trigger(
    std::string_view name);

struct MediaTimingRequest {
  bool video = true;  // false: audio
  std::uint32_t shape_id = 0;
  std::uint32_t volume = 100000;
  bool looped = false;
  bool shown_when_stopped = false;
  PlaybackTrigger trigger = PlaybackTrigger::OnClick;
};

// The timing a slide without one starts from: `p:timing` holding an empty
// node list, declaring its own prefix.
[[nodiscard]] std::string_view empty_media_timing_text();

// Appends the media node and its command for `request.shape_id` to the first
// node list of `timing` (creating the list when there is none), with the two
// ids above every `p:cTn` id in the node lists. The timing is replaced by a
// reading of the new bytes only when they read; on failure it is unchanged.
[[nodiscard]] Result<void> insert_media_timing(Timing& timing,
                                               const MediaTimingRequest& request);

// Raises `max` to the largest `p:cTn` id in one node list (`p:tnLst`,
// `p:childTnLst` or `p:subTnLst`), nested lists and opaque nodes included.
[[nodiscard]] Result<void> collect_max_node_id(std::string_view list,
                                               const NamespaceScope& parent,
                                               std::uint32_t& max);
// The same for one `p:cTn` and the lists below it.
[[nodiscard]] Result<void> collect_common_time_node_id(
    std::string_view common, const NamespaceScope& parent, std::uint32_t& max);
// (base + 1, base + 2), or "timing ids are exhausted".
[[nodiscard]] Result<std::pair<std::uint32_t, std::uint32_t>> allocate_node_ids(
    std::uint32_t base);
// Offset of the end tag that closes the list element opening `list`.
[[nodiscard]] Result<std::size_t> find_list_end_tag(std::string_view list);
[[nodiscard]] Result<std::string> insert_at_offset(std::string_view source,
                                                   std::size_t offset,
                                                   std::string_view text);
// The self-closing tag at [start, end) of `source` opened into a start tag,
// `content` and an end tag named `qname`; its attributes stay as written.
[[nodiscard]] Result<std::string> expand_empty_element(
    std::string_view source, std::size_t start, std::size_t end,
    std::string_view qname, std::string_view content);

// The searches below walk `nodes` depth first, a node before its children,
// and never look inside opaque nodes. Results point into the searched tree.

// The media node of the first audio or video node targeting the shape.
[[nodiscard]] const MediaNode* find_media_node_for_shape(
    const std::vector<TimeNode>& nodes, std::uint32_t shape_id);
// Every command node targeting the shape, in document order.
[[nodiscard]] std::vector<const CmdNode*> collect_command_nodes_for_shape(
    const std::vector<TimeNode>& nodes, std::uint32_t shape_id);
// What starts the first command targeting the shape: a click start condition
// ("onClick"/"onNext") on it or an ancestor makes it on_click, else a
// click-effect node type on it or an ancestor in_click_sequence, else
// automatic. None when no command targets the shape.
[[nodiscard]] std::optional<PlaybackTrigger> find_playback_trigger(
    const std::vector<TimeNode>& nodes, std::uint32_t shape_id);

}  // namespace quarn::pml
