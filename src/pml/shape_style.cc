// `p:style`: the four style-matrix references in order, other children kept.
#include <array>
#include <string>

#include "dml/style_reference.hh"
#include "pml/namespaces.hh"
#include "pml/shape_reading.hh"
#include "pml/shape_tree.hh"
#include "xml/attributes.hh"

namespace quarn::pml {

namespace {

// An entry's index is its rank in the reader, so this order must agree with `slots` there and with
// `refs` in the writer.
constexpr std::array<std::string_view, 4> kReferenceNames = {"lnRef", "fillRef", "effectRef",
                                                             "fontRef"};

}  // namespace

// Fills the typed references by rank, keeps other child elements as opaque tokens and gives up at
// the first error. The root's bindings and the bytes as read are stored too, because
// neutralize_source_styles rebuilds its scope and its text from them.
Result<ShapeStyle> read_shape_style(std::string_view xml, const NamespaceScope& scope) {
  FragmentWalker walk(xml);
  auto root = walk.root(scope);
  if (!root) return std::unexpected(root.error());
  if (!*root) return std::unexpected(xml::missing_element_error("p:style"));
  // Tested before the root's name, so an empty element of any name ends here, with that name in
  // the message.
  if ((*root)->kind == xml::EventKind::kEmpty)
    return std::unexpected(xml::missing_element_error(
        xml::lossy_utf8((*root)->name()) +
        " requires a:lnRef, a:fillRef, a:effectRef, and a:fontRef"));
  if (!walk.root_is(kPresentationMlNs, "style"))
    return std::unexpected(xml::unexpected_element_error((*root)->name()));
  ShapeStyle style;
  std::array<dml::StyleMatrixReference*, 4> slots = {&style.ln_ref, &style.fill_ref,
                                                      &style.effect_ref, &style.font_ref};
  // Counts the references read so far, which is also the rank the next one must have.
  std::size_t next = 0;
  for (;;) {
    auto node = walk.next("closing p:style");
    if (!node) return std::unexpected(node.error());
    if (node->kind == ChildNode::Kind::End) break;
    if (node->kind != ChildNode::Kind::Element) continue;
    std::size_t rank = kReferenceNames.size();
    if (node->ns && *node->ns == kDrawingMlNs)
      for (std::size_t i = 0; i < kReferenceNames.size(); ++i)
        if (node->local == kReferenceNames[i]) rank = i;
    // A token's position is the number of references before it: one between fillRef and effectRef
    // gets 2.
    if (rank == kReferenceNames.size()) {
      push_opaque_token(style.preserved, next, std::move(node->xml));
      continue;
    }
    // Once lnRef is read `next` is 1, so a second lnRef (rank 0) and an early effectRef (rank 2)
    // both fail.
    if (rank != next)
      return std::unexpected(xml::invalid_value_error(
          "p:style children must be a:lnRef, a:fillRef, a:effectRef, and a:fontRef in order"));
    auto ref = dml::read_style_matrix_reference(node->xml);
    if (!ref) return std::unexpected(xml::invalid_value_error(dml::fmt_style_reference_error(ref.error())));
    *slots[rank] = std::move(*ref);
    next = rank + 1;
  }
  // References arrive strictly in order, so `next` names the first one missing: 3 means fontRef.
  if (next < kReferenceNames.size())
    return std::unexpected(
        xml::missing_element_error("a:" + std::string(kReferenceNames[next])));
  auto attrs = xml::collect_opaque_attributes((*root)->tag(), kFixedPrefixesPARMc);
  if (!attrs) return std::unexpected(attrs.error());
  style.attributes = std::move(*attrs);
  style.namespaces = snapshot_namespace_scope(walk.root_scope());
  style.source = std::string(xml);
  return style;
}

// Does not write style.namespaces, so prefixes used in the kept tokens must be bound by the
// surrounding output. An error part way leaves what was already written in `out`.
Result<void> write_shape_style(xml::Writer& out, const ShapeStyle& style) {
  out.start("p:style");
  for (const auto& a : style.attributes) out.attr(a.name, a.value);
  // Open the element even when every child is self-closing: p:style is
  // always written with a start and an end tag.
  out.raw_span({});
  const dml::StyleMatrixReference* refs[4] = {&style.ln_ref, &style.fill_ref, &style.effect_ref,
                                              &style.font_ref};
  xml::write_opaque_tokens_at(out, style.preserved, 0);
  for (std::uint64_t i = 0; i < 4; ++i) {
    if (auto r = dml::write_style_matrix_reference(out, *refs[i]); !r)
      return std::unexpected(xml::invalid_value_error(dml::fmt_style_reference_error(r.error())));
    // Tokens after the last reference are left to the call below, which would otherwise write
    // position 4 a second time.
    if (i < 3) xml::write_opaque_tokens_at(out, style.preserved, i + 1);
  }
  xml::write_opaque_tokens_from(out, style.preserved, 4);
  out.end("p:style");
  return {};
}

Result<std::string> shape_style_to_xml(const ShapeStyle& style) {
  std::string buf;
  xml::Writer w(buf);
  if (auto r = write_shape_style(w, style); !r) return std::unexpected(r.error());
  return buf;
}

}  // namespace quarn::pml
