/*
 * Picks one branch of an mc:AlternateContent element and finds the transition or transition effect
 * directly inside it. select_branch chooses the branch and hands back its raw bytes with the scope
 * around it; walk_branch then reads those bytes again and passes the direct children, with their
 * own scopes, to a visitor. The locate functions report a match as raw bytes and a span, while the
 * read functions turn it into a model value. Scopes are carried through every step because names
 * are matched by the namespace a prefix is bound to, not by the prefix itself.
 */
#include "pml/alternate_content.hh"

#include "pml/namespaces.hh"

namespace quarn::pml {
namespace {

// A namespace listed here lets a Choice win over all later branches. The win is final: if the
// chosen branch then holds no transition or effect, the result is nullopt and the fallback is not
// tried.
bool is_understood_namespace(std::string_view ns) {
  return ns == kPresentationMlNs || ns == kPowerPoint2010Ns ||
         ns == kPowerPoint2015Ns;
}

// The branch the selection picks: its raw bytes, its offset within the
// alternative and the alternative's scope (the branch's parent scope).
struct SelectedBranch {
  // A view that owns nothing, so the text it points into must outlive the branch.
  std::string_view bytes;
  std::size_t offset = 0;
  // Leaves out the xmlns declarations on the branch element itself; walk_branch applies those when
  // it reads the branch tag again.
  NamespaceScope parent_scope;
};

// Transition is strict: the root must be mc:AlternateContent and its closing tag must be present.
// Effect accepts any root element and answers nullopt when the text ends early.
enum class Mode { Transition, Effect };

// Reads the children in document order and returns at the first selectable Choice, so nothing
// after it is parsed. Nullopt means that no branch applies or that the winning one is empty.
Result<std::optional<SelectedBranch>> select_branch(std::string_view alternative,
                                                    const NamespaceScope& given,
                                                    Mode mode) {
  EventReader reader(alternative);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  const Event& root = *first;
  if (root.kind == EventKind::Eof) {
    if (mode == Mode::Transition) {
      return std::unexpected(
          xml::missing_element_error("closing mc:AlternateContent"));
    }
    return std::optional<SelectedBranch>{};
  }
  auto scope = child_namespace_scope(given, root.tag);
  if (!scope) return std::unexpected(scope.error());
  if (mode == Mode::Transition &&
      (local_name(root.tag.qname) != "AlternateContent" ||
       !element_in_namespace(*scope, root.tag.qname, kMarkupCompatibilityNs))) {
    return std::unexpected(xml::unexpected_element_error(root.tag.qname));
  }
  // An empty root has no End event. Without this return the loop would run to Eof, which
  // Transition mode reports as a missing closing tag.
  if (root.kind == EventKind::Empty) return std::optional<SelectedBranch>{};

  std::optional<SelectedBranch> fallback;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        if (mode == Mode::Transition) {
          return std::unexpected(
              xml::missing_element_error("closing mc:AlternateContent"));
        }
        return std::optional<SelectedBranch>{};
      case EventKind::End:
        // Children are consumed whole, so this closes the alternative.
        return fallback;
      case EventKind::Start: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        // Captured before its name is looked at, because foreign elements and rejected choices
        // must also be consumed whole. Otherwise their inner elements would be taken for branches
        // and their End for the end of the alternative.
        auto captured = reader.capture(*event);
        if (!captured) return std::unexpected(captured.error());
        if (!element_in_namespace(*child_scope, event->tag.qname,
                                  kMarkupCompatibilityNs)) {
          break;
        }
        const std::string_view local = local_name(event->tag.qname);
        if (local == "Fallback") {
          // Remembered rather than returned, since a Choice further on can still win.
          if (!fallback) fallback = SelectedBranch{*captured, event->tag.begin, *scope};
        } else if (local == "Choice") {
          // Tested in the Choice's own scope, as the tag may itself declare the prefixes that its
          // Requires names.
          auto selected = choice_is_selected(event->tag, *child_scope);
          if (!selected) return std::unexpected(selected.error());
          if (*selected) {
            return std::optional<SelectedBranch>{
                SelectedBranch{*captured, event->tag.begin, *scope}};
          }
        }
        break;
      }
      case EventKind::Empty: {
        auto child_scope = child_namespace_scope(*scope, event->tag);
        if (!child_scope) return std::unexpected(child_scope.error());
        // Only Choice matters here: an empty Fallback has no content to record.
        if (element_in_namespace(*child_scope, event->tag.qname,
                                 kMarkupCompatibilityNs) &&
            local_name(event->tag.qname) == "Choice") {
          auto selected = choice_is_selected(event->tag, *child_scope);
          if (!selected) return std::unexpected(selected.error());
          // An empty selectable choice offers nothing, and wins.
          if (*selected) return std::optional<SelectedBranch>{};
        }
        break;
      }
      default:
        break;
    }
  }
}

// One direct child of a selected branch: its raw bytes, span within the
// branch and its own scope.
struct BranchChild {
  // tag.begin counts from the start of the branch bytes, not from the start of the alternative.
  Tag tag;
  std::string_view bytes;
  NamespaceScope scope;
};

