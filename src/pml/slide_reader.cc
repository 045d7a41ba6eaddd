/*
 * Parses the XML of a slide, layout or master part into its model. Each parse function has
 * read_slide_root fill a SlideRecord, checks it for the required children and moves its fields
 * into the model. The root is read either in one pass or by copying every child, and p:cSld has
 * the same two routes one level down, so a rule changed on one route has to change on the other.
 * Children without a reader here are kept as opaque tokens, each with a position in schema order
 * taken from a counter that advances as children are read.
 */
#include "pml/slide_reader.hh"

#include <algorithm>
#include <array>

#include "dml/kept_bytes.hh"
#include "dml/text_error.hh"
#include "dml/text_record_memo.hh"
#include "xml/opaque.hh"
#include "xml/fault_origin.hh"
#include "pml/alternate_content.hh"
#include "pml/color_map.hh"
#include "pml/header_footer.hh"
#include "pml/namespaces.hh"
#include "pml/shape_tree.hh"
#include "pml/shape_reading_live.hh"
#include "pml/slide_reader_support.hh"

namespace quarn::pml {
namespace {

// The largest 64-bit value, so it can't be mistaken for a rank. It must not reach check_order,
// where adding one would wrap the slot to 0.
constexpr std::uint64_t kNoIndex = ~std::uint64_t{0};

// Indexed by the numeric value of SlideRootKind, so the names must stand in the order of its
// enumerators.
constexpr std::array<std::string_view, 3> kSlideRoots = {"p:sld", "p:sldLayout", "p:sldMaster"};

// Schema order index of a root child per kind, kNoIndex for none.
std::uint64_t order_index(std::string_view local, SlideRootKind kind) {
  // One child name with its rank under each kind of root. The same child can rank differently: hf
  // is 4 in a layout and 5 in a master, because a master has more children before it.
  struct Row {
    std::string_view local;
    std::uint64_t slide, layout, master;
  };
  // sldLayoutIdLst and extLst have ranks although no reader here models them: the rank is what
  // places their opaque tokens among the modelled children.
  static constexpr Row kRows[] = {
      {"cSld", 0, 0, 0},
      {"clrMapOvr", 1, 1, kNoIndex},
      {"clrMap", kNoIndex, kNoIndex, 1},
      {"sldLayoutIdLst", kNoIndex, kNoIndex, 2},
      {"transition", 2, 2, 3},
      {"timing", 3, 3, 4},
      {"hf", kNoIndex, 4, 5},
      {"txStyles", kNoIndex, kNoIndex, 6},
      {"extLst", 4, 5, 7},
  };
  for (const auto& row : kRows) {
    if (row.local != local) continue;
    switch (kind) {
      case SlideRootKind::Slide: return row.slide;
      case SlideRootKind::Layout: return row.layout;
      case SlideRootKind::Master: return row.master;
    }
  }
  // Reached for a name outside the table. A name listed without a rank for this kind, such as
  // clrMap in a slide, gives the same value from its row, so callers treat both alike.
  return kNoIndex;
}

// Tells which children are parsed into fields of the record instead of being kept as bytes. A name
// accepted here for a kind needs a rank in that kind's column of order_index, since
// read_modelled_child passes the rank to check_order without testing for kNoIndex.
bool slide_reader_models(std::string_view local, SlideRootKind kind) {
  if (local == "cSld" || local == "timing" || local == "transition") return true;
  if (local == "clrMapOvr") return kind != SlideRootKind::Master;
  if (local == "clrMap" || local == "txStyles") return kind == SlideRootKind::Master;
  if (local == "hf") return kind != SlideRootKind::Slide;
  return false;
}

// What has been read of a root so far, whichever kind it is; fields a kind has no use for stay
// empty. It derives from TransitionSlot so that store_slide_transition can set the transition and
// the schema position without knowing this type.
struct SlideRecord final : TransitionSlot {
  std::optional<CommonSlideData> common;
  std::optional<ColorMapOverride> color_map_override;
  std::optional<ColorMapElement> color_map;
  std::optional<HeaderFooterFlags> header_footer;
  std::optional<Transition> transition;
  std::optional<Timing> timing;
  std::shared_ptr<const MasterTextStyleSet> text_styles;
  std::optional<bool> show;
  std::optional<bool> show_master_shapes;
  AttributePairs root_attributes;
  OpaqueTokens opaque;
  // The lowest rank a modelled child may still have, and the position given to the next opaque
  // token. It starts at 0 and becomes rank + 1 after a ranked child: 1 after p:cSld, for example.
  std::uint64_t slot = 0;

