/*
 * Edits a group's children as two parallel lists: modeled shapes, and raw XML tokens whose
 * position counts the shapes standing before them. Grouping clones a run into a new group and
 * ungrouping relocates a group's raw members, then both hand the result to one splice that swaps
 * the shapes and renumbers the tokens. Checks and token work run on local copies, so a returned
 * error leaves the parent as it was. Ungrouping refuses a group when it finds metadata, effects or
 * raw content it cannot carry over.
 */
#include "pml/group_edit.hh"

#include <algorithm>

#include "dml/namespaces.hh"
#include "pml/namespaces.hh"
#include "pml/shape_new.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree_edit.hh"
#include "xml/attributes.hh"
#include "xml/writer.hh"

namespace quarn::pml {

namespace {

// An empty text counts as blank too.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The fixed bindings, then the declarations of each list in order.
NamespaceScope fixed_scope(std::initializer_list<const ShapeAttributes*> lists) {
  NamespaceBindings b = {{"p", std::string(kPresentationMlNs)},
                         {"a", std::string(kDrawingMlNs)},
                         {"r", std::string(kRelationshipsNs)},
                         {"mc", std::string(kMarkupCompatibilityNs)}};
  // The name is cut to its prefix: "xmlns:a14" gives "a14" because "xmlns:" is six characters, and
  // a bare "xmlns" binds the empty prefix.
  for (const auto* list : lists)
    for (const auto& a : *list)
      if (dml::is_namespace_declaration(a.name)) b.emplace_back(a.name == "xmlns" ? std::string() : a.name.substr(6), a.value);
  return new_namespace_scope(b);
}

// Built once and shared; each caller copies it into its own result.
const Error& metadata_error() {
  static const Error e = xml::invalid_value_error(
      "ungroup cannot preserve unsupported group-owned metadata or effects in a different schema owner");
  return e;
}

// Whether one raw child of the group's p:nvGrpSpPr holds nothing that would
// be lost with the group beyond its id, name, description and title.
Result<bool> non_visual_child_is_plain(std::string_view raw, const NamespaceScope& scope) {
  xml::Reader reader(raw);
  // Depth never passes 1, since a second element, nested or sibling, is refused as soon as it
  // starts.
  int depth = 0;
  bool seen = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      // A child with no element at all, such as blank text, is not plain.
      case xml::EventKind::kEof: return seen && depth == 0;
      case xml::EventKind::kText:
        if (!is_blank(ev->raw)) return false;
        break;
      case xml::EventKind::kEnd: --depth; break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        if (seen) return false;
        seen = true;
        auto s = xml::child_namespace_scope(scope, ev->tag());
        if (!s) return std::unexpected(s.error());
        auto ns = xml::resolve_element_namespace(*s, ev->name());
        std::string_view local = local_name(ev->name());
        if (!ns || *ns != kPresentationMlNs ||
            (local != "cNvPr" && local != "cNvGrpSpPr" && local != "nvPr"))
          return false;
        auto attrs = xml::collect_attributes(ev->tag());
        if (!attrs) return std::unexpected(attrs.error());
        // Only cNvPr may carry attributes, and only these four; any attribute on cNvGrpSpPr or
        // nvPr other than a namespace declaration makes the child not plain.
        for (const auto& a : *attrs) {
          if (dml::is_namespace_declaration(a.name)) continue;
          bool text = local == "cNvPr" && (a.name == "id" || a.name == "name" || a.name == "descr" ||
                                           a.name == "title");
          if (!text) return false;
        }
        if (ev->kind == xml::EventKind::kStart) ++depth;
        break;
      }
      // Comments, instructions and the like would vanish with the group, so they count as content
      // to be lost.
      default:
        return false;
    }
  }
}

}  // namespace

