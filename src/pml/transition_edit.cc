/*
 * Edits work on raw bytes and are spliced by offset, so nothing is serialised again except the
 * parts that change. edit_transition first finds the transition element, which is either the
 * stored source itself or the branch selected inside a markup-compatibility wrapper. It then
 * writes the three attributes one at a time, hands the result to edit_transition_effect for the
 * child effect, puts the element back into its surrounding bytes and reads the whole again.
 * Offsets hold only for the string they were measured in, so each attribute change parses the
 * start tag afresh.
 */
#include "pml/transition_edit.hh"

#include <algorithm>
#include <array>

#include "pml/alternate_content.hh"
#include "pml/namespaces.hh"
#include "pml/start_tag.hh"
#include "xml/error.hh"
#include "xml/writer.hh"

namespace quarn::pml {
namespace {

// Consulted only when an effect is built from nothing. An existing effect with another name can
// still have its direction changed, because that path edits the element in place.
constexpr std::array<std::string_view, 8> kAuthorable = {"cut",  "fade", "push",  "wipe",
                                                         "pull", "zoom", "split", "cover"};

// The first element of `bytes`, Eof when there is none.
Result<Event> first_of(std::string_view bytes) {
  // The reader is local, so the event's views must point into `bytes`, which has to outlive the
  // result.
  EventReader reader(bytes);
  return first_element(reader);
}

// Sets or removes one attribute of the start tag at the front of `bytes`.
Result<std::string> set_attribute(std::string_view bytes, std::string_view name,
                                  std::optional<std::string_view> value) {
  auto first = first_of(bytes);
  if (!first) return std::unexpected(first.error());
  if (first->kind == EventKind::Eof) return std::unexpected(xml::missing_element_error("transition"));
  return set_start_tag_attribute(bytes, first->tag.end, name, value);
}

// The first pair with the name wins. The nullopt for a missing name matters to the caller, since
// set_attribute takes it as an order to remove the attribute.
std::optional<std::string_view> request_value(const EffectRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Gives the bytes that take the place of one existing effect element. With the same local name the
// element is kept and only `dir` and `orient` are set or removed, so its prefix, other attributes
// and children survive. With another name it is built anew, which is allowed only when nothing but
// direction and namespace declarations would be lost: `<p:push dir="l"/>` can become a wipe, but
// an effect with a `spokes` attribute is refused.
Result<std::string> change_effect_element(std::string_view bytes,
                                          const std::optional<EffectRequest>& request) {
  // Splicing in an empty string is how the effect gets removed.
  if (!request) return std::string();
  auto first = first_of(bytes);
  if (!first) return std::unexpected(first.error());
  if (first->kind == EventKind::Eof) return std::unexpected(xml::missing_element_error("transition effect"));
  if (local_name(first->tag.qname) != request->name) {
    auto attributes = collect_attributes(first->tag);
    if (!attributes) return std::unexpected(attributes.error());
    // Only the self-closing form counts as bare; `<p:push></p:push>` does not, even with no
    // children.
    bool bare = first->kind == EventKind::Empty;
    for (const auto& [name, value] : *attributes) {
      if (name != "dir" && name != "orient" && !name.starts_with("xmlns")) bare = false;
    }
    if (!bare) {
      return std::unexpected(
          xml::invalid_value_error("transition type change cannot discard retained effect payload"));
    }
    return build_authored_effect(request);
  }
  // The second call works on the output of the first, because the tag may have changed length.
  auto with_dir = set_attribute(bytes, "dir", request_value(*request, "dir"));
  if (!with_dir) return with_dir;
  return set_attribute(*with_dir, "orient", request_value(*request, "orient"));
}

// Edits the first effect found among the transition's direct children, or inserts one when the end
// tag is reached without finding any. `parent` is the scope outside the transition; the element's
// own declarations are added here.
Result<std::string> edit_transition_effect(std::string_view bytes, const NamespaceScope& parent,
                                           const std::optional<EffectRequest>& request) {
  EventReader reader(bytes);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (first->kind == EventKind::Eof) return std::unexpected(xml::missing_element_error("transition"));
  const Tag root = first->tag;
  // `<p:transition/>` is 15 bytes: the first 13 are kept, and `></p:transition>` is added. The
  // reopened tag is no longer empty, so the call below recurses just once.
  if (root.empty) {
    // Open the element up so an effect has somewhere to go.
    std::string opened(bytes.substr(0, root.end - 2));
    opened += "></";
    opened += root.qname;
    opened += ">";
    opened += bytes.substr(root.end);
    return edit_transition_effect(opened, parent, request);
  }
  auto scope = child_namespace_scope(parent, root);
  if (!scope) return std::unexpected(scope.error());
  std::optional<std::size_t> before_trailer;  // first p:sndAc or p:extLst
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    if (event->kind == EventKind::Eof) return std::unexpected(xml::missing_element_error("closing transition"));
    // Children are consumed whole by capture, so an End event at this level is the transition's
    // own. The schema wants the effect ahead of sound and extensions, hence the insertion before
    // the first of those if there was one.
    if (event->kind == EventKind::End) {
      auto effect = build_authored_effect(request);
      if (!effect) return effect;
      const std::size_t at = before_trailer.value_or(event->begin);
      std::string out(bytes.substr(0, at));
      out += *effect;
      out += bytes.substr(at);
      return out;
    }
    if (event->kind != EventKind::Start && event->kind != EventKind::Empty) continue;
    auto child_scope = child_namespace_scope(*scope, event->tag);
    if (!child_scope) return std::unexpected(child_scope.error());
    const std::size_t start = event->tag.begin;
    std::string_view child = event->tag.raw;
    // Capturing also moves the reader past the subtree, so elements nested in a child are never
    // mistaken for children of the transition.
    if (event->kind == EventKind::Start) {
      auto captured = reader.capture(*event);
      if (!captured) return std::unexpected(captured.error());
      child = *captured;
    }
    const std::size_t end = start + child.size();
    const std::string_view local = local_name(event->tag.qname);
    // `start` and `end` are offsets in `bytes`, and everything outside them is copied unchanged.
    auto splice = [&](std::string_view replacement) {
      std::string out(bytes.substr(0, start));
      out += replacement;
      out += bytes.substr(end);
      return out;
    };
    // The effect may sit in a compatibility branch. Its offsets are relative to `child`, so the
    // wrapper is rebuilt first and then spliced into the transition. With no selected effect the
    // edit fails instead of adding a second effect beside the wrapper.
    if (local == "AlternateContent" &&
        element_in_namespace(*child_scope, event->tag.qname, kMarkupCompatibilityNs)) {
      auto located = locate_alternate_effect(child, *scope);
      if (!located) return std::unexpected(located.error());
      if (!*located) {
        return std::unexpected(xml::invalid_value_error("cannot edit an unselected transition choice"));
      }
      auto replacement = change_effect_element((*located)->element, request);
      if (!replacement) return replacement;
      std::string alternative(child.substr(0, (*located)->begin));
      alternative += *replacement;
      alternative += child.substr((*located)->end);
      return splice(alternative);
    }
    if ((local == "sndAc" || local == "extLst") &&
        element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs)) {
      // Only the first position is kept. The walk goes on, since an effect standing after these
      // elements is still edited where it is.
      if (!before_trailer) before_trailer = start;
      continue;
    }
    auto classified = classify_effect_element(event->tag, *child_scope);
    if (!classified) return std::unexpected(classified.error());
    if (!*classified) continue;
    // An effect-like name in any other namespace is passed over like an unknown child and stays as
    // it is.
    if (!element_in_namespace(*child_scope, event->tag.qname, kPresentationMlNs) &&
        !element_in_namespace(*child_scope, event->tag.qname, kPowerPoint2015Ns)) {
      continue;
    }
    auto replacement = change_effect_element(child, request);
    if (!replacement) return replacement;
    return splice(*replacement);
  }
}

}  // namespace