  bool has_transition() const override { return transition.has_value(); }
  void set_transition(Transition t) override { transition = std::move(t); }
  // The narrowing loses nothing: the highest rank in the table is 7, for a master's extLst, so the
  // slot is raised to 8 at most here, and the setter takes an unsigned.
  unsigned schema_position() const override { return static_cast<unsigned>(slot); }
  void set_schema_position(unsigned position) override { slot = position; }
};

// Ranks may be skipped but not revisited. In a slide, cSld moves the slot to 1 and timing (3) is
// then accepted and moves it to 4; a clrMapOvr (1) after that fails because 4 > 1. On failure the
// slot is left as it was.
Result<void> check_order(SlideRecord& record, std::string_view local, std::uint64_t index) {
  if (record.slot > index) {
    return std::unexpected(
        xml::invalid_value_error("p:" + std::string(local) + " is out of schema order"));
  }
  record.slot = index + 1;
  return {};
}

// Transitions are not listed, because they go through store_slide_transition and don't come to
// this test.
bool already_read(const SlideRecord& record, std::string_view local) {
  if (local == "cSld") return record.common.has_value();
  if (local == "clrMapOvr") return record.color_map_override.has_value();
  if (local == "clrMap") return record.color_map.has_value();
  if (local == "hf") return record.header_footer.has_value();
  if (local == "timing") return record.timing.has_value();
  if (local == "txStyles") return record.text_styles != nullptr;
  return false;
}

// `slice` holds the child's bytes as a slice of the part's buffer.
Result<void> read_modelled_child(SlideRecord& record, const CopiedChild& child,
                                 const SharedBytes& slice, const NamespaceScope& root_scope,
                                 SlideRootKind kind) {
  const std::string_view local = child.local;
  const std::uint64_t index = order_index(local, kind);
  // Handled ahead of the checks below, since a transition can also arrive inside alternate
  // content. Both ways end in store_slide_transition, which gets the record and the kind.
  if (local == "transition") {
    auto transition = read_transition(child.copy, slice, root_scope, root_scope);
    if (!transition) return std::unexpected(transition.error());
    return store_slide_transition(record, std::move(*transition), kind);
  }
  // Timing is exempt from this check on the child's own scope. read_timing is given the root scope
  // and the element's bytes, so declarations made on the element reach it through those bytes.
  if (local != "timing") {
    if (auto fixed = check_fixed_prefixes_bound(child.scope); !fixed) return fixed;
  }
  // Must come before the order check: the first occurrence has moved the slot past this rank, so a
  // repeat would otherwise be reported as out of order instead of as a duplicate.
  if (already_read(record, local)) return std::unexpected(duplicate_error(local));
  if (auto order = check_order(record, local, index); !order) return order;
  if (local == "cSld") {
    // Takes the slice and not the copy, because the shape tree source kept in the model is cut
    // from these bytes and so stays a slice of the part's buffer.
    auto common = read_common_slide_data(slice, root_scope);
    if (!common) return std::unexpected(common.error());
    record.common = std::move(*common);
  } else if (local == "clrMapOvr") {
    auto override_map = read_color_map_override(child.copy, root_scope);
    if (!override_map) return std::unexpected(override_map.error());
    record.color_map_override = std::move(*override_map);
  } else if (local == "clrMap") {
    // This reader gets the scope with the child's own declarations already added; the readers
    // beside it start from the root scope.
    auto map = read_color_map_element(child.copy, child.scope);
    if (!map) return std::unexpected(map.error());
    record.color_map = std::move(*map);
  } else if (local == "hf") {
    auto flags = read_header_footer_flags(child.copy, root_scope);
    if (!flags) return std::unexpected(flags.error());
    record.header_footer = std::move(*flags);
  } else if (local == "timing") {
    auto timing = read_timing(slice, root_scope);
    if (!timing) return std::unexpected(timing.error());
    record.timing = std::move(*timing);
  } else if (local == "txStyles") {
    auto styles = read_text_styles(child.copy, root_scope);
    if (!styles) return std::unexpected(styles.error());
    record.text_styles = std::make_shared<const MasterTextStyleSet>(std::move(*styles));
  }
  return {};
}

// Sorts a root child three ways: a transition inside alternate content, a child with a reader
// here, or bytes to keep. Keeping bytes doesn't fail on order, so unknown or misplaced extensions
// don't stop the part from being read.
Result<void> read_slide_root_child(SlideRecord& record, const CopiedChild& child,
                                   const SharedBytes& slice, const NamespaceScope& root_scope,
                                   SlideRootKind kind) {
  const std::string_view qname = child.event.tag.qname;
  if (child.local == "AlternateContent" &&
      element_in_namespace(child.scope, qname, kMarkupCompatibilityNs)) {
    // The result has three outcomes: a fault, a transition, or an empty optional when the
    // alternate content holds no transition to model. In the last case the whole element is kept
    // at the current slot, which does not move.
    auto transition = read_alternate_transition(slice, root_scope);
    if (!transition) return std::unexpected(transition.error());
    if (*transition) return store_slide_transition(record, std::move(**transition), kind);
    xml::push_opaque_token(record.opaque, record.slot, std::string(child.copy));
    return {};
  }
  const bool in_pml = element_in_namespace(child.scope, qname, kPresentationMlNs);
  if (in_pml && slide_reader_models(child.local, kind)) {
    return read_modelled_child(record, child, slice, root_scope, kind);
  }
  // A child from another namespace gets no rank even if its local name is in the table, so a
  // foreign extLst is kept where it stands and leaves the slot alone.
  const std::uint64_t index = in_pml ? order_index(child.local, kind) : kNoIndex;
  if (index == kNoIndex) {
    xml::push_opaque_token(record.opaque, record.slot, std::string(child.copy));
  } else {
    // The token is placed no earlier than what was already read. In a master whose slot is 2 after
    // clrMap, sldLayoutIdLst (2) is kept at 2 and the slot becomes 3. An extLst (7) met at slot 1
    // is kept at 7 and moves the slot to 8, so a clrMap after it fails check_order.
    xml::push_opaque_token(record.opaque, std::max(record.slot, index), std::string(child.copy));
    record.slot = std::max(record.slot, index + 1);
  }
  return {};
}

// Only white space, comments and processing instructions may follow the root.
Result<void> check_after_root(EventReader& reader) {
  for (;;) {
    auto event = reader.next();
    if (!event) return std::unexpected(event.error());
    switch (event->kind) {
      case EventKind::Eof:
        return {};
      case EventKind::Comment:
      case EventKind::ProcessingInstruction:
        break;
      case EventKind::Text:
        // This break leaves the switch alone, so the loop reads on. Text with any other character
        // falls through to the error, as a second root element does.
        if (event->raw.find_first_not_of(" \t\n\r") == std::string_view::npos) break;
        [[fallthrough]];
      default:
        return std::unexpected(
            xml::invalid_value_error("trailing presentation part XML content"));
    }
  }
}

// The root's own attributes into the record.
Result<void> take_root_attributes(SlideRecord& record, AttributePairs attributes,
                                  SlideRootKind kind) {
  record.root_attributes = std::move(attributes);
  // A flag read into a field is taken out of the attribute list, so the record holds it in one
  // place. A master keeps showMasterSp as a plain attribute, and show stays one in both layouts
  // and masters.
  if (kind != SlideRootKind::Master) {
    auto flag = read_bool_attribute(record.root_attributes, "showMasterSp");
    if (!flag) return std::unexpected(flag.error());
    record.show_master_shapes = *flag;
    remove_attribute(record.root_attributes, "showMasterSp");
  }
  if (kind == SlideRootKind::Slide) {
    auto flag = read_bool_attribute(record.root_attributes, "show");
    if (!flag) return std::unexpected(flag.error());
    record.show = *flag;
    remove_attribute(record.root_attributes, "show");
  }
  return {};
}

// Declared ahead because the in-place root reader below calls it. The definition stands in a later
// unnamed namespace block, which within one source file is the same namespace.
Result<CommonSlideData> read_common_slide_data_on(xml::Reader& reader, const xml::Event& first,
                                                  const NamespaceScope& scope,
                                                  const SharedBytes& element,
                                                  std::uint64_t origin);
Tag tag_of(const xml::Event& ev);

// The event reader's form of an element event.
Event event_of(const xml::Event& ev) {
  Event out;
  // Anything that isn't an empty element becomes a start tag, so callers may pass element events
  // only.
  out.kind = ev.kind == xml::EventKind::kEmpty ? EventKind::Empty : EventKind::Start;
  out.raw = ev.raw;
  out.begin = static_cast<std::size_t>(ev.offset);
  out.end = static_cast<std::size_t>(ev.span().end);
  out.tag = tag_of(ev);
  return out;
}

// The part read in one pass: p:cSld, and the shape tree in it, read on from
// the part's reader; every other child copied as the event reader copies it.
Result<SlideRecord> read_slide_root_in_place(const SharedBytes& part, SlideRootKind kind) {
  const std::string_view qname = kSlideRoots[static_cast<std::size_t>(kind)];
  xml::Reader reader(part.view());
  std::optional<xml::Event> first;
  // Passes over whatever precedes the first element, such as the XML declaration and comments.
  // Reaching the end first leaves `first` empty, which is reported as a missing root.
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      first = *ev;
      break;
    }
  }
  if (!first) return std::unexpected(xml::missing_element_error(qname));
  const Tag root_tag = tag_of(*first);
  // The scope has to be built before the root's name is checked, because the root's own
  // declarations decide which namespace its prefix stands for.
  auto root_scope = child_namespace_scope(NamespaceScope{}, root_tag);
  if (!root_scope) return std::unexpected(root_scope.error());
  // The name is compared by local part and namespace, not by prefix: a root written x:sld passes
  // this test like p:sld if x is bound to the PresentationML namespace.
  if (local_name(root_tag.qname) != local_name(qname) ||
      !element_in_namespace(*root_scope, root_tag.qname, kPresentationMlNs)) {
    return std::unexpected(xml::unexpected_element_error(root_tag.qname));
  }
  if (first->kind == xml::EventKind::kEmpty) {
    return std::unexpected(xml::missing_element_error(std::string(qname) + " requires p:cSld"));
  }
  if (auto fixed = check_fixed_prefixes_bound(*root_scope); !fixed) {
    return std::unexpected(fixed.error());
  }
  auto attributes = collect_opaque_attributes(root_tag);
  if (!attributes) return std::unexpected(attributes.error());
  SlideRecord record;
  if (auto taken = take_root_attributes(record, std::move(*attributes), kind); !taken)
    return std::unexpected(taken.error());
  const std::string_view root_local = local_name(qname);
  for (bool done = false; !done;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(xml::missing_element_error("closing " + std::string(qname)));
      case xml::EventKind::kEnd:
        // Each child is consumed up to its end tag further down, so an end tag seen here is the
        // root's. The continue goes back to the loop condition, which then ends the loop.
        done = local_name(ev->name()) == root_local;
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        break;
      // Text, comments and processing instructions between the root's children are dropped; the
      // record has no place for them.
      default:
        continue;
    }
    const Tag tag = tag_of(*ev);
    // The scope first, so a bad declaration on the child is reported
    // before anything inside it.
    auto scope = child_namespace_scope(*root_scope, tag);
    if (!scope) return std::unexpected(scope.error());
    const std::string_view local = local_name(tag.qname);
    // An empty p:cSld doesn't match and takes the copying path below, where read_common_slide_data
    // reports it as missing.
    if (ev->kind == xml::EventKind::kStart && local == "cSld" &&
        element_in_namespace(*scope, tag.qname, kPresentationMlNs) && slide_reader_models(local, kind)) {
      // Faults here come after any malformed byte in p:cSld, as when it was
      // copied out first.
      const std::size_t depth = reader.depth();
      // Makes the same checks in the same order as read_modelled_child, so both routes name the
      // same fault first. The lambda gathers every failure into one result, which then leaves
      // through the single finish_element call.
      auto read = [&]() -> Result<void> {
        if (auto fixed = check_fixed_prefixes_bound(*scope); !fixed) return fixed;
        if (already_read(record, local)) return std::unexpected(duplicate_error(local));
        if (auto order = check_order(record, local, order_index(local, kind)); !order) return order;
        // Reader offsets count from the start of the part, so the part itself is passed as the
        // bytes to slice the tree from. The last argument only shifts positions in faults.
        auto common = read_common_slide_data_on(reader, *ev, *root_scope, part, ev->offset);
        if (!common) return std::unexpected(common.error());
        record.common = std::move(*common);
        return {};
      }();
      if (!read) return std::unexpected(finish_element(reader, depth, std::move(read.error())));
      continue;
    }
    auto captured = xml::capture_subtree(reader, *ev);
    if (!captured) return std::unexpected(captured.error());
    const Event event = event_of(*ev);
    const CopiedChild child{event, local, std::move(*scope), captured->xml};
    // The end is worked out as start plus copied length, which relies on the copy being exactly as
    // long as the element is in the part.
    const SharedBytes slice = part.slice(event.begin, event.begin + captured->xml.size());
    if (auto r = read_slide_root_child(record, child, slice, *root_scope, kind); !r)
      return std::unexpected(r.error());
  }
  // The same rule as check_after_root, written for this reader's events. The record is returned
  // only once the end of the input is reached, so trailing content fails the whole part.
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return record;
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
        break;
      case xml::EventKind::kText:
        if (ev->raw.find_first_not_of(" \t\n\r") == std::string_view::npos) break;
        [[fallthrough]];
      default:
        return std::unexpected(
            xml::invalid_value_error("trailing presentation part XML content"));
    }
  }
}