// Walks the direct children of `branch`; `visit` returns false to stop.
template <class Visit>
Result<NamespaceScope> walk_branch(const SelectedBranch& branch, Visit visit) {
  EventReader reader(branch.bytes);
  // Stays empty when the branch bytes hold no element at all.
  NamespaceScope branch_scope;
  bool have_root = false;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) break;
    if (event->kind == EventKind::End) {
      // Children are captured whole below, so the first End after the root is the branch's own
      // closing tag.
      if (have_root) break;
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) {
      continue;
    }
    // The first element is the Choice or Fallback tag itself. It only supplies the scope for its
    // children and is not passed to visit.
    if (!have_root) {
      auto scope = child_namespace_scope(branch.parent_scope, event->tag);
      if (!scope) return std::unexpected(scope.error());
      branch_scope = std::move(*scope);
      have_root = true;
      if (event->kind == EventKind::Empty) break;
      continue;
    }
    auto child_scope = child_namespace_scope(branch_scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    // For an empty element the tag is the whole element; one with content is widened to its
    // closing tag by the capture below.
    std::string_view bytes = event->tag.raw;
    if (event->kind == EventKind::Start) {
      auto captured = reader.capture(*event);
      if (!captured) return std::unexpected(captured.error());
      bytes = *captured;
    }
    auto go_on = visit(BranchChild{event->tag, bytes, std::move(*child_scope)});
    if (!go_on) return std::unexpected(go_on.error());
  }
  return branch_scope;
}

// Attributes without namespace declarations, in document order.
AttributePairs alternate_content_without_declarations(AttributePairs attrs) {
  AttributePairs out;
  for (auto& pair : attrs) {
    // Drops xmlns and xmlns:p14, for example, and keeps an ordinary attribute such as dir.
    if (pair.first == "xmlns" || pair.first.starts_with("xmlns:")) continue;
    out.push_back(std::move(pair));
  }
  return out;
}

// Known names give their kind and an empty name; an unknown one keeps its text so that it is not
// lost. "wipe" gives {Wipe, ""}, while "dissolve" gives {Other, "dissolve"}. The comparison is
// case-sensitive.
TransitionEffect effect_from_local_name(std::string_view local) {
  static constexpr std::pair<std::string_view, TransitionEffectKind> kKinds[] = {
      {"cut", TransitionEffectKind::Cut},     {"fade", TransitionEffectKind::Fade},
      {"wipe", TransitionEffectKind::Wipe},   {"push", TransitionEffectKind::Push},
      {"zoom", TransitionEffectKind::Zoom},   {"split", TransitionEffectKind::Split},
      {"cover", TransitionEffectKind::Cover}, {"pull", TransitionEffectKind::Pull},
  };
  for (const auto& [name, kind] : kKinds) {
    if (local == name) return {kind, {}};
  }
  return {TransitionEffectKind::Other, xml::lossy_utf8(local)};
}

}  // namespace

Result<bool> choice_is_selected(const Tag& choice, const NamespaceScope& scope) {
  auto attrs = collect_attributes(choice);
  if (!attrs) return std::unexpected(attrs.error());
  const std::string* requires_value = find_attribute(*attrs, "Requires");
  // A Choice without Requires is never selected.
  if (requires_value == nullptr) return false;
  const NamespaceBindings bindings = snapshot_namespace_scope(scope);
  const std::string_view text = *requires_value;
  bool any = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // The length is in bytes, so a white space character of several bytes is stepped over as a
    // whole.
    if (std::size_t ws = unicode_white_space_length(text, i)) {
      i += ws;
      continue;
    }
    // text[i] is not white space here, so the token has at least one byte and the outer loop
    // always moves on.
    std::size_t j = i;
    while (j < text.size() && unicode_white_space_length(text, j) == 0) ++j;
    const std::string_view token = text.substr(i, j - i);
    i = j;
    any = true;
    const std::string* uri = nullptr;
    for (const auto& [prefix, bound] : bindings) {
      if (prefix == token) {
        uri = &bound;
        break;
      }
    }
    // One unbound or unknown prefix rejects the whole Choice: with Requires="p14 x", an unbound x
    // gives false even if p14 is understood.
    if (uri == nullptr || !is_understood_namespace(*uri)) return false;
  }
  // False when Requires is empty or only white space, since no prefix was checked.
  return any;
}

Result<std::optional<EffectChoice>> classify_effect_element(
    const Tag& tag, const NamespaceScope& scope) {
  const auto ns = resolve_element_namespace(scope, tag.qname);
  if (!ns) return std::optional<EffectChoice>{};
  const std::string_view local = local_name(tag.qname);
  if (*ns == kPresentationMlNs) {
    // Without this test both would come out as TransitionEffectKind::Other, because every
    // remaining name in this namespace is accepted as an effect.
    if (local == "sndAc" || local == "extLst") return std::optional<EffectChoice>{};
    auto attrs = collect_attributes(tag);
    if (!attrs) return std::unexpected(attrs.error());
    return std::optional<EffectChoice>{EffectChoice{
        effect_from_local_name(local), alternate_content_without_declarations(std::move(*attrs)),
        MorphOption{}}};
  }
  if (*ns == kPowerPoint2015Ns && local == "morph") {
    auto attrs = collect_attributes(tag);
    if (!attrs) return std::unexpected(attrs.error());
    // A missing option stays distinct from a present one, whose text is kept as written without
    // checking it against known values. The attribute list of a morph is left empty.
    MorphOption option{MorphOption::Kind::NoOption, {}};
    if (const std::string* value = find_attribute(*attrs, "option")) {
      option = MorphOption{MorphOption::Kind::Option, *value};
    }
    return std::optional<EffectChoice>{EffectChoice{
        TransitionEffect{TransitionEffectKind::Morph, {}}, {}, std::move(option)}};
  }
  return std::optional<EffectChoice>{};
}

