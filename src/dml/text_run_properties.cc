/*
 * Reads run property elements into TextCharacterProperties and writes them back, repeating the
 * source text where the model still says the same. Reading turns attributes into typed fields,
 * then sorts the children by slot number: modelled ones go into fields, the rest are kept as text
 * with a position. The element's bytes and its parent's scope are kept as well. Writing reads
 * those bytes again and compares: an unchanged record is emitted from its source, a changed one is
 * built anew, with the kept children put back between the modelled ones by position. Reader and
 * writer therefore have to agree on slots and positions.
 */
#include "dml/text_run_properties.hh"

#include <algorithm>
#include <array>

#include "dml/text_attributes.hh"
#include "dml/text_canonical.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_reading.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

namespace {

// Indexed by the numeric value of TextUnderline in both directions, so the tokens must stand in
// the order of the enumerators; moving one would change what is read and written without any
// error.
constexpr std::array<std::string_view, 18> kUnderlineTokens = {
    "none", "words", "sng", "dbl", "heavy", "dotted", "dottedHeavy", "dash", "dashHeavy",
    "dashLong", "dashLongHeavy", "dotDash", "dotDashHeavy", "dotDotDash", "dotDotDashHeavy",
    "wavy", "wavyHeavy", "wavyDbl"};
// Tied to TextStrike by index, in the same way as the underline tokens.
constexpr std::array<std::string_view, 3> kStrikeTokens = {"noStrike", "sngStrike", "dblStrike"};

// DrawingML counts font sizes in hundredths of a point, so 1800 is 18 pt and the range runs from 1
// pt to 4000 pt. Reader and writer both check against these limits.
constexpr std::int32_t kMinFontSize = 100;
constexpr std::int32_t kMaxFontSize = 400000;
constexpr std::int32_t kMaxCharacterSpacing = 400000;
// Bounds the plain integer form of a baseline only; the form with a percent sign is not held to
// it.
constexpr std::int32_t kMaxBaseline = 100000;

template <std::size_t N>
std::optional<std::size_t> token_index(const std::array<std::string_view, N>& table,
                                       std::string_view token) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == token) return i;
  }
  return std::nullopt;
}

// Progress through the children of one element. `counter` is the highest slot met so far and does
// not fall when children come out of order; `seen` has one entry more than there are slots because
// slot numbers start at 1 and index it directly.
struct SlotState {
  std::uint32_t counter = 0;
  std::array<bool, kRunPropertySlots + 1> seen{};
};

// The questions the run-property reader asks of a tag, each with a walk of
// its own: the way they were asked before AttributeWalk.
struct AskEachAttribute {
  // Held by reference, so the tag must outlive this object. The three questions below are those
  // read_character_attributes_asking puts to its `Ask`, so AttributeWalk has to answer the same
  // ones.
  const xml::StartTag& tag;
  TextResult<std::optional<std::string>> value(std::string_view name) const {
    return text_attribute_value(tag, name);
  }
  TextResult<std::optional<bool>> boolean(std::string_view element, std::string_view name) const {
    return parse_boolean_attribute(tag, element, name);
  }
  TextResult<AttributePairs> unmodelled(std::initializer_list<std::string_view> modelled) const {
    return read_element_attributes(tag, modelled);
  }
};

