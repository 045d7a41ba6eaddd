/*
 * Parses DrawingML theme XML into ThemeData, reads just the colour scheme out of a theme override,
 * and turns ThemeError values into messages. One xml::Reader is passed down from the root through
 * themeElements to the colour, font and format schemes; each level walks its children and hands
 * the ones it knows to the function below. Within a theme, children without a typed field are kept
 * as captured bytes with a position number, so they can be written back between the same typed
 * neighbours. All levels share the reader's cursor, so a child has to be consumed before the walk
 * goes on. The first error ends the parse.
 */
#include <array>
#include <span>

#include "dml/color_resolve.hh"
#include "dml/theme.hh"

namespace quarn::dml {
namespace {

template <class T>
using ThemeResult = std::expected<T, ThemeError>;

// Serves the kinds whose message is built from `name` alone: kUnexpectedElement, kMissingElement
// and kDuplicate. The remaining fields keep what default construction gives them.
ThemeError named_error(ThemeError::Kind kind, std::string name) {
  ThemeError e;
  e.kind = kind;
  e.name = std::move(name);
  return e;
}
ThemeError theme_reader_missing(std::string name) {
  return named_error(ThemeError::Kind::kMissingElement, std::move(name));
}
ThemeError duplicate(std::string name) {
  return named_error(ThemeError::Kind::kDuplicate, std::move(name));
}
// The parent goes into `attribute`, which is where fmt_theme_error looks for it with kOutOfOrder:
// parent "fontScheme" and element "majorFont" give "DrawingML majorFont is out of schema order in
// fontScheme". Both views are copied into strings, so the error does not depend on the event they
// were taken from.
ThemeError out_of_order_error(std::string_view parent, std::string_view element) {
  ThemeError e;
  e.kind = ThemeError::Kind::kOutOfOrder;
  e.element = std::string(element);
  e.attribute = std::string(parent);
  return e;
}
// An unclosed container is reported as an XML-level error wrapped in OxmlError, not with a Kind
// chosen here. For fontScheme the missing element is named "closing DrawingML fontScheme".
ThemeError unclosed(std::string_view container) {
  return ThemeError(OxmlError(
      xml::MissingElement{"closing DrawingML " + xml::lossy_utf8(container)}));
}
ThemeError theme_reader_reader_error(const xml::ReaderError& e) { return ThemeError(OxmlError(e)); }

// Where `local` stands among `names`, a container's typed children in
// schema order; none for a child the container does not type.
std::optional<std::size_t> rank_of(std::span<const std::string_view> names,
                                   std::string_view local) {
  // The index found serves callers as the rank for Order::take and as the index into their `seen`
  // flags. The order of `names` therefore defines the accepted child order, and reordering a table
  // changes what parses.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == local) return i;
  }
  return std::nullopt;
}

// Fails as missing the first of `names` whose `seen` flag is clear.
ThemeResult<void> require_all_seen(std::span<const bool> seen,
                                   std::span<const std::string_view> names) {
  // The loop stops at the shorter span, so both must have the same length for every name to be
  // checked. Order lets a typed child be skipped; this check is what catches the gap once the walk
  // is over.
  for (std::size_t i = 0; i < seen.size() && i < names.size(); ++i) {
    if (!seen[i]) return std::unexpected(theme_reader_missing(std::string(names[i])));
  }
  return {};
}

// The result has two layers: the outer error means the attribute could not be read, while a value
// holding nullopt means it is absent. Callers have to test them separately.
ThemeResult<std::optional<std::string>> optional_attribute(const xml::StartTag& tag,
                                                           std::string_view name) {
  auto v = attribute_by_name(tag, name);
  if (!v) return std::unexpected(ThemeError(v.error()));
  return std::move(*v);
}

ThemeResult<std::string> required_attribute(const xml::StartTag& tag, std::string_view name) {
  auto v = optional_attribute(tag, name);
  if (!v) return std::unexpected(v.error());
  // Here an absent attribute becomes an error that carries both the element and the attribute
  // name, giving a message such as "DrawingML latin requires @typeface".
  if (!*v) {
    ThemeError e;
    e.kind = ThemeError::Kind::kMissingAttribute;
    e.element = element_local_name(tag);
    e.attribute = std::string(name);
    return std::unexpected(std::move(e));
  }
  return std::move(**v);
}

// Gathers the attributes that have no typed field. Names the caller has already read go into
// `excluded`; otherwise the writer, which emits typed attributes and then these pairs, would write
// the same attribute twice.
ThemeResult<AttributePairs> collect_remaining_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> excluded,
    bool drop_a_binding) {
  auto pairs = collect_attributes(tag, [&](std::string_view name) {
    // The writer declares xmlns:a on the root itself, so the root's reader asks for it to be left
    // out here. Other namespace declarations are kept, because captured child bytes may use their
    // prefixes.
    if (drop_a_binding && name == "xmlns:a") return true;
    for (std::string_view x : excluded) {
      if (x == name) return true;
    }
    return false;
  });
  if (!pairs) return std::unexpected(ThemeError(pairs.error()));
  return std::move(*pairs);
}

