// The second pass of the timing reader: for every start and end condition
// of every identified time node, whether it names a trigger. It reads the
// conditions straight from the text, so nodes kept opaque are covered too.

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// One entry per element the walk has descended into. `scope` includes the element's own
// declarations, and `id` is set only for a p:cTn whose id parsed.
struct ConditionTriggersOpenElement {
  std::string local_name;
  NamespaceScope scope;
  bool is_ctn = false;
  std::optional<std::uint32_t> id;
};

// A false result has two meanings, so the caller must look at `error` before trusting it: either
// the child is no trigger, or classifying it failed.
bool is_trigger_child(const Tag& tag, const NamespaceScope& scope, Result<void>& error) {
  if (!element_in_namespace(scope, tag.qname, kPresentationMlNs)) return false;
  if (local_name(tag.qname) == "tgtEl") return true;
  auto classified = classify_condition_child(tag, scope);
  if (!classified) {
    error = std::unexpected(classified.error());
    return false;
  }
  return classified->has_value();
}

// Stops at the first trigger child, so what follows it in the condition is not read. `list_scope`
// is the scope of the surrounding list; the condition's own declarations are added here.
Result<bool> condition_has_trigger(std::string_view text, const NamespaceScope& list_scope) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return false;
  auto scope = child_namespace_scope(list_scope, root->tag);
  if (!scope) return std::unexpected(scope.error());
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    // Children are captured whole below, so the first end tag seen here closes the condition
    // itself.
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return false;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    Result<void> error;
    const bool trigger = is_trigger_child(event->tag, *child_scope, error);
    // Result<void> starts out as success, so this fails only if is_trigger_child stored an error.
    if (!error) return std::unexpected(error.error());
    if (trigger) return true;
    if (event->kind == EventKind::Start) {
      auto skipped = reader.capture(*event);
      if (!skipped) return std::unexpected(skipped.error());
    }
  }
}

}  // namespace

// Adds one entry per p:cond, with or without a trigger, keyed by node id, list kind and ordinal.
// `ctn_scope` is the scope of the p:cTn, because the list's own start tag is read again from
// `text`.
Result<void> index_condition_list(std::string_view text, const NamespaceScope& ctn_scope,
                                  std::uint32_t node_id, bool end_list,
                                  ConditionTriggers& map) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return {};
  auto scope = child_namespace_scope(ctn_scope, root->tag);
  if (!scope) return std::unexpected(scope.error());
  std::uint64_t ordinal = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) return {};
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    const bool is_cond = local_name(event->tag.qname) == "cond" &&
                         element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs);
    bool trigger = false;
    if (event->kind == EventKind::Start) {
      // Captured even when it is not a condition, to move the reader past its content; otherwise a
      // nested end tag would end the loop early.
      auto captured = reader.capture(*event);
      if (!captured) return std::unexpected(captured.error());
      if (!is_cond) continue;
      auto found = condition_has_trigger(*captured, *scope);
      if (!found) return std::unexpected(found.error());
      trigger = *found;
    } else if (!is_cond) {
      continue;
    }
    // Only p:cond elements advance the ordinal: cond, another element, cond gives 0 and 1. If a
    // node id occurs twice, the later node's entries replace the earlier ones with the same list
    // and ordinal.
    map.insert_or_assign(ConditionTriggerKey{node_id, end_list, ordinal}, trigger);
    ++ordinal;
  }
}

// Walks the timing tree with an explicit stack, going down only through structural steps and
// capturing everything else whole. Hence each end tag the loop meets belongs to the element on top
// of `open`, and the pop below stays in step.
Result<void> index_condition_triggers(std::string_view text, const NamespaceScope& parent,
                                      ConditionTriggers& map) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) return {};
  std::vector<ConditionTriggersOpenElement> open;
  {
    auto scope = child_namespace_scope(parent, root->tag);
    if (!scope) return std::unexpected(scope.error());
    if (auto ok = expect_presentation_element(root->tag, *scope, "timing"); !ok) {
      return std::unexpected(ok.error());
    }
    if (root->kind == EventKind::Empty) return {};
    open.push_back({"timing", std::move(*scope), false, std::nullopt});
  }
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return {};
    if (event->kind == EventKind::End) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    // The stack is empty once p:timing has closed, and whatever follows it is ignored.
    if (open.empty()) continue;
    const ConditionTriggersOpenElement& top = open.back();
    auto scope = child_namespace_scope(top.scope, event->tag);
    if (!scope) return std::unexpected(scope.error());
    const std::string_view local = local_name(event->tag.qname);
    const bool in_pml = element_in_namespace(*scope, event->tag.qname, kPresentationMlNs);
    const bool identified_ctn = top.is_ctn && top.id.has_value();
    // Moves past the current element. An empty one has no content and no end tag, so nothing needs
    // doing.
    auto skip = [&]() -> Result<void> {
      if (event->kind == EventKind::Start) {
        auto skipped = reader.capture(*event);
        if (!skipped) return std::unexpected(skipped.error());
      }
      return {};
    };
    // Foreign children go first, so the test below can compare local names alone.
    if (identified_ctn && !in_pml) {
      if (auto ok = skip(); !ok) return std::unexpected(ok.error());
      continue;
    }
    if (identified_ctn && (local == "stCondLst" || local == "endCondLst")) {
      // For an empty list this is just the tag, and index_condition_list returns without adding
      // entries.
      std::string_view list = event->tag.raw;
      if (event->kind == EventKind::Start) {
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        list = *captured;
      }
      if (auto ok = index_condition_list(list, top.scope, *top.id, local == "endCondLst", map);
          !ok) {
        return std::unexpected(ok.error());
      }
      continue;
    }
    if (in_pml && is_structural_step(top.local_name, local)) {
      ConditionTriggersOpenElement element{std::string(local), std::move(*scope), local == "cTn", std::nullopt};
      if (element.is_ctn) {
        auto attrs = collect_attributes(event->tag);
        if (!attrs) return std::unexpected(attrs.error());
        if (const std::string* id = find_attribute(*attrs, "id")) {
          // An id that does not parse is no error in this pass: the node stays unidentified and
          // its conditions get no entries.
          if (auto parsed = parse_decimal(*id, UINT32_MAX)) {
            element.id = static_cast<std::uint32_t>(*parsed);
          }
        }
      }
      // An empty element gets no end tag, so pushing it would leave the stack one too deep. The
      // push may also move the stack's storage, so `top` must not be used after it.
      if (event->kind == EventKind::Start) open.push_back(std::move(element));
      continue;
    }
    if (auto ok = skip(); !ok) return std::unexpected(ok.error());
  }
}

}  // namespace quarn::pml
