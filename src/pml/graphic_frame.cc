// `p:graphicFrame`: a table, chart, diagram, OLE object or other graphic.
// Only the frame transform, identity and the payload's kind and references
// are typed; the payload itself travels as the bytes read.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/table.hh"
#include "dml/table_reader_in.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"
#include "xml/raw_tag.hh"

namespace quarn::pml {

namespace {

std::string_view declared_prefix(std::string_view name) {
  return name == "xmlns" ? std::string_view() : name.substr(6);
}

bool is_compatibility_list(std::string_view local) {
  return local == "Ignorable" || local == "Requires" || local == "MustUnderstand" ||
         local == "ProcessContent" || local == "PreserveElements" || local == "PreserveAttributes";
}

using PrefixSet = std::set<std::string, std::less<>>;

// The payload of a:graphicData stands at this depth in a frame (the frame's
// root at 0, a:graphic at 1, a:graphicData at 2).
constexpr std::size_t kPayloadDepth = 3;

// What the frame's scan noted of each element at the payload's depth: the
// prefixes used inside it that it and its descendants do not declare, which
// a scan of its bytes alone would have found.
struct PayloadNeeds {
  std::string_view frame;  // the bytes scanned
  struct Element {
    std::uint64_t offset;  // of its start tag in `frame`
    PrefixSet used;
  };
  std::vector<Element> elements;
};

thread_local bool frame_graphics_as_before = false;

// Where a scan of a frame's bytes ahead in a larger input stopped: just past
// the root's end tag when `closed`. `unsettled` when it met a comment or a
// declaration, which a reader stepping over the bytes would not see.
struct ScanStop {
  bool closed = false;
  bool unsettled = false;
  std::uint64_t end = 0;
  std::size_t deepest = 0;  // elements open at once, the root counted
};

// The scan behind collect_needed_bindings; with `payloads`, the needs of
// each element at the payload's depth are noted there too. With `stop`, the
// scan ends at the root's end tag and notes it there.
Result<PrefixSet> scan_used_prefixes(std::string_view fragment, PayloadNeeds* payloads,
                                     ScanStop* stop = nullptr) {
  PrefixSet used;
  std::vector<std::vector<std::string>> frames;
  std::size_t declaring = 0;  // frames that declare a prefix
  // The prefix noted last in each set: most notes repeat it.
  const std::string* last_used = nullptr;
  const std::string* last_inner = nullptr;
  auto note_in = [](PrefixSet& set, const std::string*& last, std::string_view prefix) {
    if (last != nullptr && *last == prefix) return;
    auto it = set.find(prefix);
    // Most prefixes repeat: look before making a node.
    if (it == set.end()) it = set.emplace(prefix).first;
    last = &*it;
  };
  auto note = [&](std::string_view prefix) {
    std::size_t declared = 0;  // 1 + the depth of the innermost declaration
    for (std::size_t k = declaring == 0 ? 0 : frames.size(); k > 0 && declared == 0; --k)
      for (const auto& d : frames[k - 1])
        if (d == prefix) {
          declared = k;
          break;
        }
    // Inside an element at the payload's depth: the latest one noted.
    if (payloads != nullptr && frames.size() > kPayloadDepth && declared <= kPayloadDepth)
      note_in(payloads->elements.back().used, last_inner, prefix);
    if (declared == 0) note_in(used, last_used, prefix);
  };
  auto pop_frame = [&] {
    if (!frames.back().empty()) --declaring;
    frames.pop_back();
  };
  struct Seen {
    std::string_view name;
    std::string_view value;
    bool declares;
  };
  std::vector<Seen> seen;
  std::string scratch;
  // Values that needed decoding into the scratch buffer, kept for the tag.
  std::deque<std::string> decoded;
  xml::Reader reader(fragment);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kEnd) {
      if (!frames.empty()) pop_frame();
      if (stop != nullptr && frames.empty()) {
        stop->closed = true;
        stop->end = reader.offset();
        break;
      }
      continue;
    }
    if (stop != nullptr && (ev->kind == xml::EventKind::kComment || ev->kind == xml::EventKind::kDecl))
      stop->unsettled = true;
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag tag = ev->tag();
    if (stop != nullptr) stop->deepest = std::max(stop->deepest, frames.size() + 1);
    if (payloads != nullptr && frames.size() == kPayloadDepth) {
      payloads->elements.push_back({ev->offset, {}});
      last_inner = nullptr;
    }
    if (tag.content().size() == tag.name_len) {
      // A tag of its name alone (most in a table) has no attribute to walk,
      // check or note, and declares nothing.
      frames.emplace_back();
      note(xml::name_prefix(tag.name()));
      if (ev->kind == xml::EventKind::kEmpty) pop_frame();
      continue;
    }
    seen.clear();
    decoded.clear();
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(Error(a.error()));
      if (!*a) break;
      const xml::Attribute& at = **a;
      if (auto u = xml::check_utf8(at.name); !u) return std::unexpected(Error(u.error()));
      auto v = xml::decode_attribute(at.raw_value, scratch, xml::XmlVersion::k10,
                                     at.value_offset);
      if (!v) return std::unexpected(Error(v.error()));
      std::string_view value = *v;
      if (!scratch.empty() && value.data() == scratch.data()) value = decoded.emplace_back(value);
      seen.push_back({at.name, value, dml::is_namespace_declaration(at.name)});
    }
    frames.emplace_back();
    for (const auto& a : seen)
      if (a.declares) frames.back().emplace_back(declared_prefix(a.name));
    if (!frames.back().empty()) ++declaring;
    note(xml::name_prefix(tag.name()));
    for (const auto& a : seen) {
      if (a.declares) continue;
      if (a.name.find(':') != std::string::npos) note(xml::name_prefix(a.name));
      bool list = is_compatibility_list(local_name(a.name));
      std::string_view v = a.value;
      // Outside a compatibility list only a token with a colon names one.
      if (!list && v.find(':') == std::string_view::npos) continue;
      std::size_t i = 0;
      while (i < v.size()) {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < v.size() && v[j] != ' ' && v[j] != '\t' && v[j] != '\n' && v[j] != '\r') ++j;
        if (j > i) {
          std::string_view token = v.substr(i, j - i);
          std::size_t c = token.find(':');
          if (c != std::string_view::npos) note(token.substr(0, c));
          else if (list) note(token);
        }
        i = j;
      }
    }
    if (ev->kind == xml::EventKind::kEmpty) pop_frame();
  }
  return used;
}

