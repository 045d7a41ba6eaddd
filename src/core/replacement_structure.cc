/*
 * Streams the text token by token and stops at the first broken rule, building no tree.
 * parse_replacement_xml turns away a document type, runs the conformance check, then feeds the
 * tokens to StructureCheck, which keeps a stack of open elements. An element is modelled when its
 * parent is modelled and its place there is known. Otherwise it is opaque, and its whole subtree
 * passes with no check on order, nesting or character data. The order rules sit in one table,
 * schedules(), looked up by the parent's namespace and local name, so supporting another container
 * mostly means adding a row there.
 */
#include "core/replacement_structure.hh"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pml/namespaces.hh"
#include "xml/conformance.hh"
#include "xml/decode.hh"
#include "xml/namespace_scope.hh"
#include "xml/tokenizer.hh"

namespace quarn::core {
namespace {

constexpr std::string_view kReplacementStructureA = pml::kDrawingMlNs;
constexpr std::string_view kReplacementStructureP = pml::kPresentationMlNs;
constexpr std::string_view kMc = pml::kMarkupCompatibilityNs;

PresentationError replacement_structure_refuse(std::string reason) {
  return PresentationError::shape_mutation("replace XML", std::move(reason));
}

// One known child of a modelled container: its local name and slot.
struct Slot {
  std::string_view name;
  // Position in the container's sequence. Names sharing a slot exclude each other unless they are
  // repeatable: noFill and solidFill share one, so only one may appear, while sp and pic share one
  // and may alternate freely.
  uint32_t slot;
};

// Child order of one container. It governs order and repetition only: an absent child is not
// noticed through it, and a child it does not name is not refused but becomes opaque, unless
// modelled_without_slot accepts it.
struct Schedule {
  std::string_view ns;
  std::string_view container;
  std::vector<Slot> slots;
  // Names that may occur again while their slot is the latest one reached. They are not free to
  // return later: in a:p, an r after endParaRPr (slot 2) is refused because r has slot 1.
  std::vector<std::string_view> repeatable;
};

// Built on first use and never changed afterwards, so pointers to its schedules and slots stay
// valid for the rest of the run.
const std::vector<Schedule>& schedules() {
  static const std::vector<Schedule> kSchedules = [] {
    const std::vector<Slot> fills = {{"noFill", 0}, {"solidFill", 0}, {"gradFill", 0},
                                     {"blipFill", 0}, {"pattFill", 0}, {"grpFill", 0}};
    // The fill choices stand at different places in different containers, so the list is copied
    // with another slot number: shifted(1) puts all six after ln in run properties, shifted(2)
    // puts them after the geometry in spPr.
    auto shifted = [&](uint32_t slot) {
      std::vector<Slot> out;
      for (const auto& f : fills) out.push_back({f.name, slot});
      return out;
    };
    auto join = [](std::vector<Slot> a, const std::vector<Slot>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    const std::vector<std::string_view> shapes = {"sp", "pic", "graphicFrame", "cxnSp", "grpSp"};
    const std::vector<Slot> tree = {{"nvGrpSpPr", 0}, {"grpSpPr", 1}, {"sp", 2}, {"pic", 2},
                                    {"graphicFrame", 2}, {"cxnSp", 2}, {"grpSp", 2}, {"extLst", 3}};
    const std::vector<Slot> run_properties = join(
        join({{"ln", 0}}, shifted(1)),
        {{"effectLst", 2}, {"effectDag", 2}, {"highlight", 3}, {"uLnTx", 4}, {"uLn", 4},
         {"uFillTx", 5}, {"uFill", 5}, {"latin", 6}, {"ea", 7}, {"cs", 8}, {"sym", 9},
         {"hlinkClick", 10}, {"hlinkMouseOver", 11}, {"rtl", 12}, {"extLst", 13}});
    const std::vector<Slot> text_body = {{"bodyPr", 0}, {"lstStyle", 1}, {"p", 2}};
    // The ln row spells out its own fills instead of using the shared list, because a line takes
    // no blipFill or grpFill. The slot numbers matter only relative to each other within one row.
    return std::vector<Schedule>{
        {kReplacementStructureP, "sld", {{"cSld", 0}, {"clrMapOvr", 1}, {"transition", 2}, {"timing", 3}, {"extLst", 4}}, {}},
        {kReplacementStructureP, "sldLayout",
         {{"cSld", 0}, {"clrMapOvr", 1}, {"transition", 2}, {"timing", 3}, {"hf", 4}, {"extLst", 5}}, {}},
        {kReplacementStructureP, "sldMaster",
         {{"cSld", 0}, {"clrMap", 1}, {"sldLayoutIdLst", 2}, {"transition", 3}, {"timing", 4},
          {"hf", 5}, {"txStyles", 6}, {"extLst", 7}}, {}},
        {kReplacementStructureP, "cSld", {{"bg", 0}, {"spTree", 1}, {"custDataLst", 2}, {"controls", 3}, {"extLst", 4}}, {}},
        {kReplacementStructureP, "spTree", tree, shapes},
        {kReplacementStructureP, "grpSp", tree, shapes},
        {kReplacementStructureP, "sp", {{"nvSpPr", 0}, {"spPr", 1}, {"style", 2}, {"txBody", 3}, {"extLst", 4}}, {}},
        {kReplacementStructureP, "pic", {{"nvPicPr", 0}, {"blipFill", 1}, {"spPr", 2}, {"style", 3}, {"extLst", 4}}, {}},
        {kReplacementStructureP, "cxnSp", {{"nvCxnSpPr", 0}, {"spPr", 1}, {"style", 2}, {"extLst", 3}}, {}},
        {kReplacementStructureP, "graphicFrame", {{"nvGraphicFramePr", 0}, {"xfrm", 1}, {"graphic", 2}, {"extLst", 3}}, {}},
        {kReplacementStructureP, "spPr",
         join(join({{"xfrm", 0}, {"custGeom", 1}, {"prstGeom", 1}}, shifted(2)),
              {{"ln", 3}, {"effectLst", 4}, {"effectDag", 4}, {"scene3d", 5}, {"sp3d", 6}, {"extLst", 7}}),
         {}},
        {kReplacementStructureP, "grpSpPr",
         {{"xfrm", 0}, {"effectLst", 1}, {"effectDag", 1}, {"scene3d", 2}, {"extLst", 3}}, {}},
        {kReplacementStructureP, "txBody", text_body, {"p"}},
        {kReplacementStructureA, "txBody", text_body, {"p"}},
        {kReplacementStructureA, "p", {{"pPr", 0}, {"r", 1}, {"br", 1}, {"fld", 1}, {"endParaRPr", 2}}, {"r", "br", "fld"}},
        {kReplacementStructureA, "r", {{"rPr", 0}, {"t", 1}}, {}},
        {kReplacementStructureA, "rPr", run_properties, {}},
        {kReplacementStructureA, "endParaRPr", run_properties, {}},
        {kReplacementStructureA, "ln",
         {{"noFill", 0}, {"solidFill", 0}, {"gradFill", 0}, {"pattFill", 0}, {"prstDash", 1},
          {"custDash", 1}, {"round", 2}, {"bevel", 2}, {"miter", 2}, {"headEnd", 3},
          {"tailEnd", 4}, {"extLst", 5}},
         {}},
        {kReplacementStructureA, "tbl", {{"tblPr", 0}, {"tblGrid", 1}, {"tr", 2}}, {"tr"}},
        {kReplacementStructureA, "tblGrid", {{"gridCol", 0}}, {"gridCol"}},
        {kReplacementStructureA, "tr", {{"tc", 0}}, {"tc"}},
        {kReplacementStructureA, "tc", {{"txBody", 0}, {"tcPr", 1}}, {}},
        {kReplacementStructureA, "graphic", {{"graphicData", 0}}, {}},
    };
  }();
  return kSchedules;
}

// Matches on namespace and name together, since p:txBody and a:txBody are separate rows. Null
// means the container has no known order, as for a:fld or mc:Choice.
const Schedule* schedule_of(std::string_view ns, std::string_view local) {
  for (const auto& s : schedules()) {
    if (s.ns == ns && s.container == local) return &s;
  }
  return nullptr;
}

// One element on the stack. It owns copies of its names, so it does not depend on how long the
// token or namespace scope they came from lives.
struct ReplacementStructureOpen {
  std::string ns;
  std::string local;
  // Once false it is false for every descendant, because both ways of becoming modelled in
  // element() require a modelled parent.
  bool modelled = false;
  // Empty until the first known child arrives. A plain 0 could not stand for that, since a first
  // child with slot 0, such as nvSpPr, would look like a forbidden repeat.
  std::optional<uint32_t> last_slot;
  std::vector<std::string> seen;
  // Count of grpSp and AlternateContent elements on the path from the root, this one included.
  // Siblings do not add up, because each child starts from its parent's value.
  uint32_t depth = 0;
};

bool is(const ReplacementStructureOpen& e, std::string_view ns, std::string_view local) {
  return e.ns == ns && e.local == local;
}

bool is_text_body(std::string_view ns, std::string_view local) {
  return local == "txBody" && (ns == kReplacementStructureP || ns == kReplacementStructureA);
}

// Accepts exactly the four XML white space characters, so a no-break space counts as text. An
// empty string passes too.
bool is_whitespace(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

std::string_view replacement_structure_local_of(std::string_view qname) {
  const size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The namespace a child of `parent` is expected in.
std::string_view expected_child_namespace(const ReplacementStructureOpen& parent, std::string_view child_local) {
  // These containers are in the presentation namespace while their children are DrawingML:
  // p:txBody holds a:bodyPr and a:p. A p:bodyPr there finds no slot and is treated as opaque.
  if (parent.ns == kReplacementStructureP && (parent.local == "spPr" || parent.local == "txBody" || parent.local == "grpSpPr")) {
    return kReplacementStructureA;
  }
  if (is(parent, kReplacementStructureP, "graphicFrame") && child_local == "graphic") return kReplacementStructureA;
  return parent.ns;
}

// Modelled children that no schedule names.
bool modelled_without_slot(const ReplacementStructureOpen& parent, std::string_view ns, std::string_view local) {
  // Shapes inside a compatibility branch stay modelled, so a p:sp under mc:Choice has its own
  // children checked. The branch itself has no schedule, hence no order among the shapes.
  if (parent.ns == kMc &&
      (parent.local == "AlternateContent" || parent.local == "Choice" || parent.local == "Fallback")) {
    return ns == kMc || ns == kReplacementStructureP;
  }
  if (parent.ns == kReplacementStructureP && (parent.local == "spTree" || parent.local == "grpSp")) {
    // AlternateContent may stand among the shapes of a tree or group. It has no slot, so it leaves
    // last_slot untouched for the siblings that follow.
    return ns == kMc && local == "AlternateContent";
  }
  return is(parent, kReplacementStructureA, "graphicData") && ns == kReplacementStructureA && local == "tbl";
}

// Goes through all attributes, so a malformed one is refused even when the element has no cap. The
// value is decoded before the comparison: a cap written with a character reference, such as
// &#97;ll, still equals all.
Result<void> check_cap(const xml::StartTag& tag) {
  xml::Attributes walk(tag);
  std::string scratch;
  while (true) {
    auto next = walk.next();
    if (!next) return std::unexpected(replacement_structure_refuse(xml::to_string(next.error())));
    if (!*next) return {};
    if ((*next)->name != "cap") continue;
    auto value = xml::decode_attribute((*next)->raw_value, scratch);
    if (!value) return std::unexpected(replacement_structure_refuse(xml::to_string(value.error())));
    if (*value != "all" && *value != "small" && *value != "none") {
      return std::unexpected(replacement_structure_refuse("known text cap attribute must be all, small or none"));
    }
  }
}

class StructureCheck {
 public:
  StructureCheck(std::string_view ns, std::string_view local) : ns_(ns), local_(local) {}

  Result<void> element(const xml::StartTag& tag, std::string_view ns) {
    const std::string_view local = replacement_structure_local_of(tag.name());
    ReplacementStructureOpen e;
    e.ns = std::string(ns);
    e.local = std::string(local);
    if (stack_.empty()) {
      // root_seen_ catches a second root: the stack is empty again after the first one closes, and
      // a self-closing root never enters it.
      if (root_seen_ || ns != ns_ || local != local_) {
        return std::unexpected(replacement_structure_refuse("expected one complete qualified owner root"));
      }
      root_seen_ = true;
      e.modelled = true;
    } else {
      ReplacementStructureOpen& parent = stack_.back();
      e.depth = parent.depth;
      const Schedule* schedule = schedule_of(parent.ns, parent.local);
      const Slot* slot = nullptr;
      // The namespace has to match before a name is looked up, otherwise a foreign element that
      // happens to be called sp or ln would take a slot.
      if (schedule != nullptr && ns == expected_child_namespace(parent, local)) {
        for (const auto& s : schedule->slots) {
          if (s.name == local) slot = &s;
        }
      }
      if (slot != nullptr) {
        if (parent.modelled) {
          const bool repeatable = std::ranges::find(schedule->repeatable, local) != schedule->repeatable.end();
          // In spPr, xfrm (0), solidFill (2), ln (3) passes. A gradFill after solidFill fails as a
          // repeat of slot 2, and a prstGeom (1) after ln fails as a step back. Gaps are fine,
          // since children may be left out.
          if (parent.last_slot && (slot->slot < *parent.last_slot ||
                                   (slot->slot == *parent.last_slot && !repeatable))) {
            return std::unexpected(replacement_structure_refuse("modeled XML child order or multiplicity is invalid"));
          }
          const bool seen = std::ranges::find(parent.seen, local) != parent.seen.end();
          if (seen && !repeatable) {
            return std::unexpected(replacement_structure_refuse("modeled XML child order or multiplicity is invalid"));
          }
          // end() reads this list to tell whether a text body had its required children.
          if (!seen) parent.seen.emplace_back(local);
          parent.last_slot = slot->slot;
          e.modelled = true;
        }
      } else {
        e.modelled = parent.modelled && modelled_without_slot(parent, ns, local);
      }
    }
    if (e.modelled) {
      if ((ns == kReplacementStructureP && local == "grpSp") || (ns == kMc && local == "AlternateContent")) {
        // A root that is itself a group counts as 1, so 32 nested levels pass and the next is
        // refused. The message spells out the number and must change together with
        // kMaxReplacementNesting.
        if (++e.depth > kMaxReplacementNesting) {
          return std::unexpected(replacement_structure_refuse("group and alternate content nesting exceeds limit 32"));
        }
      }
      if (ns == kReplacementStructureA && (local == "rPr" || local == "endParaRPr")) {
        if (auto cap = check_cap(tag); !cap) return cap;
      }
      // A self-closing element gets no end token, so the check in end() would never run for it.
      if (tag.empty && is_text_body(ns, local)) {
        return std::unexpected(replacement_structure_refuse("text body requires bodyPr and a physical paragraph"));
      }
    }
    // Must come last: growing the stack can move its entries and leave the parent reference above
    // dangling.
    if (!tag.empty) stack_.push_back(std::move(e));
    return {};
  }

  // Required children can be judged only here, once the element is complete. Text bodies are the
  // one container with such a rule.
  Result<void> end() {
    if (stack_.empty()) return std::unexpected(replacement_structure_refuse("unmatched owner end"));
    ReplacementStructureOpen top = std::move(stack_.back());
    stack_.pop_back();
    if (top.modelled && is_text_body(top.ns, top.local)) {
      auto has = [&](std::string_view name) {
        return std::ranges::find(top.seen, name) != top.seen.end();
      };
      if (!has("bodyPr") || !has("p")) {
        return std::unexpected(replacement_structure_refuse("text body requires bodyPr and a physical paragraph"));
      }
    }
    return {};
  }

  // Text, CDATA or a reference: only a modelled a:t may hold character data.
  Result<void> character_data(bool whitespace) {
    // Indentation between elements is allowed anywhere, even outside the root.
    if (whitespace) return {};
    if (stack_.empty()) return std::unexpected(replacement_structure_refuse("text outside owner root"));
    const ReplacementStructureOpen& top = stack_.back();
    // Opaque elements may hold text. That includes the a:t inside an a:fld, because a:fld has no
    // schedule and so its children are not modelled.
    if (top.modelled && !is(top, kReplacementStructureA, "t")) {
      return std::unexpected(replacement_structure_refuse("modeled container cannot contain character data"));
    }
    return {};
  }

  // Refuses input with no element at all, as well as input that ends with elements still open.
  Result<void> finish() const {
    if (root_seen_ && stack_.empty()) return {};
    return std::unexpected(replacement_structure_refuse("owner root is incomplete"));
  }

 private:
  std::string_view ns_;
  std::string_view local_;
  bool root_seen_ = false;
  std::vector<ReplacementStructureOpen> stack_;
};

// A document type declaration is refused before anything else reads the
// text, so that no later step ever meets an internal subset. It can only
// stand before the root; one met later is refused by the structure pass.
Result<void> refuse_doctype(std::string_view text) {
  xml::Reader reader(text);
  while (true) {
    auto event = reader.next();
    // A token error counts as no document type here. The steps after it read the same text again
    // and report what is wrong.
    if (!event || event->kind == xml::EventKind::kEof || event->is_element()) return {};
    if (event->kind == xml::EventKind::kDocType) return std::unexpected(replacement_structure_refuse("DTD is forbidden"));
  }
}

}  // namespace

Result<void> parse_replacement_xml(std::string_view text, std::string_view expected_namespace,
                                   std::string_view expected_local) {
  if (auto doctype = refuse_doctype(text); !doctype) return doctype;
  if (auto conformance = xml::check_xml_conformance(text); !conformance) {
    return std::unexpected(replacement_structure_refuse(xml::debug_string(conformance.error())));
  }
  xml::Reader reader(text);
  xml::NamespaceStack scopes;
  StructureCheck check(expected_namespace, expected_local);
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(replacement_structure_refuse(xml::to_string(event.error())));
    switch (event->kind) {
      case xml::EventKind::kEof:
        return check.finish();
      case xml::EventKind::kDocType:
        return std::unexpected(replacement_structure_refuse("DTD is forbidden"));
      case xml::EventKind::kText:
        if (auto done = check.character_data(is_whitespace(event->content)); !done) return done;
        break;
      case xml::EventKind::kCData:
      case xml::EventKind::kReference:
        // Never treated as white space: a CDATA section of blanks, or a reference to a space, is
        // refused in a modelled container other than a:t.
        if (auto done = check.character_data(false); !done) return done;
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        const xml::StartTag tag = event->tag();
        auto scope = scopes.enter(tag, tag.empty);
        if (!scope) return std::unexpected(replacement_structure_refuse(xml::to_string(scope.error())));
        auto ns = xml::resolve_element_namespace(*scope, tag.name());
        const bool prefixed = tag.name().find(':') != std::string_view::npos;
        // An unprefixed name without a default namespace is legal and goes on with an empty
        // namespace, which matches no schedule. An unbound prefix has no meaning at all, so it is
        // refused.
        if (!ns && prefixed) return std::unexpected(replacement_structure_refuse("element prefix is not bound"));
        if (auto done = check.element(tag, ns.value_or(std::string_view())); !done) return done;
        break;
      }
      case xml::EventKind::kEnd:
        // Runs before the pop, so an end tag without an open element is refused before the scope
        // stack is touched.
        if (auto done = check.end(); !done) return done;
        scopes.pop();
        break;
      default:
        break;
    }
  }
}

}  // namespace quarn::core
