// Reading a layout definition: raw children re-read one level at a time,
// each recursive reader bounded by the depth it is handed.
#include "pml/layout_definition.hh"

#include <algorithm>
#include <array>

#include "pml/diagram_index.hh"

namespace quarn::pml {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using K = DiagramRenderInstructionKind;

// Both prefixes end in a slash, so a layout's short name follows directly.
constexpr std::string_view kLayoutUrn2005 = "urn:microsoft.com/office/officeart/2005/8/layout/";
constexpr std::string_view kLayoutUrn2009 = "urn:microsoft.com/office/officeart/2009/3/layout/";

struct KindRow {
  K kind;
  std::string_view name;
};
// Used in both directions: element name to kind in read_instruction_tree, and kind to name in
// instruction_name. Variable and Unsupported have no row because their names come from the element
// itself, so a lookup by name can't yield them.
constexpr std::array<KindRow, 16> kKinds{{
    {K::LayoutNode, "layoutNode"}, {K::Algorithm, "alg"}, {K::Parameter, "param"},
    {K::ConstraintList, "constrLst"}, {K::Constraint, "constr"}, {K::RuleList, "ruleLst"},
    {K::Rule, "rule"}, {K::ForEach, "forEach"}, {K::Choose, "choose"}, {K::Condition, "if"},
    {K::Else, "else"}, {K::Shape, "shape"}, {K::PresentationOf, "presOf"},
    {K::VariableList, "varLst"}, {K::AdjustmentList, "adjLst"}, {K::Adjustment, "adj"},
}};

Error depth_error(std::string_view what) {
  return xml::invalid_value_error("diagram " + std::string(what) + " exceeds depth bound " +
                                  std::to_string(kMaxLayoutDepth));
}

// A child's local name when it is an element of the diagram namespace.
Result<std::optional<std::string_view>> diagram_child(std::string_view raw, const NamespaceScope& scope) {
  return raw_element_in(raw, scope, kDiagramNs);
}

// The first match wins. The pointer refers into the given pairs, so it must not outlive them or a
// change to them; null means the name is absent.
const std::string* first_named(const Pairs& pairs, std::string_view name) {
  for (const auto& p : pairs)
    if (p.first == name) return &p.second;
  return nullptr;
}

// The container a reader walks: its local name must be there.
Result<DiagramFragment> container(std::string_view raw, const NamespaceScope& scope,
                                  std::string_view missing) {
  // The element is collected under its own local name, so one helper serves layoutNode, forEach,
  // choose and the rest. The caller's text for what is missing is used only when there is no
  // element to name.
  auto local = raw_element_local_view(raw);
  if (!local) return std::unexpected(local.error());
  if (!*local) return std::unexpected(xml::missing_element_error(missing));
  return collect_diagram_elements(raw, **local, kDiagramNs, scope);
}

}  // namespace

// Sorts a uniqueId into one of six known families by exact, case-sensitive match. The length test
// makes prefix and suffix cover the whole id without joining strings: the 2005 prefix plus "list1"
// is List1, but the same prefix plus "list10" is one character too long and becomes Other. The
// prefix counts too, so "CircleRelationship" under the 2005 prefix is also Other. An Other result
// keeps the full id, so nothing is lost for messages.
SmartArtLayoutFamily layout_urn_family(const std::optional<std::string>& unique_id) {
  using F = SmartArtLayoutFamily::Kind;
  if (!unique_id) return {F::Other, "unknown"};
  const std::string& id = *unique_id;
  struct Row { std::string_view urn, name; F kind; };
  static constexpr std::array<Row, 6> kRows{{{kLayoutUrn2005, "list1", F::List1},
                                             {kLayoutUrn2005, "hierarchy1", F::Hierarchy1},
                                             {kLayoutUrn2005, "cycle1", F::Cycle1},
                                             {kLayoutUrn2009, "CircleRelationship", F::CircleRelationship},
                                             {kLayoutUrn2005, "matrix1", F::Matrix1},
                                             {kLayoutUrn2005, "pyramid1", F::Pyramid1}}};
  for (const auto& r : kRows)
    if (id.size() == r.urn.size() + r.name.size() && id.starts_with(r.urn) && id.ends_with(r.name))
      return {r.kind, {}};
  return {F::Other, id};
}

// Gives the short name for a known family. For Other it returns the stored text, which is a whole
// uniqueId or "unknown", so callers can't assume a short word.
std::string layout_family_name(const SmartArtLayoutFamily& family) {
  using F = SmartArtLayoutFamily::Kind;
  switch (family.kind) {
    case F::List1: return "list1";
    case F::Hierarchy1: return "hierarchy1";
    case F::Cycle1: return "cycle1";
    case F::CircleRelationship: return "CircleRelationship";
    case F::Matrix1: return "matrix1";
    case F::Pyramid1: return "pyramid1";
    case F::Other: break;
  }
  return family.other;
}

