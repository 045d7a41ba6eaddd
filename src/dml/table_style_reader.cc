// Reading table-style lists. Every element is read by one scheme: children
// captured as their bytes and parsed again by their own reader, modelled
// children checked against the container's slot counter, the rest kept as
// tokens at the counter.
#include <functional>

#include "dml/fill.hh"
#include "dml/table.hh"
#include "dml/table_reading.hh"
#include "dml/table_style.hh"
#include "xml/attributes.hh"

namespace quarn::dml {

using namespace table_detail;

namespace {

using ChildHandler = std::function<xml::Result<void>(std::string_view local, std::string bytes)>;

// Reads the element at the start of `text`: its local name must be `local`;
// each child goes to `on_child`. Returns the start tag (a view into `text`).
xml::Result<xml::StartTag> walk_element(std::string_view text, std::string_view local,
                                        std::string_view missing_name,
                                        std::string_view closing, bool check_prefix,
                                        const ChildHandler& on_child) {
  // This reader covers only `text`, so a nested element is parsed from its own captured bytes, and
  // nothing its reader does can move the position in the container around it.
  xml::Reader reader(text);
  auto opened = open_root_element(reader, local, missing_name, nullptr, check_prefix);
  if (!opened) return std::unexpected(opened.error());
  const xml::Event start = *opened;
  const xml::StartTag tag = start.tag();
  // Capturing consumes the child up to its end before the handler runs, so the loop next sees a
  // sibling and not a grandchild. An error from the handler ends the walk, which is how a fault
  // deep in a style reaches the caller of the outermost reader.
  const ChildVisitor visit = [&](const xml::Event& ev) -> xml::Result<void> {
    const std::string_view child = local_name(ev.name());
    auto captured = capture_element(reader, ev);
    if (!captured) return std::unexpected(captured.error());
    if (auto ok = on_child(child, std::move(*captured)); !ok) return std::unexpected(ok.error());
    return {};
  };
  if (auto ok = for_each_child_element(reader, start, closing, visit); !ok) {
    return std::unexpected(ok.error());
  }
  // The tag is handed back so that callers can read attributes after the children are done. It is
  // valid only as long as the bytes behind `text`; the handlers below keep to this by holding
  // `bytes` as their own string while the nested reader runs.
  return tag;
}

// The schema-order counter of one container.
struct SlotCounter {
  // The lowest slot still open, and also the position an unmodelled child is filed under. After
  // slot 2 is accepted the value is 3, so an unknown element that follows is kept at 3 and is
  // written back ahead of whatever belongs to slot 3.
  std::uint64_t value = 0;
  std::string_view order_message;
  // Refuses both wrong order and repetition with one comparison. After accept(2) the value is 3: a
  // second accept(2) fails because 2 < 3, accept(1) fails as well, and accept(5) passes and moves
  // the value to 6. Skipped slots are fine, since the children are optional.
  xml::Result<void> accept(std::uint64_t order) {
    if (order < value) return std::unexpected(invalid(std::string(order_message)));
    value = std::max(value, order + 1);
    return {};
  }
};

// Turns the reference reader's own error into this module's invalid-content error, so a caller
// that uses this wrapper fails on a bad reference. The border edge reader calls the underlying
// function directly because it tolerates one.
xml::Result<StyleMatrixReference> read_style_reference(std::string_view bytes) {
  auto r = read_style_matrix_reference(bytes);
  if (!r) return std::unexpected(invalid(fmt_style_reference_error(r.error())));
  return std::move(*r);
}

// Looks no further than the first attribute: one is enough to make a wrapper untypable. A failure
// while reading that attribute is passed on as an error and not taken as "no attributes".
xml::Result<bool> has_attributes(const xml::StartTag& tag) {
  xml::Attributes it(tag);
  auto a = it.next();
  if (!a) return std::unexpected(OxmlError(a.error()));
  return a->has_value();
}

// A wrapper that may hold exactly one typed child and nothing else: the
// child's bytes when it does, nothing when its form cannot be typed.
struct WrapperContent {
  std::vector<std::pair<std::string, std::string>> children;  // (local, bytes)
  bool stray_text = false;
  bool attributes = false;
  bool empty = false;
};

// Collects facts about the wrapper without judging them; the fill and edge readers decide whether
// the form can be typed. Only a read failure or a missing end tag is an error here.
xml::Result<WrapperContent> read_wrapper(std::string_view text, std::string_view closing) {
  xml::Reader reader(text);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  WrapperContent out;
  // With no element at all the result has no children, which both callers treat as a form they
  // cannot type.
  if (!*first) return out;
  const xml::Event start = **first;
  auto attrs = has_attributes(start.tag());
  if (!attrs) return std::unexpected(attrs.error());
  out.attributes = *attrs;
  out.empty = start.kind == xml::EventKind::kEmpty;
  xml::SubReader sub(reader, start);
  while (true) {
    auto ev = sub.next();
    if (!ev) return std::unexpected(OxmlError(ev.error()));
    if (ev->kind == xml::EventKind::kEof) break;
    switch (ev->kind) {
      case xml::EventKind::kText:
      case xml::EventKind::kCData:
        // Blank text is only indentation and does not count. Other text has no place in the typed
        // models, so it must mark the wrapper, or it would vanish when the wrapper is regenerated
        // from its typed child.
        if (!is_xml_blank(ev->content)) out.stray_text = true;
        break;
      // A reference counts as content whatever it stands for, because it is not resolved here.
      case xml::EventKind::kReference: out.stray_text = true; break;
      case xml::EventKind::kStart:
      case xml::EventKind::kEmpty: {
        // The name is copied because it is stored in `children` and used after this loop has moved
        // on to other events.
        std::string local(local_name(ev->name()));
        auto captured = capture_element(reader, *ev);
        if (!captured) return std::unexpected(captured.error());
        out.children.emplace_back(std::move(local), std::move(*captured));
        break;
      }
      default: break;
    }
  }
  // The loop also ends when the input runs out, so reaching this point does not prove that the end
  // tag was seen.
  if (!sub.closed()) return std::unexpected(missing(std::string(closing)));
  return out;
}

bool is_fill_choice(std::string_view local) {
  return local == "noFill" || local == "solidFill" || local == "gradFill" ||
         local == "blipFill" || local == "pattFill";
}

// An a:fill wrapper: the typed fill, or nothing when its form is kept whole.
xml::Result<std::optional<Fill>> read_fill_wrapper(std::string_view text) {
  auto content = read_wrapper(text, "closing a:fill");
  if (!content) return std::unexpected(content.error());
  std::optional<Fill> typed;
  // A typed fill is regenerated from the model alone, so anything the model cannot hold (an
  // attribute, loose text, a second child) forces the whole wrapper to be kept as bytes. An empty
  // or childless wrapper has no fill to type either.
  bool untypable = content->attributes || content->stray_text || content->empty ||
                   content->children.size() != 1;
  // The loop goes on even when the wrapper is already known to be untypable, so a recognised fill
  // inside it is still parsed and a malformed one still fails the read. With two valid fills both
  // are parsed, then the result is dropped and the caller keeps the original bytes.
  for (const auto& [local, bytes] : content->children) {
    if (!is_fill_choice(local)) {
      untypable = true;
      continue;
    }
    auto fill = read_fill(bytes);
    if (!fill) return std::unexpected(invalid(fmt_fill_error(fill.error())));
    typed = std::move(*fill);
  }
  if (untypable) return std::optional<Fill>();
  return typed;
}

// An edge wrapper (a:left ... a:insideV) holding one a:ln or one a:lnRef
// alone; neither for any other form, which is kept whole.
struct TableBorderEdge {
  std::optional<LineProperties> line;
  std::optional<StyleMatrixReference> reference;
};

// An empty edge is a valid outcome, not a failure: it tells the caller to keep the wrapper's
// bytes. The two known children differ in strictness, since a bad a:ln fails the read while a bad
// a:lnRef only leaves the edge empty.
xml::Result<TableBorderEdge> read_table_border_edge(std::string_view text) {
  auto content = read_wrapper(text, "closing table border wrapper");
  if (!content) return std::unexpected(content.error());
  TableBorderEdge edge;
  if (content->attributes || content->stray_text || content->empty || content->children.size() != 1)
    return edge;
  const auto& [local, bytes] = content->children[0];
  if (local == "ln") {
    auto line = read_table_cell_border(bytes);
    if (!line) return std::unexpected(line.error());
    edge.line = std::move(*line);
  } else if (local == "lnRef") {
    // A reference that does not read stays in the edge's kept content, whole.
    if (auto reference = read_style_matrix_reference(bytes)) edge.reference = std::move(*reference);
  }
  return edge;
}

xml::Result<TableCellBorders> read_table_cell_borders(std::string_view text) {
  TableCellBorders b;
  SlotCounter counter{0, "a:tcBdr children violate schema order"};
  // The order of this array is the slot numbering: index k here, in `kWrappers` and in `line_refs`
  // means the same edge. The writer has arrays in the same order, so a change to one has to be
  // made in the others too.
  std::optional<LineProperties>* edges[] = {&b.left,   &b.right,    &b.top,
                                            &b.bottom, &b.inside_h, &b.inside_v};
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    constexpr std::string_view kWrappers[] = {"left", "right", "top", "bottom", "insideH",
                                              "insideV"};
    // The direct line elements share slots 0 to 3 with the first four wrappers. A "left" followed
    // by "lnL" is therefore refused as a repeat: the first moves the counter to 1 and the second
    // asks for slot 0 again.
    constexpr std::string_view kLines[] = {"lnL", "lnR", "lnT", "lnB"};
    for (std::uint64_t k = 0; k < 6; ++k) {
      if (local != kWrappers[k]) continue;
      if (auto ok = counter.accept(k); !ok) return ok;
      auto edge = read_table_border_edge(bytes);
      if (!edge) return std::unexpected(edge.error());
      // A typed line replaces the wrapper completely, so no token is kept. Keeping one as well
      // would make the writer emit the same edge twice.
      if (edge->line) {
        *edges[k] = std::move(*edge->line);
        return {};
      }
      // A reference is stored for readers of the model, but its bytes are kept too, because the
      // writer regenerates edges only from typed lines and does not look at `line_refs`. It is not
      // listed as ignored, since its meaning was understood.
      if (edge->reference) {
        b.line_refs[k] = std::move(*edge->reference);
      } else {
        b.ignored_features.emplace_back("border form");
      }
      // The token goes to slot k itself, not to the counter, which accept() has already moved to k
      // + 1. At k + 1 it would still be written, but filed under the next edge's slot. The bytes
      // are moved only now because the edge was read from them above.
      push_opaque_token(b.preserved_children, k, std::move(bytes));
      return {};
    }
    for (std::uint64_t k = 0; k < 4; ++k) {
      if (local != kLines[k]) continue;
      if (auto ok = counter.accept(k); !ok) return ok;
      auto line = read_table_cell_border(bytes);
      if (!line) return std::unexpected(line.error());
      *edges[k] = std::move(*line);
      return {};
    }
    // Zero can stand for "not a diagonal" because slot 0 belongs to the left edge. Both spellings
    // of a diagonal share a slot, so an element cannot carry the same diagonal under two names.
    std::uint64_t diagonal = 0;
    if (local == "tl2br" || local == "lnTlToBr") diagonal = 6;
    if (local == "tr2bl" || local == "lnBlToTr") diagonal = 7;
    if (diagonal != 0) {
      if (auto ok = counter.accept(diagonal); !ok) return ok;
      b.ignored_features.emplace_back("diagonal border");
      push_opaque_token(b.preserved_children, diagonal, std::move(bytes));
      return {};
    }
    // An unknown child does not advance the counter. After "left" and "right" the value is 2, so
    // the token is filed at 2 and is written between the right and top edges.
    push_opaque_token(b.preserved_children, counter.value, std::move(bytes));
    return {};
  };
  auto tag = walk_element(text, "tcBdr", "a:tcBdr", "closing a:tcBdr", false, on_child);
  if (!tag) return std::unexpected(tag.error());
  // Attributes are collected with no filter, since this element has none that are modelled.
  auto attributes = collect_all_attributes(*tag);
  if (!attributes) return std::unexpected(attributes.error());
  b.preserved_attributes = std::move(*attributes);
  return b;
}

xml::Result<TableCellStyle> read_table_cell_style(std::string_view text) {
  TableCellStyle s;
  // Slots: 0 for the borders, 1 for a fill, 2 for a fill reference, 3 for 3-D properties. Unknown
  // children can end up as high as 4, when they follow a:cell3D.
  SlotCounter counter{0, "a:tcStyle children violate schema order"};
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    if (local == "tcBdr") {
      if (auto ok = counter.accept(0); !ok) return ok;
      auto borders = read_table_cell_borders(bytes);
      if (!borders) return std::unexpected(borders.error());
      s.borders = std::move(*borders);
    } else if (local == "fill") {
      if (auto ok = counter.accept(1); !ok) return ok;
      auto fill = read_fill_wrapper(bytes);
      if (!fill) return std::unexpected(fill.error());
      // Two levels of result: the outer one is a read failure, already handled, and the inner one
      // says whether the fill could be typed. If not, the bytes stay at slot 1, where the writer
      // would otherwise put the typed fill.
      if (*fill) {
        s.fill = std::move(**fill);
      } else {
        s.ignored_features.emplace_back("fill form");
        push_opaque_token(s.preserved_children, 1, std::move(bytes));
      }
    } else if (is_fill_choice(local)) {
      // A bare fill takes the same slot as a wrapped one, so the two cannot appear together. It is
      // stored in the same field, and the writer gives it an a:fill wrapper on the way out.
      if (auto ok = counter.accept(1); !ok) return ok;
      auto fill = read_fill(bytes);
      if (!fill) return std::unexpected(invalid(fmt_fill_error(fill.error())));
      s.fill = std::move(*fill);
    } else if (local == "fillRef") {
      // The counter alone would let a reference follow a typed fill, since slot 2 comes after slot
      // 1. The opposite order needs no such test: after the reference the counter is 3 and a fill
      // at slot 1 is refused.
      if (s.fill) return std::unexpected(invalid("duplicate a:tcStyle fill choice"));
      if (auto ok = counter.accept(2); !ok) return ok;
      auto ref = read_style_reference(bytes);
      if (!ref) return std::unexpected(ref.error());
      s.fill_ref = std::move(*ref);
    } else if (local == "cell3D") {
      if (auto ok = counter.accept(3); !ok) return ok;
      s.ignored_features.emplace_back("3-D properties");
      push_opaque_token(s.preserved_children, 3, std::move(bytes));
    } else {
      push_opaque_token(s.preserved_children, counter.value, std::move(bytes));
    }
    return {};
  };
  auto tag = walk_element(text, "tcStyle", "a:tcStyle", "closing a:tcStyle", false, on_child);
  if (!tag) return std::unexpected(tag.error());
  auto attributes = collect_all_attributes(*tag);
  if (!attributes) return std::unexpected(attributes.error());
  s.preserved_attributes = std::move(*attributes);
  return s;
}