// The state machine shared by every container with ordered typed children.
struct Order {
  // The lowest rank still accepted. It is also recorded as the position of untyped children: a
  // value of 1 means "after the child of rank 0 and before the one of rank 1".
  std::uint32_t state = 0;
  ThemeResult<void> take(std::uint32_t rank, std::string_view parent,
                         std::string_view element) {
    // With latin, ea, cs as ranks 0, 1, 2: latin sets the state to 1, cs sets it to 3, and a later
    // ea fails because 3 > 1. A second latin fails too, as 1 > 0, so a repeated child is reported
    // as out of order and not as a duplicate.
    if (state > rank) return std::unexpected(out_of_order_error(parent, element));
    state = rank + 1;
    return {};
  }
};

// Captures a whole child element as bytes, which also moves the reader past it. `position` tells
// the writer before which typed child the bytes belong.
ThemeResult<OpaqueToken> token(xml::Reader& reader, const xml::Event& ev,
                               std::uint32_t position) {
  auto bytes = capture_element(reader, ev);
  if (!bytes) return std::unexpected(ThemeError(bytes.error()));
  return OpaqueToken{std::move(*bytes), position};
}

// Calls `visit` for each child element of `start` (text, comments and
// processing instructions are passed over) and checks that it closes.
template <class Visit>
ThemeResult<void> theme_reader_for_each_child(xml::Reader& reader, const xml::Event& start, Visit visit) {
  return walk_child_elements<ThemeError>(reader, start, visit,
                                         [&] { return unclosed(local_name(start.name())); });
}

// Used for font elements, whose children are all kept as captured bytes. With no typed sibling to
// be placed against, each token gets position 0 and the vector order alone keeps the sequence.
ThemeResult<OpaqueTokens> read_preserved_children(xml::Reader& reader, const xml::Event& start) {
  OpaqueTokens out;
  // An empty-element tag has no children and no end tag to wait for, so the walk must not be
  // started.
  if (start.kind == xml::EventKind::kEmpty) return out;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    auto t = token(reader, ev, 0);
    if (!t) return std::unexpected(t.error());
    out.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return out;
}

// Attributes are read before the children, so a missing typeface is reported ahead of any problem
// inside the element. The child walk comes last because it moves the reader on.
ThemeResult<ThemeTextFont> read_text_font(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  ThemeTextFont font;
  auto typeface = required_attribute(tag, "typeface");
  if (!typeface) return std::unexpected(typeface.error());
  font.typeface = std::move(*typeface);
  auto attrs = collect_remaining_attributes(tag, {"typeface"}, false);
  if (!attrs) return std::unexpected(attrs.error());
  font.attributes = std::move(*attrs);
  auto children = read_preserved_children(reader, ev);
  if (!children) return std::unexpected(children.error());
  font.opaque = std::move(*children);
  return font;
}

// Like read_text_font, but with two required attributes; `script` is checked first, so it is the
// one named when both are missing.
ThemeResult<ThemeScriptFont> read_script_font(xml::Reader& reader, const xml::Event& ev) {
  const xml::StartTag tag = ev.tag();
  ThemeScriptFont font;
  auto script = required_attribute(tag, "script");
  if (!script) return std::unexpected(script.error());
  font.script = std::move(*script);
  auto typeface = required_attribute(tag, "typeface");
  if (!typeface) return std::unexpected(typeface.error());
  font.typeface = std::move(*typeface);
  auto attrs = collect_remaining_attributes(tag, {"script", "typeface"}, false);
  if (!attrs) return std::unexpected(attrs.error());
  font.attributes = std::move(*attrs);
  auto children = read_preserved_children(reader, ev);
  if (!children) return std::unexpected(children.error());
  font.opaque = std::move(*children);
  return font;
}