// The two kinds without a table row are answered first. The returned views refer to string
// literals and stay valid for the whole run.
std::string_view instruction_name(DiagramRenderInstructionKind kind) {
  if (kind == K::Variable) return "variable";
  if (kind == K::Unsupported) return "unsupported";
  for (const auto& row : kKinds)
    if (row.kind == kind) return row.name;
  return "unsupported";
}

// Adds the held element name where the kind alone would be ambiguous: a variable element called
// "dir" gives "variable:dir", while a shape gives just "shape".
std::string instruction_kind_text(const DiagramRenderInstruction& i) {
  if (i.kind == K::Variable) return "variable:" + i.held_name;
  if (i.kind == K::Unsupported) return "unsupported:" + i.held_name;
  return std::string(instruction_name(i.kind));
}

// The default declaration "xmlns" has no colon, so it needs its own test beside the one that drops
// prefixed names and "xmlns:..." declarations.
Result<Pairs> unprefixed_attributes(std::string_view start_tag) {
  return tag_attributes_if(start_tag, [](std::string_view name) {
    return name != "xmlns" && name.find(':') == std::string_view::npos;
  });
}

Result<std::vector<std::string_view>> select_diagram_children(const std::vector<std::string_view>& children,
                                                         const NamespaceScope& scope,
                                                         std::string_view ns, std::string_view local) {
  return filter_diagram_elements(children, scope, ns, local);
}

Result<std::optional<std::string>> read_child_attribute(const std::vector<std::string_view>& children,
                                                        const NamespaceScope& scope,
                                                        std::string_view ns, std::string_view child,
                                                        std::string_view attribute) {
  return first_child_attribute(children, scope, ns, child, attribute);
}

// Goes two levels down, from the given children to the matching lists and then to their items.
// Results keep document order and duplicates; an item without a type is skipped, so the result can
// be shorter than the number of items. Any element that can't be read fails the whole call.
Result<std::vector<std::string>> read_list_item_types(const std::vector<std::string_view>& children,
                                                      const NamespaceScope& scope,
                                                      std::string_view list, std::string_view item) {
  std::vector<std::string> out;
  auto lists = filter_diagram_elements(children, scope, kDiagramNs, list);
  if (!lists) return std::unexpected(lists.error());
  for (const auto& raw : *lists) {
    auto l = collect_diagram_elements(raw, list, kDiagramNs, scope);
    if (!l) return std::unexpected(l.error());
    // Items are resolved with the list's own scope, because a namespace prefix may be declared on
    // the list element itself.
    auto items = filter_diagram_elements(l->children, l->scope, kDiagramNs, item);
    if (!items) return std::unexpected(items.error());
    for (const auto& it : *items) {
      auto e = collect_diagram_elements(it, item, kDiagramNs, l->scope);
      if (!e) return std::unexpected(e.error());
      auto type = tag_attribute(e->root, "type");
      if (!type) return std::unexpected(type.error());
      if (*type) out.push_back(std::move(**type));
    }
  }
  return out;
}

// Flattens the algorithm and constraint types of a whole subtree into two lists, in document
// order. It appends to out and doesn't clear it, so several roots can share one projection; after
// an error, out may hold part of the result.
Result<void> read_layout_projection(std::string_view raw, const NamespaceScope& scope,
                                    LayoutProjection& out, unsigned depth) {
  // The root is passed as depth 0, so an element at depth 64 is still read and one at 65 is
  // refused. This bounds the recursion on deeply nested input.
  if (depth > kMaxLayoutDepth) return std::unexpected(depth_error("layout projection"));
  auto c = container(raw, scope, "diagram layout container");
  if (!c) return std::unexpected(c.error());
  for (const auto& child : c->children) {
    auto name = diagram_child(child, c->scope);
    if (!name) return std::unexpected(name.error());
    // An element outside the diagram namespace is skipped together with everything below it.
    if (!*name) continue;
    const std::string_view n = **name;
    // These elements only group others: they add nothing themselves and are searched one level
    // deeper. All branches of a choose are followed, since no condition is evaluated here.
    if (n == "if" || n == "else" || n == "choose" || n == "forEach" || n == "layoutNode") {
      if (auto ok = read_layout_projection(child, c->scope, out, depth + 1); !ok) return ok;
    } else if (n == "alg") {
      auto alg = collect_diagram_elements(child, "alg", kDiagramNs, c->scope);
      if (!alg) return std::unexpected(alg.error());
      auto type = tag_attribute(alg->root, "type");
      if (!type) return std::unexpected(type.error());
      // An algorithm without a type is passed over here, whereas read_render_projection rejects
      // it.
      if (*type) out.algorithm_types.push_back(std::move(**type));
    } else if (n == "constrLst") {
      // Passing this child alone keeps the types in place relative to its siblings; passing all
      // children would collect every list again for each list met.
      auto types = read_list_item_types({child}, c->scope, "constrLst", "constr");
      if (!types) return std::unexpected(types.error());
      for (auto& t : *types) out.constraint_types.push_back(std::move(t));
    }
  }
  return {};
}

