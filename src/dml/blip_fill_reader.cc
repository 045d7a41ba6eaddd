/*
 * Reads a blipFill element into a BlipFill and keeps what it does not model, so that a rewrite can
 * put it back. read_picture_blip_fill finds the element in a fragment and hands it to
 * read_blip_fill, which takes the attributes first and then gives each child to the code for its
 * kind. Other children are captured as bytes with a number that tells which modelled siblings came
 * before them. One xml::Reader is passed down through the calls, so they must run in document
 * order. The first error ends the read and is returned in place of the partial fill.
 */
#include "dml/fill.hh"
#include "dml/fill_attributes.hh"

namespace quarn::dml {
namespace {

// embed and link (the first attribute of each local name, decoded) and every
// other attribute of a:blip, kept so a rewrite keeps cstate and the
// declarations that preserved children may use.
FillResult<Blip> blip_from_attributes(const xml::StartTag& tag) {
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  Blip blip;
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(FillError(OxmlError(a.error())));
    if (!*a) break;
    const std::string_view name = (*a)->name;
    const std::string_view local = local_name(name);
    auto value = decode_value((*a)->raw_value);
    if (!value) return std::unexpected(FillError(value.error()));
    // With r:embed holding rId2 and a later x:embed, the field gets rId2 and x:embed falls through
    // to the kept attributes under its full name.
    if (local == "embed" && !blip.embed) {
      blip.embed = std::move(*value);
    } else if (local == "link" && !blip.link) {
      blip.link = std::move(*value);
    } else {
      // The name goes into the model and is written out again as it stands, so bytes that are not
      // UTF-8 are refused here.
      if (auto ok = xml::check_utf8(name); !ok) {
        return std::unexpected(FillError(OxmlError(ok.error())));
      }
      blip.attributes.push_back({std::string(name), std::move(*value)});
    }
  }
  // The writer declares r itself when it writes an id; keeping the source's
  // own xmlns:r as well would declare it twice.
  if (blip.embed || blip.link) {
    // An xmlns:r bound to another namespace stays, and the writer then picks another prefix for
    // the ids. Without an id nothing is erased: the writer adds no declaration in that case, and
    // kept children may need this one.
    std::erase_if(blip.attributes, [](const AttributePair& p) {
      return p.name == "xmlns:r" && p.value == kRelationshipsNamespace;
    });
  }
  return blip;
}

// Whether a blip child is the DrawingML alphaModFix: its prefix resolved
// through the declarations of the child, the blip and the blipFill only. A
// prefix none of them declares is DrawingML when it is a, or the blip's
// own: a part that binds DrawingML to another prefix declares it once, on
// its root.
xml::Result<bool> is_drawingml_alpha_mod_fix(const xml::StartTag& child,
                                             const xml::StartTag& blip,
                                             const xml::StartTag& blip_fill) {
  // The name test comes first, so other children never reach the errors below.
  if (local_name(child.name()) != "alphaModFix") return false;
  const std::string_view prefix = name_prefix(child.name());
  std::optional<std::string> declared;
  // Innermost first, as XML scoping works: a declaration on the child hides one on the blip, which
  // hides one on the blipFill.
  for (const xml::StartTag* tag : {&child, &blip, &blip_fill}) {
    auto d = find_namespace_declaration(*tag, prefix);
    if (!d) return std::unexpected(d.error());
    if (*d) {
      declared = std::move(*d);
      break;
    }
  }
  if (prefix == "a") {
    // The writer's own tags use a: for DrawingML, so an a bound elsewhere is reported as an error
    // and not answered with false.
    if (declared && *declared != kDrawingMlNamespace) {
      return std::unexpected(xml::invalid_value_error(
          "xmlns:a conflicts with the fixed DrawingML writer namespace"));
    }
    return true;
  }
  // For d:alphaModFix inside d:blip, with xmlns:d on none of the three tags, the prefixes match
  // and the answer is true. Inside a:blip it is false, and the child is kept as bytes.
  if (!declared) return prefix == name_prefix(blip.name());
  return *declared == kDrawingMlNamespace;
}

// What read_blip moves into the blip: an amount from 0 to 100000 and the tag's other attributes.
struct AlphaModFix {
  std::int32_t amount = 100000;
  AttributePairs attributes;
};

FillResult<AlphaModFix> read_alpha_mod_fix(const xml::StartTag& tag) {
  // A missing amt reads as 100000 and takes the same path as a written one. The model then holds
  // an explicit amount, so the writer puts amt out.
  std::string text = "100000";
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(FillError(OxmlError(a.error())));
    if (!*a) break;
    if ((*a)->name != "amt") continue;
    auto v = decode_value((*a)->raw_value);
    if (!v) return std::unexpected(FillError(v.error()));
    text = std::move(*v);
    break;
  }
  auto v = xml::parse_integer<std::int32_t>(text);
  // Both ends are allowed: 0 and 100000 pass, -1 and 100001 fail. write_blip_fill applies the same
  // range.
  if (!v || *v < 0 || *v > 100000) {
    return std::unexpected(FillError::invalid_attribute("alphaModFix", "amt", text));
  }
  AlphaModFix out;
  out.amount = *v;
  auto attrs = collect_unmodelled_attributes(tag, {"amt"});
  if (!attrs) return std::unexpected(attrs.error());
  out.attributes = std::move(*attrs);
  return out;
}