NamespaceBindings needed_of(const PrefixSet& used, const NamespaceBindings& inherited) {
  NamespaceBindings out;
  for (const auto& b : inherited)
    if (used.count(b.first)) out.push_back(b);
  return out;
}

// What collect_needed_bindings(bytes, inherited) gives for the element
// whose start tag stands at `offset` in the frame's bytes, from the frame's
// scan; none unless the scan noted an element there. The frame's scan went
// through those bytes without a fault, so theirs alone meets none either.
std::optional<NamespaceBindings> noted_needs_at(const PayloadNeeds* payloads, std::uint64_t offset,
                                                const NamespaceBindings& inherited) {
  if (payloads == nullptr || frame_graphics_as_before) return std::nullopt;
  for (const auto& e : payloads->elements)
    if (e.offset == offset) return needed_of(e.used, inherited);
  return std::nullopt;
}

// The same for a payload captured whole: none unless its bytes are a view of
// the frame's.
std::optional<NamespaceBindings> noted_needs(const PayloadNeeds* payloads, const ChildNode& node,
                                             const NamespaceBindings& inherited) {
  if (payloads == nullptr) return std::nullopt;
  const std::string_view bytes = node.xml.view();
  const auto frame_at = reinterpret_cast<std::uintptr_t>(payloads->frame.data());
  const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  if (at < frame_at || at - frame_at > payloads->frame.size() ||
      bytes.size() > payloads->frame.size() - (at - frame_at))
    return std::nullopt;
  return noted_needs_at(payloads, at - frame_at, inherited);
}

}  // namespace

