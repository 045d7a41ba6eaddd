// The shape-tree reader: an explicit stack of open owners (the tree root,
// groups, alternate contents and their fallbacks); every other child is
// captured whole and handed to the reader of its kind. Nesting is bounded,
// so no input drives the stack past kMaxShapeNesting levels.
#include <memory>
#include <string>
#include <variant>

#include "dml/effect.hh"
#include "dml/transform.hh"
#include "pml/compatibility_choice.hh"
#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/fault_origin.hh"

namespace quarn::pml {

namespace {

Result<std::optional<ShapeElement>> read_captured_child(std::string_view local,
                                                        std::optional<std::string_view> ns,
                                                        std::string_view xml,
                                                        const NamespaceScope& scope,
                                                        BindingsMemo& memo);

// A Choice root is read for the shapes it holds (take_a14_choice).
enum class RootKind : std::uint8_t { SpTree, GrpSp, AlternateContent, Choice };
using TreeRoot = std::variant<GroupShape, AlternateContentShape, std::vector<ShapeElement>>;

// An open p:spTree or p:grpSp. `header` enforces the order of its children: p:nvGrpSpPr, then
// p:grpSpPr, then the shapes. It moves on only once the expected block has been read, and a group
// that closes earlier is an error.
struct GroupOwner {
  enum class Header : std::uint8_t { ExpectNonVisual, ExpectProperties, Children };
  GroupShape group;
  Header header = Header::ExpectNonVisual;
};
// An open mc:AlternateContent. `shape.choice` comes from the first choice found to hold a chart
// frame; `a14_choice` keeps a choice's bytes until the owner closes, when it is known whether a
// fallback followed.
struct AlternateOwner {
  AlternateContentShape shape;
  std::optional<std::string> a14_choice;  // the first mc:Choice that requires only a14
};
// An open mc:Fallback, or the mc:Choice at the root of a nested read. Only shapes are collected;
// comments and unknown elements are passed over.
struct BranchOwner {
  std::vector<ShapeElement> shapes;
};

// One level of the stack. `scope` includes the declarations of the owner's start tag and is the
// parent scope for its children. `depth` counts groups and alternate contents; a fallback shares
// the depth of its alternate content.
struct Owner {
  NamespaceScope scope;
  std::uint32_t depth = 0;
  std::variant<GroupOwner, AlternateOwner, BranchOwner> kind;
  std::uint64_t start = 0;  // where its start tag stands in the reader's input
};

// Splits the block into a transform, an effect list and raw tokens. Each raw token records whether
// it belongs after the effect list. A second a:effectLst is no error but is kept raw, while a
// second a:xfrm, or one after another child, is refused.
Result<GroupShapeProperties> read_group_shape_properties(std::string_view xml,
                                                         const NamespaceScope& scope,
                                                         BindingsMemo& memo) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:grpSpPr"));
  GroupShapeProperties props;
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  props.attributes = std::move(*attrs);
  if ((*root)->kind == xml::EventKind::kEmpty) return props;
  bool after_effects = false;
  for (;;) {
    auto node = walk.next("closing p:grpSpPr");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool xfrm = node->is(kDrawingMlNs, "xfrm");
    bool effects = node->is(kDrawingMlNs, "effectLst");
    // Only the two children that are parsed need the fixed prefixes; a child kept raw is not
    // checked.
    if (xfrm || effects) {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
        return std::unexpected(c.error());
    }
    if (xfrm) {
      if (props.xfrm) return std::unexpected(xml::invalid_value_error("duplicate DrawingML group transform"));
      if (props.effects || !props.preserved.empty())
        return std::unexpected(xml::invalid_value_error("a:xfrm must precede other p:grpSpPr children"));
      auto t = dml::read_transform2d(node->xml, memo.bindings(node->scope));
      if (!t) return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(t.error())));
      props.xfrm = std::move(*t);
    } else if (effects && !props.effects) {
      auto e = dml::read_effect_list(node->xml);
      if (!e) return std::unexpected(xml::invalid_value_error(dml::fmt_effect_error(e.error())));
      props.effects = std::move(*e);
      after_effects = true;
    } else {
      // These follow the effect list in the schema, so they mark its place even when there is
      // none: a:solidFill followed by a:scene3d gives false, then true. The flag stays set for the
      // tokens after them.
      if (node->local == "scene3d" || node->local == "extLst") after_effects = true;
      props.preserved.push_back({std::move(node->xml), after_effects});
    }
  }
  return props;
}

