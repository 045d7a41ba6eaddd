/*
 * Gives the shape tree records their value behaviour and answers small questions about them.
 * Equality is written out where a member has its own rule: shape properties go through
 * dml::shape_properties_equal and tables through dml::table_eq. Placeholder types convert to and
 * from text through one token array, and placeholder keys are built on those types. The lookups
 * return pointers into the element they were given, and the depth check walks a whole tree without
 * changing it.
 */
#include "pml/shape_element.hh"

#include <array>
#include <functional>

#include "dml/shape_properties_equality.hh"
#include "dml/table.hh"
#include "pml/limits.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"

namespace quarn::pml {

// A tree holds its elements side by side: each is a box and the kind.
static_assert(sizeof(ShapeElement) <= 2 * sizeof(void*));

namespace {

// The order must match PlaceholderKind, because an index here is cast to a kind and back:
// "ctrTitle" at index 2 is CenteredTitle. Other comes after the 19 named kinds and has no token,
// so a new kind needs its token at the same place.
constexpr std::array<std::string_view, 19> kPlaceholderTokens = {
    "title", "body", "ctrTitle", "subTitle", "dt", "sldNum", "ftr", "hdr", "obj", "chart",
    "tbl", "clipArt", "dgm", "media", "sldImg", "pic", "vertTitle", "vertBody", "vertObj",
};

}  // namespace

bool SpShape::operator==(const SpShape& o) const {
  return attributes == o.attributes && non_visual == o.non_visual &&
         dml::shape_properties_equal(shape_properties, o.shape_properties) && style == o.style &&
         text_body == o.text_body && preserved == o.preserved;
}

TableBox::TableBox(dml::TableModel table) : p_(std::make_unique<dml::TableModel>(std::move(table))) {}
// Copies the table itself, so the source must hold one; a box that was moved from holds none until
// it is assigned again.
TableBox::TableBox(const TableBox& o) : p_(std::make_unique<dml::TableModel>(*o.p_)) {}
TableBox::TableBox(TableBox&&) noexcept = default;
TableBox& TableBox::operator=(const TableBox& o) {
  // The new table is made before the old one is released, so a copy that throws leaves this box as
  // it was.
  if (this != &o) p_ = std::make_unique<dml::TableModel>(*o.p_);
  return *this;
}
TableBox& TableBox::operator=(TableBox&&) noexcept = default;
// Defined here because destroying the table needs the complete TableModel, which the header only
// declares.
TableBox::~TableBox() = default;
bool TableBox::operator==(const TableBox& o) const { return dml::table_eq(*p_, *o.p_); }

bool GraphicPayload::operator==(const GraphicPayload& o) const {
  if (kind != o.kind || diagram != o.diagram || fallback_picture != o.fallback_picture) return false;
  // With two tables the xml is not compared. A table on one side only makes the payloads unequal,
  // and without tables the bytes decide.
  if (table && o.table) return *table == *o.table;
  return !table && !o.table && xml == o.xml;
}

bool PictureShape::operator==(const PictureShape& o) const {
  return attributes == o.attributes && non_visual == o.non_visual && media == o.media &&
         blip_fill == o.blip_fill &&
         dml::shape_properties_equal(shape_properties, o.shape_properties) &&
         preserved == o.preserved;
}

// Both the typed style and its text take part, so connectors whose styles mean the same but are
// spelled differently are unequal.
bool ConnectorShape::operator==(const ConnectorShape& o) const {
  return attributes == o.attributes && non_visual == o.non_visual &&
         dml::shape_properties_equal(shape_properties, o.shape_properties) && style == o.style &&
         style_xml == o.style_xml && ext == o.ext && preserved == o.preserved;
}

PlaceholderType placeholder_type_from_token(std::string_view token) {
  for (std::size_t i = 0; i < kPlaceholderTokens.size(); ++i)
    if (kPlaceholderTokens[i] == token) return {static_cast<PlaceholderKind>(i), {}};
  // The match is exact, so "Title" ends here with its text kept, and placeholder_type_token gives
  // the same text back.
  return {PlaceholderKind::Other, std::string(token)};
}

// For Other the view points into the argument, so it must not outlive that type; the named tokens
// are static.
std::string_view placeholder_type_token(const PlaceholderType& type) {
  if (type.kind == PlaceholderKind::Other) return type.other;
  return kPlaceholderTokens[static_cast<std::size_t>(type.kind)];
}

std::size_t PlaceholderKeyHash::operator()(const PlaceholderKey& key) const noexcept {
  std::size_t h = std::hash<int>()(static_cast<int>(key.ph_type.kind));
  h = h * 31 + std::hash<std::string>()(key.ph_type.other);
  // Adding 1 sets index 0 apart from no index: where std::hash returns the number itself, they
  // contribute 1 and 0.
  h = h * 31 + (key.idx ? std::hash<std::uint32_t>()(*key.idx) + 1 : 0);
  return h;
}

PlaceholderType placeholder_type_of(const PlaceholderRef& ref) {
  return ref.ph_type ? *ref.ph_type : PlaceholderType{PlaceholderKind::Body, {}};
}

// A p:ph without a type gets the same key as one typed "body" with the same idx. A missing idx
// stays missing and does not match idx 0.
PlaceholderKey placeholder_key_of(const PlaceholderRef& ref) {
  return {placeholder_type_of(ref), ref.idx};
}

const PlaceholderRef* sp_placeholder(const ShapeElement& element) {
  const SpShape* sp = element.sp();
  return sp != nullptr && sp->non_visual.placeholder ? &*sp->non_visual.placeholder : nullptr;
}

const PlaceholderRef* shape_placeholder(const ShapeElement& element) {
  // A picture is settled here, with or without a placeholder; other kinds go on to sp_placeholder,
  // which gives nullptr for all but auto shapes.
  if (const PictureShape* pic = element.pic()) return pic->non_visual.placeholder ? &*pic->non_visual.placeholder : nullptr;
  return sp_placeholder(element);
}

std::optional<std::string> shape_element_name(const ShapeElement& element) {
  switch (element.kind()) {
    case ShapeElement::Kind::Sp: return element.sp()->non_visual.name;
    case ShapeElement::Kind::Pic: return element.pic()->non_visual.name;
    case ShapeElement::Kind::GraphicFrame: return element.frame()->non_visual.name;
    case ShapeElement::Kind::Group: return element.group()->non_visual.name;
    case ShapeElement::Kind::CxnSp:
      // A connector keeps its p:cNvPr raw and has no name field, so the name is looked up among
      // the attributes.
      for (const auto& a : element.cxn()->non_visual.c_nv_pr.attributes)
        if (a.name == "name") return a.value;
      return std::nullopt;
    case ShapeElement::Kind::AlternateContent: {
      const auto* ac = element.alternate();
      // Only the chart choice can give a name; shapes in the fallback are not consulted.
      if (!ac->choice) return std::nullopt;
      return (*ac->choice)->non_visual.name;
    }
  }
  return std::nullopt;
}

bool shape_uses_background_fill(const SpShape& shape) {
  for (const auto& a : shape.attributes)
    if (a.name == "useBgFill") return a.value == "1" || a.value == "true";
  return false;
}

bool shape_is_hidden(const PictureShape& picture) {
  // The p:cNvPr bytes are read in the scope of the picture and its
  // non-visual block, so a prefix bound elsewhere does not count.
  NamespaceScope scope = xml::scope_with_canonical_prefixes(picture.attributes,
                                                            picture.non_visual.attributes);
  xml::Reader reader(picture.non_visual.cnvpr.view());
  auto ev = reader.next();
  // Kept bytes that do not begin with an element count as not hidden, as does each failure below.
  if (!ev || (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty))
    return false;
  auto own = xml::child_namespace_scope(scope, ev->tag());
  if (!own) return false;
  auto ns = xml::resolve_element_namespace(*own, ev->name());
  // Both the namespace and the local name must fit before the hidden attribute is looked at.
  if (!ns || *ns != kPresentationMlNs || local_name(ev->name()) != "cNvPr") return false;
  auto v = xml::root_attribute_value(picture.non_visual.cnvpr.view(), "hidden");
  return v && (*v == "1" || *v == "true");
}

// Uses its own stack instead of recursion, so a deep tree does not use up the call stack. Only
// groups and alternate contents add a level: a shape inside two nested groups gives 2, and a tree
// without containers gives 0.
Result<std::uint32_t> check_shape_tree_depth(const std::vector<ShapeElement>& children) {
  struct Entry {
    const ShapeElement* element;
    std::uint32_t container_depth;
  };
  std::vector<Entry> stack;
  // Pushed in reverse so that elements are popped in document order, which makes the first level
  // that is too deep in that order the one reported.
  for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({&*it, 0});
  std::uint32_t deepest = 0;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    const std::vector<ShapeElement>* inner = nullptr;
    if (const auto* g = e.element->group()) {
      inner = &g->children;
    } else if (const auto* ac = e.element->alternate()) {
      // Without a fallback there is nothing to descend into, but the alternate content still
      // counts as a level.
      if (ac->fallback) inner = &*ac->fallback;
    } else {
      continue;
    }
    std::uint32_t depth = e.container_depth + 1;
    // A depth equal to kMaxShapeNesting is accepted; the check runs before the children are
    // pushed, so the walk never goes deeper.
    if (depth > kMaxShapeNesting) return std::unexpected(shape_nesting_error(depth));
    deepest = std::max(deepest, depth);
    if (inner)
      for (auto it = inner->rbegin(); it != inner->rend(); ++it) stack.push_back({&*it, depth});
  }
  return deepest;
}

}  // namespace quarn::pml