// Collects algorithms, constraints and rules with their attributes, appending to out. It reaches
// less than read_layout_projection: it goes through forEach, and into a layoutNode only when the
// current element isn't one itself. So layoutNode, forEach, layoutNode is followed, while a
// layoutNode directly inside another, or anything under choose, adds nothing here. Those elements
// still appear in the instruction tree.
Result<void> read_render_projection(std::string_view raw, const NamespaceScope& scope,
                                    RenderProjection& out, unsigned depth) {
  if (depth > kMaxLayoutDepth) return std::unexpected(depth_error("render projection"));
  auto c = container(raw, scope, "diagram layout container");
  if (!c) return std::unexpected(c.error());
  auto own_name = raw_element_local_view(raw);
  if (!own_name) return std::unexpected(own_name.error());
  // The container call above has already refused input without a local name, so the optional holds
  // a value here.
  const bool is_layout_node = **own_name == "layoutNode";
  std::optional<std::string> owner_style;
  if (is_layout_node) {
    auto algs = filter_diagram_elements(c->children, c->scope, kDiagramNs, "alg");
    if (!algs) return std::unexpected(algs.error());
    // The node's style label matters only if the node has an algorithm of its own to carry it. It
    // is local to this call, so algorithms inside a nested forEach don't inherit it.
    if (!algs->empty()) {
      auto attrs = unprefixed_attributes(c->root);
      if (!attrs) return std::unexpected(attrs.error());
      if (const std::string* s = first_named(*attrs, "styleLbl")) owner_style = *s;
    }
  }
  for (const auto& child : c->children) {
    auto name = diagram_child(child, c->scope);
    if (!name) return std::unexpected(name.error());
    if (!*name) continue;
    const std::string_view n = **name;
    if (n == "alg") {
      auto alg = collect_diagram_elements(child, "alg", kDiagramNs, c->scope);
      if (!alg) return std::unexpected(alg.error());
      auto attrs = unprefixed_attributes(alg->root);
      if (!attrs) return std::unexpected(attrs.error());
      RenderAlgorithm a;
      auto type = std::find_if(attrs->begin(), attrs->end(), [](const auto& p) { return p.first == "type"; });
      if (type == attrs->end()) return std::unexpected(xml::missing_element_error("diagram algorithm type"));
      // The type is moved out before its pair is erased, since erasing invalidates the iterator.
      // What remains of the attributes becomes the first parameters.
      a.type = std::move(type->second);
      attrs->erase(type);
      a.parameters = std::move(*attrs);
      auto params = filter_diagram_elements(alg->children, alg->scope, kDiagramNs, "param");
      if (!params) return std::unexpected(params.error());
      for (const auto& p : *params) {
        auto param = collect_diagram_elements(p, "param", kDiagramNs, alg->scope);
        if (!param) return std::unexpected(param.error());
        auto pattrs = unprefixed_attributes(param->root);
        if (!pattrs) return std::unexpected(pattrs.error());
        const std::string* pt = first_named(*pattrs, "type");
        if (!pt) return std::unexpected(xml::missing_element_error("diagram algorithm parameter type"));
        const std::string* pv = first_named(*pattrs, "val");
        if (!pv) return std::unexpected(xml::missing_element_error("diagram algorithm parameter value"));
        // Parameters are added in document order after the algorithm's own attributes, and names
        // may repeat.
        a.parameters.emplace_back(*pt, *pv);
      }
      // The style label comes last. An alg of type "lin" with one param "linDir" valued "fromL",
      // in a node labelled "node1", ends with the parameters linDir=fromL and styleLbl=node1.
      if (owner_style) a.parameters.emplace_back("styleLbl", *owner_style);
      out.algorithms.push_back(std::move(a));
    } else if (n == "constrLst" || n == "ruleLst") {
      // The two lists have the same shape, so one branch reads both; the flag picks the item name
      // and the output list. Each item becomes one set of attributes, possibly an empty one.
      const bool constraints = n == "constrLst";
      auto list = collect_diagram_elements(child, n, kDiagramNs, c->scope);
      if (!list) return std::unexpected(list.error());
      auto items = filter_diagram_elements(list->children, list->scope, kDiagramNs,
                                           constraints ? "constr" : "rule");
      if (!items) return std::unexpected(items.error());
      for (const auto& it : *items) {
        auto item = collect_diagram_elements(it, constraints ? "constr" : "rule", kDiagramNs, list->scope);
        if (!item) return std::unexpected(item.error());
        auto attrs = unprefixed_attributes(item->root);
        if (!attrs) return std::unexpected(attrs.error());
        (constraints ? out.constraints : out.rules).push_back(std::move(*attrs));
      }
    } else if (n == "forEach" || (n == "layoutNode" && !is_layout_node)) {
      if (auto ok = read_render_projection(child, c->scope, out, depth + 1); !ok) return ok;
    }
  }
  return {};
}