// The first attribute that fails ends the read, so the order of the checks decides which fault is
// reported for a tag that has several. Fields set before the failure stay set in `p`; the callers
// drop the record then.
template <class Ask>
TextResult<void> read_character_attributes_asking(const xml::StartTag& tag,
                                                  TextCharacterProperties& p, const Ask& ask) {
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return ok;
  std::string local = xml::lossy_utf8(qname_local(tag.name()));
  auto value = [&](std::string_view name) { return ask.value(name); };

  // Two layers are tested here and below: the result itself is an error when the value cannot be
  // had, while an empty optional inside it only means that the attribute is absent and leaves the
  // field unset.
  auto sz = value("sz");
  if (!sz) return std::unexpected(sz.error());
  if (*sz) {
    auto n = parse_integer_attribute(local, "sz", **sz, kMinFontSize, kMaxFontSize);
    if (!n) return std::unexpected(n.error());
    p.sz = *n;
  }
  auto spc = value("spc");
  if (!spc) return std::unexpected(spc.error());
  if (*spc) {
    // The integer form is tried first, and an integer out of range is refused at once rather than
    // tried as a measure. So 300 is kept as points, 3pt is kept as its text, and 500000 is an
    // error.
    if (auto n = xml::parse_integer<std::int32_t>(**spc)) {
      if (*n < -kMaxCharacterSpacing || *n > kMaxCharacterSpacing) {
        return std::unexpected(invalid_text_attribute_error("rPr", "spc", **spc));
      }
      p.spc = CharacterSpacingPoints{*n};
    } else if (is_universal_measure(**spc)) {
      p.spc = CharacterSpacingMeasure{**spc};
    } else {
      return std::unexpected(invalid_text_attribute_error("rPr", "spc", **spc));
    }
  }
  auto baseline = value("baseline");
  if (!baseline) return std::unexpected(baseline.error());
  if (*baseline) {
    // Only checks the form; the field keeps the text as written, so a percentage is not turned
    // into a number.
    if (auto ok = parse_baseline(**baseline); !ok) return ok;
    p.baseline = std::move(**baseline);
  }
  // An unknown value is no error: `cap_read` stays false and the attribute is carried along as
  // text. The value none sets both flags to false rather than leaving them unset, which is how the
  // writer later tells an explicit none from a missing attribute.
  auto cap = value("cap");
  if (!cap) return std::unexpected(cap.error());
  if (*cap) {
    if (**cap == "all") {
      p.all_caps = true;
      p.cap_read = true;
    } else if (**cap == "small") {
      p.small_caps = true;
      p.cap_read = true;
    } else if (**cap == "none") {
      p.all_caps = false;
      p.small_caps = false;
      p.cap_read = true;
    }
  }
  // `cap` is not named in this list, so it arrives among the unmodelled pairs and is taken out
  // again just below once the flags hold its meaning. Left in, it would stand in the record twice.
  auto attributes = ask.unmodelled({"sz", "b", "i", "u", "strike", "spc", "baseline"});
  if (!attributes) return std::unexpected(attributes.error());
  p.attributes = std::move(*attributes);
  if (p.cap_read) remove_attribute_pairs(p.attributes, "cap");
  auto b = ask.boolean(local, "b");
  if (!b) return std::unexpected(b.error());
  p.b = *b;
  auto i = ask.boolean(local, "i");
  if (!i) return std::unexpected(i.error());
  p.i = *i;
  auto u = value("u");
  if (!u) return std::unexpected(u.error());
  if (*u) {
    auto k = underline_from_token(**u);
    if (!k) return std::unexpected(invalid_text_attribute_error(local, "u", **u));
    p.u = *k;
  }
  auto strike = value("strike");
  if (!strike) return std::unexpected(strike.error());
  if (*strike) {
    auto k = strike_from_token(**strike);
    if (!k) return std::unexpected(invalid_text_attribute_error(local, "strike", **strike));
    p.strike = *k;
  }
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  p.attribute_tokens = std::move(*tokens);
  // The name is stored and later used to write the element, so it must be valid UTF-8 here;
  // `local` above is a lossy form that serves for error messages.
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  p.element_name = std::string(tag.name());
  return {};
}

TextResult<void> read_character_attributes(const xml::StartTag& tag,
                                           TextCharacterProperties& p) {
  // Both branches run the same checks in the same order and differ only in who answers the
  // questions about the tag.
  if (!walking_attributes_once()) {
    return read_character_attributes_asking(tag, p, AskEachAttribute{tag});
  }
  const AttributeWalk walk(tag);
  return read_character_attributes_asking(tag, p, walk);
}

// Slots 7 to 9 are named and anything else falls to `sym`, so this may only be called for slots 7
// to 10, as read_character_child does. font_source_field must map the slots alike, or a font would
// be paired with another font's source text.
OptionalBox<TextFont>* font_field(TextCharacterProperties& p, std::size_t slot) {
  switch (slot) {
    case 7: return &p.latin;
    case 8: return &p.ea;
    case 9: return &p.cs;
    default: return &p.sym;
  }
}

OptionalBox<ChildSnapshot<TextFont>>* font_source_field(TextCharacterProperties& p,
                                                          std::size_t slot) {
  switch (slot) {
    case 7: return &p.latin_source;
    case 8: return &p.ea_source;
    case 9: return &p.cs_source;
    default: return &p.sym_source;
  }
}

