/*
 * Reads one fill element into the Fill variant by two routes. The plain route scans the bytes
 * directly, handles just noFill and solidFill in their simplest form, and answers false for
 * anything else without saying why. The full route then starts again from the first byte with an
 * xml::Reader and is the one that reports errors. Its readers take the attributes from the start
 * tag first, then walk the children with a slot counter that records where each untyped child
 * stood among the typed ones.
 */
#include "dml/fill.hh"
#include "dml/fill_attributes.hh"
#include "dml/plain_property_children.hh"

namespace quarn::dml {
namespace {

// Makes no prefix check of its own: read_fill_from_start and read_fill_from_empty have done it
// before either path gets here.
FillResult<GradientFill> gradient_fill_from_attributes(const xml::StartTag& tag) {
  GradientFill g;
  // Decoded before the check, so a stored flip is never escaped twice.
  if (auto flip = decoded_attribute_by_local_name(tag, "flip")) {
    if (*flip != "x" && *flip != "y" && *flip != "xy" && *flip != "none") {
      return std::unexpected(invalid_attribute_error(tag, "flip", *flip));
    }
    g.flip = std::move(*flip);
  }
  auto rot = read_optional_bool_attribute(tag, "rotWithShape");
  if (!rot) return std::unexpected(rot.error());
  g.rot_with_shape = *rot;
  return g;
}

// Reads the tag alone; read_stop_list adds the colour and tokens when the stop has content.
FillResult<GradientStopSpec> gradient_stop_from_attributes(const xml::StartTag& tag) {
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  const auto raw = raw_attribute_by_local_name(tag, "pos");
  if (!raw) return std::unexpected(FillError::missing_attribute("gs", "pos"));
  auto v = xml::parse_integer<std::int32_t>(*raw);
  if (!v) return std::unexpected(invalid_attribute_error(tag, "pos", *raw));
  // Checked apart from parsing, so the two failures differ: pos="abc" is an invalid attribute,
  // pos="100001" is a stop out of range.
  if (*v < 0 || *v > 100000) return std::unexpected(FillError::stop_out_of_range(*v));
  GradientStopSpec stop;
  stop.pos = *v;
  return stop;
}

FillResult<void> read_stop_list(xml::Reader& reader, const xml::Event& start,
                                GradientFill& g) {
  if (auto ok = check_fill_prefix(start.tag()); !ok) return ok;
  auto walked = for_each_fill_child(
      reader, start, "gsLst", [&](const xml::Event& ev) -> FillResult<void> {
    if (local_name(ev.name()) == "gs") {
      auto stop = gradient_stop_from_attributes(ev.tag());
      if (!stop) return std::unexpected(stop.error());
      // An empty gs has no content to read but still counts as a stop, one without a colour.
      if (ev.kind == xml::EventKind::kStart) {
        if (auto ok = read_color_wrapper_children(reader, ev, "gs", stop->color, stop->opaque);
            !ok) {
          return ok;
        }
      }
      g.stops.push_back(std::move(*stop));
      return {};
    }
    auto bytes = capture_element(reader, ev);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    // The number of stops so far is the position: a foreign child between the second and third gs
    // gets 2.
    g.stop_list_opaque.push_back(
        {std::move(*bytes), static_cast<std::uint32_t>(g.stops.size())});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return {};
}

FillResult<LinearShade> linear_shade(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  LinearShade lin;
  auto ang = read_optional_int_attribute(tag, "ang");
  if (!ang) return std::unexpected(ang.error());
  // A missing ang and ang="0" both give 0; ang_absent keeps them apart for comparison.
  lin.ang = ang->value_or(0);
  lin.ang_absent = !ang->has_value();
  auto scaled = read_optional_bool_attribute(tag, "scaled");
  if (!scaled) return std::unexpected(scaled.error());
  lin.scaled = *scaled;
  // Works for an empty lin too, as read_opaque_children returns no tokens for one.
  auto children = read_opaque_children(reader, ev);
  if (!children) return std::unexpected(children.error());
  lin.opaque = std::move(*children);
  return lin;
}

FillResult<PathShade> path_shade(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  PathShade shade;
  if (const auto raw = raw_attribute_by_local_name(tag, "path")) {
    if (*raw == "shape") {
      shade.path = GradientPathKind::kShape;
    } else if (*raw == "circle") {
      shade.path = GradientPathKind::kCircle;
    } else if (*raw == "rect") {
      shade.path = GradientPathKind::kRect;
    } else {
      return std::unexpected(invalid_attribute_error(tag, "path", *raw));
    }
    // Set only when the attribute was there. Without it path stays kRect with path_absent true,
    // which does not compare equal to an explicit path="rect".
    shade.path_absent = false;
  }
  if (ev.kind == xml::EventKind::kEmpty) return shade;
  // Becomes 1 at fillToRect and never goes back: for the children x, fillToRect, y the tokens are
  // x at 0 and y at 1.
  std::uint32_t position = 0;
  auto walked = for_each_fill_child(
      reader, ev, "path", [&](const xml::Event& child) -> FillResult<void> {
    if (local_name(child.name()) == "fillToRect") {
      auto rect = read_relative_rect(reader, child);
      if (!rect) return std::unexpected(rect.error());
      shade.fill_to_rect = std::move(*rect);
      position = 1;
      return {};
    }
    auto bytes = capture_element(reader, child);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    shade.opaque.push_back({std::move(*bytes), position});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return shade;
}

FillResult<GradientFill> read_gradient_fill(xml::Reader& reader, const xml::Event& start) {
  auto g = gradient_fill_from_attributes(start.tag());
  if (!g) return g;
  // Follows the typed child read last. For gsLst, x, lin, y the tokens are x at 1 and y at 2. It
  // can also go down: a lin that comes after tileRect takes it from 3 to 2, so do not assume that
  // slots arrive in rising order.
  std::uint32_t slot = 0;
  auto walked = for_each_fill_child(
      reader, start, "gradFill", [&](const xml::Event& ev) -> FillResult<void> {
    const std::string_view local = local_name(ev.name());
    const bool has_content = ev.kind == xml::EventKind::kStart;
    // An empty gsLst has no stops to read. It falls through to the last branch, is captured as
    // bytes and leaves the slot unchanged.
    if (local == "gsLst" && has_content) {
      if (auto ok = read_stop_list(reader, ev, *g); !ok) return std::unexpected(ok.error());
      slot = 1;
    } else if (local == "lin") {
      auto lin = linear_shade(reader, ev);
      if (!lin) return std::unexpected(lin.error());
      // lin and path share this one field, so if both appear the later one replaces the earlier.
      g->shade = std::move(*lin);
      slot = 2;
    } else if (local == "path") {
      auto path = path_shade(reader, ev);
      if (!path) return std::unexpected(path.error());
      g->shade = std::move(*path);
      slot = 2;
    } else if (local == "tileRect") {
      auto rect = read_relative_rect(reader, ev);
      if (!rect) return std::unexpected(rect.error());
      g->tile_rect = std::move(*rect);
      slot = 3;
    } else {
      auto bytes = capture_element(reader, ev);
      if (!bytes) return std::unexpected(FillError(bytes.error()));
      insert_opaque_token(g->opaque, std::move(*bytes), slot);
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return g;
}

// Never fails, since prst may be absent or hold any text. The result type matches the other
// attribute readers so that callers handle them alike.
FillResult<PatternFill> pattern_fill_from_attributes(const xml::StartTag& tag) {
  PatternFill p;
  // Decoded, so the writer's escaping does not escape a second time.
  p.prst = decoded_attribute_by_local_name(tag, "prst");
  return p;
}

FillResult<PatternFill> read_pattern_fill(xml::Reader& reader, const xml::Event& start) {
  auto p = pattern_fill_from_attributes(start.tag());
  if (!p) return p;
  std::uint32_t slot = 0;
  auto walked = for_each_fill_child(
      reader, start, "pattFill", [&](const xml::Event& ev) -> FillResult<void> {
    const std::string_view local = local_name(ev.name());
    if (local == "fgClr" || local == "bgClr") {
      const bool fg = local == "fgClr";
      if (auto ok = check_fill_prefix(ev.tag()); !ok) return std::unexpected(ok.error());
      if (ev.kind == xml::EventKind::kStart) {
        // Read into locals and then moved, so a repeated fgClr replaces both colour and tokens.
        // Reading straight into the fill would append the new tokens to the old ones.
        std::optional<Color> color;
        OpaqueTokens tokens;
        if (auto ok = read_color_wrapper_children(reader, ev, local, color, tokens); !ok) {
          return std::unexpected(ok.error());
        }
        (fg ? p->fg : p->bg) = std::move(color);
        (fg ? p->fg_opaque : p->bg_opaque) = std::move(tokens);
      }
      slot = fg ? 1 : 2;
      return {};
    }
    auto bytes = capture_element(reader, ev);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    insert_opaque_token(p->opaque, std::move(*bytes), slot);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return p;
}

// A plain empty colour transform, whose name `local` the scan has passed:
// its val alone when the kind has one, nothing otherwise.
std::optional<ColorTransform> plain_color_transform(PlainTagScan& scan, std::string_view local) {
  // An unknown name is no error here: nullopt makes the whole plain route give up, and the full
  // reader decides.
  const auto kind = color_transform_kind_from_name(local);
  if (!kind) return std::nullopt;
  ColorTransform t{*kind, 0};
  if (color_transform_has_value(*kind)) {
    const auto val = scan.attribute();
    if (!val || val->name != "val") return std::nullopt;
    auto v = xml::parse_integer<std::int32_t>(val->value);
    if (!v) return std::nullopt;
    t.value = *v;
  }
  // tag_close has three answers: nothing if the tag does not close here, false for a tag with
  // content, true for an empty tag. Comparing with true turns away the first two, so a transform
  // written with a separate end tag goes to the full reader.
  if (scan.tag_close() != std::optional<bool>(true)) return std::nullopt;
  return t;
}

// A plain colour element, whose name `local` the scan has passed, read
// through its end into `c` (as default-constructed), as read_color_element
// and read_color_for_import read it: val (and a sysClr's lastClr) alone,
// empty transforms under `prefix` between blanks.
bool plain_color(PlainTagScan& scan, std::string_view prefix, std::string_view local, Color& c) {
  std::optional<std::string_view> val, last;
  const bool system = local == "sysClr";
  if (local == "srgbClr") {
    c.kind = ColorKind::kSrgb;
  } else if (local == "schemeClr") {
    c.kind = ColorKind::kScheme;
  } else if (local == "prstClr") {
    c.kind = ColorKind::kPreset;
  } else if (system) {
    c.kind = ColorKind::kSystem;
  } else {
    return false;
  }
  // Any name but val is provisionally aimed at last, and the test below rejects it before the
  // assignment unless it is a sysClr's lastClr. A slot already filled means a repeated attribute,
  // which fails as well.
  while (auto a = scan.attribute()) {
    auto& slot = a->name == "val" ? val : last;
    if ((a->name != "val" && (!system || a->name != "lastClr")) || slot) return false;
    slot = a->value;
  }
  if (!val) return false;
  if (c.kind == ColorKind::kSrgb) {
    auto rgb = parse_rgb_hex(*val);
    if (!rgb) return false;
    c.rgb = *rgb;
  } else {
    c.val = std::string(*val);
  }
  // Filled just for sysClr, as the loop above refuses lastClr on the other kinds.
  if (last) {
    auto rgb = parse_rgb_hex(*last);
    if (!rgb) return false;
    c.last_color = *rgb;
  }
  const auto empty = scan.tag_close();
  if (!empty) return false;
  if (!*empty) {
    for (;;) {
      scan.blank();
      // The end tag is tried first; if it is not there, the next thing must be a transform under
      // the same prefix. Transforms are appended in document order.
      if (scan.end_tag(prefix, local)) break;
      const auto child = scan.open_child(prefix);
      if (!child) return false;
      auto t = plain_color_transform(scan, *child);
      if (!t) return false;
      c.transforms.push_back(*t);
    }
  }
  return true;
}

}  // namespace

// On false, `fill` may already be changed, for example to a SolidFill with a half-read colour, so
// the caller must discard it. `prefix` includes its colon, or is empty for an unprefixed name.
bool read_plain_fill_in(PlainTagScan& scan, std::string_view prefix, std::string_view local,
                        Fill& fill) {
  const bool solid = local == "solidFill";
  if (!solid && local != "noFill") return false;
  const auto empty = scan.tag_close();
  if (!empty) return false;
  if (!solid) {
    fill = NoFill{};
    // noFill is plain only as an empty tag. With a separate end tag this returns false although
    // `fill` was already set.
    return *empty;
  }
  SolidFill& s = fill.emplace<SolidFill>();
  // An empty solidFill is a SolidFill without a colour, the same result as in
  // read_fill_from_empty.
  if (*empty) return true;
  scan.blank();
  const auto color_name = scan.open_child(prefix);
  if (!color_name) return false;
  // emplace hands plain_color a default-constructed Color, which it relies on because it sets only
  // the fields it reads.
  if (!plain_color(scan, prefix, *color_name, s.color.emplace())) return false;
  scan.blank();
  // The end tag must follow the first colour directly, so a second child sends the fill to the
  // full reader.
  return scan.end_tag(prefix, local);
}

bool read_plain_fill(std::string_view bytes, Fill& fill) {
  PlainTagScan scan(bytes);
  const auto qname = scan.open_tag();
  if (!qname) return false;
  const std::string_view local = local_name(*qname);
  // What precedes the local name, colon included: "a:solidFill" is 11 characters and "solidFill"
  // 9, which leaves "a:". Child and end tags are then matched under that same prefix.
  const std::string_view prefix = qname->substr(0, qname->size() - local.size());
  // The fill has to be the whole input.
  return read_plain_fill_in(scan, prefix, local, fill) && scan.at_end();
}

// Looks at the local name only, so p:blipFill passes too; the prefix binding is checked when the
// fill is read.
bool is_fill_name(std::string_view qname) {
  const std::string_view local = local_name(qname);
  return local == "noFill" || local == "solidFill" || local == "gradFill" ||
         local == "blipFill" || local == "pattFill";
}

std::expected<void, FillError> read_color_wrapper_children(xml::Reader& reader,
                                                           const xml::Event& start,
                                                           std::string_view wrapper_local,
                                                           std::optional<Color>& color,
                                                           OpaqueTokens& tokens) {
  std::uint32_t position = 0;
  auto walked = for_each_fill_child(
      reader, start, wrapper_local, [&](const xml::Event& ev) -> FillResult<void> {
    if (is_modelled_color_tag(ev.name())) {
      // A colour with content is read through its end tag by read_color_element; an empty one is
      // complete in its tag, so nothing more is taken from the reader.
      std::expected<Color, ColorError> c =
          ev.kind == xml::EventKind::kStart ? read_color_element(reader, ev)
                                             : read_color_for_import(ev.tag());
      if (!c) return std::unexpected(FillError(c.error()));
      color = std::move(*c);
      // Stays 1 even if another colour follows: for colour, x, colour the token x keeps position 1
      // and the second colour is the one kept.
      position = 1;
      return {};
    }
    auto bytes = capture_element(reader, ev);
    if (!bytes) return std::unexpected(FillError(bytes.error()));
    tokens.push_back({std::move(*bytes), position});
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return {};
}

std::expected<Fill, FillError> read_fill_from_empty(const xml::StartTag& tag) {
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  const std::string_view local = local_name(tag.name());
  if (local == "noFill") return NoFill{};
  if (local == "solidFill") return SolidFill{};
  if (local == "gradFill") {
    auto g = gradient_fill_from_attributes(tag);
    if (!g) return std::unexpected(g.error());
    // The move hands strings and vectors over to the variant; returning *g as it is would copy
    // them.
    return std::move(*g);
  }
  if (local == "blipFill") {
    auto b = blip_fill_from_attributes(tag);
    if (!b) return std::unexpected(b.error());
    return std::move(*b);
  }
  if (local == "pattFill") {
    auto p = pattern_fill_from_attributes(tag);
    if (!p) return std::unexpected(p.error());
    return std::move(*p);
  }
  return std::unexpected(FillError::unexpected_element(xml::lossy_utf8(tag.name())));
}

std::expected<Fill, FillError> read_fill_from_start(xml::Reader& reader,
                                                    const xml::Event& start) {
  // read_fill_from_empty makes its own prefix check, so each route checks the tag before looking
  // at its name.
  if (start.kind == xml::EventKind::kEmpty) return read_fill_from_empty(start.tag());
  const xml::StartTag tag = start.tag();
  if (auto ok = check_fill_prefix(tag); !ok) return std::unexpected(ok.error());
  const std::string_view local = local_name(tag.name());
  if (local == "noFill") {
    auto children = read_opaque_children(reader, start);
    if (!children) return std::unexpected(children.error());
    return NoFill{std::move(*children)};
  }
  if (local == "solidFill") {
    SolidFill s;
    if (auto ok = read_color_wrapper_children(reader, start, "solidFill", s.color, s.opaque);
        !ok) {
      return std::unexpected(ok.error());
    }
    return s;
  }
  if (local == "gradFill") {
    auto g = read_gradient_fill(reader, start);
    if (!g) return std::unexpected(g.error());
    return std::move(*g);
  }
  if (local == "blipFill") {
    auto b = read_blip_fill(reader, start);
    if (!b) return std::unexpected(b.error());
    return std::move(*b);
  }
  if (local == "pattFill") {
    auto p = read_pattern_fill(reader, start);
    if (!p) return std::unexpected(p.error());
    return std::move(*p);
  }
  // Nothing after the start tag has been consumed at this point, so the reader still stands inside
  // the unknown element.
  return std::unexpected(FillError::unexpected_element(xml::lossy_utf8(tag.name())));
}

std::expected<Fill, FillError> read_fill(std::string_view fragment) {
  // When copy_property_children() is true the plain route is skipped and the full reader handles
  // every fragment.
  if (!copy_property_children()) {
    // Holds a default Fill, which is NoFill, for the plain route to write into and return without
    // a copy. After a failed attempt the half-written value dies with this block, and the full
    // reader starts clean from the fragment.
    std::expected<Fill, FillError> fill(std::in_place);
    if (read_plain_fill(fragment, *fill)) return fill;
  }
  xml::Reader reader(fragment);
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(fill_reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    // The first element decides the result, and what follows it in the fragment is not read. Other
    // events, such as a comment, just let the loop go on; reaching the end without an element is
    // the missing-fill error below.
    if (ev->kind == xml::EventKind::kStart) return read_fill_from_start(reader, *ev);
    if (ev->kind == xml::EventKind::kEmpty) return read_fill_from_empty(ev->tag());
  }
  return std::unexpected(FillError(OxmlError(xml::MissingElement{"DrawingML fill"})));
}

}  // namespace quarn::dml