// Reads majorFont or minorFont: latin, ea and cs once each in that order, then any number of font
// entries. Untyped children may stand anywhere between them.
ThemeResult<FontCollection> read_font_collection(xml::Reader& reader, const xml::Event& start) {
  static constexpr std::string_view kTyped[] = {"latin", "ea", "cs"};
  FontCollection fc;
  bool seen[3] = {false, false, false};
  Order order;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    const std::string_view local = local_name(ev.name());
    if (const auto rank = rank_of(kTyped, local)) {
      // The name for the error comes from kTyped, which has static lifetime, and the check runs
      // before the font is read, so a misplaced child is refused without being parsed.
      if (auto ok = order.take(static_cast<std::uint32_t>(*rank), "font collection", kTyped[*rank]);
          !ok) {
        return std::unexpected(ok.error());
      }
      auto font = read_text_font(reader, ev);
      if (!font) return std::unexpected(font.error());
      (*rank == 0 ? fc.latin : *rank == 1 ? fc.ea : fc.cs) = std::move(*font);
      seen[*rank] = true;
    } else if (local == "font") {
      // The state reaches 3 only once cs has been taken, so a font entry before cs is refused. If
      // latin or ea was skipped the entry is accepted here, and require_all_seen fails after the
      // walk.
      if (order.state < 3) {
        return std::unexpected(out_of_order_error("font collection", "font"));
      }
      // Counting script fonts in the same state gives untyped children a distinct position between
      // them. After cs and one font the state is 4, so a token found there is written back before
      // the second font. It also keeps latin, ea and cs from being accepted again.
      ++order.state;
      auto font = read_script_font(reader, ev);
      if (!font) return std::unexpected(font.error());
      fc.scripts.push_back(std::move(*font));
    } else {
      auto t = token(reader, ev, order.state);
      if (!t) return std::unexpected(t.error());
      fc.opaque.push_back(std::move(*t));
    }
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (auto all = require_all_seen(seen, kTyped); !all) return std::unexpected(all.error());
  // The start event is used again after its children have been read, so it must stay usable while
  // the reader advances. The same holds for the other container readers here.
  auto attrs = collect_remaining_attributes(start.tag(), {}, false);
  if (!attrs) return std::unexpected(attrs.error());
  fc.attributes = std::move(*attrs);
  return fc;
}

// Reads one colour slot, which must hold exactly one colour element that is_modelled_color_tag
// accepts. A second one fails as a duplicate, and none at all fails as missing.
ThemeResult<ColorSchemeSlot> read_slot(xml::Reader& reader, const xml::Event& start) {
  ColorSchemeSlot slot;
  bool has_colour = false;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    if (is_modelled_color_tag(ev.name())) {
      if (has_colour) return std::unexpected(duplicate("theme colour choice"));
      // A colour with a start tag may have children, so the reader is needed to consume them
      // through the end tag. The empty-element form is complete in its tag and is read from that
      // alone.
      auto c = ev.kind == xml::EventKind::kStart ? read_color_element(reader, ev)
                                                  : read_color_for_import(ev.tag());
      if (!c) return std::unexpected(ThemeError(c.error()));
      slot.color = std::move(*c);
      has_colour = true;
      return {};
    }
    // Only two positions exist in a slot: 0 before the colour and 1 after it.
    auto t = token(reader, ev, has_colour ? 1 : 0);
    if (!t) return std::unexpected(t.error());
    slot.opaque.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (!has_colour) return std::unexpected(theme_reader_missing("theme colour choice"));
  auto attrs = collect_remaining_attributes(start.tag(), {}, false);
  if (!attrs) return std::unexpected(attrs.error());
  slot.attributes = std::move(*attrs);
  return slot;
}