// Files one captured child in `p` by its slot. `p.attributes` and `p.scope_bindings` must be
// filled before the first call, since the highlight test draws its declarations from them. `local`
// and `child_xml` are taken by value because they are cleared or moved from here.
TextResult<void> read_character_child(TextCharacterProperties& p, std::string local,
                                      std::string child_xml, SlotState& state,
                                      const TextElementScope& scope) {
  DeclarationList declarations;
  if (local == "highlight") {
    // The name alone does not settle whether this is a DrawingML highlight. When it is not, the
    // cleared name matches no slot, so the child is kept as opaque text and does not count as a
    // duplicate.
    declarations = highlight_declarations(p.attributes, p.scope_bindings);
    auto is_highlight = is_drawingml_highlight(declarations, child_xml);
    if (!is_highlight) return std::unexpected(is_highlight.error());
    if (!*is_highlight) local.clear();
  }
  auto slot = rpr_child_slot(local);
  if (slot) {
    // Duplicates are judged by slot and not by name: a gradFill after a solidFill is refused,
    // since both are slot 2. Children without a slot may repeat freely.
    if (state.seen[*slot]) return std::unexpected(duplicate_element_error(local));
    state.seen[*slot] = true;
  }
  const auto preserve = [&] {
    // A position n means after the child of slot n and before that of slot n + 1. An effectLst
    // (slot 3) read first gets max(0, 2) = 2, so a fill set later is still written ahead of it. An
    // ln (slot 1) that follows a latin (slot 7) gets max(7, 0) = 7 and stays behind it. A child
    // without a slot stays after the highest slot met.
    std::uint32_t position = slot ? std::max<std::uint32_t>(state.counter,
                                                            static_cast<std::uint32_t>(*slot - 1))
                                  : state.counter;
    p.children.push_back({std::move(child_xml), position});
  };
  // Tells whether the child's own text may be kept beside its parsed value for the writer to
  // repeat. It is worked out before the switch because some cases move `child_xml` away.
  bool snapshot = is_bound_drawingml_child(child_xml, scope.source_bindings);
  switch (slot.value_or(0)) {
    case 2: {
      auto fill = read_fill(child_xml);
      if (!fill) return std::unexpected(text_fill_error(fill.error()));
      // The snapshot copies the value first, because the next line moves it out of `fill`. The
      // writer compares the two copies to see whether the fill was changed.
      if (snapshot) p.fill_source = ChildSnapshot<Fill>{child_xml, *fill};
      p.fill = std::move(*fill);
      break;
    }
    case 4: {
      auto read = read_highlight(child_xml, declarations);
      if (!read) return std::unexpected(read.error());
      // A valid colour the model does not represent leaves `highlight` empty
      // and the element as read in the source.
      if (!read->color_unmodelled) p.highlight = read->color;
      // `p.highlight` took its copy of the colour just above, because here the colour is moved
      // into the source record; in the other order the field would receive a moved-from value.
      p.highlight_source = HighlightSource{std::move(child_xml), read->color_start,
                                           read->color_end, std::move(read->color),
                                           read->color_unmodelled};
      break;
    }
    case 7:
    case 8:
    case 9:
    case 10: {
      auto font = read_text_font(child_xml, local);
      if (!font) return std::unexpected(font.error());
      // Text and value are stored together as for a fill, and again before the value is moved into
      // its field.
      if (snapshot) *font_source_field(p, *slot) = ChildSnapshot<TextFont>{child_xml, *font};
      *font_field(p, *slot) = std::move(*font);
      break;
    }
    case 11:
    case 12: {
      // Links get no snapshot at this point: when the record is written anew, append_link always
      // builds them from the model.
      auto link = read_hyperlink(child_xml, local, scope);
      if (!link) return std::unexpected(link.error());
      (*slot == 11 ? p.hlink_click : p.hlink_mouse_over) = std::move(*link);
      break;
    }
    // Reached by names without a slot and by the slots that have no field in the model: 1, 3, 5,
    // 6, 13 and 14.
    default: preserve(); break;
  }
  // Raised only after the child is filed, since `preserve` needs the value from before this child.
  if (slot) state.counter = std::max<std::uint32_t>(state.counter, static_cast<std::uint32_t>(*slot));
  return {};
}

// The whole element `start` opens, read ahead on a reader of its own so the
// caller's reader is not advanced.
TextResult<std::string_view> look_ahead_capture(const xml::Reader& reader,
                                                const xml::Event& start, std::string& storage) {
  std::string_view input = reader.input();
  // Offsets count from the reader's base, not from the start of its input: with a base of 1000, an
  // element at 1240 begins at index 240. The second reader gets the element's offset as its own
  // base, so its errors give the same positions as the caller's reader would.
  std::uint64_t at = start.offset - reader.base_offset();
  xml::ReaderOptions options;
  options.base_offset = start.offset;
  xml::Reader ahead(input.substr(at), options);
  auto ev = ahead.next();
  if (!ev) return std::unexpected(text_xml_error(ev.error()));
  if (ev->kind == xml::EventKind::kStart) {
    // A view of the input; the bytes are copied once, into the record.
    auto sub = xml::capture_subtree(ahead, *ev);
    if (!sub) return std::unexpected(text_xml_error(sub.error()));
    return sub->xml;
  }
  // An element without a separate end tag comes back as a string of its own, so `storage` has to
  // outlive the view returned here. On the path above, the view points into the reader's input and
  // `storage` is untouched.
  auto captured = capture_element(ahead, *ev);
  if (!captured) return std::unexpected(text_xml_error(captured.error()));
  storage = std::move(*captured);
  return std::string_view(storage);
}

}  // namespace