// Finds the first p:graphicFrame directly inside the choice that holds a chart, and nullopt when
// there is none. Unlike in take_a14_choice, a fault met on the way fails the tree. `snapshot`
// holds the bindings around the choice; the walker adds those on its own tag.
Result<std::optional<Boxed<GraphicFrameShape>>> read_alternate_content_choice(
    std::string_view xml, NamespaceBindings snapshot, BindingsMemo& memo) {
  FragmentWalker walk(xml);
  auto root = walk.root(new_namespace_scope(snapshot));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("closing mc:Choice"));
  if (!walk.root_is(kMarkupCompatibilityNs, "Choice"))
    return std::unexpected(xml::unexpected_element_error((*root)->name()));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::optional<Boxed<GraphicFrameShape>>();
  for (;;) {
    auto node = walk.next("closing mc:Choice");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) return std::optional<Boxed<GraphicFrameShape>>();
    if (!node->is(kPresentationMlNs, "graphicFrame")) continue;
    auto chart = graphic_frame_holds_chart(node->xml, walk.root_scope());
    if (!chart) return std::unexpected(chart.error());
    if (!*chart) continue;
    auto frame = read_graphic_frame(node->xml, memo.bindings(node->scope));
    if (!frame) return std::unexpected(frame.error());
    return std::optional<Boxed<GraphicFrameShape>>(std::move(*frame));
  }
}

// Attaches a closed owner's result to the owner below it.
void attach(Owner& parent, ShapeElement element) {
  // An alternate content as parent would take nothing, but the case does not arise: groups and
  // alternate contents are opened only below a group or a branch.
  if (auto* g = std::get_if<GroupOwner>(&parent.kind)) g->group.children.push_back(std::move(element));
  else if (auto* b = std::get_if<BranchOwner>(&parent.kind)) b->shapes.push_back(std::move(element));
}

// The tree read from `reader`; `root`, when given, is its start tag, which
// the reader has just returned. Reader positions in the faults read here
// count from `origin`, where the tree's bytes start. `text` is the tree's
// bytes for alternate contents to keep (a tree read on from a larger input
// holds none). `spans`, when given, gets where the root's children lie,
// counted from `origin` too.
Result<TreeRoot> read_shape_tree_from(
    xml::Reader& reader, std::string_view text, const NamespaceScope& base, RootKind root_kind,
    std::optional<xml::Event> root, std::uint64_t origin, ReadShapeSpans* spans = nullptr,
    std::optional<std::uint32_t> depth_of_root = std::nullopt);

// Without a fallback, an alternate content offers the shapes of its choice
// that requires only a14, at its own depth. A choice that does not read as
// shapes offers none: it never fails the tree.
void take_a14_choice(AlternateOwner& owner, const NamespaceScope& scope, std::uint32_t depth) {
  const std::string& choice = *owner.a14_choice;
  xml::Reader reader(choice);
  // The choice is read with a stack of its own, so `depth` is passed on to keep the nesting limit
  // counting from the real level. Its bytes are both the input and the kept text, which makes the
  // offsets of alternate contents nested in it count from the choice's start.
  auto read = read_shape_tree_from(reader, choice, scope, RootKind::Choice, std::nullopt, 0, nullptr, depth);
  // Nothing has been assigned yet, so a failed read leaves the owner without a fallback rather
  // than with part of one.
  if (!read) return;
  owner.shape.fallback = std::get<std::vector<ShapeElement>>(std::move(*read));
  owner.shape.omitted = unmodelled_a14_elements(choice, scope);
}