// Reads the inside of an alphaModFix up to its end. White space is dropped, and anything else is
// an error, since AlphaModFix has no place to keep it.
FillResult<void> check_alpha_mod_fix_content(xml::Reader& reader, const xml::Event& start) {
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(fill_reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (ev->kind == xml::EventKind::kText && is_xml_blank(ev->content)) continue;
    if (ev->is_element()) {
      return std::unexpected(FillError::unexpected_element(xml::lossy_utf8(ev->name())));
    }
    return std::unexpected(FillError(
        xml::invalid_value_error("a:alphaModFix must not contain content")));
  }
  // kEof alone does not tell an element that was ended from one that was cut off, so closed() is
  // asked as well.
  if (!sub.closed()) return std::unexpected(FillError(missing_closing("alphaModFix")));
  return {};
}

// The blipFill tag is passed along only to resolve the prefix of an alphaModFix.
FillResult<Blip> read_blip(xml::Reader& reader, const xml::Event& start,
                           const xml::StartTag& blip_fill_tag) {
  auto blip = blip_from_attributes(start.tag());
  if (!blip || start.kind == xml::EventKind::kEmpty) return blip;
  const xml::StartTag blip_tag = start.tag();
  // 0 until the modelled alphaModFix has been read, 1 after it. For the children lum, alphaModFix,
  // extLst the kept tokens are lum at 0 and extLst at 1, and write_blip puts the element between
  // them.
  std::uint32_t position = 0;
  auto walked = for_each_fill_child(
      reader, start, "blip", [&](const xml::Event& ev) -> FillResult<void> {
    // Once one has been read, later children are no longer examined and are all kept as bytes.
    if (position == 0) {
      auto is_amf = is_drawingml_alpha_mod_fix(ev.tag(), blip_tag, blip_fill_tag);
      if (!is_amf) return std::unexpected(FillError(is_amf.error()));
      if (*is_amf) {
        auto amf = read_alpha_mod_fix(ev.tag());
        if (!amf) return std::unexpected(amf.error());
        if (ev.kind == xml::EventKind::kStart) {
          if (auto ok = check_alpha_mod_fix_content(reader, ev); !ok) {
            return std::unexpected(ok.error());
          }
        }
        blip->alpha_mod_fix = amf->amount;
        blip->alpha_mod_fix_attributes = std::move(amf->attributes);
        position = 1;
        return {};
      }
    }
    auto bytes = capture_element(reader, ev);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    blip->opaque.push_back({std::move(*bytes), position});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return blip;
}

// Reads the tag only; read_blip_fill fills tile.opaque after this returns.
FillResult<TileMode> tile_from_attributes(const xml::StartTag& tag) {
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  TileMode tile;
  for (auto [field, name] : {std::pair{&tile.tx, "tx"}, std::pair{&tile.ty, "ty"}}) {
    auto v = read_optional_i64_attribute(tag, name);
    if (!v) return std::unexpected(v.error());
    *field = *v;
  }
  for (auto [field, name] : {std::pair{&tile.sx, "sx"}, std::pair{&tile.sy, "sy"}}) {
    auto v = read_optional_int_attribute(tag, name);
    if (!v) return std::unexpected(v.error());
    *field = *v;
  }
  auto flip = read_enumerated_attribute(tag, "flip", {"none", "x", "y", "xy"});
  if (!flip) return std::unexpected(flip.error());
  tile.flip = std::move(*flip);
  auto algn = read_enumerated_attribute(
      tag, "algn", {"tl", "t", "tr", "l", "ctr", "r", "bl", "b", "br"});
  if (!algn) return std::unexpected(algn.error());
  tile.algn = std::move(*algn);
  return tile;
}

FillResult<StretchMode> read_stretch(xml::Reader& reader, const xml::Event& start) {
  if (auto ok = check_fill_prefix(start.tag()); !ok) return std::unexpected(ok.error());
  StretchMode stretch;
  if (start.kind == xml::EventKind::kEmpty) return stretch;
  // Goes to 1 at fillRect, so that a kept child is written back on the side of fillRect where it
  // stood.
  std::uint32_t position = 0;
  auto walked = for_each_fill_child(
      reader, start, "stretch", [&](const xml::Event& ev) -> FillResult<void> {
    if (local_name(ev.name()) == "fillRect") {
      auto rect = read_relative_rect(reader, ev);
      if (!rect) return std::unexpected(rect.error());
      stretch.fill_rect = std::move(*rect);
      position = 1;
      return {};
    }
    auto bytes = capture_element(reader, ev);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    stretch.opaque.push_back({std::move(*bytes), position});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return stretch;
}

}  // namespace

// Reads the tag alone, so the result has no blip, source rectangle or mode yet.
std::expected<BlipFill, FillError> blip_fill_from_attributes(const xml::StartTag& tag) {
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  BlipFill fill;
  if (const auto raw = raw_attribute_by_local_name(tag, "dpi")) {
    auto v = xml::parse_integer<std::uint32_t>(*raw);
    if (!v) return std::unexpected(invalid_attribute_error(tag, "dpi", *raw));
    fill.dpi = *v;
  }
  auto rot = read_optional_bool_attribute(tag, "rotWithShape");
  if (!rot) return std::unexpected(rot.error());
  fill.rot_with_shape = *rot;
  // The names typed above must be listed here, or the writer would put them out twice, once from
  // the field and once from the kept attributes.
  auto attrs = collect_unmodelled_attributes(tag, {"dpi", "rotWithShape"});
  if (!attrs) return std::unexpected(attrs.error());
  fill.attributes = std::move(*attrs);
  return fill;
}

std::expected<BlipFill, FillError> read_blip_fill(xml::Reader& reader,
                                                  const xml::Event& start) {
  auto fill = blip_fill_from_attributes(start.tag());
  if (!fill || start.kind == xml::EventKind::kEmpty) return fill;
  const xml::StartTag fill_tag = start.tag();
  // Tells which modelled child came last: 0 for none, 1 for blip, 2 for srcRect, 3 for stretch or
  // tile. In blip, x:one, srcRect, stretch, x:two the kept children get slots 1 and 3.
  // write_blip_fill writes its tokens at the same four places, so both must change together.
  std::uint32_t slot = 0;
  auto walked = for_each_fill_child(
      reader, start, "blipFill", [&](const xml::Event& ev) -> FillResult<void> {
    const std::string_view local = local_name(ev.name());
    if (local == "blip") {
      auto blip = read_blip(reader, ev, fill_tag);
      if (!blip) return std::unexpected(blip.error());
      fill->blip = std::move(*blip);
      slot = 1;
    } else if (local == "srcRect") {
      auto rect = read_relative_rect(reader, ev);
      if (!rect) return std::unexpected(rect.error());
      fill->src_rect = std::move(*rect);
      slot = 2;
    } else if (local == "stretch") {
      auto stretch = read_stretch(reader, ev);
      if (!stretch) return std::unexpected(stretch.error());
      fill->mode = std::move(*stretch);
      slot = 3;
    } else if (local == "tile") {
      auto tile = tile_from_attributes(ev.tag());
      if (!tile) return std::unexpected(tile.error());
      auto children = read_opaque_children(reader, ev);
      if (!children) return std::unexpected(children.error());
      tile->opaque = std::move(*children);
      fill->mode = std::move(*tile);
      slot = 3;
    } else {
      auto bytes = capture_element(reader, ev);
      if (!bytes) return std::unexpected(FillError(bytes.error()));
      // slot can go back, from 2 to 1 when blip comes after srcRect, so tokens do not always
      // arrive in slot order.
      insert_opaque_token(fill->opaque, std::move(*bytes), slot);
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return fill;
}

std::expected<BlipFill, FillError> read_picture_blip_fill(std::string_view fragment) {
  xml::Reader reader(fragment);
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(fill_reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    if (!ev->is_element()) continue;
    if (local_name(ev->name()) != "blipFill") {
      return std::unexpected(FillError::unexpected_element(xml::lossy_utf8(ev->name())));
    }
    // Returns at the first element; what follows it in the fragment is not read.
    return read_blip_fill(reader, *ev);
  }
  // Reached when the fragment ends without an element.
  return std::unexpected(FillError(missing_closing("blipFill")));
}

}  // namespace quarn::dml
