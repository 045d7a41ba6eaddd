// Iterations, conditions, shapes, presentation mappings, variables and
// adjustments: the few exact forms each family's own definition uses,
// mostly tied to the layout node that owns them.

#include <algorithm>
#include <array>

#include "smartart/acceptance.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using F = pml::SmartArtLayoutFamily::Kind;
using Names = std::vector<std::string>;
using Pairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The optional values of a fixed list of attributes, in the list's order.
template <size_t N>
struct Selector {
  // An empty optional means the attribute is absent, which is different from an attribute present
  // with empty text. The defaulted equality compares every slot, so a selector with one additional
  // listed attribute does not match a form that leaves it out.
  std::array<OptionalText, N> members{};
  bool operator==(const Selector&) const = default;
};

template <size_t N>
Selector<N> read_selector(const AttributeList& attributes, const std::array<std::string_view, N>& names) {
  // Only the attributes in `names` are looked at; any other attribute on the instruction plays no
  // part in the comparison. Slots follow the order of `names`, so two selectors compare
  // meaningfully only when both were built from the same field list.
  Selector<N> s;
  for (size_t i = 0; i < N; ++i) s.members[i] = lookup_pair_value(attributes, names[i]);
  return s;
}

// A selector written with only its present members.
template <size_t N>
Selector<N> make_selector(const std::array<std::string_view, N>& names, Pairs present) {
  // A name in `present` that is missing from `names` is skipped without notice and its slot stays
  // empty. Spell new table rows exactly as in the field list, or the row will match instructions
  // that lack the attribute.
  Selector<N> s;
  for (const auto& [name, value] : present) {
    for (size_t i = 0; i < N; ++i) {
      if (names[i] == name) s.members[i] = value;
    }
  }
  return s;
}

template <size_t N>
std::string debug_selector(const Selector<N>& s) {
  // Members are printed by position, without their names. A forEach with only `axis` set to "ch"
  // appears as (None, None, Some("ch"), None, None, None, None, None).
  return debug_tuple(s.members);
}

std::string family_text(const InstructionSite& site) { return pml::layout_family_name(site.family); }

// No accepted iteration below sets `step` or `hideLastTrans`. They are listed so that a forEach
// carrying either one is refused; dropping them here would let it match with the attribute
// overlooked.
constexpr std::array<std::string_view, 8> kIterationFields{"name", "ref", "axis", "ptType",
                                                           "st", "cnt", "step", "hideLastTrans"};
// `name` is in the list although no accepted condition sets it, so a condition that carries a name
// matches nothing.
constexpr std::array<std::string_view, 7> kConditionFields{"axis", "ptType", "func", "arg", "op", "val", "name"};
constexpr std::array<std::string_view, 5> kMappingFields{"axis", "ptType", "st", "cnt", "step"};

// A forEach must equal one of the returned selectors in all eight slots. An empty result therefore
// refuses every forEach of that family.
std::vector<Selector<8>> accepted_iterations(F family) {
  const auto s = [](Pairs p) { return make_selector(kIterationFields, p); };
  switch (family) {
    case F::List1:
      return {s({{"axis", "ch"}, {"ptType", "node"}}),
              s({{"axis", "followSib"}, {"ptType", "sibTrans"}, {"cnt", "1"}})};
    case F::Hierarchy1:
      // The named iteration and the one that refers back to it are separate rows: the second has
      // `ref` alone, so a forEach with `ref` plus an axis is refused.
      return {s({{"name", "repeat"}, {"axis", "ch"}, {"ptType", "all"}}), s({{"ref", "repeat"}}),
              s({{"axis", "ch"}, {"ptType", "all"}}), s({{"axis", "self"}, {"ptType", "node"}}),
              s({{"axis", "self"}, {"ptType", "parTrans"}, {"cnt", "1"}})};
    case F::CircleRelationship: {
      std::vector<Selector<8>> out{
          s({{"name", "wrapper"}, {"axis", "self"}, {"ptType", "parTrans"}, {"st", "1"}, {"cnt", "0"}})};
      // Each accent name gives two rows, the iteration that defines it and the one that refers to
      // it. With the wrapper row, the five starts and the last row this family has 1 + 6 + 5 + 1 =
      // 13 selectors.
      for (std::string_view n : {"accentRepeat1", "accentRepeat2", "accentRepeat3"}) {
        out.push_back(s({{"name", n}, {"axis", "self"}}));
        out.push_back(s({{"ref", n}}));
      }
      // `st` and `cnt` hold one number per step of the two-step axis. "1 3" with "1 1" means one
      // node from the first child, then one node from that node's third child.
      for (std::string_view st : {"1 1", "1 2", "1 3", "1 4", "1 5"})
        out.push_back(s({{"axis", "ch ch"}, {"ptType", "node node"}, {"st", st}, {"cnt", "1 1"}}));
      out.push_back(s({{"axis", "ch"}, {"ptType", "node"}, {"st", "1"}, {"cnt", "1"}}));
      return out;
    }
    case F::Pyramid1: return {s({{"axis", "ch"}, {"ptType", "node"}})};
    case F::Matrix1:
    case F::Cycle1:
    case F::Other: return {};
  }
  return {};
}

