// `p:pic`: non-visual block, blip-fill choice, shape properties; every other
// child kept in its slot.
#include <string>

#include "dml/shape_properties_reading.hh"
#include "pml/namespaces.hh"
#include "pml/shape_readers.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_reading_live.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

constexpr std::string_view kOrderError = "p:pic children are outside schema order or duplicated";

// Carries both results of one p:nvPicPr pass back to read_pic_content, which moves them into
// separate fields of the PictureShape.
struct PictureNonVisual {
  NonVisualProperties block;
  MediaAttachment media;
};

// Walks the children once for the non-visual block, then hands the same fragment to
// read_media_attachment for the media. An empty element is refused up front, as the three children
// are required.
Result<PictureNonVisual> read_picture_nonvisual(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:nvPicPr"));
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error("p:nvPicPr requires p:cNvPr, p:cNvPicPr, and p:nvPr"));
  PictureNonVisual out;
  NonVisualProperties& nv = out.block;
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  nv.attributes = std::move(*attrs);
  // Index of the next known child expected: 0 for p:cNvPr, 1 for p:cNvPicPr, 2 for p:nvPr, and 3
  // once all are read.
  int slot = 0;
  bool have_cnvpr = false, have_kind = false, have_nvpr = false;
  for (;;) {
    auto node = walk.next("closing p:nvPicPr");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool cnvpr = node->is(kPresentationMlNs, "cNvPr");
    bool kind = node->is(kPresentationMlNs, "cNvPicPr");
    bool nvpr = node->is(kPresentationMlNs, "nvPr");
    if (!cnvpr && !kind && !nvpr) {
      // An unknown child leaves slot unchanged and is stored under it, so an element between
      // p:cNvPr and p:cNvPicPr is kept at position 1.
      push_opaque_token(nv.preserved, slot, std::move(node->xml));
      continue;
    }
    // Read ahead of the order check, so a bad name is reported before a misplaced p:cNvPr is.
    std::optional<std::string> name;
    if (cnvpr) {
      auto n = read_cnvpr_name(node->event.tag());
      if (!n) return std::unexpected(n.error());
      name = std::move(*n);
    }
    if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPAMc); !c)
      return std::unexpected(c.error());
    // A child is accepted just when slot equals its own index. With p:nvPr straight after p:cNvPr,
    // slot is 1 and want is 2, so it is refused; a second p:cNvPr has want 0 against slot 1 and is
    // refused too.
    int want = cnvpr ? 0 : kind ? 1 : 2;
    bool seen = cnvpr ? have_cnvpr : kind ? have_kind : have_nvpr;
    if (slot != want || seen)
      return std::unexpected(
          xml::invalid_value_error("p:nvPicPr children must be p:cNvPr, p:cNvPicPr, and p:nvPr in order"));
    if (cnvpr) {
      nv.cnvpr = std::move(node->xml).kept();
      nv.name = std::move(name);
      have_cnvpr = true;
    } else if (kind) {
      nv.kind_properties = std::move(node->xml).kept();
      have_kind = true;
    } else {
      auto app = read_nv_pr(node->xml, node->scope);
      if (!app) return std::unexpected(app.error());
      nv.app_attributes = std::move(app->attributes);
      nv.app_preserved = std::move(app->preserved);
      nv.placeholder = std::move(app->placeholder);
      have_nvpr = true;
    }
    slot = want + 1;
  }
  // p:nvPr is accepted only after the other two, so a block cut short anywhere, say after p:cNvPr,
  // is reported as lacking p:nvPr.
  if (!have_nvpr) return std::unexpected(xml::missing_element_error("p:nvPr"));
  if (!have_cnvpr) return std::unexpected(xml::missing_element_error("p:cNvPr"));
  auto media = read_media_attachment(xml, scope);
  if (!media) return std::unexpected(media.error());
  out.media = std::move(*media);
  if (!have_kind) return std::unexpected(xml::missing_element_error("p:cNvPicPr"));
  return out;
}

// Checks without producing anything. dml::read_picture_blip_fill is handed the fragment alone,
// with no scope, so prefixes declared on p:pic or further out have to be resolved here, before
// that call.
Result<void> check_blip_fill_namespaces(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:blipFill"));
  if (!walk.root_is(kPresentationMlNs, "blipFill"))
    return std::unexpected(
        xml::invalid_value_error("unexpected PresentationML picture element: " + xml::lossy_utf8((*root)->name())));
  if ((*root)->kind == xml::EventKind::kEmpty) return {};
  for (;;) {
    auto node = walk.next("closing p:blipFill");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) return {};
    if (node->kind != ChildNode::Kind::Element) continue;
    std::string_view local = node->local;
    // Matched by local name under whatever prefix: a stretch in a foreign namespace is refused,
    // while an element with another local name passes without a check.
    if (local != "blip" && local != "tile" && local != "stretch" && local != "srcRect") continue;
    if (!node->ns || *node->ns != kDrawingMlNs)
      return std::unexpected(
          xml::invalid_value_error("p:blipFill " + std::string(local) + " must use the DrawingML namespace"));
    if (local != "blip") continue;
    xml::StartTag tag = node->event.tag();
    for (xml::Attributes it(tag);;) {
      auto a = it.next();
      if (!a) return std::unexpected(Error(a.error()));
      if (!*a) break;
      std::string_view name = (*a)->name;
      std::string_view l = local_name(name);
      // What counts is the namespace a prefix is bound to, not its spelling: r:embed fails where r
      // is bound elsewhere, and another prefix bound to the relationships namespace is accepted.
      if (l != "embed" && l != "link") continue;
      auto uri = xml::resolve_attribute_namespace(node->scope, name);
      if (!uri || *uri != kRelationshipsNs)
        return std::unexpected(xml::invalid_value_error("a:blip " + xml::lossy_utf8(name) +
                                       " must use the Office relationships namespace"));
    }
  }
}