namespace {

// The one child of the selected branch that `matches` (Result<bool> for a
// BranchChild) accepts: its bytes, span within the alternative and the
// branch's scope; nullopt when none does. A second match is an error naming
// `element`.
template <class Located, class Matches>
Result<std::optional<Located>> locate_in_branch(std::string_view alternative,
                                                const NamespaceScope& scope, Mode mode,
                                                std::string_view element, Matches matches) {
  auto branch = select_branch(alternative, scope, mode);
  if (!branch) return std::unexpected(branch.error());
  // No branch to search, which includes a selected Choice that is empty.
  if (!*branch) return std::optional<Located>{};
  std::optional<Located> found;
  auto branch_scope = walk_branch(**branch, [&](BranchChild child) -> Result<bool> {
    auto matched = matches(child);
    if (!matched) return std::unexpected(matched.error());
    if (!*matched) return true;
    // The walk goes on after a match so that a second one is found and refused instead of being
    // silently dropped.
    if (found) {
      return std::unexpected(xml::invalid_value_error(
          "duplicate " + std::string(element) + " in selected compatibility branch"));
    }
    // Filled by position, so Located must keep the order element, scope, begin, end.
    // child.tag.begin is relative to the branch: with the branch at 40, the child at 25 and 30
    // bytes long, the span is 65 to 95.
    found = Located{child.bytes, {}, (*branch)->offset + child.tag.begin,
                    (*branch)->offset + child.tag.begin + child.bytes.size()};
    return true;
  });
  if (!branch_scope) return std::unexpected(branch_scope.error());
  // walk_branch hands over the branch scope only when it finishes, so the scope left empty above
  // is filled in here.
  if (found) found->scope = std::move(*branch_scope);
  return found;
}

}  // namespace

Result<std::optional<AlternateTransition>> locate_alternate_transition(
    std::string_view alternative, const NamespaceScope& parent) {
  return locate_in_branch<AlternateTransition>(
      alternative, parent, Mode::Transition, "p:transition",
      [](const BranchChild& child) -> Result<bool> {
        return local_name(child.tag.qname) == "transition" &&
               element_in_namespace(child.scope, child.tag.qname, kPresentationMlNs);
      });
}

Result<std::optional<Transition>> read_alternate_transition(
    const SharedBytes& alternative, const NamespaceScope& root_scope) {
  auto located = locate_alternate_transition(alternative.view(), root_scope);
  if (!located) return std::unexpected(located.error());
  if (!*located) return std::optional<Transition>{};
  // The element is read in the branch's scope, which includes declarations made on the alternative
  // and on the branch tag; root_scope alone would miss those.
  auto transition = read_transition((*located)->element, alternative,
                                    (*located)->scope, root_scope);
  if (!transition) return std::unexpected(transition.error());
  return std::optional<Transition>{std::move(*transition)};
}

Result<std::optional<AlternateEffect>> locate_alternate_effect(
    std::string_view alternative, const NamespaceScope& scope) {
  return locate_in_branch<AlternateEffect>(
      alternative, scope, Mode::Effect, "p:effect",
      [](const BranchChild& child) -> Result<bool> {
        // Uses the same classification as read_alternate_effect, so both settle on the same
        // element. An error in the element's attributes is passed on, not taken as "no match".
        auto effect = classify_effect_element(child.tag, child.scope);
        if (!effect) return std::unexpected(effect.error());
        return effect->has_value();
      });
}

Result<std::optional<EffectChoice>> read_alternate_effect(
    std::string_view alternative, const NamespaceScope& scope) {
  // Takes the same steps as locate_in_branch, including the refusal of a second effect, but keeps
  // the classified value instead of a span. A change to the matching rules has to be made in both.
  auto branch = select_branch(alternative, scope, Mode::Effect);
  if (!branch) return std::unexpected(branch.error());
  if (!*branch) return std::optional<EffectChoice>{};
  std::optional<EffectChoice> found;
  auto walked = walk_branch(**branch, [&](BranchChild child) -> Result<bool> {
    auto effect = classify_effect_element(child.tag, child.scope);
    if (!effect) return std::unexpected(effect.error());
    if (!*effect) return true;
    if (found) {
      return std::unexpected(xml::invalid_value_error(
          "duplicate p:effect in selected compatibility branch"));
    }
    found = std::move(*effect);
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  return found;
}

}  // namespace quarn::pml