std::optional<TextUnderline> underline_from_token(std::string_view token) {
  auto i = token_index(kUnderlineTokens, token);
  if (!i) return std::nullopt;
  return static_cast<TextUnderline>(*i);
}
std::string_view underline_token(TextUnderline u) {
  return kUnderlineTokens[static_cast<std::size_t>(u)];
}
std::optional<TextStrike> strike_from_token(std::string_view token) {
  auto i = token_index(kStrikeTokens, token);
  if (!i) return std::nullopt;
  return static_cast<TextStrike>(*i);
}
std::string_view strike_token(TextStrike s) { return kStrikeTokens[static_cast<std::size_t>(s)]; }

// Numbers the child groups in the order they are written in, with alternatives such as the fills
// sharing a number. The cases in read_character_child, the font field lookups and the positions in
// fresh_character_properties all use these numbers as literals, so a change here has to be carried
// through to them.
std::optional<std::size_t> rpr_child_slot(std::string_view local) {
  struct Entry {
    std::string_view name;
    std::size_t slot;
  };
  static constexpr Entry kSlots[] = {
      {"ln", 1},          {"noFill", 2},   {"solidFill", 2},      {"gradFill", 2},
      {"blipFill", 2},    {"pattFill", 2}, {"effectLst", 3},      {"effectDag", 3},
      {"highlight", 4},   {"uLnTx", 5},    {"uLn", 5},            {"uFillTx", 6},
      {"uFill", 6},       {"latin", 7},    {"ea", 8},             {"cs", 9},
      {"sym", 10},        {"hlinkClick", 11}, {"hlinkMouseOver", 12}, {"rtl", 13},
      {"extLst", 14},
  };
  for (const auto& e : kSlots) {
    if (e.name == local) return e.slot;
  }
  return std::nullopt;
}

bool is_universal_measure(std::string_view text) {
  // Without this test the subtraction below would wrap around for a text shorter than a unit.
  if (text.size() < 2) return false;
  static constexpr std::string_view kUnits[] = {"mm", "cm", "in", "pt", "pc", "pi"};
  std::string_view unit = text.substr(text.size() - 2);
  if (std::find(std::begin(kUnits), std::end(kUnits), unit) == std::end(kUnits)) return false;
  // For 12pt the unit is pt and 12 is left to be checked as a number. Its size is not limited,
  // unlike that of the integer form of a spacing.
  return is_decimal_text(text.substr(0, text.size() - 2));
}

// Gives a verdict only, no value. A text such as 30% passes on its form, while 30000 must lie
// within the integer limits. A percent text whose number is malformed goes on to the integer
// parse, which supplies the error.
TextResult<void> parse_baseline(std::string_view text) {
  if (text.ends_with('%') && is_decimal_text(text.substr(0, text.size() - 1))) return {};
  auto n = parse_integer_attribute("rPr", "baseline", text, -kMaxBaseline, kMaxBaseline);
  if (!n) return std::unexpected(n.error());
  return {};
}

TextResult<std::string> format_character_spacing(const TextCharacterSpacing& spc) {
  if (const auto* p = std::get_if<CharacterSpacingPoints>(&spc)) {
    // Code may set the field to any number, so the reader's limits are applied again; otherwise an
    // element could be written that this reader refuses.
    if (p->value < -kMaxCharacterSpacing || p->value > kMaxCharacterSpacing) {
      return std::unexpected(invalid_text_attribute_error("rPr", "spc", std::to_string(p->value)));
    }
    return std::to_string(p->value);
  }
  const auto& m = std::get<CharacterSpacingMeasure>(spc);
  if (!is_universal_measure(m.text)) {
    return std::unexpected(invalid_text_attribute_error("rPr", "spc", m.text));
  }
  return m.text;
}