// Chooses the route for the part. The two owners are created before the choice and live until the
// function returns, so they cover the reading on either route. The search looks at raw text, so
// the name AlternateContent anywhere in the part, even in a comment, selects the copying route.
Result<SlideRecord> read_slide_root(const SharedBytes& part, SlideRootKind kind) {
  // Text records kept while reading are keyed by views of the part.
  const dml::RecordBytesOwner owner(part.buffer(), part.view());
  // Shape sources kept by the models are views of the part too.
  const dml::KeptBytesOwner kept_owner(part.buffer(), part.view());
  // Alternate contents (a transition, or in a shape tree) keep bytes that
  // only the copied child has at hand.
  if (reading_shapes_in_place() &&
      part.view().find("AlternateContent") == std::string_view::npos) {
    return read_slide_root_in_place(part, kind);
  }
  const std::string_view qname = kSlideRoots[static_cast<std::size_t>(kind)];
  EventReader reader(part.view());
  auto root = open_slide_part_root(reader, qname);
  if (!root) return std::unexpected(root.error());
  // A reference into `root`, which stays alive to the end of the function. Moving the attributes
  // out below leaves the scope untouched.
  const NamespaceScope& root_scope = root->scope;
  SlideRecord record;
  if (auto taken = take_root_attributes(record, std::move(root->attributes), kind); !taken)
    return std::unexpected(taken.error());
  auto walk = for_each_copied_child(
      reader, root_scope, qname, [&](const CopiedChild& child) {
        const SharedBytes slice =
            part.slice(child.event.begin, child.event.begin + child.copy.size());
        return read_slide_root_child(record, child, slice, root_scope, kind);
      });
  if (!walk) return std::unexpected(walk.error());
  // Must follow the walk, because it reads on with the same reader from behind the root's end tag.
  if (auto after = check_after_root(reader); !after) return std::unexpected(after.error());
  return record;
}

