#include "smartart/engine.hh"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "dml/text_ops.hh"
#include "smartart/families.hh"
#include "smartart/instruction_attributes.hh"
#include "smartart/interpreter.hh"
#include "smartart/layout_identity.hh"
#include "smartart/topology_profiles.hh"

namespace quarn::smartart {

namespace {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;
using F = pml::SmartArtLayoutFamily::Kind;
using PointKind = pml::DiagramPointType::Kind;
using LinkKind = pml::DiagramConnectionType::Kind;
using Pair = std::pair<uint32_t, uint32_t>;

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr Pair kUnordered{kMax32, kMax32};

std::string tick(std::string_view s) { return xml::backquoted(s); }

bool is_data_node(const pml::DiagramPoint& p) {
  return p.point_type.kind == PointKind::Node || p.point_type.kind == PointKind::Asst;
}

const dml::TextBody* text_of(const pml::DiagramPoint& p) { return p.text ? &*p.text : nullptr; }

Refusal check_pairs_unique(const std::vector<SmartArtTopologyEdge>& edges, std::string_view kind) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const auto& e : edges) {
    if (!seen.emplace(e.parent, e.child).second) {
      return "duplicate SmartArt " + std::string(kind) + " topology " + tick(e.parent) + " -> " + tick(e.child);
    }
  }
  return std::nullopt;
}

std::expected<SmartArtTopology, std::string> data_topology(const pml::DiagramDataModel& data) {
  SmartArtTopology t;
  std::unordered_set<std::string_view> nodes;
  for (const auto& p : data.points) {
    if (!is_data_node(p)) continue;
    t.nodes.push_back({p.model_id, text_of(p)});
    nodes.insert(p.model_id);
  }
  for (const auto& c : data.connections) {
    if (c.connection_type.kind != LinkKind::ParOf) continue;
    if (!nodes.contains(c.src_id) || !nodes.contains(c.dest_id)) continue;
    t.edges.push_back({c.src_id, c.dest_id, c.src_ord, c.dest_ord});
  }
  if (auto e = check_pairs_unique(t.edges, "data")) return std::unexpected(std::move(*e));
  if (auto e = build_smartart_topology(t.nodes, t.edges, {})) return std::unexpected(std::move(*e));
  return t;
}

// The points of a data model by id; of points sharing an id, the first.
struct PointIndex {
  std::unordered_map<std::string_view, const pml::DiagramPoint*> points;

  PointIndex() = default;
  explicit PointIndex(const pml::DiagramDataModel& data) {
    points.reserve(data.points.size());
    for (const auto& p : data.points) points.emplace(p.model_id, &p);
  }
  bool is_pres(std::string_view id) const {
    const auto it = points.find(id);
    return it != points.end() && it->second->point_type.kind == PointKind::Pres;
  }
  const pml::DiagramPoint* find(std::string_view id) const {
    const auto it = points.find(id);
    return it == points.end() ? nullptr : it->second;
  }
};

// One presOf link: the presentation point, the point it presents and its owner order.
struct Presentation {
  std::string_view pres, owner;
  Pair order;  // (order at the presentation end, order at the data end)
};

std::expected<Presentation, std::string> read_presentation(const pml::DiagramConnection& c, const PointIndex& index) {
  const bool src_pres = index.is_pres(c.src_id), dest_pres = index.is_pres(c.dest_id);
  if (src_pres == dest_pres) {
    return std::unexpected("SmartArt presentation ownership " + tick(c.model_id) + " has invalid endpoint roles");
  }
  if (src_pres) return Presentation{c.src_id, c.dest_id, {c.src_ord, c.dest_ord}};
  return Presentation{c.dest_id, c.src_id, {c.dest_ord, c.src_ord}};
}

std::string non_data_owner(const Presentation& link) {
  return "SmartArt presentation node " + tick(link.pres) + " has non-data owner " + tick(link.owner);
}

