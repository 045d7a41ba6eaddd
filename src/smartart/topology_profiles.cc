/*
 * Compares a parsed layout definition with fixed tables, one per supported family, and returns the
 * first mismatch as text or nothing when it fits. The recursive walk takes two routes: a layout
 * node is looked up by owner and name and held to its row's ordered children and totals, while
 * other instructions go through children_follow_rule and its per-family lookups. The name of the
 * nearest enclosing layout node and an indexed path travel down as context. The set of matched
 * rows is shared by the whole walk, so a repeated row fails at once and an absent one shows in the
 * final count.
 */
#include "smartart/topology_profiles.hh"

#include <map>
#include <string_view>

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;
using F = pml::SmartArtLayoutFamily::Kind;

// One expected layout node, found by the pair of owner and name; a name alone is not enough, since
// `#anonymous` recurs under several owners. The owner is the nearest enclosing layout node's name,
// or ROOT at the top.
struct ProfileRow {
  std::string owner, name, signature;
  // Totals over everything the node owns, with all branches of a `choose` added together, so they
  // can exceed the size of a single constraint list.
  OwnedSemanticCounts counts;
};

// Number 1 stays bare: base `text` gives `text` for 1 and `text3` for 3.
std::string numbered(std::string_view base, int k) {
  return k == 1 ? std::string(base) : std::string(base) + std::to_string(k);
}

// Row order carries no meaning, because lookup goes by owner and name. The order inside a
// signature does, because signatures are compared as whole strings.
std::vector<ProfileRow> list1_rows() {
  // These totals are checked a second time list by list: the 20 must agree with constraint_count
  // and the 3 with the names in variable_names, so a change here needs the same change there.
  return {{"ROOT", "linear", "varLst,choose,shape,presOf,constrLst,ruleLst,forEach", {20, 1, 3, 0}},
          {"linear", "parentLin", "choose,shape,presOf,constrLst,ruleLst,layoutNode,layoutNode", {0, 0, 0, 0}},
          {"parentLin", "parentText", "varLst,choose,shape,presOf,constrLst,ruleLst", {2, 0, 2, 0}},
          {"parentLin", "parentLeftMargin", "alg,shape,presOf,constrLst,ruleLst", {1, 0, 0, 0}},
          {"linear", "childText", "varLst,alg,shape,presOf,constrLst,ruleLst", {1, 1, 1, 0}},
          {"linear", "spaceBetweenRectangles", "alg,shape,presOf,constrLst,ruleLst", {0, 0, 0, 0}},
          {"linear", "negativeSpace", "alg,shape,presOf,constrLst,ruleLst", {0, 0, 0, 0}}};
}

// Builds 24 rows: one for the root, five for each of four levels, and three unnamed nodes.
std::vector<ProfileRow> hierarchy1_rows() {
  std::vector<ProfileRow> r{
      {"ROOT", "hierChild1", "varLst,choose,shape,presOf,constrLst,ruleLst,forEach", {22, 0, 5, 0}}};
  // Each level hangs from the one before. For k = 2, hierChild2 owns hierRoot2, which owns
  // hierChild3 and composite2, which in turn owns text2 and background2. At k = 4 the chain ends
  // with hierChild5, which owns no row.
  for (int k = 1; k <= 4; ++k) {
    const std::string child = "hierChild" + std::to_string(k), root = "hierRoot" + std::to_string(k);
    // Composite, text and background names drop the number at level 1, while hierChild and
    // hierRoot keep it.
    const std::string composite = numbered("composite", k);
    r.push_back({child, root, "alg,shape,presOf,constrLst,ruleLst,layoutNode,layoutNode", {1, 0, 0, 0}});
    r.push_back({root, "hierChild" + std::to_string(k + 1), "choose,shape,presOf,constrLst,ruleLst,forEach", {0, 0, 0, 0}});
    r.push_back({root, composite, "alg,shape,presOf,constrLst,ruleLst,layoutNode,layoutNode", {8, 0, 0, 0}});
    r.push_back({composite, numbered("text", k), "varLst,alg,shape,presOf,constrLst,ruleLst", {4, 1, 1, 1}});
    r.push_back({composite, numbered("background", k), "alg,shape,presOf,constrLst,ruleLst", {0, 0, 0, 1}});
  }
  // Levels 2 to 4 have an unnamed node beside their hierRoot. The level 4 one reaches its
  // algorithm through a `choose`, so its signature differs from the other two.
  r.push_back({"hierChild2", "#anonymous", "alg,shape,presOf,constrLst,ruleLst", {2, 0, 0, 0}});
  r.push_back({"hierChild3", "#anonymous", "alg,shape,presOf,constrLst,ruleLst", {2, 0, 0, 0}});
  r.push_back({"hierChild4", "#anonymous", "choose,shape,presOf,constrLst,ruleLst", {2, 0, 0, 0}});
  return r;
}

