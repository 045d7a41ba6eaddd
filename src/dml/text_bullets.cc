/*
 * Reads and writes the bullet properties of a DrawingML paragraph: colour, size, typeface and the
 * bullet itself. A reader takes the XML of one captured element, opens its own xml::Reader on it,
 * checks the root, and keeps the attributes it does not model as pairs. The writers put those
 * pairs back after the modelled attributes. Numeric limits are checked in both directions, so a
 * value set in the model by code can still be refused on writing.
 */
#include "dml/text_bullets.hh"

#include <array>

#include "dml/text_attributes.hh"
#include "dml/text_reading.hh"
#include "dml/text_scope.hh"

namespace quarn::dml {

namespace {

// A name's index is the numeric value of its TextAutonumberScheme, and both conversions below cast
// between the two. The order must therefore follow the enum. A name too many fails to compile, but
// one too few leaves an empty entry at the end.
constexpr std::array<std::string_view, kAutonumberSchemeCount> kSchemeNames = {
    "alphaLcParenBoth", "alphaUcParenBoth", "alphaLcParenR", "alphaUcParenR",
    "alphaLcPeriod", "alphaUcPeriod", "arabicParenBoth", "arabicParenR", "arabicPeriod",
    "arabicPlain", "romanLcParenBoth", "romanUcParenBoth", "romanLcParenR", "romanUcParenR",
    "romanLcPeriod", "romanUcPeriod", "circleNumDbPlain", "circleNumWdBlackPlain",
    "circleNumWdWhitePlain", "arabicDbPeriod", "arabicDbPlain", "ea1ChsPeriod", "ea1ChsPlain",
    "ea1ChtPeriod", "ea1ChtPlain", "ea1JpnChsDbPeriod", "ea1JpnKorPlain", "ea1JpnKorPeriod",
    "arabic1Minus", "arabic2Minus", "hebrew2Minus", "thaiAlphaPeriod", "thaiAlphaParenR",
    "thaiAlphaParenBoth", "thaiNumPeriod", "thaiNumParenR", "thaiNumParenBoth",
    "hindiAlphaPeriod", "hindiNumPeriod", "hindiNumParenR", "hindiAlpha1Period",
};

constexpr std::int32_t kMinBulletPoints = 100;
constexpr std::int32_t kMaxBulletPoints = 400000;
// The integer form counts thousandths of a percent: 25000 to 400000 is the same range as the 25%
// to 400% that parse_bullet_size_percent accepts with a percent sign.
constexpr std::int32_t kMinBulletPercent = 25000;
constexpr std::int32_t kMaxBulletPercent = 400000;
// Low enough for the std::uint16_t that a parsed startAt is narrowed to.
constexpr std::int32_t kMaxAutonumberStart = 32767;

DrawingTextError prefix_guard_error(xml::OxmlError e) { return text_xml_error(std::move(e)); }

// Root of a captured bullet element: expected local name and the guard that
// xmlns:a is not rebound on it.
TextResult<xml::Event> bullet_root(xml::Reader& reader, std::string_view local) {
  auto root = read_root_element(reader, local);
  if (!root) return std::unexpected(root.error());
  // Only the local name is compared, so the element passes under whatever prefix it was written
  // with.
  if (qname_local(root->name()) != local) {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(root->name())));
  }
  if (auto ok = check_drawingml_prefix_binding(root->tag()); !ok) {
    return std::unexpected(prefix_guard_error(ok.error()));
  }
  // The caller owns the reader and goes on from here to the children or the end tag.
  return root;
}

void write_pairs(xml::Writer& w, const AttributePairs& pairs) {
  for (const auto& a : pairs) w.attr(a.name, a.value);
}

void text_bullets_write_tokens_at(xml::Writer& w, const std::vector<OpaqueToken>& tokens,
                     std::uint64_t position) {
  // Tokens sharing a position come out in their stored order. A token whose position no call asks
  // for is not written, so the positions set on reading and those asked for on writing must agree.
  for (const auto& t : tokens) {
    if (t.position == position) w.raw_span(t.xml);
  }
}