Result<TreeRoot> read_shape_tree_from(
    xml::Reader& reader, std::string_view text, const NamespaceScope& base, RootKind root_kind,
    std::optional<xml::Event> root, std::uint64_t origin, ReadShapeSpans* spans,
    std::optional<std::uint32_t> depth_of_root) {
  const auto rebased = [origin](Error e) { return xml::counted_from(std::move(e), origin); };
  // Alternate contents keep the tree's bytes to write themselves back; the
  // copy is made at the first one, as most trees hold none.
  std::shared_ptr<const std::string> source;
  std::vector<Owner> owners;
  // A group or alternate content read on its own starts at the level it would have directly below
  // a tree root, so the nesting limit falls at the same place either way.
  const std::uint32_t root_depth = depth_of_root.value_or(root_kind == RootKind::SpTree ? 0 : 1);
  // The shapes of a tree and their children mostly share one scope frame.
  BindingsMemo memo;

  // A child the root group keeps among its children, from its start tag's
  // offset to just past its end.
  // So is a member of the root's groups, at any depth (not one inside
  // alternate content).
  auto note_root_child = [&](std::uint64_t begin, std::uint64_t end) {
    // Call this while the child's parent is on top of the stack. One owner then means a child of
    // the root, and more owners a member of a nested group. Any alternate content or fallback on
    // the stack stops the recording.
    if (spans == nullptr || owners.empty() ||
        !std::ranges::all_of(owners, [](const Owner& o) { return std::holds_alternative<GroupOwner>(o.kind); })) {
      return;
    }
    const ReadShapeSpans::Child at{static_cast<std::size_t>(begin - origin), static_cast<std::size_t>(end - begin)};
    (owners.size() == 1 ? spans->children : spans->members).push_back(at);
  };

  auto open_group = [&](const xml::Event& ev, NamespaceScope scope,
                        std::uint32_t depth) -> Result<void> {
    if (auto c = check_fixed_prefixes_bound(scope, kFixedPrefixesPAMc); !c) return c;
    // The bindings are taken here because `scope` is moved into the owner below.
    auto attrs = collect_root_attributes(ev.tag(), kFixedPrefixesPARMc, memo.bindings(scope));
    if (!attrs) return std::unexpected(rebased(attrs.error()));
    GroupOwner g;
    g.group.attributes = std::move(*attrs);
    owners.push_back(Owner{std::move(scope), depth, std::move(g)});
    return {};
  };

  // Closes the top owner; returns the finished root when it was the root.
  auto close_top = [&](std::uint64_t end_offset)
      -> Result<std::optional<TreeRoot>> {
    // Moved out and popped first, so that from here on an empty stack means the root has closed,
    // and otherwise the back is the parent.
    Owner top = std::move(owners.back());
    owners.pop_back();
    std::optional<ShapeElement> element;
    TreeRoot finished;
    if (auto* g = std::get_if<GroupOwner>(&top.kind)) {
      if (g->header == GroupOwner::Header::ExpectNonVisual)
        return std::unexpected(xml::missing_element_error("p:nvGrpSpPr"));
      if (g->header == GroupOwner::Header::ExpectProperties)
        return std::unexpected(xml::missing_element_error("p:grpSpPr"));
      // Shape records are large and trees are kept for the document's life:
      // no room left over from growing.
      g->group.children.shrink_to_fit();
      if (owners.empty()) return std::optional(TreeRoot(
                              std::move(g->group)));
      element = ShapeElement{Boxed<GroupShape>(std::move(g->group))};
    } else if (auto* a = std::get_if<AlternateOwner>(&top.kind)) {
      // Decided only now because the fallback may come after the choices. A fallback or a chart
      // frame takes precedence over the a14 choice.
      if (!a->shape.fallback && !a->shape.choice && a->a14_choice) take_a14_choice(*a, top.scope, top.depth);
      // One copy serves all the alternate contents of this read, each of which keeps its own start
      // and end as offsets into it.
      if (!source) source = std::make_shared<const std::string>(text);
      a->shape.source = source;
      a->shape.end = end_offset;
      if (owners.empty()) return std::optional(TreeRoot(
                              std::move(a->shape)));
      element = ShapeElement{Boxed<AlternateContentShape>(std::move(a->shape))};
    } else {
      // A closing fallback hands its shapes to the alternate content below it, and no span is
      // recorded. An empty mc:Fallback still sets an empty list, which counts as present and so
      // keeps the a14 choice from being used.
      auto& branch = std::get<BranchOwner>(top.kind);
      if (owners.empty()) return std::optional<TreeRoot>(TreeRoot(std::move(branch.shapes)));
      if (!owners.empty())
        if (auto* parent_ac = std::get_if<AlternateOwner>(&owners.back().kind))
          parent_ac->shape.fallback = std::move(branch.shapes);
      return std::optional<TreeRoot>();
    }
    if (!owners.empty()) {
      note_root_child(top.start, end_offset);
      attach(owners.back(), std::move(*element));
    }
    return std::optional<TreeRoot>();
  };

  // Each turn takes one event. A tag that opens an owner pushes it and leaves its children to
  // later turns; any other element is read to its end within the turn. An end tag met here
  // therefore closes the top owner.
  for (;;) {
    auto ev = root ? Result<xml::Event>(*root) : [&]() -> Result<xml::Event> {
      auto next = reader.next();
      if (!next) return std::unexpected(Error(next.error()));
      return *next;
    }();
    // The start tag handed in serves the first turn only; later turns read on from the reader.
    root.reset();
    if (!ev) return std::unexpected(ev.error());
    switch (ev->kind) {
      case xml::EventKind::kEof:
        return std::unexpected(xml::missing_element_error("closing shape-tree owner"));
      case xml::EventKind::kEnd: {
        if (owners.empty())
          return std::unexpected(xml::invalid_value_error("shape owner closing element has no open owner"));
        auto done = close_top(reader.offset());
        if (!done) return std::unexpected(done.error());
        if (*done) return std::move(**done);
        continue;
      }
      case xml::EventKind::kComment:
      case xml::EventKind::kPi: {
        // A comment before the root is dropped, and so is one inside an alternate content or a
        // branch, where no group is on top to keep it.
        if (owners.empty()) continue;
        if (auto* g = std::get_if<GroupOwner>(&owners.back().kind)) {
          std::string raw(ev->raw);
          switch (g->header) {
            case GroupOwner::Header::ExpectNonVisual: g->group.before_non_visual.push_back(std::move(raw)); break;
            case GroupOwner::Header::ExpectProperties: g->group.before_group_properties.push_back(std::move(raw)); break;
            case GroupOwner::Header::Children:
              // The position is the number of children read so far: a comment after the second
              // child gets 2 and so stands before the third.
              push_opaque_token(g->group.preserved, g->group.children.size(), std::move(raw));
              break;
          }
        }
        continue;
      }
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty:
        break;
      // Other events, such as the white space between children, are not kept.
      default:
        continue;
    }
    const NamespaceScope& parent = owners.empty() ? base : owners.back().scope;
    // The tag's own declarations count for its own name, so elements are recognised by namespace
    // and not by how their prefix is spelled.
    auto scope = xml::child_namespace_scope(parent, ev->tag());
    if (!scope) return std::unexpected(rebased(scope.error()));
    std::string_view local = local_name(ev->name());
    auto ns = xml::resolve_element_namespace(*scope, ev->name());
    bool pml = ns && *ns == kPresentationMlNs;
    bool mc = ns && *ns == kMarkupCompatibilityNs;
    bool is_empty = ev->kind == xml::EventKind::kEmpty;
    // Just past the tag, which for a self-closing element is also the end of the element.
    std::uint64_t tag_end = ev->offset + ev->raw.size();

    if (owners.empty()) {
      bool ok = root_kind == RootKind::SpTree ? pml && local == "spTree"
                : root_kind == RootKind::GrpSp ? pml && local == "grpSp"
                : root_kind == RootKind::Choice ? mc && local == "Choice"
                                               : mc && local == "AlternateContent";
      if (!ok) return std::unexpected(xml::unexpected_element_error(ev->name()));
      if (root_kind == RootKind::Choice) {
        owners.push_back(Owner{std::move(*scope), root_depth, BranchOwner{}});
      } else if (root_kind == RootKind::AlternateContent) {
        AlternateOwner a;
        a.shape.start = ev->offset;
        owners.push_back(Owner{std::move(*scope), root_depth, std::move(a)});
      } else if (auto r = open_group(*ev, std::move(*scope), root_depth); !r) {
        return std::unexpected(r.error());
      }
      // Looked up in the scope of the root just opened, so a prefix bound by an ancestor counts as
      // bound.
      if (spans != nullptr) {
        for (std::string_view prefix : kFixedPrefixesPARMc) {
          if (!owners.back().scope.lookup(prefix)) spans->unbound_fixed.push_back(prefix);
        }
      }
      // No end event follows a self-closing tag, so the root closes here. For a tree or group that
      // is an error, since its header blocks are missing; an alternate content or a choice comes
      // back empty.
      if (is_empty) {
        auto done = close_top(tag_end);
        if (!done) return std::unexpected(done.error());
        if (*done) return std::move(**done);
      }
      continue;
    }

    Owner& top = owners.back();
    auto* group = std::get_if<GroupOwner>(&top.kind);
    bool children_state = (group && group->header == GroupOwner::Header::Children) ||
                          std::holds_alternative<BranchOwner>(top.kind);
    // Pushing an owner may move the vector's contents, which leaves `top` and `group` dangling.
    // `opens` therefore ends the turn before either is used again.
    bool opens = false;
    // A group met before the header blocks are complete is not opened. It is captured below, where
    // the header check refuses it.
    if (children_state && ((mc && local == "AlternateContent") || (pml && local == "grpSp"))) {
      std::uint32_t depth = top.depth + 1;
      // Tested before the push, so the stack never grows past the limit. A fallback adds no level
      // of its own.
      if (depth > kMaxShapeNesting) return std::unexpected(shape_nesting_error(depth));
      if (mc) {
        AlternateOwner a;
        a.shape.start = ev->offset;
        owners.push_back(Owner{std::move(*scope), depth, std::move(a)});
      } else if (auto r = open_group(*ev, std::move(*scope), depth); !r) {
        return std::unexpected(r.error());
      }
      // Read again in close_top, where it gives the start of the span to record.
      owners.back().start = ev->offset;
      opens = true;
    } else if (auto* alt = std::get_if<AlternateOwner>(&top.kind);
               alt && mc && local == "Fallback") {
      if (alt->shape.fallback)
        return std::unexpected(
            xml::invalid_value_error("mc:AlternateContent may contain at most one immediate mc:Fallback"));
      owners.push_back(Owner{std::move(*scope), top.depth, BranchOwner{}});
      opens = true;
    }
    if (opens) {
      if (is_empty) {
        auto done = close_top(tag_end);
        if (!done) return std::unexpected(done.error());
        if (*done) return std::move(**done);
      }
      continue;
    }

    // A shape read on from this reader, where reading the captured child is
    // all that would be done with it.
    const bool in_children =
        (group && group->header == GroupOwner::Header::Children && !(pml && local == "nvGrpSpPr") &&
         !(pml && local == "grpSpPr")) ||
        std::holds_alternative<BranchOwner>(top.kind);
    if (in_children && reads_in_place(local, ns, *ev)) {
      auto child = read_shape_tree_child_in(reader, *ev, local, *scope, memo);
      if (!child) return std::unexpected(child.error());
      // The order matters: only after the child has been read does the reader stand at its end.
      // `top` is still valid, as nothing was pushed.
      note_root_child(ev->offset, reader.offset());
      attach(top, std::move(*child));
      continue;
    }

    // A frame read from its bytes ahead, which its scan tokenises: the
    // reader steps over them instead of capturing them first.
    if (in_children && pml && local == "graphicFrame" && reading_shapes_in_place()) {
      // No value means the frame was not read ahead and is captured below instead; a value holds
      // either the frame or its fault.
      if (auto frame = read_graphic_frame_ahead(reader, *ev, memo.bindings(*scope))) {
        if (!*frame) return std::unexpected(frame->error());
        note_root_child(ev->offset, reader.offset());
        attach(top, ShapeElement{Boxed<GraphicFrameShape>(std::move(**frame))});
        continue;
      }
    }

    // Any other element: captured whole (a view of the tree's bytes).
    ChildBytes captured;
    // There is no subtree to capture, so the tag is written out anew from its parsed form.
    if (is_empty) {
      captured = ChildBytes(xml::serialize_empty_tag(ev->tag()));
    } else {
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) return std::unexpected(sub.error());
      captured = ChildBytes(sub->xml);
    }
    if (group) {
      bool nv = pml && local == "nvGrpSpPr";
      bool gp = pml && local == "grpSpPr";
      if (nv || gp || (pml && local == "grpSp"))
        if (auto c = check_fixed_prefixes_bound(*scope, kFixedPrefixesPAMc); !c)
          return std::unexpected(c.error());
      switch (group->header) {
        case GroupOwner::Header::ExpectNonVisual: {
          if (!nv) return std::unexpected(xml::invalid_value_error("p:nvGrpSpPr must be the first shape-tree element"));
          // The block's own declarations are read again from its bytes, so it gets the scope of
          // the enclosing group. Comments and other nodes between its elements are not kept here.
          auto block = read_raw_non_visual(captured, top.scope, "nvGrpSpPr", false);
          if (!block) return std::unexpected(block.error());
          group->group.non_visual = std::move(*block);
          group->header = GroupOwner::Header::ExpectProperties;
          break;
        }
        case GroupOwner::Header::ExpectProperties: {
          if (!gp) return std::unexpected(xml::invalid_value_error("p:grpSpPr must immediately follow p:nvGrpSpPr"));
          // Takes the enclosing scope too, since its walker adds the declarations on p:grpSpPr
          // itself.
          auto props = read_group_shape_properties(captured, top.scope, memo);
          if (!props) return std::unexpected(props.error());
          group->group.group_properties = std::move(*props);
          group->header = GroupOwner::Header::Children;
          break;
        }
        case GroupOwner::Header::Children: {
          if (nv || gp)
            return std::unexpected(
                xml::invalid_value_error("duplicate p:" + std::string(local) + " shape-tree element"));
          // An element of no known shape kind is no error: it is kept as a raw token at its place
          // among the children.
          auto child = read_captured_child(local, ns, captured, *scope, memo);
          if (!child) return std::unexpected(child.error());
          if (*child) {
            note_root_child(ev->offset, is_empty ? tag_end : reader.offset());
            group->group.children.push_back(std::move(**child));
          } else {
            push_opaque_token(group->group.preserved, group->group.children.size(), std::move(captured));
          }
          break;
        }
      }
    } else if (auto* branch = std::get_if<BranchOwner>(&top.kind)) {
      // Unknown elements are dropped here, as a branch keeps shapes only.
      auto child = read_captured_child(local, ns, captured, *scope, memo);
      if (!child) return std::unexpected(child.error());
      if (*child) branch->shapes.push_back(std::move(**child));
    } else if (auto* alt = std::get_if<AlternateOwner>(&top.kind)) {
      // Once a chart frame has been found, later choices are not looked at. Until then each one is
      // tried, and the first that requires only a14 is remembered.
      if (mc && local == "Choice" && !alt->shape.choice) {
        auto choice =
            read_alternate_content_choice(captured, memo.bindings(top.scope), memo);
        if (!choice) return std::unexpected(choice.error());
        if (*choice) {
          alt->shape.choice = std::move(**choice);
        } else if (!alt->a14_choice && choice_requires_only_a14(captured, *scope)) {
          // Copied because it is used when the owner closes, long after `captured` is gone.
          alt->a14_choice = std::string(captured);
        }
      }
    }
  }
}