// Hands each presOf link, in document order, with the point it presents to
// `take`, which may refuse it; a link whose ends are both presentation
// points or neither, or which presents no point, is refused first. After
// the links, a data node `presented` does not know is refused.
Refusal read_presentations(const pml::DiagramDataModel& data, const PointIndex& index, const auto& take,
                           const auto& presented) {
  for (const auto& c : data.connections) {
    if (c.connection_type.kind != LinkKind::PresOf) continue;
    const auto link = read_presentation(c, index);
    if (!link) return link.error();
    const pml::DiagramPoint* owner = index.find(link->owner);
    if (owner == nullptr) return non_data_owner(*link);
    if (auto e = take(*link, *owner)) return e;
  }
  for (const auto& p : data.points) {
    if (is_data_node(p) && !presented(p.model_id)) {
      return "SmartArt data node " + tick(p.model_id) + " has no presentation mapping";
    }
  }
  return std::nullopt;
}

// The edges of a presentation topology: a parOf link between two presented
// data nodes joins the points they are drawn at (none when either is drawn
// nowhere of its own), a presParOf link joins its two points.
Refusal presentation_edges(const pml::DiagramDataModel& data, const PointIndex& index,
                           const std::unordered_map<std::string_view, std::string_view>& drawn_at,
                           const auto& presented, std::vector<SmartArtTopologyEdge>& edges) {
  for (const auto& c : data.connections) {
    if (c.connection_type.kind == LinkKind::ParOf) {
      const pml::DiagramPoint* source = index.find(c.src_id);
      if (source != nullptr && source->point_type.kind == PointKind::Other && source->point_type.other == "doc") {
        continue;
      }
      if (!presented(c.src_id)) return "SmartArt data parent " + tick(c.model_id) + " has no presentation source";
      if (!presented(c.dest_id)) {
        return "SmartArt data parent " + tick(c.model_id) + " has no presentation destination";
      }
      const auto parent = drawn_at.find(c.src_id), child = drawn_at.find(c.dest_id);
      if (parent == drawn_at.end() || child == drawn_at.end()) continue;
      edges.push_back({std::string(parent->second), std::string(child->second), c.src_ord, c.dest_ord});
    } else if (c.connection_type.kind == LinkKind::PresParOf) {
      if (!index.is_pres(c.src_id) || !index.is_pres(c.dest_id)) {
        return "SmartArt presentation parent " + tick(c.model_id) + " does not join presentation nodes";
      }
      edges.push_back({c.src_id, c.dest_id, c.src_ord, c.dest_ord});
    }
  }
  return std::nullopt;
}

// Each presentation point presents exactly one data node, and each data node
// is presented by exactly one point; the points are the topology's nodes.
std::expected<SmartArtTopology, std::string> presentation_topology(const pml::DiagramDataModel& data,
                                                                   const PointIndex& index) {
  std::unordered_map<std::string_view, std::string_view> owner_of;         // presentation -> data
  std::unordered_map<std::string_view, std::string_view> presentation_of;  // data -> presentation
  OwnerOrder owner_order;
  const auto take = [&](const Presentation& link, const pml::DiagramPoint& owner) -> Refusal {
    if (!is_data_node(owner)) return non_data_owner(link);
    if (owner_of.contains(link.pres) || presentation_of.contains(link.owner)) {
      return "ambiguous SmartArt presentation ownership for " + tick(link.pres);
    }
    owner_of.emplace(link.pres, link.owner);
    presentation_of.emplace(link.owner, link.pres);
    owner_order.emplace(std::string(link.pres), link.order);
    return std::nullopt;
  };
  const auto presented = [&](std::string_view id) { return presentation_of.contains(id); };
  if (auto e = read_presentations(data, index, take, presented)) return std::unexpected(std::move(*e));
  SmartArtTopology t;
  for (const auto& p : data.points) {
    if (p.point_type.kind != PointKind::Pres) continue;
    const auto owner = owner_of.find(p.model_id);
    if (owner == owner_of.end()) {
      return std::unexpected("SmartArt presentation node " + tick(p.model_id) + " has no data owner");
    }
    t.nodes.push_back({p.model_id, text_of(*index.find(owner->second))});
  }
  if (auto e = presentation_edges(data, index, presentation_of, presented, t.edges)) return std::unexpected(std::move(*e));
  if (auto e = check_pairs_unique(t.edges, "presentation")) return std::unexpected(std::move(*e));
  if (auto e = build_smartart_topology(t.nodes, t.edges, owner_order)) return std::unexpected(std::move(*e));
  return t;
}

