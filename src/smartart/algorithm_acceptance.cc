// Algorithms: the type, the exact ordered parameter lists each family's own
// definition uses for it, and the layout nodes it may stand under.

#include <algorithm>

#include "smartart/acceptance.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

using pml::DiagramRenderInstruction;
using K = pml::DiagramRenderInstructionKind;
using F = pml::SmartArtLayoutFamily::Kind;

// Both ends are included: base "Child" with 1 and 5 gives Child1 through Child5. When `first` is
// greater than `last` the loop does not run and the result is empty.
std::vector<std::string> numbered_names(std::string_view base, int first, int last) {
  std::vector<std::string> out;
  for (int k = first; k <= last; ++k) out.push_back(std::string(base) + std::to_string(k));
  return out;
}

bool name_in(std::string_view name, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool name_in(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The rest of the name is compared as text with each number, not parsed. For base "Child" and 1 to
// 5, "Child3" passes, while "Child03", "Child12" and the bare "Child" are refused.
bool numbered_name_in(std::string_view name, std::string_view base, int first, int last) {
  if (!name.starts_with(base)) return false;
  const std::string_view number = name.substr(base.size());
  for (int k = first; k <= last; ++k) {
    if (number == std::to_string(k)) return true;
  }
  return false;
}

namespace {

using Lists = std::vector<ParameterList>;

// Returns the complete parameter lists one algorithm type may carry in one family. An empty result
// means the type is not accepted there at all, so a new type needs an entry both here and in
// `accepts_algorithm_owner`.
Lists accepted_parameter_lists(F family, std::string_view type) {
  switch (family) {
    case F::List1:
      // The double braces make one accepted list that holds no parameters. A plain empty pair of
      // braces would make no list at all and refuse the type.
      if (type == "sp") return {{}};
      if (type == "tx")
        return {{{"stBulletLvl", "1"}},
                {{"parTxLTRAlign", "l"}, {"parTxRTLAlign", "l"}},
                {{"parTxLTRAlign", "r"}, {"parTxRTLAlign", "r"}}};
      // Direction and alignment are tied together by listing whole combinations: fromL goes with
      // l, fromR with r, and fromT takes either side but needs vertAlign mid. A mix such as fromL
      // with horzAlign r matches none of them.
      if (type == "lin")
        return {{{"linDir", "fromL"}, {"horzAlign", "l"}, {"nodeHorzAlign", "l"}},
                {{"linDir", "fromR"}, {"horzAlign", "r"}, {"nodeHorzAlign", "r"}},
                {{"linDir", "fromT"}, {"vertAlign", "mid"}, {"horzAlign", "l"}, {"nodeHorzAlign", "l"}},
                {{"linDir", "fromT"}, {"vertAlign", "mid"}, {"horzAlign", "r"}, {"nodeHorzAlign", "r"}}};
      return {};
    case F::Hierarchy1:
      if (type == "sp" || type == "tx" || type == "hierRoot" || type == "composite") return {{}};
      if (type == "hierChild") return {{{"linDir", "fromL"}}, {{"linDir", "fromR"}}};
      if (type == "conn") {
        Lists out;
        // Each pair yields its own eight-parameter list that differs only in srcNode and dstNode.
        // The last pair names background4 at both ends, so a deeper link is matched by a source
        // and destination that are the same.
        for (auto [s, d] : {std::pair{"background", "background2"}, std::pair{"background2", "background3"},
                            std::pair{"background3", "background4"}, std::pair{"background4", "background4"}}) {
          out.push_back({{"dim", "1D"}, {"endSty", "noArr"}, {"connRout", "bend"}, {"bendPt", "end"},
                         {"begPts", "bCtr"}, {"endPts", "tCtr"}, {"srcNode", s}, {"dstNode", d}});
        }
        return out;
      }
      return {};
    case F::CircleRelationship:
      if (type == "sp") return {{}};
      // Either no parameters or both of these. One of the two alone equals neither list and is
      // refused.
      if (type == "tx") return {{}, {{"shpTxLTRAlignCh", "ctr"}, {"txAnchorVertCh", "mid"}}};
      if (type == "composite") {
        Lists out;
        // The ratios stay strings because they are compared as text. "1.592" matches, while the
        // numerically equal "1.5920" does not.
        for (const char* v : {"1.1477", "1.2476", "1.3749", "1.7557", "1.592", "0.98"}) out.push_back({{"ar", v}});
        return out;
      }
      return {};
    case F::Matrix1:
      if (type == "sp" || type == "composite") return {{}};
      if (type == "tx") return {{}, {{"txAnchorVert", "t"}, {"parTxLTRAlign", "l"}, {"parTxRTLAlign", "r"}}};
      return {};
    case F::Pyramid1:
      if (type == "sp") return {{}};
      if (type == "tx") return {{}, {{"stBulletLvl", "1"}, {"txAnchorVertCh", "mid"}}};
      if (type == "composite") return {{{"horzAlign", "none"}}};
      if (type == "pyra") {
        Lists out;
        for (const char* position : {"aft", "bef"}) {
          out.push_back({{"linDir", "fromB"}, {"txDir", "fromT"}, {"pyraAcctPos", position},
                         {"pyraAcctTxMar", "step"}, {"pyraAcctBkgdNode", "acctBkgd"},
                         {"pyraAcctTxNode", "acctTx"}, {"pyraLvlNode", "level"}});
        }
        return out;
      }
      return {};
    // No lists for these two kinds, so `accepts_algorithm_parameters` is false for whatever type
    // is asked about.
    case F::Cycle1:
    case F::Other: return {};
  }
  return {};
}

// Path prefix of whatever sits inside the first choose of the first layout node. In Pyramid1 it
// tells apart pyra and composite algorithms that can both stand under "#anonymous".
constexpr std::string_view kAlgorithmAcceptanceFirstChoose = "layoutNode[0]/choose[0]/";

}  // namespace

// Collects the parameters in child order and keeps repeats, because the later comparison depends
// on both. Children of other kinds are skipped, and a parameter without a type or value fails the
// whole read.
std::expected<ParameterList, std::string> read_algorithm_parameters(const DiagramRenderInstruction& algorithm) {
  ParameterList out;
  for (const DiagramRenderInstruction& child : algorithm.children) {
    if (child.kind != K::Parameter) continue;
    const auto type = lookup_pair_value(child.attributes, "type");
    if (!type) return std::unexpected("SmartArt parameter has no type");
    const auto value = lookup_pair_value(child.attributes, "val");
    if (!value) return std::unexpected("SmartArt parameter has no value");
    out.emplace_back(std::string(*type), std::string(*value));
  }
  return out;
}

// Equality is on the whole list, including order and count. For a List1 lin, linDir fromL,
// horzAlign l, nodeHorzAlign l is accepted; the same three with horzAlign first are not.
bool accepts_algorithm_parameters(const pml::SmartArtLayoutFamily& family, std::string_view type,
                                  const ParameterList& parameters) {
  const Lists lists = accepted_parameter_lists(family.kind, type);
  return std::find(lists.begin(), lists.end(), parameters) != lists.end();
}

// Decides by node name, and for Pyramid1 by path as well, whether the type may stand there. It
// does not look at parameters, so it is only half of the test that `check_algorithm` makes.
bool accepts_algorithm_owner(const pml::SmartArtLayoutFamily& family, std::string_view owner, std::string_view path,
                             std::string_view type) {
  const auto in = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), owner) != names.end();
  };
  switch (family.kind) {
    case F::List1:
      if (type == "sp") return in({"negativeSpace", "parentLeftMargin", "spaceBetweenRectangles"});
      if (type == "tx") return in({"childText", "parentText"});
      if (type == "lin") return in({"linear", "parentLin"});
      return false;
    case F::Hierarchy1:
      if (type == "sp") return in({"background", "background2", "background3", "background4"});
      if (type == "tx") return in({"text", "text2", "text3", "text4"});
      if (type == "hierRoot") return numbered_name_in(owner, "hierRoot", 1, 4);
      // The child range runs to 5 while the root range above stops at 4, so hierChild5 is an
      // accepted owner and hierRoot5 is not.
      if (type == "hierChild") return numbered_name_in(owner, "hierChild", 1, 5);
      if (type == "composite") return in({"composite", "composite2", "composite3", "composite4"});
      if (type == "conn") return owner == "#anonymous";
      return false;
    case F::CircleRelationship:
      if (type == "tx") return owner == "Parent" || numbered_name_in(owner, "Child", 1, 5);
      if (type == "sp") return owner.starts_with("Accent");
      if (type == "composite") return in({"#anonymous", "#root"}) || owner.starts_with("AccentHold");
      return false;
    case F::Matrix1:
      if (type == "sp") return numbered_name_in(owner, "tile", 1, 4);
      if (type == "tx") return in({"centerTile", "tile1text", "tile2text", "tile3text", "tile4text"});
      if (type == "composite") return in({"matrix", "diagram"});
      return false;
    case F::Pyramid1:
      if (type == "sp") return in({"level", "acctBkgd"});
      if (type == "tx") return in({"acctTx", "levelTx"});
      // The two tests are complementary on the path: under "#anonymous", a pyra must be inside the
      // first choose and a composite must be outside it. Changing one without the other would
      // leave paths where both or neither pass.
      if (type == "pyra") return in({"#root", "#anonymous"}) && path.starts_with(kAlgorithmAcceptanceFirstChoose);
      if (type == "composite") return owner == "#anonymous" && !path.starts_with(kAlgorithmAcceptanceFirstChoose);
      return false;
    case F::Cycle1:
    case F::Other: return false;
  }
  return false;
}

// An empty result means accepted; otherwise the text says why not. Parameters are checked before
// the owner, so an algorithm wrong in both respects is reported for its parameters.
Refusal check_algorithm(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  const auto type = lookup_pair_value(attributes, "type");
  if (!type) return "SmartArt algorithm has no type";
  // The type was found above, so a count of one means it is the only attribute.
  if (attributes.size() != 1) return "unsupported SmartArt `" + std::string(*type) + "` algorithm attributes";
  auto parameters = read_algorithm_parameters(site.instruction);
  if (!parameters) return std::move(parameters.error());
  const std::string family = pml::layout_family_name(site.family);
  if (!accepts_algorithm_parameters(site.family, *type, *parameters)) {
    return "unsupported SmartArt `" + family + "` algorithm parameter semantics for `" + std::string(*type) +
           "`: " + debug_pairs(*parameters);
  }
  const std::string owner = owner_text(site.owner);
  if (!accepts_algorithm_owner(site.family, owner, site.path, *type)) {
    return "unsupported SmartArt `" + family + "` algorithm `" + std::string(*type) + "` for owner `" + owner +
           "` at `" + std::string(site.path) + "`";
  }
  return std::nullopt;
}

}  // namespace quarn::smartart