namespace {

// `tag` is the start tag of `start` as its faults should count positions:
// from the reader's input, or from the element's own start as when it is
// read alone.
TextResult<TextCharacterProperties> read_character_properties_from(xml::Reader& reader,
                                                                   const xml::Event& start,
                                                                   const xml::StartTag& tag,
                                                                   const TextElementScope& parent) {
  auto scope = text_element_scope(tag, parent);
  if (!scope) return std::unexpected(scope.error());
  TextCharacterProperties p;
  p.scope_bindings = scope->source_bindings;
  // The parent's scope is kept, not the element's own: reading the source again starts from it and
  // adds the declarations of the element's tag once more.
  p.read_scope = parent;
  if (auto ok = read_character_attributes(tag, p); !ok) return std::unexpected(ok.error());
  // Inside bytes a body's scan covered, the element cannot be cut short or
  // fail that scan: it is read on without a look-ahead, and its bytes and
  // the declarations it needs are taken once its end tag is read.
  const bool ahead = !text_reading::starts_inside_scanned_bytes(start);
  // Needs `p.scope_bindings` to be set already. It runs once on either path: before the children
  // when looking ahead, otherwise at the end tag.
  const auto take_needed = [&p](std::string_view whole) -> TextResult<void> {
    auto needed = needed_namespace_declarations(whole, p.scope_bindings);
    if (!needed) return std::unexpected(needed.error());
    p.needed_declarations = std::move(*needed);
    return {};
  };
  // Backs `whole` when the look-ahead had to copy, so it is declared out here to live until the
  // bytes are kept at the end tag.
  std::string storage;
  std::string_view whole;
  if (ahead) {
    // On this path an element that is cut short or malformed fails here, before a child of it is
    // parsed.
    auto captured = look_ahead_capture(reader, start, storage);
    if (!captured) return std::unexpected(captured.error());
    whole = *captured;
    if (auto ok = take_needed(whole); !ok) return std::unexpected(ok.error());
  }
  std::string_view local = qname_local(tag.name());
  SlotState state;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto name = drawingml_child_name(ev->tag(), *scope);
        if (!name) return std::unexpected(name.error());
        // Takes the child through its end tag, so nothing nested inside it reaches this loop and
        // the end tags seen below belong to this level.
        auto child = capture_element(reader, *ev);
        if (!child) return std::unexpected(text_xml_error(child.error()));
        if (auto ok = read_character_child(p, std::move(*name), std::move(*child), state, *scope);
            !ok) {
          return std::unexpected(ok.error());
        }
        break;
      }
      case xml::EventKind::kEnd:
        if (qname_local(ev->name()) == local) {
          if (!ahead) {
            // The element's bytes can only be taken now, once the reader has returned the end tag.
            whole = xml::consumed_element(reader, start);
            if (auto ok = take_needed(whole); !ok) return std::unexpected(ok.error());
          }
          p.source_xml = KeptBytes::keep(whole);
          return p;
        }
        break;
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
      case xml::EventKind::kReference:  // character data written as a reference
        // Filed after the highest slot so far: white space following a latin (slot 7) gets
        // position 7 and is written straight after it, and text ahead of the first child gets 0.
        p.children.push_back({event_to_bytes(*ev), state.counter});
        break;
      case xml::EventKind::kEof:
        return std::unexpected(missing_closing_error(xml::lossy_utf8(local)));
      default: break;
    }
  }
}

}  // namespace

TextResult<TextCharacterProperties> read_character_properties(xml::Reader& reader,
                                                               const xml::Event& start,
                                                               const TextElementScope& parent) {
  return read_character_properties_from(reader, start, start.tag(), parent);
}

TextResult<TextCharacterProperties> read_empty_character_properties(
    const xml::StartTag& tag, const TextElementScope& parent) {
  TextCharacterProperties p;
  // Attributes are read before the scope here, while an element with content resolves its scope
  // first, so a tag with faults in both may report a different one on each path.
  if (auto ok = read_character_attributes(tag, p); !ok) return std::unexpected(ok.error());
  auto scope = text_element_scope(tag, parent);
  if (!scope) return std::unexpected(scope.error());
  p.scope_bindings = std::move(scope->source_bindings);
  // An empty element's tag is its whole text: asked about in place, inside
  // bytes marked scanned it needs no scan of a copy of its own.
  std::string copy;
  // May come to view `copy`, which is therefore declared outside the branch. The copy is made when
  // reading in place is off or when the tag's text is not a complete empty element by itself.
  std::string_view whole = tag.text;
  if (!text_reading::reading_properties_in_place() || !whole.starts_with('<') ||
      !whole.ends_with("/>")) {
    copy = "<" + std::string(tag.content()) + "/>";
    whole = copy;
  }
  auto needed = needed_namespace_declarations(whole, p.scope_bindings);
  if (!needed) return std::unexpected(needed.error());
  p.needed_declarations = std::move(*needed);
  p.read_scope = parent;
  p.source_xml = KeptBytes::keep(tag.text);
  return p;
}

// Reads an element that stands alone in `fragment`, counting positions from its start. The writer
// also uses it to read a record's kept source again, so whatever it refuses cannot be written back
// from source either.
TextResult<TextCharacterProperties> read_default_run_properties(std::string_view fragment,
                                                                const TextElementScope& parent) {
  xml::Reader reader(fragment);
  auto root = read_root_element(reader, "DrawingML text properties");
  if (!root) return std::unexpected(root.error());
  if (auto ok = check_drawingml_element_namespace(root->tag()); !ok) {
    return std::unexpected(ok.error());
  }
  // An empty element has no end tag for the child loop to stop at, so it takes its own road.
  auto p = root->kind == xml::EventKind::kEmpty
               ? read_empty_character_properties(root->tag(), parent)
               : read_character_properties(reader, *root, parent);
  if (!p) return p;
  // Anything of substance after the element fails the read, even though the element itself was
  // read well.
  if (auto ok = expect_end_of_content(reader); !ok) return std::unexpected(ok.error());
  return p;
}