// The presentation points as authoring programs write them. A presOf link
// gives a point content only when it comes from a data node: the document
// point and the transition points are presented too (the diagram's root,
// connector shapes), but carry no node text. A data node may be presented
// by several points (a margin beside its text box, a tile and the tile's
// text) and one point may present several data nodes (one text box for all
// the children of a node). Each data node's content point is a point that
// presents it alone, the one whose layout node draws the text first; a data
// node shown only among others has none and is not in the topology, so its
// text is drawn nowhere. The other points only order the content points and
// are dropped from the topology.
std::expected<SmartArtTopology, std::string> authored_topology(const pml::DiagramDataModel& data,
                                                               const PointIndex& index,
                                                               std::span<const std::string_view> text_nodes) {
  const auto add_once = [](std::vector<std::string_view>& list, std::string_view id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
  };
  std::unordered_map<std::string_view, std::vector<std::string_view>> shown;          // presentation -> data
  std::unordered_map<std::string_view, std::vector<std::string_view>> presentations;  // data -> presentation
  OwnerOrder owner_order;
  const auto take = [&](const Presentation& link, const pml::DiagramPoint& owner) -> Refusal {
    if (!is_data_node(owner)) return std::nullopt;
    add_once(shown[link.pres], link.owner);
    add_once(presentations[link.owner], link.pres);
    owner_order.emplace(std::string(link.pres), link.order);  // from its first owner
    return std::nullopt;
  };
  const auto presented = [&](std::string_view id) { return presentations.contains(id); };
  if (auto e = read_presentations(data, index, take, presented)) return std::unexpected(std::move(*e));
  const auto draws_text = [&](std::string_view pres) {
    const auto& name = index.find(pres)->pres_name;
    return name && std::find(text_nodes.begin(), text_nodes.end(), *name) != text_nodes.end();
  };
  std::unordered_map<std::string_view, std::string_view> content_of;  // data -> its content point
  std::unordered_map<std::string_view, std::string_view> owner_of;    // content point -> data
  for (const auto& p : data.points) {
    if (!is_data_node(p)) continue;
    std::optional<std::string_view> pick;
    for (const std::string_view pres : presentations.at(p.model_id)) {
      if (shown.at(pres).size() != 1) continue;
      if (!pick) pick = pres;
      if (draws_text(pres)) {
        pick = pres;
        break;
      }
    }
    if (!pick) continue;
    content_of.emplace(p.model_id, *pick);
    owner_of.emplace(*pick, p.model_id);
  }
  SmartArtTopology t;
  for (const auto& p : data.points) {
    if (p.point_type.kind != PointKind::Pres) continue;
    const auto owner = owner_of.find(p.model_id);
    t.nodes.push_back({p.model_id, owner == owner_of.end() ? nullptr : text_of(*index.find(owner->second))});
  }
  if (auto e = presentation_edges(data, index, content_of, presented, t.edges)) return std::unexpected(std::move(*e));
  if (auto e = check_pairs_unique(t.edges, "presentation")) return std::unexpected(std::move(*e));
  if (auto e = build_smartart_topology(t.nodes, t.edges, owner_order)) return std::unexpected(std::move(*e));
  // Only the content points are drawn; the rest placed them.
  const auto is_content = [&](std::string_view id) { return owner_of.contains(id); };
  std::erase_if(t.nodes, [&](const SmartArtTopologyNode& n) { return !is_content(n.id); });
  std::erase_if(t.edges, [&](const SmartArtTopologyEdge& e) { return !is_content(e.parent) || !is_content(e.child); });
  return t;
}