bool is_color_element_name(std::string_view local) {
  return local == "srgbClr" || local == "schemeClr" || local == "sysClr" ||
         local == "prstClr" || local == "hslClr" || local == "scrgbClr";
}

xml::Result<Color> read_text_color(std::string_view bytes) {
  xml::Reader reader(bytes);
  auto first = first_element(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return std::unexpected(missing("colour"));
  // An empty element has only its attributes to read, so the tag is enough. Otherwise the reader
  // is passed along, still placed inside the element, so that the colour's children can be
  // consumed from it.
  std::expected<Color, ColorError> color =
      (*first)->kind == xml::EventKind::kEmpty ? read_color_for_import((*first)->tag())
                                               : read_color_element(reader, **first);
  if (!color) return std::unexpected(invalid(fmt_color_error(color.error())));
  return std::move(*color);
}

// b or i: "def" (inherit) reads as absent and the attribute is kept.
xml::Result<std::optional<bool>> read_text_flag(const xml::StartTag& tag, std::string_view name,
                                                bool& keep) {
  // Gives three outcomes. An absent attribute yields no value; "def" yields no value but sets
  // `keep`, so the caller preserves the attribute; any other text must parse as a table boolean or
  // the read fails.
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  keep = false;
  if (!*value) return std::optional<bool>();
  if (**value == "def") {
    keep = true;
    return std::optional<bool>();
  }
  auto flag = parse_table_bool("tcTxStyle", name, **value);
  if (!flag) return std::unexpected(flag.error());
  return std::optional<bool>(*flag);
}

xml::Result<TableTextStyle> read_table_text_style(std::string_view text) {
  TableTextStyle s;
  // A plain number serves here because repeats are caught by `font_ref` and `has_color`. It only
  // places tokens: 0 before the font reference, 1 after it, 2 after the colour.
  std::uint64_t counter = 0;
  bool has_color = false;
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    if (local == "fontRef") {
      if (s.font_ref) return std::unexpected(invalid("duplicate a:tcTxStyle/a:fontRef"));
      auto ref = read_style_reference(bytes);
      if (!ref) return std::unexpected(ref.error());
      s.font_ref = std::move(*ref);
      counter = 1;
    } else if (is_color_element_name(local)) {
      if (has_color) {
        return std::unexpected(invalid("duplicate a:tcTxStyle colour " + std::string(local)));
      }
      // Set for kept colours as well as typed ones, since `s.color` stays empty for the kept kinds
      // and could not reveal a second colour element.
      has_color = true;
      if (local == "scrgbClr" || local == "hslClr") {
        // No variant of the colour model holds these: kept where they stood.
        push_opaque_token(s.preserved_children, counter, std::move(bytes));
      } else {
        auto color = read_text_color(bytes);
        if (!color) return std::unexpected(color.error());
        s.color = std::move(*color);
      }
      counter = 2;
    } else {
      push_opaque_token(s.preserved_children, counter, std::move(bytes));
    }
    return {};
  };
  auto tag = walk_element(text, "tcTxStyle", "a:tcTxStyle", "closing a:tcTxStyle", false,
                          on_child);
  if (!tag) return std::unexpected(tag.error());
  bool keep_b = false, keep_i = false;
  auto b = read_text_flag(*tag, "b", keep_b);
  if (!b) return std::unexpected(b.error());
  auto i = read_text_flag(*tag, "i", keep_i);
  if (!i) return std::unexpected(i.error());
  s.bold = *b;
  s.italic = *i;
  // The filter names the attributes to leave out of the preserved set, because the writer
  // regenerates them from `bold` and `italic`. For b="def" and i="1" only i is left out, so
  // b="def" survives as an ordinary attribute while `bold` stays empty.
  auto attributes = collect_attributes(*tag, [&](std::string_view n) {
    return (n == "b" && !keep_b) || (n == "i" && !keep_i);
  });
  if (!attributes) return std::unexpected(attributes.error());
  s.preserved_attributes = std::move(*attributes);
  return s;
}