ThemeResult<ColorScheme> read_color_scheme(xml::Reader& reader, const xml::Event& start) {
  ColorScheme scheme;
  // One flag per entry of kThemeSlotNames, sharing its index with scheme.slots. The flags are
  // needed because a slot that was never read still holds a default value that looks like any
  // other.
  std::array<bool, 12> seen{};
  Order order;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    const std::string_view local = local_name(ev.name());
    if (const auto index = rank_of(kThemeSlotNames, local)) {
      if (auto ok = order.take(*index, "clrScheme", local); !ok) return std::unexpected(ok.error());
      // A slot written as an empty-element tag cannot hold a colour, so it fails before read_slot,
      // which expects a start tag with content.
      if (ev.kind == xml::EventKind::kEmpty) {
        return std::unexpected(theme_reader_missing(xml::lossy_utf8(local) + " colour"));
      }
      auto slot = read_slot(reader, ev);
      if (!slot) return std::unexpected(slot.error());
      scheme.slots[*index] = std::move(*slot);
      seen[*index] = true;
      return {};
    }
    auto t = token(reader, ev, order.state);
    if (!t) return std::unexpected(t.error());
    scheme.opaque.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  // Attributes are looked at after the walk, so an error inside a slot is reported before a
  // missing name, and a missing name before a missing slot.
  auto name = required_attribute(start.tag(), "name");
  if (!name) return std::unexpected(name.error());
  scheme.name = std::move(*name);
  if (auto all = require_all_seen(seen, kThemeSlotNames); !all) {
    return std::unexpected(all.error());
  }
  auto attrs = collect_remaining_attributes(start.tag(), {"name"}, false);
  if (!attrs) return std::unexpected(attrs.error());
  scheme.attributes = std::move(*attrs);
  return scheme;
}

// Reads majorFont and then minorFont, both required, along with the required name. The reverse
// order fails: minorFont sets the state to 2, and majorFont with rank 0 is then refused.
ThemeResult<FontScheme> read_font_scheme(xml::Reader& reader, const xml::Event& start) {
  FontScheme scheme;
  bool seen[2] = {false, false};
  Order order;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    const std::string_view local = local_name(ev.name());
    if (local == "majorFont" || local == "minorFont") {
      const int rank = local == "majorFont" ? 0 : 1;
      if (auto ok = order.take(rank, "fontScheme", local); !ok) return std::unexpected(ok.error());
      // Only the empty-element form is turned away here. A start and end tag with nothing between
      // them goes on to read_font_collection, which then reports the missing latin.
      if (ev.kind == xml::EventKind::kEmpty) {
        return std::unexpected(theme_reader_missing(std::string(local) + " children"));
      }
      auto fc = read_font_collection(reader, ev);
      if (!fc) return std::unexpected(fc.error());
      (rank == 0 ? scheme.major : scheme.minor) = std::move(*fc);
      seen[rank] = true;
      return {};
    }
    // The state is 0 before majorFont, 1 between the two fonts and 2 after minorFont, which are
    // the places the writer puts tokens back.
    auto t = token(reader, ev, order.state);
    if (!t) return std::unexpected(t.error());
    scheme.opaque.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  auto name = required_attribute(start.tag(), "name");
  if (!name) return std::unexpected(name.error());
  scheme.name = std::move(*name);
  if (!seen[0]) return std::unexpected(theme_reader_missing("majorFont"));
  if (!seen[1]) return std::unexpected(theme_reader_missing("minorFont"));
  auto attrs = collect_remaining_attributes(start.tag(), {"name"}, false);
  if (!attrs) return std::unexpected(attrs.error());
  scheme.attributes = std::move(*attrs);
  return scheme;
}

// Reads the entries of one style list; `entry` handles a typed child and
// returns false for a child the list does not type.
template <class Entry>
ThemeResult<StyleListExtras> read_style_list(xml::Reader& reader, const xml::Event& start,
                                             Entry entry, const std::size_t& count) {
  // `count` is a reference to the caller's variable, which `entry` updates as it stores entries.
  // Taken by value it would stay 0, and each untyped child would be placed before the first entry.
  StyleListExtras extras;
  auto attrs = collect_remaining_attributes(start.tag(), {}, false);
  if (!attrs) return std::unexpected(attrs.error());
  extras.attributes = std::move(*attrs);
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    // When `entry` returns true it must have consumed the child; when it returns false it must not
    // have touched the reader, because the same event is captured just below.
    auto typed = entry(ev);
    if (!typed) return std::unexpected(typed.error());
    if (*typed) return {};
    // With two fills already stored, an untyped child gets position 2: after the second entry and
    // before a third, if one follows.
    auto t = token(reader, ev, static_cast<std::uint32_t>(count));
    if (!t) return std::unexpected(t.error());
    extras.opaque.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return extras;
}