// The attributes each kind may carry.
std::vector<std::string_view> attribute_whitelist(K kind) {
  switch (kind) {
    case K::LayoutNode: return {"name", "styleLbl", "moveWith"};
    case K::Algorithm: return {"type", "rev"};
    case K::Parameter: return {"type", "val"};
    case K::Constraint:
      return {"fact", "for", "forName", "op", "ptType", "refFor", "refForName", "refType", "type", "val"};
    case K::Rule: return {"fact", "for", "forName", "max", "op", "type", "val"};
    case K::ForEach: return {"axis", "cnt", "hideLastTrans", "name", "ptType", "ref", "st", "step"};
    case K::Condition: return {"arg", "axis", "func", "name", "op", "ptType", "val"};
    case K::Shape: return {"blip", "hideGeom", "lkTxEntry", "rot", "type", "zOrderOff"};
    case K::PresentationOf: return {"axis", "cnt", "ptType", "st", "step"};
    case K::Variable: return {"val"};
    case K::Adjustment: return {"idx", "val"};
    case K::ConstraintList:
    case K::RuleList:
    case K::Choose:
    case K::Else:
    case K::VariableList:
    case K::AdjustmentList:
    case K::Unsupported: return {};
  }
  return {};
}

std::expected<SmartArtLayout, std::string> run_family(const pml::SmartArtLayoutFamily& family,
                                                      const SmartArtTopology& topology, const FrameRect& frame,
                                                      const SmartArtLayoutDefinition& layout,
                                                      const DiagramRenderInstruction& program) {
  switch (family.kind) {
    case F::List1: return render_list1(topology.nodes, frame, program);
    case F::Hierarchy1: return render_hierarchy1(topology.nodes, topology.edges, frame, program);
    case F::Matrix1: return render_matrix1(topology.nodes, frame, program);
    case F::CircleRelationship: return render_circle_relationship(topology.nodes, frame, program);
    case F::Pyramid1: return render_pyramid1(topology.nodes, frame, program);
    case F::Cycle1:
      if (auto e = check_cycle1_profile(layout.bytes, topology.nodes.size(), reference_digests()))
        return std::unexpected(std::move(*e));
      return render_cycle1(topology.nodes, frame);
    case F::Other: break;
  }
  return std::unexpected("unsupported SmartArt layout family " + tick(pml::layout_family_name(family)));
}

bool has_presentation_points(const pml::DiagramDataModel& data) {
  return std::any_of(data.points.begin(), data.points.end(),
                     [](const auto& p) { return p.point_type.kind == PointKind::Pres; });
}

}  // namespace

std::expected<SmartArtTopology, std::string> build_data_model_topology(const pml::DiagramDataModel& data) {
  return has_presentation_points(data) ? presentation_topology(data, PointIndex(data)) : data_topology(data);
}

std::expected<SmartArtTopology, std::string> build_authored_topology(const pml::DiagramDataModel& data,
                                                                     std::span<const std::string_view> text_nodes) {
  return has_presentation_points(data) ? authored_topology(data, PointIndex(data), text_nodes) : data_topology(data);
}