// The inherited bindings that the fragment uses and does not declare itself.
// Each tag's attributes are checked and decoded as collect_attributes does
// (the same faults, in the same order) but looked at in place, without
// making an owned list of every tag's attributes.
Result<NamespaceBindings> collect_needed_bindings(std::string_view fragment,
                                                  const NamespaceBindings& inherited) {
  auto used = scan_used_prefixes(fragment, nullptr);
  if (!used) return std::unexpected(used.error());
  return needed_of(*used, inherited);
}

ReadFrameGraphicsAsBeforeWhileAlive::ReadFrameGraphicsAsBeforeWhileAlive()
    : ThreadSwitch(frame_graphics_as_before) {}

namespace {

// The children of a frame, its a:graphic or its a:graphicData: from the
// element's capture, or on from the frame's reader. The frame's scan has
// tokenised every byte of the frame without a fault before either walks, so
// a capture can meet none, and reading a child on in its place meets every
// fault it would have met read from its capture, in the same order.
class GraphicWalk {
 public:
  explicit GraphicWalk(FragmentWalker& captured) : captured_(&captured) {}
  GraphicWalk(xml::Reader& reader, NamespaceScope scope) : reader_(&reader), scope_(std::move(scope)) {}

  [[nodiscard]] bool in_place() const { return reader_ != nullptr; }
  [[nodiscard]] xml::Reader& reader() { return *reader_; }
  [[nodiscard]] const NamespaceScope& root_scope() const {
    return captured_ != nullptr ? captured_->root_scope() : scope_;
  }
  // The next child, captured whole unless read in place and `open` picks
  // it (only ever a child with content): then it is left open on reader().
  template <class Open>
  [[nodiscard]] Result<ChildNode> next(std::string_view closing, Open open) {
    if (captured_ != nullptr) return captured_->next(closing);
    auto node = read_child_node(*reader_, scope_, closing, has_content);
    if (!node || node->kind != ChildNode::Kind::Element) return node;
    if (node->event.kind == xml::EventKind::kStart && !open(*node)) {
      // As read_child_node captures a child it leaves closed.
      auto sub = xml::capture_subtree(*reader_, node->event);
      if (!sub) return std::unexpected(sub.error());
      node->xml = ChildBytes(sub->xml);
    }
    return node;
  }