// The checks a colour child of a:buClr passes before it is read.
TextResult<void> check_color_child(const xml::StartTag& tag) {
  std::string_view local = qname_local(tag.name());
  // The value itself is dropped here; the call only makes sure that val is present, not empty and
  // decodable before the colour is read.
  if (auto val = required_attribute_value(tag, "val"); !val) return std::unexpected(val.error());
  for (xml::Attributes it(tag);;) {
    auto a = it.next();
    if (!a) return std::unexpected(text_xml_error(xml::OxmlError(a.error())));
    if (!*a) break;
    std::string_view name = (*a)->name;
    auto split = split_prefixed_name(name);
    // An unprefixed name gives no split and passes. A prefixed one such as x:val or x:lastClr is
    // refused, with its decoded value in the error.
    if (!split || (split->second != "val" && split->second != "lastClr")) continue;
    auto value = decode_value((*a)->raw_value);
    if (!value) return std::unexpected(text_xml_error(value.error()));
    return std::unexpected(
        invalid_text_attribute_error(xml::lossy_utf8(local), xml::lossy_utf8(name), *value));
  }
  if (auto ok = check_drawingml_prefix_binding(tag); !ok) {
    return std::unexpected(prefix_guard_error(ok.error()));
  }
  return {};
}

}  // namespace

std::optional<TextAutonumberScheme> autonumber_scheme_from_name(std::string_view token) {
  for (std::size_t i = 0; i < kSchemeNames.size(); ++i) {
    if (kSchemeNames[i] == token) return static_cast<TextAutonumberScheme>(i);
  }
  return std::nullopt;
}

std::string_view autonumber_scheme_name(TextAutonumberScheme scheme) {
  // The scheme indexes the table directly, so it must be one of the enum's own values.
  return kSchemeNames[static_cast<std::size_t>(scheme)];
}

// There are three outcomes: a colour, an empty optional when the element holds only a colour kind
// that is not modelled, and an error. Callers must tell the empty optional from a failure.
TextResult<std::optional<TextBulletColor>> read_bullet_color(std::string_view xml) {
  xml::Reader reader(xml);
  auto root = bullet_root(reader, "buClr");
  if (!root) return std::unexpected(root.error());
  // A self-closed buClr has no room for a colour child, so it is refused before the loop, which
  // would otherwise wait for an end tag.
  if (root->kind == xml::EventKind::kEmpty) {
    return std::unexpected(unexpected_text_element_error("buClr"));
  }
  auto attributes = read_element_attributes(root->tag(), {});
  if (!attributes) return std::unexpected(attributes.error());
  TextBulletColor out;
  out.attributes = std::move(*attributes);
  bool found = false;
  bool unmodelled_color = false;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(missing_closing_error("buClr"));
    if (ev->kind == xml::EventKind::kEnd) {
      if (qname_local(ev->name()) != "buClr") continue;
      // A modelled colour wins over an hslClr beside it, which then stays among the children as a
      // token.
      if (found) return std::optional<TextBulletColor>(std::move(out));
      // A valid colour the model does not represent: kept whole by the caller.
      if (unmodelled_color) return std::optional<TextBulletColor>();
      return std::unexpected(missing_text_attribute_error("buClr", "colour choice"));
    }
    // Events that open no element, such as text between the children, are dropped and will not be
    // written back.
    if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
    xml::StartTag tag = ev->tag();
    if (is_modelled_color_tag(tag.name())) {
      if (found) return std::unexpected(duplicate_element_error("bullet colour"));
      if (auto ok = check_color_child(tag); !ok) return std::unexpected(ok.error());
      // A start tag has content to read up to its end. A self-closed one has none, so its colour
      // comes from the tag alone and the reader is left where it is.
      auto color = ev->kind == xml::EventKind::kStart
                       ? read_color_element(reader, *ev)
                       : color_from_start_tag(tag, {}, {});
      if (!color) return std::unexpected(text_color_error(color.error()));
      out.color = std::move(*color);
      found = true;
      continue;
    }
    std::string_view local = qname_local(tag.name());
    // This only notes that a colour was seen. The element is still captured below, which also
    // moves the reader past its content.
    if (local == "scrgbClr" || local == "hslClr") unmodelled_color = true;
    auto captured = capture_element(reader, *ev);
    if (!captured) return std::unexpected(text_xml_error(captured.error()));
    // Position 0 stands before the colour and 1 after it, the two positions write_bullet_color
    // asks for. An element met before the colour thus keeps its side.
    out.children.push_back({std::move(*captured), found ? 1u : 0u});
  }
}

TextResult<void> write_bullet_color(const std::optional<TextBulletColor>& slot, xml::Writer& w) {
  // An empty slot writes nothing and counts as success, as in the other writers here.
  if (!slot) return {};
  w.start("a:buClr");
  write_pairs(w, slot->attributes);
  text_bullets_write_tokens_at(w, slot->children, 0);
  write_color(w, slot->color);
  text_bullets_write_tokens_at(w, slot->children, 1);
  w.end("a:buClr");
  return {};
}