// A token at position p stands before child p, and one at n after the last child. Parent tokens
// strictly inside the replaced run are not copied, so a caller that wants them must carry them in
// the replacement, as group_shapes_in_xml does.
Result<void> splice_shape_children(GroupShape& parent, std::size_t start, std::size_t count,
                                   std::vector<ShapeElement> replacement,
                                   OpaqueTokens replacement_preserved) {
  const std::size_t n = parent.children.size();
  const std::size_t k = replacement.size();
  std::size_t run_end = 0, repl_end = 0;
  if (__builtin_add_overflow(start, count, &run_end) || run_end > n)
    return std::unexpected(xml::invalid_value_error("replacement span outside parent"));
  // Checked once here so that start + q below cannot wrap for any q up to k.
  if (__builtin_add_overflow(start, k, &repl_end))
    return std::unexpected(xml::invalid_value_error("replacement boundary overflow"));
  OpaqueTokens merged;
  merged.reserve(parent.preserved.size() + replacement_preserved.size());
  // Document order where groups of tokens meet at one position: the
  // parent's before the run, the replacement's, the parent's after it.
  for (std::uint64_t p = 0; p <= start; ++p)
    for (const auto& t : parent.preserved)
      if (t.position == p) merged.push_back(t);
  for (std::uint64_t q = 0; q <= k; ++q)
    for (const auto& t : replacement_preserved)
      if (t.position == q) merged.push_back({t.xml, start + q});
  // Tokens past the last child are kept too, after everything else.
  std::uint64_t last = n;
  // Positions may exceed the child count; raising the bound lets the loop below reach those tokens
  // instead of dropping them.
  for (const auto& t : parent.preserved) last = std::max<std::uint64_t>(last, t.position);
  for (const auto& t : replacement_preserved)
    if (t.position > k) merged.push_back({t.xml, start + t.position});
  for (std::uint64_t p = run_end; p <= last; ++p)
    for (const auto& t : parent.preserved)
      if (t.position == p) {
        std::uint64_t to = 0;
        // Tokens after the run shift by the change in child count. With start 2, count 3 and one
        // replacement, a token at 5 moves to 5 - 3 + 1 = 3. The subtraction cannot go below zero
        // because p is at least start + count.
        if (__builtin_add_overflow(p - count, k, &to))
          return std::unexpected(xml::invalid_value_error("replacement boundary overflow"));
        merged.push_back({t.xml, to});
      }
  // No failure is returned from here on. The insert position is taken afresh because the erase
  // invalidates the earlier iterator.
  auto first = parent.children.begin() + static_cast<std::ptrdiff_t>(start);
  parent.children.erase(first, first + static_cast<std::ptrdiff_t>(count));
  parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(start),
                         std::make_move_iterator(replacement.begin()),
                         std::make_move_iterator(replacement.end()));
  parent.preserved = std::move(merged);
  return {};
}

Result<void> group_shapes_in_xml(GroupShape& parent, std::size_t first, std::size_t count,
                                 std::uint32_t id, std::string_view name) {
  // An empty run is refused, and the end is computed with an overflow check before it is compared
  // with the child count.
  std::size_t end = 0;
  if (count == 0 || __builtin_add_overflow(first, count, &end) || end > parent.children.size())
    return std::unexpected(xml::invalid_value_error("group span outside parent"));
  GroupShape group = new_group_shape(id, name);
  for (std::size_t i = first; i < end; ++i) group.children.push_back(clone_shape_element(parent.children[i]));
  // These copies equal the parent's by name and value, so relocate_raw_root adds nothing for them
  // if the group is later dissolved into the same parent.
  for (const auto& a : parent.attributes)
    if (dml::is_namespace_declaration(a.name)) group.attributes.push_back(a);
  // Only tokens between two grouped children move inside. With first 2 and count 3, those at 3 and
  // 4 become 1 and 2 in the group, while those at 2 and 5 stay in the parent, before and after the
  // group.
  for (std::size_t p = first + 1; p < end; ++p)
    for (const auto& t : parent.preserved)
      if (t.position == p) group.preserved.push_back({t.xml, p - first});
  std::vector<ShapeElement> replacement;
  replacement.push_back(ShapeElement{Boxed<GroupShape>(std::move(group))});
  return splice_shape_children(parent, first, count, std::move(replacement), {});
}

Result<std::string> relocate_raw_root(std::string_view member, const ShapeAttributes& group_attributes,
                                      const ShapeAttributes& parent_attributes) {
  xml::Reader reader(member);
  std::optional<xml::Event> root;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(xml::missing_element_error("relocated raw root"));
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      root = *ev;
      break;
    }
  }
  // The member's own declarations are needed because they override the group's; adding the same
  // name again would also duplicate an attribute.
  auto own = xml::collect_attributes(root->tag());
  if (!own) return std::unexpected(own.error());
  std::string added;
  for (const auto& d : group_attributes) {
    if (!dml::is_namespace_declaration(d.name)) continue;
    bool declared = std::any_of(own->begin(), own->end(), [&](const auto& a) { return a.name == d.name; });
    // The value must match as well as the name: a prefix the parent binds to another URI has to be
    // declared again on the member.
    bool same_in_parent = std::any_of(parent_attributes.begin(), parent_attributes.end(),
                                      [&](const auto& a) { return a.name == d.name && a.value == d.value; });
    if (declared || same_in_parent) continue;
    added += ' ';
    added += d.name;
    added += "=\"";
    xml::append_escaped_entities(added, d.value);
    added += '"';
  }
  if (added.empty()) return std::string(member);
  // The offset counts from the start of the member, so q is just past the root tag even when
  // blanks or comments come first.
  std::size_t q = root->offset + root->raw.size();
  if (q == 0 || member[q - 1] != '>') return std::unexpected(xml::invalid_value_error("invalid relocated root span"));
  // The text goes before "/>" or ">". For "<p:sp/>" q is 7 and the insertion point 5, which leaves
  // the slash after the new declarations.
  std::size_t at = (q >= 2 && member[q - 2] == '/') ? q - 2 : q - 1;
  std::string out(member.substr(0, at));
  out += added;
  out += member.substr(at);
  return out;
}