// Matches the form built by child_instruction_path. The closing slash restricts it to instructions
// below the first choose of the root: "layoutNode[0]/choose[0]/x[2]" passes,
// "layoutNode[0]/choose[1]/x[0]" does not.
constexpr std::string_view kInstructionAcceptanceFirstChoose = "layoutNode[0]/choose[0]/";

// Decides by exact selector first, then by owner or path where the family needs it. All
// comparisons are on text, so `val` "4" matches but "04" would not.
bool accepts_condition(F family, const Selector<7>& found, std::string_view owner, std::string_view path) {
  const auto s = [](Pairs p) { return make_selector(kConditionFields, p); };
  const auto s1 = s({{"func", "var"}, {"arg", "dir"}, {"op", "equ"}, {"val", "norm"}});
  const auto s2 = s({{"axis", "self"}, {"func", "depth"}, {"op", "lte"}, {"val", "4"}});
  const auto s3 = s({{"axis", "ch"}, {"ptType", "node"}, {"func", "cnt"}, {"op", "lte"}, {"val", "4"}});
  const auto s4 = s({{"axis", "ch"}, {"ptType", "node"}, {"func", "cnt"}, {"op", "gte"}, {"val", "1"}});
  const auto s5 = s({{"axis", "root des"}, {"func", "maxDepth"}, {"op", "gte"}, {"val", "3"}});
  const auto s6 = s({{"axis", "root des"}, {"ptType", "all node"}, {"func", "maxDepth"}, {"op", "gte"}, {"val", "2"}});
  const auto s7 = s({{"axis", "self"}, {"ptType", "node"}, {"func", "pos"}, {"op", "equ"}, {"val", "1"}});
  // The first two families tie a condition to its owner, so the same direction test is accepted on
  // `linear` and refused on `childText`. Matrix1 and Pyramid1 accept their selectors under any
  // owner.
  switch (family) {
    case F::List1: return found == s1 && name_in(owner, {"parentText", "parentLin", "linear"});
    case F::Hierarchy1:
      return (found == s1 && name_in(owner, numbered_names("hierChild", 1, 5))) ||
             (found == s2 && owner == "#anonymous");
    case F::CircleRelationship:
      // The "at most 4 children" test is accepted anywhere in the tree, so it has to come before
      // the path check. The equality tests on the grandchild count, 0 to 4, are accepted only
      // below the first choose.
      if (found == s3) return true;
      if (!path.starts_with(kInstructionAcceptanceFirstChoose)) return false;
      for (std::string_view v : {"0", "1", "2", "3", "4"}) {
        if (found == s({{"axis", "ch ch"}, {"ptType", "node node"}, {"func", "cnt"}, {"op", "equ"}, {"val", v}}))
          return true;
      }
      return false;
    case F::Matrix1: return found == s4 || found == s5 || found == s1;
    case F::Pyramid1: return found == s1 || found == s6 || found == s7 || found == s4;
    case F::Cycle1:
    case F::Other: return false;
  }
  return false;
}

// type, hideGeom, rot and zOrderOff of a shape.
using ShapeForm = std::array<OptionalText, 4>;