// Builds one node for the element and recurses into its diagram children, keeping their order. The
// parent's kind is passed down because it changes how a name is understood: directly below a
// variable list, every element is a Variable whatever it is called.
Result<DiagramRenderInstruction> read_instruction_tree(std::string_view raw, const NamespaceScope& scope,
                                                       std::optional<DiagramRenderInstructionKind> parent,
                                                       unsigned depth) {
  if (depth > kMaxLayoutDepth) return std::unexpected(depth_error("render projection"));
  auto e = container(raw, scope, "diagram layout instruction");
  if (!e) return std::unexpected(e.error());
  auto local = raw_element_local_view(raw);
  if (!local) return std::unexpected(local.error());
  DiagramRenderInstruction out;
  // The root is read without a parent, and an empty optional never equals a kind, so it takes the
  // table lookup.
  if (parent == K::VariableList) {
    out.kind = K::Variable;
    out.held_name = **local;
  } else {
    // Unsupported stands unless a row matches; the element's name is then kept so that the tree
    // still tells what was there.
    out.kind = K::Unsupported;
    for (const auto& row : kKinds) {
      if (row.name == **local) {
        out.kind = row.kind;
        break;
      }
    }
    if (out.kind == K::Unsupported) out.held_name = **local;
  }
  for (const auto& child : e->children) {
    auto name = diagram_child(child, e->scope);
    if (!name) return std::unexpected(name.error());
    // Extension lists and elements of other namespaces leave no node in the tree.
    if (!*name || **name == "extLst") continue;
    // The kind just determined becomes the parent of the next level, so it must be settled before
    // this loop.
    auto sub = read_instruction_tree(child, e->scope, out.kind, depth + 1);
    if (!sub) return std::unexpected(sub.error());
    out.children.push_back(std::move(*sub));
  }
  auto attrs = unprefixed_attributes(e->root);
  if (!attrs) return std::unexpected(attrs.error());
  out.attributes = std::move(*attrs);
  return out;
}

// Checks the root, then fills the definition step by step; the first error abandons the whole
// result, so callers never see a partly filled one. A missing uniqueId or title isn't an error and
// stays empty.
Result<LayoutDefinition> read_layout_definition(std::string_view bytes) {
  ActiveDiagramIndex index(bytes);
  auto root = check_diagram_namespace(bytes, "layoutDef");
  if (!root) return std::unexpected(root.error());
  LayoutDefinition out;
  auto unique_id = tag_attribute(root->root, "uniqueId");
  if (!unique_id) return std::unexpected(unique_id.error());
  out.unique_id = std::move(*unique_id);
  auto title = read_child_attribute(root->children, root->scope, kDiagramNs, "title", "val");
  if (!title) return std::unexpected(title.error());
  out.title = std::move(*title);
  auto cats = read_list_item_types(root->children, root->scope, "catLst", "cat");
  if (!cats) return std::unexpected(cats.error());
  out.categories = std::move(*cats);
  auto nodes = select_diagram_children(root->children, root->scope, kDiagramNs, "layoutNode");
  if (!nodes) return std::unexpected(nodes.error());
  std::vector<DiagramRenderInstruction> trees;
  for (const auto& node : *nodes) {
    // Each root layout node is read three times, each pass starting at depth 0. The two
    // projections accumulate over all roots, while the trees are gathered separately until their
    // number is known.
    if (auto ok = read_layout_projection(node, root->scope, out.layout, 0); !ok)
      return std::unexpected(ok.error());
    if (auto ok = read_render_projection(node, root->scope, out.render, 0); !ok)
      return std::unexpected(ok.error());
    auto tree = read_instruction_tree(node, root->scope, std::nullopt, 0);
    if (!tree) return std::unexpected(tree.error());
    trees.push_back(std::move(*tree));
  }
  // With no layout node, the root stays empty. A single tree is used directly; several are placed
  // under an artificial Unsupported node, whose kind text is "unsupported:multiple-layout-roots",
  // so that the one root field can hold them all.
  if (trees.size() == 1) {
    out.render.root = std::move(trees.front());
  } else if (trees.size() > 1) {
    DiagramRenderInstruction several;
    several.kind = K::Unsupported;
    several.held_name = "multiple-layout-roots";
    several.children = std::move(trees);
    out.render.root = std::move(several);
  }
  out.family = layout_urn_family(out.unique_id);
  return out;
}

}  // namespace quarn::pml
