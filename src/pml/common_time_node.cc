// The `p:cTn` of every time node, and the schema positions of the children
// of `p:cTn`, `p:seq` and `p:cBhvr`.

#include "pml/namespaces.hh"
#include "pml/timing_readers.hh"
#include "pml/timing_values.hh"

namespace quarn::pml {
namespace {

// Looks `text` up by exact, case-sensitive comparison, with N deduced from the table passed in.
// Text not in the table is no error: with kFills, "hold" gives Hold with the flag false and no
// text, while "Hold" gives a default Kind{}, the flag true and the source spelling kept. When the
// flag is set, the kind is only a filler and the text is what counts.
template <typename Kind, std::size_t N>
OpenEnum<Kind> parse_open_enum(
    const std::string& text,
    const std::pair<std::string_view, Kind> (&table)[N]) {
  for (const auto& [name, kind] : table) {
    if (text == name) return {kind, false, {}};
  }
  return {Kind{}, true, text};
}

constexpr std::pair<std::string_view, TimeNodeFillKind> kFills[] = {
    {"hold", TimeNodeFillKind::Hold},
    {"remove", TimeNodeFillKind::Remove},
    {"freeze", TimeNodeFillKind::Freeze},
    {"transition", TimeNodeFillKind::TransitionFill},
};
constexpr std::pair<std::string_view, TimeNodeRestartKind> kRestarts[] = {
    {"always", TimeNodeRestartKind::Always},
    {"whenNotActive", TimeNodeRestartKind::WhenNotActive},
    {"never", TimeNodeRestartKind::Never},
};
constexpr std::pair<std::string_view, TimeNodeTypeKind> kNodeTypes[] = {
    {"tmRoot", TimeNodeTypeKind::TmRoot},
    {"mainSeq", TimeNodeTypeKind::MainSeq},
    {"clickEffect", TimeNodeTypeKind::ClickEffect},
    {"withEffect", TimeNodeTypeKind::WithEffect},
    {"afterEffect", TimeNodeTypeKind::AfterEffect},
};

}  // namespace

// Positions start at 1 because 0 means the name is not ranked, which check_child_order lets
// through. The highest position must stay below 7, the length of the `seen` array it indexes; a
// seventh child would need a longer array there and in its callers.
unsigned common_time_node_child_position(std::string_view local) {
  if (local == "stCondLst") return 1;
  if (local == "endCondLst") return 2;
  if (local == "endSync") return 3;
  if (local == "iterate") return 4;
  if (local == "childTnLst") return 5;
  if (local == "subTnLst") return 6;
  return 0;
}

// Uses the same scale as the positions above, 0 for unranked names, so check_child_order can serve
// p:seq as well.
unsigned sequence_child_position(std::string_view local) {
  if (local == "cTn") return 1;
  if (local == "prevCondLst") return 2;
  if (local == "nextCondLst") return 3;
  return 0;
}

unsigned behaviour_child_position(std::string_view local) {
  if (local == "cTn") return 1;
  if (local == "tgtEl") return 2;
  if (local == "attrNameLst") return 3;
  return 0;
}

bool is_variant_value_element(std::string_view local) {
  return local == "boolVal" || local == "intVal" || local == "fltVal" ||
         local == "strVal" || local == "clrVal";
}

Error missing_common_time_node_error() {
  return xml::missing_element_error("p:cTn");
}

// Fills `slot` at most once: a second node is refused and the first one stays as it was.
Result<void> set_common_time_node_once(std::optional<CommonTimeNode>& slot,
                                       CommonTimeNode node) {
  if (slot) return std::unexpected(xml::invalid_value_error("duplicate p:cTn"));
  slot = std::move(node);
  return {};
}

// Called once per child, in document order, with `seen` and `highest` starting at false and 0 for
// each parent element. On failure neither is changed.
Result<void> check_child_order(bool (&seen)[7], unsigned& highest,
                               unsigned position, std::string_view local) {
  if (position == 0) return {};
  // A repeat straight after its twin has a position equal to `highest` and would pass the order
  // test below, so only `seen` catches it. Testing this first also reports stCondLst, endCondLst,
  // stCondLst as a duplicate, not as a misplaced child.
  if (seen[position]) {
    return std::unexpected(
        xml::invalid_value_error("duplicate p:" + xml::lossy_utf8(local)));
  }
  // Gaps are fine, since children are optional: stCondLst (1) then childTnLst (5) passes and
  // leaves `highest` at 5. An endCondLst (2) after that fails, because 2 < 5.
  if (position < highest) {
    return std::unexpected(xml::invalid_value_error(
        "p:" + xml::lossy_utf8(local) + " is out of schema order"));
  }
  seen[position] = true;
  highest = position;
  return {};
}

// Numbers and `dur` that do not parse fail the whole read, while unknown words in `fill`,
// `restart` and `nodeType` are kept as text by parse_open_enum. Attributes that are not looked up
// here do not reach the record.
Result<CommonTimeNode> read_common_time_node_attributes(const Tag& tag) {
  auto attrs = collect_attributes(tag);
  if (!attrs) return std::unexpected(attrs.error());
  CommonTimeNode node;
  if (const std::string* id = find_attribute(*attrs, "id")) {
    // The limit passed to the parser is what lets the cast below narrow to 32 bits without losing
    // anything. An absent id leaves node.id at its default.
    auto parsed_id = parse_decimal(*id, UINT32_MAX);
    if (!parsed_id) return std::unexpected(xml::invalid_value_error("invalid p:cTn/@id"));
    node.id = static_cast<std::uint32_t>(*parsed_id);
  }

  auto group = parse_optional_u32_attribute(find_attribute(*attrs, "grpId"), "grpId");
  if (!group) return std::unexpected(group.error());
  node.group_id = *group;
  auto duration = parse_time_value(find_attribute(*attrs, "dur"));
  if (!duration) return std::unexpected(duration.error());
  node.duration = *duration;
  if (const std::string* fill = find_attribute(*attrs, "fill")) {
    node.fill = parse_open_enum(*fill, kFills);
  }
  if (const std::string* restart = find_attribute(*attrs, "restart")) {
    node.restart = parse_open_enum(*restart, kRestarts);
  }
  if (const std::string* type = find_attribute(*attrs, "nodeType")) {
    node.node_type = parse_open_enum(*type, kNodeTypes);
  }
  auto preset = parse_optional_u32_attribute(find_attribute(*attrs, "presetID"),
                                             "presetID");
  if (!preset) return std::unexpected(preset.error());
  node.preset_id = *preset;
  if (const std::string* cls = find_attribute(*attrs, "presetClass")) {
    node.preset_class = *cls;
  }
  auto subtype = parse_optional_u32_attribute(
      find_attribute(*attrs, "presetSubtype"), "presetSubtype");
  if (!subtype) return std::unexpected(subtype.error());
  node.preset_subtype = *subtype;
  return node;
}

// The first element found is taken as the p:cTn itself and sets `record` and `scope`; every later
// one is a direct child, because capture_child consumes a child whole. `parent` is the scope
// around the element, without its own declarations.
Result<CommonTimeNode> read_common_time_node(std::string_view text,
                                             const NamespaceScope& parent) {
  EventReader reader(text);
  std::optional<CommonTimeNode> record;
  NamespaceScope scope;
  bool seen[7] = {};
  unsigned highest = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        // The text ran out before the end tag, so even a fully read record is dropped.
        return std::unexpected(xml::missing_element_error("closing p:cTn"));
      case EventKind::End:
        if (local_name(event->name) == "cTn") {
          if (!record) return std::unexpected(missing_common_time_node_error());
          return std::move(*record);
        }
        break;
      case EventKind::Start:
      case EventKind::Empty: {
        const Tag& tag = event->tag;
        if (!record) {
          // An empty element has no children and no end tag to wait for, so its attributes are the
          // whole result.
          if (event->kind == EventKind::Empty) {
            return read_common_time_node_attributes(tag);
          }
          auto root_scope = child_namespace_scope(parent, tag);
          if (!root_scope) return std::unexpected(root_scope.error());
          scope = std::move(*root_scope);
          if (auto ok = expect_presentation_element(tag, scope, "cTn"); !ok) {
            return std::unexpected(ok.error());
          }
          auto attrs = read_common_time_node_attributes(tag);
          if (!attrs) return std::unexpected(attrs.error());
          record = std::move(*attrs);
          break;
        }
        auto child = capture_child(reader, *event, scope);
        if (!child) return std::unexpected(child.error());
        const std::string_view local = local_name(tag.qname);
        const std::string_view captured = child->bytes;
        // A child from another namespace is passed over before the order check, so it neither
        // takes a position nor counts as a duplicate. It has already been captured, so the reader
        // stands after it.
        if (!element_in_namespace(child->scope, tag.qname, kPresentationMlNs)) break;
        if (auto ok = check_child_order(seen, highest,
                                        common_time_node_child_position(local), local);
            !ok) {
          return std::unexpected(ok.error());
        }
        // An empty child has used up its position but holds nothing to read, so the record keeps
        // its default for it.
        if (event->kind == EventKind::Empty) break;
        // Only these two lists and childTnLst are read into the record; the other ranked children
        // have just their order checked.
        if (local == "stCondLst" || local == "endCondLst") {
          auto list = read_condition_list(captured, scope, local);
          if (!list) return std::unexpected(list.error());
          (local == "stCondLst" ? record->start_conditions
                                : record->end_conditions) = std::move(*list);
        } else if (local == "childTnLst") {
          // Within a timing read the nested nodes were cut out of this text
          // already; the list reader puts them back afterwards.
          auto list = read_time_node_list(SharedBytes(std::string(captured)),
                                          scope, "childTnLst");
          if (!list) return std::unexpected(list.error());
          record->children = std::move(*list);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace quarn::pml