// The element carries its own declaration of `p` because it is spliced into transitions that may
// bind PresentationML to another prefix. An absent effect gives an empty string, so inserting the
// result changes nothing.
Result<std::string> build_authored_effect(const std::optional<EffectRequest>& effect) {
  if (!effect) return std::string();
  if (std::find(kAuthorable.begin(), kAuthorable.end(), effect->name) == kAuthorable.end()) {
    return std::unexpected(xml::invalid_value_error("unsupported authored transition"));
  }
  std::string out;
  xml::Writer w(out);
  const std::string qname = "p:" + effect->name;
  w.start(qname);
  w.attr("xmlns:p", kPresentationMlNs);
  for (const auto& [name, value] : effect->attributes) w.attr(name, value);
  w.end(qname);
  return out;
}

Result<Transition> empty_transition() {
  std::string tag = "<p:transition xmlns:p=\"";
  tag += kPresentationMlNs;
  tag += "\"/>";
  // The bytes move into shared storage before reading, and the reader is given both the view and
  // its owner.
  SharedBytes source(std::move(tag));
  return read_transition(source.view(), source, NamespaceScope(), NamespaceScope());
}

// Works on a copy of the source bytes, and any failure returns an error before a new transition
// exists.
Result<Transition> edit_transition(const Transition& current, const std::optional<EffectRequest>& effect,
                                   std::optional<std::uint64_t> duration_ms,
                                   std::optional<bool> advance_on_click,
                                   std::optional<std::uint64_t> advance_after_ms) {
  const NamespaceScope scope = new_namespace_scope(current.namespaces);
  const std::string_view source = current.source.view();

  std::string_view element = source;
  NamespaceScope parent = scope;
  // The span starts as the whole source and is narrowed to the selected transition when there is a
  // wrapper. At the end only this span is replaced.
  std::size_t span_begin = 0, span_end = source.size();
  bool alternative = false;
  auto first = first_of(source);
  if (!first) return std::unexpected(first.error());
  if (first->kind != EventKind::Eof && local_name(first->tag.qname) == "AlternateContent") {
    auto root_scope = child_namespace_scope(scope, first->tag);
    if (!root_scope) return std::unexpected(root_scope.error());
    if (element_in_namespace(*root_scope, first->tag.qname, kMarkupCompatibilityNs)) {
      auto located = locate_alternate_transition(source, scope);
      if (!located) return std::unexpected(located.error());
      if (!*located) return std::unexpected(xml::missing_element_error("selected transition"));
      element = (*located)->element;
      parent = (*located)->scope;
      span_begin = (*located)->begin;
      span_end = (*located)->end;
      alternative = true;
    }
  }

  auto opening = first_of(element);
  if (!opening) return std::unexpected(opening.error());
  if (opening->kind == EventKind::Eof) return std::unexpected(xml::missing_element_error("transition"));
  auto own_scope = child_namespace_scope(parent, opening->tag);
  if (!own_scope) return std::unexpected(own_scope.error());
  auto attributes = collect_attributes(opening->tag);
  if (!attributes) return std::unexpected(attributes.error());

  std::optional<std::string> duration_name;
  for (const auto& [name, value] : *attributes) {
    // A `dur` without a prefix has no namespace, so it cannot be the PowerPoint 2010 attribute.
    // When that one is found, its name is reused as written, whatever its prefix.
    if (local_name(name) != "dur" || name.find(':') == std::string::npos) continue;
    auto ns = resolve_attribute_namespace(*own_scope, name);
    if (ns && *ns == kPowerPoint2010Ns) {
      duration_name = name;
      break;
    }
  }
  std::string bytes(element);
  if (!duration_name) {
    std::string prefix;
    for (std::uint64_t n = 0;; ++n) {
      prefix = "fx208dur" + std::to_string(n);
      // The prefix must be neither bound in scope nor used anywhere inside the element, where a
      // child may declare it for itself. If `fx208dur0` is taken, `fx208dur1` is tried next.
      if (element.find(prefix + ":") == std::string_view::npos && !own_scope->lookup(prefix)) break;
    }
    // The namespace is declared only when a duration will be written. Otherwise the name made here
    // serves the removal below, which then has nothing to match.
    if (duration_ms) {
      auto declared = set_attribute(bytes, "xmlns:" + prefix, kPowerPoint2010Ns);
      if (!declared) return std::unexpected(declared.error());
      bytes = std::move(*declared);
    }
    duration_name = prefix + ":dur";
  }
  // These strings own the text that the loop below passes on as views. Zero is a value and gives
  // "0"; only nullopt removes the attribute.
  const std::optional<std::string> duration_text =
      duration_ms ? std::optional<std::string>(std::to_string(*duration_ms)) : std::nullopt;
  // False has to be written as "0", because a missing `advClick` means true in the schema.
  const std::optional<std::string> click_text =
      advance_on_click ? std::optional<std::string>(*advance_on_click ? "1" : "0") : std::nullopt;
  const std::optional<std::string> after_text =
      advance_after_ms ? std::optional<std::string>(std::to_string(*advance_after_ms)) : std::nullopt;
  for (const auto& [name, value] : {std::pair{*duration_name, duration_text},
                                    std::pair{std::string("advClick"), click_text},
                                    std::pair{std::string("advTm"), after_text}}) {
    auto set = set_attribute(bytes, name, value ? std::optional<std::string_view>(*value) : std::nullopt);
    if (!set) return std::unexpected(set.error());
    bytes = std::move(*set);
  }
  // `parent` is passed, not `own_scope`: the callee applies the start tag's declarations itself,
  // including one just added to `bytes`.
  auto edited = edit_transition_effect(bytes, parent, effect);
  if (!edited) return std::unexpected(edited.error());

  std::string rebuilt(source.substr(0, span_begin));
  rebuilt += *edited;
  rebuilt += source.substr(span_end);
  SharedBytes shared(std::move(rebuilt));
  // A wrapped transition must be read through its wrapper again, so that the result keeps the
  // other branches in its source.
  if (alternative) {
    auto read = read_alternate_transition(shared, scope);
    if (!read) return std::unexpected(read.error());
    if (!*read) return std::unexpected(xml::missing_element_error("p:transition in mc:AlternateContent"));
    return std::move(**read);
  }
  return read_transition(shared.view(), shared, scope, scope);
}

}  // namespace quarn::pml
