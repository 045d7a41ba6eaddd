/*
 * Finds shape ids in raw XML by streaming over its tags with a stack of namespace scopes,
 * recording each id with the byte range of its value. rewrite_shape_ids scans once, assigns new
 * ids, then copies the text between the ranges and writes the new numbers into them. A second path
 * starts from the model: shape_ids_in_records walks the tree, collect_used_shape_ids adds what a
 * text scan finds, and draw_shape_id hands out ids from that set. Callers must keep the same
 * UsedShapeIds between draws, because it records what was handed out.
 */
#include "pml/shape_id.hh"

#include <limits>

#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"
#include "xml/decode.hh"

namespace quarn::pml {

namespace {

constexpr std::uint32_t kMaxId = std::numeric_limits<std::uint32_t>::max();

// The attribute that holds a shape id on this element, if any.
std::optional<std::pair<std::string_view, bool>> id_attribute_of(std::string_view ns,
                                                                 std::string_view local) {
  // Elements are matched by resolved namespace, so the prefix a document chooses does not matter.
  // The bool becomes ShapeIdAttribute::defines.
  if (ns == kPresentationMlNs) {
    if (local == "cNvPr") return std::pair<std::string_view, bool>{"id", true};
    if (local == "bldP" || local == "spTgt" || local == "bldDgm" || local == "inkTgt" ||
        local == "bldGraphic" || local == "bldOleChart")
      return std::pair<std::string_view, bool>{"spid", false};
  } else if (ns == kDrawingMlNs && (local == "stCxn" || local == "endCxn")) {
    // Connector ends name their target in `id`, not `spid`, yet they are references and define
    // nothing.
    return std::pair<std::string_view, bool>{"id", false};
  }
  return std::nullopt;
}

// `scope` must already include the declarations on the tag itself, and `text` must be the string
// the tag was read from, since tag.offset indexes into it. A tag without a resolvable namespace or
// a shape-id attribute adds nothing and is not an error.
Result<void> collect_tag_shape_ids(const xml::StartTag& tag, const NamespaceScope& scope,
                                   std::string_view text, std::vector<ShapeIdAttribute>& out) {
  auto ns = xml::resolve_element_namespace(scope, tag.name());
  if (!ns) return {};
  auto which = id_attribute_of(*ns, local_name(tag.name()));
  if (!which) return {};
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(Error(a.error()));
    if (!*a) return {};
    if ((*a)->name != which->first) continue;
    std::string scratch;
    // The id is parsed from the decoded value, but the range covers the raw one: `&#50;` gives id
    // 2 with a range of five bytes.
    auto v = xml::decode_attribute((*a)->raw_value, scratch);
    if (!v) return std::unexpected(Error(v.error()));
    auto id = parse_u32_decimal(*v);
    // A value that is not an unsigned 32-bit decimal is skipped, so a rewrite leaves it as
    // written.
    if (!id) continue;
    std::uint64_t pos = (*a)->value_pos;
    std::uint64_t len = (*a)->raw_value.size();
    if (pos + len > tag.text.size())
      return std::unexpected(xml::invalid_value_error("shape-id attribute is outside its start tag"));
    std::uint64_t start = 0, end = 0;
    // Turns the position within the tag into one within the text: a tag at offset 100 with a
    // two-byte value at 12 gives [112, 114).
    if (__builtin_add_overflow(tag.offset, pos, &start) ||
        __builtin_add_overflow(start, len, &end))
      return std::unexpected(xml::invalid_value_error("shape-id byte range overflowed"));
    // The splice in rewrite_shape_ids trusts these ranges blindly, so each must reproduce the raw
    // value exactly.
    if (end > text.size() || text.substr(start, len) != (*a)->raw_value)
      return std::unexpected(xml::invalid_value_error("shape-id byte range did not match the source"));
    out.push_back({start, end, *id, which->second});
  }
}

}  // namespace

Error shape_ids_exhausted_error() { return xml::invalid_value_error("PowerPoint shape ids are exhausted"); }

