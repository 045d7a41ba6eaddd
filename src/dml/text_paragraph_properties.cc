/*
 * Turns one paragraph-properties element into a record and back, so that what was not edited
 * returns as its own text and what was edited is rebuilt around the pieces the model does not
 * cover. Reading takes the attributes first, then feeds the children one at a time through a slot
 * table that rejects duplicates and gives each unmodelled child a position between slots. The
 * record also keeps its source text, its bindings and the scope it was read in, and the writer
 * needs all three to decide whether anything changed. If nothing did, the source is emitted again;
 * otherwise the tag, typed children and preserved tokens are written in slot order. The remaining
 * functions edit bullets or answer questions about bullets and tabs from the preserved tokens.
 */
#include "dml/text_paragraph_properties.hh"

#include <algorithm>
#include <charconv>

#include "dml/text_attributes.hh"
#include "dml/text_canonical.hh"
#include "dml/text_reader_support.hh"
#include "dml/text_read_back.hh"
#include "dml/text_reading.hh"
#include "dml/text_record_memo.hh"
#include "xml/attributes.hh"
#include "xml/opaque.hh"

namespace quarn::dml {

namespace {

// The position in this array is the numeric value of the matching TextAlignment enumerator,
// because both conversions below cast between the two. "ctr" at index 1 is kCenter, so reordering
// or inserting on one side alone changes what documents mean.
constexpr std::string_view kAlignmentTokens[] = {"l", "ctr", "r", "just", "justLow", "dist",
                                                 "thaiDist"};

// Progress through the children of one element; it lives for a single read and is not kept in the
// record.
struct ReadState {
  // The highest slot met so far, 0 before the first slotted child. It never goes down, so a child
  // that arrives late does not pull the position of later tokens back.
  std::uint32_t counter = 0;
  // Indexed directly by slot number 1 to 10, hence the extra element; index 0 stays unused.
  std::array<bool, kParagraphPropertySlots + 1> seen{};
};

// Pairs a child's text with a copy of the value read from it, which lets the writer later tell
// whether the value was edited. With `keep` false there is no snapshot and the child is written
// fresh.
template <class T>
std::optional<ChildSnapshot<T>> snapshot_of(bool keep, const std::string& xml, const T& value) {
  if (!keep) return std::nullopt;
  return ChildSnapshot<T>{xml, value};
}

// Files one captured child into the record: a modelled child becomes a typed value plus an
// optional snapshot, and anything else becomes a preserved token. The first error ends the read of
// the whole element.
TextResult<void> read_child(TextParagraphProperties& p, const std::string& local,
                            std::string xml, ReadState& state, const TextElementScope& scope) {
  auto slot = paragraph_property_child_slot(local);
  if (slot) {
    // Alternatives share a slot, so this rejects more than a repeated name: a:buNone followed by
    // a:buChar fails as a duplicate, since both are slot 7.
    if (state.seen[*slot]) return std::unexpected(duplicate_element_error(local));
    state.seen[*slot] = true;
  }
  // Creates the bullet group on first use, so a paragraph with no typed bullet child keeps an
  // empty box, even if it has preserved ones such as a:buBlip.
  const auto bullets = [&p]() -> TextParagraphBullets& {
    if (!p.bullets) p.bullets.emplace();
    return *p.bullets;
  };
  const auto preserve = [&] {
    // Position k means after slot k and before slot k + 1. A slotted child therefore gets at least
    // its own slot less one: a:tabLst (slot 8) read when the counter is 2 gets position 7, not 2,
    // and so still lands behind any bullet child added later. A child without a slot stays at the
    // counter.
    std::uint32_t position =
        slot ? std::max<std::uint32_t>(state.counter, static_cast<std::uint32_t>(*slot - 1))
             : state.counter;
    p.children.push_back({std::move(xml), position});
  };
  bool keep = is_bound_drawingml_child(xml, scope.source_bindings);
  if (local == "lnSpc" || local == "spcBef" || local == "spcAft") {
    auto s = read_text_spacing(xml, local);
    if (!s) return std::unexpected(s.error());
    auto& field = local == "lnSpc" ? p.lnSpc : local == "spcBef" ? p.spcBef : p.spcAft;
    auto& source = local == "lnSpc" ? p.lnSpc_source
                   : local == "spcBef" ? p.spcBef_source
                                       : p.spcAft_source;
    // The snapshot copies the value, so it has to be taken before the move that follows; the
    // bullet branches below keep the same order.
    source = snapshot_of(keep, xml, *s);
    field = std::move(*s);
  } else if (local == "defRPr") {
    auto r = read_default_run_properties(xml, scope);
    if (!r) return std::unexpected(r.error());
    p.defRPr = std::move(*r);
  } else if (local == "buClr") {
    auto c = read_bullet_color(xml);
    if (!c) return std::unexpected(c.error());
    // The result has three outcomes: an error, a colour, or a success without a colour. Only the
    // last one is preserved, and `xml` is still intact there because nothing has moved from it
    // yet.
    if (!*c) {
      // A valid colour the model does not represent: kept whole in its slot.
      preserve();
    } else {
      p.bullet_color_source = snapshot_of(keep, xml, **c);
      bullets().color = std::move(**c);
    }
  } else if (local == "buSzPct" || local == "buSzPts") {
    auto s = read_bullet_size_choice(xml);
    if (!s) return std::unexpected(s.error());
    p.bullet_size_source = snapshot_of(keep, xml, *s);
    bullets().size = std::move(*s);
  } else if (local == "buFont") {
    auto f = read_text_font(xml, "buFont");
    if (!f) return std::unexpected(f.error());
    p.bullet_typeface_source = snapshot_of(keep, xml, *f);
    bullets().typeface = std::move(*f);
  } else if (local == "buNone" || local == "buChar" || local == "buAutoNum") {
    auto b = read_bullet(xml, local);
    if (!b) return std::unexpected(b.error());
    p.bullet_source = snapshot_of(keep, xml, *b);
    bullets().bullet = std::move(*b);
  } else {
    preserve();
  }
  // Advanced only after the child is filed, so that a preserved child is placed before its own
  // slot boundary while a comment that follows it is placed after. With a:tabLst the child gets
  // position 7 and the next comment position 8.
  if (slot) state.counter = std::max<std::uint32_t>(state.counter, static_cast<std::uint32_t>(*slot));
  return {};
}

// A typed child: its snapshot text while the value is unchanged, else fresh.
template <class T, class F>
TextResult<void> append_slot(std::string& out, const BindingList& scope,
                             const std::optional<T>& value,
                             const OptionalBox<ChildSnapshot<T>>& source, F&& write) {
  // An absent value writes nothing even when a snapshot is still there, so clearing a field is
  // enough to remove its child.
  if (!value) return {};
  return append_child_declaring_a(out, scope, [&](std::string& buffer) -> TextResult<void> {
    // Compares values rather than relying on a changed flag: an edit that is later undone gets the
    // original text back, and a snapshot left over from a replaced value is ignored.
    if (source && source->value == *value) {
      buffer = source->source;
      return {};
    }
    xml::Writer w(buffer);
    return write(*value, w);
  });
}

// The model as it was read: its source read again in the scope it was read in.
TextResult<TextParagraphProperties> text_paragraph_properties_as_read(const TextParagraphProperties& p) {
  return read_paragraph_properties(*p.source_xml, p.read_scope);
}

// The element under "a:pPr" in its own bindings, as the model rules make it
// without the source.
TextResult<std::string> sourceless_bytes(const TextParagraphProperties& p) {
  // Works on a copy because dropping the source is only meant for this one write. Without a
  // source, write_element skips its unchanged check; that also ends the recursion, since the check
  // itself calls this function.
  TextParagraphProperties copy = p;
  copy.source_xml.reset();
  return write_paragraph_properties_to_bytes(copy);
}

// Whether the writer makes the same of the model as of the element as read.
TextResult<bool> text_paragraph_properties_unchanged_since_read(const TextParagraphProperties& p) {
  // The levels of one style are written for text body after text body.
  auto read = read_back<TextParagraphProperties, 16>(*p.source_xml, p.read_scope, read_paragraph_properties);
  if (!read) return std::unexpected(read.error());
  ReadBack<TextParagraphProperties>& back = **read;
  // Equal records are written alike; only a changed one needs both writes.
  if (p == back.read) return true;
  auto then = written_form(back, sourceless_bytes);
  if (!then) return std::unexpected(then.error());
  auto now = sourceless_bytes(p);
  if (!now) return std::unexpected(now.error());
  // Compares written bytes, so records that differ only in something the writer does not express
  // still count as unchanged.
  return *now == **then;
}

// Produces the whole element as a string, either from the source or rebuilt. `scope` holds the
// bindings at the destination, which may differ from the record's own, so declarations the
// destination lacks are added to the tag.
TextResult<std::string> write_element(const TextParagraphProperties& p, std::string_view requested,
                                      const BindingList& scope) {
  std::string name = writer_element_name(requested, p.element_name, p.bindings);
  bool source_mode = false;
  if (p.source_xml) {
    source_mode = true;
    auto own = binding_uri(p.bindings, qname_prefix(p.element_name));
    // The source is reused only if the prefix of the element name resolves to the DrawingML main
    // namespace in the record's own bindings. Otherwise the element is rebuilt, though its source
    // still serves below to find the namespaces it needs.
    if (own && *own == kDrawingMlMainUri) {
      auto unchanged = text_paragraph_properties_unchanged_since_read(p);
      if (!unchanged) return std::unexpected(unchanged.error());
      if (*unchanged) {
        auto same = reemit_source_element(*p.source_xml, p.bindings, name, &scope);
        if (!same) return std::unexpected(same.error());
        return ensure_fixed_a_declaration(std::move(*same), scope);
      }
    }
  }
  // Holds the six modelled attributes in the order they are written when there is no source order.
  // Absent ones are entered without a value, so the list names all six either way.
  std::vector<TypedAttribute> typed;
  const auto margin = [&](std::string_view attr, const std::optional<std::int32_t>& v,
                          std::int32_t min) -> TextResult<void> {
    if (!v) {
      typed.push_back({attr, std::nullopt});
      return {};
    }
    std::string text = std::to_string(*v);
    // Sends the formatted number through the parser the reader uses, with the same bounds, so a
    // margin set in code is held to the limits of one read from a file. The parsed result is not
    // needed, only the verdict.
    auto ok = parse_integer_attribute(name, attr, text, min, kMaxParagraphMargin);
    if (!ok) return std::unexpected(ok.error());
    typed.push_back({attr, std::move(text)});
    return {};
  };
  if (auto ok = margin("marL", p.marL, 0); !ok) return std::unexpected(ok.error());
  if (auto ok = margin("marR", p.marR, 0); !ok) return std::unexpected(ok.error());
  // The level is unsigned, so only the upper bound needs a check: 8 is written, 9 is an error.
  if (p.lvl && *p.lvl > kMaxParagraphLevel) {
    return std::unexpected(invalid_text_attribute_error(name, "lvl", std::to_string(*p.lvl)));
  }
  typed.push_back({"lvl", p.lvl ? std::optional<std::string>(std::to_string(*p.lvl)) : std::nullopt});
  if (auto ok = margin("indent", p.indent, -kMaxParagraphMargin); !ok) {
    return std::unexpected(ok.error());
  }
  typed.push_back(
      {"algn", p.algn ? std::optional<std::string>(alignment_token(*p.algn)) : std::nullopt});
  typed.push_back({"rtl", p.rtl ? std::optional<std::string>(*p.rtl ? "1" : "0") : std::nullopt});
  TagBuilder tag(name);
  if (!p.attribute_tokens.empty()) {
    append_attributes_in_source_order(tag, typed, p.attribute_tokens);
  } else {
    for (const auto& a : typed) {
      if (a.value) tag.attr(a.name, *a.value);
    }
    for (const auto& a : p.attributes) {
      // rtl is held twice, as a typed value and among the general attributes, because the reader
      // does not exclude it from the latter. The typed value has already been written above;
      // without this test the tag would carry rtl twice.
      if (a.name != "rtl") tag.attr(a.name, a.value);
    }
  }
  // With a source, the scan covers the complete element, because its preserved children and
  // snapshots are copied verbatim and may use prefixes that the new start tag does not show.
  auto needed = needed_namespace_declarations(source_mode ? std::string_view(*p.source_xml)
                                                          : std::string_view(tag.empty_tag()),
                                              p.bindings);
  if (!needed) return std::unexpected(needed.error());
  if (auto ok = add_missing_declarations(tag, bindings_not_in_force(*needed, scope)); !ok) {
    return std::unexpected(ok.error());
  }

  // Decides between a self-closing tag and a start and end pair. A bullet group that exists but
  // has no members counts as content here, so it gives a pair with nothing between.
  bool empty = !p.lnSpc && !p.spcBef && !p.spcAft && !p.bullets && !p.defRPr && p.children.empty();
  auto opened = ensure_fixed_a_declaration(empty ? tag.empty_tag() : tag.start_tag(), scope);
  if (!opened) return std::unexpected(opened.error());
  std::string out = std::move(*opened);
  if (empty) return out;
  // Taken from the finished tag, after every declaration has been added, so that the children see
  // what is really in force and need not declare it again.
  auto own = bindings_inside_written_tag(out, scope);
  if (!own) return std::unexpected(own.error());
  const BindingList& inside = *own;
  const auto spacing = [&](std::string_view qname) {
    return [qname](const TextSpacing& s, xml::Writer& w) { return write_text_spacing(s, w, qname); };
  };
  // From here to the end tag, tokens and typed children alternate: tokens at position k, then
  // typed slot k + 1. The order is fixed, so children read out of order come out in slot order.
  // Each position from 0 to 10 must be visited once, or the tokens there would be lost or
  // repeated.
  xml::write_opaque_tokens_at(out, p.children, 0);
  if (auto ok = append_slot(out, inside, p.lnSpc, p.lnSpc_source, spacing("a:lnSpc")); !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 1);
  if (auto ok = append_slot(out, inside, p.spcBef, p.spcBef_source, spacing("a:spcBef")); !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 2);
  if (auto ok = append_slot(out, inside, p.spcAft, p.spcAft_source, spacing("a:spcAft")); !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 3);
  // Stands in for a missing bullet group, so that the four calls below find empty members and
  // write nothing, without a test around each.
  static const TextParagraphBullets kNone;
  const TextParagraphBullets& b = p.bullets ? *p.bullets : kNone;
  if (auto ok = append_slot(out, inside, b.color, p.bullet_color_source,
                            [](const TextBulletColor& c, xml::Writer& w) {
                              return write_bullet_color(c, w);
                            });
      !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 4);
  if (auto ok = append_slot(out, inside, b.size, p.bullet_size_source,
                            [](const TextBulletSize& s, xml::Writer& w) {
                              return write_bullet_size(s, w);
                            });
      !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 5);
  if (auto ok = append_slot(out, inside, b.typeface, p.bullet_typeface_source,
                            [](const TextBulletTypeface& f, xml::Writer& w) {
                              return write_bullet_typeface(f, w);
                            });
      !ok) {
    return std::unexpected(ok.error());
  }
  xml::write_opaque_tokens_at(out, p.children, 6);
  if (auto ok = append_slot(out, inside, b.bullet, p.bullet_source,
                            [](const TextBullet& x, xml::Writer& w) { return write_bullet(x, w); });
      !ok) {
    return std::unexpected(ok.error());
  }
  // Two positions in a row because slot 8, a:tabLst, has no typed value: it is itself a token at
  // position 7, and position 8 holds what followed it.
  xml::write_opaque_tokens_at(out, p.children, 7);
  xml::write_opaque_tokens_at(out, p.children, 8);
  // Default run properties have no snapshot in this record; their own writer gets the record and
  // the bindings in force inside this element.
  if (p.defRPr) {
    auto ok = append_child_declaring_a(out, inside, [&](std::string& buffer) {
      xml::Writer w(buffer);
      return write_character_properties(*p.defRPr, w, "a:defRPr", inside);
    });
    if (!ok) return std::unexpected(ok.error());
  }
  // Slot 10, a:extLst, is likewise only a token. It is stored at position 9, and anything behind
  // it at position 10.
  xml::write_opaque_tokens_at(out, p.children, 9);
  xml::write_opaque_tokens_at(out, p.children, 10);
  out += "</" + name + ">";
  return out;
}

}  // namespace

std::optional<TextAlignment> alignment_from_token(std::string_view token) {
  for (std::size_t i = 0; i < std::size(kAlignmentTokens); ++i) {
    if (kAlignmentTokens[i] == token) return static_cast<TextAlignment>(i);
  }
  return std::nullopt;
}

std::string_view alignment_token(TextAlignment a) {
  // Indexes without a bounds check, so the argument must be one of the declared enumerators.
  return kAlignmentTokens[static_cast<std::size_t>(a)];
}

std::optional<std::size_t> paragraph_property_child_slot(std::string_view local) {
  struct Entry {
    std::string_view name;
    std::size_t slot;
  };
  // Names that exclude one another share a number, which is what makes the reader treat two of
  // them as duplicates. The numbers also fix the write order and the meaning of stored positions,
  // so changing one means changing write_element as well.
  static constexpr Entry kSlots[] = {
      {"lnSpc", 1},    {"spcBef", 2},   {"spcAft", 3},  {"buClr", 4},     {"buClrTx", 4},
      {"buSzPct", 5},  {"buSzPts", 5},  {"buSzTx", 5},  {"buFont", 6},    {"buFontTx", 6},
      {"buNone", 7},   {"buChar", 7},   {"buAutoNum", 7}, {"buBlip", 7},  {"tabLst", 8},
      {"defRPr", 9},   {"extLst", 10},
  };
  for (const auto& e : kSlots) {
    if (e.name == local) return e.slot;
  }
  return std::nullopt;
}

// A missing attribute is a success with no value, while an unknown token such as "center" is an
// error that names the element and the token.
TextResult<std::optional<TextAlignment>> parse_paragraph_alignment(const xml::StartTag& tag) {
  auto v = text_attribute_value(tag, "algn");
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::optional<TextAlignment>();
  auto a = alignment_from_token(**v);
  if (!a) {
    return std::unexpected(
        invalid_text_attribute_error(xml::lossy_utf8(qname_local(tag.name())), "algn", **v));
  }
  return a;
}

TextResult<std::string> source_root_local_name(std::string_view xml) {
  xml::Reader reader(xml);
  auto root = read_root_element(reader, "DrawingML text properties");
  if (!root) return std::unexpected(root.error());
  return xml::lossy_utf8(qname_local(root->name()));
}

// Fills only what the start tag alone can give. Bindings, read scope and source text are left for
// the callers, which must set them before the record can be written back from its source.
TextResult<TextParagraphProperties> read_paragraph_attributes(const xml::StartTag& tag) {
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  TextParagraphProperties p;
  std::string local = xml::lossy_utf8(qname_local(tag.name()));
  const auto integer = [&](std::string_view name, std::int32_t min,
                           std::int32_t max) -> TextResult<std::optional<std::int32_t>> {
    auto v = text_attribute_value(tag, name);
    if (!v) return std::unexpected(v.error());
    if (!*v) return std::optional<std::int32_t>();
    auto n = parse_integer_attribute(local, name, **v, min, max);
    if (!n) return std::unexpected(n.error());
    return std::optional<std::int32_t>(*n);
  };
  auto lvl = integer("lvl", 0, kMaxParagraphLevel);
  if (!lvl) return std::unexpected(lvl.error());
  // The narrowing loses nothing, because the value has already been limited to 0 to 8.
  if (*lvl) p.lvl = static_cast<std::uint8_t>(**lvl);
  auto marL = integer("marL", 0, kMaxParagraphMargin);
  if (!marL) return std::unexpected(marL.error());
  p.marL = *marL;
  auto marR = integer("marR", 0, kMaxParagraphMargin);
  if (!marR) return std::unexpected(marR.error());
  p.marR = *marR;
  auto indent = integer("indent", -kMaxParagraphMargin, kMaxParagraphMargin);
  if (!indent) return std::unexpected(indent.error());
  p.indent = *indent;
  auto algn = parse_paragraph_alignment(tag);
  if (!algn) return std::unexpected(algn.error());
  p.algn = *algn;
  auto rtl = parse_boolean_attribute(tag, local, "rtl");
  if (!rtl) return std::unexpected(rtl.error());
  p.rtl = *rtl;
  auto tokens = source_attribute_tokens(tag);
  if (!tokens) return std::unexpected(tokens.error());
  p.attribute_tokens = std::move(*tokens);
  if (auto ok = xml::check_utf8(tag.name()); !ok) return std::unexpected(text_xml_error(ok.error()));
  p.element_name = std::string(tag.name());
  // rtl is missing from this exclusion list, so it stays in `attributes` as well as in the typed
  // field; the writer allows for that.
  auto attributes = read_element_attributes(tag, {"marL", "marR", "lvl", "indent", "algn"});
  if (!attributes) return std::unexpected(attributes.error());
  p.attributes = std::move(*attributes);
  return p;
}

TextResult<TextParagraphProperties> read_empty_paragraph_properties(
    const xml::StartTag& tag, const TextElementScope& scope) {
  auto p = read_paragraph_attributes(tag);
  if (!p) return p;
  auto own = text_element_scope(tag, scope);
  if (!own) return std::unexpected(own.error());
  p->bindings = std::move(own->source_bindings);
  p->read_scope = scope;
  p->source_xml = KeptBytes::keep(tag.text);
  return p;
}

namespace {

// The children of the element whose start tag (local name `local`) `reader`
// has just read, through its end tag. `in_place`: the element lies in bytes
// marked scanned, and its default run properties are read on from `reader`
// rather than copied out and read again.
TextResult<void> read_paragraph_children(xml::Reader& reader, TextParagraphProperties& p,
                                         std::string_view local, const TextElementScope& own,
                                         bool in_place) {
  // One state for the entire element: both the in-place branch and read_child update it, so
  // duplicates and positions come out the same whichever way a child is read.
  ReadState state;
  for (;;) {
    auto ev = reader.next();
    if (!ev) return std::unexpected(text_xml_error(ev.error()));
    switch (ev->kind) {
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        auto name = drawingml_child_name(ev->tag(), own);
        if (!name) return std::unexpected(name.error());
        if (in_place && *name == "defRPr") {
          // As read_child reads a copy of it, in its slot.
          constexpr std::size_t kSlot = 9;
          // The in-place road bypasses read_child and so has to repeat its duplicate check and
          // counter step. Leaving out the counter step would put a following comment in front of
          // a:defRPr when the element is rebuilt.
          if (state.seen[kSlot]) return std::unexpected(duplicate_element_error(*name));
          state.seen[kSlot] = true;
          auto r = text_reading::read_record_once<TextCharacterProperties>(
              reader, *ev, own, text_reading::RecordRoad::kDefaultRun,
              [&] { return text_reading::read_default_run_properties_in(reader, *ev, own); });
          if (!r) return std::unexpected(r.error());
          p.defRPr = std::move(*r);
          state.counter = std::max<std::uint32_t>(state.counter, kSlot);
          break;
        }
        auto child = capture_element(reader, *ev);
        if (!child) return std::unexpected(text_xml_error(child.error()));
        if (auto ok = read_child(p, *name, std::move(*child), state, own); !ok) {
          return std::unexpected(ok.error());
        }
        break;
      }
      case xml::EventKind::kEnd:
        // Children are consumed through their own end tags before the loop goes on, so an end tag
        // seen here belongs to the element being read.
        if (qname_local(ev->name()) == local) return {};
        break;
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
      case xml::EventKind::kComment:
      case xml::EventKind::kPi:
      case xml::EventKind::kReference:  // character data written as a reference
        // White space between children is kept too, at the current counter: a line break after
        // a:lnSpc gets position 1 and is written between a:lnSpc and a:spcBef.
        p.children.push_back({event_to_bytes(*ev), state.counter});
        break;
      case xml::EventKind::kEof:
        return std::unexpected(missing_closing_error(xml::lossy_utf8(local)));
      default: break;
    }
  }
}

}  // namespace