// Ranks of the p:cSld children that are kept as bytes. They start at 2 because the counter stands
// at 1 after bg and at 2 after spTree.
std::optional<std::uint64_t> common_child_index(std::string_view local) {
  if (local == "custDataLst") return 2;
  if (local == "controls") return 3;
  if (local == "extLst") return 4;
  return std::nullopt;
}

// The order is shared with the `fields` and `seen` arrays in read_text_styles, which are reached
// by the index found here; reordering one alone would store styles in the wrong fields.
constexpr std::array<std::string_view, 3> kStyleNames = {"titleStyle", "bodyStyle",
                                                         "otherStyle"};

}  // namespace

// The returned tree source keeps a slice of the bytes it was read from, so the viewed text is
// first copied into a buffer of its own.
Result<CommonSlideData> read_common_slide_data(std::string_view element,
                                               const NamespaceScope& scope) {
  return read_common_slide_data(SharedBytes(std::string(element)), scope);
}

namespace {

// The tag of an element event, as the event reader gives it.
Tag tag_of(const xml::Event& ev) {
  return Tag{ev.name(), ev.raw, ev.kind == xml::EventKind::kEmpty,
             static_cast<std::size_t>(ev.offset), static_cast<std::size_t>(ev.span().end)};
}

Result<CommonSlideData> read_common_slide_data_copied(const SharedBytes& element,
                                                      const NamespaceScope& scope);

// The common slide data read in one pass: the shape tree read on from this
// reader, every other child copied as the event reader copies it. `reader`
// has just returned `first`, the p:cSld start tag; `element` holds the
// reader's input; reader positions in the faults read here count from
// `origin`, where p:cSld starts (as when it is read alone).
Result<CommonSlideData> read_common_slide_data_on(xml::Reader& reader, const xml::Event& first,
                                                  const NamespaceScope& scope,
                                                  const SharedBytes& element,
                                                  std::uint64_t origin) {
  // Tag offsets count from the start of the reader's input. With p:cSld at 1000 in a part, a tag
  // fault at 1200 is reported as 200; when the element is read alone the origin is 0.
  const auto rebased = [origin](Error e) { return xml::counted_from(std::move(e), origin); };
  const Tag first_tag = tag_of(first);
  auto own = child_namespace_scope(scope, first_tag);
  if (!own) return std::unexpected(rebased(own.error()));
  if (auto fixed = check_fixed_prefixes_bound(*own); !fixed) return std::unexpected(fixed.error());
  // Exact: a name written with a line feed or tab reference keeps it.
  auto attributes = collect_attributes_exact(first_tag);
  if (!attributes) return std::unexpected(rebased(attributes.error()));
  CommonSlideData out;
  if (const std::string* name = find_attribute(*attributes, "name")) out.name = *name;
  for (auto& pair : *attributes) {
    // The name has its own field, and the three declarations are left out of the list. Their
    // bindings are not lost to the tree, which gets them through the snapshot of `own`. Other
    // attributes, further declarations included, are kept.
    if (pair.first == "name" || pair.first == "xmlns:a" || pair.first == "xmlns:p" ||
        pair.first == "xmlns:r") {
      continue;
    }
    out.attributes.push_back(std::move(pair));
  }
  bool has_tree = false;
  // Position for the next opaque token: 0 before bg, 1 after it, 2 after spTree. An unknown
  // element between bg and spTree is thus kept at 1. The counter only grows, and children out of
  // order are accepted here, unlike at the root.
  std::uint64_t counter = 0;
  for (bool done = false; !done;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(xml::missing_element_error("closing p:cSld"));
      case xml::EventKind::kEnd:
        done = local_name(ev->name()) == "cSld";
        continue;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        break;
      default:
        continue;
    }
    const Tag tag = tag_of(*ev);
    // The scope first, so a bad declaration on the child is reported
    // before anything inside it.
    auto child_scope = child_namespace_scope(*own, tag);
    if (!child_scope) return std::unexpected(rebased(child_scope.error()));
    const std::string_view local = local_name(tag.qname);
    const bool in_pml = element_in_namespace(*child_scope, tag.qname, kPresentationMlNs);
    if (in_pml && local == "spTree" && ev->kind == xml::EventKind::kStart) {
      // Taken from `own`, without the tree's own declarations, because those stand in the start
      // tag that the kept slice includes.
      NamespaceBindings bindings = snapshot_namespace_scope(*own);
      ReadShapeSpans spans;
      // Has to leave the reader just behind the tree's end tag, since the reader's offset is used
      // below as the end of the kept slice.
      auto tree = read_slide_shape_tree_in(reader, *ev, *own, &spans);
      if (!tree) return std::unexpected(tree.error());
      // Tested after the second tree has been read, so a fault inside that tree is reported before
      // the duplicate.
      if (has_tree) return std::unexpected(duplicate_error("spTree"));
      // The tree read to check the bytes is the one every later reader
      // wants: kept with them instead of parsed again on first use.
      out.shape_tree = ShapeTreeSource{
          element.slice(static_cast<std::size_t>(ev->offset),
                        static_cast<std::size_t>(reader.offset())),
          std::move(bindings), std::move(*tree), spans};
      has_tree = true;
      counter = std::max<std::uint64_t>(counter, 2);
      continue;
    }
    auto captured = xml::capture_subtree(reader, *ev);
    if (!captured) return std::unexpected(captured.error());
    const std::string_view copy = captured->xml;
    if (in_pml && local == "bg") {
      auto background = read_background(copy, *own);
      if (!background) return std::unexpected(background.error());
      if (out.background) return std::unexpected(duplicate_error("bg"));
      out.background = std::move(*background);
      counter = std::max<std::uint64_t>(counter, 1);
    } else if (in_pml && local == "spTree") {
      // An empty tree, read from its bytes.
      NamespaceBindings bindings = snapshot_namespace_scope(*own);
      ReadShapeSpans spans;
      auto tree = read_slide_shape_tree(copy, bindings, &spans);
      if (!tree) return std::unexpected(tree.error());
      if (has_tree) return std::unexpected(duplicate_error("spTree"));
      out.shape_tree = ShapeTreeSource{
          element.slice(static_cast<std::size_t>(ev->offset),
                        static_cast<std::size_t>(ev->offset) + copy.size()),
          std::move(bindings), std::move(*tree), spans};
      has_tree = true;
      counter = std::max<std::uint64_t>(counter, 2);
    } else if (auto index = in_pml ? common_child_index(local) : std::nullopt) {
      // An extLst (4) met at counter 2 is kept at 4 and moves the counter to 5. A custDataLst (2)
      // after it is then kept at 5, behind the extLst, so tokens keep the order in which they were
      // read.
      xml::push_opaque_token(out.opaque, std::max(counter, *index), std::string(copy));
      counter = std::max(counter, *index + 1);
    } else {
      xml::push_opaque_token(out.opaque, counter, std::string(copy));
    }
  }
  if (!has_tree) return std::unexpected(xml::missing_element_error("p:spTree"));
  return out;
}