Refusal build_smartart_topology(std::vector<SmartArtTopologyNode>& nodes, std::vector<SmartArtTopologyEdge>& edges,
                                const OwnerOrder& owners) {
  const size_t n = nodes.size();
  // Every id becomes its rank in id order (equal ids share one), so that the
  // ready set and the edge sort compare integers, never strings.
  std::vector<uint32_t> by_id(n);
  for (size_t i = 0; i < n; ++i) by_id[i] = uint32_t(i);
  std::stable_sort(by_id.begin(), by_id.end(), [&](uint32_t a, uint32_t b) { return nodes[a].id < nodes[b].id; });
  std::vector<uint32_t> rank(n);
  std::unordered_map<std::string_view, uint32_t> rank_of;
  rank_of.reserve(n);
  // The node an id names: the first one written with it (the stable sort
  // keeps equal ids in writing order).
  std::vector<size_t> first_of_rank;
  first_of_rank.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const uint32_t i = by_id[k];
    const auto [it, fresh] = rank_of.emplace(nodes[i].id, uint32_t(first_of_rank.size()));
    if (fresh) first_of_rank.push_back(i);
    rank[i] = it->second;
  }
  const auto rank_lookup = [&](std::string_view id) -> std::optional<uint32_t> {
    const auto it = rank_of.find(id);
    if (it == rank_of.end()) return std::nullopt;
    return it->second;
  };
  std::vector<size_t> in_degree(n, 0);
  std::vector<Pair> incoming(n, kUnordered);
  std::vector<bool> has_incoming(n, false);
  // Children by the parent's id rank; a parent no node carries has none.
  std::vector<std::vector<size_t>> children(first_of_rank.size());
  std::vector<std::optional<uint32_t>> parent_rank(edges.size());
  std::vector<uint32_t> child_rank(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    const SmartArtTopologyEdge& e = edges[k];
    const auto child_at = rank_lookup(e.child);
    if (!child_at) return "missing topology destination " + tick(e.child);
    const size_t child = first_of_rank[*child_at];
    child_rank[k] = *child_at;
    ++in_degree[child];
    parent_rank[k] = rank_lookup(e.parent);
    if (parent_rank[k]) children[*parent_rank[k]].push_back(child);
    const Pair order{e.src_ord, e.dest_ord};
    if (!has_incoming[child] || order < incoming[child]) incoming[child] = order;
    has_incoming[child] = true;
  }
  std::vector<Pair> owner(n, kUnordered);
  if (!owners.empty()) {
    for (size_t i = 0; i < n; ++i) {
      if (const auto it = owners.find(nodes[i].id); it != owners.end()) owner[i] = it->second;
    }
  }
  // The ready set ordered by (incoming order, owner order, id); ids are
  // unique, so the order is total (a repeated id is taken once and the
  // topology then reads as cyclic).
  using ReadyKey = std::tuple<Pair, Pair, uint32_t, size_t>;
  const auto key_of = [&](size_t i) { return ReadyKey{incoming[i], owner[i], rank[i], i}; };
  const auto before = [](const ReadyKey& a, const ReadyKey& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  };
  std::set<ReadyKey, decltype(before)> ready(before);
  for (size_t i = 0; i < n; ++i) {
    if (in_degree[i] == 0) ready.insert(key_of(i));
  }
  std::vector<size_t> order;
  order.reserve(n);
  while (!ready.empty()) {
    const size_t at = std::get<3>(*ready.begin());
    ready.erase(ready.begin());
    order.push_back(at);
    for (const size_t c : children[rank[at]]) {
      if (--in_degree[c] == 0) ready.insert(key_of(c));
    }
  }
  if (order.size() < n) return "SmartArt presentation topology contains a cycle";
  // Where each id rank was placed: its first node in the new order.
  std::vector<size_t> placed(first_of_rank.size(), n);
  std::vector<SmartArtTopologyNode> sorted;
  sorted.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    if (placed[rank[order[k]]] == n) placed[rank[order[k]]] = k;
    sorted.push_back(std::move(nodes[order[k]]));
  }
  nodes = std::move(sorted);
  using EdgeKey = std::tuple<size_t, uint32_t, uint32_t, size_t>;
  std::vector<std::pair<EdgeKey, size_t>> keyed;
  keyed.reserve(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    const size_t parent_place = parent_rank[k] ? placed[*parent_rank[k]] : n;
    keyed.push_back({EdgeKey{parent_place, edges[k].src_ord, edges[k].dest_ord, placed[child_rank[k]]}, k});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SmartArtTopologyEdge> sorted_edges;
  sorted_edges.reserve(edges.size());
  for (const auto& [key, k] : keyed) sorted_edges.push_back(std::move(edges[k]));
  edges = std::move(sorted_edges);
  return std::nullopt;
}

Refusal check_instruction_tree(const DiagramRenderInstruction& instruction, uint64_t depth) {
  if (depth > kMaxInstructionDepth) {
    return "SmartArt instruction tree exceeds depth bound " + std::to_string(kMaxInstructionDepth);
  }
  if (instruction.kind == K::Unsupported) return "unsupported SmartArt instruction " + tick(instruction.held_name);
  const auto allowed = attribute_whitelist(instruction.kind);
  for (const auto& [name, value] : instruction.attributes) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      return "unsupported SmartArt " + tick(pml::instruction_name(instruction.kind)) + " attribute " + tick(name);
    }
  }
  for (const auto& child : instruction.children) {
    if (auto e = check_instruction_tree(child, depth + 1)) return e;
  }
  return std::nullopt;
}