Result<TreeRoot> read_shape_tree(
    std::string_view text, const NamespaceBindings& inherited, RootKind root_kind,
    ReadShapeSpans* spans = nullptr) {
  xml::Reader reader(text);
  return read_shape_tree_from(reader, text, new_namespace_scope(inherited), root_kind,
                              std::nullopt, 0, spans);
}

}  // namespace

// Keeps the child elements as raw bytes and notes the name, id and place of p:cNvPr among them.
// With `keep_every_node`, comments and other nodes between the elements are kept too. `element`
// only names the block in messages: the root's own name is not checked, so the caller must have
// matched it.
Result<RawNonVisualProperties> read_raw_non_visual(std::string_view xml, const NamespaceScope& scope,
                                                   std::string_view element, bool keep_every_node) {
  std::string qualified = "p:" + std::string(element);
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error(qualified));
  RawNonVisualProperties nv;
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  nv.attributes = std::move(*attrs);
  if ((*root)->kind == xml::EventKind::kEmpty) return nv;
  for (;;) {
    auto node = walk.next("closing " + qualified);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element && !keep_every_node) continue;
    if (node->is(kPresentationMlNs, "cNvPr")) {
      auto name = read_cnvpr_name(node->event.tag());
      if (!name) return std::unexpected(name.error());
      nv.name = std::move(*name);
      // Taken before the push below, so it is the index p:cNvPr gets; one kept comment ahead of it
      // makes that 1.
      nv.cnvpr_index = nv.children.size();
      nv.id = find_raw_attribute_value(node->xml);
    }
    nv.children.push_back(std::move(node->xml));
  }
  return nv;
}