xml::Result<TablePartStyle> read_table_part_style(std::string_view text, std::string_view local) {
  TablePartStyle p;
  std::uint64_t counter = 0;
  constexpr std::string_view kOrder =
      "table region style children violate schema order or are duplicated";
  auto on_child = [&](std::string_view child, std::string bytes) -> xml::Result<void> {
    if (child == "tcTxStyle") {
      // The text style must come first. The counter is 1 after a text style and 2 after a cell
      // style, so either one refuses it, while unknown children leave the counter at 0 and do not.
      if (counter != 0 || p.text_style) return std::unexpected(invalid(std::string(kOrder)));
      auto t = read_table_text_style(bytes);
      if (!t) return std::unexpected(t.error());
      p.text_style = std::move(*t);
      counter = 1;
    } else if (child == "tcStyle") {
      if (p.cell_style) return std::unexpected(invalid(std::string(kOrder)));
      auto c = read_table_cell_style(bytes);
      if (!c) return std::unexpected(c.error());
      p.cell_style = std::move(*c);
      counter = 2;
    } else {
      // Position 0 is before the text style, 1 between the two styles and 2 after the cell style.
      // With no text style, tokens ahead of the cell style are filed at 0 and still come out
      // before it.
      push_opaque_token(p.preserved_children, counter, std::move(bytes));
    }
    return {};
  };
  auto tag = walk_element(text, local, "table style region", "closing table style region", false,
                          on_child);
  if (!tag) return std::unexpected(tag.error());
  auto attributes = collect_all_attributes(*tag);
  if (!attributes) return std::unexpected(attributes.error());
  p.preserved_attributes = std::move(*attributes);
  return p;
}

