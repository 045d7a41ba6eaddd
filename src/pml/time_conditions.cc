// Condition lists, targets and attribute-name lists of time nodes.

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

TriggerEvent parse_trigger_event(const std::string& text) {
  static constexpr std::pair<std::string_view, TriggerEventKind> kEvents[] = {
      {"onBegin", TriggerEventKind::OnBegin},
      {"onEnd", TriggerEventKind::OnEnd},
      {"onClick", TriggerEventKind::OnClick},
      {"onNext", TriggerEventKind::OnNext},
      {"onPrev", TriggerEventKind::OnPrev},
      {"onStopAudio", TriggerEventKind::OnStopAudio},
  };
  for (const auto& [name, kind] : kEvents) {
    if (text == name) return {kind, false, {}};
  }
  // An unknown event is not an error: it takes the OnBegin kind, but the flag and the kept text
  // tell it from a real onBegin. Matching is by exact case, so "onbegin" also ends up here with
  // its own spelling.
  return {TriggerEventKind::OnBegin, true, text};
}

Result<TimeCondition> read_condition(std::string_view text,
                                     const NamespaceScope& list_scope) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) {
    return std::unexpected(xml::missing_element_error("closing p:cond"));
  }
  // Copied because the condition is built from this tag only after the reader has moved on through
  // the children.
  const Tag cond = root->tag;
  if (root->kind == EventKind::Empty) {
    return build_time_condition(cond, TimeTarget::other());
  }
  // list_scope is the scope of the surrounding list; declarations made on the condition itself are
  // added here, before its children are resolved.
  auto scope = child_namespace_scope(list_scope, cond);
  if (!scope) return std::unexpected(scope.error());
  std::optional<TimeTarget> target;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    std::optional<TimeTarget> found;
    switch (event->kind) {
      case EventKind::Eof:
        // Running out of text before the end tag is an error here, while read_condition_list
        // returns what it has gathered so far.
        return std::unexpected(xml::missing_element_error("closing p:cond"));
      case EventKind::End:
        if (local_name(event->name) == "cond") {
          // A condition without a recognised target child is valid and gets TimeTarget::other().
          return build_time_condition(cond, target.value_or(TimeTarget::other()));
        }
        continue;
      case EventKind::Start: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        // For a tgtEl this gives nothing, as its target comes from its content below. For a tn a
        // bad val is reported here, before the body is captured.
        auto classified = classify_condition_child(event->tag, *child_scope);
        if (!classified) return std::unexpected(classified.error());
        // Capturing takes the whole child, so its inner elements and its end tag do not come up as
        // events in this loop.
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        if (local_name(event->tag.qname) == "tgtEl" &&
            element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
          // The condition's scope is passed, not child_scope, because read_target_element adds the
          // declarations on tgtEl itself.
          auto read = read_target_element(*captured, *scope);
          if (!read) return std::unexpected(read.error());
          found = *read;
        } else {
          found = *classified;
        }
        break;
      }
      case EventKind::Empty: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        if (local_name(event->tag.qname) == "tgtEl" &&
            element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
          // An empty tgtEl still counts as a target, so a tn after it is a duplicate.
          found = TimeTarget::other();
        } else {
          auto classified = classify_condition_child(event->tag, *child_scope);
          if (!classified) return std::unexpected(classified.error());
          found = *classified;
        }
        break;
      }
      default:
        continue;
    }
    // Children that name no target are passed over and do not count towards the duplicate check.
    if (!found) continue;
    // A second target is refused even if it equals the first: two rtn children fail just as a tn
    // and a tgtEl do.
    if (target) {
      return std::unexpected(
          xml::invalid_value_error("duplicate p:condition target"));
    }
    target = *found;
  }
}