// Looks for an a:graphicData with the chart URI inside an a:graphic without reading the frame
// itself. The search stops at the first hit, so a fault further on in the frame does not show
// here.
Result<bool> graphic_frame_holds_chart(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root || (*root)->kind == xml::EventKind::kEmpty) return false;
  for (;;) {
    auto node = walk.next("closing p:graphicFrame");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) return false;
    if (!node->is(kDrawingMlNs, "graphic") || node->event.kind != xml::EventKind::kStart) continue;
    FragmentWalker graphic(node->xml);
    // The nested walker adds the declarations on a:graphic itself, so it starts from the frame's
    // scope.
    auto groot = graphic.root(walk.root_scope());
    if (!groot) return std::unexpected(groot.error());
    for (;;) {
      auto data = graphic.next("closing a:graphic");
      if (!data) return std::unexpected(data.error());
      if (data->kind == ChildNode::Kind::End) break;
      if (!data->is(kDrawingMlNs, "graphicData")) continue;
      auto uri = xml::find_attribute_value(data->event.tag(), "uri");
      if (!uri) return std::unexpected(uri.error());
      if (*uri && **uri == kChartNs) return true;
    }
  }
}

namespace {

// Reads one element from its own bytes by its kind. Nullopt means it is no shape known here, and
// the caller decides whether to keep or drop it. The tree loop opens groups and alternate contents
// on its own stack, so those two cases serve read_shape_tree_child, and they start counting depth
// anew.
Result<std::optional<ShapeElement>> read_captured_child(std::string_view local,
                                                        std::optional<std::string_view> ns,
                                                        std::string_view xml,
                                                        const NamespaceScope& scope,
                                                        BindingsMemo& memo) {
  using Out = std::optional<ShapeElement>;
  if (!ns) return Out();
  const NamespaceBindings& snapshot = memo.bindings(scope);
  if (*ns == kPresentationMlNs) {
    if (local == "sp") {
      auto r = read_sp_element(xml, snapshot);
      if (!r) return std::unexpected(r.error());
      return Out(ShapeElement{std::move(*r)});
    }
    if (local == "pic") {
      auto r = read_pic_element(xml, snapshot);
      if (!r) return std::unexpected(r.error());
      return Out(ShapeElement{std::move(*r)});
    }
    if (local == "cxnSp") {
      auto r = read_connector(xml, snapshot);
      if (!r) return std::unexpected(r.error());
      return Out(ShapeElement{std::move(*r)});
    }
    if (local == "grpSp") {
      auto r = read_group_element(xml, snapshot);
      if (!r) return std::unexpected(r.error());
      return Out(ShapeElement{Boxed<GroupShape>(std::move(*r))});
    }
    if (local == "graphicFrame") {
      auto r = read_graphic_frame(xml, snapshot);
      if (!r) return std::unexpected(r.error());
      return Out(ShapeElement{Boxed<GraphicFrameShape>(std::move(*r))});
    }
    return Out();
  }
  if (*ns == kMarkupCompatibilityNs && local == "AlternateContent") {
    auto r = read_alternate_content_element(xml, snapshot);
    if (!r) return std::unexpected(r.error());
    return Out(ShapeElement{Boxed<AlternateContentShape>(std::move(*r))});
  }
  return Out();
}

}  // namespace

