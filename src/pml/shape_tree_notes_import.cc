/*
 * Merges a source notes master's shape tree into a notes slide's tree on a clone, which replaces
 * the caller's tree only after the last check. The source is written as text, its shape ids are
 * replaced there and the text is read back, so definitions and references change together.
 * Placeholders are matched on the trees as passed in; the child indexes found then serve the later
 * phases too, since neither the rereading nor the cloning reorders children. Where each source
 * child lands in turn decides where the raw tokens between the source's children go.
 */
#include "pml/shape_tree_notes_import.hh"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "dml/namespaces.hh"
#include "dml/shape_properties_merge.hh"
#include "pml/namespaces.hh"
#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_search.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_tree_edit.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Only sp and pic children can yield a placeholder; any other kind gives null and is therefore
// copied like an ordinary shape. The pointer aims into `e`, so it must not outlive it.
const PlaceholderRef* shape_tree_notes_import_placeholder_of(const ShapeElement& e) {
  if (const auto* sp = e.sp()) return sp->non_visual.placeholder ? &*sp->non_visual.placeholder : nullptr;
  if (const auto* pic = e.pic()) return pic->non_visual.placeholder ? &*pic->non_visual.placeholder : nullptr;
  return nullptr;
}

// Whether the notes slide's `child` is the box of the notes master's
// placeholder `target`, by the rule the notes page is drawn with: PowerPoint
// numbers a notes slide's placeholders on their own, so its body (idx 1)
// shares the master date's idx; an idx never joins unrelated kinds.
bool notes_child_corresponds(const ShapeElement& child, const PlaceholderRef& target) {
  const PlaceholderRef* ph = shape_tree_notes_import_placeholder_of(child);
  return ph != nullptr && notes_placeholders_correspond(placeholder_key_of(target), placeholder_key_of(*ph));
}

// For each root child of the notes master's tree, the root children of the
// notes slide that are its box: those it corresponds to; failing any, those
// of a kindred type that no master placeholder corresponds to and no earlier
// one took (a body of idx 1 under a master body of idx 3), as on the drawn
// notes page. More than one is an ambiguity the caller refuses, as the
// notes page refuses two placeholders that stand for one box.
std::vector<std::vector<std::size_t>> notes_master_boxes(const std::vector<ShapeElement>& master,
                                                         const std::vector<ShapeElement>& notes) {
  // The whole master is scanned before any box is chosen, so the kindred fallback below cannot
  // take a notes child that a later master placeholder corresponds to.
  std::vector<bool> answered(notes.size(), false);
  for (const auto& child : master) {
    if (const PlaceholderRef* ph = shape_tree_notes_import_placeholder_of(child)) {
      for (std::size_t i = 0; i < notes.size(); ++i)
        if (notes_child_corresponds(notes[i], *ph)) answered[i] = true;
    }
  }
  std::vector<std::vector<std::size_t>> boxes(master.size());
  std::vector<bool> taken(notes.size(), false);
  for (std::size_t m = 0; m < master.size(); ++m) {
    const PlaceholderRef* ph = shape_tree_notes_import_placeholder_of(master[m]);
    if (ph == nullptr) continue;
    std::vector<std::size_t>& matches = boxes[m];
    for (std::size_t i = 0; i < notes.size(); ++i)
      if (notes_child_corresponds(notes[i], *ph)) matches.push_back(i);
    if (matches.empty()) {
      for (std::size_t i = 0; i < notes.size(); ++i) {
        const PlaceholderRef* own = shape_tree_notes_import_placeholder_of(notes[i]);
        if (own && !answered[i] && !taken[i] &&
            placeholder_types_kindred(placeholder_key_of(*ph), placeholder_key_of(*own)))
          matches.push_back(i);
      }
    }
    // Only a sole match is marked as taken; a longer list makes the import fail in any case.
    if (matches.size() == 1) taken[matches[0]] = true;
  }
  return boxes;
}