Result<std::optional<std::string>> read_attribute_name_text(std::string_view text) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  std::string collected;
  if (root->kind == EventKind::Start) {
    for (;;) {
      auto event = reader.next();
      if (!event) return std::unexpected(event.error());
      // Child elements are captured whole below, so the first end tag met here is the one of the
      // attribute name itself.
      if (event->kind == EventKind::Eof || event->kind == EventKind::End) break;
      if (event->kind == EventKind::Start) {
        // Text inside a child element is left out: "ppt", a child holding "z", then "_x" read as
        // "ppt_x".
        auto skipped = reader.capture(*event);
        if (!skipped) return std::unexpected(skipped.error());
        continue;
      }
      if (event->kind == EventKind::Text || event->kind == EventKind::CData ||
          event->kind == EventKind::Reference) {
        // References are excluded from the byte check and go straight to decode_text.
        if (event->kind != EventKind::Reference) {
          if (auto utf8 = xml::check_utf8(event->raw); !utf8) {
            return std::unexpected(xml::invalid_value_error(
                "cannot decode input using UTF-8: " + xml::to_string(utf8.error())));
          }
        }
        auto decoded = decode_text(*event);
        if (!decoded) return std::unexpected(decoded.error());
        // Text, CDATA and references arrive as separate events, so one name may come in several
        // pieces that are joined here.
        collected += *decoded;
      }
    }
  }
  // Trimming waits until all pieces are joined, so white space between two pieces stays and only
  // the outer ends are cut.
  const std::string_view trimmed = trim_unicode_white_space(collected);
  // A name of nothing but white space counts as no name.
  if (trimmed.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::string(trimmed)};
}

}  // namespace

Result<std::vector<TimeCondition>> read_condition_list(
    std::string_view text, const NamespaceScope& parent,
    std::string_view list_name) {
  std::vector<TimeCondition> list;
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind == EventKind::Eof) return list;
  // Done before the check for an empty element, so namespace declarations that do not read are an
  // error even on a list without conditions.
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  if (root->kind == EventKind::Empty) return list;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return list;
      case EventKind::End:
        if (local_name(event->name) == list_name) return list;
        break;
      case EventKind::Start: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        // Children of any name are captured, so a cond nested inside some other element is not
        // mistaken for a member of this list.
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        if (local_name(event->tag.qname) == "cond" &&
            element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
          // Receives the list's scope because read_condition adds the declarations on the cond
          // itself; child_scope served only to test its namespace.
          auto cond = read_condition(*captured, *scope);
          if (!cond) return std::unexpected(cond.error());
          list.push_back(std::move(*cond));
        }
        break;
      }
      case EventKind::Empty: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        if (local_name(event->tag.qname) == "cond" &&
            element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
          // With no content there is nothing to search for a target, so the condition is built
          // from the tag alone, as read_condition does for an empty root.
          auto cond = build_time_condition(event->tag, TimeTarget::other());
          if (!cond) return std::unexpected(cond.error());
          list.push_back(std::move(*cond));
        }
        break;
      }
      default:
        break;
    }
  }
}

Result<TimeCondition> build_time_condition(const Tag& cond, TimeTarget target) {
  auto attrs = collect_attributes(cond);
  if (!attrs) return std::unexpected(attrs.error());
  TimeCondition out;
  // Without an evt attribute the event keeps the default that TimeCondition gives it.
  if (const std::string* evt = find_attribute(*attrs, "evt")) {
    out.event = parse_trigger_event(*evt);
  }
  // The lookup result is passed on unchecked, so parse_time_value also decides what an absent
  // delay means.
  auto delay = parse_time_value(find_attribute(*attrs, "delay"));
  if (!delay) return std::unexpected(delay.error());
  out.delay = *delay;
  out.target = target;
  return out;
}

Result<std::optional<TimeTarget>> classify_condition_child(
    const Tag& tag, const NamespaceScope& scope) {
  // Elements of other namespaces give nothing instead of an error, so extension content in a
  // condition is tolerated.
  if (!element_in_namespace(scope, tag.qname, kPresentationMlNs)) {
    return std::optional<TimeTarget>{};
  }
  const std::string_view local = local_name(tag.qname);
  if (local == "tn") {
    auto attrs = collect_attributes(tag);
    if (!attrs) return std::unexpected(attrs.error());
    auto id = parse_required_u32_attribute(find_attribute(*attrs, "val"), "val");
    if (!id) return std::unexpected(id.error());
    return std::optional<TimeTarget>{TimeTarget::node(*id)};
  }
  // No attribute of rtn is kept, but returning a target rather than nothing makes it count in the
  // duplicate check.
  if (local == "rtn") return std::optional<TimeTarget>{TimeTarget::other()};
  return std::optional<TimeTarget>{};
}