TextResult<TextCharacterProperties> text_reading::read_default_run_properties_in(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& parent) {
  // Positions count from the element's start, as in a copy read alone.
  xml::StartTag tag = start.tag();
  tag.offset = 0;
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  if (start.kind == xml::EventKind::kEmpty) {
    // A copy of an empty element is its tag written again.
    const std::string text = xml::serialize_empty_tag(tag);
    // The offset is 0 here as well, so that faults are counted from the element's start, and the
    // name's length carries over because the name is written unchanged.
    return read_empty_character_properties(xml::StartTag{text, 0, tag.name_len, true}, parent);
  }
  return read_character_properties_from(reader, start, tag, parent);
}

namespace {

// Writes nothing for an absent font. A font still equal to its snapshot goes out as its source
// text, so changing one part of the record does not respell the fonts left alone.
TextResult<void> append_font(std::string& out, const BindingList& scope,
                             const OptionalBox<TextFont>& font,
                             const OptionalBox<ChildSnapshot<TextFont>>& source,
                             std::string_view name) {
  if (!font) return {};
  return append_child_declaring_a(out, scope, [&](std::string& buffer) -> TextResult<void> {
    if (source && source->value == *font) {
      buffer = source->source;
      return {};
    }
    xml::Writer w(buffer);
    return write_text_font(*font, w, name);
  });
}

TextResult<void> append_link(std::string& out, const BindingList& scope,
                             const OptionalBox<TextHyperlink>& link, std::string_view name) {
  if (!link) return {};
  return append_child_declaring_a(out, scope, [&](std::string& buffer) {
    xml::Writer w(buffer);
    return write_hyperlink(*link, w, name, &scope);
  });
}

// The element as the model rules write it, ignoring the source text.
TextResult<std::string> fresh_character_properties(const TextCharacterProperties& p,
                                                   std::string_view requested,
                                                   const BindingList& scope) {
  std::string name = writer_element_name(requested, p.element_name, p.scope_bindings);
  // Only one cap value can be written, so the two flags may not both be true. The reader sets at
  // most one of them; this catches a record changed afterwards.
  if (p.all_caps == true && p.small_caps == true) {
    return std::unexpected(invalid_text_attribute_error(name, "cap", "conflicting all and small"));
  }
  DeclarationList declarations = highlight_declarations(p.attributes, p.scope_bindings);
  {
    // A trial write into a buffer that is thrown away: a highlight that cannot be written fails
    // here, ahead of the attribute checks. The real write comes further down, in its place among
    // the children.
    std::string scratch;
    const HighlightSource* source = p.highlight_source ? &*p.highlight_source : nullptr;
    if (auto ok = write_highlight(p.highlight, source, declarations, scratch); !ok) {
      return std::unexpected(ok.error());
    }
  }
  std::vector<TypedAttribute> typed;
  if (p.sz) {
    if (*p.sz < kMinFontSize || *p.sz > kMaxFontSize) {
      return std::unexpected(invalid_text_attribute_error(name, "sz", std::to_string(*p.sz)));
    }
  }
  const auto number = [](const std::optional<std::int32_t>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return std::to_string(*v);
  };
  const auto flag = [](const std::optional<bool>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return std::string(*v ? "1" : "0");
  };
  // Unset fields get an entry too, with no value. The plain loop below skips those, and the
  // source-order path is handed them together with the tokens. The order of these calls is the
  // order in which a record without tokens writes its attributes.
  typed.push_back({"sz", number(p.sz)});
  typed.push_back({"b", flag(p.b)});
  typed.push_back({"i", flag(p.i)});
  // True when the flags say nothing and no known cap was read, so a cap with an unknown value
  // passes through as it was. Setting `all_caps` on such a record makes this false, and the typed
  // value takes the place of the old one.
  bool keep_cap = !p.cap_read && !p.all_caps && !p.small_caps;
  if (!keep_cap) {
    // A true flag wins; a flag that is present but false gives none; and with both unset after a
    // known cap was read, the value stays empty, which is how clearing the flags drops the
    // attribute.
    std::optional<std::string> cap;
    if (p.all_caps == true) {
      cap = "all";
    } else if (p.small_caps == true) {
      cap = "small";
    } else if (p.all_caps || p.small_caps) {
      cap = "none";
    }
    typed.push_back({"cap", std::move(cap)});
  }
  typed.push_back({"u", p.u ? std::optional<std::string>(underline_token(*p.u)) : std::nullopt});
  typed.push_back(
      {"strike", p.strike ? std::optional<std::string>(strike_token(*p.strike)) : std::nullopt});
  std::optional<std::string> spc;
  if (p.spc) {
    auto text = format_character_spacing(*p.spc);
    if (!text) return std::unexpected(text.error());
    spc = std::move(*text);
  }
  typed.push_back({"spc", std::move(spc)});
  if (p.baseline) {
    if (auto ok = parse_baseline(*p.baseline); !ok) return std::unexpected(ok.error());
  }
  typed.push_back({"baseline", p.baseline});
  TagBuilder tag(name);
  // Tokens exist when the source element had attributes, and then carry the unmodelled ones too:
  // `p.attributes` is not consulted on this branch. Code that edits those pairs must therefore
  // edit the tokens as well, as set_run_language does.
  if (!p.attribute_tokens.empty()) {
    append_attributes_in_source_order(tag, typed, p.attribute_tokens);
  } else {
    for (const auto& a : typed) {
      if (a.value) tag.attr(a.name, *a.value);
    }
    for (const auto& a : p.attributes) {
      if (a.name == "cap" && !keep_cap) continue;
      tag.attr(a.name, a.value);
    }
  }
  // Kept children are written as raw text and may use prefixes declared around the source element.
  // Those not in force at the target are declared on this tag, which has to happen before its text
  // is taken below.
  if (auto ok = add_missing_declarations(tag, bindings_not_in_force(p.needed_declarations, scope));
      !ok) {
    return std::unexpected(ok.error());
  }

  // A new modelled child must be added to this test: without it, a record holding only that child
  // would be written as an empty tag and the child lost.
  bool has_children = p.fill || p.highlight_source || p.highlight || p.latin || p.ea || p.cs ||
                      p.sym || p.hlink_click || p.hlink_mouse_over || !p.children.empty();
  auto opened = ensure_fixed_a_declaration(has_children ? tag.start_tag() : tag.empty_tag(), scope);
  if (!opened) return std::unexpected(opened.error());
  std::string out = std::move(*opened);
  if (has_children) {
    // At this point `out` holds just the start tag. The children are written against the bindings
    // in force inside it, so that declarations made by the tag itself are counted.
    auto own = bindings_inside_written_tag(out, scope);
    if (!own) return std::unexpected(own.error());
    const BindingList& inside = *own;
    // From here to the end tag the calls must follow the slot numbers: kept items at position n
    // come after the modelled child of slot n and before the next. An ln read first has position 0
    // and so comes out ahead of the fill, slot 2.
    xml::write_opaque_tokens_at(out, p.children, 0);
    xml::write_opaque_tokens_at(out, p.children, 1);
    if (p.fill) {
      auto ok = append_child_declaring_a(out, inside, [&](std::string& buffer) -> TextResult<void> {
        // Compares the value and not the text, so a fill that was replaced by an equal one still
        // goes out in its source spelling.
        if (p.fill_source && fill_eq(p.fill_source->value, *p.fill)) {
          buffer = p.fill_source->source;
          return {};
        }
        xml::Writer fw(buffer);
        auto written = write_fill(fw, *p.fill);
        if (!written) return std::unexpected(text_fill_error(written.error()));
        return {};
      });
      if (!ok) return std::unexpected(ok.error());
    }
    xml::write_opaque_tokens_at(out, p.children, 2);
    xml::write_opaque_tokens_at(out, p.children, 3);
    if (auto ok = append_child_declaring_a(out, inside, [&](std::string& buffer) {
          const HighlightSource* source = p.highlight_source ? &*p.highlight_source : nullptr;
          return write_highlight(p.highlight, source, declarations, buffer);
        });
        !ok) {
      return std::unexpected(ok.error());
    }
    // Slots 5 and 6 have no modelled child, so the three positions run on without a break up to
    // latin, slot 7.
    for (std::uint64_t pos : {4, 5, 6}) xml::write_opaque_tokens_at(out, p.children, pos);
    if (auto ok = append_font(out, inside, p.latin, p.latin_source, "a:latin"); !ok) return std::unexpected(ok.error());
    xml::write_opaque_tokens_at(out, p.children, 7);
    if (auto ok = append_font(out, inside, p.ea, p.ea_source, "a:ea"); !ok) return std::unexpected(ok.error());
    xml::write_opaque_tokens_at(out, p.children, 8);
    if (auto ok = append_font(out, inside, p.cs, p.cs_source, "a:cs"); !ok) return std::unexpected(ok.error());
    xml::write_opaque_tokens_at(out, p.children, 9);
    if (auto ok = append_font(out, inside, p.sym, p.sym_source, "a:sym"); !ok) return std::unexpected(ok.error());
    xml::write_opaque_tokens_at(out, p.children, 10);
    if (auto ok = append_link(out, inside, p.hlink_click, "a:hlinkClick"); !ok) return std::unexpected(ok.error());
    xml::write_opaque_tokens_at(out, p.children, 11);
    if (auto ok = append_link(out, inside, p.hlink_mouse_over, "a:hlinkMouseOver"); !ok) return std::unexpected(ok.error());
    // Slots 13 and 14 are kept as text: an rtl is filed at 12 or later and an extLst at 13 or
    // later, which puts them behind the links.
    for (std::uint64_t pos : {12, 13, 14}) xml::write_opaque_tokens_at(out, p.children, pos);
    out += "</" + name + ">";
  }
  return out;
}

// The model as it was read: its source read again in the scope it was read in.
TextResult<TextCharacterProperties> text_run_properties_as_read(const TextCharacterProperties& p) {
  // `source_xml` must be set; both callers of this road test it first. A record built in code has
  // no source to read.
  return read_default_run_properties(*p.source_xml, p.read_scope);
}

// Whether the writer makes the same of the model as of the element as read.
TextResult<bool> text_run_properties_unchanged_since_read(const TextCharacterProperties& p) {
  auto read = text_run_properties_as_read(p);
  if (!read) return std::unexpected(read.error());
  // Equal records are written alike; only a changed one needs both writes.
  if (p == *read) return true;
  // Unequal records may still be written alike: with `all_caps` true, `small_caps` unset and
  // `small_caps` false both give the value all. Both writes use the same name, and each its own
  // record's bindings.
  auto then = fresh_character_properties(*read, "a:rPr", read->scope_bindings);
  if (!then) return std::unexpected(then.error());
  auto now = fresh_character_properties(p, "a:rPr", p.scope_bindings);
  if (!now) return std::unexpected(now.error());
  return *now == *then;
}

}  // namespace