// Builds 25 rows: the root, six text nodes, fifteen accents and three holds.
std::vector<ProfileRow> circle_rows() {
  // The 350 constraints are the sum of the six branch lists in constraint_count: 29 + 41 + 57 + 65
  // + 73 + 85. Changing one branch there means changing this total.
  std::vector<ProfileRow> r{{"ROOT", "#anonymous",
                             "varLst,shape,choose,forEach,forEach,forEach,forEach,forEach,forEach,forEach",
                             {350, 0, 2, 0}}};
  for (const char* n : {"Parent", "Child1", "Child2", "Child3", "Child4", "Child5"})
    r.push_back({"#anonymous", n, "varLst,alg,shape,presOf,constrLst,ruleLst", {4, 1, 2, 0}});
  for (int k = 1; k <= 6; ++k)
    r.push_back({"#anonymous", "Accent" + std::to_string(k), "alg,shape,presOf,constrLst", {0, 0, 0, 0}});
  // These accents end with an extra `forEach`, unlike 1 to 6. There is no row for 14, so a node
  // named Accent14 is refused.
  for (int k : {7, 8, 9, 10, 11, 12, 13, 15, 16})
    r.push_back({"#anonymous", "Accent" + std::to_string(k), "alg,shape,presOf,constrLst,forEach", {0, 0, 0, 0}});
  for (int k = 1; k <= 3; ++k)
    r.push_back({"#anonymous", "AccentHold" + std::to_string(k), "alg,shape,presOf", {0, 0, 0, 0}});
  return r;
}

std::vector<ProfileRow> matrix1_rows() {
  std::string matrix = "alg,shape,presOf,constrLst,ruleLst";
  // Eight layout nodes follow the rule list: the four tiles and their four text nodes, all owned
  // by `matrix`.
  for (int i = 0; i < 8; ++i) matrix += ",layoutNode";
  std::vector<ProfileRow> r{{"ROOT", "diagram", "varLst,alg,shape,presOf,constrLst,ruleLst,choose", {9, 0, 4, 0}},
                            {"diagram", "matrix", matrix, {32, 0, 0, 0}},
                            {"diagram", "centerTile", "varLst,alg,shape,presOf,constrLst,ruleLst", {4, 1, 2, 0}}};
  for (int k = 1; k <= 4; ++k)
    r.push_back({"matrix", "tile" + std::to_string(k), "alg,shape,choose,constrLst,ruleLst", {0, 0, 0, 0}});
  // Kept out of the loop below because only the first tile's text node carries an adjustment.
  r.push_back({"matrix", "tile1text", "varLst,choose,shape,choose,constrLst,ruleLst", {0, 1, 3, 1}});
  for (int k = 2; k <= 4; ++k)
    r.push_back({"matrix", "tile" + std::to_string(k) + "text", "varLst,choose,shape,choose,constrLst,ruleLst", {0, 1, 3, 0}});
  return r;
}

std::vector<ProfileRow> pyramid1_rows() {
  // Branch totals are doubled here: the outer node's two constraint lists of 3 make 6, and the
  // inner node's two lists of 16 make 32.
  return {{"ROOT", "#anonymous", "varLst,choose,shape,presOf,choose,ruleLst,forEach", {6, 0, 3, 0}},
          {"#anonymous", "#anonymous", "alg,shape,presOf,choose,ruleLst,choose,layoutNode,layoutNode", {32, 0, 0, 0}},
          {"#anonymous", "level", "varLst,alg,shape,presOf,constrLst,ruleLst", {2, 0, 2, 0}},
          {"#anonymous", "acctTx", "varLst,alg,shape,presOf,constrLst,ruleLst", {6, 1, 1, 0}},
          {"#anonymous", "levelTx", "varLst,alg,shape,presOf,constrLst,ruleLst", {5, 1, 2, 0}},
          {"#anonymous", "acctBkgd", "alg,shape,presOf,constrLst,ruleLst", {0, 0, 0, 0}}};
}