Result<TimeTarget> read_target_element(std::string_view text,
                                       const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  // An empty tgtEl, or text without any element, has no child to name a target.
  if (root->kind != EventKind::Start) return TimeTarget::other();
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  std::optional<TimeTarget> target;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) break;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    // The target is decided from the child's start tag alone and its body is then skipped. A shape
    // target that narrows itself to some paragraphs therefore still gives just the shape id.
    auto found = classify_target_child(event->tag, *child_scope);
    if (!found) return std::unexpected(found.error());
    if (event->kind == EventKind::Start) {
      auto skipped = reader.capture(*event);
      if (!skipped) return std::unexpected(skipped.error());
    }
    if (!*found) continue;
    // For example, an spTgt with spid 4 followed by an sldTgt fails instead of letting either one
    // win.
    if (target) {
      return std::unexpected(xml::invalid_value_error("duplicate p:tgtEl target"));
    }
    target = **found;
  }
  return target.value_or(TimeTarget::other());
}

Result<std::optional<TimeTarget>> classify_target_child(
    const Tag& tag, const NamespaceScope& scope) {
  if (!element_in_namespace(scope, tag.qname, kPresentationMlNs)) {
    return std::optional<TimeTarget>{};
  }
  // Attributes are collected before the name is looked at, so ones that do not read are an error
  // on every presentation child, even one of unknown name.
  auto attrs = collect_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  const std::string_view local = local_name(tag.qname);
  if (local == "spTgt") {
    auto id = parse_required_u32_attribute(find_attribute(*attrs, "spid"), "spid");
    if (!id) return std::unexpected(id.error());
    return std::optional<TimeTarget>{TimeTarget::shape(*id)};
  }
  if (local == "sldTgt") return std::optional<TimeTarget>{TimeTarget::slide()};
  // These are recognised but carry no detail in the model. Unlike the unknown names below, they
  // occupy the single target slot.
  if (local == "sndTgt" || local == "inkTgt") {
    return std::optional<TimeTarget>{TimeTarget::other()};
  }
  return std::optional<TimeTarget>{};
}

Result<std::optional<std::string>> read_attribute_name_list(
    std::string_view text, const NamespaceScope& parent) {
  EventReader reader(text);
  auto root = first_element(reader);
  if (!root) return std::unexpected(root.error());
  if (root->kind != EventKind::Start) return std::optional<std::string>{};
  auto scope = child_namespace_scope(parent, root->tag);
  if (!scope) return std::unexpected(scope.error());
  // Kept apart from `name` because the first attrName may be blank. It then still counts as the
  // first, and a "ppt_y" after it does not replace it.
  bool seen = false;
  std::optional<std::string> name;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof || event->kind == EventKind::End) break;
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    const bool is_name =
        local_name(event->tag.qname) == "attrName" &&
        element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs);
    std::optional<std::string> text_read;
    if (event->kind == EventKind::Start) {
      auto captured = reader.capture(*event);
      if (!captured) return std::unexpected(captured.error());
      if (!is_name) continue;
      // Later names are read as well, before the check on `seen`, so one that cannot be decoded
      // fails the list although its text would not be kept.
      auto read = read_attribute_name_text(*captured);
      if (!read) return std::unexpected(read.error());
      text_read = std::move(*read);
    } else if (!is_name) {
      continue;
    }
    // A motion path names two attributes (ppt_x, ppt_y) in one list; the
    // model keeps the first name and accepts the rest.
    if (seen) continue;
    seen = true;
    name = std::move(text_read);
  }
  return name;
}

Result<void> set_attribute_name_list_once(
    std::optional<std::optional<std::string>>& slot,
    std::optional<std::string> value) {
  // The outer optional records that a list was met and the inner one whether it gave a name, so a
  // list without a name still makes a second one a duplicate.
  if (slot) return std::unexpected(xml::invalid_value_error("duplicate p:attrNameLst"));
  slot = std::move(value);
  return {};
}

Result<void> set_condition_list_once(std::optional<std::vector<TimeCondition>>& slot,
                                     std::vector<TimeCondition> list,
                                     std::string_view name) {
  // The slot is filled even by an empty list, so a second list of that name fails whatever the
  // first contained. With the name "stCondLst" the message reads "duplicate p:stCondLst".
  if (slot) {
    return std::unexpected(
        xml::invalid_value_error("duplicate p:" + std::string(name)));
  }
  slot = std::move(list);
  return {};
}

}  // namespace quarn::pml