// Looks exactly two levels down, at direct children of mc:Choice and mc:Fallback. One p:blipFill
// in either branch is enough; the conditions on a Choice are not evaluated, and a p:blipFill
// nested deeper does not count.
Result<bool> alternate_content_has_blip_fill(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("mc:AlternateContent"));
  if ((*root)->kind == xml::EventKind::kEmpty) return false;
  for (;;) {
    auto node = walk.next("closing mc:AlternateContent");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) return false;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool branch = node->ns && *node->ns == kMarkupCompatibilityNs &&
                  (node->local == "Choice" || node->local == "Fallback");
    if (!branch || node->event.kind == xml::EventKind::kEmpty) continue;
    // The branch's bytes start with its own tag, which is read again as the root of this walk, so
    // the scope given is that of the enclosing mc:AlternateContent.
    FragmentWalker inner(node->xml);
    auto broot = inner.root(walk.root_scope());
    if (!broot) return std::unexpected(broot.error());
    std::string closing = "closing mc:" + std::string(node->local);
    for (;;) {
      auto child = inner.next(closing);
      if (!child) return std::unexpected(child.error());
      if (child->kind == ChildNode::Kind::End) break;
      if (child->is(kPresentationMlNs, "blipFill")) return true;
    }
  }
}

}  // namespace

