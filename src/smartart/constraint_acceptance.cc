// Constraints and rules: the attribute sets, constraint types and values
// each family's own definition uses, and which layout node may carry them.

#include <algorithm>

#include "smartart/acceptance.hh"
#include "smartart/instruction_attributes.hh"

namespace quarn::smartart {

namespace {

using F = pml::SmartArtLayoutFamily::Kind;
using Names = std::vector<std::string>;

// Lets a table mix runs from `numbered_names` with names written out. Order is kept and repeats
// are not removed.
Names constraint_acceptance_join(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each string is the full set of attribute names on one constraint, compared as a whole with what
// `attribute_field_set` returns. Hierarchy1 takes "type,val" and "fact,refType,type" but not
// "fact,type,val". The names within a string are alphabetical, and a new combination needs its own
// string in that same order.
Names accepted_field_sets(F family) {
  switch (family) {
    case F::List1:
      return {"fact,for,forName,op,refFor,refForName,refType,type", "fact,for,forName,refFor,refForName,refType,type",
              "fact,for,forName,refType,type", "for,forName,refFor,refForName,refType,type",
              "for,forName,refType,type", "for,forName,type,val", "refType,type", "type,val"};
    case F::Hierarchy1:
      return {"fact,for,forName,refFor,refForName,refType,type", "fact,for,forName,refType,type",
              "fact,for,ptType,refType,type", "fact,refFor,refForName,refType,type", "fact,refType,type",
              "for,forName,refFor,refForName,refType,type", "for,forName,refType,type", "for,forName,type,val",
              "for,op,ptType,type,val", "type,val"};
    case F::CircleRelationship:
      return {"fact,for,forName,refType,type", "fact,refType,type", "for,op,ptType,type,val"};
    case F::Matrix1:
      return {"fact,for,forName,refFor,refForName,refType,type", "fact,for,forName,refType,type", "fact,refType,type",
              "for,forName,refFor,refForName,refType,type", "for,forName,type,val", "for,op,ptType,type,val"};
    case F::Pyramid1:
      return {"fact,for,forName,refFor,refForName,refType,type", "fact,refType,type", "for,forName,op,type",
              "for,forName,type,val", "refType,type", "type,val"};
    case F::Cycle1:
    case F::Other: return {};
  }
  return {};
}

// One column of the vocabulary: values an attribute may take, or absent
// when it must not be there at all.
struct Column {
  // When this is set, the mere presence of the attribute is refused and `values` is not consulted.
  bool forbidden = false;
  Names values;
};

// The words one family may use: constraint types, plus a column for each attribute that holds a
// name. The attributes fact and val have no column because they are checked as numbers by
// `check_constraint`.
struct Vocabulary {
  Names types;
  Column for_, for_name, op, pt_type, ref_for, ref_for_name, ref_type;
};

// Limits the value only if the attribute is there; a missing one still passes `column_holds`.
Column any_of(Names values) { return Column{false, std::move(values)}; }
Column absent() { return Column{true, {}}; }

// No table at all, for Cycle1 and Other, means that every constraint of the family is refused.
// Names listed here are only candidates: the field set and the owner still have to agree.
std::optional<Vocabulary> build_vocabulary(F family) {
  switch (family) {
    // ptType is absent here, in line with this family's field sets, none of which contains it.
    // Allowing it would need a change in both tables.
    case F::List1:
      return Vocabulary{{"h", "w", "bMarg", "lMarg", "rMarg", "tMarg", "secFontSz", "primFontSz"},
                        any_of({"ch", "des"}),
                        any_of({"childText", "negativeSpace", "parentLeftMargin", "parentLin", "parentText",
                                "spaceBetweenRectangles"}),
                        any_of({"gte", "lte"}),
                        absent(),
                        any_of({"ch", "des"}),
                        any_of({"childText", "parentText"}),
                        any_of({"h", "lMarg", "primFontSz", "w"})};
    case F::Hierarchy1:
      return Vocabulary{{"h", "l", "t", "w", "sp", "bMarg", "lMarg", "rMarg", "sibSp", "tMarg", "begPad", "endPad",
                         "bendDist", "primFontSz"},
                        any_of({"ch", "des"}),
                        any_of({"background", "background2", "background3", "background4", "composite", "composite2",
                                "composite3", "composite4", "composite5", "hierChild2", "hierChild3", "hierChild4",
                                "hierChild5", "hierChild6", "hierRoot1", "hierRoot2", "hierRoot3", "hierRoot4",
                                "hierRoot5", "text", "text2", "text3", "text4"}),
                        any_of({"equ"}),
                        any_of({"node", "parTrans"}),
                        any_of({"ch", "des"}),
                        any_of({"background", "background2", "background3", "background4", "composite", "hierRoot1",
                                "text", "text2", "text3", "text4"}),
                        any_of({"h", "primFontSz", "sibSp", "sp", "w"})};
    // The numbered run stops at Accent13 and the two names after it are 15 and 16, so a constraint
    // with forName Accent14 is refused.
    case F::CircleRelationship:
      return Vocabulary{{"h", "l", "t", "w", "bMarg", "lMarg", "rMarg", "tMarg", "primFontSz"},
                        any_of({"ch", "des"}),
                        any_of(constraint_acceptance_join({numbered_names("Accent", 1, 13), {"Accent15", "Accent16"},
                                     numbered_names("Child", 1, 5), {"Parent"}})),
                        any_of({"equ"}),
                        any_of({"node"}),
                        absent(),
                        absent(),
                        any_of({"h", "primFontSz", "w"})};
    case F::Matrix1:
      return Vocabulary{{"b", "h", "l", "r", "t", "w", "ctrX", "ctrY", "bMarg", "lMarg", "rMarg", "tMarg", "primFontSz"},
                        any_of({"ch", "des"}),
                        any_of({"centerTile", "matrix", "tile1", "tile1text", "tile2", "tile2text", "tile3",
                                "tile3text", "tile4", "tile4text"}),
                        any_of({"equ"}),
                        any_of({"node"}),
                        any_of({"ch"}),
                        any_of({"tile1", "tile2", "tile3", "tile4"}),
                        any_of({"b", "h", "l", "primFontSz", "r", "t", "w"})};
    case F::Pyramid1:
      return Vocabulary{{"h", "w", "ctrX", "ctrY", "bMarg", "lMarg", "rMarg", "tMarg", "secFontSz", "primFontSz",
                         "pyraAcctRatio"},
                        any_of({"ch", "des"}),
                        any_of({"acctBkgd", "acctTx", "level", "levelTx"}),
                        any_of({"equ"}),
                        absent(),
                        any_of({"ch"}),
                        any_of({"level"}),
                        any_of({"ctrX", "ctrY", "h", "primFontSz", "secFontSz", "w"})};
    case F::Cycle1:
    case F::Other: return std::nullopt;
  }
  return std::nullopt;
}

// A missing attribute passes here because the question of which attributes must be present has
// already been settled by the field set.
bool column_holds(const AttributeList& attributes, std::string_view name, const Column& column) {
  const auto value = lookup_pair_value(attributes, name);
  if (!value) return true;
  if (column.forbidden) return false;
  return name_in(*value, column.values);
}

// Built once per family: every constraint of a definition asks.
const std::optional<Vocabulary>& vocabulary(F family) {
  // This array and `kOrder` are parallel: the entry at position i here belongs to the family at
  // position i there. A family added to or moved in one must be added to or moved in the other, or
  // lookups return another family's words.
  static const std::optional<Vocabulary> kTables[] = {
      build_vocabulary(F::List1),    build_vocabulary(F::Hierarchy1), build_vocabulary(F::Cycle1),
      build_vocabulary(F::CircleRelationship), build_vocabulary(F::Matrix1), build_vocabulary(F::Pyramid1),
      build_vocabulary(F::Other)};
  static constexpr F kOrder[] = {F::List1, F::Hierarchy1, F::Cycle1, F::CircleRelationship, F::Matrix1, F::Pyramid1, F::Other};
  for (size_t i = 0; i < std::size(kOrder); ++i)
    if (kOrder[i] == family) return kTables[i];
  // A kind not found in `kOrder` gets the last entry, the one for Other, which is empty and so
  // refuses everything. Other must therefore stay last.
  return kTables[std::size(kOrder) - 1];
}

// The columns are tested independently of each other, so this accepts some combinations that no
// definition would write. Narrowing them down is left to the field set before it and
// `owner_allows` after it.
bool in_vocabulary(F family, const AttributeList& attributes, std::string_view type) {
  const auto& v = vocabulary(family);
  if (!v || !name_in(type, v->types)) return false;
  return column_holds(attributes, "for", v->for_) && column_holds(attributes, "forName", v->for_name) &&
         column_holds(attributes, "op", v->op) && column_holds(attributes, "ptType", v->pt_type) &&
         column_holds(attributes, "refFor", v->ref_for) && column_holds(attributes, "refForName", v->ref_for_name) &&
         column_holds(attributes, "refType", v->ref_type);
}

// The four margin types that text nodes may set. The owners that also take font sizes spell out
// their own lists.
const Names kMargins{"tMarg", "bMarg", "lMarg", "rMarg"};

// Says which constraint types a layout node may carry. It relies on `in_vocabulary` being tested
// too: a plain true here means that any type in the family's vocabulary is allowed, not any
// string.
bool owner_allows(F family, std::string_view owner, std::string_view type) {
  // Shorthand for the position and size types. Combined with the vocabulary it leaves h, l, t and
  // w for Hierarchy1, and b, h, l, r, t and w for Matrix1; a letter such as x passes this test but
  // is not in either vocabulary.
  const auto one_letter = type.size() == 1;
  switch (family) {
    case F::List1:
      if (owner == "linear") return true;
      if (owner == "childText") return type == "secFontSz";
      if (owner == "parentText") return type == "tMarg" || type == "bMarg";
      if (owner == "parentLeftMargin") return type == "h";
      return false;
    case F::Hierarchy1:
      if (name_in(owner, {"text", "text2", "text3", "text4"})) return name_in(type, kMargins);
      // The root nodes carry nothing but the connector bend distance, and only for levels 1 to 4,
      // although hierRoot5 may still be named in forName.
      if (numbered_name_in(owner, "hierRoot", 1, 4)) return type == "bendDist";
      if (name_in(owner, {"composite", "composite2", "composite3", "composite4"})) return one_letter;
      if (owner == "hierChild1") return true;
      // In this family "#anonymous" is also the one owner a conn algorithm may have, which is why
      // only the two connector paddings are allowed on it.
      if (owner == "#anonymous") return type == "begPad" || type == "endPad";
      return false;
    case F::CircleRelationship:
      if (owner == "#root") return true;
      if (owner == "Parent" || numbered_name_in(owner, "Child", 1, 5)) return name_in(type, kMargins);
      return false;
    case F::Matrix1:
      // The three owners split the work: matrix takes the one-letter types, centerTile only
      // margins, and diagram size, centre and font size. The type h is valid on matrix and diagram
      // but not on centerTile.
      if (owner == "matrix") return one_letter;
      if (owner == "centerTile") return name_in(type, kMargins);
      if (owner == "diagram") return name_in(type, {"w", "h", "ctrX", "ctrY", "primFontSz"});
      return false;
    case F::Pyramid1:
      if (owner == "#root" || owner == "#anonymous") return true;
      if (owner == "level") return type == "h" || type == "w";
      if (owner == "acctTx") return name_in(type, {"tMarg", "bMarg", "lMarg", "rMarg", "secFontSz", "primFontSz"});
      if (owner == "levelTx") return name_in(type, {"tMarg", "bMarg", "lMarg", "rMarg", "primFontSz"});
      return false;
    case F::Cycle1:
    case F::Other: return false;
  }
  return false;
}

// A rule as compared: its type, the six optional values and its field set.
struct RuleSignature {
  std::string type;
  // An absent attribute and an empty one are different values here, so an attribute written as an
  // empty string does not match an expected rule that leaves it out.
  std::optional<std::string> for_, for_name, val, fact, max, op;
  // Catches attributes that have no member above. A rule with an extra ptType has the same seven
  // values as one without it but a different field set, and so compares unequal.
  std::string fields;
  bool operator==(const RuleSignature&) const = default;
};

// Copies the text so that the signature owns its strings and does not depend on the attribute list
// it was read from.
std::optional<std::string> owned(OptionalText v) {
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

// Gives the one rule an owner may carry, or nothing if it may carry none. The initialisers are
// positional: type, for, forName, val, fact, max, op, field set. Each field set must list exactly
// the attributes given before it, or no real rule can match.
std::optional<RuleSignature> expected_rule(F family, std::string_view owner) {
  switch (family) {
    case F::List1:
      if (owner == "childText") return RuleSignature{"h", {}, {}, "INF", {}, {}, {}, "type,val"};
      // The only expected rule that points at other nodes: it sits on linear but addresses its
      // parentText descendants, so its field set has for and forName as well.
      if (owner == "linear")
        return RuleSignature{"primFontSz", "des", "parentText", "5", {}, {}, {}, "for,forName,type,val"};
      return std::nullopt;
    case F::Hierarchy1:
    case F::CircleRelationship:
    // These families share one rule and one list of text owners, built on first use. A name added
    // to the list is accepted for all three kinds.
    case F::Matrix1: {
      static const Names owners = constraint_acceptance_join({{"text", "text2", "text3", "text4", "Parent"}, numbered_names("Child", 1, 5),
                                        {"tile1text", "tile2text", "tile3text", "tile4text", "centerTile"}});
      if (name_in(owner, owners)) return RuleSignature{"primFontSz", {}, {}, "5", {}, {}, {}, "type,val"};
      return std::nullopt;
    }
    case F::Pyramid1:
      if (owner == "acctTx") return RuleSignature{"secFontSz", {}, {}, "5", {}, {}, {}, "type,val"};
      if (owner == "levelTx") return RuleSignature{"primFontSz", {}, {}, "5", {}, {}, {}, "type,val"};
      return std::nullopt;
    case F::Cycle1:
    case F::Other: return std::nullopt;
  }
  return std::nullopt;
}

// "INF" exactly is the one non-number these attributes may hold.
Refusal check_number_or_inf(const AttributeList& attributes, std::string_view name) {
  const auto value = lookup_pair_value(attributes, name);
  if (value && *value == "INF") return std::nullopt;
  return check_numeric_attribute(attributes, name);
}

}  // namespace

// Checks in order: field set, number format, vocabulary, then owner. An empty result means
// accepted. The numbers are checked only for their form, so a constraint with another valid factor
// is still accepted here.
Refusal check_constraint(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  const std::string family = pml::layout_family_name(site.family);
  const std::string fields = attribute_field_set(attributes);
  // Done first because the later column checks let missing attributes pass; this is the step that
  // refuses a constraint with too few or too many of them.
  if (!name_in(fields, accepted_field_sets(site.family.kind))) {
    return "unsupported SmartArt `" + family + "` constraint field set `" + fields + "`";
  }
  if (auto e = check_numeric_attribute(attributes, "fact")) return e;
  if (auto e = check_number_or_inf(attributes, "val")) return e;
  // Every accepted field set contains type, so this mainly guards the dereferences below.
  const auto type = lookup_pair_value(attributes, "type");
  if (!type) return "SmartArt constraint has no type";
  const std::string owner = owner_text(site.owner);
  // Both halves are needed. For Hierarchy1, sibSp is a known type, yet on owner text it is refused
  // because text nodes take only margins.
  if (!in_vocabulary(site.family.kind, attributes, *type) || !owner_allows(site.family.kind, owner, *type)) {
    return "unsupported SmartArt `" + family + "` constraint semantics for owner `" + owner +
           "`: " + debug_instruction(site.instruction);
  }
  return std::nullopt;
}

// Stricter than `check_constraint`: a rule must equal the single signature expected for its owner,
// values included. The number checks come first so that a malformed value gets its own message and
// not the general one.
Refusal check_rule(const InstructionSite& site) {
  const auto& attributes = site.instruction.attributes;
  if (auto e = check_numeric_attribute(attributes, "fact")) return e;
  if (auto e = check_number_or_inf(attributes, "val")) return e;
  if (auto e = check_number_or_inf(attributes, "max")) return e;
  const auto type = lookup_pair_value(attributes, "type");
  if (!type) return "SmartArt rule has no type";
  const std::string owner = owner_text(site.owner);
  // The order of these initialisers must follow the member order. Six neighbouring members have
  // the same type, so a swap would compile and make the comparison wrong.
  const RuleSignature found{std::string(*type),
                            owned(lookup_pair_value(attributes, "for")),
                            owned(lookup_pair_value(attributes, "forName")),
                            owned(lookup_pair_value(attributes, "val")),
                            owned(lookup_pair_value(attributes, "fact")),
                            owned(lookup_pair_value(attributes, "max")),
                            owned(lookup_pair_value(attributes, "op")),
                            attribute_field_set(attributes)};
  const auto expected = expected_rule(site.family.kind, owner);
  // Values are compared as text, so where "5" is expected, "5.0" is refused even though it is the
  // same number.
  if (!expected || *expected != found) {
    return "unsupported SmartArt `" + pml::layout_family_name(site.family) + "` rule semantics for owner `" +
           owner + "`: " + debug_instruction(site.instruction);
  }
  return std::nullopt;
}

}  // namespace quarn::smartart
