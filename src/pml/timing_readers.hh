#pragma once
// The readers that build the timing tree, one per element family. Each is
// handed the bytes of exactly one element and the scope of its parent, runs
// its own event reader over them, captures every child written with a start
// tag before handing it on, and considers only PresentationML children.
// None recurses per nesting level of the time-node tree: the list reader
// hands every node reader a flat text whose nested nodes are cut out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pml/shared_bytes.hh"
#include "pml/timing.hh"
#include "pml/xml_support.hh"

namespace quarn::pml {

// Conditions and targets.
[[nodiscard]] Result<std::vector<TimeCondition>> read_condition_list(
    std::string_view text, const NamespaceScope& parent,
    std::string_view list_name);
[[nodiscard]] Result<TimeCondition> build_time_condition(const Tag& cond,
                                                         TimeTarget target);
[[nodiscard]] Result<std::optional<TimeTarget>> classify_condition_child(
    const Tag& tag, const NamespaceScope& scope);
[[nodiscard]] Result<TimeTarget> read_target_element(
    std::string_view text, const NamespaceScope& parent);
[[nodiscard]] Result<std::optional<TimeTarget>> classify_target_child(
    const Tag& tag, const NamespaceScope& scope);
[[nodiscard]] Result<std::optional<std::string>> read_attribute_name_list(
    std::string_view text, const NamespaceScope& parent);
[[nodiscard]] Result<void> set_attribute_name_list_once(
    std::optional<std::optional<std::string>>& slot,
    std::optional<std::string> value);
[[nodiscard]] Result<void> set_condition_list_once(
    std::optional<std::vector<TimeCondition>>& slot,
    std::vector<TimeCondition> list, std::string_view name);

// Common time node.
[[nodiscard]] Result<CommonTimeNode> read_common_time_node(
    std::string_view text, const NamespaceScope& parent);
[[nodiscard]] Result<CommonTimeNode> read_common_time_node_attributes(
    const Tag& tag);
// `seen` has one flag per position 1 to 6 (index 0 unused).
[[nodiscard]] Result<void> check_child_order(bool (&seen)[7], unsigned& highest,
                                             unsigned position,
                                             std::string_view local);
[[nodiscard]] Result<void> set_common_time_node_once(
    std::optional<CommonTimeNode>& slot, CommonTimeNode node);
[[nodiscard]] Error missing_common_time_node_error();
[[nodiscard]] unsigned common_time_node_child_position(std::string_view local);
[[nodiscard]] unsigned sequence_child_position(std::string_view local);
[[nodiscard]] unsigned behaviour_child_position(std::string_view local);
[[nodiscard]] bool is_variant_value_element(std::string_view local);

// Behaviours and media commands.
[[nodiscard]] Result<CommonBehaviour> read_common_behaviour(
    std::string_view text, const NamespaceScope& parent);
[[nodiscard]] Result<std::optional<std::string>> read_set_to_value(
    std::string_view text, const NamespaceScope& parent);
struct CmdParts {
  CommonTimeNode common;
  TimeTarget target;
  MediaCommand command;
};
[[nodiscard]] Result<CmdParts> read_cmd_node(std::string_view text,
                                             const NamespaceScope& parent);
[[nodiscard]] MediaCommand parse_media_command(std::string_view text);

// Media.
[[nodiscard]] Result<MediaNode> read_media_node(std::string_view text,
                                                const NamespaceScope& parent,
                                                bool is_video);

// Time nodes.
[[nodiscard]] Result<TimeNode> read_time_node(const SharedBytes& text,
                                              const NamespaceScope& parent,
                                              const NamespaceScope& own);
[[nodiscard]] TimeNode new_opaque_time_node(std::string_view local,
                                            const SharedBytes& text);
[[nodiscard]] Result<CommonTimeNode> read_par_node(std::string_view text,
                                                   const NamespaceScope& parent);
[[nodiscard]] Result<SeqNode> read_seq_node(std::string_view text,
                                            const NamespaceScope& parent);
[[nodiscard]] Result<std::vector<TimeNode>> read_time_node_list(
    const SharedBytes& text, const NamespaceScope& parent,
    std::string_view list_name);
[[nodiscard]] bool is_structural_step(std::string_view parent,
                                      std::string_view child);

// Build list.
[[nodiscard]] Result<std::vector<BuildEntry>> read_build_list(
    std::string_view text, const NamespaceScope& parent);
[[nodiscard]] Result<BuildEntry> read_build_entry(const Tag& tag);

// Condition trigger index (the second pass of read_timing).
[[nodiscard]] Result<void> index_condition_triggers(std::string_view text,
                                                    const NamespaceScope& parent,
                                                    ConditionTriggers& map);
[[nodiscard]] Result<void> index_condition_list(std::string_view text,
                                                const NamespaceScope& ctn_scope,
                                                std::uint32_t node_id,
                                                bool end_list,
                                                ConditionTriggers& map);

}  // namespace quarn::pml