// An effectStyle without an effectLst is valid and leaves `effects` unset, so unlike the scheme
// containers the empty-element form is accepted and only its attributes are read.
ThemeResult<EffectStyle> read_effect_style(xml::Reader& reader, const xml::Event& start) {
  EffectStyle style;
  if (start.kind == xml::EventKind::kStart) {
    auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
      if (local_name(ev.name()) == "effectLst") {
        if (style.effects) return std::unexpected(duplicate("effectLst"));
        // The element is first captured whole, since read_effect_list works on bytes and not on
        // the reader. The capture also leaves the reader after the child, ready for the walk to
        // continue.
        auto bytes = capture_element(reader, ev);
        if (!bytes) return std::unexpected(ThemeError(bytes.error()));
        auto list = read_effect_list(*bytes);
        if (!list) return std::unexpected(ThemeError(list.error()));
        style.effects = std::move(*list);
        return {};
      }
      auto t = token(reader, ev, style.effects ? 1 : 0);
      if (!t) return std::unexpected(t.error());
      style.opaque.push_back(std::move(*t));
      return {};
    });
    if (!walked) return std::unexpected(walked.error());
  }
  auto attrs = collect_remaining_attributes(start.tag(), {}, false);
  if (!attrs) return std::unexpected(attrs.error());
  style.attributes = std::move(*attrs);
  return style;
}

// Reads the four style lists in the order of kLists. Each is required, but a list written with
// start and end tags may have no entries. The name is optional here, unlike in the colour and font
// schemes.
ThemeResult<FormatScheme> read_format_scheme(xml::Reader& reader, const xml::Event& start) {
  FormatScheme scheme;
  bool seen[4] = {false, false, false, false};
  static constexpr std::string_view kLists[] = {"fillStyleLst", "lnStyleLst", "effectStyleLst",
                                                "bgFillStyleLst"};
  Order order;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    const auto found = rank_of(kLists, local_name(ev.name()));
    if (!found) {
      auto t = token(reader, ev, order.state);
      if (!t) return std::unexpected(t.error());
      scheme.opaque.push_back(std::move(*t));
      return {};
    }
    const auto rank = static_cast<std::uint32_t>(*found);
    if (auto ok = order.take(rank, "fmtScheme", kLists[rank]); !ok) {
      return std::unexpected(ok.error());
    }
    // An empty-element list is refused, which is why the writer gives even an empty list separate
    // start and end tags.
    if (ev.kind == xml::EventKind::kEmpty) {
      return std::unexpected(theme_reader_missing(std::string(kLists[rank]) + " entries"));
    }
    ThemeResult<StyleListExtras> extras;
    if (rank == 0 || rank == 3) {
      // Ranks 0 and 3 hold the same kind of entries and differ only in the target vector. Order
      // accepts each list once, so the vector is empty at this point and its size equals the
      // entries read from this list.
      std::vector<Fill>& fills = rank == 0 ? scheme.fill_styles : scheme.bg_fill_styles;
      std::size_t count = 0;
      extras = read_style_list(
          reader, ev,
          [&](const xml::Event& child) -> ThemeResult<bool> {
            // The full element name is tested here, prefix included, while the other two list
            // kinds compare the local name. False leaves the child to be captured by
            // read_style_list.
            if (!is_fill_name(child.name())) return false;
            auto bytes = capture_element(reader, child);
            if (!bytes) return std::unexpected(ThemeError(bytes.error()));
            auto fill = read_fill(*bytes);
            if (!fill) return std::unexpected(ThemeError(fill.error()));
            fills.push_back(std::move(*fill));
            count = fills.size();
            return true;
          },
          count);
    } else if (rank == 1) {
      std::size_t count = 0;
      extras = read_style_list(
          reader, ev,
          [&](const xml::Event& child) -> ThemeResult<bool> {
            if (local_name(child.name()) != "ln") return false;
            auto bytes = capture_element(reader, child);
            if (!bytes) return std::unexpected(ThemeError(bytes.error()));
            auto line = read_line_properties(*bytes, {});
            if (!line) return std::unexpected(ThemeError(line.error()));
            scheme.line_styles.push_back(std::move(*line));
            // Updated after the push so that the next untyped child is placed behind this line.
            count = scheme.line_styles.size();
            return true;
          },
          count);
    } else {
      std::size_t count = 0;
      extras = read_style_list(
          reader, ev,
          [&](const xml::Event& child) -> ThemeResult<bool> {
            if (local_name(child.name()) != "effectStyle") return false;
            // Effect styles are read straight from the shared reader, without a capture first,
            // because read_effect_style walks the children itself.
            auto style = read_effect_style(reader, child);
            if (!style) return std::unexpected(style.error());
            scheme.effect_styles.push_back(std::move(*style));
            count = scheme.effect_styles.size();
            return true;
          },
          count);
    }
    if (!extras) return std::unexpected(extras.error());
    // The table is indexed by rank, so its order must match kLists: fill, line, effect, background
    // fill.
    StyleListExtras* slots[] = {&scheme.fill_style_extras, &scheme.line_style_extras,
                                &scheme.effect_style_extras, &scheme.bg_fill_style_extras};
    *slots[rank] = std::move(*extras);
    seen[rank] = true;
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  auto name = optional_attribute(start.tag(), "name");
  if (!name) return std::unexpected(name.error());
  scheme.name = std::move(*name);
  if (auto all = require_all_seen(seen, kLists); !all) return std::unexpected(all.error());
  auto attrs = collect_remaining_attributes(start.tag(), {"name"}, false);
  if (!attrs) return std::unexpected(attrs.error());
  scheme.attributes = std::move(*attrs);
  return scheme;
}