 private:
  static bool has_content(const ChildNode& node) { return node.event.kind == xml::EventKind::kStart; }
  FragmentWalker* captured_ = nullptr;
  xml::Reader* reader_ = nullptr;
  NamespaceScope scope_;
};

bool reads_frame_graphics_in_place() { return !frame_graphics_as_before; }

Result<RawNonVisualProperties> read_frame_non_visual(std::string_view xml,
                                                     const NamespaceScope& scope) {
  return read_raw_non_visual(xml, scope, "nvGraphicFramePr", true);
}

bool opens_table_payload(const std::string& uri, const ChildNode& node, const PayloadNeeds* payloads) {
  return uri == kTableNs && payloads != nullptr &&
         noted_needs_at(payloads, node.event.offset, {}).has_value();
}

// A table payload left open on the frame's reader (opens_table_payload),
// read on through its end tag.
Result<GraphicPayload> read_table_payload_in(GraphicWalk& walk, const ChildNode& node,
                                             const PayloadNeeds* payloads) {
  GraphicPayload payload;
  payload.kind = GraphicPayload::Kind::Table;
  NamespaceBindings bindings = snapshot_namespace_scope(node.scope);
  auto needed = noted_needs_at(payloads, node.event.offset, bindings);
  auto table = dml::read_table_in(walk.reader(), node.event, *needed);
  if (!table) return std::unexpected(table.error());
  payload.table = TableBox(std::move(*table));
  return payload;
}

Result<GraphicPayload> read_graphic_payload(const std::string& uri, const ChildNode& node,
                                            std::optional<std::string>& chart_id,
                                            const PayloadNeeds* payloads) {
  GraphicPayload payload;
  NamespaceBindings bindings = snapshot_namespace_scope(node.scope);
  if (uri != kTableNs) payload.xml = node.xml;
  if (uri == kTableNs) {
    payload.kind = GraphicPayload::Kind::Table;
    auto needed = [&]() -> Result<NamespaceBindings> {
      if (auto noted = noted_needs(payloads, node, bindings)) return std::move(*noted);
      return collect_needed_bindings(node.xml, bindings);
    }();
    if (!needed) return std::unexpected(needed.error());
    auto table = dml::read_table(node.xml, *needed);
    if (!table) return std::unexpected(table.error());
    payload.table = TableBox(std::move(*table));
  } else if (uri == kChartNs) {
    payload.kind = GraphicPayload::Kind::Chart;
    if (node.is(kChartNs, "chart")) {
      xml::StartTag tag = node.event.tag();
      for (xml::Attributes it(tag);;) {
        auto a = it.next();
        if (!a) return std::unexpected(Error(a.error()));
        if (!*a) break;
        if (local_name((*a)->name) != "id") continue;
        auto ns = xml::resolve_attribute_namespace(node.scope, (*a)->name);
        if (!ns || *ns != kRelationshipsNs) continue;
        auto v = xml::required_relationship_attribute(tag, node.scope, "id");
        if (!v) return std::unexpected(v.error());
        chart_id = std::move(*v);
        break;
      }
    }
  } else if (uri == kDiagramNs) {
    payload.kind = GraphicPayload::Kind::Diagram;
    auto rel = collect_diagram_elements(node.xml, "relIds", kDiagramNs,
                                        new_namespace_scope(bindings));
    if (!rel) return std::unexpected(rel.error());
    DiagramReference ref;
    std::string* slots[4] = {&ref.dm, &ref.lo, &ref.qs, &ref.cs};
    const char* names[4] = {"dm", "lo", "qs", "cs"};
    auto tag = xml::parse_start_tag(rel->root);
    if (!tag) return std::unexpected(xml::missing_element_error("relIds"));
    for (int i = 0; i < 4; ++i) {
      auto v = xml::required_relationship_attribute(*tag, rel->scope, names[i]);
      if (!v) return std::unexpected(v.error());
      *slots[i] = std::move(*v);
    }
    ref.payload = node.xml;
    ref.bindings = std::move(bindings);
    payload.diagram = std::move(ref);
  } else if (uri == kOleNs) {
    payload.kind = GraphicPayload::Kind::Ole;
    // The fallback picture is a convenience; a payload we cannot read it
    // from is still kept and written back whole.
    xml::Reader reader(node.xml);
    for (;;) {
      auto ev = reader.next();
      if (!ev || ev->kind == xml::EventKind::kEof) break;
      if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
      if (local_name(ev->name()) != "pic") continue;
      if (ev->kind == xml::EventKind::kEmpty) break;
      auto sub = xml::capture_subtree(reader, *ev);
      if (!sub) break;
      if (auto pic = read_pic_element(sub->xml, bindings)) {
        payload.fallback_picture.emplace();
        (*payload.fallback_picture)->value.emplace<Boxed<PictureShape>>(std::move(*pic));
      }
      break;
    }
  }
  return payload;
}

// a:graphicData's content after its start tag `root` (with content).
Result<GraphicData> read_graphic_data_content(GraphicWalk& walk, const xml::Event& root,
                                              const PayloadNeeds* payloads) {
  GraphicData data;
  auto all = xml::collect_attributes(root.tag());
  if (!all) return std::unexpected(all.error());
  bool have_uri = false;
  for (auto& a : *all)
    if (a.name == "uri" && !have_uri) {
      data.uri = a.value;
      have_uri = true;
    }
  if (!have_uri) return std::unexpected(xml::missing_element_error("a:graphicData@uri"));
  auto attrs = xml::collect_opaque_attributes(root.tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  for (auto& a : *attrs)
    if (a.name != "uri") data.attributes.push_back(std::move(a));
  bool have_payload = false;
  for (;;) {
    bool opened = false;
    auto node = walk.next("closing a:graphicData", [&](const ChildNode& child) {
      return opened = !have_payload && opens_table_payload(data.uri, child, payloads);
    });
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind == ChildNode::Kind::Element && !have_payload) {
      auto payload = opened ? read_table_payload_in(walk, *node, payloads)
                          : read_graphic_payload(data.uri, *node, data.chart_relationship_id, payloads);
      if (!payload) return std::unexpected(payload.error());
      data.payload = std::move(*payload);
      have_payload = true;
      continue;
    }
    push_opaque_token(data.preserved, have_payload ? 1 : 0, std::move(node->xml));
  }
  if (!have_payload) return std::unexpected(xml::missing_element_error("a:graphicData payload"));
  return data;
}

Result<GraphicData> read_graphic_data(std::string_view xml, const NamespaceScope& scope,
                                      const PayloadNeeds* payloads) {
  FragmentWalker fragment(xml);
  auto root = fragment.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("a:graphicData"));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(xml::missing_element_error("a:graphicData payload"));
  GraphicWalk walk(fragment);
  return read_graphic_data_content(walk, **root, payloads);
}