TextResult<TextParagraphProperties> read_paragraph_properties(std::string_view xml,
                                                              const TextElementScope& scope) {
  if (auto root = source_root_local_name(xml); !root) return std::unexpected(root.error());
  xml::Reader reader(xml);
  auto root = read_root_element(reader, "DrawingML text properties");
  if (!root) return std::unexpected(root.error());
  xml::StartTag tag = root->tag();
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  TextResult<TextParagraphProperties> p;
  if (root->kind == xml::EventKind::kEmpty) {
    p = read_empty_paragraph_properties(tag, scope);
    if (!p) return p;
  } else {
    auto own = text_element_scope(tag, scope);
    if (!own) return std::unexpected(own.error());
    p = read_paragraph_attributes(tag);
    if (!p) return p;
    // Copied rather than moved, since `own` is still needed to resolve the children.
    p->bindings = own->source_bindings;
    const bool in_place = text_reading::reading_properties_in_place() &&
                          text_reading::starts_inside_scanned_bytes(*root);
    if (auto ok = read_paragraph_children(reader, *p, qname_local(tag.name()), *own, in_place);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  // Anything the check does not accept after the root element fails the read, so `xml` has to hold
  // exactly one element.
  if (auto ok = expect_end_of_content(reader); !ok) return std::unexpected(ok.error());
  p->read_scope = scope;
  // Set last and from the complete input. For an empty element this replaces the tag text stored
  // by read_empty_paragraph_properties.
  p->source_xml = KeptBytes::keep(xml);
  return p;
}

// Reads the element straight from a reader already positioned on it, instead of from a copy. On
// success the reader has moved past the element, and the record is built to match the one a
// separate copy would give.
TextResult<TextParagraphProperties> text_reading::read_paragraph_properties_in(
    xml::Reader& reader, const xml::Event& start, const TextElementScope& scope) {
  // Positions count from the element's start, as in a copy read alone.
  xml::StartTag tag = start.tag();
  tag.offset = 0;
  if (auto ok = check_drawingml_element_namespace(tag); !ok) return std::unexpected(ok.error());
  if (start.kind == xml::EventKind::kEmpty) {
    // A copy of an empty element is its tag written again.
    const std::string text = xml::serialize_empty_tag(tag);
    auto p = read_empty_paragraph_properties(xml::StartTag{text, 0, tag.name_len, true}, scope);
    if (!p) return p;
    p->read_scope = scope;
    return p;
  }
  auto own = text_element_scope(tag, scope);
  if (!own) return std::unexpected(own.error());
  auto p = read_paragraph_attributes(tag);
  if (!p) return p;
  p->bindings = own->source_bindings;
  if (auto ok = read_paragraph_children(reader, *p, qname_local(tag.name()), *own, true); !ok) {
    return std::unexpected(ok.error());
  }
  p->read_scope = scope;
  // Asked for only once the children have been read, because the extent of the element is not
  // known until the reader has passed its end tag.
  p->source_xml = KeptBytes::keep(xml::consumed_element(reader, start));
  return p;
}

TextResult<void> write_paragraph_properties(const TextParagraphProperties& p, xml::Writer& w,
                                            std::string_view name, const BindingList& scope) {
  // The element is built in full before the writer is touched, so a failure leaves no partial
  // output in `w`.
  auto out = write_element(p, name, scope);
  if (!out) return std::unexpected(out.error());
  w.raw_span(*out);
  return {};
}

TextResult<std::string> write_paragraph_properties_to_bytes(const TextParagraphProperties& p) {
  return write_element(p, "a:pPr", p.bindings);
}

// Reads the stored source again rather than writing `p`, so edits made to the record do not show
// in the result. A record without a source gives an empty string.
TextResult<std::string> canonical_paragraph_properties(const TextParagraphProperties& p) {
  if (!p.source_xml) return std::string();
  auto read = text_paragraph_properties_as_read(p);
  if (!read) return std::unexpected(read.error());
  return sourceless_bytes(*read);
}

// Replaces the whole bullet group; members missing from the new one are gone, not merged. Passing
// nothing clears typed and preserved bullet children alike.
void replace_bullet_properties(TextParagraphProperties& p,
                               std::optional<TextParagraphBullets> bullets) {
  // Tells whether a preserved child would compete with the new group. A group with only a colour
  // drops a:buClrTx but keeps a:buBlip. Keeping both colours would write two children of slot 4,
  // which the reader rejects as duplicates.
  const auto superseded = [&](const OpaqueToken& t) {
    if (token_local_name_is(t.xml, "buClrTx") || token_local_name_is(t.xml, "buClr")) {
      return !bullets || bullets->color.has_value();
    }
    if (token_local_name_is(t.xml, "buSzTx")) return !bullets || bullets->size.has_value();
    if (token_local_name_is(t.xml, "buFontTx")) return !bullets || bullets->typeface.has_value();
    if (token_local_name_is(t.xml, "buBlip")) return !bullets || bullets->bullet.has_value();
    return false;
  };
  std::erase_if(p.children, superseded);
  p.bullets = std::move(bullets);
}

bool has_preserved_picture_bullet(const std::vector<OpaqueToken>& children) {
  return std::any_of(children.begin(), children.end(),
                     [](const OpaqueToken& t) { return token_local_name_is(t.xml, "buBlip"); });
}

std::optional<std::string> preserved_picture_bullet_embed(const std::vector<OpaqueToken>& children) {
  for (const OpaqueToken& t : children) {
    if (!token_local_name_is(t.xml, "buBlip")) continue;
    xml::Reader reader(t.xml);
    while (true) {
      auto ev = reader.next();
      // Text that ends or fails before a blip is found gives the empty string, which keeps
      // "picture bullet without an embed" apart from "no picture bullet".
      if (!ev || ev->kind == xml::EventKind::kEof) return std::string();
      if (ev->kind != xml::EventKind::kStart && ev->kind != xml::EventKind::kEmpty) continue;
      const xml::StartTag tag = ev->tag();
      if (!xml::local_name_eq(tag.name(), "blip")) continue;
      return xml::attribute_by_local_name(tag, "embed").value_or("");
    }
  }
  return std::nullopt;
}

namespace {

template <class Integer>
std::optional<Integer> paragraph_tab_whole_number(std::string_view text) {
  // Accepts the text only if the number uses all of it. "914400" passes; "12.5" stops at the
  // point, and "", "+5", " 5" and values too large for `Integer` fail as well. A minus sign is
  // allowed for signed types, so callers needing a positive number test for it.
  Integer value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || at != end) return std::nullopt;
  return value;
}

// The stop an a:tab start tag gives, when its pos reads.
std::optional<TextTabStop> paragraph_tab_stop_from_tag(const xml::StartTag& tag) {
  auto pos = xml::find_attribute_value(tag, "pos");
  if (!pos || !*pos) return std::nullopt;
  const auto emu = paragraph_tab_whole_number<std::int64_t>(**pos);
  if (!emu) return std::nullopt;
  TextTabStop stop{*emu, TextTabAlignment::kLeft};
  if (auto algn = xml::find_attribute_value(tag, "algn"); algn && *algn) {
    if (**algn == "ctr") stop.algn = TextTabAlignment::kCenter;
    if (**algn == "r") stop.algn = TextTabAlignment::kRight;
    if (**algn == "dec") stop.algn = TextTabAlignment::kDecimal;
  }
  return stop;
}

}  // namespace

std::optional<std::int32_t> paragraph_default_tab_size(const TextParagraphProperties& p) {
  for (const auto& attribute : p.attributes) {
    if (attribute.name != "defTabSz") continue;
    const auto emu = paragraph_tab_whole_number<std::int32_t>(attribute.value);
    // A value of 0, a negative one or one beyond 32 bits, such as "3000000000", is passed over as
    // if the attribute were absent.
    if (emu && *emu > 0) return emu;
  }
  return std::nullopt;
}

std::optional<std::vector<TextTabStop>> paragraph_tab_stops(const TextParagraphProperties& p) {
  const auto list = std::find_if(p.children.begin(), p.children.end(),
                                 [](const OpaqueToken& t) { return token_local_name_is(t.xml, "tabLst"); });
  // Nothing means there is no list at all, while an empty vector means there is a list without
  // usable stops; callers can tell the two apart.
  if (list == p.children.end()) return std::nullopt;
  // The child was captured whole by the reader, so it reads; a fault would
  // only end the list early.
  std::vector<TextTabStop> stops;
  xml::Reader reader(list->xml);
  auto root = reader.next();
  if (!root || !root->is_element()) return stops;
  xml::SubReader children(reader, *root);
  while (true) {
    auto event = children.next();
    if (!event || event->kind == xml::EventKind::kEof) break;
    if (!event->is_element()) continue;
    if (qname_local(event->name()) == "tab") {
      if (auto stop = paragraph_tab_stop_from_tag(event->tag())) stops.push_back(*stop);
    }
    if (event->kind == xml::EventKind::kStart) {
      xml::SubReader inner(reader, *event);
      // Steps over the content of a child that has any, so that an element nested inside it is not
      // taken for a direct child of the list. Empty elements have nothing to skip.
      if (!inner.skip()) break;
    }
  }
  return stops;
}

}  // namespace quarn::dml