// Works from the source and not from the current fields, so changes made to `p` since it was read
// do not show in the result. A record without a source gives an empty string.
TextResult<std::string> canonical_character_properties(const TextCharacterProperties& p) {
  if (!p.source_xml) return std::string();
  auto read = text_run_properties_as_read(p);
  if (!read) return std::unexpected(read.error());
  return fresh_character_properties(*read, "a:rPr", read->scope_bindings);
}

TextResult<void> write_character_properties(const TextCharacterProperties& p, xml::Writer& w,
                                            std::string_view requested,
                                            const BindingList& scope) {
  if (p.source_xml) {
    // No flag marks a changed record, because the fields can be set directly. The source is read
    // again on each write and compared, and a source that fails to read makes the write fail too.
    auto unchanged = text_run_properties_unchanged_since_read(p);
    if (!unchanged) return std::unexpected(unchanged.error());
    if (*unchanged) {
      // The source may have been read under other bindings or another element name, so it is
      // passed on together with its own bindings, the requested name and the scope it is going
      // into.
      auto same = reemit_source_element(*p.source_xml, p.scope_bindings, requested, &scope);
      if (!same) return std::unexpected(same.error());
      auto ensured = ensure_fixed_a_declaration(std::move(*same), scope);
      if (!ensured) return std::unexpected(ensured.error());
      w.raw_span(*ensured);
      return {};
    }
  }
  auto out = fresh_character_properties(p, requested, scope);
  if (!out) return std::unexpected(out.error());
  w.raw_span(*out);
  return {};
}