Result<std::vector<ShapeIdAttribute>> scan_shape_xml(std::string_view xml,
                                                     const NamespaceScope& scope) {
  std::vector<ShapeIdAttribute> out;
  // The caller's scope stays at the bottom and is never popped, so a size of 1 means no element is
  // open.
  std::vector<NamespaceScope> stack{scope};
  xml::Reader reader(xml);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(Error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kEof:
        if (stack.size() != 1) return std::unexpected(xml::invalid_value_error("shape XML ended before its root closed"));
        return out;
      case xml::EventKind::kEnd:
        if (stack.size() == 1) return std::unexpected(xml::invalid_value_error("shape XML has an unmatched closing tag"));
        stack.pop_back();
        break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto inner = xml::child_namespace_scope(stack.back(), ev->tag());
        if (!inner) return std::unexpected(inner.error());
        if (auto r = collect_tag_shape_ids(ev->tag(), *inner, xml, out); !r)
          return std::unexpected(r.error());
        // An empty element has no end event to pop its scope, so only a real start tag pushes one.
        if (ev->kind == xml::EventKind::kStart) stack.push_back(std::move(*inner));
        break;
      }
      default:
        break;
    }
  }
}

// Two passes, so a reference may come before its definition. For definitions 1, 2, 2 and a
// reference to 2, the used set is {1, 2}; the definitions become 1, 3, 4, the map holds 2 to 3,
// and the reference becomes 3.
Result<RenumberedShapeIds> rewrite_shape_ids(std::string_view xml) {
  auto found = scan_shape_xml(xml, NamespaceScope{});
  if (!found) return std::unexpected(found.error());
  // Every id the part names counts as used: defined ones, and ones only a
  // reference still names, which a new id must not capture.
  std::unordered_set<std::uint32_t> used;
  for (const auto& a : *found) used.insert(a.id);
  RenumberedShapeIds out;
  // Parallel to `found`; an empty slot means no id was assigned to that entry in the first pass.
  std::vector<std::optional<std::uint32_t>> fresh(found->size());
  bool kept_root = false;
  std::uint64_t candidate = 2;
  for (std::size_t i = 0; i < found->size(); ++i) {
    const auto& a = (*found)[i];
    if (!a.defines) continue;
    // The tree's own p:cNvPr keeps id 1; a later id 1 is a duplicate.
    if (a.id == 1 && !kept_root) {
      kept_root = true;
      continue;
    }
    while (candidate < kMaxId && used.count(static_cast<std::uint32_t>(candidate))) ++candidate;
    // The maximum serves as the stop mark, so the highest id assigned here is 4294967294.
    if (candidate >= kMaxId) return std::unexpected(shape_ids_exhausted_error());
    fresh[i] = static_cast<std::uint32_t>(candidate);
    out.map.emplace(a.id, static_cast<std::uint32_t>(candidate));  // first definition wins
    // New ids are not added to `used`; moving past each one is what keeps them distinct.
    ++candidate;
  }
  out.xml.reserve(xml.size());
  if (out.map.empty()) {
    out.xml.assign(xml);
    return out;
  }
  std::uint64_t copied = 0;
  for (std::size_t i = 0; i < found->size(); ++i) {
    const auto& a = (*found)[i];
    // A definition takes its own slot, not the map, because duplicates share an old id but need
    // different new ones.
    std::optional<std::uint32_t> to = fresh[i];
    if (!a.defines) {
      auto it = out.map.find(a.id);
      if (it != out.map.end()) to = it->second;
    }
    if (!to) continue;
    // Ranges must ascend without overlap, or the unsigned subtraction below would wrap.
    if (a.start < copied || a.end > xml.size())
      return std::unexpected(xml::invalid_value_error("shape-id replacement ranges overlap"));
    out.xml.append(xml.substr(copied, a.start - copied));
    out.xml += std::to_string(*to);
    copied = a.end;
  }
  out.xml.append(xml.substr(copied));
  return out;
}

Result<std::string> renumber_part_shape_ids(std::string_view xml) {
  auto r = rewrite_shape_ids(xml);
  if (!r) return std::unexpected(r.error());
  return std::move(r->xml);
}