// Zero offsets and extents count as absent; what is then left of nothing
// counts as no transform.
GroupShapeProperties reduced(const GroupShapeProperties& gp) {
  GroupShapeProperties out = gp;
  if (out.xfrm) {
    auto& x = *out.xfrm;
    // A pair is dropped only when both of its numbers are zero: (0, 0) goes, (0, 5) stays. A
    // rotation, flip, attribute or raw child also keeps the transform.
    if (x.off && x.off->x == 0 && x.off->y == 0) x.off.reset();
    if (x.ext && x.ext->cx == 0 && x.ext->cy == 0) x.ext.reset();
    if (x.ch_off && x.ch_off->x == 0 && x.ch_off->y == 0) x.ch_off.reset();
    if (x.ch_ext && x.ch_ext->cx == 0 && x.ch_ext->cy == 0) x.ch_ext.reset();
    if (!x.off && !x.ext && !x.ch_off && !x.ch_ext && x.rot == 0 && !x.flip_h && !x.flip_v &&
        x.attributes.empty() && x.opaque.empty())
      out.xfrm.reset();
  }
  return out;
}

// The namespace context that a root's attributes and raw tokens are read in. The bindings at the
// head are the same for each root, so two contexts differ only through the roots' own
// declarations. `xmlns` binds the empty prefix; `xmlns:a16` loses its first six characters and
// binds `a16`.
NamespaceScope root_context(const GroupShape& root) {
  NamespaceBindings b = {{"p", std::string(kPresentationMlNs)},
                         {"a", std::string(kDrawingMlNs)},
                         {"r", std::string(kRelationshipsNs)},
                         {"mc", std::string(kMarkupCompatibilityNs)},
                         {"xml", std::string(kXmlNs)}};
  for (const auto& a : root.attributes)
    if (dml::is_namespace_declaration(a.name)) b.emplace_back(a.name == "xmlns" ? std::string() : a.name.substr(6), a.value);
  return new_namespace_scope(b);
}

// An attribute name with its prefix replaced by the namespace it stands for, so names compare
// equal even when two trees use different prefixes.
struct Expanded {
  std::string ns;
  std::string local;
  bool operator==(const Expanded&) const = default;
};

// A name without a colon gets no namespace, as a default namespace does not apply to attributes.
// An unbound prefix gives nullopt, which must not be mistaken for that case.
std::optional<Expanded> expand(const NamespaceScope& scope, std::string_view name) {
  std::size_t c = name.rfind(':');
  if (c == std::string_view::npos) return Expanded{"", std::string(name)};
  auto uri = scope.lookup(name.substr(0, name.find(':')));
  if (!uri) return std::nullopt;
  return Expanded{std::string(*uri), std::string(name.substr(c + 1))};
}

// Looks at the first event only, so a token that is a comment gives false and the element's
// content goes unchecked. Declarations on the element itself are added to `scope` before its name
// is resolved.
Result<bool> is_pml_ext_list(std::string_view xml, const NamespaceScope& scope) {
  xml::Reader reader(xml);
  auto ev = reader.next();
  if (!ev) return std::unexpected(Error(ev.error()));
  if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) return false;
  auto s = xml::child_namespace_scope(scope, ev->tag());
  if (!s) return std::unexpected(s.error());
  auto ns = xml::resolve_element_namespace(*s, ev->name());
  return ns && *ns == kPresentationMlNs && local_name(ev->name()) == "extLst";
}

// Makes `from` an ordered subsequence of `into`. Each search starts past the last hit, and the
// first miss appends all the rest: {A, B} with {A, C, B} finds A, misses C and becomes {A, B, C,
// B}.
void merge_comment_list(std::vector<std::string>& into, const std::vector<std::string>& from) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    auto found = std::find(into.begin() + static_cast<std::ptrdiff_t>(at), into.end(), from[i]);
    if (found == into.end()) {
      into.insert(into.end(), from.begin() + static_cast<std::ptrdiff_t>(i), from.end());
      return;
    }
    at = static_cast<std::size_t>(found - into.begin()) + 1;
  }
}

}  // namespace