// Sets the language, or removes it when `lang` is empty of a value. The language is stored both as
// a pair and as a source token, and the writer uses the tokens when there are some, so both have
// to change together.
void set_run_language(TextCharacterProperties& p, const std::optional<std::string>& lang) {
  auto it = std::find_if(p.attributes.begin(), p.attributes.end(),
                         [](const AttributePair& a) { return a.name == "lang"; });
  if (lang) {
    // Returning here leaves the token alone, so an unchanged language keeps its source spelling.
    if (it != p.attributes.end() && it->value == *lang) return;
    if (it != p.attributes.end()) {
      it->value = *lang;
    } else {
      p.attributes.push_back({"lang", *lang});
    }
  } else {
    if (it == p.attributes.end()) return;
    p.attributes.erase(it);
  }
  // Without tokens the writer takes its attributes from the pairs, which are already up to date.
  if (p.attribute_tokens.empty()) return;
  auto token = std::find_if(p.attribute_tokens.begin(), p.attribute_tokens.end(),
                            [](const SourceAttributeToken& t) { return t.name() == "lang"; });
  if (!lang) {
    if (token != p.attribute_tokens.end()) p.attribute_tokens.erase(token);
    return;
  }
  // A token holds the whole attribute as it will be written, with the space before it and the
  // value escaped; the pair holds the plain value. A language new to the element is added after
  // its other tokens.
  std::string text = " lang=\"";
  xml::append_escaped_attr(text, *lang);
  text += '"';
  if (token != p.attribute_tokens.end()) {
    token->text = std::move(text);
  } else {
    p.attribute_tokens.push_back({std::move(text)});
  }
}

}  // namespace quarn::dml