bool is_graphic_data(const ChildNode& node) { return node.is(kDrawingMlNs, "graphicData"); }

// a:graphic's content after its start tag `root` (with content).
Result<GraphicElement> read_graphic_element_content(GraphicWalk& walk, const xml::Event& root,
                                                    const PayloadNeeds* payloads) {
  GraphicElement graphic;
  auto attrs = xml::collect_opaque_attributes(root.tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  graphic.attributes = std::move(*attrs);
  bool have_data = false;
  for (;;) {
    bool opened = false;
    auto node = walk.next("closing a:graphic", [&](const ChildNode& child) {
      return opened = is_graphic_data(child);
    });
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (is_graphic_data(*node)) {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      if (have_data) return std::unexpected(xml::invalid_value_error("duplicate a:graphicData"));
      auto data = [&]() -> Result<GraphicData> {
        if (!opened) return read_graphic_data(node->xml, walk.root_scope(), payloads);
        // Its scope is the one a walk of its capture derives for its root.
        GraphicWalk inner(walk.reader(), node->scope);
        return read_graphic_data_content(inner, node->event, payloads);
      }();
      if (!data) return std::unexpected(data.error());
      graphic.data = std::move(*data);
      have_data = true;
      continue;
    }
    push_opaque_token(graphic.preserved, have_data ? 1 : 0, std::move(node->xml));
  }
  if (!have_data) return std::unexpected(xml::missing_element_error("a:graphicData"));
  return graphic;
}

Result<GraphicElement> read_graphic_element(std::string_view xml, const NamespaceScope& scope,
                                            const PayloadNeeds* payloads) {
  FragmentWalker fragment(xml);
  auto root = fragment.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("a:graphic"));
  if ((*root)->kind == xml::EventKind::kEmpty) return std::unexpected(xml::missing_element_error("a:graphicData"));
  GraphicWalk walk(fragment);
  return read_graphic_element_content(walk, **root, payloads);
}

}  // namespace

