/*
 * Turns a text body into a text frame: body properties become insets, anchor, wrap and autofit,
 * and paragraphs become runs with resolved styles. For a shape, the body properties of master,
 * layout and shape are merged, the paragraphs are resolved one by one, and both are joined into
 * the frame at the end. The source of paragraph styles is passed in as a function, so table cells
 * can go through the same steps with their own layers. Depending on the attribute, bad input fails
 * the body, falls back to a default or adds a diagnostic.
 */
#include "scene/text_body.hh"

#include <charconv>
#include <cmath>

#include "pml/shape_search.hh"
#include "scene/colour.hh"
#include "scene/fill_paint.hh"
#include "scene/paragraph_style.hh"
#include "scene/units.hh"

namespace quarn::scene {
namespace {

// Takes the text as a whole or not at all: `12%`, a leading space or an empty string gives
// nothing, and so do the inf and nan that from_chars accepts.
std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Percentages come in thousandths of a percent and points in hundredths: `90000` becomes 0.9 and
// 1200 becomes 12 points. A percentage that cannot be parsed counts as no spacing.
SpacingValue spacing_value(const std::optional<dml::TextSpacing>& spacing) {
  if (!spacing) return {};
  if (const auto* pct = std::get_if<dml::TextSpacingPercent>(&*spacing)) {
    auto v = parse_decimal(pct->text);
    if (!v) return {};
    return {SpacingValue::Kind::Percent, *v / 100000.0};
  }
  return {SpacingValue::Kind::Points, std::get<dml::TextSpacingPoints>(*spacing).value / 100.0};
}

// Unset and left both give 0, the two justified kinds share 3 and the two distributed kinds share
// 4, so the code cannot be turned back into the exact attribute.
std::uint8_t text_body_alignment_code(const std::optional<dml::TextAlignment>& a) {
  if (!a) return 0;
  switch (*a) {
    case dml::TextAlignment::kLeft: return 0;
    case dml::TextAlignment::kCenter: return 1;
    case dml::TextAlignment::kRight: return 2;
    case dml::TextAlignment::kJustified:
    case dml::TextAlignment::kJustifiedLow: return 3;
    case dml::TextAlignment::kDistributed:
    case dml::TextAlignment::kThaiDistributed: return 4;
  }
  return 0;
}

std::uint8_t vertical_code(dml::TextVertical v) {
  switch (v) {
    case dml::TextVertical::kHorizontal: return 0;
    case dml::TextVertical::kVertical: return 1;
    case dml::TextVertical::kVertical270: return 2;
    case dml::TextVertical::kEastAsianVertical: return 3;
    case dml::TextVertical::kMongolianVertical: return 4;
    case dml::TextVertical::kWordArtVertical: return 5;
    case dml::TextVertical::kWordArtVerticalRtl: return 6;
  }
  return 0;
}

// Accepts `datetime` and `datetime1` to `datetime13`. The rest after the prefix must be a number
// throughout, and `datetime05` is turned down by the test for a leading 0. That test comes last,
// when the parse has shown that there is a first character.
bool is_datetime_type(const std::optional<std::string>& type) {
  if (!type) return false;
  std::string_view t = *type;
  if (t == "datetime") return true;
  if (!t.starts_with("datetime")) return false;
  t.remove_prefix(8);
  int n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && ptr == t.data() + t.size() && n >= 1 && n <= 13 && t[0] != '0';
}

std::string_view owner_name(std::uint8_t owner) { return level_name(owner); }

// The pictures rendered pages draw; BMP, metafiles and vector pictures are
// not among them.
bool is_drawn_raster_type(std::string_view type) {
  // The comparison is exact, so the empty type that resolve_bullet falls back to is turned down as
  // well.
  for (std::string_view drawn :
       {"image/png", "image/jpeg", "image/jpg", "image/pjpeg", "image/gif", "image/tiff", "image/x-tiff"}) {
    if (type == drawn) return true;
  }
  return false;
}

bool is_slide_number(const pml::PlaceholderRef* ref) {
  return ref && pml::placeholder_type_of(*ref).kind == pml::PlaceholderKind::SlideNumber;
}

const pml::PlaceholderRef* text_body_placeholder_of(const pml::ShapeElement* element) {
  return element != nullptr ? pml::sp_placeholder(*element) : nullptr;
}

// Null when there is no element, when it has no sp and when that has no text, so callers can pass
// an inherited placeholder without testing it first.
const dml::TextBody* body_of(const pml::ShapeElement* element) {
  if (element == nullptr) return nullptr;
  const auto* sp = element->sp();
  if (sp == nullptr || !sp->text_body) return nullptr;
  return &**sp->text_body;
}

// A run that links somewhere is drawn as the authoring program shows a link:
// in the theme's hyperlink colour and underlined. The run's own colour stays
// only when the link says to keep the text colour; an underline the run
// itself sets or clears stays too. A link with no relationship (a macro, or
// a link whose target was removed) is plain text.
bool text_body_link_keeps_text_colour(const dml::TextHyperlink& link) {
  // The link's children are kept as XML text and searched as such: within one child, the value has
  // to come after the hlinkClr name.
  for (const auto& child : link.children) {
    const std::string& xml = child.xml;
    const auto at = xml.find("hlinkClr");
    if (at != std::string::npos && xml.find("val=\"tx\"", at) != std::string::npos) return true;
  }
  return false;
}

// A theme without a usable hyperlink colour leaves the run's own colour.
void apply_text_body_link_look(const LayoutContext& context,
                               const dml::TextCharacterProperties* properties, RunStyle& style) {
  // Looks at the run's own properties, not the merged ones, and changes a style that
  // resolve_run_style has already filled. A relationship id is enough: a link whose target
  // resolve_run_hyperlink cannot find still gets the look.
  if (properties == nullptr || !properties->hlink_click) return;
  const dml::TextHyperlink& link = *properties->hlink_click;
  if (!link.relationship_id || link.relationship_id->empty()) return;
  // Tests the run's own u, so an inherited setting of no underline gives way to the link's.
  if (!properties->u) style.underline = true;
  if (text_body_link_keeps_text_colour(link)) return;
  auto colour = resolve_scene_colour(context, dml::Color::named(dml::ColorKind::kScheme, "hlink"));
  if (colour) style.link_colour = *colour;
}

}  // namespace

// Splits at the first letter and converts to points: `12.5mm` is 12.5 * 72 / 25.4, about 35.4, and
// `2pc` is 24. A letter ends the number, so `1e3pt` is read as 1 with the unit `e3pt` and fails,
// as does a number without a unit.
std::expected<double, StyleResolutionError> parse_universal_measure(std::string_view text) {
  std::size_t split = 0;
  while (split < text.size() &&
         !((text[split] >= 'A' && text[split] <= 'Z') || (text[split] >= 'a' && text[split] <= 'z')))
    ++split;
  const std::string_view number = text.substr(0, split);
  const std::string_view unit = text.substr(split);
  auto fail = [](std::string message) {
    return std::unexpected(StyleResolutionError::unresolvable(std::move(message), "universal measure"));
  };
  if (number.empty()) return fail("cannot parse float from empty string");
  auto value = parse_decimal(number);
  if (!value) return fail("invalid float literal");
  if (unit == "pt") return *value;
  if (unit == "pc" || unit == "pi") return *value * 12;
  if (unit == "in") return *value * 72;
  if (unit == "cm") return *value * 72 / 2.54;
  if (unit == "mm") return *value * 72 / 25.4;
  return fail("unsupported unit " + std::string(unit));
}

// The weakest layer of a merge. 91440 EMU is a tenth of an inch, or 7.2 points, and 45720 is half
// that. Members left unset here get their fallbacks in finish_text_body.
MergedBodyProperties default_body_properties() {
  MergedBodyProperties p;
  p.left_inset = dml::BodyInsetEmu{91440};
  p.right_inset = dml::BodyInsetEmu{91440};
  p.top_inset = dml::BodyInsetEmu{45720};
  p.bottom_inset = dml::BodyInsetEmu{45720};
  return p;
}

// Call it from the weakest layer to the strongest: a value the layer sets replaces the earlier
// one, an unset value leaves it alone. Autofit is taken as a whole, so one layer's font scale is
// not mixed with another's line reduction.
void merge_body_properties(MergedBodyProperties& into, const dml::TextBodyProperties& layer) {
  auto take = [](auto& to, const auto& from) {
    if (from) to = from;
  };
  take(into.left_inset, layer.left_inset);
  take(into.top_inset, layer.top_inset);
  take(into.right_inset, layer.right_inset);
  take(into.bottom_inset, layer.bottom_inset);
  take(into.anchor, layer.anchor);
  take(into.wrap, layer.wrap);
  take(into.vertical, layer.vertical);
  take(into.space_first_last_paragraph, layer.space_first_last_paragraph);
  take(into.autofit, layer.autofit);
}

// Converts the merged properties and takes over the paragraphs. An inset that cannot be read fails
// the whole body, whereas an unreadable autofit number is passed over.
std::expected<TextFrameInput, StyleResolutionError> finish_text_body(
    const MergedBodyProperties& merged, std::vector<RichParagraph> paragraphs) {
  TextFrameInput out;
  auto inset = [](const dml::OptionalBox<dml::BodyInset>& v) -> std::expected<double, StyleResolutionError> {
    // Reached when the merge did not start from default_body_properties, which sets all four
    // insets.
    if (!v) return 0.0;
    if (const auto* emu = std::get_if<dml::BodyInsetEmu>(&*v)) return emu->value / kEmuPerPoint;
    return parse_universal_measure(std::get<dml::BodyInsetMeasure>(*v).text);
  };
  struct Slot {
    const dml::OptionalBox<dml::BodyInset>* from;
    double* to;
  };
  for (Slot s : {Slot{&merged.left_inset, &out.inset_left}, Slot{&merged.top_inset, &out.inset_top},
                 Slot{&merged.right_inset, &out.inset_right},
                 Slot{&merged.bottom_inset, &out.inset_bottom}}) {
    auto v = inset(*s.from);
    if (!v) return std::unexpected(v.error());
    *s.to = *v;
  }
  // An autofit of neither kind tested below leaves the policy at its default, just as an unset one
  // does.
  if (merged.autofit) {
    if (std::holds_alternative<dml::ShapeAutofit>(*merged.autofit)) {
      out.autofit.tag = AutofitPolicy::Tag::Shape;
    } else if (const auto* normal = std::get_if<dml::NormalAutofit>(&*merged.autofit)) {
      std::optional<double> scale;
      if (normal->font_scale) scale = parse_decimal(*normal->font_scale);
      if (normal->line_spacing_reduction) {
        if (auto r = parse_decimal(*normal->line_spacing_reduction))
          out.autofit.line_reduction = *r / 100000.0;
      }
      // The authoring program writes the scale it shrank the text to and
      // shrinks nothing on opening: without one the text is drawn at full
      // size, the attribute's default, however far it runs.
      out.autofit.tag = AutofitPolicy::Tag::StoredScale;
      // `62500` becomes 0.625, and a scale that cannot be parsed is treated like a missing one.
      // The line reduction above has the same unit, `20000` being 0.2.
      out.autofit.font_scale = scale ? *scale / 100000.0 : 1.0;
    }
  }
  // An unset wrap does not compare equal to kNone, so it gives 1 like the wrapping kinds.
  out.wrap = merged.wrap == dml::TextWrap::kNone ? 0 : 1;
  out.spc_first_last_para = merged.space_first_last_paragraph.value_or(false) ? 1 : 0;
  // The anchor is passed on as its enumerator's number, so reordering that enum would change the
  // output.
  out.vertical_anchor = merged.anchor ? static_cast<std::uint8_t>(*merged.anchor) : 0;
  out.vertical_text = merged.vertical ? vertical_code(*merged.vertical) : 0;
  out.paragraphs = std::move(paragraphs);
  return out;
}

// Reads the block's merged run properties, so the layers must have been applied before the call.
// An unreadable spacing or baseline and an outline colour that does not resolve are dropped, but a
// fill or highlight that fails to resolve fails the run.
std::expected<RunStyle, StyleResolutionError> resolve_run_style(const LayoutContext& context,
                                                                const ResolvedParagraphStyle& block,
                                                                std::string language) {
  const dml::TextCharacterProperties& r = block.run_defaults;
  RunStyle out;
  if (r.fill) {
    auto paint = resolve_fill_paint(context, *r.fill, 1, 1);
    if (auto* error = std::get_if<StyleResolutionError>(&paint)) return std::unexpected(*error);
    if (auto* p = std::get_if<dml::Paint>(&paint)) out.fill = std::move(*p);
  }
  if (block.outline) {
    if (auto colour = resolve_scene_colour(context, block.outline->colour)) {
      // An outline that states no width is drawn at 0.75 points, the
      // weight Office gives a text outline (a shape's line defaults to 1).
      const double width = block.outline->width ? *block.outline->width / double(kEmuPerPoint) : 0.75;
      // Hollow needs an explicit no-fill; a fill that is merely unset does not count. The outline
      // has to be handled after the fill, because a hollow run overwrites out.fill with the
      // outline's colour.
      const bool hollow = r.fill && std::holds_alternative<dml::NoFill>(*r.fill);
      out.outline = text::TextOutline{*colour, width, hollow};
      // Text with no fill shows its outline alone; its decorations and
      // the glyph colour every other reader takes are the outline's.
      if (hollow) out.fill = dml::Paint{dml::SolidPaint{*colour}};
    }
  }
  if (r.highlight) {
    auto colour = resolve_scene_colour(context, *r.highlight);
    if (!colour) return std::unexpected(colour.error());
    out.highlight = *colour;
  }
  // Either hundredths of a point, 150 being 1.5, or a measure with its unit. One that cannot be
  // read leaves the default spacing.
  if (r.spc) {
    if (const auto* points = std::get_if<dml::CharacterSpacingPoints>(&*r.spc)) {
      out.character_spacing = points->value / 100.0;
    } else if (auto v = parse_universal_measure(std::get<dml::CharacterSpacingMeasure>(*r.spc).text)) {
      out.character_spacing = *v;
    }
  }
  // Signed thousandths of a percent: `30000` becomes 0.3, raised text, and `-25000` becomes -0.25,
  // lowered text.
  if (r.baseline)
    if (auto v = parse_decimal(*r.baseline)) out.baseline = *v / 100000.0;
  const dml::ThemeData& theme = *context.theme;
  // Theme tokens such as `+mn-lt`, which the table text layer uses, are turned into typefaces
  // here. A font that is not set stays unset.
  auto face = [&](const std::optional<dml::TextFont>& f) -> std::optional<std::string> {
    if (!f) return std::nullopt;
    return resolve_theme_typeface(theme, f->typeface);
  };
  out.latin = face(r.latin);
  out.east_asian = face(r.ea);
  out.complex_script = face(r.cs);
  out.symbol = face(r.sym);
  if (r.sz) out.size = *r.sz / 100.0;
  out.bold = r.b.value_or(false);
  out.italic = r.i.value_or(false);
  out.all_caps = r.all_caps.value_or(false);
  out.small_caps = r.small_caps.value_or(false);
  // The kind of line is lost here: single, double and wavy underlines all become true, and strikes
  // likewise.
  out.underline = r.u && *r.u != dml::TextUnderline::kNone;
  out.strike = r.strike && *r.strike != dml::TextStrike::kNoStrike;
  out.language = std::move(language);
  return out;
}

// Gives the link's target, or no target and a message saying why; it does not fail the run. The
// action is tested first, so a link with both an action and a relationship id yields no target.
// Callers pass the run's own properties, so a link is not inherited from a list style.
std::optional<std::string> resolve_run_hyperlink(const dml::TextCharacterProperties* properties,
                                                 std::uint8_t owner,
                                                 const RelationshipIndex* relationships,
                                                 std::vector<std::string>& diagnostics) {
  if (properties == nullptr || !properties->hlink_click) return std::nullopt;
  const dml::TextHyperlink& link = *properties->hlink_click;
  const std::string name(owner_name(owner));
  if (link.action) {
    diagnostics.push_back("unsupported " + name + " hyperlink action `" + *link.action + "`");
    return std::nullopt;
  }
  if (!link.relationship_id || link.relationship_id->empty()) {
    diagnostics.push_back("unsupported " + name + " hyperlink without an external relationship");
    return std::nullopt;
  }
  // The range test guards owner - 1, the index of the owner's map. Relationship ids are local to a
  // part, so the id must be looked up in the map of the part that holds the text. An owner outside
  // the range ends at the message below.
  if (relationships != nullptr && owner >= kOwnerMaster && owner <= kOwnerSlide) {
    const auto& map = relationships->hyperlinks[owner - 1];
    if (auto it = map.find(*link.relationship_id); it != map.end()) return it->second;
  }
  diagnostics.push_back("missing " + name + " hyperlink relationship `" + *link.relationship_id + "`");
  return std::nullopt;
}

// A picture bullet wins over the other kinds and may be present while bullets is null. An empty
// result means no bullet: none was set, or its kind is neither a number nor a character.
std::expected<std::optional<Bullet>, StyleResolutionError> resolve_bullet(
    const LayoutContext& context, const ResolvedParagraphStyle& block,
    const RelationshipIndex* relationships, std::vector<std::string>& diagnostics) {
  using Result = std::optional<Bullet>;
  const auto& bullets = block.paragraph.bullets;
  const auto& picture = block.picture_bullet;
  if (!picture && (!bullets || !bullets->bullet)) return Result{};
  Bullet out;
  if (picture) {
    out.character = "\u2022";
    std::optional<std::uint64_t> key;
    std::string_view type;
    if (relationships != nullptr && !picture->embed.empty()) {
      // Uses the owner stored with the picture, not the paragraph's: the bullet may be inherited,
      // and its id belongs to the part that defined it.
      if (auto part = relationship_part_index(*relationships, picture->owner, picture->embed)) {
        key = relationship_media_key(*relationships, *part);
        type = relationship_content_type(*relationships, picture->owner, picture->embed).value_or("");
      }
    }
    // A picture needs both a media key and a type that can be drawn. Without either, the dot set
    // above is what remains.
    if (key && is_drawn_raster_type(type)) {
      out.kind = Bullet::Kind::Picture;
      out.media_key = *key;
    } else {
      // The bullet stays a bullet: the dot it is shaped as.
      out.kind = Bullet::Kind::Character;
      const std::string owner = picture->owner == kOwnerNone ? "presentation" : std::string(owner_name(picture->owner));
      std::string note = "picture bullet `" + picture->embed + "` of the " + owner +
                         (key ? " is an " + std::string(type) + " picture" : std::string(" names no picture")) +
                         ": drawn as U+2022";
      // One list style can reach many paragraphs, so the same note is added just once.
      if (std::ranges::find(diagnostics, note) == diagnostics.end()) diagnostics.push_back(std::move(note));
    }
  } else if (const auto* number = std::get_if<dml::TextBulletAutoNumber>(&*bullets->bullet)) {
    out.kind = Bullet::Kind::AutoNumber;
    out.scheme = std::string(dml::autonumber_scheme_name(number->scheme));
    out.start_at = number->start_at.value_or(1);
  } else if (const auto* character = std::get_if<dml::TextBulletCharacter>(&*bullets->bullet)) {
    out.kind = Bullet::Kind::Character;
    out.character = character->character;
  } else {
    return Result{};
  }
  // A picture bullet may have no bullet properties beside it; the steps below dereference bullets.
  if (!bullets) return Result{std::move(out)};
  // A bullet colour that fails to resolve is an error, while a size that cannot be parsed keeps
  // the default.
  if (bullets->color) {
    auto colour = resolve_scene_colour(context, bullets->color->color);
    if (!colour) return std::unexpected(colour.error());
    out.colour = *colour;
  }
  if (bullets->size) {
    // 1200 is 12 points, and a percentage of `75000` is the fraction 0.75.
    if (const auto* points = std::get_if<dml::TextBulletSizePoints>(&bullets->size->value)) {
      out.size = {BulletSize::Kind::Points, points->value / 100.0};
    } else if (auto v = parse_decimal(std::get<dml::TextBulletSizePercent>(bullets->size->value).text)) {
      out.size = {BulletSize::Kind::Fraction, *v / 100000.0};
    }
  }
  if (bullets->typeface) out.typeface = resolve_theme_typeface(*context.theme, bullets->typeface->typeface);
  return Result{std::move(out)};
}

// Fills in what belongs to the paragraph rather than to a run. end_block is the base style with
// the end-of-paragraph properties over it, so paragraph_style describes the paragraph mark, and
// spacing, bullet and tabs come from the same block.
std::expected<void, StyleResolutionError> finish_paragraph(const LayoutContext& context,
                                                           const ResolvedParagraphStyle& end_block,
                                                           RichParagraph& out,
                                                           const RelationshipIndex* relationships,
                                                           std::vector<std::string>& diagnostics) {
  auto style = resolve_run_style(context, end_block, end_block.language.value_or(""));
  if (!style) return std::unexpected(style.error());
  out.paragraph_style = std::move(*style);
  const dml::TextParagraphProperties& p = end_block.paragraph;
  out.line_spacing = spacing_value(p.lnSpc);
  out.space_before = spacing_value(p.spcBef);
  out.space_after = spacing_value(p.spcAft);
  auto bullet = resolve_bullet(context, end_block, relationships, diagnostics);
  if (!bullet) return std::unexpected(bullet.error());
  out.bullet = std::move(*bullet);
  // EMU to points, 12700 to one. The left margin must be set before the indent, which is limited
  // by it: an indent of -342900, or -27 points, stays with a margin of 27 points and becomes -18
  // with one of 18. The inner max reads a negative margin as 0, so that the limit cannot turn
  // positive and push the first line to the right.
  out.margin_left = p.marL.value_or(0) / kEmuPerPoint;
  out.margin_right = p.marR.value_or(0) / kEmuPerPoint;
  // A first line cannot start before the text area: a hanging indent wider
  // than the margin (a box copied without its marL) hangs only as far as
  // the margin goes.
  out.indent = std::max(p.indent.value_or(0) / kEmuPerPoint, -std::max(out.margin_left, 0.0));
  out.default_tab = end_block.default_tab.value_or(0) / kEmuPerPoint;
  if (end_block.tabs) out.tabs = *end_block.tabs;
  out.alignment = text_body_alignment_code(p.algn);
  out.level = p.lvl.value_or(0);
  // Three states: 2 is right to left, 1 is explicitly left to right, 0 is not stated. The shape
  // and table code move the value to a list of their own and put 0 back.
  out.direction = p.rtl ? (*p.rtl ? 2 : 1) : 0;
  return {};
}

// Resolves one paragraph, keeping runs, breaks and fields in document order in out.runs. style_of
// supplies the layers below the run, and default_field_type is lent to fields that name no type.
// The first style that fails to resolve ends the paragraph.
std::expected<RichParagraph, StyleResolutionError> resolve_paragraph_with(
    const LayoutContext& context, const dml::TextParagraph& paragraph,
    const ParagraphStyleSource& style_of, std::optional<std::string_view> default_field_type,
    std::uint8_t owner, const RelationshipIndex* relationships,
    std::vector<std::string>& diagnostics) {
  RichParagraph out;
  const dml::TextParagraphProperties* ppr = paragraph.properties ? &*paragraph.properties : nullptr;
  // Every source but the run's own properties is the same for all runs of a
  // paragraph and comes last but one, so it is resolved once here.
  ResolvedParagraphStyle base = style_of(ppr, nullptr);
  // Works on a copy of base, so that one run's properties do not leak into the next.
  auto run_block = [&base](const dml::TextCharacterProperties* rpr) {
    ResolvedParagraphStyle block = base;
    if (rpr) apply_run_properties(block, *rpr);
    return block;
  };
  for (const auto& element : paragraph.run_elements) {
    if (const auto* run = std::get_if<dml::TextRun>(&element)) {
      const auto* rpr = run->properties ? &*run->properties : nullptr;
      ResolvedParagraphStyle block = run_block(rpr);
      auto style = resolve_run_style(context, block, block.language.value_or(""));
      if (!style) return std::unexpected(style.error());
      style->hyperlink = resolve_run_hyperlink(rpr, owner, relationships, diagnostics);
      apply_text_body_link_look(context, rpr, *style);
      out.runs.push_back(TextRunItem{std::move(*style), run->text.text});
    } else if (const auto* br = std::get_if<dml::TextLineBreak>(&element)) {
      // A break carries nothing but a size: its own, or else the base style's, in hundredths of a
      // point. With neither, the item keeps its default.
      std::optional<std::int32_t> sz = base.run_defaults.sz;
      if (br->properties && br->properties->sz) sz = br->properties->sz;
      LineBreakItem item;
      if (sz) item.size = *sz / 100.0;
      out.runs.push_back(item);
    } else {
      // A field is the one kind left. std::get throws on any other, so a new kind of run element
      // needs a branch of its own before this one.
      const dml::TextField& field = *std::get<dml::BoxedField>(element);
      const auto* rpr = field.properties ? &*field.properties : nullptr;
      ResolvedParagraphStyle block = run_block(rpr);
      auto style = resolve_run_style(context, block, block.language.value_or(""));
      if (!style) return std::unexpected(style.error());
      style->hyperlink = resolve_run_hyperlink(rpr, owner, relationships, diagnostics);
      apply_text_body_link_look(context, rpr, *style);
      if (!field.text && is_datetime_type(field.field_type))
        diagnostics.push_back("uncached automatic date field has no computed date for static rendering");
      // The default is put in after the date test above, which looks at the type the field itself
      // states. A type of its own is kept over the default.
      std::optional<std::string> type = field.field_type;
      if (!type && default_field_type) type = std::string(*default_field_type);
      out.runs.push_back(
          FieldRunItem{std::move(*style), field.text ? field.text->text : std::string(), std::move(type)});
    }
  }
  // Applying these changes base, which run_block reads by reference. It has to stay after the
  // loop, or the runs would pick up the paragraph mark's properties.
  const auto* end = paragraph.end_paragraph_properties ? &*paragraph.end_paragraph_properties : nullptr;
  // The runs are done: the end-of-paragraph properties go over the base itself.
  if (end) apply_run_properties(base, *end);
  if (auto r = finish_paragraph(context, base, out, relationships, diagnostics); !r)
    return std::unexpected(r.error());
  return out;
}

std::expected<ResolvedTextBody, StyleResolutionError> resolve_shape_text_body(
    const LayoutContext& context, const pml::ShapeElement& shape, const dml::TextBody& body,
    std::uint8_t owner, const RelationshipIndex* relationships,
    std::vector<std::string>& diagnostics) {
  const pml::PlaceholderRef* own = text_body_placeholder_of(&shape);
  pml::InheritedPlaceholders inherited;
  // Only a placeholder inherits. For another shape nothing is looked up, and the merge goes from
  // the defaults straight to the shape's own body.
  if (own) inherited = pml::find_inherited_placeholders(shape, context.layout_shapes(), context.master_shapes());
  MergedBodyProperties merged = default_body_properties();
  // Master, then layout, then the shape, each over the one before. If the master sets the anchor
  // and the layout the insets, a shape that sets neither gets both.
  if (const auto* b = body_of(inherited.master)) merge_body_properties(merged, b->body_properties);
  if (const auto* b = body_of(inherited.layout)) merge_body_properties(merged, b->body_properties);
  merge_body_properties(merged, body.body_properties);
  // One slide-number placeholder among shape, layout and master is enough, but the shape must be a
  // placeholder itself. The flag gives untyped fields the type `slidenum`.
  const bool slide_number = own && (is_slide_number(own) || is_slide_number(text_body_placeholder_of(inherited.layout)) ||
                                    is_slide_number(text_body_placeholder_of(inherited.master)));
  const ParagraphStyleSource style_of = [&](const dml::TextParagraphProperties* p,
                                            const dml::TextCharacterProperties* r) {
    return resolve_paragraph_style(context, shape, p, r, owner);
  };
  std::vector<RichParagraph> paragraphs;
  paragraphs.reserve(body.paragraphs.size());
  for (const auto& paragraph : body.paragraphs) {
    auto rich = resolve_paragraph_with(context, paragraph, style_of,
                                       slide_number ? std::optional<std::string_view>("slidenum")
                                                    : std::nullopt,
                                       owner, relationships, diagnostics);
    if (!rich) return std::unexpected(rich.error());
    paragraphs.push_back(std::move(*rich));
  }
  ResolvedTextBody out;
  out.paragraph_directions.reserve(paragraphs.size());
  // The directions must be taken before the paragraphs are moved into the frame. Entry k of the
  // list belongs to paragraph k, and the paragraph itself is left with 0, not stated.
  for (auto& p : paragraphs) {
    out.paragraph_directions.push_back(p.direction);
    p.direction = 0;
  }
  auto frame = finish_text_body(merged, std::move(paragraphs));
  if (!frame) return std::unexpected(frame.error());
  out.frame = std::move(*frame);
  return out;
}

}  // namespace quarn::scene
