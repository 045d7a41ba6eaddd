/*
 * Reads a `p:transition` element into its typed view and places the result in a slide, layout or
 * master. read_transition finds the root, reads its attributes, then hands the same event reader
 * to read_transition_children, which fills in the effect and enforces the order of the children.
 * The raw source and namespace bindings are attached only once that has succeeded.
 * store_slide_transition is a separate later step that checks the transition's place among the
 * root's children.
 */
#include "pml/transition.hh"

#include "pml/alternate_content.hh"
#include "pml/namespaces.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// Never fails: a word outside the three known ones is kept as read, so "Slow" becomes Other with
// the text "Slow". An absent attribute does not come here and leaves `speed` unset.
TransitionSpeed parse_speed(const std::string& text) {
  if (text == "slow") return {TransitionSpeed::Kind::Slow, {}};
  if (text == "med") return {TransitionSpeed::Kind::Medium, {}};
  if (text == "fast") return {TransitionSpeed::Kind::Fast, {}};
  return {TransitionSpeed::Kind::Other, text};
}

Result<std::optional<std::uint64_t>> parse_u64(const std::string* value,
                                               std::string_view name) {
  if (value == nullptr) return std::optional<std::uint64_t>{};
  auto parsed = parse_decimal(*value, UINT64_MAX);
  if (!parsed) return std::unexpected(invalid_attribute_value(name, *value));
  return std::optional<std::uint64_t>{*parsed};
}

// Schema rank of a recognised child of `p:transition`.
enum class ChildKind { Effect = 1, SoundAction = 2, ExtensionList = 3 };

std::string_view label_of(ChildKind kind) {
  switch (kind) {
    case ChildKind::Effect: return "transition effect";
    case ChildKind::SoundAction: return "sndAc";
    case ChildKind::ExtensionList: return "extLst";
  }
  return {};
}

// Continues on the reader that has just delivered the root's start tag and stops at its end tag.
// Of the children it keeps only the effect; sndAc and extLst are checked for order and repetition,
// and their content stays in the source.
Result<void> read_transition_children(EventReader& reader,
                                      const NamespaceScope& scope,
                                      Transition& out) {
  // Indexed by the rank of ChildKind, 1 to 3; slot 0 is unused.
  bool seen[4] = {};
  int highest = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("closing p:transition"));
    }
    if (event->kind == EventKind::End) {
      if (local_name(event->name) == "transition") return {};
      continue;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) {
      continue;
    }
    const Tag& tag = event->tag;
    auto child = capture_child(reader, *event, scope);
    if (!child) return std::unexpected(child.error());
    const std::string_view captured = child->bytes;

    const auto ns = resolve_element_namespace(child->scope, tag.qname);
    const std::string_view local = local_name(tag.qname);
    std::optional<ChildKind> kind;
    std::optional<EffectChoice> effect;
    if (ns && *ns == kPresentationMlNs && local == "sndAc") {
      kind = ChildKind::SoundAction;
    } else if (ns && *ns == kPresentationMlNs && local == "extLst") {
      kind = ChildKind::ExtensionList;
    } else if (ns && *ns == kMarkupCompatibilityNs &&
               local == "AlternateContent") {
      // The rank is claimed even when the element is self-closing and yields no effect, so another
      // effect child after it is still a duplicate.
      kind = ChildKind::Effect;
      if (event->kind == EventKind::Start) {
        auto chosen = read_alternate_effect(captured, child->scope);
        if (!chosen) return std::unexpected(chosen.error());
        effect = std::move(*chosen);
      }
    } else {
      auto classified = classify_effect_element(tag, child->scope);
      if (!classified) return std::unexpected(classified.error());
      // Leaves before the rank checks, so unrecognised children may repeat and stand anywhere.
      if (!*classified) continue;  // not recognised: skipped unchecked
      kind = ChildKind::Effect;
      effect = std::move(*classified);
    }

    const int rank = static_cast<int>(*kind);
    if (seen[rank]) {
      return std::unexpected(xml::invalid_value_error(
          "duplicate p:" + std::string(label_of(*kind))));
    }
    // Ranks may be skipped but not go back: an effect (1) then extLst (3) passes, while sndAc (2)
    // then an effect (1) fails. An equal rank was already refused above as a duplicate.
    if (rank < highest) {
      return std::unexpected(xml::invalid_value_error(
          "p:" + std::string(label_of(*kind)) + " is out of schema order"));
    }
    seen[rank] = true;
    highest = rank;
    if (effect) {
      out.effect = std::move(effect->effect);
      out.effect_attributes = std::move(effect->attributes);
      out.morph_option = std::move(effect->morph_option);
    }
  }
}

}  // namespace

