/*
 * Checks that a tree of structure elements can be written as tagged PDF, names the role of each
 * element, and writes the structure objects. The validation establishes what the writer leans on:
 * an id equals its position plus one, so elements[id - 1] is a lookup, and there are no cycles, so
 * the recursive searches end. The writer takes object numbers and marked content already laid out
 * in the DocumentPlan. It emits the structure root, then the elements that have a reference, with
 * a separate body object for each list item, and last one array per page leading from marked
 * content back to its element.
 */
#include "pdf/structure.hh"

#include <algorithm>
#include <tuple>

#include "pdf/object_writer.hh"
#include "pdf/plan.hh"

namespace quarn::pdf {

namespace {

// Only the upper bound is tested: 0 passes as the artifact mark, and ids run without gaps, so any
// other value up to the count names an element. Groups are searched as well, since a tagged list
// can sit at any depth inside them.
bool tags_known(std::span<const scene::DisplayItem> items, size_t count) {
  for (const scene::DisplayItem& item : items) {
    if (const auto* g = std::get_if<scene::GroupItem>(&item)) {
      if (!tags_known(g->children, count)) return false;
    } else if (const auto* l = std::get_if<scene::ItemList>(&item)) {
      if (l->value > count || !tags_known(l->children, count)) return false;
    }
  }
  return true;
}

}  // namespace

bool validate_structure_tree(const StructureTree& tree, std::span<const scene::SharedPage> pages) {
  const size_t n = tree.elements.size();
  if (n == 0) return false;
  for (size_t p = 0; p < n; ++p) {
    if (tree.elements[p].id != p + 1) return false;
  }
  if (tree.root < 1 || tree.root > n || tree.elements[tree.root - 1].kind != StructureKind::Document) {
    return false;
  }
  // Claiming each child once refuses an element with two parents as well as one listed twice by
  // the same parent.
  std::vector<bool> has_parent(n + 1, false);
  for (const auto& e : tree.elements) {
    for (uint32_t child : e.children) {
      if (child < 1 || child > n || has_parent[child]) return false;
      has_parent[child] = true;
    }
  }
  if (has_parent[tree.root]) return false;
  for (uint32_t id = 1; id <= n; ++id) {
    if (id != tree.root && !has_parent[id]) return false;
  }
  // One parent each does not rule out a ring apart from the root: with root 1, elements 2 and 3
  // that name each other as children pass every test above, but this walk counts 1 of 3.
  std::vector<bool> reached(n + 1, false);
  std::vector<uint32_t> stack{tree.root};
  size_t count = 0;
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    if (reached[id]) return false;
    reached[id] = true;
    ++count;
    for (uint32_t child : tree.elements[id - 1].children) stack.push_back(child);
  }
  if (count != n) return false;
  for (const auto& page : pages) {
    if (!tags_known(page->items, n)) return false;
  }
  return true;
}

// Also serves without a validated tree: a null tree, id 0, an id past the end or one that does not
// match its position gives "Span".
std::string_view structure_role(const StructureTree* tree, uint32_t id) {
  if (!tree || id == 0 || id > tree->elements.size() || tree->elements[id - 1].id != id) return "Span";
  const StructureElement& e = tree->elements[id - 1];
  switch (e.kind) {
    case StructureKind::Document: return "Document";
    case StructureKind::Paragraph: return "P";
    case StructureKind::Heading: {
      static constexpr std::string_view kHeadings[] = {"H1", "H2", "H3", "H4", "H5"};
      // Every level outside 1 to 5, including an unset 0, becomes H6.
      return e.heading_level >= 1 && e.heading_level <= 5 ? kHeadings[e.heading_level - 1] : "H6";
    }
    case StructureKind::List: return "L";
    case StructureKind::ListItem: return "LI";
    case StructureKind::Table: return "Table";
    case StructureKind::TableRow: return "TR";
    case StructureKind::TableHeaderCell: return "TH";
    case StructureKind::TableDataCell: return "TD";
    case StructureKind::Figure: return "Figure";
  }
  return "Span";
}

namespace {

using Position = std::pair<uint64_t, int32_t>;

// The smallest (page, MCID) in the element's subtree, or nothing when the subtree has no marked
// content. Only the front of the element's own list is looked at, so that list has to be in
// content order.
std::optional<Position> first_content_position(const DocumentPlan& plan, uint32_t id) {
  std::optional<Position> best;
  auto own = plan.marked_content.find(id);
  if (own != plan.marked_content.end() && !own->second.empty()) {
    best = Position{own->second.front().page, own->second.front().mcid};
  }
  const auto& elements = plan.structure->elements;
  if (id >= 1 && id <= elements.size()) {
    for (uint32_t child : elements[id - 1].children) {
      auto c = first_content_position(plan, child);
      if (c && (!best || *c < *best)) best = c;
    }
  }
  return best;
}

}  // namespace