namespace {

// Tells the walker to stop at a p:spPr that has content and leave that content in the reader. It
// has to agree with the kStart test in read_pic_content, which then reads the properties straight
// from the reader; an empty p:spPr arrives as a fragment instead.
bool picture_reader_opens_properties(const ChildNode& node) {
  return node.is(kPresentationMlNs, "spPr") && node.event.kind == xml::EventKind::kStart;
}

// The content of a p:pic whose start tag `root` the walker's reader just
// returned; `inherited` as for read_sp_content.
Result<PictureShape> read_pic_content(ChildWalker& walk, const xml::Event& root,
                                      const NamespaceBindings* inherited, BindingsMemo& memo) {
  if (auto c = check_fixed_prefixes_bound(walk.root_scope(), kFixedPrefixesPARMc); !c)
    return std::unexpected(c.error());
  PictureShape pic;
  // Position reached in the schema order: 1 after p:nvPicPr, 2 after p:blipFill, 3 after p:spPr, 4
  // after p:style, 5 after p:extLst. It also serves as the position of unknown children.
  int slot = 0;
  // choice_ac records that an mc:AlternateContent took the place of p:blipFill. Slot stays at 1 in
  // that case, so the later checks have to consult this flag as well.
  bool have_nv = false, have_sppr = false, choice_ac = false;
  for (;;) {
    auto node = walk.next("closing p:pic", picture_reader_opens_properties);
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    bool pml = node->ns && *node->ns == kPresentationMlNs;
    std::string_view local = node->local;
    if (pml && local == "nvPicPr") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      if (slot != 0 || have_nv) return std::unexpected(xml::invalid_value_error(kOrderError));
      auto nv = read_picture_nonvisual(node->xml, node->scope);
      if (!nv) return std::unexpected(nv.error());
      pic.non_visual = std::move(nv->block);
      pic.media = std::move(nv->media);
      have_nv = true;
      slot = 1;
    } else if (pml && local == "blipFill") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      // Testing choice_ac is what refuses a p:blipFill after an mc:AlternateContent, since slot
      // alone would still allow it.
      if (slot != 1 || pic.blip_fill || choice_ac) return std::unexpected(xml::invalid_value_error(kOrderError));
      if (auto c = check_blip_fill_namespaces(node->xml, walk.root_scope()); !c)
        return std::unexpected(c.error());
      auto fill = dml::read_picture_blip_fill(node->xml);
      if (!fill) return std::unexpected(fill_error_to_invalid_value(fill.error()));
      pic.blip_fill = std::move(*fill);
      slot = 2;
    } else if (node->ns && *node->ns == kMarkupCompatibilityNs && local == "AlternateContent") {
      // mc:AlternateContent is accepted solely as the fill choice. One placed after p:spPr, for
      // example, is an error and is not kept like an unknown child.
      if (slot != 1 || pic.blip_fill || choice_ac)
        return std::unexpected(xml::invalid_value_error("p:pic blip-fill choice is duplicated or outside schema order"));
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      auto has = alternate_content_has_blip_fill(node->xml, walk.root_scope());
      if (!has) return std::unexpected(has.error());
      if (!*has)
        return std::unexpected(xml::invalid_value_error("p:pic alternate content does not contain a p:blipFill choice"));
      // Kept as read, with blip_fill left empty: callers that need the typed fill find none for
      // such a picture.
      push_opaque_token(pic.preserved, 1, std::move(node->xml));
      choice_ac = true;
    } else if (pml && local == "spPr") {
      if (auto c = check_fixed_prefixes_bound(node->scope, kFixedPrefixesPARMc); !c)
        return std::unexpected(c.error());
      if ((slot != 1 && slot != 2) || have_sppr) return std::unexpected(xml::invalid_value_error(kOrderError));
      // Slot 1 without choice_ac means p:nvPicPr was read but no fill followed, which gets a more
      // precise message than the general order error.
      if (slot == 1 && !choice_ac)
        return std::unexpected(xml::invalid_value_error("p:spPr must follow the p:pic blip-fill choice"));
      // A p:spPr with content was left open by picture_reader_opens_properties, so it is read on
      // from the walker's own reader; an empty one is read from its fragment.
      auto props = node->event.kind == xml::EventKind::kStart
                       ? dml::read_shape_properties_in(walk.reader(), node->event,
                                                       memo.bindings(node->scope))
                       : dml::read_shape_properties(node->xml, memo.bindings(node->scope));
      if (!props) return std::unexpected(shape_properties_error_to_invalid_value(props.error()));
      pic.shape_properties = std::move(*props);
      have_sppr = true;
      slot = 3;
    } else if (pml && local == "style") {
      if (slot != 3) return std::unexpected(xml::invalid_value_error(kOrderError));
      push_opaque_token(pic.preserved, 3, std::move(node->xml));
      slot = 4;
    } else if (pml && local == "extLst") {
      // p:style is optional, so slot may be 3 or 4 here. The token is stored at position 4 either
      // way, which keeps it behind a p:style stored at 3.
      if (slot != 3 && slot != 4) return std::unexpected(xml::invalid_value_error(kOrderError));
      push_opaque_token(pic.preserved, 4, std::move(node->xml));
      slot = 5;
    } else {
      // Unknown children are accepted at every point, even after p:extLst, and do not advance
      // slot.
      push_opaque_token(pic.preserved, slot, std::move(node->xml));
    }
  }
  if (!pic.blip_fill && !choice_ac) return std::unexpected(xml::missing_element_error("p:pic blip-fill choice"));
  if (!have_nv) return std::unexpected(xml::missing_element_error("p:nvPicPr"));
  // For a picture that carries media, the blip's image is the poster. An embedded image wins over
  // a linked one: with embed rId3 and link rId4 the poster is rId3. A fill inside
  // mc:AlternateContent has no typed blip, so the reference is left as read_media_attachment
  // returned it.
  if (pic.media.reference && pic.blip_fill && pic.blip_fill->blip) {
    const auto& blip = *pic.blip_fill->blip;
    if (blip.embed) pic.media.reference->poster_relationship_id = *blip.embed;
    else if (blip.link) pic.media.reference->poster_relationship_id = *blip.link;
  }
  if (!have_sppr) return std::unexpected(xml::missing_element_error("p:spPr"));
  // Collected after the children, so a fault in a child is reported first. A null `inherited`
  // means the bindings come from the scope of p:pic itself.
  auto attrs = collect_root_attributes(root.tag(), kFixedPrefixesPARMc,
                                       inherited ? *inherited : memo.bindings(walk.root_scope()));
  if (!attrs) return std::unexpected(walk.rebased(attrs.error()));
  pic.attributes = std::move(*attrs);
  return pic;
}

}  // namespace

// Reads a p:pic held as its own string, with `inherited` supplying the namespaces declared around
// it. The empty test precedes the name test, so an empty element of another name is reported as
// lacking the picture's children.
Result<PictureShape> read_pic_element(std::string_view xml, const NamespaceBindings& inherited) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, new_namespace_scope(inherited));
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:pic"));
  const xml::Event& start = (*root)->event;
  if (start.kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error(xml::lossy_utf8(start.name()) +
                                   " requires p:nvPicPr, a blip-fill choice, and p:spPr"));
  if (!(*root)->is(kPresentationMlNs, "pic"))
    return std::unexpected(
        xml::invalid_value_error("unexpected PresentationML picture element: " + xml::lossy_utf8(start.name())));
  ChildWalker walk(reader, (*root)->scope, 0);
  BindingsMemo memo;
  return read_pic_content(walk, start, &inherited, memo);
}

// For a p:pic met inside a larger document: the caller has already taken its start tag from the
// reader. Passing read_pic_content on keeps the rules the same as in read_pic_element, and the
// caller's memo is shared.
Result<PictureShape> read_pic_in(xml::Reader& reader, const xml::Event& start,
                                 const NamespaceScope& scope, BindingsMemo& memo) {
  return read_element_in(reader, start, scope, memo, read_pic_content);
}

}  // namespace quarn::pml