// All tables are built together on the first call and live until the program ends, so the returned
// reference and pointers to its rows stay valid. An empty table marks a family that has no
// profiles.
const std::vector<ProfileRow>& profile_table(F family) {
  static const std::vector<ProfileRow> kList1 = list1_rows(), kHierarchy1 = hierarchy1_rows(),
                                       kCircle = circle_rows(), kMatrix1 = matrix1_rows(),
                                       kPyramid1 = pyramid1_rows(), kNone;
  switch (family) {
    case F::List1: return kList1;
    case F::Hierarchy1: return kHierarchy1;
    case F::CircleRelationship: return kCircle;
    case F::Matrix1: return kMatrix1;
    case F::Pyramid1: return kPyramid1;
    default: return kNone;
  }
}

bool in(std::string_view v, std::initializer_list<std::string_view> set) {
  for (auto s : set)
    if (s == v) return true;
  return false;
}

bool contains(std::string_view path, std::string_view part) { return path.find(part) != std::string_view::npos; }

// Owners "<base>1" to "<base>4" (or the bare base for 1 when `bare_first`).
bool numbered_owner(std::string_view owner, std::string_view base, int from, int to, bool bare_first) {
  // With `bare_first`, base `text` and range 1 to 4 accept `text` and `text2` to `text4` but not
  // `text1`; without it the number is required from 1 on.
  for (int k = from; k <= to; ++k)
    if (owner == (bare_first ? numbered(base, k) : std::string(base) + std::to_string(k))) return true;
  return false;
}