Result<void> import_notes_master_tree(GroupShape& notes, const GroupShape& source_tree) {
  // Phase 1: ids.
  auto notes_text = shape_tree_to_xml(notes);
  if (!notes_text) return std::unexpected(notes_text.error());
  auto source_text = shape_tree_to_xml(source_tree);
  if (!source_text) return std::unexpected(source_text.error());
  auto notes_ids = scan_shape_xml(*notes_text, NamespaceScope{});
  if (!notes_ids) return std::unexpected(notes_ids.error());
  auto source_ids = scan_shape_xml(*source_text, NamespaceScope{});
  if (!source_ids) return std::unexpected(source_ids.error());
  std::unordered_set<std::uint32_t> used;
  for (const auto& a : *notes_ids)
    if (a.defines) used.insert(a.id);
  std::unordered_set<std::uint32_t> source_defined;
  // The id map holds one new id per old id, so two source shapes sharing an id could not be kept
  // apart.
  for (const auto& a : *source_ids)
    if (a.defines && !source_defined.insert(a.id).second)
      return std::unexpected(xml::invalid_value_error("duplicate source notes-master shape identity"));
  std::unordered_map<std::uint32_t, std::uint32_t> map;
  std::uint64_t candidate = 2;
  bool first = true;
  for (const auto& a : *source_ids) {
    if (!a.defines) continue;
    // The first id defined is the root's own and stays as it is; a new one would make the
    // comparison of the roots' non-visual properties in phase 2 fail.
    if (first) {
      first = false;
      continue;
    }
    // The counter has 64 bits, so it cannot wrap, and the largest 32-bit value is never handed
    // out. With 1, 2 and 3 used in the notes and 1, 2 and 5 defined in the source, 2 becomes 4 and
    // 5 stays 5.
    while (candidate < std::numeric_limits<std::uint32_t>::max() && used.count(static_cast<std::uint32_t>(candidate)))
      ++candidate;
    if (candidate >= std::numeric_limits<std::uint32_t>::max()) return std::unexpected(shape_ids_exhausted_error());
    map[a.id] = static_cast<std::uint32_t>(candidate);
    used.insert(static_cast<std::uint32_t>(candidate));
    ++candidate;
  }
  const std::vector<std::vector<std::size_t>> boxes = notes_master_boxes(source_tree.children, notes.children);
  // A matched placeholder gives up its free id for that of its notes box, so copied shapes that
  // refer to the placeholder refer to the box afterwards.
  for (std::size_t m = 0; m < source_tree.children.size(); ++m) {
    auto sid = parse_shape_id_attribute(source_tree.children[m]);
    if (!sid) continue;
    for (std::size_t i : boxes[m]) {
      if (auto nid = parse_shape_id_attribute(notes.children[i])) map[*sid] = *nid;
    }
  }
  // Splices the new numbers into the text: the bytes since the last replacement, then the new id,
  // then on from the end of the old one. This needs the spans in ascending order. Ids without a
  // map entry, such as the root's, are copied unchanged.
  std::string renumbered;
  std::uint64_t copied = 0;
  for (const auto& a : *source_ids) {
    auto it = map.find(a.id);
    if (it == map.end()) continue;
    renumbered.append(*source_text, copied, a.start - copied);
    renumbered += std::to_string(it->second);
    copied = a.end;
  }
  renumbered.append(*source_text, copied);
  auto source = read_slide_shape_tree(renumbered, {});
  if (!source) return std::unexpected(source.error());

  // Phase 2: the roots.
  GroupShape work = clone_group_shape(notes);
  // The roots' transform, effects and non-visual properties are never merged: they must agree
  // already, apart from zero offsets and extents.
  if (!(reduced(source->group_properties) == reduced(work.group_properties)) ||
      !(source->non_visual == work.non_visual))
    return std::unexpected(xml::invalid_value_error("unrepresentable source notes-master tree group authority"));
  const NamespaceScope source_ctx = root_context(*source);
  const NamespaceScope notes_ctx = root_context(work);
  const bool same_context = source_ctx.bindings() == notes_ctx.bindings();
  // An empty tree holds nothing whose prefixes could change meaning, so it alone may take on a
  // differing context.
  const bool notes_empty = notes == new_empty_shape_tree();
  for (const auto& a : source->attributes) {
    if (dml::is_namespace_declaration(a.name)) continue;
    auto name = expand(source_ctx, a.name);
    if (!name) return std::unexpected(xml::invalid_value_error("unbound notes tree metadata attribute"));
    const xml::AttributePair* found = nullptr;
    for (const auto& b : work.attributes) {
      if (dml::is_namespace_declaration(b.name)) continue;
      auto other = expand(notes_ctx, b.name);
      if (other && *other == *name) {
        found = &b;
        break;
      }
    }
    if (found) {
      // Equal text is not enough: the value of mc:Ignorable, for one, lists prefixes, which mean
      // the same only under the same declarations.
      if (found->value != a.value || !same_context)
        return std::unexpected(xml::invalid_value_error("conflicting expanded source notes-master tree metadata authority"));
      continue;
    }
    if (!same_context && !notes_empty)
      return std::unexpected(xml::invalid_value_error("source notes-master root context would reinterpret local tree authority"));
    work.attributes.push_back(a);
  }
  // Needed again for a source root with no attribute to carry over, as the loop then never reaches
  // the same test.
  if (!same_context && !notes_empty)
    return std::unexpected(xml::invalid_value_error("source notes-master root context would reinterpret local tree authority"));
  for (const auto& a : source->attributes) {
    if (!dml::is_namespace_declaration(a.name)) continue;
    auto it = std::find_if(work.attributes.begin(), work.attributes.end(),
                           [&](const auto& b) { return b.name == a.name; });
    if (it == work.attributes.end()) work.attributes.push_back(a);
    else if (it->value != a.value) return std::unexpected(xml::invalid_value_error("conflicting source notes-master tree metadata"));
  }

  // Phase 3: the source root's children.
  std::vector<std::optional<std::size_t>> placed;
  std::set<std::size_t> claimed;
  std::unordered_set<std::uint32_t> uninstantiated;
  // A source child is merged into its one box, appended when it is no placeholder, or left out
  // when it is a placeholder without a box. Each way adds one entry to `placed`, so that
  // `placed[m]` is the index of source child m in `work`.
  for (std::size_t m = 0; m < source->children.size(); ++m) {
    const ShapeElement& child = source->children[m];
    const PlaceholderRef* ph = shape_tree_notes_import_placeholder_of(child);
    const std::vector<std::size_t>& matches = boxes[m];
    if (matches.size() > 1) return std::unexpected(xml::invalid_value_error("ambiguous imported notes placeholder"));
    if (matches.size() == 1) {
      const std::size_t i = matches[0];
      placed.push_back(i);
      // Two master placeholders can correspond to one notes child, since direct correspondence
      // does not look at what was taken before.
      if (!claimed.insert(i).second) return std::unexpected(xml::invalid_value_error("duplicate source notes-master placeholder"));
      ShapeElement& target = work.children[i];
      // Past this test both are sp or both are pic, which the unchecked accesses below rely on.
      if (target.kind() != child.kind())
        return std::unexpected(xml::invalid_value_error("notes placeholder changes source member kind"));
      dml::ShapeProperties& own = target.sp() ? target.sp()->shape_properties : target.pic()->shape_properties;
      const dml::ShapeProperties& inherited =
          child.sp() ? child.sp()->shape_properties : child.pic()->shape_properties;
      auto merged = dml::merge_inherited_shape_properties(own, inherited);
      if (!merged) return std::unexpected(shape_properties_error_to_invalid_value(merged.error()));
      own = std::move(*merged);
      if (target.sp() && !target.sp()->style && child.sp()->style) target.sp()->style = child.sp()->style;
      continue;
    }
    if (!ph) {
      // Taken before the insertion, when the size is the index the appended clone will get.
      placed.push_back(work.children.size());
      insert_shape_element(work, clone_shape_element(child));
      continue;
    }
    placed.push_back(std::nullopt);
    if (auto id = parse_shape_id_attribute(child)) uninstantiated.insert(*id);
  }

  // Phase 4: the source root's preserved children.
  const std::size_t n = work.children.size();
  // A snapshot, so that tokens copied in this phase do not count as already present for later
  // source tokens.
  const OpaqueTokens existing = work.preserved;
  std::set<std::uint64_t> received;
  std::unordered_map<std::uint64_t, std::size_t> ordinal;
  const std::size_t source_count = source->children.size();
  std::uint64_t last = source_count;
  for (const auto& t : source->preserved) last = std::max<std::uint64_t>(last, t.position);
  for (std::uint64_t k = 0; k <= last; ++k) {
    for (const auto& token : source->preserved) {
      if (token.position != k) continue;
      // A token at k stands before source child k and goes before the next child that was placed,
      // or at the end. With placed {2, none, 4}, a token at 1 skips the gap and gets target 4;
      // child 0 at 2 lies before that, so the order holds. With placed {3, 1} it gets target 1
      // behind a child at 3 and is refused.
      std::uint64_t target = n;
      if (k < source_count)
        for (std::size_t j = k; j < source_count; ++j)
          if (placed[j]) {
            target = *placed[j];
            break;
          }
      for (std::size_t j = std::min<std::uint64_t>(k, source_count); j-- > 0;)
        if (placed[j]) {
          if (*placed[j] >= target)
            return std::unexpected(xml::invalid_value_error("unrepresentable inherited notes raw boundary order"));
          break;
        }
      // Equal bytes mean the same only in the same context. `ordinal` counts the existing tokens
      // already passed at this position, so two equal source tokens need two existing ones. Once a
      // token has been copied here, matching stops for this position.
      if (same_context && !received.count(target)) {
        std::size_t seen = 0, from = ordinal[target];
        bool present = false;
        for (const auto& e : existing) {
          if (e.position != target) continue;
          if (seen++ < from) continue;
          if (e.xml == token.xml) {
            ordinal[target] = seen;
            present = true;
            break;
          }
        }
        if (present) continue;
      }
      auto ext = is_pml_ext_list(token.xml, source_ctx);
      if (!ext) return std::unexpected(ext.error());
      if (*ext)
        for (const auto& e : work.preserved) {
          auto other = is_pml_ext_list(e.xml, notes_ctx);
          if (!other) return std::unexpected(other.error());
          if (*other) return std::unexpected(xml::invalid_value_error("conflicting schema-final notes tree extension owners"));
        }
      received.insert(target);
      // Pushed at the end for now; the stable sort then puts it after the tokens the notes tree
      // already had at that position.
      work.preserved.push_back({token.xml, target});
    }
  }
  // Keep list order by position so the writer emits document order.
  std::stable_sort(work.preserved.begin(), work.preserved.end(),
                   [](const OpaqueToken& a, const OpaqueToken& b) { return a.position < b.position; });

  // Phase 5.
  merge_comment_list(work.before_non_visual, source->before_non_visual);
  merge_comment_list(work.before_group_properties, source->before_group_properties);
  // A left-out placeholder must not be referred to, for instance by a copied connector tied to it.
  // The merged tree is scanned as text, which covers the references of old and copied shapes
  // alike.
  if (!uninstantiated.empty()) {
    auto text = shape_tree_to_xml(work);
    if (!text) return std::unexpected(text.error());
    auto found = scan_shape_xml(*text, NamespaceScope{});
    if (!found) return std::unexpected(found.error());
    for (const auto& a : *found)
      if (!a.defines && uninstantiated.count(a.id))
        return std::unexpected(
            xml::invalid_value_error("retained member references an uninstantiated source notes-master placeholder"));
  }
  notes = std::move(work);
  return {};
}

}  // namespace quarn::pml