xml::Result<TableBackground> read_table_background(std::string_view text) {
  TableBackground bg;
  SlotCounter counter{0, "a:tblBg children violate schema order"};
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    if (local == "fill") {
      if (auto ok = counter.accept(0); !ok) return ok;
      auto fill = read_fill_wrapper(bytes);
      if (!fill) return std::unexpected(fill.error());
      if (*fill) {
        bg.fill = std::move(**fill);
      } else {
        bg.ignored_features.emplace_back("fill form");
        push_opaque_token(bg.preserved_children, 0, std::move(bytes));
      }
    } else if (local == "fillRef") {
      // A reference shares slot 0 with the fill, so a background can have one or the other:
      // whichever comes first moves the counter to 1 and the second is refused.
      if (auto ok = counter.accept(0); !ok) return ok;
      auto ref = read_style_reference(bytes);
      if (!ref) return std::unexpected(ref.error());
      bg.fill_ref = std::move(*ref);
    } else if (local == "effect" || local == "effectRef") {
      if (auto ok = counter.accept(1); !ok) return ok;
      bg.ignored_features.emplace_back("effect");
      push_opaque_token(bg.preserved_children, 1, std::move(bytes));
    } else {
      push_opaque_token(bg.preserved_children, counter.value, std::move(bytes));
    }
    return {};
  };
  auto tag = walk_element(text, "tblBg", "a:tblBg", "closing a:tblBg", false, on_child);
  if (!tag) return std::unexpected(tag.error());
  auto attributes = collect_all_attributes(*tag);
  if (!attributes) return std::unexpected(attributes.error());
  bg.preserved_attributes = std::move(*attributes);
  return bg;
}