// First and coarser of the two shape tests: it knows the family but not the owner. A form must be
// listed here as well as in expected_shape_texts, since check_shape requires both to agree.
bool accepts_shape_form(F family, const ShapeForm& found) {
  const auto f = [](OptionalText type, OptionalText hide, OptionalText rot, OptionalText z) {
    return ShapeForm{type, hide, rot, z};
  };
  const OptionalText none;
  // The form with none of the four attributes is acceptable in every family that gets past the
  // switch. Cycle1 and Other return false before the search, so even that plain form is refused
  // for them.
  std::vector<ShapeForm> forms{f(none, none, none, none)};
  switch (family) {
    case F::List1:
      forms.push_back(f("roundRect", none, none, none));
      forms.push_back(f("rect", none, none, "-2"));
      forms.push_back(f("rect", "true", none, none));
      break;
    case F::Hierarchy1:
      forms.push_back(f("roundRect", none, none, none));
      forms.push_back(f("conn", none, none, "-999"));
      break;
    case F::CircleRelationship: forms.push_back(f("ellipse", none, none, none)); break;
    case F::Matrix1:
      forms.push_back(f("roundRect", none, none, none));
      // Four rotations, counting the absent one, times two types give eight forms. The rotation is
      // compared as text, so "90" matches and "90.0" does not.
      for (OptionalText rot : {none, OptionalText("90"), OptionalText("180"), OptionalText("270")}) {
        forms.push_back(f("round1Rect", none, rot, none));
        forms.push_back(f("rect", "true", rot, none));
      }
      break;
    case F::Pyramid1:
      forms.push_back(f("trapezoid", none, none, none));
      forms.push_back(f("nonIsoscelesTrapezoid", none, none, none));
      forms.push_back(f("nonIsoscelesTrapezoid", "true", none, none));
      forms.push_back(f("rect", "true", none, none));
      break;
    case F::Cycle1:
    case F::Other: return false;
  }
  return std::find(forms.begin(), forms.end(), found) != forms.end();
}

// The shape attribute texts an owner may have; none when the owner is not listed.
std::optional<Names> expected_shape_texts(F family, std::string_view owner) {
  // Each text has to be written as shape_attribute_text produces it: name=value pairs in byte
  // order, joined by commas without spaces. "type=rect,hideGeom=true" would never match. An empty
  // text stands for a shape without attributes, while nullopt refuses the owner whatever its shape
  // looks like.
  switch (family) {
    case F::List1:
      if (name_in(owner, {"linear", "parentLin", "negativeSpace", "spaceBetweenRectangles"})) return Names{""};
      if (owner == "childText") return Names{"type=rect,zOrderOff=-2"};
      if (owner == "parentText") return Names{"type=roundRect"};
      if (owner == "parentLeftMargin") return Names{"hideGeom=true,type=rect"};
      return std::nullopt;
    case F::Hierarchy1:
      if (name_in(owner, {"text", "text2", "text3", "text4", "background", "background2", "background3",
                          "background4"}))
        return Names{"type=roundRect"};
      if (owner == "#anonymous") return Names{"type=conn,zOrderOff=-999"};
      if (name_in(owner, numbered_names("hierRoot", 1, 4)) || name_in(owner, numbered_names("hierChild", 1, 5)) ||
          name_in(owner, {"composite", "composite2", "composite3", "composite4"}))
        return Names{""};
      return std::nullopt;
    case F::CircleRelationship:
      if (owner == "#root" || owner == "#anonymous") return Names{""};
      if (owner == "Parent" || name_in(owner, numbered_names("Child", 1, 5))) return Names{"type=ellipse"};
      // These owners also start with "Accent", so they must be tested before the general prefix
      // below. In the opposite order `Accent1` would be allowed only an empty shape and its
      // ellipse would be refused.
      if (name_in(owner, numbered_names("Accent", 1, 6)) || owner.starts_with("AccentHold"))
        return Names{"type=ellipse", ""};
      if (owner.starts_with("Accent")) return Names{""};
      return std::nullopt;
    case F::Matrix1:
      // A tile and its text owner share the same rotation, tile1 and tile1text both 270 for
      // instance; the text owner has a hidden plain rectangle in place of the rounded one. Change
      // such a pair together.
      if (owner == "tile1") return Names{"rot=270,type=round1Rect"};
      if (owner == "tile2") return Names{"type=round1Rect"};
      if (owner == "tile3") return Names{"rot=180,type=round1Rect"};
      if (owner == "tile4") return Names{"rot=90,type=round1Rect"};
      if (owner == "tile1text") return Names{"hideGeom=true,rot=270,type=rect"};
      if (owner == "tile2text") return Names{"hideGeom=true,type=rect"};
      if (owner == "tile3text") return Names{"hideGeom=true,rot=180,type=rect"};
      if (owner == "tile4text") return Names{"hideGeom=true,rot=90,type=rect"};
      if (owner == "matrix" || owner == "diagram") return Names{""};
      if (owner == "centerTile") return Names{"type=roundRect"};
      return std::nullopt;
    case F::Pyramid1:
      if (owner == "#root" || owner == "#anonymous") return Names{""};
      if (owner == "level") return Names{"type=trapezoid"};
      if (owner == "levelTx") return Names{"hideGeom=true,type=rect"};
      if (owner == "acctTx") return Names{"hideGeom=true,type=nonIsoscelesTrapezoid"};
      if (owner == "acctBkgd") return Names{"type=nonIsoscelesTrapezoid"};
      return std::nullopt;
    case F::Cycle1:
    case F::Other: return std::nullopt;
  }
  return std::nullopt;
}