// The source is compared by its bytes, so equal text held in separate buffers counts as equal.
bool transition_eq(const Transition& a, const Transition& b) {
  return a.speed == b.speed && a.duration_ms == b.duration_ms &&
         a.advance_on_click == b.advance_on_click &&
         a.advance_after_ms == b.advance_after_ms && a.effect == b.effect &&
         a.effect_attributes == b.effect_attributes &&
         a.morph_option == b.morph_option &&
         a.source.view() == b.source.view();
}

Result<Transition> read_transition(std::string_view element,
                                   const SharedBytes& source,
                                   const NamespaceScope& parent,
                                   const NamespaceScope& snapshot) {
  EventReader reader(element);
  // The event is copied out because the loop's own one ends with each round, while the tag and
  // kind are needed further down. Whatever precedes the first element is skipped.
  Event root;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) {
      return std::unexpected(xml::missing_element_error("p:transition"));
    }
    if (event->kind == EventKind::Start || event->kind == EventKind::Empty) {
      root = *event;
      break;
    }
  }
  // The element's own declarations must be in scope before its name is checked, since its prefix
  // may be declared on the tag itself.
  auto scope = child_namespace_scope(parent, root.tag);
  if (!scope) return std::unexpected(scope.error());
  if (local_name(root.tag.qname) != "transition" ||
      !element_in_namespace(*scope, root.tag.qname, kPresentationMlNs)) {
    return std::unexpected(xml::unexpected_element_error(root.tag.qname));
  }
  auto attrs = collect_attributes(root.tag);
  if (!attrs) return std::unexpected(attrs.error());

  Transition out;
  if (const std::string* spd = find_attribute(*attrs, "spd")) {
    out.speed = parse_speed(*spd);
  }
  for (const auto& [name, value] : *attrs) {
    // An attribute without a prefix has no namespace, so a plain `dur` is passed over. The prefix
    // itself is free: what counts is that it is bound to the PowerPoint 2010 namespace. The first
    // match is used, and a malformed number there fails the whole read.
    if (local_name(name) != "dur" || name.find(':') == std::string::npos) {
      continue;
    }
    auto ns = resolve_attribute_namespace(*scope, name);
    if (!ns || *ns != kPowerPoint2010Ns) continue;
    auto dur = parse_u64(&value, "dur");
    if (!dur) return std::unexpected(dur.error());
    out.duration_ms = *dur;
    break;
  }
  auto click = parse_optional_bool_attribute(find_attribute(*attrs, "advClick"),
                                             "advClick");
  if (!click) return std::unexpected(click.error());
  out.advance_on_click = *click;
  auto after = parse_u64(find_attribute(*attrs, "advTm"), "advTm");
  if (!after) return std::unexpected(after.error());
  out.advance_after_ms = *after;

  if (root.kind == EventKind::Start) {
    auto children = read_transition_children(reader, *scope, out);
    if (!children) return std::unexpected(children.error());
  }
  out.source = source;
  // Bindings come from `snapshot` and not from `parent`, because `source` may be the enclosing
  // alternative, which starts further out than `element`.
  out.namespaces = dml::share_namespace_bindings(snapshot_namespace_scope(snapshot));
  return out;
}

// `highest_before` is an upper limit, not a position that must have been reached, so earlier
// children may be absent.
TransitionOrder transition_order(SlideRootKind kind) {
  // Slides and layouts share their root children's order up to the
  // transition (cSld, clrMapOvr, transition, timing); masters have the
  // colour map and layout id list before it.
  switch (kind) {
    case SlideRootKind::Slide: return {2, 3};
    case SlideRootKind::Layout: return {2, 3};
    case SlideRootKind::Master: return {3, 4};
  }
  // Reached only by a value outside the enumerators, which is treated as a slide.
  return {2, 3};
}

Result<void> store_slide_transition(TransitionSlot& part,
                                    Transition transition,
                                    SlideRootKind kind) {
  // Tested before the order, because storing a transition moves the position past the limit and a
  // second one would otherwise be reported as misplaced.
  if (part.has_transition()) {
    return std::unexpected(
        xml::invalid_value_error("duplicate PresentationML transition"));
  }
  const TransitionOrder order = transition_order(kind);
  // On a slide, positions 0 to 2 pass and the position then becomes 3; on a master, 3 still passes
  // and becomes 4.
  if (part.schema_position() > order.highest_before) {
    return std::unexpected(
        xml::invalid_value_error("p:transition is out of schema order"));
  }
  // The part is changed only after both checks, so a refusal leaves its slot and position as they
  // were.
  part.set_transition(std::move(transition));
  part.set_schema_position(order.after);
  return {};
}

}  // namespace quarn::pml