xml::Result<std::string> read_required_attribute(const xml::StartTag& tag,
                                                 std::string_view name) {
  auto value = attribute_by_name(tag, name);
  if (!value) return std::unexpected(value.error());
  // Only absence is an error; an attribute that is present but empty is returned as an empty
  // string. The message names element and attribute, for example "tblStyle@styleId".
  if (!*value) {
    return std::unexpected(missing(std::string(local_name(tag.name())) + "@" + std::string(name)));
  }
  return std::move(**value);
}

}  // namespace

xml::Result<TableStyle> read_table_style(std::string_view text) {
  TableStyle style;
  // The background has slot 0 and region k has slot k + 1, so regions must follow the order of
  // `kTableRegionNames`. The region index is thus also its place in `style.regions`, and a
  // repeated region is refused by the counter.
  SlotCounter counter{0, "a:tblStyle children violate schema order"};
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    if (local == "tblBg") {
      if (auto ok = counter.accept(0); !ok) return ok;
      auto bg = read_table_background(bytes);
      if (!bg) return std::unexpected(bg.error());
      style.background = std::move(*bg);
      return {};
    }
    for (std::size_t k = 0; k < kTableRegionCount; ++k) {
      if (local != kTableRegionNames[k]) continue;
      if (auto ok = counter.accept(k + 1); !ok) return ok;
      auto part = read_table_part_style(bytes, local);
      if (!part) return std::unexpected(part.error());
      style.regions[k] = std::move(*part);
      return {};
    }
    push_opaque_token(style.preserved_children, counter.value, std::move(bytes));
    return {};
  };
  // The required attributes are checked before the children are read.
  {
    // This first pass reads just the start tag, with a reader of its own, and the walk below
    // starts again from the beginning of `text`. Without it, a style lacking an id and also
    // holding a broken child would be reported for the child.
    xml::Reader reader(text);
    auto first = first_element(reader);
    if (!first) return std::unexpected(first.error());
    if (!*first) return std::unexpected(missing("a:tblStyle"));
    const xml::StartTag tag = (*first)->tag();
    if (local_name(tag.name()) != "tblStyle") {
      return std::unexpected(xml::unexpected_element_error(tag.name()));
    }
    auto id = read_required_attribute(tag, "styleId");
    if (!id) return std::unexpected(id.error());
    auto name = read_required_attribute(tag, "styleName");
    if (!name) return std::unexpected(name.error());
    style.style_id = std::move(*id);
    style.style_name = std::move(*name);
  }
  auto tag = walk_element(text, "tblStyle", "a:tblStyle", "closing a:tblStyle", false, on_child);
  if (!tag) return std::unexpected(tag.error());
  auto attributes = collect_attributes(
      *tag, [](std::string_view n) { return n == "styleId" || n == "styleName"; });
  if (!attributes) return std::unexpected(attributes.error());
  style.preserved_attributes = std::move(*attributes);
  return style;
}