Refusal check_parameter_owners(const DiagramRenderInstruction& instruction, bool parent_is_algorithm) {
  if (instruction.kind == K::Parameter && !parent_is_algorithm) {
    return "SmartArt parameter occurs outside its owning algorithm";
  }
  const bool is_algorithm = instruction.kind == K::Algorithm;
  if (is_algorithm) {
    const std::string type(lookup_pair_value(instruction.attributes, "type").value_or("unknown"));
    std::set<std::string_view> seen;
    for (const auto& child : instruction.children) {
      if (child.kind != K::Parameter) {
        return "SmartArt " + tick(type) + " algorithm contains non-parameter child " +
               tick(pml::instruction_name(child.kind));
      }
      const auto parameter = lookup_pair_value(child.attributes, "type");
      if (!parameter) return "SmartArt " + tick(type) + " parameter has no type";
      if (!lookup_pair_value(child.attributes, "val")) {
        return "SmartArt " + tick(type) + " parameter " + tick(*parameter) + " has no value";
      }
      if (!seen.insert(*parameter).second) return "SmartArt " + tick(type) + " has duplicate parameter " + tick(*parameter);
    }
  }
  for (const auto& child : instruction.children) {
    if (auto e = check_parameter_owners(child, is_algorithm)) return e;
  }
  return std::nullopt;
}

std::expected<SmartArtEvaluationCounts, std::string> evaluate_program_counts(const DiagramRenderInstruction& root,
                                                                             uint64_t node_count) {
  VariableMap variables;
  uint64_t work = 0;
  if (auto e = collect_variables(root, variables, 0, work)) return std::unexpected(std::move(*e));
  SmartArtEvaluationCounts counts;
  if (auto e = evaluate_instruction(root, node_count, variables, 0, counts, work)) return std::unexpected(std::move(*e));
  return counts;
}

namespace {

// Refuses a drawing that does not show the text of every data node that has
// any, naming the first such node in document order. A plan's text is a
// copy of a node's text whose properties alone were changed, so a node's
// text is placed when a plan holds the same plain text; each plan answers
// for one node, so that two nodes of equal text need two.
Refusal check_every_text_placed(const pml::DiagramDataModel& data, const SmartArtLayout& drawn) {
  std::unordered_map<std::string, size_t> placed;
  for (const auto& plan : drawn.nodes) {
    if (plan.text) ++placed[dml::paragraphs_plain_text(plan.text->paragraphs)];
  }
  for (const auto& p : data.points) {
    if (!is_data_node(p) || !p.text) continue;
    const std::string text = dml::paragraphs_plain_text(p.text->paragraphs);
    if (text.find_first_not_of('\n') == std::string::npos) continue;  // empty paragraphs show nothing
    const auto it = placed.find(text);
    if (it == placed.end() || it->second == 0) {
      return "SmartArt layout does not draw the text of data node " + tick(p.model_id);
    }
    --it->second;
  }
  return std::nullopt;
}

// The run from a topology on: the family, its definition's checks, the
// family's layout and the checks of what it drew. A drawing that leaves a
// data node's text out is refused whatever road the topology came by:
// families draw a fixed set of texts (matrix1 and CircleRelationship only
// the first node's), and a text must never vanish without a word.
std::expected<SmartArtLayout, std::string> lay_out_topology(const pml::DiagramDataModel& data,
                                                            const SmartArtTopology& topology,
                                                            const SmartArtLayoutDefinition& layout,
                                                            std::span<const QuickStyleLabel> quick_style,
                                                            std::span<const pml::StyleLabelColors> colors,
                                                            const FrameRect& frame) {
  using Failure = std::unexpected<std::string>;
  if (topology.nodes.empty()) return Failure("SmartArt data model has no renderable data nodes");
  const pml::SmartArtLayoutFamily& family = layout.family;
  if (family.kind == F::Other) {
    return Failure("unsupported SmartArt layout family " + tick(pml::layout_family_name(family)));
  }
  if (!layout.render_projection.root) return Failure("SmartArt layout has no projected instruction root");
  const DiagramRenderInstruction& root = *layout.render_projection.root;
  if (auto e = check_instruction_tree(root, 0)) return Failure(std::move(*e));
  if (auto e = check_parameter_owners(root, false)) return Failure(std::move(*e));
  const uint64_t node_count = topology.nodes.size();
  if (family.kind != F::Cycle1) {
    if (auto e = interpret_layout_definition(family, root, node_count, std::nullopt, "layoutNode[0]"))
      return Failure(std::move(*e));
    if (auto e = select_topology_family(family, root)) return Failure(std::move(*e));
    if (auto e = identify_layout_profile(family, root, reference_digests())) return Failure(std::move(*e));
  }
  auto counts = evaluate_program_counts(root, node_count);
  if (!counts) return Failure(std::move(counts.error()));
  for (size_t i = 0; i < 6; ++i) {
    if (counts->counters[i] == 0) return Failure("SmartArt instruction program omits required executable semantics");
  }
  for (const OwnedNodeRow& row : family_nodes(family).owned) {
    if (auto found = find_owned_node(root, row.name, row.style_label); !found) return Failure(std::move(found.error()));
  }
  auto drawn = run_family(family, topology, frame, layout, root);
  if (!drawn) return drawn;
  for (const auto& plan : drawn->nodes) {
    if (auto e = check_style_labels(plan.style_label, quick_style, colors)) return Failure(std::move(*e));
  }
  for (const auto& plan : drawn->connectors) {
    if (auto e = check_style_labels(plan.style_label, quick_style, colors)) return Failure(std::move(*e));
  }
  const auto bounds = collect_plan_bounds(drawn->nodes);
  if (auto e = check_plan_bounds(bounds, frame)) return Failure(std::move(*e));
  if (auto e = check_every_text_placed(data, *drawn)) return Failure(std::move(*e));
  return drawn;
}

}  // namespace