// For a single child outside a tree read, so the memo lasts for this call only.
Result<std::optional<ShapeElement>> read_shape_tree_child(std::string_view local,
                                                          std::optional<std::string_view> ns,
                                                          std::string_view xml,
                                                          const NamespaceScope& scope) {
  BindingsMemo memo;
  return read_captured_child(local, ns, xml, scope, memo);
}

namespace {
// While set, shapes and frames are captured as bytes before they are read. It is held per thread,
// so a switch on one thread does not change how another one reads.
thread_local bool capture_shapes = false;
}  // namespace

CaptureShapesWhileAlive::CaptureShapesWhileAlive() : ThreadSwitch(capture_shapes) {}

bool reading_shapes_in_place() { return !capture_shapes; }

// Whether read_shape_tree_child_in may be called for this start tag. Self-closing shapes are
// turned down and go through capture.
bool reads_in_place(std::string_view local, std::optional<std::string_view> ns,
                    const xml::Event& start) {
  return !capture_shapes && start.kind == xml::EventKind::kStart && ns && *ns == kPresentationMlNs &&
         (local == "sp" || local == "pic" || local == "cxnSp");
}

// Any name other than pic and cxnSp is read as an sp, so reads_in_place must have accepted the tag
// first. On success the reader has moved past the shape.
Result<ShapeElement> read_shape_tree_child_in(xml::Reader& reader, const xml::Event& start,
                                              std::string_view local,
                                              const NamespaceScope& scope, BindingsMemo& memo) {
  if (local == "pic") {
    auto r = read_pic_in(reader, start, scope, memo);
    if (!r) return std::unexpected(r.error());
    return ShapeElement{std::move(*r)};
  }
  if (local == "cxnSp") {
    auto r = read_connector_in(reader, start, scope, memo);
    if (!r) return std::unexpected(r.error());
    return ShapeElement{std::move(*r)};
  }
  auto r = read_sp_in(reader, start, scope, memo);
  if (!r) return std::unexpected(r.error());
  return ShapeElement{std::move(*r)};
}