xml::Result<TableStyleList> read_table_style_list(std::string_view text) {
  TableStyleList list;
  auto on_child = [&](std::string_view local, std::string bytes) -> xml::Result<void> {
    if (local == "tblStyle") {
      auto style = read_table_style(bytes);
      if (!style) return std::unexpected(style.error());
      list.styles.push_back(std::move(*style));
    } else {
      // The number of styles read so far serves as the position. A token between the first and
      // second style gets 1, and the writer emits it just before style 1, counted from zero.
      // Styles may repeat freely, so no slot counter is needed.
      push_opaque_token(list.preserved_children, list.styles.size(), std::move(bytes));
    }
    return {};
  };
  auto tag = walk_element(text, "tblStyleLst", "a:tblStyleLst", "closing a:tblStyleLst", true,
                          on_child);
  if (!tag) return std::unexpected(tag.error());
  auto def = attribute_by_name(*tag, "def");
  if (!def) return std::unexpected(def.error());
  list.default_style_id = std::move(*def);
  // Both names are left out because the writer emits them itself; preserving them too would put
  // the same attribute on the start tag twice.
  auto attributes = collect_attributes(
      *tag, [](std::string_view n) { return n == "def" || n == "xmlns:a"; });
  if (!attributes) return std::unexpected(attributes.error());
  list.preserved_attributes = std::move(*attributes);
  return list;
}

}  // namespace quarn::dml
