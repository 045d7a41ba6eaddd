/*
 * Writes a BlipFill back as XML, with the modelled elements under the fixed prefix a and the kept
 * tokens between them. write_blip_fill sets the order and calls write_blip and
 * write_blip_fill_mode for the inner elements. TokenSlots hands out the kept tokens by the numbers
 * the reader gave them, so each write_at must stay at the place where the reader counts that
 * number.
 */
#include "dml/fill.hh"
#include "dml/fill_attributes.hh"
#include "dml/opaque_slots.hh"

namespace quarn::dml {
namespace {

// The pointer refers into pairs, and is null when no pair has the name.
const std::string* kept_attribute(const AttributePairs& pairs, std::string_view name) {
  for (const AttributePair& p : pairs) {
    if (p.name == name) return &p.value;
  }
  return nullptr;
}

// The prefix under which embed and link are written: r, unless the kept
// attributes of a:blip bind r to something else; then the first free r1, r2...
std::string relationship_prefix(const AttributePairs& kept, bool& declare) {
  std::string prefix = "r";
  for (int n = 1;; ++n) {
    // With xmlns:r bound elsewhere and no xmlns:r1, the first pass moves on to r1 and the second
    // returns it with declare set. A prefix already bound to the relationships namespace is reused
    // without a declaration, since a second one would repeat an attribute in the tag.
    const std::string* bound = kept_attribute(kept, "xmlns:" + prefix);
    if (bound == nullptr) {
      declare = true;
      return prefix;
    }
    if (*bound == kRelationshipsNamespace) {
      declare = false;
      return prefix;
    }
    prefix = "r" + std::to_string(n);
  }
}

void write_blip(xml::Writer& w, const Blip& blip) {
  w.start("a:blip");
  if (blip.embed || blip.link) {
    bool declare = true;
    const std::string prefix = relationship_prefix(blip.attributes, declare);
    if (declare) w.attr("xmlns:" + prefix, kRelationshipsNamespace);
    if (blip.embed) w.attr(prefix + ":embed", *blip.embed);
    if (blip.link) w.attr(prefix + ":link", *blip.link);
  }
  for (const AttributePair& p : blip.attributes) w.attr(p.name, p.value);
  TokenSlots slots(blip.opaque);
  slots.write_at(w, 0);
  if (blip.alpha_mod_fix) {
    w.start("a:alphaModFix");
    w.attr("amt", format_i32(*blip.alpha_mod_fix));
    for (const AttributePair& p : blip.alpha_mod_fix_attributes) w.attr(p.name, p.value);
    w.end("a:alphaModFix");
  }
  slots.write_rest(w);
  w.end("a:blip");
}

}  // namespace

void write_blip_fill_mode(xml::Writer& w, const BlipFillMode& mode) {
  if (const auto* stretch = std::get_if<StretchMode>(&mode)) {
    w.start("a:stretch");
    TokenSlots slots(stretch->opaque);
    slots.write_at(w, 0);
    if (stretch->fill_rect) write_relative_rect(w, "a:fillRect", *stretch->fill_rect);
    slots.write_rest(w);
    w.end("a:stretch");
    return;
  }
  const auto& tile = std::get<TileMode>(mode);
  w.start("a:tile");
  if (tile.tx) w.attr("tx", std::to_string(*tile.tx));
  if (tile.ty) w.attr("ty", std::to_string(*tile.ty));
  if (tile.sx) w.attr("sx", format_i32(*tile.sx));
  if (tile.sy) w.attr("sy", format_i32(*tile.sy));
  if (tile.flip) w.attr("flip", *tile.flip);
  if (tile.algn) w.attr("algn", *tile.algn);
  // A tile has no modelled child, so its tokens need no slots.
  write_all_tokens(w, tile.opaque);
  w.end("a:tile");
}

std::expected<void, FillError> write_blip_fill(xml::Writer& w, std::string_view name,
                                               const BlipFill& fill) {
  w.start(name);
  if (fill.dpi) w.attr("dpi", std::to_string(*fill.dpi));
  if (fill.rot_with_shape) w.attr("rotWithShape", *fill.rot_with_shape ? "1" : "0");
  for (const AttributePair& p : fill.attributes) w.attr(p.name, p.value);
  TokenSlots slots(fill.opaque);
  slots.write_at(w, 0);
  if (fill.blip) {
    const auto& amt = fill.blip->alpha_mod_fix;
    // Checked here because write_blip returns nothing and could not report it. A model edited
    // after reading may hold an amount the reader would refuse.
    if (amt && (*amt < 0 || *amt > 100000)) {
      return std::unexpected(
          FillError::invalid_attribute("alphaModFix", "amt", format_i32(*amt)));
    }
    write_blip(w, *fill.blip);
  }
  slots.write_at(w, 1);
  if (fill.src_rect) write_relative_rect(w, "a:srcRect", *fill.src_rect);
  slots.write_at(w, 2);
  if (fill.mode) write_blip_fill_mode(w, *fill.mode);
  // Takes the tokens of slot 3, which go out even when the fill has no mode.
  slots.write_rest(w);
  w.end(name);
  return {};
}

}  // namespace quarn::dml