// Gives a shape's attributes one canonical spelling, whatever their order in the document. Since
// all attributes take part, not only the four in ShapeForm, a shape with any unexpected attribute
// fails the comparison with the owner's texts.
std::string shape_attribute_text(const AttributeList& attributes) {
  Names parts;
  for (const auto& [name, value] : attributes) parts.push_back(name + "=" + value);
  // Sorting the joined pairs puts `hideGeom` before `rot`, `type` and `zOrderOff`, the order the
  // expected texts rely on. For example zOrderOff="-2" type="rect" becomes
  // "type=rect,zOrderOff=-2".
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  return out;
}

// The mapping selectors an owner expects; none when the owner is not listed.
std::optional<std::vector<Selector<5>>> expected_mappings(F family, std::string_view owner) {
  const auto s = [](Pairs p) { return make_selector(kMappingFields, p); };
  // A selector with no members set matches a mapping that has none of the five attributes. It is
  // an accepted form, unlike nullopt, which refuses every mapping of the owner.
  const Selector<5> empty;
  switch (family) {
    case F::List1:
      if (name_in(owner, {"linear", "parentLin", "negativeSpace", "spaceBetweenRectangles"}))
        return std::vector{empty};
      if (owner == "childText") return std::vector{s({{"axis", "des"}, {"ptType", "node"}})};
      if (owner == "parentText") return std::vector{s({{"axis", "self"}, {"ptType", "node"}})};
      if (owner == "parentLeftMargin") return std::vector{s({{"axis", "self"}})};
      return std::nullopt;
    case F::Hierarchy1:
      if (name_in(owner, {"text", "text2", "text3", "text4", "#anonymous"})) return std::vector{s({{"axis", "self"}})};
      // Owners not named above still get the empty selector here and in CircleRelationship, so an
      // unknown owner passes with a bare mapping. List1, Matrix1 and Pyramid1 refuse owners they
      // do not list.
      return std::vector{empty};
    case F::CircleRelationship:
      if (owner == "Parent")
        return std::vector{s({{"axis", "self"}, {"ptType", "node"}, {"st", "1"}, {"cnt", "0"}})};
      if (name_in(owner, numbered_names("Child", 1, 5))) return std::vector{s({{"axis", "self"}, {"ptType", "node"}})};
      return std::vector{empty};
    case F::Matrix1:
      if (name_in(owner, {"tile1", "tile2", "tile3", "tile4", "tile1text", "tile2text", "tile3text", "tile4text"})) {
        std::vector<Selector<5>> out;
        // The three-step axis takes one start per step, and only the middle one varies, selecting
        // the first to fourth child node. All four rows are allowed for every tile owner; the
        // tile's number is not compared with the start.
        for (std::string_view st : {"1 1 1", "1 2 1", "1 3 1", "1 4 1"}) {
          out.push_back(s({{"axis", "ch ch desOrSelf"}, {"ptType", "node node node"}, {"st", st}, {"cnt", "1 1 0"}}));
        }
        return out;
      }
      if (owner == "matrix" || owner == "diagram") return std::vector{empty};
      if (owner == "centerTile")
        return std::vector{s({{"axis", "ch"}, {"ptType", "node"}, {"st", "1"}, {"cnt", "1"}})};
      return std::nullopt;
    case F::Pyramid1:
      if (owner == "#root" || owner == "#anonymous") return std::vector{empty};
      if (owner == "level" || owner == "levelTx") return std::vector{s({{"axis", "self"}})};
      if (owner == "acctTx" || owner == "acctBkgd") return std::vector{s({{"axis", "des"}, {"ptType", "node"}})};
      return std::nullopt;
    case F::Cycle1:
    case F::Other: return std::nullopt;
  }
  return std::nullopt;
}