namespace {

// The frame `xml`, whose scan found `used` and `payloads`, read as
// read_graphic_frame reads it.
Result<GraphicFrameShape> read_scanned_graphic_frame(std::string_view xml,
                                                     const NamespaceBindings& inherited,
                                                     const PrefixSet& used,
                                                     const PayloadNeeds& payloads) {
  const NamespaceBindings needed_here = needed_of(used, inherited);
  const NamespaceBindings* needed = &needed_here;
  FragmentWalker walk(xml);
  auto root = walk.root(new_namespace_scope(*needed));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:graphicFrame"));
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error(xml::lossy_utf8((*root)->name()) +
                                   " requires p:nvGraphicFramePr, p:xfrm, and a:graphic"));
  if (!walk.root_is(kPresentationMlNs, "graphicFrame"))
    return std::unexpected(xml::unexpected_element_error((*root)->name()));
  if (auto c = check_fixed_prefixes_bound(walk.root_scope(), kFixedPrefixesPARMc); !c)
    return std::unexpected(c.error());
  GraphicFrameShape frame;
  int stage = 0;
  // The scan above tokenised the whole frame: a:graphic is read on from
  // this walk's reader rather than captured and read again.
  const bool in_place = reads_frame_graphics_in_place();
  GraphicWalk children = in_place ? GraphicWalk(walk.reader(), walk.root_scope()) : GraphicWalk(walk);
  for (;;) {
    bool opened = false;
    auto node = children.next("closing p:graphicFrame", [&](const ChildNode& child) {
      return opened = in_place && child.is(kDrawingMlNs, "graphic");
    });
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    int rank = node->is(kPresentationMlNs, "nvGraphicFramePr") ? 0
               : node->is(kPresentationMlNs, "xfrm")           ? 1
               : node->is(kDrawingMlNs, "graphic")             ? 2
               : node->is(kPresentationMlNs, "extLst")         ? 3
                                                               : -1;
    if (rank < 0) {
      push_opaque_token(frame.preserved, stage, std::move(node->xml));
      continue;
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
      return std::unexpected(c.error());
    static constexpr std::string_view kOrder[4] = {
        "p:nvGraphicFramePr must be the first modelled graphic-frame child",
        "p:xfrm must immediately follow p:nvGraphicFramePr",
        "a:graphic must immediately follow p:xfrm",
        "p:extLst must follow a:graphic and occur at most once",
    };
    if (rank != stage) return std::unexpected(xml::invalid_value_error(kOrder[rank]));
    if (rank == 0) {
      auto nv = read_frame_non_visual(node->xml, walk.root_scope());
      if (!nv) return std::unexpected(nv.error());
      frame.non_visual = std::move(*nv);
    } else if (rank == 1) {
      auto xfrm = dml::read_transform2d(node->xml, snapshot_namespace_scope(node->scope));
      if (!xfrm) return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(xfrm.error())));
      frame.transform = std::move(*xfrm);
    } else if (rank == 2) {
      auto graphic = [&]() -> Result<GraphicElement> {
        if (!opened) return read_graphic_element(node->xml, walk.root_scope(), &payloads);
        // Its scope is the one a walk of its capture derives for its root.
        GraphicWalk inner(walk.reader(), node->scope);
        return read_graphic_element_content(inner, node->event, &payloads);
      }();
      if (!graphic) return std::unexpected(graphic.error());
      frame.graphic = std::move(*graphic);
    } else {
      frame.ext_list = std::move(node->xml);
    }
    stage = rank + 1;
  }
  if (stage < 3) return std::unexpected(xml::missing_element_error(stage == 2 ? "a:graphic" : stage == 1 ? "p:xfrm" : "a:graphic"));
  auto attrs = collect_root_attributes((*root)->tag(), {"p", "a"}, *needed);
  if (!attrs) return std::unexpected(attrs.error());
  frame.root_attributes = std::move(*attrs);
  return frame;
}

}  // namespace

Result<GraphicFrameShape> read_graphic_frame(std::string_view xml,
                                             const NamespaceBindings& inherited) {
  PayloadNeeds payloads{xml, {}};
  auto used = scan_used_prefixes(xml, &payloads);
  if (!used) return std::unexpected(used.error());
  return read_scanned_graphic_frame(xml, inherited, *used, payloads);
}

namespace {
thread_local std::size_t frames_read_ahead = 0;
}  // namespace

std::size_t graphic_frames_read_ahead_on_thread() { return frames_read_ahead; }