// Reads the three schemes in the fixed order clrScheme, fontScheme, fmtScheme. For instance,
// fontScheme followed directly by fmtScheme passes the order check, and the parse then fails as
// missing clrScheme.
ThemeResult<ThemeElements> read_elements(xml::Reader& reader, const xml::Event& start) {
  ThemeElements elements;
  bool seen[3] = {false, false, false};
  static constexpr std::string_view kNames[] = {"clrScheme", "fontScheme", "fmtScheme"};
  Order order;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    const auto found = rank_of(kNames, local_name(ev.name()));
    if (!found) {
      auto t = token(reader, ev, order.state);
      if (!t) return std::unexpected(t.error());
      elements.opaque.push_back(std::move(*t));
      return {};
    }
    const auto rank = static_cast<std::uint32_t>(*found);
    if (auto ok = order.take(rank, "themeElements", kNames[rank]); !ok) {
      return std::unexpected(ok.error());
    }
    if (ev.kind == xml::EventKind::kEmpty) {
      return std::unexpected(theme_reader_missing(std::string(kNames[rank]) + " children"));
    }
    if (rank == 0) {
      auto s = read_color_scheme(reader, ev);
      if (!s) return std::unexpected(s.error());
      elements.color_scheme = std::move(*s);
    } else if (rank == 1) {
      auto s = read_font_scheme(reader, ev);
      if (!s) return std::unexpected(s.error());
      elements.font_scheme = std::move(*s);
    } else {
      auto s = read_format_scheme(reader, ev);
      if (!s) return std::unexpected(s.error());
      elements.format_scheme = std::move(*s);
    }
    seen[rank] = true;
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  if (auto all = require_all_seen(seen, kNames); !all) return std::unexpected(all.error());
  auto attrs = collect_remaining_attributes(start.tag(), {}, false);
  if (!attrs) return std::unexpected(attrs.error());
  elements.attributes = std::move(*attrs);
  return elements;
}