Result<void> ungroup_shapes(GroupShape& parent, std::size_t index, std::vector<ShapeElement> members,
                            bool identity_map) {
  if (index >= parent.children.size() || !parent.children[index].group())
    return std::unexpected(xml::invalid_value_error("ungroup owner is not a group"));
  const GroupShape& group = *parent.children[index].group();
  // Members replace the children one for one; otherwise the raw token positions taken from the
  // group would point between the wrong shapes.
  if (members.size() != group.children.size())
    return std::unexpected(xml::invalid_value_error("ungroup child count changed"));
  auto only_declarations = [](const ShapeAttributes& list) {
    return std::all_of(list.begin(), list.end(), [](const auto& a) { return dml::is_namespace_declaration(a.name); });
  };
  const auto& gp = group.group_properties;
  if (!only_declarations(group.attributes) || !only_declarations(group.non_visual.attributes) ||
      !only_declarations(gp.attributes) || gp.effects || !gp.preserved.empty())
    return std::unexpected(metadata_error());
  // The non-visual children also see declarations made on their own wrapper. Raw members sit
  // directly under the group, so their scope further down leaves those out.
  const NamespaceScope nv_scope = fixed_scope({&group.attributes, &group.non_visual.attributes});
  for (const auto& child : group.non_visual.children) {
    auto plain = non_visual_child_is_plain(child, nv_scope);
    if (!plain) return std::unexpected(plain.error());
    if (!*plain) return std::unexpected(metadata_error());
  }
  const NamespaceScope member_scope = fixed_scope({&group.attributes});
  OpaqueTokens raw_members;
  std::uint64_t last = group.children.size();
  for (const auto& t : group.preserved) last = std::max<std::uint64_t>(last, t.position);
  // Walking by position puts the raw members in document order, whatever order the group stores
  // them in.
  for (std::uint64_t l = 0; l <= last; ++l) {
    for (const auto& t : group.preserved) {
      if (t.position != l) continue;
      xml::Reader reader(t.xml);
      std::optional<xml::Event> root;
      for (;;) {
        auto ev = reader.next();
        if (!ev) return std::unexpected(Error(ev.error()));
        if (ev->kind == xml::EventKind::kEof) break;
        if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
          root = *ev;
          break;
        }
      }
      // A token with no element, for example a lone comment, has no root to carry declarations and
      // fails the ungroup.
      if (!root) return std::unexpected(xml::missing_element_error("raw group member"));
      auto s = xml::child_namespace_scope(member_scope, root->tag());
      if (!s) return std::unexpected(s.error());
      auto ns = xml::resolve_element_namespace(*s, root->name());
      // Tested before the map, so an extension list is reported as such whether or not the map is
      // identity.
      if (ns && *ns == kPresentationMlNs && local_name(root->name()) == "extLst")
        return std::unexpected(xml::invalid_value_error("ungroup cannot relocate group-owned p:extLst to a different schema owner"));
      // The caller maps the transforms of modeled members only; a raw member's coordinates would
      // stay in the group's space.
      if (!identity_map)
        return std::unexpected(xml::invalid_value_error("ungroup cannot transform an unmodeled member under a nonidentity group map"));
      auto moved = relocate_raw_root(t.xml, group.attributes, parent.attributes);
      if (!moved) return std::unexpected(moved.error());
      // The position is still relative to the group; the splice adds index, so 1 in a group at 4
      // becomes 5.
      raw_members.push_back({std::move(*moved), l});
    }
  }
  // A run of one child has no inner positions, so no parent token is dropped. The group reference
  // dangles once this call erases the group.
  return splice_shape_children(parent, index, 1, std::move(members), std::move(raw_members));
}

}  // namespace quarn::pml
