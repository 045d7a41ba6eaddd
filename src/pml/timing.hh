#pragma once
// The animation timing of a slide, layout or master (`p:timing`): a
// read-only tree of time nodes and the build list, plus the exact bytes they
// were read from. Writers emit `Timing::source` unchanged and edits splice
// new bytes and read them again; nothing here is ever serialised back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pml/shared_bytes.hh"
#include "pml/transition.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// A time attribute: milliseconds, or "indefinite" (also what an absent
// attribute reads as).
struct TimeValue {
  bool indefinite = true;
  std::uint64_t milliseconds = 0;

  static TimeValue ms(std::uint64_t value) { return {false, value}; }
  static TimeValue forever() { return {true, 0}; }
  friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

// An enumerated attribute value: a known variant, or (is_text) any other
// value kept exactly as read, so reading never fails on it.
template <typename Kind>
struct OpenEnum {
  Kind kind{};
  bool is_text = false;
  std::string text;  // the value as read when is_text

  friend bool operator==(const OpenEnum&, const OpenEnum&) = default;
};

enum class TriggerEventKind : std::uint8_t {
  OnBegin, OnEnd, OnClick, OnNext, OnPrev, OnStopAudio
};
using TriggerEvent = OpenEnum<TriggerEventKind>;

enum class TimeNodeFillKind : std::uint8_t {
  Hold, Remove, Freeze, TransitionFill
};
using TimeNodeFill = OpenEnum<TimeNodeFillKind>;

enum class TimeNodeRestartKind : std::uint8_t { Always, WhenNotActive, Never };
using TimeNodeRestart = OpenEnum<TimeNodeRestartKind>;

enum class TimeNodeTypeKind : std::uint8_t {
  TmRoot, MainSeq, ClickEffect, WithEffect, AfterEffect
};
using TimeNodeType = OpenEnum<TimeNodeTypeKind>;

struct TimeTarget {
  enum class Kind : std::uint8_t { ShapeTarget, SlideTarget, NodeTarget, Other };
  Kind kind = Kind::Other;
  std::uint32_t id = 0;  // shape id (ShapeTarget) or node id (NodeTarget)

  static TimeTarget shape(std::uint32_t id) { return {Kind::ShapeTarget, id}; }
  static TimeTarget node(std::uint32_t id) { return {Kind::NodeTarget, id}; }
  static TimeTarget slide() { return {Kind::SlideTarget, 0}; }
  static TimeTarget other() { return {Kind::Other, 0}; }
  friend bool operator==(const TimeTarget&, const TimeTarget&) = default;
};

struct TimeCondition {
  TimeValue delay;
  std::optional<TriggerEvent> event;
  TimeTarget target;
};

struct TimeNode;

struct CommonTimeNode {
  // Absent on nodes some writers leave unnumbered (media nodes among them).
  std::optional<std::uint32_t> id;
  std::optional<std::uint32_t> group_id;
  std::optional<std::uint32_t> preset_id;
  std::optional<std::string> preset_class;
  std::optional<std::uint32_t> preset_subtype;
  std::optional<TimeNodeType> node_type;
  std::optional<TimeNodeFill> fill;
  std::optional<TimeNodeRestart> restart;
  TimeValue duration;
  std::vector<TimeCondition> start_conditions;
  std::vector<TimeCondition> end_conditions;
  std::vector<TimeNode> children;
};

struct CommonBehaviour {
  CommonTimeNode common;
  std::optional<std::string> attribute_name;
  TimeTarget target;
};

struct MediaCommand {
  enum class Kind : std::uint8_t { Play, Pause, Stop, Seek, Text };
  Kind kind = Kind::Text;
  std::optional<std::uint64_t> offset_ms;  // Play (optional), Seek (always)
  std::string text;                        // Text

  friend bool operator==(const MediaCommand&, const MediaCommand&) = default;
};

struct MediaNode {
  CommonTimeNode common;
  TimeTarget target;
  std::optional<std::uint32_t> volume;
  bool repeats_indefinitely = false;
  std::optional<bool> shown_when_stopped;
  std::optional<bool> full_screen;
};

struct ParNode {
  CommonTimeNode common;
};
struct SeqNode {
  CommonTimeNode common;
  std::vector<TimeCondition> prev_conditions;
  std::vector<TimeCondition> next_conditions;
  std::optional<std::string> next_action;
  std::optional<bool> concurrent;
};
struct SetNode {
  CommonBehaviour behaviour;
  std::optional<std::string> to;
};
struct AnimNode {
  CommonBehaviour behaviour;
  std::optional<std::string> from, to, by;
};
struct AnimEffectNode {
  CommonTimeNode common;
  TimeTarget target;
  std::optional<std::string> transition, filter;
};
struct AnimMotionNode {
  CommonTimeNode common;
  TimeTarget target;
  std::optional<std::string> path, origin;
};
struct AudioNode {
  MediaNode media;
};
struct VideoNode {
  MediaNode media;
};
struct CmdNode {
  CommonTimeNode common;
  TimeTarget target;
  MediaCommand command;
};
// An element the tree does not model, kept whole: `span` is its byte range
// inside `source`, which many opaque nodes may share.
struct OpaqueNode {
  std::string local_name;
  SharedBytes source;
  std::uint64_t span_start = 0;
  std::uint64_t span_end = 0;
  // Why a node of a modelled kind is kept whole: the fault of its shape
  // target, which did not read. Empty for elements of other kinds.
  std::string unread_target;

  [[nodiscard]] std::string_view text() const {
    return source.view().substr(span_start, span_end - span_start);
  }
};

struct TimeNode {
  std::variant<ParNode, SeqNode, SetNode, AnimNode, AnimEffectNode,
               AnimMotionNode, AudioNode, VideoNode, CmdNode, OpaqueNode>
      value;

  // The node's common time node; nullptr for an opaque node.
  [[nodiscard]] const CommonTimeNode* common() const;
  [[nodiscard]] CommonTimeNode* common();
};

struct BuildEntry {
  std::string kind;
  std::optional<std::uint32_t> shape_id;
  std::optional<std::uint32_t> group_id;
  std::optional<std::string> build;
  std::optional<std::uint32_t> build_level;
  std::optional<bool> reverse;
  std::optional<TimeValue> advance_after;
  std::optional<bool> animate_background;
  std::optional<bool> auto_update_animated_background;
  std::optional<bool> ui_expand;
  // The fault of a spid that did not read (shape_id is then none).
  std::string unread_shape_id;
};

struct ConditionTriggerKey {
  std::uint32_t node_id = 0;
  bool end_list = false;
  std::uint64_t ordinal = 0;

  friend bool operator==(const ConditionTriggerKey&,
                         const ConditionTriggerKey&) = default;
};

struct ConditionTriggerKeyHash {
  std::size_t operator()(const ConditionTriggerKey& k) const noexcept {
    std::uint64_t h = (std::uint64_t{k.node_id} << 1) | (k.end_list ? 1 : 0);
    h ^= k.ordinal * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

using ConditionTriggers =
    std::unordered_map<ConditionTriggerKey, bool, ConditionTriggerKeyHash>;

struct Timing {
  std::vector<TimeNode> time_nodes;
  std::vector<BuildEntry> build_entries;
  SharedBytes source;  // the whole `p:timing` element, as given
  NamespaceBindings namespaces;
  ConditionTriggers condition_triggers;
};

// Reads one `p:timing` element. `parent` is the scope it sits in.
[[nodiscard]] std::expected<Timing, Error> read_timing(
    const SharedBytes& text, const NamespaceScope& parent);

}  // namespace quarn::pml