// (variable name, allowed values) pairs for an owner.
using VariableRow = std::pair<std::string_view, std::vector<std::string_view>>;

// An empty result means that no variable is allowed for the owner. The rows hold views of string
// literals, so they may be copied and returned freely; a row made from a temporary string would
// dangle.
std::vector<VariableRow> allowed_variables(F family, std::string_view owner) {
  switch (family) {
    case F::List1:
      if (owner == "linear") return {{"dir", {"norm"}}, {"animLvl", {"lvl"}}, {"resizeHandles", {"exact"}}};
      if (owner == "childText") return {{"bulletEnabled", {"true"}}};
      if (owner == "parentText") return {{"chMax", {"0"}}, {"bulletEnabled", {"true"}}};
      return {};
    case F::Hierarchy1:
      if (name_in(owner, {"text", "text2", "text3", "text4"})) return {{"chPref", {"1", "3"}}};
      // Only the first of the numbered hierChild owners may carry variables; the others fall
      // through to the empty list.
      if (owner == "hierChild1")
        return {{"dir", {"norm"}}, {"chPref", {"1", "3"}}, {"animLvl", {"lvl"}}, {"animOne", {"branch"}},
                {"resizeHandles", {"rel"}}};
      return {};
    case F::CircleRelationship:
      if (owner == "#root" || owner == "Parent" || name_in(owner, numbered_names("Child", 1, 5)))
        return {{"chMax", {"0", "1", "5"}}, {"chPref", {"0", "1", "5"}}};
      return {};
    case F::Matrix1:
      if (owner == "diagram")
        return {{"dir", {"norm"}}, {"chMax", {"0", "1"}}, {"animLvl", {"ctr"}}, {"resizeHandles", {"exact"}}};
      if (owner == "centerTile") return {{"chMax", {"0", "1"}}, {"chPref", {"0"}}};
      if (name_in(owner, {"tile1text", "tile2text", "tile3text", "tile4text"}))
        return {{"chMax", {"0", "1"}}, {"chPref", {"0"}}, {"bulletEnabled", {"true"}}};
      return {};
    case F::Pyramid1:
      if (owner == "#root") return {{"dir", {"norm"}}, {"animLvl", {"lvl"}}, {"resizeHandles", {"exact"}}};
      if (owner == "level" || owner == "levelTx") return {{"chMax", {"1"}}, {"bulletEnabled", {"true"}}};
      if (owner == "acctTx") return {{"bulletEnabled", {"true"}}};
      return {};
    case F::Cycle1:
    case F::Other: return {};
  }
  return {};
}

}  // namespace

// Like the other checks here, returns nullopt to accept and a message to refuse.
Refusal check_iteration(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  // Only the error is used; the node count itself is dropped. Running this first gives an unknown
  // axis or a malformed `cnt` its own message instead of the general selector one. Passing is not
  // enough: "par ch" is a known axis, yet no family's table contains it.
  if (auto count = iteration_axis_nodes(attributes, site.node_count); !count) return std::move(count.error());
  const auto found = read_selector(attributes, kIterationFields);
  const auto accepted = accepted_iterations(site.family.kind);
  if (std::find(accepted.begin(), accepted.end(), found) == accepted.end()) {
    return "unsupported SmartArt `" + family_text(site) + "` forEach selector " + debug_selector(found);
  }
  return std::nullopt;
}

Refusal check_condition(const InstructionSite& site) {
  // The selector is compared together with owner and path, and the message repeats all three
  // because any of them can be the cause of the refusal.
  const auto found = read_selector(site.instruction.attributes, kConditionFields);
  const std::string owner = owner_text(site.owner);
  if (!accepts_condition(site.family.kind, found, owner, site.path)) {
    return "unsupported SmartArt `" + family_text(site) + "` condition semantics " + debug_selector(found) +
           " for owner `" + owner + "` at `" + std::string(site.path) + "`";
  }
  return std::nullopt;
}