// Accepts two spellings of one range: a plain integer such as "50000", or a decimal with a percent
// sign such as "50%". Only validity is returned; callers keep the text as it stands.
TextResult<void> parse_bullet_size_percent(std::string_view text) {
  // Text that parses as an integer is settled here, so "50" is refused as below 25000 and not
  // taken for 50%. Its error carries the parsed number, while the later ones carry the text as
  // written.
  if (auto n = xml::parse_integer<std::int32_t>(text)) {
    if (*n < kMinBulletPercent || *n > kMaxBulletPercent) {
      return std::unexpected(invalid_text_attribute_error("buSzPct", "val", std::to_string(*n)));
    }
    return {};
  }
  const auto refuse = [&] {
    return std::unexpected(invalid_text_attribute_error("buSzPct", "val", text));
  };
  if (!text.ends_with('%')) return refuse();
  std::string_view number = text.substr(0, text.size() - 1);
  // The minus is tested by itself, so even "-0%" is refused here.
  if (number.starts_with('-') || !is_decimal_text(number)) return refuse();
  // "62.5" splits into "62" and "5". Without a point, find returns npos, substr takes the whole
  // number and the fraction stays empty.
  std::string_view whole = number.substr(0, number.find('.'));
  std::string_view fraction =
      whole.size() < number.size() ? number.substr(whole.size() + 1) : std::string_view{};
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  // With leading zeros stripped, "0025" counts as 25, and more than three digits means 1000 or
  // above. Stopping here also keeps the sum below from overflowing on long input.
  if (whole.size() > 3) return refuse();
  int value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  // The fraction matters only at the upper end: "400.0%" passes and "400.5%" does not. At the
  // lower end the whole part decides, so "24.9%" fails on 24.
  bool fraction_nonzero = fraction.find_first_not_of('0') != std::string_view::npos;
  if (value < 25 || value > 400 || (value == 400 && fraction_nonzero)) return refuse();
  return {};
}

TextResult<TextBulletSize> read_bullet_size(std::string_view xml, std::string_view local) {
  xml::Reader reader(xml);
  auto root = bullet_root(reader, local);
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  auto text = required_attribute_value(tag, "val");
  if (!text) return std::unexpected(text.error());
  TextBulletSize out;
  // Any name other than buSzPts is read as a percentage, so callers must pass one of the two size
  // elements.
  if (local == "buSzPts") {
    auto n = parse_bounded_integer("buSzPts", "val", *text, kMinBulletPoints, kMaxBulletPoints);
    if (!n) return std::unexpected(n.error());
    out.value = TextBulletSizePoints{*n};
  } else {
    if (auto ok = parse_bullet_size_percent(*text); !ok) return std::unexpected(ok.error());
    // The text is kept unconverted, so "50%" and "50000" are each written back in their own
    // spelling.
    out.value = TextBulletSizePercent{std::move(*text)};
  }
  // Leaving val in these pairs would make write_bullet_size emit it twice.
  auto attributes = read_element_attributes(tag, {"val"});
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  // A self-closed element has no end tag to wait for.
  if (root->kind == xml::EventKind::kStart) {
    if (auto ok = expect_element_end(reader, local); !ok) return std::unexpected(ok.error());
  }
  return out;
}

TextResult<TextBulletSize> read_bullet_size_choice(std::string_view xml) {
  // This reader serves only to learn the root's name. read_bullet_size starts over on the same xml
  // with a reader of its own and repeats the root checks.
  xml::Reader reader(xml);
  auto root = read_root_element(reader, "DrawingML bullet");
  if (!root) return std::unexpected(root.error());
  std::string_view local = qname_local(root->name());
  if (local != "buSzPts" && local != "buSzPct") {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(local)));
  }
  return read_bullet_size(xml, local);
}

TextResult<void> write_bullet_size(const std::optional<TextBulletSize>& slot, xml::Writer& w) {
  if (!slot) return {};
  if (const auto* pts = std::get_if<TextBulletSizePoints>(&slot->value)) {
    // Checked before the start tag goes out, so a refused size leaves no half-written element in
    // the writer.
    if (pts->value < kMinBulletPoints || pts->value > kMaxBulletPoints) {
      return std::unexpected(
          invalid_text_attribute_error("buSzPts", "val", std::to_string(pts->value)));
    }
    w.start("a:buSzPts");
    w.attr("val", std::to_string(pts->value));
    write_pairs(w, slot->attributes);
    w.end("a:buSzPts");
    return {};
  }
  const auto& pct = std::get<TextBulletSizePercent>(slot->value);
  // The text may have been set by code, so it passes the same check as on reading, again before
  // anything is written.
  if (auto ok = parse_bullet_size_percent(pct.text); !ok) return ok;
  w.start("a:buSzPct");
  w.attr("val", pct.text);
  write_pairs(w, slot->attributes);
  w.end("a:buSzPct");
  return {};
}