std::optional<Result<GraphicFrameShape>> read_graphic_frame_ahead(
    xml::Reader& reader, const xml::Event& start, const NamespaceBindings& inherited) {
  if (start.kind != xml::EventKind::kStart) return std::nullopt;
  const std::string_view input = reader.input();
  const auto from = static_cast<std::size_t>(start.offset - reader.base_offset());
  if (from > input.size() || input.substr(from, start.raw.size()) != start.raw)
    return std::nullopt;
  // The scan a capture's bytes get, over the same bytes: a fresh reader from
  // the frame's start tag tokenises them as the capture's own does.
  const std::string_view ahead = input.substr(from);
  PayloadNeeds payloads{ahead, {}};
  ScanStop stop;
  auto used = scan_used_prefixes(ahead, &payloads, &stop);
  // Any fault, an unclosed frame or bytes the step would not settle: the
  // frame is captured and read from the captured bytes, which meet the same fault.
  if (!used || !stop.closed || stop.unsettled) return std::nullopt;
  const std::string_view frame = ahead.substr(0, static_cast<std::size_t>(stop.end));
  const std::size_t end_tag = frame.rfind('<');
  if (end_tag == std::string_view::npos || end_tag < start.raw.size()) return std::nullopt;
  // The frame's content is whole elements that the scan tokenised without a
  // fault, nesting below the root at most as deep as it found: the reader
  // steps over them and reads the end tag itself.
  if (!reader.step_over_checked(end_tag - start.raw.size(), stop.deepest - 1)) return std::nullopt;
  auto end = reader.next();
  if (!end) return Result<GraphicFrameShape>(std::unexpect, Error(end.error()));
  payloads.frame = frame;
  ++frames_read_ahead;
  return read_scanned_graphic_frame(frame, inherited, *used, payloads);
}

Result<void> write_graphic_frame(xml::Writer& out, const GraphicFrameShape& frame,
                                 bool declare_namespaces) {
  out.start("p:graphicFrame");
  if (declare_namespaces) {
    out.attr("xmlns:p", kPresentationMlNs);
    out.attr("xmlns:a", kDrawingMlNs);
  }
  for (const auto& a : frame.root_attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, frame.preserved, 0);
  out.start("p:nvGraphicFramePr");
  for (const auto& a : frame.non_visual.attributes) out.attr(a.name, a.value);
  for (const auto& c : frame.non_visual.children) out.raw_span(c);
  out.end("p:nvGraphicFramePr");
  xml::write_opaque_tokens_at(out, frame.preserved, 1);
  if (auto r = dml::write_transform2d(out, frame.transform, "p:xfrm"); !r)
    return std::unexpected(xml::invalid_value_error(dml::fmt_transform_error(r.error())));
  xml::write_opaque_tokens_at(out, frame.preserved, 2);
  const auto& g = frame.graphic;
  out.start("a:graphic");
  for (const auto& a : g.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, g.preserved, 0);
  out.start("a:graphicData");
  out.attr("uri", g.data.uri);
  for (const auto& a : g.data.attributes) out.attr(a.name, a.value);
  xml::write_opaque_tokens_at(out, g.data.preserved, 0);
  if (g.data.payload.table) {
    // a:graphic above binds a already; a declaration the table kept from
    // where it was read says nothing where the tree's root makes it alike.
    auto table = dml::write_table_inside_drawingml(**g.data.payload.table);
    if (!table) return std::unexpected(table.error());
    auto said = [&](std::string_view name, std::string_view value) { return out.declared_alike(name, value); };
    if (auto dropped = xml::drop_declarations_where(*table, said); !dropped) return std::unexpected(dropped.error());
    out.raw_span(*table);
  } else {
    out.raw_span(g.data.payload.xml);
  }
  xml::write_opaque_tokens_from(out, g.data.preserved, 1);
  out.end("a:graphicData");
  xml::write_opaque_tokens_from(out, g.preserved, 1);
  out.end("a:graphic");
  xml::write_opaque_tokens_at(out, frame.preserved, 3);
  if (frame.ext_list) out.raw_span(*frame.ext_list);
  xml::write_opaque_tokens_from(out, frame.preserved, 4);
  out.end("p:graphicFrame");
  return {};
}

Result<std::string> graphic_frame_to_xml(const GraphicFrameShape& frame) {
  std::string buf;
  xml::Writer w(buf);
  if (auto r = write_graphic_frame(w, frame, true); !r) return std::unexpected(r.error());
  return buf;
}

}  // namespace quarn::pml