Result<GroupShape> read_slide_shape_tree(std::string_view xml, const NamespaceBindings& inherited,
                                         ReadShapeSpans* spans) {
  // With SpTree as the root kind a successful read ends in a GroupShape, so the std::get below
  // cannot throw.
  auto r = read_shape_tree(xml, inherited, RootKind::SpTree, spans);
  if (!r) return std::unexpected(r.error());
  return std::get<GroupShape>(std::move(*r));
}

// Reads a tree whose start tag the caller has already taken from the reader. The tag's offset is
// the origin, so spans count from the start of the tree and not of the larger input. No text is
// passed for alternate contents to keep.
Result<GroupShape> read_slide_shape_tree_in(xml::Reader& reader, const xml::Event& start,
                                            const NamespaceScope& parent, ReadShapeSpans* spans) {
  // Noted before the read, because a fault leaves the reader somewhere inside the tree and
  // finish_element needs the level it started from.
  const std::size_t depth = reader.depth();
  auto r = read_shape_tree_from(reader, {}, parent, RootKind::SpTree, start, start.offset, spans);
  if (!r) return std::unexpected(finish_element(reader, depth, std::move(r.error())));
  return std::get<GroupShape>(std::move(*r));
}

// Reads a p:grpSp on its own, at depth 1. `inherited` must supply the prefixes that the group uses
// without declaring them.
Result<GroupShape> read_group_element(std::string_view xml, const NamespaceBindings& inherited) {
  auto r = read_shape_tree(xml, inherited, RootKind::GrpSp);
  if (!r) return std::unexpected(r.error());
  return std::get<GroupShape>(std::move(*r));
}

Result<AlternateContentShape> read_alternate_content_element(std::string_view xml,
                                                             const NamespaceBindings& inherited) {
  auto r = read_shape_tree(xml, inherited, RootKind::AlternateContent);
  if (!r) return std::unexpected(r.error());
  return std::get<AlternateContentShape>(std::move(*r));
}

// Expects a p:grpSp root, not a p:spTree, and inherits no bindings, so the fragment has to declare
// the prefixes it needs itself.
Result<GroupShape> read_shape_tree_fragment(std::string_view xml) {
  return read_group_element(xml, {});
}

}  // namespace quarn::pml