TextResult<void> write_bullet_typeface(const std::optional<TextBulletTypeface>& slot,
                                       xml::Writer& w) {
  if (!slot) return {};
  return write_text_font(*slot, w, "a:buFont");
}

TextResult<TextBulletAutoNumber> read_autonumber_attributes(const xml::StartTag& tag) {
  auto type = required_attribute_value(tag, "type");
  if (!type) return std::unexpected(type.error());
  auto scheme = autonumber_scheme_from_name(*type);
  if (!scheme) return std::unexpected(invalid_text_attribute_error("buAutoNum", "type", *type));
  TextBulletAutoNumber out;
  out.scheme = *scheme;
  auto start = text_attribute_value(tag, "startAt");
  if (!start) return std::unexpected(start.error());
  // An absent startAt leaves start_at unset and is not replaced by 1, so write_bullet adds no
  // attribute the source lacked.
  if (*start) {
    auto n = parse_bounded_integer("buAutoNum", "startAt", **start, 1, kMaxAutonumberStart);
    if (!n) return std::unexpected(n.error());
    out.start_at = static_cast<std::uint16_t>(*n);
  }
  auto attributes = read_element_attributes(tag, {"type", "startAt"});
  if (!attributes) return std::unexpected(attributes.error());
  out.attributes = std::move(*attributes);
  return out;
}

TextResult<TextBullet> read_bullet(std::string_view xml, std::string_view local) {
  // With the name settled here, the last branch below can only be buChar.
  if (local != "buAutoNum" && local != "buNone" && local != "buChar") {
    return std::unexpected(unexpected_text_element_error(xml::lossy_utf8(local)));
  }
  xml::Reader reader(xml);
  auto root = bullet_root(reader, local);
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  TextBullet out;
  if (local == "buAutoNum") {
    auto auto_number = read_autonumber_attributes(tag);
    if (!auto_number) return std::unexpected(auto_number.error());
    out = std::move(*auto_number);
  } else if (local == "buNone") {
    auto attributes = read_element_attributes(tag, {});
    if (!attributes) return std::unexpected(attributes.error());
    out = TextBulletNone{std::move(*attributes)};
  } else {
    // An empty char is valid; only a missing one is refused.
    auto character = text_attribute_value(tag, "char");
    if (!character) return std::unexpected(character.error());
    // required_attribute_value would refuse an empty char as well, so the optional lookup is used
    // and absence is tested by hand.
    if (!*character) return std::unexpected(missing_text_attribute_error("buChar", "char"));
    auto attributes = read_element_attributes(tag, {"char"});
    if (!attributes) return std::unexpected(attributes.error());
    out = TextBulletCharacter{std::move(**character), std::move(*attributes)};
  }
  if (root->kind == xml::EventKind::kStart) {
    if (auto ok = expect_element_end(reader, local); !ok) return std::unexpected(ok.error());
  }
  return out;
}

TextResult<void> write_bullet(const std::optional<TextBullet>& slot, xml::Writer& w) {
  if (!slot) return {};
  if (const auto* c = std::get_if<TextBulletCharacter>(&*slot)) {
    w.start("a:buChar");
    w.attr("char", c->character);
    write_pairs(w, c->attributes);
    w.end("a:buChar");
  } else if (const auto* n = std::get_if<TextBulletAutoNumber>(&*slot)) {
    // The field can hold 0 and numbers up to 65535, so a start such as 40000 set by code is caught
    // here, before the element is opened.
    if (n->start_at && (*n->start_at == 0 || *n->start_at > kMaxAutonumberStart)) {
      return std::unexpected(
          invalid_text_attribute_error("buAutoNum", "startAt", std::to_string(*n->start_at)));
    }
    w.start("a:buAutoNum");
    w.attr("type", autonumber_scheme_name(n->scheme));
    if (n->start_at) w.attr("startAt", std::to_string(*n->start_at));
    write_pairs(w, n->attributes);
    w.end("a:buAutoNum");
  } else {
    w.start("a:buNone");
    // std::get throws if the slot holds anything but TextBulletNone, so a further kind of bullet
    // would need a branch of its own above.
    write_pairs(w, std::get<TextBulletNone>(*slot).attributes);
    w.end("a:buNone");
  }
  return {};
}

}  // namespace quarn::dml