// Expects a root with a start tag, as the empty form is turned away in parse_theme. There is a
// single typed child, so a flag takes the place of Order, and a second themeElements is reported
// as a duplicate.
ThemeResult<ThemeData> read_theme_elements(xml::Reader& reader, const xml::Event& start) {
  ThemeData theme;
  bool seen = false;
  auto walked = theme_reader_for_each_child(reader, start, [&](const xml::Event& ev) -> ThemeResult<void> {
    if (local_name(ev.name()) == "themeElements") {
      if (seen) return std::unexpected(duplicate("themeElements"));
      if (ev.kind == xml::EventKind::kEmpty) {
        return std::unexpected(theme_reader_missing("themeElements children"));
      }
      auto elements = read_elements(reader, ev);
      if (!elements) return std::unexpected(elements.error());
      theme.elements = std::move(*elements);
      seen = true;
      return {};
    }
    // Tokens before themeElements get 0 and those after it get 1.
    auto t = token(reader, ev, seen ? 1 : 0);
    if (!t) return std::unexpected(t.error());
    theme.opaque.push_back(std::move(*t));
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  auto name = optional_attribute(start.tag(), "name");
  if (!name) return std::unexpected(name.error());
  theme.name = std::move(*name);
  if (!seen) return std::unexpected(theme_reader_missing("themeElements"));
  // True is passed only for the root, the one element on which the writer declares the a prefix
  // itself.
  auto attrs = collect_remaining_attributes(start.tag(), {"name"}, true);
  if (!attrs) return std::unexpected(attrs.error());
  theme.attributes = std::move(*attrs);
  return theme;
}

// The part's root element, which must be named `local`.
ThemeResult<xml::Event> read_part_root(xml::Reader& reader, std::string_view local) {
  // Skips whatever precedes the first element, such as a declaration or comments. Input that ends
  // before any element fails as missing `local`; a different root fails as unexpected. Only the
  // local name is compared, so the root may use any prefix.
  while (true) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(theme_reader_reader_error(ev.error()));
    if (ev->kind == xml::EventKind::kEof) return std::unexpected(theme_reader_missing(std::string(local)));
    if (!ev->is_element()) continue;
    if (local_name(ev->name()) != local) {
      return std::unexpected(named_error(ThemeError::Kind::kUnexpectedElement, xml::lossy_utf8(ev->name())));
    }
    return std::move(*ev);
  }
}

}  // namespace

std::expected<ThemeData, ThemeError> parse_theme(std::string_view bytes) {
  xml::Reader reader(bytes);
  auto root = read_part_root(reader, "theme");
  if (!root) return std::unexpected(root.error());
  // A root in empty-element form has no end tag to walk to, and it lacks the required child
  // anyway.
  if (root->kind == xml::EventKind::kEmpty) return std::unexpected(theme_reader_missing("themeElements"));
  return read_theme_elements(reader, *root);
}

// An override need not carry a colour scheme: nullopt is a successful result meaning there is
// none, while an error means the part could not be read.
std::expected<std::optional<ColorScheme>, ThemeError> parse_theme_override_color_scheme(std::string_view bytes) {
  xml::Reader reader(bytes);
  auto root = read_part_root(reader, "themeOverride");
  if (!root) return std::unexpected(root.error());
  if (root->kind == xml::EventKind::kEmpty) return std::optional<ColorScheme>{};
  std::optional<ColorScheme> scheme;
  auto walked = theme_reader_for_each_child(reader, *root, [&](const xml::Event& ev) -> ThemeResult<void> {
    // Only the first clrScheme is used; a later one is skipped and not reported as a duplicate.
    // The skipped child is still captured, because that moves the reader past it, and the bytes
    // are then dropped.
    if (scheme || local_name(ev.name()) != "clrScheme") {
      // Its font and format schemes are passed over.
      auto skipped = token(reader, ev, 0);
      if (!skipped) return std::unexpected(skipped.error());
      return {};
    }
    auto read = read_color_scheme(reader, ev);
    if (!read) return std::unexpected(read.error());
    scheme = std::move(*read);
    return {};
  });
  if (!walked) return std::unexpected(walked.error());
  return scheme;
}

std::string fmt_theme_error(const ThemeError& e) {
  using K = ThemeError::Kind;
  // The first five kinds wrap an error from another module and yield an empty string when that
  // payload is not set. The others build their text from the string fields, so which fields must
  // be filled depends on the kind.
  switch (e.kind) {
    case K::kXml: return e.xml ? fmt_oxml_error(*e.xml) : std::string();
    case K::kColor: return e.color ? fmt_color_error(*e.color) : std::string();
    case K::kFill: return e.fill ? fmt_fill_error(*e.fill) : std::string();
    case K::kLine: return e.line ? fmt_line_error(*e.line) : std::string();
    case K::kEffect: return e.effect ? fmt_effect_error(*e.effect) : std::string();
    case K::kUnexpectedElement: return "unexpected DrawingML theme element: " + e.name;
    case K::kMissingElement: return "DrawingML theme requires " + e.name;
    case K::kDuplicate: return "DrawingML theme contains duplicate " + e.name;
    case K::kMissingAttribute: return "DrawingML " + e.element + " requires @" + e.attribute;
    case K::kOutOfOrder:
      return "DrawingML " + e.element + " is out of schema order in " + e.attribute;
  }
  // Reached only if `kind` holds a value outside the cases above.
  return {};
}

}  // namespace quarn::dml