Result<CommonSlideData> read_common_slide_data_in_place(const SharedBytes& element,
                                                        const NamespaceScope& scope) {
  xml::Reader reader(element.view());
  std::optional<xml::Event> first;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kStart || ev->kind == xml::EventKind::kEmpty) {
      first = *ev;
      break;
    }
  }
  // An empty p:cSld counts as missing, because it can't hold the shape tree that is required.
  if (!first || first->kind == xml::EventKind::kEmpty) {
    return std::unexpected(xml::missing_element_error("p:cSld"));
  }
  return read_common_slide_data_on(reader, *first, scope, element, 0);
}

}  // namespace

Result<CommonSlideData> read_common_slide_data(const SharedBytes& element,
                                               const NamespaceScope& scope) {
  // Alternate contents keep their tree's bytes, which only the copied tree
  // has at hand when they close.
  if (!reading_shapes_in_place() ||
      element.view().find("AlternateContent") != std::string_view::npos) {
    return read_common_slide_data_copied(element, scope);
  }
  return read_common_slide_data_in_place(element, scope);
}

namespace {

// The twin of read_common_slide_data_on for the event reader. Positions, counter steps, duplicate
// tests and required children have to stay the same in both, or the model would depend on the
// route taken.
Result<CommonSlideData> read_common_slide_data_copied(const SharedBytes& element,
                                                      const NamespaceScope& scope) {
  EventReader reader(element.view());
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p:cSld"));
  }
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (auto fixed = check_fixed_prefixes_bound(*own); !fixed) return std::unexpected(fixed.error());
  // Exact: a name written with a line feed or tab reference keeps it.
  auto attributes = collect_attributes_exact((*first)->tag);
  if (!attributes) return std::unexpected(attributes.error());
  CommonSlideData out;
  if (const std::string* name = find_attribute(*attributes, "name")) out.name = *name;
  for (auto& pair : *attributes) {
    if (pair.first == "name" || pair.first == "xmlns:a" || pair.first == "xmlns:p" ||
        pair.first == "xmlns:r") {
      continue;
    }
    out.attributes.push_back(std::move(pair));
  }
  bool has_tree = false;
  std::uint64_t counter = 0;
  auto walk = for_each_copied_child(
      reader, *own, "p:cSld", [&](const CopiedChild& child) -> Result<void> {
        const bool in_pml =
            element_in_namespace(child.scope, child.event.tag.qname, kPresentationMlNs);
        if (in_pml && child.local == "bg") {
          auto background = read_background(child.copy, *own);
          if (!background) return std::unexpected(background.error());
          if (out.background) return std::unexpected(duplicate_error("bg"));
          out.background = std::move(*background);
          counter = std::max<std::uint64_t>(counter, 1);
        } else if (in_pml && child.local == "spTree") {
          // Here an empty tree and a full one take the same branch, since either is read from its
          // copied bytes.
          NamespaceBindings bindings = snapshot_namespace_scope(*own);
          ReadShapeSpans spans;
          auto tree = read_slide_shape_tree(child.copy, bindings, &spans);
          if (!tree) return std::unexpected(tree.error());
          if (has_tree) return std::unexpected(duplicate_error("spTree"));
          // The tree read to check the bytes is the one every later reader
          // wants: kept with them instead of parsed again on first use.
          out.shape_tree = ShapeTreeSource{
              element.slice(child.event.begin, child.event.begin + child.copy.size()),
              std::move(bindings), std::move(*tree), spans};
          has_tree = true;
          counter = std::max<std::uint64_t>(counter, 2);
        } else if (auto index = in_pml ? common_child_index(child.local) : std::nullopt) {
          xml::push_opaque_token(out.opaque, std::max(counter, *index), std::string(child.copy));
          counter = std::max(counter, *index + 1);
        } else {
          xml::push_opaque_token(out.opaque, counter, std::string(child.copy));
        }
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  if (!has_tree) return std::unexpected(xml::missing_element_error("p:spTree"));
  return out;
}

}  // namespace

// Fills a style set that is complete or not returned at all: each of the three styles must occur
// exactly once, in any order, and other children are kept as opaque tokens.
Result<MasterTextStyleSet> read_text_styles(std::string_view element,
                                            const NamespaceScope& scope) {
  EventReader reader(element);
  auto first = first_part_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first || (*first)->kind == EventKind::Empty) {
    return std::unexpected(xml::missing_element_error("p:txStyles"));
  }
  auto own = child_namespace_scope(scope, (*first)->tag);
  if (!own) return std::unexpected(own.error());
  if (auto fixed = check_fixed_prefixes_bound(*own); !fixed) return std::unexpected(fixed.error());
  auto attributes = collect_opaque_attributes((*first)->tag);
  if (!attributes) return std::unexpected(attributes.error());
  MasterTextStyleSet out;
  out.attributes = std::move(*attributes);
  std::array<dml::TextListStyle*, 3> fields = {&out.title_style, &out.body_style,
                                               &out.other_style};
  std::array<bool, 3> seen{};
  std::uint64_t counter = 0;
  auto walk = for_each_copied_child(
      reader, *own, "p:txStyles", [&](const CopiedChild& child) -> Result<void> {
        const auto found = std::find(kStyleNames.begin(), kStyleNames.end(), child.local);
        // A style name in another namespace is kept as bytes too and doesn't count towards the
        // three required styles.
        if (found == kStyleNames.end() ||
            !element_in_namespace(child.scope, child.event.tag.qname, kPresentationMlNs)) {
          xml::push_opaque_token(out.opaque, counter, std::string(child.copy));
          return {};
        }
        const auto index = static_cast<std::size_t>(found - kStyleNames.begin());
        if (auto fixed = check_fixed_prefixes_bound(child.scope); !fixed) return fixed;
        if (seen[index]) return std::unexpected(duplicate_error(child.local));
        // The child is read from its bytes alone, so it needs every binding in force at that
        // point, both those of the elements around it and its own.
        auto style = dml::read_list_style_from_source(child.copy, binding_list(child.scope));
        if (!style) return std::unexpected(dml::text_error_into_parse_error(style.error()));
        *fields[index] = std::move(*style);
        seen[index] = true;
        // Index + 1 is the position behind this style: 1 after titleStyle, 3 after otherStyle. If
        // bodyStyle comes first the counter goes to 2 and a later titleStyle leaves it there.
        counter = std::max<std::uint64_t>(counter, index + 1);
        return {};
      });
  if (!walk) return std::unexpected(walk.error());
  // Checked in the order of the names, so if several styles are missing, the first of title, body
  // and other is the one reported.
  for (std::size_t i = 0; i < kStyleNames.size(); ++i) {
    if (!seen[i]) return std::unexpected(xml::missing_element_error("p:" + std::string(kStyleNames[i])));
  }
  return out;
}