std::optional<std::uint32_t> parse_shape_id_attribute(const ShapeElement& element) {
  switch (element.kind()) {
    case ShapeElement::Kind::Sp: return find_raw_attribute_value(element.sp()->non_visual.cnvpr.view());
    case ShapeElement::Kind::Pic: return find_raw_attribute_value(element.pic()->non_visual.cnvpr.view());
    case ShapeElement::Kind::GraphicFrame: return element.frame()->non_visual.id;
    case ShapeElement::Kind::Group: return element.group()->non_visual.id;
    case ShapeElement::Kind::CxnSp:
      for (const auto& a : element.cxn()->non_visual.c_nv_pr.attributes)
        if (a.name == "id") return parse_u32_decimal(a.value);
      return std::nullopt;
    case ShapeElement::Kind::AlternateContent: {
      const auto* ac = element.alternate();
      // The choice wins over the fallback, of which only the first shape is consulted.
      if (ac->choice) return (*ac->choice)->non_visual.id;
      if (ac->fallback && !ac->fallback->empty()) return parse_shape_id_attribute(ac->fallback->front());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

UsedShapeIds shape_ids_in_records(const GroupShape& root) {
  UsedShapeIds used;
  // Model walk with an explicit stack; trees are depth-checked when read.
  std::vector<const std::vector<ShapeElement>*> lists{&root.children};
  while (!lists.empty()) {
    const auto* list = lists.back();
    lists.pop_back();
    for (const auto& e : *list) {
      if (auto id = parse_shape_id_attribute(e)) used.ids.insert(*id);
      if (const auto* g = e.group()) lists.push_back(&g->children);
      // parse_shape_id_attribute yields one id for the whole element, so the fallback's shapes are
      // queued to be counted individually.
      if (const auto* ac = e.alternate(); ac && ac->fallback) lists.push_back(&*ac->fallback);
    }
  }
  return used;
}

std::optional<std::vector<std::uint32_t>> shape_ids_in_text(std::string_view xml, const NamespaceScope& scope) {
  auto found = scan_shape_xml(xml, scope);
  if (!found) return std::nullopt;
  std::vector<std::uint32_t> ids;
  ids.reserve(found->size());
  for (const auto& a : *found) ids.push_back(a.id);
  return ids;
}

std::optional<NamespaceScope> scope_after(std::string_view prefix) {
  std::vector<NamespaceScope> stack{NamespaceScope{}};
  xml::Reader reader(prefix);
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::nullopt;
    switch (ev->kind) {
      // Elements still open here are expected, unlike in scan_shape_xml: the innermost open one
      // gives the scope.
      case xml::EventKind::kEof: return std::move(stack.back());
      case xml::EventKind::kEnd:
        if (stack.size() == 1) return std::nullopt;
        stack.pop_back();
        break;
      case xml::EventKind::kStart: {
        auto inner = xml::child_namespace_scope(stack.back(), ev->tag());
        if (!inner) return std::nullopt;
        stack.push_back(std::move(*inner));
        break;
      }
      default:
        break;
    }
  }
}

UsedShapeIds collect_used_shape_ids(const GroupShape& root) {
  auto text = shape_tree_to_xml(root);
  if (!text) return shape_ids_in_records(root);
  return collect_used_shape_ids(root, *text);
}

UsedShapeIds collect_used_shape_ids(const GroupShape& root, std::string_view tree_text) {
  UsedShapeIds used = shape_ids_in_records(root);
  // Text scan: p:cNvPr in branches the model does not hold, and the ids
  // connector ends still name.
  auto found = scan_shape_xml(tree_text, NamespaceScope{});
  // When the text does not scan, the ids from the records still stand.
  if (!found) return used;
  for (const auto& a : *found) used.ids.insert(a.id);
  return used;
}

Result<std::uint32_t> draw_shape_id(UsedShapeIds& used) {
  // At most every value once: a full set has nothing left to give.
  for (std::uint64_t tries = 0; tries <= kMaxId; ++tries) {
    std::uint32_t candidate = used.next_candidate;
    // Wraps to 2, so free ids below the starting point are also tried before giving up.
    used.next_candidate = candidate == kMaxId ? 2 : candidate + 1;
    if (candidate < 2) continue;
    // The insert both tests and records: with the counter at 5 and 5 and 6 taken, this returns 7
    // and leaves the counter at 8.
    if (used.ids.insert(candidate).second) return candidate;
  }
  return std::unexpected(shape_ids_exhausted_error());
}

}  // namespace quarn::pml