void write_structure_tree(ObjectWriter& w, const DocumentPlan& plan, size_t page_count) {
  const StructureTree& tree = *plan.structure;
  auto root_ref = plan.element_refs.find(tree.root);
  if (root_ref == plan.element_refs.end()) return;
  // The number tree pairs each page index with its array, so two pages give "[0 ref 1 ref]" and
  // the next free key is the page count. parent_tree_refs needs an entry for each page.
  std::string nums = "[";
  for (size_t p = 0; p < page_count; ++p) {
    if (p) nums.push_back(' ');
    nums += std::to_string(p) + " " + reference(plan.parent_tree_refs[p]);
  }
  nums.push_back(']');
  w.object(plan.structure_root, Dict()
                                    .name("Type", "StructTreeRoot")
                                    .ref("K", root_ref->second)
                                    .integer("ParentTreeNextKey", int64_t(page_count))
                                    .raw("ParentTree", "<< /Nums " + nums + " >>")
                                    .str());
  // Elements store only their children, so the links upwards that /P needs are gathered first.
  std::map<uint32_t, uint32_t> parent;
  for (const auto& e : tree.elements) {
    for (uint32_t child : e.children) parent[child] = e.id;
  }
  auto mcr = [&](const MarkedContentRef& m) -> std::optional<std::string> {
    if (m.page >= page_count) return std::nullopt;
    return "<< /Type /MCR /Pg " + reference(plan.page_refs[m.page]) + " /MCID " + std::to_string(m.mcid) + " >>";
  };
  auto child_refs = [&](const StructureElement& e) {
    std::vector<std::string> kids;
    for (uint32_t child : e.children) {
      auto r = plan.element_refs.find(child);
      if (r != plan.element_refs.end()) kids.push_back(reference(r->second));
    }
    return kids;
  };
  for (const auto& e : tree.elements) {
    auto self = plan.element_refs.find(e.id);
    if (self == plan.element_refs.end()) continue;
    Dict d;
    d.name("Type", "StructElem").name("S", structure_role(&tree, e.id));
    // The root element keeps this default. A child of a list item points to the item's LBody
    // instead, because that is the object that lists it under /K; the two directions have to
    // agree.
    int32_t p_ref = plan.structure_root;
    if (auto pp = parent.find(e.id); pp != parent.end()) {
      const StructureElement& pe = tree.elements[pp->second - 1];
      if (pe.kind == StructureKind::ListItem && plan.list_body_refs.contains(pe.id)) {
        p_ref = plan.list_body_refs.at(pe.id);
      } else if (plan.element_refs.contains(pe.id)) {
        p_ref = plan.element_refs.at(pe.id);
      }
    }
    d.ref("P", p_ref);
    if (e.alt_text) d.text("Alt", *e.alt_text);
    if (e.kind == StructureKind::TableHeaderCell) d.raw("A", "[<< /O /Table /Scope /Column >>]");
    const auto own = plan.marked_content.find(e.id);
    const bool has_own = own != plan.marked_content.end() && !own->second.empty();
    std::vector<std::string> kids;
    // A list item holds its body and its own marks, while its child elements go into the body
    // written below. The lookup with at() throws if the plan gave the item no body reference.
    if (e.kind == StructureKind::ListItem) {
      kids.push_back(reference(plan.list_body_refs.at(e.id)));
      if (has_own) {
        for (const auto& m : own->second) {
          if (auto k = mcr(m)) kids.push_back(*k);
        }
      }
    } else if (has_own) {
      using Key = std::tuple<uint64_t, int64_t, size_t>;
      // The element's own marks and its children are merged in reading order. With own marks at
      // MCID 0 and 2 and a child that starts at MCID 1 on the same page, the order is mark, child,
      // mark. Children without content sort last, in their given order.
      std::vector<std::pair<Key, std::string>> keyed;
      for (size_t c = 0; c < e.children.size(); ++c) {
        auto r = plan.element_refs.find(e.children[c]);
        if (r == plan.element_refs.end()) continue;
        auto first = first_content_position(plan, e.children[c]);
        const Key key = first ? Key{first->first, first->second, c} : Key{UINT64_MAX, INT64_MAX, c};
        keyed.emplace_back(key, reference(r->second));
      }
      for (size_t k = 0; k < own->second.size(); ++k) {
        const auto& m = own->second[k];
        // Numbering marks after all children makes the third part of every key unique, so the
        // unstable sort still has one possible result.
        if (auto text = mcr(m)) keyed.emplace_back(Key{m.page, m.mcid, e.children.size() + k}, *text);
      }
      std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (auto& [key, text] : keyed) kids.push_back(std::move(text));
    } else {
      kids = child_refs(e);
    }
    if (!kids.empty() || !e.children.empty()) d.raw("K", array(kids));
    w.object(self->second, d.str());
    if (e.kind == StructureKind::ListItem) {
      Dict body;
      body.name("Type", "StructElem").name("S", "LBody").ref("P", self->second);
      if (!e.children.empty()) body.raw("K", array(child_refs(e)));
      w.object(plan.list_body_refs.at(e.id), body.str());
    }
  }
  for (size_t p = 0; p < page_count; ++p) {
    // A reader uses the MCID as the index into this array, so the references are put in MCID
    // order; MCID n lands at position n when the page's numbers run from 0 without gaps.
    std::vector<std::pair<int32_t, int32_t>> entries;
    for (const auto& [id, refs] : plan.marked_content) {
      auto r = plan.element_refs.find(id);
      if (r == plan.element_refs.end()) continue;
      for (const auto& m : refs) {
        if (m.page == p) entries.emplace_back(m.mcid, r->second);
      }
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> refs;
    for (auto [mcid, ref] : entries) refs.push_back(reference(ref));
    w.object(plan.parent_tree_refs[p], array(refs));
  }
}

}  // namespace quarn::pdf