Result<SlidePart> parse_slide_part(const SharedBytes& part) {
  auto record = read_slide_root(part, SlideRootKind::Slide);
  if (!record) return std::unexpected(record.error());
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  // The fields are given by position. The nullopt stands where a layout puts its header and footer
  // flags; an hf in a slide has no rank and is kept among the opaque tokens.
  return SlidePart{std::move(*record->common), std::move(record->color_map_override),
                   std::move(record->transition), std::move(record->timing), std::nullopt,
                   record->show, record->show_master_shapes,
                   std::move(record->root_attributes), std::move(record->opaque)};
}

Result<SlidePart> parse_layout_part(const SharedBytes& part) {
  auto record = read_slide_root(part, SlideRootKind::Layout);
  if (!record) return std::unexpected(record.error());
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  // Here the nullopt stands in the place of `show`, which is read for slides only.
  return SlidePart{std::move(*record->common), std::move(record->color_map_override),
                   std::move(record->transition), std::move(record->timing),
                   std::move(record->header_footer), std::nullopt, record->show_master_shapes,
                   std::move(record->root_attributes), std::move(record->opaque)};
}

Result<MasterPart> parse_master_part(const SharedBytes& part) {
  auto record = read_slide_root(part, SlideRootKind::Master);
  if (!record) return std::unexpected(record.error());
  // Tested before p:cSld, so a master lacking both reports p:clrMap. A missing p:txStyles is no
  // fault: text_styles then stays null, and users of the model have to allow for that.
  if (!record->color_map) return std::unexpected(xml::missing_element_error("p:clrMap"));
  if (!record->common) return std::unexpected(xml::missing_element_error("p:cSld"));
  return MasterPart{std::move(*record->common),       std::move(*record->color_map),
                    std::move(record->text_styles),   std::move(record->transition),
                    std::move(record->timing),        std::move(record->header_footer),
                    std::move(record->root_attributes), std::move(record->opaque)};
}

}  // namespace quarn::pml