// Gives the size of one constraint list, where the table holds the total for the node. Zero still
// accepts an empty list; no value makes the caller refuse the list.
std::optional<size_t> constraint_count(F f, std::string_view owner, std::string_view path) {
  switch (f) {
    case F::List1:
      if (owner == "linear") return 20;
      if (in(owner, {"childText", "parentLeftMargin"})) return 1;
      if (owner == "parentText") return 2;
      if (in(owner, {"parentLin", "negativeSpace", "spaceBetweenRectangles"})) return 0;
      return std::nullopt;
    case F::Hierarchy1:
      if (numbered_owner(owner, "text", 1, 4, true)) return 4;
      if (numbered_owner(owner, "hierRoot", 1, 4, false)) return 1;
      if (numbered_owner(owner, "composite", 1, 4, true)) return 8;
      if (owner == "hierChild1") return 22;
      if (owner == "#anonymous") return 2;
      if (numbered_owner(owner, "background", 1, 4, true) || numbered_owner(owner, "hierChild", 2, 5, false)) return 0;
      return std::nullopt;
    case F::CircleRelationship: {
      if (in(owner, {"Parent", "Child1", "Child2", "Child3", "Child4", "Child5"})) return 4;
      if (owner == "#anonymous") {
        // The branch is read from the path: `layoutNode[0]/choose[0]/if[2]/constrLst[0]` needs 57
        // constraints. The last branch is `else[0]`, not `else[5]`, because indices are counted
        // separately for each kind.
        static constexpr std::pair<std::string_view, size_t> kBranches[] = {
            {"/if[0]/", 29}, {"/if[1]/", 41}, {"/if[2]/", 57}, {"/if[3]/", 65}, {"/if[4]/", 73}, {"/else[0]/", 85}};
        for (const auto& [part, n] : kBranches)
          if (contains(path, part)) return n;
        return std::nullopt;
      }
      // The prefix also covers the AccentHold names. It can be this loose because the walk accepts
      // a layout node against the table before it visits what the node owns.
      if (owner.size() >= 6 && owner.starts_with("Accent")) return 0;
      return std::nullopt;
    }
    case F::Matrix1:
      if (owner == "matrix") return 32;
      if (owner == "diagram") return 9;
      if (owner == "centerTile") return 4;
      if (owner.starts_with("tile")) return 0;
      return std::nullopt;
    case F::Pyramid1:
      if (owner == "level") return 2;
      if (owner == "acctTx") return 6;
      if (owner == "levelTx") return 5;
      if (owner == "acctBkgd") return 0;
      // Two nested nodes are both called `#anonymous`, so the owner cannot tell them apart. Lists
      // in the outer node's second `choose` hold 3 constraints, those of the inner node 16.
      if (owner == "#anonymous") return path.starts_with("layoutNode[0]/choose[1]/") ? 3 : 16;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The names are in the order the variable list must have. No value means that the owner may not
// have such a list at all.
std::optional<std::vector<std::string_view>> variable_names(F f, std::string_view owner) {
  switch (f) {
    case F::List1:
      if (owner == "linear") return std::vector<std::string_view>{"dir", "animLvl", "resizeHandles"};
      if (owner == "childText") return std::vector<std::string_view>{"bulletEnabled"};
      if (owner == "parentText") return std::vector<std::string_view>{"chMax", "bulletEnabled"};
      return std::nullopt;
    case F::Hierarchy1:
      if (numbered_owner(owner, "text", 1, 4, true)) return std::vector<std::string_view>{"chPref"};
      if (owner == "hierChild1")
        return std::vector<std::string_view>{"chPref", "dir", "animOne", "animLvl", "resizeHandles"};
      return std::nullopt;
    case F::CircleRelationship:
      if (in(owner, {"Parent", "Child1", "Child2", "Child3", "Child4", "Child5", "#anonymous"}))
        return std::vector<std::string_view>{"chMax", "chPref"};
      return std::nullopt;
    case F::Matrix1:
      if (owner == "diagram") return std::vector<std::string_view>{"chMax", "dir", "animLvl", "resizeHandles"};
      if (in(owner, {"tile1text", "tile2text", "tile3text", "tile4text"}))
        return std::vector<std::string_view>{"chMax", "chPref", "bulletEnabled"};
      if (owner == "centerTile") return std::vector<std::string_view>{"chMax", "chPref"};
      return std::nullopt;
    case F::Pyramid1:
      if (owner == "#anonymous") return std::vector<std::string_view>{"dir", "animLvl", "resizeHandles"};
      if (in(owner, {"level", "levelTx"})) return std::vector<std::string_view>{"chMax", "bulletEnabled"};
      if (owner == "acctTx") return std::vector<std::string_view>{"bulletEnabled"};
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The first attribute of that name wins. The pointer refers into the instruction and is null when
// the attribute is absent.
const std::string* first_attribute(const DiagramRenderInstruction& i, std::string_view name) {
  for (const auto& a : i.attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

// The children signature an iteration must have, or none when its
// attributes match no pattern of the family.
std::optional<std::string> iteration_children(F f, const DiagramRenderInstruction& i, std::string_view owner) {
  // All six attributes are fetched because a pattern also demands that the others be absent. An
  // empty result string means that the iteration must have no children, which differs from no
  // value, a refusal.
  const std::string* name = first_attribute(i, "name");
  const std::string* ref = first_attribute(i, "ref");
  const std::string* axis = first_attribute(i, "axis");
  const std::string* pt = first_attribute(i, "ptType");
  const std::string* st = first_attribute(i, "st");
  const std::string* cnt = first_attribute(i, "cnt");
  auto is = [](const std::string* a, std::string_view v) { return a && *a == v; };
  auto one_of = [](const std::string* a, std::initializer_list<std::string_view> vs) {
    if (!a) return false;
    for (auto v : vs)
      if (*a == v) return true;
    return false;
  };
  switch (f) {
    case F::List1:
      if (!name && !ref && !st && is(axis, "followSib") && is(pt, "sibTrans") && is(cnt, "1")) return "layoutNode";
      if (!name && !ref && !st && !cnt && is(axis, "ch") && is(pt, "node"))
        return "layoutNode,layoutNode,layoutNode,forEach";
      return std::nullopt;
    case F::Hierarchy1:
      // An iteration that only refers to `repeat` must be empty; the children belong to the
      // iteration of that name.
      if (is(ref, "repeat") && !name && !axis && !pt && !st && !cnt) return "";
      if (!name && !ref && !st && is(axis, "self") && one_of(pt, {"node", "parTrans"}) && (!cnt || is(cnt, "1")))
        return "layoutNode";
      // The iteration directly in hierChild1 holds one inner iteration, those at deeper levels
      // hold two.
      if (!ref && !st && !cnt && (!name || is(name, "repeat")) && is(axis, "ch") && is(pt, "all"))
        return owner == "hierChild1" ? "forEach" : "forEach,forEach";
      return std::nullopt;
    case F::CircleRelationship:
      if (is(name, "wrapper") && is(axis, "self") && is(pt, "parTrans") && is(st, "1") && is(cnt, "0") && !ref)
        return "forEach,forEach,forEach";
      if (one_of(name, {"accentRepeat1", "accentRepeat2", "accentRepeat3"}) && is(axis, "self") && !ref && !pt &&
          !st && !cnt)
        return "layoutNode";
      if (one_of(ref, {"accentRepeat1", "accentRepeat2", "accentRepeat3"}) && !name && !axis && !pt && !st && !cnt)
        return "";
      if (!name && !ref && is(axis, "ch") && is(pt, "node") && is(st, "1") && is(cnt, "1"))
        return "layoutNode,choose,layoutNode,layoutNode,layoutNode,layoutNode,layoutNode";
      // For the two-step axis the start position decides the children: `1 2` needs four layout
      // nodes, `1 3` needs two, and a start not listed, such as `1 6`, falls through to the
      // refusal.
      if (!name && !ref && is(axis, "ch ch") && is(pt, "node node") && is(cnt, "1 1")) {
        if (one_of(st, {"1 1", "1 5"})) return "layoutNode,layoutNode,layoutNode";
        if (is(st, "1 2")) return "layoutNode,layoutNode,layoutNode,layoutNode";
        if (one_of(st, {"1 3", "1 4"})) return "layoutNode,layoutNode";
      }
      return std::nullopt;
    case F::Pyramid1:
      if (!name && !ref && !st && !cnt && is(axis, "ch") && is(pt, "node")) return "layoutNode";
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<std::string> branch_children(F f, const DiagramRenderInstruction& i, std::string_view owner,
                                           std::string_view path) {
  // False stands for an `else`, the only other kind that children_follow_rule sends here.
  const bool condition = i.kind == K::Condition;
  switch (f) {
    case F::List1:
    case F::Hierarchy1: return "alg";
    case F::CircleRelationship: {
      // Tested before the function name, so a condition inside this `choose` is not held to `cnt`
      // as those of the main one are.
      if (contains(path, "/forEach[1]/choose[0]/")) return "layoutNode";
      const std::string* func = first_attribute(i, "func");
      if (condition && !(func && *func == "cnt")) return std::nullopt;
      return "alg,constrLst";
    }
    case F::Matrix1:
      // The condition holds two layout nodes, `matrix` and `centerTile`; the `else` must be empty.
      if (owner == "diagram") return condition ? "layoutNode,layoutNode" : "";
      // Must come before the prefix test below, since `tile1text` satisfies both. In these nodes
      // the first `choose` picks the algorithm and the second the presentation mapping.
      if (owner.ends_with("text")) return contains(path, "/choose[1]/") ? "presOf" : "alg";
      if (owner.starts_with("tile")) return "presOf";
      return "alg";
    case F::Pyramid1:
      // The outer node's branches are recognised by their full path from the root. They must be
      // handled first, because the looser `/choose[1]/` search further down would match them too.
      if (path.starts_with("layoutNode[0]/choose[0]/")) return "alg";
      if (path.starts_with("layoutNode[0]/choose[1]/")) return "constrLst";
      if (!condition && contains(path, "/choose[1]/")) return "";
      return contains(path, "/choose[1]/") ? "layoutNode,layoutNode" : "constrLst";
    default: return std::nullopt;
  }
}

// The parent is given by instruction name, or ROOT at the top. Only a layout node accepts ROOT, so
// a definition that starts with anything else fails at the first step.
bool allowed_parent(K kind, std::string_view parent) {
  switch (kind) {
    case K::LayoutNode: return in(parent, {"ROOT", "if", "else", "forEach", "layoutNode"});
    case K::Algorithm:
    case K::ConstraintList:
    case K::RuleList:
    case K::Shape:
    case K::PresentationOf: return in(parent, {"if", "else", "layoutNode"});
    case K::Parameter: return parent == "alg";
    case K::Constraint: return parent == "constrLst";
    case K::Rule: return parent == "ruleLst";
    case K::ForEach:
    case K::Choose: return in(parent, {"forEach", "layoutNode"});
    case K::Condition:
    case K::Else: return parent == "choose";
    case K::VariableList: return parent == "layoutNode";
    case K::Variable: return parent == "varLst";
    case K::AdjustmentList: return parent == "shape";
    case K::Adjustment: return parent == "adjLst";
    case K::Unsupported: return false;
  }
  // Reached by a kind that no case names, which is refused as well.
  return false;
}

// True for an instruction without children, so an empty rule list passes here; how many rules a
// node needs is settled by its owned totals.
bool all_of_kind(const DiagramRenderInstruction& i, K kind) {
  for (const auto& c : i.children)
    if (c.kind != kind) return false;
  return true;
}

// Whether a non-layout-node instruction's children follow its rule.
bool children_follow_rule(F f, const DiagramRenderInstruction& i, const std::string& owner, const std::string& path,
                          const std::string& signature) {
  // Layout nodes are checked against the table instead, and would end in the refusing default
  // here.
  switch (i.kind) {
    case K::Algorithm: return all_of_kind(i, K::Parameter);
    case K::RuleList: return all_of_kind(i, K::Rule);
    case K::ConstraintList: {
      auto n = constraint_count(f, owner, path);
      return n && all_of_kind(i, K::Constraint) && i.children.size() == *n;
    }
    case K::Parameter:
    case K::Constraint:
    case K::Rule:
    case K::PresentationOf:
    case K::Variable:
    case K::Adjustment: return i.children.empty();
    // A shape may be empty or hold a single adjustment list, which in turn holds exactly one
    // adjustment.
    case K::Shape: return signature.empty() || signature == "adjLst";
    case K::AdjustmentList: return signature == "adj";
    case K::ForEach: {
      auto expected = iteration_children(f, i, owner);
      return expected && *expected == signature;
    }
    case K::Choose: {
      // The path ends at the `choose` itself, so the search has no trailing slash, unlike the one
      // in branch_children, which looks from inside a branch.
      if (f == F::CircleRelationship)
        return signature == (contains(path, "/forEach[1]/choose[0]") ? "if" : "if,if,if,if,if,else");
      return !profile_table(f).empty() && signature == "if,else";
    }
    case K::Condition:
    case K::Else: {
      auto expected = branch_children(f, i, owner, path);
      return expected && *expected == signature;
    }
    case K::VariableList: {
      auto names = variable_names(f, owner);
      // The sizes must agree before the loop, which indexes both lists together and so also
      // enforces the order of the names.
      if (!names || names->size() != i.children.size()) return false;
      for (size_t k = 0; k < names->size(); ++k)
        if (i.children[k].kind != K::Variable || i.children[k].held_name != (*names)[k]) return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace

// Three children may give `varLst,alg,shape`; an empty list gives an empty string, which is what
// the rules for childless instructions compare with.
std::string child_kind_signature(const std::vector<DiagramRenderInstruction>& children) {
  std::string out;
  for (const auto& c : children) {
    if (!out.empty()) out += ',';
    out += pml::instruction_name(c.kind);
  }
  return out;
}

// Uses its own stack instead of recursion. The visiting order does not matter, since only totals
// are kept, and the node itself is not counted.
std::expected<OwnedSemanticCounts, std::string> count_owned_semantics(const DiagramRenderInstruction& node) {
  OwnedSemanticCounts counts{0, 0, 0, 0};
  std::vector<const DiagramRenderInstruction*> stack;
  for (const auto& c : node.children) stack.push_back(&c);
  while (!stack.empty()) {
    const DiagramRenderInstruction* i = stack.back();
    stack.pop_back();
    // A nested layout node ends the descent. It is counted when the walk reaches it, so nothing is
    // charged to two owners.
    if (i->kind == K::LayoutNode) continue;
    // Slot numbers must follow the order used in the table rows and in format_counts.
    int slot = i->kind == K::Constraint ? 0 : i->kind == K::Rule ? 1 : i->kind == K::Variable ? 2
             : i->kind == K::Adjustment ? 3 : -1;
    if (slot >= 0) {
      // Tested before the increment, which would otherwise wrap 65535 round to 0.
      if (counts[slot] == UINT16_MAX) return std::unexpected("SmartArt owned semantic cardinality overflow");
      ++counts[slot];
    }
    for (const auto& c : i->children) stack.push_back(&c);
  }
  return counts;
}

std::string format_counts(const OwnedSemanticCounts& c) {
  return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
         std::to_string(c[3]) + "]";
}

// Checks the placement first, then the instruction's own children, and only then descends, so the
// lookups for a descendant can rely on its ancestors having been accepted. After a failure
// `matched` still holds the keys gathered so far.
std::optional<std::string> check_topology_profiles(const pml::SmartArtLayoutFamily& family,
                                                   const DiagramRenderInstruction& i,
                                                   const DiagramRenderInstruction* parent, const std::string& owner,
                                                   const std::string& path, std::set<std::string>& matched) {
  const std::string family_name = pml::layout_family_name(family);
  const std::string name(pml::instruction_name(i.kind));
  const std::string parent_name = parent ? std::string(pml::instruction_name(parent->kind)) : "ROOT";
  if (!allowed_parent(i.kind, parent_name))
    return "SmartArt `" + family_name + "` topology rejects `" + name + "` under `" + parent_name +
           "` for layout owner `" + owner + "`";
  const std::string signature = child_kind_signature(i.children);
  std::string child_owner = owner;
  if (i.kind == K::LayoutNode) {
    const std::string* n = first_attribute(i, "name");
    // A node without a name gets the same spelling the tables use for unnamed nodes.
    const std::string node = n ? *n : "#anonymous";
    auto counts = count_owned_semantics(i);
    if (!counts) return counts.error();
    const ProfileRow* row = nullptr;
    // The loop need not stop at a hit, because no table repeats a pair of owner and name.
    for (const auto& r : profile_table(family.kind))
      if (r.name == node && r.owner == owner) row = &r;
    if (!row)
      return "SmartArt `" + family_name + "` topology has unsupported layout node `" + node + "` under `" + owner +
             "` with child cardinalities " + signature + " and owned semantic cardinalities " + format_counts(*counts);
    if (row->signature != signature || row->counts != *counts)
      return "SmartArt `" + family_name + "` topology has unsupported cardinalities or ordered children for layout node `" +
             node + "` under `" + owner + "`: expected " + row->signature + "/" + format_counts(row->counts) +
             ", found " + signature + "/" + format_counts(*counts);
    // The separator keeps `a` with `bc` apart from `ab` with `c`. It is built as a one-character
    // string because a plain "\0" literal would append nothing.
    if (!matched.insert(owner + std::string(1, '\0') + node).second)
      return "SmartArt `" + family_name + "` topology repeats layout node `" + node + "` under `" + owner + "` at `" +
             path + "`";
    // What lies below now belongs to this node; other instructions pass on the owner they were
    // given.
    child_owner = node;
  } else if (!children_follow_rule(family.kind, i, owner, path, signature)) {
    return "SmartArt topology rejects `" + name + "` ordered children `" + signature + "` under layout owner `" +
           owner + "` at `" + path + "`";
  }
  // Indices run per kind: children `choose,shape,choose` become `choose[0]`, `shape[0]` and
  // `choose[1]`. The path tests in the family rules depend on this numbering.
  std::map<std::string_view, int> seen;
  for (const auto& c : i.children) {
    const std::string_view child_name = pml::instruction_name(c.kind);
    const std::string child_path = path + "/" + std::string(child_name) + "[" + std::to_string(seen[child_name]++) + "]";
    if (auto failure = check_topology_profiles(family, c, &i, child_owner, child_path, matched)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> select_topology_family(const pml::SmartArtLayoutFamily& family,
                                                  const DiagramRenderInstruction& root) {
  const auto& table = profile_table(family.kind);
  if (table.empty()) return "unsupported readable SmartArt topology family";
  std::set<std::string> matched;
  if (auto failure = check_topology_profiles(family, root, nullptr, "ROOT", "layoutNode[0]", matched)) return failure;
  // A key enters the set only after its row was found, so the count can fall short of the table
  // but not exceed it. The circle family, for example, needs all 25.
  if (matched.size() != table.size())
    return "SmartArt `" + pml::layout_family_name(family) + "` topology requires " + std::to_string(table.size()) +
           " exact layout-node profiles, found " + std::to_string(matched.size());
  return std::nullopt;
}

}  // namespace quarn::smartart