Refusal check_shape(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  const auto type = lookup_pair_value(attributes, "type");
  const ShapeForm form{type, lookup_pair_value(attributes, "hideGeom"), lookup_pair_value(attributes, "rot"),
                       lookup_pair_value(attributes, "zOrderOff")};
  // Presence alone counts: a `blip` or `lkTxEntry` attribute refuses the shape in every family,
  // even when its value is empty.
  const bool linked = lookup_pair_value(attributes, "blip") || lookup_pair_value(attributes, "lkTxEntry");
  if (linked || !accepts_shape_form(site.family.kind, form)) {
    return "unsupported SmartArt `" + family_text(site) + "` shape semantics for type `" +
           std::string(type.value_or("none")) + "`";
  }
  const std::string owner = owner_text(site.owner);
  // The second test ties the shape to its owner. A List1 shape with type "rect" and hideGeom
  // "true" passes the form test, but on `childText` it is refused here, because that owner expects
  // "type=rect,zOrderOff=-2".
  const auto expected = expected_shape_texts(site.family.kind, owner);
  if (!expected || !name_in(shape_attribute_text(attributes), *expected)) {
    return "unsupported SmartArt `" + family_text(site) + "` shape semantics for owner `" + owner +
           "`: " + debug_pairs(attributes);
  }
  return std::nullopt;
}

Refusal check_mapping(const InstructionSite& site) {
  const auto found = read_selector(site.instruction.attributes, kMappingFields);
  const std::string owner = owner_text(site.owner);
  // nullopt and an unmatched selector end in the same message. An owner of "#none" is treated like
  // any other unlisted name, so the family's fallback decides.
  const auto expected = expected_mappings(site.family.kind, owner);
  if (!expected || std::find(expected->begin(), expected->end(), found) == expected->end()) {
    return "unsupported SmartArt `" + family_text(site) + "` presOf selector " + debug_selector(found) +
           " for owner `" + owner + "`";
  }
  return std::nullopt;
}

Refusal check_variable(const InstructionSite& site) {
  // The variable's name comes from `held_name`, while its value is an ordinary attribute. A
  // missing value is refused before the owner is considered.
  const std::string& name = site.instruction.held_name;
  const auto value = lookup_pair_value(site.instruction.attributes, "val");
  if (!value) return "SmartArt variable " + xml::backquoted(name) + " has no value";
  const std::string owner = owner_text(site.owner);
  // Name and value must match in the same row. For `childText` in List1, `bulletEnabled` "true"
  // passes, while "1" or the variable `dir` reaches the refusal below.
  for (const auto& [variable, values] : allowed_variables(site.family.kind, owner)) {
    if (variable == name && std::find(values.begin(), values.end(), *value) != values.end()) return std::nullopt;
  }
  return "unsupported SmartArt `" + family_text(site) + "` variable " + xml::backquoted(name) + " value `" +
         std::string(*value) + "` for owner `" + owner + "`";
}

Refusal check_adjustment(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  // Both attributes are required before any family is considered, and the later dereferences
  // depend on these two early returns.
  const auto index = lookup_pair_value(attributes, "idx");
  if (!index) return "SmartArt adjustment has no index";
  const auto value = lookup_pair_value(attributes, "val");
  if (!value) return "SmartArt adjustment has no value";
  const std::string owner = owner_text(site.owner);
  // Stays false for every family without a branch below, so their adjustments are all refused.
  // Index and value are compared as text: "0.1" is accepted for Hierarchy1, "0.10" is not.
  bool accepted = false;
  if (site.family.kind == F::Hierarchy1) {
    accepted = *index == "1" && *value == "0.1" &&
               name_in(owner, {"text", "text2", "text3", "text4", "background", "background2", "background3",
                               "background4"});
  } else if (site.family.kind == F::Matrix1) {
    accepted = *index == "1" && *value == "0.2" && owner == "tile1text";
  }
  if (accepted) return std::nullopt;
  return "unsupported SmartArt `" + family_text(site) + "` adjustment index `" + std::string(*index) + "` value `" +
         std::string(*value) + "` for owner `" + owner + "`";
}

}  // namespace quarn::smartart