std::expected<SmartArtLayout, std::string> lay_out_smartart(const pml::DiagramDataModel& data,
                                                            const SmartArtLayoutDefinition& layout,
                                                            std::span<const QuickStyleLabel> quick_style,
                                                            std::span<const pml::StyleLabelColors> colors,
                                                            const FrameRect& frame) {
  using Failure = std::unexpected<std::string>;
  if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.width) ||
      !std::isfinite(frame.height) || !(frame.width > 0) || !(frame.height > 0)) {
    return Failure("SmartArt frame has non-finite or empty bounds");
  }
  if (data.points.size() > kMaxDiagramPoints || data.connections.size() > kMaxDiagramConnections) {
    return Failure("SmartArt graph exceeds bounded complexity (" + std::to_string(kMaxDiagramPoints) + " nodes, " +
                   std::to_string(kMaxDiagramConnections) + " connections)");
  }
  PointIndex index;
  index.points.reserve(data.points.size());
  for (const auto& p : data.points) {
    if (p.model_id.empty() || !index.points.emplace(p.model_id, &p).second) {
      return Failure("duplicate or empty SmartArt model id " + tick(p.model_id));
    }
  }
  std::unordered_set<std::string_view> connection_ids;
  for (const auto& c : data.connections) {
    if (c.model_id.empty() || !connection_ids.insert(c.model_id).second) {
      return Failure("duplicate or empty SmartArt connection id " + tick(c.model_id));
    }
    if (c.connection_type.kind != LinkKind::Other &&
        (index.find(c.src_id) == nullptr || index.find(c.dest_id) == nullptr)) {
      return Failure("SmartArt connection " + tick(c.model_id) + " references missing endpoint " + tick(c.src_id) +
                     " -> " + tick(c.dest_id));
    }
  }
  if (!has_presentation_points(data)) {
    auto topology = data_topology(data);
    if (!topology) return Failure(std::move(topology.error()));
    return lay_out_topology(data, *topology, layout, quick_style, colors, frame);
  }
  auto topology = presentation_topology(data, index);
  if (topology) return lay_out_topology(data, *topology, layout, quick_style, colors, frame);
  // Authoring programs write presentation points the topology above refuses
  // (the document and the transitions presented, nodes with several points,
  // points of several nodes or none). Such a model is drawn natively only
  // when the drawing shows every data node's text; otherwise the frame keeps
  // the topology's refusal, which is checked before anything else about it.
  auto authored = authored_topology(data, index, family_nodes(layout.family).text);
  if (!authored) return Failure(std::move(topology.error()));
  auto drawn = lay_out_topology(data, *authored, layout, quick_style, colors, frame);
  if (!drawn) return Failure(std::move(topology.error()));
  return drawn;
}

}  // namespace quarn::smartart
